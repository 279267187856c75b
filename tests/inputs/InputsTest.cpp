// Bad inputs of the demo and its capture tool: music that cannot be read or
// decoded ends the run with one line before anything is drawn, and a video
// says exactly how much sound it has.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SoundStretch.h"
#include "app/DemoMain.h"
#include "audio/Music.h"
#include "audio/Resample.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder per test, left as the working directory while the test
// runs (the demo reads music.ogg from there).
class InputsTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               ("quorvane-inputs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }

    fs::path previous_;
    fs::path dir_;
};

// The generated music of the run folder, when the build has made it.
fs::path runMusic() { return fs::path(QUORVANE_RUN_DIR_PATH) / "music.ogg"; }

std::string firstBytes(const fs::path& file, std::size_t count) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes(count, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// One second of a tone as music.ogg, in another codec of the Ogg container.
void makeWithFfmpeg(const char* codec) {
    const std::string command = std::string("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=duration=1 -c:a ") +
                                codec + " -f ogg music.ogg";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

struct BadMusic {
    const char* name;
    void (*make)();
    const char* reason;
};

const BadMusic badMusic[] = {
    {"missing", [] {}, "music.ogg: no such file"},
    {"folder", [] { fs::create_directory("music.ogg"); }, "music.ogg: is a directory"},
    {"empty", [] { std::ofstream("music.ogg", std::ios::binary); }, "music.ogg: is empty"},
    {"not ogg", [] { std::ofstream("music.ogg", std::ios::binary) << "not a vorbis stream, just text"; },
     "music.ogg: is not an Ogg stream"},
    {"cut in its headers",
     [] { std::ofstream("music.ogg", std::ios::binary) << firstBytes(runMusic(), 200); },
     "music.ogg: is cut off after 200 bytes"},
    {"cut in its sound",
     [] { std::ofstream("music.ogg", std::ios::binary) << firstBytes(runMusic(), 300000); },
     "music.ogg: is cut off after 300000 bytes"},
    {"Ogg FLAC", [] { makeWithFfmpeg("flac"); }, "music.ogg: is Ogg FLAC, not Ogg Vorbis"},
    {"a rate too low to convert",
     [] { ASSERT_EQ(std::system("sox -D -n -r 800 -c 1 music.ogg synth 1 sine 100 2>/dev/null"), 0); },
     "music.ogg: has a sample rate of 800 Hz, outside the 1000 to 768000 Hz it can be played from"},
    {"Ogg Opus", [] { makeWithFfmpeg("libopus"); }, "music.ogg: is Ogg Opus, not Ogg Vorbis"},
};

// Whether a case can be made here: the cut ones need the generated music,
// the other codecs ffmpeg.
bool canMake(const BadMusic& bad) {
    const std::string name = bad.name;
    if (name.rfind("cut in", 0) == 0) return fs::exists(runMusic());
    if (name.rfind("Ogg ", 0) == 0) return std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
    if (name.rfind("a rate", 0) == 0) return std::system("command -v sox >/dev/null 2>&1") == 0;
    return true;
}

TEST_F(InputsTest, MusicThatCannotBePlayedSaysWhy) {
    for (const BadMusic& bad : badMusic) {
        SCOPED_TRACE(bad.name);
        if (!canMake(bad)) continue;
        fs::remove_all("music.ogg");
        bad.make();
        EXPECT_FALSE(loadMusic());
        EXPECT_LT(musicFrames, 0);
        EXPECT_EQ(std::string(musicLoadError()).rfind(bad.reason, 0), 0u) << musicLoadError();
        MusicInfo info;
        const char* reason = nullptr;
        EXPECT_FALSE(readMusicInfo("music.ogg", &info, &reason));
        ASSERT_NE(reason, nullptr);
        EXPECT_EQ(std::string("music.ogg: ") + reason, std::string(musicLoadError()));
    }
}

// The demo's start: exit code 1 and one line naming the file and the reason,
// where the run used to go on with a clock stuck at 0 and a black screen.
TEST_F(InputsTest, MusicThatCannotBePlayedEndsTheRun) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const BadMusic& bad : badMusic) {
        SCOPED_TRACE(bad.name);
        if (!canMake(bad)) continue;
        fs::remove_all("music.ogg");
        bad.make();
        EXPECT_EXIT(startMusicOrExit(), testing::ExitedWithCode(1),
                    std::string("^quorvane: cannot play the music: ") + bad.reason + "[^\n]*\n$");
    }
}

// A comment header that claims more comments than it holds: the decoder
// gives up half way and used to free pointers it never set.
TEST_F(InputsTest, DamagedCommentHeaderIsRefused) {
    if (!fs::exists(runMusic())) GTEST_SKIP() << "no generated music in " << runMusic();
    std::string ogg = firstBytes(runMusic(), 64 * 1024);
    const std::size_t comments = ogg.find("\x03vorbis");
    ASSERT_NE(comments, std::string::npos);
    uint32_t vendorLength = 0;
    std::memcpy(&vendorLength, ogg.data() + comments + 7, 4);
    const std::size_t count = comments + 11 + vendorLength;
    const uint32_t claimed[2] = {3, 0xfff8000eu};  // three comments, the first impossibly long
    std::memcpy(ogg.data() + count, claimed, sizeof claimed);
    std::ofstream("music.ogg", std::ios::binary) << ogg;
    EXPECT_FALSE(loadMusic());
    EXPECT_EQ(std::string(musicLoadError()).rfind("music.ogg: ", 0), 0u) << musicLoadError();
}

TEST_F(InputsTest, MusicHeadersGiveItsLength) {
    if (!fs::exists(runMusic())) GTEST_SKIP() << "no generated music in " << runMusic();
    MusicInfo info;
    const char* reason = nullptr;
    ASSERT_TRUE(readMusicInfo(runMusic().c_str(), &info, &reason)) << reason;
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampleRate, 44100);
    // The show's end effect starts at beat 794: the music lasts at least that.
    EXPECT_GT(info.seconds(), 794 * 60.0 / 145.0);
    EXPECT_LT(info.seconds(), 900.0);
}

// Music of any rate and channel count plays as 44100 Hz stereo: its length
// in seconds and its pitch stay, mono is heard on both sides. The files are
// a 1 kHz tone made by sox.
TEST_F(InputsTest, MusicOfAnyRateAndChannelCountBecomesStereoAt44100) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs sox";
    struct Case {
        int rate;
        int channels;
    };
    const Case cases[] = {{22050, 1}, {48000, 2}, {44100, 1}, {32000, 6}, {96000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        const std::string command = "sox -D -n -r " + std::to_string(c.rate) + " -c " + std::to_string(c.channels) +
                                    " music.ogg synth 2 sine 1000 vol 0.5 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        std::ifstream in("music.ogg", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int16_t* pcm = nullptr;
        int32_t channels = 0, frames = 0;
        const char* reason = nullptr;
        ASSERT_TRUE(decodeMusic(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &pcm, &channels,
                                &frames, &reason))
            << reason;
        EXPECT_EQ(channels, 2);
        EXPECT_NEAR(frames, 2 * 44100, 50);
        // The tone's pitch: upward zero crossings over the middle second,
        // on both sides; and as loud on the left as on the right.
        int crossings[2] = {0, 0};
        double energy[2] = {0.0, 0.0};
        for (int32_t i = 22050; i < 22050 + 44100; ++i)
            for (int side = 0; side < 2; ++side) {
                const int16_t before = pcm[2 * (i - 1) + side], now = pcm[2 * i + side];
                crossings[side] += before < 0 && now >= 0;
                energy[side] += double(now) * now;
            }
        EXPECT_NEAR(crossings[0], 1000, 2);
        EXPECT_NEAR(crossings[1], 1000, 2);
        EXPECT_NEAR(energy[0] / energy[1], 1.0, 0.01);
        EXPECT_GT(energy[0] / 44100, 1e6) << "silent";
        std::free(pcm);
    }
}

// The sinc resampler of the Windows build holds to the system's: a tone
// resampled both ways differs by little more than the last bits.
TEST(Resampling, SincResamplerMatchesTheSystemResampler) {
    for (int rate : {22050, 48000, 32000}) {
        SCOPED_TRACE(rate);
        const int64_t frames = rate;  // a second
        std::vector<int16_t> tone(static_cast<std::size_t>(frames) * 2);
        for (int64_t i = 0; i < frames; ++i) {
            const double t = double(i) / rate;
            tone[2 * i] = static_cast<int16_t>(std::lround(12000.0 * std::sin(2 * M_PI * 440.0 * t)));
            tone[2 * i + 1] = static_cast<int16_t>(std::lround(12000.0 * std::sin(2 * M_PI * 3000.0 * t)));
        }
        int64_t soxFrames = 0, sincFrames = 0;
        const char* reason = nullptr;
        int16_t* sox = resampleStereo(tone.data(), frames, rate, &soxFrames, &reason);
        int16_t* sinc = resampleStereoSinc(tone.data(), frames, rate, &sincFrames);
        ASSERT_NE(sox, nullptr) << reason;
        EXPECT_NEAR(double(soxFrames), 44100.0, 2.0);
        EXPECT_EQ(sincFrames, 44100);
        // Away from the ends, where the two treat the edges each its own way.
        double difference = 0.0, signal = 0.0;
        for (int64_t i = 2000; i < 42000; ++i)
            for (int side = 0; side < 2; ++side) {
                const double d = double(sox[2 * i + side]) - sinc[2 * i + side];
                difference += d * d;
                signal += double(sinc[2 * i + side]) * sinc[2 * i + side];
            }
        EXPECT_GT(10.0 * std::log10(signal / difference), 60.0) << "signal to difference in dB";
        std::free(sox);
        std::free(sinc);
    }
}

// Music that ends before the show does is refused before anything plays,
// naming its length and the length needed.
TEST_F(InputsTest, MusicShorterThanTheShowEndsTheRun) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs sox";
    ASSERT_EQ(std::system("sox -D -n -r 44100 -c 2 music.ogg synth 1 sine 440 2>/dev/null"), 0);
    EXPECT_FALSE(loadMusic(44101));
    EXPECT_EQ(std::string(musicLoadError()), "music.ogg: is 1.00 s long, but the show needs 1.00 s");
    EXPECT_LT(musicFrames, 0);
    EXPECT_EQ(musicThreadHandle, nullptr);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startMusicOrExit(), testing::ExitedWithCode(1),
                "^quorvane: cannot play the music: music.ogg: is 1.00 s long, but the show needs [0-9.]+ s\n$");
}

TEST(SoundStretch, SaysExactlyHowMuchOfTheVideoHasSound) {
    EXPECT_EQ(soundStretchText(330.5, 12.0, 8.0), "with sound from 12.000 s to 20.000 s");
    EXPECT_EQ(soundStretchText(330.5, 328.0, 8.0), "with sound from 328.000 s to the music's end at 330.500 s, silent after");
    EXPECT_EQ(soundStretchText(330.5, 330.5, 2.0), "without sound (the music ends at 330.500 s)");
    EXPECT_EQ(soundStretchText(330.5, 400.0, 2.0), "without sound (the music ends at 330.500 s)");
}

// The capture tool decodes the music's headers before it loads anything: a
// broken file fails at once with one line.
TEST_F(InputsTest, CaptureRefusesBrokenMusicBeforeLoading) {
    std::ofstream("music.ogg", std::ios::binary) << "OggS but nothing more";
    const std::string command = std::string("'") + QUORVANE_CAPTURE_PATH +
                                "' --from 10 --to 11 --out clip.mp4 >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in("err.txt");
    std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(err.find("music.ogg: "), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_FALSE(fs::exists("clip.mp4"));
}

}  // namespace
