// Render graphs and their nodes: shapes, links, sizes, render-once, feedback
// history and particle seeding.
#include <gtest/gtest.h>

#include "GlTestContext.h"
#include <string>

#include "app/Display.h"
#include "content/ParamCatalogue.h"
#include "gpu/Programs.h"
#include "graph/Nodes.h"
#include "graph/PostPipeline.h"
#include "graph/RenderGraph.h"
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
};

// A node that records its render calls.
class CountingNode : public GraphNode {
public:
    CountingNode() : GraphNode(16, 16, 1.0f, 1, false, false, false) {}
    void render(float, int32_t index) override { calls.push_back(index); }
    std::vector<int32_t> calls;
};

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
    // Divisors and programs of the program passes.
    const int32_t programs[19] = {0, 0, 16, 17, 0, 2, 6, 8, 9, 10, 11, 12, 13, 19, 18, 20, 14, 21, 15};
    const float divisors[19] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 8, 8, 32, 32, 4, 4, 1, 6, 4, 1};
    for (int32_t i = 0; i < 19; ++i) {
        EXPECT_EQ(g.nodes[i]->program(), programs[i]) << "node " << i;
        EXPECT_EQ(g.nodes[i]->divisor, divisors[i]) << "node " << i;
    }
    EXPECT_TRUE(g.nodes[15]->renderOnce);
    // The scene graph's pass reads all four source outputs and sends its index.
    RenderGraph& s = *demoState().sceneGraph;
    ASSERT_EQ(s.nodes[1]->inputs.count(), 4);
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(s.nodes[1]->inputs[k], output(s, 0, k));
    EXPECT_TRUE(s.nodes[1]->sendPassIndex);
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
    RenderGraph g(1);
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

TEST_F(GraphTest, MarkerProgramAndAutoLink) {
    RenderGraph g(3);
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
    RenderGraph g(1);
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
    RenderGraph g(1);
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
    RenderGraph g(1);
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
    drawSource(0.25f);
    EXPECT_NEAR(gltest::readTexture(g.nodes[index]->target->colourTextures[0], 160, 90)[0], 0.5f, 1e-3f);
    (void)source;
    gltest::resetParameters();
}

TEST_F(GraphTest, ParticlesSeedOnTheFirstRenderAndAfterActivation) {
    ParticleNode* node = new ParticleNode();
    RenderGraph g(2);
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
