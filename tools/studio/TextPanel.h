// Lines of text in a translucent box over the picture: the heads-up
// display and the error list. Drawn into the window after the frame, so
// captures (which read the frame before) never contain it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LabelFont;
struct Picture;

namespace studio {

struct PanelStyle {
    unsigned char background[4];  // RGBA; the text is near-white
};

inline constexpr PanelStyle HudStyle = {{12, 14, 20, 190}};
inline constexpr PanelStyle ErrorStyle = {{110, 16, 16, 215}};
inline constexpr PanelStyle WarningStyle = {{96, 70, 8, 215}};

class TextPanel {
public:
    TextPanel();
    ~TextPanel();

    // Reads the font (the capture tool's label font). False when it cannot
    // be read: panels then draw nothing.
    bool open();

    // Draws the lines in a box at (x, top) of a window of the given size
    // (origin top-left), at most maxWidth pixels wide; lines that do not
    // fit are cut. Into the framebuffer bound now.
    void draw(const std::vector<std::string>& lines, int32_t x, int32_t top, int32_t maxWidth,
              int32_t windowWidth, int32_t windowHeight, const PanelStyle& style) const;

    // Height of a box of n lines.
    static int32_t height(int32_t lines);

    // Puts a picture (rows top-down, alpha blended) at (x, top) of the
    // window, into the framebuffer bound now.
    static void blit(const Picture& picture, int32_t x, int32_t top, int32_t windowWidth, int32_t windowHeight);
    // The font the panels write with; null when it could not be read.
    const LabelFont* font() const { return ready_ ? font_.get() : nullptr; }

private:
    std::unique_ptr<LabelFont> font_;
    bool ready_ = false;
};

// Splits text into lines, long lines cut into pieces of at most width
// characters, at a space where one is near the end of the piece (the pieces
// after the first indented).
std::vector<std::string> splitLines(const std::string& text, std::size_t width);

}  // namespace studio
