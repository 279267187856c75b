// The rocket ship's shape and texture layout, shared by the mesh generator
// (which lays the parts out on these texture coordinates) and the texture
// generator (which paints the maps to match).
//
// Model space: 1 unit = 1 metre, +Y up, the ship stands on its fin feet on
// the plane y = 0 and its axis is the Y axis; the front (cockpit windows,
// laser gun) faces +Z, the left door is on -X and the right door on +X.
//
// Texture space: u to the right, v down, (0, 0) is the first pixel of the
// image's first row. All five ship maps share this layout.
#pragma once

#include <cmath>

namespace shiplayout {

constexpr double Pi = 3.14159265358979323846;

struct Rect {
    double u0, v0, u1, v1;
    double u(double s) const { return u0 + (u1 - u0) * s; }
    double v(double t) const { return v0 + (v1 - v0) * t; }
    bool contains(double u, double v) const { return u >= u0 && u < u1 && v >= v0 && v < v1; }
};

// Hull skin: u = angle / 2pi (angle 0 at +Z, growing towards +X), v from the
// nose tip (top) to the tail (bottom).
constexpr Rect Hull{0.0, 0.0, 1.0, 0.5};
// Fin sides, mapped flat: u along the radial distance, v down the height.
constexpr Rect Fin{0.0, 0.5, 0.5, 0.75};
// Engine bell: outside in the upper half, the glowing throat in the lower.
constexpr Rect BellOuter{0.5, 0.5, 1.0, 0.5625};
constexpr Rect BellInner{0.5, 0.5625, 1.0, 0.625};
// Window glass (one disc mapped onto the square).
constexpr Rect Glass{0.5, 0.625, 0.625, 0.75};
// Dark metal trim: window frames, door edges, recesses, the tail cap.
constexpr Rect Trim{0.625, 0.625, 0.75, 0.75};
// Laser gun: housing and barrel, with the emitter at the top (v0 side).
constexpr Rect Gun{0.75, 0.625, 1.0, 0.75};
// The bottom quarter carries the painted decals used by the hull.
constexpr Rect Decals{0.0, 0.75, 1.0, 1.0};

// Hull geometry.
constexpr double NoseTipY = 12.6;
constexpr double BodyTopY = 8.0;   // where the nose meets the cylinder
constexpr double BodyBottomY = 4.0;  // where the boat tail starts
constexpr double TailY = 1.3;      // the flat tail cap with the engine bell
constexpr double BodyRadius = 1.3;
constexpr double TailRadius = 1.0;
constexpr double HullTopV = NoseTipY;
constexpr double HullBottomV = 1.0;

// Hull radius at height y (nose: rounded ogive, body: cylinder, tail: taper).
inline double hullRadius(double y) {
    if (y >= NoseTipY) return 0.0;
    if (y >= BodyTopY) {
        double s = (y - BodyTopY) / (NoseTipY - BodyTopY);
        return BodyRadius * std::pow(std::cos(s * Pi / 2), 0.75);
    }
    if (y >= BodyBottomY) return BodyRadius;
    double s = std::max(0.0, (y - TailY) / (BodyBottomY - TailY));
    return TailRadius + (BodyRadius - TailRadius) * std::sin(s * Pi / 2);
}

inline double hullV(double y) { return Hull.v((HullTopV - y) / (HullTopV - HullBottomV)); }
inline double hullU(double angle) { return Hull.u(angle / (2 * Pi)); }

// Doors: openings in the body, in whole hull segments.
constexpr int HullSegments = 48;
constexpr double DoorTopY = 6.6;
constexpr double DoorBottomY = 4.4;
constexpr int DoorSegments = 6;  // 45 degrees of arc
constexpr int LeftDoorFirstSegment = 33;   // 247.5 to 292.5 degrees (-X side)
constexpr int RightDoorFirstSegment = 9;   // 67.5 to 112.5 degrees (+X side)
constexpr double DoorThickness = 0.1;
constexpr double RecessRadius = 1.05;

inline double segmentAngle(int segment) { return 2 * Pi * segment / HullSegments; }

// Fins: three, around the tail.
constexpr int FinCount = 3;
constexpr double FinAngleDeg[FinCount] = {60.0, 180.0, 300.0};
constexpr double FinThickness = 0.14;
constexpr double FinRootTopY = 5.0;
constexpr double FinRootBottomY = 1.35;
inline double finU(double radial) { return Fin.u((radial - 0.9) / 2.4); }
inline double finV(double y) { return Fin.v((5.2 - y) / 5.2); }

// Cockpit windows on the nose: angle in degrees, height, radius.
struct Porthole {
    double angleDeg, y, radius;
};
constexpr Porthole Portholes[] = {
    {0.0, 9.7, 0.3}, {-32.0, 9.55, 0.24}, {32.0, 9.55, 0.24}, {0.0, 10.65, 0.2},
    {180.0, 7.2, 0.22}, {150.0, 7.2, 0.22}, {210.0, 7.2, 0.22},
};

// Laser gun, at the front on the body.
constexpr double GunZ = 1.75;
constexpr double GunBottomY = 5.5;
constexpr double GunTopY = 9.4;

}  // namespace shiplayout
