// Shader texts read from the shaders/ folder while the studio runs: a stage
// file with its includes put in (as the build embeds them), each part
// marked with #line so the compiler's messages can be traced back to the
// file and line, and the programs rebuilt when one of their files changes.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "gpu/Programs.h"

namespace studio {

struct AssembledStage {
    std::string text;                // with #line directives
    std::vector<std::string> files;  // by source number in the #line directives; [0] is the stage file
    std::string error;               // "file:line: error: ..." when an include cannot be read
};

// Reads the stage file path (relative to root) and every file it includes,
// recursively, into one text.
AssembledStage assembleStage(const std::string& root, const std::string& path);

// The text without its #line directives and blank lines, for comparing
// assembled texts with the embedded ones.
std::string significantLines(const std::string& text);

// Rewrites the locations of an info log ("N:L(C): ..." or "N(L) : ...",
// N the source number) as "prefix + files[N]:L: ...". Lines without a
// location get prefix + fallback + ": " in front.
std::string mapInfoLog(const std::string& log, const std::vector<std::string>& files, const std::string& prefix,
                       const std::string& fallback);

// The 45 programs as the studio keeps them: which files each is made of,
// and the error of its last rebuild.
class ShaderLibrary {
public:
    // root: the shaders/ folder; shownRoot: how messages name it
    // ("shaders/").
    void open(const std::string& root, const std::string& shownRoot);

    // The stage file of program p's stage s ("" when the program has no
    // such stage or the text is not one of the embedded files).
    const std::string& stageFile(int32_t program, int32_t stage) const { return stageFiles_[program][stage]; }

    // Rebuilds every program that uses one of the changed files (paths
    // relative to root). Returns how many programs were rebuilt
    // successfully; failures keep the old program and set its error.
    int rebuildUsing(const std::set<std::string>& changed);

    // Rebuilds the programs whose texts on disk differ from the ones built
    // at load (edits made while the studio was not running).
    int rebuildStale();

    // Rebuilds program p from the files; false (error set) when it fails.
    bool rebuild(int32_t program);

    // Every program's current error, joined; empty when all are fine.
    std::string errors() const;
    bool hasErrors() const;
    // Programs that had their last rebuild fail.
    const std::string& error(int32_t program) const { return errors_[program]; }

private:
    std::string root_;
    std::string shownRoot_;
    std::vector<std::vector<std::string>> stageFiles_;    // [program][stage]
    std::vector<std::set<std::string>> dependencies_;     // [program]: every file read for it
    std::vector<std::string> errors_;                      // [program]
};

}  // namespace studio
