// The contact sheet: every captured still as a thumbnail in one PNG, each
// with its label (effect number and beat range) written underneath.
#pragma once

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

// Box-filters the picture down to the given width (never up).
Picture shrinkPicture(const Picture& picture, int32_t width);

// Lays the tiles out in a grid and writes the sheet; false with error set
// when the font or the file cannot be used.
bool writeContactSheet(const std::vector<SheetTile>& tiles, const std::string& path, std::string* error);
