// The whole post-processing chain over a synthetic scene, and the camera
// projection it uses.
#include <gtest/gtest.h>

#include <cmath>

#include "GlTestContext.h"
#include "SyntheticScene.h"
#include "common/Display.h"
#include "gpu/BindingTable.h"
#include "gpu/Programs.h"
#include "graph/PostPipeline.h"
#include "graph/Projection.h"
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

// One synthetic frame at time 10 on a screen of the chain's size: its
// picture.
std::vector<float> syntheticPicture() {
    RenderTarget screen(160, 90, 1, false);
    screen.beginDrawing();
    synthetic::drawFrame(10.0f);
    screen.endDrawing();
    return gltest::readTexture(screen.colourTextures[0], 160, 90);
}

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

// The composite draws its first build, without the hue shift, colour
// curves, overlay and heat map, only when none of them would change the
// picture: for the curves, while they lie on the diagonal or are mixed in
// at 0. The sun's glare is in both builds, wherever the sun is.
TEST_F(PostChainTest, TheCompositeLeavesOutOnlyWhatAddsNothing) {
    DemoState& s = demoState();
    const int32_t azimuth = s.paramDefs[24].offset, elevation = s.paramDefs[25].offset;
    const int32_t glare = s.paramDefs[47].offset, hue = s.paramDefs[56].offset;
    const int32_t curveMix = s.paramDefs[57].offset;
    const int32_t redSecondY = s.paramDefs[5].offset + 3;
    const float diagonal = s.params[redSecondY];
    auto picture = [&](bool always) {
        compositeExtrasAlways = always;
        const std::vector<float> p = syntheticPicture();
        compositeExtrasAlways = false;
        return p;
    };
    auto differing = [](const std::vector<float>& a, const std::vector<float>& b) {
        int n = 0;
        for (std::size_t i = 0; i < a.size(); ++i) n += std::fabs(a[i] - b[i]) > 1e-4f ? 1 : 0;
        return n;
    };
    struct Case {
        const char* name;
        float azimuth, elevation, glare, hue;
        bool wanted;
        float redSecondY = -1.0f;  // below 0: on the diagonal
        float curveMix = 1.0f;
    };
    // The camera looks down -z with a vertical field of view of 60 degrees:
    // the picture's side is at about 46 degrees of azimuth, the glare's
    // bound (0.6 of the picture from its centre) at about 51.
    const Case cases[] = {
        {"sun ahead", 0.0f, 5.0f, 0.3f, 0.0f, false},
        {"sun just outside the side", 49.0f, 0.0f, 0.3f, 0.0f, false},
        {"sun well outside the side", 56.0f, 0.0f, 0.3f, 0.0f, false},
        {"sun high above", 0.0f, 70.0f, 0.3f, 0.0f, false},
        {"sun behind", 180.0f, 10.0f, 0.3f, 0.0f, false},
        {"sun ahead, no glare", 0.0f, 5.0f, 0.0f, 0.0f, false},
        {"hue shift", 180.0f, 10.0f, 0.3f, 0.1f, true},
        {"red curve lifted", 180.0f, 10.0f, 0.3f, 0.0f, true, 0.4f},
        {"red curve lifted, mixed in at 0", 180.0f, 10.0f, 0.3f, 0.0f, false, 0.4f, 0.0f},
        {"curves on the diagonal, mixed in at half", 180.0f, 10.0f, 0.3f, 0.0f, false, -1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.params[azimuth] = c.azimuth;
        s.params[elevation] = c.elevation;
        s.params[glare] = c.glare;
        s.params[hue] = c.hue;
        s.params[redSecondY] = c.redSecondY < 0.0f ? diagonal : c.redSecondY;
        s.params[curveMix] = c.curveMix;
        const std::vector<float> chosen = picture(false);
        EXPECT_EQ(compositeExtrasWanted(), c.wanted);
        EXPECT_EQ(currentBuild(15), c.wanted ? 1 : 0);
        EXPECT_EQ(differing(chosen, picture(true)), 0);
    }
    // The lifted curve does show: the comparisons above can see it.
    s.params[redSecondY] = 0.4f;
    s.params[curveMix] = 1.0f;
    const std::vector<float> lifted = picture(false);
    s.params[redSecondY] = diagonal;
    EXPECT_GT(differing(lifted, picture(false)), 100);
    // The glare does show when the sun is ahead: the comparisons above can
    // see it.
    s.params[azimuth] = 0.0f;
    s.params[elevation] = 5.0f;
    s.params[hue] = 0.0f;
    s.params[glare] = 0.3f;
    const std::vector<float> withGlare = picture(false);
    s.params[glare] = 0.0f;
    EXPECT_GT(differing(withGlare, picture(false)), 100);
    // And it is brightest where the sun projects: at 20 degrees of azimuth
    // and 10 of elevation, x = tan 20 / (tan 30 x 16/9) and y = tan 10 /
    // cos 20 / tan 30 in clip space.
    s.params[azimuth] = 20.0f;
    s.params[elevation] = 10.0f;
    s.params[glare] = 0.3f;
    const std::vector<float> aside = picture(false);
    s.params[glare] = 0.0f;
    const std::vector<float> plain = picture(false);
    const float pi = 3.14159265f, t30 = std::tan(pi / 6.0f);
    const float sunX = (std::tan(pi / 9.0f) / (t30 * 16.0f / 9.0f) * 0.5f + 0.5f) * 160.0f;
    const float sunY = (std::tan(pi / 18.0f) / std::cos(pi / 9.0f) / t30 * 0.5f + 0.5f) * 90.0f;
    std::size_t brightest = 0;
    for (std::size_t i = 0; i < aside.size(); i += 4)
        if (aside[i + 1] - plain[i + 1] > aside[brightest + 1] - plain[brightest + 1]) brightest = i;
    EXPECT_NEAR(static_cast<float>(brightest / 4 % 160) + 0.5f, sunX, 1.0f);
    EXPECT_NEAR(static_cast<float>(brightest / 4 / 160) + 0.5f, sunY, 1.0f);
    EXPECT_TRUE(gltest::takeGlErrors().empty());
}

// The light shafts are cleared rather than drawn exactly while their
// program would draw black (off, one sample, the sun behind the camera),
// and the scene colour's chain, which only they read above level 0, is
// then left as it is: the shafts and the picture are what drawing them
// gives.
TEST_F(PostChainTest, DarkShaftsAreClearedOnlyWhileTheirProgramDrawsBlack) {
    DemoState& s = demoState();
    const int32_t azimuth = s.paramDefs[24].offset, elevation = s.paramDefs[25].offset;
    const int32_t strength = boundParameterOffset(21, 826, nullptr), samples = boundParameterOffset(21, 827, nullptr);
    ASSERT_GE(strength, 0);
    ASSERT_GE(samples, 0);
    RenderGraph& g = *s.postGraph;
    const RenderTarget& shafts = *g.nodes[lightShaftPassIndex]->target;
    struct Frame {
        std::vector<float> shafts, picture;
    };
    auto frame = [&](bool cleared) {
        darkShaftsCleared = cleared;
        Frame f;
        f.picture = syntheticPicture();
        darkShaftsCleared = true;
        f.shafts = gltest::readTexture(shafts.colourTextures[0], shafts.width, shafts.height);
        return f;
    };
    auto black = [](const std::vector<float>& p) {
        for (std::size_t i = 0; i < p.size(); i += 4)
            if (p[i] != 0.0f || p[i + 1] != 0.0f || p[i + 2] != 0.0f) return false;
        return true;
    };
    struct Case {
        const char* name;
        float azimuth, elevation, strength, samples;
        bool dark;
    };
    const Case cases[] = {
        {"sun ahead", 0.0f, 5.0f, 1.0f, 32.0f, false},
        {"sun far aside, still in front", 80.0f, 5.0f, 1.0f, 32.0f, false},
        {"sun behind", 180.0f, 10.0f, 1.0f, 32.0f, true},
        {"sun just behind the side", 91.0f, 0.0f, 1.0f, 32.0f, true},
        {"no strength", 0.0f, 5.0f, 0.0f, 32.0f, true},
        {"one sample", 0.0f, 5.0f, 1.0f, 1.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.params[azimuth] = c.azimuth;
        s.params[elevation] = c.elevation;
        s.params[strength] = c.strength;
        s.params[samples] = c.samples;
        const Frame drawn = frame(false);
        const Frame chosen = frame(true);
        EXPECT_EQ(g.nodes[lightShaftPassIndex]->dark, c.dark);
        EXPECT_EQ(g.nodes[0]->chainUnread, c.dark);
        EXPECT_EQ(black(drawn.shafts), c.dark);  // what the program draws
        EXPECT_EQ(chosen.shafts, drawn.shafts);
        EXPECT_EQ(chosen.picture, drawn.picture);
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
    // The composite's uniforms go to the build it draws with this frame.
    const uint32_t composite = currentBuild(15) == 1 ? passOneHandles[15] : programHandles[15];
    gltest::getUniform(composite, 0, v);
    EXPECT_FLOAT_EQ(v[0], 2.5f);
    gltest::getUniform(composite, 901, v);  // element 1 of the red curve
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
