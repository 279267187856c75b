// Writes the linked-in project data as one input of the project data fuzzer:
// the integer count (32-bit little-endian), the integers, the floats.
// Usage: project-seed OUTPUT
#include <cstdint>
#include <cstdio>

#include "content/ProjectData.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: project-seed OUTPUT\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "project-seed: cannot write %s\n", argv[1]);
        return 1;
    }
    const auto count = static_cast<uint32_t>(projectDataIntCount);
    std::fwrite(&count, sizeof count, 1, out);
    std::fwrite(projectDataInts, sizeof(uint16_t), projectDataIntCount, out);
    std::fwrite(projectDataFloats, sizeof(float), projectDataFloatCount, out);
    return std::fclose(out) == 0 ? 0 : 1;
}
