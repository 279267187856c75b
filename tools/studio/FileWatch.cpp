/*
 * Polls a directory and reports files whose write time or size differs from what was last
 * reported. look builds a fresh map from relative path to stamp, and changes compares it with
 * seen_, which the caller already knows, and lastLook_, the poll before. A difference must hold
 * for two polls, so watch comes first and changes is then called repeatedly. The two text helpers
 * at the end share none of this state.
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
    lastLook_ = seen_;
    settling_ = false;
}

std::map<std::string, FileWatch::Stamp> FileWatch::look() const {
    std::map<std::string, Stamp> stamps;
    std::error_code ec;
    auto consider = [&](const fs::directory_entry& entry) {
        std::error_code e;
        if (!entry.is_regular_file(e)) return;
        // The extension includes its dot, so the entries of extensions_ must have it too: "glsl"
        // would match nothing.
        const std::string ext = entry.path().extension().string();
        bool wanted = false;
        for (const std::string& x : extensions_) wanted = wanted || ext == x;
        if (!wanted) return;
        stamps[fs::relative(entry.path(), root_, e).generic_string()] = stampOf(entry.path());
    };
    if (recursive_) {
        // Stepping with increment(ec) ends the walk on an error instead of throwing; a root that
        // cannot be opened gives an empty map.
        for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            consider(*it);
    } else {
        for (auto it = fs::directory_iterator(root_, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
            consider(*it);
    }
    return stamps;
}

FileWatch::Stamp FileWatch::stampOf(const fs::path& path) {
    std::error_code e;
    Stamp s;
    s.time = static_cast<int64_t>(fs::last_write_time(path, e).time_since_epoch().count());
    s.size = static_cast<uint64_t>(fs::file_size(path, e));
    return s;
}

// A file saved after poll 1 differs from both maps at poll 2, which only sets settling_; poll 3
// finds poll 2's stamp again and returns the path. Each further write in between restarts the
// wait.
std::set<std::string> FileWatch::changes() {
    std::map<std::string, Stamp> now = look();
    std::set<std::string> changed;
    settling_ = false;
    for (const auto& [path, stamp] : now) {
        const auto seen = seen_.find(path);
        if (seen != seen_.end() && seen->second == stamp) continue;
        const auto before = lastLook_.find(path);
        if (before != lastLook_.end() && before->second == stamp) {
            changed.insert(path);
            seen_[path] = stamp;
        } else {
            settling_ = true;
        }
    }
    for (auto it = seen_.begin(); it != seen_.end();) {
        if (now.find(it->first) != now.end()) {
            ++it;
        } else if (lastLook_.find(it->first) == lastLook_.end()) {
            changed.insert(it->first);  // gone on both looks
            it = seen_.erase(it);
        } else {
            settling_ = true;
            ++it;
        }
    }
    // Replaced only after both loops, which need the previous look to compare with.
    lastLook_ = std::move(now);
    return changed;
}

// Answers from seen_, so a newer time shows only once changes has returned the file.
std::optional<fs::file_time_type> FileWatch::writeTime(const std::string& path) const {
    const auto it = seen_.find(path);
    if (it == seen_.end()) return std::nullopt;
    return fs::file_time_type(fs::file_time_type::duration(it->second.time));
}

std::string numberedPath(const std::string& stem, const std::string& extension) {
    std::error_code ec;
    std::string path = stem + extension;
    for (int n = 2; fs::exists(path, ec); ++n) path = stem + "-" + std::to_string(n) + extension;
    return path;
}

std::string changedFilesText(const std::set<std::string>& files, const std::string& prefix, std::size_t most) {
    std::string text;
    std::size_t named = 0;
    for (const std::string& f : files) {
        if (named == most) break;
        text += (named++ == 0 ? "" : ", ") + prefix + f;
    }
    if (files.size() > named) text += " and " + std::to_string(files.size() - named) + " more";
    return text;
}

}  // namespace studio
