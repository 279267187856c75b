// Zero-filled allocation. Every block the demo allocates starts as zeros;
// freeing a null pointer does nothing.
#pragma once

#include <cstddef>

void* zeroAlloc(std::size_t bytes);
void zeroFree(void* block);

// The largest file readWholeFile takes: far above any asset of the demo, far
// below what would strain the machine.
inline constexpr std::size_t MaxFileBytes = std::size_t(256) << 20;

// Reads a whole file into a zero-filled buffer with one extra zero byte at the
// end (so text can be used as a C string). Only regular files of at most
// MaxFileBytes are read. Returns null when the file cannot be opened or read;
// size receives the number of bytes read, and reason (when given) a short
// description of the failure ("no such file", "is a directory", ...; static
// storage, or strerror's text).
unsigned char* readWholeFile(const char* path, std::size_t* size, const char** reason = nullptr);
