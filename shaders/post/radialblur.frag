#include "common/prelude.glsl"
// Blur along the radius that grows towards the picture border.
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D source;
layout(location = 3) uniform float strength;
layout(location = 0) out vec4 fragColour;
void main() {
    // One to one with the source: level 0, given explicitly.
    vec4 base = textureLod(source, uv, 0.0);
    // At strength 0 the input passes through; the taps are a loop of no
    // iterations then, its test at the end (the rasteriser runs both sides
    // of an if, prelude.glsl).
    bool pass = strength == 0.0;
    vec2 d = uv - 0.5;
    float amount = strength * 0.08 * dot(d, d) * 4.0;
    vec3 sum = base.rgb;
    int taps = pass ? 0 : 7;
    int i = 1;
    do {
        if (i <= taps) sum += textureLod(source, uv - d * amount * float(i) / 7.0, 0.0).rgb;
    } while (++i <= taps);
    fragColour = pass ? base : vec4(sum / 8.0, base.a);
}
