// The studio session: the show loaded as the demo loads it, then played
// under a transport (pause, seek, loop, speed) with the music following,
// while the timeline sources and the shaders are watched and swapped in
// when they change. Errors never stop it: the last good timeline and
// programs stay and the errors are shown until fixed.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CompileAhead.h"
#include "FileWatch.h"
#include "FlyCamera.h"
#include "KeyWriter.h"
#include "PassTimer.h"
#include "ShaderSources.h"
#include "TextPanel.h"
#include "TimelineReload.h"
#include "Transport.h"
#include "Views.h"

namespace studio {

struct StudioOptions {
    std::string sourceRoot;  // the project folder: shaders/, src/content/timeline/, tools/assets/music/
    float beat = 0.0f;
    bool paused = false;
    bool music = true;        // false: a silent clock of its own
    bool syncSources = true;  // take edits made before the start in at once
    double pollSeconds = 0.05;
    // A timeline that does not compile is reported once its files have
    // been quiet this long (an editor may write a file in pieces).
    double errorQuietSeconds = 0.3;
    // How long a confirmation (a key written, an undo, a capture) stays on
    // screen without the HUD.
    double noticeSeconds = 6.0;
    // A second context for compiling scene programs ahead (none: the frame
    // compiles them itself).
    SharedContextCalls sharedContext;
    // Hides the pointer and reports moves only (true) or gives it back; null
    // where there is no window.
    bool (*captureMouse)(bool capture) = nullptr;
};

struct Section {
    float start = 0.0f;
    float end = 0.0f;
    std::string name;
};

// "0 64 intro" lines; # comments. Empty when the file cannot be read.
std::vector<Section> readSections(const std::string& path);

class Studio {
public:
    // After the loading sequence (and with the music started, paused, when
    // options.music): takes the sources in and places the playhead.
    void start(const StudioOptions& options);
    Studio();
    ~Studio();
    // Ends the worker context (before the window and its context go).
    void close();
    // Second builds of scene programs compiled ahead on the worker so far.
    int32_t compiledAhead() const { return ahead_.compiled(); }

    // A key went down or up (virtual key codes); repeat: the system's
    // repeat of a key held down.
    void key(int32_t key, bool down, bool repeat = false);
    // The mouse moved (window pixels, origin top-left; dx, dy since the last
    // move), a button went down or up, the wheel turned.
    void mouseMove(int32_t x, int32_t y, int32_t dx, int32_t dy);
    void mouseButton(int32_t button, bool down, int32_t x, int32_t y);
    void mouseWheel(int32_t steps);

    // The camera flown instead of the timeline's (C).
    bool flying() const { return flying_; }
    void setFlying(bool on);
    FlyCamera& flyCamera() { return fly_; }
    // K: writes the flown camera as a key at the playhead into the camera
    // tracks of the effect under it. The confirmation (or why not) is in
    // lastReload(); true when written.
    bool keyCameraHere();
    // Ctrl+Z: puts back the timeline file the studio last wrote.
    bool undoLastWrite();

    // One frame: reloads what changed (at most every pollSeconds), moves the
    // clock, draws the picture into screenFramebuffer and, over it, the
    // error list and the heads-up display. Does not swap.
    void frame();

    // Looks at the sources now (whatever the poll interval).
    void reloadChanged();

    bool quitRequested() const { return quit_; }
    // Paused with nothing changed since the picture settled: frames show the
    // picture they hold instead of drawing it again.
    bool holding() const;
    float beat() const { return beat_; }
    bool paused() const { return paused_; }
    float speed() const { return speed_; }
    bool looping() const { return looping_; }
    BeatWindow loop() const { return loop_; }
    // Every current error, one per line; empty when all is well.
    std::string errors() const;
    // The rows of the track panel for the playhead now.
    std::vector<TrackRow> trackRows() const;
    const std::vector<float>& bookmarks() const { return bookmarks_; }
    // B: a bookmark at the playhead's beat, or none there if one was.
    void toggleBookmark();
    // Every current warning of the timeline, paths from the project folder.
    const std::vector<std::string>& warnings() const { return warnings_; }
    const std::string& lastReload() const { return lastReload_; }
    double lastTimelineReloadMs() const { return timelineMs_; }
    double lastShaderReloadMs() const { return shaderMs_; }
    // The first frame after a shader reload, which includes the driver's
    // own compiling of the new programs (many drivers compile at first use).
    double lastShaderFirstFrameMs() const { return shaderFirstFrameMs_; }
    // From the newest saved file of the last reload that took to the end of
    // the first frame drawn with it: what the person who saved waited.
    double lastSaveToScreenMs() const { return saveToScreenMs_; }
    // The text lines of the heads-up display for the current state.
    std::vector<std::string> hudLines() const;

    // Moves the playhead (and the music) to the beat.
    void seek(float beat);
    void setPaused(bool paused);
    void setSpeed(float speed);
    void toggleLoop();
    void setHud(bool on) { hud_ = on; }
    void setErrorQuietSeconds(double seconds) {
        options_.errorQuietSeconds = seconds;
        retryAt_ = 0.0;  // what waited for the quiet is looked at again
    }

    // Captures of the current frame and of the loop range (into the working
    // folder); the written path, or "" with the reason in lastReload().
    std::string writeStill();
    // V and P start jobs that go on a step per frame (Escape cancels).
    std::string writeLoopVideo();
    void recaptureProbes();
    bool busy() const;
    // An edit since the probes were captured changed what they see.
    bool probesStale() const { return timelineStalesProbes_ || shadersStaleProbes_; }

private:
    void readTimelineNames();
    bool reloadTimeline();
    void reloadShaders(const std::set<std::string>& changed);
    void report(const std::string& line);
    // A report that also shows on screen for a while without the HUD.
    void notice(const std::string& line);
    std::string relative(std::string text) const;
    void reportErrors();
    float showEnd() const;
    std::vector<float> effectStarts() const;
    const BeatWindow* effectWindowAt(float beat, int32_t* index) const;
    BeatWindow effectLoop(const BeatWindow& w) const;
    void drawPicture(float beat);
    void pictureChanged();
    void holdPicture();
    void showHeldPicture();
    void drawPanels();
    StripContent stripContent() const;
    void drawCameraPath();
    TrackCurve selectedCurve(const std::vector<TrackRow>& rows) const;
    bool stripHolds(int32_t x, int32_t y) const;
    void readBookmarks();
    std::string bookmarksPath() const;
    struct Job;
    void stepVideo();
    void stepProbes(bool all);
    void cancelJob();
    std::string jobLine() const;
    void flyFrame(double seconds);
    std::vector<std::string> flyLines() const;
    void updateClock();
    void restartMusicAt(float beat);
    double now() const;

    StudioOptions options_;
    std::string timelineDir_;
    std::vector<std::string> timelineFiles_;
    std::vector<std::string> effectNames_;
    std::vector<BeatWindow> effectWindows_;
    std::vector<Section> sections_;
    ShaderLibrary shaders_;
    FileWatch timelineWatch_;
    FileWatch shaderWatch_;
    TextPanel panel_;
    PassTimer passes_;
    CompileAhead ahead_;

    float beat_ = 0.0f;
    bool paused_ = false;
    float speed_ = 1.0f;
    bool looping_ = false;
    BeatWindow loop_{};
    float markIn_ = -1.0f;
    float markOut_ = -1.0f;
    bool shift_ = false;
    bool control_ = false;

    // The flown camera: keys held (W S A D Q E Z X R F), the mouse looking.
    bool flying_ = false;
    FlyCamera fly_;
    bool held_[10] = {};
    bool looking_ = false;
    bool captured_ = false;
    double lastFlyTime_ = -1.0;
    EditHistory history_;
    std::unique_ptr<Job> job_;
    // What the probes see differs from their capture: the parameters at
    // their beats (compared at each reload), the scene programs (kept until
    // the next capture).
    bool timelineStalesProbes_ = false;
    bool shadersStaleProbes_ = false;
    // The views: the beat strip (G) and the track panel (T).
    bool strip_ = false;
    bool card_ = false;  // the key card (F1, ?)
    bool tracks_ = false;
    int selectedRow_ = 0;
    bool scrubbing_ = false;
    StripView scrubView_;  // the strip under a drag, held still
    std::vector<float> peaks_;
    std::future<std::vector<float>> filePeaks_;  // read from music.ogg on a worker, once
    bool filePeaksTaken_ = false;
    std::vector<float> bookmarks_;
    std::vector<ClipPlace> clipPlaces_;
    std::vector<float> probeInputs_;
    std::vector<float> probeInputs() const;
    double noticeUntil_ = 0.0;
    std::string notice_;
    bool hud_ = false;
    bool quit_ = false;

    // Free clock: beat anchorBeat_ at anchorTime_ (seconds), moving at
    // speed_ while not paused. The music clock takes over at 1x once the
    // music plays from the right place.
    bool musicAvailable_ = false;
    bool musicFollows_ = false;
    float anchorBeat_ = 0.0f;
    double anchorTime_ = 0.0;
    double lastPoll_ = -1.0;
    double lastFrameTime_ = -1.0;
    double frameMs_ = 0.0;

    // A paused picture is drawn a few more times after anything changed
    // (feedback and particles settle), then held: a copy of the window.
    int32_t settleFrames_ = 0;
    bool holding_ = false;
    uint32_t heldTexture_ = 0;
    int32_t heldWidth_ = 0;
    int32_t heldHeight_ = 0;

    std::string timelineError_;
    std::vector<std::string> warnings_;
    std::map<std::string, std::string> loadedTexts_;  // the timeline files as last taken
    bool retryTimeline_ = false;
    double retryAt_ = 0.0;
    double lastTimelineChange_ = -1.0e9;
    std::string shownErrors_;
    std::string lastReload_;
    double timelineMs_ = 0.0;
    double shaderMs_ = 0.0;
    double shaderFirstFrameMs_ = 0.0;
    bool timeNextFrame_ = false;
    std::filesystem::file_time_type savedAt_{};
    bool timeSinceSave_ = false;
    double saveToScreenMs_ = 0.0;
};

}  // namespace studio
