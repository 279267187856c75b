/*
 * Keeps a camera as a position, a unit forward vector and two ups: worldUp_, the axis for yaw and
 * climbing, and up_, the picture's own up. right() is derived from forward_ and worldUp_ on
 * demand, so both must be set before up_ is rebuilt as right cross forward. take sets the whole
 * pose, and the other methods then change it step by step.
 */
#include "FlyCamera.h"

#include <algorithm>
#include <cmath>

namespace studio {
namespace {

constexpr float RadiansPerDegree = 0.017453293f;

float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 add(Vec3 a, Vec3 b, float s) { return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s}; }
float length(Vec3 v) { return std::sqrt(dot(v, v)); }

// The fallback also replaces vectors whose length is NaN or infinite, so bad input does not spread
// into the pose.
Vec3 unit(Vec3 v, Vec3 fallback) {
    const float l = length(v);
    return l > 1e-20f && std::isfinite(l) ? Vec3{v.x / l, v.y / l, v.z / l} : fallback;
}

}  // namespace

Vec3 rotateAbout(Vec3 v, Vec3 axis, float degrees) {
    const Vec3 k = unit(axis, {0.0f, 1.0f, 0.0f});
    const float a = degrees * RadiansPerDegree;
    const float c = std::cos(a), s = std::sin(a);
    const Vec3 kxv = cross(k, v);
    const float kv = dot(k, v) * (1.0f - c);
    return {v.x * c + kxv.x * s + k.x * kv, v.y * c + kxv.y * s + k.y * kv, v.z * c + kxv.z * s + k.z * kv};
}

void FlyCamera::take(Vec3 position, Vec3 forward, Vec3 up, float fov) {
    position_ = position;
    forward_ = unit(forward, {0.0f, 0.0f, -1.0f});
    worldUp_ = unit(up, {0.0f, 1.0f, 0.0f});
    if (length(cross(forward_, worldUp_)) < 1e-4f)  // looking straight along the up: any other up will do
        worldUp_ = std::fabs(forward_.y) < 0.9f ? Vec3{0.0f, 1.0f, 0.0f} : Vec3{0.0f, 0.0f, 1.0f};
    up_ = unit(cross(right(), forward_), worldUp_);
    // Tested before the clamp, which would let NaN through; a fov of 200 becomes 120.
    fov_ = std::clamp(std::isfinite(fov) ? fov : 45.0f, MinFov, MaxFov);
    rolled_ = false;
}

void FlyCamera::roll(float degrees) {
    if (degrees == 0.0f) return;
    up_ = unit(rotateAbout(up_, forward_, degrees), up_);
    // The rolled up becomes the yaw axis; otherwise the next look would rebuild up_ from the old
    // one and lose the roll.
    worldUp_ = up_;
    rolled_ = true;
}

Vec3 FlyCamera::right() const { return unit(cross(forward_, worldUp_), {1.0f, 0.0f, 0.0f}); }

void FlyCamera::look(float dx, float dy) {
    // Yaw about the up taken over (turning right is clockwise seen from above).
    Vec3 f = rotateAbout(forward_, worldUp_, -dx * DegreesPerPixel);
    // Pitch about the right vector, stopped short of the poles.
    const float now = std::acos(std::clamp(dot(unit(f, forward_), worldUp_), -1.0f, 1.0f)) / RadiansPerDegree;
    // Angles are measured from worldUp_: level is 90, and 100 pixels down asks for 105, so the
    // turn below is 90 - 105 = -15 degrees about the right vector, which tilts forward down.
    const float wanted = std::clamp(now + dy * DegreesPerPixel, PoleMargin, 180.0f - PoleMargin);
    const Vec3 r = unit(cross(f, worldUp_), right());
    f = rotateAbout(f, r, now - wanted);
    forward_ = unit(f, forward_);
    up_ = unit(cross(right(), forward_), worldUp_);
}

void FlyCamera::move(float forwardAmount, float rightAmount, float upAmount, float seconds) {
    const float d = speed_ * seconds;
    position_ = add(position_, forward_, forwardAmount * d);
    position_ = add(position_, right(), rightAmount * d);
    // Climbs along worldUp_, not up_, so pitching the view does not bend the climb.
    position_ = add(position_, worldUp_, upAmount * d);
}

void FlyCamera::zoom(float degrees) { fov_ = std::clamp(fov_ + degrees, MinFov, MaxFov); }

void FlyCamera::changeSpeed(int steps) { setSpeed(speed_ * std::pow(1.25f, static_cast<float>(steps))); }

void FlyCamera::setSpeed(float speed) { speed_ = std::clamp(speed, MinSpeed, MaxSpeed); }

}  // namespace studio
