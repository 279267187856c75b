// GL debug output for the tools and the tests: the driver's error messages,
// delivered synchronously on a debug context, each with the program that
// was current and the phase of the run the caller names. The demo installs
// none of this and pays nothing for it.
#pragma once

#include <cstdint>
#include <cstdio>

namespace gldebug {

// Sees every error message as it happens (inside the failing GL call):
// program is the index (0 to 44) of the current program, -1 for none or
// one that is not in the program table.
using ErrorSink = void (*)(const char* message, int32_t program, const char* phase);

// Enables GL_DEBUG_OUTPUT and GL_DEBUG_OUTPUT_SYNCHRONOUS with our callback
// and starts following glUseProgram through the entry-point table. Needs
// the entry points loaded; best on a debug context. sink may be null.
void install(ErrorSink sink);
bool installed();

// Names what runs from now on ("loading: programs", "effect 3", ...). The
// text is copied.
void setPhase(const char* phase);
const char* phase();

// Index of the program last made current, -1 for none.
int32_t currentProgram();

// Errors counted since install (or the last reset).
int64_t errorCount();
void resetErrors();

// One line per (phase, program) with its count and the first message;
// nothing when there were no errors.
void printErrorReport(FILE* to);

}  // namespace gldebug
