// Resampling with the SoX resampler library (Debian's libsoxr), at its high
// quality and without dither, so that the same file always plays the same.
#include <soxr.h>

#include <cstddef>

#include "audio/Resample.h"
#include "common/Memory.h"

int16_t* resampleStereo(const int16_t* samples, int64_t frames, int32_t rate, int64_t* outFrames,
                        const char** reason) {
    const int64_t expected = framesAtDeviceRate(frames, rate);
    // Room for the resampler's rounding of the length.
    const auto room = static_cast<std::size_t>(expected) + 64;
    auto* out = static_cast<int16_t*>(zeroAlloc(room * 2 * sizeof(int16_t)));
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    soxr_io_spec_t plain = io;
    plain.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    std::size_t used = 0, made = 0;
    const soxr_error_t error = soxr_oneshot(static_cast<double>(rate), MusicSampleRate, 2, samples,
                                            static_cast<std::size_t>(frames), &used, out, room, &made, &plain,
                                            &quality, nullptr);
    if (error) {
        zeroFree(out);
        *reason = "cannot be resampled to 44100 Hz";
        return nullptr;
    }
    *outFrames = static_cast<int64_t>(made);
    return out;
}
