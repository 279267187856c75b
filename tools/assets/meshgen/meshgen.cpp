// meshgen: builds the demo's OBJ meshes.
//
//   meshgen OUTDIR [--preview DIR]
//
// Writes rocketship13, rocketship_nodoorsorgun, rocketship_lasergun,
// rocketship_doorL, rocketship_doorR, launchplatform, ufo1 and spacestation2
// (.obj) into OUTDIR; with --preview also a shaded PNG view of each into DIR.
//
// Conventions shared by every mesh: 1 unit = 1 metre, +Y is up, right-handed,
// and the front faces +Z. The rocket ship and its parts stand on y = 0 around
// the Y axis and are all modelled in place: drawing the bare hull, the doors
// and the gun with one transform gives the complete ship (rocketship13). The
// launch platform's deck top is y = 0 centred on the origin, so the ship drawn
// with the same transform stands on it; the saucer and the station are
// centred on the origin with their symmetry axis along Y.
//
// Files use only v, vt, vn, f (triangles, quads and convex polygons, corners
// p/t/n) and # comments; every vertex carries its own normal and texture
// coordinate. Output is deterministic.

#include "shiplayout.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using shiplayout::Pi;
using shiplayout::Rect;

struct V3 {
    double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
V3 operator-(V3 a) { return {-a.x, -a.y, -a.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(V3 a) { return std::sqrt(dot(a, a)); }
V3 normalize(V3 a) {
    double l = length(a);
    return l > 1e-12 ? a * (1.0 / l) : V3{0, 1, 0};
}
double radians(double deg) { return deg * Pi / 180.0; }

struct Vertex {
    V3 p, n;
    double u = 0, v = 0;
};

struct Mesh {
    std::vector<Vertex> verts;
    std::vector<std::vector<uint32_t>> faces;

    uint32_t add(V3 p, V3 n, double u, double v) {
        verts.push_back({p, normalize(n), u, v});
        return static_cast<uint32_t>(verts.size() - 1);
    }
    // Adds a face, turning it so that it winds counter-clockwise seen from
    // the side its vertex normals point to. Faces with no area are dropped.
    void face(std::vector<uint32_t> ids) {
        V3 newell, avg;
        for (size_t i = 0; i < ids.size(); ++i) {
            V3 a = verts[ids[i]].p, b = verts[ids[(i + 1) % ids.size()]].p;
            newell = newell + V3{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
            avg = avg + verts[ids[i]].n;
        }
        if (length(newell) < 1e-10) return;
        if (dot(newell, avg) < 0) std::reverse(ids.begin(), ids.end());
        faces.push_back(std::move(ids));
    }
    void append(const Mesh& other) {
        uint32_t base = static_cast<uint32_t>(verts.size());
        verts.insert(verts.end(), other.verts.begin(), other.verts.end());
        for (auto f : other.faces) {
            for (auto& i : f) i += base;
            faces.push_back(std::move(f));
        }
    }
    size_t triangles() const {
        size_t t = 0;
        for (const auto& f : faces) t += f.size() - 2;
        return t;
    }
};

// A local frame: position = origin + side * (r sin a) + up * h + front * (r cos a).
struct Frame {
    V3 origin{0, 0, 0}, side{1, 0, 0}, up{0, 1, 0}, front{0, 0, 1};
    V3 point(double r, double a, double h) const {
        return origin + side * (r * std::sin(a)) + up * h + front * (r * std::cos(a));
    }
    V3 dir(double nr, double a, double nh) const {
        return side * (nr * std::sin(a)) + up * nh + front * (nr * std::cos(a));
    }
};

// A frame whose up axis is `axis` (front and side chosen from a hint).
Frame frameAround(V3 origin, V3 axis, V3 frontHint = {0, 0, 1}) {
    Frame f;
    f.origin = origin;
    f.up = normalize(axis);
    if (std::fabs(dot(frontHint, f.up)) > 0.95) frontHint = {1, 0, 0};
    f.front = normalize(frontHint - f.up * dot(frontHint, f.up));
    f.side = cross(f.up, f.front);
    return f;
}

struct ProfilePoint {
    double r, h;
};

// Surface of revolution of one smooth profile run, from angle a0 to a1 in
// `segs` segments. The run goes so that its outside is on its right (from
// top to bottom for an outer skin). vOf gives each profile point's v;
// uOf maps an angle to u. skip(segment, row) leaves out a quad.
void lathe(Mesh& m, const Frame& fr, const std::vector<ProfilePoint>& prof, int segs, double a0, double a1,
           const std::function<double(double)>& uOf, const std::function<double(size_t)>& vOf,
           const std::function<bool(int, size_t)>& skip = nullptr) {
    const size_t n = prof.size();
    std::vector<std::vector<uint32_t>> rings(n);
    for (size_t i = 0; i < n; ++i) {
        ProfilePoint prev = prof[i > 0 ? i - 1 : i], next = prof[i + 1 < n ? i + 1 : i];
        double tr = next.r - prev.r, th = next.h - prev.h;
        double len = std::hypot(tr, th);
        double nr = len > 0 ? -th / len : 1.0, nh = len > 0 ? tr / len : 0.0;
        for (int s = 0; s <= segs; ++s) {
            double a = a0 + (a1 - a0) * s / segs;
            rings[i].push_back(m.add(fr.point(prof[i].r, a, prof[i].h), fr.dir(nr, a, nh), uOf(a), vOf(i)));
        }
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        for (int s = 0; s < segs; ++s) {
            if (skip && skip(s, i)) continue;
            uint32_t a = rings[i][s], b = rings[i][s + 1], c = rings[i + 1][s + 1], d = rings[i + 1][s];
            if (prof[i].r < 1e-9) m.face({a, c, d});
            else if (prof[i + 1].r < 1e-9) m.face({a, b, d});
            else m.face({a, b, c, d});
        }
    }
}

// Full revolution with u spanning a rect and v evenly along the profile's length.
void latheInRect(Mesh& m, const Frame& fr, const std::vector<ProfilePoint>& prof, int segs, Rect uv) {
    std::vector<double> along(prof.size(), 0.0);
    for (size_t i = 1; i < prof.size(); ++i) {
        along[i] = along[i - 1] + std::hypot(prof[i].r - prof[i - 1].r, prof[i].h - prof[i - 1].h);
    }
    double total = std::max(along.back(), 1e-9);
    lathe(
        m, fr, prof, segs, 0, 2 * Pi, [&](double a) { return uv.u(a / (2 * Pi)); },
        [&](size_t i) { return uv.v(along[i] / total); });
}

// Cylinder with flat caps around an axis from p0 to p1.
void cylinder(Mesh& m, V3 p0, V3 p1, double radius, int segs, Rect uv, bool caps = true) {
    V3 axis = p1 - p0;
    double len = length(axis);
    Frame fr = frameAround(p0, axis);
    latheInRect(m, fr, {{radius, len}, {radius, 0}}, segs, uv);
    if (caps) {
        latheInRect(m, fr, {{0, len}, {radius, len}}, segs, uv);
        latheInRect(m, fr, {{radius, 0}, {0, 0}}, segs, uv);
    }
}

void sphere(Mesh& m, V3 c, double radius, int segs, int rings, Rect uv) {
    std::vector<ProfilePoint> prof;
    for (int i = 0; i <= rings; ++i) {
        double t = Pi * i / rings;
        prof.push_back({radius * std::sin(t), radius * std::cos(t)});
    }
    Frame fr;
    fr.origin = c;
    latheInRect(m, fr, prof, segs, uv);
}

// Box given by its centre, three half-extent axes (need not be axis-aligned);
// each face maps onto the whole rect scaled by `texel` units per uv unit.
void box(Mesh& m, V3 c, V3 ax, V3 ay, V3 az, Rect uv, double texel = 4.0) {
    const V3 axes[3] = {ax, ay, az};
    for (int k = 0; k < 3; ++k) {
        for (int sgn = -1; sgn <= 1; sgn += 2) {
            V3 n = axes[k] * sgn;
            V3 a = axes[(k + 1) % 3], b = axes[(k + 2) % 3];
            V3 fc = c + n;
            double la = length(a) * 2 / texel, lb = length(b) * 2 / texel;
            auto uvAt = [&](double s, double t, double& u, double& v) {
                u = uv.u(std::fmod(0.5 + s * la * 0.5, 1.0));
                v = uv.v(std::fmod(0.5 + t * lb * 0.5, 1.0));
            };
            std::vector<uint32_t> ids;
            const double corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& q : corners) {
                double u, v;
                uvAt(q[0] * 0.98, q[1] * 0.98, u, v);
                ids.push_back(m.add(fc + a * q[0] + b * q[1], n, u, v));
            }
            m.face(ids);
        }
    }
}

void axisBox(Mesh& m, V3 lo, V3 hi, Rect uv, double texel = 4.0) {
    V3 c = (lo + hi) * 0.5, h = (hi - lo) * 0.5;
    box(m, c, {h.x, 0, 0}, {0, h.y, 0}, {0, 0, h.z}, uv, texel);
}

// A square beam of width w from p0 to p1.
void beam(Mesh& m, V3 p0, V3 p1, double w, Rect uv) {
    V3 axis = (p1 - p0) * 0.5;
    Frame fr = frameAround(p0, axis);
    box(m, (p0 + p1) * 0.5, fr.side * (w / 2), axis, fr.front * (w / 2), uv);
}

void torus(Mesh& m, double major, double minor, int segs, int sides, Rect uv) {
    std::vector<ProfilePoint> prof;
    for (int i = 0; i <= sides; ++i) {
        double t = 2 * Pi * i / sides;
        prof.push_back({major + minor * std::cos(t), minor * std::sin(t)});
    }
    latheInRect(m, Frame{}, prof, segs, uv);
}

// ---------------------------------------------------------------- the rocket ship

namespace sl = shiplayout;

const Frame ShipAxis{};
double hullUAt(double a) { return sl::hullU(a); }

bool inDoor(int seg) {
    auto within = [seg](int first) { return seg >= first && seg < first + sl::DoorSegments; };
    return within(sl::LeftDoorFirstSegment) || within(sl::RightDoorFirstSegment);
}

std::vector<ProfilePoint> hullProfile() {
    // Nose rows denser towards the tip, where the curvature is.
    std::vector<double> ys;
    for (int i = 0; i <= 24; ++i) {
        double s = static_cast<double>(i) / 24;
        ys.push_back(sl::NoseTipY - (sl::NoseTipY - sl::BodyTopY) * (s * s * 0.55 + s * 0.45));
    }
    for (double y : {7.6, 7.2, sl::DoorTopY, 6.05, 5.5, 4.95, sl::DoorBottomY, sl::BodyBottomY}) ys.push_back(y);
    for (int i = 1; i <= 10; ++i) ys.push_back(sl::BodyBottomY - (sl::BodyBottomY - sl::TailY) * i / 10.0);
    std::vector<ProfilePoint> prof;
    for (double y : ys) prof.push_back({sl::hullRadius(y), y});
    return prof;
}

// The hull skin with its door openings, tail cap, recesses behind the
// openings, fins, engine bell and windows: everything but doors and gun.
Mesh buildHull() {
    Mesh m;
    const auto prof = hullProfile();
    lathe(
        m, ShipAxis, prof, sl::HullSegments, 0, 2 * Pi, hullUAt, [&](size_t i) { return sl::hullV(prof[i].h); },
        [&](int seg, size_t row) {
            return inDoor(seg) && prof[row].h <= sl::DoorTopY + 1e-9 && prof[row + 1].h >= sl::DoorBottomY - 1e-9;
        });

    // Tail cap between the hull and the bell.
    lathe(
        m, ShipAxis, {{sl::TailRadius, sl::TailY}, {0.5, sl::TailY}}, sl::HullSegments, 0, 2 * Pi,
        [](double a) { return sl::Trim.u(a / (2 * Pi)); }, [](size_t i) { return sl::Trim.v(0.2 + 0.6 * i); });

    // Recesses behind the door openings: back wall, top, bottom and sides.
    for (int first : {sl::LeftDoorFirstSegment, sl::RightDoorFirstSegment}) {
        double a0 = sl::segmentAngle(first), a1 = sl::segmentAngle(first + sl::DoorSegments);
        auto trimU = [&](double a) { return sl::Trim.u((a - a0) / (a1 - a0)); };
        // Back wall faces outwards: profile from top to bottom.
        lathe(m, ShipAxis, {{sl::RecessRadius, sl::DoorTopY}, {sl::RecessRadius, sl::DoorBottomY}}, 12, a0, a1, trimU,
              [](size_t i) { return sl::Trim.v(static_cast<double>(i)); });
        // Ceiling faces down (profile runs outwards), floor faces up.
        lathe(m, ShipAxis, {{sl::RecessRadius, sl::DoorTopY}, {sl::BodyRadius, sl::DoorTopY}}, 12, a0, a1, trimU,
              [](size_t i) { return sl::Trim.v(0.1 * static_cast<double>(i)); });
        lathe(m, ShipAxis, {{sl::BodyRadius, sl::DoorBottomY}, {sl::RecessRadius, sl::DoorBottomY}}, 12, a0, a1, trimU,
              [](size_t i) { return sl::Trim.v(0.9 + 0.1 * static_cast<double>(i)); });
        for (int side = 0; side < 2; ++side) {
            double a = side ? a1 : a0;
            V3 tangent{std::cos(a), 0, -std::sin(a)};
            V3 n = side ? -tangent : tangent;
            uint32_t q[4] = {
                m.add(ShipAxis.point(sl::RecessRadius, a, sl::DoorTopY), n, sl::Trim.u(0.0), sl::Trim.v(0.0)),
                m.add(ShipAxis.point(sl::BodyRadius, a, sl::DoorTopY), n, sl::Trim.u(0.15), sl::Trim.v(0.0)),
                m.add(ShipAxis.point(sl::BodyRadius, a, sl::DoorBottomY), n, sl::Trim.u(0.15), sl::Trim.v(1.0)),
                m.add(ShipAxis.point(sl::RecessRadius, a, sl::DoorBottomY), n, sl::Trim.u(0.0), sl::Trim.v(1.0))};
            m.face({q[0], q[1], q[2], q[3]});
        }
    }

    // Fins: a strip of quads between the root (on the hull) and the outline.
    const ProfilePoint outline[] = {{2.0, 0.95}, {2.55, 0.0}, {3.15, 0.0}, {3.05, 1.7}, {1.55, 4.1}};
    constexpr int FinSteps = 12;
    auto outlineAt = [&](double t) {  // by arc length along the outline, from the bottom of the root
        std::vector<ProfilePoint> pts{{sl::hullRadius(sl::FinRootBottomY) - 0.03, sl::FinRootBottomY}};
        pts.insert(pts.end(), std::begin(outline), std::end(outline));
        pts.push_back({sl::hullRadius(sl::FinRootTopY) - 0.03, sl::FinRootTopY});
        std::vector<double> acc{0};
        for (size_t i = 1; i < pts.size(); ++i) acc.push_back(acc.back() + std::hypot(pts[i].r - pts[i - 1].r, pts[i].h - pts[i - 1].h));
        double want = t * acc.back();
        for (size_t i = 1; i < pts.size(); ++i) {
            if (want <= acc[i] || i + 1 == pts.size()) {
                double f = (want - acc[i - 1]) / std::max(acc[i] - acc[i - 1], 1e-9);
                return ProfilePoint{pts[i - 1].r + (pts[i].r - pts[i - 1].r) * f, pts[i - 1].h + (pts[i].h - pts[i - 1].h) * f};
            }
        }
        return pts.back();
    };
    for (double deg : sl::FinAngleDeg) {
        double a = radians(deg);
        V3 radial{std::sin(a), 0, std::cos(a)}, tangent{std::cos(a), 0, -std::sin(a)};
        auto at = [&](ProfilePoint p, double side) {
            return radial * p.r + V3{0, p.h, 0} + tangent * (side * sl::FinThickness / 2);
        };
        std::vector<ProfilePoint> root, edge;
        for (int i = 0; i <= FinSteps; ++i) {
            double y = sl::FinRootBottomY + (sl::FinRootTopY - sl::FinRootBottomY) * i / FinSteps;
            root.push_back({sl::hullRadius(y) - 0.03, y});
            edge.push_back(outlineAt(static_cast<double>(i) / FinSteps));
        }
        for (double side : {-1.0, 1.0}) {
            V3 n = tangent * side;
            std::vector<uint32_t> r, e;
            for (int i = 0; i <= FinSteps; ++i) {
                r.push_back(m.add(at(root[i], side), n, sl::finU(root[i].r), sl::finV(root[i].h)));
                e.push_back(m.add(at(edge[i], side), n, sl::finU(edge[i].r), sl::finV(edge[i].h)));
            }
            for (int i = 0; i < FinSteps; ++i) m.face({r[i], r[i + 1], e[i + 1], e[i]});
        }
        // The outline's edge faces, flat-shaded per edge.
        for (int i = 0; i < FinSteps; ++i) {
            ProfilePoint p0 = edge[i], p1 = edge[i + 1];
            double dr = p1.r - p0.r, dh = p1.h - p0.h;
            if (std::hypot(dr, dh) < 1e-9) continue;
            // The outline runs counter-clockwise in (r, h) seen from +tangent... its outside is the
            // side away from the root's middle.
            V3 n = normalize(radial * dh - V3{0, dr, 0});
            ProfilePoint mid{(p0.r + p1.r) / 2, (p0.h + p1.h) / 2};
            ProfilePoint rootMid = root[FinSteps / 2];
            if ((mid.r - rootMid.r) * dh - (mid.h - rootMid.h) * dr < 0) n = -n;
            double u0 = sl::Trim.u(0.05), u1 = sl::Trim.u(0.12);
            m.face({m.add(at(p0, -1), n, u0, sl::Trim.v(0.1 * i / FinSteps)), m.add(at(p1, -1), n, u0, sl::Trim.v(0.1 * (i + 1) / FinSteps)),
                    m.add(at(p1, 1), n, u1, sl::Trim.v(0.1 * (i + 1) / FinSteps)), m.add(at(p0, 1), n, u1, sl::Trim.v(0.1 * i / FinSteps))});
        }
    }

    // Engine bell: outside flare, lip, inside (the throat, facing inwards).
    {
        std::vector<ProfilePoint> outer, inner;
        for (int i = 0; i <= 10; ++i) {
            double s = i / 10.0;
            outer.push_back({0.5 + 0.42 * std::pow(s, 1.6), sl::TailY - 1.05 * s});
        }
        for (int i = 10; i >= 0; --i) {
            double s = i / 10.0;
            inner.push_back({0.42 + 0.42 * std::pow(s, 1.6), sl::TailY - 0.05 - 1.0 * s});
        }
        auto vAlong = [](Rect r, size_t count) {
            return [r, count](size_t i) { return r.v(static_cast<double>(i) / static_cast<double>(count - 1)); };
        };
        auto uBell = [](Rect r) { return [r](double a) { return r.u(a / (2 * Pi)); }; };
        lathe(m, ShipAxis, outer, 32, 0, 2 * Pi, uBell(sl::BellOuter), vAlong(sl::BellOuter, outer.size()));
        lathe(m, ShipAxis, {outer.back(), inner.front()}, 32, 0, 2 * Pi, uBell(sl::Trim), vAlong(sl::Trim, 2));
        lathe(m, ShipAxis, inner, 32, 0, 2 * Pi, uBell(sl::BellInner), vAlong(sl::BellInner, inner.size()));
        lathe(m, ShipAxis, {inner.back(), {0.0, inner.back().h}}, 32, 0, 2 * Pi, uBell(sl::BellInner),
              [](size_t i) { return sl::BellInner.v(i ? 0.0 : 0.05); });
    }

    // Portholes: a glass disc in a raised frame, following the hull normal.
    for (const auto& w : sl::Portholes) {
        double a = radians(w.angleDeg);
        double r = sl::hullRadius(w.y);
        double dr = (sl::hullRadius(w.y + 0.01) - sl::hullRadius(w.y - 0.01)) / 0.02;
        V3 normal = normalize(V3{std::sin(a), -dr, std::cos(a)});
        V3 centre{r * std::sin(a), w.y, r * std::cos(a)};
        Frame fr = frameAround(centre, normal, {0, 1, 0});
        const double R = w.radius;
        // Frame ring: from inside the skin, up over a rounded lip, down to the glass.
        std::vector<ProfilePoint> ring{{R * 1.35, -0.06}, {R * 1.33, 0.03}, {R * 1.25, 0.07}, {R * 1.08, 0.07}, {R * 1.0, 0.035}};
        lathe(
            m, fr, ring, 24, 0, 2 * Pi, [](double ang) { return sl::Trim.u(0.2 + 0.6 * ang / (2 * Pi)); },
            [&](size_t i) { return sl::Trim.v(0.3 + 0.1 * static_cast<double>(i)); });
        uint32_t c = m.add(fr.point(0, 0, 0.045), normal, sl::Glass.u(0.5), sl::Glass.v(0.5));
        std::vector<uint32_t> rim;
        for (int s = 0; s <= 24; ++s) {
            double ang = 2 * Pi * s / 24;
            rim.push_back(m.add(fr.point(R, ang, 0.035), normal, sl::Glass.u(0.5 + 0.48 * std::sin(ang)),
                                sl::Glass.v(0.5 - 0.48 * std::cos(ang))));
        }
        for (int s = 0; s < 24; ++s) m.face({c, rim[s], rim[s + 1]});
    }
    return m;
}

// One door: the hull's skin over the opening, an inner face and its edges.
Mesh buildDoor(int firstSegment) {
    Mesh m;
    const double a0 = sl::segmentAngle(firstSegment), a1 = sl::segmentAngle(firstSegment + sl::DoorSegments);
    const double rOut = sl::BodyRadius, rIn = sl::BodyRadius - sl::DoorThickness;
    std::vector<ProfilePoint> outer, inner;
    for (int i = 0; i <= 8; ++i) {
        double y = sl::DoorTopY - (sl::DoorTopY - sl::DoorBottomY) * i / 8;
        outer.push_back({rOut, y});
        inner.insert(inner.begin(), ProfilePoint{rIn, y});
    }
    lathe(m, ShipAxis, outer, 12, a0, a1, hullUAt, [&](size_t i) { return sl::hullV(outer[i].h); });
    auto trimU = [&](double a) { return sl::Trim.u((a - a0) / (a1 - a0)); };
    // Inner face points inwards: profile runs bottom to top.
    lathe(m, ShipAxis, inner, 12, a0, a1, trimU, [&](size_t i) { return sl::Trim.v(i / 8.0); });
    lathe(m, ShipAxis, {{rOut, sl::DoorTopY}, {rIn, sl::DoorTopY}}, 12, a0, a1, trimU,
          [](size_t i) { return sl::Trim.v(0.05 * static_cast<double>(i)); });
    lathe(m, ShipAxis, {{rIn, sl::DoorBottomY}, {rOut, sl::DoorBottomY}}, 12, a0, a1, trimU,
          [](size_t i) { return sl::Trim.v(0.95 + 0.05 * static_cast<double>(i)); });
    for (int side = 0; side < 2; ++side) {
        double a = side ? a1 : a0;
        V3 tangent{std::cos(a), 0, -std::sin(a)};
        V3 n = side ? tangent : -tangent;
        m.face({m.add(ShipAxis.point(rIn, a, sl::DoorTopY), n, sl::Trim.u(0.9), sl::Trim.v(0.0)),
                m.add(ShipAxis.point(rOut, a, sl::DoorTopY), n, sl::Trim.u(1.0), sl::Trim.v(0.0)),
                m.add(ShipAxis.point(rOut, a, sl::DoorBottomY), n, sl::Trim.u(1.0), sl::Trim.v(1.0)),
                m.add(ShipAxis.point(rIn, a, sl::DoorBottomY), n, sl::Trim.u(0.9), sl::Trim.v(1.0))});
    }
    return m;
}

Mesh buildGun() {
    Mesh m;
    const Rect g = sl::Gun;
    const double z = sl::GunZ;
    // Mount: a saddle block from the hull out to the housing.
    axisBox(m, {-0.28, sl::GunBottomY + 0.2, sl::BodyRadius - 0.1}, {0.28, sl::GunBottomY + 1.5, z - 0.1},
            {g.u0, g.v(0.55), g.u1, g.v1}, 2.0);
    // Housing with a rounded top and bottom, the barrel, cooling rings and the emitter.
    Frame fr = frameAround({0, sl::GunBottomY, z}, {0, 1, 0});
    std::vector<ProfilePoint> housing{{0.0, 2.05}, {0.18, 2.02}, {0.3, 1.9}, {0.32, 1.7}, {0.32, 0.3}, {0.28, 0.08}, {0.15, 0.0}, {0.0, 0.0}};
    latheInRect(m, fr, housing, 24, {g.u0, g.v(0.3), g.u1, g.v(0.55)});
    std::vector<ProfilePoint> barrel{{0.0, sl::GunTopY - sl::GunBottomY}, {0.09, sl::GunTopY - sl::GunBottomY},
                                     {0.11, sl::GunTopY - sl::GunBottomY - 0.08}, {0.11, 1.95}};
    latheInRect(m, fr, barrel, 20, {g.u0, g.v(0.12), g.u1, g.v(0.3)});
    for (int k = 0; k < 4; ++k) {
        double h = 2.35 + 0.3 * k;
        std::vector<ProfilePoint> ring{{0.11, h + 0.08}, {0.17, h + 0.07}, {0.19, h}, {0.17, h - 0.07}, {0.11, h - 0.08}};
        latheInRect(m, fr, ring, 20, {g.u0, g.v(0.55), g.u1, g.v(0.7)});
    }
    // Emitter crown: a short flared tube whose tip glows.
    double top = sl::GunTopY - sl::GunBottomY;
    std::vector<ProfilePoint> crown{{0.0, top + 0.02}, {0.13, top + 0.02}, {0.16, top - 0.05}, {0.13, top - 0.35}, {0.11, top - 0.4}};
    latheInRect(m, fr, crown, 20, {g.u0, g.v0, g.u1, g.v(0.12)});
    return m;
}

// ---------------------------------------------------------------- launch platform

Mesh buildLaunchPlatform() {
    Mesh m;
    const Rect concrete{0.0, 0.0, 0.5, 0.5}, steel{0.5, 0.0, 1.0, 0.5}, hazard{0.0, 0.5, 0.5, 1.0}, dark{0.5, 0.5, 1.0, 1.0};
    // Deck: a 16 x 16 m slab with a 3.6 m flame opening in the middle.
    const double half = 8.0, hole = 1.8, top = 0.0, bottom = -1.0;
    axisBox(m, {-half, bottom, -half}, {half, top, -hole}, concrete, 4.0);
    axisBox(m, {-half, bottom, hole}, {half, top, half}, concrete, 4.0);
    axisBox(m, {-half, bottom, -hole}, {-hole, top, hole}, concrete, 4.0);
    axisBox(m, {hole, bottom, -hole}, {half, top, hole}, concrete, 4.0);
    // Hazard-striped curb around the opening and the deck edge.
    for (double s : {-1.0, 1.0}) {
        axisBox(m, {-hole - 0.3, top, s * hole - 0.15}, {hole + 0.3, top + 0.12, s * hole + 0.15}, hazard, 2.0);
        axisBox(m, {s * hole - 0.15, top, -hole + 0.15}, {s * hole + 0.15, top + 0.12, hole - 0.15}, hazard, 2.0);
    }
    // Pillars and a flame deflector under the opening.
    for (double x : {-6.5, 0.0, 6.5}) {
        for (double z : {-6.5, 0.0, 6.5}) {
            if (x == 0.0 && z == 0.0) continue;
            axisBox(m, {x - 0.6, -6.0, z - 0.6}, {x + 0.6, bottom, z + 0.6}, concrete, 4.0);
        }
    }
    {
        // Deflector: a wedge, ridge along X, sloping down to both sides.
        const double y0 = -5.0, y1 = -2.5, w = 2.5;
        V3 nl = normalize({0, w, -(y1 - y0)}), nr = normalize({0, w, (y1 - y0)});
        m.face({m.add({-2.2, y1, 0}, nl, 0, 0), m.add({2.2, y1, 0}, nl, 1, 0), m.add({2.2, y0, -w}, nl, 1, 1), m.add({-2.2, y0, -w}, nl, 0, 1)});
        m.face({m.add({-2.2, y1, 0}, nr, 0, 0), m.add({2.2, y1, 0}, nr, 1, 0), m.add({2.2, y0, w}, nr, 1, 1), m.add({-2.2, y0, w}, nr, 0, 1)});
        for (double x : {-2.2, 2.2}) {
            V3 n{x > 0 ? 1.0 : -1.0, 0, 0};
            m.face({m.add({x, y1, 0}, n, 0.5, 0), m.add({x, y0, w}, n, 1, 1), m.add({x, y0, -w}, n, 0, 1)});
        }
        axisBox(m, {-2.4, -6.0, -3.0}, {2.4, y0, 3.0}, dark, 4.0);
    }
    // Hold-down clamps under the three fin feet.
    for (double deg : sl::FinAngleDeg) {
        double a = radians(deg);
        V3 c{2.85 * std::sin(a), 0.25, 2.85 * std::cos(a)};
        V3 radial{std::sin(a), 0, std::cos(a)}, tangent{std::cos(a), 0, -std::sin(a)};
        box(m, c, radial * 0.5, {0, 0.25, 0}, tangent * 0.35, steel, 2.0);
        box(m, c + V3{0, 0.35, 0} + radial * 0.25, radial * 0.2, {0, 0.1, 0}, tangent * 0.3, hazard, 2.0);
    }
    // Railings along the deck edge.
    for (int side = 0; side < 4; ++side) {
        double a = side * Pi / 2;
        V3 along{std::cos(a), 0, std::sin(a)}, out{-std::sin(a), 0, std::cos(a)};
        V3 edge = out * (half - 0.2);
        for (int k = -7; k <= 7; ++k) {
            V3 base = edge + along * (k * 1.05);
            beam(m, base, base + V3{0, 1.1, 0}, 0.08, steel);
        }
        beam(m, edge + along * -7.5 + V3{0, 1.1, 0}, edge + along * 7.5 + V3{0, 1.1, 0}, 0.07, steel);
        beam(m, edge + along * -7.5 + V3{0, 0.55, 0}, edge + along * 7.5 + V3{0, 0.55, 0}, 0.05, steel);
    }
    // Service tower on the +X side, facing the right door.
    const double tx0 = 4.6, tx1 = 6.8, tz = 1.1, height = 16.0;
    for (double x : {tx0, tx1}) {
        for (double z : {-tz, tz}) beam(m, {x, 0, z}, {x, height, z}, 0.28, steel);
    }
    for (int level = 0; level <= 8; ++level) {
        double y = level * 2.0;
        if (level > 0) {
            beam(m, {tx0, y, -tz}, {tx1, y, -tz}, 0.16, steel);
            beam(m, {tx0, y, tz}, {tx1, y, tz}, 0.16, steel);
            beam(m, {tx0, y, -tz}, {tx0, y, tz}, 0.16, steel);
            beam(m, {tx1, y, -tz}, {tx1, y, tz}, 0.16, steel);
        }
        if (level < 8) {
            double y1 = y + 2.0;
            // X braces on the four faces.
            beam(m, {tx0, y, -tz}, {tx1, y1, -tz}, 0.1, steel);
            beam(m, {tx1, y, -tz}, {tx0, y1, -tz}, 0.1, steel);
            beam(m, {tx0, y, tz}, {tx1, y1, tz}, 0.1, steel);
            beam(m, {tx1, y, tz}, {tx0, y1, tz}, 0.1, steel);
            beam(m, {tx1, y, -tz}, {tx1, y1, tz}, 0.1, steel);
            beam(m, {tx1, y, tz}, {tx1, y1, -tz}, 0.1, steel);
            beam(m, {tx0, y, -tz}, {tx0, y1, tz}, 0.1, steel);
            beam(m, {tx0, y, tz}, {tx0, y1, -tz}, 0.1, steel);
        }
    }
    // Top deck, beacon mast and the two service arms (door and nose height).
    axisBox(m, {tx0 - 0.3, height, -tz - 0.3}, {tx1 + 0.3, height + 0.25, tz + 0.3}, hazard, 2.0);
    cylinder(m, {tx1 - 0.4, height + 0.25, 0}, {tx1 - 0.4, height + 3.0, 0}, 0.08, 10, steel);
    sphere(m, {tx1 - 0.4, height + 3.1, 0}, 0.18, 12, 8, hazard);
    for (double y : {5.0, 9.0}) {
        double reach = y < 6 ? sl::BodyRadius + 0.6 : sl::hullRadius(y + 0.5) + 0.7;
        axisBox(m, {reach, y - 0.15, -0.6}, {tx0, y + 0.1, 0.6}, steel, 2.0);
        for (double z : {-0.6, 0.6}) beam(m, {reach, y + 1.0, z}, {tx0, y + 1.0, z}, 0.06, hazard);
        for (double x = reach + 0.2; x < tx0; x += 0.8) {
            for (double z : {-0.6, 0.6}) beam(m, {x, y + 0.1, z}, {x, y + 1.0, z}, 0.05, steel);
        }
        beam(m, {tx0, y - 0.1, 0}, {reach + 1.0, y - 1.2, 0}, 0.12, steel);  // strut under the arm
    }
    return m;
}

// ---------------------------------------------------------------- saucer

Mesh buildUfo() {
    Mesh m;
    const Rect hull{0.0, 0.0, 1.0, 0.5}, rim{0.0, 0.5, 1.0, 0.625}, glass{0.0, 0.625, 1.0, 0.75}, lights{0.0, 0.75, 1.0, 1.0};
    // Upper hull from the dome collar out to the rim.
    std::vector<ProfilePoint> upper;
    for (int i = 0; i <= 16; ++i) {
        double s = i / 16.0;
        upper.push_back({1.9 + 3.1 * s, 0.95 * (1 - s * s) * (1 - 0.25 * s)});
    }
    latheInRect(m, Frame{}, upper, 64, hull);
    // Rim: a rounded band.
    std::vector<ProfilePoint> band;
    for (int i = 0; i <= 8; ++i) {
        double t = Pi / 2 - Pi * i / 8;
        band.push_back({5.0 + 0.18 * std::cos(t), -0.15 + 0.15 * std::sin(t)});
    }
    latheInRect(m, Frame{}, band, 64, rim);
    // Lower hull down to the drive bulge.
    std::vector<ProfilePoint> lower;
    for (int i = 0; i <= 12; ++i) {
        double s = i / 12.0;
        lower.push_back({5.0 - 3.0 * s, -0.3 - 0.6 * s * (2 - s)});
    }
    latheInRect(m, Frame{}, lower, 64, hull);
    std::vector<ProfilePoint> bulge;
    for (int i = 0; i <= 8; ++i) {
        double t = Pi / 2 * i / 8;
        bulge.push_back({2.0 * std::cos(t), -0.9 - 0.55 * std::sin(t)});
    }
    latheInRect(m, Frame{}, bulge, 64, lights);
    // Dome collar and glass dome.
    latheInRect(m, Frame{}, {{1.75, 1.15}, {1.9, 1.05}, {1.9, 0.95}}, 64, rim);
    std::vector<ProfilePoint> dome;
    for (int i = 0; i <= 16; ++i) {
        double t = Pi / 2 * i / 16;
        dome.push_back({1.75 * std::sin(t), 1.15 + 1.35 * std::cos(t)});
    }
    latheInRect(m, Frame{}, dome, 48, glass);
    // Running lights around the lower hull and an antenna on the dome.
    for (int k = 0; k < 16; ++k) {
        double a = 2 * Pi * k / 16;
        sphere(m, {4.1 * std::sin(a), -0.55, 4.1 * std::cos(a)}, 0.2, 12, 6, lights);
    }
    cylinder(m, {0, 2.45, 0}, {0, 3.2, 0}, 0.04, 8, rim);
    sphere(m, {0, 3.25, 0}, 0.1, 10, 6, lights);
    return m;
}

// ---------------------------------------------------------------- space station

Mesh buildSpaceStation() {
    Mesh m;
    const Rect hull{0.0, 0.0, 0.5, 0.5}, ringUv{0.0, 0.5, 1.0, 0.75}, panel{0.5, 0.0, 1.0, 0.5}, dark{0.0, 0.75, 1.0, 1.0};
    // Habitat ring in the XZ plane, 32 m across.
    torus(m, 16.0, 1.5, 96, 16, ringUv);
    // Spokes from the hub to the ring.
    for (int k = 0; k < 4; ++k) {
        double a = Pi / 4 + k * Pi / 2;
        V3 d{std::sin(a), 0, std::cos(a)};
        cylinder(m, d * 2.8, d * 14.6, 0.45, 12, hull, false);
        // A pod where each spoke meets the ring.
        box(m, d * 16.0 + V3{0, 1.6, 0}, d * 1.2, {0, 0.35, 0}, cross({0, 1, 0}, d) * 1.0, dark, 2.0);
    }
    // Hub: a barrel with domed ends.
    std::vector<ProfilePoint> hub;
    for (int i = 0; i <= 6; ++i) {
        double t = Pi / 2 * i / 6;
        hub.push_back({1.2 + 1.8 * std::sin(t), 2.5 + 1.0 * std::cos(t)});
    }
    for (int i = 0; i <= 6; ++i) {
        double t = Pi / 2 * i / 6;
        hub.push_back({3.0 - 1.8 * (1 - std::cos(t)), -2.5 - 1.0 * std::sin(t)});
    }
    latheInRect(m, Frame{}, hub, 48, hull);
    // Axial mast, docking modules and ports.
    cylinder(m, {0, -14, 0}, {0, 14, 0}, 0.7, 16, hull);
    for (double s : {-1.0, 1.0}) {
        std::vector<ProfilePoint> module{{0.7, 4.0}, {1.6, 4.6}, {1.7, 5.0}, {1.7, 9.0}, {1.6, 9.4}, {0.9, 9.9}, {0.9, 10.5}};
        if (s < 0) {
            for (auto& p : module) p.h = -p.h;
        }
        std::vector<ProfilePoint> ordered = module;
        if (s > 0) std::reverse(ordered.begin(), ordered.end());
        latheInRect(m, Frame{}, ordered, 32, hull);
        // Side docking ports on each module.
        for (int k = 0; k < 4; ++k) {
            double a = k * Pi / 2;
            V3 d{std::sin(a), 0, std::cos(a)};
            cylinder(m, d * 1.5 + V3{0, s * 7.0, 0}, d * 2.6 + V3{0, s * 7.0, 0}, 0.55, 16, dark);
        }
        // Solar wings on the mast ends.
        for (double side : {-1.0, 1.0}) {
            beam(m, {0, s * 12.5, 0}, {side * 13.0, s * 12.5, 0}, 0.25, dark);
            for (int p = 0; p < 3; ++p) {
                double x0 = side * (2.0 + p * 3.6), x1 = side * (5.3 + p * 3.6);
                axisBox(m, {std::min(x0, x1), s * 12.5 - 0.05, -2.2}, {std::max(x0, x1), s * 12.5 + 0.05, 2.2}, panel, 4.0);
            }
        }
    }
    // Antenna dish on top.
    std::vector<ProfilePoint> dish;
    for (int i = 0; i <= 8; ++i) {
        double r = 2.2 * i / 8;
        dish.push_back({r, 15.5 + 0.12 * r * r});
    }
    latheInRect(m, Frame{}, dish, 32, panel);
    cylinder(m, {0, 14, 0}, {0, 15.6, 0}, 0.15, 8, dark);
    return m;
}

// ---------------------------------------------------------------- output

bool writeObj(const std::string& path, const Mesh& m, const std::string& title, const std::string& notes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "# %s\n", title.c_str());
    std::fprintf(f, "# Quorvane mesh, made by tools/assets/meshgen; do not edit.\n");
    std::fprintf(f, "# Units: 1 = 1 metre. Axes: +Y up, front towards +Z, right-handed.\n");
    std::fprintf(f, "# %s\n", notes.c_str());
    std::fprintf(f, "# %zu vertices, %zu triangles. Faces wind counter-clockwise seen from outside.\n",
                 m.verts.size(), m.triangles());
    for (const auto& v : m.verts) std::fprintf(f, "v %.5f %.5f %.5f\n", v.p.x, v.p.y, v.p.z);
    // OBJ texture coordinates run up the image (the mesh program turns them
    // back), the layout's v runs down it from the first row.
    for (const auto& v : m.verts) std::fprintf(f, "vt %.5f %.5f\n", v.u, 1.0 - v.v);
    for (const auto& v : m.verts) std::fprintf(f, "vn %.5f %.5f %.5f\n", v.n.x, v.n.y, v.n.z);
    for (const auto& face : m.faces) {
        std::fputc('f', f);
        for (uint32_t i : face) std::fprintf(f, " %u/%u/%u", i + 1, i + 1, i + 1);
        std::fputc('\n', f);
    }
    return std::fclose(f) == 0;
}

// An RGBA image to colour the preview with (the ship's base colour map).
struct PreviewTexture {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    bool load(const char* path) {
        int n = 0;
        unsigned char* data = stbi_load(path, &w, &h, &n, 4);
        if (!data) return false;
        px.assign(data, data + static_cast<size_t>(w) * h * 4);
        stbi_image_free(data);
        return true;
    }
    V3 at(double u, double v) const {
        int x = std::clamp(static_cast<int>(u * w), 0, w - 1), y = std::clamp(static_cast<int>(v * h), 0, h - 1);
        const unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
        return {std::pow(p[0] / 255.0, 2.2), std::pow(p[1] / 255.0, 2.2), std::pow(p[2] / 255.0, 2.2)};
    }
};

// Shaded preview: perspective view from the front right and above, z-buffer,
// two lights, coloured by the texture when given, else by a faint checker of
// the texture coordinates. 2x supersampled.
bool writePreview(const std::string& path, const Mesh& m, const PreviewTexture* tex, V3 eyeDir) {
    constexpr int Size = 512, S = Size * 2;
    V3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
    for (const auto& v : m.verts) {
        lo = {std::min(lo.x, v.p.x), std::min(lo.y, v.p.y), std::min(lo.z, v.p.z)};
        hi = {std::max(hi.x, v.p.x), std::max(hi.y, v.p.y), std::max(hi.z, v.p.z)};
    }
    V3 centre = (lo + hi) * 0.5;
    double radius = length(hi - lo) * 0.5;
    eyeDir = normalize(eyeDir);
    V3 eye = centre + eyeDir * (radius * 2.6);
    V3 fwd = -eyeDir, right = normalize(cross(fwd, {0, 1, 0})), up = cross(right, fwd);
    const double focal = S / 2 / std::tan(radians(22));
    std::vector<float> depth(static_cast<size_t>(S) * S, 1e30f);
    std::vector<float> rgb(static_cast<size_t>(S) * S * 3);
    for (int y = 0; y < S; ++y) {
        for (int x = 0; x < S; ++x) {
            float g = 0.12f + 0.1f * static_cast<float>(y) / S;
            rgb[(static_cast<size_t>(y) * S + x) * 3 + 0] = g;
            rgb[(static_cast<size_t>(y) * S + x) * 3 + 1] = g;
            rgb[(static_cast<size_t>(y) * S + x) * 3 + 2] = g * 1.3f;
        }
    }
    struct P {
        double x, y, z;
    };
    auto project = [&](V3 p) {
        V3 d = p - eye;
        double z = dot(d, fwd);
        return P{S / 2 + focal * dot(d, right) / z, S / 2 - focal * dot(d, up) / z, z};
    };
    const V3 key = normalize({0.5, 0.8, 0.6}), fill = normalize({-0.7, 0.2, -0.3});
    for (const auto& face : m.faces) {
        for (size_t k = 1; k + 1 < face.size(); ++k) {
            const Vertex* tv[3] = {&m.verts[face[0]], &m.verts[face[k]], &m.verts[face[k + 1]]};
            P p[3];
            for (int i = 0; i < 3; ++i) p[i] = project(tv[i]->p);
            double area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
            if (area >= 0) continue;  // back face (screen y points down)
            int x0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].x, p[1].x, p[2].x}))));
            int x1 = std::min(S - 1, static_cast<int>(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))));
            int y0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].y, p[1].y, p[2].y}))));
            int y1 = std::min(S - 1, static_cast<int>(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))));
            for (int y = y0; y <= y1; ++y) {
                for (int x = x0; x <= x1; ++x) {
                    double px = x + 0.5, py = y + 0.5;
                    double w0 = ((p[1].x - px) * (p[2].y - py) - (p[2].x - px) * (p[1].y - py)) / area;
                    double w1 = ((p[2].x - px) * (p[0].y - py) - (p[0].x - px) * (p[2].y - py)) / area;
                    double w2 = 1 - w0 - w1;
                    if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                    double z = w0 * p[0].z + w1 * p[1].z + w2 * p[2].z;
                    size_t idx = static_cast<size_t>(y) * S + x;
                    if (z >= depth[idx]) continue;
                    depth[idx] = static_cast<float>(z);
                    V3 n = normalize(tv[0]->n * w0 + tv[1]->n * w1 + tv[2]->n * w2);
                    double u = w0 * tv[0]->u + w1 * tv[1]->u + w2 * tv[2]->u;
                    double v = w0 * tv[0]->v + w1 * tv[1]->v + w2 * tv[2]->v;
                    bool check = (static_cast<int>(std::floor(u * 32)) + static_cast<int>(std::floor(v * 32))) & 1;
                    double light = 0.15 + 0.75 * std::max(0.0, dot(n, key)) + 0.25 * std::max(0.0, dot(n, fill));
                    V3 h = normalize(key + eyeDir);
                    double spec = 0.35 * std::pow(std::max(0.0, dot(n, h)), 40);
                    V3 base = check ? V3{0.78, 0.74, 0.67} : V3{0.68, 0.65, 0.59};
                    if (tex) base = tex->at(u, v);
                    rgb[idx * 3 + 0] = static_cast<float>(base.x * light + spec);
                    rgb[idx * 3 + 1] = static_cast<float>(base.y * light + spec);
                    rgb[idx * 3 + 2] = static_cast<float>(base.z * light + spec);
                }
            }
        }
    }
    std::vector<unsigned char> out(static_cast<size_t>(Size) * Size * 3);
    for (int y = 0; y < Size; ++y) {
        for (int x = 0; x < Size; ++x) {
            for (int c = 0; c < 3; ++c) {
                float sum = 0;
                for (int j = 0; j < 2; ++j) {
                    for (int i = 0; i < 2; ++i) sum += rgb[((static_cast<size_t>(y) * 2 + j) * S + x * 2 + i) * 3 + c];
                }
                float lin = std::clamp(sum / 4, 0.0f, 1.0f);
                out[(static_cast<size_t>(y) * Size + x) * 3 + c] = static_cast<unsigned char>(std::lround(std::pow(lin, 1 / 2.2) * 255));
            }
        }
    }
    return stbi_write_png(path.c_str(), Size, Size, 3, out.data(), Size * 3) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!(argc == 2 || (argc >= 4 && std::string(argv[2]) == "--preview") ||
          (argc == 6 && std::string(argv[4]) == "--texture"))) {
        std::fprintf(stderr, "usage: meshgen OUTDIR [--preview DIR [--texture SHIP_BASE.png]]\n");
        return 2;
    }
    const std::string outDir = argv[1];
    const std::string previewDir = argc >= 4 ? argv[3] : "";
    PreviewTexture shipTexture;
    if (argc == 6 && !shipTexture.load(argv[5])) {
        std::fprintf(stderr, "meshgen: cannot read %s\n", argv[5]);
        return 1;
    }

    const Mesh hull = buildHull();
    const Mesh doorL = buildDoor(sl::LeftDoorFirstSegment);
    const Mesh doorR = buildDoor(sl::RightDoorFirstSegment);
    const Mesh gun = buildGun();
    Mesh ship = hull;
    ship.append(doorL);
    ship.append(doorR);
    ship.append(gun);

    const std::string shipNote =
        "Rocket ship layout: stands on y = 0, axis = Y, nose at y = 12.6, left door on -X, right door on +X, gun at +Z; "
        "texture: the shared rocketship_* maps.";
    struct Out {
        const char* name;
        const Mesh* mesh;
        std::string title, notes;
    };
    const Mesh platform = buildLaunchPlatform();
    const Mesh ufo = buildUfo();
    const Mesh station = buildSpaceStation();
    const Out outs[] = {
        {"rocketship13", &ship, "Rocket ship, complete: hull, fins, windows, engine bell, both doors closed, laser gun.", shipNote},
        {"rocketship_nodoorsorgun", &hull, "Rocket ship hull without doors and gun (open door recesses on -X and +X).", shipNote},
        {"rocketship_lasergun", &gun, "Laser gun, in place on the ship (front, +Z); barrel along +Y, tip at y = 9.4.", shipNote},
        {"rocketship_doorL", &doorL, "Left door (-X side), in place; hinge along its front edge (angle 292.5 deg, x < 0).", shipNote},
        {"rocketship_doorR", &doorR, "Right door (+X side), in place; hinge along its front edge (angle 67.5 deg, x > 0).", shipNote},
        {"launchplatform", &platform, "Launch platform with service tower (tower on +X, arms at y = 5 and 9).",
         "Deck top at y = 0 centred on the origin (16 m square, flame opening in the middle); the ship stands on it unmoved."},
        {"ufo1", &ufo, "Flying saucer with glass dome and running lights.",
         "Centred on the origin, rim in the plane y = 0, 10 m across, dome on top."},
        {"spacestation2", &station, "Space station: habitat ring, spokes, hub, mast, docking modules, solar wings.",
         "Centred on the origin, ring in the XZ plane (32 m across), mast along Y (about 34 m)."},
    };
    for (const auto& o : outs) {
        std::string path = outDir + "/" + o.name + ".obj";
        if (!writeObj(path, *o.mesh, o.title, o.notes)) {
            std::fprintf(stderr, "meshgen: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("meshgen: %-24s %6zu vertices %6zu triangles\n", o.name, o.mesh->verts.size(), o.mesh->triangles());
        if (!previewDir.empty()) {
            const bool shipPart = std::string(o.name).rfind("rocketship", 0) == 0;
            const PreviewTexture* tex = shipPart && !shipTexture.px.empty() ? &shipTexture : nullptr;
            const std::string base = previewDir + "/" + o.name;
            bool ok = writePreview(base + ".png", *o.mesh, tex, {0.75, 0.45, 1.0});
            if (shipPart) ok = ok && writePreview(base + "_back.png", *o.mesh, tex, {-0.9, 0.3, -0.8});
            if (!ok) {
                std::fprintf(stderr, "meshgen: cannot write the preview of %s\n", o.name);
                return 1;
            }
        }
    }
    return 0;
}
