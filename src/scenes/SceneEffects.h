// The drawing effect kinds of the timeline.
#pragma once

#include <cstdint>

#include "timeline/Effect.h"

// Draws up to four meshes straight into the window (no post chain).
class MeshEffect : public Effect {
public:
    void render(float localTime, float time, bool probePass) override;
};

// A ray-marched scene drawn by its scene program through the post chain.
class ShaderSceneEffect : public Effect {
public:
    void init() override;
    void activate() override;
    void frame(float localTime, float time) override;
    void render(float localTime, float time, bool probePass) override;

    int32_t program = -1;  // scene program index, -1 = none
};

// A scene with two mesh slots.
class TwoMeshSceneEffect : public ShaderSceneEffect {
public:
    void render(float localTime, float time, bool probePass) override;
};

// A scene with four mesh slots.
class FourMeshSceneEffect : public ShaderSceneEffect {
public:
    void render(float localTime, float time, bool probePass) override;
};

Effect* createMeshEffect();
Effect* createShaderSceneEffect();
Effect* createTwoMeshSceneEffect();
Effect* createFourMeshSceneEffect();
