/*
 * Allocation that ends the process instead of returning null, so callers need no check, and a file
 * reader built on it whose buffer the caller releases with zeroFree.
 */
#include "common/Memory.h"

#include <cstdio>
#include <cstdlib>

#include "platform/RegularFile.h"

void* zeroAlloc(std::size_t bytes) {
    // calloc may return null for zero bytes, which would pass for exhausted memory, so at least
    // one byte is asked for.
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
    int64_t fileBytes = 0;
    std::FILE* file = platform::openRegularFile(path, &fileBytes, reason);
    if (!file) return nullptr;
    if (fileBytes < 0 || static_cast<unsigned long long>(fileBytes) > MaxFileBytes) {
        fail(reason, "is larger than 256 MiB");
        std::fclose(file);
        return nullptr;
    }
    const auto length = static_cast<std::size_t>(fileBytes);
    // An empty file still yields a non-null buffer, so null means failure alone.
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
