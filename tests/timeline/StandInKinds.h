// Effect kinds that draw nothing, in the place of the scenes' own: what the
// timeline's tests and fuzzers register, so that they read and play project
// data without the renderer.
#pragma once

#include <new>

#include "timeline/Effect.h"

class StandInEffect : public Effect {
public:
    void render(float, float, bool) override {}
};

inline Effect* createStandInEffect() { return new (std::nothrow) StandInEffect(); }

// One stand-in for each drawing kind, FactoryMesh to FactoryShaderScene.
inline constexpr EffectFactory standInFactories[FactoryShaderScene] = {&createStandInEffect, &createStandInEffect,
                                                                       &createStandInEffect, &createStandInEffect};
inline constexpr EffectKinds standInKinds = {standInFactories, FactoryShaderScene};
