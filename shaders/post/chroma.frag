#include "common/prelude.glsl"
// Radial lens distortion with chromatic dispersion: 12 spectral taps.
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D source;
layout(location = 0) uniform float time;
layout(location = 1) uniform float strength;
layout(location = 1000) uniform vec2 resolution;
layout(location = 0) out vec4 fragColour;
void main() {
    // The feedback output has no mip chain: level 0, given explicitly.
    vec4 base = textureLod(source, uv, 0.0);
    if (strength == 0.0) {
        fragColour = base;
        return;
    }
    vec2 d = uv - 0.5;
    d.x *= resolution.y / resolution.x;
    float r2 = dot(d, d);
    vec3 sum = vec3(0.0), weight = vec3(0.0);
    // The tap count rather than the branch above is what lets a frame at
    // strength 0 skip the taps: the rasteriser runs both sides of an if, but
    // leaves a loop as soon as no pixel has iterations left. The test at the
    // end saves the pass that finds none left (prelude.glsl).
    int taps = strength == 0.0 ? 0 : 12;
    int i = 0;
    do {
        if (i < taps) {
            float t = (float(i) + 0.5) / 12.0;
            vec3 w = hueRamp(t * 0.8, 1.0, 1.0);
            float k = 1.0 + strength * (t - 0.5) * 0.12 * (1.0 + 4.0 * r2);
            vec2 p = 0.5 + (uv - 0.5) * k;
            sum += textureLod(source, p, 0.0).rgb * w;
            weight += w;
        }
    } while (++i < taps);
    fragColour = vec4(sum / weight, base.a);
}
