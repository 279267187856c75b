#include "common/interface.glsl"
#include "common/prelude.glsl"
// Radial lens distortion with chromatic dispersion: 12 spectral samples.
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D source;
layout(location = 0) uniform float time;
layout(location = 1) uniform float strength;
layout(location = 0) out vec4 fragColour;
void main() {
    // The feedback output maps one to one: the pixel's own texel. Its taps
    // are read at level 0, given explicitly (it has no mip chain).
    vec4 base = texelFetch(source, ivec2(gl_FragCoord.xy), 0);
    vec2 d = uv - 0.5;
    d.x *= resolution.y / resolution.x;
    float r2 = dot(d, d);
    vec3 sum = vec3(0.0), weight = vec3(0.0);
    // Twelve spectral samples, read in pairs: one bilinear tap between the
    // two samples of a pair, at their weights' balance, weighed by both.
    // The spectrum's ends lie a small part of the picture apart (at the
    // corners, at the strongest the show sets, 0.5 % of the width: a soft
    // coloured edge rather than a rainbow of separate copies), so
    // neighbours lie within a pixel of each other up to 1920 columns. A loop of constant
    // length: the compiler unrolls it, and each pair's spectral weight and
    // place become constants. At strength 0 the picture passes through
    // unchanged; the taps cost the same then (both sides of the choice run,
    // see prelude.glsl), and no part of the show sets it to 0.
    for (int i = 0; i < 12; i += 2) {
        float ta = (float(i) + 0.5) / 12.0, tb = (float(i) + 1.5) / 12.0;
        vec3 wa = hueRamp(ta * 0.8, 1.0, 1.0), wb = hueRamp(tb * 0.8, 1.0, 1.0);
        float t = mix(ta, tb, luminance(wb) / (luminance(wa) + luminance(wb)));
        float k = 1.0 + strength * (t - 0.5) * 0.02 * (1.0 + 4.0 * r2);
        vec2 p = 0.5 + (uv - 0.5) * k;
        sum += textureLod(source, p, 0.0).rgb * (wa + wb);
        weight += wa + wb;
    }
    fragColour = strength == 0.0 ? base : vec4(sum / weight, base.a);
}
