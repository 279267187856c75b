// Audio output on SDL2: the device's callback pulls the queued blocks.
// Where no device opens, the silent output (SilentAudio.cpp) plays them.
//
// The position counts the frames of queued blocks handed to the device.
// Between two callbacks it is interpolated in real time within the frames
// the last callback handed over, so that it advances smoothly instead of
// in steps of a whole device buffer, never goes back and never passes what
// was handed over.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

class SdlAudioOutput final : public AudioOutput {
public:
    ~SdlAudioOutput() override { close(); }  // the device's callback must not outlive the object
    bool open(int32_t channels, int32_t sampleRate) override { return open(channels, sampleRate, nullptr); }
    // The same; when no device opens, *failure says why.
    bool open(int32_t channels, int32_t sampleRate, std::string* failure);
    void reset() override;
    bool seek(uint32_t frames) override;
    void prepare(AudioBlock* block) override { block->prepared = 1; }
    void write(AudioBlock* block) override;
    void pause() override;
    void restart() override;
    void close() override;
    bool position(uint32_t* frames) override;
    bool waitNotice(uint32_t timeoutMs) override;
    bool takeNotice(AudioNotice* notice) override;

private:
    static void SDLCALL callback(void* self, Uint8* stream, int length);
    void fill(Uint8* stream, int length);
    void post(AudioNotice notice);  // with mutex_ held
    uint64_t interpolated(Clock::time_point now) const;  // with mutex_ held

    SDL_AudioDeviceID device_ = 0;
    bool opened_ = false;
    bool closed_ = false;
    int32_t frameBytes_ = 0;
    double framesPerNanosecond_ = 0.0;

    std::mutex mutex_;
    std::condition_variable noticeArrived_;
    std::deque<AudioNotice> notices_;
    std::deque<AudioBlock*> queue_;
    uint32_t frontOffset_ = 0;  // bytes of the oldest block already handed over

    // Position: handed_ frames handed over in all; the last callback handed
    // span_ of them, from base_ on, at time stamp_.
    uint64_t handed_ = 0;
    uint64_t base_ = 0;
    uint64_t span_ = 0;
    Clock::time_point stamp_{};
    bool paused_ = false;
    uint64_t frozen_ = 0;  // the position while paused
    uint64_t reported_ = 0;
};

void SDLCALL SdlAudioOutput::callback(void* self, Uint8* stream, int length) {
    static_cast<SdlAudioOutput*>(self)->fill(stream, length);
}

void SdlAudioOutput::fill(Uint8* stream, int length) {
    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t written = 0;
    const auto wanted = static_cast<uint32_t>(length);
    while (written < wanted && !queue_.empty()) {
        AudioBlock* block = queue_.front();
        const uint32_t left = block->bytes - frontOffset_;
        const uint32_t n = std::min(left, wanted - written);
        std::memcpy(stream + written, reinterpret_cast<const Uint8*>(block->data) + frontOffset_, n);
        written += n;
        frontOffset_ += n;
        if (frontOffset_ >= block->bytes) {
            queue_.pop_front();
            frontOffset_ = 0;
            post(AudioNotice::Done);
        }
    }
    if (written < wanted) std::memset(stream + written, 0, wanted - written);
    const uint64_t frames = frameBytes_ ? written / static_cast<uint32_t>(frameBytes_) : 0;
    base_ = handed_;
    span_ = frames;
    handed_ += frames;
    stamp_ = Clock::now();
}

void SdlAudioOutput::post(AudioNotice notice) {
    notices_.push_back(notice);
    noticeArrived_.notify_all();
}

uint64_t SdlAudioOutput::interpolated(Clock::time_point now) const {
    if (paused_) return frozen_;
    const double ns = static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - stamp_).count());
    const auto played = static_cast<uint64_t>(std::max(0.0, ns * framesPerNanosecond_));
    return base_ + std::min(span_, played);
}

// ALSA's library prints a screenful of errors on stderr when it looks for a
// sound card that is not there (sndio, without its server, goes through
// ALSA): those drivers are tried only where the system has a card.
bool hasSoundCard() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/snd", error))
        if (entry.path().filename().string().rfind("pcmC", 0) == 0) return true;
    return false;
}

// The drivers to try, in SDL's order: the one the user named in
// SDL_AUDIODRIVER, else every real one this system may have (not the file
// writer, not the dummy: the silent output keeps better time than it).
std::vector<std::string> driversToTry() {
    const char* named = std::getenv("SDL_AUDIODRIVER");
    if (named != nullptr && named[0] != '\0') return {named};
    std::vector<std::string> drivers;
    const bool card = hasSoundCard();
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const std::string name = SDL_GetAudioDriver(i);
        if (name == "disk" || name == "dummy" || ((name == "alsa" || name == "sndio") && !card)) continue;
        drivers.push_back(name);
    }
    return drivers;
}

bool SdlAudioOutput::open(int32_t channels, int32_t sampleRate, std::string* failure) {
    if (opened_ || channels <= 0 || sampleRate <= 0) return false;
    frameBytes_ = channels * 2;
    framesPerNanosecond_ = sampleRate / 1e9;
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 1024;
    want.callback = &SdlAudioOutput::callback;
    want.userdata = this;
    // With a card, the last driver's own words; without one, that.
    const bool card = hasSoundCard();
    std::string why = card ? "SDL offers no audio driver" : "no sound server answers and the system has no sound card";
    for (const std::string& driver : driversToTry()) {
        SDL_SetHint(SDL_HINT_AUDIODRIVER, driver.c_str());
        // A start that fails takes itself back. Quitting audio that never
        // started would still end SDL's events, which audio holds too: the
        // window would take no more keys.
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            if (card) why = driver + ": " + SDL_GetError();
            continue;
        }
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        if (device_ != 0) break;
        if (card) why = driver + ": " + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (device_ == 0) {
        if (failure != nullptr) *failure = why;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        opened_ = true;
        stamp_ = Clock::now();
        post(AudioNotice::Open);
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioOutput::reset() {
    if (!opened_ || closed_) return;
    SDL_LockAudioDevice(device_);  // no callback runs meanwhile
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < queue_.size(); ++i) post(AudioNotice::Done);
        queue_.clear();
        frontOffset_ = 0;
        handed_ = base_ = span_ = frozen_ = reported_ = 0;
        stamp_ = Clock::now();
    }
    SDL_UnlockAudioDevice(device_);
}

bool SdlAudioOutput::seek(uint32_t frames) {
    if (!opened_ || closed_) return false;
    SDL_LockAudioDevice(device_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < queue_.size(); ++i) post(AudioNotice::Done);
        queue_.clear();
        frontOffset_ = 0;
        handed_ = base_ = frozen_ = reported_ = frames;
        span_ = 0;
        stamp_ = Clock::now();
    }
    SDL_UnlockAudioDevice(device_);
    return true;
}

void SdlAudioOutput::write(AudioBlock* block) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!opened_ || closed_) return;
    queue_.push_back(block);
}

void SdlAudioOutput::pause() {
    if (!opened_ || closed_) return;
    SDL_PauseAudioDevice(device_, 1);  // returns once no callback runs
    std::lock_guard<std::mutex> lock(mutex_);
    if (!paused_) {
        frozen_ = interpolated(Clock::now());
        paused_ = true;
    }
}

void SdlAudioOutput::restart() {
    if (!opened_ || closed_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (paused_) {
            // Go on playing what had been handed over when the pause came.
            base_ = frozen_;
            span_ = handed_ - frozen_;
            stamp_ = Clock::now();
            paused_ = false;
        }
    }
    SDL_PauseAudioDevice(device_, 0);
}

void SdlAudioOutput::close() {
    if (!opened_ || closed_) return;
    SDL_CloseAudioDevice(device_);
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    queue_.clear();
    post(AudioNotice::Close);
}

bool SdlAudioOutput::position(uint32_t* frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!opened_ || closed_) return false;
    reported_ = std::max(reported_, interpolated(Clock::now()));
    *frames = static_cast<uint32_t>(reported_);
    return true;
}

bool SdlAudioOutput::waitNotice(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return noticeArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !notices_.empty(); });
}

bool SdlAudioOutput::takeNotice(AudioNotice* notice) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (notices_.empty()) return false;
    *notice = notices_.front();
    notices_.pop_front();
    return true;
}

// The system's output: an SDL device where one opens, else the silent
// output.
class SystemOutput final : public AudioOutput {
public:
    bool open(int32_t channels, int32_t sampleRate) override {
        if (impl_) return false;
        auto device = std::make_unique<SdlAudioOutput>();
        std::string failure;
        if (device->open(channels, sampleRate, &failure)) {
            impl_ = std::move(device);
            return true;
        }
        std::unique_ptr<AudioOutput> silent(createSilentAudioOutput());
        if (!silent->open(channels, sampleRate)) return false;
        std::fprintf(stderr, "quorvane: no sound device (%s); the music plays silently, timed by the system clock\n",
                     failure.c_str());
        impl_ = std::move(silent);
        return true;
    }
    void reset() override {
        if (impl_) impl_->reset();
    }
    bool seek(uint32_t frames) override { return impl_ && impl_->seek(frames); }
    void prepare(AudioBlock* block) override {
        if (impl_) impl_->prepare(block);
    }
    void write(AudioBlock* block) override {
        if (impl_) impl_->write(block);
    }
    void pause() override {
        if (impl_) impl_->pause();
    }
    void restart() override {
        if (impl_) impl_->restart();
    }
    void close() override {
        if (impl_) impl_->close();
    }
    bool position(uint32_t* frames) override { return impl_ && impl_->position(frames); }
    bool waitNotice(uint32_t timeoutMs) override {
        if (impl_) return impl_->waitNotice(timeoutMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return false;
    }
    bool takeNotice(AudioNotice* notice) override { return impl_ && impl_->takeNotice(notice); }

private:
    std::unique_ptr<AudioOutput> impl_;
};

}  // namespace

AudioOutput* createAudioOutput() { return new SystemOutput; }

}  // namespace platform
