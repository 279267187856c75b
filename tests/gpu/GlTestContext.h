// Shared set-up for the GPU tests: one headless OpenGL context per test
// process (a debug context), the entry-point table, synchronous debug output
// that fails the running test on every GL error, the parameters at their catalogue defaults and, on request, all 45
// programs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/GlApi.h"

namespace gltest {

// Creates the context on first use; false if none can be had.
bool ensureContext();

// Builds the 45 programs once per process; returns the number of progress
// steps the build took.
int ensurePrograms();

// Sets the demo state's parameters to the catalogue's layout and defaults
// (params and previousParams).
void resetParameters();

// GL errors reported since the last call (each has failed its test already,
// unless an ExpectedGlErrors was alive when it came).
std::vector<std::string> takeGlErrors();

// While one lives, the driver's error messages are collected for
// takeGlErrors without failing the test: for calls meant to fail, such as
// compiling a broken text.
struct ExpectedGlErrors {
    ExpectedGlErrors();
    ~ExpectedGlErrors();
    ExpectedGlErrors(const ExpectedGlErrors&) = delete;
    ExpectedGlErrors& operator=(const ExpectedGlErrors&) = delete;
};

// glGetUniformfv, which the entry-point table does not hold.
void getUniform(uint32_t program, int32_t location, float* values);

// Reads back colour texture texture (RGBA float), level 0.
std::vector<float> readTexture(uint32_t texture, int32_t width, int32_t height);

}  // namespace gltest

#define REQUIRE_GL()                                                         \
    do {                                                                     \
        if (!gltest::ensureContext()) GTEST_SKIP() << "no headless OpenGL";  \
    } while (0)
