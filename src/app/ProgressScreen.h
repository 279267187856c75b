// The loading screen: a bar of 115 grey cells on black that fills from
// left to right, one progress step after each unit of loading work.
#pragma once

#include <cstdint>

inline constexpr int32_t ProgressCellCount = 115;

extern uint8_t firstProgressStep;    // 1 until the first step
extern uint32_t progressStepsDone;   // steps taken so far

// Steps the loading sequence takes for effectCount effects: 45 programs,
// 7 image textures, 5 probes and two per effect (init and warm-up).
uint32_t progressTotalFor(uint32_t effectCount);
// The same for the linked-in project data.
uint32_t progressTotal();

// done / (total - 1) as a 32-bit float: 0 for the first bar, 1 for the last.
float progressFraction(uint32_t done, uint32_t total);
// The bar after done of total steps and partial of the next: the share of
// the work done as loadingWork() weighs it, or progressFraction where no
// loading of that many steps was planned.
float loadingFraction(uint32_t done, uint32_t total, double partial);
// The grey of cell i when lit.
float progressCellGrey(int32_t cell);
// The colour of cell i in the bar for fraction: its grey, or 0 (black)
// when the fraction has not reached it.
float progressCellColour(int32_t cell, float fraction);

void drawProgressBar(float fraction);
void drawProgressCell(float halfWidth, float halfHeight, float centreX, float centreY, float fill);

// Plans loadingWork() for the loading sequence: every step weighs 1 but
// the five probe steps, which weigh probeStepWeight each.
void planLoading(double probeStepWeight);

// One progress step on the screen; installed as the progressStep handler.
void progressScreenStep();
// The unit under way this far done: the bar moves on by its share.
void progressScreenPartial(double partial);
void installProgressScreen();
