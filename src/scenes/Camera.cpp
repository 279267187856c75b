/*
 * Squares up the camera's forward and up vectors in params and turns them by smooth noise that
 * depends on animationTime. updateCamera makes the two perpendicular, cameraShake rotates them by
 * angles from shakeNoise, and that sums value noise interpolated between hashed lattice points.
 * The result goes back into the floats it was read from, so a second call on the same values would
 * shake them twice.
 */
#include "scenes/Camera.h"

#include <cmath>

#include "timeline/Timeline.h"

namespace camera {

namespace {

constexpr float DegreesToRadians = 0.017453293005625408f;
constexpr float Pi = 3.1415927f;

// Nearest integer, ties to even (the default rounding mode).
float nearest(float x) { return std::nearbyint(x); }

}  // namespace

// Applies the axis-angle rotation matrix row by row. The axis may have any length but zero, since
// it is normalised here.
Vec3 rotateAboutAxis(Vec3 v, Vec3 axis, float angleDegrees) {
    const float theta = angleDegrees * DegreesToRadians;
    const Vec3 a = normalize(axis);
    const float c = std::cos(theta), s = std::sin(theta), t = 1.0f - c;
    const float x = a.x, y = a.y, z = a.z;
    return {(x * x * t + c) * v.x + (x * y * t - z * s) * v.y + (x * z * t + y * s) * v.z,
            (y * x * t + z * s) * v.x + (y * y * t + c) * v.y + (y * z * t - x * s) * v.z,
            (z * x * t - y * s) * v.x + (z * y * t + x * s) * v.y + (z * z * t + c) * v.z};
}

// The weight follows half a cosine wave: t = 0 gives a, 0.5 the midpoint and 1 gives b, with zero
// slope at both ends.
float cosineInterpolate(float a, float b, float t) {
    const float angle = t * Pi;
    const float w = (1.0f - std::cos(angle)) * 0.5f;
    return (1.0f - w) * a + w * b;
}

// Gives a repeatable value from -1 to 1 for a lattice point; (0, 0) gives about -0.28. Since y
// counts 57 times, (57, 0) and (0, 1) share one value.
float latticeHash(float x, float y) {
    // Wrapping 32-bit arithmetic, done unsigned to stay defined.
    uint32_t n = static_cast<uint32_t>(static_cast<int32_t>(nearest(y))) * 57u +
                 static_cast<uint32_t>(static_cast<int32_t>(nearest(x)));
    n = n ^ (n << 13);
    uint32_t v = n * (n * n * 60493u + 19990303u) - 771171059u;
    v &= 0x7fffffffu;
    return 1.0f - static_cast<float>(v) * (1.0f / 1073741824.0f);
}

float valueNoise2(float x, float y) {
    const float cx = nearest(x), cy = nearest(y);
    const float fx = x - cx, fy = y - cy;
    const float a = cosineInterpolate(latticeHash(cx, cy), latticeHash(cx + 1.0f, cy), fx);
    const float b = cosineInterpolate(latticeHash(cx, cy + 1.0f), latticeHash(cx + 1.0f, cy + 1.0f), fx);
    return cosineInterpolate(a, b, fy);
}

// The weights add up to 1.7603, which bounds the result either way. Each octave reads its own
// lattice row.
float shakeNoise(float x) {
    const float a = 2.07f * x;
    const float b = 4.09f * x;
    return 0.51f * valueNoise2(a, 0.0f) + valueNoise2(x, 1234.0f) + 0.2503f * valueNoise2(b, -123.0f);
}

void cameraShake(Vec3& forward, Vec3& up) {
    const float* params = demoState().params.data();
    const float amplitude = params[ShakeAmplitudeFloat];
    // Taken once, before either vector turns, so that forward and up tilt about the same axis and
    // stay perpendicular.
    const Vec3 side = cross(up, forward);
    const float x = params[ShakeRateFloat] * animationTime;
    const float a1 = amplitude * shakeNoise(x);
    const float a2 = amplitude * shakeNoise(0.9f * x + 23345.0f);
    const float a3 = amplitude * shakeNoise(x + 2346.0f);
    forward = rotateAboutAxis(forward, side, a1);
    up = rotateAboutAxis(up, side, a1);
    forward = rotateAboutAxis(forward, up, a2);
    forward = rotateAboutAxis(forward, up, a3);
}

}  // namespace camera

void updateCamera() {
    using namespace camera;
    float* params = demoState().params.data();
    Vec3 f = normalize({params[ForwardFloat], params[ForwardFloat + 1], params[ForwardFloat + 2]});
    Vec3 u = normalize({params[UpFloat], params[UpFloat + 1], params[UpFloat + 2]});
    const Vec3 r = normalize(cross(f, u));
    // Up is rebuilt from r and f, which are unit length and perpendicular, so it needs no
    // normalising. The stored up must not be parallel to forward, or r would come from a zero
    // vector.
    u = cross(r, f);
    cameraShake(f, u);
    params[UpFloat] = u.x;
    params[UpFloat + 1] = u.y;
    params[UpFloat + 2] = u.z;
    params[ForwardFloat] = f.x;
    params[ForwardFloat + 1] = f.y;
    params[ForwardFloat + 2] = f.z;
}
