// A helper that calls the system itself.
#include <cstdio>
#include <unistd.h>
