/*
 * Fills column-major projection matrices, reading the camera's field of view afresh at each call,
 * so a kept matrix goes stale once that parameter changes.
 */
#include "graph/Projection.h"

#include <cmath>
#include <cstdint>

#include "content/CameraFloats.h"
#include "timeline/Timeline.h"

namespace {

constexpr float Aspect = 1.7777777910232544f;
constexpr float Near = 0.10000000149011612f;
constexpr float Far = 10000.0f;

}  // namespace

void perspectiveMatrix(float* m, double fovDegrees, double aspect, double zNear, double zFar) {
    // The matrix gluPerspective defines, computed the same way in double.
    const double radians = fovDegrees / 2.0 * 3.14159265358979323846 / 180.0;
    // A field of view of 90 degrees gives 1, hence m[5] = 1 and, at 16:9, m[0] = 0.5625.
    const double cotangent = std::cos(radians) / std::sin(radians);
    const double deltaZ = zFar - zNear;
    for (int32_t i = 0; i < 16; ++i) m[i] = 0.0f;
    m[0] = static_cast<float>(cotangent / aspect);
    m[5] = static_cast<float>(cotangent);
    m[10] = static_cast<float>(-(zFar + zNear) / deltaZ);
    // Makes clip w equal to -z, which lets the sun tests take w <= 0 as behind the camera.
    m[11] = -1.0f;
    m[14] = static_cast<float>(-2.0 * zNear * zFar / deltaZ);
}

void cameraProjection(float* m) {
    perspectiveMatrix(m, demoState().params[camera::FovFloat], Aspect, Near, Far);
}
