// Depth of field, first pass: a hexagonal aperture made of three line
// gathers; this pass gathers up and down-left, writes the first and the sum.
#include "common/interface.glsl"
float saturate(float x) { return clamp(x, 0.0, 1.0); }
#include "post/dof_common.glsl"
in vec2 uv;
layout(binding = 0, location = 940) uniform sampler2D scene;
layout(location = 0) out vec4 outUp;
layout(location = 1) out vec4 outBoth;

vec4 prepared(vec2 p) {
    vec4 s = textureLod(scene, p, 0.0);
    return vec4(s.rgb, blurRadius(s.a));
}

void main() {
    // The picture maps one to one: the pixel's own texel.
    vec4 centre = texelFetch(scene, ivec2(gl_FragCoord.xy), 0);
    float r = blurRadius(centre.a);
    // A pixel in focus keeps its colour. The rasteriser runs every pixel
    // through both sides of an if, but leaves a loop as soon as no pixel
    // has iterations left: the early out is a loop of no iterations, its
    // test at the end (prelude.glsl).
    bool gather = !(aperture <= 0.0 || r < 0.5);
    const vec2 up = vec2(0.0, 1.0);
    const vec2 downLeft = vec2(-0.8660254, -0.5);
    vec4 a = vec4(0.0), b = vec4(0.0);
    float wa = 0.0, wb = 0.0;
    int count = gatherTaps(r);
    int taps = gather ? count : 0;
    int i = 0;
    do {
        if (i < taps) {
            float t = (float(i) + 0.5) / float(count);
            vec4 sa = prepared(uv + up * resolution * r * t);
            vec4 sb = prepared(uv + downLeft * resolution * r * t);
            float w1 = saturate((sa.a - r * t + 1.0) * 0.5) * (sa.a >= r * rejection ? 1.0 : saturate(sa.a / r));
            float w2 = saturate((sb.a - r * t + 1.0) * 0.5) * (sb.a >= r * rejection ? 1.0 : saturate(sb.a / r));
            a += vec4(sa.rgb, 1.0) * w1;
            b += vec4(sb.rgb, 1.0) * w2;
            wa += w1;
            wb += w2;
        }
    } while (++i < taps);
    vec3 ca = wa > 0.0 ? a.rgb / wa : centre.rgb;
    vec3 cb = wb > 0.0 ? b.rgb / wb : centre.rgb;
    outUp = vec4(ca, r);
    outBoth = vec4(gather ? ca + cb : centre.rgb, r);
}
