/*
 * Holds the clock values and the one demo state the timeline code shares, with the components of
 * all parameters packed into flat float arrays. Adding a parameter reserves zeroed room in the
 * current and previous arrays; its defaults must be filled in before a reset, which reads
 * componentCount of them.
 */
#include "timeline/Timeline.h"

#include <new>

float currentBeat = 0.0f;
float animationTime = 0.0f;
float previousBeat = 0.0f;
float frameDelta = 0.0f;
Effect* lastActiveEffect = nullptr;

DemoState& demoState() {
    // Constructed in static storage on first use and never destroyed: the
    // process ends with it alive.
    alignas(DemoState) static unsigned char storage[sizeof(DemoState)];
    static DemoState* state = new (storage) DemoState();
    return *state;
}

int32_t addParamDef(int32_t componentCount) {
    DemoState& s = demoState();
    ParamDef& def = s.paramDefs.pushDefault();
    def.componentCount = componentCount;
    // Taken before the pushes below, so parameters of 3, 1 and 4 components start at 0, 3 and 4.
    def.offset = s.params.count();
    for (int32_t j = 0; j < componentCount; ++j) {
        s.params.push(0.0f);
        s.previousParams.push(0.0f);
    }
    return s.paramDefs.count() - 1;
}

void resetParamsToDefaults() {
    DemoState& s = demoState();
    float* params = s.params.data();
    for (const ParamDef& def : s.paramDefs) {
        const float* defaults = def.defaults.data();
        for (int32_t j = 0; j < def.componentCount; ++j) params[def.offset + j] = defaults[j];
    }
}

void copyParamsToPrevious() {
    DemoState& s = demoState();
    const int32_t n = s.params.count();
    const float* from = s.params.data();
    float* to = s.previousParams.data();
    for (int32_t i = 0; i < n; ++i) to[i] = from[i];
}
