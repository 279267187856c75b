// The camera: a group of parameters (floats 65 to 74 of params, shake at 14
// and 15) that updateCamera orthonormalises and shakes before a scene draws.
#pragma once

#include "common/Vec3.h"
#include "content/CameraFloats.h"

namespace camera {

using ::cross;
using ::normalize;
using ::Vec3;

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
