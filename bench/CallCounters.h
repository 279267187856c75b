// Counters for the frame benchmark: GL calls our code makes and heap
// allocations our code makes, while counting is switched on.
//
// GL calls are counted through the entry-point table (every slot is wrapped
// once the table is loaded) and, for the OpenGL 1.1 functions the program
// calls straight from the system library, through the linker's --wrap
// (bench/CMakeLists.txt lists them). Allocations are counted through --wrap
// of malloc, calloc, realloc and the operators new, so only calls made from
// our own objects count: the driver's own allocations (its rasteriser
// threads, its shader compiler) stay out.
#pragma once

#include <cstdint>

namespace counters {

// Wraps every loaded slot of the entry-point table. Call once, after the
// table is filled.
void countGlEntryPoints();

// Counting happens only between start and stop.
void start();
void stop();

// Totals since the last reset.
int64_t glCalls();
int64_t glGetCalls();  // the glGet* among them
int64_t allocations();
void reset();

// Calls per function since the last reset, for the n largest: names and
// counts, largest first; returns how many were written.
int32_t busiestGlFunctions(const char** names, int64_t* counts, int32_t n);

}  // namespace counters
