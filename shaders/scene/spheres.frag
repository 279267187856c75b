#include "common/interface.glsl"
#include "common/prelude.glsl"
// Scene: two planets in deep space. The first is a living world of oceans,
// continents, ice and clouds under a thin blue atmosphere, with city lights
// on its night side; the second a banded gas giant with storms, a darkened
// limb and, where the shot asks for it (morph), rings. Outside probe capture
// a light sphere hangs in front of them and a laser beam runs from its
// origin along cx until it hits a planet, where it sparks (or, with cx.w
// set, ends on its target, where it flashes); pulse adds a fan
// of further beams around it in the light's colours, turning at shapeTwist.
// Planet A's dry land and planet B's stirring share one noise
// (scenePrepare).
#define SCENE_PREPARE
#include "scene/trace.glsl"
#include "scene/space.glsl"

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

// Distance along the ray to where it enters the sphere (0 from inside it),
// or far beyond any march where it misses.
float sphereEntry(vec3 ro, vec3 d, vec3 centre, float radius) {
    vec3 oc = ro - centre;
    float b = dot(oc, d), h = b * b - dot(oc, oc) + radius * radius;
    if (h < 0.0) return 1e9;
    float s = sqrt(h);
    return -b - s >= 0.0 ? -b - s : (-b + s > 0.0 ? 0.0 : 1e9);
}

// Every surface here is a sphere: a ray's march begins where it enters the
// nearest one, and one that enters none within the march's reach begins
// beyond it (the sky).
float sceneStart(vec3 ro, vec3 d) {
    float t = min(sphereEntry(ro, d, planetA, radiusA()), sphereEntry(ro, d, planetB, radiusB()));
    if (probeCapture < 0.5) t = min(t, sphereEntry(ro, d, lightPosition, max(lightRadius, 0.01)));
    return t > clamp(marchDistance, 10.0, 5000.0) ? 1e9 : t;
}

// Shadows march all the way: the planets' penumbrae are what they show.
float sceneShadowSkip(vec3 p, vec3 l, float k) { return 0.0; }

bool sceneEscaped(vec3 p, vec3 d) {
    // Moving away from both planets and the light.
    vec3 qa = planetA - p, qb = planetB - p;
    return dot(qa, d) < -radiusA() && dot(qb, d) < -radiusB() && length(p - lightPosition) > 2.0 * lightRadius + 1.0 &&
           dot(lightPosition - p, d) < 0.0;
}

vec3 sceneSky(vec3 d) {
    vec3 c = spaceBackground(d, skyColour);
    float s = max(dot(d, sunDirection()), 0.0);
    float size = max(sunSize, 0.05) * 0.0004;
    c += sunColour * (smoothstep(1.0 - size * 1.6, 1.0 - size, s) * 60.0 + pow(s, 200.0) * 2.0 * sunGlow);
    return c;
}

// Length of a beam from origin along dir, cut off at the first planet.
float beamEnd(vec3 origin, vec3 dir) {
    float end = max(laserLength, 0.0);
    for (int k = 0; k < 2; ++k) {
        vec3 c = k == 0 ? planetA : planetB;
        float r = k == 0 ? radiusA() : radiusB();
        vec3 oc = origin - c;
        float b = dot(oc, dir), h = b * b - dot(oc, oc) + r * r;
        if (h > 0.0) {
            float t = -b - sqrt(h);
            if (t > 0.0) end = min(end, t);
        }
    }
    return end;
}

vec3 laserDirection() { return length(cx.xyz) > 1e-4 ? normalize(cx.xyz) : vec3(0.0, 0.0, -1.0); }

// One beam: a hot core, a soft halo and sparks where it hits a planet, or
// where it ends when it is aimed at a target (struck): there a white-hot
// flash with a flickering star of sparks.
vec3 beam(vec3 ro, vec3 d, float t, vec3 origin, vec3 dir, vec3 colour, bool struck) {
    float len = beamEnd(origin, dir);
    float along;
    float db = segmentDistance(ro, d, t, origin, dir, len, along);
    float w = max(laserWidth, 0.001);
    // A beam narrower than 1.25 pixels where it passes is drawn that wide,
    // as bright as makes the same light across it: it neither breaks into
    // dashes on a small picture nor thins to nothing, and gives a picture
    // of any size the same light.
    float footprint = length(origin + dir * along - ro) * spacePixelAngle() * 1.25;
    float drawn = max(w, footprint);
    float flicker = 1.0 - clamp(laserFlicker, 0.0, 1.0) * (0.5 + 0.5 * sin(time * 97.0 + along * 3.0));
    float core = smoothstep(drawn * 1.5, 0.0, db) * 6.0 * (w / drawn);
    float halo = drawn * w / (db * db + drawn * drawn) * 0.6 * beamGlow;
    vec3 c = colour * (core + halo) * flicker;
    if (len < laserLength || struck) {
        vec3 hit = origin + dir * len;
        float sh = clamp(dot(hit - ro, d), 0.0, t + 1.0);
        vec3 off = ro + d * sh - hit;
        float dh = length(off);
        float spark = 0.08 / (dh * dh + 0.01) * (0.7 + 0.3 * sin(time * 40.0));
        vec3 hot = colour * 0.4 + 0.6 * maxComponent(colour);
        c += hot * spark * sparkleIntensity * 0.05;
        if (struck) {
            // Eight sparks around the flash, turning and flickering.
            vec3 side = normalize(cross(d, abs(d.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));
            float a = atan(dot(off, cross(side, d)), dot(off, side)) + floor(time * 12.0) * 1.7;
            float rays = pow(abs(cos(a * 4.0)), 24.0) * (0.6 + 0.4 * sin(floor(time * 12.0) * 5.3 + a));
            float reach = w * 40.0;
            c += hot * rays * smoothstep(reach, 0.0, dh) * 0.6 + vec3(1.0, 0.9, 0.8) * maxComponent(colour) *
                 exp(-dh / (w * 3.0)) * 0.5;
        }
    }
    return c;
}

// The giant's rings: a banded disc in a tilted plane, in the planet's shadow
// on its night side. Seen only in front of whatever the ray hit.
vec3 rings(vec3 ro, vec3 d, float t) {
    float opacity = saturate(morph);
    vec3 n = normalize(vec3(0.28, 1.0, 0.12));
    float dn = dot(d, n);
    float tp = dot(planetB - ro, n) / (abs(dn) > 1e-4 ? dn : 1e-4);
    float r = length(ro + d * tp - planetB) / radiusB();
    float inside = step(0.0, tp) * step(tp, t) * step(1.3, r) * step(r, 2.5) * opacity;
    // (Where nothing is drawn the rings cost the same: see prelude.glsl.)
    vec3 c = vec3(0.0);
    if (inside > 0.5) {
        vec3 x = ro + d * tp;
        float density = smoothstep(1.3, 1.42, r) * smoothstep(2.5, 2.3, r);
        density *= 0.6 + 0.4 * sin(r * 31.0 + sin(r * 73.0) * 0.8);
        density *= 1.0 - 0.85 * smoothstep(1.86, 1.9, r) * smoothstep(1.98, 1.94, r);
        vec3 l = sunDirection();
        vec3 oc = x - planetB;
        float b = dot(oc, l), h = b * b - dot(oc, oc) + square(radiusB());
        float lit = (h > 0.0 && b < 0.0) ? 0.08 : 1.0;
        c = vec3(0.9, 0.8, 0.64) * sunColour * (sunIntensity * 0.09 * lit + 0.01) * density;
    }
    return c;
}

vec3 sceneGlow(vec3 ro, vec3 d, float t) {
    vec3 c = vec3(0.0);
    // Halo of the light sphere.
    float s = clamp(dot(lightPosition - ro, d), 0.0, t);
    float dl = length(ro + d * s - lightPosition);
    float lr = max(lightRadius, 0.01);
    c += lightColour * lightIntensity * 0.08 * lr * lr / (dl * dl + lr * lr * 0.5) * glow;
    // The laser, and the fan of further beams around it on the big moments.
    vec3 dir = laserDirection();
    c += beam(ro, d, t, laserOrigin, dir, laserColour * laserIntensity, cx.w > 0.5);
    int fan = int(clamp(pulse, 0.0, 6.0) + 0.5);
    vec3 u = normalize(cross(dir, abs(dir.y) < 0.9 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0)));
    vec3 v = cross(dir, u);
    // The loop's test comes at the end (prelude.glsl).
    int k = 0;
    do {
        if (k < fan) {
            float a = TAU * float(k) / float(max(fan, 1)) + time * shapeTwist;
            vec3 bd = normalize(dir + 0.4 * (u * cos(a) + v * sin(a)));
            c += beam(ro, d, t, laserOrigin, bd, (k % 2 == 0 ? lightColour : laserColour) * lightIntensity * 0.5, false);
        }
    } while (++k < fan);
    c += rings(ro, d, t);
    c += engineGlow(ro, d, t);
    return c;
}

vec3 sceneLight(out vec3 colour) {
    colour = lightColour * lightIntensity * 4.0;
    return lightPosition;
}

// A point of planet A's or B's surface in the planet's turning frame.
vec3 planetAFrame(vec3 p) {
    vec3 w = normalize(p - planetA);
    w.xz = rotate2(w.xz, time * 0.012 + 0.8);
    return w;
}
vec3 planetBFrame(vec3 p) {
    vec3 w = normalize(p - planetB);
    w.xz = rotate2(w.xz, time * 0.02);
    return w;
}

// The one noise a pixel needs of these two: planet A's dry land or planet
// B's stirring of its bands.
float sharedNoise = 0.0;
void scenePrepare(vec3 d, vec3 p, int material) {
    sharedNoise = latticeNoise3(material == PlanetA ? planetAFrame(p) * 5.0 + 3.0 : planetBFrame(p) * 4.0 + variation);
}

// Continents and clouds: six octaves of lattice noise.
float planetRelief(vec3 p) { return latticeNoise3(p) * 0.68 + latticeNoise3(p * 3.7 + 11.0) * 0.32; }

void sceneMaterial(vec3 p, int material, inout Surface s) {
    if (material == LightSphere) {
        s.albedo = vec3(1.0);
        s.emission = lightColour * lightIntensity * 3.0;
        s.roughness = 0.5;
        s.metallic = 0.0;
        return;
    }
    vec3 v = normalize(cameraPosition - p);
    vec3 sun = sunDirection();
    if (material == PlanetA) {
        vec3 q = normalize(p - planetA);
        // The world turns slowly under its clouds.
        vec3 w = planetAFrame(p);
        float h = planetRelief(w * 1.7 + variation * 0.1);
        float lat = abs(w.y);
        float land = smoothstep(0.52, 0.545, h);
        float shelf = smoothstep(0.47, 0.52, h) * (1.0 - land);
        float dry = smoothstep(0.45, 0.7, sharedNoise) * (1.0 - lat);  // latticeNoise3(w * 5.0 + 3.0)
        vec3 ground = mix(vec3(0.05, 0.12, 0.035), vec3(0.42, 0.31, 0.17), dry);
        ground = mix(ground, vec3(0.22, 0.19, 0.16), smoothstep(0.62, 0.74, h));
        vec3 ocean = mix(vec3(0.008, 0.03, 0.085), vec3(0.02, 0.1, 0.15), shelf);
        float ice = smoothstep(0.8, 0.86, lat + (h - 0.5) * 0.35);
        vec3 cw = w;
        cw.xz = rotate2(cw.xz, time * 0.006);
        float cloud = smoothstep(0.5, 0.76, planetRelief(cw * 3.1 + 5.0)) * 0.9;
        s.albedo = mix(mix(ocean, ground, land), vec3(0.82, 0.88, 0.94), ice);
        s.albedo = mix(s.albedo, vec3(0.92), cloud);
        float water = (1.0 - land) * (1.0 - ice);
        // Seen from space the sun's glint spreads over a wide patch of sea
        // (waves at every scale): never a mirror's hot spot.
        s.roughness = mix(mix(0.85, clamp(planetRoughness, 0.4, 0.6), water), 0.95, cloud);
        s.metallic = water * (1.0 - cloud) * saturate(planetMetallic) * 0.1;
        // City lights on the night side, under clear skies.
        float night = smoothstep(0.05, -0.2, dot(q, sun));
        vec3 cell = cellNoise3(ivec3(floor(w * 70.0)));
        float city = step(0.83, cell.x) * land * (1.0 - ice) * (1.0 - cloud) * (0.4 + 0.6 * cell.y);
        s.emission = vec3(1.0, 0.62, 0.28) * city * night * 0.5 * glow;
        s.emission += accentColour * city * night * accentEmission * 0.02 * glow;
        // A thin blue atmosphere, brightest on the rim towards the sun.
        float rimT = pow(1.0 - saturate(dot(q, v)), 3.0);
        float lit = saturate(dot(q, sun) * 1.3 + 0.35);
        s.emission += vec3(0.22, 0.45, 1.0) * rimT * lit * sunIntensity * 0.3;
        return;
    }
    vec3 q = normalize(p - planetB);
    // Bands of a gas giant, stirred by noise, with storms between them.
    vec3 w = planetBFrame(p);
    float warp = sharedNoise * 0.6;  // latticeNoise3(w * 4.0 + variation)
    vec3 spot = normalize(vec3(0.6, -0.25, 0.75));
    vec3 ds = w - spot;
    float storm = smoothstep(0.3, 0.0, length(ds * vec3(1.0, 1.8, 1.0)));
    float lat = w.y * 6.0 + warp + storm * sin(atan(ds.y, ds.x + ds.z) * 2.0 + length(ds) * 30.0) * 0.4;
    vec3 c1 = vec3(0.78, 0.6, 0.42), c2 = vec3(0.45, 0.3, 0.22), c3 = vec3(0.9, 0.85, 0.75);
    float b = sin(lat * 3.1) * 0.5 + 0.5;
    s.albedo = mix(mix(c2, c1, b), c3, smoothstep(0.7, 1.0, sin(lat * 7.3 + 1.0) * 0.5 + 0.5) * 0.6);
    s.albedo *= 0.92 + 0.08 * sin(lat * 17.0 + warp * 5.0);
    s.albedo = mix(s.albedo, vec3(0.72, 0.3, 0.17), storm * 0.85);
    // Small white ovals along one belt: eighteen places around it, each
    // holding one oval or none, about twice as long as it is tall (it is
    // placed and shaped in the same cell, so none is cut off by its
    // neighbour's edge).
    float longitude = atan(w.z, w.x);
    float slot = longitude / TAU * 18.0;
    vec3 oval = cellNoise3(ivec3(floor(slot), 0, 0));
    vec2 ovalOffset = vec2((fract(slot) - 0.5) / 0.3, (w.y + 0.45 + oval.y * 0.05) / 0.04);
    float ovals = smoothstep(1.0, 0.55, length(ovalOffset)) * step(0.6, oval.x);
    s.albedo = mix(s.albedo, c3, ovals * 0.7);
    // Limb darkening.
    s.albedo *= 0.4 + 0.6 * pow(saturate(dot(q, v)), 0.4);
    s.metallic = 0.0;
    s.roughness = 0.85;
    // Atmosphere: a soft rim towards the sun.
    float rimT = pow(1.0 - saturate(dot(q, v)), 4.0);
    s.emission = skyColour * rimT * saturate(dot(q, sun) + 0.4) * 0.5 * sunIntensity / 3.0;
}
