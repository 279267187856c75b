// The feedback and particle nodes of the post-processing graph.
#pragma once

#include <cstdint>

#include "graph/RenderGraph.h"

// Mixes its input with its own result of the previous frame (program 29)
// into its output, then copies that result into its history (program 22),
// which the next frame's mix reads. The output's texture is free again once
// the next pass has read it (the scene graph draws into it): only the
// history lives from one frame to the next.
class FeedbackNode : public GraphNode {
public:
    static constexpr int32_t MixProgram = 29;
    static constexpr int32_t CopyProgram = 22;

    // sharedColour: the output's texture is this texture of another node's
    // target (see RenderTarget).
    explicit FeedbackNode(const uint32_t* sharedColour = nullptr);
    void render(float time, int32_t index) override;

    void resize(int32_t width, int32_t height) override;

    int32_t programIndex = MixProgram;
    RenderTarget* history = nullptr;  // the previous result, then this one
    // The output and the history together: while the scene only passes
    // through (the first build), one draw writes both.
    RenderTarget* passThrough = nullptr;

private:
    // The mix reads the history's mip chain while its history blur is above
    // 0: the chain is built then, from the previous result, and only then.
    int32_t historyBlurOffset = -1;
    // The glow, the mix with the history and the overlay are drawn (second
    // build) while the glow, the amount or the overlay's opacity is above 0.
    int32_t amountOffset = -1;
    int32_t glowOffset = -1;
    int32_t overlayOffset = -1;
};

// The shading pass of a ray-marched scene (its program's pass 1 build),
// drawn where the trace found a surface or a mesh covers the sky: the
// source's depth, attached to this target, is below the far plane there.
// Where it is on the far plane the pixel takes the sky the trace wrote
// (program 22; while the scene's brightness is not 1 the shading draws
// every pixel, as it scales the sky). The depth test comes before
// the fragment program, so the sky costs no shading: the software
// rasteriser skips whole blocks that fail it, where an early out in the
// program would still run every pixel through the shading.
class ShadeNode : public ProgramNode {
public:
    static constexpr int32_t CopyProgram = FeedbackNode::CopyProgram;
    static constexpr int32_t BrightnessLocation = 38;

    // depthSource: the target whose depth the trace wrote (the scene
    // graph's source); sharedColour as for any pass.
    ShadeNode(const RenderTarget& depthSource, const uint32_t* sharedColour);

protected:
    void draw() override;
};

// Whether the shading pass leaves the sky to the copy (default true); false
// shades every pixel, as tests compare.
extern bool shadingSkipsSky;

// The lens ghosts (program 18) in two draws. The horizontal flare is the
// same along a whole row of the picture: the program's first build sums it
// once per row, into a target one pixel wide; the second build, the ghosts
// themselves, reads the row's sum in each of its pixels.
class GhostsNode : public ProgramNode {
public:
    static constexpr int32_t GhostsProgram = 18;

    GhostsNode(int32_t width, int32_t height, float divisor);
    ~GhostsNode() override;
    GhostsNode(const GhostsNode&) = delete;
    GhostsNode& operator=(const GhostsNode&) = delete;
    void render(float time, int32_t index) override;
    void resize(int32_t width, int32_t height) override;

    RenderTarget* flare = nullptr;  // 1 x the ghosts' height

protected:
    void draw() override;
};

// The edge blur (program 6), whose chain's readers take level 2 alone (the
// fine blur and the streak; the composite takes level 0): the program's
// second build makes level 2 straight from level 0 in one draw, where the
// driver's chain would draw level 1 and then level 2 from it. Level 1 holds
// what the last whole build made (at every resize), so that the texture is
// complete; no pass reads it.
class EdgeBlurNode : public ProgramNode {
public:
    static constexpr int32_t EdgeBlurProgram = 6;
    static constexpr int32_t ReadLevel = 2;

    EdgeBlurNode(int32_t width, int32_t height);
    ~EdgeBlurNode() override;
    EdgeBlurNode(const EdgeBlurNode&) = delete;
    EdgeBlurNode& operator=(const EdgeBlurNode&) = delete;
    void render(float time, int32_t index) override;
    void resize(int32_t width, int32_t height) override;

    RenderTarget* levelTarget = nullptr;  // level 2 of the output's texture

protected:
    void buildChain() override;

private:
    // The size of the read level for a level 0 of this size.
    static int32_t levelSize(int32_t size);
};

// The anamorphic streak (program 14) in two draws. Its target is small, a
// few of a software rasteriser's tiles, so that few of its threads could
// share the long sum of taps each pixel takes: the first build sums the
// taps in parts, each part's share into its own copy of the streak side by
// side in a target that many times as wide, and the second adds up the
// shares of each pixel.
class StreakNode : public ProgramNode {
public:
    static constexpr int32_t StreakProgram = 14;
    static constexpr int32_t PartsLocation = 1005;
    static constexpr int32_t DefaultParts = 8;

    StreakNode(int32_t width, int32_t height, float divisor);
    ~StreakNode() override;
    StreakNode(const StreakNode&) = delete;
    StreakNode& operator=(const StreakNode&) = delete;
    void render(float time, int32_t index) override;
    void resize(int32_t width, int32_t height) override;
    // Sums in this many parts from now on (at least 1).
    void setParts(int32_t count);

    int32_t parts = DefaultParts;
    RenderTarget* shares = nullptr;  // parts x the streak's width

protected:
    void draw() override;
};

// 65536 particles simulated on the GPU in two ping-pong state targets of
// 256 x 256 texels (position and age, velocity, colour), drawn as additive
// splats over a cleared target of one colour texture (the splats' colour;
// the depth of field reads it at level 0).
class ParticleNode : public GraphNode {
public:
    static constexpr int32_t StateSide = 256;
    static constexpr int32_t ParticleCount = StateSide * StateSide;
    // The splats are drawn in this many parts of equal size (drawSplats).
    static constexpr int32_t SplatParts = 4;
    static_assert(ParticleCount % SplatParts == 0);

    ParticleNode();
    void render(float time, int32_t index) override;
    void step(float time, bool seed);
    // Clears the target and draws the current state's splats over it (the
    // scene's colour and distance bound as input 0); dt is the time since
    // the step before. fresh: the state was seeded this frame, so the
    // splats see the previous positions through this frame's camera.
    // alongside: also draws the pass drawnWhileSetUp after the first part.
    void drawSplats(float time, float dt, bool fresh = false, bool alongside = false);

    // A simulation program of 0, below 0 or 65535 means none.
    bool simulating() const;

    // A later pass of the graph that reads neither the splats nor anything
    // drawn after them, at index drawnWhileSetUpIndex: render draws it after
    // the first part of the splats (drawnAhead), so that the rasteriser
    // draws it while the remaining parts are set up.
    GraphNode* drawnWhileSetUp = nullptr;
    int32_t drawnWhileSetUpIndex = 0;

    RenderTarget* stateA = nullptr;
    RenderTarget* stateB = nullptr;
    RenderTarget* previousState = nullptr;
    RenderTarget* currentState = nullptr;
    float lastStepTime = 0.0f;
    bool seeded = false;
    int32_t simulationProgram = 1;
    int32_t drawProgram = 0;
    // Where the splats' hexagon rotation lives in params (-1: bound to none).
    int32_t hexRotationOffset = -1;

private:
    // Binds the splats' inputs (the state, the scene, the older positions)
    // and makes the draw program current.
    void bindSplatInputs();
};
