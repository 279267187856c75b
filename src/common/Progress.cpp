#include "common/Progress.h"

namespace {
ProgressStepHandler gHandler = nullptr;
}

void setProgressStepHandler(ProgressStepHandler handler) { gHandler = handler; }

void progressStep() {
    if (gHandler) gHandler();
}
