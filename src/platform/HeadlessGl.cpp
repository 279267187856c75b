/*
 * Opens an EGL display, creates one OpenGL context on it and binds that context with no surface,
 * so drawing needs framebuffer objects. The display, config, main context and debug flag are
 * shared by the functions here without a lock. Creation fills them in, and further contexts are
 * built from the same values. Create the main context first, and delete the shared ones before
 * destroying it, because teardown clears the display that their deletion needs.
 */
#include "platform/HeadlessGl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>
#include <cstring>

namespace platform {
namespace {

EGLDisplay gDisplay = EGL_NO_DISPLAY;
EGLContext gContext = EGL_NO_CONTEXT;
EGLConfig gConfig = nullptr;
bool gDebug = false;

// Headless drawing has no swap chain; setting an interval is a no-op success.
int headlessSwapInterval(int) { return 1; }
void* headlessUnsupported() { return nullptr; }

EGLDisplay openSurfacelessDisplay() {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay) {
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY) return d;
    }
    return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

// A 4.3 compatibility context on the chosen config (a debug one when the
// first context was asked to be), sharing shareWith's objects.
EGLContext createContext(EGLContext shareWith) {
    // The version is a minimum: EGL may return a later one that is compatible with 4.3.
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 3,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                     EGL_CONTEXT_OPENGL_DEBUG, gDebug ? EGL_TRUE : EGL_FALSE, EGL_NONE};
    return eglCreateContext(gDisplay, gConfig, shareWith, contextAttribs);
}

}  // namespace

bool createHeadlessGLContext(bool debug) {
    // A repeated call keeps the existing context and ignores debug, even when it differs from the
    // first call's.
    if (gContext != EGL_NO_CONTEXT) return true;
    gDisplay = openSurfacelessDisplay();
    EGLint major = 0, minor = 0;
    if (gDisplay == EGL_NO_DISPLAY || !eglInitialize(gDisplay, &major, &minor)) {
        std::fprintf(stderr, "quorvane: headless OpenGL: cannot open an EGL display\n");
        return false;
    }
    // The bound API is per-thread state and starts as OpenGL ES, so this must come before
    // eglCreateContext on the same thread.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        std::fprintf(stderr, "quorvane: headless OpenGL: EGL offers no desktop OpenGL\n");
        return false;
    }
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                    EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Without a match the config stays null and eglCreateContext decides whether it accepts that;
    // no surface is ever made from the config.
    if (!eglChooseConfig(gDisplay, configAttribs, &config, 1, &count) || count == 0) config = nullptr;
    gConfig = config;
    gDebug = debug;
    gContext = createContext(EGL_NO_CONTEXT);
    if (gContext == EGL_NO_CONTEXT) {
        std::fprintf(stderr, "quorvane: headless OpenGL: cannot create a 4.3 compatibility context (EGL error 0x%x)\n",
                     eglGetError());
        return false;
    }
    if (!eglMakeCurrent(gDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, gContext)) {
        std::fprintf(stderr, "quorvane: headless OpenGL: cannot make the context current (EGL error 0x%x)\n",
                     eglGetError());
        return false;
    }
    return true;
}

void* createHeadlessSharedContext() {
    if (gContext == EGL_NO_CONTEXT) return nullptr;
    // The new context is not made current here, so the caller's current context stays as it was.
    const EGLContext shared = createContext(gContext);
    return shared == EGL_NO_CONTEXT ? nullptr : shared;
}

bool makeHeadlessContextCurrent(void* context) {
    if (gDisplay == EGL_NO_DISPLAY) return false;
    const bool ok = eglMakeCurrent(gDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE,
                                   context ? static_cast<EGLContext>(context) : EGL_NO_CONTEXT) == EGL_TRUE;
    // Runs after the unbinding and drops EGL's state for this thread, including its bound API.
    if (!context) eglReleaseThread();
    return ok;
}

void deleteHeadlessSharedContext(void* context) {
    // A context still current on some thread is only marked here and goes once it is released
    // there.
    if (context && gDisplay != EGL_NO_DISPLAY) eglDestroyContext(gDisplay, static_cast<EGLContext>(context));
}

void* headlessProcAddress(const char* name) {
    // Must precede the prefix test, which would also match this name and hand back the stub
    // returning null.
    if (std::strcmp(name, "wglSwapIntervalEXT") == 0) return reinterpret_cast<void*>(&headlessSwapInterval);
    if (std::strncmp(name, "wgl", 3) == 0) return reinterpret_cast<void*>(&headlessUnsupported);
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

void destroyHeadlessGLContext() {
    if (gDisplay == EGL_NO_DISPLAY) return;
    // Unbinding first lets eglDestroyContext free the context at once instead of deferring it.
    eglMakeCurrent(gDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (gContext != EGL_NO_CONTEXT) eglDestroyContext(gDisplay, gContext);
    // The display stays initialised: terminating it unloads the driver,
    // whose few lost blocks a leak check then cannot even name.
    eglReleaseThread();
    // With these cleared, a second call returns early and a later creation starts from the display
    // again.
    gContext = EGL_NO_CONTEXT;
    gConfig = nullptr;
    gDisplay = EGL_NO_DISPLAY;
}

}  // namespace platform
