// The studio's transport: where the playhead goes on a key, how it loops,
// how fast it runs. Plain functions of beats and seconds, kept apart from
// the music device and the window so they can be checked on their own.
#pragma once

#include <vector>

namespace studio {

inline constexpr float BeatsPerBar = 4.0f;
inline constexpr double BeatsPerSecond = 145.0 / 60.0;
// A step back lands on the grid line before the playhead unless the
// playhead is less than this far past a line: repeated presses while
// playing then keep going back instead of catching the same line again.
inline constexpr float BackGrace = 0.5f;

// Playback speeds offered by + and -, slowest first; 1 is the music's own.
inline constexpr float Speeds[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f};

struct BeatWindow {
    float start = 0.0f;
    float end = 0.0f;  // exclusive
};

// One step of size unit (a bar, a beat) forward (direction > 0) or back;
// never below 0.
float stepGrid(float beat, float unit, int direction);

// The start of the next effect after the playhead, or the playhead itself
// when none starts later. starts need not be sorted.
float nextEffectStart(const std::vector<float>& starts, float beat);
// The start of the effect the playhead is in (or the one before when the
// playhead is within BackGrace of that start); 0 when none starts earlier.
float previousEffectStart(const std::vector<float>& starts, float beat);

// The next speed up (direction > 0) or down from the table; the ends hold.
float stepSpeed(float speed, int direction);

// Inside a loop the playhead stays in [start, end): a beat past the end (or
// before the start) comes back in, as far from the start as it was past it
// modulo the loop's length. An empty loop leaves the beat alone.
float wrapIntoLoop(float beat, BeatWindow loop);

// The beat after elapsedSeconds at the given speed.
float advance(float beat, double elapsedSeconds, float speed);

// The window a loop takes from the marks: both marks set and apart give
// [min, max); otherwise the effect window holding the beat (empty when
// none holds it).
BeatWindow loopWindow(float markIn, float markOut, const BeatWindow* effect);

// An effect's own window: it ends where the next effect starts when that
// is inside it (the two overlap there while the next one takes over).
BeatWindow ownWindow(BeatWindow effect, const std::vector<float>& starts);

}  // namespace studio
