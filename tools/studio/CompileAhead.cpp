/*
 * Gets rebuilt programs compiled on a worker thread with its own GL context, before the next frame
 * draws with them. beforeDraw() records the GL state each program is drawn with, programsRebuilt()
 * queues a job for a changed handle together with that state, and run() replays the job as a draw
 * without pixels. beforeDraw() also waits while the current program still has a job. The mutex
 * guards the queue, the count and the stop flag, but states_ is written outside it, so
 * beforeDraw() and programsRebuilt() belong on one thread.
 */
#include "CompileAhead.h"

#include <chrono>

#include "common/GlApi.h"

namespace studio {

namespace {

using GetAttachmentProc = void(APIENTRY*)(GLenum, GLenum, GLenum, GLint*);
using GetIndexedProc = void(APIENTRY*)(GLenum, GLuint, GLint*);
using BlendFuncProc = void(APIENTRY*)(GLenum, GLenum, GLenum, GLenum);
using BlendEquationProc = void(APIENTRY*)(GLenum, GLenum);

// Filled by start() before the worker exists, then only read, so both threads use them without a
// lock.
GetAttachmentProc getAttachment = nullptr;
GetIndexedProc getIndexed = nullptr;
BlendFuncProc blendFuncSeparate = nullptr;
BlendEquationProc blendEquationSeparate = nullptr;

GLint integer(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// The driver's shader cache writes behind the compile; the frame's draw
// looks the code up a moment later.
constexpr auto CacheWriteMargin = std::chrono::milliseconds(30);

}  // namespace

// With GL_ALWAYS the test rejects no fragment, so the picture stays the same and only the state
// the driver sees changes. record() and replay() carry the alpha test along, so a replayed draw
// matches the real one.
void useOneFunctionPerCompile() {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_ALWAYS, 0.0f);
}

bool CompileAhead::start(const SharedContextCalls& calls) {
    if (running() || calls.create == nullptr || calls.makeCurrent == nullptr || calls.procAddress == nullptr)
        return false;
    getAttachment = reinterpret_cast<GetAttachmentProc>(calls.procAddress("glGetFramebufferAttachmentParameteriv"));
    getIndexed = reinterpret_cast<GetIndexedProc>(calls.procAddress("glGetIntegeri_v"));
    blendFuncSeparate = reinterpret_cast<BlendFuncProc>(calls.procAddress("glBlendFuncSeparate"));
    blendEquationSeparate = reinterpret_cast<BlendEquationProc>(calls.procAddress("glBlendEquationSeparate"));
    // Checked before the context is created, so a failure here leaves nothing to release.
    if (!getAttachment || !getIndexed || !blendFuncSeparate || !blendEquationSeparate) return false;
    context_ = calls.create();
    if (context_ == nullptr) return false;
    calls_ = calls;
    // The present handles are the baseline: only programs whose handle changes from now on get a
    // job.
    for (int32_t p = 0; p < ProgramTableSize; ++p) known_[p] = passOneHandles[p];
    stopping_ = false;
    worker_ = std::thread([this] { run(); });
    return true;
}

void CompileAhead::stop() {
    if (!running()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        stopping_ = true;
    }
    changed_.notify_all();
    // The worker may be in the middle of a replay, so its context can be destroyed only after the
    // join.
    worker_.join();
    if (calls_.destroy != nullptr) calls_.destroy(context_);
    context_ = nullptr;
}

int32_t CompileAhead::compiled() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return compiled_;
}

void CompileAhead::programsRebuilt() {
    if (!running()) return;
    bool queued = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        for (int32_t p = 0; p < ProgramTableSize; ++p) {
            const uint32_t handle = passOneHandles[p];
            if (handle == known_[p]) continue;
            // Stored even when no job follows, so one change is handled once. If 7 was known and
            // the table now holds 12, 12 is remembered and queued if the program has a valid
            // recorded state.
            known_[p] = handle;
            // Without a handle there is nothing to compile, and without a recorded state nothing
            // to replay; such a program is left to its first draw.
            if (handle == 0 || !states_[p].valid) continue;
            jobs_.push_back({handle, states_[p]});
            queued = true;
        }
    }
    if (queued) changed_.notify_all();
}

void CompileAhead::beforeDraw() {
    if (!running()) return;
    const uint32_t current = static_cast<uint32_t>(integer(GL_CURRENT_PROGRAM));
    if (current == 0) return;
    int32_t program = -1;
    // Turns the handle into a table index, because a rebuild changes the handle while the index,
    // and the state stored under it, stays.
    for (int32_t p = 0; p < ProgramTableSize && program < 0; ++p)
        if (passOneHandles[p] == current) program = p;
    if (program < 0) return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // A job stays in the queue while it is being replayed, so this also waits for the one in
        // progress. Jobs for other programs do not hold the draw up, and stopping_ releases it
        // when the worker has ended.
        changed_.wait(lock, [&] {
            if (stopping_) return true;
            for (const Job& job : jobs_)
                if (job.program == current) return false;
            return true;
        });
    }
    // Repeated at each draw, so a later rebuild replays the most recent state the program was used
    // with.
    record(states_[program]);
}

void CompileAhead::record(PassDrawState& s) const {
    // The reset clears valid, and each early return below leaves it so, which keeps
    // programsRebuilt() from queueing a half-recorded state.
    s = PassDrawState{};
    const GLint framebuffer = integer(GL_DRAW_FRAMEBUFFER_BINDING);
    if (framebuffer == 0) return;  // the window's own framebuffer: nothing to replay
    for (int32_t i = 0; i < PassDrawState::Outputs; ++i) {
        const GLenum attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        GLint type = GL_NONE, name = 0, level = 0, face = 0;
        getAttachment(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        if (type == GL_NONE) continue;
        // replay() attaches colour outputs as textures only, so a pass with another kind of
        // attachment is not recorded.
        if (type != GL_TEXTURE) return;
        getAttachment(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        getAttachment(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
        getAttachment(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE, &face);
        if (face != 0) return;  // a probe face: not replayed
        s.colour[i] = static_cast<uint32_t>(name);
        s.colourLevel[i] = level;
    }
    GLint type = GL_NONE;
    getAttachment(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type == GL_TEXTURE || type == GL_RENDERBUFFER) {
        GLint name = 0, level = 0;
        getAttachment(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        // A renderbuffer has no mip levels, and asking for one would raise a GL error.
        if (type == GL_TEXTURE)
            getAttachment(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
        s.depth = static_cast<uint32_t>(name);
        s.depthLevel = level;
        s.depthRenderbuffer = type == GL_RENDERBUFFER;
    }
    for (int32_t i = 0; i < PassDrawState::Outputs; ++i)
        s.drawBuffers[i] = static_cast<uint32_t>(integer(GL_DRAW_BUFFER0 + static_cast<GLenum>(i)));
    s.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    s.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    s.cullFace = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
    s.stencilTest = glIsEnabled(GL_STENCIL_TEST) == GL_TRUE;
    s.seamlessCubes = glIsEnabled(GL_TEXTURE_CUBE_MAP_SEAMLESS) == GL_TRUE;
    s.alphaTest = glIsEnabled(GL_ALPHA_TEST) == GL_TRUE;
    s.alphaFunc = integer(GL_ALPHA_TEST_FUNC);
    glGetFloatv(GL_ALPHA_TEST_REF, &s.alphaRef);
    s.depthFunc = integer(GL_DEPTH_FUNC);
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    s.depthMask = mask;
    s.blendSrcRgb = integer(GL_BLEND_SRC_RGB);
    s.blendDstRgb = integer(GL_BLEND_DST_RGB);
    s.blendSrcAlpha = integer(GL_BLEND_SRC_ALPHA);
    s.blendDstAlpha = integer(GL_BLEND_DST_ALPHA);
    s.blendEquationRgb = integer(GL_BLEND_EQUATION_RGB);
    s.blendEquationAlpha = integer(GL_BLEND_EQUATION_ALPHA);
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    for (int i = 0; i < 4; ++i) s.colourMask[i] = colourMask[i];
    // Texture bindings belong to the active unit, so the loop has to switch units. The old one is
    // put back afterwards because the real draw is about to follow.
    const GLint active = integer(GL_ACTIVE_TEXTURE);
    for (int32_t u = 0; u < PassDrawState::Units; ++u) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u));
        s.texture2d[u] = static_cast<uint32_t>(integer(GL_TEXTURE_BINDING_2D));
        s.textureArray[u] = static_cast<uint32_t>(integer(GL_TEXTURE_BINDING_2D_ARRAY));
        s.textureCube[u] = static_cast<uint32_t>(integer(GL_TEXTURE_BINDING_CUBE_MAP));
    }
    glActiveTexture(static_cast<GLenum>(active));
    // The order is shared with replay(), which reads the six values back by position: name, level,
    // layered, layer, access, format.
    const GLenum imageQueries[6] = {GL_IMAGE_BINDING_NAME,  GL_IMAGE_BINDING_LEVEL,  GL_IMAGE_BINDING_LAYERED,
                                    GL_IMAGE_BINDING_LAYER, GL_IMAGE_BINDING_ACCESS, GL_IMAGE_BINDING_FORMAT};
    for (int32_t i = 0; i < PassDrawState::Images; ++i)
        for (int k = 0; k < 6; ++k) getIndexed(imageQueries[k], static_cast<GLuint>(i), &s.image[i][k]);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    s.valid = true;
}

// Runs on the worker's context. Framebuffer objects are not shared between contexts, so the
// recorded attachments are put on the worker's own framebuffer_. Textures and renderbuffers are
// used by their recorded names, which requires the two contexts to share objects.
void CompileAhead::replay(const PassDrawState& s, uint32_t program) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    for (int32_t i = 0; i < PassDrawState::Outputs; ++i)
        glFramebufferTexture(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), s.colour[i], s.colourLevel[i]);
    if (s.depthRenderbuffer) {
        glFramebufferTexture(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, 0, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.depth);
    } else {
        // Detaching comes first: attaching renderbuffer 0 after the texture would empty the depth
        // attachment again.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        glFramebufferTexture(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, s.depth, s.depthLevel);
    }
    GLenum buffers[PassDrawState::Outputs];
    for (int32_t i = 0; i < PassDrawState::Outputs; ++i) buffers[i] = s.drawBuffers[i];
    glDrawBuffers(PassDrawState::Outputs, buffers);
    auto enable = [](GLenum what, bool on) { on ? glEnable(what) : glDisable(what); };
    enable(GL_DEPTH_TEST, s.depthTest);
    enable(GL_BLEND, s.blend);
    enable(GL_CULL_FACE, s.cullFace);
    enable(GL_STENCIL_TEST, s.stencilTest);
    enable(GL_TEXTURE_CUBE_MAP_SEAMLESS, s.seamlessCubes);
    enable(GL_ALPHA_TEST, s.alphaTest);
    glAlphaFunc(static_cast<GLenum>(s.alphaFunc), s.alphaRef);
    glDepthFunc(static_cast<GLenum>(s.depthFunc));
    glDepthMask(s.depthMask);
    blendFuncSeparate(static_cast<GLenum>(s.blendSrcRgb), static_cast<GLenum>(s.blendDstRgb),
                      static_cast<GLenum>(s.blendSrcAlpha), static_cast<GLenum>(s.blendDstAlpha));
    blendEquationSeparate(static_cast<GLenum>(s.blendEquationRgb), static_cast<GLenum>(s.blendEquationAlpha));
    glColorMask(s.colourMask[0], s.colourMask[1], s.colourMask[2], s.colourMask[3]);
    for (int32_t u = 0; u < PassDrawState::Units; ++u) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u));
        glBindTexture(GL_TEXTURE_2D, s.texture2d[u]);
        glBindTexture(GL_TEXTURE_2D_ARRAY, s.textureArray[u]);
        glBindTexture(GL_TEXTURE_CUBE_MAP, s.textureCube[u]);
    }
    glActiveTexture(GL_TEXTURE0);
    for (int32_t i = 0; i < PassDrawState::Images; ++i) {
        const int32_t* m = s.image[i];
        // An image unit may report format 0, which this call does not accept, so GL_R32F is passed
        // in its place.
        glBindImageTexture(static_cast<GLuint>(i), static_cast<GLuint>(m[0]), m[1], static_cast<GLboolean>(m[2]), m[3],
                           static_cast<GLenum>(m[4]), static_cast<GLenum>(m[5] != 0 ? m[5] : GL_R32F));
    }
    glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    // No pixel is drawn: the driver compiles for the state all the same.
    glEnable(GL_SCISSOR_TEST);
    // The empty scissor box rejects every fragment, so the attached textures, which the real frame
    // also uses, keep their contents.
    glScissor(0, 0, 0, 0);
    glUseProgram(program);
    // The pass rectangle, drawn directly: drawPassRectangle would call the
    // observer, here on the worker's own thread.
    glRecti(-3, -1, 1, 3);
    // Returns only when the draw is complete, so run() does not report the job as done too early.
    glFinish();
    glUseProgram(0);
}

void CompileAhead::run() {
    // Without a context no job can be done. Emptying the queue and setting stopping_ releases a
    // draw waiting in beforeDraw() and stops programsRebuilt() from queueing more.
    if (!calls_.makeCurrent(context_)) {
        const std::lock_guard<std::mutex> lock(mutex_);
        jobs_.clear();
        stopping_ = true;
        changed_.notify_all();
        return;
    }
    glGenFramebuffers(1, &framebuffer_);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) break;
        // Copied but left at the front, where beforeDraw() can still find it while the replay runs
        // without the lock.
        const Job job = jobs_.front();
        // The replay and the pause are slow, so the lock is released to let the other thread queue
        // jobs meanwhile.
        lock.unlock();
        replay(job.state, job.program);
        std::this_thread::sleep_for(CacheWriteMargin);
        lock.lock();
        // Removed only after the pause, so a draw waiting for this program is held back for the
        // cache margin too.
        jobs_.pop_front();
        ++compiled_;
        changed_.notify_all();
    }
    // Jobs still queued at the stop are dropped, and the notification wakes a draw that was
    // waiting for one of them.
    jobs_.clear();
    changed_.notify_all();
    lock.unlock();
    // The framebuffer belongs to this context and must go while it is current. Releasing the
    // context afterwards lets stop() destroy it from its own thread.
    glDeleteFramebuffers(1, &framebuffer_);
    calls_.makeCurrent(nullptr);
}

}  // namespace studio
