#include "common/Memory.h"

#include <cstdio>
#include <cstdlib>

void* zeroAlloc(std::size_t bytes) {
    void* block = std::calloc(bytes ? bytes : 1, 1);
    if (!block) {
        std::fprintf(stderr, "quorvane: out of memory allocating %zu bytes\n", bytes);
        std::abort();
    }
    return block;
}

void zeroFree(void* block) { std::free(block); }

unsigned char* readWholeFile(const char* path, std::size_t* size) {
    *size = 0;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;
    if (std::fseek(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        return nullptr;
    }
    long length = std::ftell(file);
    if (length < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return nullptr;
    }
    auto* buffer = static_cast<unsigned char*>(zeroAlloc(static_cast<std::size_t>(length) + 1));
    *size = std::fread(buffer, 1, static_cast<std::size_t>(length), file);
    std::fclose(file);
    return buffer;
}
