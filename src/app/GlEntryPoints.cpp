/*
 * Proves that the current OpenGL context can serve, then fills the table of function pointers the
 * program calls through. loadGLEntryPoints hands the version string and profile mask to
 * glContextProblem and ends the process on any complaint before it looks up a single name. The
 * extension list, searched by hasGLExtension, then decides under which names the debug-output
 * slots are resolved. A context must be current before the load starts.
 */
#include "app/GlEntryPoints.h"

#include <cstdio>
#include <cstring>

#include "common/GlApi.h"
#include "common/Process.h"
#include "platform/Platform.h"

namespace {

// The debug-output functions sit at slots 110 to 112 of glEntryPointNames, in the order of the
// core names below; reordering that table means changing this number too.
constexpr int FirstDebugOutputSlot = 110;

// Core names of the debug-output slots, for drivers that offer debug output
// as OpenGL 4.3 or KHR_debug but not as ARB_debug_output. Same signatures.
const char* const DebugOutputCoreNames[] = {"glDebugMessageControl", "glDebugMessageCallback",
                                            "glDebugMessageInsert"};
constexpr int DebugOutputSlotCount = 3;

}  // namespace

const char* glContextProblem(const char* version, int profileMask) {
    // Static, so the returned text outlives the call; the next problem found overwrites it.
    static char problem[256];
    int major = 0, minor = 0;
    // Text after the minor number is ignored, so "4.6.0 ..." reads as 4 and 6. An OpenGL ES string
    // starts with letters, matches nothing and is refused here.
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2) {
        std::snprintf(problem, sizeof problem, "no desktop OpenGL context (version \"%s\")", version ? version : "");
        return problem;
    }
    if (major < 4 || (major == 4 && minor < 3)) {
        std::snprintf(problem, sizeof problem, "OpenGL 4.3 is needed, the context offers %s", version);
        return problem;
    }
    // Only a mask with the core bit alone is refused; 0 passes.
    if ((profileMask & GL_CONTEXT_CORE_PROFILE_BIT) && !(profileMask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT)) {
        std::snprintf(problem, sizeof problem, "the OpenGL context is a core profile, the compatibility profile is needed");
        return problem;
    }
    return nullptr;
}

bool hasGLExtension(const char* extensions, const char* name) {
    if (!extensions) return false;
    const std::size_t length = std::strlen(name);
    for (const char* p = std::strstr(extensions, name); p; p = std::strstr(p + 1, name)) {
        const bool startsWord = p == extensions || p[-1] == ' ';
        // Rejects a hit inside a longer name: "GL_ARB_debug" is found in "GL_ARB_debug_output",
        // but the next character is '_'.
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

void loadGLEntryPoints() {
    // Some systems hand out an address for any name at all, so the context
    // itself must show that it offers everything behind the names.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    GLint profileMask = 0;
    // Contexts older than 3 do not know this query; their mask stays 0 and the version check turns
    // them away.
    if (version && version[0] >= '3') glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profileMask);
    if (const char* problem = glContextProblem(version, profileMask)) fatalError("%s", problem);
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const bool arbDebugOutput = hasGLExtension(extensions, "GL_ARB_debug_output");

    for (int i = 0; i < GlEntryPointCount; ++i) {
        const char* name = glEntryPointNames[i];
        const int debugSlot = i - FirstDebugOutputSlot;
        if (debugSlot >= 0 && debugSlot < DebugOutputSlotCount && !arbDebugOutput) name = DebugOutputCoreNames[debugSlot];
        glEntryPoints[i] = platform::glProcAddress(name);
        if (!glEntryPoints[i]) fatalError("OpenGL entry point %s is missing", name);
    }
}
