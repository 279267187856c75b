// The audio outputs without sound: SDL's dummy device and the silent
// output. The position moves smoothly between the device's callbacks, never
// backwards, never past what was written, and stops where the queued music
// ends; a seek hands back the queue and counts on from its frame.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"

namespace {

platform::AudioOutput* sdlDummy() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return platform::createAudioOutput();
}

struct Output {
    const char* name;
    platform::AudioOutput* (*make)();
};

void PrintTo(const Output& output, std::ostream* out) { *out << output.name; }

class AudioOutputTest : public ::testing::TestWithParam<Output> {};

INSTANTIATE_TEST_SUITE_P(Outputs, AudioOutputTest,
                         ::testing::Values(Output{"SdlDummy", &sdlDummy},
                                           Output{"Silent", &platform::createSilentAudioOutput}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(AudioOutputTest, PositionIsSmoothMonotonicAndStopsAtTheEnd) {
    const std::unique_ptr<platform::AudioOutput> device(GetParam().make());
    ASSERT_TRUE(device->open(2, 44100));
    device->reset();
    constexpr int Blocks = 8;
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
    uint32_t pausedAt = 0;
    ASSERT_TRUE(device->position(&pausedAt));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    uint32_t stillPaused = 0;
    ASSERT_TRUE(device->position(&stillPaused));
    EXPECT_EQ(stillPaused, pausedAt);

    device->restart();
    const uint32_t total = Blocks * Frames;
    std::set<uint32_t> seen;
    uint32_t last = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (last < total && std::chrono::steady_clock::now() < deadline) {
        uint32_t now = 0;
        ASSERT_TRUE(device->position(&now));
        ASSERT_GE(now, last);
        ASSERT_LE(now, total);
        seen.insert(now);
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(last, total);
    // A device buffer is at most 1024 frames here: far more distinct
    // positions than buffers means the position moves between callbacks.
    EXPECT_GT(seen.size(), static_cast<size_t>(total / 1024 * 3));

    int done = 0;
    platform::AudioNotice notice;
    while (device->waitNotice(100))
        while (device->takeNotice(&notice)) done += notice == platform::AudioNotice::Done;
    EXPECT_EQ(done, Blocks);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    uint32_t dry = 0;
    ASSERT_TRUE(device->position(&dry));
    EXPECT_EQ(dry, total);

    device->close();
    EXPECT_FALSE(device->position(&dry));
}

TEST_P(AudioOutputTest, SeekHandsBackTheQueueAndCountsOnFromTheFrame) {
    const std::unique_ptr<platform::AudioOutput> device(GetParam().make());
    ASSERT_TRUE(device->open(2, 44100));
    constexpr uint32_t Frames = 4096;
    std::vector<int16_t> samples(3 * Frames * 2, 0);
    platform::AudioBlock blocks[3];
    for (int b = 0; b < 3; ++b) {
        blocks[b].data = samples.data() + b * Frames * 2;
        blocks[b].bytes = Frames * 4;
        device->write(&blocks[b]);
    }
    device->pause();
    ASSERT_TRUE(device->seek(100000));
    uint32_t position = 0;
    ASSERT_TRUE(device->position(&position));
    EXPECT_EQ(position, 100000u) << "paused: the position is the frame sought";
    int done = 0;
    platform::AudioNotice notice;
    while (device->takeNotice(&notice)) done += notice == platform::AudioNotice::Done;
    EXPECT_EQ(done, 3) << "every queued block comes back";

    device->write(&blocks[0]);
    device->restart();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (position < 100000u + Frames && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(device->position(&position));
        ASSERT_GE(position, 100000u);
    }
    EXPECT_EQ(position, 100000u + Frames) << "on from the frame, up to what was written";
    device->close();
}

// Audio drivers that do not start (here every one: no sound server, no card)
// leave the window's events as they were: SDL's audio holds the events too,
// and taking back audio that never started ended them, so that the window
// took no more keys.
TEST(SdlAudioOutputTest, ADriverThatDoesNotStartLeavesTheEventsRunning) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(platform::openDisplay()) << platform::lastError();
    unsetenv("SDL_AUDIODRIVER");  // the system's own drivers
    {
        const std::unique_ptr<platform::AudioOutput> device(platform::createAudioOutput());
        device->open(2, 44100);  // the silent output where none opens
        device->close();
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::postQuit(3);
    platform::Event event;
    bool quit = false;
    while (!quit && platform::pollEvent(&event)) quit = event.kind == platform::EventKind::Quit && event.exitCode == 3;
    EXPECT_TRUE(quit) << "the event posted after the failed start comes out";
    platform::closeDisplay();
}

}  // namespace
