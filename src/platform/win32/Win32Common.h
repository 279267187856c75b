// Helpers shared by the Win32 backend's files.
#pragma once

#include <string>

namespace platform {

// UTF-8 to UTF-16, for every text the system shows.
std::wstring widen(const char* text);

// Sets the text of lastError(): printf-style, or with the system's own
// description of GetLastError() after it.
void rememberError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void rememberSystemError(const char* what);

}  // namespace platform
