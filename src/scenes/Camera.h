// The camera: a group of parameters (floats 65 to 74 of params, shake at 14
// and 15) that updateCamera orthonormalises and shakes before a scene draws.
#pragma once

#include <cstdint>

namespace camera {

struct Vec3 {
    float x, y, z;
};

inline constexpr int32_t ShakeAmplitudeFloat = 14;
inline constexpr int32_t ShakeRateFloat = 15;
inline constexpr int32_t PositionFloat = 65;
inline constexpr int32_t ForwardFloat = 68;
inline constexpr int32_t UpFloat = 71;
inline constexpr int32_t FovFloat = 74;

Vec3 cross(Vec3 a, Vec3 b);
Vec3 normalize(Vec3 v);
Vec3 rotateAboutAxis(Vec3 v, Vec3 axis, float angleDegrees);
float cosineInterpolate(float a, float b, float t);
float latticeHash(float x, float y);
float valueNoise2(float x, float y);
float shakeNoise(float x);
void cameraShake(Vec3& forward, Vec3& up);

}  // namespace camera

// Orthonormalises forward and up in params and adds the shake; reads
// animationTime.
void updateCamera();
