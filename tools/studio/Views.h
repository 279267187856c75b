// The studio's two views over the picture, drawn into pictures of their
// own (no GL here): the beat strip (a ruler of bars and beats, the music's
// sections and waveform, the effects, the loop, the marks, the bookmarks,
// the playhead) and the track panel (the tracks of every clip under the
// playhead, with their keys, and the curve of the one selected).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ContactSheet.h"
#include "Transport.h"

namespace studio {

// The stretch of beats the strip shows across its width.
struct StripView {
    float first = 0.0f;
    float beats = 64.0f;
    int32_t width = 0;
};

// Sixteen bars around the playhead, starting on a bar line, the playhead in
// the first quarter (the start of the show at the left edge).
StripView stripViewAt(float playhead, int32_t width);
float stripBeatAt(const StripView& view, int32_t x);
int32_t stripX(const StripView& view, float beat);
// A click seeks to the nearest beat; a drag scrubs on the 1/8 beat grid.
float snapToGrid(float beat, float grid);

struct StripBlock {
    float start = 0.0f;
    float end = 0.0f;
    std::string name;
};

struct StripContent {
    float playhead = 0.0f;
    bool looping = false;
    BeatWindow loop{};
    float markIn = -1.0f, markOut = -1.0f;
    std::vector<StripBlock> sections;
    std::vector<StripBlock> effects;
    std::vector<float> bookmarks;
    // The music's loudest sample (0 to 1) per 1/16 beat from beat 0.
    const std::vector<float>* peaks = nullptr;
};

inline constexpr int32_t StripHeight = 118;
inline constexpr float PeaksPerBeat = 16.0f;

Picture drawBeatStrip(const StripContent& content, const StripView& view, const LabelFont* font);

// The loudest sample of each 1/16 beat of interleaved 16-bit music.
std::vector<float> musicPeaks(const int16_t* pcm, int32_t channels, int32_t frames, double framesPerBeat);
// The same of a music file (Ogg Vorbis, decoded here whole, then let go):
// for music the player decodes as it plays, which keeps none of it. Empty
// when the file cannot be read or decoded.
std::vector<float> musicFilePeaks(const std::string& path, double framesPerBeat);

struct TrackRow {
    std::string param;
    std::string where;   // file:line of the track
    std::string value;   // the value now
    std::string interpolation;
    bool readHere = true;  // a program the current effect draws reads it
    float clipStart = 0.0f, clipEnd = 0.0f;
    std::vector<float> keys;  // clip-relative times
};

struct TrackCurve {
    BeatWindow range{};
    std::vector<std::vector<float>> components;  // samples across the range, one list per component
    float playhead = 0.0f;
};

// The panel: a title line, one row per track (those around the selected
// one when they do not all fit in maxHeight), the selected row's keys and
// its curve.
Picture drawTrackPanel(const std::string& title, const std::vector<TrackRow>& rows, int selected,
                       const TrackCurve& curve, float playhead, int32_t width, int32_t maxHeight,
                       const LabelFont* font);

// A camera path as seen on screen (window pixels, origin top-left): the
// line through the points that are in view, and a small frame at each key.
struct PathPoint {
    int32_t x = 0, y = 0;
    bool visible = false;
};
Picture drawPath(const std::vector<PathPoint>& path, const std::vector<PathPoint>& keys, int32_t width,
                 int32_t height);

// "296 (+8)": a key's absolute beat and its time in the clip.
std::string keyBeats(float clipStart, float keyTime);

}  // namespace studio
