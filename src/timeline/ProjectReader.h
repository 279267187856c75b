// Reading the two project data arrays into effects, clips, parameters,
// tracks, keys and bindings.
#pragma once

#include <cstddef>
#include <cstdint>

// Checks that the arrays hold a complete, consistent project description:
// every section present and no data left over, factory numbers registered,
// component counts from 1 to 16, track parameters in range. Returns null when
// the data fits, else a description of the first problem (static storage).
const char* checkProjectData(const uint16_t* ints, std::size_t intCount, const float* floats,
                             std::size_t floatCount, int32_t factoryCount);

// Builds the timeline from the given arrays. The demo state's effects, clips
// and parameters must be empty. Returns false (with message set) when the
// data does not fit; nothing is built then.
bool parseProjectArrays(const uint16_t* ints, std::size_t intCount, const float* floats, std::size_t floatCount,
                        const char** message);

// Where the show ends: the earliest start of an effect of factory 0 (the
// end effect), read from the arrays without building anything. -1 when the
// data holds no end effect or is too short to say.
float projectShowEnd(const uint16_t* ints, std::size_t intCount, const float* floats, std::size_t floatCount);
// The same for the linked-in project data.
float showEndBeat();

// Reads the linked-in project data; data that does not fit ends the process
// with one line on stderr and exit code 1.
void parseProjectData();

// Releases every effect, clip and parameter, leaving the lists as new.
// For tools and tests that load more than one timeline in a process.
void clearTimeline();
