// The silent output: the block queue of a sound device, played into nothing
// in real time.
//
// The position is the time the output has been playing, on the system's
// monotonic clock, times the rate: nothing here sleeps to pace it, so a busy
// machine or a sleep that overshoots cannot slow it down. It holds while
// paused and where the queue has run dry, and goes on from there when the
// output restarts or a block arrives. A block is done once the position has
// passed its last frame; waitNotice wakes for that moment.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/Platform.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

class SilentAudioOutput final : public AudioOutput {
public:
    bool open(int32_t channels, int32_t sampleRate) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (opened_ || channels <= 0 || sampleRate <= 0) return false;
        opened_ = true;
        frameBytes_ = static_cast<uint32_t>(channels) * 2u;
        rate_ = sampleRate;
        startClock(Clock::now(), 0);
        post(AudioNotice::Open);
        return true;
    }
    void reset() override { restartQueueAt(0); }
    bool seek(uint32_t frames) override { return restartQueueAt(frames); }
    void prepare(AudioBlock* block) override { block->prepared = 1; }
    void write(AudioBlock* block) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!opened_ || closed_) return;
        const Clock::time_point now = Clock::now();
        // Dry until now: the new block plays from now on.
        if (playing_ && played(now) >= written_) startClock(now, written_);
        written_ += block->bytes / frameBytes_;
        queue_.push_back(written_);
        changed_.notify_all();
    }
    void pause() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!opened_ || closed_ || !playing_) return;
        base_ = played(Clock::now());
        playing_ = false;
    }
    void restart() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!opened_ || closed_ || playing_) return;
        startClock(Clock::now(), base_);
        playing_ = true;
        changed_.notify_all();
    }
    void close() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!opened_ || closed_) return;
        base_ = played(Clock::now());
        closed_ = true;
        playing_ = false;
        queue_.clear();
        post(AudioNotice::Close);
    }
    bool position(uint32_t* frames) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!opened_ || closed_) return false;
        *frames = static_cast<uint32_t>(played(Clock::now()));
        return true;
    }
    bool waitNotice(uint32_t timeoutMs) override {
        std::unique_lock<std::mutex> lock(mutex_);
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const Clock::time_point now = Clock::now();
            collect(now);
            if (!notices_.empty()) return true;
            if (now >= deadline) return false;
            changed_.wait_until(lock, std::min(deadline, nextBlockEnd(now)));
        }
    }
    bool takeNotice(AudioNotice* notice) override {
        std::lock_guard<std::mutex> lock(mutex_);
        collect(Clock::now());
        if (notices_.empty()) return false;
        *notice = notices_.front();
        notices_.pop_front();
        return true;
    }

private:
    // With mutex_ held, throughout.
    void startClock(Clock::time_point now, uint64_t frames) {
        base_ = frames;
        stamp_ = now;
    }
    uint64_t played(Clock::time_point now) const {
        if (!playing_) return base_;
        const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - stamp_).count();
        if (ns <= 0) return std::min(written_, base_);
        const auto rate = static_cast<uint64_t>(rate_);
        const auto seconds = static_cast<uint64_t>(ns) / 1000000000u;
        const auto rest = static_cast<uint64_t>(ns) % 1000000000u;
        return std::min(written_, base_ + seconds * rate + rest * rate / 1000000000u);
    }
    // When the oldest queued block will have played; far away when nothing
    // plays.
    Clock::time_point nextBlockEnd(Clock::time_point now) const {
        if (!playing_ || queue_.empty()) return Clock::time_point::max();
        const uint64_t left = queue_.front() - std::min(queue_.front(), played(now));
        const auto ns = static_cast<int64_t>((left * 1000000000u + static_cast<uint64_t>(rate_) - 1) /
                                             static_cast<uint64_t>(rate_));
        return now + std::chrono::nanoseconds(ns);
    }
    void collect(Clock::time_point now) {
        const uint64_t p = played(now);
        while (!queue_.empty() && queue_.front() <= p) {
            queue_.pop_front();
            post(AudioNotice::Done);
        }
    }
    void post(AudioNotice notice) {
        notices_.push_back(notice);
        changed_.notify_all();
    }
    bool restartQueueAt(uint32_t frames) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!opened_ || closed_) return false;
        for (size_t i = 0; i < queue_.size(); ++i) post(AudioNotice::Done);
        queue_.clear();
        written_ = frames;
        startClock(Clock::now(), frames);
        return true;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool opened_ = false;
    bool closed_ = false;
    bool playing_ = true;
    uint32_t frameBytes_ = 4;
    int32_t rate_ = 44100;
    uint64_t written_ = 0;       // position at the end of the last block written
    uint64_t base_ = 0;          // position when the clock last started or stopped
    Clock::time_point stamp_{};  // when it last started
    std::deque<uint64_t> queue_;  // end position of each queued block
    std::deque<AudioNotice> notices_;
};

}  // namespace

AudioOutput* createSilentAudioOutput() { return new SilentAudioOutput; }

}  // namespace platform
