// The beat strip's and the track panel's layout and pictures, without a GPU.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TextPanel.h"
#include "Views.h"

namespace {

using namespace studio;

// Compares red, green and blue only, each at most 7 away from the wanted value, and ignores alpha.
// There is no bounds check, so x and y must lie inside the picture.
bool pixelIs(const Picture& p, int32_t x, int32_t y, int r, int g, int b) {
    const unsigned char* d = &p.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + x) * 4u];
    return std::abs(d[0] - r) < 8 && std::abs(d[1] - g) < 8 && std::abs(d[2] - b) < 8;
}

TEST(BeatStrip, MapsBeatsToPixelsAndBack) {
    // The checks below put beat 296 at pixel 320, 16 beats after the first, so a beat is 20 pixels
    // and 1280 pixels hold 64 beats. A quarter of that before 296.3 is 280.3, which goes down to
    // 280.
    const StripView v = stripViewAt(296.3f, 1280);
    EXPECT_FLOAT_EQ(v.first, 280.0f) << "on a bar line, the playhead in the first quarter";
    EXPECT_FLOAT_EQ(stripViewAt(5.0f, 640).first, 0.0f) << "the show's start at the left edge";
    EXPECT_EQ(stripX(v, 280.0f), 0);
    EXPECT_EQ(stripX(v, 296.0f), 320);
    EXPECT_FLOAT_EQ(stripBeatAt(v, 320), 296.0f);
    struct Case {
        float beat, grid, expected;
    };
    // 296.07 is 0.07 past 296, more than half of the 0.125 step, so it goes up to 296.125. A beat
    // before the show becomes 0 instead of snapping to -3.
    for (const Case& c : {Case{296.4f, 1.0f, 296.0f}, Case{296.6f, 1.0f, 297.0f}, Case{296.07f, 0.125f, 296.125f},
                          Case{-3.0f, 1.0f, 0.0f}})
        EXPECT_FLOAT_EQ(snapToGrid(c.beat, c.grid), c.expected) << c.beat << " on " << c.grid;
}

TEST(BeatStrip, DrawsThePlayheadTheWaveAndTheBookmarks) {
    const std::vector<int16_t> pcm = {0, 0, 16384, -16384, 0, 0, 32767, 0};  // two channels, four frames
    // A peak is the largest absolute sample of its frames over both channels: 16384 / 32768 gives
    // 0.5 for the first two frames, and the single 32767 gives about 1 for the last two.
    const std::vector<float> peaks = musicPeaks(pcm.data(), 2, 4, 2.0 * PeaksPerBeat);  // two frames a peak
    ASSERT_EQ(peaks.size(), 2u);
    EXPECT_NEAR(peaks[0], 0.5f, 1e-3f);
    EXPECT_NEAR(peaks[1], 1.0f, 1e-3f);

    StripContent c;
    c.playhead = 8.0f;
    c.bookmarks = {20.0f};
    const std::vector<float> loud(64 * 16, 1.0f);
    // The content holds only a pointer, so the vector must outlive the drawing call.
    c.peaks = &loud;
    const StripView v = stripViewAt(8.0f, 640);
    const Picture p = drawBeatStrip(c, v, nullptr);
    ASSERT_EQ(p.width, 640);
    ASSERT_EQ(p.height, StripHeight);
    EXPECT_TRUE(pixelIs(p, stripX(v, 8.0f), 100, 255, 60, 60)) << "the playhead";
    // Beat 9.5 lies away from the playhead at 8 and the bookmark at 20, so neither can cover the
    // wave's colour here.
    EXPECT_TRUE(pixelIs(p, stripX(v, 9.5f), 87, 90, 170, 230)) << "the waveform";
    EXPECT_TRUE(pixelIs(p, stripX(v, 20.0f), 1, 255, 210, 60)) << "the bookmark";
}

// Music the player decodes as it plays is not held: its waveform comes
// from the file.
TEST(BeatStrip, TheWaveformOfAMusicFile) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs sox";
    // The process id keeps test runs going on at the same time from sharing a file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("studio-peaks-" + std::to_string(getpid()) + ".ogg")).string();
    // Half a second of silence, then half a second of a loud tone.
    ASSERT_EQ(std::system(("sox -D -n -r 44100 -c 2 '" + path + "' synth 0.5 sine 440 vol 0 : synth 0.5 sine 440 2>/dev/null").c_str()), 0);
    // At 44100 frames a second the first beat is exactly the silence and the second exactly the
    // tone.
    const double framesPerBeat = 22050.0;  // a beat of half a second
    const std::vector<float> peaks = musicFilePeaks(path, framesPerBeat);
    // Removed before the checks, so a failed assertion leaves no file behind, and the last check
    // needs the file gone.
    std::filesystem::remove(path);
    ASSERT_GE(peaks.size(), static_cast<std::size_t>(2 * PeaksPerBeat));
    EXPECT_LT(peaks[2], 0.05f) << "the quiet beat";
    // One and a half beats in is the middle of the tone, well away from its edges.
    EXPECT_GT(peaks[static_cast<std::size_t>(PeaksPerBeat * 1.5f)], 0.5f) << "the loud beat";
    EXPECT_TRUE(musicFilePeaks(path, framesPerBeat).empty()) << "no file, no waveform";
}

TEST(TextPanel, LongLinesBreakBetweenWords) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // At width 30 the first piece is exactly 30 characters, so a full line still fits.
    // Continuations are indented by four spaces that count towards the width: 4 + 26 is 30 again.
    // An empty line is kept.
    for (const Case& c :
         {Case{"camera: flying (mouse with the right button, wheel speed)",
               {"camera: flying (mouse with the", "    right button, wheel speed)"}},
          Case{"shaders/common/combinators.glsl", {"shaders/common/combinators.gls", "    l"}},  // no space: cut
          Case{"short\n\nlines", {"short", "", "lines"}}})
        EXPECT_EQ(splitLines(c.text, 30), c.lines) << c.text;
}

TEST(TrackPanel, ShowsTheRowsAroundTheSelectionAndItsCurve) {
    std::vector<TrackRow> rows(30);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].param = "p" + std::to_string(i);
        rows[i].clipStart = 288.0f;
        rows[i].clipEnd = 304.0f;
        // Key times count from the clip's start: 4 is beat 292, while 20 is beat 308, past the end
        // at 304.
        rows[i].keys = {0.0f, 4.0f, 20.0f};  // the last outside the clip
    }
    TrackCurve curve;
    curve.range = {288.0f, 304.0f};
    curve.components = {{0.0f, 1.0f, 2.0f}};
    const Picture all = drawTrackPanel("t", rows, 3, curve, 296.0f, 900, 2000, nullptr);
    // Only the height limit differs from the call above, so the smaller picture comes from showing
    // fewer rows.
    const Picture some = drawTrackPanel("t", rows, 3, curve, 296.0f, 900, 400, nullptr);
    EXPECT_GT(all.height, some.height);
    EXPECT_LE(some.height, 400);
    // The lane spans the clip's 16 beats, so the key at +4 sits a quarter along, at 640 + 250 / 4
    // = 702. The rows have the same keys, so these checks don't depend on which row is at this
    // height.
    const int32_t lane0 = 640, lane1 = 890;
    EXPECT_TRUE(pixelIs(all, lane1, 6 + 18 + 9, 255, 90, 90)) << "a key outside its clip is marked at the edge";
    EXPECT_TRUE(pixelIs(all, lane0 + (lane1 - lane0) / 4, 6 + 18 + 9, 200, 200, 210)) << "the key at +4";
    EXPECT_EQ(keyBeats(288.0f, 5.417f), "293.417 (+5.417)");
}

}  // namespace
