// The system's audio output on Windows (wave-out, or the silent sink where
// there is no device): the position holds while paused, moves smoothly and
// no faster than real time while playing, never backwards, never past what
// was written, stops where the queue ends, and every block comes back done.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>
#include <vector>

#include "platform/Platform.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(WindowsAudioOutput, PositionFollowsTheQueueInRealTime) {
    platform::AudioOutput* device = platform::createAudioOutput();
    ASSERT_TRUE(device->open(2, 44100));
    device->reset();
    constexpr int Blocks = 24;  // a little over two seconds
    constexpr uint32_t Frames = 4096;
    std::vector<int16_t> samples(Blocks * Frames * 2, 0);
    platform::AudioBlock blocks[Blocks];
    for (int b = 0; b < Blocks; ++b) {
        blocks[b].data = samples.data() + b * Frames * 2;
        blocks[b].bytes = Frames * 4;
        device->prepare(&blocks[b]);
        device->write(&blocks[b]);
    }
    device->pause();
    // What the device played between the first write and the pause still
    // arrives in its position (the sound chain reports it late); then it
    // holds.
    uint32_t pausedAt = 0, stillPaused = 1;
    const auto settleBy = Clock::now() + std::chrono::seconds(3);
    while (pausedAt != stillPaused && Clock::now() < settleBy) {
        ASSERT_TRUE(device->position(&pausedAt));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        ASSERT_TRUE(device->position(&stillPaused));
    }
    EXPECT_EQ(stillPaused, pausedAt);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(device->position(&stillPaused));
    EXPECT_EQ(stillPaused, pausedAt);
    EXPECT_LT(pausedAt, 44100u / 2);  // a few milliseconds at most, give or take the chain's latency

    device->restart();
    const uint32_t total = Blocks * Frames;
    std::set<uint32_t> seen;
    uint32_t last = 0;
    // The pace between a quarter and three quarters of the queue, away from
    // the start-up and the end.
    Clock::time_point firstTime{}, secondTime{};
    uint32_t firstFrames = 0, secondFrames = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (last < total && Clock::now() < deadline) {
        uint32_t now = 0;
        ASSERT_TRUE(device->position(&now));
        ASSERT_GE(now, last);
        ASSERT_LE(now, total);
        if (firstFrames == 0 && now >= total / 4) {
            firstTime = Clock::now();
            firstFrames = now;
        }
        if (secondFrames == 0 && now >= total * 3 / 4) {
            secondTime = Clock::now();
            secondFrames = now;
        }
        seen.insert(now);
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(last, total);
    // Far more distinct positions than blocks: the position moves between
    // the device's own steps.
    EXPECT_GT(seen.size(), static_cast<size_t>(Blocks * 4));
    ASSERT_GT(secondFrames, firstFrames);
    const double seconds = std::chrono::duration<double>(secondTime - firstTime).count();
    const double rate = (secondFrames - firstFrames) / seconds;
    std::printf("audio clock: %.0f frames per second (%.3f of real time)\n", rate, rate / 44100.0);
    RecordProperty("frames_per_second", static_cast<int>(rate));
    // Never faster than real time (bytes taken for frames, a sink that runs
    // fast). Slower happens where the machine starves the sound chain (the
    // music then really stutters); the smoke run measures the exact pace.
    EXPECT_LT(rate / 44100.0, 1.1);

    int done = 0;
    platform::AudioNotice notice;
    while (done < Blocks && device->waitNotice(5000))
        while (device->takeNotice(&notice)) done += notice == platform::AudioNotice::Done;
    EXPECT_EQ(done, Blocks);
    uint32_t dry = 0;
    ASSERT_TRUE(device->position(&dry));
    EXPECT_EQ(dry, total);

    device->close();
    bool closed = false;
    while (!closed && device->waitNotice(1000))
        while (device->takeNotice(&notice)) closed |= notice == platform::AudioNotice::Close;
    EXPECT_TRUE(closed);
    EXPECT_FALSE(device->position(&dry));
}

}  // namespace
