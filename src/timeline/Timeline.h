// Timeline records, the parameter store and the demo state.
#pragma once

#include <cstdint>

#include "common/GrowArray.h"

struct Clip;
class Effect;
struct RenderGraph;
struct EnvProbe;
struct ImageTexture;
struct Mesh;

enum BlendMode : int32_t { Set = 0, Add = 1, Multiply = 2 };
enum Interpolation : int32_t { Step = 0, Linear = 1, CatmullRom = 2, CosineBlend = 3, Hermite = 4 };

// Tangent flag bits of a key (Hermite only).
inline constexpr uint8_t SmoothEntry = 1;
inline constexpr uint8_t SmoothExit = 2;

struct Keyframe {
    float time = 0.0f;  // beats relative to the clip's startBeat; may be negative
    uint8_t tangentFlags = 0;
    GrowArray<float> values;  // one per component of the track's parameter
};

struct Track {
    int32_t paramIndex = 0;
    GrowArray<Keyframe> keys;  // non-decreasing time
};

// One key/value pair that ties an effect to a program, mesh, texture or probe.
struct Binding {
    int32_t key = 0;
    int32_t value = 0;  // -1 or 65535: none
};

struct Clip {
    int32_t blendMode = Set;
    int32_t interpolation = Linear;
    float startBeat = 0.0f;  // inclusive
    float endBeat = 1.0f;    // exclusive
    GrowArray<Track> tracks;
    GrowArray<Binding> bindings;
};

struct ParamDef {
    int32_t componentCount = 0;
    int32_t offset = 0;
    GrowArray<float> defaults;
};

using ParamBuffer = GrowArray<float>;

struct DemoState {
    GrowArray<Clip*> clips;
    ParamBuffer params;
    GrowArray<float> previousParams;
    GrowArray<ParamDef> paramDefs;
    GrowArray<Effect*> effects;
    RenderGraph* postGraph = nullptr;
    RenderGraph* sceneGraph = nullptr;
    GrowArray<EnvProbe*> envProbes;
    uint32_t sharedImage = 0;     // 128 x 128 RGBA16F, image unit 0
    uint32_t sharedIntImage = 0;  // 512 x 256 R32I, image unit 1
    GrowArray<GrowArray<int32_t>*> programUniforms;  // by program index
    GrowArray<ImageTexture*> textures;
    GrowArray<Mesh*> meshes;
};

// The one demo state; created on first use, never destroyed.
DemoState& demoState();

// Timeline clock values.
extern float currentBeat;
extern float animationTime;
extern float previousBeat;
extern float frameDelta;
extern Effect* lastActiveEffect;

// Appends a parameter of componentCount floats (zeros in params and
// previousParams, empty defaults) and returns its index.
int32_t addParamDef(int32_t componentCount);

// Copies every parameter's defaults into params.
void resetParamsToDefaults();

// End-of-frame copy: previousParams becomes params.
void copyParamsToPrevious();

// Parameter evaluation (clips, tracks and keyframe interpolation).
void evaluateParameters(float time);
void applyTrack(const Track& track, float localTime, int32_t blendMode, int32_t interpolation);
// Writes the track parameter's componentCount values into out (which must
// have room for 16 floats).
void sampleTrack(const Track& track, float localTime, int32_t interpolation, float* out);
