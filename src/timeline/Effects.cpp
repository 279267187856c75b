/*
 * Keeps the registry of effect factories and runs the timeline. loadTimeline fills the registry,
 * has the project data parsed into effects and then initialises them; after that each updateFrame
 * picks one effect by the current beat and takes it through its frame calls. lastActiveEffect and
 * previousBeat carry over from one frame to the next.
 */
#include <cmath>
#include <new>

#include "common/Process.h"
#include "common/Progress.h"
#include "timeline/Effect.h"
#include "timeline/ProjectReader.h"

GrowArray<EffectFactory> effectFactories;
void (*parametersEvaluatedHook)() = nullptr;

namespace {
constexpr float MinFrameDelta = 0.0001f;

Effect* createEndEffect() { return new (std::nothrow) EndEffect(); }
}  // namespace

void Effect::addBinding(int32_t key, int32_t value) {
    Binding binding;
    binding.key = key;
    binding.value = value;
    clip.bindings.push(binding);
}

void EndEffect::render(float, float time, bool) {
    if (time == 0.0f) return;
    endProcess(0);
}

void registerEffectFactory(EffectFactory factory) { effectFactories.push(factory); }

// Counts from 0 in the order the bindings were added: with values 5 and 7 under one key, nth 1
// gives 7 and nth 2 gives -1.
int32_t lookupBinding(const Clip& clip, int32_t key, int32_t nth) {
    int32_t seen = 0;
    for (const Binding& binding : clip.bindings) {
        if (binding.key != key) continue;
        if (seen == nth) return binding.value;
        ++seen;
    }
    return -1;
}

void registerEffectKinds(EffectKinds sceneKinds) {
    effectFactories.clear();
    registerEffectFactory(&createEndEffect);
    for (int32_t i = 0; i < sceneKinds.count; ++i) registerEffectFactory(sceneKinds.factories[i]);
}

void loadTimeline(EffectKinds sceneKinds) {
    // Must come before parsing, which checks factory numbers against the registry and creates
    // effects through it.
    registerEffectKinds(sceneKinds);
    parseProjectData();
    DemoState& s = demoState();
    for (int32_t i = 0; i < s.effects.count(); ++i) {
        s.effects[i]->init();
        progressStep();
    }
}

Effect* findActiveEffect(float time) {
    if (time < 0.0f) time = 0.0f;
    DemoState& s = demoState();
    // Searched from the back, so the later effect wins where windows overlap. A window excludes
    // its end: at beat 16 an effect ending there has already given way to one starting there.
    for (int32_t i = s.effects.count() - 1; i >= 0; --i) {
        Effect* effect = s.effects[i];
        if (effect->enabled && effect->clip.startBeat <= time && time < effect->clip.endBeat) return effect;
    }
    return nullptr;
}

void updateFrame() {
    const float t = currentBeat;
    Effect* active = findActiveEffect(t);
    frameDelta = t - previousBeat;
    // Keeps the delta positive when the beat stands still or jumps back.
    if (frameDelta < MinFrameDelta) frameDelta = MinFrameDelta;
    evaluateParameters(t);
    if (parametersEvaluatedHook != nullptr) parametersEvaluatedHook();
    if (!active) {
        // Forgetting the effect in a gap makes the next one activate, even if it is the same one
        // again.
        lastActiveEffect = nullptr;
        previousBeat = t;
        return;
    }
    if (active != lastActiveEffect) active->activate();
    const float localTime = t - active->clip.startBeat;
    active->preFrame(localTime, t);
    active->frame(localTime, t);
    active->postFrame(localTime, t);
    lastActiveEffect = active;
    previousBeat = t;
}
