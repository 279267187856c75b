/*
 * Checks and creates output paths through POSIX calls, and writes PNG files. prepareFile relies on
 * prepareDirectory, which calls itself for missing parents. The checks create directories but not
 * the file itself, so the actual write can still fail later and reports its own error.
 * writePngFile passes the encoder's output through a sink into a WholeFile and commits it only
 * once every piece has been accepted.
 */
#include "OutputFiles.h"

#include <stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/WholeFile.h"

namespace {

// Works on the text alone: "out/a.png" gives "out", "a.png" gives "." and "/a" gives "/".
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// stat follows symbolic links, so a link to a directory counts as one.
bool isDirectory(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool prepareDirectory(const std::string& dir, std::string* error) {
    if (dir.empty()) {
        *error = "empty directory name";
        return false;
    }
    if (!isDirectory(dir)) {
        struct stat st {};
        if (stat(dir.c_str(), &st) == 0) {
            *error = dir + " exists and is not a directory";
            return false;
        }
        const std::string parent = parentOf(dir);
        // Parents are made first, since mkdir creates a single level. "/" and "." are their own
        // parents, and the comparison with dir stops the recursion there.
        if (parent != dir && !isDirectory(parent) && !prepareDirectory(parent, error)) return false;
        // EEXIST is no failure: another process may have made the directory meanwhile, or the name
        // ends in a slash, where "out/" has the parent "out" and was just created by the
        // recursion.
        if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = "cannot create directory " + dir + ": " + std::strerror(errno);
            return false;
        }
    }
    // Creating an entry in a directory takes both write and search permission.
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        *error = "cannot write into directory " + dir + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool prepareFile(const std::string& path, std::string* error) {
    if (path.empty() || path.back() == '/') {
        *error = "'" + path + "' is not a file name";
        return false;
    }
    if (isDirectory(path)) {
        *error = path + " is a directory, not a file";
        return false;
    }
    if (!prepareDirectory(parentOf(path), error)) return false;
    // A file that does not exist yet passes, as its directory is known to be writable by now. When
    // the second call fails, errno holds its reason for the message.
    if (access(path.c_str(), F_OK) == 0 && access(path.c_str(), W_OK) != 0) {
        *error = "cannot overwrite " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool programOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The comparison includes the end of the string, so an empty last entry is looked at too:
    // "/bin:" tries "/bin" and then ".".
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // An empty entry in PATH stands for the current directory.
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        struct stat st {};
        // Directories can carry execute permission as well, hence the test for a regular file.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool readableFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

namespace {

// The encoder hands its output over in pieces; the first failure stops the
// writing and is kept.
struct PngSink {
    platform::WholeFile file;
    std::string error;
    bool ok = true;
};

// The encoder's callback returns nothing, so a failed write is remembered in the sink and later
// pieces are skipped.
void writePiece(void* context, void* data, int size) {
    auto* sink = static_cast<PngSink*>(context);
    if (sink->ok && size > 0) sink->ok = sink->file.write(data, static_cast<std::size_t>(size), &sink->error);
}

}  // namespace

bool writePngFile(const std::string& path, int32_t width, int32_t height, const unsigned char* rgba,
                  std::string* error) {
    PngSink sink;
    if (!sink.file.open(path, error)) return false;
    // Four channels per pixel, with rows packed at width * 4 bytes.
    if (stbi_write_png_to_func(&writePiece, &sink, width, height, 4, rgba, width * 4) == 0) {
        if (sink.ok) *error = "cannot write " + path + ": the PNG encoder failed";
        else *error = sink.error;
        return false;
    }
    // The encoder can report success although a write failed, because it does not learn of that;
    // the sink has to be asked separately.
    if (!sink.ok) {
        *error = sink.error;
        return false;
    }
    return sink.file.commit(error);
}
