// Loading progress. Every loader calls progressStep() after each unit of
// work. The demo installs the progress screen as the handler; the capture
// tool and the tests install their own or none.
#pragma once

using ProgressStepHandler = void (*)();

void setProgressStepHandler(ProgressStepHandler handler);
void progressStep();

// Between the pieces of a long unit of work (probe filtering, probe
// capture, warm-up): the handler takes the waiting window events as a step
// does (a quit request ends the run) but does not advance the bar.
void setProgressPollHandler(ProgressStepHandler handler);
void progressPoll();
