/*
 * Writes a file through a temporary that takes the final name once its bytes are flushed, and
 * keeps a fixed table of the files being written for a signal handler to clean up. open claims a
 * table entry, then creates the temporary; write fills it; commit, or commitWritten after a child
 * program wrote it, renames it and gives the entry back. Failures go through failWith, which sets
 * the message and discards. The handler shares only the plain table with the class, since it may
 * run between any two steps of the main thread.
 */
#include "platform/WholeFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// The temporaries an interrupt removes. Filled by the main thread, read by
// the signal handler: an entry counts only while `used` is set, which is
// written after its text and cleared before it changes.
constexpr int MaxOpen = 16;
// Counts the terminating null, so a text of 4095 characters fits and one of 4096 is refused.
constexpr std::size_t MaxText = 4096;

struct OpenEntry {
    volatile sig_atomic_t used = 0;
    volatile pid_t child = 0;
    char temporary[MaxText] = "";
    char path[MaxText] = "";
};

OpenEntry gOpen[MaxOpen];
char gProgram[64] = "quorvane";

// Returns -1 when a text does not fit and when all 16 entries are taken. The handler may read the
// table at any moment, so `used` is set only after both texts and the cleared child are in place.
int claimSlot(const std::string& temporary, const std::string& path) {
    if (temporary.size() >= MaxText || path.size() >= MaxText) return -1;
    for (int i = 0; i < MaxOpen; ++i) {
        if (gOpen[i].used) continue;
        std::memcpy(gOpen[i].temporary, temporary.c_str(), temporary.size() + 1);
        std::memcpy(gOpen[i].path, path.c_str(), path.size() + 1);
        gOpen[i].child = 0;
        gOpen[i].used = 1;
        return i;
    }
    return -1;
}

// Sets the caller's slot to -1, so that a second release cannot free an entry another file has
// claimed since.
void releaseSlot(int& slot) {
    if (slot >= 0) gOpen[slot].used = 0;
    slot = -1;
}

// Only async-signal-safe calls from here on.
void say(const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    while (length > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, length);
        if (n <= 0) return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGINT:
            return "interrupted (SIGINT)";
        case SIGTERM:
            return "terminated (SIGTERM)";
        case SIGHUP:
            return "hung up (SIGHUP)";
        default:
            return "stopped by a signal";
    }
}

void onInterrupt(int signal) {
    bool named = false;
    for (OpenEntry& entry : gOpen) {
        if (!entry.used) continue;
        // The child is killed and waited for before the unlink, as a live one could still write
        // the file afterwards. waitpid is repeated when a signal cuts it short (EINTR).
        if (const pid_t child = entry.child; child > 0) {
            ::kill(child, SIGKILL);
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        }
        // Equal texts mark a file written in place, such as a device: its own path must not be
        // unlinked.
        if (std::strcmp(entry.temporary, entry.path) != 0) ::unlink(entry.temporary);
        if (!named) {
            say(gProgram);
            say(": ");
            say(signalName(signal));
            say(": ");
            say(entry.path);
            say(" not written\n");
            named = true;
        }
    }
    if (!named) {
        say(gProgram);
        say(": ");
        say(signalName(signal));
        say("\n");
    }
    ::_exit(1);
}

}  // namespace

void catchInterrupts(const char* program) {
    std::snprintf(gProgram, sizeof gProgram, "%s", program);
    struct sigaction action {};
    action.sa_handler = &onInterrupt;
    sigfillset(&action.sa_mask);  // one handler at a time
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

WholeFile::~WholeFile() { discard(); }

// Takes the error as a value, because the close and unlink inside discard may change errno.
bool WholeFile::failWith(const char* what, int error, std::string* message) {
    if (message) *message = std::string(what) + " " + path_ + ": " + std::strerror(error);
    discard();
    return false;
}

bool WholeFile::open(const std::string& path, std::string* error) {
    discard();
    path_ = path;
    struct stat info {};
    inPlace_ = ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
    if (inPlace_ && S_ISDIR(info.st_mode)) return failWith("cannot write", EISDIR, error);
    temporary_ = inPlace_ ? path : path + ".part-" + std::to_string(::getpid());
    // Registered before it exists, so that no moment leaves it behind.
    slot_ = claimSlot(temporary_, path_);
    if (slot_ < 0) return failWith("cannot write", ENAMETOOLONG, error);
    const int flags = inPlace_ ? O_WRONLY | O_CLOEXEC : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    descriptor_ = ::open(temporary_.c_str(), flags, 0666);
    if (descriptor_ < 0) return failWith("cannot write", errno, error);
    return true;
}

bool WholeFile::write(const void* data, std::size_t bytes, std::string* error) {
    if (descriptor_ < 0) return failWith("cannot write", EBADF, error);
    const auto* at = static_cast<const unsigned char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::write(descriptor_, at, bytes);
        if (n < 0 && errno == EINTR) continue;
        // A write that takes nothing and reports no error would repeat for ever, so it counts as a
        // full disk.
        if (n <= 0) return failWith("cannot write", n < 0 ? errno : ENOSPC, error);
        at += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WholeFile::commit(std::string* error) {
    if (descriptor_ < 0) return failWith("cannot write", EBADF, error);
    // Space a file system only finds short at the flush or the close (NFS,
    // delayed allocation) is a failure too. Devices and pipes need no flush.
    if (!inPlace_ && ::fsync(descriptor_) != 0) return failWith("cannot write", errno, error);
    const int closed = ::close(descriptor_);
    // Forgotten even when the close failed, so that discard does not close the same number again.
    descriptor_ = -1;
    if (closed != 0) return failWith("cannot write", errno, error);
    if (!inPlace_ && ::rename(temporary_.c_str(), path_.c_str()) != 0)
        return failWith("cannot put in place", errno, error);
    releaseSlot(slot_);
    temporary_.clear();
    return true;
}

bool WholeFile::commitWritten(std::string* error) {
    // Forgotten first: once the child has been waited for, its id may pass to another process,
    // which an interrupt would then kill.
    if (slot_ >= 0) gOpen[slot_].child = 0;
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    if (inPlace_) {
        releaseSlot(slot_);
        temporary_.clear();
        return true;
    }
    // Reopened read-only just to give commit a descriptor to flush: fsync works on the file,
    // whichever process wrote the bytes.
    descriptor_ = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) return failWith("cannot write", errno, error);
    inPlace_ = false;
    return commit(error);
}

void WholeFile::adoptChild(int child) {
    if (slot_ >= 0) gOpen[slot_].child = child;
}

void WholeFile::discard() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    // Unlinked before the entry is given back, so that an interrupt in between still finds the
    // temporary listed. After a commit the name is empty and nothing is removed.
    if (!temporary_.empty() && !inPlace_) ::unlink(temporary_.c_str());
    releaseSlot(slot_);
    temporary_.clear();
}

}  // namespace platform
