// Notices edited files by looking at their modification times and sizes
// (a poll, twenty times a second: simple, and fast enough for a person
// saving in an editor).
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

    // Files (relative to root) created, changed or removed since the last
    // look.
    std::set<std::string> changes();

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

    std::string root_;
    std::vector<std::string> extensions_;
    bool recursive_ = false;
    std::map<std::string, Stamp> seen_;
};

}  // namespace studio
