#include "common/Memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

void* zeroAlloc(std::size_t bytes) {
    void* block = std::calloc(bytes ? bytes : 1, 1);
    if (!block) {
        std::fprintf(stderr, "quorvane: out of memory allocating %zu bytes\n", bytes);
        std::abort();
    }
    return block;
}

void zeroFree(void* block) { std::free(block); }

namespace {

void fail(const char** reason, const char* what) {
    if (reason) *reason = what;
}

}  // namespace

unsigned char* readWholeFile(const char* path, std::size_t* size, const char** reason) {
    *size = 0;
    if (reason) *reason = nullptr;
    // Without blocking: opening a FIFO or a device for reading must not wait
    // for a writer before it can be turned down.
    const int descriptor = ::open(path, O_RDONLY | O_BINARY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        fail(reason, errno == ENOENT ? "no such file" : std::strerror(errno));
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
    else if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > MaxFileBytes)
        problem = "is larger than 256 MiB";
    std::FILE* file = problem ? nullptr : fdopen(descriptor, "rb");
    if (!file) {
        fail(reason, problem ? problem : std::strerror(errno));
        ::close(descriptor);
        return nullptr;
    }
    const auto length = static_cast<std::size_t>(info.st_size);
    auto* buffer = static_cast<unsigned char*>(zeroAlloc(length + 1));
    *size = std::fread(buffer, 1, length, file);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
        zeroFree(buffer);
        *size = 0;
        fail(reason, "read error");
        return nullptr;
    }
    return buffer;
}
