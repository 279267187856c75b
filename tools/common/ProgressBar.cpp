/*
 * Counts finished work and prints it with an average rate and an estimate of the time left. begin
 * starts the clock, step adds to the count and redraws at intervals, and finish prints the final
 * state. A share bar is the same counter with a fixed total of 1000. Drawing happens only inside
 * these calls, so the line stands still while no progress is reported.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// Minutes and seconds, rounded to the nearest second: 59.6 gives 1:00. Minutes run on past an
// hour, so 3725 gives 62:05.
std::string clockText(double seconds) {
    if (seconds < 0.0) seconds = 0.0;
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

// A share is counted in tenths of a per cent.
constexpr int ShareTotal = 1000;

void ProgressBar::beginShare(const std::string& label) {
    begin(label, ShareTotal, "%");
    // Set after begin, which clears the flag.
    share_ = true;
}

void ProgressBar::reachShare(double share) {
    if (!active_ || !share_) return;
    // Rounds down to a tenth of a per cent and moves forward only. After 450, a share of 0.4567
    // becomes 456 and steps by 6; a smaller share is ignored.
    const int done = static_cast<int>(share * ShareTotal);
    if (done > done_) step(done - done_);
}

void ProgressBar::begin(const std::string& label, int total, const char* unit) {
    // Closes a bar still running, so its line is completed before the new one starts.
    if (active_) finish();
    share_ = false;
    label_ = label;
    // Only the pointer is kept, so the text must outlive the bar, as a string literal does.
    unit_ = unit;
    total_ = total;
    done_ = 0;
    active_ = true;
    terminal_ = isatty(STDERR_FILENO) != 0;
    start_ = Clock::now();
    lastDraw_ = start_;
    if (terminal_) draw(false);
}

void ProgressBar::step(int count) {
    if (!active_) return;
    // The count advances even when the redraw is skipped, so the next line drawn is up to date.
    done_ += count;
    const Clock::time_point now = Clock::now();
    // A terminal line is cheap to redraw; a log gets a line every 15 s.
    const double sinceDraw = std::chrono::duration<double>(now - lastDraw_).count();
    if ((terminal_ && sinceDraw >= 0.1) || sinceDraw >= 15.0) {
        lastDraw_ = now;
        draw(false);
    }
}

void ProgressBar::finish() {
    if (!active_) return;
    draw(true);
    // Makes a second finish, or a late step, do nothing.
    active_ = false;
}

void ProgressBar::draw(bool last) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    const double rate = elapsed > 0.0 ? done_ / elapsed : 0.0;
    std::string line = label_ + " ";
    if (total_ > 0) {
        constexpr int Width = 24;
        // Rounds down, so 456 of 1000 fills 10 of 24 places. Counts beyond the total are held at
        // the full width, which keeps the number of dots below from going negative.
        const int filled = done_ >= total_ ? Width : done_ * Width / total_;
        line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(Width - filled), '.') + "] ";
    }
    char text[160];
    if (share_)
        std::snprintf(text, sizeof text, "%.1f %% of the work, %s", done_ * 100.0 / total_, clockText(elapsed).c_str());
    else if (total_ > 0)
        std::snprintf(text, sizeof text, "%d/%d %s, %.2f/s, %s", done_, total_, unit_, rate, clockText(elapsed).c_str());
    else
        std::snprintf(text, sizeof text, "%d %s, %.2f/s, %s", done_, unit_, rate, clockText(elapsed).c_str());
    line += text;
    // Assumes the average rate so far holds: 456 of 1000 after 30 s is 15.2 per second, so the
    // other 544 take about 36 s.
    if (!last && total_ > 0 && rate > 0.0 && done_ < total_)
        line += ", " + clockText((total_ - done_) / rate) + " left";
    if (terminal_)
        std::fprintf(stderr, "\r%s\033[K%s", line.c_str(), last ? "\n" : "");
    else
        std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}
