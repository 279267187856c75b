#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Flags other systems lack (Windows) or need (Windows opens text files
// with line-end translation unless told otherwise).
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_BINARY
#define O_BINARY 0
#endif

namespace platform {

std::FILE* openRegularFile(const char* path, int64_t* size, const char** reason) {
    *size = 0;
    // Without blocking: opening a FIFO or a device for reading must not wait
    // for a writer before it can be turned down.
    const int descriptor = ::open(path, O_RDONLY | O_BINARY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        if (reason) *reason = errno == ENOENT ? "no such file" : std::strerror(errno);
        return nullptr;
    }
    // The size comes from the open file itself, so it is the file that is read.
    struct stat info {};
    const char* problem = nullptr;
    if (fstat(descriptor, &info) != 0)
        problem = std::strerror(errno);
    else if (S_ISDIR(info.st_mode))
        problem = "is a directory";
    else if (!S_ISREG(info.st_mode))
        problem = "is not a regular file";
    std::FILE* file = problem ? nullptr : fdopen(descriptor, "rb");
    if (!file) {
        if (reason) *reason = problem ? problem : std::strerror(errno);
        ::close(descriptor);
        return nullptr;
    }
    *size = static_cast<int64_t>(info.st_size);
    return file;
}

}  // namespace platform
