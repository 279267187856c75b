// quorvane-bench-frames: frame time of every effect, split into the scene
// (both passes and the meshes) and the post chain, and the loading steps,
// headless. Each figure comes with the machine's plain full-screen copy at
// the same size, so figures compare across machines. Prints tab-separated
// rows: section, item, wall ms, CPU ms, copy ms (the unit); scripts/bench.sh
// turns them into the table.
//
//   quorvane-bench-frames [--size WxH] [--probe-quality Q] [--loading]
//
// --loading reports the loading steps and the peak memory; without it only
// the frames are reported.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/DemoMain.h"
#include "app/Display.h"
#include "common/GlApi.h"
#include "gpu/EnvProbes.h"
#include "gpu/Programs.h"
#include "gpu/BindingTable.h"
#include "graph/PostPipeline.h"
#include "graph/RenderGraph.h"
#include "platform/HeadlessGl.h"
#include "timeline/Effect.h"
#include "timeline/Timeline.h"

namespace {

struct Times {
    double wall = 0.0;  // ms
    double cpu = 0.0;   // ms, every thread of the process (llvmpipe draws on its own)
};

struct Stopwatch {
    std::chrono::steady_clock::time_point wall0 = std::chrono::steady_clock::now();
    double cpu0 = cpuNow();
    static double cpuNow() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
    Times stop() const {
        return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count(),
                cpuNow() - cpu0};
    }
};

Times median(std::vector<Times> v) {
    std::sort(v.begin(), v.end(), [](const Times& a, const Times& b) { return a.wall < b.wall; });
    return v[v.size() / 2];
}

void row(const char* section, const std::string& item, Times t, double copyMs) {
    std::printf("%s\t%s\t%.3f\t%.3f\t%.4f\n", section, item.c_str(), t.wall, t.cpu, copyMs);
    std::fflush(stdout);
}

uint32_t createScreen(int32_t width, int32_t height) {
    GLuint framebuffer = 0, colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    return framebuffer;
}

// The unit: one full-screen pass that copies an RGBA16F texture of the
// picture's size into the screen, through the plain copy program.
double copyUnitMs() {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, renderWidth, renderHeight, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
    glViewport(0, 0, renderWidth, renderHeight);
    std::vector<Times> runs;
    for (int i = 0; i < 41; ++i) {
        glFinish();
        const Stopwatch w;
        useProgram(22);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        drawUnitRectangle();
        glFinish();
        runs.push_back(w.stop());
    }
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    return median(runs).wall;
}

void frameAt(float beat) {
    glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
    glViewport(0, 0, renderWidth, renderHeight);
    currentBeat = beat;
    animationTime = beat;
    updateFrame();
    frameCounter += 1;
    copyParamsToPrevious();
}

}  // namespace

int main(int argc, char** argv) {
    int32_t width = 640, height = 360;
    float quality = 0.01f;
    bool loading = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size" && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
            ++i;
        } else if (a == "--probe-quality" && i + 1 < argc) {
            quality = std::strtof(argv[++i], nullptr);
        } else if (a == "--loading") {
            loading = true;
        } else {
            std::fprintf(stderr, "quorvane-bench-frames: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (!platform::createHeadlessGLContext()) return 1;
    for (int i = 0; i < GlEntryPointCount; ++i) glEntryPoints[i] = platform::headlessProcAddress(glEntryPointNames[i]);
    renderWidth = displayWidth = width;
    renderHeight = displayHeight = height;
    screenFramebuffer = createScreen(width, height);
    probeQuality = quality;

    // The demo's own loading sequence, timed stage by stage.
    std::vector<std::pair<std::string, Times>> steps;
    Times probes{};
    glFinish();
    Stopwatch watch;
    runLoadingSequence([&](const char* stage) {
        glFinish();
        steps.push_back({stage, watch.stop()});
        watch = Stopwatch{};
    });
    const double copyMs = copyUnitMs();
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", width, height);
    row("unit", std::string("copy ") + size, {copyMs, 0.0}, copyMs);

    if (loading) {
        Times total{};
        for (auto& [name, t] : steps) {
            if (name == "probes") {
                probes.wall += t.wall;
                probes.cpu += t.cpu;
                continue;
            }
            row("load", name + " " + size, t, copyMs);
            total.wall += t.wall;
            total.cpu += t.cpu;
        }
        row("load", std::string("probes ") + size, probes, copyMs);
        total.wall += probes.wall;
        total.cpu += probes.cpu;
        row("load", std::string("total ") + size, total, copyMs);
    }

    // Every effect at the middle of its window: a short history, then
    // whole frames, the scene alone and the post chain alone.
    DemoState& s = demoState();
    std::vector<double> totals;
    for (int32_t i = 0; i < s.effects.count(); ++i) {
        Effect* e = s.effects[i];
        if (dynamic_cast<EndEffect*>(e) != nullptr) continue;
        const float middle = (e->clip.startBeat + e->clip.endBeat) * 0.5f;
        previousBeat = middle - 1.0f;
        lastActiveEffect = nullptr;
        for (int k = 4; k > 0; --k) frameAt(middle - 0.25f * static_cast<float>(k));
        std::vector<Times> frame, scene, post;
        for (int k = 0; k < 3; ++k) {
            glFinish();
            Stopwatch w;
            frameAt(middle);
            glFinish();
            frame.push_back(w.stop());
            const float localTime = middle - e->clip.startBeat;
            RenderGraph* graph = s.postGraph;
            if (graph != nullptr) graph->begin();
            glFinish();
            w = Stopwatch();
            e->render(localTime, middle, false);
            glFinish();
            scene.push_back(w.stop());
            if (graph != nullptr) {
                w = Stopwatch();
                graph->run(localTime);
                glFinish();
                post.push_back(w.stop());
            }
        }
        char name[64];
        std::snprintf(name, sizeof name, "effect %02d %s", static_cast<int>(i), size);
        row("frame", std::string(name) + " whole", median(frame), copyMs);
        row("frame", std::string(name) + " scene", median(scene), copyMs);
        if (!post.empty()) row("frame", std::string(name) + " post", median(post), copyMs);
        totals.push_back(median(frame).wall);
    }
    std::sort(totals.begin(), totals.end());
    if (!totals.empty()) {
        row("frame", std::string("median effect ") + size, {totals[totals.size() / 2], 0.0}, copyMs);
        row("frame", std::string("slowest effect ") + size, {totals.back(), 0.0}, copyMs);
    }

    // The timeline's own CPU work per frame: evaluation, scheduling and the
    // parameter upload of the active effect's scene program.
    const int N = 2000;
    Stopwatch w;
    for (int k = 0; k < N; ++k) evaluateParameters(static_cast<float>(k % 794) + 0.37f);
    Times t = w.stop();
    row("timeline", "evaluateParameters", {t.wall / N, t.cpu / N}, copyMs);
    w = Stopwatch();
    Effect* sink = nullptr;
    for (int k = 0; k < N; ++k) sink = findActiveEffect(static_cast<float>(k % 794));
    t = w.stop();
    if (sink == reinterpret_cast<Effect*>(1)) return 3;
    row("timeline", "findActiveEffect", {t.wall / N, t.cpu / N}, copyMs);
    int uploads = 0;
    w = Stopwatch();
    for (int k = 0; k < N; ++k) {
        Effect* e = findActiveEffect(static_cast<float>(k % 794));
        const int32_t program = e != nullptr ? lookupBinding(e->clip, BindSceneProgram, 0) : -1;
        if (program < 0 || program > 44) continue;
        useProgram(program);
        uploadParameters(program);
        ++uploads;
    }
    glUseProgram(0);
    glFinish();
    t = w.stop();
    if (uploads > 0) row("timeline", "uploadParameters (scene program)", {t.wall / uploads, t.cpu / uploads}, copyMs);

    if (loading) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("memory\tpeak resident %s\t%.1f\t0\t%.4f\n", size, usage.ru_maxrss / 1024.0, copyMs);
    }
    return 0;
}
