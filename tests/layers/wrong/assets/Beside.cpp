// A loader that reads the sound beside it.
#include "audio/Sound.h"
