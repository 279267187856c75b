/*
 * Wraps a framebuffer with its colour textures and an optional depth texture, and lets drawing
 * into one target nest inside drawing into another. beginDrawing saves the framebuffer and
 * viewport in the target and endDrawing puts them back, so the pairs must close in reverse order.
 * To avoid asking GL each time, the last state set here is kept in current and used while known is
 * true. DrawStateScope keeps that knowledge alive between pairs, and set-up work that binds
 * framebuffer 0 updates it.
 */
#include "gpu/RenderTarget.h"

#include "common/GlApi.h"
#include "common/Memory.h"
#include "common/Process.h"

void FramebufferBinding::bind() {
    // The flag stands in for asking GL, so a binding marked as bound must not be replaced by a
    // direct GL call without clearing it.
    if (bound) return;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    bound = true;
}

void FramebufferBinding::unbind() {
    if (!bound) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    bound = false;
}

namespace {

// The draw framebuffer and viewport as our own calls left them; trusted
// while known (see the header).
struct DrawState {
    int32_t framebuffer = 0;
    int32_t viewport[4] = {};
    RenderTarget* owner = nullptr;  // the target whose binding this is, if one of ours
};

DrawState current;
bool known = false;
int32_t scopes = 0;

// While this holds, a beginDrawing has not been ended yet and current still describes what it
// bound.
bool ownerDrawing() { return current.owner != nullptr && current.owner->binding.bound; }

// After a target's set-up, which leaves framebuffer 0 bound.
void framebufferZeroBound() {
    current.framebuffer = 0;
    current.owner = nullptr;
    // Inside a scope the knowledge is kept, since current now says framebuffer 0; the set-up calls
    // do not touch the viewport.
    if (scopes == 0) known = false;
}

void setTextureParameters(bool depth) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    // Without comparison a shader reads the stored depth itself instead of a pass or fail result.
    if (depth) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
}

void specifyColour(int32_t w, int32_t h) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
}

void specifyDepth(int32_t w, int32_t h) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, w, h, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
}

}  // namespace

RenderTarget::RenderTarget(int32_t w, int32_t h, int32_t n, bool withDepth, const char* label,
                           const uint32_t* sharedColour) {
    hasDepth = withDepth;
    binding.bound = false;
    glGenFramebuffers(1, &binding.framebuffer);
    width = w;
    height = h;
    colourCount = n;
    if (sharedColour != nullptr) {
        // Only the names are copied: the textures given are attached as they are, with no storage
        // or parameters set here.
        for (int32_t i = 0; i < n; ++i) colourTextures[i] = sharedColour[i];
    } else {
        glGenTextures(n, colourTextures);
        for (int32_t i = 0; i < n; ++i) {
            glBindTexture(GL_TEXTURE_2D, colourTextures[i]);
            setTextureParameters(false);
            specifyColour(w, h);
        }
    }
    if (withDepth) {
        glGenTextures(1, &depthTexture);
        glBindTexture(GL_TEXTURE_2D, depthTexture);
        setTextureParameters(true);
        specifyDepth(w, h);
    } else {
        depthTexture = 0;
    }
    binding.bind();
    GLenum* drawBuffers = static_cast<GLenum*>(zeroAlloc(sizeof(GLenum) * static_cast<std::size_t>(n)));
    for (int32_t i = 0; i < n; ++i) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, colourTextures[i], 0);
        drawBuffers[i] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
    }
    if (withDepth) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
    // Fragment output i goes to colour attachment i. Without this call a framebuffer object draws
    // to attachment 0 only.
    glDrawBuffers(n, drawBuffers);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        fatalError("%s (%dx%d, %d colour textures%s) is incomplete: framebuffer status 0x%04x", label,
                   static_cast<int>(w), static_cast<int>(h), static_cast<int>(n), withDepth ? " and depth" : "",
                   static_cast<unsigned>(status));
    }
    binding.unbind();
    zeroFree(drawBuffers);
    framebufferZeroBound();
}

RenderTarget::~RenderTarget() {
    // Drops the pointer to this target, so that ownerDrawing does not follow it once the object is
    // gone.
    if (current.owner == this) {
        current.owner = nullptr;
        if (scopes == 0) known = false;
    }
}

// If A begins with the state unknown, it asks GL. B beginning inside A takes its saved values from
// current, and B's end restores A's framebuffer, viewport and ownership. The saved values are
// members, so a second begin on the same target before its end would overwrite them.
void RenderTarget::beginDrawing() {
    if (known) {
        savedFramebuffer = current.framebuffer;
        for (int32_t i = 0; i < 4; ++i) savedViewport[i] = current.viewport[i];
        savedOwner = current.owner;
    } else {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &savedFramebuffer);
        glGetIntegerv(GL_VIEWPORT, savedViewport);
        savedOwner = nullptr;
    }
    glViewport(0, 0, width, height);
    binding.bind();
    current.framebuffer = static_cast<int32_t>(binding.framebuffer);
    current.viewport[0] = 0;
    current.viewport[1] = 0;
    current.viewport[2] = width;
    current.viewport[3] = height;
    current.owner = this;
    known = true;
}

void RenderTarget::endDrawing() {
    // Unbinding goes to framebuffer 0, which the saved binding replaces at
    // once: only the flag changes.
    binding.bound = false;
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(savedFramebuffer));
    current.framebuffer = savedFramebuffer;
    for (int32_t i = 0; i < 4; ++i) current.viewport[i] = savedViewport[i];
    current.owner = savedOwner;
    // After an inner pair the outer target is still drawing, so the state stays known. After the
    // outermost pair it is known only inside a scope, because other code may bind something else
    // before the next begin.
    known = ownerDrawing() || scopes > 0;
}

// For code that has set the framebuffer and viewport by direct GL calls: the next beginDrawing
// saves these values instead of asking GL, so they must be what GL really has.
void noteDrawState(uint32_t framebuffer, int32_t x, int32_t y, int32_t w, int32_t h) {
    current.framebuffer = static_cast<int32_t>(framebuffer);
    current.viewport[0] = x;
    current.viewport[1] = y;
    current.viewport[2] = w;
    current.viewport[3] = h;
    current.owner = nullptr;
    known = true;
}

DrawStateScope::DrawStateScope() { ++scopes; }

DrawStateScope::~DrawStateScope() {
    // Only the end of the outermost scope can drop the knowledge, and not while a target is still
    // drawing.
    if (--scopes == 0 && !ownerDrawing()) known = false;
}

void RenderTarget::bindColour(uint32_t unit, int32_t index) {
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, colourTextures[index]);
}

void RenderTarget::shareDepth(const RenderTarget& other) {
    // The comparison of the names matters: when both already use one texture, going on would
    // delete the one that other still needs.
    if (!hasDepth || !other.hasDepth || depthTexture == other.depthTexture) return;
    glDeleteTextures(1, &depthTexture);
    depthTexture = other.depthTexture;
    binding.bind();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
    binding.unbind();
    framebufferZeroBound();
}

void RenderTarget::attachDepth(const RenderTarget& other) {
    // hasDepth stays false, so the attached texture remains other's and resizeStorage on this
    // target leaves it alone.
    if (hasDepth || !other.hasDepth) return;
    binding.bind();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, other.depthTexture, 0);
    binding.unbind();
    framebufferZeroBound();
}

void RenderTarget::attachLevel(int32_t level, int32_t w, int32_t h) {
    // The size becomes the viewport of the next beginDrawing, so it has to be that of the chosen
    // mip level: level 1 of a 512 by 256 texture is 256 by 128.
    width = w;
    height = h;
    binding.bind();
    for (int32_t i = 0; i < colourCount; ++i)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, colourTextures[i], level);
    binding.unbind();
    framebufferZeroBound();
}

void RenderTarget::resizeStorage(int32_t w, int32_t h) {
    // New storage is given to the same texture names, so the attachments need no renewal, but the
    // old contents are lost. An unchanged size returns early and keeps them.
    if (w == width && h == height) return;
    width = w;
    height = h;
    for (int32_t i = 0; i < colourCount; ++i) {
        glBindTexture(GL_TEXTURE_2D, colourTextures[i]);
        specifyColour(w, h);
    }
    if (hasDepth) {
        glBindTexture(GL_TEXTURE_2D, depthTexture);
        specifyDepth(w, h);
    }
}
