// Where a probe's eleven levels are kept: their face sizes, and for each
// level its storage (the mip-mapped cube map or a cube-map array of its face
// size), mip level and cube. The probes lay out their textures by it and
// the scene programs' shading pass reads the levels by it; it needs no GL.
#pragma once

#include <cstdint>

inline constexpr int32_t ProbeLevelCount = 11;

int32_t probeFaceSize(int32_t level);

// The place of each level: the first level of a face size that halves the
// one before goes to the next mip level of storage 0; a further level of a
// size already placed becomes the next cube of that size's cube-map array.
struct LevelPlace {
    int32_t storage;
    int32_t mip;
    int32_t cube;
};

void placeLevels(const int32_t* faceSizes, LevelPlace (&places)[ProbeLevelCount], int32_t& storageCount,
                 int32_t (&storageSize)[ProbeLevelCount], int32_t (&storageDepth)[ProbeLevelCount]);

// Where every probe keeps its levels, for the scene programs' shading pass:
// "#define PROBE_LEVEL_PLACES ivec3[11](...)", per level its storage (0 the
// mip-mapped cube map on unit 21, 1 and 2 the cube-map arrays on units 22
// and 23), mip level and cube. bindProbe binds the storage there.
constexpr int32_t ProbeStorageUnits = 3;
const char* probeLevelPlacesDefine();
