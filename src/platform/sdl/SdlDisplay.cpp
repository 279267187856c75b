// Display, window, OpenGL context and events on SDL2.
#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/Platform.h"

namespace platform {
namespace {

SDL_Window* gWindow = nullptr;
SDL_GLContext gContext = nullptr;
bool gDisplayOpen = false;
// Given by SDL at run time in openDisplay; postQuit sends events of this type and pollEvent
// recognises them by it.
Uint32 gQuitEventType = 0;
char gError[512] = "";

// One thread at a time moves the system's events into SDL's queue: the
// main thread in pollEvent, the quit watch while loading.
std::mutex gPumpMutex;

// `mutex` guards `stop`; `onQuit` is set only while no watch thread runs. The thread must be
// joined through endQuitWatch before the program ends, since destroying a joinable std::thread
// terminates the process.
struct QuitWatch {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    void (*onQuit)() = nullptr;
};
QuitWatch gWatch;
constexpr auto QuitWatchPeriod = std::chrono::milliseconds(40);

void rememberError(const char* what) {
    std::snprintf(gError, sizeof gError, "%s: %s", what, SDL_GetError());
}

// The swap-interval entry of the entry-point table: adaptive where
// offered, else vertical sync, else none. Returns 1 when the interval asked
// for was set.
int setSwapInterval(int interval) {
    if (SDL_GL_SetSwapInterval(interval) == 0) return 1;
    // A refused -1 falls back to 1, and a refused 1 to 0. Both return 0, as the interval in force
    // is not the one asked for.
    if (interval < 0 && SDL_GL_SetSwapInterval(-interval) == 0) return 0;
    if (interval != 0) SDL_GL_SetSwapInterval(0);
    return 0;
}

// Letters become their upper-case ASCII codes: SDLK_q is 'q', 16 after 'a', and gives 'A' + 16 =
// 'Q'. Left and right shift share one code, as do left and right control, and the keypad's plus
// and minus count as the main ones.
int32_t virtualKey(SDL_Keycode key) {
    if (key == SDLK_ESCAPE) return KeyEscape;
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
    if (key == SDLK_RETURN) return 13;
    switch (key) {
        case SDLK_SPACE: return KeySpace;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return KeyShift;
        case SDLK_PAGEUP: return KeyPageUp;
        case SDLK_PAGEDOWN: return KeyPageDown;
        case SDLK_HOME: return KeyHome;
        case SDLK_LEFT: return KeyLeft;
        case SDLK_RIGHT: return KeyRight;
        case SDLK_EQUALS:
        case SDLK_PLUS:
        case SDLK_KP_PLUS: return KeyPlus;
        case SDLK_MINUS:
        case SDLK_KP_MINUS: return KeyMinus;
        case SDLK_LEFTBRACKET: return KeyOpenBracket;
        case SDLK_RIGHTBRACKET: return KeyCloseBracket;
        case SDLK_BACKSPACE: return KeyBackspace;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return KeyControl;
        case SDLK_UP: return KeyUp;
        case SDLK_DOWN: return KeyDown;
        case SDLK_F1: return KeyF1;
        case SDLK_SLASH:
        case SDLK_QUESTION: return KeySlash;
        default: break;
    }
    return 0x1000 + (key & 0xfff);  // anything else: some code no handler knows
}

bool usesEgl() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") != 0;
}

}  // namespace

const char* lastError() { return gError; }

bool openDisplay() {
    if (gDisplayOpen) return true;
    // The demo ends itself; signals keep their default meaning.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_getenv("SDL_VIDEODRIVER")) {
        // The user's choice, whatever it is.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            rememberError("cannot open the display");
            return false;
        }
    } else {
        // Only drivers that show something on a screen; SDL's own fallbacks
        // (offscreen, dummy) would run the demo where nobody sees it.
        const char* candidates[3];
        int count = 0;
        // The list is tried in this order. With only DISPLAY set it is x11, KMSDRM; KMSDRM depends
        // on no variable and comes last, so that a running desktop is preferred.
        if (SDL_getenv("DISPLAY")) candidates[count++] = "x11";
        if (SDL_getenv("WAYLAND_DISPLAY")) candidates[count++] = "wayland";
        candidates[count++] = "KMSDRM";
        bool opened = false;
        for (int i = 0; i < count && !opened; ++i) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, candidates[i]);
            opened = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        }
        if (!opened) {
            std::snprintf(gError, sizeof gError, "cannot open the display: no X11, Wayland or KMS display found");
            return false;
        }
    }
    gQuitEventType = SDL_RegisterEvents(1);
    gDisplayOpen = true;
    return true;
}

// False as well for an index past the last mode, so a caller can count up from 0 until it fails.
// Only the first display, number 0, is asked.
bool displayMode(int32_t index, DisplayModeInfo* mode) {
    if (!openDisplay()) return false;
    SDL_DisplayMode m;
    if (index < 0 || SDL_GetDisplayMode(0, index, &m) != 0) return false;
    mode->width = m.w;
    mode->height = m.h;
    // Storage size, as the other systems count it: 8-bit RGB is 32 bits.
    mode->bitsPerPixel = static_cast<int32_t>(SDL_BYTESPERPIXEL(m.format)) * 8;
    return true;
}

namespace {
// Written by setDisplayMode and used by createWindow only while gModeRequested is true, as a
// search that fails the size check can leave an unwanted mode here.
SDL_DisplayMode gRequestedMode{};
bool gModeRequested = false;
}  // namespace

bool setDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel) {
    (void)bitsPerPixel;  // the window's pixel format decides the depth here
    if (!openDisplay()) return false;
    SDL_DisplayMode wanted{};
    wanted.w = width;
    wanted.h = height;
    // SDL may answer with a larger mode, for example 1024x768 for 1000x700, so the size is
    // compared as well. Refresh rate and format stay zero in the request, which leaves them to
    // SDL. The screen does not change here; createWindow applies the mode.
    gModeRequested = SDL_GetClosestDisplayMode(0, &wanted, &gRequestedMode) != nullptr &&
                     gRequestedMode.w == width && gRequestedMode.h == height;
    if (!gModeRequested) std::snprintf(gError, sizeof gError, "no display mode %dx%d", width, height);
    return gModeRequested;
}

// A call to setDisplayMode has to come before this one, since its result picks between a real mode
// change and a window that covers the desktop. In the second case the desktop's size replaces
// width and height.
bool createWindow(const char* title, int32_t width, int32_t height) {
    if (!openDisplay()) {
        SDL_ShowCursor(SDL_DISABLE);
        return false;
    }
    // Drops attributes left from an earlier window or context. Those set next must come before
    // SDL_CreateWindow, which chooses the pixel format by them.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // The depth buffer closest to 32 bits that the system offers.
    // Without the mode asked for, cover the screen at the desktop's size.
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS |
                         (gModeRequested ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // Without a window manager the system may never apply the desktop-sized
    // full screen, so such a window is made at the desktop's size and place.
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    SDL_DisplayMode desktop{};
    if (!gModeRequested && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        x = 0;
        y = 0;
        width = desktop.w;
        height = desktop.h;
    }
    static const int depths[] = {32, 24, 16};
    for (int depth : depths) {
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
        gWindow = SDL_CreateWindow(title, x, y, width, height, flags);
        if (gWindow) break;
    }
    SDL_ShowCursor(SDL_DISABLE);
    if (!gWindow) {
        rememberError("cannot create the window");
        return false;
    }
    if (gModeRequested) SDL_SetWindowDisplayMode(gWindow, &gRequestedMode);
    return true;
}

bool createFramedWindow(const char* title, int32_t width, int32_t height) {
    if (!openDisplay()) return false;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    gModeRequested = true;  // no desktop-sized cover: the window keeps its size
    gWindow = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!gWindow) {
        rememberError("cannot create the window");
        return false;
    }
    return true;
}

void windowSize(int32_t* width, int32_t* height) {
    int w = 0, h = 0;
    SDL_DisplayMode desktop{};
    if (gWindow && !gModeRequested && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        // Covering the desktop: the window takes the desktop's size, though
        // the system may apply it only after the window is first shown.
        w = desktop.w;
        h = desktop.h;
    } else if (gWindow) {
        // Counted in pixels, as OpenGL's viewport is; on a scaled display that can be more than
        // the window's own units. Without a window the result stays 0 by 0.
        SDL_GL_GetDrawableSize(gWindow, &w, &h);
    }
    *width = w;
    *height = h;
}

// Needs a window from createWindow or createFramedWindow. A context that was created but cannot be
// made current stays in gContext, and closeDisplay deletes it.
bool createGLContext(int32_t major, int32_t minor) {
    if (!gWindow) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    gContext = SDL_GL_CreateContext(gWindow);
    if (!gContext) {
        rememberError("cannot create an OpenGL context");
        return false;
    }
    if (SDL_GL_MakeCurrent(gWindow, gContext) != 0) {
        rememberError("cannot make the OpenGL context current");
        return false;
    }
    return true;
}

// The caller asks by WGL names, and the three handled here get a counterpart on this system. For
// the context and pixel format names the pointer has the parameters of the GLX or EGL function, so
// it cannot be called as the WGL one. Other names go to SDL unchanged.
void* glProcAddress(const char* name) {
    if (std::strcmp(name, "wglSwapIntervalEXT") == 0) return reinterpret_cast<void*>(&setSwapInterval);
    if (std::strcmp(name, "wglCreateContextAttribsARB") == 0)
        name = usesEgl() ? "eglCreateContext" : "glXCreateContextAttribsARB";
    else if (std::strcmp(name, "wglChoosePixelFormatARB") == 0)
        name = usesEgl() ? "eglChooseConfig" : "glXChooseFBConfig";
    return SDL_GL_GetProcAddress(name);
}

// Call it on the thread where gContext is current, as SDL shares with the calling thread's current
// context. The caller owns the result, which is null on failure, and has to delete it with
// deleteSharedGLContext; closeDisplay does not.
void* createSharedGLContext() {
    if (!gWindow || !gContext) return nullptr;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    SDL_GLContext shared = SDL_GL_CreateContext(gWindow);
    // Set back at once, so that a context created later does not share by accident.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    // Creating it made it current here.
    SDL_GL_MakeCurrent(gWindow, gContext);
    return shared;
}

bool makeSharedGLContextCurrent(void* context) {
    return SDL_GL_MakeCurrent(gWindow, static_cast<SDL_GLContext>(context)) == 0;
}

void deleteSharedGLContext(void* context) {
    if (context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

void showWindow() {
    if (!gWindow) return;
    SDL_ShowWindow(gWindow);
    SDL_RaiseWindow(gWindow);
    SDL_PumpEvents();
}

void swapBuffers() {
    if (gWindow) SDL_GL_SwapWindow(gWindow);
}

void closeDisplay() {
    // The watch pumps SDL's events, so it has to be joined before the window and the video
    // subsystem go.
    endQuitWatch();
    if (gContext) {
        SDL_GL_MakeCurrent(gWindow, nullptr);
        SDL_GL_DeleteContext(gContext);
        gContext = nullptr;
    }
    if (gWindow) SDL_DestroyWindow(gWindow);
    gWindow = nullptr;
    if (gDisplayOpen) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    gDisplayOpen = false;
}

// False means that no event is waiting or the display is closed. Events without a kind of their
// own still return true, as EventKind::Other, so a loop that drains the queue does not stop at
// them.
bool pollEvent(Event* event) {
    SDL_Event e;
    if (!gDisplayOpen) return false;
    {
        std::lock_guard<std::mutex> pump(gPumpMutex);
        if (!SDL_PollEvent(&e)) return false;
    }
    *event = Event{};
    switch (e.type) {
        case SDL_QUIT:
            // Closing the last window makes SDL send this besides SDL_WINDOWEVENT_CLOSE, so
            // WindowDestroyed can come twice for one close.
            event->kind = EventKind::WindowDestroyed;
            break;
        case SDL_WINDOWEVENT:
            event->kind = e.window.event == SDL_WINDOWEVENT_CLOSE ? EventKind::WindowDestroyed : EventKind::Other;
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            event->kind = e.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
            event->key = virtualKey(e.key.keysym.sym);
            event->repeat = e.key.repeat != 0;
            break;
        case SDL_MOUSEMOTION:
            event->kind = EventKind::MouseMove;
            event->x = e.motion.x;
            event->y = e.motion.y;
            event->dx = e.motion.xrel;
            event->dy = e.motion.yrel;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            event->kind = e.type == SDL_MOUSEBUTTONDOWN ? EventKind::MouseDown : EventKind::MouseUp;
            event->button = e.button.button == SDL_BUTTON_LEFT     ? MouseLeft
                            : e.button.button == SDL_BUTTON_MIDDLE ? MouseMiddle
                            : e.button.button == SDL_BUTTON_RIGHT  ? MouseRight
                                                                   : 0;
            event->x = e.button.x;
            event->y = e.button.y;
            break;
        case SDL_MOUSEWHEEL:
            event->kind = EventKind::MouseWheel;
            // A flipped wheel reports the opposite sign, which is turned back here: y = 1 becomes
            // -1.
            event->wheel = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            break;
        default:
            if (e.type == gQuitEventType) {
                event->kind = EventKind::Quit;
                event->exitCode = e.user.code;
            } else {
                event->kind = EventKind::Other;
            }
            break;
    }
    return true;
}

bool captureMouse(bool capture) {
    if (!gDisplayOpen) return false;
    return SDL_SetRelativeMouseMode(capture ? SDL_TRUE : SDL_FALSE) == 0;
}

namespace {

// Escape down, or the window on its way out, among the waiting events
// (looked at, left in the queue).
bool quitWaiting() {
    // Each call looks at no more than 64 key presses and 64 window events. SDL_PeepEvents returns
    // -1 on an error, and the loops then do not run. The caller holds gPumpMutex.
    SDL_Event events[64];
    int n = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
    for (int i = 0; i < n; ++i) {
        if (events[i].key.keysym.sym == SDLK_ESCAPE) return true;
    }
    if (SDL_PeepEvents(events, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    n = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i) {
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE) return true;
    }
    return false;
}

void watchForQuit() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(gWatch.mutex);
            // True only when stop is set, which ends the thread without waiting out the period; a
            // timeout gives false and goes on to look.
            if (gWatch.wake.wait_for(lock, QuitWatchPeriod, [] { return gWatch.stop; })) return;
        }
        bool quit = false;
        {
            std::lock_guard<std::mutex> pump(gPumpMutex);
            SDL_PumpEvents();
            quit = quitWaiting();
        }
        // The events stay queued, so onQuit is called again about every 40 ms until pollEvent
        // takes them or the watch ends: it must bear repeated calls. It runs on this thread, with
        // no mutex held.
        if (quit) gWatch.onQuit();
    }
}

}  // namespace

void beginQuitWatch(void (*onQuit)()) {
    if (!gDisplayOpen || onQuit == nullptr || gWatch.thread.joinable()) return;
    gWatch.stop = false;
    gWatch.onQuit = onQuit;
    try {
        gWatch.thread = std::thread(watchForQuit);
    } catch (const std::system_error&) {
        // No watch: the pauses between pieces of work still take Escape.
    }
}

// Waits for a running onQuit to return. onQuit itself must not call this, as it would join its own
// thread.
void endQuitWatch() {
    if (!gWatch.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(gWatch.mutex);
        // Set under the mutex, so that the change cannot fall between the thread's check and its
        // sleep, where the notification would be missed.
        gWatch.stop = true;
    }
    gWatch.wake.notify_all();
    gWatch.thread.join();
}

// Only queues the request: postQuit(3) makes a later pollEvent return EventKind::Quit with
// exitCode 3. Without an open display it does nothing.
void postQuit(int32_t exitCode) {
    if (!gDisplayOpen) return;
    SDL_Event e{};
    e.type = gQuitEventType;
    e.user.code = exitCode;
    SDL_PushEvent(&e);
}

void defaultEventProcessing(const Event& event) {
    (void)event;  // SDL has already done the system's part
}

}  // namespace platform
