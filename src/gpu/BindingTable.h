// Parameter upload: for every program, a static table of which uniform
// location receives which range of the parameter values.
#pragma once

#include <cstdint>

struct UniformBinding {
    int32_t location;
    int32_t offset;          // first float in params
    int32_t componentCount;  // 1 to 4: float, vec2, vec3, vec4
};

inline constexpr int32_t UniformBindingCount = 496;
inline constexpr int32_t ProgramBindingTables = 45;

// 496 records grouped by program; program p owns bindingCount[p] records
// from bindingStart[p].
extern const UniformBinding* const uniformBindings;
extern const int32_t* const bindingStart;
extern const int32_t* const bindingCount;

// Copies the program's parameter-bound uniforms from params into the current
// program (which the caller has made current and keeps current). Only the
// records whose location the linked program really has are written (a
// uniform the program never reads is not there to set), and of those only
// the ones whose value differs from what this program last received. The
// first upload after the program's uniforms were reflected anew (its
// reflectionStamp changed) chooses those records again and forgets what it
// last received.
void uploadParameters(int32_t programIndex);

// Forgets the values every program last received: the next upload writes
// all of its records.
void forgetUploadedParameters();

// The parameter the program's table binds to location: its offset into
// params (and its component count in *components), or -1 when the table has
// no record for that location.
int32_t boundParameterOffset(int32_t programIndex, int32_t location, int32_t* components);
