#include "common/prelude.glsl"
// Blur along the radius that grows towards the picture border: the mean of
// eight samples spread evenly from the pixel outwards.
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D source;
layout(location = 3) uniform float strength;
layout(location = 0) out vec4 fragColour;
void main() {
    // One to one with the source: the pixel's own texel, and the taps at
    // level 0, given explicitly.
    vec4 base = texelFetch(source, ivec2(gl_FragCoord.xy), 0);
    // At strength 0 the input passes through; the taps are a loop of no
    // iterations then, its test at the end (the rasteriser runs both sides
    // of an if, prelude.glsl).
    bool pass = strength == 0.0;
    vec2 d = uv - 0.5;
    float amount = strength * 0.08 * dot(d, d) * 4.0;
    // The samples go in pairs, each read with one bilinear tap halfway
    // between its two: neighbours are a fraction of a pixel apart (a pixel
    // and a half at the corners at the strongest the show sets).
    vec3 sum = vec3(0.0);
    int taps = pass ? 0 : 4;
    int i = 0;
    do {
        if (i < taps) sum += textureLod(source, uv - d * amount * (float(2 * i) + 0.5) / 7.0, 0.0).rgb;
    } while (++i < taps);
    fragColour = pass ? base : vec4(sum / 4.0, base.a);
}
