/*
 * Ends the process at once. fatalError builds one line, sends it to stderr and the platform's
 * message, then calls endProcess, which flushes first because _Exit need not.
 */
#include "common/Process.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/Platform.h"

void endProcess(int exitCode) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(exitCode);
}

void fatalError(const char* format, ...) {
    char line[1024];
    int n = std::snprintf(line, sizeof line, "quorvane: ");
    va_list args;
    va_start(args, format);
    // A longer message is cut to fit.
    std::vsnprintf(line + n, sizeof line - static_cast<std::size_t>(n), format, args);
    va_end(args);
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    platform::showFatalMessage(line);
    endProcess(1);
}
