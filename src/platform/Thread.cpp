// Threads with a timed wait, on the C++ thread library, and the process
// hooks of Linux.
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/Platform.h"

namespace platform {

struct Thread {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // The thread itself and the handle's owner: the last of the two to let
    // go frees the handle.
    std::atomic<int> holders{2};
};

namespace {

void letGo(Thread* thread) {
    if (thread->holders.fetch_sub(1) == 1) delete thread;
}

}  // namespace

Thread* startThread(ThreadProc proc) {
    auto* thread = new Thread;
    try {
        std::thread([thread, proc] {
            proc();
            {
                std::lock_guard<std::mutex> lock(thread->mutex);
                thread->done = true;
                thread->ended.notify_all();
            }
            letGo(thread);
        }).detach();
    } catch (const std::system_error&) {
        delete thread;
        return nullptr;
    }
    return thread;
}

void releaseThread(Thread* thread) {
    if (thread) letGo(thread);
}

bool waitThread(Thread* thread, uint32_t timeoutMs) {
    if (!thread) return true;
    std::unique_lock<std::mutex> lock(thread->mutex);
    return thread->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [thread] { return thread->done; });
}

void sleepMilliseconds(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace platform

namespace platform {

void enterProgramFolder() {}

void returnFreedMemory() {
    // Two pools are enough for the few threads that allocate (the main
    // thread, the music thread and the renderer's workers), and fixed
    // thresholds keep large blocks mapped on their own, unmapped when freed.
    constexpr int LargeBlock = 128 * 1024;
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, LargeBlock);
    mallopt(M_TRIM_THRESHOLD, LargeBlock);
    // While loading, the shader compiler's and the loaders' small blocks go
    // back too: what they leave spare at the heap's top would stay resident
    // for the whole run.
    mallopt(M_TOP_PAD, 2 * 1024 * 1024);
}

void keepFreedMemoryForFrames() {
    // But not the renderer's memory of every frame: a software renderer
    // bins each frame's primitives into small blocks it frees when the
    // frame is done. Handed back at once, those pages fault in again in the
    // next frame, page by page; with tens of thousands of splats that was
    // most of the particles' time (three times their drawing on a virtual
    // machine). The heap keeps this much spare at its top when it shrinks.
    mallopt(M_TOP_PAD, 32 * 1024 * 1024);
}
void showFatalMessage(const char* line) { (void)line; }

}  // namespace platform
