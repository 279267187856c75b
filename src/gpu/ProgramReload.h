// Rebuilding one program of the table from new texts while the demo runs,
// for tools that edit shaders live. A text that does not compile or link
// leaves the program as it was.
#pragma once

#include <cstdint>
#include <string>

#include "gpu/Programs.h"

// Compiles and links program programIndex from the given texts (one per
// stage of its table row; "#version 430" is prepended as at load). On
// success the new program replaces the old one, its uniform list is
// reflected anew and true comes back. Otherwise the old program stays and
// log holds the compiler's info log of each stage that failed, or the
// linker's.
struct ProgramBuildLog {
    std::string stage[ShaderStageCount];
    std::string link;
};
bool rebuildProgram(int32_t programIndex, const char* const texts[ShaderStageCount], ProgramBuildLog* log);
