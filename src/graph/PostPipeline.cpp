#include "graph/PostPipeline.h"

#include <cmath>

#include "common/Display.h"
#include "common/GlApi.h"
#include "common/Vec3.h"
#include "gpu/BindingTable.h"
#include "gpu/Programs.h"
#include "graph/Nodes.h"
#include "graph/Projection.h"
#include "graph/RenderGraph.h"
#include "timeline/Timeline.h"

ParticleNode* particleNode = nullptr;
int32_t chromaPassIndex = 0;
int32_t lightShaftPassIndex = 0;
int32_t compositePassIndex = 0;
int32_t scenePassIndex = 0;
uint32_t screenFramebuffer = 0;

namespace {

constexpr int32_t CompositeProgram = 15;
// The full-size blur level is computed at the picture's size over this.
constexpr float FineBlurReduction = 4.0f;

// The deepest level of a chain that a blur of divisor `reader` samples, when
// the chain's level 0 is `size` texels high in a picture `height` high: the
// blur reads its source at the level of the ratio of their sizes (gauss.frag),
// and a level that takes less than a thousandth of the blend is left out
// (the chain's end clamps the read there).
int32_t levelReadBy(float reader, int32_t size, int32_t height) {
    const double lod = std::log2(static_cast<double>(size) * reader / static_cast<double>(height));
    return static_cast<int32_t>(std::ceil(lod - 1e-3));
}

// The fine blur's chain: the 1/8 blur reads it at level 1 (a little of 2 at
// a few heights).
int32_t fineChainDepth(int32_t height) { return levelReadBy(8.0f, dividedSize(height, FineBlurReduction), height); }

// The 1/8 blur's chain: the 1/32 blur reads it at level 2 (a little of 3 at
// a few heights).
int32_t midChainDepth(int32_t height) { return levelReadBy(32.0f, dividedSize(height, 8.0f), height); }

// The composite's weight of a pass's output: the parameter its table binds
// to location.
void weighBy(GraphNode* node, int32_t location) {
    node->weightOffset = boundParameterOffset(CompositeProgram, location, &node->weightComponents);
}

// A program's value at location: the parameter its table binds there (0,
// the uniform's value without an initialiser, where it binds none).
float programValue(int32_t program, int32_t location) {
    const int32_t offset = boundParameterOffset(program, location, nullptr);
    return offset >= 0 ? demoState().params[offset] : 0.0f;
}

float compositeValue(int32_t location) { return programValue(CompositeProgram, location); }

// The sun as a post program places it (the composite's glare, the light
// shafts): its clip coordinates (w positive in front of the camera), not
// finite without a camera basis.
struct SunClip {
    float x, y, w;
};
SunClip projectSun(int32_t program) {
    const float* params = demoState().params.data();
    const int32_t forwardOffset = boundParameterOffset(program, 2, nullptr);
    const int32_t upOffset = boundParameterOffset(program, 3, nullptr);
    if (forwardOffset < 0 || upOffset < 0) return {0.0f, 0.0f, 0.0f};
    const float* forward = params + forwardOffset;
    const float* up = params + upOffset;
    const Vec3 f = normalize({forward[0], forward[1], forward[2]});
    const Vec3 r = normalize(cross(f, {up[0], up[1], up[2]}));
    const Vec3 u = cross(r, f);
    const float az = programValue(program, 100) * 3.14159265f / 180.0f;
    const float el = programValue(program, 101) * 3.14159265f / 180.0f;
    const Vec3 d = {std::cos(el) * std::sin(az), std::sin(el), -std::cos(el) * std::cos(az)};
    auto dot = [](Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    // The direction in view space (z = -forward), w = 0: a point at infinity.
    const float vx = dot(d, r), vy = dot(d, u), vz = -dot(d, f);
    float m[16];
    cameraProjection(m);
    return {m[0] * vx + m[4] * vy + m[8] * vz, m[1] * vx + m[5] * vy + m[9] * vz, m[3] * vx + m[7] * vy + m[11] * vz};
}

// The colour curves' points, eight (x, y) pairs per channel, in the
// parameters from here.
constexpr int32_t CurveParams[3] = {17, 33, 49};

// Whether the colour curves change anything: not while every point of every
// curve lies on the diagonal with x never falling (each curve is then the
// identity), nor while they are mixed in at 0.
bool curvesBent() {
    if (compositeValue(935) == 0.0f) return false;
    const float* params = demoState().params.data();
    for (const int32_t first : CurveParams) {
        const float* c = params + first;
        for (int32_t k = 0; k < 8; ++k) {
            if (c[2 * k] != c[2 * k + 1]) return true;
            if (k > 0 && !(c[2 * k] >= c[2 * k - 2])) return true;
        }
    }
    return false;
}

}  // namespace

bool compositeExtrasAlways = false;
bool darkShaftsCleared = true;

bool compositeExtrasWanted() {
    if (compositeExtrasAlways) return true;
    const float debugView = compositeValue(991);
    if (debugView > 8.5f && debugView < 9.5f) return true;  // the cost heat map
    if (compositeValue(934) != 0.0f || compositeValue(993) > 0.0f) return true;  // hue shift, overlay
    return curvesBent();
}

void bindScreen() {
    glBindFramebuffer(GL_FRAMEBUFFER, screenFramebuffer);
    const Viewport v = letterboxViewport();
    glViewport(v.x, v.y, v.width, v.height);
    noteDrawState(screenFramebuffer, v.x, v.y, v.width, v.height);
}

bool sharePassTextures = true;

void buildRenderGraphs() {
    DemoState& state = demoState();
    if (state.postGraph == nullptr) {
        particleNode = new ParticleNode();
        // The scene colour: its mip chain feeds the light shafts (level 2)
        // and the depth-of-field gathers where the radius changes fast.
        RenderGraph* g = new RenderGraph(1);
        state.postGraph = g;
        g->addNode(particleNode);
        g->addPass(16, 1.0f, 2, false, false);
        g->addPass(17, 1.0f, 1, false, false);
        // The first depth-of-field pass reads the scene alone: it is drawn
        // while the splats are set up.
        particleNode->drawnWhileSetUp = g->nodes[2];
        particleNode->drawnWhileSetUpIndex = 2;
        // The first depth-of-field output is read by the second pass only:
        // the feedback draws its result there.
        g->addNode(new FeedbackNode(sharePassTextures ? g->nodes[2]->target->colourTextures : nullptr));
        // The splats are read by both depth-of-field passes and by nothing
        // after them: the lens distortion draws into their texture.
        chromaPassIndex =
            g->addPass(2, 1.0f, 1, false, false, sharePassTextures ? g->nodes[1]->target->colourTextures : nullptr);
        // The edge blur's chain feeds the fine blur and the streak (both
        // level 2). Its readers ask for whole levels (the composite for
        // level 0), where blending with the next level adds nothing: they
        // read one level only, which halves the cost of each tap.
        const int32_t edgeBlur = g->addNode(new EdgeBlurNode(g->width, g->height));
        glBindTexture(GL_TEXTURE_2D, g->nodes[edgeBlur]->target->colourTextures[0]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        // The fine blur is wide enough to lose nothing at a quarter of the
        // size (the same kernel over the picture, in a quarter of the
        // texels); its chain feeds the 1/8 blur.
        const int32_t fineH = g->addPass(8, FineBlurReduction, 1, false, false);
        const int32_t fineV = g->addPass(9, FineBlurReduction, 1, true, false);
        g->addPass(10, 8.0f, 1, false, false);
        g->addPass(11, 8.0f, 1, true, false);
        g->addPass(12, 32.0f, 1, false, false);
        g->addPass(13, 32.0f, 1, false, false);
        const int32_t sparkles = g->addPass(19, 4.0f, 1, false, false);
        const int32_t ghosts = g->addNode(new GhostsNode(g->width, g->height, 4.0f));
        g->addPass(20, 1.0f, 1, false, true);
        const int32_t streak = g->addNode(new StreakNode(g->width, g->height, 6.0f));
        lightShaftPassIndex = g->addPass(21, 4.0f, 1, false, false);
        compositePassIndex = g->addPass(CompositeProgram, 1.0f, 0, false, false);
        g->nodes[2]->inputs.clear();
        const int32_t links[][3] = {{4, 0, 5},   {0, 0, 2},   {1, 0, 3},   {8, 0, 14},  {10, 0, 14},
                                    {12, 0, 14}, {10, 0, 13}, {6, 0, 16},  {0, 0, 17},  {5, 0, 18},
                                    {6, 0, 18},  {8, 0, 18},  {10, 0, 18}, {12, 0, 18}, {13, 0, 18},
                                    {14, 0, 18}, {15, 0, 18}, {16, 0, 18}, {0, 0, 18}};
        for (const auto& l : links) g->link(l[0], l[1], l[2]);
        g->nodes[fineH]->reduction = FineBlurReduction;
        g->nodes[fineV]->reduction = FineBlurReduction;
        // Where each chain is read, at the sizes a picture takes (a height
        // that four does not divide takes a few thousandths of the level
        // below, which the clamp leaves out): the scene colour at level 2
        // (the shafts) and the edge blur's at level 2 (the fine blur and the
        // streak); the fine blur's at level 1 and the 1/8 blur's at level 2
        // at most heights, a level deeper at a few (the 1/8 and the 1/32
        // blur): those two follow the picture's height.
        const int32_t midV = fineV + 2;
        g->nodes[0]->limitMipChain(2);  // the edge blur's node ends its own
        g->nodes[fineV]->followMipChainDepth(fineChainDepth);
        g->nodes[midV]->followMipChainDepth(midChainDepth);
        weighBy(g->nodes[sparkles], 810);
        weighBy(g->nodes[ghosts], 802);
        weighBy(g->nodes[streak], 809);
        weighBy(g->nodes[lightShaftPassIndex], 826);
        const char* const labels[] = {"source",   "particles", "dof-a",     "dof-b",      "feedback",
                                      "chroma",   "edge-blur", "blur-h-1",  "blur-v-1",   "blur-h-8",
                                      "blur-v-8", "blur-h-32", "blur-v-32", "sparkles",   "ghosts",
                                      "dust",     "streak",    "shafts",    "composite"};
        for (int32_t i = 0; i < g->nodes.count(); ++i) g->nodes[i]->label = labels[i];
    }
    if (state.sceneGraph == nullptr) {
        // The scene graph has drawn its last pass before the post chain
        // begins, and the post chain's first passes are done with their
        // outputs a few passes later: the scene's picture-size colour
        // textures are theirs (the splats, both depth-of-field passes), and
        // the shading pass draws into the edge blur's texture, which is
        // drawn anew later in the frame; none of them takes anything over
        // from one frame to the next. The post graph keeps the scene graph
        // at its size.
        const GrowArray<GraphNode*>& post = state.postGraph->nodes;
        const uint32_t gBuffer[4] = {post[1]->target->colourTextures[0], post[2]->target->colourTextures[0],
                                     post[2]->target->colourTextures[1], post[3]->target->colourTextures[0]};
        // The scene program reads its first pass's outputs texel by texel.
        RenderGraph* g = new RenderGraph(4, false, gBuffer);
        state.sceneGraph = g;
        // A scene is traced into the scene graph's source or, without a
        // scene program, its meshes go straight into the post chain's
        // source: one depth texture serves both.
        g->nodes[0]->target->shareDepth(*post[0]->target);
        state.postGraph->sharing = g;
        scenePassIndex = g->addNode(new ShadeNode(*g->nodes[0]->target, post[6]->target->colourTextures));
        g->addPass(5, 1.0f, 0, false, false);
        g->nodes[scenePassIndex]->inputs.clear();
        for (int32_t k = 0; k < 4; ++k) g->link(0, k, scenePassIndex);
        g->nodes[scenePassIndex]->sendPassIndex = true;
        const char* const labels[] = {"scene source", "scene pass", "despeckle"};
        for (int32_t i = 0; i < g->nodes.count(); ++i) g->nodes[i]->label = labels[i];
    }
}

void setCompositeCurves(int32_t location, const float* values) {
    const int32_t p = demoState().postGraph->nodes[compositePassIndex]->program();
    if (!hasUniform(p, location)) return;
    useProgram(p);
    glUniform2fv(location, 8, values);
}

void updatePostUniforms(float localTime) {
    // The composite's build first: the uniforms below go to it.
    usePass(CompositeProgram, compositeExtrasWanted() ? 1.0f : 0.0f);
    if (hasUniform(CompositeProgram, 1004)) {
        // Where the glare centres: projected here once rather than in every
        // pixel.
        const SunClip sun = projectSun(CompositeProgram);
        const bool front = sun.w > 0.0f && std::isfinite(sun.x + sun.y + sun.w);
        useProgram(CompositeProgram);
        glUniform3f(1004, front ? sun.x / sun.w * 0.5f + 0.5f : 0.0f, front ? sun.y / sun.w * 0.5f + 0.5f : 0.0f,
                    front ? 1.0f : 0.0f);
    }
    for (int32_t p : {9, 11, 13}) {
        if (!hasUniform(p, 2)) continue;
        useProgram(p);
        glUniform2f(2, 0.0f, 1.0f);
    }
    glUseProgram(0);
    RenderGraph& post = *demoState().postGraph;
    // The light shafts draw black while they are off or the sun is behind
    // the camera (shafts.frag, the same tests): the pass is cleared rather
    // than drawn, and the scene colour's chain, which only the shafts read
    // above level 0, is not built.
    GraphNode* shafts = post.nodes[lightShaftPassIndex];
    const int32_t shaftProgram = shafts->program();
    const bool shaftsOff = darkShaftsCleared && (programValue(shaftProgram, 827) <= 1.0f ||
                                                 programValue(shaftProgram, 826) <= 0.0f ||
                                                 projectSun(shaftProgram).w <= 0.0f);
    shafts->dark = shaftsOff;
    post.nodes[0]->chainUnread = shaftsOff;
    post.setPassTime(compositePassIndex, localTime);
    const float* params = demoState().params.data();
    setCompositeCurves(900, params + CurveParams[0]);
    setCompositeCurves(910, params + CurveParams[1]);
    setCompositeCurves(920, params + CurveParams[2]);
    float m[16];
    cameraProjection(m);
    post.setPassMatrix(compositePassIndex, m);
    post.setPassMatrix(lightShaftPassIndex, m);
    post.setPassTime(chromaPassIndex, localTime);
}

void releaseGraphNodes(RenderGraph& graph) {
    for (GraphNode* node : graph.nodes) {
        if (auto* feedback = dynamic_cast<FeedbackNode*>(node)) {
            delete feedback->passThrough;
            delete feedback->history;
        } else if (auto* particles = dynamic_cast<ParticleNode*>(node)) {
            delete particles->stateA;
            delete particles->stateB;
        }
        delete node->target;
        delete node;
    }
    graph.nodes.clear();
}

void releaseRenderGraphs() {
    DemoState& state = demoState();
    for (RenderGraph** graph : {&state.postGraph, &state.sceneGraph}) {
        if (*graph == nullptr) continue;
        releaseGraphNodes(**graph);
        delete *graph;
        *graph = nullptr;
    }
    particleNode = nullptr;
}
