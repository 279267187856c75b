/*
 * Works out playhead positions in beats, with no state of its own: each function takes the current
 * values and returns the new one. advance moves the playhead by time and wrapIntoLoop brings the
 * result back into a window, which loopWindow picks from the marks or an effect.
 */
#include "Transport.h"

#include <algorithm>
#include <cmath>

namespace studio {

float stepGrid(float beat, float unit, int direction) {
    if (direction > 0) return (std::floor(beat / unit) + 1.0f) * unit;
    // With a unit of 4, beat 8.3 goes back to 4 but beat 8.6 to 8. Half a unit caps the grace for
    // fine grids.
    const float line = std::floor((beat - std::min(BackGrace, unit * 0.5f)) / unit) * unit;
    return std::max(0.0f, line);
}

float nextEffectStart(const std::vector<float>& starts, float beat) {
    float best = beat;
    bool found = false;
    for (float s : starts) {
        if (s > beat && (!found || s < best)) {
            best = s;
            found = true;
        }
    }
    return best;
}

float previousEffectStart(const std::vector<float>& starts, float beat) {
    float best = 0.0f;
    for (float s : starts)
        if (s <= beat - BackGrace && s > best) best = s;
    return best;
}

float stepSpeed(float speed, int direction) {
    if (direction > 0) {
        for (float s : Speeds)
            if (s > speed + 1e-4f) return s;
        return Speeds[std::size(Speeds) - 1];
    }
    for (std::size_t i = std::size(Speeds); i-- > 0;)
        if (Speeds[i] < speed - 1e-4f) return Speeds[i];
    return Speeds[0];
}

float wrapIntoLoop(float beat, BeatWindow loop) {
    const float length = loop.end - loop.start;
    if (!(length > 0.0f) || (beat >= loop.start && beat < loop.end)) return beat;
    float offset = std::fmod(beat - loop.start, length);
    // fmod keeps the sign: in a loop from 8 to 12, beat 7 gives -1, then 3, and lands on 11.
    if (offset < 0.0f) offset += length;
    const float wrapped = loop.start + offset;
    // Rounding in the sum can reach the exclusive end.
    return wrapped < loop.end ? wrapped : loop.start;
}

float advance(float beat, double elapsedSeconds, float speed) {
    return static_cast<float>(static_cast<double>(beat) + elapsedSeconds * BeatsPerSecond * speed);
}

BeatWindow loopWindow(float markIn, float markOut, const BeatWindow* effect) {
    if (markIn >= 0.0f && markOut >= 0.0f && markIn != markOut)
        return {std::min(markIn, markOut), std::max(markIn, markOut)};
    if (effect != nullptr) return *effect;
    return {};
}

BeatWindow ownWindow(BeatWindow effect, const std::vector<float>& starts) {
    for (const float s : starts)
        if (s > effect.start && s < effect.end) effect.end = s;
    return effect;
}

}  // namespace studio
