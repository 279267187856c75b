/*
 * Runs an interactive player over the demo's timeline, with the playhead measured in beats. start
 * sets up the watches, shaders and clock and must come before frame, which either advances a
 * running job by a step or polls the sources, moves the clock, flies the camera, draws the picture
 * and lays the panels over it. Input handlers change state that the next frame reads, often
 * through seek, which re-anchors clock and music, and pictureChanged, which ends the holding of a
 * paused picture. The drawing code calls back through file-level pointers, which close clears.
 */
#include "Studio.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "ContactSheet.h"
#include "KeyCard.h"
#include "OutputFiles.h"
#include "TimelineReload.h"
#include "VideoEncoder.h"
#include "app/DemoMain.h"
#include "audio/Music.h"
#include "content/CameraFloats.h"
#include "content/ParamCatalogue.h"
#include "gpu/BindingTable.h"
#include "common/Display.h"
#include "common/GlApi.h"
#include "common/Progress.h"
#include "gpu/DrawBands.h"
#include "gpu/EnvProbes.h"
#include "gpu/Programs.h"
#include "graph/Nodes.h"
#include "graph/PostPipeline.h"
#include "graph/RenderGraph.h"
#include "timeline/Effect.h"
#include "timeline/Timeline.h"

namespace studio {
namespace {

constexpr float EndMargin = 1.0f / 64.0f;  // the playhead stops this far before the end effect
constexpr int32_t VideoFps = 30;
// A job's share of each frame, and the probes' capture in pieces.
constexpr double JobSliceSeconds = 0.04;
constexpr int ProbePieces = 6;
constexpr double ProbeDrawSeconds = 0.5;  // each draw of the probes kept this short
constexpr float HistoryBeats = 2.0f;
constexpr float HistoryStep = 0.25f;
constexpr int32_t CharacterWidth = 7;  // about, at the panels' font size
// Frames a paused picture is drawn after a change before it is held.
constexpr int32_t SettleFrames = 4;

std::string beatText(float beat) {
    char text[32];
    // Six significant digits without trailing zeros: 32 prints as 32 and 1234.5625 as 1234.56.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(beat));
    return text;
}

std::string fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string speedText(float speed) { return beatText(speed) + "x"; }

platform::AudioOutput* device() { return musicDevice.load(); }

// The keys that fly the camera, in the order of Studio::held_.
constexpr int32_t FlyKeys[10] = {'W', 'S', 'A', 'D', 'Q', 'E', 'Z', 'X', 'R', 'F'};
constexpr float RollDegreesPerSecond = 30.0f;
constexpr float ZoomDegreesPerSecond = 20.0f;

// The index serves both FlyKeys and Studio::held_; -1 means the key does not fly the camera.
int flyKeyIndex(int32_t k) {
    for (int i = 0; i < 10; ++i)
        if (FlyKeys[i] == k) return i;
    return -1;
}

std::string vectorText(Vec3 v, int decimals) {
    return "(" + fixed(v.x, decimals) + ", " + fixed(v.y, decimals) + ", " + fixed(v.z, decimals) + ")";
}

// The flown camera goes into the parameters between their evaluation and
// the draw.
const FlyCamera* flown = nullptr;

// Installed as parametersEvaluatedHook, a plain function pointer that can carry no object, hence
// the file-level pointer to the camera. It overwrites position, forward, up and field of view and
// leaves the other parameters as the tracks set them.
void putFlownCamera() {
    if (flown == nullptr) return;
    ParamBuffer& p = demoState().params;
    const Vec3 v[3] = {flown->position(), flown->forward(), flown->up()};
    const int32_t at[3] = {camera::PositionFloat, camera::ForwardFloat, camera::UpFloat};
    for (int k = 0; k < 3; ++k) {
        p[at[k]] = v[k].x;
        p[at[k] + 1] = v[k].y;
        p[at[k] + 2] = v[k].z;
    }
    p[camera::FovFloat] = flown->fov();
}

}  // namespace

// A long piece of work done a step per frame, with its progress on
// screen; Escape ends it.
struct Studio::Job {
    enum Kind { Video, Probes } kind = Video;
    // Video frames written, or probe pieces done, out of steps. It also gives the beat of the next
    // video frame.
    int step = 0;
    int steps = 0;
    double started = 0.0;
    // The video.
    VideoEncoder encoder;
    std::string path;
    BeatWindow range{};
    double beatsPerFrame = 0.0;
    int32_t width = 0, height = 0;
    // The frame as OpenGL reads it, bottom row first, and the same frame turned over for the
    // encoder. Both are kept for the whole job, so no frame allocates them anew.
    std::vector<unsigned char> rows, picture;
    // The parametersEvaluatedHook from before the video, put back when the video ends or is
    // cancelled.
    void (*hook)() = nullptr;
    // The probes: which one, and which piece of its capture.
    int probe = 0;
    int piece = 0;
    // The draw band setting from before the job; stepProbes restores it at the end of each step.
    double savedBand = 0.0;
};

// One section a line: start, end and name, parted by blanks. A line that does not give all three,
// such as an empty one, is skipped, and a file that cannot be opened gives an empty list.
std::vector<Section> readSections(const std::string& path) {
    std::vector<Section> sections;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        Section s;
        if (fields >> s.start >> s.end >> s.name) sections.push_back(s);
    }
    return sections;
}

double Studio::now() const {
    using namespace std::chrono;
    // Seconds on a clock that is not moved when the system time is set. The value has meaning only
    // as a difference; file times run on another clock and cannot be compared with it.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

CompileAhead* aheadOfDraws = nullptr;

void beforePassDraw() {
    if (aheadOfDraws != nullptr) aheadOfDraws->beforeDraw();
}

}  // namespace

Studio::Studio() = default;

Studio::~Studio() { close(); }

void Studio::close() {
    // The job has to end first: cancelling a video puts its saved hook back, which may be the
    // flown camera's, and the lines below then remove it.
    if (job_) cancelJob();
    // The pointers are shared by the whole program, so they are cleared only if they point into
    // this object. Left behind, they would be followed by the next draw after it is gone.
    if (flown == &fly_) {
        flown = nullptr;
        parametersEvaluatedHook = nullptr;
    }
    if (aheadOfDraws == &ahead_) {
        passDrawObserver = nullptr;
        aheadOfDraws = nullptr;
    }
    ahead_.stop();
}

void Studio::start(const StudioOptions& options) {
    options_ = options;
    // The observer goes in only if the helper started; otherwise draws go on without it.
    if (ahead_.start(options.sharedContext)) {
        aheadOfDraws = &ahead_;
        passDrawObserver = beforePassDraw;
    }
    const std::string root = options.sourceRoot;
    timelineDir_ = root + "/src/content/timeline";
    sections_ = readSections(root + "/tools/assets/music/sections.txt");
    readBookmarks();
    panel_.open();

    shaders_.open(root + "/shaders", "shaders/");
    shaderWatch_.watch(root + "/shaders", {".vert", ".geom", ".frag", ".glsl"}, true);
    timelineWatch_.watch(timelineDir_, {".toml", ".cmake"}, false);
    readTimelineNames();
    // What the loading captured the probes with: the build's timeline.
    probeInputs_ = probeInputs();
    // The reload compares against the probe inputs noted just before, so a source edited since the
    // build marks the probes stale right here.
    if (options.syncSources) {
        // What the build linked in may be older than the sources.
        reloadTimeline();
        const double t0 = now();
        const int rebuilt = shaders_.rebuildStale();
        ahead_.programsRebuilt();  // nothing drawn yet: only takes note of the builds
        if (rebuilt > 0 || shaders_.hasErrors())
            report("shaders: " + std::to_string(rebuilt) + " program(s) rebuilt from edited files in " +
                   fixed((now() - t0) * 1000.0, 0) + " ms");
        reportErrors();
    }
    passes_.install();  // the render graphs exist once a scene effect is initialised

    musicAvailable_ = options.music && device() != nullptr;
    // Begun as paused, so that seek places the playhead without starting the music. setPaused then
    // does nothing if the studio is to stay paused, or sees a change and starts both clock and
    // music.
    paused_ = true;
    seek(options.beat);
    setPaused(options.paused);
    lastPoll_ = now();
}

void Studio::readTimelineNames() {
    std::string error;
    // The names change only when the sources can be read, while the windows are always taken from
    // the running effects. The two lists may thus differ in length, and users of effectNames_
    // check the index.
    if (timelineSources(timelineDir_, &timelineFiles_, &error)) effectNames_ = effectNames(timelineFiles_);
    effectWindows_.clear();
    const DemoState& s = demoState();
    for (int32_t i = 0; i < s.effects.count(); ++i)
        effectWindows_.push_back({s.effects[i]->clip.startBeat, s.effects[i]->clip.endBeat});
}

// A report that is also shown on screen for a while. report alone goes to the error output and to
// the last reload line of the display.
void Studio::notice(const std::string& line) {
    report(line);
    notice_ = line;
    noticeUntil_ = now() + options_.noticeSeconds;
}

void Studio::report(const std::string& line) {
    lastReload_ = line;
    std::fprintf(stderr, "quorvane-studio: %s\n", line.c_str());
}

void Studio::reportErrors() {
    const std::string now = errors();
    // Printed only when the text changes, so polling does not repeat an error. The message that
    // all is fixed needs an earlier error, because shownErrors_ starts out empty.
    if (now == shownErrors_) return;
    if (!now.empty())
        std::fputs(now.c_str(), stderr);
    else
        std::fputs("quorvane-studio: every error is fixed\n", stderr);
    shownErrors_ = now;
}

std::string Studio::errors() const {
    std::string all = timelineError_.empty() ? "" : timelineError_ + "\n";
    return all + shaders_.errors();
}

std::string Studio::relative(std::string text) const {
    const std::string prefix = options_.sourceRoot + "/";
    // at is not moved on after an erase: the rest of the text has slid up to it, and the search
    // goes on from there. With the root "demo", "demo/src/a.toml:3" becomes "src/a.toml:3".
    for (std::size_t at = 0; (at = text.find(prefix, at)) != std::string::npos;) text.erase(at, prefix.size());
    return text;
}

// True only when a new timeline has been taken over. False covers both a reported error and a
// quiet postponement, in which case retryTimeline_ and retryAt_ tell reloadChanged when to call
// again.
bool Studio::reloadTimeline() {
    std::string error;
    const double t0 = now();
    retryTimeline_ = false;
    if (!timelineSources(timelineDir_, &timelineFiles_, &error)) {
        timelineError_ = relative(error);
        report("timeline: not reloaded (error)");
        return false;
    }
    // A file that got shorter waits for the quiet while, as an error does:
    // it may be a file rewritten in place and only part written.
    const bool quiet = now() - lastTimelineChange_ >= options_.errorQuietSeconds;
    TimelineSwap swap = swapTimeline(timelineFiles_, quiet ? nullptr : &loadedTexts_);
    if (swap.shorter) {
        retryTimeline_ = true;
        // The time at which quiet turns true: for a change at 10.0 and a quiet while of 0.5, the
        // first poll from 10.5 on tries again, and what is found then counts.
        retryAt_ = lastTimelineChange_ + options_.errorQuietSeconds;
        return false;
    }
    if (swap.unsettled) {
        // Still being written: look again at the next poll, say nothing.
        retryTimeline_ = true;
        // Zero lies before any poll, so the next one retries.
        retryAt_ = 0.0;
        return false;
    }
    if (!swap.ok) {
        // A file saved a moment ago may be only half-written by an editor
        // that pauses: its error waits until the file has been quiet a while.
        if (!quiet) {
            retryTimeline_ = true;
            retryAt_ = lastTimelineChange_ + options_.errorQuietSeconds;
            return false;
        }
    }
    // Reached only when the outcome is final, good or bad. A postponed try returns earlier and
    // leaves the warnings on screen as they were.
    warnings_.clear();
    for (const std::string& warning : swap.warnings) {
        warnings_.push_back(relative(warning));
        std::fprintf(stderr, "%s\n", warnings_.back().c_str());
    }
    if (!swap.ok) {
        // Named from the project folder, as the shaders are.
        timelineError_ = relative(swap.error);
        report("timeline: not reloaded (error); the last good one plays on");
        return false;
    }
    timelineError_.clear();
    // These are the texts that keyCameraHere edits and expects to find on disk, so they have to be
    // the ones the running timeline came from.
    loadedTexts_ = std::move(swap.texts);
    clipPlaces_ = clipPlaces(timelineFiles_, loadedTexts_);
    // Compared by value: an edit that changes no parameter at a probe's beat leaves the probes
    // valid. The mark is also taken off again when an edit is reversed.
    timelineStalesProbes_ = probeInputs() != probeInputs_;
    timelineMs_ = (now() - t0) * 1000.0;
    readTimelineNames();
    report("timeline: reloaded in " + fixed(timelineMs_, 1) + " ms (" + std::to_string(swap.effects) +
           " effects, " + std::to_string(swap.clips) + " clips" +
           (swap.warnings.empty() ? "" : ", " + std::to_string(swap.warnings.size()) + " warning(s)") + ")");
    // A loop set by both marks belongs to the user and stays; the other kind came from an effect
    // and has to be measured again.
    if (looping_ && !(markIn_ >= 0.0f && markOut_ >= 0.0f)) {
        // The loop follows its effect's new window.
        int32_t index = -1;
        // If no effect holds the loop's old start any more, the loop is left as it is.
        if (const BeatWindow* w = effectWindowAt(loop_.start, &index)) loop_ = effectLoop(*w);
    }
    return true;
}

void Studio::reloadShaders(const std::set<std::string>& changed) {
    const double t0 = now();
    const int rebuilt = shaders_.rebuildUsing(changed);
    ahead_.programsRebuilt();
    // The probes see the scene programs and what they include.
    for (const std::string& f : changed)
        if (rebuilt > 0 && (f.rfind("scene/", 0) == 0 || f.rfind("common/", 0) == 0)) shadersStaleProbes_ = true;
    shaderMs_ = (now() - t0) * 1000.0;
    report(changedFilesText(changed, "shaders/") + ": " + std::to_string(rebuilt) + " program(s) rebuilt in " + fixed(shaderMs_, 0) + " ms" +
           (shaders_.hasErrors() ? " (errors)" : ""));
    // Besides asking frame for a timing, this tells reloadChanged whether a program was really
    // rebuilt.
    timeNextFrame_ = rebuilt > 0;
}

void Studio::reloadChanged() {
    lastPoll_ = now();
    std::set<std::string> timeline = timelineWatch_.changes();
    const std::set<std::string> shaders = shaderWatch_.changes();
    // Files still settling count as changes too, which pushes the quiet while forward for as long
    // as someone is writing.
    if (!timeline.empty() || timelineWatch_.settling()) lastTimelineChange_ = lastPoll_;
    if (!timeline.empty() && timelineWatch_.settling()) {
        // Another of the sources is still being written: the timeline is
        // read once all of them have settled.
        timeline.clear();
        retryTimeline_ = true;
        retryAt_ = 0.0;
    }
    // A retry is needed only when nothing new came in, since a fresh change reloads the timeline
    // anyway.
    const bool retry = timeline.empty() && retryTimeline_ && lastPoll_ >= retryAt_ && !timelineWatch_.settling();
    if (timeline.empty() && shaders.empty() && !retry) return;
    // When the newest of the changed files was saved (the watches' own look).
    if (!timeline.empty() || !shaders.empty()) savedAt_ = std::filesystem::file_time_type::min();
    // Keeps the latest write time among the named files. A retry on its own has no names, so
    // savedAt_ stays at the save that led to it and the measured delay includes the waiting.
    auto newest = [this](const FileWatch& watch, const std::set<std::string>& names) {
        for (const std::string& name : names)
            if (const auto t = watch.writeTime(name); t && *t > savedAt_) savedAt_ = *t;
    };
    newest(timelineWatch_, timeline);
    newest(shaderWatch_, shaders);
    bool took = false;
    if (!timeline.empty() || retry) took = reloadTimeline();
    if (!shaders.empty()) {
        reloadShaders(shaders);
        took = took || timeNextFrame_;
    }
    // The delay is measured only if something was taken over and a write time was found; min
    // stands for none.
    timeSinceSave_ = took && savedAt_ != std::filesystem::file_time_type::min();
    if (took) pictureChanged();
    reportErrors();
}

// Where the first end effect starts, or, without one, where the last effect ends. If ordinary
// effects run to 64 and an end effect starts at 60, the answer is 60. It is 0 when there are no
// effects, which callers test for.
float Studio::showEnd() const {
    float end = 0.0f;
    bool endEffect = false;
    const DemoState& s = demoState();
    for (int32_t i = 0; i < s.effects.count(); ++i) {
        const Effect* e = s.effects[i];
        if (dynamic_cast<const EndEffect*>(e) != nullptr) {
            end = endEffect ? std::min(end, e->clip.startBeat) : e->clip.startBeat;
            endEffect = true;
        } else if (!endEffect) {
            end = std::max(end, e->clip.endBeat);
        }
    }
    return end;
}

std::vector<float> Studio::probeInputs() const {
    // Every parameter at every probe's beat: what the captures are drawn
    // with, but for the camera, which each capture sets itself.
    std::vector<float> inputs;
    const ParamBuffer& p = demoState().params;
    for (const ProbeRow& row : probeTable) {
        // Each round overwrites the shared parameters, so after this call they stand at the last
        // probe's beat until they are evaluated again.
        evaluateParameters(row.captureBeat);
        for (int32_t i = 0; i < p.count(); ++i) {
            const bool camera = i == camera::ShakeAmplitudeFloat || i == camera::ShakeRateFloat ||
                                (i >= camera::PositionFloat && i <= camera::FovFloat);
            // Camera floats become zeros instead of being left out, so that every value keeps its
            // place and two lists can be compared directly. The range test needs the camera's
            // floats to lie together from position to field of view.
            inputs.push_back(camera ? 0.0f : p[i]);
        }
    }
    return inputs;
}

std::vector<float> Studio::effectStarts() const {
    std::vector<float> starts;
    // The end effect starts at the show's end and fails the test below, so the jump keys do not
    // lead to it.
    const float end = showEnd();
    for (const BeatWindow& w : effectWindows_)
        if (w.start < end) starts.push_back(w.start);
    return starts;
}

BeatWindow Studio::effectLoop(const BeatWindow& w) const { return ownWindow(w, effectStarts()); }

const BeatWindow* Studio::effectWindowAt(float beat, int32_t* index) const {
    // As the scheduler picks: the last effect whose window holds the beat.
    for (std::size_t i = effectWindows_.size(); i-- > 0;) {
        // The end is exclusive and the search runs backwards: with windows 0 - 32 and 30 - 64,
        // beat 31 gives the second. The pointer leads into effectWindows_ and is valid until
        // readTimelineNames fills that list again.
        if (effectWindows_[i].start <= beat && beat < effectWindows_[i].end) {
            *index = static_cast<int32_t>(i);
            return &effectWindows_[i];
        }
    }
    *index = -1;
    return nullptr;
}

void Studio::restartMusicAt(float beat) {
    // Cleared first, so that each early return leaves the playhead running on the wall clock. It
    // is set again once the music really plays from this beat.
    musicFollows_ = false;
    if (!musicAvailable_) return;
    platform::AudioOutput* out = device();
    if (paused_ || speed_ != 1.0f) {
        out->pause();  // muted off 1x
        return;
    }
    // Computed in double, because a float cannot hold every sample number above 16777216 exactly.
    const double frame = static_cast<double>(beat) * static_cast<double>(SamplesPerBeat);
    if (!seekMusic(static_cast<int32_t>(std::llround(frame)))) return;
    out->restart();
    musicFollows_ = true;
}

// The common way to move the playhead. It sets the anchor from which updateClock counts and moves
// the music along, so assigning beat_ alone would be undone by the next frame.
void Studio::seek(float beat) {
    pictureChanged();
    const float end = showEnd();
    beat = std::max(0.0f, beat);
    // The order matters: the loop is applied before the cap, so even a loop that reaches past the
    // show's end cannot put the playhead there. With an end at 256 the last beat is 255.984375.
    if (looping_) beat = wrapIntoLoop(beat, loop_);
    if (end > 0.0f && beat > end - EndMargin) beat = end - EndMargin;
    beat_ = beat;
    anchorBeat_ = beat;
    anchorTime_ = now();
    restartMusicAt(beat);
}

void Studio::setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    // Seeking to the same beat sets a new anchor, without which the time spent paused would be
    // added on resuming. It also stops or restarts the music.
    seek(beat_);
}

void Studio::setSpeed(float speed) {
    speed_ = std::clamp(speed, Speeds[0], Speeds[std::size(Speeds) - 1]);
    // The anchor has to move here as well: updateClock applies the speed to the whole time since
    // the anchor, so ten seconds already played at 1x would count as five on a change to 0.5x.
    seek(beat_);
}

void Studio::toggleLoop() {
    if (looping_) {
        looping_ = false;
        return;
    }
    int32_t index = -1;
    const BeatWindow* w = effectWindowAt(beat_, &index);
    const BeatWindow own = w != nullptr ? effectLoop(*w) : BeatWindow{};
    loop_ = loopWindow(markIn_, markOut_, w != nullptr ? &own : nullptr);
    // Without usable marks and with no effect under the playhead the window can be empty; the loop
    // then stays off.
    looping_ = loop_.end > loop_.start;
    // Brings a playhead outside the loop into it.
    if (looping_) seek(beat_);
}

void Studio::key(int32_t k, bool down, bool repeat) {
    // The modifiers are followed before anything else, also during a job, so their state is right
    // when the job ends.
    if (k == platform::KeyShift) {
        shift_ = down;
        return;
    }
    if (k == platform::KeyControl) {
        control_ = down;
        return;
    }
    // While flying, these letters steer and do not reach the commands below: S moves back and
    // writes no still. Releases are needed too, hence the place ahead of the test for down.
    // Control lets Ctrl+Z through to the undo.
    if (flying_ && !control_) {
        const int fly = flyKeyIndex(k);
        if (fly >= 0) {
            held_[fly] = down;
            return;
        }
    }
    if (!down) return;
    if (job_) {
        if (k == platform::KeyEscape) cancelJob();
        return;  // the transport waits for the job
    }
    if (repeat && (k == 'K' || k == 'Z' || k == 'C')) return;  // one key or undo a press
    if (control_) {
        if (k == 'Z') undoLastWrite();
        return;
    }
    switch (k) {
        // Escape has three stages: it cancels a job (above), then leaves the flight, and quits
        // only when neither is under way.
        case platform::KeyEscape:
            if (flying_)
                setFlying(false);
            else
                quit_ = true;
            break;
        case platform::KeySpace: setPaused(!paused_); break;
        case platform::KeyLeft: seek(stepGrid(beat_, shift_ ? 1.0f : BeatsPerBar, -1)); break;
        case platform::KeyRight: seek(stepGrid(beat_, shift_ ? 1.0f : BeatsPerBar, +1)); break;
        case platform::KeyPageUp: seek(previousEffectStart(effectStarts(), beat_)); break;
        case platform::KeyPageDown: seek(nextEffectStart(effectStarts(), beat_)); break;
        case platform::KeyHome: seek(0.0f); break;
        case 'L': toggleLoop(); break;
        case platform::KeyOpenBracket:
        // Marks fall on quarter beats: 10.3 * 4 = 41.2 rounds to 41 and gives 10.25.
        case platform::KeyCloseBracket:
            (k == platform::KeyOpenBracket ? markIn_ : markOut_) = std::round(beat_ * 4.0f) / 4.0f;
            // With both marks set a running loop takes the new range at once; otherwise the mark
            // waits for the next L. Equal marks would make an empty loop.
            if (looping_ && markIn_ >= 0.0f && markOut_ >= 0.0f && markIn_ != markOut_) {
                loop_ = loopWindow(markIn_, markOut_, nullptr);
                seek(beat_);
            }
            report("loop marks: [ " + (markIn_ >= 0.0f ? beatText(markIn_) : "-") + "  ] " +
                   (markOut_ >= 0.0f ? beatText(markOut_) : "-"));
            break;
        case platform::KeyBackspace:
            // Negative means not set; the tests for a mark are all for 0 or more.
            markIn_ = markOut_ = -1.0f;
            if (looping_) {
                // Switched off first, because toggleLoop would otherwise end the loop instead of
                // building one from the effect.
                looping_ = false;
                toggleLoop();  // back to the effect's own window
            }
            notice("loop marks cleared");
            break;
        case platform::KeyPlus: setSpeed(stepSpeed(speed_, +1)); break;
        case platform::KeyMinus: setSpeed(stepSpeed(speed_, -1)); break;
        case 'H':
            hud_ = !hud_;
            if (hud_) pictureChanged();  // a held picture has no pass times: draw it again to take them
            break;
        case 'C': setFlying(!flying_); break;
        case 'G': strip_ = !strip_; break;
        case platform::KeyF1:
        case platform::KeySlash: card_ = !card_; break;
        case 'T': tracks_ = !tracks_; break;
        case 'B': toggleBookmark(); break;
        case platform::KeyUp:
        case platform::KeyDown:
            // Only the lower bound is known here. drawPanels limits the row from above once it has
            // counted the tracks.
            if (tracks_) selectedRow_ = std::max(0, selectedRow_ + (k == platform::KeyUp ? -1 : 1));
            break;
        case 'K':
            if (flying_)
                keyCameraHere();
            else
                notice("K keys the flown camera: C first");
            break;
        case 'M':
            if (flying_ && options_.captureMouse != nullptr) {
                // If the mouse is captured this makes the flag false without asking; if not, the
                // flag becomes what the capture call returns. In both cases a false flag is
                // followed by a release.
                captured_ = !captured_ && options_.captureMouse(true);
                if (!captured_) options_.captureMouse(false);
            }
            break;
        case 'P': recaptureProbes(); break;
        case 'S': writeStill(); break;
        case 'V': writeLoopVideo(); break;
        default: break;
    }
}

void Studio::mouseMove(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    if (scrubbing_) {
        // On the strip as it was when the button went down: one that
        // followed the playhead would run away under the mouse.
        seek(snapToGrid(stripBeatAt(scrubView_, x - 8), KeyGrid));
        return;
    }
    (void)y;
    // The mouse turns the camera only with the right button held or the mouse captured. A zero
    // movement must not count as a change, or a paused picture would be drawn anew for nothing.
    if (!flying_ || !(looking_ || captured_) || (dx == 0 && dy == 0)) return;
    fly_.look(static_cast<float>(dx), static_cast<float>(dy));
    pictureChanged();
}

void Studio::mouseButton(int32_t button, bool down, int32_t x, int32_t y) {
    // Followed even when not flying and during a job, so that a release is not missed.
    if (button == platform::MouseRight) looking_ = down;
    if (button != platform::MouseLeft) return;
    if (!down) {
        scrubbing_ = false;
        return;
    }
    if (job_ || !stripHolds(x, y)) return;
    // A click seeks to the beat; holding the button down scrubs.
    scrubView_ = stripViewAt(beat_, displayWidth - 16);
    // The strip is drawn 8 pixels in from the left, hence x - 8. A click lands on whole beats,
    // while dragging moves by the finer key grid.
    seek(snapToGrid(stripBeatAt(scrubView_, x - 8), 1.0f));
    scrubbing_ = true;
}

bool Studio::stripHolds(int32_t x, int32_t y) const {
    // Must agree with where drawPanels puts the strip: 8 pixels from the left, right and bottom
    // edges. In a window 1280 wide, x runs from 8 to 1271.
    return strip_ && x >= 8 && x < displayWidth - 8 && y >= displayHeight - 8 - StripHeight && y < displayHeight - 8;
}

std::string Studio::bookmarksPath() const { return timelineDir_ + "/bookmarks.txt"; }

void Studio::readBookmarks() {
    bookmarks_.clear();
    std::ifstream in(bookmarksPath());
    std::string line;
    while (std::getline(in, line)) {
        // With no # in the line, find gives npos and substr keeps the whole line.
        std::istringstream fields(line.substr(0, line.find('#')));
        float beat = 0.0f;
        if (fields >> beat && beat >= 0.0f) bookmarks_.push_back(beat);
    }
    // toggleBookmark inserts by binary search and needs the list in order.
    std::sort(bookmarks_.begin(), bookmarks_.end());
}

void Studio::toggleBookmark() {
    // Whole beats are exact in a float, so the plain equality search below finds a bookmark set
    // here before.
    const float beat = snapToGrid(beat_, 1.0f);
    const auto at = std::find(bookmarks_.begin(), bookmarks_.end(), beat);
    const bool removed = at != bookmarks_.end();
    if (removed)
        bookmarks_.erase(at);
    else
        bookmarks_.insert(std::upper_bound(bookmarks_.begin(), bookmarks_.end(), beat), beat);
    // The file is written out whole from the list, so comments added to it by hand are replaced by
    // this one line.
    std::string text = "# the studio's bookmarks, in beats (B sets and clears them)\n";
    for (const float b : bookmarks_) text += beatText(b) + "\n";
    std::string error;
    if (!replaceFile(bookmarksPath(), text, &error)) {
        notice("bookmark: " + error);
        return;
    }
    notice(std::string(removed ? "bookmark cleared at beat " : "bookmark at beat ") + beatText(beat) + " (" +
           std::to_string(bookmarks_.size()) + " in bookmarks.txt)");
}

void Studio::drawCameraPath() {
    // The camera.position track of the effect under the playhead, seen
    // through the flown camera: its interpolated path, a frame at each key.
    int32_t index = -1;
    if (effectWindowAt(beat_, &index) == nullptr) return;
    const Clip& clip = demoState().effects[index]->clip;
    // The loop does not stop at the first match: the last camera.position track is the one in
    // effect, as keyCamera also assumes.
    const Track* track = nullptr;
    for (int32_t t = 0; t < clip.tracks.count(); ++t)
        if (std::string(paramCatalogue[clip.tracks[t].paramIndex].name) == "camera.position") track = &clip.tracks[t];
    if (track == nullptr || track->keys.count() == 0) return;
    const Viewport v = letterboxViewport();
    const Vec3 c = fly_.position(), f = fly_.forward(), u = fly_.up(), r = fly_.right();
    // Half the vertical field of view in radians (0.01745 is pi / 180). At 90 degrees the tangent
    // is 1.
    const float tanHalf = std::tan(fly_.fov() * 0.5f * 0.017453293f);
    const float aspect = static_cast<float>(v.width) / static_cast<float>(std::max(1, v.height));
    auto project = [&](const float* p, int32_t* x, int32_t* y) {
        const Vec3 d{p[0] - c.x, p[1] - c.y, p[2] - c.z};
        const float z = d.x * f.x + d.y * f.y + d.z * f.z;
        // Points behind the camera or almost at it have no usable projection; dividing by a z near
        // zero would throw them far off.
        if (z < 0.1f) return false;
        // The offset is measured along the camera's own axes and divided by depth, so the viewport
        // spans -1 to 1. A point 2 ahead and 1 to the right, at 90 degrees and aspect 1, gives
        // 0.5, three quarters of the way across.
        const float nx = (d.x * r.x + d.y * r.y + d.z * r.z) / (z * tanHalf * aspect);
        const float ny = (d.x * u.x + d.y * u.y + d.z * u.z) / (z * tanHalf);
        // A margin around the viewport lets lines leave the picture properly, while far larger
        // values are dropped before they become integers.
        if (std::fabs(nx) > 4.0f || std::fabs(ny) > 4.0f) return false;
        *x = v.x + static_cast<int32_t>((nx + 1.0f) * 0.5f * static_cast<float>(v.width));
        *y = displayHeight - (v.y + static_cast<int32_t>((ny + 1.0f) * 0.5f * static_cast<float>(v.height)));
        return true;
    };
    std::vector<PathPoint> path;
    const float length = clip.endBeat - clip.startBeat;
    // Steps of 0.125 add up exactly, and the small allowance lets the sample at the clip's end in:
    // 8 beats give 65 points.
    for (float t = 0.0f; t <= length + 1e-4f; t += 0.125f) {
        float p[16] = {};
        sampleTrack(*track, t, clip.interpolation, p);
        PathPoint q;
        // A point that does not project still gets its entry, marked as not visible, so the path
        // keeps one point per step.
        q.visible = project(p, &q.x, &q.y);
        path.push_back(q);
    }
    std::vector<PathPoint> keys;
    for (int32_t k = 0; k < track->keys.count(); ++k) {
        float p[16] = {};
        sampleTrack(*track, track->keys[k].time, clip.interpolation, p);
        PathPoint q;
        q.visible = project(p, &q.x, &q.y);
        keys.push_back(q);
    }
    const Picture overlay = drawPath(path, keys, displayWidth, displayHeight);
    TextPanel::blit(overlay, 0, 0, displayWidth, displayHeight);
}

StripContent Studio::stripContent() const {
    StripContent c;
    c.playhead = beat_;
    c.looping = looping_;
    c.loop = loop_;
    c.markIn = markIn_;
    c.markOut = markOut_;
    for (const Section& s : sections_) c.sections.push_back({s.start, s.end, s.name});
    for (std::size_t i = 0; i < effectWindows_.size(); ++i)
        c.effects.push_back({effectWindows_[i].start, effectWindows_[i].end,
                             i < effectNames_.size() ? effectNames_[i] : std::string("?")});
    c.bookmarks = bookmarks_;
    // A pointer to the member, not a copy; the content is meant to be drawn at once and must not
    // outlive the studio.
    c.peaks = &peaks_;
    return c;
}

namespace {

const char* interpolationName(int32_t i) {
    static const char* const names[] = {"Step", "Linear", "CatmullRom", "CosineBlend", "Hermite"};
    // The names stand in the order of the clip's interpolation values, so a new kind has to be
    // added at its own index.
    return i >= 0 && i < 5 ? names[i] : "?";
}

// Whether a program the effect draws (its scene, particles and mesh
// programs, and the passes of the render graphs) has a live uniform bound
// to one of the floats [offset, offset + count).
bool readByEffect(const Effect* effect, int32_t offset, int32_t count) {
    // Collects the programs first, then looks through their uniform bindings. A program may be
    // listed twice, which costs a little time but does not change the answer.
    std::vector<int32_t> programs;
    if (effect != nullptr)
        for (const int32_t key : {3, 4, 10})
            for (int32_t n = 0;; ++n) {
                const int32_t p = lookupBinding(effect->clip, key, n);
                if (p < 0) break;
                if (p != 65535) programs.push_back(p);
            }
    const DemoState& s = demoState();
    for (const RenderGraph* g : {s.postGraph, s.sceneGraph})
        if (g != nullptr)
            for (int32_t i = 0; i < g->nodes.count(); ++i)
                if (const int32_t p = g->nodes[i]->program(); p > 0) programs.push_back(p);  // 0: a node without one
    for (const int32_t p : programs) {
        // Programs without a binding table would read past the arrays.
        if (p < 0 || p >= ProgramBindingTables) continue;
        for (int32_t k = 0; k < bindingCount[p]; ++k) {
            const UniformBinding& b = uniformBindings[bindingStart[p] + k];
            // Two half-open ranges miss each other if one ends before the other starts. A binding
            // of floats 4 to 6 and a parameter at float 6 meet: 7 <= 6 and 4 >= 7 are both false.
            if (b.offset + b.componentCount <= offset || b.offset >= offset + count) continue;
            // A binding in the table is not enough: its location must be in use in one of the two
            // stages looked at.
            if (hasUniformIn(p, 0, b.location) || hasUniformIn(p, 1, b.location)) return true;
        }
    }
    return false;
}

}  // namespace

// One row for each track of each clip under the playhead, in clip and then track order.
// selectedCurve walks the same way and counts to find the selected row, so what is skipped here
// has to be skipped there too.
std::vector<TrackRow> Studio::trackRows() const {
    std::vector<TrackRow> rows;
    const DemoState& s = demoState();
    const Effect* active = findActiveEffect(beat_);
    for (int32_t ci = 0; ci < s.clips.count(); ++ci) {
        const Clip& clip = *s.clips[ci];
        if (!(clip.startBeat <= beat_ && beat_ < clip.endBeat)) continue;
        // clipPlaces_ follows the order of the clips and is filled by a successful reload. A clip
        // without an entry gets a row with no source place.
        const ClipPlace* place =
            ci < static_cast<int32_t>(clipPlaces_.size()) ? &clipPlaces_[static_cast<std::size_t>(ci)] : nullptr;
        for (int32_t ti = 0; ti < clip.tracks.count(); ++ti) {
            const Track& track = clip.tracks[ti];
            if (track.paramIndex < 0 || track.paramIndex >= ParamCount) continue;
            const ParamInfo& info = paramCatalogue[track.paramIndex];
            TrackRow row;
            row.param = info.name;
            if (place != nullptr)
                row.where = place->file + ":" +
                            (ti < static_cast<int32_t>(place->trackLines.size())
                                 ? std::to_string(place->trackLines[static_cast<std::size_t>(ti)])
                                 : std::string("?"));
            // Room for 16 components, of which the row shows the first four.
            float value[16] = {};
            sampleTrack(track, beat_ - clip.startBeat, clip.interpolation, value);
            for (int32_t j = 0; j < info.componentCount && j < 4; ++j)
                row.value += (j == 0 ? "" : ", ") + fixed(value[j], 3);
            if (info.componentCount > 4) row.value += ", ...";
            row.interpolation = interpolationName(clip.interpolation);
            const ParamDef& def = s.paramDefs[track.paramIndex];
            const std::string readers = info.readers;
            // A parameter whose readers begin with "host" counts as read without a look at the
            // programs.
            row.readHere = readers.rfind("host", 0) == 0 || readByEffect(active, def.offset, def.componentCount);
            row.clipStart = clip.startBeat;
            row.clipEnd = clip.endBeat;
            // Key times count from the clip's start, unlike clipStart and clipEnd, which are beats
            // of the show.
            for (int32_t k = 0; k < track.keys.count(); ++k) row.keys.push_back(track.keys[k].time);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

TrackCurve Studio::selectedCurve(const std::vector<TrackRow>& rows) const {
    TrackCurve curve;
    curve.playhead = beat_;
    if (rows.empty()) return curve;
    // The selected row's track, found again among the clips under the playhead.
    const DemoState& s = demoState();
    int row = 0;
    for (int32_t ci = 0; ci < s.clips.count(); ++ci) {
        const Clip& clip = *s.clips[ci];
        if (!(clip.startBeat <= beat_ && beat_ < clip.endBeat)) continue;
        for (int32_t ti = 0; ti < clip.tracks.count(); ++ti) {
            const Track& track = clip.tracks[ti];
            if (track.paramIndex < 0 || track.paramIndex >= ParamCount) continue;
            // Counts exactly the tracks that trackRows turns into rows; the skips above must
            // therefore stay the same as there.
            if (row++ != selectedRow_) continue;
            curve.range = looping_ ? loop_ : BeatWindow{clip.startBeat, clip.endBeat};
            const int32_t components = std::min<int32_t>(4, paramCatalogue[track.paramIndex].componentCount);
            curve.components.assign(static_cast<std::size_t>(components), {});
            constexpr int Samples = 240;
            for (int i = 0; i <= Samples; ++i) {
                // 240 steps give 241 samples with both ends included: over beats 0 to 32, sample
                // 60 lies at beat 8.
                const float b = curve.range.start + (curve.range.end - curve.range.start) * i / Samples;
                float value[16] = {};
                sampleTrack(track, b - clip.startBeat, clip.interpolation, value);
                for (int32_t j = 0; j < components; ++j) curve.components[static_cast<std::size_t>(j)].push_back(value[j]);
            }
            return curve;
        }
    }
    return curve;
}


void Studio::mouseWheel(int32_t steps) {
    // A change of speed moves nothing by itself, so a held picture may stay.
    if (!flying_ || steps == 0) return;
    fly_.changeSpeed(steps);
}

void Studio::setFlying(bool on) {
    if (on == flying_) return;
    pictureChanged();
    if (!on) {
        flying_ = false;
        // The pointer and the hook go together, here and below: the hook does nothing without a
        // camera, and the camera has no effect without the hook.
        flown = nullptr;
        parametersEvaluatedHook = nullptr;
        if (captured_ && options_.captureMouse != nullptr) options_.captureMouse(false);
        captured_ = false;
        notice("camera: back to the timeline");
        return;
    }
    // The timeline's camera at the playhead, as its tracks give it.
    evaluateParameters(beat_);
    // Read before the hook is installed, so these are the values of the tracks, and the flight
    // begins with the picture that is on screen.
    const ParamBuffer& p = demoState().params;
    auto at = [&p](int32_t i) { return Vec3{p[i], p[i + 1], p[i + 2]}; };
    fly_.take(at(camera::PositionFloat), at(camera::ForwardFloat), at(camera::UpFloat), p[camera::FovFloat]);
    flying_ = true;
    flown = &fly_;
    parametersEvaluatedHook = putFlownCamera;
    // A key whose release was missed after the last flight would otherwise move the camera from
    // the start.
    for (bool& h : held_) h = false;
    // Negative means no earlier frame; the first flyFrame then gets zero seconds and not the time
    // since the last flight.
    lastFlyTime_ = -1.0;
    notice("camera: flying (mouse with the right button, W A S D Q E, wheel speed, Z X field of view; K key, C back)");
}

void Studio::flyFrame(double seconds) {
    // A slow frame moves as far as the time it took (up to half a second):
    // a key held for a second goes the same way on any machine.
    const float dt = static_cast<float>(std::min(seconds, 0.5));
    auto axis = [this](int plus, int minus) {
        return static_cast<float>(held_[plus] ? 1 : 0) - static_cast<float>(held_[minus] ? 1 : 0);
    };
    // The numbers are places in FlyKeys: W and S, D and A, E and Q, X and Z, R and F. Two opposite
    // keys held together give 0, which counts as no movement.
    const float forward = axis(0, 1), right = axis(3, 2), up = axis(5, 4), zoom = axis(7, 6), roll = axis(8, 9);
    if (roll != 0.0f) {
        // At 30 degrees a second, a frame of 0.1 s rolls by 3 degrees. pictureChanged is called
        // only on real movement, so a camera at rest lets a paused picture be held.
        fly_.roll(roll * RollDegreesPerSecond * dt);
        pictureChanged();
    }
    if (forward != 0.0f || right != 0.0f || up != 0.0f) {
        fly_.move(forward, right, up, dt);
        pictureChanged();
    }
    if (zoom != 0.0f) {
        fly_.zoom(zoom * ZoomDegreesPerSecond * dt);
        pictureChanged();
    }
}

// Goes from the playhead to the effect, from there to its source file and its number in that file,
// then has the text edited and written. The running timeline is not touched here; the key takes
// effect when the changed source is read again.
bool Studio::keyCameraHere() {
    int32_t index = -1;
    const BeatWindow* w = effectWindowAt(beat_, &index);
    if (w == nullptr) {
        notice("not keyed: no effect under the playhead");
        return false;
    }
    std::string file;
    int local = -1;
    if (!effectSource(timelineFiles_, loadedTexts_, index, &file, &local)) {
        notice("not keyed: effect #" + std::to_string(index) + " is in no source the studio read");
        return false;
    }
    // Where the clip's camera keys are now (the last camera.position track
    // wins, as it does when the clip is applied).
    const Clip& clip = demoState().effects[index]->clip;
    std::vector<float> times;
    for (int32_t t = 0; t < clip.tracks.count(); ++t) {
        if (std::string(paramCatalogue[clip.tracks[t].paramIndex].name) != "camera.position") continue;
        // Cleared for each matching track, so that the times of the last one remain.
        times.clear();
        for (int32_t k = 0; k < clip.tracks[t].keys.count(); ++k) times.push_back(clip.tracks[t].keys[k].time);
    }
    CameraKey key;
    // All three arguments count from the clip's start; the second is where the effect stops being
    // the one shown.
    key.time = cameraKeyTime(beat_ - w->start, effectLoop(*w).end - w->start, times);
    const Vec3 pos = fly_.position(), fwd = fly_.forward(), up = fly_.up();
    // Reads each vector as three floats in a row, which needs x, y and z to lie next to each other
    // in Vec3.
    const float* v[3] = {&pos.x, &fwd.x, &up.x};
    float* out[3] = {key.position, key.forward, key.up};
    for (int k = 0; k < 3; ++k) {
        out[k][0] = v[k][0];
        out[k][1] = v[k][1];
        out[k][2] = v[k][2];
    }
    key.fov = fly_.fov();
    key.withUp = fly_.rolled();
    const std::string name = std::filesystem::path(file).filename().string();
    // The edit starts from the text last read, and the same text is passed to write as the
    // expected one. A file changed on disk since then is thus refused and not overwritten.
    const KeyEdit edit = studio::keyCamera(loadedTexts_[file], name, local, key);
    if (!edit.ok) {
        notice("not keyed: " + edit.error);
        return false;
    }
    std::string error;
    if (!history_.write(file, loadedTexts_[file], edit.text, &error)) {
        notice("not keyed: " + error);
        return false;
    }
    // Updated at once, without waiting for the next poll: a second key straight after this one has
    // to build on this text and find it on disk.
    loadedTexts_[file] = edit.text;
    const std::string effect =
        index < static_cast<int32_t>(effectNames_.size()) ? effectNames_[static_cast<std::size_t>(index)] : "?";
    notice("keyed camera: " + effect + " +" + beatText(key.time) + " (beat " + beatText(w->start + key.time) + "), " +
           name + ":" + std::to_string(edit.line) + (edit.replaced ? " (replaced)" : ""));
    return true;
}

bool Studio::undoLastWrite() {
    std::string path, error;
    if (!history_.undo(&path, &error)) {
        notice("not undone: " + error);
        return false;
    }
    std::string bytes;
    // The remembered text must follow the disk back, or the next key would be refused as a change
    // from outside.
    if (readWholeFile(path, &bytes)) loadedTexts_[path] = bytes;
    notice("undone: " + std::filesystem::path(path).filename().string() + " as before the studio's write (" +
           std::to_string(history_.size()) + " more to undo)");
    return true;
}

void Studio::updateClock() {
    const double t = now();
    if (paused_) {
        beat_ = anchorBeat_;
        return;
    }
    // Counted from the anchor and not added up frame by frame, so rounding errors do not grow.
    float beat = advance(anchorBeat_, t - anchorTime_, speed_);
    uint32_t position = 0;
    // While the music plays, its position leads and the wall clock is only the fallback. During a
    // pending seek the position may still belong to the old place and is not used.
    if (musicFollows_ && !musicSeekPending() && readMusicPosition(&position)) beat = beatFromPosition(position);
    const float end = showEnd();
    if (looping_ && beat >= loop_.end) {
        // A seek rather than an assignment, because the anchor and the music have to jump along.
        seek(wrapIntoLoop(beat, loop_));
        return;
    }
    if (end > 0.0f && beat > end - EndMargin) {
        // The end of the show: hold the last picture.
        beat_ = end - EndMargin;
        // beat_ is set just before, since setPaused seeks to whatever it holds.
        setPaused(true);
        return;
    }
    beat_ = beat;
}

void Studio::drawPicture(float beat) {
    glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
    // The whole window is cleared first, which makes the bars around the letterbox black; after
    // that the viewport is narrowed to the picture.
    glViewport(0, 0, displayWidth, displayHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const Viewport v = letterboxViewport();
    glViewport(v.x, v.y, v.width, v.height);
    currentBeat = beat;
    animationTime = beat;
    updateFrame();
    // Every call counts as a frame and leaves its parameters as the previous ones, so repeated
    // draws carry on from each other. writeLoopVideo uses this to settle the first frame.
    frameCounter += 1;
    copyParamsToPrevious();
}

bool Studio::holding() const {
    // A window of another size ends the holding without a call to pictureChanged; the next frame
    // is then drawn and copied anew.
    return holding_ && paused_ && settleFrames_ <= 0 && heldWidth_ == displayWidth && heldHeight_ == displayHeight;
}

// Has to be called for whatever alters the image while paused, or the old copy stays on screen.
void Studio::pictureChanged() {
    settleFrames_ = SettleFrames;
    holding_ = false;
}

void Studio::holdPicture() {
    if (heldTexture_ == 0 || heldWidth_ != displayWidth || heldHeight_ != displayHeight) {
        if (heldTexture_ == 0) glGenTextures(1, &heldTexture_);
        glBindTexture(GL_TEXTURE_2D, heldTexture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, displayWidth, displayHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // OpenGL's default filter for shrinking expects mipmaps, and without them the texture
        // would be incomplete. Shown at its own size, the copy needs no smoothing.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        heldWidth_ = displayWidth;
        heldHeight_ = displayHeight;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
    glBindTexture(GL_TEXTURE_2D, heldTexture_);
    // Copies from the framebuffer bound above. This has to happen before the panels are drawn, or
    // they would be frozen into the picture.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, displayWidth, displayHeight);
    glBindTexture(GL_TEXTURE_2D, 0);
    holding_ = true;
}

void Studio::showHeldPicture() {
    glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
    glViewport(0, 0, displayWidth, displayHeight);
    useProgram(FeedbackNode::CopyProgram);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, heldTexture_);
    drawUnitRectangle();
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
}

void Studio::frame() {
    const double t = now();
    if (job_) {
        // A job's step instead of the frame: its last video frame, or the
        // held picture while the probes are captured, with the progress.
        if (job_->kind == Job::Video) {
            stepVideo();
        } else {
            // The step may end the job and clear job_, hence the second test on the next line.
            stepProbes(false);
            if (job_) showHeldPicture();
        }
        drawPanels();
        return;
    }
    // Ahead of the clock and the drawing, so that a reloaded source already shows in this frame.
    if (t - lastPoll_ >= options_.pollSeconds) reloadChanged();
    updateClock();
    if (flying_) {
        flyFrame(lastFlyTime_ >= 0.0 ? t - lastFlyTime_ : 0.0);
        lastFlyTime_ = t;
    }

    if (holding()) {
        // Nothing to draw again: the held picture, then the panels over it.
        showHeldPicture();
        // Negative means no earlier frame; the time spent holding would otherwise be shown as one
        // very long frame.
        lastFrameTime_ = -1.0;
        drawPanels();
        return;
    }
    passes_.install();
    // Pass times are taken only while the display that shows them is on.
    passes_.setEnabled(hud_);
    passes_.beginFrame();
    drawPicture(beat_);
    passes_.endFrame();
    // Counts down only while paused. From 4, the fourth draw after a change brings it to 0 and is
    // the one kept.
    if (paused_ && --settleFrames_ <= 0) holdPicture();
    if (timeNextFrame_) {
        // Waits for the GPU, so that the time covers the drawing and not just the issuing of
        // commands.
        glFinish();
        shaderFirstFrameMs_ = (now() - t) * 1000.0;
        timeNextFrame_ = false;
        lastReload_ += ", first frame " + fixed(shaderFirstFrameMs_, 0) + " ms";
        std::fprintf(stderr, "quorvane-studio: first frame with the new programs: %s ms\n",
                     fixed(shaderFirstFrameMs_, 0).c_str());
    }
    if (timeSinceSave_) {
        glFinish();
        using namespace std::chrono;
        // Taken on the file system's clock, because savedAt_ is a file's write time.
        saveToScreenMs_ =
            duration<double, std::milli>(std::filesystem::file_time_type::clock::now() - savedAt_).count();
        timeSinceSave_ = false;
        lastReload_ += ", on screen " + fixed(saveToScreenMs_, 0) + " ms after the save";
        std::fprintf(stderr, "quorvane-studio: on screen %s ms after the save\n", fixed(saveToScreenMs_, 0).c_str());
    }
    if (lastFrameTime_ >= 0.0) frameMs_ = (t - lastFrameTime_) * 1000.0;
    lastFrameTime_ = t;
    drawPanels();
}

// Lays out from both edges: strip, errors and warnings move bottom up, and the key card or the
// tracks and text lines start at the top. The order of drawing decides what lies over what.
void Studio::drawPanels() {
    glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
    // The beat strip at the bottom; errors above it, the warnings above
    // them, together at most half the window.
    int32_t bottom = displayHeight - 8;
    if (strip_) {
        if (peaks_.empty() && musicPcm != nullptr) {
            peaks_ = musicPeaks(musicPcm, musicChannels, musicFrames, SamplesPerBeat);
        } else if (peaks_.empty() && musicFrames > 0 && !filePeaksTaken_) {
            // Music decoded as it plays is not held: the file is read again,
            // once, away from the frames.
            if (!filePeaks_.valid()) {
                filePeaks_ = std::async(std::launch::async, [] { return musicFilePeaks("music.ogg", SamplesPerBeat); });
            } else if (filePeaks_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                // get may be called once and leaves the future empty. The flag keeps the file from
                // being read again, even if it gave no peaks.
                peaks_ = filePeaks_.get();
                filePeaksTaken_ = true;
            }
        }
        // While scrubbing, the strip is drawn with the view from the button press, the same one
        // mouseMove measures against.
        const Picture strip = drawBeatStrip(stripContent(), scrubbing_ ? scrubView_ : stripViewAt(beat_, displayWidth - 16), panel_.font());
        TextPanel::blit(strip, 8, bottom - strip.height, displayWidth, displayHeight);
        bottom -= strip.height + 4;
    }
    const std::size_t columns = static_cast<std::size_t>(std::max(20, (displayWidth - 28) / CharacterWidth));
    // The number of lines for errors and warnings together: a window 720 high gives (360 - 12) /
    // 18 = 19.
    int32_t most = std::max(1, (displayHeight / 2 - 12) / 18);
    auto box = [&](const std::string& text, const PanelStyle& style) {
        if (text.empty() || most <= 0) return;
        std::vector<std::string> lines = splitLines(text, columns);
        if (static_cast<int32_t>(lines.size()) > most) lines.resize(static_cast<std::size_t>(most));
        // What the errors use is gone for the warnings, which are drawn second and may be cut
        // short or left out.
        most -= static_cast<int32_t>(lines.size());
        const int32_t height = TextPanel::height(static_cast<int32_t>(lines.size()));
        panel_.draw(lines, 8, bottom - height, displayWidth - 16, displayWidth, displayHeight, style);
        bottom -= height + 4;
    };
    box(errors(), ErrorStyle);
    std::string warningText;
    for (const std::string& w : warnings_) warningText += w + "\n";
    box(warningText, WarningStyle);
    std::vector<std::string> lines;
    if (job_) lines.push_back(jobLine());
    if (flying_) {
        const std::vector<std::string> fly = flyLines();
        lines.insert(lines.end(), fly.begin(), fly.end());
    }
    if (hud_ && !tracks_) {
        const std::vector<std::string> more = hudLines();
        lines.insert(lines.end(), more.begin(), more.end());
    } else if (now() < noticeUntil_ && !notice_.empty()) {
        for (const std::string& line : splitLines(notice_, 72)) lines.push_back(line);
    }
    if (flying_) drawCameraPath();
    int32_t top = 8;
    if (card_) {
        std::vector<std::string> card = {"keys (F1 or ? closes)"};
        for (const KeyHelp& k : keyCard) {
            card.push_back(std::string(k.keys) + "   -   " + k.what);
        }
        panel_.draw(card, 8, top, std::min(displayWidth - 16, 720), displayWidth, displayHeight, HudStyle);
        return;
    }
    if (tracks_) {
        const std::vector<TrackRow> rows = trackRows();
        // The rows change with the playhead, so the selection is limited on each draw; with no
        // rows it goes to 0.
        selectedRow_ = std::min(selectedRow_, std::max(0, static_cast<int>(rows.size()) - 1));
        int32_t index = -1;
        const BeatWindow* w = effectWindowAt(beat_, &index);
        std::string title = "tracks at beat " + beatText(beat_);
        if (w != nullptr && index < static_cast<int32_t>(effectNames_.size()))
            title += ": " + effectNames_[static_cast<std::size_t>(index)] + " +" + beatText(beat_ - w->start);
        title += "    " + std::to_string(rows.size()) + " tracks    Up/Down select    T closes";
        const Picture panel = drawTrackPanel(title, rows, rows.empty() ? -1 : selectedRow_, selectedCurve(rows), beat_,
                                             displayWidth - 16, std::max(120, bottom - 8 - 8 - 80), panel_.font());
        TextPanel::blit(panel, 8, top, displayWidth, displayHeight);
        top += panel.height + 4;
    }
    if (!lines.empty())
        panel_.draw(lines, 8, top, std::min(displayWidth - 16, 560), displayWidth, displayHeight, HudStyle);
}

std::vector<std::string> Studio::flyLines() const {
    return {"flying    position " + vectorText(fly_.position(), 2) + "    fov " + fixed(fly_.fov(), 1),
            "forward " + vectorText(fly_.forward(), 3) + "    up " + vectorText(fly_.up(), 3),
            "speed " + fixed(fly_.speed(), 2) + "/s" + (captured_ ? "    mouse captured (M)" : "") +
                "    K key    Ctrl+Z undo    C back"};
}

std::vector<std::string> Studio::hudLines() const {
    std::vector<std::string> lines;
    const int bar = static_cast<int>(std::floor(beat_ / BeatsPerBar));
    // Both numbers count from 0 here and are shown from 1: with four beats to a bar, beat 9.5 is
    // bar 2 and beat 1 inside, printed as 3.2.
    const int inBar = static_cast<int>(std::floor(beat_ - static_cast<float>(bar) * BeatsPerBar));
    std::string section = "-";
    for (const Section& s : sections_)
        if (s.start <= beat_ && beat_ < s.end) section = s.name;
    lines.push_back("beat " + fixed(beat_, 2) + "    bar " + std::to_string(bar + 1) + "." + std::to_string(inBar + 1) +
                    "    section " + section);
    int32_t index = -1;
    const BeatWindow* w = effectWindowAt(beat_, &index);
    if (w != nullptr) {
        const std::string name =
            index < static_cast<int32_t>(effectNames_.size()) ? effectNames_[static_cast<std::size_t>(index)] : "?";
        lines.push_back("effect #" + std::to_string(index) + " " + name + " +" + fixed(beat_ - w->start, 3) +
                        "    beats " + beatText(w->start) + " - " + beatText(w->end));
    } else {
        lines.push_back("no effect");
    }
    std::string state = paused_ ? "paused" : "playing";
    if (probesStale()) state = "probes stale (P)    " + state;
    if (looping_) state += ", loop " + beatText(loop_.start) + " - " + beatText(loop_.end);
    if (markIn_ >= 0.0f || markOut_ >= 0.0f)
        state += "    marks [" + (markIn_ >= 0.0f ? beatText(markIn_) : "-") + " ]" +
                 (markOut_ >= 0.0f ? beatText(markOut_) : "-");
    lines.push_back(state + "    speed " + speedText(speed_) +
                    (musicAvailable_ ? (musicFollows_ ? "    music on" : "    music muted") : "    no music"));
    lines.push_back("frame " + fixed(frameMs_, 1) + " ms    GPU " + fixed(passes_.frameMilliseconds(), 1) + " ms");
    // The passes, most expensive first, with what lies outside them.
    std::vector<PassCost> passes = passes_.passes();
    double inPasses = 0.0;
    for (const PassCost& p : passes) inPasses += p.milliseconds;
    // Whatever the frame took beyond the measured passes, but not below zero, since the sum of the
    // passes can come out above the frame's own time.
    passes.push_back({"scene pass 1, meshes", std::max(0.0, passes_.frameMilliseconds() - inPasses)});
    std::stable_sort(passes.begin(), passes.end(),
                     [](const PassCost& a, const PassCost& b) { return a.milliseconds > b.milliseconds; });
    std::string row;
    int shown = 0;
    for (const PassCost& p : passes) {
        if (shown == 8) break;
        std::string item = p.label + " " + fixed(p.milliseconds, 1);
        // At most eight passes are listed, and a new line begins before the text would pass 64
        // characters.
        if (row.size() + item.size() > 64) {
            lines.push_back("  " + row);
            row.clear();
        }
        row += (row.empty() ? "" : "   ") + item;
        ++shown;
    }
    if (!row.empty()) lines.push_back("  " + row);
    // Long reports (a file list, the times) go on over more lines.
    for (const std::string& line :
         splitLines("last reload: " + (lastReload_.empty() ? std::string("none") : lastReload_), 72))
        lines.push_back(line);
    return lines;
}

std::string Studio::writeStill() {
    // The frame as drawn, without the panels: draw it again at the same beat.
    drawPicture(beat_);
    Picture p;
    p.width = displayWidth;
    p.height = displayHeight;
    std::vector<unsigned char> rows(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4u);
    glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const std::size_t stride = static_cast<std::size_t>(p.width) * 4u;
    p.rgba.resize(rows.size());
    for (int32_t y = 0; y < p.height; ++y) {
        // OpenGL's first row is the bottom one and the picture's is the top: in a picture 720
        // high, row 0 is taken from row 719.
        std::copy_n(&rows[static_cast<std::size_t>(p.height - 1 - y) * stride], stride,
                    &p.rgba[static_cast<std::size_t>(y) * stride]);
        // Alpha is every fourth byte from the third on. It is set to opaque, since what the
        // drawing left there says nothing about the picture.
        for (std::size_t x = 3; x < stride; x += 4) p.rgba[static_cast<std::size_t>(y) * stride + x] = 255;
    }
    const std::string path = numberedPath("frame-" + beatText(beat_), ".png");
    std::string error;
    if (!writePngFile(path, p.width, p.height, p.rgba.data(), &error)) {
        notice("still: " + error);
        return "";
    }
    notice("still: " + path + ", " + std::to_string(p.width) + "x" + std::to_string(p.height));
    return path;
}

bool Studio::busy() const { return job_ != nullptr; }

std::string Studio::jobLine() const {
    if (!job_) return "";
    // Multiplied before dividing, as whole numbers would otherwise give 0 until the end: 45 of 120
    // steps are 37 percent.
    const int percent = job_->steps > 0 ? job_->step * 100 / job_->steps : 0;
    if (job_->kind == Job::Video)
        return "video " + job_->path + ": frame " + std::to_string(job_->step) + " of " +
               std::to_string(job_->steps) + " (" + std::to_string(percent) + "%), " +
               fixed(now() - job_->started, 1) + " s    Escape cancels";
    return "probes: " + std::to_string(job_->probe) + " of " + std::to_string(ProbeCount) + " captured (" +
           std::to_string(percent) + "%), " + fixed(now() - job_->started, 1) + " s    Escape cancels";
}

// Checks everything and opens the encoder, then leaves the frames to stepVideo. Returns the path
// of the video begun, or an empty string when none was.
std::string Studio::writeLoopVideo() {
    if (job_) return "";
    BeatWindow range = loop_;
    if (!looping_) {
        int32_t index = -1;
        const BeatWindow* w = effectWindowAt(beat_, &index);
        const BeatWindow own = w != nullptr ? effectLoop(*w) : BeatWindow{};
        range = loopWindow(markIn_, markOut_, w != nullptr ? &own : nullptr);
    }
    if (!(range.end > range.start)) {
        notice("video: no loop range (L, or [ and ])");
        return "";
    }
    if (!programOnPath("ffmpeg")) {
        notice("video: needs ffmpeg on PATH (Debian package ffmpeg)");
        return "";
    }
    auto job = std::make_unique<Job>();
    job->kind = Job::Video;
    job->path = numberedPath("video-" + beatText(range.start) + "-" + beatText(range.end), ".mp4");
    job->range = range;
    job->beatsPerFrame = BeatsPerSecond / VideoFps;
    // Rounded up so that the range is covered; the small subtraction keeps a rounding error from
    // adding a frame. At 2 beats a second, 8 beats are 120 frames even if the division gives a
    // hair more.
    job->steps = static_cast<int>(std::ceil((range.end - range.start) / job->beatsPerFrame - 1e-6));
    // Sides are made even by dropping one column or row: 1281 becomes 1280.
    job->width = displayWidth - displayWidth % 2;
    job->height = displayHeight - displayHeight % 2;
    std::string error;
    if (!job->encoder.open(job->path, job->width, job->height, VideoFps, "music.ogg", range.start / BeatsPerSecond,
                           job->steps / static_cast<double>(VideoFps), &error)) {
        notice("video: " + error);
        return "";
    }
    std::fprintf(stderr, "quorvane-studio: video %s: %d frames...\n", job->path.c_str(), job->steps);
    job->rows.resize(static_cast<std::size_t>(job->width) * static_cast<std::size_t>(job->height) * 4u);
    job->picture.resize(job->rows.size());
    // The video shows the timeline's camera, also while flying.
    job->hook = parametersEvaluatedHook;
    // The flight cannot be switched on or off until the hook is put back, because key takes
    // nothing but Escape and the steering keys during a job.
    parametersEvaluatedHook = nullptr;
    // The feedback and the particles come into the first frame settled.
    for (float b = std::max(0.0f, range.start - HistoryBeats); b < range.start; b += HistoryStep) drawPicture(b);
    job->started = now();
    // Set last, so that a start that failed above leaves no job behind.
    job_ = std::move(job);
    return job_->path;
}

void Studio::stepVideo() {
    Job& job = *job_;
    std::string error;
    const std::size_t stride = static_cast<std::size_t>(job.width) * 4u;
    // Draws as many frames as fit into the slice, but at least one, so slow pictures still get on
    // while the window stays responsive.
    const double sliceEnd = now() + JobSliceSeconds;
    bool ok = true;
    do {
        // The beat comes from the frame's number, not from the clock, so the video runs evenly
        // however long a frame takes to draw.
        drawPicture(static_cast<float>(job.range.start + job.step * job.beatsPerFrame));
        glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Reading starts at the bottom. If the window's height is odd, the offset of 1 drops its
        // lowest row.
        glReadPixels(0, displayHeight - job.height, job.width, job.height, GL_RGBA, GL_UNSIGNED_BYTE, job.rows.data());
        for (int32_t y = 0; y < job.height; ++y)
            std::copy_n(&job.rows[static_cast<std::size_t>(job.height - 1 - y) * stride], stride,
                        &job.picture[static_cast<std::size_t>(y) * stride]);
        ok = job.encoder.write(job.picture.data(), &error);
        ++job.step;
    } while (ok && job.step < job.steps && now() < sliceEnd);
    if (ok && job.step < job.steps) return;
    // The encoder is closed only after frames that all went through; a failed write keeps its own
    // error text.
    ok = ok && job.encoder.close(&error);
    const double seconds = now() - job.started;
    parametersEvaluatedHook = job.hook;
    // job refers to what reset destroys, so the values for the message are copied first.
    const std::string path = job.path;
    const BeatWindow range = job.range;
    const int frames = job.steps;
    job_.reset();
    seek(beat_);  // the clock ran on meanwhile; take up where the playhead was
    if (!ok) {
        notice("video: " + error);
        return;
    }
    notice("video: " + path + ", beats " + beatText(range.start) + " - " + beatText(range.end) + ", " +
           std::to_string(frames) + " frames in " + fixed(seconds, 1) + " s");
}

void Studio::recaptureProbes() {
    if (job_) return;
    auto job = std::make_unique<Job>();
    job->kind = Job::Probes;
    job->steps = ProbeCount * ProbePieces;
    job->savedBand = drawBandSeconds();
    job->started = now();
    // The picture stays on screen, held, while the probes are captured.
    drawPicture(beat_);
    holdPicture();
    job_ = std::move(job);
}

// Does one piece of the current probe, or, with all set, goes on until that probe is complete. The
// last piece, or a call with all set, ends the job and reports.
void Studio::stepProbes(bool all) {
    Job& job = *job_;
    setProgressStepHandler(nullptr);
    // Set for this step and put back after it, so that the drawing between the steps is not
    // affected.
    setDrawBandSeconds(ProbeDrawSeconds);
    do {
        EnvProbe& p = *getProbe(job.probe);
        switch (job.piece) {
            case 0:
                createProbeTextures(p);
                clearProbeLevels(0, p);
                captureProbe(p);
                break;
            case 1: prefilterProbe(p, 0.1f, false); break;
            case 2:
                // The second capture sees every level through the probe's
                // own views, as the first did.
                packProbe(p);
                captureProbe(p);
                break;
            case 3: prefilterProbe(p, 1.0f, false); break;
            case 4: prefilterProbe(p, 1.0f, true); break;
            default: packProbe(p); break;
        }
        ++job.step;
        // After six pieces the next probe begins at piece 0. Cancelled at piece 2, the loop does
        // pieces 2 to 5 and stops here; cancelled between two probes, it still captures the next
        // one whole.
        if (++job.piece == ProbePieces) {
            job.piece = 0;
            ++job.probe;
        }
    } while (all && job.piece != 0);
    setDrawBandSeconds(job.savedBand);
    glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
    if (job.probe < ProbeCount && !all) return;
    releaseCaptureTexture();
    const int captured = job.probe;
    const double seconds = now() - job.started;
    job_.reset();
    lastActiveEffect = nullptr;
    // Cancelling during the last probe finishes it and counts as complete too. Otherwise the stale
    // marks stay as they were.
    if (captured == ProbeCount) {
        timelineStalesProbes_ = shadersStaleProbes_ = false;
        // Later reloads are compared with the inputs these captures were drawn with.
        probeInputs_ = probeInputs();
        notice("probes: captured again in " + fixed(seconds * 1000.0, 0) + " ms");
    } else {
        notice("probes: cancelled after " + std::to_string(captured) + " of " + std::to_string(ProbeCount) +
               " (the others as they were)");
    }
    seek(beat_);
}

void Studio::cancelJob() {
    if (!job_) return;
    if (job_->kind == Job::Probes) {
        // stepProbes clears the job and gives the message itself, so there is nothing left to do
        // here.
        stepProbes(true);  // the probe under way is finished, so that it is whole
        return;
    }
    job_->encoder.abandon();
    parametersEvaluatedHook = job_->hook;
    // Copied for the message, since the job is destroyed on the next line.
    const int done = job_->step, frames = job_->steps;
    job_.reset();
    seek(beat_);
    notice("video: cancelled at frame " + std::to_string(done) + " of " + std::to_string(frames) +
           "; nothing written");
}

}  // namespace studio
