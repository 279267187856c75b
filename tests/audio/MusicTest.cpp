// The music player against a fake device: the initial queue, the refill
// rule, the end of the music, the stop request, and no music at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/Music.h"
#include "common/Memory.h"
#include "tests/audio/FakeAudioOutput.h"

namespace {

FakeAudioOutput* gFake = nullptr;
platform::AudioOutput* fakeFactory() { return gFake; }

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        gFake = &fake;
        setAudioOutputFactory(&fakeFactory);
    }
    void TearDown() override {
        EXPECT_TRUE(stopMusic(10000));
        // Back to the state of a fresh process; the fake stays ours.
        EXPECT_TRUE(releaseMusic());
        EXPECT_EQ(musicThreadHandle, nullptr);
        EXPECT_EQ(musicDevice.load(), nullptr);
        EXPECT_EQ(musicPcm, nullptr);
        setAudioOutputFactory(&platform::createAudioOutput);
    }

    // Starts music of the given length whose sample k holds k (mod 2^15),
    // and waits until the player has queued its first blocks.
    void start(int32_t channels, int32_t frames) {
        const auto samples = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels);
        auto* pcm = static_cast<int16_t*>(zeroAlloc(samples * sizeof(int16_t)));
        for (std::size_t k = 0; k < samples; ++k) pcm[k] = static_cast<int16_t>(k & 0x7fff);
        ASSERT_TRUE(startMusic(pcm, channels, frames));
        ASSERT_TRUE(fake.waitSettled());
    }

    int64_t firstFrame(const FakeAudioOutput::Write& w) const { return (w.data - musicPcm) / musicChannels; }

    FakeAudioOutput fake;
};

TEST_F(MusicTest, QueuesEightFullBlocksThenWaitsPaused) {
    start(2, 100000);
    const auto writes = fake.writes();
    ASSERT_EQ(writes.size(), 8u);
    for (int h = 0; h < 8; ++h) {
        EXPECT_EQ(firstFrame(writes[h]), 4096 * h);
        EXPECT_EQ(writes[h].bytes, 16384u);
    }
    EXPECT_TRUE(fake.paused());
    EXPECT_GE(fake.resets(), 1);  // position starts at 0
    EXPECT_FALSE(fake.playBlock());  // nothing plays before the restart
}

struct PlaybackCase {
    int32_t channels;
    int32_t frames;
    uint32_t blockBytes;    // every block but the last
    int64_t lastBlockStart;
    uint32_t lastBlockFrames;
    uint32_t finalPosition;
};

class MusicPlaybackTest : public MusicTest, public ::testing::WithParamInterface<PlaybackCase> {};

TEST_P(MusicPlaybackTest, PlaysEveryFrameOnceInOrderAndStopsAtTheEnd) {
    const PlaybackCase c = GetParam();
    start(c.channels, c.frames);
    restartMusic();
    fake.playToEnd();

    const auto writes = fake.writes();
    ASSERT_FALSE(writes.empty());
    int64_t expectedStart = 0;
    for (size_t i = 0; i + 1 < writes.size(); ++i) {
        EXPECT_EQ(firstFrame(writes[i]), expectedStart) << "block " << i;
        EXPECT_EQ(writes[i].bytes, c.blockBytes) << "block " << i;
        expectedStart += 4096;
    }
    EXPECT_EQ(firstFrame(writes.back()), c.lastBlockStart);
    EXPECT_EQ(writes.back().bytes, c.lastBlockFrames * static_cast<uint32_t>(c.channels) * 2u);

    uint32_t position = 0;
    ASSERT_TRUE(readMusicPosition(&position));
    EXPECT_EQ(position, c.finalPosition);
    EXPECT_FALSE(fake.playBlock());  // dry: the position stays put
}

INSTANTIATE_TEST_SUITE_P(Lengths, MusicPlaybackTest,
                         ::testing::Values(
                             // 100000 frames: the last block is frames 98304 to 99999.
                             PlaybackCase{2, 100000, 16384, 98304, 1696, 100000},
                             PlaybackCase{1, 100000, 8192, 98304, 1696, 100000},
                             // 4096 k + 1: the last single frame is never queued.
                             PlaybackCase{2, 4096 * 10 + 1, 16384, 4096 * 9, 4096, 4096 * 10},
                             // Shorter than eight blocks: padded with silence to eight.
                             PlaybackCase{2, 1000, 16384, 4096 * 7, 4096, 8 * 4096}));

TEST_F(MusicTest, ShortMusicIsPaddedWithSilence) {
    start(2, 1000);
    const auto writes = fake.writes();
    ASSERT_EQ(writes.size(), 8u);
    // The first 1000 frames are the music, the rest silence inside our buffer.
    EXPECT_EQ(musicPcm[1999], static_cast<int16_t>(1999));
    for (int32_t k = 2000; k < 8 * 4096 * 2; ++k) ASSERT_EQ(musicPcm[k], 0) << k;
}

TEST_F(MusicTest, StopRequestResetsAndClosesTheDeviceAtOnce) {
    start(2, 1000000);
    restartMusic();
    ASSERT_TRUE(fake.playBlock());
    EXPECT_FALSE(releaseMusic());  // still playing: nothing is freed
    EXPECT_NE(musicPcm, nullptr);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(stopMusic(10000));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
    EXPECT_TRUE(fake.closed());
    EXPECT_EQ(musicStopRequest.load(), 0);
    uint32_t position = 12345;
    EXPECT_FALSE(readMusicPosition(&position));
    EXPECT_EQ(position, 12345u);
}

TEST_F(MusicTest, SeekQueuesFromTheFrameAndTheClockCountsFromThere) {
    start(2, 100000);
    restartMusic();
    ASSERT_TRUE(fake.playBlock());
    fake.waitSettled();
    ASSERT_TRUE(seekMusic(50000));
    for (int i = 0; i < 1000 && musicSeekPending(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(musicSeekPending());
    fake.waitSettled();
    uint32_t position = 0;
    ASSERT_TRUE(readMusicPosition(&position));
    EXPECT_EQ(position, 50000u);
    // The handed-back blocks are not refilled: eight blocks are written
    // anew from the frame on.
    auto writes = fake.writes();
    ASSERT_EQ(writes.size(), 9u + 8u);
    EXPECT_EQ(firstFrame(writes[9]), 50000);
    EXPECT_EQ(firstFrame(writes[16]), 50000 + 7 * 4096);
    ASSERT_TRUE(fake.playBlock());
    ASSERT_TRUE(readMusicPosition(&position));
    EXPECT_EQ(position, 50000u + 4096u);

    // Near the end only what is left is queued.
    fake.waitSettled();
    const std::size_t before = fake.writes().size();
    ASSERT_TRUE(seekMusic(95000));
    for (int i = 0; i < 1000 && musicSeekPending(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    fake.waitSettled();
    writes = fake.writes();
    ASSERT_EQ(writes.size(), before + 2u);
    EXPECT_EQ(firstFrame(writes[before]), 95000);
    EXPECT_EQ(writes[before + 1].bytes, (100000u - 95000u - 4096u) * 4u);
}

// Music already stereo at 44100 Hz is decoded block by block as it is
// queued: what the device gets is the whole decoding, frame for frame, from
// the start and from a seek, with silence past the end.
TEST_F(MusicTest, MusicInTheDevicesFormatIsDecodedAsItIsQueued) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs sox";
    const auto dir = std::filesystem::temp_directory_path() / ("quorvane-stream-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "music.ogg").string();
    ASSERT_EQ(std::system(("sox -D -n -r 44100 -c 2 '" + path + "' synth 1.3 sine 300-2000 2>/dev/null").c_str()), 0);
    std::size_t size = 0;
    unsigned char* file = readWholeFile(path.c_str(), &size);
    ASSERT_NE(file, nullptr);
    int16_t* whole = nullptr;
    int32_t channels = 0, frames = 0;
    const char* reason = nullptr;
    ASSERT_TRUE(decodeMusic(file, size, &whole, &channels, &frames, &reason)) << reason;
    zeroFree(file);

    ASSERT_TRUE(loadMusicFile(path.c_str())) << musicLoadError();
    EXPECT_EQ(musicPcm, nullptr);
    EXPECT_EQ(musicFrames, frames);
    ASSERT_TRUE(fake.waitSettled());
    restartMusic();
    fake.playToEnd();
    std::vector<int16_t> played;
    for (const FakeAudioOutput::Write& w : fake.writes()) played.insert(played.end(), w.samples.begin(), w.samples.end());
    ASSERT_GE(played.size(), static_cast<std::size_t>(frames) * 2);
    EXPECT_TRUE(std::equal(whole, whole + frames * 2, played.begin()));
    EXPECT_TRUE(std::all_of(played.begin() + frames * 2, played.end(), [](int16_t v) { return v == 0; }));

    const std::size_t before = fake.writes().size();
    ASSERT_TRUE(seekMusic(20000));
    for (int i = 0; i < 1000 && musicSeekPending(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    fake.waitSettled();
    const auto writes = fake.writes();
    ASSERT_GT(writes.size(), before + 1);
    EXPECT_TRUE(std::equal(writes[before].samples.begin(), writes[before].samples.end(), whole + 20000 * 2));
    EXPECT_TRUE(std::equal(writes[before + 1].samples.begin(), writes[before + 1].samples.end(),
                           whole + (20000 + 4096) * 2));
    zeroFree(whole);
    std::filesystem::remove_all(dir);
}

TEST_F(MusicTest, NoMusicMeansNoThreadAndAClockOfZero) {
    const auto dir = std::filesystem::temp_directory_path() / "quorvane-music-test";
    std::filesystem::create_directories(dir);
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::filesystem::remove("music.ogg");
    EXPECT_FALSE(loadMusic());
    // A file that is not Ogg Vorbis is no music either.
    std::FILE* file = std::fopen("music.ogg", "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("not a vorbis stream", file);
    std::fclose(file);
    EXPECT_FALSE(loadMusic());
    EXPECT_LT(musicFrames, 0);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);

    EXPECT_EQ(musicThreadHandle, nullptr);
    uint32_t position = 0;
    EXPECT_FALSE(readMusicPosition(&position));
    EXPECT_EQ(position, 0u);
    restartMusic();  // returns at once
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(stopMusic(10000));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
}

TEST_F(MusicTest, DeviceThatCannotOpenEndsTheThread) {
    fake.openSucceeds = false;
    auto* pcm = static_cast<int16_t*>(zeroAlloc(100000 * 2 * sizeof(int16_t)));
    ASSERT_TRUE(startMusic(pcm, 2, 100000));
    EXPECT_TRUE(platform::waitThread(musicThreadHandle, 5000));
    uint32_t position = 0;
    EXPECT_FALSE(readMusicPosition(&position));
    EXPECT_TRUE(fake.writes().empty());
}

}  // namespace
