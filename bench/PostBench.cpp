// Cost of the post-processing chain at 640x360 over the synthetic scene:
// the whole postGraph run, each pass on its own, and a plain full-screen copy
// at the same size as the unit ("copies"). A pass is timed from a finished
// pipeline to its own finish: llvmpipe defers drawing to the flush, so
// timer queries around a draw do not see its cost.
//
//   quorvane-bench-post [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <vector>

#include "SyntheticScene.h"
#include "common/Display.h"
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

// Besides the wall time, the CPU time the whole process spent (the
// rasteriser threads included) from one finish to the next: other programs
// running on the same cores stretch the wall time but hardly the CPU time,
// so the "cpu_copies" counters are the steadier comparison.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double cpuAtStart = 0.0;
double lastCpuSeconds = 0.0;

Clock::time_point startTiming() {
    glFinish();
    cpuAtStart = processCpuSeconds();
    return Clock::now();
}

double stopTiming(Clock::time_point start) {
    glFinish();
    lastCpuSeconds = processCpuSeconds() - cpuAtStart;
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

double copyCpu = 0.0;

double copySeconds() {
    static double seconds = 0.0;
    if (seconds == 0.0) {
        double sum = 0.0, cpu = 0.0;
        for (int i = 0; i < 50; ++i) {
            sum += timeCopy();
            cpu += lastCpuSeconds;
        }
        seconds = sum / 50.0;
        copyCpu = cpu / 50.0;
    }
    return seconds;
}

double copyCpuSeconds() {
    copySeconds();
    return copyCpu;
}

// One frame over the synthetic scene with every pass timed; returns the
// seconds of pass `only` (or of all passes when only is -1) and adds its CPU
// seconds to `cpu`.
double timedFrame(int32_t only, double* perPass, double& cpu) {
    RenderGraph& post = *demoState().postGraph;
    screen->beginDrawing();
    updateCamera();
    post.begin();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The synthetic scene (lit ground, sky, bright spots at several
    // distances), so that the passes see the mix of depths and highlights
    // they are made for rather than an empty frame.
    static const std::vector<float> scene = synthetic::makeScene(Width, Height);
    glBindTexture(GL_TEXTURE_2D, post.nodes[0]->target->colourTextures[0]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Width, Height, GL_RGBA, GL_FLOAT, scene.data());
    glBindTexture(GL_TEXTURE_2D, 0);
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
        if (only < 0 || only == i) {
            total += s;
            cpu += lastCpuSeconds;
        }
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
    double cpu = 0.0;
    for (auto _ : state) {
        state.SetIterationTime(timeCopy());
        cpu += lastCpuSeconds;
    }
    state.counters["copies"] = 1.0;
    state.counters["cpu_copies"] = 1.0;  // every run reports the same counters
    state.counters["cpu_ms"] = 1e3 * cpu / static_cast<double>(state.iterations());
}

// Rebuilding the mip chain of one full-size colour texture, as every node
// with mipmaps does after drawing.
void BM_GenerateMipmap(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no headless OpenGL");
        return;
    }
    double sum = 0.0, cpu = 0.0;
    for (auto _ : state) {
        glBindTexture(GL_TEXTURE_2D, copyTarget->colourTextures[0]);
        const Clock::time_point start = startTiming();
        glGenerateMipmap(GL_TEXTURE_2D);
        const double s = stopTiming(start);
        glBindTexture(GL_TEXTURE_2D, 0);
        sum += s;
        cpu += lastCpuSeconds;
        state.SetIterationTime(s);
    }
    state.counters["copies"] = sum / static_cast<double>(state.iterations()) / copySeconds();
    state.counters["cpu_copies"] = cpu / static_cast<double>(state.iterations()) / copyCpuSeconds();
    state.counters["cpu_ms"] = 1e3 * cpu / static_cast<double>(state.iterations());
}

void BM_PostGraph(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no headless OpenGL");
        return;
    }
    double sum = 0.0, cpu = 0.0;
    for (auto _ : state) {
        const double s = timedFrame(-1, nullptr, cpu);
        sum += s;
        state.SetIterationTime(s);
    }
    state.counters["copies"] = sum / static_cast<double>(state.iterations()) / copySeconds();
    state.counters["cpu_copies"] = cpu / static_cast<double>(state.iterations()) / copyCpuSeconds();
    state.counters["cpu_ms"] = 1e3 * cpu / static_cast<double>(state.iterations());
}

void BM_PostPass(benchmark::State& state) {
    if (!setUp()) {
        state.SkipWithError("no headless OpenGL");
        return;
    }
    const int32_t node = static_cast<int32_t>(state.range(0));
    state.SetLabel(demoState().postGraph->nodes[node]->label);
    double sum = 0.0, cpu = 0.0;
    for (auto _ : state) {
        const double s = timedFrame(node, nullptr, cpu);
        sum += s;
        state.SetIterationTime(s);
    }
    state.counters["copies"] = sum / static_cast<double>(state.iterations()) / copySeconds();
    state.counters["cpu_copies"] = cpu / static_cast<double>(state.iterations()) / copyCpuSeconds();
    state.counters["cpu_ms"] = 1e3 * cpu / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_FullScreenCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_GenerateMipmap)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PostGraph)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PostPass)->UseManualTime()->Unit(benchmark::kMillisecond)->DenseRange(1, 18)->Iterations(3);

BENCHMARK_MAIN();
