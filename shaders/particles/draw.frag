#include "common/interface.glsl"
#include "common/prelude.glsl"
// Particle splats: a hexagonal bokeh shape, tested softly against the scene
// distance; writes the colour and a depth term.
flat in vec4 splatPlace;    // head, radius, distance (draw.vert)
flat in uvec4 splatPacked;  // along, tail and soft edge, colour: halves
// The hexagon's turn, the same for every splat: the engine reads the angle
// bound here and gives its cosine and sine at 14.
layout(location = 304) uniform float hexRotation;
layout(location = 14) uniform vec2 splatTurn = vec2(1.0, 0.0);
layout(binding = 3, location = 943) uniform sampler2D scene;
#include "common/camera.glsl"
layout(location = 305) uniform float depthFade = 0.5;
layout(location = 0) out vec4 fragColour;
layout(location = 1) out vec4 depthTerm;
void main() {
    // Where the pixel lies in the splat's rectangle, -1 to 1 on both axes:
    // across its width, and along its length from the tail's end to the
    // head's far side.
    vec2 splatHead = splatPlace.xy, splatAlong = unpackHalf2x16(splatPacked.x);
    vec2 tailEdge = unpackHalf2x16(splatPacked.y);
    float splatRadius = splatPlace.z, splatTail = tailEdge.x, splatDistance = splatPlace.w;
    vec2 v = gl_FragCoord.xy - splatHead;
    float s = dot(v, splatAlong);
    float t = dot(v, vec2(-splatAlong.y, splatAlong.x));
    vec2 corner = vec2((s + splatRadius + splatTail) / (splatRadius + 0.5 * splatTail) - 1.0, t / splatRadius);
    if (max(abs(corner.x), abs(corner.y)) > 1.0) discard;
    // The hexagon turned by the splats' rotation (its cosine and sine come
    // from the engine, the inner end of its soft edge from the vertex
    // stage: the same for every pixel of a splat).
    vec2 p = vec2(splatTurn.x * corner.x - splatTurn.y * corner.y, splatTurn.y * corner.x + splatTurn.x * corner.y);
    vec2 q = abs(p);
    float hex = max(q.x * 0.8660254 + q.y * 0.5, q.y);
    float shape = smoothstep(1.0, tailEdge.y, hex);
    // One texel per pixel, read without filtering.
    float sceneDistance = texelFetch(scene, ivec2(gl_FragCoord.xy), 0).a;
    float visible = saturate((sceneDistance - splatDistance) / max(depthFade, 1e-3) + 0.5);
    vec4 splatColour = vec4(unpackHalf2x16(splatPacked.z), unpackHalf2x16(splatPacked.w));
    float a = splatColour.a * shape * visible;
    fragColour = vec4(splatColour.rgb * a, a);
    depthTerm = vec4(splatDistance * a, a, 0.0, a);
}
