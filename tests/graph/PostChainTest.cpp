// The whole post-processing chain over a synthetic scene, and the camera
// projection it uses.
#include <gtest/gtest.h>

#include <cmath>

#include "GlTestContext.h"
#include "SyntheticScene.h"
#include "app/Display.h"
#include "gpu/Programs.h"
#include "graph/PostPipeline.h"
#include "graph/RenderGraph.h"
#include "timeline/Timeline.h"

namespace {

class PostChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL();
        gltest::ensurePrograms();
        gltest::resetParameters();
        renderWidth = 160;
        renderHeight = 90;
        buildRenderGraphs();
        gltest::takeGlErrors();
    }
};

bool isNanYellow(const float* p) { return p[0] > 0.99f && p[1] > 0.99f && p[2] < 0.01f; }

}  // namespace

TEST_F(PostChainTest, RunsCleanlyOverASyntheticScene) {
    RenderTarget screen(160, 90, 1, false);
    screen.beginDrawing();
    for (int frame = 0; frame < 4; ++frame) {
        animationTime = 10.0f + 0.25f * static_cast<float>(frame);
        synthetic::drawFrame(animationTime);
        copyParamsToPrevious();
    }
    screen.endDrawing();
    EXPECT_TRUE(gltest::takeGlErrors().empty());

    const std::vector<float> picture = gltest::readTexture(screen.colourTextures[0], 160, 90);
    int yellow = 0;
    float brightest = 0.0f;
    for (std::size_t i = 0; i < picture.size(); i += 4) {
        yellow += isNanYellow(&picture[i]) ? 1 : 0;
        brightest = std::fmax(brightest, picture[i + 1]);
    }
    EXPECT_EQ(yellow, 0);
    EXPECT_GT(brightest, 0.5f);  // the bright spots come through

    // No pass writes a NaN or an infinity anywhere.
    RenderGraph& g = *demoState().postGraph;
    for (int32_t n = 1; n < g.nodes.count(); ++n) {
        const RenderTarget* t = g.nodes[n]->target;
        if (t == nullptr) continue;
        for (int32_t k = 0; k < t->colourCount; ++k) {
            const std::vector<float> pixels = gltest::readTexture(t->colourTextures[k], t->width, t->height);
            int bad = 0;
            for (float v : pixels) bad += std::isfinite(v) ? 0 : 1;
            EXPECT_EQ(bad, 0) << "node " << n << " output " << k;
        }
    }
}

// At lens strength 0 the dispersion and the edge blur hand their input on
// unchanged: their taps are skipped, and what they skip must not leak into
// the picture.
TEST_F(PostChainTest, LensPassesPassThroughAtStrengthZero) {
    demoState().params[demoState().paramDefs[19].offset] = 0.0f;  // lens.distortion
    RenderTarget screen(160, 90, 1, false);
    screen.beginDrawing();
    for (int frame = 0; frame < 2; ++frame) {
        animationTime = 10.0f + 0.25f * static_cast<float>(frame);
        synthetic::drawFrame(animationTime);
        copyParamsToPrevious();
    }
    screen.endDrawing();
    EXPECT_TRUE(gltest::takeGlErrors().empty());

    RenderGraph& g = *demoState().postGraph;
    const std::vector<float> mixed = gltest::readTexture(g.nodes[4]->target->colourTextures[0], 160, 90);
    const std::vector<float> dispersed = gltest::readTexture(g.nodes[5]->target->colourTextures[0], 160, 90);
    const std::vector<float> edgeBlurred = gltest::readTexture(g.nodes[6]->target->colourTextures[0], 160, 90);
    // Sampling at the pixel centres may round to the neighbouring half
    // float, never more.
    auto near = [](float a, float b) { return std::fabs(a - b) <= 2e-3f * std::fmax(1.0f, std::fabs(b)); };
    int differing = 0;
    for (std::size_t i = 0; i < mixed.size(); ++i) {
        differing += near(dispersed[i], mixed[i]) ? 0 : 1;
        differing += near(edgeBlurred[i], mixed[i]) ? 0 : 1;
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(PostChainTest, CameraProjectionIsTheGluPerspectiveMatrix) {
    for (float fov : {60.0f, 35.5f, 90.0f}) {
        demoState().params[74] = fov;
        float ours[16], glu[16];
        cameraProjection(ours);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        gluPerspective(fov, 1.7777777910232544, 0.10000000149011612, 10000.0);
        glGetFloatv(GL_PROJECTION_MATRIX, glu);
        glPopMatrix();
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(ours[i], glu[i]) << "fov " << fov << " element " << i;
    }
    EXPECT_TRUE(gltest::takeGlErrors().empty());
}

TEST_F(PostChainTest, PostUniformsReachTheirPrograms) {
    demoState().params[17 + 3] = 0.5f;  // second point of the red curve
    updatePostUniforms(2.5f);
    float v[4] = {};
    gltest::getUniform(programHandles[9], 2, v);
    EXPECT_FLOAT_EQ(v[0], 0.0f);
    EXPECT_FLOAT_EQ(v[1], 1.0f);
    gltest::getUniform(programHandles[8], 2, v);
    EXPECT_FLOAT_EQ(v[0], 1.0f);  // horizontal passes keep their default
    gltest::getUniform(programHandles[15], 0, v);
    EXPECT_FLOAT_EQ(v[0], 2.5f);
    gltest::getUniform(programHandles[15], 901, v);  // element 1 of the red curve
    EXPECT_FLOAT_EQ(v[1], 0.5f);
    float m[16], expected[16];
    cameraProjection(expected);
    gltest::getUniform(programHandles[21], 10, m);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], expected[i]);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_NE(current, 0);  // the last write leaves its program current
    glUseProgram(0);
    EXPECT_TRUE(gltest::takeGlErrors().empty());
}
