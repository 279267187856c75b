// Constants and small helpers: numbers, scalar and colour functions.
//
// Conventions of the library (constants.glsl, noise.glsl, domain.glsl,
// combinators.glsl): pure functions of their arguments, no uniforms, no
// inputs or outputs of a stage; names say what a function gives (a
// distance, a colour, a cell), lowerCamelCase, constants UpperCamelCase or
// as mathematics spells them (TAU, PI). Colours are linear RGB; hues and
// ramps take 0..1.
const float TAU = 6.28318530718;
const float PI = 3.14159265;
const float FAR = 99999999.0;

vec3 hueRamp(float h, float s, float v) {
    vec3 k = clamp(abs(fract(h + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0) - 1.0, 0.0, 1.0);
    return v * mix(vec3(1.0), k, s);
}

// Halton points in bases 2 and 3, mapped to -1..1.
const vec2 halton[64] = vec2[64](
    vec2(0.0000, -0.3333),
    vec2(-0.5000, 0.3333),
    vec2(0.5000, -0.7778),
    vec2(-0.7500, -0.1111),
    vec2(0.2500, 0.5556),
    vec2(-0.2500, -0.5556),
    vec2(0.7500, 0.1111),
    vec2(-0.8750, 0.7778),
    vec2(0.1250, -0.9259),
    vec2(-0.3750, -0.2593),
    vec2(0.6250, 0.4074),
    vec2(-0.6250, -0.7037),
    vec2(0.3750, -0.0370),
    vec2(-0.1250, 0.6296),
    vec2(0.8750, -0.4815),
    vec2(-0.9375, 0.1852),
    vec2(0.0625, 0.8519),
    vec2(-0.4375, -0.8519),
    vec2(0.5625, -0.1852),
    vec2(-0.6875, 0.4815),
    vec2(0.3125, -0.6296),
    vec2(-0.1875, 0.0370),
    vec2(0.8125, 0.7037),
    vec2(-0.8125, -0.4074),
    vec2(0.1875, 0.2593),
    vec2(-0.3125, 0.9259),
    vec2(0.6875, -0.9753),
    vec2(-0.5625, -0.3086),
    vec2(0.4375, 0.3580),
    vec2(-0.0625, -0.7531),
    vec2(0.9375, -0.0864),
    vec2(-0.9688, 0.5802),
    vec2(0.0312, -0.5309),
    vec2(-0.4688, 0.1358),
    vec2(0.5312, 0.8025),
    vec2(-0.7188, -0.9012),
    vec2(0.2812, -0.2346),
    vec2(-0.2188, 0.4321),
    vec2(0.7812, -0.6790),
    vec2(-0.8438, -0.0123),
    vec2(0.1562, 0.6543),
    vec2(-0.3438, -0.4568),
    vec2(0.6562, 0.2099),
    vec2(-0.5938, 0.8765),
    vec2(0.4062, -0.8272),
    vec2(-0.0938, -0.1605),
    vec2(0.9062, 0.5062),
    vec2(-0.9062, -0.6049),
    vec2(0.0938, 0.0617),
    vec2(-0.4062, 0.7284),
    vec2(0.5938, -0.3827),
    vec2(-0.6562, 0.2840),
    vec2(0.3438, 0.9506),
    vec2(-0.1562, -0.9506),
    vec2(0.8438, -0.2840),
    vec2(-0.7812, 0.3827),
    vec2(0.2188, -0.7284),
    vec2(-0.2812, -0.0617),
    vec2(0.7188, 0.6049),
    vec2(-0.5312, -0.5062),
    vec2(0.4688, 0.1605),
    vec2(-0.0312, 0.8272),
    vec2(0.9688, -0.8765),
    vec2(-0.9844, -0.2099)
);


float saturate(float x) { return clamp(x, 0.0, 1.0); }
vec3 saturate(vec3 x) { return clamp(x, 0.0, 1.0); }
float maxComponent(vec3 v) { return max(v.x, max(v.y, v.z)); }
float maxComponent(vec2 v) { return max(v.x, v.y); }
float luminance(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }
vec3 heatRamp(float t) {
    t = saturate(t);
    return saturate(vec3(1.5 - abs(4.0 * t - 3.0), 1.5 - abs(4.0 * t - 2.0), 1.5 - abs(4.0 * t - 1.0)));
}

float lumaWeight(vec3 c) { return 1.0 / (1.0 + luminance(c)); }
float square(float x) { return x * x; }
float linstep(float a, float b, float x) { return saturate((x - a) / (b - a)); }
vec3 rgbToHsv(vec3 c) {
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}
vec3 hsvToRgb(vec3 c) {
    return c.z * mix(vec3(1.0), saturate(abs(fract(c.x + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0) - 1.0), c.y);
}
bool isNanOrInf(float x) { return isnan(x) || isinf(x); }
