/*
 * Shrinks the stills, lays them out in a grid of equal cells and writes each label beneath its
 * picture. LabelFont turns text into pixels straight on an RGBA picture, and has to be loaded
 * before it measures or draws. writeContactSheet first makes all thumbnails, because the largest
 * of them sets the cell size and with it the size of the sheet. The finished pixels then go to
 * writePngFile.
 */
#include "ContactSheet.h"

#include <algorithm>
#include <cstdio>

#include "OutputFiles.h"

namespace {

constexpr int32_t ThumbWidth = 240;
constexpr int32_t Columns = 6;
constexpr int32_t Gap = 6;
// Holds the text line under each thumbnail; the baseline sits 5 pixels above its bottom edge,
// which leaves room for descenders.
constexpr int32_t LabelHeight = 20;
constexpr float FontPixels = 14.0f;
constexpr unsigned char Background[3] = {22, 22, 26};

// Appends the contents to bytes, so the caller clears it first. An empty file counts as a failure,
// and the font parser is then not called on it.
bool readFile(const char* path, std::vector<unsigned char>* bytes) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    unsigned char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    std::fclose(f);
    return !bytes->empty();
}

}  // namespace

bool LabelFont::load(std::string* error) {
    bytes_.clear();
    // The font info keeps a pointer into bytes_, so the bytes must stay unchanged for as long as
    // the font is used. Offset 0 is where the font data starts in the file.
    if (!readFile(SheetFontPath, &bytes_) || stbtt_InitFont(&font_, bytes_.data(), 0) == 0) {
        *error = std::string("cannot read the label font ") + SheetFontPath;
        return false;
    }
    return true;
}

// Adds up the scaled advances and the kerning between neighbours, the same steps draw takes with
// its pen, then rounds to the nearest pixel.
int32_t LabelFont::width(const std::string& text) const {
    const float scale = stbtt_ScaleForPixelHeight(&font_, FontPixels);
    float pen = 0.0f;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Each byte is taken as one code point from 0 to 255. The cast keeps bytes above 127 from
        // turning negative.
        const int c = static_cast<unsigned char>(text[i]);
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font_, c, &advance, &bearing);
        pen += static_cast<float>(advance) * scale;
        // Kerning belongs to a pair of characters, so the last one has none.
        if (i + 1 < text.size())
            pen += scale * static_cast<float>(stbtt_GetCodepointKernAdvance(&font_, c, static_cast<unsigned char>(text[i + 1])));
    }
    return static_cast<int32_t>(pen + 0.5f);
}

// Moves a fractional pen along the baseline and blends each glyph's coverage bitmap over the
// picture.
void LabelFont::draw(Picture& sheet, const std::string& text, int32_t x, int32_t baseline) const {
    const float scale = stbtt_ScaleForPixelHeight(&font_, FontPixels);
    float pen = static_cast<float>(x);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int c = static_cast<unsigned char>(text[i]);
        int advance = 0, bearing = 0;
        stbtt_GetCodepointHMetrics(&font_, c, &advance, &bearing);
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // The box is relative to the pen and the baseline with y pointing down, so y0 is negative
        // for the parts of a glyph above the baseline.
        stbtt_GetCodepointBitmapBox(&font_, c, scale, scale, &x0, &y0, &x1, &y1);
        const int w = x1 - x0, h = y1 - y0;
        // A space has an empty box: nothing is drawn, but the pen still advances below.
        if (w > 0 && h > 0) {
            std::vector<unsigned char> glyph(static_cast<std::size_t>(w * h));
            stbtt_MakeCodepointBitmap(&font_, glyph.data(), w, h, w, scale, scale, c);
            const int gx = static_cast<int>(pen) + x0, gy = baseline + y0;
            for (int row = 0; row < h; ++row) {
                for (int col = 0; col < w; ++col) {
                    const int px = gx + col, py = gy + row;
                    // Clipping is per pixel, so a glyph that crosses the edge is cut rather than
                    // dropped.
                    if (px < 0 || py < 0 || px >= sheet.width || py >= sheet.height) continue;
                    const int a = glyph[static_cast<std::size_t>(row * w + col)];
                    unsigned char* p = &sheet.rgba[(static_cast<std::size_t>(py) * sheet.width + px) * 4];
                    // Mixes the old colour with grey 235 by coverage and leaves alpha alone. On a
                    // background of 22, coverage 128 gives (22 * 127 + 235 * 128) / 255 = 128.
                    for (int k = 0; k < 3; ++k) p[k] = static_cast<unsigned char>((p[k] * (255 - a) + 235 * a) / 255);
                }
            }
        }
        pen += static_cast<float>(advance) * scale;
        if (i + 1 < text.size())
            pen += scale * static_cast<float>(stbtt_GetCodepointKernAdvance(&font_, c, static_cast<unsigned char>(text[i + 1])));
    }
}

// Each output pixel is the plain average of the block of source pixels it covers, for all four
// channels. A picture already narrow enough is returned as a copy.
Picture shrinkPicture(const Picture& picture, int32_t width) {
    if (width >= picture.width) return picture;
    Picture out;
    out.width = width;
    // Keeps the proportions, rounding down: 1920 x 1080 at width 240 becomes 240 x 135. A very
    // flat picture still gets one row.
    out.height = std::max<int32_t>(1, picture.height * width / picture.width);
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int32_t y = 0; y < out.height; ++y) {
        const int32_t sy0 = y * picture.height / out.height;
        // A block ends where the next one starts, so blocks neither overlap nor leave gaps, even
        // at uneven ratios. The lower bound of one pixel keeps n, the divisor below, above zero.
        const int32_t sy1 = std::max(sy0 + 1, (y + 1) * picture.height / out.height);
        for (int32_t x = 0; x < out.width; ++x) {
            const int32_t sx0 = x * picture.width / out.width;
            const int32_t sx1 = std::max(sx0 + 1, (x + 1) * picture.width / out.width);
            unsigned sum[4] = {0, 0, 0, 0};
            for (int32_t sy = sy0; sy < sy1; ++sy)
                for (int32_t sx = sx0; sx < sx1; ++sx)
                    for (int k = 0; k < 4; ++k)
                        sum[k] += picture.rgba[(static_cast<std::size_t>(sy) * picture.width + sx) * 4 + k];
            const unsigned n = static_cast<unsigned>((sy1 - sy0) * (sx1 - sx0));
            for (int k = 0; k < 4; ++k)
                out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4 + k] = static_cast<unsigned char>(sum[k] / n);
        }
    }
    return out;
}

bool writeContactSheet(const std::vector<SheetTile>& tiles, const std::string& path, std::string* error) {
    if (tiles.empty()) {
        *error = "no pictures for the contact sheet";
        return false;
    }
    LabelFont font;
    // Loaded before the shrinking, so a missing font fails before that work is done.
    if (!font.load(error)) return false;
    std::vector<Picture> thumbs;
    int32_t cellWidth = 0, cellHeight = 0;
    for (const SheetTile& tile : tiles) {
        thumbs.push_back(shrinkPicture(tile.picture, ThumbWidth));
        // Stills may differ in size; the largest width and height make all cells equal.
        cellWidth = std::max(cellWidth, thumbs.back().width);
        cellHeight = std::max(cellHeight, thumbs.back().height);
    }
    const int32_t count = static_cast<int32_t>(tiles.size());
    // Fewer tiles than a full row narrow the sheet instead of leaving blank columns.
    const int32_t columns = std::min(Columns, count);
    // Rounds up, so a partly filled last row counts: 14 tiles in 6 columns give (14 + 5) / 6 = 3
    // rows.
    const int32_t rows = (count + columns - 1) / columns;
    Picture sheet;
    // One gap comes first and one follows each column. Six cells of 240 give 6 + 6 * 246 = 1482
    // pixels.
    sheet.width = Gap + columns * (cellWidth + Gap);
    sheet.height = Gap + rows * (cellHeight + LabelHeight + Gap);
    sheet.rgba.resize(static_cast<std::size_t>(sheet.width) * sheet.height * 4);
    for (std::size_t i = 0; i < sheet.rgba.size(); i += 4) {
        sheet.rgba[i] = Background[0];
        sheet.rgba[i + 1] = Background[1];
        sheet.rgba[i + 2] = Background[2];
        sheet.rgba[i + 3] = 255;
    }
    for (int32_t i = 0; i < count; ++i) {
        // Tiles fill the grid row by row. With 240 x 135 cells, tile 8 sits in column 2 of row 1,
        // at x = 6 + 2 * 246 = 498 and y = 6 + 161 = 167.
        const int32_t x0 = Gap + (i % columns) * (cellWidth + Gap);
        const int32_t y0 = Gap + (i / columns) * (cellHeight + LabelHeight + Gap);
        const Picture& t = thumbs[static_cast<std::size_t>(i)];
        for (int32_t y = 0; y < t.height; ++y) {
            unsigned char* dst = &sheet.rgba[(static_cast<std::size_t>(y0 + y) * sheet.width + x0) * 4];
            const unsigned char* src = &t.rgba[static_cast<std::size_t>(y) * t.width * 4];
            for (int32_t x = 0; x < t.width; ++x) {
                dst[x * 4] = src[x * 4];
                dst[x * 4 + 1] = src[x * 4 + 1];
                dst[x * 4 + 2] = src[x * 4 + 2];
                // The sheet stays opaque whatever alpha the still carries.
                dst[x * 4 + 3] = 255;
            }
        }
        // The baseline is taken from the cell height, not the thumbnail's own, so labels in a row
        // line up under pictures of different heights.
        font.draw(sheet, tiles[static_cast<std::size_t>(i)].label, x0 + 2, y0 + cellHeight + LabelHeight - 5);
    }
    return writePngFile(path, sheet.width, sheet.height, sheet.rgba.data(), error);
}
