// Shared definitions of most programs: constants, small helpers, noise,
// domain repetition and distance-field combinators.
//
// Branches and loops, as the software rasteriser pays for them: it runs
// every pixel through both sides of an if, uniform conditions included, so
// an optional part costs its full price while off (only a program build
// without it saves that). A loop runs until no pixel has iterations left,
// and its body once more than that when the test comes first: the pass
// that finds every pixel done is a whole body with every pixel masked. A
// loop of n iterations written with its test at the end (do-while) costs n
// bodies; one that may have none keeps an if on its body and costs one body
// then, as a for loop would.
const float TAU = 6.28318530718;
const float PI = 3.14159265;
const float FAR = 99999999.0;

vec2 rotate2(vec2 p, float a) {
    float c = cos(a), s = sin(a);
    return vec2(c * p.x - s * p.y, s * p.x + c * p.y);
}
vec2 rotate45(vec2 p) { return vec2(p.x - p.y, p.x + p.y) * 0.70710678; }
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

layout(location = 999) uniform vec4 cx = vec4(0.0);

// Value noise on the integer lattice.
float cellHash(vec3 c) { return fract(sin(dot(c, vec3(1.0, 57.0, 21.0))) * 43758.5453); }
float valueNoise(vec3 p) {
    vec3 c = floor(p);
    vec3 f = p - c;
    f = (1.0 - cos(f * PI)) * 0.5;
    float a = mix(cellHash(c), cellHash(c + vec3(1, 0, 0)), f.x);
    float b = mix(cellHash(c + vec3(0, 1, 0)), cellHash(c + vec3(1, 1, 0)), f.x);
    float e = mix(cellHash(c + vec3(0, 0, 1)), cellHash(c + vec3(1, 0, 1)), f.x);
    float g = mix(cellHash(c + vec3(0, 1, 1)), cellHash(c + vec3(1, 1, 1)), f.x);
    return mix(mix(a, b, f.y), mix(e, g, f.y), f.z);
}
float valueNoise3(vec3 p) {
    float n = valueNoise(p) * 0.5333;
    p.xy = rotate2(p.xy, 0.7) * 2.03;
    n += valueNoise(p) * 0.2667;
    p.yz = rotate2(p.yz, 1.3) * 2.01;
    n += valueNoise(p) * 0.1333;
    return n / 0.9333;
}

int intHash(int n) {
    n = (n << 13) ^ n;
    return (n * (n * n * 15731 + 789221) + 1376312589) & 0x7fffffff;
}
vec3 cellNoise3(ivec3 c) {
    int h = intHash(c.x + 57 * c.y + 113 * c.z);
    return vec3(h & 1023, (h >> 10) & 1023, (h >> 20) & 1023) / 1023.0;
}

// Domain repetition.
float repeatAxis(inout float p, float period) {
    float cell = floor(p / period + 0.5);
    p -= cell * period;
    return cell;
}
float repeatPolar(inout vec2 p, float n) {
    float sector = TAU / n;
    float a = atan(p.y, p.x) + sector * 0.5;
    float cell = floor(a / sector);
    a = mod(a, sector) - sector * 0.5;
    p = vec2(cos(a), sin(a)) * length(p);
    return cell;
}
float mirrorAxis(inout float p, float d) {
    float s = p < 0.0 ? -1.0 : 1.0;
    p = abs(p) - d;
    return s;
}

// Distance-field combinators.
float unionRound(float a, float b, float r) {
    vec2 u = max(vec2(r - a, r - b), 0.0);
    return max(r, min(a, b)) - length(u);
}
float intersectionRound(float a, float b, float r) {
    vec2 u = max(vec2(r + a, r + b), 0.0);
    return min(-r, max(a, b)) + length(u);
}
float intersectionChamfer(float a, float b, float r) { return max(max(a, b), (a + r + b) * 0.70710678); }
float unionStairs(float a, float b, float r, float n) {
    float s = r / n;
    float u = b - r;
    return min(min(a, b), 0.5 * (u + a + abs(mod(u - a + s, 2.0 * s) - s)));
}
float capsuleDistance(vec3 p, float r, float h) {
    p.y -= clamp(p.y, -h, h);
    return length(p) - r;
}
