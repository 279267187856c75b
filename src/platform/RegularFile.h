// Opening a file for reading only when it is a regular file: a folder, a
// pipe or a device is turned down with a reason rather than read, and never
// waited on.
#pragma once

#include <cstdint>
#include <cstdio>

namespace platform {

// Opens path for reading in binary mode without blocking on the open, when
// it names a regular file: the stream (the caller closes it) and the file's
// size in *size, taken from the open file itself. Null otherwise, with
// *reason (when given) saying why ("no such file", "is a directory", "is not
// a regular file", or strerror's text).
std::FILE* openRegularFile(const char* path, int64_t* size, const char** reason);

}  // namespace platform
