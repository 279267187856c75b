// The contact sheet: every captured still as a thumbnail in one PNG, each
// with its label (effect number and beat range) written underneath.
#pragma once

#include <stb_truetype.h>

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<unsigned char> rgba;  // rows top-down
};

struct SheetTile {
    Picture picture;
    std::string label;
};

// The font the labels are written in.
inline constexpr const char* SheetFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The label font, read once; draws text in light grey onto a picture.
class LabelFont {
public:
    LabelFont() = default;
    LabelFont(const LabelFont&) = delete;  // the font info points into the bytes
    LabelFont& operator=(const LabelFont&) = delete;

    // False with error set when the font cannot be read.
    bool load(std::string* error);
    // Writes text with its baseline at (x, baseline), clipped to the picture.
    void draw(Picture& picture, const std::string& text, int32_t x, int32_t baseline) const;
    // The width of text in pixels.
    int32_t width(const std::string& text) const;

private:
    std::vector<unsigned char> bytes_;
    stbtt_fontinfo font_{};
};

// Box-filters the picture down to the given width (never up).
Picture shrinkPicture(const Picture& picture, int32_t width);

// Lays the tiles out in a grid and writes the sheet; false with error set
// when the font or the file cannot be used.
bool writeContactSheet(const std::vector<SheetTile>& tiles, const std::string& path, std::string* error);
