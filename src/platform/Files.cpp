// Where the user's cache lies and which file the program runs from, on
// Linux.
#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/Platform.h"

namespace platform {

std::filesystem::path userCacheFolder(std::string* why) {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // Testing the first character also turns down an empty value, so an empty or relative setting
    // falls through to HOME.
    if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg) / "quorvane";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::filesystem::path(home) / ".cache" / "quorvane";
    // Reached only when neither variable gives an absolute path; on success *why keeps whatever it
    // held.
    if (why != nullptr) {
        if (home == nullptr || home[0] == '\0')
            *why = "HOME is not set";
        else
            *why = std::string("HOME is not an absolute path (") + home + ")";
    }
    return {};
}

std::filesystem::path programFile() {
    std::error_code error;
    // With the error argument, a failed read (no /proc mounted, say) sets error rather than
    // throwing.
    std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return file;
}

}  // namespace platform
