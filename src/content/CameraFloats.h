// The camera's place in the parameter buffer (params): position, forward,
// up and field of view at floats 65 to 74, the shake's amplitude and rate at
// 14 and 15. scenes/Camera.h orthonormalises and shakes them; the passes
// that project or reproject the scene read them.
#pragma once

#include <cstdint>

namespace camera {

inline constexpr int32_t ShakeAmplitudeFloat = 14;
inline constexpr int32_t ShakeRateFloat = 15;
inline constexpr int32_t PositionFloat = 65;
inline constexpr int32_t ForwardFloat = 68;
inline constexpr int32_t UpFloat = 71;
inline constexpr int32_t FovFloat = 74;

}  // namespace camera
