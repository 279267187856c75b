// The two passes of a ray-marched scene.
//
// Pass 0 marches the scene's distance field and writes the G-buffer:
// 0 albedo and distance, 1 normal and metallic, 2 emission and roughness,
// 3 ray direction and a marker (1 = traced by the scene, 2 = traced with the
// extras of normal frames; meshes drawn on top write 0, and pass 1 adds the
// light along the ray in front of them), plus the depth
// (near 0.1, far 10000, as the camera projection). Pass 1 shades whatever is
// in the G-buffer, traced surfaces and meshes alike: a sun with soft
// shadows, image-based lighting from the eleven probe levels (parallax-
// corrected in a box around the probe), ambient occlusion, point lights,
// height fog and the sky.
//
// The including scene defines, before or after this file:
//   float sceneDistance(vec3 p, out int material);
//   void sceneMaterial(vec3 p, int material, inout Surface s);
//   vec3 sceneSky(vec3 d);                     (background seen by rays)
//   bool sceneEscaped(vec3 p, vec3 d);         (ray can hit nothing more)
//   float sceneStart(vec3 ro, vec3 d);         (no surface nearer than this)
//   float sceneShadowSkip(vec3 p, vec3 l, float k);  (how far a shadow ray
//                                              may go on from p unchanged)
//   vec3 sceneGlow(vec3 ro, vec3 d, float t);  (light along the ray, extras)
//   vec3 sceneLight(out vec3 colour);          (extra point light, extras)
// and, where it defines SCENE_CHEAPER_FIELDS (a count, n) before this file,
//   bool sceneFieldHolds(int field, vec3 p);   (field 0 to n - 1 is equal
//   float sceneFieldDistance(int field, vec3 p, out int material);
//                                              to sceneDistance at p)
// with the cheapest first, each holding wherever the ones before it hold.
// The march, the normal, the shadows and the occlusion take their steps
// with the cheapest field that holds, moving on to the next one where it
// stops holding: the rasteriser pays for a loop's body once for every
// iteration any pixel of a block still needs, whatever the branches inside
// it do, and for both sides of every branch.
// And, where it defines SCENE_PREPARE before this file,
//   void scenePrepare(vec3 d, vec3 p, int material);
// called once the march is over, before sceneSky (material negative) or
// sceneMaterial (at p): work that the sky and the materials would each do
// (the rasteriser runs them all for every pixel), done once for whichever
// the pixel needs.
#include "scene/patterns.glsl"

in vec2 uv;
in vec2 clipXY;

layout(binding = 0, location = 940) uniform sampler2D gAlbedo;
layout(binding = 1, location = 941) uniform sampler2D gNormal;
layout(binding = 2, location = 942) uniform sampler2D gEmission;
layout(binding = 3, location = 943) uniform sampler2D gRay;
// The probe's levels: bindProbe puts level L's cube map on unit 10 + L, of
// which the irradiance reads the last (it holds it); the specular reads the
// levels where the probe keeps them: the mip-mapped cube map and two
// cube-map arrays, and each level's place there (storage, mip level, cube),
// which the engine defines for the scene programs.
layout(binding = 20, location = 960) uniform samplerCube probeLevel10;
layout(binding = 21, location = 961) uniform samplerCube probeMips;
layout(binding = 22, location = 962) uniform samplerCubeArray probeCubesA;
layout(binding = 23, location = 963) uniform samplerCubeArray probeCubesB;
#ifndef PROBE_LEVEL_PLACES
// The places for the show's face sizes (512 down to 32), for a compiler
// that reads this text without the engine's definition; the engine always
// gives its own, and a test holds the two equal.
#define PROBE_LEVEL_PLACES ivec3[11](ivec3(0, 0, 0), ivec3(0, 1, 0), ivec3(0, 2, 0), ivec3(0, 3, 0), ivec3(1, 0, 0), ivec3(1, 0, 1), ivec3(0, 4, 0), ivec3(2, 0, 0), ivec3(2, 0, 1), ivec3(2, 0, 2), ivec3(2, 0, 3))
#endif
const ivec3 probeLevelPlaces[11] = PROBE_LEVEL_PLACES;
// Whether the bound probe holds light (else the sky lights the scene), and
// whether this frame's pass 0 drew the extras: the same for every pixel,
// from the engine.
layout(location = 964) uniform float probeHoldsLight;
layout(location = 965) uniform float extrasTraced;
layout(binding = 0, location = 980, rgba16f) uniform image2D sharedImage;
layout(binding = 1, location = 981, r32i) uniform iimage2D costCounters;

#include "common/camera.glsl"
layout(location = 4) uniform float fov = 60.0;
layout(location = 5) uniform float sceneEmission = 1.0;
layout(location = 10) uniform float costScale = 1.0;
layout(location = 11) uniform vec3 fogColour = vec3(0.55, 0.62, 0.72);
layout(location = 12) uniform vec3 skyZenith = vec3(0.15, 0.3, 0.6);
layout(location = 13) uniform vec3 skyHorizon = vec3(0.6, 0.65, 0.7);
layout(location = 14) uniform float sunGlow = 0.5;
layout(location = 15) uniform float fogDensity = 0.02;
layout(location = 16) uniform float fogHeight = 3.0;
layout(location = 18) uniform vec3 ambient = vec3(0.05);
layout(location = 19) uniform float sunIntensity = 3.0;
layout(location = 20) uniform vec3 emissionColour = vec3(1.0, 0.6, 0.3);
layout(location = 21) uniform float shadowSharpness = 8.0;
layout(location = 22) uniform float occlusionStrength = 1.0;
layout(location = 23) uniform float occlusionRadius = 0.5;
layout(location = 24) uniform float debugView;
layout(location = 25) uniform float materialRoughness = 0.4;
layout(location = 26) uniform float materialMetallic;
layout(location = 27) uniform float materialSpecular = 0.5;
layout(location = 29) uniform float morph;
layout(location = 30) uniform float speed = 1.0;
layout(location = 32) uniform float detail = 1.0;
layout(location = 34) uniform float pulse;
layout(location = 35) uniform float glow = 1.0;
layout(location = 36) uniform float rim = 0.3;
layout(location = 38) uniform float brightness = 1.0;
layout(location = 39) uniform float reflectionTint = 1.0;
layout(location = 40) uniform float variation;
layout(location = 41) uniform float beamGlow = 1.0;
layout(location = 50) uniform vec3 probeBox = vec3(40.0, 20.0, 40.0);
layout(location = 51) uniform float probeStrength = 1.0;
layout(location = 52) uniform vec3 probePosition;
layout(location = 53) uniform float probeSpecular = 1.0;
layout(location = 400) uniform vec3 groundColour = vec3(0.3);
layout(location = 401) uniform float groundRoughness = 0.35;
layout(location = 402) uniform float groundMetallic;
layout(location = 403) uniform float tileSize = 2.0;
layout(location = 404) uniform vec3 accentColour = vec3(1.0, 0.45, 0.15);
layout(location = 405) uniform float accentEmission = 4.0;
layout(location = 406) uniform float groundHeight;
layout(location = 407) uniform float groundBump = 0.2;
layout(location = 408) uniform float shapeScale = 1.0;
layout(location = 409) uniform float shapeTwist;
layout(location = 410) uniform float sunAzimuth = 35.0;
layout(location = 411) uniform float sunElevation = 18.0;
layout(location = 412) uniform float sunSize = 1.0;
layout(location = 413) uniform vec3 sunColour = vec3(1.0, 0.88, 0.7);
layout(location = 414) uniform vec3 skyColour = vec3(0.35, 0.55, 0.85);
layout(location = 415) uniform float shapeRepeat = 8.0;
layout(location = 500) uniform vec3 pointPosition = vec3(0.0, 3.0, 0.0);
layout(location = 501) uniform vec3 pointColour = vec3(1.0, 0.9, 0.8);
layout(location = 502) uniform float pointIntensity;
layout(location = 503) uniform float pointRadius = 0.2;
layout(location = 504) uniform vec3 spotPosition = vec3(0.0, 6.0, -4.0);
layout(location = 505) uniform vec3 spotColour = vec3(0.6, 0.7, 1.0);
layout(location = 506) uniform float spotIntensity;
layout(location = 1001) uniform float probeCapture;
layout(location = 1010) uniform float marchSteps = 160.0;
layout(location = 1011) uniform float marchDistance = 200.0;
layout(location = 1012) uniform float marchEpsilon = 0.001;
layout(location = 1013) uniform int frameNumber;
// The pass: 0 traces and fills the G-buffer, 1 shades it. The engine
// builds this program once per pass with SCENE_PASS defined, so that each
// build holds only its own pass's code; without it the uniform chooses.
#ifdef SCENE_PASS
const float pass = float(SCENE_PASS);
#else
layout(location = 1023) uniform float pass;
#endif

layout(location = 0) out vec4 outColour;
layout(location = 1) out vec4 outNormal;
layout(location = 2) out vec4 outEmission;
layout(location = 3) out vec4 outRay;

const float SkyDistance = 10000.0;

struct Surface {
    vec3 albedo;
    vec3 normal;
    vec3 emission;
    float roughness;
    float metallic;
};

float sceneDistance(vec3 p, out int material);
void sceneMaterial(vec3 p, int material, inout Surface s);
vec3 sceneSky(vec3 d);
#ifdef SCENE_PREPARE
void scenePrepare(vec3 d, vec3 p, int material);
#endif
bool sceneEscaped(vec3 p, vec3 d);
float sceneStart(vec3 ro, vec3 d);
float sceneShadowSkip(vec3 p, vec3 l, float k);
vec3 sceneGlow(vec3 ro, vec3 d, float t);
vec3 sceneLight(out vec3 colour);

float sceneDistance(vec3 p) {
    int m;
    return sceneDistance(p, m);
}

// Field n (SCENE_CHEAPER_FIELDS) is the whole one, which holds everywhere.
// Every call names its field by a constant, so each build of a loop holds
// only that field's code.
#ifndef SCENE_CHEAPER_FIELDS
#define SCENE_CHEAPER_FIELDS 0
#endif
#if SCENE_CHEAPER_FIELDS > 0
bool sceneFieldHolds(int field, vec3 p);
float sceneFieldDistance(int field, vec3 p, out int material);
#endif
bool fieldHolds(int field, vec3 p) {
#if SCENE_CHEAPER_FIELDS > 0
    if (field < SCENE_CHEAPER_FIELDS) return sceneFieldHolds(field, p);
#endif
    return true;
}
float fieldDistance(int field, vec3 p, out int material) {
#if SCENE_CHEAPER_FIELDS > 0
    if (field < SCENE_CHEAPER_FIELDS) return sceneFieldDistance(field, p, material);
#endif
    return sceneDistance(p, material);
}
float fieldDistance(int field, vec3 p) {
    int m;
    return fieldDistance(field, p, m);
}

vec3 sunDirection() {
    float az = radians(sunAzimuth), el = radians(sunElevation);
    return vec3(cos(el) * sin(az), sin(el), -cos(el) * cos(az));
}

// Sky dome: horizon to zenith, a warm glow around the sun and its disc.
vec3 atmosphere(vec3 d, bool disc) {
    float y = d.y;
    vec3 c = mix(skyHorizon, skyZenith, pow(saturate(y), 0.45));
    c = mix(c, skyHorizon * 0.55 + groundColour * 0.2, saturate(-y * 4.0));
    float s = max(dot(d, sunDirection()), 0.0);
    c += skyColour * sunColour * (pow(s, 6.0) * 0.35 + pow(s, 64.0) * 0.6) * sunGlow * 2.0;
    if (disc) {
        float size = max(sunSize, 0.05) * 0.0004;
        c += sunColour * smoothstep(1.0 - size * 1.6, 1.0 - size, s) * 60.0;
    }
    return c;
}

// Light reaching a surface with this normal from the open sky (no probe).
vec3 skyIrradiance(vec3 n) {
    vec3 up = mix(skyHorizon, skyZenith, 0.5);
    vec3 down = skyHorizon * 0.35 + groundColour * 0.3;
    return mix(down, up, n.y * 0.5 + 0.5) * 0.9;
}

vec3 cameraRay(vec2 fragCoord) {
    vec3 f = normalize(cameraForward), r = normalize(cross(f, cameraUp)), u = cross(r, f);
    vec2 c = (fragCoord * resolution * 2.0 - 1.0) * vec2(resolution.y / resolution.x, 1.0);
    return normalize(f + (r * c.x + u * c.y) * tan(radians(clamp(fov, 1.0, 170.0)) * 0.5));
}

// The normal's taps from i on with field, up to the first where it does not
// hold.
void normalTaps(int field, vec3 p, float h, inout vec3 n, inout int i) {
    const vec2 k = vec2(1.0, -1.0);
    const vec3 taps[4] = vec3[4](k.xyy, k.yyx, k.yxy, k.xxx);
    do {
        if (!fieldHolds(field, p + taps[i] * h)) break;
        n += taps[i] * fieldDistance(field, p + taps[i] * h);
    } while (++i < 4);
}

vec3 surfaceNormal(vec3 p, float t) {
    // Tetrahedron differences; the step grows with distance.
    float h = max(0.0005, 0.0008 * t);
#if SCENE_CHEAPER_FIELDS > 0
    // As loops, so that the taps where a cheaper field holds take it.
    vec3 n = vec3(0.0);
    int i = 0;
    normalTaps(0, p, h, n, i);
#if SCENE_CHEAPER_FIELDS > 1
    if (i < 4) normalTaps(1, p, h, n, i);
#endif
    if (i < 4) normalTaps(SCENE_CHEAPER_FIELDS, p, h, n, i);
    return normalize(n);
#else
    const vec2 k = vec2(1.0, -1.0);
    return normalize(k.xyy * sceneDistance(p + k.xyy * h) + k.yyx * sceneDistance(p + k.yyx * h) +
                     k.yxy * sceneDistance(p + k.yxy * h) + k.xxx * sceneDistance(p + k.xxx * h));
#endif
}

// The light along the ray (sceneGlow) is wanted by both passes: pass 0 up
// to the surface or out to the sky, pass 1 in front of the meshes. Each pass
// only says whether it wants it and how long the ray is (SkyDistance for the
// sky), and main makes the one call: a software rasteriser runs both passes'
// code for every pixel, so a call in each would cost every pixel twice.
bool glowWanted = false;
float rayLength = 0.0;

// The hit point's change over one pixel to the right and one up (pass 0).
vec3 surfaceDx = vec3(0.0);
vec3 surfaceDy = vec3(0.0);
// What one pixel spans of a quantity that changes by g per unit of length
// at the hit point (the fwidth of a linear function with gradient g).
float pixelSpan(vec3 g) { return abs(dot(g, surfaceDx)) + abs(dot(g, surfaceDy)); }

// The march's steps from step i on with field, up to the first point where
// it does not hold; true when the march is over (a surface, the sky or the
// last step). Every loop here has its test at the end (prelude.glsl).
bool marchWith(int field, vec3 ro, vec3 d, int steps, float far, float eps, inout float t, inout int i,
               inout int used, inout int material) {
    do {
        vec3 p = ro + d * t;
        if (!fieldHolds(field, p)) return false;
        used = i;
        int m;
        float h = fieldDistance(field, p, m);
        if (abs(h) < eps * max(t, 1.0)) {
            material = m;
            return true;
        }
        t += h;
        if (t > far || sceneEscaped(p, d)) return true;
    } while (++i < steps);
    return true;
}

void tracePass(vec3 ro, vec3 d) {
    bool extras = probeCapture < 0.5;
    int steps = int(clamp(marchSteps, 16.0, 256.0));
    float far = clamp(marchDistance, 10.0, 5000.0);
    float eps = clamp(marchEpsilon, 0.0001, 0.01);
    // The scene may know where the first surface can be at the earliest
    // (a flat floor met at a grazing angle takes many steps to close in
    // on, where its intersection gives the distance at once).
    float t = sceneStart(ro, d);
    int material = -1;
    int used = 0;
    int i = 0;
    bool done = false;
#if SCENE_CHEAPER_FIELDS > 0
    done = marchWith(0, ro, d, steps, far, eps, t, i, used, material);
#endif
#if SCENE_CHEAPER_FIELDS > 1
    if (!done) done = marchWith(1, ro, d, steps, far, eps, t, i, used, material);
#endif
    if (!done) marchWith(SCENE_CHEAPER_FIELDS, ro, d, steps, far, eps, t, i, used, material);
    if (debugView > 8.5 && debugView < 9.5)
        imageAtomicMax(costCounters, ivec2(gl_FragCoord.xy) / ivec2(4, 8), int(float(used) * costScale));

    // How far the hit point moves from one pixel to the next, taken here
    // where every pixel of a block still runs the same code: the materials
    // filter their patterns over it (patterns.glsl). Next to the sky or a
    // farther surface it is large, and the pattern there becomes its mean.
    vec3 hit = ro + d * t;
    surfaceDx = dFdx(hit);
    surfaceDy = dFdy(hit);

    outRay = vec4(d, extras ? 2.0 : 1.0);
    glowWanted = extras;
    rayLength = material < 0 ? SkyDistance : t;
#ifdef SCENE_PREPARE
    scenePrepare(d, ro + d * t, material);
#endif
    if (material < 0) {
        vec3 sky = sceneSky(d);
        outColour = vec4(sky, SkyDistance);
        outNormal = vec4(0.0);
        outEmission = vec4(0.0);
        gl_FragDepth = 1.0;
        return;
    }
    vec3 p = ro + d * t;
    Surface s;
    s.normal = surfaceNormal(p, t);
    s.albedo = vec3(0.5);
    s.emission = vec3(0.0);
    s.roughness = materialRoughness;
    s.metallic = materialMetallic;
    sceneMaterial(p, material, s);
    vec3 e = s.emission * sceneEmission;
    outColour = vec4(s.albedo, t);
    outNormal = vec4(s.normal, saturate(s.metallic));
    outEmission = vec4(e, clamp(s.roughness, 0.02, 1.0));
    float z = max(t * dot(d, normalize(cameraForward)), 0.1);
    gl_FragDepth = clamp((1.0 / z - 1.0 / 0.1) / (1.0 / 10000.0 - 1.0 / 0.1), 0.0, 1.0);
}

// Closest approach of the view ray (0..t) to the segment from a along dir
// of length len; along is where on the segment it happens.
float segmentDistance(vec3 ro, vec3 d, float t, vec3 a, vec3 dir, float len, out float along) {
    vec3 w = ro - a;
    float b = dot(d, dir), dd = dot(d, w), e = dot(dir, w);
    float den = max(1.0 - b * b, 1e-5);
    float s = clamp((b * e - dd) / den, 0.0, t);
    along = clamp(dot(ro + d * s - a, dir), 0.0, len);
    s = clamp(dot(a + dir * along - ro, d), 0.0, t);
    return length(ro + d * s - (a + dir * along));
}

// The ship's engine, for the scenes that draw it (engineGlow): a flame of
// engineFlame metres from the nozzle of the ship drawn in the emitter
// frame, whose up is the ship's axis (nose up, the bell's mouth 0.25 above
// the frame's origin); 0 = none.
layout(location = 555) uniform vec3 emitterPosition;
layout(location = 556) uniform vec3 emitterForward = vec3(0.0, 0.0, -1.0);
layout(location = 557) uniform vec3 emitterUp = vec3(0.0, 1.0, 0.0);
layout(location = 560) uniform float engineFlame;
layout(location = 561) uniform float emitterScale = 1.0;

vec3 engineGlow(vec3 ro, vec3 d, float t) {
    if (engineFlame <= 0.0) return vec3(0.0);
    vec3 f = normalize(emitterForward), r = normalize(cross(f, emitterUp)), u = cross(r, f);
    float scale = max(emitterScale, 0.01), len = engineFlame * scale;
    vec3 nozzle = emitterPosition + u * (0.55 * scale);
    float along;
    float db = segmentDistance(ro, d, t, nozzle, -u, len, along);
    float x = along / len;
    float flicker = 0.85 + 0.15 * sin(time * 61.0 + along * 3.1) * sin(time * 37.0 - along * 1.7);
    float width = mix(0.45, 1.1, sqrt(x)) * scale;
    float core = exp(-square(db / (width * 0.4))) * square(1.0 - x);
    float plume = exp(-square(db / width)) * (1.0 - x);
    return (vec3(1.0, 0.88, 0.7) * core * 5.0 + vec3(1.0, 0.42, 0.12) * plume * 1.6) * flicker * sceneEmission;
}

// ---- pass 1 ----

// The probe's last (roughest) level, which also holds its irradiance.
vec3 probeIrradiance(vec3 d) { return textureLod(probeLevel10, d, 0.0).rgb; }

// Level l (0 to 10) of the probe in direction d: one fetch from each
// storage at the level's place, and the one that holds it. The software
// rasteriser runs every case of a choice anyway; three fetches a level
// rather than one from each of the eleven levels.
vec3 probeLevel(int l, vec3 d) {
    ivec3 at = probeLevelPlaces[clamp(l, 0, 10)];
    vec3 mip = textureLod(probeMips, d, float(at.y)).rgb;
    vec3 a = textureLod(probeCubesA, vec4(d, float(at.z)), 0.0).rgb;
    vec3 b = textureLod(probeCubesB, vec4(d, float(at.z)), 0.0).rgb;
    return at.x == 0 ? mip : (at.x == 1 ? a : b);
}

// The reflected direction as seen from the probe: the ray from p meets the
// box around the probe, and the probe looks at that point.
vec3 parallaxCorrect(vec3 p, vec3 r) {
    vec3 box = max(abs(probeBox), vec3(1.0));
    vec3 q = p - probePosition;
    if (any(greaterThan(abs(q), box))) return r;
    vec3 a = (box - q) / r, b = (-box - q) / r;
    vec3 m = max(a, b);
    float t = min(m.x, min(m.y, m.z));
    return normalize(q + r * t);
}

// A shadow ray's steps from step i on with field, up to the first point
// where it does not hold; true when the ray is done.
bool shadowSteps(int field, vec3 p, vec3 l, float k, float far, inout float s, inout float t, inout int i) {
    do {
        if (!fieldHolds(field, p + l * t)) return false;
        float h = fieldDistance(field, p + l * t);
        s = min(s, k * h / t);
        if (s < 0.005 || t > far) return true;
        t += max(clamp(h, 0.04 + 0.02 * t, 4.0), sceneShadowSkip(p + l * t, l, k));
    } while (++i < 28);
    return true;
}

// Light reaching p along l from a light at distance far (what lies
// beyond the light casts no shadow).
float softShadow(vec3 p, vec3 l, float bias, float far) {
    float s = 1.0, t = bias;
    float k = clamp(shadowSharpness, 1.0, 64.0);
    far = min(far, 60.0);
    int i = 0;
    bool done = false;
#if SCENE_CHEAPER_FIELDS > 0
    done = shadowSteps(0, p, l, k, far, s, t, i);
#endif
#if SCENE_CHEAPER_FIELDS > 1
    if (!done) done = shadowSteps(1, p, l, k, far, s, t, i);
#endif
    if (!done) shadowSteps(SCENE_CHEAPER_FIELDS, p, l, k, far, s, t, i);
    return smoothstep(0.0, 1.0, s);
}

// The occlusion's taps from i on with field, up to the first where it does
// not hold.
void occlusionTaps(int field, vec3 p, vec3 n, float r, inout float o, inout float w, inout int i) {
    do {
        float h = r * float(i) / 5.0;
        if (!fieldHolds(field, p + n * h)) return;
        o += (h - fieldDistance(field, p + n * h)) * w;
        w *= 0.7;
    } while (++i <= 5);
}

float occlusion(vec3 p, vec3 n) {
    float r = clamp(occlusionRadius, 0.05, 4.0);
    float o = 0.0, w = 1.0;
    int i = 1;
#if SCENE_CHEAPER_FIELDS > 0
    occlusionTaps(0, p, n, r, o, w, i);
#endif
#if SCENE_CHEAPER_FIELDS > 1
    if (i <= 5) occlusionTaps(1, p, n, r, o, w, i);
#endif
    if (i <= 5) occlusionTaps(SCENE_CHEAPER_FIELDS, p, n, r, o, w, i);
    return saturate(1.0 - o * 2.2 / r * clamp(occlusionStrength, 0.0, 4.0));
}

// Split-sum environment response (analytic fit).
vec3 environmentBrdf(vec3 f0, float roughness, float nv) {
    const vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
    const vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
    vec4 r = roughness * c0 + c1;
    float a004 = min(r.x * r.x, exp2(-9.28 * nv)) * r.x + r.y;
    vec2 ab = vec2(-1.04, 1.04) * a004 + r.zw;
    return f0 * ab.x + ab.y;
}

vec3 directLight(vec3 l, vec3 radiance, vec3 n, vec3 v, vec3 diffuse, vec3 f0, float roughness) {
    float nl = dot(n, l);
    if (nl <= 0.0) return vec3(0.0);
    vec3 h = normalize(l + v);
    float nv = max(dot(n, v), 1e-3), nh = max(dot(n, h), 0.0), vh = max(dot(v, h), 0.0);
    float a = max(roughness * roughness, 0.002);
    float a2 = a * a;
    float dd = a2 / (PI * square(nh * nh * (a2 - 1.0) + 1.0));
    float k = a * 0.5;
    float vis = 0.25 / ((nl * (1.0 - k) + k) * (nv * (1.0 - k) + k));
    vec3 f = f0 + (1.0 - f0) * pow(1.0 - vh, 5.0);
    return (diffuse * (1.0 - f) + PI * dd * vis * f) * radiance * nl;
}

vec3 pointLight(vec3 p, vec3 lp, vec3 colour, float radius, vec3 n, vec3 v, vec3 diffuse, vec3 f0, float rough) {
    vec3 dl = lp - p;
    float dist2 = dot(dl, dl);
    vec3 l = dl * inversesqrt(dist2);
    float falloff = 1.0 / (dist2 + radius * radius);
    return directLight(l, colour * falloff, n, v, diffuse, f0, max(rough, radius / sqrt(dist2 + 1e-4)));
}

vec3 heightFog(vec3 colour, vec3 ro, vec3 d, float t) {
    float density = max(fogDensity, 0.0);
    float b = 1.0 / max(fogHeight, 0.2);
    float dy = d.y * b * t;
    float amount = density * exp(-max(ro.y - groundHeight, 0.0) * b) * t;
    if (abs(dy) > 1e-4) amount *= (1.0 - exp(-dy)) / dy;
    float f = 1.0 - exp(-amount);
    float s = max(dot(d, sunDirection()), 0.0);
    vec3 fogLight = fogColour * (0.6 + 0.4 * sunIntensity / 3.0) + sunColour * pow(s, 8.0) * 0.6 * sunGlow;
    return mix(colour, fogLight, f);
}

// Pass 1's colour of a surface, written out by main once the glow is in.
vec3 shadedColour = vec3(0.0);
bool shadedSurface = false;

void shadePass(vec3 ro, vec3 d) {
    ivec2 texel = ivec2(gl_FragCoord.xy);
    vec4 a = texelFetch(gAlbedo, texel, 0);
    vec4 nm = texelFetch(gNormal, texel, 0);
    vec4 er = texelFetch(gEmission, texel, 0);
    vec4 rd = texelFetch(gRay, texel, 0);
    // Whether pass 0 drew the extras (normal frames).
    bool extras = extrasTraced > 0.5;

    if (isNanOrInf(a.a) || a.a >= SkyDistance * 0.99) {
        vec3 sky = isNanOrInf(a.r + a.g + a.b) ? vec3(0.0) : a.rgb;
        outColour = vec4(sky * brightness, SkyDistance);
        return;
    }
    float t = a.a;
    vec3 p = ro + d * t;
    vec3 n = normalize(nm.xyz + vec3(0.0, 1e-6, 0.0));
    if (dot(n, d) > 0.0) n = normalize(n - d * dot(n, d) * 1.01);
    vec3 v = -d;
    float metallic = saturate(nm.w);
    float rough = clamp(er.a, 0.03, 1.0);
    vec3 albedo = saturate(a.rgb);
    vec3 diffuse = albedo * (1.0 - metallic);
    vec3 f0 = mix(vec3(0.08 * saturate(materialSpecular)), albedo, metallic);
    float nv = max(dot(n, v), 1e-3);
    float bias = 0.02 + 0.002 * t;
    vec3 q = p + n * bias;

    float ao = occlusion(q, n);
    vec3 colour = vec3(0.0);
    vec3 l = sunDirection();
    if (l.y > -0.2 && dot(n, l) > 0.0) {
        float sh = softShadow(q, l, bias, 60.0);
        colour += directLight(l, sunColour * sunIntensity * sh, n, v, diffuse, f0, rough);
    }
    if (pointIntensity > 0.0)
        colour += pointLight(p, pointPosition, pointColour * pointIntensity, pointRadius, n, v, diffuse, f0, rough) *
                  softShadow(q, normalize(pointPosition - q), bias, length(pointPosition - q));
    if (spotIntensity > 0.0)
        colour += pointLight(p, spotPosition, spotColour * spotIntensity, 0.3, n, v, diffuse, f0, rough);
    if (extras) {
        vec3 lc;
        vec3 lp = sceneLight(lc);
        if (dot(lc, lc) > 0.0) colour += pointLight(p, lp, lc, 0.5, n, v, diffuse, f0, rough);
    }

    // Image-based lighting: the probe when it holds a capture, else the sky.
    bool probeLit = probeHoldsLight > 0.5;
    vec3 r = reflect(d, n);
    vec3 irradiance, specular;
    if (probeLit) {
        irradiance = probeIrradiance(parallaxCorrect(p, n)) * probeStrength;
        vec3 rc = parallaxCorrect(p, r);
        float level = rough * 10.0;
        int l0 = int(floor(level));
        specular = mix(probeLevel(l0, rc), probeLevel(l0 + 1, rc), fract(level)) * probeStrength;
    } else {
        irradiance = skyIrradiance(n);
        specular = mix(atmosphere(r, rough < 0.15), skyIrradiance(r), saturate(rough * 1.3)) * reflectionTint;
        specular *= smoothstep(-0.3, 0.1, r.y) * 0.8 + 0.2;
    }
    float specularOcclusion = saturate(pow(nv + ao, exp2(-16.0 * rough - 1.0)) - 1.0 + ao);
    colour += diffuse * (irradiance + ambient) * ao;
    colour += specular * environmentBrdf(f0, rough, nv) * specularOcclusion * probeSpecular;
    colour += skyIrradiance(n) * pow(1.0 - nv, 4.0) * rim * ao * 0.5;
    colour += er.rgb;
    colour *= brightness;
    colour = heightFog(colour, ro, d, t);
    // Meshes replaced what pass 0 wrote, its light along the ray included:
    // add that light in front of them here.
    glowWanted = extras && rd.w < 0.5;
    rayLength = t;
    if (debugView > 0.5 && debugView < 8.5) {
        // A debug view shows its quantity alone, without that light.
        int view = int(debugView + 0.5);
        colour = view == 1 ? albedo : view == 2 ? n * 0.5 + 0.5 : view == 3 ? vec3(metallic, rough, 0.0)
               : view == 4 ? vec3(ao) : view == 5 ? vec3(fract(t)) : er.rgb;
        glowWanted = false;
    }
    shadedColour = colour;
    shadedSurface = true;
}

void main() {
    vec3 d = cameraRay(gl_FragCoord.xy);
    vec3 ro = cameraPosition;
    bool first = pass < 0.5;
    if (first)
        tracePass(ro, d);
    else
        shadePass(ro, d);
    vec3 glowLight = vec3(0.0);
    if (glowWanted) glowLight = sceneGlow(ro, d, rayLength);
    if (first) {
        // Pass 0: the sky takes it in its colour, a surface in its emission.
        bool sky = rayLength >= SkyDistance;
        if (glowWanted && sky) outColour.rgb += glowLight;
        if (glowWanted && !sky) outEmission.rgb += glowLight;
    } else if (shadedSurface) {
        vec3 colour = glowWanted ? shadedColour + glowLight : shadedColour;
        if (isNanOrInf(colour.r + colour.g + colour.b)) colour = vec3(0.0);
        outColour = vec4(max(colour, vec3(0.0)), rayLength);
    }
}
