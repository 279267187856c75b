#include "common/Process.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void endProcess(int exitCode) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}

void fatalError(const char* format, ...) {
    std::fputs("quorvane: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    endProcess(1);
}
