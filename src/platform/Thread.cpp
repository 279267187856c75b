// Threads with a timed wait, on the C++ thread library; the process hooks
// that Linux does not need.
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
};

Thread* startThread(ThreadProc proc) {
    // Never freed: a thread handle lives as long as the process.
    auto* thread = new Thread;
    try {
        std::thread([thread, proc] {
            proc();
            std::lock_guard<std::mutex> lock(thread->mutex);
            thread->done = true;
            thread->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        delete thread;
        return nullptr;
    }
    return thread;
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
