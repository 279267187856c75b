// Render targets: creation, nesting, double begin, resizing.
#include <gtest/gtest.h>

#include "GlTestContext.h"
#include "gpu/RenderTarget.h"

namespace {

GLint boundFramebuffer() {
    GLint f = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &f);
    return f;
}

struct Viewport4 {
    GLint v[4];
};

Viewport4 viewport() {
    Viewport4 r{};
    glGetIntegerv(GL_VIEWPORT, r.v);
    return r;
}

class RenderTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(1, 2, 30, 40);
        gltest::takeGlErrors();
    }
    void TearDown() override {
        if (gltest::ensureContext()) {
            EXPECT_TRUE(gltest::takeGlErrors().empty());
        }
    }
};

}  // namespace

TEST_F(RenderTargetTest, CreationLeavesFramebufferZeroBoundAndFormatsAsAsked) {
    RenderTarget outer(8, 8, 1, false);
    outer.beginDrawing();
    RenderTarget t(64, 32, 3, true);  // created while another framebuffer is bound
    EXPECT_EQ(boundFramebuffer(), 0);
    EXPECT_FALSE(t.binding.bound);
    EXPECT_NE(t.depthTexture, 0u);
    EXPECT_EQ(t.colourCount, 3);
    GLint format = 0, w = 0;
    glBindTexture(GL_TEXTURE_2D, t.colourTextures[2]);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(format, GL_RGBA16F);
    EXPECT_EQ(w, 64);
    glBindTexture(GL_TEXTURE_2D, t.depthTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(format, GL_DEPTH_COMPONENT32F);
    glBindTexture(GL_TEXTURE_2D, 0);
    RenderTarget plain(4, 4, 1, false);
    EXPECT_EQ(plain.depthTexture, 0u);
}

TEST_F(RenderTargetTest, TargetsNest) {
    RenderTarget a(64, 32, 1, false), b(16, 8, 1, false);
    a.beginDrawing();
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(a.binding.framebuffer));
    EXPECT_EQ(viewport().v[2], 64);
    b.beginDrawing();
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(b.binding.framebuffer));
    EXPECT_EQ(viewport().v[3], 8);
    b.endDrawing();
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(a.binding.framebuffer));
    Viewport4 v = viewport();
    EXPECT_EQ(v.v[0], 0);
    EXPECT_EQ(v.v[2], 64);
    EXPECT_EQ(v.v[3], 32);
    a.endDrawing();
    EXPECT_EQ(boundFramebuffer(), 0);
    v = viewport();
    EXPECT_EQ(v.v[0], 1);
    EXPECT_EQ(v.v[1], 2);
    EXPECT_EQ(v.v[2], 30);
    EXPECT_EQ(v.v[3], 40);
}

TEST_F(RenderTargetTest, DoubleBeginBindsOnceAndTheEndRebindsTheTarget) {
    RenderTarget a(16, 16, 1, false);
    a.beginDrawing();
    a.beginDrawing();  // saves the target's own framebuffer
    EXPECT_EQ(a.savedFramebuffer, static_cast<int32_t>(a.binding.framebuffer));
    a.endDrawing();
    EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(a.binding.framebuffer));
    EXPECT_FALSE(a.binding.bound);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(RenderTargetTest, EndWithoutBeginRestoresTheZeroState) {
    RenderTarget a(16, 16, 1, false);
    a.endDrawing();
    EXPECT_EQ(boundFramebuffer(), 0);
    EXPECT_EQ(viewport().v[2], 0);
}

TEST_F(RenderTargetTest, ResizeKeepsNamesAndSkipsTheCurrentSize) {
    RenderTarget t(32, 16, 2, true);
    const uint32_t colour = t.colourTextures[1], depth = t.depthTexture;
    glBindTexture(GL_TEXTURE_2D, 0);
    t.resizeStorage(32, 16);  // same size: no texture work at all
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    t.resizeStorage(20, 10);
    EXPECT_EQ(t.colourTextures[1], colour);
    EXPECT_EQ(t.depthTexture, depth);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(depth));  // the last one re-specified
    GLint w = 0;
    glBindTexture(GL_TEXTURE_2D, colour);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 20);
    glBindTexture(GL_TEXTURE_2D, 0);
    t.beginDrawing();
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    t.endDrawing();
}

TEST_F(RenderTargetTest, BindColourSelectsUnitAndTexture) {
    RenderTarget t(4, 4, 2, false);
    t.bindColour(GL_TEXTURE0 + 5, 1);
    GLint unit = 0, bound = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(unit, GL_TEXTURE0 + 5);
    EXPECT_EQ(bound, static_cast<GLint>(t.colourTextures[1]));
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

// What a target restores is known without asking GL where our own calls set
// it (a noted binding, a target being drawn into, a graph run's scope);
// anywhere else the outermost begin asks GL, so a binding made by other code
// is restored as it was.
TEST_F(RenderTargetTest, RestoresANotedBindingAndAsksGlOutsideWhatIsKnown) {
    RenderTarget a(16, 16, 1, false), b(8, 8, 1, false);
    // Noted: restored as noted (GL itself holds (1, 2, 30, 40) here).
    noteDrawState(0, 3, 4, 50, 60);
    a.beginDrawing();
    a.endDrawing();
    Viewport4 v = viewport();
    EXPECT_EQ(v.v[0], 3);
    EXPECT_EQ(v.v[3], 60);
    // No longer known: other code's viewport is asked for and kept.
    glViewport(5, 6, 7, 8);
    a.beginDrawing();
    a.endDrawing();
    v = viewport();
    EXPECT_EQ(v.v[0], 5);
    EXPECT_EQ(v.v[3], 8);
    // In a scope, one target after another returns to the same binding.
    {
        const DrawStateScope scope;
        for (RenderTarget* t : {&a, &b, &a}) {
            t->beginDrawing();
            EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(t->binding.framebuffer));
            t->endDrawing();
            EXPECT_EQ(boundFramebuffer(), 0);
            EXPECT_EQ(viewport().v[0], 5);
        }
    }
    // A target begun twice and ended once is no longer drawn into: a
    // binding made afterwards by other code is seen.
    a.beginDrawing();
    a.beginDrawing();
    a.endDrawing();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(9, 10, 11, 12);
    b.beginDrawing();
    b.endDrawing();
    EXPECT_EQ(boundFramebuffer(), 0);
    EXPECT_EQ(viewport().v[0], 9);
}
