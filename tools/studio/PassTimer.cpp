/*
 * Measures GPU time by putting a wrapper in place of the graph nodes, which draws the node it
 * holds between two time stamp queries. install() swaps the wrappers in; beginFrame() then raises
 * a flag they share, the graphs draw, and endFrame() lowers it and collects the results. Reading a
 * result waits for the GPU, so a timed frame ends with the processor and the GPU in step.
 */
#include "PassTimer.h"

#include "common/GlApi.h"
#include "graph/Nodes.h"
#include "graph/PostPipeline.h"
#include "graph/RenderGraph.h"
#include "timeline/Timeline.h"

namespace studio {
namespace {

std::string programLabel(int32_t program) {
    switch (program) {
        case 2: return "chroma";
        case 5: return "despeckle";
        case 6: return "edge blur";
        case 8: case 9: case 10: case 11: case 12: case 13: return "blur";
        case 14: return "streak";
        case 15: return "composite";
        case 16: return "dof a";
        case 17: return "dof b";
        case 18: return "ghosts";
        case 19: return "sparkles";
        case 20: return "dust";
        case 21: return "shafts";
        default: return "program " + std::to_string(program);
    }
}

// Draws the pass it holds between two time stamps. Everything the rest of
// the program asks of a node goes to the held one.
class TimedNode final : public GraphNode {
public:
    TimedNode(GraphNode* held, std::string label)
        : GraphNode(held->width, held->height, held->divisor, 0, false, false, false),
          held_(held),
          label_(std::move(label)) {
        // These are plain fields, so reading them on the wrapper cannot reach the held node. They
        // are copied here, and resize() copies again the ones it changes.
        target = held->target;
        inputs = held->inputs;
        renderOnce = held->renderOnce;
        mipmaps = held->mipmaps;
        sendPassIndex = held->sendPassIndex;
        glGenQueries(2, queries_);
    }

    int32_t program() override { return held_->program(); }
    void setProgram(int32_t p) override { held_->setProgram(p); }
    void resize(int32_t w, int32_t h) override {
        // The held node goes first, because its target is read back afterwards.
        held_->resize(w, h);
        width = w;
        height = h;
        target = held_->target;
    }
    void render(float time, int32_t index) override {
        // One pair of queries serves one draw per frame; a second draw before take() goes untimed
        // and leaves the first pair's stamps alone.
        const bool timed = timing && !issued_;
        if (timed) glQueryCounter(queries_[0], GL_TIMESTAMP);
        held_->render(time, index);
        if (timed) {
            glQueryCounter(queries_[1], GL_TIMESTAMP);
            issued_ = true;
        }
    }

    // The time of the last frame's draw, if it drew; clears the mark.
    bool take(double* ms) {
        // A pass that did not draw this frame has no new stamps, so it is left out of the list.
        if (!issued_) return false;
        issued_ = false;
        // The stamps are in nanoseconds: 2,500,000 apart gives 2.5 ms. They are unsigned, so b > a
        // is tested before subtracting.
        GLuint64 a = 0, b = 0;
        glGetQueryObjectui64v(queries_[0], GL_QUERY_RESULT, &a);
        glGetQueryObjectui64v(queries_[1], GL_QUERY_RESULT, &b);
        *ms = b > a ? static_cast<double>(b - a) / 1e6 : 0.0;
        return true;
    }

    GraphNode* held() const { return held_; }
    const std::string& label() const { return label_; }
    static inline bool timing = false;

private:
    GraphNode* held_;
    std::string label_;
    GLuint queries_[2] = {0, 0};
    bool issued_ = false;
};

// In the order of wrapping, scene graph first and then post graph; endFrame() lists the costs in
// this order.
std::vector<TimedNode*> timedNodes;

void wrap(RenderGraph* graph, bool scene) {
    // Node 0 stays unwrapped. The type tests below need the bare node, so the label is chosen
    // before the wrapper takes its place.
    for (int32_t i = 1; i < graph->nodes.count(); ++i) {
        GraphNode* node = graph->nodes[i];
        std::string label;
        if (scene && i == scenePassIndex)
            label = "scene pass 2";
        else if (dynamic_cast<ParticleNode*>(node) != nullptr)
            label = "particles";
        else if (dynamic_cast<FeedbackNode*>(node) != nullptr)
            label = "feedback";
        else
            label = programLabel(node->program());
        auto* timed = new TimedNode(node, label);
        graph->nodes[i] = timed;
        timedNodes.push_back(timed);
    }
}

}  // namespace

GraphNode* innerNode(GraphNode* node) {
    auto* timed = dynamic_cast<TimedNode*>(node);
    return timed != nullptr ? timed->held() : node;
}

void PassTimer::install() {
    if (installed_) return;
    DemoState& s = demoState();
    // With a graph missing nothing is wrapped and installed_ stays false, so a later call tries
    // again.
    if (s.postGraph == nullptr || s.sceneGraph == nullptr) return;
    wrap(s.sceneGraph, true);
    wrap(s.postGraph, false);
    glGenQueries(2, frameQueries_);
    installed_ = true;
}

void PassTimer::beginFrame() {
    TimedNode::timing = installed_ && enabled_;
    if (TimedNode::timing) glQueryCounter(frameQueries_[0], GL_TIMESTAMP);
}

void PassTimer::endFrame() {
    // An untimed frame leaves the figures of the last timed one in place.
    if (!TimedNode::timing) return;
    glQueryCounter(frameQueries_[1], GL_TIMESTAMP);
    TimedNode::timing = false;
    passes_.clear();
    for (TimedNode* node : timedNodes) {
        double ms = 0.0;
        if (node->take(&ms)) passes_.push_back({node->label(), ms});
    }
    GLuint64 a = 0, b = 0;
    glGetQueryObjectui64v(frameQueries_[0], GL_QUERY_RESULT, &a);
    glGetQueryObjectui64v(frameQueries_[1], GL_QUERY_RESULT, &b);
    frameMs_ = b > a ? static_cast<double>(b - a) / 1e6 : 0.0;
}

}  // namespace studio
