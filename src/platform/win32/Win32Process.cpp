// The process on Win32: error texts, the working directory, the fatal
// message, threads and sleeping.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/Platform.h"
#include "platform/win32/Win32Common.h"

namespace platform {
namespace {
char gError[512] = "";
}  // namespace

std::wstring widen(const char* text) {
    if (!text || !*text) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));  // without the terminating zero
    return wide;
}

void rememberError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(gError, sizeof gError, format, args);
    va_end(args);
}

void rememberSystemError(const char* what) {
    const DWORD code = GetLastError();
    char description[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, description,
                   sizeof description, nullptr);
    // One line: the system's text ends with a line break.
    for (char* p = description; *p; ++p)
        if (*p == '\r' || *p == '\n') *p = ' ';
    std::size_t n = std::strlen(description);
    while (n > 0 && description[n - 1] == ' ') description[--n] = '\0';
    if (n > 0)
        std::snprintf(gError, sizeof gError, "%s: %s (error %lu)", what, description, static_cast<unsigned long>(code));
    else
        std::snprintf(gError, sizeof gError, "%s (error %lu)", what, static_cast<unsigned long>(code));
}

const char* lastError() { return gError; }

// The system heap gives large freed blocks back by itself.
void returnFreedMemory() {}
void keepFreedMemoryForFrames() {}

void enterProgramFolder() {
    // music.ogg and data/ lie beside the program, whatever folder a
    // shortcut starts it in.
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    if (length == 0 || length >= sizeof path / sizeof path[0]) return;
    wchar_t* slash = nullptr;
    for (wchar_t* p = path; *p; ++p)
        if (*p == L'\\' || *p == L'/') slash = p;
    if (!slash) return;
    *slash = L'\0';
    SetCurrentDirectoryW(path);
    // Display modes and window sizes in real pixels, not scaled ones.
    SetProcessDPIAware();
}

void showFatalMessage(const char* line) {
    // A GUI program has nowhere to show stderr unless someone reads it (a
    // pipe or a file): then the line suffices, otherwise a message box
    // shows it too.
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    const DWORD type = (err && err != INVALID_HANDLE_VALUE) ? GetFileType(err) : FILE_TYPE_UNKNOWN;
    if (type == FILE_TYPE_PIPE || type == FILE_TYPE_DISK) return;
    const std::wstring text = widen(line);
    MessageBoxW(nullptr, text.c_str(), L"Quorvane", MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

// ---------------------------------------------------------------------------
// Threads

struct Thread {
    HANDLE handle;
    ThreadProc proc;
};

namespace {
DWORD WINAPI threadStart(LPVOID parameter) {
    auto* thread = static_cast<Thread*>(parameter);
    return static_cast<DWORD>(thread->proc());
}
}  // namespace

Thread* startThread(ThreadProc proc) {
    auto* thread = new Thread{nullptr, proc};
    DWORD id = 0;
    thread->handle = CreateThread(nullptr, 0, &threadStart, thread, 0, &id);
    if (!thread->handle) {
        delete thread;
        return nullptr;
    }
    return thread;
}

bool waitThread(Thread* thread, uint32_t timeoutMs) {
    if (!thread) return true;
    return WaitForSingleObject(thread->handle, timeoutMs) == WAIT_OBJECT_0;
}

void releaseThread(Thread* thread) {
    if (!thread) return;
    CloseHandle(thread->handle);
    delete thread;
}

void sleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace platform
