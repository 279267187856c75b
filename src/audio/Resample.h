// Music of any channel count and sample rate made into what the device
// plays: interleaved 16-bit stereo at 44100 Hz.
#pragma once

#include <cstdint>

inline constexpr int32_t MusicSampleRate = 44100;  // the device's rate, whatever the file's

// Mixes interleaved 16-bit samples of any channel count down (or up) to
// stereo: mono goes to both sides; the Vorbis layouts of 3 to 8 channels are
// mixed with the usual weights (centre and surrounds at -3 dB, the LFE left
// out), scaled so that no sum can clip; more than 8 channels are averaged
// into both sides. Returns frames * 2 samples allocated with zeroAlloc.
int16_t* mixToStereo(const int16_t* samples, int32_t channels, int64_t frames);

// Resamples interleaved 16-bit stereo from rate to 44100 Hz. Returns the
// samples (allocated with zeroAlloc) and their frame count in *outFrames;
// null when it failed, with reason set. On Linux this is the system's SoX
// resampler (libsoxr); where that is not available (the Windows build) a
// windowed-sinc resampler of our own.
int16_t* resampleStereo(const int16_t* samples, int64_t frames, int32_t rate, int64_t* outFrames,
                        const char** reason);

// The windowed-sinc resampler, on every platform (the tests hold it to the
// system's).
int16_t* resampleStereoSinc(const int16_t* samples, int64_t frames, int32_t rate, int64_t* outFrames);

// Frames the music has at 44100 Hz: frames * 44100 / rate, rounded to the
// nearest frame.
int64_t framesAtDeviceRate(int64_t frames, int32_t rate);
