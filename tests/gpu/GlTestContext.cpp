#include "GlTestContext.h"

#include <cstdlib>

#include "common/Progress.h"
#include "gpu/GlDebug.h"
#include "gpu/Programs.h"
#include "platform/HeadlessGl.h"
#include "timeline/CatalogueParameters.h"
#include "timeline/ProjectReader.h"
#include "timeline/Timeline.h"

namespace gltest {

namespace {

std::vector<std::string>& errors() {
    static std::vector<std::string> list;
    return list;
}

int expecting = 0;

// Runs inside the failing GL call, so the failure lands on the test (and
// under the SCOPED_TRACEs) that made it.
void onGlError(const char* message, int32_t program, const char* phase) {
    errors().push_back(message);
    if (expecting > 0) return;
    ADD_FAILURE() << "GL error with program " << program << " current (" << phase << "): " << message;
}

}  // namespace

bool ensureContext() {
    static int state = 0;  // 0 untried, 1 ready, -1 unavailable
    if (state == 0) {
        if (!platform::createHeadlessGLContext(true)) {
            state = -1;
        } else {
            for (int i = 0; i < GlEntryPointCount; ++i)
                glEntryPoints[i] = platform::headlessProcAddress(glEntryPointNames[i]);
            gldebug::install(onGlError);
            gldebug::setPhase("test");
            // The context and everything made in it go with the process's
            // normal end, so a leak check sees only what is really lost.
            std::atexit(platform::destroyHeadlessGLContext);
            state = 1;
        }
    }
    return state == 1;
}

namespace {
int stepsTaken = 0;
void countStep() { ++stepsTaken; }
}  // namespace

int ensurePrograms() {
    static bool built = false;
    if (!built) {
        setProgressStepHandler(countStep);
        buildPrograms();
        setProgressStepHandler(nullptr);
        built = true;
    }
    return stepsTaken;
}

void resetParameters() { loadCatalogueParameters(); }

void getUniform(uint32_t program, int32_t location, float* values) {
    static auto get = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(platform::headlessProcAddress("glGetUniformfv"));
    get(program, location, values);
}

ExpectedGlErrors::ExpectedGlErrors() { ++expecting; }
ExpectedGlErrors::~ExpectedGlErrors() { --expecting; }

std::vector<std::string> takeGlErrors() {
    std::vector<std::string> taken;
    taken.swap(errors());
    return taken;
}

std::vector<float> readTexture(uint32_t texture, int32_t width, int32_t height) {
    std::vector<float> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

}  // namespace gltest
