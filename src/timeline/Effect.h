// Effects: timeline objects with a clip, seven operations and a factory each.
#pragma once

#include <cstdint>

#include "timeline/Timeline.h"

class Effect {
public:
    virtual ~Effect() = default;

    virtual void init() {}
    virtual void activate() {}
    virtual void preFrame(float localTime, float time) {
        (void)localTime;
        (void)time;
    }
    virtual void frame(float localTime, float time) { render(localTime, time, false); }
    virtual void postFrame(float localTime, float time) {
        (void)localTime;
        (void)time;
    }
    virtual void render(float localTime, float time, bool probePass) = 0;
    virtual void addBinding(int32_t key, int32_t value);

    Clip clip;
    uint8_t enabled = 1;
};

// Ends the run: the first frame inside its window ends the process with
// code 0. The warm-up calls it with time 0, which does nothing.
class EndEffect : public Effect {
public:
    void render(float localTime, float time, bool probePass) override;
};

using EffectFactory = Effect* (*)();

// A table of effect kinds, by factory number from the first it holds.
struct EffectKinds {
    const EffectFactory* factories;
    int32_t count;
};

// Binding keys.
enum BindingKey : int32_t {
    BindProbe = 1,
    BindSceneProgram = 3,
    BindParticleProgram = 4,
    BindTexture = 8,
    BindMesh = 9,
    BindMeshProgram = 10,
};

// Factory numbers as the project data uses them.
enum FactoryNumber : int32_t {
    FactoryEnd = 0,
    FactoryMesh = 1,
    FactoryTwoMeshScene = 2,
    FactoryFourMeshScene = 3,
    FactoryShaderScene = 4,
};

extern GrowArray<EffectFactory> effectFactories;

void registerEffectFactory(EffectFactory factory);

// The value of the nth binding with this key, or -1.
int32_t lookupBinding(const Clip& clip, int32_t key, int32_t nth);

// Empties the registry and registers the kinds in factory-number order: the
// end effect (FactoryEnd), then sceneKinds from FactoryMesh on (the scenes'
// own table, or stand-ins where nothing is drawn).
void registerEffectKinds(EffectKinds sceneKinds);

// Registers the kinds, reads the project data, initialises every effect (one
// progress step after each).
void loadTimeline(EffectKinds sceneKinds);

Effect* findActiveEffect(float time);
void updateFrame();
// Called by updateFrame once the parameters of the frame are evaluated,
// before the active effect draws (a tool's own camera goes in there); null
// for none.
extern void (*parametersEvaluatedHook)();
