// Compiling a scene program's second build ahead, on a worker context.
//
// Software drivers compile a program's code at its first draw, for the state
// of that draw. In the first frame after an edit of a scene shader, the
// program's two builds (one per pass) are drawn one after the other: two long
// compiles in a row on one processor while the other waits. Here a worker
// thread with a context of its own (sharing the programs and textures) draws
// the second build in the state the frame last drew it in, recorded at every
// such draw, while the frame compiles the first build; the frame's own draw
// of the second build waits for the worker, and the driver's shader cache
// then hands it the compiled code. The worker's draw covers no pixel (an
// empty scissor box). Where there is no second context, or the driver's
// cache is off, nothing changes but the time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "gpu/Programs.h"

namespace studio {

// The system's calls for a second context (the window's or the headless
// one's) and for entry points outside the demo's table.
struct SharedContextCalls {
    void* (*create)() = nullptr;
    bool (*makeCurrent)(void* context) = nullptr;
    void (*destroy)(void* context) = nullptr;
    void* (*procAddress)(const char* name) = nullptr;
};

// The state of one pass draw, as far as the driver compiles for it.
struct PassDrawState {
    static constexpr int32_t Units = 32;
    static constexpr int32_t Images = 8;
    static constexpr int32_t Outputs = 8;
    bool valid = false;
    uint32_t colour[Outputs] = {};
    int32_t colourLevel[Outputs] = {};
    uint32_t depth = 0;
    int32_t depthLevel = 0;
    bool depthRenderbuffer = false;
    uint32_t drawBuffers[Outputs] = {};
    bool depthTest = false, blend = false, cullFace = false, stencilTest = false, seamlessCubes = false;
    bool alphaTest = false;
    int32_t alphaFunc = 0;
    float alphaRef = 0.0f;
    int32_t depthFunc = 0;
    uint8_t depthMask = 1;
    int32_t blendSrcRgb = 0, blendDstRgb = 0, blendSrcAlpha = 0, blendDstAlpha = 0;
    int32_t blendEquationRgb = 0, blendEquationAlpha = 0;
    uint8_t colourMask[4] = {1, 1, 1, 1};
    uint32_t texture2d[Units] = {}, textureArray[Units] = {}, textureCube[Units] = {};
    int32_t image[Images][6] = {};  // name, level, layered, layer, access, format
    int32_t viewport[4] = {};
};

// Switches on an alpha test that passes every fragment, before anything is
// drawn. It changes no pixel, but a software driver then compiles one
// function per fragment program and state instead of two (one of them for
// fully covered tiles of a single opaque output): the shading build of a
// scene program, the long compile after an edit, takes about 0.85 s instead
// of 1.35 s here, and draws as fast.
void useOneFunctionPerCompile();

class CompileAhead {
public:
    CompileAhead() = default;
    CompileAhead(const CompileAhead&) = delete;
    CompileAhead& operator=(const CompileAhead&) = delete;
    ~CompileAhead() { stop(); }

    // Starts the worker; false (and nothing else ever happens) when the
    // system gives no second context.
    bool start(const SharedContextCalls& calls);
    void stop();
    bool running() const { return worker_.joinable(); }

    // After programs were rebuilt: hands the worker every second build that
    // is new and whose draw state is known.
    void programsRebuilt();

    // Before every pass draw: records the state of a second build's draw,
    // after waiting for the worker if it is compiling that build.
    void beforeDraw();

    // Second builds the worker has drawn so far.
    int32_t compiled() const;

private:
    void run();
    void record(PassDrawState& s) const;
    void replay(const PassDrawState& s, uint32_t program);

    SharedContextCalls calls_{};
    void* context_ = nullptr;
    std::thread worker_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    // The jobs: a program (second build) and the state to draw it in; the
    // one being drawn stays at the front until it is done.
    struct Job {
        uint32_t program;
        PassDrawState state;
    };
    std::deque<Job> jobs_;
    int32_t compiled_ = 0;

    PassDrawState states_[ProgramTableSize];
    uint32_t known_[ProgramTableSize] = {};
    uint32_t framebuffer_ = 0;  // the worker's own
};

}  // namespace studio
