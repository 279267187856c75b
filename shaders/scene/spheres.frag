#include "common/prelude.glsl"
#include "common/extras.glsl"
// Scene: two planets in space. The first is a polished artificial world with
// panel seams and city lights, the second a banded, rough giant with an
// atmosphere rim. Outside probe capture a light sphere hangs in front of
// them and a laser beam runs from its origin along cx until it hits a
// planet, where it sparks.
#include "scene/trace.glsl"

layout(location = 600) uniform vec3 lightPosition = vec3(0.0, 2.0, -6.0);
layout(location = 601) uniform vec3 lightColour = vec3(1.0, 0.7, 0.4);
layout(location = 602) uniform float lightRadius = 0.5;
layout(location = 603) uniform float lightIntensity = 8.0;
layout(location = 610) uniform vec3 planetA = vec3(-3.0, 3.0, -10.0);
layout(location = 611) uniform vec3 planetB = vec3(4.0, 4.0, -14.0);
layout(location = 612) uniform float planetRadius = 3.0;
layout(location = 613) uniform float planetMetallic = 0.8;
layout(location = 614) uniform float planetRoughness = 0.2;
layout(location = 620) uniform vec3 laserColour = vec3(1.0, 0.1, 0.2);
layout(location = 621) uniform float laserWidth = 0.03;
layout(location = 622) uniform float laserIntensity = 6.0;
layout(location = 623) uniform vec3 laserOrigin = vec3(0.0, 2.0, -6.0);
layout(location = 624) uniform float laserFlicker = 0.2;
layout(location = 42) uniform float sparkleIntensity = 4.0;
layout(location = 43) uniform float laserLength = 40.0;

const int PlanetA = 0;
const int PlanetB = 1;
const int LightSphere = 2;

float radiusA() { return max(planetRadius, 0.1); }
float radiusB() { return max(planetRadius, 0.1) * 0.8; }

float sceneDistance(vec3 p, out int material) {
    float a = length(p - planetA) - radiusA();
    float b = length(p - planetB) - radiusB();
    material = a < b ? PlanetA : PlanetB;
    float d = min(a, b);
    if (probeCapture < 0.5) {
        float l = length(p - lightPosition) - max(lightRadius, 0.01);
        if (l < d) {
            d = l;
            material = LightSphere;
        }
    }
    return d;
}

bool sceneEscaped(vec3 p, vec3 d) {
    // Moving away from both planets and the light.
    vec3 qa = planetA - p, qb = planetB - p;
    return dot(qa, d) < -radiusA() && dot(qb, d) < -radiusB() && length(p - lightPosition) > 2.0 * lightRadius + 1.0 &&
           dot(lightPosition - p, d) < 0.0;
}

float starField(vec3 d, float scale) {
    vec3 q = d * scale;
    ivec3 c = ivec3(floor(q));
    vec3 h = cellNoise3(c);
    vec3 centre = vec3(c) + 0.2 + 0.6 * h;
    float dist = length(q - centre);
    float bright = pow(h.x, 12.0);
    return bright * smoothstep(0.09, 0.0, dist) * 40.0;
}

vec3 sceneSky(vec3 d) {
    // Deep space: a faint nebula band in the sky colours, stars, the sun.
    float band = exp(-square(dot(d, normalize(vec3(0.3, 1.0, 0.2))) * 3.0));
    float n = valueNoise3(d * 3.0 + variation);
    vec3 nebula = mix(skyZenith, skyColour * vec3(1.0, 0.6, 0.9), n) * band * n * 0.12;
    vec3 c = nebula + vec3(0.004, 0.005, 0.01);
    c += vec3(starField(d, 180.0) + starField(d.yzx, 310.0) * 0.6);
    float s = max(dot(d, sunDirection()), 0.0);
    float size = max(sunSize, 0.05) * 0.0004;
    c += sunColour * (smoothstep(1.0 - size * 1.6, 1.0 - size, s) * 60.0 + pow(s, 200.0) * 2.0 * sunGlow);
    return c;
}

// The beam from the laser origin along cx, cut off at the first planet.
float laserEnd(vec3 dir) {
    float end = max(laserLength, 0.0);
    for (int k = 0; k < 2; ++k) {
        vec3 c = k == 0 ? planetA : planetB;
        float r = k == 0 ? radiusA() : radiusB();
        vec3 oc = laserOrigin - c;
        float b = dot(oc, dir), h = b * b - dot(oc, oc) + r * r;
        if (h > 0.0) {
            float t = -b - sqrt(h);
            if (t > 0.0) end = min(end, t);
        }
    }
    return end;
}

vec3 laserDirection() { return length(cx.xyz) > 1e-4 ? normalize(cx.xyz) : vec3(0.0, 0.0, -1.0); }

// Closest approach of the view ray (0..t) to the beam segment.
float segmentDistance(vec3 ro, vec3 d, float t, vec3 a, vec3 dir, float len, out float along) {
    vec3 w = ro - a;
    float b = dot(d, dir), dd = dot(d, w), e = dot(dir, w);
    float den = max(1.0 - b * b, 1e-5);
    float s = clamp((b * e - dd) / den, 0.0, t);
    along = clamp(dot(ro + d * s - a, dir), 0.0, len);
    s = clamp(dot(a + dir * along - ro, d), 0.0, t);
    return length(ro + d * s - (a + dir * along));
}

vec3 sceneGlow(vec3 ro, vec3 d, float t) {
    vec3 c = vec3(0.0);
    // Halo of the light sphere.
    float s = clamp(dot(lightPosition - ro, d), 0.0, t);
    float dl = length(ro + d * s - lightPosition);
    float lr = max(lightRadius, 0.01);
    c += lightColour * lightIntensity * 0.08 * lr * lr / (dl * dl + lr * lr * 0.5) * glow;
    // The beam and its impact.
    vec3 dir = laserDirection();
    float len = laserEnd(dir);
    float along;
    float db = segmentDistance(ro, d, t, laserOrigin, dir, len, along);
    float w = max(laserWidth, 0.001);
    float flicker = 1.0 - clamp(laserFlicker, 0.0, 1.0) * (0.5 + 0.5 * sin(time * 97.0 + along * 3.0));
    float core = smoothstep(w * 1.5, 0.0, db) * 6.0;
    float halo = w * w / (db * db + w * w) * 0.6 * beamGlow;
    c += laserColour * laserIntensity * (core + halo) * flicker;
    if (len < laserLength) {
        vec3 hit = laserOrigin + dir * len;
        float sh = clamp(dot(hit - ro, d), 0.0, t + 1.0);
        float dh = length(ro + d * sh - hit);
        float spark = 0.08 / (dh * dh + 0.01) * (0.7 + 0.3 * sin(time * 40.0));
        c += mix(laserColour, vec3(1.0), 0.6) * spark * sparkleIntensity * 0.3;
    }
    return c;
}

vec3 sceneLight(out vec3 colour) {
    colour = lightColour * lightIntensity * 4.0;
    return lightPosition;
}

void sceneMaterial(vec3 p, int material, inout Surface s) {
    if (material == LightSphere) {
        s.albedo = vec3(1.0);
        s.emission = lightColour * lightIntensity * 3.0;
        s.roughness = 0.5;
        s.metallic = 0.0;
        return;
    }
    if (material == PlanetA) {
        vec3 q = normalize(p - planetA);
        // Panels on latitude and longitude lines, a few lit ones at night.
        vec2 ll = vec2(atan(q.z, q.x) / TAU, asin(clamp(q.y, -1.0, 1.0)) / PI) * vec2(48.0, 24.0);
        vec2 f = abs(fract(ll) - 0.5);
        float seam = 1.0 - smoothstep(0.02, 0.06, 0.5 - max(f.x, f.y));
        vec3 h = cellNoise3(ivec3(floor(ll), 7));
        s.albedo = mix(vec3(0.75, 0.77, 0.8), vec3(0.55, 0.56, 0.6), h.x) * (1.0 - seam * 0.7);
        s.metallic = saturate(planetMetallic) * (1.0 - seam) * step(0.45, h.y);
        s.roughness = clamp(planetRoughness * (0.6 + 0.8 * h.y), 0.04, 1.0) + seam * 0.5;
        float night = smoothstep(0.1, -0.2, dot(q, sunDirection()));
        s.emission = accentColour * step(0.93, h.z) * night * accentEmission * 0.3 * glow;
        return;
    }
    vec3 q = normalize(p - planetB);
    // Bands of a gas giant, stirred by noise, and a storm.
    float warp = valueNoise3(q * 4.0 + variation) * 0.6;
    float lat = q.y * 6.0 + warp;
    vec3 c1 = vec3(0.78, 0.6, 0.42), c2 = vec3(0.45, 0.3, 0.22), c3 = vec3(0.9, 0.85, 0.75);
    float b = sin(lat * 3.1) * 0.5 + 0.5;
    s.albedo = mix(mix(c2, c1, b), c3, smoothstep(0.7, 1.0, sin(lat * 7.3 + 1.0) * 0.5 + 0.5) * 0.6);
    float storm = smoothstep(0.25, 0.0, length(q - normalize(vec3(0.6, -0.25, 0.75))));
    s.albedo = mix(s.albedo, vec3(0.7, 0.3, 0.18), storm * 0.8);
    s.metallic = 0.0;
    s.roughness = 0.85;
    // Atmosphere: a bright rim towards the sun.
    vec3 v = normalize(cameraPosition - p);
    float rimT = pow(1.0 - saturate(dot(q, v)), 4.0);
    s.emission = skyColour * rimT * saturate(dot(q, sunDirection()) + 0.4) * 0.8 * sunIntensity / 3.0;
}
