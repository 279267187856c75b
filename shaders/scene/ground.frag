#include "common/interface.glsl"
#include "common/prelude.glsl"
// Scene: a launch site. A concrete pad with tile joints, a painted target,
// a hazard ring and landing lights in the accent colour; dusty ground
// around it and a ring of distant hills under the sky. At lift-off the
// engine's fire burns below the point light, and a shot leaves it along cx;
// high above, decks of cloud (morph).
// Two cheaper fields (sceneFieldHolds): out to where the hills begin the
// field needs no noise, and away from the landing lights' ring no lights.
#define SCENE_CHEAPER_FIELDS 2
// The sky's clouds and the ground's grain share one noise (scenePrepare).
#define SCENE_PREPARE
#include "scene/trace.glsl"

const int Pad = 0;
const int Dirt = 1;
const int Lamp = 2;
const float PadRadius = 24.0;
// The hills rise from this distance to the centre outwards.
const float HillsStart = 110.0;

float hash2(vec2 c) { return fract(sin(dot(c, vec2(12.9898, 78.233))) * 43758.5453); }
float valueNoise2(vec2 p) {
    vec2 c = floor(p), f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash2(c), hash2(c + vec2(1, 0)), f.x), mix(hash2(c + vec2(0, 1)), hash2(c + vec2(1, 1)), f.x), f.y);
}
// Four octaves of value noise, and their slope from the same lattice
// corners (each octave's slope turned back through the octaves' rotations
// and scaled by their growth). An octave whose cells shrink below a pixel,
// which spans `span` of p, gives way to its mean.
float fbm2(vec2 p, float span, out vec2 slope) {
    const float c = cos(0.6), s = sin(0.6);
    float n = 0.0, a = 0.5;
    mat2 back = mat2(1.0);  // d(octave's p) / d(first p), transposed
    slope = vec2(0.0);
    for (int i = 0; i < 4; ++i) {
        vec2 cell = floor(p), f = fract(p);
        vec2 u = f * f * (3.0 - 2.0 * f), du = 6.0 * f * (1.0 - f);
        float h00 = hash2(cell), h10 = hash2(cell + vec2(1, 0)), h01 = hash2(cell + vec2(0, 1)),
              h11 = hash2(cell + vec2(1, 1));
        float kept = detailKept(1.0, span);
        n += a * mix(0.5, mix(mix(h00, h10, u.x), mix(h01, h11, u.x), u.y), kept);
        float k = h00 - h10 - h01 + h11;
        slope += a * kept * (back * (du * vec2(h10 - h00 + k * u.y, h01 - h00 + k * u.x)));
        p = rotate2(p, 0.6) * 2.03;
        span *= 2.03;
        back = back * mat2(c, -s, s, c) * 2.03;
        a *= 0.5;
    }
    return n;
}
// The value alone: the compiler drops the slope's work.
float fbm2(vec2 p, float span) {
    vec2 slope;
    return fbm2(p, span, slope);
}

float hills(vec2 xz) {
    float r = length(xz);
    float ramp = smoothstep(HillsStart, 320.0, r);
    if (ramp <= 0.0) return 0.0;
    float n = valueNoise2(xz * 0.006 + variation) * 0.65 + valueNoise2(xz * 0.017) * 0.35;
    return ramp * (10.0 + 55.0 * n * n) * max(shapeScale, 0.1);
}

// The landing lights: small domes on a ring.
const float LightRing = PadRadius - 1.2;
const float LightRadius = 0.22;

// The field over ground of the given height, with or without the lights.
float fieldOver(vec3 p, float height, bool lights, out int material) {
    float y = p.y - groundHeight;
    material = length(p.xz) < PadRadius ? Pad : Dirt;
    float d = y - height;
    if (lights) {
        vec2 q = p.xz;
        repeatPolar(q, 24.0);
        float lamp = length(vec3(q.x - LightRing, y, q.y)) - LightRadius;
        if (lamp < d) {
            d = lamp;
            material = Lamp;
        }
    }
    return d * 0.8;
}

float sceneDistance(vec3 p, out int material) { return fieldOver(p, hills(p.xz), true, material); }

// Field 1: inside the hills' start the ground is flat and the field the
// same without them (a margin keeps rounding out of it).
// Field 0: no light is nearer than the ground where the distance to their
// ring's circle, less their radius and a margin (0.23 in all), is at least
// the height y: sqrt(dr^2 + y^2) - 0.23 >= y, which is dr^2 >= 0.46 y +
// 0.0529 (below y = -0.23 both hold).
bool sceneFieldHolds(int field, vec3 p) {
    bool plain = dot(p.xz, p.xz) < square(HillsStart - 1.0);
    if (field == 1) return plain;
    float dr = length(p.xz) - LightRing;
    return plain && dr * dr >= 0.46 * (p.y - groundHeight) + 0.0529;
}
float sceneFieldDistance(int field, vec3 p, out int material) { return fieldOver(p, 0.0, field == 1, material); }

// The pad and the plain around it are flat out to where the hills begin
// (110 from the centre): within Flat of the centre nothing rises above the
// landing lights (0.22).
const float Flat = 105.0;

// Distance along a ray from o (on the plane, inside the plain's circle)
// heading v (the ray's direction on the plane) to where it leaves the
// circle; far beyond any march for a vertical ray.
float plainExit(vec2 o, vec2 v) {
    float a = dot(v, v), b = dot(o, v), c = dot(o, o) - Flat * Flat;
    return a > 1e-8 ? (sqrt(b * b - a * c) - b) / a : 1e9;
}

bool insidePlain(vec2 o) { return dot(o, o) < Flat * Flat; }

// A ray from above the lights' height (with a margin) and within the plain
// meets nothing before it comes down to that height, or leaves the circle:
// its march begins at the nearer of the two.
float sceneStart(vec3 ro, vec3 d) {
    const float Above = 0.3;
    float h = ro.y - groundHeight;
    if (h <= Above || !insidePlain(ro.xz)) return 0.0;
    float t = plainExit(ro.xz, d.xz);
    if (d.y < 0.0) t = min(t, (h - Above) / -d.y);
    return t;
}

// A shadow ray over the plain, once 1 above it and climbing, passes
// nothing until it leaves the plain: the landing lights' domes are 0.22
// high, so nothing is nearer to it than 0.78 of its height (times the
// field's 0.8), and while k times its climb per unit of length is at least
// 1.7 no point on the way would dim it (the penumbra term k h / t stays
// above 1). It may go on to where it leaves the plain's circle.
float sceneShadowSkip(vec3 p, vec3 l, float k) {
    if (p.y - groundHeight < 1.0 || k * l.y < 1.7 || !insidePlain(p.xz)) return 0.0;
    return plainExit(p.xz, l.xz);
}

bool sceneEscaped(vec3 p, vec3 d) { return d.y > 0.0 && p.y > groundHeight + 80.0 * max(shapeScale, 0.1); }

// The one noise a pixel needs: the clouds' where it sees the sky, else the
// grain of the ground at p.
float sharedNoise = 0.0;
vec2 sharedSlope = vec2(0.0);
void scenePrepare(vec3 d, vec3 p, int material) {
    vec2 at = material < 0 ? d.xz / (d.y + 0.08) * 1.5 + time * 0.01 * speed : p.xz * 3.0;
    // Every pixel of a block gets here: the noise's domain per pixel.
    vec2 span = fwidth(at);
    sharedNoise = fbm2(at, max(span.x, span.y), sharedSlope);
}

vec3 sceneSky(vec3 d) {
    vec3 c = atmosphere(d, true);
    // A thin layer of high cloud.
    if (d.y > 0.0) {
        float cl = smoothstep(0.45, 0.85, sharedNoise);
        c = mix(c, mix(skyHorizon, vec3(1.0), 0.6) * (0.8 + 0.4 * sunIntensity / 3.0), cl * 0.55 * saturate(d.y * 4.0));
    }
    return c;
}

// Engine fire: while pulse is up, a white-hot core and an orange plume hang
// below the point light, which sits at the nozzle and lights the pad.
vec3 sceneGlow(vec3 ro, vec3 d, float t) {
    vec3 c = vec3(0.0);
    if (pulse > 0.0) {
        float len = 4.0 + 6.0 * saturate(pulse);
        float along;
        float db = segmentDistance(ro, d, t, pointPosition, vec3(0.0, -1.0, 0.0), len, along);
        float u = along / len;
        float flicker = 0.8 + 0.2 * sin(time * 53.0 + along * 2.3) * sin(time * 31.0 - along);
        float width = mix(0.3, 1.8, u);
        float core = exp(-square(db / (width * 0.4))) * square(1.0 - u);
        float plume = exp(-square(db / width)) * (1.0 - u);
        c += (vec3(1.0, 0.86, 0.62) * core * 7.0 + vec3(1.0, 0.42, 0.1) * plume * 2.2) * pulse * flicker;
    }
    // Two decks of cloud at 180 and 340 metres, their cover given by morph (0
    // = clear): white patches between the eye and what the ray meets, a veil
    // that thins as the eye comes up to a deck.
    if (morph > 0.0) {
        for (int k = 0; k < 2; ++k) {
            float h = k == 0 ? 180.0 : 340.0;
            float tp = (h - ro.y) / (abs(d.y) > 1e-4 ? d.y : 1e-4);
            if (tp > 0.0 && tp < t) {
                vec2 q = (ro.xz + d.xz * tp) * 0.007 + vec2(17.0, 5.0) * float(k) + time * 0.015 * speed;
                float n = valueNoise2(q) * 0.55 + valueNoise2(q * 2.7 + 3.1) * 0.3 + valueNoise2(q * 7.9 + 1.7) * 0.15;
                float cover = smoothstep(0.5, 0.66, n) * saturate(morph) * smoothstep(2.0, 30.0, tp);
                c += (sunColour * sunIntensity * 0.22 + skyHorizon * 0.5) * cover;
            }
        }
    }
    // A shot: while cx.w (its length) is above 0, a beam from the point light
    // along cx, in the light's colour and as bright as it burns.
    if (cx.w > 0.0 && pointIntensity > 0.0) {
        float along;
        float db = segmentDistance(ro, d, t, pointPosition, normalize(cx.xyz), cx.w, along);
        const float w = 0.06;
        float beam = smoothstep(w * 1.5, 0.0, db) * 6.0 + w * w / (db * db + w * w) * 0.6;
        c += pointColour * pointIntensity * 0.04 * beam * (1.0 - 0.6 * along / cx.w);
    }
    return c;
}
vec3 sceneLight(out vec3 colour) {
    colour = vec3(0.0);
    return vec3(0.0);
}

// Painted markings of the pad: how much of the pixel is paint, with its
// colour. Every line is filtered over the pixel (spans from pixelSpan).
float markings(vec2 p, out vec3 paint) {
    float r = max(length(p), 1e-4);
    vec3 radial = vec3(p.x, 0.0, p.y) / r;
    float spanR = pixelSpan(radial);
    paint = vec3(0.85, 0.85, 0.8);
    float m = 0.0;
    // Target: two thin circles and a cross.
    m = max(m, filteredBand(r - 8.0, 0.11, spanR, 0.06));
    m = max(m, filteredBand(r - 12.5, 0.075, spanR, 0.05));
    vec2 a = rotate45(p);
    float diagonals = max(filteredBand(a.x, 0.15, pixelSpan(vec3(0.70710678, 0.0, -0.70710678)), 0.06),
                      filteredBand(a.y, 0.15, pixelSpan(vec3(0.70710678, 0.0, 0.70710678)), 0.06));
    m = max(m, diagonals * filteredBand(r - 7.75, 4.75, spanR, 0.0));
    // Hazard ring: yellow and black stripes, 96 around and leaning outwards.
    float ring = filteredBand(r - 20.5, 0.9, spanR, 0.0);
    float x = atan(p.y, p.x) / TAU * 96.0 + r * 0.25;
    float spanX = pixelSpan(vec3(-p.y, 0.0, p.x) / (r * r) * (96.0 / TAU) + radial * 0.25);
    vec3 hazard = mix(vec3(0.9, 0.65, 0.05), vec3(0.03), filteredStripes(x, spanX));
    paint = mix(paint, hazard, ring);
    return max(m, ring);
}

void sceneMaterial(vec3 p, int material, inout Surface s) {
    vec2 xz = p.xz;
    float grain = sharedNoise;  // fbm2(xz * 3.0)
    float spanX = pixelSpan(vec3(1.0, 0.0, 0.0)), spanZ = pixelSpan(vec3(0.0, 0.0, 1.0));
    float span = max(spanX, spanZ);
    float big = fbm2(xz * 0.15 + 11.0, span * 0.15);
    if (material == Lamp) {
        s.albedo = vec3(0.2);
        s.emission = accentColour * accentEmission * (0.6 + 0.4 * sin(time * 3.0 * speed + atan(xz.y, xz.x) * 4.0)) *
                     glow;
        s.roughness = 0.2;
        s.metallic = 0.0;
        return;
    }
    float r = length(xz);
    // Bump from the grain.
    float bump = clamp(groundBump, 0.0, 2.0) * 0.35;
    vec2 g = sharedSlope * 3.0;  // the grain's slope over xz
    if (material == Pad) {
        float ts = max(tileSize, 0.2);
        // Joints 0.05 wide with soft edges between the tiles.
        float jx = filteredLines(xz.x / ts, 0.025 / ts, spanX / ts, 0.02 / ts);
        float jz = filteredLines(xz.y / ts, 0.025 / ts, spanZ / ts, 0.02 / ts);
        float joint = 1.0 - (1.0 - jx) * (1.0 - jz);
        vec2 cell = floor(xz / ts);
        // Far away, where a pixel spans several tiles, they take the mean tone.
        float tone = 0.85 + 0.3 * mix(0.5, hash2(cell), detailKept(ts, span)) + 0.25 * (grain - 0.5);
        vec3 concrete = mix(groundColour * 1.9, vec3(0.55, 0.54, 0.5), 0.35) * tone;
        vec3 paint;
        float m = markings(xz, paint);
        // Scorch from engine blasts, strongest at the centre.
        float scorch = (1.0 - smoothstep(2.0, 11.0, r + (big - 0.5) * 6.0)) * 0.85;
        s.albedo = mix(concrete, paint * (0.85 + 0.15 * grain), m * (0.8 + 0.2 * smoothstep(0.25, 0.35, grain)));
        s.albedo *= 1.0 - scorch;
        s.albedo *= 1.0 - joint * 0.6;
        s.roughness = mix(clamp(groundRoughness * 1.8, 0.05, 1.0), 0.45, m) + joint * 0.2;
        s.metallic = groundMetallic;
        g *= 1.0 - m * 0.8;
        s.normal = normalize(s.normal - vec3(g.x, 0.0, g.y) * bump * 0.3 + vec3(0.0, 0.0, 0.0));
    } else {
        vec3 sand = vec3(0.62, 0.5, 0.38);
        vec3 rock = vec3(0.32, 0.28, 0.25);
        float h = p.y - groundHeight;
        float rocky = smoothstep(0.3, 0.7, big + h * 0.01);
        s.albedo = mix(sand, rock, rocky) * (0.75 + 0.5 * grain) * (groundColour / 0.3 * 0.6 + 0.4);
        // Dust spilled around the pad.
        s.albedo = mix(s.albedo, vec3(0.45, 0.44, 0.42), 1.0 - smoothstep(PadRadius, PadRadius + 6.0, r + grain * 4.0));
        s.roughness = 0.9;
        s.metallic = 0.0;
        s.normal = normalize(s.normal - vec3(g.x, 0.0, g.y) * bump);
    }
    s.albedo = saturate(s.albedo);
}
