// Notices edited files by looking at their modification times and sizes
// (a poll, twenty times a second: simple, and fast enough for a person
// saving in an editor). A change counts only once the file has stopped
// changing: the same size and time on two looks in a row, so that a file
// still being written is never taken half-way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace studio {

class FileWatch {
public:
    // Watches the files under root (recursively when recursive) whose names
    // end in one of the extensions. Takes the first look at once.
    void watch(const std::string& root, const std::vector<std::string>& extensions, bool recursive);

    // Files (relative to root) created, changed or removed since they were
    // last reported, that look the same now as on the look before.
    std::set<std::string> changes();

    // A change seen on the last look that has not settled yet.
    bool settling() const { return settling_; }

    // When a file (relative to root) was last written, as of the last look;
    // nullopt for a file that look did not find (removed).
    std::optional<std::filesystem::file_time_type> writeTime(const std::string& path) const;

private:
    struct Stamp {
        int64_t time = 0;
        uint64_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    std::map<std::string, Stamp> look() const;
    static Stamp stampOf(const std::filesystem::path& path);

    std::string root_;
    std::vector<std::string> extensions_;
    bool recursive_ = false;
    std::map<std::string, Stamp> seen_;     // as last reported
    std::map<std::string, Stamp> lastLook_; // as the last look found them
    bool settling_ = false;
};

// The changed files for a one-line report, each after prefix: the first
// most of them, then how many more ("a, b, c and 12 more").
std::string changedFilesText(const std::set<std::string>& files, const std::string& prefix, std::size_t most = 3);

// stem + extension when no such file exists, else stem-2 + extension,
// stem-3 ..., the first not taken: captures never overwrite.
std::string numberedPath(const std::string& stem, const std::string& extension);

}  // namespace studio
