// Threads with a timed wait, on the C++ thread library; the process hooks
// that Linux does not need.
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
void showFatalMessage(const char* line) { (void)line; }

}  // namespace platform
