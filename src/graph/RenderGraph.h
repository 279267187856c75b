// Render graphs: fixed, ordered chains of full-screen passes. Node 0 is a
// SourceNode whose target receives a scene drawn before the graph runs;
// nodes 1 to n-1 render in index order, each into its own target (or, with
// none, into whatever framebuffer is bound) and read output textures of
// earlier nodes on consecutive texture units.
#pragma once

#include <cstdint>

#include "common/GrowArray.h"
#include "gpu/RenderTarget.h"

// The full-screen rectangles of the passes, in clip coordinates.
void drawPassRectangle();  // (-3, -1, 1, 3): covers the viewport
void drawUnitRectangle();  // (-1, -1, 1, 1)

// Marker program number: the pass gets its program later (setProgram).
inline constexpr int32_t NoProgramYet = 31337;

// Nearest integer of width / divisor, ties to even.
int32_t dividedSize(int32_t size, float divisor);

class GraphNode {
public:
    // sharedColour: the target's colour textures are these textures of other
    // nodes' targets (see RenderTarget).
    GraphNode(int32_t width, int32_t height, float divisor, int32_t textureCount, bool mipmaps, bool renderOnce,
              bool depth, const uint32_t* sharedColour = nullptr);
    virtual ~GraphNode() = default;

    virtual int32_t program() { return 0; }
    virtual void render(float time, int32_t index) {
        (void)time;
        (void)index;
    }
    virtual void setProgram(int32_t programIndex) { (void)programIndex; }
    virtual void resize(int32_t width, int32_t height);

    // Ends drawing into the target, builds its mipmaps if asked, and leaves
    // texture 0 bound to GL_TEXTURE_2D.
    void finish();

    // The deepest level of the chain that a later pass samples: the chain
    // stops there, and each level less is one draw less a frame for the
    // driver. Leaves texture 0 bound to GL_TEXTURE_2D.
    void limitMipChain(int32_t deepestLevel);
    int32_t deepestLevel() const { return chainLevels; }
    // Where the deepest level read depends on the picture's height: the
    // chain follows depthAt(height) from now on, at every resize.
    void followMipChainDepth(int32_t (*depthAt)(int32_t height));

    RenderTarget* target = nullptr;
    GrowArray<uint32_t> inputs;
    int32_t width = 0;
    int32_t height = 0;
    bool renderOnce = false;
    bool rendered = false;
    bool mipmaps = false;
    float divisor = 1.0f;
    bool sendPassIndex = false;

    // Set by whoever builds the graph, after the node exists:
    // the pass's name in benchmarks and tools;
    const char* label = "";
    // how many times smaller the target is than the picture level its
    // program's sizes are written for (a blur computed at half size for a
    // full-size level): written to uniform 1003 where the program has it;
    float reduction = 1.0f;
    // the parameter (offset into params, component count) by which the final
    // picture weighs this node's output: while all its components are 0
    // the node keeps its last output and skips drawing (once it has drawn).
    int32_t weightOffset = -1;
    int32_t weightComponents = 0;
    bool weightIsZero() const;

    // Set before each run by whoever knows the frame's uniforms:
    // the pass's program would draw black this frame whatever its inputs,
    // so the node clears its target to black (once) rather than drawing;
    bool dark = false;
    // no pass reads the chain this frame (its readers are dark): the node
    // leaves the chain as it is.
    bool chainUnread = false;
    // Drawn already in this run, by a node before it (ParticleNode): the
    // pass's next render (its turn in the run) only clears this. Every run
    // clears it first.
    bool drawnAhead = false;

protected:
    // Builds the chain from level 0 (finish): every level to its end.
    virtual void buildChain();

    // The target holds the black of a dark pass, drawn since it last held
    // anything else.
    bool darkDrawn = false;

private:
    // Sets the chain's end, shorter or longer; a longer chain is built at
    // the next finish or resize.
    void setChainEnd(int32_t deepestLevel);

    int32_t chainLevels = 0;
    int32_t (*chainDepthAt)(int32_t height) = nullptr;
};

// Node 0 of every graph: only the target the scene is drawn into.
class SourceNode : public GraphNode {
public:
    SourceNode(int32_t width, int32_t height, int32_t textureCount, bool mipmaps = true,
               const uint32_t* sharedColour = nullptr);
};

// One full-screen draw with one program; inputs on units 0 to n-1.
class ProgramNode : public GraphNode {
public:
    ProgramNode(int32_t width, int32_t height, int32_t programIndex, float divisor, int32_t textureCount,
                bool mipmaps, bool renderOnce, const uint32_t* sharedColour = nullptr);
    int32_t program() override { return programIndex; }
    void render(float time, int32_t index) override;
    void setProgram(int32_t p) override { programIndex = p; }

    int32_t programIndex = 0;

protected:
    // The pass's draw, with its program in use and its inputs bound.
    virtual void draw() { drawPassRectangle(); }
};

struct RenderGraph {
    // The source node's colour textures get mipmaps unless sourceMipmaps is
    // false (when nothing reads them above level 0). sharedColour: as for a
    // node (GraphNode), for the source and for a pass.
    explicit RenderGraph(int32_t sourceTextureCount, bool sourceMipmaps = true,
                         const uint32_t* sourceSharedColour = nullptr);

    int32_t addPass(int32_t programIndex, float divisor, int32_t textureCount, bool mipmaps, bool renderOnce,
                    const uint32_t* sharedColour = nullptr);
    int32_t addNode(GraphNode* node);
    void link(int32_t sourceNode, int32_t sourceOutput, int32_t destinationNode);
    void begin();
    void run(float time);
    void checkResize();
    void setPassTime(int32_t index, float value);
    void setPassMatrix(int32_t index, const float* matrix);

    int32_t width = 0;
    int32_t height = 0;
    GrowArray<GraphNode*> nodes;
    // A graph whose targets share textures with this one's and which may be
    // left at another size while this one is not drawn (the scene graph
    // after a probe capture): checkResize brings it back to the picture's
    // size before this graph's targets are drawn into.
    RenderGraph* sharing = nullptr;

private:
    void autoLink();
};

// Called just before every drawPassRectangle draws, with the pass's state
// all set, when a tool sets it (the demo never does).
extern void (*passDrawObserver)();
