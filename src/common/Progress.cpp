/*
 * Counts loading steps and passes step, poll and partial events to handlers that may be unset.
 * Beside this, one shared LoadingWork turns a bar index into a fraction of weighted work.
 * beginLoadingWork resets both the weights and the count; progressStep leaves the weights alone.
 */
#include "common/Progress.h"

#include <algorithm>

namespace {
ProgressStepHandler gHandler = nullptr;
ProgressStepHandler gPollHandler = nullptr;
ProgressPartialHandler gPartialHandler = nullptr;
LoadingWork gWork;
uint32_t gStepsTaken = 0;
}  // namespace

void setProgressStepHandler(ProgressStepHandler handler) { gHandler = handler; }

void progressStep() {
    ++gStepsTaken;
    if (gHandler) gHandler();
}

void setProgressPollHandler(ProgressStepHandler handler) { gPollHandler = handler; }

void progressPoll() {
    if (gPollHandler) gPollHandler();
}

void setProgressPartialHandler(ProgressPartialHandler handler) { gPartialHandler = handler; }

void progressPartial(double fraction) {
    if (gPartialHandler) gPartialHandler(std::clamp(fraction, 0.0, 1.0));
}

void LoadingWork::begin(uint32_t steps) {
    weights_.assign(steps, 1.0);
    base_ = 0;
    baseFraction_ = 0.0;
}

// Leaves out from and includes to, so adjoining ranges add up without counting a bar twice.
double LoadingWork::weightBetween(uint32_t from, uint32_t to) const {
    double sum = 0.0;
    for (uint32_t k = from + 1; k <= to && k < steps(); ++k) sum += weights_[k];
    return sum;
}

void LoadingWork::weigh(uint32_t shown, uint32_t after, uint32_t count, double weight) {
    if (steps() < 2 || weight <= 0.0) return;
    // The last bar drawn is shown - 1; the unit under way is the one step
    // `shown` ends.
    const uint32_t last = shown > 0 ? std::min(shown - 1, steps() - 1) : 0;
    // Taken before base_ and the weights change: the fraction reached so far becomes the new
    // start, and only the remainder is shared out anew.
    const double now = fraction(last);
    base_ = last;
    baseFraction_ = now;
    for (uint32_t k = shown + after; k < shown + after + count && k < steps(); ++k)
        if (k > last) weights_[k] = weight;
}

double LoadingWork::fraction(uint32_t bar, double partial) const {
    if (steps() < 2) return 1.0;
    if (bar >= steps() - 1) return 1.0;
    if (bar < base_) bar = base_;
    const double rest = weightBetween(base_, steps() - 1);
    if (rest <= 0.0) return 1.0;
    // bar + 1 exists because the last bar returned above. With base_ 1 at 0.25 and weights 1, 2, 1
    // to come, bar 2 gives 0.25 + 0.75 * 1 / 4 = 0.4375.
    const double done = weightBetween(base_, bar) + std::clamp(partial, 0.0, 1.0) * weights_[bar + 1];
    return std::min(1.0, baseFraction_ + (1.0 - baseFraction_) * done / rest);
}

LoadingWork& loadingWork() { return gWork; }

void beginLoadingWork(uint32_t steps) {
    gWork.begin(steps);
    gStepsTaken = 0;
}

uint32_t progressStepsTaken() { return gStepsTaken; }
