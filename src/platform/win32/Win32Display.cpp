// Display modes, the full-screen window, the WGL context and the window's
// messages on Win32.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstring>

#include "platform/Platform.h"
#include "platform/win32/Win32Common.h"

namespace platform {
namespace {

const wchar_t* const WindowClassName = L"Quorvane";

HINSTANCE gInstance = nullptr;
bool gClassRegistered = false;
bool gModeSwitched = false;
HWND gWindow = nullptr;
HDC gWindowDC = nullptr;
HGLRC gContext = nullptr;
HMODULE gOpenGL = nullptr;

// What the window procedure saw while a message was dispatched; pollEvent
// hands it on as the event.
Event gDispatched{};
bool gDestroyed = false;         // the window is gone
bool gDestroyedReported = false;

// WGL constants of the context-attribute and swap-control extensions.
constexpr int WglContextMajorVersion = 0x2091;
constexpr int WglContextMinorVersion = 0x2092;
constexpr int WglContextProfileMask = 0x9126;
constexpr int WglContextCompatibilityProfileBit = 0x0002;

using CreateContextAttribsProc = HGLRC(WINAPI*)(HDC, HGLRC, const int*);
using SwapIntervalProc = BOOL(WINAPI*)(int);
using GetExtensionsStringProc = const char*(WINAPI*)(HDC);

SwapIntervalProc gSwapInterval = nullptr;
bool gAdaptiveSwapOffered = false;

bool hasWord(const char* list, const char* word) {
    if (!list) return false;
    const std::size_t length = std::strlen(word);
    for (const char* p = std::strstr(list, word); p; p = std::strstr(p + 1, word)) {
        const bool starts = p == list || p[-1] == ' ';
        const bool ends = p[length] == ' ' || p[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

// wglGetProcAddress answers some drivers' missing names with small
// non-null values instead of null; those are failures too.
void* wglAddress(const char* name) {
    auto* p = reinterpret_cast<void*>(wglGetProcAddress(name));
    const auto value = reinterpret_cast<intptr_t>(p);
    if (value == 0 || value == 1 || value == 2 || value == 3 || value == -1) return nullptr;
    return p;
}

// The swap-interval entry of the entry-point table: adaptive vertical sync
// where the driver offers it, else vertical sync, else none. Returns 1 when
// the interval asked for was set.
int APIENTRY setSwapInterval(int interval) {
    if (!gSwapInterval) return 0;
    if (interval >= 0 || gAdaptiveSwapOffered) {
        if (gSwapInterval(interval)) return 1;
    }
    if (interval < 0 && gSwapInterval(-interval)) return 0;
    if (interval != 0) gSwapInterval(0);
    return 0;
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_KEYDOWN:
            gDispatched.kind = EventKind::KeyDown;
            gDispatched.key = static_cast<int32_t>(wParam);
            gDispatched.repeat = (lParam & (LPARAM(1) << 30)) != 0;
            return 0;
        case WM_MOUSEMOVE: {
            static int32_t lastX = 0, lastY = 0;
            gDispatched.kind = EventKind::MouseMove;
            gDispatched.x = static_cast<short>(LOWORD(lParam));
            gDispatched.y = static_cast<short>(HIWORD(lParam));
            gDispatched.dx = gDispatched.x - lastX;
            gDispatched.dy = gDispatched.y - lastY;
            lastX = gDispatched.x;
            lastY = gDispatched.y;
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            gDispatched.kind = message == WM_LBUTTONDOWN || message == WM_MBUTTONDOWN || message == WM_RBUTTONDOWN
                                   ? EventKind::MouseDown
                                   : EventKind::MouseUp;
            gDispatched.button = message == WM_LBUTTONDOWN || message == WM_LBUTTONUP   ? MouseLeft
                                 : message == WM_MBUTTONDOWN || message == WM_MBUTTONUP ? MouseMiddle
                                                                                        : MouseRight;
            gDispatched.x = static_cast<short>(LOWORD(lParam));
            gDispatched.y = static_cast<short>(HIWORD(lParam));
            return 0;
        case WM_MOUSEWHEEL:
            gDispatched.kind = EventKind::MouseWheel;
            gDispatched.wheel = static_cast<short>(HIWORD(wParam)) / WHEEL_DELTA;
            return 0;
        case WM_KEYUP:
            gDispatched.kind = EventKind::KeyUp;
            gDispatched.key = static_cast<int32_t>(wParam);
            return 0;
        case WM_DESTROY:
            gDestroyed = true;
            if (window == gWindow) gWindow = nullptr;
            return 0;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                SetCursor(nullptr);
                return TRUE;
            }
            break;
        default:
            break;
    }
    // Everything else (Alt+F4 among it, which closes and so destroys the
    // window) gets the system's own handling here.
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

bool openDisplay() {
    if (gClassRegistered) return true;
    gInstance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    windowClass.lpfnWndProc = &windowProcedure;
    windowClass.hInstance = gInstance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = WindowClassName;
    if (!RegisterClassExW(&windowClass)) {
        rememberSystemError("cannot register the window class");
        return false;
    }
    gClassRegistered = true;
    return true;
}

bool displayMode(int32_t index, DisplayModeInfo* mode) {
    if (index < 0) return false;
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    if (!EnumDisplaySettingsW(nullptr, static_cast<DWORD>(index), &dm)) return false;
    mode->width = static_cast<int32_t>(dm.dmPelsWidth);
    mode->height = static_cast<int32_t>(dm.dmPelsHeight);
    mode->bitsPerPixel = static_cast<int32_t>(dm.dmBitsPerPel);
    return true;
}

bool setDisplayMode(int32_t width, int32_t height, int32_t bitsPerPixel) {
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    dm.dmBitsPerPel = static_cast<DWORD>(bitsPerPixel);
    dm.dmPelsWidth = static_cast<DWORD>(width);
    dm.dmPelsHeight = static_cast<DWORD>(height);
    // A temporary change: the system restores the desktop's mode when the
    // process ends.
    const LONG result = ChangeDisplaySettingsW(&dm, CDS_FULLSCREEN);
    gModeSwitched = result == DISP_CHANGE_SUCCESSFUL;
    if (!gModeSwitched) rememberError("cannot switch the display to %dx%d (code %ld)", width, height, result);
    return gModeSwitched;
}

bool createWindow(const char* title, int32_t width, int32_t height) {
    if (!openDisplay()) {
        ShowCursor(FALSE);
        return false;
    }
    // Without the mode asked for, cover the screen at the desktop's size.
    if (!gModeSwitched) {
        width = GetSystemMetrics(SM_CXSCREEN);
        height = GetSystemMetrics(SM_CYSCREEN);
    }
    const std::wstring caption = widen(title);
    gWindow = CreateWindowExW(0, WindowClassName, caption.c_str(), WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                              0, width, height, nullptr, nullptr, gInstance, nullptr);
    ShowCursor(FALSE);
    if (!gWindow) {
        rememberSystemError("cannot create the window");
        return false;
    }
    gWindowDC = GetDC(gWindow);
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cAlphaBits = 8;
    pfd.cDepthBits = 32;
    pfd.cStencilBits = 0;
    pfd.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(gWindowDC, &pfd);
    if (format == 0) {
        rememberSystemError("no OpenGL pixel format for the window");
        return false;
    }
    if (!SetPixelFormat(gWindowDC, format, &pfd)) {
        rememberSystemError("cannot set the window's pixel format");
        return false;
    }
    return true;
}

void windowSize(int32_t* width, int32_t* height) {
    RECT rect{};
    if (gWindow) GetClientRect(gWindow, &rect);
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
}

bool createGLContext(int32_t major, int32_t minor) {
    if (!gWindowDC) return false;
    // A plain context first: it is what makes the driver's WGL extensions
    // reachable.
    HGLRC plain = wglCreateContext(gWindowDC);
    if (!plain) {
        rememberSystemError("cannot create an OpenGL context");
        return false;
    }
    if (!wglMakeCurrent(gWindowDC, plain)) {
        rememberSystemError("cannot make the OpenGL context current");
        return false;
    }
    gContext = plain;
    // Where offered, ask for the version and the compatibility profile
    // explicitly; otherwise the plain context is the driver's highest
    // compatibility version already.
    if (auto create = reinterpret_cast<CreateContextAttribsProc>(wglAddress("wglCreateContextAttribsARB"))) {
        const int attributes[] = {WglContextMajorVersion, major, WglContextMinorVersion, minor, WglContextProfileMask,
                                  WglContextCompatibilityProfileBit, 0};
        HGLRC versioned = create(gWindowDC, nullptr, attributes);
        if (versioned && wglMakeCurrent(gWindowDC, versioned)) {
            wglDeleteContext(plain);
            gContext = versioned;
        } else {
            if (versioned) wglDeleteContext(versioned);
            wglMakeCurrent(gWindowDC, plain);
        }
    }
    gSwapInterval = reinterpret_cast<SwapIntervalProc>(wglAddress("wglSwapIntervalEXT"));
    if (auto extensions = reinterpret_cast<GetExtensionsStringProc>(wglAddress("wglGetExtensionsStringARB")))
        gAdaptiveSwapOffered = hasWord(extensions(gWindowDC), "WGL_EXT_swap_control_tear");
    return true;
}

void* glProcAddress(const char* name) {
    if (std::strcmp(name, "wglSwapIntervalEXT") == 0)
        return gSwapInterval ? reinterpret_cast<void*>(&setSwapInterval) : nullptr;
    if (void* p = wglAddress(name)) return p;
    // The OpenGL 1.1 functions are exported by opengl32 itself.
    if (!gOpenGL) gOpenGL = GetModuleHandleW(L"opengl32.dll");
    if (gOpenGL) {
        if (FARPROC p = GetProcAddress(gOpenGL, name)) return reinterpret_cast<void*>(p);
    }
    return nullptr;
}

// The tools that use a worker context do not run on this system.
void* createSharedGLContext() { return nullptr; }
bool makeSharedGLContextCurrent(void*) { return false; }
void deleteSharedGLContext(void*) {}

void showWindow() {
    if (!gWindow) return;
    ShowWindow(gWindow, SW_SHOWNORMAL);
    UpdateWindow(gWindow);
    SetForegroundWindow(gWindow);
    SetFocus(gWindow);
}

void swapBuffers() {
    if (gWindowDC) SwapBuffers(gWindowDC);
}

bool pollEvent(Event* event) {
    MSG message;
    bool taken = PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0;
    *event = Event{};
    if (taken && message.message == WM_QUIT) {
        event->kind = EventKind::Quit;
        event->exitCode = static_cast<int32_t>(message.wParam);
        return true;
    }
    if (taken) {
        gDispatched = Event{};
        gDispatched.kind = EventKind::Other;
        TranslateMessage(&message);
        DispatchMessageW(&message);
        *event = gDispatched;
    }
    // The window may also be destroyed inside a message sent to it, while
    // taking or dispatching another one.
    if (gDestroyed && !gDestroyedReported) {
        gDestroyedReported = true;
        *event = Event{};
        event->kind = EventKind::WindowDestroyed;
        return true;
    }
    return taken;
}

bool captureMouse(bool) { return false; }

void closeDisplay() {
    if (gContext) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(gContext);
        gContext = nullptr;
    }
    if (gWindow && gWindowDC) ReleaseDC(gWindow, gWindowDC);
    gWindowDC = nullptr;
    // The window itself and the temporary display mode go with the process,
    // which ends right after.
}

void postQuit(int32_t exitCode) { PostQuitMessage(exitCode); }

// A window's messages come only to the thread that made it: the loading's
// pauses between pieces of work take them.
void beginQuitWatch(void (*onQuit)()) { (void)onQuit; }
void endQuitWatch() {}

void defaultEventProcessing(const Event& event) {
    (void)event;  // the window procedure has already done the system's part
}

}  // namespace platform
