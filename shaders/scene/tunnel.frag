#include "common/interface.glsl"
#include "common/prelude.glsl"
// Scene: an endless square (or, with morph, round) tunnel of metal panels, with ribs at a regular
// spacing, grooves along the walls with glowing strips, and lamps in the
// ceiling. Outside probe capture a glowing sphere floats ahead of the
// camera and lights the walls around it, and the ship's engine burns.
#include "scene/trace.glsl"

layout(location = 300) uniform vec3 glowColour = vec3(0.3, 0.6, 1.0);
layout(location = 301) uniform float ribSpacing = 2.0;
layout(location = 302) uniform float grooveDepth = 0.1;
layout(location = 303) uniform float glowDistance = 8.0;
layout(location = 304) uniform float twist;

const int Wall = 0;
const int Rib = 1;
const int Orb = 2;
const int Groove = 3;
const float Centre = 2.0;  // height of the tunnel axis above y = 0

float halfSize() { return 3.0 * clamp(shapeScale, 0.2, 10.0); }
// Distance from the axis that the walls keep: a square section that morph
// rounds into a tube.
float section(vec2 a) { return mix(max(a.x, a.y), length(a), saturate(morph)); }
float spacing() { return max(ribSpacing, 0.5); }

vec3 tunnelSpace(vec3 p) {
    vec3 q = p - vec3(0.0, Centre, 0.0);
    q.xy = rotate2(q.xy, q.z * twist * 0.05);
    return q;
}

vec3 orbPosition() { return cameraPosition + normalize(cameraForward) * max(glowDistance, 1.0); }

float sceneDistance(vec3 p, out int material) {
    vec3 q = tunnelSpace(p);
    float hs = halfSize();
    vec2 a = abs(q.xy);
    // Inside of the square section; walls 0.4 thick.
    float inner = hs - section(a);
    float wall = max(inner, -(inner + 0.4));
    // Grooves along the walls: the coordinate across each wall.
    float across = a.x > a.y ? q.y : q.x;
    float g = abs(fract(across / 1.2 + 0.5) - 0.5) * 1.2;
    float groove = max(inner - clamp(grooveDepth, 0.0, 0.4), 0.08 - g);
    float d = max(wall, -groove);
    material = groove < 0.0 ? Groove : Wall;
    // Ribs: square frames with chamfered edges.
    float z = q.z;
    repeatAxis(z, spacing());
    float rib = intersectionChamfer(max(inner - 0.35, -(inner + 0.4)), abs(z) - 0.18, 0.08);
    if (rib < d) {
        d = rib;
        material = Rib;
    }
    if (probeCapture < 0.5) {
        float o = length(p - orbPosition()) - 0.45;
        if (o < d) {
            d = o;
            material = Orb;
        }
    }
    return d;
}

float sceneStart(vec3 ro, vec3 d) { return 0.0; }
float sceneShadowSkip(vec3 p, vec3 l, float k) { return 0.0; }

bool sceneEscaped(vec3 p, vec3 d) { return false; }

// No sky is seen from inside: a ray that reaches the end of the march
// looks down the tunnel, where the walls fade into the dark (and the fog).
vec3 sceneSky(vec3 d) { return heightFog(vec3(0.0), cameraPosition, d, clamp(marchDistance, 10.0, 5000.0)); }

vec3 sceneGlow(vec3 ro, vec3 d, float t) {
    vec3 o = orbPosition();
    float s = clamp(dot(o - ro, d), 0.0, t);
    float dl = length(ro + d * s - o);
    return glowColour * (0.12 / (dl * dl + 0.05)) * glow * sceneEmission + engineGlow(ro, d, t);
}

vec3 sceneLight(out vec3 colour) {
    colour = glowColour * 14.0 * glow * sceneEmission;
    return orbPosition();
}

void sceneMaterial(vec3 p, int material, inout Surface s) {
    vec3 q = tunnelSpace(p);
    float hs = halfSize();
    vec2 a = abs(q.xy);
    bool sideWall = a.x > a.y;
    vec2 w = sideWall ? vec2(q.z, q.y) : vec2(q.z, q.x);
    if (material == Orb) {
        s.albedo = vec3(1.0);
        s.emission = glowColour * 12.0 * glow;
        s.roughness = 0.3;
        s.metallic = 0.0;
        return;
    }
    float cellZ = floor(q.z / spacing() + 0.5);
    // The patterns below are filtered over the pixel (tunnel space turns
    // slowly with z: its axes are taken as the world's over one pixel).
    float spanX = pixelSpan(vec3(1.0, 0.0, 0.0)), spanY = pixelSpan(vec3(0.0, 1.0, 0.0));
    float spanZ = pixelSpan(vec3(0.0, 0.0, 1.0));
    float spanW = sideWall ? spanY : spanX;
    if (material == Rib) {
        s.albedo = vec3(0.12, 0.12, 0.13);
        s.metallic = 0.2;
        s.roughness = 0.55;
        // Hazard paint on the ribs' inner faces along the floor.
        if (!sideWall && q.y < 0.0) {
            float stripe = filteredStripes((q.x + q.z) * 1.5, (spanX + spanZ) * 1.5);
            s.albedo = mix(vec3(0.75, 0.55, 0.05), vec3(0.04), stripe);
            s.metallic = 0.0;
        }
        return;
    }
    if (material == Groove) {
        s.albedo = vec3(0.05);
        s.metallic = 0.0;
        s.roughness = 0.4;
        float pulseWave = 0.6 + 0.4 * sin(q.z * 0.8 - time * 4.0 * speed) + pulse;
        s.emission = glowColour * 3.0 * max(pulseWave, 0.0) * glow;
        return;
    }
    // Metal panels; every other bay has a lamp in the ceiling.
    vec2 panelSize = vec2(spacing() * 0.5, 1.2);
    vec2 panel = floor(w / panelSize);
    // Far away, where a pixel spans several panels, each takes the mean tone.
    vec3 h = mix(vec3(0.5), cellNoise3(ivec3(int(panel.x), int(panel.y), sideWall ? 1 : 2)),
                 detailKept(panelSize.x, spanZ) * detailKept(panelSize.y, spanW));
    // Seams 0.045 wide between the panels, with a soft edge.
    vec2 sw = vec2(spanZ, spanW) / panelSize;
    vec2 seams = vec2(filteredLines(w.x / panelSize.x, 0.0225 / panelSize.x, sw.x, 0.015 / panelSize.x),
                      filteredLines(w.y / panelSize.y, 0.0225 / panelSize.y, sw.y, 0.015 / panelSize.y));
    float seam = 1.0 - (1.0 - seams.x) * (1.0 - seams.y);
    float span = max(spanZ, spanW);
    float grime = valueNoise3(p * 1.7) * 0.5 + mix(0.5, valueNoise3(p * 7.0), detailKept(1.0 / 7.0, span)) * 0.25;
    s.albedo = mix(vec3(0.5, 0.52, 0.55), groundColour * 1.6, 0.3) * (0.7 + 0.35 * h.x) * (1.0 - grime * 0.4);
    s.albedo *= 1.0 - seam * 0.6;
    s.metallic = 0.85 * (1.0 - seam);
    s.roughness = clamp(0.22 + 0.35 * h.y + grime * 0.4, 0.05, 1.0);
    if (!sideWall && q.y > 0.0 && mod(cellZ, 2.0) < 0.5) {
        float z = q.z;
        repeatAxis(z, spacing());
        float lamp = filteredBand(q.x, 0.8, spanX, 0.0) * filteredBand(z, 0.12, spanZ, 0.0);
        s.emission = vec3(1.0, 0.95, 0.85) * 6.0 * sceneEmission * lamp;
        s.albedo = mix(s.albedo, vec3(0.9), lamp);
        s.metallic *= 1.0 - lamp;
    }
    if (!sideWall && q.y < 0.0) {
        // The floor: a darker, rougher grating.
        float grate = filteredStripes(q.z * 6.0, spanZ * 6.0) * filteredBand(q.x, hs * 0.6, spanX, 0.0);
        s.albedo *= 0.6 - 0.25 * grate;
        s.roughness = clamp(s.roughness + 0.25, 0.0, 1.0);
    }
}
