// CPU cost of the timeline per frame over the linked-in project data.
#include <benchmark/benchmark.h>

#include "scenes/SceneEffects.h"
#include "timeline/Effect.h"
#include "timeline/ProjectReader.h"
#include "timeline/Timeline.h"

namespace {

void loadOnce() {
    static bool loaded = false;
    if (loaded) return;
    registerEffectKinds(sceneEffectKinds);
    parseProjectData();
    loaded = true;
}

// One evaluation of every parameter, at beats spread over the whole show so
// that the number of clips in their windows varies as it does while playing.
void BM_EvaluateParameters(benchmark::State& state) {
    loadOnce();
    float beat = 0.0f;
    for (auto _ : state) {
        evaluateParameters(beat);
        benchmark::DoNotOptimize(demoState().params.data());
        beat += 0.37f;
        if (beat >= 794.0f) beat = 0.0f;
    }
}
BENCHMARK(BM_EvaluateParameters)->Unit(benchmark::kMicrosecond);

void BM_FindActiveEffect(benchmark::State& state) {
    loadOnce();
    float beat = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(findActiveEffect(beat));
        beat += 0.37f;
        if (beat >= 794.0f) beat = 0.0f;
    }
}
BENCHMARK(BM_FindActiveEffect)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
