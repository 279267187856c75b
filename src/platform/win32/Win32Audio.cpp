// Audio output on Win32: a wave-out device whose notices arrive as messages
// in the queue of the thread that opened it.
//
// The device's own position moves in steps (the driver updates it a few
// times per second at worst). Between two steps it is carried on in real
// time with the high-resolution counter, never further than a little past
// the last step, never past what was written, and never backwards.
//
// Without any wave-out device the silent output (SilentAudio.cpp) plays the
// queue, its position kept by the monotonic clock.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/Platform.h"
#include "platform/win32/Win32Common.h"

namespace platform {
namespace {

// How far the position may run ahead of the device's last reported step.
constexpr double MaxLeadSeconds = 0.1;

double counterSeconds() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / frequency;
}

// ---------------------------------------------------------------------------

class WaveOutput final : public AudioOutput {
public:
    bool open(int32_t channels, int32_t sampleRate) override;
    void reset() override;
    void prepare(AudioBlock* block) override;
    void write(AudioBlock* block) override;
    void pause() override;
    void restart() override;
    void close() override;
    bool position(uint32_t* frames) override;
    bool waitNotice(uint32_t timeoutMs) override;
    bool takeNotice(AudioNotice* notice) override;

private:
    WAVEHDR* header(AudioBlock* block);

    HWAVEOUT device_ = nullptr;
    bool closed_ = false;
    uint32_t frameBytes_ = 0;
    uint32_t sampleRate_ = 0;
    // The system's headers, one per block of the caller; a deque keeps
    // their addresses while the device holds them.
    std::deque<std::pair<AudioBlock*, WAVEHDR>> headers_;

    std::mutex mutex_;  // the position's state, shared with the main thread
    bool playing_ = true;
    uint64_t written_ = 0;  // frames written since the last reset
    uint32_t lastStep_ = 0;
    double stepTime_ = 0.0;
    uint64_t reported_ = 0;
};

bool WaveOutput::open(int32_t channels, int32_t sampleRate) {
    if (device_ || channels <= 0 || sampleRate <= 0) return false;
    // The notices are thread messages: the thread needs its message queue
    // before the device posts the first one.
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);

    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(channels);
    format.nSamplesPerSec = static_cast<DWORD>(sampleRate);
    format.wBitsPerSample = 16;
    format.nBlockAlign = static_cast<WORD>(channels * 2);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    const auto thread = static_cast<DWORD_PTR>(GetCurrentThreadId());
    // The device the user chose as the default, else the first one.
    MMRESULT result = waveOutOpen(&device_, WAVE_MAPPER, &format, thread, 0, CALLBACK_THREAD);
    if (result != MMSYSERR_NOERROR) result = waveOutOpen(&device_, 0, &format, thread, 0, CALLBACK_THREAD);
    if (result != MMSYSERR_NOERROR) {
        device_ = nullptr;
        char text[128] = "";
        waveOutGetErrorTextA(result, text, sizeof text);
        rememberError("cannot open the wave-out device: %s", text);
        return false;
    }
    frameBytes_ = format.nBlockAlign;
    sampleRate_ = format.nSamplesPerSec;
    std::lock_guard<std::mutex> lock(mutex_);
    stepTime_ = counterSeconds();
    return true;
}

WAVEHDR* WaveOutput::header(AudioBlock* block) {
    for (auto& entry : headers_)
        if (entry.first == block) return &entry.second;
    headers_.emplace_back(block, WAVEHDR{});
    return &headers_.back().second;
}

void WaveOutput::reset() {
    if (!device_ || closed_) return;
    waveOutReset(device_);  // every queued block comes back as done
    std::lock_guard<std::mutex> lock(mutex_);
    written_ = 0;
    lastStep_ = 0;
    reported_ = 0;
    stepTime_ = counterSeconds();
}

void WaveOutput::prepare(AudioBlock* block) {
    if (!device_ || closed_) return;
    WAVEHDR* h = header(block);
    // Preparing a prepared header does nothing, so a header that comes back
    // with a new block is unprepared first.
    if (h->dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(device_, h, sizeof *h);
    *h = WAVEHDR{};
    h->lpData = reinterpret_cast<LPSTR>(const_cast<int16_t*>(block->data));
    h->dwBufferLength = block->bytes;
    block->prepared = waveOutPrepareHeader(device_, h, sizeof *h) == MMSYSERR_NOERROR;
}

void WaveOutput::write(AudioBlock* block) {
    if (!device_ || closed_) return;
    WAVEHDR* h = header(block);
    if (waveOutWrite(device_, h, sizeof *h) != MMSYSERR_NOERROR) return;
    std::lock_guard<std::mutex> lock(mutex_);
    written_ += block->bytes / frameBytes_;
}

void WaveOutput::pause() {
    if (!device_ || closed_) return;
    waveOutPause(device_);
    std::lock_guard<std::mutex> lock(mutex_);
    playing_ = false;
}

void WaveOutput::restart() {
    if (!device_ || closed_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        playing_ = true;
        stepTime_ = counterSeconds();
    }
    waveOutRestart(device_);
}

void WaveOutput::close() {
    if (!device_ || closed_) return;
    waveOutReset(device_);
    for (auto& entry : headers_)
        if (entry.second.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(device_, &entry.second, sizeof entry.second);
    std::lock_guard<std::mutex> lock(mutex_);
    waveOutClose(device_);  // posts the close notice
    closed_ = true;
}

bool WaveOutput::position(uint32_t* frames) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!device_ || closed_) return false;
    MMTIME time{};
    time.wType = TIME_SAMPLES;
    if (waveOutGetPosition(device_, &time, sizeof time) != MMSYSERR_NOERROR) return false;
    uint32_t step = 0;
    switch (time.wType) {
        case TIME_SAMPLES:
            step = time.u.sample;
            break;
        case TIME_BYTES:  // drivers without sample positions
            step = time.u.cb / frameBytes_;
            break;
        case TIME_MS:
            step = static_cast<uint32_t>(static_cast<uint64_t>(time.u.ms) * sampleRate_ / 1000u);
            break;
        default:
            return false;
    }
    const double now = counterSeconds();
    if (step != lastStep_) {
        lastStep_ = step;
        stepTime_ = now;
    }
    uint64_t estimate = step;
    if (playing_) {
        const double lead = std::min(now - stepTime_, MaxLeadSeconds);
        estimate += static_cast<uint64_t>(std::max(0.0, lead) * sampleRate_);
    }
    estimate = std::min(estimate, std::max<uint64_t>(written_, step));
    reported_ = std::max(reported_, estimate);
    *frames = static_cast<uint32_t>(reported_);
    return true;
}

bool WaveOutput::waitNotice(uint32_t timeoutMs) {
    return MsgWaitForMultipleObjectsEx(0, nullptr, timeoutMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0;
}

bool WaveOutput::takeNotice(AudioNotice* notice) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        switch (message.message) {
            case MM_WOM_OPEN:
                *notice = AudioNotice::Open;
                return true;
            case MM_WOM_CLOSE:
                *notice = AudioNotice::Close;
                return true;
            case MM_WOM_DONE:
                *notice = AudioNotice::Done;
                return true;
            default:
                TranslateMessage(&message);
                DispatchMessageW(&message);
                break;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------

// The system's output: the wave-out device where there is one, else the
// silent output.
class SystemOutput final : public AudioOutput {
public:
    bool open(int32_t channels, int32_t sampleRate) override {
        if (impl_) return false;
#ifdef QUORVANE_CLOCK_TRACE
        traceStart_ = counterSeconds();
#endif
        auto device = std::make_unique<WaveOutput>();
        if (device->open(channels, sampleRate)) {
            impl_ = std::move(device);
        } else {
            std::unique_ptr<AudioOutput> silent(createSilentAudioOutput());
            if (!silent->open(channels, sampleRate)) return false;
            std::fprintf(stderr, "quorvane: no sound device (%s); the music plays silently, timed by the system clock\n",
                         lastError());
            impl_ = std::move(silent);
        }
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
#ifdef QUORVANE_CLOCK_TRACE
        traceStart_ = counterSeconds();
#endif
    }
    void close() override {
        if (impl_) impl_->close();
    }
    bool position(uint32_t* frames) override {
        if (!impl_ || !impl_->position(frames)) return false;
#ifdef QUORVANE_CLOCK_TRACE
        // Test builds: the clock as the frames see it, twice a second.
        ++reads_;
        const double now = counterSeconds();
        if (now - lastTrace_ >= 0.5) {
            lastTrace_ = now;
            std::fprintf(stderr, "clock: %.1f ms %u frames %llu reads\n", (now - traceStart_) * 1000.0, *frames,
                         static_cast<unsigned long long>(reads_));
            std::fflush(stderr);
        }
#endif
        return true;
    }
    bool waitNotice(uint32_t timeoutMs) override {
        if (!impl_) {
            Sleep(timeoutMs);
            return false;
        }
        return impl_->waitNotice(timeoutMs);
    }
    bool takeNotice(AudioNotice* notice) override { return impl_ && impl_->takeNotice(notice); }

private:
    std::unique_ptr<AudioOutput> impl_;
#ifdef QUORVANE_CLOCK_TRACE
    double traceStart_ = 0.0;
    double lastTrace_ = 0.0;
    uint64_t reads_ = 0;
#endif
};

}  // namespace

AudioOutput* createAudioOutput() { return new SystemOutput; }

}  // namespace platform
