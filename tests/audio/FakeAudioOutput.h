// An audio output that plays only when the test says so, and remembers
// every block written to it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/Platform.h"

class FakeAudioOutput final : public platform::AudioOutput {
public:
    // The pointer tells which block was written, and the samples are a copy, since the player may
    // refill the same block later.
    struct Write {
        const int16_t* data;
        uint32_t bytes;
        std::vector<int16_t> samples;  // what the block held when it was written
    };

    // Set this before the player can call open, because the test writes it without the mutex.
    bool openSucceeds = true;

    // Samples are 16 bits wide, so a frame takes two bytes per channel: 4 for stereo. The second
    // argument is ignored, and a refused open posts no notice.
    bool open(int32_t channels, int32_t) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!openSucceeds) return false;
        frameBytes_ = static_cast<uint32_t>(channels) * 2;
        open_ = true;
        post(platform::AudioNotice::Open);
        return true;
    }
    // Hands back every queued block with a Done notice, as if it had played, and sets the position
    // to 0. A pause stays in force.
    void reset() override {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < queue_.size(); ++i) post(platform::AudioNotice::Done);
        queue_.clear();
        offset_ = 0;
        played_ = 0;
        ++resets_;
    }
    // Gives the queued blocks back as reset does, but the position continues from the given frame
    // and resets_ does not count it.
    bool seek(uint32_t frames) override {
        std::lock_guard<std::mutex> lock(mutex_);
        for (size_t i = 0; i < queue_.size(); ++i) post(platform::AudioNotice::Done);
        queue_.clear();
        offset_ = 0;
        played_ = frames;
        return true;
    }
    void prepare(platform::AudioBlock* block) override { block->prepared = 1; }
    void write(platform::AudioBlock* block) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // A write after close leaves no record and gets no Done notice.
        if (closed_) return;
        queue_.push_back(block);
        writes_.push_back(Write{block->data, block->bytes, {block->data, block->data + block->bytes / 2}});
    }
    void pause() override {
        std::lock_guard<std::mutex> lock(mutex_);
        paused_ = true;
    }
    void restart() override {
        std::lock_guard<std::mutex> lock(mutex_);
        paused_ = false;
    }
    void close() override {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        // Unlike in reset, the blocks still queued get no Done notices. The player sees only
        // Close.
        queue_.clear();
        post(platform::AudioNotice::Close);
    }
    bool position(uint32_t* frames) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!open_ || closed_) return false;
        *frames = static_cast<uint32_t>(played_);
        return true;
    }
    bool waitNotice(uint32_t timeoutMs) override {
        std::unique_lock<std::mutex> lock(mutex_);
        // Reaching this wait with no notice left is what settled means. The wait releases the
        // mutex, so the test can look and post meanwhile.
        if (notices_.empty()) {
            // The player has handled everything posted so far.
            settled_ = true;
            changed_.notify_all();
        }
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !notices_.empty(); });
    }
    bool takeNotice(platform::AudioNotice* notice) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (notices_.empty()) return false;
        *notice = notices_.front();
        notices_.pop_front();
        return true;
    }

    // Test side. Waits until the player waits for notices with nothing left
    // to handle. False after the time-out.
    bool waitSettled(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return settled_; });
    }
    // Plays the oldest queued block to its end; false when nothing plays.
    bool playBlock() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (paused_ || closed_ || queue_.empty()) return false;
        // Counts whole frames: a 4096-byte stereo block moves the position by 4096 / 4 = 1024.
        played_ += (queue_.front()->bytes - offset_) / frameBytes_;
        queue_.pop_front();
        offset_ = 0;
        post(platform::AudioNotice::Done);
        return true;
    }
    // Plays block after block, letting the player refill, until dry.
    void playToEnd() {
        while (playBlock()) waitSettled();
    }
    std::vector<Write> writes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return writes_;
    }
    bool paused() {
        std::lock_guard<std::mutex> lock(mutex_);
        return paused_;
    }
    bool closed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return closed_;
    }
    int resets() {
        std::lock_guard<std::mutex> lock(mutex_);
        return resets_;
    }

private:
    // The caller must hold mutex_, which is not recursive and so is not locked here. Clearing
    // settled_ makes waitSettled wait until the player has handled this notice.
    void post(platform::AudioNotice notice) {
        notices_.push_back(notice);
        settled_ = false;
        changed_.notify_all();
    }

    std::mutex mutex_;
    // Shared by the waiting player and the waiting test, so it is signalled with notify_all:
    // notify_one could wake the wrong one.
    std::condition_variable changed_;
    std::deque<platform::AudioNotice> notices_;
    // Blocks are not owned. The player must keep each alive until its Done notice or the close.
    std::deque<platform::AudioBlock*> queue_;
    std::vector<Write> writes_;
    // Not zero even before open, since playBlock divides by it.
    uint32_t frameBytes_ = 4;
    uint32_t offset_ = 0;
    uint64_t played_ = 0;
    bool open_ = false;
    bool closed_ = false;
    bool paused_ = false;
    bool settled_ = false;
    int resets_ = 0;
};
