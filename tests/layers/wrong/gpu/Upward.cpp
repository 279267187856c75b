// A pass that reaches up into the shell.

#include "app/Shell.h"
