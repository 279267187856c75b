// The top of the program: the start-up order, the loading sequence and the
// main loop.
#pragma once

#include <cstdint>
#include <functional>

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
// Decodes music.ogg and starts the music thread. Music that cannot be read
// or decoded ends the run with one line naming the file and the reason, exit
// code 1 (a missing sound device does not: the clock then stays silent).
void startMusicOrExit();
// Creates and loads everything, in order. afterStage, when given, is called
// after each stage with its name: "programs", "probes" (the probe records),
// "textures", "meshes", "timeline", "probes" (capture and filtering),
// "warm-up". Tools hook into it to time the stages or to adjust the timeline.
void runLoadingSequence(const std::function<void(const char* stage)>& afterStage = {});
// Frees, in the reverse order of loading, what the loading sequence made
// on the CPU side (the timeline, graphs, probes, meshes, the texture list,
// the programs' location lists) and forgets the GL names, which go with the
// context the caller destroys next. The tools' end and the demo's end after
// Escape.
void releaseLoadedContent();
// Takes events and draws frames until the quit request is taken.
void runMainLoop();
// One frame at the music's position.
void drawFrame();
