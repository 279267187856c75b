#include "app/DemoMain.h"

#include <algorithm>
#include <cmath>

#include "app/GlEntryPoints.h"
#include "app/LoadingReport.h"
#include "app/ProgressScreen.h"
#include "app/SettingsDialog.h"
#include "app/WindowProc.h"
#include "assets/ImageTexture.h"
#include "assets/ObjMesh.h"
#include "audio/Music.h"
#include "common/Display.h"
#include "common/GlApi.h"
#include "common/Process.h"
#include "gpu/EnvProbes.h"
#include "gpu/ImageUnits.h"
#include "gpu/ProbeCache.h"
#include "gpu/Programs.h"
#include "graph/PostPipeline.h"
#include "common/Progress.h"
#include "platform/Platform.h"
#include "scenes/SceneEffects.h"
#include "timeline/Effect.h"
#include "timeline/ProjectReader.h"
#include "timeline/Timeline.h"

namespace {

constexpr uint32_t MusicStopTimeoutMs = 10000;
constexpr int WarmUpFrames = 6;

// Where the system could not switch to the chosen mode the window covers
// the screen at its own size: the picture becomes the widest 16:9 area
// that fits, centred.
void adoptWindowSize() {
    int32_t width = 0, height = 0;
    platform::windowSize(&width, &height);
    if (width <= 0 || height <= 0 || (width == renderWidth && height == displayHeight)) return;
    displayWidth = width;
    displayHeight = height;
    renderWidth = std::min(width, height * 16 / 9);
    renderHeight = renderWidth * 9 / 16;
}

}  // namespace

float beatFromPosition(uint32_t position) {
    return static_cast<float>(static_cast<double>(position) / static_cast<double>(SamplesPerBeat));
}

void entryPoint() {
    demoMain();
    endProcess(0);
}

void demoMain() {
    // 1: the settings dialog. Cancel ends the run; a dialog that cannot be
    // shown leaves 1280 x 720.
    if (runSettingsDialog() == 0) endProcess(0);

    // 2 to 5: display mode, window, context, entry points.
    if (!platform::openDisplay()) fatalError("%s", platform::lastError());
    platform::setDisplayMode(renderWidth, displayHeight, 32);
    if (!platform::createWindow("Quorvane", renderWidth, displayHeight)) fatalError("%s", platform::lastError());
    adoptWindowSize();
    if (!platform::createGLContext(4, 3)) fatalError("%s", platform::lastError());
    loadGLEntryPoints();

    // 6: show the window.
    platform::showWindow();

    // 7: the music thread opens the device, queues and pauses it.
    startMusicOrExit();

    // 8, 9: load everything, then let the music play. On a software
    // renderer stderr tells what the loading is doing.
    installProgressScreen();
    LoadingReport report;
    report.begin(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    runLoadingSequence([&](const char* stage) { report.stage(stage); });
    restartMusic();

    // 10, 11. Once the music thread has ended, the music, what the loading
    // made and the window and context go too: milliseconds, not a delay.
    runMainLoop();
    if (stopMusic(MusicStopTimeoutMs)) releaseMusic();
    releaseLoadedContent();
    platform::closeDisplay();
}

void startMusicOrExit() {
    // The music is the clock: it must last until the end effect starts.
    const float end = showEndBeat();
    const int64_t needed = end > 0.0f ? static_cast<int64_t>(std::ceil(double(end) * double(SamplesPerBeat))) : 0;
    if (!loadMusic(needed)) fatalError("cannot play the music: %s", musicLoadError());
}

namespace {
const std::function<void(const char* stage)>* gAfterStage = nullptr;
void probeRenderingBegins() {
    if (gAfterStage != nullptr && *gAfterStage) (*gAfterStage)("probe rendering");
}
}  // namespace

void runLoadingSequence(const std::function<void(const char* stage)>& afterStage) {
    auto done = [&](const char* stage) {
        if (afterStage) afterStage(stage);
    };
    // The bar gives the probes their share of the work: minutes when they
    // are rendered, a moment when they come from the cache.
    planLoading(probeCacheLikelyUsed() ? 1.0 : probeRenderWork() / usualLoadingStepWork());

    // 1: adaptive vertical sync where offered.
    wglSwapIntervalEXT(-1);

    // 2: the 45 programs, one progress step after each.
    buildPrograms();
    done("programs");

    // 3, 4: the default probe's cube maps and the five probe records.
    createProbeTextures(defaultProbe);
    createProbes();
    done("probes");

    // 5: the seven image textures, one progress step after each.
    loadImageTextures(demoState().textures);
    done("textures");

    // 6: the eight meshes.
    loadMeshes(demoState().meshes);
    done("meshes");

    // 7: the timeline; one progress step after each effect's init.
    loadTimeline(sceneEffectKinds);
    done("timeline");

    // 8 to 10: shared images, the probes' cube maps, probe capture (one
    // progress step after each of the five probes), or the probes as an
    // earlier start left them in the user's cache.
    createSharedImages();
    for (EnvProbe* probe : demoState().envProbes) createProbeTextures(*probe);
    gAfterStage = &afterStage;
    loadOrRenderProbes(&probeRenderingBegins);
    gAfterStage = nullptr;
    done("probes");

    // 11: warm-up, six frames at time 0 per effect, then a progress step.
    // The warm-up is there so that the driver makes every program and
    // state it needs before the show, not during it; the pixels of those
    // frames are never seen. An empty scissor box keeps every draw call
    // and its state (so the driver compiles what it would) while no pixel
    // is shaded, which on a software renderer turns minutes into seconds
    // and leaves the targets as the loading left them.
    GrowArray<Effect*>& effects = demoState().effects;
    for (int32_t i = 0; i < effects.count(); ++i) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 0, 0);
        for (int frame = 0; frame < WarmUpFrames; ++frame) {
            if (frame > 0) progressPoll();
            effects[i]->frame(0.0f, 0.0f);
        }
        glDisable(GL_SCISSOR_TEST);
        progressStep();
    }
    platform::keepFreedMemoryForFrames();
    done("warm-up");
}

void releaseLoadedContent() {
    DemoState& state = demoState();
    clearTimeline();
    releaseRenderGraphs();
    releaseProbes();
    state.sharedImage = 0;
    state.sharedIntImage = 0;
    releaseMeshes(state.meshes);
    for (ImageTexture* texture : state.textures) texture->texture = 0;
    state.textures.clear();
    releasePrograms();
}

void drawFrame() {
    uint32_t position = 0;
    readMusicPosition(&position);  // no device: stays 0
    const float t = beatFromPosition(position);
    currentBeat = t;
    animationTime = t;
    updateFrame();
    frameCounter += 1;
    copyParamsToPrevious();
    platform::swapBuffers();
}

void runMainLoop() {
    platform::Event event;
    while (event.kind != platform::EventKind::Quit) {
        if (platform::pollEvent(&event)) {
            windowProc(event);
            continue;
        }
        // Frames only when the queue is empty; the last event taken was not
        // the quit request.
        event = platform::Event{};
        drawFrame();
    }
}
