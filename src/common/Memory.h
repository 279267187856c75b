// Zero-filled allocation. Every block the demo allocates starts as zeros;
// freeing a null pointer does nothing.
#pragma once

#include <cstddef>

void* zeroAlloc(std::size_t bytes);
void zeroFree(void* block);

// Reads a whole file into a zero-filled buffer with one extra zero byte at the
// end (so text can be used as a C string). Returns null when the file cannot
// be opened or read; size receives the number of bytes read.
unsigned char* readWholeFile(const char* path, std::size_t* size);
