// The demo's two render graphs and the per-frame uniforms of the
// post-processing passes.
//
// postGraph (19 nodes) turns the composed scene into the final picture:
// particles, depth of field, feedback, lens distortion, blurs at full size
// (computed at half size), 1/8 and 1/32, sparkles, lens ghosts, dust,
// streak, light shafts and the composite, which draws into the framebuffer
// bound when it runs. Targets hold only what a later pass reads: mip chains
// only where a pass samples above level 0, and the passes that the
// composite weighs by a parameter skip drawing while it is 0.
// sceneGraph (3 nodes) runs the effect's scene program a second time over
// its first-pass outputs and despeckles the result into the bound
// framebuffer (normally postGraph's source target).
#pragma once

#include <cstdint>

class ParticleNode;
struct RenderGraph;

extern ParticleNode* particleNode;
extern int32_t chromaPassIndex;
extern int32_t lightShaftPassIndex;
extern int32_t compositePassIndex;
extern int32_t scenePassIndex;

// The framebuffer a scene frame draws the final picture into: 0 (the
// window) in the demo; headless tools point it at a framebuffer object of
// their own.
extern uint32_t screenFramebuffer;

// Binds screenFramebuffer for drawing, with the letterbox viewport, and
// tells the render targets so (they restore it without asking GL).
void bindScreen();

// While true (the default), passes whose outputs never live at the same time
// share their textures, so a pass's texture may hold a later pass's output
// by the end of a frame. A tool that shows single passes' outputs sets it
// false before the graphs are built.
extern bool sharePassTextures;

// Builds each graph whose demo-state field is still null.
void buildRenderGraphs();

// Per-frame uniforms of the post passes: blur directions, composite time,
// colour curves, projection matrices, lens-distortion time; whether the
// light shafts are dark this frame.
void updatePostUniforms(float localTime);

// Whether the composite's parts that most frames go without are wanted now:
// the cost heat map, a hue shift, the overlay, or colour curves that bend.
// updatePostUniforms draws the composite's
// second build (which has them) while they are, its first otherwise.
bool compositeExtrasWanted();
// True: always the second build, as tests compare (default false).
extern bool compositeExtrasAlways;
// False: the light shafts are drawn even while their program would draw
// black, as tests compare (default true: updatePostUniforms marks them dark
// then, and the scene colour's chain unread).
extern bool darkShaftsCleared;

// Sets eight vec2 (16 floats) at location on the composite program, if it has
// the location.
void setCompositeCurves(int32_t location, const float* values);

// Deletes both graphs with their nodes and the nodes' targets (the tools'
// and the demo's end). Their GL objects go with the context.
void releaseRenderGraphs();

// Deletes the nodes of graph with their targets (and the feedback history
// and the particle states) and leaves it without nodes.
void releaseGraphNodes(RenderGraph& graph);
