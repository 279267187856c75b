// The drawing effect kinds of the timeline.
#pragma once

#include <cstdint>

#include "timeline/Effect.h"

// Draws one mesh straight into the bound framebuffer (no render graph).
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

protected:
    // Pass 0 of the scene program into sceneGraph's source target, which it
    // leaves bound (for meshes). False when the effect has no scene program:
    // the bound framebuffer (colour and depth) is cleared and nothing is
    // begun.
    bool traceScene(float localTime, bool probePass);
    // Mesh slot k (0 to 3), depth-tested into the bound target. A slot
    // without a program or with a mesh the demo does not have draws nothing.
    void meshPass(int32_t k);
    // The mesh scene kinds: trace, meshCount mesh passes (with the emission
    // layers on unit 31 if emission), then shade through sceneGraph.
    void renderWithMeshes(float localTime, bool probePass, int32_t meshCount, bool emission);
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

// The drawing kinds in factory-number order, from FactoryMesh: what the
// programs hand to registerEffectKinds and loadTimeline.
extern const EffectKinds sceneEffectKinds;
