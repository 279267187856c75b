// Loading progress. Every loader calls progressStep() after each unit of
// work. The demo installs the progress screen as the handler; the capture
// tool and the tests install their own or none.
//
// The bar shows the share of the loading's work done, not of its steps:
// every step weighs the same unless the loading says that some coming steps
// weigh more (the probes, when they are rendered rather than read, take
// minutes where a program takes a moment), and a long unit of work says how
// far it has come (progressPartial) so that the bar moves through it.
#pragma once

#include <cstdint>
#include <vector>

using ProgressStepHandler = void (*)();
using ProgressPartialHandler = void (*)(double fraction);

void setProgressStepHandler(ProgressStepHandler handler);
void progressStep();

// Between the pieces of a long unit of work (probe filtering, probe
// capture, warm-up): the handler takes the waiting window events as a step
// does (a quit request ends the run) but does not advance the bar.
void setProgressPollHandler(ProgressStepHandler handler);
void progressPoll();

// The unit of work under way (the one the next step ends) is this far done,
// from 0 to 1. The handler may move the bar; it does not count a step.
void setProgressPartialHandler(ProgressPartialHandler handler);
void progressPartial(double fraction);

// The weight of the steps of one loading. Bar k is the one drawn at step k
// (counted from 0): 0 at the first step, 1 at the last; between them each
// step adds its unit's weight. With every weight 1 bar k is k / (steps - 1).
class LoadingWork {
public:
    // A loading of this many steps, each of weight 1.
    void begin(uint32_t steps);
    uint32_t steps() const { return static_cast<uint32_t>(weights_.size()); }
    // After `shown` bars have been drawn: the `count` units of work after the
    // next `after` ones each weigh `weight`. The bars already drawn stay as
    // they were; the rest of the bar is shared out anew.
    void weigh(uint32_t shown, uint32_t after, uint32_t count, double weight);
    // Bar k, and `partial` of the way to bar k + 1.
    double fraction(uint32_t bar, double partial = 0.0) const;

private:
    double weightBetween(uint32_t from, uint32_t to) const;  // units from + 1 .. to

    std::vector<double> weights_;  // entry k: the unit of work that step k ends
    uint32_t base_ = 0;            // bars up to here are fixed
    double baseFraction_ = 0.0;
};

// The loading under way: what the loading sequence plans and the bars read.
LoadingWork& loadingWork();
// A new loading: loadingWork() of that many steps, none taken yet.
void beginLoadingWork(uint32_t steps);
// Steps taken since the last beginLoadingWork.
uint32_t progressStepsTaken();
