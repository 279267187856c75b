// A three-component float vector and the two operations the host side needs
// on it (camera bases, sun directions).
#pragma once

struct Vec3 {
    float x, y, z;
};

Vec3 cross(Vec3 a, Vec3 b);
Vec3 normalize(Vec3 v);
