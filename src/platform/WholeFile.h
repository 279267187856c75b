// Files written whole or not at all, for the programs that write files (the
// capture tool, the build's generators).
//
// The bytes go to a temporary file beside the final one (PATH.part-PID, in
// the same folder, so that the rename is atomic); every write, the flush to
// the disk and the close are checked, and only then is the temporary renamed
// to PATH. On any failure, on discard() or when the writer is destroyed
// without commit(), the temporary is removed and nothing is left under PATH.
// A path that names something other than a regular file (a device such as
// /dev/full or /dev/stdout, a pipe) cannot be replaced: it is written in
// place, every write still checked.
//
// With catchInterrupts() installed, SIGINT, SIGTERM and SIGHUP remove every
// temporary still open (and end the child programs writing them), print one
// line naming the signal and the file not written, and end the process with
// exit code 1.
//
// POSIX only: the Linux tools use it.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

class WholeFile {
public:
    WholeFile() = default;
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    ~WholeFile();

    // Creates the temporary for path. False, with error set to "cannot write
    // PATH: REASON" (the system's reason), when it cannot be made.
    bool open(const std::string& path, std::string* error);
    // Appends bytes; false with error set (e.g. "cannot write PATH: No space
    // left on device"), after which the file is discarded.
    bool write(const void* data, std::size_t bytes, std::string* error);
    // Flushes to the disk, closes and renames into place. False with error
    // set when any of it fails; the temporary is then gone.
    bool commit(std::string* error);
    // Removes the temporary (a file written in place stays as it is).
    void discard();

    // Where the bytes go until commit(): the temporary, or the path itself
    // for a device or pipe. A child program may write it instead of this
    // process (see adoptChild).
    const std::string& writtenPath() const { return temporary_; }
    const std::string& path() const { return path_; }
    // A child program that writes writtenPath(): an interrupt ends it
    // (SIGKILL, then waits for it) before the temporary is removed, so that
    // it cannot finish a file after this process has gone. 0 forgets it.
    void adoptChild(int child);  // a process id
    // Takes a file a child program has written and closed into place, as
    // commit() does for this process's own bytes.
    bool commitWritten(std::string* error);

private:
    std::string path_;
    std::string temporary_;
    int descriptor_ = -1;
    bool inPlace_ = false;
    int slot_ = -1;  // entry in the interrupt list

    bool failWith(const char* what, int error, std::string* message);
};

// Installs the handlers for SIGINT, SIGTERM and SIGHUP; program is the name
// the interrupt line begins with ("quorvane-capture").
void catchInterrupts(const char* program);

}  // namespace platform
