// The music: decoded whole at start, streamed to the audio output by a
// thread of its own, and the clock of the whole demo.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "audio/Resample.h"
#include "platform/Platform.h"

inline constexpr int32_t BlockFrames = 4096;      // sample frames per queued block
inline constexpr int32_t MusicBlockCount = 8;     // blocks queued at any time
inline constexpr uint32_t MusicPollMilliseconds = 8;

// Interleaved 16-bit samples, owned for the whole run; null while music
// that is already stereo at 44100 Hz is decoded as it plays (loadMusic).
extern int16_t* musicPcm;
extern int32_t musicChannels;
extern int32_t musicFrames;     // frames per channel; negative when decoding failed
extern std::atomic<platform::AudioOutput*> musicDevice;  // null until the thread has opened it
extern platform::AudioBlock musicHeaders[MusicBlockCount];
extern int32_t nextMusicFrame;   // first frame of the block queued next
extern int32_t nextMusicHeader;  // the header refilled next
extern std::atomic<uint8_t> musicStopRequest;
extern platform::Thread* musicThreadHandle;

// Reads and decodes music.ogg from the working directory and starts the
// music thread. True when the thread was started; false when the file cannot
// be read or decoded, or holds fewer than neededFrames sample frames at
// 44100 Hz (musicLoadError() then says why). Music of any channel count and
// sample rate is made stereo at 44100 Hz first (audio/Resample.h) and held
// decoded; music that is stereo at 44100 Hz already is decoded through once
// here (so that bad sound and the length are known before anything plays)
// and then a block at a time by the music thread as it queues the block,
// reading the file as it goes.
bool loadMusic(int64_t neededFrames = 0);
// The same for any file.
bool loadMusicFile(const char* path, int64_t neededFrames = 0);
// Why the last loadMusic/loadMusicFile failed: one line naming the file and
// the reason ("music.ogg: no such file"). Empty when it did not fail.
const char* musicLoadError();

// What an Ogg Vorbis file holds, from its headers and its last page.
struct MusicInfo {
    int32_t channels = 0;
    int32_t sampleRate = 0;
    int64_t frames = 0;  // per channel; 0 when the length cannot be found
    double seconds() const { return sampleRate > 0 ? static_cast<double>(frames) / sampleRate : 0.0; }
};

// Reads the headers of an Ogg Vorbis file without decoding its sound. False,
// with reason set to a short description, when the file cannot be read or is
// not Ogg Vorbis music.
bool readMusicInfo(const char* path, MusicInfo* info, const char** reason);

// Decodes a whole Ogg Vorbis stream held in memory into interleaved 16-bit
// stereo samples at 44100 Hz (allocated with zeroAlloc; the caller owns
// them; *channels is 2). False, with reason set and nothing allocated, when
// the data is not Ogg Vorbis music, is cut off or holds no sound.
bool decodeMusic(const unsigned char* data, std::size_t size, int16_t** pcm, int32_t* channels, int32_t* frames,
                 const char** reason);
// Takes decoded music (allocated with zeroAlloc; owned from here on) and
// starts the music thread. Music shorter than eight blocks is padded with
// silence to eight blocks first.
bool startMusic(int16_t* pcm, int32_t channels, int32_t frames);

// The music thread's procedure.
int musicThread();

// Where the music thread gets its device; the system's first audio output
// unless replaced (the tests play into a fake).
using AudioOutputFactory = platform::AudioOutput* (*)();
void setAudioOutputFactory(AudioOutputFactory factory);

// Main thread: the frames played so far. False (and *frames untouched)
// when there is no open device.
bool readMusicPosition(uint32_t* frames);
// Main thread, once after loading: starts the paused device playing. Waits
// first (at most timeoutMs) for the thread to have queued its first blocks.
void restartMusic(uint32_t timeoutMs = 5000);
// Main thread: asks the music thread to go on playing from the given frame
// (clamped to the music), as soon as it next looks (within a few
// milliseconds). The device's position then counts from that frame; paused
// stays paused. False when there is no device or it cannot seek.
bool seekMusic(int32_t frame);
// True from seekMusic until the music thread has carried the seek out.
bool musicSeekPending();
// Main thread, at shutdown: asks the thread to stop and waits for it at
// most timeoutMs. True when it has ended (or never ran).
bool stopMusic(uint32_t timeoutMs);
// Main thread, after stopMusic: frees the decoded music, the thread's
// handle and the system's audio output (an output from a replaced factory
// stays its owner's), back to the state before loadMusic. Does nothing and
// returns false while the music thread still runs.
bool releaseMusic();
