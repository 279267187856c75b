// The silent output as the music's clock on a machine without sound: with
// every core busy, the music thread's queue keeps playing on it and its
// position keeps the pace of the monotonic clock, holds while paused and
// stops where the music ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/Music.h"
#include "common/Memory.h"
#include "platform/Platform.h"

namespace {

using Clock = std::chrono::steady_clock;

platform::AudioOutput* gSilent = nullptr;
platform::AudioOutput* silentFactory() { return gSilent; }

// Busy threads on every core for as long as it lives.
class CpuLoad {
public:
    CpuLoad() {
        const unsigned count = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                volatile double x = 1.0;
                while (!stop_.load(std::memory_order_relaxed)) x = std::sqrt(x + 1.0);
            });
    }
    ~CpuLoad() {
        stop_ = true;
        for (std::thread& t : threads_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// The position and the moment it was read, taken between two readings of
// the monotonic clock that lie close together, so that a thread pushed
// aside by the load between them does not count.
struct Reading {
    uint32_t frames = 0;
    Clock::time_point at{};
};

Reading readClosely() {
    Reading r;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const Clock::time_point before = Clock::now();
        if (!readMusicPosition(&r.frames)) return Reading{};
        const Clock::time_point after = Clock::now();
        r.at = before + (after - before) / 2;
        if (after - before < std::chrono::microseconds(500)) break;
    }
    return r;
}

double secondsBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

TEST(SilentClock, KeepsRealTimeUnderLoadThroughTheMusicThread) {
    std::unique_ptr<platform::AudioOutput> silent(platform::createSilentAudioOutput());
    gSilent = silent.get();
    setAudioOutputFactory(&silentFactory);

    constexpr int32_t Frames = 44100 * 6;
    auto* pcm = static_cast<int16_t*>(zeroAlloc(static_cast<std::size_t>(Frames) * 2 * sizeof(int16_t)));
    ASSERT_TRUE(startMusic(pcm, 2, Frames));
    {
        CpuLoad load;
        // Paused until the restart, like the device during the loading.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        uint32_t paused = 0, stillPaused = 0;
        ASSERT_TRUE(readMusicPosition(&paused));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(readMusicPosition(&stillPaused));
        EXPECT_EQ(stillPaused, paused);
        EXPECT_LT(paused, 4096u);

        restartMusic();
        const Reading first = readClosely();
        std::this_thread::sleep_for(std::chrono::seconds(4));
        const Reading second = readClosely();
        const double played = static_cast<double>(second.frames - first.frames) / MusicSampleRate;
        const double elapsed = secondsBetween(first.at, second.at);
        // Four seconds are 22 blocks: the queue was refilled all along.
        EXPECT_NEAR(played / elapsed, 1.0, 0.005) << played << " s of music in " << elapsed << " s";
    }
    // The end of the music: the position stops there.
    uint32_t end = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (end < static_cast<uint32_t>(Frames) && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(readMusicPosition(&end));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(readMusicPosition(&end));
    EXPECT_EQ(end, static_cast<uint32_t>(Frames));

    EXPECT_TRUE(stopMusic(10000));
    EXPECT_TRUE(releaseMusic());
    setAudioOutputFactory(&platform::createAudioOutput);
    gSilent = nullptr;
}

}  // namespace
