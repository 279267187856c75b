// Render graphs and their nodes: shapes, links, sizes, render-once, feedback
// history and particle seeding.
#include <gtest/gtest.h>

#include "GlTestContext.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/Display.h"
#include "content/ParamCatalogue.h"
#include "gpu/BindingTable.h"
#include "gpu/Programs.h"
#include "graph/Nodes.h"
#include "graph/PostPipeline.h"
#include "graph/Projection.h"
#include "graph/RenderGraph.h"
#include "scenes/Camera.h"
#include "timeline/Timeline.h"

namespace {

class GraphTest : public ::testing::Test {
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
    void TearDown() override {
        if (gltest::ensureContext()) {
            EXPECT_TRUE(gltest::takeGlErrors().empty());
        }
    }
    static uint32_t output(RenderGraph& g, int32_t node, int32_t k) { return g.nodes[node]->target->colourTextures[k]; }
    // Where the parameter the feedback mix (program 29) reads at location
    // lives (0, after a failure, when it is bound to none).
    static int32_t mixOffset(int32_t location) {
        const int32_t offset = boundParameterOffset(29, location, nullptr);
        EXPECT_GE(offset, 0) << "location " << location;
        return std::max(offset, 0);
    }
};

// A graph of the test's own: its nodes, their targets and what the
// feedback and particle nodes hold go with it.
struct OwnedGraph : RenderGraph {
    using RenderGraph::RenderGraph;
    OwnedGraph(const OwnedGraph&) = delete;
    OwnedGraph& operator=(const OwnedGraph&) = delete;
    ~OwnedGraph() { releaseGraphNodes(*this); }
};

// A node that records its render calls.
class CountingNode : public GraphNode {
public:
    CountingNode() : GraphNode(16, 16, 1.0f, 1, false, false, false) {}
    void render(float, int32_t index) override { calls.push_back(index); }
    std::vector<int32_t> calls;
};

// A camera at the origin looking down -z that stood still since the frame
// before; writes the projection it draws with.
void standStill(float* projection) {
    DemoState& s = demoState();
    for (float* p : {s.params.data(), s.previousParams.data()}) {
        const float camera[10] = {0, 0, 0, 0, 0, -1, 0, 1, 0, 60};
        std::copy(camera, camera + 10, p + camera::PositionFloat);
    }
    cameraProjection(projection);
}

}  // namespace

TEST_F(GraphTest, PostGraphShape) {
    RenderGraph& g = *demoState().postGraph;
    ASSERT_EQ(g.nodes.count(), 19);
    EXPECT_EQ(demoState().sceneGraph->nodes.count(), 3);
    EXPECT_EQ(chromaPassIndex, 5);
    EXPECT_EQ(lightShaftPassIndex, 17);
    EXPECT_EQ(compositePassIndex, 18);
    EXPECT_EQ(scenePassIndex, 1);
    EXPECT_EQ(g.nodes[1], particleNode);
    // Node 2: only the scene colour.
    ASSERT_EQ(g.nodes[2]->inputs.count(), 1);
    EXPECT_EQ(g.nodes[2]->inputs[0], output(g, 0, 0));
    // Node 5: the feedback output on units 0 and 1.
    ASSERT_EQ(g.nodes[5]->inputs.count(), 2);
    EXPECT_EQ(g.nodes[5]->inputs[0], output(g, 4, 0));
    EXPECT_EQ(g.nodes[5]->inputs[1], output(g, 4, 0));
    // The composite: 11 inputs in table order, no target.
    const int32_t composite[11][2] = {{17, 0}, {5, 0},  {6, 0},  {8, 0},  {10, 0}, {12, 0},
                                      {13, 0}, {14, 0}, {15, 0}, {16, 0}, {0, 0}};
    ASSERT_EQ(g.nodes[18]->inputs.count(), 11);
    for (int32_t i = 0; i < 11; ++i)
        EXPECT_EQ(g.nodes[18]->inputs[i], output(g, composite[i][0], composite[i][1])) << "unit " << i;
    EXPECT_EQ(g.nodes[18]->target, nullptr);
    // Programs, divisors, mip chains and outputs of the passes: the fine
    // blur pair runs at a quarter of the size for its full-size level; a
    // chain only where a later pass samples above level 0 (the scene colour:
    // shafts and depth of field; the edge blur: streak and fine blur; the
    // fine and 1/8 blurs: the next coarser blur); one output where only one
    // is read.
    const int32_t programs[19] = {0, 0, 16, 17, 0, 2, 6, 8, 9, 10, 11, 12, 13, 19, 18, 20, 14, 21, 15};
    const float divisors[19] = {1, 1, 1, 1, 1, 1, 1, 4, 4, 8, 8, 32, 32, 4, 4, 1, 6, 4, 1};
    const bool mipmaps[19] = {true, false, false, false, false, false, true, false, true, false,
                              true, false, false, false, false, false, false, false, false};
    const int32_t outputs[19] = {1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    for (int32_t i = 0; i < 19; ++i) {
        EXPECT_EQ(g.nodes[i]->program(), programs[i]) << "node " << i;
        EXPECT_EQ(g.nodes[i]->divisor, divisors[i]) << "node " << i;
        EXPECT_EQ(g.nodes[i]->mipmaps, mipmaps[i]) << "node " << i;
        EXPECT_EQ(g.nodes[i]->target ? g.nodes[i]->target->colourCount : 0, outputs[i]) << "node " << i;
        EXPECT_EQ(g.nodes[i]->reduction, (i == 7 || i == 8) ? 4.0f : 1.0f) << "node " << i;
    }
    EXPECT_EQ(g.nodes[8]->target->height, 22);  // 90 / 4, rounded down
    // Each chain stops at the deepest level a later pass samples: the
    // scene colour and the edge blur at 2 (shafts, streak, fine blur); the
    // fine blur at 1 and the 1/8 blur at 2 where their readers (the 1/8 and
    // the 1/32 blur) take those levels alone, a level deeper at heights
    // where they take more than a thousandth of the next. The chains follow
    // the picture's height both ways.
    struct Height {
        int32_t height;
        int32_t fine, mid;  // where the chains of nodes 8 and 10 end
    };
    for (const Height& at : {Height{90, 1, 2}, Height{182, 2, 3}, Height{360, 1, 2}, Height{90, 1, 2}}) {
        SCOPED_TRACE(at.height);
        renderHeight = at.height;
        renderWidth = at.height * 16 / 9;
        g.checkResize();
        const int32_t deepest[][2] = {{0, 2}, {6, 2}, {8, at.fine}, {10, at.mid}};
        for (const auto& d : deepest) {
            EXPECT_EQ(g.nodes[d[0]]->deepestLevel(), d[1]) << "node " << d[0];
            GLint maxLevel = -1;
            glBindTexture(GL_TEXTURE_2D, g.nodes[d[0]]->target->colourTextures[0]);
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
            EXPECT_EQ(maxLevel, d[1]) << "node " << d[0];
            // Every level of the chain is there, at its size (a texture
            // with a level missing samples as black); nothing is kept below
            // the chain's end (a level left there would hold on to the
            // storage of the size it was made at).
            for (GLint level = 1; level <= 3; ++level) {
                GLint levelWidth = -1;
                glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &levelWidth);
                EXPECT_EQ(levelWidth, level <= d[1] ? std::max(g.nodes[d[0]]->target->width >> level, 1) : 0)
                    << "node " << d[0] << " level " << level;
            }
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    renderWidth = 160;
    renderHeight = 90;
    g.checkResize();
    EXPECT_TRUE(g.nodes[15]->renderOnce);
    // The passes the composite weighs by a parameter: sparkles, ghosts,
    // streak, shafts.
    const int32_t weighed[][2] = {{13, 810}, {14, 802}, {16, 809}, {17, 826}};
    for (const auto& w : weighed) {
        int32_t components = 0;
        EXPECT_EQ(g.nodes[w[0]]->weightOffset, boundParameterOffset(15, w[1], &components)) << "node " << w[0];
        EXPECT_EQ(g.nodes[w[0]]->weightComponents, components) << "node " << w[0];
        EXPECT_GE(g.nodes[w[0]]->weightOffset, 0);
    }
    // The scene graph's pass reads all four source outputs (texel by texel:
    // no chains) and sends its index.
    RenderGraph& s = *demoState().sceneGraph;
    ASSERT_EQ(s.nodes[1]->inputs.count(), 4);
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(s.nodes[1]->inputs[k], output(s, 0, k));
    EXPECT_TRUE(s.nodes[1]->sendPassIndex);
    EXPECT_FALSE(s.nodes[0]->mipmaps);
    EXPECT_FALSE(s.nodes[1]->mipmaps);
    EXPECT_EQ(s.nodes[2]->target, nullptr);
    // A second build changes nothing.
    RenderGraph* before = demoState().postGraph;
    buildRenderGraphs();
    EXPECT_EQ(demoState().postGraph, before);
    EXPECT_EQ(demoState().postGraph->nodes.count(), 19);
}

TEST_F(GraphTest, SizesRoundToNearestAndResizeKeepsTextureNames) {
    EXPECT_EQ(dividedSize(1366, 6.0f), 228);
    EXPECT_EQ(dividedSize(90, 4.0f), 22);  // 22.5: ties to even
    OwnedGraph g(1);
    const int32_t pass = g.addPass(22, 6.0f, 1, false, false);
    EXPECT_EQ(g.nodes[pass]->target->width, 27);  // 160 / 6 = 26.67
    const uint32_t name = g.nodes[pass]->target->colourTextures[0];
    renderWidth = 320;
    renderHeight = 180;
    g.checkResize();
    EXPECT_EQ(g.width, 320);
    EXPECT_EQ(g.nodes[pass]->target->width, 53);
    EXPECT_EQ(g.nodes[pass]->target->height, 30);
    EXPECT_EQ(g.nodes[pass]->target->colourTextures[0], name);
    EXPECT_EQ(g.nodes[0]->width, 320);
    renderWidth = 160;
    renderHeight = 90;
}

// The scene graph's picture-size colour textures are the post chain's
// first passes' outputs, which nothing reads across frames. A probe capture
// leaves the scene graph at a cube face's size; the post graph's size check
// brings the shared textures back before its passes draw into them.
TEST_F(GraphTest, TheSceneGraphSharesTheFirstPostTexturesAndFollowsThePostSize) {
    RenderGraph& post = *demoState().postGraph;
    RenderGraph& scene = *demoState().sceneGraph;
    const RenderTarget& gBuffer = *scene.nodes[0]->target;
    const uint32_t lent[4] = {output(post, 1, 0), output(post, 2, 0), output(post, 2, 1), output(post, 3, 0)};
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(gBuffer.colourTextures[k], lent[k]) << "scene source output " << k;
    EXPECT_EQ(output(scene, scenePassIndex, 0), output(post, 6, 0));
    EXPECT_EQ(gBuffer.depthTexture, post.nodes[0]->target->depthTexture);
    // The feedback draws into the first depth-of-field output, and the lens
    // distortion into the splats' texture, once the second depth-of-field
    // pass has read them.
    EXPECT_EQ(output(post, 4, 0), output(post, 2, 0));
    EXPECT_EQ(output(post, chromaPassIndex, 0), output(post, 1, 0));

    auto widthOf = [](uint32_t texture, int32_t level = 0) {
        GLint w = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        glBindTexture(GL_TEXTURE_2D, 0);
        return w;
    };
    const int32_t w = renderWidth, h = renderHeight;
    renderWidth = renderHeight = 32;  // a face being captured
    scene.checkResize();
    EXPECT_EQ(widthOf(output(post, 2, 1)), 32);
    // The probe capture resizes the post graph too: the edge blur's chain
    // follows its level 0 at once, or the texture the scene graph's shading
    // pass draws into would be incomplete (and sample as black) until the
    // edge blur draws.
    post.checkResize();
    EXPECT_EQ(widthOf(output(post, 6, 0), 1), 16);
    renderWidth = w;
    renderHeight = h;
    post.checkResize();  // as post.begin() does at the next frame
    EXPECT_EQ(scene.width, w);
    for (uint32_t texture : lent) EXPECT_EQ(widthOf(texture), w);
    EXPECT_EQ(widthOf(output(post, 6, 0)), w);
}

TEST_F(GraphTest, MarkerProgramAndAutoLink) {
    OwnedGraph g(3);
    const int32_t a = g.addPass(NoProgramYet, 1.0f, 2, false, false);
    EXPECT_EQ(g.nodes[a]->program(), 0);
    g.nodes[a]->setProgram(22);
    EXPECT_EQ(g.nodes[a]->program(), 22);
    ASSERT_EQ(g.nodes[a]->inputs.count(), 3);  // every output of the source
    const int32_t b = g.addPass(22, 1.0f, 1, false, false);
    ASSERT_EQ(g.nodes[b]->inputs.count(), 2);
    EXPECT_EQ(g.nodes[b]->inputs[1], g.nodes[a]->target->colourTextures[1]);
}

TEST_F(GraphTest, RunRendersEveryNodeButTheSourceOnceInOrder) {
    OwnedGraph g(1);
    CountingNode* one = new CountingNode();
    CountingNode* two = new CountingNode();
    g.addNode(one);
    g.addNode(two);
    g.begin();
    g.run(0.0f);
    EXPECT_EQ(one->calls, std::vector<int32_t>{1});
    EXPECT_EQ(two->calls, std::vector<int32_t>{2});
}

TEST_F(GraphTest, RenderOnceNodeDrawsOnTheFirstRunOnly) {
    OwnedGraph g(1);
    const int32_t dust = g.addPass(20, 1.0f, 1, false, true);
    g.begin();
    g.run(0.0f);
    EXPECT_TRUE(g.nodes[dust]->rendered);
    const std::vector<float> first = gltest::readTexture(g.nodes[dust]->target->colourTextures[0], 160, 90);
    // Overwrite the output; a later run must leave it as it is.
    RenderTarget& t = *g.nodes[dust]->target;
    t.beginDrawing();
    glClearColor(0.25f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    t.endDrawing();
    g.begin();
    g.run(1.0f);
    const std::vector<float> second = gltest::readTexture(t.colourTextures[0], 160, 90);
    EXPECT_FLOAT_EQ(second[0], 0.25f);
    float sum = 0.0f;
    for (std::size_t i = 0; i < first.size(); i += 4) sum += first[i];
    EXPECT_GT(sum, 0.0f);  // the dust pass drew something

    // A new size re-specifies the texture: the pass draws once more, at the
    // new size (a probe capture resizes the graph and the next frame brings
    // it back).
    const int32_t w = renderWidth, h = renderHeight;
    renderWidth = 96;
    renderHeight = 54;
    g.begin();
    g.run(2.0f);
    renderWidth = w;
    renderHeight = h;
    g.begin();
    g.run(3.0f);
    const std::vector<float> resized = gltest::readTexture(t.colourTextures[0], 160, 90);
    EXPECT_EQ(resized, first);
}

// A pass whose output the final picture weighs by a parameter draws while
// the weight is not 0, and keeps what it drew while it is (it always draws
// the first time, so that it never holds an undefined picture).
TEST_F(GraphTest, WeighedPassSkipsWhileItsWeightIsZero) {
    float* p = demoState().params.data();
    int32_t components = 0;
    const int32_t offset = boundParameterOffset(15, 802, &components);  // the composite's ghost strength
    ASSERT_GE(offset, 0);
    ASSERT_EQ(components, 3);
    OwnedGraph g(1);
    const int32_t copy = g.addPass(22, 1.0f, 1, false, false);
    g.nodes[copy]->weightOffset = offset;
    g.nodes[copy]->weightComponents = components;
    auto runOver = [&](float value) {
        g.begin();
        glClearColor(value, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        g.run(0.0f);
        return gltest::readTexture(g.nodes[copy]->target->colourTextures[0], 160, 90)[0];
    };
    const struct {
        float weight[3];
        float source;
        float expected;
    } steps[] = {
        {{0.0f, 0.0f, 0.0f}, 0.25f, 0.25f},  // first run: draws although the weight is 0
        {{0.0f, 0.0f, 0.0f}, 0.5f, 0.25f},   // skipped
        {{0.0f, 0.0f, 1.0f}, 0.75f, 0.75f},  // any component counts
        {{0.0f, 0.0f, 0.0f}, 1.0f, 0.75f},
    };
    for (const auto& step : steps) {
        for (int32_t k = 0; k < 3; ++k) p[offset + k] = step.weight[k];
        EXPECT_NEAR(runOver(step.source), step.expected, 1e-3f) << "source " << step.source;
    }
    gltest::resetParameters();
}

TEST_F(GraphTest, FeedbackReadsAClearedHistoryThenItsOwnResult) {
    // Feedback mixing on: the output accumulates the previous result.
    float* p = demoState().params.data();
    const int32_t amountOffset = [] {
        for (int32_t i = 0; i < ParamCount; ++i)
            if (std::string(paramCatalogue[i].name) == "feedback.amount") return paramOffset(i);
        return -1;
    }();
    ASSERT_GE(amountOffset, 0);
    p[amountOffset] = 1.0f;
    p[amountOffset + 1] = 1.0f;  // decay 1
    OwnedGraph g(1);
    FeedbackNode* feedback = new FeedbackNode();
    const int32_t index = g.addNode(feedback);
    RenderTarget& source = *g.nodes[0]->target;
    auto drawSource = [&](float value) {
        g.begin();
        glClearColor(value, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        g.run(0.0f);
    };
    drawSource(0.25f);
    EXPECT_NEAR(gltest::readTexture(g.nodes[index]->target->colourTextures[0], 160, 90)[0], 0.25f, 1e-3f);
    // Between frames the output's texture is another pass's (the scene
    // graph draws into it): the history must not live there.
    RenderTarget& output = *g.nodes[index]->target;
    output.beginDrawing();
    glClearColor(0.9f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    output.endDrawing();
    drawSource(0.25f);
    EXPECT_NEAR(gltest::readTexture(g.nodes[index]->target->colourTextures[0], 160, 90)[0], 0.5f, 1e-3f);
    (void)source;
    gltest::resetParameters();
}

// The mix reads the history's mip chain only while its history blur is above
// 0: the chain is built from the previous result then, and never otherwise.
TEST_F(GraphTest, FeedbackBuildsTheHistoryChainOnlyWhileBlurred) {
    float* p = demoState().params.data();
    const int32_t amount = mixOffset(200), decay = mixOffset(201), blur = mixOffset(227);
    p[amount] = 1.0f;
    p[decay] = 1.0f;
    p[blur] = 0.0f;
    OwnedGraph g(1);
    FeedbackNode* feedback = new FeedbackNode();
    g.addNode(feedback);
    auto runOver = [&](float value) {
        g.begin();
        glClearColor(value, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        g.run(0.0f);
    };
    auto level1 = [](const RenderTarget* t, float* red) {
        GLint w = 0;
        glBindTexture(GL_TEXTURE_2D, t->colourTextures[0]);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &w);
        if (w > 0 && red != nullptr) {
            std::vector<float> texels(static_cast<std::size_t>(w) * 45u * 4u);
            glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_FLOAT, texels.data());
            *red = texels[0];
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        return w;
    };
    runOver(0.25f);
    runOver(0.25f);
    EXPECT_EQ(level1(feedback->history, nullptr), 0);
    p[blur] = 1.0f;
    runOver(0.25f);
    float red = 0.0f;
    EXPECT_EQ(level1(feedback->history, &red), 80);  // the result the mix read: two runs of 0.25
    EXPECT_NEAR(red, 0.5f, 1e-3f);
    EXPECT_NEAR(gltest::readTexture(feedback->target->colourTextures[0], 160, 90)[0], 0.75f, 1e-3f);
    gltest::resetParameters();
}

// The feedback passes the scene through in its first build; the glow, the
// mix with the history and the overlay are drawn, in the second build,
// while any of them is on.
TEST_F(GraphTest, FeedbackDrawsItsPartsWhileAnyIsOn) {
    const int32_t amount = mixOffset(200), overlay = mixOffset(501);
    const int32_t glow = mixOffset(819), glowFine = mixOffset(816), glowMid = mixOffset(817), glowWide = mixOffset(818);
    const struct {
        const char* name;
        float amount, glow, overlay;
        int32_t build;
        float expected;  // the output's red over a source of 0.25
    } cases[] = {
        {"all off", 0.0f, 0.0f, 0.0f, 0, 0.25f},
        {"glow", 0.0f, 1.0f, 0.0f, 1, 0.5f},  // the source's level 0 again, at weight 1
        {"mix", 1.0f, 0.0f, 0.0f, 1, 0.25f + 0.25f * 0.9f},
        {"overlay", 0.0f, 0.0f, 0.5f, 1, 0.125f},  // an empty layer: opaque black, half mixed in
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gltest::resetParameters();
        float* p = demoState().params.data();
        p[amount] = c.amount;
        p[glow] = c.glow;
        p[glowFine] = 1.0f;
        p[glowMid] = p[glowWide] = 0.0f;
        p[overlay] = c.overlay;
        OwnedGraph g(1);
        FeedbackNode* feedback = new FeedbackNode();
        g.addNode(feedback);
        // The history holds 0.25 from a first frame with everything off.
        for (int32_t frame = 0; frame < 2; ++frame) {
            const float saved[3] = {p[amount], p[glow], p[overlay]};
            if (frame == 0) p[amount] = p[glow] = p[overlay] = 0.0f;
            g.begin();
            glClearColor(0.25f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            g.run(0.0f);
            p[amount] = saved[0], p[glow] = saved[1], p[overlay] = saved[2];
        }
        EXPECT_EQ(currentBuild(29), c.build);
        EXPECT_NEAR(gltest::readTexture(feedback->target->colourTextures[0], 160, 90)[0], c.expected, 1e-3f);
    }
    gltest::resetParameters();
}

TEST_F(GraphTest, ParticlesSeedOnTheFirstRenderAndAfterActivation) {
    ParticleNode* node = new ParticleNode();
    OwnedGraph g(2);
    g.addNode(node);
    EXPECT_FALSE(node->seeded);
    g.begin();
    g.run(1.0f);
    EXPECT_TRUE(node->seeded);
    EXPECT_FLOAT_EQ(node->lastStepTime, 1.0f);
    // The seeded state is not empty: the reset program scattered particles.
    const std::vector<float> state = gltest::readTexture(node->currentState->colourTextures[2], 256, 256);
    float alpha = 0.0f;
    for (std::size_t i = 3; i < state.size(); i += 4) alpha += state[i];
    EXPECT_GT(alpha, 0.0f);
    RenderTarget* before = node->currentState;
    g.begin();
    g.run(1.5f);
    EXPECT_NE(node->currentState, before);  // one step swaps the pair
    // No simulation program: the output is cleared and the state stays.
    node->simulationProgram = 65535;
    before = node->currentState;
    g.begin();
    g.run(2.0f);
    EXPECT_EQ(node->currentState, before);
    const std::vector<float> out = gltest::readTexture(node->target->colourTextures[0], 160, 90);
    float sum = 0.0f;
    for (float v : out) sum += v;
    EXPECT_EQ(sum, 0.0f);
    // Activation hands over a program and asks for a new seed.
    node->simulationProgram = 1;
    node->seeded = false;
    g.begin();
    g.run(3.0f);
    EXPECT_TRUE(node->seeded);
    EXPECT_EQ(node->program(), 0);
    node->setProgram(9);
    EXPECT_EQ(node->program(), 0);
}

// A particle system seeded this frame draws its splats as if the camera had
// stood still since the frame before: the camera of whatever was drawn
// before (the effect before a cut, the frame before a seek) smears nothing.
// From its second frame on, the camera's motion stretches the splats.
TEST_F(GraphTest, FreshParticlesIgnoreTheCameraBefore) {
    DemoState& s = demoState();
    const int32_t w = renderWidth, h = renderHeight;
    const float here[10] = {0, 0, 10, 0, 0, -1, 0, 1, 0, 60};
    const float elsewhere[10] = {20, 0, 0, -1, 0, 0, 0, 1, 0, 60};  // to the side, looking along -x
    // Two frames of a new system (seeded in the first), the camera before
    // each at before; the splats of both.
    auto frames = [&](const float* before) {
        ParticleNode* node = new ParticleNode();
        OwnedGraph g(2);
        g.addNode(node);
        std::vector<std::vector<float>> out;
        for (float time : {1.0f, 1.0f + 1.0f / 60.0f}) {
            std::copy(here, here + 10, s.params.data() + camera::PositionFloat);
            std::copy(before, before + 10, s.previousParams.data() + camera::PositionFloat);
            g.begin();
            glClearColor(0.0f, 0.0f, 0.0f, 1e4f);  // the scene far away everywhere
            glClear(GL_COLOR_BUFFER_BIT);
            g.run(time);
            out.push_back(gltest::readTexture(node->target->colourTextures[0], w, h));
        }
        return out;
    };
    auto lit = [](const std::vector<float>& a) {
        int n = 0;
        for (std::size_t i = 3; i < a.size(); i += 4) n += a[i] > 0.0f ? 1 : 0;
        return n;
    };
    const auto still = frames(here);
    const auto cut = frames(elsewhere);
    ASSERT_GT(lit(still[0]), 50);
    EXPECT_EQ(cut[0], still[0]);
    EXPECT_GT(lit(cut[1]), lit(still[1]) + 50);
    gltest::resetParameters();
}

// Splats, one particle at a time in an otherwise empty state, over a scene
// that is far away everywhere (or, in the last row, just in front of the
// camera). A still particle is a small splat on its projection; a moving
// one stretches back to where it was a frame before; one whose splat lies
// mostly beyond the edge still shows the part that reaches in; one behind
// the scene is not drawn.
TEST_F(GraphTest, SplatsCoverTheirParticlesPathsAndOnlyThem) {
    ParticleNode* node = new ParticleNode();
    OwnedGraph g(2);
    g.addNode(node);
    const int32_t w = renderWidth, h = renderHeight, side = ParticleNode::StateSide;
    DemoState& s = demoState();
    float projection[16];
    standStill(projection);
    const float distance = 5.0f;
    // World x of a point at the distance that projects to clip x.
    auto worldX = [&](float clipX) { return clipX * distance / projection[0]; };
    // World y of the particles: on the centre of pixel row h / 2.
    const float clipY = (static_cast<float>(h / 2) + 0.5f) / static_cast<float>(h) * 2.0f - 1.0f;
    const float particleY = clipY * distance / projection[5];
    auto column = [&](float clipX) { return (clipX * 0.5f + 0.5f) * static_cast<float>(w); };

    // The splats read the scene's distance from the alpha of the graph
    // source's first texture, their input 0.
    ASSERT_GE(node->inputs.count(), 1);
    const uint32_t scene = node->inputs[0];

    struct Case {
        const char* name;
        float headX, beforeX;  // clip x now and a frame before
        float sceneDistance;
        float firstColumn, lastColumn;  // the lit span expected (pixel edges), or none when first > last
    };
    const Case cases[] = {
        {"still in the middle", 0.0f, 0.0f, 1e4f, column(0.0f), column(0.0f)},
        // (Within the longest streak, a seventh of the picture's height.)
        {"moving right", 0.06f, -0.06f, 1e4f, column(-0.06f), column(0.06f)},
        {"reaching in from beyond the right edge", 1.04f, 0.96f, 1e4f, column(0.96f), static_cast<float>(w)},
        {"behind the scene", 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> sceneTexels(static_cast<std::size_t>(w) * h * 4, c.sceneDistance);
        glBindTexture(GL_TEXTURE_2D, scene);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, sceneTexels.data());
        std::vector<float> texels(static_cast<std::size_t>(side) * side * 4, 0.0f);  // age 0: not alive
        auto upload = [&](RenderTarget* state, int32_t k) {
            glBindTexture(GL_TEXTURE_2D, state->colourTextures[k]);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, side, side, GL_RGBA, GL_FLOAT, texels.data());
        };
        const float now[4] = {worldX(c.headX), particleY, -distance, 1.0f};  // age 1 of 4: fully alive
        std::copy(now, now + 4, texels.begin());
        upload(node->currentState, 0);
        const float before[4] = {worldX(c.beforeX), particleY, -distance, 1.0f};
        std::copy(before, before + 4, texels.begin());
        upload(node->previousState, 0);
        // A strong alpha, so that the splat's faint ends register too.
        const float white[4] = {1.0f, 1.0f, 1.0f, 64.0f};
        std::copy(white, white + 4, texels.begin());
        upload(node->currentState, 2);
        glBindTexture(GL_TEXTURE_2D, 0);

        node->drawSplats(1.0f, 1.0f / 60.0f);
        node->finish();
        const std::vector<float> out = gltest::readTexture(node->target->colourTextures[0], w, h);
        int32_t first = w, last = -1, lowRow = h, highRow = -1;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if (out[(static_cast<std::size_t>(y) * w + x) * 4 + 3] > 0.0f) {
                    first = std::min(first, x), last = std::max(last, x);
                    lowRow = std::min(lowRow, y), highRow = std::max(highRow, y);
                }
        if (c.firstColumn > c.lastColumn) {
            EXPECT_EQ(last, -1);
            continue;
        }
        // The splat's half width here is about a pixel: its ends lie within
        // two pixels of the path's.
        EXPECT_NEAR(static_cast<float>(first) + 0.5f, c.firstColumn, 2.5f);
        EXPECT_NEAR(static_cast<float>(last) + 0.5f, std::min(c.lastColumn, static_cast<float>(w) - 0.5f), 2.5f);
        EXPECT_GE(lowRow, h / 2 - 2);
        EXPECT_LE(highRow, h / 2 + 2);
    }

    // A still splat of half width R = (size / 2 + 0.7) x h / 720 pixels (60
    // degrees, no blur) centred on a pixel lights exactly the pixels whose
    // centres lie within R of it along its row and its column: the point
    // that draws it loses none at its edges.
    const int32_t cx = w / 2, cy = h / 2;
    const float radius = 6.2f;
    s.params[s.paramDefs[16].offset] = (radius * 720.0f / static_cast<float>(h) - 0.7f) * 2.0f;
    const float clipX = (static_cast<float>(cx) + 0.5f) / static_cast<float>(w) * 2.0f - 1.0f;
    std::vector<float> texels(static_cast<std::size_t>(side) * side * 4, 0.0f);
    const float still[4] = {worldX(clipX), particleY, -distance, 1.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 64.0f};
    for (auto [state, k, value] : {std::tuple{node->currentState, 0, still}, std::tuple{node->previousState, 0, still},
                                   std::tuple{node->currentState, 2, white}}) {
        std::copy(value, value + 4, texels.begin());
        glBindTexture(GL_TEXTURE_2D, state->colourTextures[k]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, side, side, GL_RGBA, GL_FLOAT, texels.data());
    }
    const std::vector<float> far(static_cast<std::size_t>(w) * h * 4, 1e4f);
    glBindTexture(GL_TEXTURE_2D, scene);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, far.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    node->drawSplats(1.0f, 1.0f / 60.0f);
    node->finish();
    const std::vector<float> out = gltest::readTexture(node->target->colourTextures[0], w, h);
    auto lit = [&](int32_t x, int32_t y) { return out[(static_cast<std::size_t>(y) * w + x) * 4 + 3] > 0.0f; };
    const int32_t reach = static_cast<int32_t>(radius);
    for (int32_t d = -reach - 2; d <= reach + 2; ++d) {
        const bool inside = std::abs(d) <= reach;
        EXPECT_EQ(lit(cx + d, cy), inside) << "column " << cx + d << " of the splat's row";
        EXPECT_EQ(lit(cx, cy + d), inside) << "row " << cy + d << " of the splat's column";
    }

    // The hexagon turns by the splats' rotation: a sixth of a turn maps it
    // onto itself, a twelfth does not.
    auto turned = [&](float angle) {
        s.params[s.paramDefs[171].offset] = angle;
        node->drawSplats(1.0f, 1.0f / 60.0f);
        node->finish();
        return gltest::readTexture(node->target->colourTextures[0], w, h);
    };
    const std::vector<float> upright = turned(0.0f);
    auto changed = [&](const std::vector<float>& other) {
        int32_t n = 0;
        for (std::size_t i = 3; i < other.size(); i += 4) n += std::fabs(other[i] - upright[i]) > 1e-3f ? 1 : 0;
        return n;
    };
    EXPECT_EQ(changed(turned(3.14159265f / 3.0f)), 0);
    EXPECT_GT(changed(turned(3.14159265f / 6.0f)), 8);
    gltest::resetParameters();
}

// The ghosts' flare is summed once per row: a bright row of the fine blur
// lights exactly that row of the ghosts across its whole width, at every
// picture size the node is resized to.
TEST_F(GraphTest, GhostsAddTheFlareOfTheirOwnRow) {
    GhostsNode* ghosts = new GhostsNode(160, 90, 4.0f);
    OwnedGraph g(1);
    g.addNode(ghosts);
    for (const auto& [width, height] : {std::pair{160, 90}, std::pair{320, 180}}) {
        SCOPED_TRACE(width);
        ghosts->resize(width, height);
        const int32_t w = ghosts->target->width, h = ghosts->target->height;
        ASSERT_EQ(ghosts->flare->height, h);
        // The fine blur at the ghosts' size, 4.5 in row 7 and black elsewhere;
        // the other blur levels black, so no ghost and no halo shows.
        std::vector<float> fine(static_cast<std::size_t>(w * h * 4), 0.0f);
        for (int32_t x = 0; x < w; ++x)
            for (int32_t k = 0; k < 3; ++k) fine[static_cast<std::size_t>((7 * w + x) * 4 + k)] = 4.5f;
        RenderTarget fineBlur(w, h, 1, false), black(w, h, 1, false);
        glBindTexture(GL_TEXTURE_2D, fineBlur.colourTextures[0]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, fine.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        black.beginDrawing();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        black.endDrawing();
        ghosts->inputs.clear();
        for (const uint32_t t : {black.colourTextures[0], fineBlur.colourTextures[0], black.colourTextures[0],
                                 black.colourTextures[0]})
            ghosts->inputs.push(t);
        g.begin();
        g.run(0.0f);
        const std::vector<float> out = gltest::readTexture(ghosts->target->colourTextures[0], w, h);
        // Every tap over 3 by 1.5, tinted (0.4, 0.6, 1.0) at half strength.
        for (int32_t y = 5; y <= 9; ++y) {
            const float expected = y == 7 ? 1.5f * 0.5f * 0.6f : 0.0f;
            for (const int32_t x : {0, w / 2, w - 1})
                EXPECT_NEAR(out[static_cast<std::size_t>((y * w + x) * 4 + 1)], expected, 2e-3f) << x << ", " << y;
        }
    }
}

// The feedback's history follows the picture's size: after a resize the
// pass-through frame fills all of it, and a mix in the next frame finds
// that frame everywhere, also when a history blur had built a mip chain at
// the old size.
TEST_F(GraphTest, FeedbackHistoryFollowsThePictureSize) {
    const int32_t amount = mixOffset(200), blur = mixOffset(227);
    float* p = demoState().params.data();
    FeedbackNode* feedback = new FeedbackNode();
    OwnedGraph g(1);
    g.addNode(feedback);
    auto frame = [&](float red, float mix) {
        p[amount] = mix;
        g.begin();
        glClearColor(red, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        g.run(0.0f);
    };
    p[blur] = 1.0f;
    frame(0.25f, 0.0f);
    frame(0.25f, 0.0f);
    p[blur] = 0.0f;
    renderWidth = 320;
    renderHeight = 180;
    frame(0.5f, 0.0f);
    EXPECT_EQ(feedback->history->width, 320);
    EXPECT_EQ(feedback->history->height, 180);
    frame(0.5f, 1.0f);
    const std::vector<float> out = gltest::readTexture(feedback->target->colourTextures[0], 320, 180);
    for (const std::size_t pixel : {std::size_t{0}, std::size_t{320 * 180 - 1}, std::size_t{179 * 320 + 10}})
        EXPECT_NEAR(out[pixel * 4], 0.5f + 0.5f * 0.9f, 1e-3f) << pixel;
    renderWidth = 160;
    renderHeight = 90;
    gltest::resetParameters();
}

// The streak sums its taps in parts, each into its own copy side by side,
// and then adds up a pixel's shares: whatever the number of parts, every tap
// counts once, with its weight, and at strength 0 the streak is black.
TEST_F(GraphTest, StreakSumsEveryTapOnceInAnyNumberOfParts) {
    StreakNode* streak = new StreakNode(renderWidth, renderHeight, 6.0f);
    OwnedGraph g(1);
    g.addNode(streak);
    const int32_t w = streak->target->width, h = streak->target->height;
    // The source's level 2, which the streak reads: 160 texels wide, so 81
    // taps on each side.
    const int32_t sw = 640, sh = 360, lw = sw / 4, lh = sh / 4;
    uint32_t source = 0;
    glGenTextures(1, &source);
    glBindTexture(GL_TEXTURE_2D, source);
    for (int32_t level = 0; level <= 2; ++level)
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA16F, sw >> level, sh >> level, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 2);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    auto fill = [&](auto value) {
        std::vector<float> texels(static_cast<std::size_t>(lw) * lh * 4, 1.0f);
        for (int32_t y = 0; y < lh; ++y)
            for (int32_t x = 0; x < lw; ++x)
                for (int32_t k = 0; k < 3; ++k) texels[(static_cast<std::size_t>(y) * lw + x) * 4 + k] = value(x, y, k);
        glBindTexture(GL_TEXTURE_2D, source);
        glTexSubImage2D(GL_TEXTURE_2D, 2, 0, 0, lw, lh, GL_RGBA, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    };
    RenderTarget black(w, h, 1, false);
    black.beginDrawing();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    black.endDrawing();
    streak->inputs.clear();
    streak->inputs.push(black.colourTextures[0]);
    streak->inputs.push(source);
    const int32_t strength = boundParameterOffset(StreakNode::StreakProgram, 809, nullptr);
    ASSERT_GE(strength, 0);
    float* p = demoState().params.data();
    auto draw = [&](int32_t parts, float on) {
        streak->setParts(parts);
        p[strength] = on;
        streak->rendered = false;
        g.begin();
        g.run(0.0f);
        return gltest::readTexture(streak->target->colourTextures[0], w, h);
    };

    // An even light of 3: each tap brings 2 above 1, by its weight squared,
    // over the sum of the weights, times 6 and the tint.
    fill([](int32_t, int32_t, int32_t) { return 3.0f; });
    const int32_t half = lw / 2;
    double weights = 0.0, squares = 0.0;
    for (int32_t i = -half; i <= half; ++i) {
        const double wt = 1.0 - std::abs(i) / static_cast<double>(half);
        weights += wt;
        squares += wt * wt;
    }
    const float tint[3] = {0.6f, 0.8f, 1.2f};
    for (const int32_t parts : {1, 8}) {
        const std::vector<float> out = draw(parts, 1.0f);
        for (int32_t k = 0; k < 3; ++k) {
            const float expected = static_cast<float>(2.0 * squares / weights * 6.0) * tint[k];
            for (const std::size_t pixel : {std::size_t{0}, static_cast<std::size_t>(w * h / 2), static_cast<std::size_t>(w * h - 1)})
                EXPECT_NEAR(out[pixel * 4 + k], expected, expected * 2e-3f) << parts << " parts, pixel " << pixel;
        }
    }

    // Light that differs from texel to texel: the sums agree whether the
    // taps go in one part, in parts of equal size or in parts of unequal
    // size (161 taps in 3, 8 or 16).
    fill([](int32_t x, int32_t y, int32_t k) { return static_cast<float>((x * 37 + y * 11 + k * 5) % 17) * 0.25f; });
    const std::vector<float> whole = draw(1, 1.0f);
    float brightest = 0.0f;
    for (std::size_t i = 0; i < whole.size(); i += 4) brightest = std::max(brightest, whole[i + 2]);
    EXPECT_GT(brightest, 1.0f);
    for (const int32_t parts : {3, 8, 16}) {
        const std::vector<float> out = draw(parts, 1.0f);
        float worst = 0.0f;
        for (std::size_t i = 0; i < out.size(); ++i)
            if (i % 4 != 3) worst = std::max(worst, std::fabs(out[i] - whole[i]) / std::max(whole[i], 0.05f));
        EXPECT_LT(worst, 4e-3f) << parts << " parts";
    }

    // Strength 0: black, shares and all.
    const std::vector<float> off = draw(8, 0.0f);
    float lit = 0.0f;
    for (std::size_t i = 0; i < off.size(); ++i)
        if (i % 4 != 3) lit = std::max(lit, std::fabs(off[i]));
    EXPECT_EQ(lit, 0.0f);
    glDeleteTextures(1, &source);
    gltest::resetParameters();
}

// The splats are drawn in parts: the particles at both ends of every part,
// each on a column of its own, all show.
TEST_F(GraphTest, SplatsAtBothEndsOfEveryPartAreDrawn) {
    ParticleNode* node = new ParticleNode();
    OwnedGraph g(2);
    g.addNode(node);
    const int32_t w = renderWidth, h = renderHeight, side = ParticleNode::StateSide;
    float projection[16];
    standStill(projection);
    const float distance = 5.0f;
    const float clipY = (static_cast<float>(h / 2) + 0.5f) / static_cast<float>(h) * 2.0f - 1.0f;
    std::vector<int32_t> ends;
    const int32_t part = ParticleNode::ParticleCount / ParticleNode::SplatParts;
    for (int32_t k = 0; k < ParticleNode::SplatParts; ++k) ends.insert(ends.end(), {k * part, (k + 1) * part - 1});
    std::vector<float> position(static_cast<std::size_t>(side) * side * 4, 0.0f);  // age 0: not alive
    std::vector<float> colour(position.size(), 0.0f);
    std::vector<int32_t> columns;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const int32_t column = static_cast<int32_t>((i + 1) * static_cast<std::size_t>(w) / (ends.size() + 1));
        columns.push_back(column);
        const float clipX = (static_cast<float>(column) + 0.5f) / static_cast<float>(w) * 2.0f - 1.0f;
        const float here[4] = {clipX * distance / projection[0], clipY * distance / projection[5], -distance, 1.0f};
        const float white[4] = {1.0f, 1.0f, 1.0f, 64.0f};
        std::copy(here, here + 4, position.begin() + static_cast<std::ptrdiff_t>(ends[i]) * 4);
        std::copy(white, white + 4, colour.begin() + static_cast<std::ptrdiff_t>(ends[i]) * 4);
    }
    for (auto [state, k, texels] : {std::tuple{node->currentState, 0, &position},
                                    std::tuple{node->previousState, 0, &position},
                                    std::tuple{node->currentState, 2, &colour}}) {
        glBindTexture(GL_TEXTURE_2D, state->colourTextures[k]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, side, side, GL_RGBA, GL_FLOAT, texels->data());
    }
    const std::vector<float> far(static_cast<std::size_t>(w) * h * 4, 1e4f);
    glBindTexture(GL_TEXTURE_2D, node->inputs[0]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, far.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    node->drawSplats(1.0f, 1.0f / 60.0f);
    node->finish();
    const std::vector<float> out = gltest::readTexture(node->target->colourTextures[0], w, h);
    for (std::size_t i = 0; i < ends.size(); ++i)
        EXPECT_GT(out[(static_cast<std::size_t>(h / 2) * w + columns[i]) * 4 + 3], 0.0f) << "particle " << ends[i];
    int32_t lit = 0;
    for (std::size_t i = 3; i < out.size(); i += 4) lit += out[i] > 0.0f ? 1 : 0;
    EXPECT_LE(lit, static_cast<int32_t>(ends.size()) * 9);  // nothing else: a few pixels each
    gltest::resetParameters();
}

// The edge blur makes its chain's level 2 straight from level 0: what the
// driver's two halvings make, at sizes that four divides and at sizes it
// does not, through a resize.
TEST_F(GraphTest, EdgeBlurLevelTwoIsWhatTwoHalvingsMake) {
    EdgeBlurNode* blur = new EdgeBlurNode(renderWidth, renderHeight);
    OwnedGraph g(1);
    g.addNode(blur);
    for (const auto& [width, height] : {std::pair{160, 90}, std::pair{170, 99}}) {
        SCOPED_TRACE(width);
        blur->resize(width, height);
        const int32_t w = blur->target->width, h = blur->target->height;
        std::vector<float> picture(static_cast<std::size_t>(w) * h * 4);
        for (std::size_t i = 0; i < picture.size(); ++i)
            picture[i] = static_cast<float>((i * 2654435761u) % 1000u) / 250.0f;  // 0 to 4
        // What the pass draws: the picture itself (its strength 0 passes
        // it through).
        RenderTarget source(w, h, 1, false);
        glBindTexture(GL_TEXTURE_2D, source.colourTextures[0]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, picture.data());
        blur->inputs.clear();
        blur->inputs.push(source.colourTextures[0]);
        const int32_t strength = boundParameterOffset(EdgeBlurNode::EdgeBlurProgram, 3, nullptr);
        if (strength >= 0) demoState().params[strength] = 0.0f;
        g.begin();
        g.run(0.0f);
        // The driver's chain over the same picture.
        uint32_t reference = 0;
        glGenTextures(1, &reference);
        glBindTexture(GL_TEXTURE_2D, reference);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA16F, w, h, 0, GL_RGBA, GL_FLOAT, picture.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 2);
        glGenerateMipmap(GL_TEXTURE_2D);
        const int32_t w2 = std::max(w / 4, 1), h2 = std::max(h / 4, 1);
        std::vector<float> expected(static_cast<std::size_t>(w2) * h2 * 4), got(expected.size());
        glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_FLOAT, expected.data());
        glBindTexture(GL_TEXTURE_2D, blur->target->colourTextures[0]);
        GLint levelWidth = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &levelWidth);
        ASSERT_EQ(levelWidth, w2);
        glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_FLOAT, got.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &reference);
        float worst = 0.0f;
        for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::fabs(got[i] - expected[i]));
        EXPECT_LT(worst, 8e-3f);  // the halves of the level between
        // Level 0 is the pass's own.
        const std::vector<float> level0 = gltest::readTexture(blur->target->colourTextures[0], w, h);
        EXPECT_NEAR(level0[4 * (w * h / 2) + 1], picture[4 * (w * h / 2) + 1], 4e-3f);
    }
    gltest::resetParameters();
}

// The first depth-of-field pass reads the scene alone, so the splats draw it
// after their first part: once a run, and the splats come out as they do
// without it in between.
TEST_F(GraphTest, TheFirstDepthOfFieldPassIsDrawnOnceWhileTheSplatsAreSetUp) {
    RenderGraph& g = *demoState().postGraph;
    ASSERT_EQ(particleNode->drawnWhileSetUp, g.nodes[2]);
    static int32_t depthOfFieldDraws = 0;
    depthOfFieldDraws = 0;
    passDrawObserver = [] {
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        if (static_cast<uint32_t>(program) == programHandles[16]) ++depthOfFieldDraws;
    };
    RenderTarget picture(renderWidth, renderHeight, 1, false);  // where the composite draws
    auto frame = [&](float time) {
        picture.beginDrawing();
        g.begin();
        glClearColor(0.5f, 0.25f, 0.125f, 1e4f);  // the scene far away everywhere
        glClear(GL_COLOR_BUFFER_BIT);
        g.run(time);
        picture.endDrawing();
    };
    frame(1.0f);  // seeds the particles
    frame(1.0f + 1.0f / 60.0f);
    EXPECT_EQ(depthOfFieldDraws, 2);
    passDrawObserver = nullptr;
    const int32_t w = renderWidth, h = renderHeight;
    particleNode->drawSplats(2.0f, 1.0f / 60.0f, false, true);
    particleNode->finish();
    const std::vector<float> with = gltest::readTexture(particleNode->target->colourTextures[0], w, h);
    particleNode->drawSplats(2.0f, 1.0f / 60.0f, false, false);
    particleNode->finish();
    const std::vector<float> without = gltest::readTexture(particleNode->target->colourTextures[0], w, h);
    int32_t lit = 0;
    for (std::size_t i = 3; i < with.size(); i += 4) lit += with[i] > 0.0f ? 1 : 0;
    EXPECT_GT(lit, 100);
    EXPECT_EQ(with, without);
    g.nodes[2]->drawnAhead = false;  // the direct draw above marked it
}

// The scene graph's last pass smooths the stair steps where one shape ends
// in front of another (the distance in alpha jumps) and leaves an edge
// painted on one surface as it is; nothing away from the edge changes.
TEST_F(GraphTest, TheScenesLastPassSmoothsShapeEdgesAndLeavesPaintAlone) {
    RenderGraph& g = *demoState().sceneGraph;
    const int32_t w = renderWidth, h = renderHeight;
    GraphNode& last = *g.nodes[g.nodes.count() - 1];
    // The despeckle off, so that only the smoothing acts.
    const int32_t level = boundParameterOffset(last.program(), 10, nullptr);
    if (level >= 0) demoState().params[level] = 0.0f;
    // A bright shape left of a steep line (a quarter of a pixel across per
    // row), dark beyond it.
    auto edgeX = [&](int32_t y) { return static_cast<float>(w) * 0.5f + 0.25f * static_cast<float>(y - h / 2); };
    struct Case {
        const char* name;
        float beyondDistance;
        bool smoothed;
    };
    const Case cases[] = {{"a shape in front of the sky", 10000.0f, true},
                          {"a shape in front of a far wall", 50.0f, true},
                          {"paint on one surface", 5.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> texels(static_cast<std::size_t>(w) * h * 4);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const bool inside = static_cast<float>(x) + 0.5f < edgeX(y);
                float* t = &texels[(static_cast<std::size_t>(y) * w + x) * 4];
                t[0] = t[1] = t[2] = inside ? 1.0f : 0.0f;
                t[3] = inside ? 5.0f : c.beyondDistance;
            }
        glBindTexture(GL_TEXTURE_2D, g.nodes[scenePassIndex]->target->colourTextures[0]);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_FLOAT, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        RenderTarget screen(w, h, 1, false);
        screen.beginDrawing();
        last.render(0.0f, g.nodes.count() - 1);
        screen.endDrawing();
        const std::vector<float> out = gltest::readTexture(screen.colourTextures[0], w, h);
        int32_t between = 0, changedAway = 0;
        for (int32_t y = 1; y < h - 1; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
                if (out[i] > 0.02f && out[i] < 0.98f) ++between;
                if (std::fabs(static_cast<float>(x) + 0.5f - edgeX(y)) > 3.0f && std::fabs(out[i] - texels[i]) > 1e-3f)
                    ++changedAway;
            }
        EXPECT_EQ(changedAway, 0);
        if (c.smoothed)
            EXPECT_GT(between, h / 2) << "the edge's pixels take shares of both sides";
        else
            EXPECT_EQ(between, 0);
    }
}
