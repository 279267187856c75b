// texgen: paints the demo's PNG textures.
//
//   texgen OUTDIR FONTDIR
//
// Writes into OUTDIR:
//   rocketship_base.png, rocketship_ao.png, rocketship_bump.png,
//   rocketship_emission.png, rocketship_material.png  (1024 x 1024, laid out
//     on the ship's texture coordinates, see shiplayout.h; material: red and
//     blue = metallic, green = roughness)
//   overlay0.png .. overlay9.png    (1280 x 720 RGBA: title card, credits,
//     film frame, then the countdown's numbers 7 down to 1; transparent
//     where the picture shows through)
//   greetings0.png .. greetings8.png (1280 x 720 RGBA, one greeting each)
// Text is set in DejaVu from FONTDIR. Output is deterministic.

#include "shiplayout.h"

#include <stb_image_write.h>
#include <stb_truetype.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace sl = shiplayout;
using sl::Pi;

// ---------------------------------------------------------------- noise

uint32_t hash(uint32_t x) {
    // Each step, a shift-xor or a multiplication by an odd constant, can be undone modulo 2^32, so
    // different inputs give different results. Zero maps to zero.
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}
// Hashes one lattice point to a repeatable value from 0 to 1, both ends included. The casts to
// unsigned make negative coordinates and overflowing products wrap in a defined way.
double hash2(int x, int y, uint32_t seed) {
    return hash(static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^ seed) / 4294967295.0;
}
// Eases 0..1 with zero slope at both ends, so neighbouring noise cells join without a crease. For
// example, 0.25 becomes 0.0625 * 2.5 = 0.156.
double smooth(double t) { return t * t * (3 - 2 * t); }
// Value noise, periodic in x with period px (so the hull's seam matches).
double valueNoise(double x, double y, int px, uint32_t seed) {
    // Floor, not a plain cast, keeps the cell right below zero: y = -0.25 falls in cell -1 at
    // fraction 0.75, where a cast would give cell 0.
    int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    double fx = smooth(x - xi), fy = smooth(y - yi);
    // The remainder of a negative number is negative in C++, hence the second addition: with px =
    // 24, i = -1 becomes 23 and i = 24 becomes 0. Only the x index wraps, and px must be positive.
    auto at = [&](int i, int j) { return hash2(((i % px) + px) % px, j, seed); };
    double a = at(xi, yi), b = at(xi + 1, yi), c = at(xi, yi + 1), d = at(xi + 1, yi + 1);
    // Interpolates along x on the upper and lower lattice rows, then between the two results by
    // fy.
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}
// Adds four octaves of value noise with weights 0.5, 0.25, 0.125 and 0.0625. They sum to 0.9375,
// so the result never reaches 1.
double fbm(double x, double y, int px, uint32_t seed) {
    double sum = 0, amp = 0.5;
    for (int o = 0; o < 4; ++o) {
        // The seed changes with the octave, so the finer layers are not shrunken copies of the
        // first.
        sum += amp * valueNoise(x, y, px, seed + o * 101);
        x *= 2;
        y *= 2;
        // The period must double together with x. Otherwise the finer octaves would repeat at a
        // different place and the pattern would no longer close over the caller's original period.
        px *= 2;
        amp *= 0.5;
    }
    return sum;
}

// ---------------------------------------------------------------- images

struct Rgb {
    double r = 0, g = 0, b = 0;
};
Rgb operator*(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
// t is not clamped: 0 gives a, 1 gives b, and values beyond that range extrapolate.
Rgb mix(Rgb a, Rgb b, double t) { return a * (1 - t) + b * t; }

// Straight-alpha RGBA in 0..1.
struct Image {
    int w, h;
    // Row by row from the top, four floats a pixel. All start at zero, so an untouched pixel is
    // fully transparent.
    std::vector<float> px;
    Image(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 4, 0.0f) {}
    // Does no bounds check, so x and y must lie inside the image; over() tests them before it
    // calls this. The index is widened to size_t before multiplying.
    float* at(int x, int y) { return &px[(static_cast<size_t>(y) * w + x) * 4]; }
    // Source-over blend of a colour with coverage a.
    void over(int x, int y, Rgb c, double a) {
        // Pixels off the image are dropped, so callers may draw shapes that hang over an edge.
        // Zero or negative coverage is also ignored, and some callers rely on that at the ends of
        // their fades. Coverage should not exceed 1.
        if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
        float* p = at(x, y);
        // The colours are weighted by alpha and then divided by the new alpha to stay straight.
        // With 0.5 drawn over 0.5, oa is 0.75 and the new colour counts for 0.5 / 0.75, two
        // thirds. Over an empty pixel the colour is stored unchanged.
        double da = p[3], oa = a + da * (1 - a);
        if (oa <= 0) return;
        p[0] = static_cast<float>((c.r * a + p[0] * da * (1 - a)) / oa);
        p[1] = static_cast<float>((c.g * a + p[1] * da * (1 - a)) / oa);
        p[2] = static_cast<float>((c.b * a + p[2] * da * (1 - a)) / oa);
        p[3] = static_cast<float>(oa);
    }
    // Quantises to 8 bits with rounding and applies no gamma, so colours that need sRGB encoding
    // must have it before they are put into the image. Returns false when the file cannot be
    // written.
    bool save(const std::string& path) const {
        std::vector<unsigned char> out(px.size());
        for (size_t i = 0; i < px.size(); ++i) {
            out[i] = static_cast<unsigned char>(std::lround(std::clamp(px[i], 0.0f, 1.0f) * 255.0f));
        }
        return stbi_write_png(path.c_str(), w, h, 4, out.data(), w * 4) != 0;
    }
};

// A coverage mask (0..1), e.g. set text.
struct Mask {
    int w = 0, h = 0;
    std::vector<float> a;
    Mask() = default;
    Mask(int width, int height) : w(width), h(height), a(static_cast<size_t>(width) * height, 0.0f) {}
    // Everything outside the mask counts as zero, which lets sample() and blurred() read past the
    // edges.
    float get(int x, int y) const { return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0f : a[static_cast<size_t>(y) * w + x]; }
    // Bilinear sample at normalised coordinates.
    double sample(double s, double t) const {
        // Pixel centres sit at half positions, so s = 0.5 / w lands exactly on column 0. At s = 0
        // half the weight falls on the zero outside, which softens the border.
        double x = s * w - 0.5, y = t * h - 0.5;
        int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
        double fx = x - xi, fy = y - yi;
        return (get(xi, yi) * (1 - fx) + get(xi + 1, yi) * fx) * (1 - fy) +
               (get(xi, yi + 1) * (1 - fx) + get(xi + 1, yi + 1) * fx) * fy;
    }
    // Separable box blur, repeated three times: close to a Gaussian.
    Mask blurred(int radius) const {
        // Each pass spreads ink by up to `radius` pixels on every side, three times that in all.
        // Ink that would leave the mask is lost, so callers need to add a margin first.
        Mask cur = *this;
        for (int pass = 0; pass < 3; ++pass) {
            Mask tmp(w, h), out(w, h);
            for (int y = 0; y < h; ++y) {
                double sum = 0;
                // Fills the window for x = 0. After that each step adds the entering pixel and
                // subtracts the leaving one, so the cost per pixel does not grow with the radius.
                for (int x = -radius; x <= radius; ++x) sum += cur.get(x, y);
                for (int x = 0; x < w; ++x) {
                    tmp.a[static_cast<size_t>(y) * w + x] = static_cast<float>(sum / (2 * radius + 1));
                    sum += cur.get(x + radius + 1, y) - cur.get(x - radius, y);
                }
            }
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                // The same running sum down the columns. It reads tmp, the result of the
                // horizontal pass, which therefore has to be complete first.
                for (int y = -radius; y <= radius; ++y) sum += tmp.get(x, y);
                for (int y = 0; y < h; ++y) {
                    out.a[static_cast<size_t>(y) * w + x] = static_cast<float>(sum / (2 * radius + 1));
                    sum += tmp.get(x, y + radius + 1) - tmp.get(x, y - radius);
                }
            }
            cur = std::move(out);
        }
        return cur;
    }
};

// ---------------------------------------------------------------- text

struct Font {
    // stb_truetype keeps a pointer into these bytes instead of copying them. They must stay
    // unchanged for as long as info is used, and a copied Font would still point at the first
    // one's buffer.
    std::vector<unsigned char> data;
    stbtt_fontinfo info{};
    bool load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // The empty test comes first so that the font parser is not handed a buffer without bytes.
        return !data.empty() && stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0)) != 0;
    }
};

// Sets one line of text at the given pixel height; the mask is cropped to the
// line's advance and the font's ascent and descent. `tracking` adds space
// between letters in pixels.
Mask setText(const Font& font, const std::string& text, double pixelHeight, double tracking = 0) {
    // Works in two walks over the text: the first adds up the width to size the mask, the second
    // draws. Both must count advance, tracking and kerning alike, or the line would be cut off or
    // leave a gap.
    const float scale = stbtt_ScaleForPixelHeight(&font.info, static_cast<float>(pixelHeight));
    int ascent, descent, gap;
    stbtt_GetFontVMetrics(&font.info, &ascent, &descent, &gap);
    // Number of rows above the baseline, rounded up. Descent is negative in stb_truetype, hence
    // the sign change on the next line.
    const int baseline = static_cast<int>(std::ceil(ascent * scale));
    const int height = baseline + static_cast<int>(std::ceil(-descent * scale)) + 1;
    double width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        int adv, lsb;
        stbtt_GetCodepointHMetrics(&font.info, text[i], &adv, &lsb);
        // Tracking goes between letters only: three letters get it twice, so the centred line is
        // not pushed aside by space after the last one.
        width += adv * scale + (i + 1 < text.size() ? tracking : 0);
        if (i + 1 < text.size()) width += scale * stbtt_GetCodepointKernAdvance(&font.info, text[i], text[i + 1]);
    }
    // The two extra columns, with the pen starting at 1, leave a pixel on either side for
    // antialiased edges.
    Mask m(static_cast<int>(std::ceil(width)) + 2, height);
    double pen = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        const int cp = static_cast<unsigned char>(text[i]);
        int adv, lsb;
        stbtt_GetCodepointHMetrics(&font.info, cp, &adv, &lsb);
        // The fraction of the pen position goes to the rasteriser and the whole part into tx
        // below. At pen = 10.4 the glyph is drawn shifted by 0.4 and placed from column 10, so
        // spacing is not snapped to whole pixels.
        const float shift = static_cast<float>(pen - std::floor(pen));
        int x0, y0, x1, y1;
        stbtt_GetCodepointBitmapBoxSubpixel(&font.info, cp, scale, scale, shift, 0, &x0, &y0, &x1, &y1);
        const int gw = x1 - x0, gh = y1 - y0;
        // A space has an empty box: nothing is drawn, but the pen still advances.
        if (gw > 0 && gh > 0) {
            std::vector<unsigned char> glyph(static_cast<size_t>(gw) * gh);
            stbtt_MakeCodepointBitmapSubpixel(&font.info, glyph.data(), gw, gh, gw, scale, scale, shift, 0, cp);
            for (int y = 0; y < gh; ++y) {
                for (int x = 0; x < gw; ++x) {
                    int tx = static_cast<int>(std::floor(pen)) + x0 + x, ty = baseline + y0 + y;
                    if (tx < 0 || ty < 0 || tx >= m.w || ty >= m.h) continue;
                    float& d = m.a[static_cast<size_t>(ty) * m.w + tx];
                    // Coverage is added and capped, so neighbouring glyphs whose boxes overlap do
                    // not erase each other.
                    d = std::min(1.0f, d + glyph[static_cast<size_t>(y) * gw + x] / 255.0f);
                }
            }
        }
        pen += adv * scale + tracking;
        if (i + 1 < text.size()) pen += scale * stbtt_GetCodepointKernAdvance(&font.info, cp, text[i + 1]);
    }
    return m;
}

// Draws a mask into an image with its centre at (cx, cy).
void drawMask(Image& img, const Mask& m, double cx, double cy, Rgb colour, double opacity = 1.0) {
    const int ox = static_cast<int>(std::lround(cx - m.w / 2.0)), oy = static_cast<int>(std::lround(cy - m.h / 2.0));
    for (int y = 0; y < m.h; ++y) {
        for (int x = 0; x < m.w; ++x) img.over(ox + x, oy + y, colour, m.get(x, y) * opacity);
    }
}

// Text with a soft coloured glow and a crisp face.
void glowText(Image& img, const Mask& text, double cx, double cy, Rgb face, Rgb glow, int radius, double glowStrength) {
    // The margin of three radii on each side is exactly the reach of the triple blur; radius 14
    // gives 42 pixels a side. Being equal on both sides, it also keeps the halo centred on the
    // text.
    Mask padded(text.w + radius * 6, text.h + radius * 6);
    for (int y = 0; y < text.h; ++y) {
        for (int x = 0; x < text.w; ++x) padded.a[static_cast<size_t>(y + radius * 3) * padded.w + x + radius * 3] = text.get(x, y);
    }
    Mask halo = padded.blurred(radius);
    // Blurring thins out narrow strokes, so the halo is amplified again and capped at full
    // coverage.
    for (auto& v : halo.a) v = std::min(1.0f, v * static_cast<float>(glowStrength));
    // The halo has to go down first, or it would tint the crisp face.
    drawMask(img, halo, cx, cy, glow, 0.85);
    drawMask(img, text, cx, cy, face);
}

// ---------------------------------------------------------------- the ship maps

constexpr int ShipSize = 1024;

// One sample of all the surface properties at a point on the texture sheet. Colours here are
// linear and may exceed 1; writeShipMaps clamps and encodes them.
struct ShipTexel {
    Rgb base;
    double ao = 1, height = 0.5, metal = 0, rough = 0.5;
    Rgb emission;
};

// Maps a texture coordinate to a surface sample without changing any state. The two lettering
// masks are set once, in the constructor, because at() runs 1024 * 1024 * 4, about 4.2 million,
// times.
struct ShipPainter {
    Mask name, serial;
    ShipPainter(const Font& bold) : name(setText(bold, "QUORVANE", 160, 12)), serial(setText(bold, "QV-13", 160, 8)) {}

    // Angular distance in radians, wrapped.
    static double angleDist(double a, double b) {
        // Returns 0 to Pi, going the short way round. For 0.1 and 6.2 the plain difference is 6.1,
        // and the result is 2 * Pi - 6.1 = 0.18.
        double d = std::fmod(std::fabs(a - b), 2 * Pi);
        return std::min(d, 2 * Pi - d);
    }

    // Text laid along the hull, centred on an angle and a height, `width`
    // metres wide on the skin; its height follows the mask's proportions.
    static double hullText(const Mask& m, double angle, double y, double aCentre, double yCentre, double width) {
        // The radius is taken once, at the text's centre height, so the letters keep a constant
        // angular width where the hull tapers.
        const double r = sl::hullRadius(yCentre), height = width * m.h / m.w;
        // The remainder lies between -Pi and Pi, so text centred on angle 0 continues across the
        // seam. Multiplying by the radius turns it into metres; the centre lands on s = 0.5.
        const double s = std::remainder(angle - aCentre, 2 * Pi) * r / width + 0.5;
        // Mask rows run downwards while y runs upwards, so the top edge of the text gives t = 0.
        const double t = (yCentre + height / 2 - y) / height;
        if (s < 0 || s > 1 || t < 0 || t > 1) return 0;
        return m.sample(s, t);
    }

    ShipTexel hull(double u, double v) const {
        ShipTexel t;
        const double angle = u * 2 * Pi;
        // The rectangle's v0 edge is the top of the hull and its v1 edge the bottom, so height
        // falls as v grows.
        const double y = sl::HullTopV - (v - sl::Hull.v0) / (sl::Hull.v1 - sl::Hull.v0) * (sl::HullTopV - sl::HullBottomV);
        // The lower limit keeps the radius away from zero, since the rivet spacing below divides
        // by it.
        const double r = std::max(sl::hullRadius(y), 0.3);
        const Rgb cream{0.86, 0.83, 0.76}, red{0.72, 0.08, 0.06}, dark{0.08, 0.08, 0.09};
        // The frequency in u equals the period, 24, so u = 0 and u = 1 read the same lattice
        // points and the seam does not show. Change both together.
        const double grime = fbm(u * 24, v * 48, 24, 7);
        Rgb paint = cream;
        double rough = 0.42, metal = 0.05;
        // Red nose cone and tail, stripes at the body joints.
        if (y > 11.0 || y < 2.3 || (y > 7.78 && y < 8.05) || (y > 3.55 && y < 3.72)) paint = red;
        // Checker band above the tail.
        if (y > 3.78 && y < 4.12) {
            // 32 squares around, an even number, so the colours still alternate across the seam. A
            // point 0.05 of the way round is in square 1 and dark below 3.95; above it the added 1
            // makes it even, so cream.
            bool c = (static_cast<int>(std::floor(angle / (2 * Pi) * 32)) + (y > 3.95 ? 1 : 0)) & 1;
            paint = c ? dark : cream;
        }
        // Lettering: the name on the back, the serial on the front below the gun.
        const double nameInk = hullText(name, angle, y, Pi, 5.6, 2.6);
        const double serialInk = hullText(serial, angle, y, 0.0, 4.95, 1.1);
        paint = mix(paint, Rgb{0.1, 0.1, 0.14}, nameInk);
        paint = mix(paint, Rgb{0.7, 0.07, 0.05}, serialInk);
        // Inked areas are smoother than the paint: roughness falls from 0.42 to 0.30 under full
        // ink.
        rough -= 0.12 * std::max(nameInk, serialInk);

        // Panel lines: rings and meridians (in metres on the skin), door seams.
        double groove = 0;
        // The profile falls linearly from 1 on the line to 0 at widthMetres to either side: 0.01
        // from a 0.025 line gives 0.6. Taking the maximum keeps crossings from adding up beyond 1.
        auto line = [&](double distMetres, double widthMetres) {
            groove = std::max(groove, std::clamp(1.0 - distMetres / widthMetres, 0.0, 1.0));
        };
        for (double ry : {10.2, 9.0, sl::BodyTopY, 7.2, sl::DoorTopY, sl::DoorBottomY, sl::BodyBottomY, 3.0, 2.0}) line(std::fabs(y - ry), 0.025);
        if (y < 10.2 && y > 2.0) {
            // Twelve meridians 30 degrees apart, starting at 15. Multiplying the angle by r gives
            // metres, so the lines stay equally wide as the hull narrows.
            for (int k = 0; k < 12; ++k) line(angleDist(angle, k * Pi / 6 + Pi / 12) * r, 0.02);
        }
        for (int first : {sl::LeftDoorFirstSegment, sl::RightDoorFirstSegment}) {
            double a0 = sl::segmentAngle(first), a1 = sl::segmentAngle(first + sl::DoorSegments);
            // Measured from the middle of the door, so the test also works for a door that spans
            // the seam.
            bool inside = angleDist(angle, (a0 + a1) / 2) <= (a1 - a0) / 2 && y <= sl::DoorTopY && y >= sl::DoorBottomY;
            // The upright seams run 0.03 past the door so that they meet the horizontal rings
            // drawn at its top and bottom.
            if (y <= sl::DoorTopY + 0.03 && y >= sl::DoorBottomY - 0.03) {
                line(angleDist(angle, a0) * r, 0.04);
                line(angleDist(angle, a1) * r, 0.04);
            }
            if (inside) {
                // Hazard chevrons framing the door and a handle.
                double inset = std::min({angleDist(angle, a0) * r, angleDist(angle, a1) * r, sl::DoorTopY - y, y - sl::DoorBottomY});
                // inset is the distance to the nearest door edge, so this picks a frame 0.08 wide
                // that follows all four sides.
                if (inset > 0.05 && inset < 0.13) {
                    // angle * r + y is constant along diagonals, which gives slanted bands 0.12
                    // wide. A sum of 6.15 is in band 51, odd and yellow; 6.05 is in band 50, dark.
                    bool stripe = static_cast<int>(std::floor((angle * r + y) / 0.12)) & 1;
                    paint = stripe ? Rgb{0.9, 0.68, 0.05} : dark;
                }
                // The handle sits 0.12 radians in from the first edge of the left door and from
                // the last edge of the right one, so the two mirror each other.
                double ha = first == sl::LeftDoorFirstSegment ? a0 + 0.12 : a1 - 0.12;
                if (angleDist(angle, ha) * r < 0.04 && std::fabs(y - 5.5) < 0.25) {
                    paint = Rgb{0.25, 0.25, 0.27};
                    metal = 0.9;
                    t.height = 0.85;
                }
            }
        }
        // Rivets along the rings.
        double rivet = 0;
        for (double ry : {9.0, sl::BodyTopY, 7.2, sl::BodyBottomY, 3.0}) {
            double dy = y - (ry + 0.07);
            // Rivets are 0.18 metres apart on the skin; at r = 0.9 that is 0.2 radians. The
            // remainder then gives the signed distance to the nearest one.
            double step = 0.18 / r;
            double da = std::remainder(angle, step) * r;
            rivet = std::max(rivet, std::clamp(1.0 - std::hypot(dy, da) / 0.022, 0.0, 1.0));
        }
        // Soot towards the tail, streaks of grime down the body.
        double soot = std::clamp((2.6 - y) / 1.4, 0.0, 1.0) * (0.5 + 0.5 * grime);
        // Noise that is fine around the hull and coarse along it comes out as vertical streaks.
        // Cubing suppresses all but the strongest values.
        double streak = std::pow(fbm(u * 96, v * 6, 96, 11), 3) * 0.6;
        // The cap leaves at least 15 percent of the paint visible through the dirt. Grooves are
        // darkened afterwards, on top of the soot.
        paint = mix(paint, Rgb{0.05, 0.045, 0.04}, std::min(0.85, soot * 0.8 + streak * 0.25));
        paint = mix(paint, dark, groove * 0.75);
        paint = paint * (0.92 + 0.16 * grime);

        t.base = paint;
        t.height = std::max(t.height, 0.5 - 0.3 * groove + 0.35 * rivet + 0.04 * (grime - 0.5));
        t.metal = metal;
        t.rough = std::clamp(rough + 0.3 * groove + 0.25 * soot + 0.1 * (grime - 0.5), 0.05, 1.0);
        // Occlusion: fin roots, under the nose joint, in the grooves, gun mount and tail cap.
        double ao = 1.0 - 0.25 * groove;
        for (double deg : sl::FinAngleDeg) {
            if (y < sl::FinRootTopY + 0.3) {
                // Shading fades with distance from the fin, to about a third at 0.18 metres, and
                // comes in gradually over the 0.6 metres below its upper limit.
                double d = angleDist(angle, deg * Pi / 180) * r;
                ao -= 0.45 * std::exp(-d / 0.18) * std::clamp((sl::FinRootTopY + 0.3 - y) / 0.6, 0.0, 1.0);
            }
        }
        if (angleDist(angle, 0) * r < 0.55 && y > 5.5 && y < 7.2) ao -= 0.35 * (1 - angleDist(angle, 0) * r / 0.55);
        ao -= 0.4 * std::clamp((1.7 - y) / 0.4, 0.0, 1.0);
        for (const auto& w : sl::Portholes) {
            double d = std::hypot(angleDist(angle, w.angleDeg * Pi / 180) * r, y - w.y);
            // Only the area outside 1.3 radii is darkened, strongest right at that edge and fading
            // within a few centimetres.
            if (d > w.radius * 1.3) ao -= 0.3 * std::exp(-(d - w.radius * 1.3) / 0.06);
        }
        // Several of these terms can overlap and their sum could pass below zero, so the result is
        // held at 0.2 or more.
        t.ao = std::clamp(ao, 0.2, 1.0);
        // Navigation lights on the shoulders: red on the left, green on the right.
        for (int side = 0; side < 2; ++side) {
            double d = std::hypot(angleDist(angle, side ? Pi / 2 : 3 * Pi / 2) * r, y - 8.6);
            double glow = std::clamp(1.0 - d / 0.07, 0.0, 1.0);
            if (glow > 0) {
                Rgb c = side ? Rgb{0.2, 1.0, 0.35} : Rgb{1.0, 0.15, 0.1};
                t.emission = t.emission + c * glow;
                // The paint is tinted as well, so the lamp keeps its colour where emission alone
                // would not show it.
                t.base = mix(t.base, c, glow);
                t.height = std::max(t.height, 0.5 + 0.4 * glow);
            }
        }
        return t;
    }

    static ShipTexel fin(double s, double tt) {
        ShipTexel t;
        // s runs outwards from 0.9 to 3.3 and tt downwards from height 5.2 to 0.
        const double radial = 0.9 + 2.4 * s, y = 5.2 - 5.2 * tt;
        // The fin does not close on itself, so the period is made far larger than the range used.
        // fbm doubles it four times, to 2^24, which still fits an int.
        const double grime = fbm(s * 12, tt * 12, 1 << 20, 21);
        Rgb paint{0.72, 0.08, 0.06};
        // A cream flash along the fin and a dark leading-edge band.
        double flash = std::fabs((y - 0.9) - (radial - 1.0) * -0.9);
        if (flash < 0.18) paint = Rgb{0.86, 0.83, 0.76};
        double groove = std::clamp(1.0 - std::fabs(radial - 2.0) / 0.02, 0.0, 1.0);
        paint = mix(paint, Rgb{0.05, 0.05, 0.05}, std::clamp((1.8 - y) / 1.6, 0.0, 1.0) * 0.5 * (0.6 + 0.4 * grime));
        paint = mix(paint, Rgb{0.08, 0.08, 0.09}, groove * 0.7) * (0.92 + 0.16 * grime);
        t.base = paint;
        t.height = 0.5 - 0.3 * groove + 0.04 * (grime - 0.5);
        t.rough = 0.45 + 0.25 * groove;
        // Occlusion is strongest at the hull, 0.55 up to radial 1.0, and gone by 1.5; at 1.25 it
        // is 0.775.
        t.ao = std::clamp(0.55 + 0.45 * std::clamp((radial - 1.0) / 0.5, 0.0, 1.0), 0.0, 1.0) * (1 - 0.2 * groove);
        return t;
    }

    // Shared by the bell, trim and gun areas. tone scales only the base colour, and each caller
    // passes its own seed so that the parts do not show the same pattern.
    static ShipTexel metal(double s, double tt, double tone, uint32_t seed) {
        ShipTexel t;
        double n = fbm(s * 16, tt * 16, 16, seed);
        // 200 cells across against 4 along stretch the noise into fine brush marks.
        double brushed = valueNoise(s * 200, tt * 4, 200, seed + 5);
        t.base = Rgb{0.22, 0.22, 0.24} * (tone * (0.85 + 0.2 * n + 0.08 * brushed));
        t.metal = 0.85;
        t.rough = 0.28 + 0.2 * n;
        t.height = 0.5 + 0.05 * (brushed - 0.5);
        t.ao = 0.85 + 0.15 * n;
        return t;
    }

    // The first rectangle that contains the point decides the surface. Each branch converts to
    // that rectangle's own 0..1 coordinates before painting.
    ShipTexel at(double u, double v) const {
        if (sl::Hull.contains(u, v)) return hull(u, v);
        auto local = [](const sl::Rect& r, double u, double v, double& s, double& t) {
            s = (u - r.u0) / (r.u1 - r.u0);
            t = (v - r.v0) / (r.v1 - r.v0);
        };
        double s, t;
        if (sl::Fin.contains(u, v)) {
            local(sl::Fin, u, v, s, t);
            return fin(s, t);
        }
        if (sl::BellOuter.contains(u, v)) {
            local(sl::BellOuter, u, v, s, t);
            ShipTexel x = metal(s, t, 1.1, 31);
            // Five rings along the bell, each darkening the first 12 percent of its interval: t =
            // 0.22 gives 0.1 and is dark, t = 0.3 gives 0.5 and is not.
            double band = std::fmod(t * 5, 1.0) < 0.12 ? 0.7 : 1.0;
            x.base = x.base * band + Rgb{0.06, 0.03, 0.0} * t;  // heat tint towards the lip
            x.ao = 0.8 + 0.2 * (1 - t);
            return x;
        }
        if (sl::BellInner.contains(u, v)) {
            local(sl::BellInner, u, v, s, t);
            ShipTexel x = metal(s, t, 0.6, 41);
            // t = 0 deep in the throat, 1 at the lip: white-hot to orange to dark.
            double heat = std::pow(1 - t, 1.5);
            // At t = 0 the factor is 1.15, so the red channel passes 1 and is clipped when the map
            // is encoded. At the lip it drops to 0.25 and leaves a dim orange.
            x.emission = mix(Rgb{0.9, 0.25, 0.02}, Rgb{1.0, 0.85, 0.55}, heat) * (0.25 + 0.9 * heat);
            x.base = mix(x.base, Rgb{0.35, 0.15, 0.05}, heat);
            x.ao = 0.45 + 0.3 * t;
            return x;
        }
        if (sl::Glass.contains(u, v)) {
            local(sl::Glass, u, v, s, t);
            ShipTexel x;
            // d is 0 in the centre, 1 at the middle of each side and about 1.41 in the corners.
            // Even there the emission factor stays positive, at about 0.19.
            double d = std::hypot(s - 0.5, t - 0.5) * 2;
            double highlight = std::clamp(1 - std::hypot(s - 0.36, t - 0.34) / 0.16, 0.0, 1.0);
            x.base = mix(Rgb{0.05, 0.12, 0.2}, Rgb{0.6, 0.8, 0.95}, highlight * 0.7);
            x.emission = mix(Rgb{1.0, 0.8, 0.45}, Rgb{0.5, 0.8, 1.0}, d) * (0.9 - 0.5 * d);
            x.metal = 0.0;
            x.rough = 0.06;
            x.height = 0.5;
            x.ao = 1.0;
            return x;
        }
        if (sl::Trim.contains(u, v)) {
            local(sl::Trim, u, v, s, t);
            return metal(s, t, 0.8, 51);
        }
        if (sl::Gun.contains(u, v)) {
            local(sl::Gun, u, v, s, t);
            ShipTexel x = metal(s, t, 1.0, 61);
            if (t < 0.12) {
                // The glow rises quadratically towards t = 0: the factor is 0.4 at t = 0.12, 0.7
                // at 0.06 and 1.6 at 0.
                double glow = 1 - t / 0.12;
                x.emission = Rgb{1.0, 0.2, 0.35} * (0.4 + 1.2 * glow * glow);
                x.base = mix(x.base, Rgb{0.8, 0.1, 0.2}, 0.6);
            } else if (t > 0.3 && t < 0.55 && std::fmod(s * 8, 1.0) < 0.08) {
                x.base = Rgb{0.9, 0.6, 0.05};  // warning stripes on the housing
                x.metal = 0.2;
            }
            return x;
        }
        // Spare decal space: neutral paint.
        ShipTexel x;
        x.base = Rgb{0.5, 0.5, 0.5};
        return x;
    }
};

// Every sample feeds all five maps at once, so their details line up. Files are written only after
// the whole sheet is painted, and the first failed save skips the rest.
bool writeShipMaps(const std::string& dir, const Font& bold) {
    ShipPainter painter(bold);
    Image base(ShipSize, ShipSize), ao(ShipSize, ShipSize), bump(ShipSize, ShipSize), emission(ShipSize, ShipSize),
        material(ShipSize, ShipSize);
    for (int y = 0; y < ShipSize; ++y) {
        for (int x = 0; x < ShipSize; ++x) {
            // 2x2 supersampling keeps thin lines and lettering clean.
            ShipTexel sum;
            // A new ShipTexel starts with nonzero occlusion, height and roughness. They have to be
            // cleared, or these defaults would be added to the averages; the other fields already
            // start at zero.
            sum.ao = sum.height = sum.rough = 0;
            for (int j = 0; j < 2; ++j) {
                for (int i = 0; i < 2; ++i) {
                    // Samples sit at 0.25 and 0.75 of the pixel in both directions, each weighing
                    // a quarter. Row 0 is the v = 0 edge.
                    ShipTexel t = painter.at((x + 0.25 + 0.5 * i) / ShipSize, (y + 0.25 + 0.5 * j) / ShipSize);
                    sum.base = sum.base + t.base * 0.25;
                    sum.emission = sum.emission + t.emission * 0.25;
                    sum.ao += t.ao * 0.25;
                    sum.height += t.height * 0.25;
                    sum.metal += t.metal * 0.25;
                    sum.rough += t.rough * 0.25;
                }
            }
            auto put = [&](Image& img, Rgb c) {
                float* p = img.at(x, y);
                p[0] = static_cast<float>(c.r);
                p[1] = static_cast<float>(c.g);
                p[2] = static_cast<float>(c.b);
                p[3] = 1.0f;
            };
            // Colour maps are stored in sRGB; the data maps are linear.
            auto srgb = [](double c) { return std::pow(std::clamp(c, 0.0, 1.0), 1 / 2.2); };
            // Encoding comes after averaging because colours blend correctly only while linear. A
            // linear 0.5 is stored as about 0.73.
            put(base, {srgb(sum.base.r), srgb(sum.base.g), srgb(sum.base.b)});
            put(emission, {srgb(sum.emission.r), srgb(sum.emission.g), srgb(sum.emission.b)});
            put(ao, {sum.ao, sum.ao, sum.ao});
            put(bump, {sum.height, sum.height, sum.height});
            put(material, {sum.metal, sum.rough, sum.metal});
        }
    }
    return base.save(dir + "/rocketship_base.png") && ao.save(dir + "/rocketship_ao.png") &&
           bump.save(dir + "/rocketship_bump.png") && emission.save(dir + "/rocketship_emission.png") &&
           material.save(dir + "/rocketship_material.png");
}

// ---------------------------------------------------------------- overlays and greetings

constexpr int OverlayW = 1280, OverlayH = 720;

void thinRule(Image& img, double cx, double cy, double halfWidth, Rgb c, double opacity) {
    for (int x = static_cast<int>(cx - halfWidth); x <= static_cast<int>(cx + halfWidth); ++x) {
        // The fourth power keeps the rule nearly even and fades it at the tips: 0.94 halfway out,
        // 0 at the end. With a fractional cx the first column can lie just past the end, where
        // fade turns negative and over() skips it.
        double fade = 1 - std::pow(std::fabs(x - cx) / halfWidth, 4);
        for (int dy = -1; dy <= 1; ++dy) img.over(x, static_cast<int>(cy) + dy, c, opacity * fade * (dy == 0 ? 1.0 : 0.35));
    }
}

bool writeOverlays(const std::string& dir, const Font& bold, const Font& light) {
    const Rgb white{1, 1, 1}, cyan{0.3, 0.8, 1.0}, amber{1.0, 0.6, 0.2};
    {
        // Title card.
        Image img(OverlayW, OverlayH);
        Mask title = setText(bold, "QUORVANE", 170, 18);
        glowText(img, title, OverlayW / 2.0, OverlayH / 2.0 - 20, white, cyan, 14, 2.5);
        thinRule(img, OverlayW / 2.0, OverlayH / 2.0 - 140, 420, cyan, 0.8);
        thinRule(img, OverlayW / 2.0, OverlayH / 2.0 + 95, 420, cyan, 0.8);
        Mask sub = setText(light, "A  REAL-TIME  JOURNEY  AT  145  BPM", 30, 6);
        glowText(img, sub, OverlayW / 2.0, OverlayH / 2.0 + 140, Rgb{0.85, 0.95, 1.0}, cyan, 5, 1.5);
        if (!img.save(dir + "/overlay0.png")) return false;
    }
    {
        // Credits.
        Image img(OverlayW, OverlayH);
        struct Line {
            const char* role;
            const char* who;
        };
        const Line lines[] = {{"CODE", "Vektorine  &  Halvard Mox"}, {"MUSIC", "Ostinato Brisk"},
                              {"GRAPHICS", "Pixelgrau"}, {"DIRECTION", "Nils Quarren"}};
        // Four entries at steps of 120 put the roles at 190, 310, 430 and 550, each name 48 lower;
        // the last sits at 598 of 720.
        double y = 190;
        for (const auto& l : lines) {
            glowText(img, setText(light, l.role, 30, 10), OverlayW / 2.0, y, Rgb{0.75, 0.9, 1.0}, cyan, 4, 1.2);
            glowText(img, setText(bold, l.who, 54, 2), OverlayW / 2.0, y + 48, white, amber, 8, 1.6);
            y += 120;
        }
        if (!img.save(dir + "/overlay1.png")) return false;
    }
    {
        // Film frame: vignette, rounded gate, scratches and dust.
        Image img(OverlayW, OverlayH);
        for (int y = 0; y < OverlayH; ++y) {
            for (int x = 0; x < OverlayW; ++x) {
                double nx = (x + 0.5) / OverlayW * 2 - 1, ny = (y + 0.5) / OverlayH * 2 - 1;
                // The falloff is elliptical: about 0.31 at the middle of the left and right sides,
                // while the corners would reach 1.17 and are capped at 0.8.
                double vignette = std::clamp(std::pow(nx * nx * 0.7 + ny * ny * 0.9, 1.6) * 0.55, 0.0, 0.8);
                // Rounded gate: distance outside a rounded rectangle.
                double qx = std::max(std::fabs(x + 0.5 - OverlayW / 2.0) - (OverlayW / 2.0 - 60), 0.0);
                // qx and qy measure how far a pixel lies beyond a rectangle inset by 60. The gate
                // starts 30 beyond that and is opaque at 36, so along straight sides the black
                // border is about 24 pixels wide, with round corners.
                double qy = std::max(std::fabs(y + 0.5 - OverlayH / 2.0) - (OverlayH / 2.0 - 60), 0.0);
                double gate = std::clamp((std::hypot(qx, qy) - 30) / 6, 0.0, 1.0);
                // The larger of the two is used, so the vignette does not add to the gate's soft
                // edge.
                img.over(x, y, {0.02, 0.015, 0.01}, std::max(vignette, gate));
            }
        }
        uint32_t seed = 12345;
        // Each call advances the captured seed, so the whole picture depends on the order of the
        // calls. An added or removed call changes every scratch and speck after it.
        auto rnd = [&seed]() {
            seed = hash(seed + 0x9e3779b9u);
            return seed / 4294967295.0;
        };
        for (int k = 0; k < 14; ++k) {
            // Vertical scratches that wander a little.
            double x = 80 + rnd() * (OverlayW - 160), y0 = rnd() * OverlayH * 0.6, len = 80 + rnd() * 400;
            // At most 0.025 pixels sideways a row, so even the longest scratch, 480 rows, drifts
            // no more than 12 pixels.
            double drift = (rnd() - 0.5) * 0.05, opacity = 0.15 + 0.3 * rnd();
            Rgb c = rnd() < 0.5 ? Rgb{1, 0.97, 0.9} : Rgb{0.05, 0.04, 0.03};
            for (int y = static_cast<int>(y0); y < std::min<double>(OverlayH, y0 + len); ++y) {
                double xi = x + drift * (y - y0);
                // Half a sine wave fades the scratch in and out. Rounding y0 down can make the
                // first row's value negative, and over() ignores that one.
                double taper = std::sin(Pi * (y - y0) / len);
                img.over(static_cast<int>(xi), y, c, opacity * taper);
            }
        }
        for (int k = 0; k < 160; ++k) {
            // The product of two random numbers favours small values, so most specks are near 0.8
            // in radius and few approach 3.3.
            double cx = rnd() * OverlayW, cy = rnd() * OverlayH, r = 0.8 + 2.5 * rnd() * rnd();
            Rgb c = rnd() < 0.7 ? Rgb{0.03, 0.02, 0.02} : Rgb{1, 1, 0.95};
            double opacity = 0.3 + 0.5 * rnd();
            for (int y = static_cast<int>(cy - r - 1); y <= static_cast<int>(cy + r + 1); ++y) {
                for (int x = static_cast<int>(cx - r - 1); x <= static_cast<int>(cx + r + 1); ++x) {
                    double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
                    // Full coverage up to half a pixel inside the radius, none from half a pixel
                    // outside, which antialiases the edge. The loops reach one pixel further out
                    // to include it.
                    img.over(x, y, c, opacity * std::clamp(r - d + 0.5, 0.0, 1.0));
                }
            }
        }
        if (!img.save(dir + "/overlay2.png")) return false;
    }
    for (int n = 7; n >= 1; --n) {
        // The countdown: one number a layer, right of the ship, under a thin
        // caption, in the field lights' amber.
        Image img(OverlayW, OverlayH);
        const double cx = OverlayW * 0.76, cy = OverlayH * 0.47;
        glowText(img, setText(light, "T  MINUS", 30, 10), cx, cy - 150, Rgb{1.0, 0.88, 0.7}, amber, 4, 1.2);
        glowText(img, setText(bold, std::to_string(n), 250, 0), cx, cy, Rgb{1.0, 0.97, 0.9}, amber, 16, 2.4);
        thinRule(img, cx, cy + 130, 120, amber, 0.8);
        // Layers 0 to 2 are taken by the cards above, so 7 goes to overlay3 and 1 to overlay9.
        if (!img.save(dir + "/overlay" + std::to_string(10 - n) + ".png")) return false;
    }
    return true;
}

bool writeGreetings(const std::string& dir, const Font& bold, const Font& light) {
    // Invented groups, each with its own glow colour.
    struct Greeting {
        const char* name;
        Rgb glow;
    };
    const Greeting greetings[9] = {
        {"Nebulatrix", {0.9, 0.3, 1.0}},      {"Kvant Orchestra", {0.3, 0.8, 1.0}}, {"Pixelmoor", {1.0, 0.55, 0.2}},
        {"Sinewave Syndicate", {0.3, 1.0, 0.6}}, {"Cobalt Ferrite", {0.35, 0.5, 1.0}}, {"Lumen Tidewater", {1.0, 0.85, 0.3}},
        {"Ostrakon", {1.0, 0.3, 0.35}},       {"Vortexa Labs", {0.5, 1.0, 0.95}},  {"Glimmerdrive", {1.0, 0.45, 0.75}},
    };
    for (int i = 0; i < 9; ++i) {
        Image img(OverlayW, OverlayH);
        const Greeting& g = greetings[i];
        Mask caption = setText(light, "GREETINGS TO", 34, 12);
        glowText(img, caption, OverlayW / 2.0, OverlayH / 2.0 - 95, Rgb{0.85, 0.85, 0.9}, g.glow, 5, 1.2);
        double size = 120;
        Mask name = setText(bold, g.name, size, 4);
        // Shrinks in steps of 8 percent, 120 to 110.4 to 101.6 and so on, until the name leaves at
        // least 140 pixels free. Setting the text anew each time keeps it sharp, which scaling the
        // mask would not.
        while (name.w > OverlayW - 140) {
            size *= 0.92;
            name = setText(bold, g.name, size, 4);
        }
        glowText(img, name, OverlayW / 2.0, OverlayH / 2.0 + 20, Rgb{1, 1, 1}, g.glow, 12, 2.2);
        thinRule(img, OverlayW / 2.0, OverlayH / 2.0 + 110, 260, g.glow, 0.7);
        if (!img.save(dir + "/greetings" + std::to_string(i) + ".png")) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: texgen OUTDIR FONTDIR\n");
        return 2;
    }
    const std::string out = argv[1], fonts = argv[2];
    // Both fonts live until main returns, so the bytes behind them outlast every function that
    // sets text.
    Font bold, light;
    if (!bold.load(fonts + "/DejaVuSans-Bold.ttf") || !light.load(fonts + "/DejaVuSans.ttf")) {
        std::fprintf(stderr, "texgen: cannot load the DejaVu fonts from %s\n", fonts.c_str());
        return 1;
    }
    // Stops at the first group that fails; images saved before that stay on disk.
    if (!writeShipMaps(out, bold) || !writeOverlays(out, bold, light) || !writeGreetings(out, bold, light)) {
        std::fprintf(stderr, "texgen: cannot write into %s\n", out.c_str());
        return 1;
    }
    // The count is 5 ship maps, 10 overlays and 9 greetings. It is a fixed text, so it must be
    // changed when an image is added.
    std::printf("texgen: 24 images written to %s\n", out.c_str());
    return 0;
}
