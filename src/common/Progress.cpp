/*
 * Forwards steps and polls to two separately installed handlers; while a handler is null, its call
 * does nothing.
 */
#include "common/Progress.h"

namespace {
ProgressStepHandler gHandler = nullptr;
ProgressStepHandler gPollHandler = nullptr;
}

void setProgressStepHandler(ProgressStepHandler handler) { gHandler = handler; }

void progressStep() {
    if (gHandler) gHandler();
}

void setProgressPollHandler(ProgressStepHandler handler) { gPollHandler = handler; }

void progressPoll() {
    if (gPollHandler) gPollHandler();
}
