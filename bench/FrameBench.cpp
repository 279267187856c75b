// quorvane-bench-frames: frame time of every effect, split into the scene
// (both passes and the meshes) and the post chain, the post chain pass by
// pass, GL calls and heap allocations per frame, the loading steps and the
// memory, headless. Each time comes with the machine's plain full-screen
// copy at the same size, so figures compare across machines. Prints
// tab-separated rows: section, item, wall ms, CPU ms, copy ms (the unit);
// count rows carry their figure in the wall column and 0 as the unit;
// scripts/bench.sh turns them into the table.
//
//   quorvane-bench-frames [--size WxH] [--probe-quality Q] [--loading | --loading-only] [--memory-only]
//                         [--per-effect] [--effects N,N,...]
//
// --per-effect adds a row per effect and pass of the post chain (section
// "effect-pass"), for finding the effect that makes a pass's slowest figure,
// and the scene graph's passes after the trace ("effect-scene"). --effects
// times only the listed effects (by index), for quick comparisons.
// --loading reports the loading steps and the peak memory; --loading-only
// reports only those. --memory-only
// loads, draws every effect once and reports what holds the memory (render
// targets, probes, images, meshes, the rest) without timing anything.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "CallCounters.h"
#include "app/DemoMain.h"
#include "common/Display.h"
#include "common/GlApi.h"
#include "gpu/EnvProbes.h"
#include "gpu/Programs.h"
#include "gpu/BindingTable.h"
#include "graph/PostPipeline.h"
#include "graph/Nodes.h"
#include "graph/RenderGraph.h"
#include "assets/ImageTexture.h"
#include "assets/ObjMesh.h"
#include "audio/Music.h"
#include "platform/HeadlessGl.h"
#include "scenes/SceneEffects.h"
#include "platform/Platform.h"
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

// Timed rows wait for the end of the run: their unit is the median of the
// copies sampled all through it (see CopyUnit).
struct TimedRow {
    std::string section, item;
    Times t;
};
std::vector<TimedRow> timedRows;

void row(const char* section, const std::string& item, Times t) { timedRows.push_back({section, item, t}); }

void printRows(double copyMs) {
    for (const TimedRow& r : timedRows)
        std::printf("%s\t%s\t%.3f\t%.3f\t%.4f\n", r.section.c_str(), r.item.c_str(), r.t.wall, r.t.cpu, copyMs);
    timedRows.clear();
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
// picture's size into the screen, through the plain copy program. The
// machine's speed drifts over minutes, and a unit taken once, before the
// frames, moved by a third between runs while the frames moved by a few
// per cent; so a short burst of copies comes before every effect's frames,
// and the unit is the median of all of them.
struct CopyUnit {
    GLuint texture = 0;
    std::vector<double> samples;  // wall ms

    CopyUnit() {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, renderWidth, renderHeight, 0, GL_RGBA, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
        // Copies for half a second before the measured ones: the first few
        // dozen after the loading can take twice as long as the rest.
        for (const Stopwatch warm; warm.stop().wall < 500.0;) copy();
    }
    ~CopyUnit() { glDeleteTextures(1, &texture); }

    void copy() {
        glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
        glViewport(0, 0, renderWidth, renderHeight);
        useProgram(22);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        drawUnitRectangle();
        glFinish();
    }
    // A burst of timed copies, after two untimed ones (the first after other
    // work pays for switching programs and targets).
    void sample(int count) {
        copy();
        copy();
        for (int i = 0; i < count; ++i) {
            const Stopwatch w;
            copy();
            samples.push_back(w.stop().wall);
        }
        glUseProgram(0);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    double ms() const {
        std::vector<double> v = samples;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    }
};

void countRow(const char* section, const std::string& item, double value) {
    std::printf("%s\t%s\t%.1f\t0\t0\n", section, item.c_str(), value);
    std::fflush(stdout);
}

// Bytes of one texture, all levels (and faces or layers), from the driver's
// own record of its levels.
double textureBytes(GLuint name, GLenum target) {
    GLint previous = 0;
    const GLenum binding = target == GL_TEXTURE_CUBE_MAP    ? GL_TEXTURE_BINDING_CUBE_MAP
                           : target == GL_TEXTURE_2D_ARRAY ? GL_TEXTURE_BINDING_2D_ARRAY
                                                           : GL_TEXTURE_BINDING_2D;
    glGetIntegerv(binding, &previous);
    glBindTexture(target, name);
    const GLenum query = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : target;
    double bytes = 0.0;
    for (GLint level = 0; level < 16; ++level) {
        GLint w = 0, h = 0, d = 0, format = 0;
        glGetTexLevelParameteriv(query, level, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(query, level, GL_TEXTURE_HEIGHT, &h);
        glGetTexLevelParameteriv(query, level, GL_TEXTURE_DEPTH, &d);
        glGetTexLevelParameteriv(query, level, GL_TEXTURE_INTERNAL_FORMAT, &format);
        if (w == 0) {
            if (level == 0) continue;
            break;
        }
        double texel = 4.0;
        if (format == GL_RGBA16F) texel = 8.0;
        if (format == GL_RGBA32F) texel = 16.0;
        if (format == GL_RGB16F) texel = 6.0;
        if (format == GL_RGB32F) texel = 12.0;
        if (format == GL_R16F) texel = 2.0;
        if (format == GL_R8) texel = 1.0;
        bytes += texel * w * h * (d > 0 ? d : 1) * (target == GL_TEXTURE_CUBE_MAP ? 6.0 : 1.0);
    }
    glBindTexture(target, static_cast<GLuint>(previous));
    return bytes;
}

// Textures that targets share are counted once (counted holds the names
// already counted).
double targetBytes(const RenderTarget* t, std::set<uint32_t>& counted) {
    if (t == nullptr) return 0.0;
    double bytes = 0.0;
    for (int32_t k = 0; k < t->colourCount; ++k)
        if (counted.insert(t->colourTextures[k]).second) bytes += textureBytes(t->colourTextures[k], GL_TEXTURE_2D);
    if (t->hasDepth && counted.insert(t->depthTexture).second) bytes += textureBytes(t->depthTexture, GL_TEXTURE_2D);
    return bytes;
}

double graphBytes(const RenderGraph* g, std::set<uint32_t>& counted) {
    if (g == nullptr) return 0.0;
    double bytes = 0.0;
    for (int32_t i = 0; i < g->nodes.count(); ++i) {
        GraphNode* n = g->nodes[i];
        bytes += targetBytes(n->target, counted);
        if (auto* f = dynamic_cast<FeedbackNode*>(n))
            bytes += targetBytes(f->history, counted);
        if (auto* p = dynamic_cast<ParticleNode*>(n))
            bytes += targetBytes(p->stateA, counted) + targetBytes(p->stateB, counted);
    }
    return bytes;
}

double currentResidentMB() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0.0;
    long pages = 0, resident = 0;
    const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return got == 2 ? static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0) : 0.0;
}

// What holds the memory: the GL objects we made, by kind, and the rest
// (the driver with its compiled programs, our code, the music).
void memoryRows(const char* size) {
    DemoState& s = demoState();
    const double mb = 1.0 / (1024.0 * 1024.0);
    std::set<uint32_t> counted;
    const double targets = graphBytes(s.postGraph, counted) + graphBytes(s.sceneGraph, counted);
    double probes = 0.0;
    for (int32_t i = -1; i < ProbeCount; ++i) {
        const EnvProbe* p = i < 0 ? &defaultProbe : getProbe(i);
        if (p == nullptr) continue;
        for (int32_t k = 0; k < p->cubeTextures.count(); ++k) probes += textureBytes(p->cubeTextures[k], GL_TEXTURE_CUBE_MAP);
    }
    double images = 0.0;
    for (int32_t i = 0; i < s.textures.count(); ++i)
        if (s.textures[i] != nullptr) images += textureBytes(s.textures[i]->texture, GL_TEXTURE_2D_ARRAY);
    images += textureBytes(s.sharedImage, GL_TEXTURE_2D) + textureBytes(s.sharedIntImage, GL_TEXTURE_2D);
    double meshes = 0.0;
    const auto getBufferParameter =
        reinterpret_cast<PFNGLGETBUFFERPARAMETERIVPROC>(platform::headlessProcAddress("glGetBufferParameteriv"));
    for (int32_t i = 0; i < s.meshes.count() && getBufferParameter != nullptr; ++i) {
        const Mesh* m = s.meshes[i];
        if (m == nullptr) continue;
        for (int32_t b = 0; b < m->bufferCount; ++b) {
            GLint bytes = 0;
            glBindBuffer(GL_ARRAY_BUFFER, m->buffers[b]);
            getBufferParameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &bytes);
            meshes += bytes;
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const double music = musicPcm != nullptr && musicFrames > 0 ? 4.0 * musicFrames : 0.0;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peak = usage.ru_maxrss / 1024.0;
    const double resident = currentResidentMB();
    const std::string sz = std::string(" ") + size;
    std::printf("memory\tpeak resident%s\t%.1f\t0\t0\n", sz.c_str(), peak);
    std::printf("memory\tresident now%s\t%.1f\t0\t0\n", sz.c_str(), resident);
    std::printf("memory\trender targets%s\t%.1f\t0\t0\n", sz.c_str(), targets * mb);
    std::printf("memory\tprobes%s\t%.1f\t0\t0\n", sz.c_str(), probes * mb);
    std::printf("memory\timages%s\t%.1f\t0\t0\n", sz.c_str(), images * mb);
    std::printf("memory\tmeshes%s\t%.1f\t0\t0\n", sz.c_str(), meshes * mb);
    std::printf("memory\tmusic%s\t%.1f\t0\t0\n", sz.c_str(), music * mb);
    std::printf("memory\tdriver, programs, code%s\t%.1f\t0\t0\n", sz.c_str(),
                resident - (targets + probes + images + meshes + music) * mb);
    std::fflush(stdout);
}

std::string passName(const RenderGraph& graph, int32_t i) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d %s", static_cast<int>(i), graph.nodes[i]->label);
    return text;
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
    platform::returnFreedMemory();
    int32_t width = 640, height = 360;
    float quality = 0.01f;
    bool loading = false;
    bool memoryOnly = false;
    bool loadingOnly = false;
    bool perEffect = false;
    std::set<int> only;  // --effects: these effects' frames alone
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size" && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
            ++i;
        } else if (a == "--probe-quality" && i + 1 < argc) {
            quality = std::strtof(argv[++i], nullptr);
        } else if (a == "--loading") {
            loading = true;
        } else if (a == "--memory-only") {
            memoryOnly = true;
        } else if (a == "--per-effect") {
            perEffect = true;
        } else if (a == "--effects" && i + 1 < argc) {
            for (const char* c = argv[++i]; *c != '\0';) {
                char* end = nullptr;
                only.insert(static_cast<int>(std::strtol(c, &end, 10)));
                c = *end == ',' ? end + 1 : end;
                if (end == c && *c != '\0') break;
            }
        } else if (a == "--loading-only") {
            loading = loadingOnly = true;
        } else {
            std::fprintf(stderr, "quorvane-bench-frames: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (!platform::createHeadlessGLContext()) return 1;
    for (int i = 0; i < GlEntryPointCount; ++i) glEntryPoints[i] = platform::headlessProcAddress(glEntryPointNames[i]);
    counters::countGlEntryPoints();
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
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", width, height);
    DemoState& s = demoState();
    if (memoryOnly) {
        for (int32_t i = 0; i < s.effects.count(); ++i) {
            Effect* e = s.effects[i];
            if (dynamic_cast<EndEffect*>(e) != nullptr) continue;
            const float middle = (e->clip.startBeat + e->clip.endBeat) * 0.5f;
            previousBeat = middle - 0.25f;
            frameAt(middle - 0.25f);
            frameAt(middle);
        }
        glFinish();
        memoryRows(size);
        return 0;
    }
    CopyUnit unit;
    unit.sample(41);
    auto printTimedRows = [&] {
        timedRows.insert(timedRows.begin(), {"unit", std::string("copy ") + size, {unit.ms(), 0.0}});
        printRows(unit.ms());
    };

    if (loading) {
        Times total{};
        for (auto& [name, t] : steps) {
            if (name == "probes") {
                probes.wall += t.wall;
                probes.cpu += t.cpu;
                continue;
            }
            row("load", name + " " + size, t);
            total.wall += t.wall;
            total.cpu += t.cpu;
        }
        row("load", std::string("probes ") + size, probes);
        total.wall += probes.wall;
        total.cpu += probes.cpu;
        row("load", std::string("total ") + size, total);
        // The probe filter's own draws: the least the loading can take.
        // Nothing to report where the probes came from the cache.
        if (probeFilterSeconds > 0.0)
            row("load", std::string("probe filter floor ") + size, {probeFilterSeconds * 1000.0, 0.0});
    }
    if (loadingOnly) {
        printTimedRows();
        memoryRows(size);
        return 0;
    }

    // Every effect at the middle of its window: a short history, then
    // whole frames, the scene alone and the post chain alone; then one frame
    // with the post chain timed pass by pass, and counted frames (GL calls,
    // heap allocations).
    std::vector<double> totals, posts;
    std::vector<std::vector<double>> passes;  // per pass, one figure per effect
    std::vector<double> calls, gets, allocations;
    for (int32_t i = 0; i < s.effects.count(); ++i) {
        Effect* e = s.effects[i];
        if (dynamic_cast<EndEffect*>(e) != nullptr) continue;
        if (!only.empty() && only.count(static_cast<int>(i)) == 0) continue;
        const bool scene = dynamic_cast<ShaderSceneEffect*>(e) != nullptr;
        const float middle = (e->clip.startBeat + e->clip.endBeat) * 0.5f;
        previousBeat = middle - 1.0f;
        lastActiveEffect = nullptr;
        for (int k = 4; k > 0; --k) frameAt(middle - 0.25f * static_cast<float>(k));
        std::vector<Times> frame, sceneTimes, post;
        const float localTime = middle - e->clip.startBeat;
        RenderGraph* graph = s.postGraph;
        unit.sample(9);
        for (int k = 0; k < 3; ++k) {
            glFinish();
            Stopwatch w;
            frameAt(middle);
            glFinish();
            frame.push_back(w.stop());
            if (!scene || graph == nullptr) continue;
            graph->begin();
            glFinish();
            w = Stopwatch();
            e->render(localTime, middle, false);
            glFinish();
            sceneTimes.push_back(w.stop());
            w = Stopwatch();
            graph->run(localTime);
            glFinish();
            post.push_back(w.stop());
        }
        if (scene && graph != nullptr) {
            graph->begin();
            e->render(localTime, middle, false);
            graph->nodes[0]->finish();
            if (passes.size() < static_cast<std::size_t>(graph->nodes.count()))
                passes.resize(static_cast<std::size_t>(graph->nodes.count()));
            for (int32_t n = 1; n < graph->nodes.count(); ++n) {
                glFinish();
                const Stopwatch w;
                graph->nodes[n]->render(localTime, n);
                glFinish();
                const Times t = w.stop();
                passes[static_cast<std::size_t>(n)].push_back(t.wall);
                if (perEffect) {
                    char label[96];
                    std::snprintf(label, sizeof label, "effect %02d %s %s", static_cast<int>(i),
                                  passName(*graph, n).c_str(), size);
                    row("effect-pass", label, t);
                }
            }
            // The scene graph's passes after the trace (shading, despeckle),
            // drawn again over the G-buffer the frame left: the trace with
            // its meshes is the scene's time less these.
            RenderGraph* sceneGraph = s.sceneGraph;
            for (int32_t n = 1; perEffect && sceneGraph != nullptr && n < sceneGraph->nodes.count(); ++n) {
                glFinish();
                const Stopwatch w;
                sceneGraph->nodes[n]->render(localTime, n);
                glFinish();
                char label[96];
                std::snprintf(label, sizeof label, "effect %02d %s %s", static_cast<int>(i),
                              passName(*sceneGraph, n).c_str(), size);
                row("effect-scene", label, w.stop());
            }
        }
        // Counted frames: the same beat again, so the frame is a steady one.
        frameAt(middle);
        constexpr int Counted = 3;
        counters::reset();
        counters::start();
        for (int k = 0; k < Counted; ++k) frameAt(middle);
        counters::stop();
        calls.push_back(static_cast<double>(counters::glCalls()) / Counted);
        gets.push_back(static_cast<double>(counters::glGetCalls()) / Counted);
        allocations.push_back(static_cast<double>(counters::allocations()) / Counted);

        char name[64];
        std::snprintf(name, sizeof name, "effect %02d %s", static_cast<int>(i), size);
        row("frame", std::string(name) + " whole", median(frame));
        if (!sceneTimes.empty()) row("frame", std::string(name) + " scene", median(sceneTimes));
        if (!post.empty()) {
            row("frame", std::string(name) + " post", median(post));
            posts.push_back(median(post).wall);
        }
        totals.push_back(median(frame).wall);
    }
    auto medianOf = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    auto largestOf = [](const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); };
    if (!totals.empty()) {
        row("frame", std::string("median effect ") + size, {medianOf(totals), 0.0});
        row("frame", std::string("slowest effect ") + size, {largestOf(totals), 0.0});
    }
    if (!posts.empty()) {
        row("post", std::string("median effect's post chain ") + size, {medianOf(posts), 0.0});
        row("post", std::string("slowest post chain ") + size, {largestOf(posts), 0.0});
    }
    for (std::size_t n = 1; n < passes.size(); ++n) {
        if (passes[n].empty()) continue;
        const std::string name = passName(*s.postGraph, static_cast<int32_t>(n));
        row("pass", name + " median " + size, {medianOf(passes[n]), 0.0});
        row("pass", name + " slowest " + size, {largestOf(passes[n]), 0.0});
    }
    if (!calls.empty()) {
        countRow("count", std::string("GL calls per frame, median effect ") + size, medianOf(calls));
        countRow("count", std::string("GL calls per frame, most ") + size, largestOf(calls));
        countRow("count", std::string("glGet calls per frame, most ") + size, largestOf(gets));
        countRow("count", std::string("heap allocations per frame, most ") + size, largestOf(allocations));
        // The busiest functions of the last effect's counted frames.
        const char* names[12];
        int64_t counts[12];
        const int32_t n = counters::busiestGlFunctions(names, counts, 12);
        for (int32_t k = 0; k < n; ++k)
            countRow("count", std::string("  ") + names[k] + " per frame (last effect) " + size,
                     static_cast<double>(counts[k]) / 3.0);
    }

    // The timeline's own CPU work per frame: evaluation, scheduling and the
    // parameter upload of the active effect's scene program.
    const int N = 2000;
    Stopwatch w;
    for (int k = 0; k < N; ++k) evaluateParameters(static_cast<float>(k % 794) + 0.37f);
    Times t = w.stop();
    row("timeline", "evaluateParameters", {t.wall / N, t.cpu / N});
    w = Stopwatch();
    Effect* sink = nullptr;
    for (int k = 0; k < N; ++k) sink = findActiveEffect(static_cast<float>(k % 794));
    t = w.stop();
    if (sink == reinterpret_cast<Effect*>(1)) return 3;
    row("timeline", "findActiveEffect", {t.wall / N, t.cpu / N});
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
    if (uploads > 0) row("timeline", "uploadParameters (scene program)", {t.wall / uploads, t.cpu / uploads});

    printTimedRows();
    if (loading) memoryRows(size);
    return 0;
}
