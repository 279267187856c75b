// Ending the process at once, without unwinding: the demo's run ends this way
// (end effect reached, window destroyed, quit during loading).
#pragma once

[[noreturn]] void endProcess(int exitCode);

// A fatal start-up or loading failure: one line on stderr naming what failed
// and where, then exit code 1.
[[noreturn]] void fatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
