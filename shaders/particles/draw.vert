#include "common/interface.glsl"
#include "common/prelude.glsl"
// Particle splats: one point per particle, read from the state textures.
// Each splat is a screen-aligned rectangle stretched back along its motion
// since the previous frame and sized by its depth-of-field blur. It is
// drawn as one point sprite over the part of its bounds that is on screen;
// the fragment stage finds where in the rectangle a pixel lies and leaves
// out the pixels outside it. (One point per splat costs the rasteriser far
// less than the two triangles of a quad.)
layout(binding = 0, location = 940) uniform sampler2D statePosition;
layout(binding = 1, location = 941) uniform sampler2D stateVelocity;
layout(binding = 2, location = 942) uniform sampler2D stateColour;
layout(binding = 3, location = 943) uniform sampler2D scene;
layout(binding = 4, location = 944) uniform sampler2D previousPosition;
#include "common/camera.glsl"
layout(location = 4) uniform mat4 projection;
layout(location = 5) uniform float emission = 1.0;
layout(location = 10) uniform float fov = 60.0;
layout(location = 11) uniform vec3 previousCameraPosition;
layout(location = 12) uniform vec3 previousCameraForward;
layout(location = 13) uniform vec3 previousCameraUp;
layout(location = 100) uniform float stateSize = 256.0;
layout(location = 301) uniform vec3 tint = vec3(1.0);
layout(location = 302) uniform float motionStretch = 1.0;
layout(location = 303) uniform float lifetime = 4.0;
layout(location = 305) uniform float depthFade = 0.5;
layout(location = 800) uniform float particleSize = 1.5;
layout(location = 801) uniform float particleBrightness = 1.0;
layout(location = 809) uniform float focusDistance = 6.0;
layout(location = 810) uniform float aperture;
layout(location = 811) uniform float maxRadius = 10.0;
layout(location = 812) uniform float blurScale = 1.0;
// Two slots a vertex: the rasteriser sets up every slot of every point,
// so fewer of them cost less. In pixels, at full precision: the splat's
// head (where the particle is now), its half width and its distance. In
// halves, two to a slot: the unit vector along its motion, the length of
// its tail and where its hexagon's soft edge begins inside, its colour.
flat out vec4 splatPlace;
flat out uvec4 splatPacked;

// A splat's light is its colour times the square of its opacity, summed
// over its pixels (draw.frag's output, blended by its own alpha), and its
// opacity is the hexagon's shape, 1 inside and falling to 0 over its soft
// edge, which begins at e (of the half width) inside. This is the mean of
// the shape's square over the hexagon, in closed form: 1 at e = 1 (a hard
// edge), less the softer the edge.
float splatCoverage(float e) {
    float a = 1.0 - e;
    float u = e >= 0.0 ? 1.0 : 1.0 / a;  // where the edge's ramp reaches the centre
    float u2 = u * u, u5 = u2 * u2 * u, u6 = u5 * u, u7 = u6 * u, u8 = u7 * u;
    float inner = max(e, 0.0);
    return inner * inner + 2.0 * a * (1.8 * u5 - 2.0 * u6 + 4.0 / 7.0 * u7) -
           2.0 * a * a * (1.5 * u6 - 12.0 / 7.0 * u7 + 0.5 * u8);
}

// Where the soft edge begins inside a splat of this half width in pixels:
// a pixel's width of ramp, all of it on a splat smaller than a pixel.
float softEdgeStart(float radius) { return 1.0 - 2.0 / max(radius, 1.0) - 0.05; }

vec4 project(vec3 p, vec3 position, vec3 forward, vec3 up) {
    vec3 f = normalize(forward), r = normalize(cross(f, up)), u = cross(r, f);
    vec3 d = p - position;
    return projection * vec4(dot(d, r), dot(d, u), -dot(d, f), 1.0);
}

// The engine draws the splats with the viewport reaching one pixel beyond
// the target's lower and left edges (ParticleNode::drawSplats), so that the
// points left out can go there: inside the clip volume, outside the target.
// The rasteriser drops them before binning them, and a draw with no point
// outside the clip volume takes its fast path, without the clipper.
vec4 place(vec2 pixel, float w) {
    return vec4(((pixel + 1.0) / (1.0 / resolution + 1.0) * 2.0 - 1.0) * w, 0.0, w);
}

// Nothing drawn: a point on the pixel outside the target's lower left
// corner.
void cull() {
    gl_Position = place(vec2(-0.5), 1.0);
    gl_PointSize = 1.0;
    splatPlace = vec4(0.0);
    splatPacked = uvec4(0u);
}

void main() {
    int side = int(stateSize);
    ivec2 t = ivec2(gl_VertexID % side, gl_VertexID / side);
    vec4 pa = texelFetch(statePosition, t, 0);
    vec4 previous = texelFetch(previousPosition, t, 0);
    vec4 c = texelFetch(stateColour, t, 0);
    vec4 now = project(pa.xyz, cameraPosition, cameraForward, cameraUp);
    vec4 before = project(previous.xyz, previousCameraPosition, previousCameraForward, previousCameraUp);
    float age = pa.w;
    float life = age >= 0.0 ? saturate(age / 0.2) * saturate((lifetime - age) / (0.3 * lifetime + 1e-3)) : 0.0;
    vec4 colour = vec4(c.rgb * tint * emission * particleBrightness, c.a * life);
    float d = length(pa.xyz - cameraPosition);
    if (now.w <= 0.1 || colour.a <= 0.0) {
        cull();
        return;
    }
    vec2 a = now.xy / now.w;
    vec2 b = before.w > 0.1 ? before.xy / before.w : a;
    // Sizes in pixels of a picture 720 lines high, scaled to this one: a
    // splat covers the same part of the picture at every size. It is
    // drawn at least 0.7 pixels wide on each side, so that it always covers
    // a pixel's centre, and its colour is scaled so that it gives the
    // picture the light it gives at 720 lines whatever its drawn size and
    // soft edge: the same picture at every size, down to the smallest
    // splats.
    float lines = 1.0 / (resolution.y * 720.0);
    float blurPixels = min(aperture * abs(d - focusDistance) / max(d, 1e-3) * 12.0 * blurScale, maxRadius);
    float trueRadius = ((particleSize + blurPixels) * 0.5 * 60.0 / fov + 0.7) * lines;
    float radiusPixels = max(trueRadius, 0.7);
    vec2 radius = radiusPixels * resolution * 2.0;
    vec2 motion = (a - b) * motionStretch;
    float longest = 200.0 * lines;  // in pixels across both ends of the view, as motion / resolution
    if (length(motion / resolution) > longest) motion = normalize(motion) * longest * resolution;
    vec2 along = length(motion) > 1e-6 ? normalize(motion / resolution) : vec2(1.0, 0.0);
    vec2 across = vec2(-along.y, along.x);
    float tail = length(motion / resolution) * 0.5;
    float area = trueRadius / (trueRadius + tail);
    colour.a *= min(area, 1.0) / (1.0 + blurPixels * blurPixels * 0.05);
    float intended = trueRadius * (trueRadius + 0.5 * tail) * splatCoverage(softEdgeStart(trueRadius / lines));
    float drawn = radiusPixels * (radiusPixels + 0.5 * tail) * splatCoverage(softEdgeStart(radiusPixels));
    colour.rgb *= intended / max(drawn, 1e-6);
    vec2 low = vec2(1e9), high = vec2(-1e9);
    for (int i = 0; i < 4; ++i) {
        vec2 k = vec2(i & 1, i >> 1) * 2.0 - 1.0;
        vec2 corner = a + along * k.x * radius + across * k.y * radius + (k.x < 0.0 ? -motion : vec2(0.0));
        low = min(low, corner);
        high = max(high, corner);
    }
    // The pixels whose centres the rectangle can cover. A small splat that
    // covers none is not drawn at all, nor is a one-pixel splat with the
    // scene in front of it by more than the fade (where the fragment stage
    // would make it fully transparent): most of a dense cloud costs nothing
    // then. Larger splats are drawn whatever is in front: reading every
    // pixel under them here costs the vertex stage more than the rasteriser
    // saves on the few it would leave out.
    ivec2 first = ivec2(ceil((low * 0.5 + 0.5) / resolution - 0.5));
    ivec2 last = ivec2(floor((high * 0.5 + 0.5) / resolution - 0.5));
    first = max(first, ivec2(0));
    last = min(last, ivec2(1.0 / resolution + 0.5) - 1);
    if (any(lessThan(last, first))) {
        cull();
        return;
    }
    ivec2 extent = last - first + 1;
    if (extent.x * extent.y == 1 && (texelFetch(scene, first, 0).a - d) / max(depthFade, 1e-3) + 0.5 <= 0.0) {
        cull();
        return;
    }
    // The point covers the pixels from first to last: the square's sides
    // fall on pixel edges, half a pixel from the outermost centres, which
    // whole-pixel sizes keep clear of any rounding. (A pixel to spare on
    // each side would double the fragments of the smallest splats.) Its
    // centre is on screen, so clipping by the centre never loses a splat
    // that reaches in from beyond the edge.
    vec2 centre = (vec2(first + last) + 1.0) * 0.5;
    gl_Position = vec4(place(centre, now.w).xy, now.z, now.w);
    gl_PointSize = float(max(extent.x, extent.y));
    splatPlace = vec4((a * 0.5 + 0.5) / resolution, radiusPixels, d);
    splatPacked = uvec4(packHalf2x16(along), packHalf2x16(vec2(tail, softEdgeStart(radiusPixels))),
                        packHalf2x16(colour.rg), packHalf2x16(colour.ba));
}
