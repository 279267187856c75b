#include "audio/Resample.h"

#include <cmath>
#include <cstddef>

#include "common/Memory.h"

namespace {

int16_t clampSample(double value) {
    const double rounded = std::nearbyint(value);
    return static_cast<int16_t>(rounded > 32767.0 ? 32767.0 : rounded < -32768.0 ? -32768.0 : rounded);
}

// The weights of each channel on the left and the right for the Vorbis
// layouts (channel order as the Vorbis format fixes it).
struct Weights {
    float left;
    float right;
};
constexpr float C = 0.70710678f;  // -3 dB
const Weights Layout3[] = {{1, 0}, {C, C}, {0, 1}};                                      // L C R
const Weights Layout4[] = {{1, 0}, {0, 1}, {C, 0}, {0, C}};                              // FL FR RL RR
const Weights Layout5[] = {{1, 0}, {C, C}, {0, 1}, {C, 0}, {0, C}};                      // FL C FR RL RR
const Weights Layout6[] = {{1, 0}, {C, C}, {0, 1}, {C, 0}, {0, C}, {0, 0}};              // + LFE
const Weights Layout7[] = {{1, 0}, {C, C}, {0, 1}, {C, 0}, {0, C}, {0.5f, 0.5f}, {0, 0}};  // FL C FR SL SR RC LFE
const Weights Layout8[] = {{1, 0}, {C, C}, {0, 1}, {C, 0}, {0, C}, {C, 0}, {0, C}, {0, 0}};  // FL C FR SL SR RL RR LFE

const Weights* layoutOf(int32_t channels) {
    switch (channels) {
        case 3: return Layout3;
        case 4: return Layout4;
        case 5: return Layout5;
        case 6: return Layout6;
        case 7: return Layout7;
        case 8: return Layout8;
        default: return nullptr;
    }
}

}  // namespace

int64_t framesAtDeviceRate(int64_t frames, int32_t rate) {
    return rate == MusicSampleRate ? frames
                                   : static_cast<int64_t>(std::llround(static_cast<double>(frames) * MusicSampleRate /
                                                                       static_cast<double>(rate)));
}

int16_t* mixToStereo(const int16_t* samples, int32_t channels, int64_t frames) {
    const auto count = static_cast<std::size_t>(frames);
    auto* out = static_cast<int16_t*>(zeroAlloc(count * 2 * sizeof(int16_t)));
    if (channels == 1) {
        for (std::size_t i = 0; i < count; ++i) out[2 * i] = out[2 * i + 1] = samples[i];
        return out;
    }
    if (channels == 2) {
        for (std::size_t i = 0; i < count * 2; ++i) out[i] = samples[i];
        return out;
    }
    const Weights* layout = layoutOf(channels);
    // Each side is scaled by the sum of its weights, so a full-scale signal
    // on every channel stays within range.
    double leftSum = 0.0, rightSum = 0.0;
    for (int32_t c = 0; c < channels; ++c) {
        leftSum += layout ? layout[c].left : 1.0;
        rightSum += layout ? layout[c].right : 1.0;
    }
    const std::size_t stride = static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < count; ++i) {
        const int16_t* frame = samples + i * stride;
        double left = 0.0, right = 0.0;
        for (int32_t c = 0; c < channels; ++c) {
            left += frame[c] * static_cast<double>(layout ? layout[c].left : 1.0f);
            right += frame[c] * static_cast<double>(layout ? layout[c].right : 1.0f);
        }
        out[2 * i] = clampSample(left / leftSum);
        out[2 * i + 1] = clampSample(right / rightSum);
    }
    return out;
}
