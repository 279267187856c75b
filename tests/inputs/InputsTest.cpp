// Bad inputs of the demo and its capture tool: music that cannot be read or
// decoded ends the run with one line before anything is drawn, and a video
// says exactly how much sound it has.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "SoundStretch.h"
#include "app/DemoMain.h"
#include "audio/Music.h"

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
     "music.ogg: has damaged or incomplete headers"},
};

TEST_F(InputsTest, MusicThatCannotBePlayedSaysWhy) {
    for (const BadMusic& bad : badMusic) {
        SCOPED_TRACE(bad.name);
        if (std::string(bad.name) == "cut in its headers" && !fs::exists(runMusic())) continue;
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
        if (std::string(bad.name) == "cut in its headers" && !fs::exists(runMusic())) continue;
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
