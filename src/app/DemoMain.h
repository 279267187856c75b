// The top of the program: the start-up order, the loading sequence and the
// main loop.
#pragma once

#include <cstdint>

// Sample frames per beat: 145 beats per minute at 44100 Hz, as the
// single-precision value of 18248.277.
inline constexpr float SamplesPerBeat = 18248.27734375f;

// The beat at a device position: the position taken as unsigned, divided
// in double precision, rounded once to float.
float beatFromPosition(uint32_t position);

// The process entry: runs the demo, then ends the process with code 0.
[[noreturn]] void entryPoint();
// The whole run: dialog, window and context, music, loading, main loop,
// shutdown.
void demoMain();
void runLoadingSequence();
// Takes events and draws frames until the quit request is taken.
void runMainLoop();
// One frame at the music's position.
void drawFrame();
