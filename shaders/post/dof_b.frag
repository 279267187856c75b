// Depth of field, second pass: the third direction, gathered from both
// first-pass outputs, then the particle layer on top.
#include "common/interface.glsl"
float saturate(float x) { return clamp(x, 0.0, 1.0); }
#include "post/dof_common.glsl"
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D upPass;
layout(binding = 1, location = 941) uniform sampler2D bothPass;
layout(binding = 2, location = 942) uniform sampler2D particles;
layout(location = 0) out vec4 fragColour;
void main() {
    // All inputs are full size and map one to one: the pixel's own texels,
    // and the taps at level 0 with an explicit level (the first-pass outputs
    // have no mip chain), which spares the derivation of a level per fetch.
    ivec2 texel = ivec2(gl_FragCoord.xy);
    vec4 centreUp = texelFetch(upPass, texel, 0);
    vec4 centreBoth = texelFetch(bothPass, texel, 0);
    float r = centreUp.a;
    // In focus: the first pass's colour. The early out is a loop of no
    // iterations, its test at the end (the rasteriser runs both sides of an
    // if, prelude.glsl).
    bool gather = !(aperture <= 0.0 || r < 0.5);
    const vec2 downLeft = vec2(-0.8660254, -0.5);
    const vec2 downRight = vec2(0.8660254, -0.5);
    vec3 a = vec3(0.0), b = vec3(0.0);
    float wa = 0.0, wb = 0.0;
    int count = gatherTaps(r);
    int taps = gather ? count : 0;
    int i = 0;
    do {
        if (i < taps) {
            float t = (float(i) + 0.5) / float(count);
            vec4 sa = textureLod(upPass, uv + downLeft * resolution * r * t, 0.0);
            vec4 sb = textureLod(bothPass, uv + downRight * resolution * r * t, 0.0);
            float w1 = saturate((sa.a - r * t + 1.0) * 0.5);
            float w2 = saturate((sb.a - r * t + 1.0) * 0.5);
            a += sa.rgb * w1;
            b += sb.rgb * w2;
            wa += w1;
            wb += w2;
        }
    } while (++i < taps);
    vec3 ca = wa > 0.0 ? a / wa : centreUp.rgb;
    vec3 cb = wb > 0.0 ? b / wb : centreBoth.rgb;
    vec3 c = gather ? (ca + cb) / 3.0 : centreUp.rgb;
    vec4 p = texelFetch(particles, texel, 0);
    fragColour = vec4(c + p.rgb, 1.0);
}
