// quorvane-capture as its users run it: bad arguments fail at once with one
// line, and stills of a few effects show a picture.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "timeline/Effect.h"
#include "timeline/ProjectReader.h"
#include "timeline/Timeline.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

struct ToolRun {
    int exitCode = -1;
    std::string errors;
    double seconds = 0.0;
};

// Runs the capture tool in the run folder with stderr caught in a file.
ToolRun runCapture(const std::vector<std::string>& args, const fs::path& scratch) {
    std::vector<std::string> all = {environment("QUORVANE_CAPTURE")};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path errFile = scratch / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const fs::path cwd = fs::current_path();
    fs::current_path(environment("QUORVANE_RUN_DIR"));
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    ToolRun run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fs::current_path(cwd);
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    run.errors = text.str();
    return run;
}

fs::path makeScratch(const char* name) {
    const fs::path dir = fs::temp_directory_path() / (std::string("quorvane-capture-") + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

class CaptureEnv : public ::testing::Test {
protected:
    void SetUp() override {
        if (environment("QUORVANE_CAPTURE").empty() || environment("QUORVANE_RUN_DIR").empty())
            GTEST_SKIP() << "QUORVANE_CAPTURE and QUORVANE_RUN_DIR name the tool and its run folder";
    }
};

// Every one of these must be refused before anything is loaded: exit code
// 2, one line on stderr, within a few seconds, and nothing written.
TEST_F(CaptureEnv, BadArgumentsFailAtOnceWithOneLine) {
    const fs::path scratch = makeScratch("args");
    const std::string blocker = (scratch / "file").string();
    std::ofstream(blocker) << "x";
    struct Case {
        std::vector<std::string> args;
        const char* mentions;
    };
    const std::vector<Case> cases = {
        {{}, "nothing to render"},
        {{"--beat", "abc"}, "--beat"},
        {{"--beat", "-3"}, "--beat"},
        {{"--size", "100"}, "--size"},
        {{"--beat", "10", "--frobnicate"}, "--frobnicate"},
        {{"--beat", "100000"}, "end of the show"},
        {{"--every-effect"}, "--out"},
        {{"--every-effect", "--beat", "3", "--out", scratch.string()}, "not both"},
        // An output directory under a plain file can never be made.
        {{"--every-effect", "--out", blocker + "/stills"}, "stills"},
        {{"--beat", "10", "--out", blocker + "/sub/frame.png"}, "sub"},
        {{"--from", "0", "--to", "8", "--out", blocker + "/sub/clip.mp4"}, "sub"},
        {{"--from", "8", "--to", "4", "--out", (scratch / "clip.mp4").string()}, "--to"},
        {{"--from", "0", "--out", (scratch / "clip.mp4").string()}, "--from and --to"},
        {{"--from", "0", "--to", "4", "--fps", "0", "--out", (scratch / "clip.mp4").string()}, "--fps"},
        {{"--from", "0", "--to", "4", "--size", "321x180", "--out", (scratch / "clip.mp4").string()}, "even"},
        {{"--from", "0", "--to", "100000", "--out", (scratch / "clip.mp4").string()}, "end of the show"},
        {{"--beat", "4", "--probe-quality", "0"}, "--probe-quality"},
        {{"--look", "nowhere", "--beat", "1"}, "nowhere"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const ToolRun run = runCapture(c.args, scratch);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_LT(run.seconds, 10.0);
        EXPECT_NE(run.errors.find(c.mentions), std::string::npos) << run.errors;
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    }
    EXPECT_FALSE(fs::exists(scratch / "clip.mp4"));
    fs::remove_all(scratch);
}

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Image readPng(const fs::path& path) {
    Image image;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &image.width, &image.height, &channels, 3);
    if (data != nullptr) {
        image.rgb.assign(data, data + static_cast<std::size_t>(image.width) * image.height * 3);
        stbi_image_free(data);
    }
    return image;
}

struct Stats {
    double meanLuma = 0.0;
    double lumaDeviation = 0.0;
    double yellowShare = 0.0;  // pure (1, 1, 0): what NaNs turn into
};

Stats measure(const Image& image) {
    Stats s;
    const std::size_t n = image.rgb.size() / 3;
    double sum = 0.0, sumSquares = 0.0;
    std::size_t yellow = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char* p = &image.rgb[i * 3];
        const double luma = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
        sum += luma;
        sumSquares += luma * luma;
        if (p[0] == 255 && p[1] == 255 && p[2] == 0) ++yellow;
    }
    s.meanLuma = sum / static_cast<double>(n);
    s.lumaDeviation = std::sqrt(std::max(0.0, sumSquares / static_cast<double>(n) - s.meanLuma * s.meanLuma));
    s.yellowShare = static_cast<double>(yellow) / static_cast<double>(n);
    return s;
}

double meanDifference(const Image& a, const Image& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return sum / static_cast<double>(a.rgb.size());
}

// Two pairs of neighbouring effects, in the middle of their windows, from
// one capture process at 160 x 90 with a token probe filter.
TEST_F(CaptureEnv, StillsOfNeighbouringEffectsShowDifferentPictures) {
    registerEffectKinds();
    parseProjectData();
    std::vector<float> middles;
    for (Effect* e : demoState().effects)
        if (dynamic_cast<EndEffect*>(e) == nullptr) middles.push_back((e->clip.startBeat + e->clip.endBeat) * 0.5f);
    clearTimeline();
    ASSERT_GE(middles.size(), 8u);
    const std::size_t first = middles.size() / 4, second = middles.size() * 2 / 3;
    const std::vector<std::size_t> picked = {first, first + 1, second, second + 1};

    const fs::path scratch = makeScratch("stills");
    std::vector<std::string> args = {"--size", "160x90", "--probe-quality", "0.005"};
    std::vector<fs::path> files;
    for (std::size_t i : picked) {
        std::ostringstream beat;
        beat << middles[i];
        args.insert(args.end(), {"--beat", beat.str(), "--out", (scratch / ("still-" + std::to_string(i) + ".png")).string()});
        files.push_back(scratch / ("still-" + std::to_string(i) + ".png"));
    }
    const ToolRun run = runCapture(args, scratch);
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    std::vector<Image> images;
    for (std::size_t k = 0; k < files.size(); ++k) {
        SCOPED_TRACE("effect " + std::to_string(picked[k]) + " at beat " + std::to_string(middles[picked[k]]));
        images.push_back(readPng(files[k]));
        const Image& image = images.back();
        ASSERT_EQ(image.width, 160);
        ASSERT_EQ(image.height, 90);
        const Stats s = measure(image);
        EXPECT_GT(s.meanLuma, 4.0) << "blank";
        EXPECT_GT(s.lumaDeviation, 3.0) << "uniform";
        EXPECT_LT(s.yellowShare, 0.01) << "NaN yellow";
    }
    for (std::size_t k = 0; k + 1 < images.size(); k += 2) {
        SCOPED_TRACE("effects " + std::to_string(picked[k]) + " and " + std::to_string(picked[k + 1]));
        EXPECT_GT(meanDifference(images[k], images[k + 1]), 4.0) << "neighbouring effects look the same";
    }
    fs::remove_all(scratch);
}

}  // namespace
