// Cost of the post-processing chain at 640x360 over the synthetic scene:
// the whole postGraph run, each pass on its own, and a plain full-screen copy
// at the same size as the unit ("copies"). A pass is timed from a finished
// pipeline to its own finish: llvmpipe defers drawing to the flush, so
// timer queries around a draw do not see its cost.
//
//   quorvane-bench-post [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <chrono>

#include "SyntheticScene.h"
#include "app/Display.h"
#include "common/GlApi.h"
#include "gpu/BindingTable.h"
#include "gpu/ImageUnits.h"
#include "gpu/Programs.h"
#include "graph/PostPipeline.h"
#include "graph/RenderGraph.h"
#include "platform/HeadlessGl.h"
#include "scenes/Camera.h"
#include "timeline/Timeline.h"

namespace {

constexpr int32_t Width = 640;
constexpr int32_t Height = 360;

const char* const passNames[19] = {"source",      "particles",  "dof-a",      "dof-b",       "feedback",
                                   "chroma",      "edge-blur",  "blur-h-1",   "blur-v-1",    "blur-h-8",
                                   "blur-v-8",    "blur-h-32",  "blur-v-32",  "sparkles",    "ghosts",
                                   "dust(once)",  "streak",     "shafts",     "composite"};

RenderTarget* screen = nullptr;
RenderTarget* copyTarget = nullptr;
float clock = 10.0f;

bool setUp() {
    static int state = 0;
    if (state == 0) {
        state = -1;
        if (!platform::createHeadlessGLContext()) return false;
        for (int i = 0; i < GlEntryPointCount; ++i)
            glEntryPoints[i] = platform::headlessProcAddress(glEntryPointNames[i]);
        renderWidth = displayWidth = Width;
        renderHeight = displayHeight = Height;
        buildPrograms();
        createSharedImages();
        synthetic::loadDefaultParameters();
        buildRenderGraphs();
        screen = new RenderTarget(Width, Height, 1, false, "bench screen");
        copyTarget = new RenderTarget(Width, Height, 1, false, "bench copy");
        // Warm up: the first frames seed the particles and draw the dust.
        screen->beginDrawing();
        for (int i = 0; i < 3; ++i) synthetic::drawFrame(clock += 0.05f);
        screen->endDrawing();
        glFinish();
        state = 1;
    }
    return state == 1;
}

using Clock = std::chrono::steady_clock;

Clock::time_point startTiming() {
    glFinish();
    return Clock::now();
}

double stopTiming(Clock::time_point start) {
    glFinish();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One full-screen copy (program 22) of the scene colour into a target of
// the same size.
double timeCopy() {
    RenderTarget& source = *demoState().postGraph->nodes[0]->target;
    copyTarget->beginDrawing();
    useProgram(22);
    source.bindColour(GL_TEXTURE0, 0);
    const Clock::time_point start = startTiming();
    drawPassRectangle();
    const double seconds = stopTiming(start);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    copyTarget->endDrawing();
    return seconds;
}

double copySeconds() {
    static double seconds = 0.0;
    if (seconds == 0.0) {
        double sum = 0.0;
        for (int i = 0; i < 50; ++i) sum += timeCopy();
        seconds = sum / 50.0;
    }
    return seconds;
}

// One frame over the synthetic scene with every pass timed; returns the
// seconds of pass `only` (or of all passes when only is -1).
double timedFrame(int32_t only, double* perPass) {
    RenderGraph& post = *demoState().postGraph;
    screen->beginDrawing();
    updateCamera();
    post.begin();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    post.nodes[0]->finish();
    clock += 0.05f;
    animationTime = clock;
    updatePostUniforms(clock);
    double total = 0.0;
    for (int32_t i = 1; i < post.nodes.count(); ++i) {
        const Clock::time_point start = startTiming();
        post.nodes[i]->render(clock, i);
        const double s = stopTiming(start);
        if (perPass != nullptr) perPass[i] = s;
        if (only < 0 || only == i) total += s;
    }
    screen->endDrawing();
    copyParamsToPrevious();
    return total;
}

void BM_FullScreenCopy(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no headless OpenGL");
        return;
    }
    for (auto _ : state) state.SetIterationTime(timeCopy());
    state.counters["copies"] = 1.0;
}

void BM_PostGraph(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no headless OpenGL");
        return;
    }
    double sum = 0.0;
    for (auto _ : state) {
        const double s = timedFrame(-1, nullptr);
        sum += s;
        state.SetIterationTime(s);
    }
    state.counters["copies"] = sum / static_cast<double>(state.iterations()) / copySeconds();
}

void BM_PostPass(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no headless OpenGL");
        return;
    }
    const int32_t node = static_cast<int32_t>(state.range(0));
    state.SetLabel(passNames[node]);
    double sum = 0.0;
    for (auto _ : state) {
        const double s = timedFrame(node, nullptr);
        sum += s;
        state.SetIterationTime(s);
    }
    state.counters["copies"] = sum / static_cast<double>(state.iterations()) / copySeconds();
}

}  // namespace

BENCHMARK(BM_FullScreenCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PostGraph)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PostPass)->UseManualTime()->Unit(benchmark::kMillisecond)->DenseRange(1, 18)->Iterations(3);

BENCHMARK_MAIN();
