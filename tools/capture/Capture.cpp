// quorvane-capture: renders the demo headless at chosen beats and writes the
// letterboxed picture as PNG.
//
//   quorvane-capture --beat 120.5 [--beat 200 ...] [--size 640x360]
//                    [--out frame.png] [--synthetic] [--show-node N]
//                    [--probe-quality Q] [--look NAME]
//
// Run in the run folder: it loads what the demo loads, in the demo's order
// (programs, probes, textures, meshes, timeline, shared images, probe
// rendering, warm-up). --probe-quality Q scales the probe filter's sample
// counts (1 = the demo's own; 0.02 gives a quick preview). --look NAME
// replaces the timeline with one composed shot (ground, spheres, tunnel,
// rocket) for judging the scene and mesh programs. The clock starts two
// beats before each requested beat and steps up to it, so feedback trails and
// particles have a history. With several beats and one --out, the beat is
// added to the file name (frame-120.5.png). --synthetic replaces the
// timeline with a synthetic scene at default parameters, to look at the
// post-processing chain alone. --show-node N writes output 0 of postGraph's
// node N instead of the final picture, to look at one pass.
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "LookScenes.h"
#include "SyntheticScene.h"
#include "app/Display.h"
#include "assets/ImageTexture.h"
#include "assets/ObjMesh.h"
#include "common/GlApi.h"
#include "gpu/EnvProbes.h"
#include "gpu/ImageUnits.h"
#include "gpu/Programs.h"
#include "graph/PostPipeline.h"
#include "graph/RenderGraph.h"
#include "platform/HeadlessGl.h"
#include "timeline/Effect.h"
#include "timeline/Timeline.h"

namespace {

constexpr float HistoryBeats = 2.0f;
constexpr float StepBeats = 0.25f;

struct Options {
    std::vector<float> beats;
    std::vector<std::string> outputs;
    int32_t width = 640;
    int32_t height = 360;
    bool synthetic = false;
    int32_t showNode = -1;
    float probeQuality = 1.0f;
    std::string look;
};

[[noreturn]] void usage(const char* problem) {
    std::fprintf(stderr, "quorvane-capture: %s\n", problem);
    std::fprintf(stderr,
                 "usage: quorvane-capture --beat B [--beat B ...] [--size WxH] [--out FILE.png ...] [--synthetic]\n"
                 "                        [--show-node N] [--probe-quality Q] [--look %s]\n",
                 looks::names());
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--beat" && hasValue) {
            char* end = nullptr;
            const float beat = std::strtof(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(beat >= 0.0f)) usage("--beat needs a number of beats, 0 or more");
            o.beats.push_back(beat);
        } else if (a == "--size" && hasValue) {
            int w = 0, h = 0;
            char tail = 0;
            if (std::sscanf(argv[++i], "%dx%d%c", &w, &h, &tail) != 2 || w < 16 || h < 9 || w > 8192 || h > 8192)
                usage("--size needs WIDTHxHEIGHT, 16x9 to 8192x8192");
            o.width = w;
            o.height = h;
        } else if (a == "--out" && hasValue) {
            o.outputs.push_back(argv[++i]);
        } else if (a == "--show-node" && hasValue) {
            o.showNode = std::atoi(argv[++i]);
            if (o.showNode < 0 || o.showNode > 17) usage("--show-node needs a postGraph node from 0 to 17");
        } else if (a == "--probe-quality" && hasValue) {
            char* end = nullptr;
            const float q = std::strtof(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(q > 0.0f && q <= 1.0f))
                usage("--probe-quality needs a number above 0, at most 1");
            o.probeQuality = q;
        } else if (a == "--look" && hasValue) {
            o.look = argv[++i];
        } else if (a == "--synthetic") {
            o.synthetic = true;
        } else {
            usage(("unknown or incomplete argument: " + a).c_str());
        }
    }
    if (o.beats.empty()) usage("no --beat given");
    if (o.outputs.size() > 1 && o.outputs.size() != o.beats.size()) usage("give one --out, or one per --beat");
    return o;
}

std::string outputName(const Options& o, std::size_t k) {
    if (o.outputs.size() == o.beats.size()) return o.outputs[k];
    std::string base = o.outputs.empty() ? "frame.png" : o.outputs[0];
    if (o.beats.size() == 1) return base;
    char beat[32];
    std::snprintf(beat, sizeof beat, "-%g", static_cast<double>(o.beats[k]));
    const std::size_t dot = base.rfind('.');
    const std::size_t slash = base.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return base + beat;
    return base.substr(0, dot) + beat + base.substr(dot);
}

// The window of the demo: a framebuffer of the display size.
uint32_t createScreen(int32_t width, int32_t height) {
    GLuint framebuffer = 0, colour = 0, depth = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glGenRenderbuffers(1, &depth);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        std::fprintf(stderr, "quorvane-capture: the screen framebuffer is incomplete\n");
        std::exit(1);
    }
    return framebuffer;
}

void drawFrameAt(float beat, bool synthetic) {
    glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
    const Viewport v = letterboxViewport();
    glViewport(v.x, v.y, v.width, v.height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    currentBeat = beat;
    animationTime = beat;
    if (synthetic) {
        frameDelta = beat - previousBeat;
        previousBeat = beat;
        synthetic::drawFrame(beat);
    } else {
        updateFrame();
    }
    frameCounter += 1;
    copyParamsToPrevious();
}

bool writePicture(const std::string& path, int32_t width, int32_t height) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
    glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL rows run bottom-up, PNG rows top-down.
    const int stride = width * 4;
    return stbi_write_png(path.c_str(), width, height, 4, pixels.data() + static_cast<std::size_t>(height - 1) * stride,
                          -stride) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    if (!platform::createHeadlessGLContext()) return 1;
    for (int i = 0; i < GlEntryPointCount; ++i) glEntryPoints[i] = platform::headlessProcAddress(glEntryPointNames[i]);

    // The picture fills the width; the height is 9/16 of it, letterboxed.
    renderWidth = options.width;
    renderHeight = options.width * 9 / 16;
    displayWidth = options.width;
    displayHeight = options.height;
    if (renderHeight > displayHeight) {
        renderHeight = displayHeight;
        renderWidth = displayHeight * 16 / 9;
    }
    screenFramebuffer = createScreen(displayWidth, displayHeight);

    probeQuality = options.probeQuality;
    if (probeQuality != 1.0f)
        std::printf("note: probe quality %g, the demo's own is 1\n", static_cast<double>(probeQuality));

    buildPrograms();
    if (options.synthetic) {
        createSharedImages();
        synthetic::loadDefaultParameters();
        buildRenderGraphs();
    } else {
        createProbeTextures(defaultProbe);
        createProbes();
        loadImageTextures(demoState());
        loadMeshes();
        loadTimeline();
        if (!options.look.empty() && !looks::install(options.look)) usage("unknown --look name");
        createSharedImages();
        DemoState& s = demoState();
        for (int32_t i = 0; i < s.envProbes.count(); ++i) createProbeTextures(*s.envProbes[i]);
        renderProbes();
        // The warm-up: six frames at time 0 per effect.
        for (int32_t i = 0; i < s.effects.count(); ++i)
            for (int frame = 0; frame < 6; ++frame) s.effects[i]->frame(0.0f, 0.0f);
    }

    for (std::size_t k = 0; k < options.beats.size(); ++k) {
        const float target = options.beats[k];
        float beat = target - HistoryBeats < 0.0f ? 0.0f : target - HistoryBeats;
        previousBeat = beat;
        lastActiveEffect = nullptr;
        for (; beat < target; beat += StepBeats) drawFrameAt(beat, options.synthetic);
        drawFrameAt(target, options.synthetic);
        if (options.showNode >= 0) {
            // The pass's first output, copied over the picture.
            const RenderTarget* t = demoState().postGraph->nodes[options.showNode]->target;
            glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
            const Viewport v = letterboxViewport();
            glViewport(v.x, v.y, v.width, v.height);
            useProgram(22);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, t->colourTextures[0]);
            drawUnitRectangle();
            glBindTexture(GL_TEXTURE_2D, 0);
            glUseProgram(0);
        }
        const std::string path = outputName(options, k);
        if (!writePicture(path, displayWidth, displayHeight)) {
            std::fprintf(stderr, "quorvane-capture: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s: beat %g, %dx%d\n", path.c_str(), static_cast<double>(target), static_cast<int>(displayWidth),
                    static_cast<int>(displayHeight));
    }
    return 0;
}
