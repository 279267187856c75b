// The timeline read from its sources while the studio runs: compiled with
// the build's own timeline compiler and swapped in only when it compiled
// and fits.
#pragma once

#include <string>
#include <vector>

namespace studio {

// The timeline's source files in the order the build compiles them (from
// sources.cmake in dir; without it every .toml file there, sorted). Full
// paths. False with error set when the list cannot be had.
bool timelineSources(const std::string& dir, std::vector<std::string>* files, std::string* error);

// The effects' names in effect order, as the sources give them (best
// effort: a source that does not parse gives no names).
std::vector<std::string> effectNames(const std::vector<std::string>& files);

struct TimelineSwap {
    bool ok = false;
    std::string error;  // "file:line: error: ..." when not ok
    std::vector<std::string> warnings;  // "file:line: warning: ...": compiled, but perhaps not meant
    int effects = 0;
    int clips = 0;
};

// Compiles the files; when that works and the data fits, the running
// timeline is replaced by it (every effect initialised). On failure the
// running timeline stays as it was.
TimelineSwap swapTimeline(const std::vector<std::string>& files);

}  // namespace studio
