/*
 * Runs ffmpeg as a child process and feeds it raw frames through a pipe. open() builds the
 * arguments, makes the pipe and starts the child, write() sends one whole frame per call, and
 * close() ends the input, waits for the child and reports its result. open() must succeed before
 * write(). close() is needed after a failed write too, because it releases the pipe and collects
 * the child.
 */
#include "VideoEncoder.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// ffmpeg reads "name:" as a protocol and a leading '-' as an option; the
// file: protocol takes the rest verbatim.
std::string fileUrl(const std::string& path) { return "file:" + path; }

}  // namespace

bool VideoEncoder::open(const std::string& path, int32_t width, int32_t height, int32_t fps,
                        const std::string& music, double startSeconds, double durationSeconds, std::string* error) {
    // A dead encoder must show as a failed write, not end this process.
    signal(SIGPIPE, SIG_IGN);
    frameBytes_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u;
    // ffmpeg applies options to the next file named, so each group must stay in front of its own
    // -i. The last -t belongs to the output.
    const std::vector<std::string> args = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
        // The picture: raw frames on stdin.
        "-f", "rawvideo", "-pix_fmt", "rgba", "-video_size", std::to_string(width) + "x" + std::to_string(height),
        "-framerate", std::to_string(fps), "-i", "pipe:0",
        // The sound: the same stretch of the music.
        "-ss", number(startSeconds), "-t", number(durationSeconds), "-i", fileUrl(music),
        "-map", "0:v:0", "-map", "1:a:0",
        "-c:v", "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p",
        "-c:a", "aac", "-b:a", "192k", "-t", number(durationSeconds), "-movflags", "+faststart",
        fileUrl(path)};
    std::vector<char*> argv;
    // These pointers reach into args, which must stay unchanged until the child has been started.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // If the child kept a copy of the write end, closing ours would not end its input and close()
    // would wait forever.
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const int rc = posix_spawnp(&child_, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    // posix_spawnp returns the error number itself, so the message is made from rc and not from
    // errno.
    if (rc != 0) {
        ::close(fds[1]);
        child_ = -1;
        *error = std::string("cannot start ffmpeg: ") + std::strerror(rc);
        return false;
    }
    pipe_ = fds[1];
    return true;
}

bool VideoEncoder::write(const unsigned char* rgba, std::string* error) {
    std::size_t done = 0;
    // A pipe may take only part of a frame (1920 x 1080 is 8294400 bytes), so each round goes on
    // from the bytes already sent.
    while (done < frameBytes_) {
        const ssize_t n = ::write(pipe_, rgba + done, frameBytes_ - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = std::string("ffmpeg stopped taking frames: ") + std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool VideoEncoder::close(std::string* error) {
    // Must come before the wait: ffmpeg finishes the file only once its input ends.
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
    if (child_ < 0) return false;
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    // A child ended by a signal has no exit status and is reported as -1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = "ffmpeg failed (exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
        return false;
    }
    return true;
}
