// Which file under shaders/ each embedded stage text was made from.
#pragma once

namespace studio {

struct StageFile {
    const char* text;  // the embedded text, as the program table points at it
    const char* path;  // relative to shaders/, e.g. "post/composite.frag"
};

extern const StageFile stageFiles[];
extern const int stageFileCount;

}  // namespace studio
