// quorvane-shaders: writes the GLSL texts of every program as the demo
// compiles them, so that other compilers can check them.
//
//   quorvane-shaders DIR
//
// DIR/pNN.vert, pNN.geom, pNN.frag: the stages of program NN, each with the
// version line before it; DIR/programs.txt: one line per program, its
// number and its stage files (a program built once per pass has a line per
// build: NN with SCENE_PASS 0 and NN.1 with SCENE_PASS 1, the second's
// fragment stage in pNN-1.frag); DIR/files.txt: one line per source number of
// the texts' #line directives, the number and the file it stands for.
// Exit code 0, 1 when a file cannot be written, 2 on wrong arguments.
#include <cstdio>
#include <string>

#include "gpu/Programs.h"

namespace {

constexpr const char* extension[ShaderStageCount] = {"vert", "tesc", "tese", "geom", "frag", "comp"};

bool writeText(const std::string& path, const char* first, const char* second, const char* third = "") {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fputs(first, f) >= 0 && std::fputs(second, f) >= 0 && std::fputs(third, f) >= 0;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane-shaders DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::string programs, files;
    for (int32_t p = 0; p < ProgramTableSize; ++p) {
        const ProgramRecord& record = programTable[p];
        const bool perPass = buildsPerPass(stageSources[StageFragment][record.sourceIndex[StageFragment]]);
        char name[16];
        std::snprintf(name, sizeof name, "p%02d", static_cast<int>(p));
        for (int32_t build = 0; build < (perPass ? 2 : 1); ++build) {
            programs += std::to_string(p) + (build == 1 ? ".1" : "");
            for (int32_t s = 0; s < ShaderStageCount; ++s) {
                if ((record.stageMask & StageBit[s]) == 0) continue;
                const bool fragment = s == StageFragment;
                const std::string file =
                    std::string(name) + (fragment && build == 1 ? "-1." : ".") + extension[s];
                programs += " " + file;
                if (build == 1 && !fragment) continue;  // the same file as the first build's
                if (!writeText(dir + "/" + file, ShaderVersionLine, stagePrelude(s, perPass, build),
                               stageSources[s][record.sourceIndex[s]])) {
                    std::fprintf(stderr, "quorvane-shaders: cannot write %s/%s\n", dir.c_str(), file.c_str());
                    return 1;
                }
            }
            programs += "\n";
        }
    }
    for (int32_t i = 0; i < shaderFileCount(); ++i) files += std::to_string(i) + " " + shaderFileName(i) + "\n";
    if (!writeText(dir + "/programs.txt", programs.c_str(), "") || !writeText(dir + "/files.txt", files.c_str(), "")) {
        std::fprintf(stderr, "quorvane-shaders: cannot write the lists into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
