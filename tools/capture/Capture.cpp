// quorvane-capture: renders the demo headless (no display, no sound device)
// and writes stills, a contact sheet or a video with the music.
//
//   stills:  --beat B [--beat B ...] | --every-effect   [--out FILE.png | DIR]
//            [--contact-sheet FILE.png] [--strip FILE.png] [--effects N[-M][,...]]
//   video:   --from B --to B [--fps N] --out FILE.mp4   (or --video FILE.mp4
//            next to stills)
//   both:    [--size WxH] [--probe-quality Q] [--no-cache]
//   dev:     [--synthetic] [--show-node N] [--look NAME] [--gl-debug]
//
// Run in the run folder: it loads what the demo loads, in the demo's order
// (programs, probes, textures, meshes, timeline, shared images, probe
// rendering, warm-up). --every-effect takes the middle of every effect of
// the show (the end effect aside); several stills go into the directory
// --out names, as NN-beat-B.png (NN the effect's index). --strip writes every
// effect as one row of three stills (just inside the start of its window,
// its middle, just inside its end), each still of --size, labelled with the
// effect's number, name and beats. --effects N-M keeps --every-effect, the
// contact sheet and the strip to effects N to M (a comma-separated list of
// numbers and ranges keeps them to those). --probe-quality Q
// scales the probe filter's sample counts (1 = the demo's own; 0.02 gives a
// quick preview). The clock starts two beats before each still (and before a
// video's first frame) and steps up to it, so feedback trails and particles
// have a history. A video's frame k shows beat from + k * 145 / (60 * fps)
// exactly, and its sound is music.ogg from from * 60 / 145 seconds on, muxed
// by ffmpeg; a video may run past the show's end (black frames over the
// music's tail) up to the music's end. --look NAME replaces the timeline with one composed shot;
// --synthetic with a synthetic scene at default parameters, to look at the
// post-processing chain alone; --show-node N writes output 0 of postGraph's
// node N instead of the final picture. --gl-debug runs on a debug context,
// counts the GL errors per phase and program, prints them and exits with 1
// when there were any. Every argument and output path is checked before
// anything is loaded.
// The filtered probes come from and go to the user's cache folder as in
// the demo; --no-cache renders them and keeps nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ContactSheet.h"
#include "LookScenes.h"
#include "OutputFiles.h"
#include "ProgressBar.h"
#include "EffectNames.h"
#include "StripSheet.h"
#include "SoundStretch.h"
#include "SyntheticScene.h"
#include "ToolOptions.h"
#include "VideoEncoder.h"
#include "app/DemoMain.h"
#include "audio/Music.h"
#include "common/Display.h"
#include "common/GlApi.h"
#include "common/Progress.h"
#include "gpu/EnvProbes.h"
#include "gpu/ProbeCache.h"
#include "gpu/GlDebug.h"
#include "gpu/ImageUnits.h"
#include "gpu/Programs.h"
#include "graph/PostPipeline.h"
#include "graph/RenderGraph.h"
#include "platform/HeadlessGl.h"
#include "timeline/Effect.h"
#include "platform/Platform.h"
#include "platform/WholeFile.h"
#include "scenes/SceneEffects.h"
#include "timeline/ProjectReader.h"
#include "timeline/Timeline.h"

namespace {

constexpr float HistoryBeats = 2.0f;
constexpr float StepBeats = 0.25f;
constexpr double BeatsPerMinute = 145.0;
constexpr const char* MusicFile = "music.ogg";

struct Options : tools::ToolOptions {
    Options() : tools::ToolOptions{640, 360} {}
    std::vector<float> beats;
    std::vector<std::string> outputs;
    bool everyEffect = false;
    std::string contactSheet;
    std::string strip;
    // The effects chosen, as ranges from first to last; none: all of them.
    std::vector<std::pair<int32_t, int32_t>> effectRanges;
    bool video = false;
    float from = -1.0f;
    float to = -1.0f;
    int32_t fps = 30;
    std::string videoPath;
    bool synthetic = false;
    int32_t showNode = -1;
    std::string look;
    bool glDebug = false;
};

// The strip holds its stills apart from the ones written or put on the
// contact sheet.
constexpr int32_t NotInStrip = -1;

struct Still {
    float beat;
    int32_t effect;  // index in the timeline, -1 when none is active
    std::string path;  // empty: only for the contact sheet or the strip
    int32_t stripRow = NotInStrip;
    int32_t stripColumn = 0;
};

// Stills larger than this many pixels in all make too large a strip.
constexpr int64_t MaxStripPixels = int64_t{1} << 28;

void printUsage(FILE* to) {
    std::fprintf(to,
                 "usage: quorvane-capture (--beat B [--beat B ...] | --every-effect) [--out FILE.png|DIR]\n"
                 "                        [--contact-sheet FILE.png] [--strip FILE.png] [--effects N[-M][,...]]\n"
                 "                        [--from B --to B [--fps N] --out|--video FILE.mp4]\n"
                 "                        [--size WxH] [--probe-quality Q] [--no-cache] [--synthetic] [--show-node N]\n"
                 "                        [--look %s] [--gl-debug]\n",
                 looks::names());
}

// --help: what each option does, and its default.
void printOptions(FILE* to) {
    std::fprintf(to,
                 "\n"
                 "Renders the demo without a display or sound device; run it in the run folder.\n"
                 "  --beat B             a still at beat B (145 beats a minute); repeat for more\n"
                 "  --every-effect       a still in the middle of every effect but the end\n"
                 "  --out FILE.png|DIR   where stills go (default frame.png, or frame-B.png for several),\n"
                 "                       or FILE.mp4 for a video\n"
                 "  --contact-sheet FILE.png   the stills on one labelled sheet\n"
                 "  --strip FILE.png     each effect as a row of three stills: start, middle, end\n"
                 "  --effects N[-M]      only effects N to M for --every-effect, the sheet and the strip\n"
                 "  --from B --to B      a video of beats B to B, with the music (ffmpeg)\n"
                 "  --fps N              frames a second of the video (default 30)\n"
                 "  --video FILE.mp4     the video's file, next to stills\n"
                 "  --size WxH           the picture's size (default 640x360; the show is made for 1920x1080)\n"
                 "  --probe-quality Q    the probe filter's share of its samples, above 0, at most 1\n"
                 "                       (default 1, the demo's own: minutes without a GPU; 0.02 is a\n"
                 "                       quick preview)\n"
                 "  --no-cache           render the probes and keep nothing (default: the probes are\n"
                 "                       read from and kept in the cache the demo and the studio share)\n"
                 "  --synthetic, --show-node N, --look NAME, --gl-debug   for looking at the engine's parts\n"
                 "Exit codes: 0 done, 1 a failure while rendering or writing, 2 a wrong argument.\n");
}

// One line that says what is wrong, exit code 2.
[[noreturn]] void usage(const std::string& problem) {
    std::fprintf(stderr, "quorvane-capture: %s (see --help)\n", problem.c_str());
    std::exit(2);
}

[[noreturn]] void fail(const std::string& problem) {
    std::fprintf(stderr, "quorvane-capture: %s\n", problem.c_str());
    std::exit(1);
}

float beatValue(const char* text, const char* option) {
    char* end = nullptr;
    const float beat = std::strtof(text, &end);
    if (end == text || *end != '\0' || !(beat >= 0.0f) || !std::isfinite(beat))
        usage(std::string(option) + " needs a number of beats, 0 or more (got '" + text + "')");
    return beat;
}

bool knownLook(const std::string& name) {
    std::istringstream names(looks::names());
    std::string n;
    while (names >> n)
        if (n == name) return true;
    return false;
}

bool endsWith(const std::string& s, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (tools::takeToolOption(argc, argv, i, o, &usage)) continue;
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            printUsage(stdout);
            printOptions(stdout);
            std::exit(0);
        } else if (a == "--beat" && hasValue) {
            o.beats.push_back(beatValue(argv[++i], "--beat"));
        } else if (a == "--every-effect") {
            o.everyEffect = true;
        } else if (a == "--contact-sheet" && hasValue) {
            o.contactSheet = argv[++i];
        } else if (a == "--strip" && hasValue) {
            o.strip = argv[++i];
            if (!endsWith(o.strip, ".png")) usage("--strip writes one picture: give FILE.png");
        } else if (a == "--effects" && hasValue) {
            // A list of effect numbers and ranges, comma-separated: 6,17-19,28.
            const std::string text = argv[++i];
            std::size_t from = 0;
            while (from <= text.size()) {
                const std::size_t comma = std::min(text.find(',', from), text.size());
                const std::string item = text.substr(from, comma - from);
                int first = 0, last = 0, used = 0;
                if (std::sscanf(item.c_str(), "%d-%d%n", &first, &last, &used) == 2 && item[used] == '\0') {
                } else if (std::sscanf(item.c_str(), "%d%n", &first, &used) == 1 && item[used] == '\0') {
                    last = first;
                } else {
                    usage("--effects needs effect numbers N or ranges N-M, comma-separated (got '" + text + "')");
                }
                if (first < 0 || last < first) usage("--effects needs N-M with 0 <= N <= M (got '" + text + "')");
                o.effectRanges.emplace_back(first, last);
                from = comma + 1;
            }
        } else if (a == "--from" && hasValue) {
            o.from = beatValue(argv[++i], "--from");
            o.video = true;
        } else if (a == "--to" && hasValue) {
            o.to = beatValue(argv[++i], "--to");
            o.video = true;
        } else if (a == "--fps" && hasValue) {
            char* end = nullptr;
            const long fps = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || fps < 1 || fps > 240) usage("--fps needs a whole number from 1 to 240");
            o.fps = static_cast<int32_t>(fps);
        } else if (a == "--video" && hasValue) {
            o.videoPath = argv[++i];
            o.video = true;
        } else if (a == "--out" && hasValue) {
            o.outputs.push_back(argv[++i]);
        } else if (a == "--show-node" && hasValue) {
            char* end = nullptr;
            const long node = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || node < 0 || node > 17)
                usage("--show-node needs a postGraph node from 0 to 17");
            o.showNode = static_cast<int32_t>(node);
        } else if (a == "--look" && hasValue) {
            o.look = argv[++i];
            if (!knownLook(o.look)) usage("unknown --look name '" + o.look + "'");
        } else if (a == "--gl-debug") {
            o.glDebug = true;
        } else if (a == "--synthetic") {
            o.synthetic = true;
        } else {
            usage("unknown or incomplete argument: " + a);
        }
    }
    const bool stills = !o.beats.empty() || o.everyEffect || !o.contactSheet.empty() || !o.strip.empty();
    if (!stills && !o.video)
        usage("nothing to render: give --beat, --every-effect, --contact-sheet, --strip or --from/--to");
    if (o.everyEffect && !o.beats.empty()) usage("give --beat or --every-effect, not both");
    if ((o.everyEffect || !o.strip.empty() || (!o.contactSheet.empty() && o.beats.empty())) &&
        (o.synthetic || !o.look.empty()))
        usage("--every-effect, --contact-sheet and --strip follow the show's timeline; not with --synthetic or --look");
    if (!o.strip.empty() && o.strip == o.contactSheet) usage("--strip and --contact-sheet need different files");
    if (!o.contactSheet.empty() && o.beats.empty()) o.everyEffect = true;
    if (o.video) {
        if (o.from < 0.0f || o.to < 0.0f) usage("a video needs both --from and --to");
        if (!(o.to > o.from)) usage("--to must be after --from");
        if (o.width % 2 != 0 || o.height % 2 != 0) usage("a video needs an even --size (the encoder halves colour)");
        if (o.videoPath.empty()) {
            if (o.beats.empty() && !o.everyEffect && o.outputs.size() == 1) {
                o.videoPath = o.outputs[0];
                o.outputs.clear();
            } else {
                usage("a video next to stills needs --video FILE.mp4");
            }
        }
    }
    if (o.outputs.size() > 1 && o.outputs.size() != o.beats.size()) usage("give one --out, or one per --beat");
    if (o.everyEffect && o.outputs.empty() && o.contactSheet.empty())
        usage("--every-effect needs --out DIR or --contact-sheet FILE.png");
    if (o.everyEffect && o.outputs.size() == 1 && endsWith(o.outputs[0], ".png"))
        usage("--every-effect writes several stills: --out names a directory");
    if (!o.effectRanges.empty() && !o.everyEffect && o.strip.empty())
        usage("--effects chooses the effects of --every-effect, --contact-sheet or --strip");
    if (!o.outputs.empty() && o.beats.empty() && !o.everyEffect)
        usage("--out names where stills or a video go; the strip is written to the --strip file");
    return o;
}

// The effects' windows, read from the linked-in project data without
// loading anything else (the timeline is read again, for real, in order).
std::vector<EffectWindow> readEffectWindows() {
    registerEffectKinds(sceneEffectKinds);
    parseProjectData();
    std::vector<EffectWindow> windows;
    DemoState& s = demoState();
    for (int32_t i = 0; i < s.effects.count(); ++i) {
        const Effect* e = s.effects[i];
        windows.push_back({i, e->clip.startBeat, e->clip.endBeat, dynamic_cast<const EndEffect*>(e) != nullptr});
    }
    clearTimeline();
    return windows;
}

std::string beatText(float beat) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(beat));
    return text;
}

std::string beatFileName(float beat, int32_t effect) {
    char prefix[16] = "";
    if (effect >= 0) std::snprintf(prefix, sizeof prefix, "%02d-", static_cast<int>(effect));
    return std::string(prefix) + "beat-" + beatText(beat) + ".png";
}

bool selected(const Options& o, int32_t effect) {
    if (o.effectRanges.empty()) return true;
    for (const auto& [first, last] : o.effectRanges)
        if (effect >= first && effect <= last) return true;
    return false;
}

void checkEffectRange(const Options& o, const std::vector<EffectWindow>& windows) {
    int32_t last = -1;
    for (const EffectWindow& w : windows)
        if (!w.isEnd) last = std::max(last, w.index);
    for (const auto& [first, end] : o.effectRanges)
        if (end > last)
            usage("--effects " + std::to_string(first) + "-" + std::to_string(end) +
                  " is past the show's effects (0 to " + std::to_string(last) + ")");
}

// Every name decided and every output place checked before loading starts.
std::vector<Still> planStills(const Options& o, const std::vector<EffectWindow>& windows) {
    std::vector<Still> stills;
    if (o.everyEffect) {
        for (const EffectWindow& w : windows)
            if (!w.isEnd && selected(o, w.index)) stills.push_back({(w.start + w.end) * 0.5f, w.index, ""});
    } else {
        for (float beat : o.beats) {
            const EffectWindow* w = shownWindow(windows, beat);
            for (const EffectWindow& end : windows)
                if (end.isEnd && beat >= end.start)
                    usage("beat " + beatText(beat) + " is past the end of the show (beat " + beatText(end.start) + ")");
            stills.push_back({beat, w != nullptr ? w->index : -1, ""});
        }
    }
    std::string error;
    if (o.outputs.size() == stills.size() && !o.everyEffect) {
        for (std::size_t k = 0; k < stills.size(); ++k) stills[k].path = o.outputs[k];
    } else if (o.outputs.size() == 1 && endsWith(o.outputs[0], ".png")) {
        // Several beats into one name: the beat goes into it (frame-120.5.png).
        const std::string& base = o.outputs[0];
        for (Still& s : stills) s.path = base.substr(0, base.size() - 4) + "-" + beatText(s.beat) + ".png";
    } else if (o.outputs.size() == 1) {
        const std::string dir = o.outputs[0];
        if (!prepareDirectory(dir, &error)) usage("cannot write stills into " + dir + ": " + error);
        for (Still& s : stills) s.path = dir + "/" + beatFileName(s.beat, s.effect);
    } else if (o.outputs.empty() && o.contactSheet.empty()) {
        if (stills.size() == 1) {
            stills[0].path = "frame.png";
        } else {
            for (Still& s : stills) s.path = "frame-" + beatText(s.beat) + ".png";
        }
    }
    for (const Still& s : stills)
        if (!s.path.empty() && !prepareFile(s.path, &error)) usage("cannot write " + s.path + ": " + error);
    if (!o.strip.empty()) {
        int32_t row = 0;
        for (const StripRow& r : planStrip(windows)) {
            if (!selected(o, r.effect)) continue;
            for (int32_t column = 0; column < 3; ++column)
                stills.push_back({r.beats[static_cast<std::size_t>(column)], r.effect, "", row, column});
            ++row;
        }
    }
    return stills;
}

// The effect's name from the timeline sources, when they were built in.
std::string effectName(int32_t effect, int32_t effectCount) {
    if (effectNameCount != effectCount || effect < 0 || effect >= effectNameCount) return "";
    return effectNames[effect];
}

std::string effectNumber(int32_t effect) { return (effect < 10 ? "#0" : "#") + std::to_string(effect); }

// The strip's sheet, checked and laid out before loading: the font, the
// file and a size that fits in memory.
void checkStrip(const Options& o, const std::vector<Still>& stills) {
    if (o.strip.empty()) return;
    std::string error;
    if (!prepareFile(o.strip, &error)) usage("cannot write " + o.strip + ": " + error);
    if (!readableFile(SheetFontPath))
        usage(std::string("the strip's labels need ") + SheetFontPath + " (Debian package fonts-dejavu-core)");
    int32_t rows = 0;
    for (const Still& s : stills) rows = std::max(rows, s.stripRow + 1);
    if (StripSheet::pixelsFor(rows, o.width, o.height) > MaxStripPixels)
        usage("a strip of " + std::to_string(rows) + " effects at " + std::to_string(o.width) + "x" +
              std::to_string(o.height) + " is too large for one picture: give a smaller --size or fewer --effects");
}

// Returns the music's length in seconds, from its headers.
double checkVideo(const Options& o, const std::vector<EffectWindow>& windows) {
    std::string error;
    if (!prepareFile(o.videoPath, &error)) usage("cannot write " + o.videoPath + ": " + error);
    if (!programOnPath("ffmpeg")) usage("a video needs ffmpeg on PATH (Debian package ffmpeg)");
    if (!readableFile(MusicFile)) usage("a video needs music.ogg in the working directory (run in the run folder)");
    MusicInfo music;
    const char* reason = nullptr;
    if (!readMusicInfo(MusicFile, &music, &reason)) fail(std::string("the video's sound: ") + MusicFile + ": " + reason);
    if (music.frames <= 0) fail(std::string("the video's sound: ") + MusicFile + ": its length cannot be found (damaged?)");
    // The video may run on past the show's end (black frames over the
    // music's tail), but not past the music itself.
    for (const EffectWindow& w : windows)
        if (w.isEnd && o.from >= w.start)
            usage("--from " + beatText(o.from) + " is past the end of the show (beat " + beatText(w.start) + ")");
    const double musicBeats = music.seconds() * BeatsPerMinute / 60.0;
    if (o.to > musicBeats + 1e-3)
        usage("--to " + beatText(o.to) + " is past the end of the music (beat " +
              beatText(static_cast<float>(musicBeats)) + ")");
    return music.seconds();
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
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) fail("the screen framebuffer is incomplete");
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

// Steps the clock from HistoryBeats before the beat up to just before it.
int historyFrames(float target) {
    const float start = target - HistoryBeats < 0.0f ? 0.0f : target - HistoryBeats;
    return static_cast<int>(std::ceil((target - start) / StepBeats));
}

void runHistory(float target, bool synthetic, ProgressBar* bar) {
    float beat = target - HistoryBeats < 0.0f ? 0.0f : target - HistoryBeats;
    previousBeat = beat;
    lastActiveEffect = nullptr;
    for (; beat < target; beat += StepBeats) {
        drawFrameAt(beat, synthetic);
        if (bar != nullptr) bar->step();
    }
}

void showNode(int32_t node) {
    // The pass's first output, copied over the picture.
    const RenderTarget* t = demoState().postGraph->nodes[node]->target;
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

Picture readScreen(int32_t width, int32_t height) {
    Picture p;
    p.width = width;
    p.height = height;
    std::vector<unsigned char> rows(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u);
    glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL rows run bottom-up, pictures top-down.
    p.rgba.resize(rows.size());
    const std::size_t stride = static_cast<std::size_t>(width) * 4u;
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&p.rgba[static_cast<std::size_t>(y) * stride],
                    &rows[static_cast<std::size_t>(height - 1 - y) * stride], stride);
    return p;
}

ProgressBar loadingBar;
uint32_t loadingSteps = 0;
// The share of the loading's work done: as the loading weighs its steps
// (the probes, when rendered, are most of it), else by steps.
void showLoadingShare(double partial) {
    const uint32_t taken = progressStepsTaken();
    if (taken == 0) return;
    const double share = loadingWork().steps() == loadingSteps
                             ? loadingWork().fraction(taken - 1, partial)
                             : (taken - 1 + partial) / std::max<uint32_t>(1, loadingSteps - 1);
    loadingBar.reachShare(share);
}
void loadingStep() { showLoadingShare(0.0); }

void load(const Options& options, int effects) {
    // Steps: 45 programs, 7 textures, one per effect at init, 5 probes,
    // one per effect at the warm-up.
    loadingSteps = options.synthetic ? 45 : 45 + 7 + 5 + 2 * static_cast<uint32_t>(effects);
    beginLoadingWork(0);
    loadingBar.beginShare("loading");
    setProgressStepHandler(loadingStep);
    setProgressPartialHandler(showLoadingShare);
    if (options.synthetic) {
        buildPrograms();
        createSharedImages();
        synthetic::loadDefaultParameters();
        buildRenderGraphs();
    } else {
        // The demo's own loading sequence; a composed shot replaces the
        // timeline as soon as it is loaded, before the probes see it.
        runLoadingSequence([&](const char* stage) {
            if (std::strcmp(stage, "timeline") == 0 && !options.look.empty()) looks::install(options.look);
            gldebug::setPhase((std::string("loading after ") + stage).c_str());
        });
    }
    setProgressStepHandler(nullptr);
    setProgressPartialHandler(nullptr);
    loadingBar.finish();
}

}  // namespace

int main(int argc, char** argv) {
    platform::returnFreedMemory();
    // An interrupt leaves no file half written (see platform/WholeFile.h).
    platform::catchInterrupts("quorvane-capture");
    const Options options = parse(argc, argv);
    // Every pass keeps its own output for --show-node to read.
    if (options.showNode >= 0) sharePassTextures = false;
    const std::vector<EffectWindow> windows =
        options.synthetic || !options.look.empty() ? std::vector<EffectWindow>{} : readEffectWindows();
    checkEffectRange(options, windows);
    const std::vector<Still> stills = planStills(options, windows);
    checkStrip(options, stills);
    std::string error;
    if (!options.contactSheet.empty() && !prepareFile(options.contactSheet, &error))
        usage("cannot write " + options.contactSheet + ": " + error);
    if (!options.contactSheet.empty() && !readableFile(SheetFontPath))
        usage(std::string("the contact sheet's labels need ") + SheetFontPath + " (Debian package fonts-dejavu-core)");
    const double musicSeconds = options.video ? checkVideo(options, windows) : 0.0;

    if (!platform::createHeadlessGLContext(options.glDebug)) fail("no headless OpenGL context (EGL)");
    for (int i = 0; i < GlEntryPointCount; ++i) glEntryPoints[i] = platform::headlessProcAddress(glEntryPointNames[i]);
    if (options.glDebug) {
        gldebug::install(nullptr);
        gldebug::setPhase("loading");
    }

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
    probeCacheEnabled = !options.noCache;
    if (probeQuality != 1.0f)
        std::printf("note: probe quality %g, the demo's own is 1\n", static_cast<double>(probeQuality));
    std::fflush(stdout);

    load(options, static_cast<int>(windows.size()));

    ProgressBar bar;
    std::vector<SheetTile> tiles;
    StripSheet strip;
    int32_t stripRows = 0;
    for (const Still& s : stills) stripRows = std::max(stripRows, s.stripRow + 1);
    if (stripRows > 0 && !strip.begin(stripRows, displayWidth, displayHeight, &error)) fail(error);
    const int32_t effectCount = static_cast<int32_t>(windows.size());
    if (!stills.empty()) {
        // Each still is drawn after its own two beats of history; the bar
        // counts the stills.
        bar.begin("stills", static_cast<int>(stills.size()), "stills");
        std::vector<std::string> written;
        for (const Still& s : stills) {
            gldebug::setPhase((s.effect >= 0 ? "effect " + std::to_string(s.effect) : "beat " + beatText(s.beat)).c_str());
            runHistory(s.beat, options.synthetic, nullptr);
            drawFrameAt(s.beat, options.synthetic);
            if (options.showNode >= 0) showNode(options.showNode);
            Picture picture = readScreen(displayWidth, displayHeight);
            bar.step();
            if (s.stripRow != NotInStrip) {
                static const char* const columns[3] = {"start", "middle", "end"};
                strip.place(s.stripRow, s.stripColumn, picture,
                            std::string(columns[s.stripColumn]) + "  beat " + beatText(s.beat));
                if (s.stripColumn == 0) {
                    const EffectWindow& w = windows[static_cast<std::size_t>(s.effect)];
                    const std::string name = effectName(s.effect, effectCount);
                    strip.label(s.stripRow, effectNumber(s.effect) + (name.empty() ? "" : "  " + name) + "   beats " +
                                                beatText(w.start) + "-" + beatText(w.end));
                }
                continue;
            }
            if (!s.path.empty()) {
                if (!writePngFile(s.path, picture.width, picture.height, picture.rgba.data(), &error)) fail(error);
                written.push_back(s.path + ": beat " + beatText(s.beat));
            }
            if (!options.contactSheet.empty()) {
                std::string label = s.effect >= 0 ? effectNumber(s.effect) + "  " : "";
                const EffectWindow* w = s.effect >= 0 ? &windows[static_cast<std::size_t>(s.effect)] : nullptr;
                if (options.everyEffect && w != nullptr)
                    label += "beats " + beatText(w->start) + "-" + beatText(w->end);
                else
                    label += "beat " + beatText(s.beat);
                tiles.push_back({shrinkPicture(picture, 240), label});
            }
        }
        bar.finish();
        for (const std::string& line : written) std::printf("%s, %dx%d\n", line.c_str(), displayWidth, displayHeight);
        if (!options.contactSheet.empty()) {
            if (!writeContactSheet(tiles, options.contactSheet, &error)) fail(error);
            std::printf("%s: contact sheet of %zu stills\n", options.contactSheet.c_str(), tiles.size());
        }
        if (stripRows > 0) {
            if (!strip.write(options.strip, &error)) fail(error);
            std::printf("%s: strip of %d effects, stills of %dx%d at start + %g, middle and end - %g beats\n",
                        options.strip.c_str(), static_cast<int>(stripRows), displayWidth, displayHeight,
                        static_cast<double>(StripInsetBeats), static_cast<double>(StripInsetBeats));
        }
        std::fflush(stdout);
    }

    if (options.video) {
        const double beatsPerFrame = BeatsPerMinute / (60.0 * options.fps);
        const int frames = static_cast<int>(std::ceil((options.to - options.from) / beatsPerFrame - 1e-6));
        const double start = options.from * 60.0 / BeatsPerMinute;
        const double duration = frames / static_cast<double>(options.fps);
        float showEnd = std::numeric_limits<float>::infinity();
        for (const EffectWindow& w : windows)
            if (w.isEnd) showEnd = std::min(showEnd, w.start);
        VideoEncoder encoder;
        if (!encoder.open(options.videoPath, displayWidth, displayHeight, options.fps, MusicFile, start, duration,
                          &error))
            fail(error);
        // The clock runs up to the first frame before the video's frames count.
        const int warmUp = historyFrames(options.from);
        if (warmUp > 0) bar.begin("warm-up", warmUp, "frames");
        gldebug::setPhase("video");
        runHistory(options.from, options.synthetic, warmUp > 0 ? &bar : nullptr);
        bar.finish();
        bar.begin("video", frames, "frames");
        for (int k = 0; k < frames; ++k) {
            const float beat = static_cast<float>(options.from + k * beatsPerFrame);
            if (beat >= showEnd) {
                // The demo has closed its window: black over the music's tail.
                glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
                glViewport(0, 0, displayWidth, displayHeight);
                glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
            } else {
                drawFrameAt(beat, options.synthetic);
                if (options.showNode >= 0) showNode(options.showNode);
            }
            const Picture picture = readScreen(displayWidth, displayHeight);
            if (!encoder.write(picture.rgba.data(), &error)) {
                bar.finish();
                fail(error);
            }
            bar.step();
        }
        bar.finish();
        if (!encoder.close(&error)) fail(error);
        std::printf("%s: beats %s to %s, %d frames at %d fps (%.2f s) %s\n", options.videoPath.c_str(),
                    beatText(options.from).c_str(), beatText(options.to).c_str(), frames, options.fps, duration,
                    soundStretchText(musicSeconds, start, duration).c_str());
    }
    // What the loading made goes before the context and the display
    // connection, so a leak check at exit sees only what was really lost.
    releaseLoadedContent();
    int status = 0;
    if (options.glDebug) {
        gldebug::printErrorReport(stdout);
        std::printf("GL errors: %lld\n", static_cast<long long>(gldebug::errorCount()));
        if (gldebug::errorCount() > 0) status = 1;
    }
    platform::destroyHeadlessGLContext();
    return status;
}
