// Environment probes: the scene seen from a fixed point at a fixed beat,
// captured into a cube map at load time and filtered into ten rougher copies
// for image-based lighting.
#pragma once

#include <cstdint>

#include "common/GrowArray.h"
#include "gpu/ProbeLayout.h"

inline constexpr int32_t ProbeCount = 5;

struct EnvProbe {
    GrowArray<uint32_t> cubeTextures;  // 0 sharp capture, 1..10 rougher copies
    GrowArray<int32_t> faceSizes;
    float captureBeat = 0.0f;
    float position[3] = {0.0f, 0.0f, 0.0f};
    uint32_t captureFramebuffer = 0;
    uint32_t filterFramebuffer = 0;
    // Where the levels are kept between captures: the first level of each
    // face size is a mip level of one cube map (512 down to 32), every
    // further level of a size already taken a cube of a cube-map array for
    // that size. levelViews[L] is a one-level cube-map view of level L's
    // place; once a probe is filtered, cubeTextures[L] is levelViews[L].
    // While it is captured and filtered, cubeTextures may hold textures of
    // its own (with mipmap chains, which the filter reads) until packProbe.
    uint32_t levelStorage[ProbeLevelCount] = {};
    int32_t levelStorageCount = 0;
    uint32_t levelViews[ProbeLevelCount] = {};
    // Whether the roughest level holds any light where the shading pass
    // looks for it (up, down and along x): a probe without it leaves the
    // scene lit by its sky. Noted whenever the level changes.
    bool lit = false;
};

struct ProbeRow {
    float captureBeat;
    float position[3];
};

extern const ProbeRow probeTable[ProbeCount];

// Stands in when a scene names no probe: eleven black cube maps.
extern EnvProbe defaultProbe;

// Scales the filter's sample counts. 1 is the demo's own quality; the
// capture tool and the tests lower it for quick previews.
extern float probeQuality;

// Time the filter's draws took in renderProbes so far, in seconds: the
// floor of the probes' loading time (for measurements).
extern double probeFilterSeconds;

// The work of rendering one probe (two captures, three filter passes), in
// filter samples, a capture counted as the samples that take as long:
// what the loading's bar gives the probes. Follows probeQuality.
double probeRenderWork();
// The same for one of the loading's usual steps (a program, a texture, an
// effect's init or warm-up).
double usualLoadingStepWork();
// Seconds that work takes with llvmpipe on 15 cores, where it was measured.
double softwareSecondsFor(double work);

void createProbes();
void createProbeTextures(EnvProbe& probe);
void allocateCubeLevels(int32_t first, EnvProbe& probe, int32_t end);
void clearProbeLevels(int32_t first, EnvProbe& probe);
void captureProbe(EnvProbe& probe);
void prefilterProbe(EnvProbe& probe, float sampleScale, bool refilter);
void renderProbes();
// Deletes the texture the captures draw into (renderProbes does so at its
// end; for callers of captureProbe outside it).
void releaseCaptureTexture();
// Copies every level whose texture is not the probe's own view into that
// view and deletes the texture, so that cubeTextures holds the views again.
void packProbe(EnvProbe& probe);
EnvProbe* getProbe(int32_t index);
void bindProbe(const EnvProbe& probe);

struct FaceBasis {
    float forward[3];
    float up[3];
};
FaceBasis cubeFaceBasis(int32_t face);  // face 0..5 in GL cube-map order

// The texels of a probe's eleven levels as RGBA half floats (the textures'
// own bits), level by level, each level's faces in GL order, rows from the
// first: 6 x size x size x 4 values per level.
int64_t probeLevelValueCount(const EnvProbe& probe);
void readProbeLevels(const EnvProbe& probe, uint16_t* values);
// Fills the probe's levels (its views) from such values.
void writeProbeLevels(EnvProbe& probe, const uint16_t* values);

// Deletes the probe records of the demo state (the tools' and the demo's
// end). Their GL objects go with the context.
void releaseProbes();
