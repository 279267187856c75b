// Writes project data as one input of the project data fuzzer: the integer
// count (32-bit little-endian), the integers, the floats. Without sources
// it writes the linked-in data; with timeline sources, what the timeline
// compiler makes of them.
// Usage: project-seed OUTPUT [SOURCE.toml...]
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "TimelineCompiler.h"
#include "content/ProjectData.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: project-seed OUTPUT [SOURCE.toml...]\n");
        return 2;
    }
    const uint16_t* ints = projectDataInts;
    const float* floats = projectDataFloats;
    std::size_t intCount = projectDataIntCount;
    std::size_t floatCount = projectDataFloatCount;
    timeline_compiler::Result result;
    if (argc > 2) {
        if (!timeline_compiler::compileFiles(std::vector<std::string>(argv + 2, argv + argc), result)) {
            std::fprintf(stderr, "project-seed: %s\n", result.error.c_str());
            return 1;
        }
        ints = result.data.ints.data();
        floats = result.data.floats.data();
        intCount = result.data.ints.size();
        floatCount = result.data.floats.size();
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "project-seed: cannot write %s\n", argv[1]);
        return 1;
    }
    const auto count = static_cast<uint32_t>(intCount);
    std::fwrite(&count, sizeof count, 1, out);
    std::fwrite(ints, sizeof(uint16_t), intCount, out);
    std::fwrite(floats, sizeof(float), floatCount, out);
    return std::fclose(out) == 0 ? 0 : 1;
}
