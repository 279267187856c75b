#include "audio/Music.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "audio/Resample.h"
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

char gMusicError[512] = "";

// Our own reason beside the decoder's.
constexpr int DamagedComments = -1;

// The decoder's reasons for not opening a stream, in words.
const char* vorbisProblem(int error) {
    switch (error) {
        case DamagedComments:
            return "has a damaged comment header";
        case VORBIS_outofmem:
            return "out of memory while decoding";
        case VORBIS_feature_not_supported:
            return "uses a Vorbis feature the decoder does not support";
        case VORBIS_too_many_channels:
            return "has more channels than the decoder supports";
        case VORBIS_unexpected_eof:
        case VORBIS_need_more_data:
            return "ends before its headers are complete (truncated?)";
        case VORBIS_invalid_setup:
        case VORBIS_invalid_stream:
            return "has damaged or incomplete headers (truncated?)";
        case VORBIS_missing_capture_pattern:
        case VORBIS_invalid_first_page:
        case VORBIS_invalid_stream_structure_version:
            return "is not an Ogg stream";
        case VORBIS_ogg_skeleton_not_supported:
            return "is an Ogg stream with a skeleton, which the decoder does not support";
        default:
            return "is not Ogg Vorbis music or is damaged";
    }
}

// The second packet of the first Ogg stream in data (the Vorbis comment
// header), assembled from its pages' segments. False when the data ends
// before the packet does.
bool secondPacket(const unsigned char* data, std::size_t size, std::string& packet) {
    std::size_t at = 0;
    int packetIndex = 0;
    bool first = true;
    uint32_t serial = 0;
    while (at + 27 <= size && std::memcmp(data + at, "OggS", 4) == 0) {
        uint32_t pageSerial = 0;
        std::memcpy(&pageSerial, data + at + 14, 4);
        const std::size_t segments = data[at + 26];
        if (at + 27 + segments > size) return false;
        const unsigned char* table = data + at + 27;
        std::size_t body = at + 27 + segments;
        if (first) serial = pageSerial;
        first = false;
        for (std::size_t k = 0; k < segments; ++k) {
            const std::size_t length = table[k];
            if (body + length > size) return false;
            if (pageSerial == serial && packetIndex == 1) packet.append(reinterpret_cast<const char*>(data + body), length);
            body += length;
            if (pageSerial == serial && length < 255) {
                if (packetIndex == 1) return true;
                ++packetIndex;
            }
        }
        at = body;
    }
    return false;
}

// The decoder trusts the lengths in the comment header and breaks on ones
// that do not fit (sizes that turn negative, pointers freed that were never
// set). True when every length lies within the packet; data that is not Ogg
// at all is left to the decoder, which says so.
bool commentHeaderFits(const unsigned char* data, std::size_t size) {
    std::string packet;
    if (!secondPacket(data, size, packet)) return size < 4 || std::memcmp(data, "OggS", 4) != 0;
    std::size_t at = 7;  // packet type 3 and "vorbis"
    auto read32 = [&](uint32_t* value) {
        if (at + 4 > packet.size()) return false;
        std::memcpy(value, packet.data() + at, 4);
        at += 4;
        return true;
    };
    uint32_t length = 0;
    if (packet.size() < 7 || !read32(&length) || length > packet.size() - at) return false;
    at += length;
    uint32_t count = 0;
    if (!read32(&count) || count > (packet.size() - at) / 4) return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!read32(&length) || length > packet.size() - at) return false;
        at += length;
    }
    return true;
}

// What the first packet of an Ogg stream says its codec is: Vorbis music
// opens with "\x01vorbis"; other codecs in the same container say theirs.
const char* otherCodec(const unsigned char* packet, std::size_t length) {
    struct Codec {
        const char* magic;
        std::size_t length;
        const char* problem;
    };
    static const Codec codecs[] = {
        {"\x7f" "FLAC", 5, "is Ogg FLAC, not Ogg Vorbis"},
        {"OpusHead", 8, "is Ogg Opus, not Ogg Vorbis"},
        {"Speex   ", 8, "is Ogg Speex, not Ogg Vorbis"},
        {"\x80theora", 7, "is Ogg Theora (video), not Ogg Vorbis"},
        {"fLaC", 4, "is Ogg FLAC, not Ogg Vorbis"},
    };
    for (const Codec& codec : codecs)
        if (length >= codec.length && std::memcmp(packet, codec.magic, codec.length) == 0) return codec.problem;
    return nullptr;
}

// Problems of the container that the decoder would report as damaged
// headers or not at all: another codec than Vorbis, and a file cut off
// (a page that runs past the end of the file, or a stream whose last page
// is not marked as its end). Null when none is seen; data that is not Ogg
// at all is left to the decoder, which says so.
const char* containerProblem(const unsigned char* data, std::size_t size) {
    static thread_local char cutOff[64];
    std::snprintf(cutOff, sizeof cutOff, "is cut off after %zu bytes", size);
    if (size < 4 || std::memcmp(data, "OggS", 4) != 0) return nullptr;
    std::size_t at = 0;
    bool first = true;
    uint32_t serial = 0;
    bool ended = false;
    while (at < size) {
        if (size - at < 27) return cutOff;
        if (std::memcmp(data + at, "OggS", 4) != 0) return nullptr;  // something else follows: the decoder decides
        uint32_t pageSerial = 0;
        std::memcpy(&pageSerial, data + at + 14, 4);
        const unsigned char flags = data[at + 5];
        const std::size_t segments = data[at + 26];
        if (size - at - 27 < segments) return cutOff;
        std::size_t body = 0;
        for (std::size_t k = 0; k < segments; ++k) body += data[at + 27 + k];
        if (size - at - 27 - segments < body) return cutOff;
        if (first) {
            serial = pageSerial;
            if (const char* codec = otherCodec(data + at + 27 + segments, body)) return codec;
            first = false;
        }
        if (pageSerial == serial && (flags & 4) != 0) ended = true;
        at += 27 + segments + body;
    }
    return ended ? nullptr : cutOff;
}

// The sample rates music is converted from.
constexpr int32_t MinSampleRate = 1000;
constexpr int32_t MaxSampleRate = 768000;

// Music at another rate than these cannot be converted; null when the
// rate can be.
const char* rateProblem(int32_t rate) {
    if (rate >= MinSampleRate && rate <= MaxSampleRate) return nullptr;
    static thread_local char text[96];
    std::snprintf(text, sizeof text, "has a sample rate of %d Hz, outside the %d to %d Hz it can be played from", static_cast<int>(rate),
                  static_cast<int>(MinSampleRate), static_cast<int>(MaxSampleRate));
    return text;
}

// Longest music taken: about 25 minutes at 44.1 kHz.
constexpr std::size_t MaxMusicFrames = std::size_t(1) << 26;

// Opens a stream with a setup buffer of our own. On damaged headers the
// decoder frees what it has half built, pointers it never set included;
// with its own buffer it frees nothing, and the buffer goes as a whole.
// The buffer grows while the decoder runs out of room. *setup receives the
// buffer (free it after closing the stream); null when opening failed.
stb_vorbis* openVorbis(const unsigned char* data, std::size_t size, void** setup, int* error) {
    *setup = nullptr;
    if (size > static_cast<std::size_t>(INT_MAX)) {
        *error = VORBIS_outofmem;
        return nullptr;
    }
    if (!commentHeaderFits(data, size)) {
        *error = DamagedComments;
        return nullptr;
    }
    for (int bytes = 256 << 10; bytes <= (32 << 20); bytes *= 2) {
        void* buffer = zeroAlloc(static_cast<std::size_t>(bytes));
        const stb_vorbis_alloc alloc{static_cast<char*>(buffer), bytes};
        stb_vorbis* stream = stb_vorbis_open_memory(data, static_cast<int>(size), error, &alloc);
        if (stream) {
            *setup = buffer;
            return stream;
        }
        zeroFree(buffer);
        if (*error != VORBIS_outofmem) break;
    }
    return nullptr;
}

void setMusicError(const char* path, const char* reason) {
    std::snprintf(gMusicError, sizeof gMusicError, "%s: %s", path, reason);
}

// The frame a seek asked for, -1 when none is waiting.
std::atomic<int32_t> gSeekRequest{-1};

// Music whose file is already in the device's format (stereo at 44100 Hz)
// is decoded as it plays, a block at a time into the buffer of the header
// that plays it, rather than held decoded whole (a minute of it is 10 MB).
// The whole file was decoded once at the start, to know it is sound and how
// long it is; the decoder reads the file as it goes.
struct MusicStream {
    void* setup = nullptr;
    stb_vorbis* decoder = nullptr;
    int64_t decodedTo = 0;  // the frame the decoder delivers next
    int16_t blocks[MusicBlockCount][BlockFrames * 2];
};
MusicStream* gStream = nullptr;

// Music thread: decodes frames [nextMusicFrame, nextMusicFrame + frames)
// into the header's own buffer; what lies past the music's end is silence.
void decodeBlock(platform::AudioBlock& header, int32_t frames) {
    MusicStream& stream = *gStream;
    int16_t* block = stream.blocks[&header - musicHeaders];
    if (stream.decodedTo != nextMusicFrame) {
        if (nextMusicFrame < musicFrames) stb_vorbis_seek(stream.decoder, static_cast<unsigned int>(nextMusicFrame));
        stream.decodedTo = nextMusicFrame;
    }
    int32_t got = 0;
    while (got < frames && stream.decodedTo < musicFrames) {
        const int n = stb_vorbis_get_samples_short_interleaved(stream.decoder, 2, block + 2 * got, 2 * (frames - got));
        if (n <= 0) break;
        got += n;
        stream.decodedTo += n;
    }
    std::memset(block + 2 * got, 0, static_cast<std::size_t>(frames - got) * 2 * sizeof(int16_t));
    header.data = block;
}

void fillHeader(platform::AudioBlock& header, int32_t frames) {
    if (gStream)
        decodeBlock(header, frames);
    else
        header.data = musicPcm + static_cast<std::size_t>(nextMusicFrame) * static_cast<std::size_t>(musicChannels);
    header.bytes = static_cast<uint32_t>(frames) * static_cast<uint32_t>(musicChannels) * 2u;
}

void closeStream() {
    if (!gStream) return;
    stb_vorbis_close(gStream->decoder);  // and the file
    zeroFree(gStream->setup);
    zeroFree(gStream);
    gStream = nullptr;
}

void startMusicThread() {
    gMusicQueued = false;
    musicThreadHandle = platform::startThread(&musicThread);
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

// Music thread: the queue starts again at the frame asked for. The blocks
// the seek hands back are not refilled; the whole queue is written anew.
void carryOutSeek(platform::AudioOutput* device, int32_t frame) {
    if (!device->seek(static_cast<uint32_t>(frame))) return;
    platform::AudioNotice notice;
    while (device->takeNotice(&notice)) {
    }
    nextMusicFrame = frame;
    nextMusicHeader = 0;
    for (int32_t i = 0; i < MusicBlockCount; ++i) refill(device);
}

}  // namespace

void setAudioOutputFactory(AudioOutputFactory factory) { gAudioOutputFactory = factory; }

bool loadMusic(int64_t neededFrames) { return loadMusicFile("music.ogg", neededFrames); }

const char* musicLoadError() { return gMusicError; }

bool decodeMusic(const unsigned char* data, std::size_t size, int16_t** pcm, int32_t* channels, int32_t* frames,
                 const char** reason) {
    *pcm = nullptr;
    *channels = 0;
    *frames = 0;
    if (size == 0) {
        *reason = "is empty";
        return false;
    }
    if (size > static_cast<std::size_t>(INT_MAX)) {
        *reason = "is too large";
        return false;
    }
    if (const char* problem = containerProblem(data, size)) {
        *reason = problem;
        return false;
    }
    void* setup = nullptr;
    int error = 0;
    stb_vorbis* stream = openVorbis(data, size, &setup, &error);
    if (!stream) {
        *reason = vorbisProblem(error);
        return false;
    }
    const stb_vorbis_info header = stb_vorbis_get_info(stream);
    const int channelCount = header.channels;
    const auto sampleRate = static_cast<int32_t>(header.sample_rate);
    // One decoded packet gives at most 4096 frames; room for two is kept.
    const std::size_t packetShorts = std::size_t(8192) * static_cast<std::size_t>(channelCount);
    std::size_t capacity = packetShorts * 2;
    std::size_t used = 0;
    auto* samples = static_cast<int16_t*>(zeroAlloc(capacity * sizeof(int16_t)));
    bool tooLong = false;
    for (;;) {
        if (capacity - used < packetShorts) {
            auto* larger = static_cast<int16_t*>(zeroAlloc(capacity * 2 * sizeof(int16_t)));
            std::memcpy(larger, samples, used * sizeof(int16_t));
            zeroFree(samples);
            samples = larger;
            capacity *= 2;
        }
        const int count = stb_vorbis_get_frame_short_interleaved(stream, channelCount, samples + used,
                                                                 static_cast<int>(capacity - used));
        if (count <= 0) break;
        used += static_cast<std::size_t>(count) * static_cast<std::size_t>(channelCount);
        if (used / static_cast<std::size_t>(channelCount) > MaxMusicFrames) {
            tooLong = true;
            break;
        }
    }
    stb_vorbis_close(stream);
    zeroFree(setup);
    if (used == 0 || tooLong) {
        zeroFree(samples);
        *reason = tooLong ? "is too long (more than 2^26 sample frames)" : "holds no sound";
        return false;
    }
    // What the device plays: stereo at 44100 Hz, whatever the file holds.
    int64_t count = static_cast<int64_t>(used / static_cast<std::size_t>(channelCount));
    if (channelCount != 2) {
        int16_t* stereo = mixToStereo(samples, channelCount, count);
        zeroFree(samples);
        samples = stereo;
    }
    if (sampleRate != MusicSampleRate) {
        if (const char* problem = rateProblem(sampleRate)) {
            zeroFree(samples);
            *reason = problem;
            return false;
        }
        if (static_cast<std::size_t>(framesAtDeviceRate(count, sampleRate)) > MaxMusicFrames) {
            zeroFree(samples);
            *reason = "is too long (more than 2^26 sample frames at 44100 Hz)";
            return false;
        }
        int64_t resampledFrames = 0;
        int16_t* resampled = resampleStereo(samples, count, sampleRate, &resampledFrames, reason);
        zeroFree(samples);
        if (!resampled) return false;
        samples = resampled;
        count = resampledFrames;
        if (count <= 0 || static_cast<std::size_t>(count) > MaxMusicFrames) {
            zeroFree(samples);
            *reason = count <= 0 ? "holds no sound" : "is too long (more than 2^26 sample frames)";
            return false;
        }
    }
    *pcm = samples;
    *channels = 2;
    *frames = static_cast<int32_t>(count);
    return true;
}

bool readMusicInfo(const char* path, MusicInfo* info, const char** reason) {
    *info = MusicInfo{};
    std::size_t size = 0;
    unsigned char* file = readWholeFile(path, &size, reason);
    if (!file) return false;
    bool ok = false;
    if (size == 0) {
        *reason = "is empty";
    } else if (const char* problem = containerProblem(file, size)) {
        *reason = problem;
    } else {
        void* setup = nullptr;
        int error = 0;
        stb_vorbis* stream = openVorbis(file, size, &setup, &error);
        if (!stream) {
            *reason = vorbisProblem(error);
        } else {
            const stb_vorbis_info header = stb_vorbis_get_info(stream);
            info->channels = header.channels;
            info->sampleRate = static_cast<int32_t>(header.sample_rate);
            info->frames = stb_vorbis_stream_length_in_samples(stream);
            stb_vorbis_close(stream);
            zeroFree(setup);
            *reason = rateProblem(info->sampleRate);
            ok = *reason == nullptr;
        }
    }
    zeroFree(file);
    return ok;
}

namespace {

// Music that ends before the show does would stop its clock there.
bool longEnough(const char* path, int64_t frames, int64_t neededFrames) {
    if (frames >= neededFrames) return true;
    musicFrames = -1;
    char text[160];
    std::snprintf(text, sizeof text, "is %.2f s long, but the show needs %.2f s", double(frames) / MusicSampleRate,
                  double(neededFrames) / MusicSampleRate);
    setMusicError(path, text);
    return false;
}

// Opens the file's bytes as music to decode while it plays, when it is
// stereo at 44100 Hz: decodes it through once (the sound is sound, and its
// length) and rewinds. Null, with *reason set when the data is bad, or
// with *reason null when the music needs converting first.
MusicStream* openStream(const char* path, const unsigned char* file, std::size_t size, int64_t* frames,
                        const char** reason) {
    *reason = nullptr;
    if (size == 0) {
        *reason = "is empty";
        return nullptr;
    }
    if (const char* problem = containerProblem(file, size)) {
        *reason = problem;
        return nullptr;
    }
    void* setup = nullptr;
    int error = 0;
    stb_vorbis* decoder = openVorbis(file, size, &setup, &error);
    if (!decoder) {
        *reason = vorbisProblem(error);
        return nullptr;
    }
    const stb_vorbis_info header = stb_vorbis_get_info(decoder);
    stb_vorbis_close(decoder);
    zeroFree(setup);
    if (header.channels != 2 || header.sample_rate != static_cast<unsigned int>(MusicSampleRate)) return nullptr;

    // The decoder reads the file itself from here on, so that its bytes need
    // not stay in memory for the whole run. Opening it did not fail above,
    // so the only way it fails now is the system's.
    decoder = nullptr;
    for (int bytes = 256 << 10; !decoder && bytes <= (32 << 20); bytes *= 2) {
        std::FILE* handle = std::fopen(path, "rb");
        if (!handle) {
            *reason = std::strerror(errno);
            return nullptr;
        }
        setup = zeroAlloc(static_cast<std::size_t>(bytes));
        const stb_vorbis_alloc alloc{static_cast<char*>(setup), bytes};
        decoder = stb_vorbis_open_file(handle, 1, &error, &alloc);  // closes the file when it fails, too
        if (!decoder) {
            zeroFree(setup);
            setup = nullptr;
            if (error != VORBIS_outofmem) {
                *reason = vorbisProblem(error);
                return nullptr;
            }
        }
    }
    if (!decoder) {
        *reason = vorbisProblem(VORBIS_outofmem);
        return nullptr;
    }
    int64_t count = 0;
    int channels = 0;
    float** output = nullptr;
    for (int n; (n = stb_vorbis_get_frame_float(decoder, &channels, &output)) > 0;) {
        count += n;
        if (static_cast<std::size_t>(count) > MaxMusicFrames) break;
    }
    if (count == 0 || static_cast<std::size_t>(count) > MaxMusicFrames || !stb_vorbis_seek_start(decoder)) {
        *reason = count == 0 ? "holds no sound"
                  : static_cast<std::size_t>(count) > MaxMusicFrames ? "is too long (more than 2^26 sample frames)"
                                                                      : "cannot be read again";
        stb_vorbis_close(decoder);
        zeroFree(setup);
        return nullptr;
    }
    auto* stream = new (zeroAlloc(sizeof(MusicStream))) MusicStream();
    stream->setup = setup;
    stream->decoder = decoder;
    *frames = count;
    return stream;
}

}  // namespace

bool loadMusicFile(const char* path, int64_t neededFrames) {
    gMusicError[0] = '\0';
    std::size_t size = 0;
    const char* reason = nullptr;
    unsigned char* file = readWholeFile(path, &size, &reason);
    if (!file) {
        musicFrames = -1;
        setMusicError(path, reason);
        return false;
    }
    int64_t streamFrames = 0;
    if (MusicStream* stream = openStream(path, file, size, &streamFrames, &reason)) {
        zeroFree(file);
        if (!longEnough(path, streamFrames, neededFrames)) {
            gStream = stream;
            closeStream();
            return false;
        }
        gStream = stream;
        musicPcm = nullptr;
        musicChannels = 2;
        musicFrames = static_cast<int32_t>(streamFrames);
        startMusicThread();
        return true;
    }
    if (reason) {
        zeroFree(file);
        musicFrames = -1;
        setMusicError(path, reason);
        return false;
    }
    // Another rate or channel count: decoded whole and converted.
    int16_t* pcm = nullptr;
    int32_t channels = 0;
    int32_t frames = 0;
    const bool decoded = decodeMusic(file, size, &pcm, &channels, &frames, &reason);
    zeroFree(file);
    if (!decoded) {
        musicFrames = -1;
        setMusicError(path, reason);
        return false;
    }
    if (!longEnough(path, frames, neededFrames)) {
        zeroFree(pcm);
        return false;
    }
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
    startMusicThread();
    return true;
}

int musicThread() {
    platform::AudioOutput* device = gAudioOutputFactory();
    if (!device) return 0;
    if (!device->open(musicChannels, MusicSampleRate)) {
        if (gAudioOutputFactory == &platform::createAudioOutput) delete device;  // ours to free
        return 0;
    }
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
        int32_t seekFrame = gSeekRequest.load();
        if (seekFrame >= 0) {
            carryOutSeek(device, seekFrame);
            gSeekRequest.compare_exchange_strong(seekFrame, -1);  // unless a newer seek came meanwhile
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

bool seekMusic(int32_t frame) {
    if (!musicDevice || musicFrames <= 0) return false;
    gSeekRequest = frame < 0 ? 0 : frame > musicFrames ? musicFrames : frame;
    return true;
}

bool musicSeekPending() { return gSeekRequest.load() >= 0; }

bool stopMusic(uint32_t timeoutMs) {
    if (!musicThreadHandle) return true;
    musicStopRequest = 1;
    return platform::waitThread(musicThreadHandle, timeoutMs);
}

bool releaseMusic() {
    if (musicThreadHandle && !platform::waitThread(musicThreadHandle, 0)) return false;
    platform::releaseThread(musicThreadHandle);
    musicThreadHandle = nullptr;
    musicStopRequest = 0;
    platform::AudioOutput* device = musicDevice.exchange(nullptr);
    if (gAudioOutputFactory == &platform::createAudioOutput) delete device;
    zeroFree(musicPcm);
    musicPcm = nullptr;
    closeStream();
    musicFrames = 0;
    musicChannels = 0;
    gSeekRequest = -1;
    gMusicQueued = false;
    return true;
}
