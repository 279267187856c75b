// Output paths of the capture tool, checked before anything is loaded so a
// bad path fails at once rather than after minutes of rendering.
#pragma once

#include <cstdint>
#include <string>

// Creates the directory and its missing parents; true when it exists and is
// writable afterwards. On failure error says why.
bool prepareDirectory(const std::string& dir, std::string* error);

// Prepares the directory a file will be written into (creating it when
// missing) and checks that the file itself can be written.
bool prepareFile(const std::string& path, std::string* error);

// True when name is an executable file somewhere on PATH.
bool programOnPath(const char* name);

// True when path names a file that can be read.
bool readableFile(const std::string& path);

// Writes an RGBA picture (rows top-down) as a PNG file, whole or not at
// all (see platform/WholeFile.h). False, with error set to "cannot write
// PATH: REASON", when it cannot be written; nothing is then left under path.
bool writePngFile(const std::string& path, int32_t width, int32_t height, const unsigned char* rgba,
                  std::string* error);
