/*
 * Finds edits by comparing two looks at a folder, each a map from path relative to the root to
 * modification time and size. watch() sets the root and takes the first look. changes() takes a
 * new one, reports the differences and keeps it, so an edit is reported once. writeTime() answers
 * from that stored look and does not go to the disk.
 */
#include "FileWatch.h"

#include <filesystem>
#include <system_error>

namespace studio {

namespace fs = std::filesystem;

void FileWatch::watch(const std::string& root, const std::vector<std::string>& extensions, bool recursive) {
    root_ = root;
    extensions_ = extensions;
    recursive_ = recursive;
    seen_ = look();
}

std::map<std::string, FileWatch::Stamp> FileWatch::look() const {
    std::map<std::string, Stamp> stamps;
    std::error_code ec;
    auto consider = [&](const fs::directory_entry& entry) {
        std::error_code e;
        if (!entry.is_regular_file(e)) return;
        const std::string ext = entry.path().extension().string();
        bool wanted = false;
        for (const std::string& x : extensions_) wanted = wanted || ext == x;
        if (!wanted) return;
        Stamp s;
        // The raw tick count of the file clock; writeTime() builds the time point again from the
        // same count.
        s.time = static_cast<int64_t>(entry.last_write_time(e).time_since_epoch().count());
        s.size = static_cast<uint64_t>(entry.file_size(e));
        stamps[fs::relative(entry.path(), root_, e).generic_string()] = s;
    };
    // With ec given, a folder that cannot be opened yields an empty map, not an exception.
    if (recursive_) {
        for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            consider(*it);
    } else {
        for (auto it = fs::directory_iterator(root_, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            consider(*it);
    }
    return stamps;
}

std::set<std::string> FileWatch::changes() {
    std::map<std::string, Stamp> now = look();
    std::set<std::string> changed;
    for (const auto& [path, stamp] : now) {
        auto it = seen_.find(path);
        // Either value is enough: two saves within one clock tick still show if the size differs.
        if (it == seen_.end() || !(it->second == stamp)) changed.insert(path);
    }
    for (const auto& [path, stamp] : seen_)
        if (now.find(path) == now.end()) changed.insert(path);
    seen_ = std::move(now);
    return changed;
}

std::optional<fs::file_time_type> FileWatch::writeTime(const std::string& path) const {
    const auto it = seen_.find(path);
    if (it == seen_.end()) return std::nullopt;
    return fs::file_time_type(fs::file_time_type::duration(it->second.time));
}

}  // namespace studio
