// The camera a director flies through the scene: taken over from the
// timeline at the playhead, turned by the mouse (yaw about the up it was
// taken with, pitch about its right), moved along its own axes and zoomed.
// Plain maths on vectors, so it can be checked without a window.
#pragma once

#include "common/Vec3.h"

namespace studio {

class FlyCamera {
public:
    static constexpr float DegreesPerPixel = 0.15f;
    static constexpr float MinFov = 5.0f;
    static constexpr float MaxFov = 120.0f;
    static constexpr float MinSpeed = 0.05f;
    static constexpr float MaxSpeed = 2000.0f;
    // Forward never comes nearer than this to the up vector (degrees).
    static constexpr float PoleMargin = 1.0f;

    // Starts from the camera as the timeline has it (any lengths).
    void take(Vec3 position, Vec3 forward, Vec3 up, float fov);

    // Turns by a mouse movement in pixels: right turns right, down looks down.
    void look(float dx, float dy);
    // Moves for seconds at the speed: along forward, right and up, each
    // amount -1 to 1 (the keys held).
    void move(float forwardAmount, float rightAmount, float upAmount, float seconds);
    // Rolls the camera about its forward vector (positive: clockwise as
    // seen from behind); turns then go about the rolled up.
    void roll(float degrees);
    // Rolled since it was taken over: its up is to be keyed too.
    bool rolled() const { return rolled_; }
    // Changes the field of view by degrees, within MinFov and MaxFov.
    void zoom(float degrees);
    // Wheel steps: each one 1.25 times faster (or slower), within the limits.
    void changeSpeed(int steps);

    Vec3 position() const { return position_; }
    Vec3 forward() const { return forward_; }  // unit length
    Vec3 up() const { return up_; }            // unit length, orthogonal to forward
    Vec3 right() const;
    float fov() const { return fov_; }
    float speed() const { return speed_; }
    void setSpeed(float speed);

private:
    Vec3 position_{0.0f, 0.0f, 0.0f};
    Vec3 forward_{0.0f, 0.0f, -1.0f};
    Vec3 worldUp_{0.0f, 1.0f, 0.0f};  // the up taken over: yaw turns about it
    Vec3 up_{0.0f, 1.0f, 0.0f};
    float fov_ = 45.0f;
    float speed_ = 10.0f;  // units a second
    bool rolled_ = false;
};

// v turned by degrees about axis (right-handed).
Vec3 rotateAbout(Vec3 v, Vec3 axis, float degrees);

}  // namespace studio
