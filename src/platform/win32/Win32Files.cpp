// Where the user's cache lies and which file the program runs from, on
// Win32.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/Platform.h"

namespace platform {

// An unset or empty variable gives an empty path, with the reason in why unless the caller passed
// null.
std::filesystem::path userCacheFolder(std::string* why) {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (local == nullptr || local[0] == L'\0') {
        if (why != nullptr) *why = "LOCALAPPDATA is not set";
        return {};
    }
    return std::filesystem::path(local) / L"Quorvane";
}

std::filesystem::path programFile() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0) return {};
        // A path that was cut off comes back with length equal to the buffer size, so only a
        // shorter length proves that all of it arrived.
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name);
        }
        // Doubling from 260 characters ends at 33280; a path cut off even there gives an empty
        // result.
        if (name.size() >= 32768) return {};
        name.resize(name.size() * 2);
    }
}

}  // namespace platform
