// GPU cost of every pass of the two render graphs, measured with timer
// queries (time stamps around each pass) while the heads-up display shows
// them. The graphs' passes are wrapped once; the wrapper draws the pass it
// holds and takes the time stamps around it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class GraphNode;

namespace studio {

struct PassCost {
    std::string label;
    double milliseconds = 0.0;
};

class PassTimer {
public:
    // Wraps the passes of postGraph and sceneGraph (once; later calls do
    // nothing). Needs both graphs built.
    void install();
    // Time stamps on or off; off costs nothing.
    void setEnabled(bool on) { enabled_ = on; }

    // Around one frame's drawing.
    void beginFrame();
    void endFrame();

    // The last measured frame: its passes in drawing order, and the whole
    // frame's GPU time.
    const std::vector<PassCost>& passes() const { return passes_; }
    double frameMilliseconds() const { return frameMs_; }

private:
    bool installed_ = false;
    bool enabled_ = false;
    bool pending_ = false;
    uint32_t frameQueries_[2] = {0, 0};
    std::vector<PassCost> passes_;
    double frameMs_ = 0.0;
};

// The pass a graph node stands for: the node itself, or the one a timing
// wrapper holds.
GraphNode* innerNode(GraphNode* node);

}  // namespace studio
