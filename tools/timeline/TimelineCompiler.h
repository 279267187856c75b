// The timeline compiler: reads the hand-edited timeline sources (TOML) and
// turns them into the linked-in project arrays, checking everything a
// person can get wrong on the way.
#pragma once

#include <string>
#include <vector>

#include "ProjectEncoder.h"

namespace timeline_compiler {

// Beats at which the environment probes are captured; each must lie inside
// an effect's window.
inline constexpr float ProbeBeats[5] = {185.5f, 388.75f, 104.5f, 291.948f, 207.0f};

struct Result {
    encoder::ProjectSpec project;
    encoder::Encoded data;
    std::string error;  // "file:line: error: what is wrong" when compiling failed
    // "file:line: warning: ..." for what compiles but may not be meant.
    std::vector<std::string> warnings;
};

// One timeline source: its name (used in messages) and its TOML text.
struct Source {
    std::string name;
    std::string text;
};

// Compiles the sources in order (effects in the order they appear, then
// clips). Returns false with result.error set on the first problem; never
// ends the process.
bool compileSources(const std::vector<Source>& sources, Result& result);

// Reads one source file (a regular file of at most 64 MiB). False with a
// one-line error naming the file when it cannot be read.
bool readSource(const std::string& path, Source& source, std::string& error);

// Reads and compiles the files, as compileSources.
bool compileFiles(const std::vector<std::string>& paths, Result& result);

}  // namespace timeline_compiler
