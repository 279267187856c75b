/*
 * Turns lines of text into a translucent RGBA picture in memory and copies it onto the window with
 * fixed-function OpenGL. open has to succeed before draw does anything; draw clips the box to the
 * window, fills the background, has the font write each line and hands the result to blit, which
 * can also be called directly with another picture. splitLines is a separate helper that breaks
 * long text into lines and shares no state with the panel.
 */
#include "TextPanel.h"

#include <algorithm>
#include <cstring>

#include "ContactSheet.h"
#include "common/GlApi.h"

namespace studio {
namespace {

constexpr int32_t LineHeight = 18;
constexpr int32_t Padding = 6;

}  // namespace

TextPanel::TextPanel() : font_(std::make_unique<LabelFont>()) {}
// Defined here, where LabelFont is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
TextPanel::~TextPanel() = default;

bool TextPanel::open() {
    std::string error;
    ready_ = font_->load(&error);
    return ready_;
}

// The padding counts at top and bottom: 3 lines take 3 * 18 + 2 * 6 = 66 pixels.
int32_t TextPanel::height(int32_t lines) { return lines * LineHeight + 2 * Padding; }

void TextPanel::draw(const std::vector<std::string>& lines, int32_t x, int32_t top, int32_t maxWidth,
                     int32_t windowWidth, int32_t windowHeight, const PanelStyle& style) const {
    if (!ready_ || lines.empty()) return;
    // A raster position left of or above the window would be invalid and GL would then draw
    // nothing, hence the clamps to 0.
    x = std::max(0, x);
    top = std::max(0, top);
    Picture box;
    box.width = std::min(maxWidth, windowWidth - x);
    box.height = std::min(height(static_cast<int32_t>(lines.size())), windowHeight - top);
    if (box.width <= 0 || box.height <= 0) return;
    box.rgba.resize(static_cast<std::size_t>(box.width) * static_cast<std::size_t>(box.height) * 4u);
    for (std::size_t i = 0; i < box.rgba.size(); i += 4) std::memcpy(&box.rgba[i], style.background, 4);
    for (std::size_t i = 0; i < lines.size(); ++i)
        font_->draw(box, lines[i], Padding, Padding + static_cast<int32_t>(i + 1) * LineHeight - 5);

    blit(box, x, top, windowWidth, windowHeight);
}

void TextPanel::blit(const Picture& box, int32_t x, int32_t top, int32_t windowWidth, int32_t windowHeight) {
    if (box.width <= 0 || box.height <= 0) return;
    // Rows bottom-up for GL.
    std::vector<unsigned char> rows(box.rgba.size());
    const std::size_t stride = static_cast<std::size_t>(box.width) * 4u;
    for (int32_t y = 0; y < box.height; ++y)
        std::memcpy(&rows[static_cast<std::size_t>(box.height - 1 - y) * stride],
                    &box.rgba[static_cast<std::size_t>(y) * stride], stride);

    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT);
    // Pixels from glDrawPixels are textured like any other fragment, so texturing goes off on
    // these eight units. Counting down leaves unit 0 active.
    for (int unit = 7; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
    }
    glUseProgram(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, windowWidth, windowHeight);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    const int32_t bottom = windowHeight - top - box.height;
    // With both matrices at identity this is the box's bottom left corner in clip space: x = 200
    // in a window 800 wide gives -0.5.
    glRasterPos2f(-1.0f + 2.0f * static_cast<float>(x) / static_cast<float>(windowWidth),
                  -1.0f + 2.0f * static_cast<float>(bottom) / static_cast<float>(windowHeight));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDrawPixels(box.width, box.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // The modelview stack is still the current one, so it is popped first; glPopAttrib then brings
    // back the caller's matrix mode.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
}

std::vector<std::string> splitLines(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.empty()) lines.push_back("");
        while (!line.empty()) {
            // At the last space that fits, when there is one in the line's
            // second half; else (a long path) where the width ends.
            std::size_t cut = line.size() <= width ? line.size() : width;
            if (cut < line.size()) {
                // The space may sit at index width itself, as the piece before it is then exactly
                // width long. With width 10, "hello big world" is cut at index 9 into "hello big"
                // and "    world".
                const std::size_t space = line.rfind(' ', width);
                if (space != std::string::npos && space > width / 2) cut = space;
            }
            lines.push_back(line.substr(0, cut));
            const std::size_t rest = line.find_first_not_of(' ', cut);
            line = rest == std::string::npos ? "" : "    " + line.substr(rest);
        }
        start = end + 1;
    }
    return lines;
}

}  // namespace studio
