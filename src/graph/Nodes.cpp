#include "graph/Nodes.h"

#include <algorithm>
#include <cmath>

#include "common/Display.h"
#include "common/GlApi.h"
#include "content/CameraFloats.h"
#include "gpu/BindingTable.h"
#include "gpu/ImageUnits.h"
#include "gpu/Programs.h"
#include "graph/Projection.h"
#include "timeline/Timeline.h"

namespace {

// The mix program's history blur (in lines of the history's mip chain).
constexpr int32_t HistoryBlurLocation = 227;
constexpr int32_t AmountLocation = 200;
constexpr int32_t GlowLocation = 819;
constexpr int32_t OverlayOpacityLocation = 501;
// The splats' hexagon: the angle the table binds, and its cosine and sine.
constexpr int32_t HexRotationLocation = 304;
constexpr int32_t SplatTurnLocation = 14;

void clearTarget(RenderTarget& target) {
    target.beginDrawing();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    target.endDrawing();
}

void unbindInputs(const GrowArray<uint32_t>& inputs) {
    for (int32_t i = 0; i < inputs.count(); ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

void bindInputs(const GrowArray<uint32_t>& inputs) {
    for (int32_t i = 0; i < inputs.count(); ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, inputs[i]);
    }
}

}  // namespace

ShadeNode::ShadeNode(const RenderTarget& depthSource, const uint32_t* sharedColour)
    : ProgramNode(renderWidth, renderHeight, NoProgramYet, 1.0f, 1, false, false, sharedColour) {
    target->attachDepth(depthSource);
}

bool shadingSkipsSky = true;

void ShadeNode::draw() {
    // The shading scales the sky by the scene's brightness, which the copy
    // cannot: then the scene program draws every pixel (the show never
    // changes it).
    const int32_t offset = boundParameterOffset(programIndex, BrightnessLocation, nullptr);
    if (!shadingSkipsSky || (offset >= 0 && demoState().params[offset] != 1.0f)) {
        drawPassRectangle();
        return;
    }
    // A rectangle on the far plane, tested but not written: nearer depths
    // are the traced surfaces and the meshes, equal ones the sky.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDepthRange(1.0, 1.0);
    glDepthFunc(GL_GREATER);
    drawPassRectangle();
    // The sky: the G-buffer's first texture (unit 0) holds its colour and
    // the sky distance, copied as the shading would pass them on.
    useProgram(CopyProgram);
    glDepthFunc(GL_EQUAL);
    drawPassRectangle();
    glDepthFunc(GL_LESS);
    glDepthRange(0.0, 1.0);
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
}

FeedbackNode::FeedbackNode(const uint32_t* sharedColour)
    : GraphNode(renderWidth, renderHeight, 1.0f, 1, false, false, false, sharedColour) {
    programIndex = MixProgram;
    historyBlurOffset = boundParameterOffset(MixProgram, HistoryBlurLocation, nullptr);
    amountOffset = boundParameterOffset(MixProgram, AmountLocation, nullptr);
    glowOffset = boundParameterOffset(MixProgram, GlowLocation, nullptr);
    overlayOffset = boundParameterOffset(MixProgram, OverlayOpacityLocation, nullptr);
    history = new RenderTarget(renderWidth, renderHeight, 1, false, "feedback history");
    const uint32_t both[2] = {target->colourTextures[0], history->colourTextures[0]};
    passThrough = new RenderTarget(renderWidth, renderHeight, 2, false, "feedback pass-through", both);
    clearTarget(*target);
    clearTarget(*history);
}

void FeedbackNode::resize(int32_t w, int32_t h) {
    GraphNode::resize(w, h);
    // The history follows the picture's size (the pass-through draw writes
    // it beside the output), and starts black, as at the first frame.
    history->resizeStorage(w, h);
    passThrough->resizeStorage(w, h);
    clearTarget(*history);
    // A mip chain built by an earlier history blur is left at the old size,
    // which would make the history incomplete (black) for the mix: it is
    // read at level 0 until a blur builds the chain again.
    glBindTexture(GL_TEXTURE_2D, history->colourTextures[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void FeedbackNode::render(float, int32_t) {
    if (renderOnce && rendered) return;
    const DemoState& state = demoState();
    if (historyBlurOffset >= 0 && state.params[historyBlurOffset] > 0.0f) {
        glBindTexture(GL_TEXTURE_2D, history->colourTextures[0]);
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // The glow, the mix with the history and the overlay are in the
    // program's second build only. The first passes the scene through and
    // writes it to the history too, which must hold this frame for a mix
    // that begins in the next.
    auto above0 = [&](int32_t offset) { return offset >= 0 && state.params[offset] > 0.0f; };
    const bool mixing = above0(amountOffset) || above0(glowOffset) || above0(overlayOffset);
    RenderTarget* drawn = mixing ? target : passThrough;
    drawn->beginDrawing();
    usePass(programIndex, mixing ? 1.0f : 0.0f);
    uploadParameters(programIndex);
    if (hasUniform(programIndex, 1000))
        glUniform2f(1000, 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
    setUniformIfPresent(programIndex, 800, frameDelta);
    setUniformIfPresent(programIndex, 600, animationTime);
    bindInputs(inputs);
    if (mixing) {
        glActiveTexture(GL_TEXTURE0 + 31);
        glBindTexture(GL_TEXTURE_2D, history->colourTextures[0]);
    }
    drawUnitRectangle();
    unbindInputs(inputs);
    glUseProgram(0);
    if (mixing) {
        glActiveTexture(GL_TEXTURE0 + 31);
        glBindTexture(GL_TEXTURE_2D, 0);
        // The result is kept for the next frame's mix.
        history->beginDrawing();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, target->colourTextures[0]);
        useProgram(CopyProgram);
        drawUnitRectangle();
        glUseProgram(0);
        glBindTexture(GL_TEXTURE_2D, 0);
        history->endDrawing();
    }
    drawn->endDrawing();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    rendered = true;
}

GhostsNode::GhostsNode(int32_t w, int32_t h, float d) : ProgramNode(w, h, GhostsProgram, d, 1, false, false) {
    flare = new RenderTarget(1, dividedSize(h, d), 1, false, "ghosts' flare");
}

GhostsNode::~GhostsNode() { delete flare; }

void GhostsNode::render(float time, int32_t index) {
    // The uploads go to the ghosts' build; the flare's build has none.
    usePass(programIndex, 1.0f);
    ProgramNode::render(time, index);
}

void GhostsNode::resize(int32_t w, int32_t h) {
    ProgramNode::resize(w, h);
    flare->resizeStorage(1, dividedSize(h, divisor));
}

void GhostsNode::draw() {
    // The inputs are bound: the flare's build reads the fine blur among
    // them.
    flare->beginDrawing();
    usePass(programIndex, 0.0f);
    drawPassRectangle();
    flare->endDrawing();
    usePass(programIndex, 1.0f);
    const GLenum unit = GL_TEXTURE0 + static_cast<GLenum>(inputs.count());
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, flare->colourTextures[0]);
    drawPassRectangle();
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

EdgeBlurNode::EdgeBlurNode(int32_t w, int32_t h) : ProgramNode(w, h, EdgeBlurProgram, 1.0f, 1, true, false) {
    limitMipChain(ReadLevel);
    levelTarget = new RenderTarget(target->width, target->height, 1, false, "edge blur's level 2",
                                   target->colourTextures);
    levelTarget->attachLevel(ReadLevel, levelSize(target->width), levelSize(target->height));
}

EdgeBlurNode::~EdgeBlurNode() { delete levelTarget; }

int32_t EdgeBlurNode::levelSize(int32_t size) { return std::max(size >> ReadLevel, 1); }

void EdgeBlurNode::render(float time, int32_t index) {
    // The blur's own build draws the pass; the level's build, below, has no
    // uploads.
    usePass(programIndex, 0.0f);
    ProgramNode::render(time, index);
}

void EdgeBlurNode::resize(int32_t w, int32_t h) {
    ProgramNode::resize(w, h);  // the whole chain, at the new size
    // The framebuffer keeps the level attached through the texture's new
    // storage; only the size drawn over changes.
    levelTarget->width = levelSize(target->width);
    levelTarget->height = levelSize(target->height);
}

void EdgeBlurNode::buildChain() {
    // Another program set on the node (a studio edit) has no level build.
    if (programIndex != EdgeBlurProgram || deepestLevel() != ReadLevel) {
        ProgramNode::buildChain();
        return;
    }
    const uint32_t texture = target->colourTextures[0];
    // Level 0 alone is sampled while level 2 is drawn: the draw reads no
    // level it writes.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    levelTarget->beginDrawing();
    usePass(programIndex, 1.0f);
    drawPassRectangle();
    glUseProgram(0);
    levelTarget->endDrawing();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, ReadLevel);
    glBindTexture(GL_TEXTURE_2D, 0);
}

StreakNode::StreakNode(int32_t w, int32_t h, float d) : ProgramNode(w, h, StreakProgram, d, 1, false, false) {
    shares = new RenderTarget(target->width * parts, target->height, 1, false, "streak's shares");
}

StreakNode::~StreakNode() { delete shares; }

void StreakNode::render(float time, int32_t index) {
    // The uploads go to the shares' build (the strength); the sum's build
    // has none.
    usePass(programIndex, 0.0f);
    ProgramNode::render(time, index);
}

void StreakNode::resize(int32_t w, int32_t h) {
    ProgramNode::resize(w, h);
    shares->resizeStorage(target->width * parts, target->height);
}

void StreakNode::setParts(int32_t count) {
    parts = count < 1 ? 1 : count;
    shares->resizeStorage(target->width * parts, target->height);
}

void StreakNode::draw() {
    // The inputs are bound, and the shares' build is current with its
    // uploads.
    shares->beginDrawing();
    if (hasUniform(programIndex, PartsLocation)) glUniform1i(PartsLocation, parts);
    drawPassRectangle();
    shares->endDrawing();
    usePass(programIndex, 1.0f);
    if (hasUniform(programIndex, PartsLocation)) glUniform1i(PartsLocation, parts);
    const GLenum unit = GL_TEXTURE0 + static_cast<GLenum>(inputs.count());
    glActiveTexture(unit);
    glBindTexture(GL_TEXTURE_2D, shares->colourTextures[0]);
    drawPassRectangle();
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

ParticleNode::ParticleNode() : GraphNode(renderWidth, renderHeight, 1.0f, 1, false, false, false) {
    seeded = false;
    stateA = new RenderTarget(StateSide, StateSide, 3, false, "particle state A");
    stateB = new RenderTarget(StateSide, StateSide, 3, false, "particle state B");
    previousState = stateA;
    currentState = stateB;
    drawProgram = 0;
    hexRotationOffset = boundParameterOffset(drawProgram, HexRotationLocation, nullptr);
    simulationProgram = 1;
    lastStepTime = 0.0f;
}

bool ParticleNode::simulating() const { return simulationProgram > 0 && simulationProgram != 65535; }

void ParticleNode::step(float time, bool seed) {
    if (!simulating()) return;
    RenderTarget* swap = previousState;
    previousState = currentState;
    currentState = swap;
    currentState->beginDrawing();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int32_t i = 0; i < 3; ++i) previousState->bindColour(GL_TEXTURE0 + static_cast<GLenum>(i), i);
    bindSharedImage();
    useProgram(simulationProgram);
    uploadParameters(simulationProgram);
    const int32_t p = simulationProgram;
    if (hasUniform(p, 0)) glUniform1f(0, time);
    if (hasUniform(p, 100)) glUniform1f(100, static_cast<float>(StateSide));
    if (seed) lastStepTime = time;
    if (hasUniform(p, 200)) glUniform1f(200, seed ? 1.0f : 0.0f);
    glActiveTexture(GL_TEXTURE0);
    drawUnitRectangle();
    // Set after the draw: the next step sees the time between this step and
    // the one before it.
    if (hasUniform(p, 201)) glUniform1f(201, time - lastStepTime);
    unbindInputs(inputs);
    currentState->endDrawing();
    lastStepTime = time;
}

void ParticleNode::render(float time, int32_t) {
    if (renderOnce && rendered) return;
    rendered = true;
    const bool fresh = !seeded;
    if (!seeded) {
        step(time, true);
        seeded = true;
    }
    const float dt = time - lastStepTime;
    step(time, false);
    drawSplats(time, dt, fresh, true);
    finish();
}

void ParticleNode::bindSplatInputs() {
    for (int32_t i = 0; i < 3; ++i) currentState->bindColour(GL_TEXTURE0 + static_cast<GLenum>(i), i);
    glActiveTexture(GL_TEXTURE0 + 3);
    glBindTexture(GL_TEXTURE_2D, inputs[0]);
    previousState->bindColour(GL_TEXTURE0 + 4, 0);
    useProgram(drawProgram);
}

void ParticleNode::drawSplats(float time, float dt, bool fresh, bool alongside) {
    if (target != nullptr) target->beginDrawing();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (simulating()) {
        bindSplatInputs();
        const int32_t p = drawProgram;
        if (hasUniform(p, 0)) glUniform1f(0, time);
        const float resolution[2] = {1.0f / static_cast<float>(renderWidth), 1.0f / static_cast<float>(renderHeight)};
        if (hasUniform(p, 1000)) glUniform2fv(1000, 1, resolution);
        if (hasUniform(p, 100)) glUniform1f(100, static_cast<float>(StateSide));
        uploadParameters(p);
        // A state seeded this frame has no frame of its own before: its
        // splats stretch back along the particles' own motion as this
        // frame's camera sees it, not along the camera's jump from what was
        // drawn before (the effect before a cut, the frame before a seek),
        // which would smear every splat across the picture.
        const float* previous = (fresh ? demoState().params : demoState().previousParams).data();
        if (hasUniform(p, 11)) glUniform3fv(11, 1, previous + camera::PositionFloat);
        if (hasUniform(p, 12)) glUniform3fv(12, 1, previous + camera::ForwardFloat);
        if (hasUniform(p, 13)) glUniform3fv(13, 1, previous + camera::UpFloat);
        if (hasUniform(p, 201)) glUniform1f(201, dt);
        if (hasUniform(p, SplatTurnLocation)) {
            // The splats' hexagon turns by the same angle for every one.
            const float angle = hexRotationOffset >= 0 ? demoState().params[hexRotationOffset] : 0.0f;
            glUniform2f(SplatTurnLocation, std::cos(angle), std::sin(angle));
        }
        float projection[16];
        cameraProjection(projection);
        if (hasUniform(p, 4)) glUniformMatrix4fv(4, 1, GL_FALSE, projection);
        if (hasUniform(p, 10)) glUniform1f(10, demoState().params[camera::FovFloat]);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glEnable(GL_BLEND);
        // Each splat is one point whose size the vertex stage sets. The
        // viewport reaches a pixel beyond the lower and left edges: the
        // splats left out go there, outside the picture but inside the clip
        // volume, so that the draw needs no clipping (draw.vert).
        glViewport(-1, -1, renderWidth + 1, renderHeight + 1);
        glEnable(GL_PROGRAM_POINT_SIZE);
        // In parts, each handed on (glFlush) as soon as it is set up: a
        // software rasteriser draws one part on its threads while the next
        // is set up on this one, rather than setting up every point before
        // it draws any. The splats keep their order, so the sums are the
        // same to the bit.
        for (int32_t part = 0; part < SplatParts; ++part) {
            if (part > 0) glFlush();
            glDrawArrays(GL_POINTS, part * (ParticleCount / SplatParts), ParticleCount / SplatParts);
            if (part > 0 || !alongside || drawnWhileSetUp == nullptr) continue;
            // The first part is set up (its reads of the state waited for
            // the step): the pass drawn alongside goes to the rasteriser
            // next, and then the splats' own state is set again.
            glDisable(GL_BLEND);
            if (target != nullptr) glViewport(0, 0, target->width, target->height);
            drawnWhileSetUp->drawnAhead = false;
            drawnWhileSetUp->render(time, drawnWhileSetUpIndex);
            drawnWhileSetUp->drawnAhead = true;
            bindSplatInputs();
            glEnable(GL_BLEND);
            glViewport(-1, -1, renderWidth + 1, renderHeight + 1);
        }
        glDisable(GL_PROGRAM_POINT_SIZE);
        if (target != nullptr) glViewport(0, 0, target->width, target->height);  // as beginDrawing left it
        glDisable(GL_BLEND);
    }
}
