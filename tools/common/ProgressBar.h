// A progress line on stderr for the capture tool and the benchmarks: on a
// terminal one line redrawn in place (bar, count, rate, time left); else a
// plain line now and then, so logs stay readable.
#pragma once

#include <chrono>
#include <string>

class ProgressBar {
public:
    // total <= 0: unknown total, no bar and no time left.
    void begin(const std::string& label, int total, const char* unit);
    // A bar of the share of some work done, shown in per cent; the time
    // left follows the work left.
    void beginShare(const std::string& label);
    void step(int count = 1);
    // The share of the work done, 0 to 1 (bars begun with beginShare).
    void reachShare(double share);
    void finish();

private:
    void draw(bool last);

    std::string label_;
    const char* unit_ = "";
    int total_ = 0;
    int done_ = 0;
    bool active_ = false;
    bool share_ = false;
    bool terminal_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};
