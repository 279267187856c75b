#include "graph/RenderGraph.h"

#include <cmath>

#include "common/Display.h"
#include "common/GlApi.h"
#include "common/Progress.h"
#include "gpu/BindingTable.h"
#include "gpu/DrawBands.h"
#include "gpu/ImageUnits.h"
#include "gpu/Programs.h"
#include "timeline/Timeline.h"

int32_t dividedSize(int32_t size, float divisor) {
    return static_cast<int32_t>(std::nearbyint(static_cast<float>(size) / divisor));
}

void (*passDrawObserver)() = nullptr;

// In bands while loading (probe capture), one draw in the show.
void drawPassRectangle() {
    if (passDrawObserver != nullptr) passDrawObserver();
    drawRectangleInBands(-3, -1, 1, 3);
}
void drawUnitRectangle() { drawRectangleInBands(-1, -1, 1, 1); }

namespace {

// No pass reads a node's chain deeper than level 3 (the 1/32 blur reads
// between 2 and 3): a chain stops there unless its node is told it stops
// sooner (limitMipChain), and building it costs the driver three levels a
// frame rather than nine.
constexpr GLint DeepestReadLevel = 3;

void buildMipmaps(const RenderTarget& target) {
    for (int32_t i = 0; i < target.colourCount; ++i) {
        glBindTexture(GL_TEXTURE_2D, target.colourTextures[i]);
        glGenerateMipmap(GL_TEXTURE_2D);
    }
}

}  // namespace

GraphNode::GraphNode(int32_t w, int32_t h, float d, int32_t textureCount, bool wantMipmaps, bool once,
                     bool depth, const uint32_t* sharedColour) {
    if (textureCount > 0)
        target = new RenderTarget(dividedSize(w, d), dividedSize(h, d), textureCount, depth, "render graph node target",
                                  sharedColour);
    divisor = d;
    width = w;
    height = h;
    mipmaps = wantMipmaps;
    renderOnce = once;
    rendered = false;
    sendPassIndex = false;
    if (mipmaps && target != nullptr) {
        chainLevels = DeepestReadLevel;
        for (int32_t i = 0; i < target->colourCount; ++i) {
            glBindTexture(GL_TEXTURE_2D, target->colourTextures[i]);
            glEnable(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, DeepestReadLevel);
            glGenerateMipmap(GL_TEXTURE_2D);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GraphNode::resize(int32_t w, int32_t h) {
    width = w;
    height = h;
    // Re-specified textures hold nothing: a pass drawn once, or kept while
    // the composite gives it no weight, draws again.
    rendered = false;
    if (target != nullptr) target->resizeStorage(dividedSize(w, divisor), dividedSize(h, divisor));
    if (chainDepthAt != nullptr && mipmaps && target != nullptr) setChainEnd(chainDepthAt(h));
    // A chain left at the old size would make the texture incomplete (it
    // samples as black) until the pass draws again; another graph may read
    // it first (the scene graph draws into the edge blur's texture).
    if (mipmaps && target != nullptr) {
        buildMipmaps(*target);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

void GraphNode::limitMipChain(int32_t deepestLevel) {
    if (!mipmaps || target == nullptr || deepestLevel < 1 || deepestLevel > chainLevels) return;
    setChainEnd(deepestLevel);
}

void GraphNode::followMipChainDepth(int32_t (*depthAt)(int32_t height)) {
    chainDepthAt = depthAt;
    if (depthAt == nullptr || !mipmaps || target == nullptr) return;
    const int32_t end = depthAt(height);
    if (end <= chainLevels) {
        limitMipChain(end);
        return;
    }
    setChainEnd(end);
    buildMipmaps(*target);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GraphNode::setChainEnd(int32_t deepestLevel) {
    if (deepestLevel < 1) deepestLevel = 1;
    if (deepestLevel > DeepestReadLevel) deepestLevel = DeepestReadLevel;
    chainLevels = deepestLevel;
    for (int32_t i = 0; i < target->colourCount; ++i) {
        glBindTexture(GL_TEXTURE_2D, target->colourTextures[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, deepestLevel);
        // The levels below are let go: a level that no chain rebuilds would
        // keep its storage at the size it was made at, through every resize,
        // and with it the whole chain that storage belongs to.
        for (GLint level = deepestLevel + 1; level <= DeepestReadLevel; ++level)
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA16F, 0, 0, 0, GL_RGBA, GL_FLOAT, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GraphNode::finish() {
    if (target != nullptr) target->endDrawing();
    if (mipmaps && !chainUnread && target != nullptr) buildChain();
    glBindTexture(GL_TEXTURE_2D, 0);
}

void GraphNode::buildChain() { buildMipmaps(*target); }

bool GraphNode::weightIsZero() const {
    if (weightOffset < 0) return false;
    const float* weight = demoState().params.data() + weightOffset;
    for (int32_t k = 0; k < weightComponents; ++k)
        if (weight[k] != 0.0f) return false;
    return true;
}

SourceNode::SourceNode(int32_t w, int32_t h, int32_t textureCount, bool wantMipmaps, const uint32_t* sharedColour)
    : GraphNode(w, h, 1.0f, textureCount, wantMipmaps, false, true, sharedColour) {}

ProgramNode::ProgramNode(int32_t w, int32_t h, int32_t p, float d, int32_t textureCount, bool wantMipmaps, bool once,
                         const uint32_t* sharedColour)
    : GraphNode(w, h, d, textureCount, wantMipmaps, once, false, sharedColour),
      programIndex(p == NoProgramYet ? 0 : p) {}

void ProgramNode::render(float, int32_t index) {
    if (drawnAhead) {
        drawnAhead = false;
        return;
    }
    if (renderOnce && rendered) return;
    // The final picture takes none of this output now: what was drawn last
    // stands (multiplied by 0).
    if (rendered && weightIsZero()) return;
    if (dark) {
        // Black, as the program would draw it: cleared once, and kept while
        // the pass stays dark (a resize leaves the target undrawn).
        if ((!rendered || !darkDrawn) && target != nullptr) {
            target->beginDrawing();
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            finish();
        }
        rendered = true;
        darkDrawn = true;
        return;
    }
    darkDrawn = false;
    if (target != nullptr) target->beginDrawing();
    // The pass index first: for a program built per pass it chooses the
    // build that the uploads below go to.
    if (sendPassIndex)
        usePass(programIndex, static_cast<float>(index));
    else
        useProgram(programIndex);
    uploadParameters(programIndex);
    if (hasUniform(programIndex, 1000))
        glUniform2f(1000, 1.0f / (static_cast<float>(width) / divisor), 1.0f / (static_cast<float>(height) / divisor));
    setUniformIfPresent(programIndex, 1002, divisor);
    if (reduction != 1.0f) setUniformIfPresent(programIndex, 1003, reduction);
    setUniformIfPresent(programIndex, 0, animationTime);
    for (int32_t i = 0; i < inputs.count(); ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, inputs[i]);
    }
    bindSharedImage();
    bindSharedIntImage();
    draw();
    for (int32_t i = 0; i < inputs.count(); ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glUseProgram(0);
    finish();
    rendered = true;
}

RenderGraph::RenderGraph(int32_t sourceTextureCount, bool sourceMipmaps, const uint32_t* sourceSharedColour) {
    width = renderWidth;
    height = renderHeight;
    nodes.push(new SourceNode(renderWidth, renderHeight, sourceTextureCount, sourceMipmaps, sourceSharedColour));
}

void RenderGraph::autoLink() {
    const int32_t n = nodes.count();
    if (n <= 1) return;
    const RenderTarget* previous = nodes[n - 2]->target;
    if (previous == nullptr) return;
    GraphNode* node = nodes[n - 1];
    for (int32_t i = 0; i < previous->colourCount; ++i) node->inputs.push(previous->colourTextures[i]);
}

int32_t RenderGraph::addPass(int32_t programIndex, float divisor, int32_t textureCount, bool mipmaps,
                             bool renderOnce, const uint32_t* sharedColour) {
    nodes.push(new ProgramNode(width, height, programIndex, divisor, textureCount, mipmaps, renderOnce, sharedColour));
    autoLink();
    return nodes.count() - 1;
}

int32_t RenderGraph::addNode(GraphNode* node) {
    nodes.push(node);
    autoLink();
    return nodes.count() - 1;
}

void RenderGraph::link(int32_t sourceNode, int32_t sourceOutput, int32_t destinationNode) {
    nodes[destinationNode]->inputs.push(nodes[sourceNode]->target->colourTextures[sourceOutput]);
}

void RenderGraph::begin() {
    checkResize();
    if (nodes[0]->target != nullptr) nodes[0]->target->beginDrawing();
}

void RenderGraph::run(float time) {
    // Only our targets bind framebuffers from here to the end of the run.
    const DrawStateScope scope;
    nodes[0]->finish();
    for (int32_t i = 1; i < nodes.count(); ++i) nodes[i]->drawnAhead = false;
    for (int32_t i = 1; i < nodes.count(); ++i) {
        // While loading (probe capture, warm-up) the window's events are
        // taken between passes; in the show this does nothing.
        progressPoll();
        nodes[i]->render(time, i);
    }
}

void RenderGraph::checkResize() {
    if (sharing != nullptr) sharing->checkResize();
    if (width == renderWidth && height == renderHeight) return;
    for (int32_t i = 0; i < nodes.count(); ++i) nodes[i]->resize(renderWidth, renderHeight);
    width = renderWidth;
    height = renderHeight;
}

void RenderGraph::setPassTime(int32_t index, float value) {
    const int32_t p = nodes[index]->program();
    if (!hasUniform(p, 0)) return;
    useProgram(p);
    glUniform1f(0, value);
}

void RenderGraph::setPassMatrix(int32_t index, const float* matrix) {
    const int32_t p = nodes[index]->program();
    if (!hasUniform(p, 10)) return;
    useProgram(p);
    glUniformMatrix4fv(10, 1, GL_FALSE, matrix);
}
