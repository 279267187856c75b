// Depth of field shared by both passes: the blur radius (in target pixels)
// of a sample from its distance in alpha.
layout(location = 9) uniform float focusDistance = 6.0;
layout(location = 10) uniform float aperture;
layout(location = 11) uniform float maxRadius = 10.0;
layout(location = 12) uniform float rejection = 1.0;

float blurRadius(float distance) {
    float d = max(distance, 1e-3);
    float r = aperture * abs(d - focusDistance) / d * 12.0;
    return min(r, maxRadius) * (1.0 / resolution.y) / 720.0;
}

// Taps along each line of the gather: up to eight, no closer together than
// a pixel. A small radius takes fewer (a line under a pixel long one, at
// its middle), and the loop runs as many times as the pixel of its block
// with the widest blur needs.
const int MaxGatherTaps = 8;
int gatherTaps(float radius) { return clamp(int(ceil(radius)), 1, MaxGatherTaps); }
