// quorvane-studio: the show in a window, under a transport, with the
// timeline sources and the shaders reloaded as they are edited.
//
//   quorvane-studio [--size WxH] [--beat B] [--probe-quality Q] [--paused] [--no-cache]
//                   [--source DIR]
//
// Run in the run folder (music.ogg, data/). --source names the project
// folder whose shaders/ and src/content/timeline/ are watched (default: the
// one this program was built from). --help lists the keys (KeyCard.h).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "KeyCard.h"
#include "Studio.h"
#include "ToolOptions.h"
#include "app/DemoMain.h"
#include "app/GlEntryPoints.h"
#include "app/ProgressScreen.h"
#include "audio/Music.h"
#include "common/Display.h"
#include "common/GlApi.h"
#include "gpu/EnvProbes.h"
#include "gpu/ProbeCache.h"
#include "platform/Platform.h"
#include "platform/WholeFile.h"

#ifndef QUORVANE_SOURCE_DIR
#define QUORVANE_SOURCE_DIR "."
#endif

namespace {

struct Options : tools::ToolOptions {
    Options() : tools::ToolOptions{1280, 720} {}
    float beat = 0.0f;
    bool paused = false;
    std::string source = QUORVANE_SOURCE_DIR;
};

[[noreturn]] void usage(const std::string& problem) {
    std::fprintf(stderr, "quorvane-studio: %s (see --help)\n", problem.c_str());
    std::exit(2);
}

[[noreturn]] void fail(const std::string& problem) {
    std::fprintf(stderr, "quorvane-studio: %s\n", problem.c_str());
    std::exit(1);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (tools::takeToolOption(argc, argv, i, o, &usage)) continue;
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            std::printf(
                "usage: quorvane-studio [--size WxH] [--beat B] [--probe-quality Q] [--paused] [--no-cache]\n"
                "                       [--source DIR]\n"
                "\n"
                "The show in a window under a transport. Run in the run folder (music.ogg, data/). The\n"
                "timeline sources and the shaders under DIR (default: the project it was built from) are\n"
                "reloaded as they are saved; K writes flown camera keys into the timeline sources.\n"
                "\n"
                "options:\n"
                "  --size WxH          the window's size (default 1280x720)\n"
                "  --beat B            start at beat B (default 0)\n"
                "  --probe-quality Q   the probe filter's share of its samples, above 0, at most 1\n"
                "                      (default 1, the demo's own: minutes without a GPU)\n"
                "  --paused            start paused\n"
                "  --no-cache          render the probes and keep nothing (default: the cache the demo\n"
                "                      and the capture tool share)\n"
                "  --source DIR        the source tree whose shaders and timeline are watched\n"
                "                      (default %s)\n"
                "\n"
                "keys:\n",
                QUORVANE_SOURCE_DIR);
            for (const studio::KeyHelp& k : studio::keyCard) std::printf("  %-22s %s\n", k.keys, k.what);
            std::exit(0);
        } else if (a == "--beat" && hasValue) {
            char* end = nullptr;
            o.beat = std::strtof(argv[++i], &end);
            if (end == argv[i] || *end != '\0' || !(o.beat >= 0.0f) || !std::isfinite(o.beat))
                usage("--beat needs a number of beats, 0 or more");
        } else if (a == "--paused") {
            o.paused = true;
        } else if (a == "--source" && hasValue) {
            o.source = argv[++i];
        } else {
            usage("unknown or incomplete argument: " + a);
        }
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    platform::returnFreedMemory();
    // An interrupt removes the still or video being written rather than
    // leaving it cut off under its name.
    platform::catchInterrupts("quorvane-studio");
    const Options options = parse(argc, argv);

    // The picture fills the window's width, letterboxed to 16:9.
    displayWidth = options.width;
    displayHeight = options.height;
    renderWidth = options.width;
    renderHeight = options.width * 9 / 16;
    if (renderHeight > displayHeight) {
        renderHeight = displayHeight;
        renderWidth = displayHeight * 16 / 9;
    }
    probeQuality = options.probeQuality;
    probeCacheEnabled = !options.noCache;

    if (!platform::openDisplay()) fail(platform::lastError());
    if (!platform::createFramedWindow("Quorvane studio", displayWidth, displayHeight)) fail(platform::lastError());
    if (!platform::createGLContext(4, 3)) fail(platform::lastError());
    loadGLEntryPoints();
    platform::showWindow();

    // The music thread opens the device, queues the first blocks, pauses;
    // music that ends before the show does is refused, as the demo does.
    startMusicOrExit();
    // Before the first draw, so that the loading's warm-up compiles what the
    // studio's frames draw.
    studio::useOneFunctionPerCompile();
    installProgressScreen();
    runLoadingSequence();
    platform::endQuitWatch();  // the studio's own keys from here on
    restartMusic();  // waits for the thread; the studio pauses or seeks next

    studio::Studio session;
    studio::StudioOptions so;
    so.sourceRoot = options.source;
    so.beat = options.beat;
    so.paused = options.paused;
    so.sharedContext = {platform::createSharedGLContext, platform::makeSharedGLContextCurrent,
                        platform::deleteSharedGLContext, platform::glProcAddress};
    so.captureMouse = platform::captureMouse;
    session.start(so);

    platform::Event event;
    while (!session.quitRequested()) {
        while (platform::pollEvent(&event)) {
            if (event.kind == platform::EventKind::WindowDestroyed || event.kind == platform::EventKind::Quit)
                goto done;
            switch (event.kind) {
                case platform::EventKind::KeyDown:
                case platform::EventKind::KeyUp:
                    session.key(event.key, event.kind == platform::EventKind::KeyDown, event.repeat);
                    break;
                case platform::EventKind::MouseMove: session.mouseMove(event.x, event.y, event.dx, event.dy); break;
                case platform::EventKind::MouseDown:
                case platform::EventKind::MouseUp:
                    session.mouseButton(event.button, event.kind == platform::EventKind::MouseDown, event.x, event.y);
                    break;
                case platform::EventKind::MouseWheel: session.mouseWheel(event.wheel); break;
                default: break;
            }
        }
        session.frame();
        platform::swapBuffers();
        // A held picture needs no haste: leave the processors to the editor
        // and the compiler.
        if (session.holding()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
done:
    // The worker's context, the music once its thread has ended, then what
    // the loading made, then the window and its context.
    session.close();
    if (stopMusic(10000)) releaseMusic();
    releaseLoadedContent();
    platform::closeDisplay();
    return 0;
}
