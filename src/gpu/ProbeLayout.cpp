/*
 * Maps a probe's eleven levels, which come in only five face sizes, onto one mip-mapped cube map
 * and cube-map arrays for the repeats. probeFaceSize gives the sizes, placeLevels assigns the
 * places, and probeLevelPlacesDefine runs both and turns the result into shader text.
 */
#include "gpu/ProbeLayout.h"

#include <string>

void placeLevels(const int32_t* faceSizes, LevelPlace (&places)[ProbeLevelCount], int32_t& storageCount,
                 int32_t (&storageSize)[ProbeLevelCount], int32_t (&storageDepth)[ProbeLevelCount]) {
    storageCount = 1;
    storageSize[0] = faceSizes[0];
    storageDepth[0] = 0;  // mip levels of storage 0
    for (int32_t level = 0; level < ProbeLevelCount; ++level) {
        const int32_t size = faceSizes[level];
        // With sizes 512, 256, 128, three of 64 and five of 32, levels 0 to 3 become mips 0 to 3.
        // Level 4 is 64 where the next mip needs 32, so it opens storage 1; level 6 takes mip 4,
        // and levels 7 to 10 become cubes 0 to 3 of storage 2.
        if (size == (faceSizes[0] >> storageDepth[0])) {
            places[level] = {0, storageDepth[0]++, 0};
            continue;
        }
        int32_t s = 1;
        while (s < storageCount && storageSize[s] != size) ++s;
        if (s == storageCount) {
            storageSize[s] = size;
            storageDepth[s] = 0;  // cubes of array s
            ++storageCount;
        }
        places[level] = {s, 0, storageDepth[s]++};
    }
}

const char* probeLevelPlacesDefine() {
    // Built on the first call and kept, so the returned pointer stays valid.
    static std::string text;
    if (!text.empty()) return text.c_str();
    int32_t sizes[ProbeLevelCount];
    for (int32_t level = 0; level < ProbeLevelCount; ++level) sizes[level] = probeFaceSize(level);
    LevelPlace places[ProbeLevelCount];
    int32_t count = 0, size[ProbeLevelCount], depth[ProbeLevelCount];
    placeLevels(sizes, places, count, size, depth);
    text = "#define PROBE_LEVEL_PLACES ivec3[" + std::to_string(ProbeLevelCount) + "](";
    for (int32_t level = 0; level < ProbeLevelCount; ++level) {
        const LevelPlace& at = places[level];
        text += (level > 0 ? ", ivec3(" : "ivec3(") + std::to_string(at.storage) + ", " + std::to_string(at.mip) +
                ", " + std::to_string(at.cube) + ")";
    }
    text += ")\n";
    return text.c_str();
}

int32_t probeFaceSize(int32_t level) {
    if (level == 0) return 512;
    const float x = static_cast<float>(level) / 10.0f;
    if (x < 0.125f) return 256;
    if (x < 0.25f) return 128;
    if (x < 0.55f) return 64;
    return 32;
}
