// Output paths of the capture tool, checked before anything is loaded so a
// bad path fails at once rather than after minutes of rendering.
#pragma once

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
