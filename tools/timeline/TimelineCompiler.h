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
    std::string error;  // "file:line: what is wrong" when compiling failed
};

// Compiles the files in order (effects in the order they appear, then
// clips). Returns false with result.error set on the first problem.
bool compileFiles(const std::vector<std::string>& paths, Result& result);

}  // namespace timeline_compiler
