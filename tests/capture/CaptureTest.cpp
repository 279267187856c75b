// quorvane-capture as its users run it: bad arguments fail at once with one
// line, stills of a few effects show a picture, and the strip holds every
// effect's start, middle and end where its layout says.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "OutputFiles.h"
#include "StripSheet.h"
#include "scenes/SceneEffects.h"
#include "timeline/Effect.h"
#include "timeline/ProjectReader.h"
#include "timeline/Timeline.h"

// Starts the capture tool as a child process and judges it by its exit code, its stderr and the
// files it leaves. runCapture joins startCapture and finishCapture for runs that go to their end;
// the interrupt test calls the two apart, so that it can send a signal in between. The tool's path
// and working folder come from two environment variables, and the CaptureEnv tests are skipped
// when either is unset. The StripPlan test needs no tool, since it calls the planner in this
// process. Pictures are read back as plain RGB bytes and reduced to a few numbers, which are held
// against limits.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// An unset variable and an empty one look the same to callers. The null check is needed because a
// std::string must not be built from a null pointer.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

struct ToolRun {
    // Stays -1 when the tool could not be started or was ended by a signal, so it never equals a
    // real exit code.
    int exitCode = -1;
    std::string errors;
    // Filled in by runCapture only; after a bare finishCapture it is 0.
    double seconds = 0.0;
};

// Starts the capture tool in the run folder with stderr caught in a file.
pid_t startCapture(const std::vector<std::string>& args, const fs::path& errFile) {
    // The tool's path is also argv[0]. posix_spawn takes it as a path and does not search PATH.
    std::vector<std::string> all = {environment("QUORVANE_CAPTURE")};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of `all`, so `all` must be complete before this loop and stay
    // untouched until the spawn has returned. The null pointer after it ends the list.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens the file itself, after the folder change below, so a relative errFile would
    // land in the run folder. O_TRUNC matters because runCapture uses the same stderr.txt for each
    // run: without it, text of a longer earlier run could remain behind a shorter one.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const fs::path cwd = fs::current_path();
    // The child inherits the working folder, so this process moves there for the spawn and back
    // afterwards. The folder belongs to the whole process: another thread using relative paths
    // meanwhile would be led astray.
    fs::current_path(environment("QUORVANE_RUN_DIR"));
    pid_t pid = -1;
    // posix_spawn returns an error number instead of setting errno, and pid is not to be relied on
    // after a failure. The -1 tells finishCapture that there is nothing to wait for.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    fs::current_path(cwd);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for a started tool; its exit code and stderr.
ToolRun finishCapture(pid_t pid, const fs::path& errFile) {
    ToolRun run;
    // Without this check a failed start would call waitpid with -1, which waits for any child at
    // all.
    if (pid > 0) {
        int status = 0;
        // Blocks with no time limit and reaps the child, so a pid can be finished only once.
        waitpid(pid, &status, 0);
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Read after the wait, when the tool has written all it is going to write.
    std::ifstream in(errFile);
    std::stringstream text;
    text << in.rdbuf();
    run.errors = text.str();
    return run;
}

ToolRun runCapture(const std::vector<std::string>& args, const fs::path& scratch) {
    const fs::path errFile = scratch / "stderr.txt";
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = startCapture(args, errFile);
    ToolRun run = finishCapture(pid, errFile);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

// The last line of the tool's stderr (progress bars end theirs with \r).
std::string lastLine(const std::string& text) {
    // Trailing newlines go first, or the cut would fall behind the last one and leave an empty
    // string. "10%\r20%\rfailed\n" becomes "10%\r20%\rfailed", is cut at the last \r and gives
    // "failed".
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    const std::size_t cut = t.find_last_of("\r\n");
    return cut == std::string::npos ? t : t.substr(cut + 1);
}

std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    // Takes the names directly in the folder, subfolders included but not entered. The order of a
    // directory listing is unspecified, hence the sort before names are compared.
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

fs::path makeScratch(const char* name) {
    // The process id keeps test processes running side by side apart. Ids come round again, so
    // whatever an earlier process left under the same name is removed first.
    const fs::path dir = fs::temp_directory_path() / (std::string("quorvane-capture-") + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

class CaptureEnv : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp keeps the test body from running, so the bodies can take both
        // variables as set.
        if (environment("QUORVANE_CAPTURE").empty() || environment("QUORVANE_RUN_DIR").empty())
            GTEST_SKIP() << "QUORVANE_CAPTURE and QUORVANE_RUN_DIR name the tool and its run folder";
    }
};

// Every one of these must be refused before anything is loaded: exit code
// 2, one line on stderr, within a few seconds, and nothing written.
TEST_F(CaptureEnv, BadArgumentsFailAtOnceWithOneLine) {
    const fs::path scratch = makeScratch("args");
    // A plain file in the place of a folder stops even root, which missing write permission would
    // not.
    const std::string blocker = (scratch / "file").string();
    std::ofstream(blocker) << "x";
    struct Case {
        std::vector<std::string> args;
        // Text the error line must contain. All the refusals share exit code 2, so this is what
        // shows that the right check spoke.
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
        {{"--from", "0", "--to", "100000", "--out", (scratch / "clip.mp4").string()}, "end of the music"},
        {{"--from", "800", "--to", "802", "--out", (scratch / "clip.mp4").string()}, "end of the show"},
        {{"--beat", "4", "--probe-quality", "0"}, "--probe-quality"},
        {{"--look", "nowhere", "--beat", "1"}, "nowhere"},
        {{"--strip", (scratch / "strip.jpg").string()}, "--strip"},
        {{"--strip", (scratch / "strip.png").string(), "--synthetic"}, "--strip"},
        {{"--strip", blocker + "/sub/strip.png"}, "sub"},
        {{"--strip", (scratch / "strip.png").string(), "--out", scratch.string()}, "--out"},
        {{"--strip", (scratch / "strip.png").string(), "--size", "8192x8192"}, "too large"},
        {{"--strip", (scratch / "strip.png").string(), "--effects", "3-1"}, "--effects"},
        {{"--strip", (scratch / "strip.png").string(), "--effects", "2x"}, "--effects"},
        {{"--strip", (scratch / "strip.png").string(), "--effects", "2,,4"}, "--effects"},
        {{"--strip", (scratch / "strip.png").string(), "--effects", "2,5-3"}, "--effects"},
        {{"--strip", (scratch / "strip.png").string(), "--effects", "2,0-999"}, "past the show"},
        {{"--strip", (scratch / "strip.png").string(), "--effects", "0-999"}, "past the show"},
        {{"--beat", "3", "--effects", "2"}, "--effects"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const ToolRun run = runCapture(c.args, scratch);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_LT(run.seconds, 10.0);
        EXPECT_NE(run.errors.find(c.mentions), std::string::npos) << run.errors;
        // Exactly one newline: a silent refusal fails here just as a usage text or a progress line
        // would.
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    }
    // The scratch folder is not expected to be empty, as it holds the blocker file and stderr.txt;
    // only the outputs named in the cases are looked for.
    EXPECT_FALSE(fs::exists(scratch / "clip.mp4"));
    EXPECT_FALSE(fs::exists(scratch / "strip.png"));
    fs::remove_all(scratch);
}

struct Image {
    int width = 0, height = 0;
    // Three bytes per pixel, row after row from the top without padding. Empty when the file could
    // not be read.
    std::vector<unsigned char> rgb;
};

Image readPng(const fs::path& path) {
    Image image;
    int channels = 0;
    // The final 3 asks for RGB whatever the file holds, so an alpha channel is dropped and grey is
    // spread over three channels.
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

// The deviation is the root of the mean square less the squared mean. With half the pixels at luma
// 0 and half at 100, the mean is 50 and the mean square 5000, which leaves 2500 and a deviation of
// 50. An image without pixels gives NaN for the mean and the yellow share, and NaN fails the
// comparisons made on them.
Stats measure(const Image& image) {
    Stats s;
    const std::size_t n = image.rgb.size() / 3;
    double sum = 0.0, sumSquares = 0.0;
    std::size_t yellow = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char* p = &image.rgb[i * 3];
        // Rec. 709 weights, which add up to 1, so luma runs from 0 to 255 like the channels.
        const double luma = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
        sum += luma;
        sumSquares += luma * luma;
        if (p[0] == 255 && p[1] == 255 && p[2] == 0) ++yellow;
    }
    s.meanLuma = sum / static_cast<double>(n);
    // For an even picture rounding can push the difference just below zero, and its root would
    // then be NaN; the max prevents that.
    s.lumaDeviation = std::sqrt(std::max(0.0, sumSquares / static_cast<double>(n) - s.meanLuma * s.meanLuma));
    s.yellowShare = static_cast<double>(yellow) / static_cast<double>(n);
    return s;
}

// Mean absolute difference per channel, from 0 to 255. Both images must have the same size: the
// loop runs over a's bytes and reads b at the same places without a check.
double meanDifference(const Image& a, const Image& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return sum / static_cast<double>(a.rgb.size());
}

// The strip's rows take their beats where the effect is the one on screen:
// just inside its window, and inside the part a later, overlapping effect
// leaves it.
TEST(StripPlan, StillsFallWhereTheEffectIsShown) {
    struct Case {
        const char* what;
        // Each window is the effect's index, its start beat, its end beat and whether it is the
        // end effect.
        std::vector<EffectWindow> windows;
        std::vector<StripRow> rows;
    };
    // Stills normally sit 0.125 beats inside the shown part, and the middle is that of the whole
    // window. In the second case effect 0 runs from 0 to 9 but is covered from 8, so its last
    // still is at 7.875 while its middle stays at 4.5. In the last case the middle of 0 to 16
    // would be 8, which is covered from 6 on, so it becomes 3, the middle of 0 to 6. The window of
    // 0.2 beats cannot hold two insets and is split at its quarters.
    const std::vector<Case> cases = {
        {"back to back, the end effect has no row",
         {{0, 0, 8, false}, {1, 8, 16, false}, {2, 16, 17, true}},
         {{0, {0.125f, 4, 7.875f}}, {1, {8.125f, 12, 15.875f}}}},
        {"the next effect starts a beat early and takes over",
         {{0, 0, 9, false}, {1, 8, 16, false}},
         {{0, {0.125f, 4.5f, 7.875f}}, {1, {8.125f, 12, 15.875f}}}},
        {"a later effect listed first in time covers the start",
         {{0, 4, 12, false}, {1, 0, 5, false}},
         {{0, {5.125f, 8, 11.875f}}, {1, {0.125f, 2.5f, 4.875f}}}},
        {"a window too short for the inset keeps its stills apart",
         {{0, 0, 0.2f, false}},
         {{0, {0.05f, 0.1f, 0.15f}}}},
        {"hidden under a later effect: the nominal window",
         {{0, 2, 4, false}, {1, 0, 8, false}},
         {{0, {2.125f, 3, 3.875f}}, {1, {0.125f, 4, 7.875f}}}},
        {"the middle outside the shown part moves into it",
         {{0, 0, 16, false}, {1, 6, 17, false}},
         {{0, {0.125f, 3, 5.875f}}, {1, {6.125f, 11.5f, 16.875f}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<StripRow> rows = planStrip(c.windows);
        // Must stop the test on a mismatch, because c.rows is indexed by r below.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r].effect, c.rows[r].effect);
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_NEAR(rows[r].beats[k], c.rows[r].beats[k], 1e-5f) << "row " << r << " still " << k;
                const EffectWindow* shown = shownWindow(c.windows, rows[r].beats[k]);
                // The word "hidden" in a case's description turns this check off, so mind it when
                // rewording. There effect 0 is covered for its whole window, and no beat could
                // show it.
                if (std::string(c.what).find("hidden") == std::string::npos) {
                    ASSERT_NE(shown, nullptr);
                    EXPECT_EQ(shown->index, rows[r].effect) << "row " << r << " still " << k;
                }
            }
        }
    }
}

// A file that cannot be written whole is not written at all: exit code 1,
// one line naming it with the system's reason, nothing under its name and
// no temporary beside it. A small file system that is full stands for a full
// disk where this process may mount one (as root); /dev/full everywhere.
TEST_F(CaptureEnv, WritesThatFailSayWhyAndLeaveNothing) {
    const fs::path scratch = makeScratch("full");
    const fs::path full = scratch / "full";
    fs::create_directories(full);
    // Mounting needs privileges; a refusal is no failure and only leaves out the cases inside the
    // small file system. The folder has to exist before it can be mounted on.
    const bool mounted = mount("tmpfs", full.c_str(), "tmpfs", 0, "size=4k") == 0;
    struct Case {
        std::vector<std::string> args;
        std::string path;
    };
    std::vector<Case> cases = {{{"--beat", "3", "--out", "/dev/full"}, "/dev/full"}};
    if (mounted) {
        const std::string in = full.string() + "/";
        cases.push_back({{"--beat", "3", "--out", in + "still.png"}, in + "still.png"});
        cases.push_back({{"--beat", "3", "--contact-sheet", in + "sheet.png"}, in + "sheet.png"});
        // Only the video needs ffmpeg, so the two picture cases run without it.
        if (programOnPath("ffmpeg")) cases.push_back({{"--from", "0", "--to", "2", "--out", in + "clip.mp4"}, in + "clip.mp4"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::string> args = {"--synthetic", "--size", "160x90"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = runCapture(args, scratch);
        EXPECT_EQ(run.exitCode, 1);
        // rfind with position 0 tests for a beginning, so the tool may add more after the system's
        // reason. Only the last line is compared, since a render may have drawn progress before
        // it.
        EXPECT_EQ(lastLine(run.errors).rfind("quorvane-capture: cannot write " + c.path + ": No space left on device", 0),
                  0u)
            << run.errors;
        if (mounted) {
            // Checked after each case, because a leftover would also take space from the next one.
            EXPECT_EQ(filesIn(full), std::vector<std::string>{});
        }
    }
    // The mount has to go before remove_all, which cannot delete a mount point. MNT_DETACH takes
    // it out of the tree at once, even if something still holds it open.
    if (mounted) umount2(full.c_str(), MNT_DETACH);
    fs::remove_all(scratch);
    // Comes last so that the /dev/full case has been run and checked before the test reports
    // itself as skipped.
    if (!mounted) GTEST_SKIP() << "no tmpfs could be mounted here (not root?): only /dev/full was tried";
}

// A video stopped half way leaves no video. Stopped by a signal it can
// catch, nothing at all; killed outright, at most its temporary beside the
// name, cut off (ffmpeg goes with it and never finishes the file).
TEST_F(CaptureEnv, InterruptedVideoLeavesNoFinishedFile) {
    if (!programOnPath("ffmpeg")) GTEST_SKIP() << "a video needs ffmpeg (Debian package ffmpeg)";
    for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
        SCOPED_TRACE(signal);
        const fs::path scratch = makeScratch("interrupt");
        // The output gets a folder of its own, so that stderr.txt beside it does not count as a
        // file the encoder has begun.
        const fs::path out = scratch / "out";
        fs::create_directories(out);
        const fs::path errFile = scratch / "stderr.txt";
        const std::string clip = (out / "clip.mp4").string();
        // startCapture is used directly because runCapture would return only after the tool had
        // ended. The 200 beats have to outlast the waits below: a run that finished before its
        // signal would leave a complete clip.
        const pid_t pid =
            startCapture({"--synthetic", "--size", "160x90", "--from", "0", "--to", "200", "--out", clip}, errFile);
        ASSERT_GT(pid, 0);
        // Until the encoder has begun its file.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (filesIn(out).empty() && std::chrono::steady_clock::now() < deadline) usleep(20000);
        ASSERT_FALSE(filesIn(out).empty()) << "the video was never begun";
        // Lets the encoder get some way into the file, so that the signal meets it at work and not
        // just at its start.
        usleep(300000);
        kill(pid, signal);
        const ToolRun run = finishCapture(pid, errFile);
        if (signal == SIGKILL) {
            // Time for an encoder that outlived the tool to finish its file.
            usleep(1500000);
            for (const std::string& name : filesIn(out)) {
                // A temporary may stay after SIGKILL, which no process can catch to clean up, but
                // the final name must not appear.
                EXPECT_NE(name.find("clip.mp4.part-"), std::string::npos) << name;
                std::ifstream in(out / name, std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                // "moov" is the index box an MP4 needs to be playable. ffmpeg writes it when it
                // completes the file, so its absence shows that the encoder was cut off too.
                EXPECT_EQ(bytes.find("moov"), std::string::npos) << name << " was finished";
            }
        } else {
            // A tool that died of the signal itself would give -1 here; 1 shows that it caught the
            // signal and left in order.
            EXPECT_EQ(run.exitCode, 1);
            const char* said = signal == SIGTERM ? "terminated (SIGTERM)" : "interrupted (SIGINT)";
            EXPECT_EQ(lastLine(run.errors), std::string("quorvane-capture: ") + said + ": " + clip + " not written")
                << run.errors;
            EXPECT_EQ(filesIn(out), std::vector<std::string>{});
        }
        fs::remove_all(scratch);
    }
}

// Two pairs of neighbouring effects, in the middle of their windows, and the
// strip of the first pair, from one capture process at 160 x 90 with a token
// probe filter.
TEST_F(CaptureEnv, StillsOfNeighbouringEffectsShowDifferentPicturesAndTheStripHoldsThem) {
    registerEffectKinds(sceneEffectKinds);
    parseProjectData();
    std::vector<EffectWindow> windows;
    for (int32_t i = 0; i < demoState().effects.count(); ++i) {
        const Effect* e = demoState().effects[i];
        // The index is the effect's place in the timeline, the same number --effects takes. The
        // end effect is marked so that planStrip gives it no row.
        windows.push_back({i, e->clip.startBeat, e->clip.endBeat, dynamic_cast<const EndEffect*>(e) != nullptr});
    }
    // The windows hold plain numbers, so they outlive the effects they were read from.
    clearTimeline();
    const std::vector<StripRow> rows = planStrip(windows);
    ASSERT_GE(rows.size(), 8u);
    // At least 8 rows keep the pairs apart and in range: with 8, first is 2 and second is 5, which
    // picks rows 2, 3, 5 and 6.
    const std::size_t first = rows.size() / 4, second = rows.size() * 2 / 3;
    const std::vector<std::size_t> picked = {first, first + 1, second, second + 1};

    const fs::path scratch = makeScratch("stills");
    constexpr int32_t Width = 160, Height = 90;
    // Built from effect indices and not from row numbers, which drift apart once an effect without
    // a row comes earlier.
    const std::string stripEffects = std::to_string(rows[first].effect) + "-" + std::to_string(rows[first + 1].effect);
    std::vector<std::string> args = {"--size", "160x90", "--probe-quality", "0.005", "--strip",
                                     (scratch / "strip.png").string(), "--effects", stripEffects};
    std::vector<fs::path> files;
    for (std::size_t r : picked) {
        std::ostringstream beat;
        // The stream writes six significant digits, so 123.4375 is passed on as 123.438. The still
        // may therefore lie a hair away from the strip's beat, which the tolerance in the last
        // comparison has to absorb.
        beat << rows[r].beats[1];
        args.insert(args.end(), {"--beat", beat.str(), "--out", (scratch / ("still-" + std::to_string(r) + ".png")).string()});
        files.push_back(scratch / ("still-" + std::to_string(r) + ".png"));
    }
    const ToolRun run = runCapture(args, scratch);
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    std::vector<Image> images;
    for (std::size_t k = 0; k < files.size(); ++k) {
        SCOPED_TRACE("effect " + std::to_string(rows[picked[k]].effect) + " at beat " + std::to_string(rows[picked[k]].beats[1]));
        images.push_back(readPng(files[k]));
        const Image& image = images.back();
        // The size must be right before anything else is measured, as meanDifference relies on
        // equal sizes.
        ASSERT_EQ(image.width, Width);
        ASSERT_EQ(image.height, Height);
        const Stats s = measure(image);
        EXPECT_GT(s.meanLuma, 4.0) << "blank";
        EXPECT_GT(s.lumaDeviation, 3.0) << "uniform";
        EXPECT_LT(s.yellowShare, 0.01) << "NaN yellow";
    }
    // Steps by two to compare within each pair: images 0 and 1, then 2 and 3.
    for (std::size_t k = 0; k + 1 < images.size(); k += 2) {
        SCOPED_TRACE("effects " + std::to_string(picked[k]) + " and " + std::to_string(picked[k + 1]));
        EXPECT_GT(meanDifference(images[k], images[k + 1]), 4.0) << "neighbouring effects look the same";
    }

    // The strip: one row per effect, each with its heading written, the
    // effects' middles where the stills of the same beats are.
    const Image strip = readPng(scratch / "strip.png");
    const int32_t rowCount = 2;
    // The last row's third still is the lowest and rightmost. Once it is known to fit, the still
    // boxes can be cut out below, where cell checks no bounds.
    const StripSheet::Box lastStill = StripSheet::stillBox(rowCount - 1, 2, Width, Height);
    ASSERT_GE(strip.width, lastStill.x + Width);
    ASSERT_GE(strip.height, lastStill.y + Height);
    EXPECT_EQ(StripSheet::pixelsFor(rowCount, Width, Height), static_cast<int64_t>(strip.width) * strip.height);
    auto cell = [&](const StripSheet::Box& box) {
        Image image;
        image.width = box.width;
        image.height = box.height;
        // Copies the box row by row. A pixel starts at byte (y * strip width + x) * 3, so in a
        // strip 600 wide the pixel x 10, y 2 is at (1200 + 10) * 3 = 3630.
        for (int32_t y = box.y; y < box.y + box.height; ++y)
            image.rgb.insert(image.rgb.end(), &strip.rgb[(static_cast<std::size_t>(y) * strip.width + box.x) * 3],
                             &strip.rgb[(static_cast<std::size_t>(y) * strip.width + box.x + box.width) * 3]);
        return image;
    };
    for (int32_t r = 0; r < rowCount; ++r) {
        SCOPED_TRACE("strip row " + std::to_string(r));
        const Image heading = cell(StripSheet::headingBox(r, Width, Height));
        std::size_t lettering = 0;
        // Counts pixels whose green value is above 160 as lettering, so the test depends on bright
        // letters over a darker ground. A change of the heading's colours has to keep to that.
        for (std::size_t i = 0; i < heading.rgb.size(); i += 3) lettering += heading.rgb[i + 1] > 160 ? 1 : 0;
        EXPECT_GT(lettering, 40u) << "no heading";
        for (int32_t column = 0; column < 3; ++column) {
            const Stats s = measure(cell(StripSheet::stillBox(r, column, Width, Height)));
            EXPECT_LT(s.yellowShare, 0.01) << "NaN yellow in column " << column;
        }
        // Column 1 is the middle still, taken at the same beats[1] as the single stills. Row r
        // matches images[r] because the strip was asked for the first pair, which also comes first
        // in `picked`.
        const Image middle = cell(StripSheet::stillBox(r, 1, Width, Height));
        EXPECT_LT(meanDifference(middle, images[static_cast<std::size_t>(r)]), 2.0)
            << "the strip's middle is not the still of its beat";
    }
    fs::remove_all(scratch);
}

}  // namespace
