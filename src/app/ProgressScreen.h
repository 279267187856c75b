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
// The grey of cell i when lit.
float progressCellGrey(int32_t cell);
// The colour of cell i in the bar for fraction: its grey, or 0 (black)
// when the fraction has not reached it.
float progressCellColour(int32_t cell, float fraction);

void drawProgressBar(float fraction);
void drawProgressCell(float halfWidth, float halfHeight, float centreX, float centreY, float fill);

// One progress step on the screen; installed as the progressStep handler.
void progressScreenStep();
void installProgressScreen();
