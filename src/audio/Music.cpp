#include "audio/Music.h"

#include <cstdlib>
#include <cstring>

#include "common/Memory.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

int16_t* musicPcm = nullptr;
int32_t musicChannels = 0;
int32_t musicFrames = 0;
std::atomic<platform::AudioOutput*> musicDevice{nullptr};
platform::AudioBlock musicHeaders[MusicBlockCount];
int32_t nextMusicFrame = 0;
int32_t nextMusicHeader = 0;
std::atomic<uint8_t> musicStopRequest{0};
platform::Thread* musicThreadHandle = nullptr;

namespace {

AudioOutputFactory gAudioOutputFactory = &platform::createAudioOutput;
// Set once the first blocks are queued and the device is paused: from then
// on the main thread may restart it.
std::atomic<bool> gMusicQueued{false};

constexpr int32_t InitialFrames = BlockFrames * MusicBlockCount;

void fillHeader(platform::AudioBlock& header, int32_t frames) {
    header.data = musicPcm + static_cast<std::size_t>(nextMusicFrame) * static_cast<std::size_t>(musicChannels);
    header.bytes = static_cast<uint32_t>(frames) * static_cast<uint32_t>(musicChannels) * 2u;
}

// A block has played: queue the next one in the header it used (blocks
// finish in queue order, so that is always the oldest header).
void refill(platform::AudioOutput* device) {
    if (nextMusicFrame >= musicFrames - 1) return;  // the end is already queued
    platform::AudioBlock& header = musicHeaders[nextMusicHeader];
    if (nextMusicFrame + BlockFrames < musicFrames) {
        fillHeader(header, BlockFrames);
        nextMusicFrame += BlockFrames;
    } else {
        fillHeader(header, musicFrames - nextMusicFrame);
        nextMusicFrame = musicFrames;
    }
    device->prepare(&header);
    device->write(&header);
    nextMusicHeader = (nextMusicHeader + 1) % MusicBlockCount;
}

}  // namespace

void setAudioOutputFactory(AudioOutputFactory factory) { gAudioOutputFactory = factory; }

bool loadMusic() { return loadMusicFile("music.ogg"); }

bool loadMusicFile(const char* path) {
    std::size_t size = 0;
    unsigned char* file = readWholeFile(path, &size);  // kept for the whole run
    if (!file) return false;
    int channels = 0;
    int sampleRate = 0;  // the device plays at its own rate
    short* samples = nullptr;
    const int frames = stb_vorbis_decode_memory(file, static_cast<int>(size), &channels, &sampleRate, &samples);
    if (frames < 0 || channels <= 0 || !samples) {
        musicFrames = frames < 0 ? frames : -1;
        return false;
    }
    // Into a zero-filled block of our own; the decoder's buffer is malloc'ed.
    auto* pcm = static_cast<int16_t*>(
        zeroAlloc(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels) * sizeof(int16_t)));
    std::memcpy(pcm, samples, static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels) * sizeof(int16_t));
    std::free(samples);
    return startMusic(pcm, channels, frames);
}

bool startMusic(int16_t* pcm, int32_t channels, int32_t frames) {
    musicChannels = channels;
    musicFrames = frames;
    musicPcm = pcm;
    if (frames < 0 || channels <= 0 || !pcm) return false;
    if (frames < InitialFrames) {
        // The first eight blocks are queued whole: pad short music with
        // silence rather than read past its end.
        const auto bytes = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels) * sizeof(int16_t);
        auto* padded = static_cast<int16_t*>(
            zeroAlloc(static_cast<std::size_t>(InitialFrames) * static_cast<std::size_t>(channels) * sizeof(int16_t)));
        std::memcpy(padded, pcm, bytes);
        zeroFree(pcm);
        musicPcm = padded;
    }
    gMusicQueued = false;
    musicThreadHandle = platform::startThread(&musicThread);
    return true;
}

int musicThread() {
    platform::AudioOutput* device = gAudioOutputFactory();
    if (!device || !device->open(musicChannels, MusicSampleRate)) return 0;
    musicDevice = device;
    device->reset();

    nextMusicFrame = 0;
    nextMusicHeader = 0;
    for (platform::AudioBlock& header : musicHeaders) {
        fillHeader(header, BlockFrames);
        device->prepare(&header);
        device->write(&header);
        nextMusicFrame += BlockFrames;
    }
    nextMusicHeader = 0;
    device->pause();
    gMusicQueued = true;

    bool closed = false;
    while (!closed) {
        if (musicStopRequest) {
            device->reset();  // every queued block comes back as done
            device->close();
            musicStopRequest = 0;
        }
        if (!device->waitNotice(MusicPollMilliseconds)) continue;
        platform::AudioNotice notice;
        while (device->takeNotice(&notice)) {
            switch (notice) {
                case platform::AudioNotice::Open:
                    break;
                case platform::AudioNotice::Close:
                    closed = true;
                    break;
                case platform::AudioNotice::Done:
                    refill(device);
                    break;
            }
        }
    }
    return 0;
}

bool readMusicPosition(uint32_t* frames) {
    platform::AudioOutput* device = musicDevice;
    return device && device->position(frames);
}

void restartMusic(uint32_t timeoutMs) {
    // The loading sequence normally gives the thread all the time it needs;
    // on a very slow start wait for it rather than restart before the pause.
    for (uint32_t waited = 0; !gMusicQueued && waited < timeoutMs; ++waited) {
        if (platform::waitThread(musicThreadHandle, 1)) return;  // no thread, or it gave up
    }
    if (!gMusicQueued) return;
    if (platform::AudioOutput* device = musicDevice) device->restart();
}

bool stopMusic(uint32_t timeoutMs) {
    if (!musicThreadHandle) return true;
    musicStopRequest = 1;
    return platform::waitThread(musicThreadHandle, timeoutMs);
}
