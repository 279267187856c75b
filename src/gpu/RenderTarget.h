// Offscreen surfaces: one framebuffer object with 1 to 16 RGBA16F colour
// textures and an optional 32-bit float depth texture, all of one size.
// beginDrawing and endDrawing save and restore the framebuffer binding and
// the viewport, so targets nest.
//
// What to restore is known without asking GL wherever our own calls set it:
// inside another target, inside a graph run (DrawStateScope), and after a
// caller has said what it bound (noteDrawState). Anywhere else the outermost
// beginDrawing asks GL once.
#pragma once

#include <cstdint>

struct FramebufferBinding {
    bool bound = false;
    uint32_t framebuffer = 0;

    void bind();    // binds the framebuffer unless this object has it bound
    void unbind();  // binds framebuffer 0 if this object had its framebuffer bound
};

class RenderTarget {
public:
    static constexpr int32_t MaxColourTextures = 16;

    // Builds the framebuffer and its textures; leaves framebuffer 0 bound.
    // An incomplete framebuffer ends the process (code 1) naming the target
    // by its label.
    // With sharedColour, the colour textures are those colourCount textures
    // of other targets of the same size, not new ones: targets whose
    // contents never live at the same time can share their memory. Resizing
    // either one re-specifies the shared textures, so their owners must be
    // resized together.
    RenderTarget(int32_t width, int32_t height, int32_t colourCount, bool withDepth,
                 const char* label = "render target", const uint32_t* sharedColour = nullptr);
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    void beginDrawing();
    void endDrawing();
    void bindColour(uint32_t unit, int32_t index);
    void resizeStorage(int32_t w, int32_t h);
    // Draws into this level of the colour textures (shared ones: their
    // owner sizes them), w x h: the level's size. Leaves framebuffer 0
    // bound.
    void attachLevel(int32_t level, int32_t w, int32_t h);
    // Gives up this target's depth texture for other's (of the same size),
    // for targets whose depths never live at the same time; both owners
    // must be resized together.
    void shareDepth(const RenderTarget& other);
    // Attaches other's depth texture (of the same size) to this target,
    // which has none of its own, for reading and testing only: other owns
    // it and resizes it.
    void attachDepth(const RenderTarget& other);

    uint32_t colourTexture(int32_t k) const { return colourTextures[k]; }

    int32_t savedFramebuffer = 0;
    bool hasDepth = false;
    FramebufferBinding binding;
    uint32_t depthTexture = 0;
    uint32_t colourTextures[MaxColourTextures] = {};
    int32_t savedViewport[4] = {};
    int32_t width = 0;
    int32_t height = 0;
    int32_t colourCount = 0;
    // The target whose binding was saved, if it was one of ours: while it
    // is still being drawn into, the restored binding stays known.
    RenderTarget* savedOwner = nullptr;
};

// The caller has just bound framebuffer for drawing with this viewport; the
// next beginDrawing saves them without asking GL.
void noteDrawState(uint32_t framebuffer, int32_t x, int32_t y, int32_t width, int32_t height);

// While one exists, nothing but render targets binds framebuffers or sets
// the viewport, so the binding our targets restore stays known between
// them (a graph run: one target ends, the next begins).
struct DrawStateScope {
    DrawStateScope();
    ~DrawStateScope();
    DrawStateScope(const DrawStateScope&) = delete;
    DrawStateScope& operator=(const DrawStateScope&) = delete;
};
