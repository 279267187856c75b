// One headless OpenGL context for the whole test program, with the
// entry-point table filled.
#pragma once

#include "common/GlApi.h"
#include "platform/HeadlessGl.h"

inline bool ensureGlContext() {
    static const bool ready = [] {
        if (!platform::createHeadlessGLContext()) return false;
        for (int i = 0; i < GlEntryPointCount; ++i) glEntryPoints[i] = platform::headlessProcAddress(glEntryPointNames[i]);
        return true;
    }();
    return ready;
}

// GL functions the demo itself never calls, looked up for the tests only.
template <typename Fn>
Fn testGlFunction(const char* name) {
    return reinterpret_cast<Fn>(platform::headlessProcAddress(name));
}
