// Loading progress. Every loader calls progressStep() after each unit of
// work. The demo installs the progress screen as the handler; the capture
// tool and the tests install their own or none.
#pragma once

using ProgressStepHandler = void (*)();

void setProgressStepHandler(ProgressStepHandler handler);
void progressStep();
