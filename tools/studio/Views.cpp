/*
 * Draws the studio's overlays by software into RGBA pictures: the beat strip, a camera-like path
 * with its keys, and the panel of tracks with the curve of the selected one. Each draw function
 * makes a new picture and paints it back to front with the small helpers at the top, which clip to
 * the picture, so callers may pass positions outside it. The strip functions share one mapping
 * between beats and pixels, held in StripView. Nothing is kept between calls; musicPeaks prepares
 * the waveform that the strip is given.
 */
#include "Views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/Music.h"
#include "common/Memory.h"

namespace studio {
namespace {

struct Colour {
    unsigned char r, g, b, a;
};

constexpr Colour Background{14, 16, 22, 205};
constexpr Colour Ruler{200, 200, 210, 255};
constexpr Colour BeatTick{110, 110, 120, 255};
constexpr Colour Wave{90, 170, 230, 255};
constexpr Colour Playhead{255, 60, 60, 255};
constexpr Colour Mark{80, 230, 230, 255};
constexpr Colour Bookmark{255, 210, 60, 255};
constexpr Colour LoopShade{255, 255, 255, 40};
constexpr Colour SectionColours[2] = {{70, 60, 110, 230}, {50, 80, 100, 230}};
constexpr Colour EffectColours[2] = {{60, 100, 60, 230}, {90, 90, 50, 230}};
constexpr Colour Selected{60, 70, 120, 230};
constexpr Colour NotRead{150, 150, 150, 255};
constexpr Colour Outside{255, 90, 90, 255};
constexpr Colour ComponentColours[4] = {{255, 110, 110, 255}, {110, 230, 110, 255}, {120, 150, 255, 255},
                                        {230, 230, 230, 255}};

constexpr int32_t LineHeight = 18;

// A size of zero or less becomes 1, so the pixel buffer is never empty.
Picture canvas(int32_t width, int32_t height) {
    Picture p;
    p.width = std::max(1, width);
    p.height = std::max(1, height);
    p.rgba.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4u);
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
        p.rgba[i] = Background.r;
        p.rgba[i + 1] = Background.g;
        p.rgba[i + 2] = Background.b;
        p.rgba[i + 3] = Background.a;
    }
    return p;
}

// Mixes by the colour's alpha, while the pixel's own alpha only ever rises: shading an area does
// not make the panel more transparent. LoopShade over the background turns red 14 into (255 * 40 +
// 14 * 215) / 255 = 51 and leaves alpha at 205.
void blend(Picture& p, int32_t x, int32_t y, Colour c) {
    if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
    unsigned char* d = &p.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + x) * 4u];
    const int a = c.a;
    d[0] = static_cast<unsigned char>((c.r * a + d[0] * (255 - a)) / 255);
    d[1] = static_cast<unsigned char>((c.g * a + d[1] * (255 - a)) / 255);
    d[2] = static_cast<unsigned char>((c.b * a + d[2] * (255 - a)) / 255);
    d[3] = static_cast<unsigned char>(std::max<int>(d[3], a));
}

// The right and bottom edges are exclusive, and a rectangle with x1 <= x0 or y1 <= y0 paints
// nothing. The loop bounds are clipped first, so a huge rectangle costs no more than the picture's
// size.
void fill(Picture& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Colour c) {
    for (int32_t y = std::max(0, y0); y < std::min(p.height, y1); ++y)
        for (int32_t x = std::max(0, x0); x < std::min(p.width, x1); ++x) blend(p, x, y, c);
}

// Bresenham's line in whole numbers, with both end points painted. Parts outside the picture are
// still stepped through and dropped by blend, so the guard limits the time spent on points far
// away.
void line(Picture& p, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Colour c) {
    const int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int32_t error = dx + dy;
    for (int guard = 0; guard < 100000; ++guard) {
        blend(p, x0, y0, c);
        if (x0 == x1 && y0 == y1) break;
        const int32_t e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

void text(Picture& p, const LabelFont* font, const std::string& s, int32_t x, int32_t baseline) {
    if (font != nullptr) font->draw(p, s, x, baseline);
}

// Text cut to fit a width, by the font's measure.
std::string fitted(const LabelFont* font, std::string s, int32_t width) {
    // Without a font text draws nothing, so the length does not matter.
    if (font == nullptr) return s;
    while (!s.empty() && font->width(s) > width) s.pop_back();
    return s;
}

std::string number(float v) {
    char t[32];
    std::snprintf(t, sizeof t, "%g", static_cast<double>(v));
    return t;
}

}  // namespace

StripView stripViewAt(float playhead, int32_t width) {
    StripView v;
    v.width = width;
    // Puts the playhead about a quarter of the way in and rounds the left edge down to a bar, so
    // the strip moves on by whole bars instead of sliding. In a view of 64 beats, playhead 50
    // gives 50 - 16 = 34 and the view starts at 32.
    v.first = std::max(0.0f, std::floor((playhead - v.beats / 4.0f) / BeatsPerBar) * BeatsPerBar);
    return v;
}

float stripBeatAt(const StripView& view, int32_t x) {
    return view.first + view.beats * static_cast<float>(x) / static_cast<float>(std::max(1, view.width));
}

// The reverse of stripBeatAt, to the nearest pixel. Beats outside the view give a column below 0
// or past the width, which the drawing helpers clip.
int32_t stripX(const StripView& view, float beat) {
    return static_cast<int32_t>(std::lround((beat - view.first) / view.beats * static_cast<float>(view.width)));
}

// The grid must not be 0. Halfway goes up: on a grid of 4, beat 5.6 snaps to 4 and beat 6 to 8.
float snapToGrid(float beat, float grid) { return std::max(0.0f, std::round(beat / grid) * grid); }

std::vector<float> musicPeaks(const int16_t* pcm, int32_t channels, int32_t frames, double framesPerBeat) {
    std::vector<float> peaks;
    if (pcm == nullptr || channels <= 0 || frames <= 0) return peaks;
    const double per = framesPerBeat / PeaksPerBeat;
    // Rounded up so that a last, partly filled bucket counts: 1000 frames at 300 a bucket make 4
    // buckets, the last with 100 frames.
    const std::size_t count = static_cast<std::size_t>(std::ceil(frames / per));
    peaks.resize(count, 0.0f);
    for (int32_t f = 0; f < frames; ++f) {
        // The limit catches a quotient that rounding pushes up to count.
        const std::size_t bucket = std::min(count - 1, static_cast<std::size_t>(f / per));
        for (int32_t c = 0; c < channels; ++c) {
            // The samples of one frame lie side by side, one for each channel. Dividing by 32768
            // maps the lowest 16-bit value to exactly 1.
            const float s = std::fabs(static_cast<float>(pcm[static_cast<std::size_t>(f) * channels + c]) / 32768.0f);
            peaks[bucket] = std::max(peaks[bucket], s);
        }
    }
    return peaks;
}

std::vector<float> musicFilePeaks(const std::string& path, double framesPerBeat) {
    std::size_t size = 0;
    unsigned char* file = readWholeFile(path.c_str(), &size);
    // An unreadable or undecodable file gives no peaks, and drawBeatStrip then leaves the waveform
    // out.
    if (file == nullptr) return {};
    int16_t* pcm = nullptr;
    int32_t channels = 0, frames = 0;
    const char* reason = nullptr;
    const bool decoded = decodeMusic(file, size, &pcm, &channels, &frames, &reason);
    // The file's bytes are not needed once decoding is over; the samples are released separately
    // after the peaks are taken.
    zeroFree(file);
    if (!decoded) return {};
    std::vector<float> peaks = musicPeaks(pcm, channels, frames, framesPerBeat);
    zeroFree(pcm);
    return peaks;
}

// The order of painting decides what stays visible: bands and waveform first, then the ruler, the
// loop's shade, marks and bookmarks, and the playhead last, above them all.
Picture drawBeatStrip(const StripContent& content, const StripView& view, const LabelFont* font) {
    Picture p = canvas(view.width, StripHeight);
    const float last = view.first + view.beats;
    auto x = [&view](float beat) { return stripX(view, beat); };
    // Bands: the sections (18 to 36), the effects (38 to 58).
    auto bands = [&](const std::vector<StripBlock>& blocks, int32_t top, int32_t bottom, const Colour* colours) {
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const StripBlock& b = blocks[i];
            if (b.end <= view.first || b.start >= last) continue;
            const int32_t x0 = std::max(0, x(b.start)), x1 = std::min(view.width, x(b.end));
            // One pixel is left free on both sides so that neighbouring blocks stay apart. The
            // colour follows the index in the whole list, not among the visible blocks, so a block
            // keeps its colour as the view moves.
            fill(p, x0 + 1, top, x1 - 1, bottom, colours[i % 2]);
            text(p, font, fitted(font, b.name, x1 - x0 - 6), x0 + 4, bottom - 5);
        }
    };
    bands(content.sections, 18, 36, SectionColours);
    bands(content.effects, 38, 58, EffectColours);
    // The waveform (60 to 114), mirrored about its middle.
    if (content.peaks != nullptr && !content.peaks->empty()) {
        const int32_t middle = 87, half = 26;
        for (int32_t px = 0; px < view.width; ++px) {
            const float b0 = stripBeatAt(view, px), b1 = stripBeatAt(view, px + 1);
            float peak = 0.0f;
            // Takes the highest of the buckets a pixel column touches, the one holding b1
            // included. When a column is narrower than a bucket, say from 5.2 to 5.7, bucket 5 is
            // still read and no gap appears.
            for (int64_t k = static_cast<int64_t>(b0 * PeaksPerBeat); k < static_cast<int64_t>(b1 * PeaksPerBeat) + 1;
                 ++k)
                if (k >= 0 && k < static_cast<int64_t>(content.peaks->size()))
                    peak = std::max(peak, (*content.peaks)[static_cast<std::size_t>(k)]);
            const int32_t h = static_cast<int32_t>(peak * static_cast<float>(half));
            // The extra row keeps a line one pixel thick where the music is silent.
            fill(p, px, middle - h, px + 1, middle + h + 1, Wave);
        }
    }
    // The ruler: bar lines with their numbers, beat ticks.
    for (float beat = std::ceil(view.first); beat < last; beat += 1.0f) {
        // beat starts at a whole number and grows by 1, so the exact comparison with 0 holds. Bars
        // are numbered from 1: beat 8 is the start of bar 3.
        const bool bar = std::fmod(beat, BeatsPerBar) == 0.0f;
        fill(p, x(beat), bar ? 0 : 10, x(beat) + 1, bar ? StripHeight : 16, bar ? Ruler : BeatTick);
        if (bar) text(p, font, std::to_string(static_cast<int>(beat / BeatsPerBar) + 1), x(beat) + 3, 13);
    }
    if (content.looping) fill(p, x(content.loop.start), 0, x(content.loop.end), StripHeight, LoopShade);
    for (const float m : {content.markIn, content.markOut})
        if (m >= 0.0f) fill(p, x(m) - 1, 0, x(m) + 1, StripHeight, Mark);
    for (const float b : content.bookmarks) {
        const int32_t bx = x(b);
        // A triangle pointing down, from 13 pixels wide in the top row to 1 in the seventh.
        for (int32_t dy = 0; dy < 7; ++dy) fill(p, bx - (6 - dy), dy, bx + (6 - dy) + 1, dy + 1, Bookmark);
    }
    fill(p, x(content.playhead) - 1, 0, x(content.playhead) + 1, StripHeight, Playhead);
    return p;
}

Picture drawPath(const std::vector<PathPoint>& path, const std::vector<PathPoint>& keys, int32_t width,
                 int32_t height) {
    Picture p;
    p.width = std::max(1, width);
    p.height = std::max(1, height);
    // Fully transparent at the start, unlike canvas, so that only the lines cover what is beneath
    // the picture.
    p.rgba.assign(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4u, 0);
    constexpr Colour PathColour{255, 220, 80, 230};
    constexpr Colour KeyColour{255, 255, 255, 255};
    for (std::size_t i = 1; i < path.size(); ++i)
        if (path[i - 1].visible && path[i].visible) line(p, path[i - 1].x, path[i - 1].y, path[i].x, path[i].y, PathColour);
    for (const PathPoint& k : keys) {
        if (!k.visible) continue;
        line(p, k.x - 6, k.y - 4, k.x + 6, k.y - 4, KeyColour);
        line(p, k.x + 6, k.y - 4, k.x + 6, k.y + 4, KeyColour);
        line(p, k.x + 6, k.y + 4, k.x - 6, k.y + 4, KeyColour);
        line(p, k.x - 6, k.y + 4, k.x - 6, k.y - 4, KeyColour);
    }
    return p;
}

std::string keyBeats(float clipStart, float keyTime) {
    // The absolute beat comes first, then the time within the clip: a clip at 32 with a key at 1.5
    // reads "33.5 (+1.5)".
    return number(clipStart + keyTime) + " (+" + number(keyTime) + ")";
}

Picture drawTrackPanel(const std::string& title, const std::vector<TrackRow>& rows, int selected,
                       const TrackCurve& curve, float playhead, int32_t width, int32_t maxHeight,
                       const LabelFont* font) {
    // Two lines of text and 100 pixels for the curve's box, reserved only when a row is selected.
    // With maxHeight 400 that leaves (400 - 12 - 18 - 136) / 18 = 13 rows. At least one row is
    // allowed for, even if the panel then becomes higher than maxHeight.
    const int32_t curveHeight = selected >= 0 ? 2 * LineHeight + 100 : 0;
    const int32_t fitting = std::max(1, (maxHeight - 12 - LineHeight - curveHeight) / LineHeight);
    const int count = static_cast<int>(rows.size());
    const int shown = std::min(count, fitting);
    // Keeps the selected row near the middle and stops at both ends of the list. With 40 rows and
    // 13 shown, row 20 makes the list start at 14, and row 38 at 27. Without a selection it starts
    // at 0.
    const int first = std::clamp(selected - shown / 2, 0, std::max(0, count - shown));
    Picture p = canvas(width, 12 + LineHeight * (1 + shown) + curveHeight);
    text(p, font, fitted(font, title, width - 12), 6, LineHeight - 2);
    // The lane starts at 640 at the latest and moves left on a narrow panel, so that it stays at
    // least 50 pixels wide.
    const int32_t lane0 = std::min(width - 60, 640), lane1 = width - 10;
    for (int i = first; i < first + shown; ++i) {
        const TrackRow& r = rows[static_cast<std::size_t>(i)];
        const int32_t top = 6 + LineHeight * (1 + i - first);
        if (i == selected) fill(p, 0, top, width, top + LineHeight, Selected);
        text(p, font, fitted(font, r.param, 170), 6, top + 13);
        text(p, font, fitted(font, r.where, 140), 180, top + 13);
        text(p, font, fitted(font, r.value, 190), 325, top + 13);
        text(p, font, fitted(font, r.interpolation + (r.readHere ? "" : "  not read here"), lane0 - 525), 520, top + 13);
        if (!r.readHere) fill(p, 2, top + 3, 4, top + LineHeight - 3, NotRead);
        // The clip's window along the lane, its keys as ticks, the playhead.
        const float length = std::max(1e-3f, r.clipEnd - r.clipStart);
        // Times outside the clip are held at the lane's ends. A key there would look like one on
        // the edge, so it is drawn wider and in red below; the playhead simply rests at the end.
        auto at = [&](float t) {
            return lane0 + static_cast<int32_t>(std::lround(std::clamp(t / length, 0.0f, 1.0f) * (lane1 - lane0)));
        };
        fill(p, lane0, top + 9, lane1, top + 10, BeatTick);
        for (const float k : r.keys) {
            const bool outside = k < 0.0f || k > length;
            fill(p, at(k) - (outside ? 2 : 1), top + 3, at(k) + (outside ? 2 : 1), top + LineHeight - 3,
                 outside ? Outside : Ruler);
        }
        fill(p, at(playhead - r.clipStart), top + 1, at(playhead - r.clipStart) + 1, top + LineHeight - 1, Playhead);
    }
    if (selected < 0 || selected >= count) return p;
    const TrackRow& r = rows[static_cast<std::size_t>(selected)];
    int32_t top = 6 + LineHeight * (1 + shown);
    std::string keys = "keys:";
    bool outside = false;
    for (const float k : r.keys) {
        keys += "  " + keyBeats(r.clipStart, k);
        outside = outside || k < 0.0f || k > r.clipEnd - r.clipStart;
    }
    if (outside) keys += "    (red: outside the clip, never reached)";
    text(p, font, fitted(font, keys, width - 12), 6, top + 13);
    top += LineHeight;
    // The curve: each component scaled to its own range, so that a bump in
    // a small one shows beside a large one.
    std::string ranges = "curve over beats " + number(curve.range.start) + " - " + number(curve.range.end) + ":";
    std::vector<std::pair<float, float>> limits;
    for (std::size_t c = 0; c < curve.components.size(); ++c) {
        // Starting values beyond the usual range, so that the first finite sample replaces both.
        // If no sample is finite, hi stays below lo and the range becomes 0 to 0.
        float lo = 1e30f, hi = -1e30f;
        for (const float v : curve.components[c])
            if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
        if (!(hi >= lo)) lo = hi = 0.0f;
        limits.push_back({lo, hi});
        ranges += "   " + std::string(1, "xyzw"[c % 4]) + " " + number(lo) + " to " + number(hi);
    }
    text(p, font, fitted(font, ranges, width - 12), 6, top + 13);
    top += LineHeight;
    const int32_t box0 = top + 4, box1 = top + 96;
    fill(p, 6, box0, width - 6, box1, {0, 0, 0, 120});
    for (std::size_t c = 0; c < curve.components.size(); ++c) {
        const std::vector<float>& v = curve.components[c];
        float lo = limits[c].first, hi = limits[c].second;
        // A constant component has no range to divide by. Widening it by half a unit each way puts
        // the line at mid-height: a constant 2 is scaled from 1.5 to 2.5. Only these copies
        // change, so the text above still gives the true limits.
        if (hi - lo < 1e-6f) lo -= 0.5f, hi += 0.5f;
        // Called only from the loop below, which needs two samples to run, so the divisor is at
        // least 1.
        auto px = [&](std::size_t k) {
            return 6 + static_cast<int32_t>((width - 12) * static_cast<float>(k) / static_cast<float>(v.size() - 1));
        };
        auto py = [&](float value) {
            return box1 - 2 - static_cast<int32_t>((value - lo) / (hi - lo) * static_cast<float>(box1 - box0 - 4));
        };
        // A sample that is not finite breaks the line instead of being turned into a pixel
        // position.
        for (std::size_t i = 1; i < v.size(); ++i)
            if (std::isfinite(v[i - 1]) && std::isfinite(v[i]))
                line(p, px(i - 1), py(v[i - 1]), px(i), py(v[i]), ComponentColours[c % 4]);
    }
    // Same scale as px, where the first sample stands at range.start and the last at range.end;
    // the minimum avoids dividing by an empty range.
    const float span = std::max(1e-3f, curve.range.end - curve.range.start);
    const int32_t hx = 6 + static_cast<int32_t>((width - 12) * (curve.playhead - curve.range.start) / span);
    fill(p, hx, box0, hx + 1, box1, Playhead);
    return p;
}

}  // namespace studio
