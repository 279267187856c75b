#include "VideoEncoder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// What ffmpeg wrote to its stderr (only errors: it runs with -loglevel
// error).
std::string readAll(int descriptor) {
    std::string text;
    char buffer[4096];
    if (lseek(descriptor, 0, SEEK_SET) == 0) {
        ssize_t n = 0;
        while ((n = read(descriptor, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// The first line of ffmpeg's that reports a failure ("Error writing trailer
// of file:...: No space left on device"); empty when there is none. ffmpeg
// exits with 0 after some of them, so they count whatever its exit code.
std::string failureLine(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.find("Error") != std::string::npos || line.find("error") != std::string::npos) return line;
        start = end + 1;
    }
    return "";
}

// The reason at the end of one of ffmpeg's lines ("...: No space left on
// device"), else the last line it wrote.
std::string reasonOf(const std::string& text) {
    std::string line = failureLine(text);
    if (line.empty()) {
        std::string rest = text;
        while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r' || rest.back() == ' ')) rest.pop_back();
        const std::size_t last = rest.find_last_of('\n');
        line = last == std::string::npos ? rest : rest.substr(last + 1);
    }
    const std::size_t colon = line.rfind(": ");
    return colon == std::string::npos ? line : line.substr(colon + 2);
}

// The file a program name runs from PATH; empty when there is none.
std::string findProgram(const char* name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = (end > start ? dirs.substr(start, end - start) : ".") + "/" + name;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

}  // namespace

bool VideoEncoder::open(const std::string& path, int32_t width, int32_t height, int32_t fps,
                        const std::string& music, double startSeconds, double durationSeconds, std::string* error) {
    // A dead encoder must show as a failed write, not end this process.
    signal(SIGPIPE, SIG_IGN);
    frameBytes_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u;
    if (!file_.open(path, error)) return false;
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
        // The temporary's name does not end in .mp4: the format is named.
        "-f", "mp4", fileUrl(file_.writtenPath())};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) {
        *error = std::string("cannot make a pipe: ") + std::strerror(errno);
        file_.discard();
        return false;
    }
    // ffmpeg's messages go to a file of their own, read when it fails.
    FILE* errors = std::tmpfile();
    errors_ = errors ? dup(fileno(errors)) : -1;
    if (errors) std::fclose(errors);
    const std::string program = findProgram("ffmpeg");
    const pid_t parent = getpid();
    child_ = program.empty() ? -1 : fork();
    if (child_ == 0) {
        // Only calls that are safe between fork and exec from here on. A
        // process group of its own: a Ctrl-C at the terminal reaches this
        // process alone, which ends ffmpeg before it can finish a cut-off
        // file. And ffmpeg ends with this process, however it ends (even
        // SIGKILL), rather than finish the file from frames cut short.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        dup2(fds[0], STDIN_FILENO);
        if (errors_ >= 0) dup2(errors_, STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        execve(program.c_str(), argv.data(), environ);
        _exit(127);
    }
    const int rc = program.empty() ? ENOENT : child_ < 0 ? errno : 0;
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        child_ = -1;
        *error = std::string("cannot start ffmpeg: ") + std::strerror(rc);
        file_.discard();
        return false;
    }
    file_.adoptChild(child_);
    pipe_ = fds[1];
    return true;
}

bool VideoEncoder::write(const unsigned char* rgba, std::string* error) {
    std::size_t done = 0;
    while (done < frameBytes_) {
        const ssize_t n = ::write(pipe_, rgba + done, frameBytes_ - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // ffmpeg has stopped: its own words say why.
            const int writeError = errno;
            if (waitForChild(error)) *error = "cannot write " + file_.path() + ": ffmpeg stopped taking frames (" +
                                              std::strerror(writeError) + ")";
            abandon();
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool VideoEncoder::waitForChild(std::string* error) {
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
    if (child_ < 0) return true;
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    file_.adoptChild(0);
    const std::string said = errors_ >= 0 ? readAll(errors_) : "";
    if (errors_ >= 0) ::close(errors_);
    errors_ = -1;
    const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (exited && failureLine(said).empty()) return true;
    const std::string reason = reasonOf(said);
    *error = "cannot write " + file_.path() + ": " +
             (reason.empty() ? "ffmpeg failed (exit status " +
                                   std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")"
                             : reason + " (ffmpeg)");
    return false;
}

bool VideoEncoder::close(std::string* error) {
    if (!waitForChild(error)) {
        abandon();
        return false;
    }
    return file_.commitWritten(error);
}

void VideoEncoder::abandon() {
    if (child_ > 0) kill(child_, SIGKILL);
    std::string ignored;
    waitForChild(&ignored);
    file_.discard();
}
