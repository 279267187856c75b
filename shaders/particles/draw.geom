// Particle splats: each point becomes a screen-aligned quad stretched along
// its motion since the previous frame and sized by its depth-of-field blur.
layout(points) in;
layout(triangle_strip, max_vertices = 4) out;
in VertexData {
    vec4 clipNow;
    vec4 clipBefore;
    vec4 colour;
    float viewDistance;
} vertexIn[];
layout(location = 10) uniform float fov = 60.0;
layout(location = 302) uniform float motionStretch = 1.0;
layout(location = 800) uniform float particleSize = 1.5;
layout(location = 809) uniform float focusDistance = 6.0;
layout(location = 810) uniform float aperture;
layout(location = 811) uniform float maxRadius = 10.0;
layout(location = 812) uniform float blurScale = 1.0;
layout(location = 305) uniform float depthFade = 0.5;
layout(location = 1000) uniform vec2 resolution;
layout(binding = 3, location = 943) uniform sampler2D scene;
out vec2 corner;
out vec4 splatColour;
out float splatDistance;
out float splatRadius;
void main() {
    vec4 now = vertexIn[0].clipNow;
    if (now.w <= 0.1 || vertexIn[0].colour.a <= 0.0) return;
    vec2 a = now.xy / now.w;
    vec2 b = vertexIn[0].clipBefore.w > 0.1 ? vertexIn[0].clipBefore.xy / vertexIn[0].clipBefore.w : a;
    float d = vertexIn[0].viewDistance;
    float blurPixels = min(aperture * abs(d - focusDistance) / max(d, 1e-3) * 12.0 * blurScale, maxRadius);
    float radiusPixels = (particleSize + blurPixels) * (0.5 / resolution.y) / 720.0 * 60.0 / fov + 0.7;
    vec2 radius = radiusPixels * resolution * 2.0;
    vec2 motion = (a - b) * motionStretch;
    if (length(motion / resolution) > 200.0) motion = normalize(motion) * 200.0 * resolution;
    vec2 along = length(motion) > 1e-6 ? normalize(motion / resolution) : vec2(1.0, 0.0);
    vec2 across = vec2(-along.y, along.x);
    float area = (radiusPixels * radiusPixels) / (radiusPixels * (radiusPixels + length(motion / resolution) * 0.5));
    vec4 colour = vertexIn[0].colour;
    colour.a *= min(area, 1.0) / (1.0 + blurPixels * blurPixels * 0.05);
    vec2 corners[4];
    vec2 low = vec2(1e9), high = vec2(-1e9);
    for (int i = 0; i < 4; ++i) {
        vec2 c = vec2(i & 1, i >> 1) * 2.0 - 1.0;
        vec2 offset = along * c.x * radius + across * c.y * radius;
        corners[i] = a + offset + (c.x < 0.0 ? -motion : vec2(0.0));
        low = min(low, corners[i]);
        high = max(high, corners[i]);
    }
    // The pixels whose centres the quad can cover. A small splat that covers
    // none, or whose every pixel has the scene in front of it by more than
    // the fade (where the fragment stage would make it fully transparent),
    // is not drawn at all: most of a dense cloud costs nothing then.
    ivec2 first = ivec2(ceil((low * 0.5 + 0.5) / resolution - 0.5));
    ivec2 last = ivec2(floor((high * 0.5 + 0.5) / resolution - 0.5));
    first = max(first, ivec2(0));
    last = min(last, ivec2(1.0 / resolution + 0.5) - 1);
    if (any(lessThan(last, first))) return;
    ivec2 extent = last - first + 1;
    if (extent.x * extent.y <= 16) {
        float nearest = -1e9;
        for (int y = first.y; y <= last.y; ++y)
            for (int x = first.x; x <= last.x; ++x)
                nearest = max(nearest, textureLod(scene, (vec2(x, y) + 0.5) * resolution, 0.0).a);
        if ((nearest - d) / max(depthFade, 1e-3) + 0.5 <= 0.0) return;
    }
    for (int i = 0; i < 4; ++i) {
        vec2 c = vec2(i & 1, i >> 1) * 2.0 - 1.0;
        vec2 p = corners[i];
        gl_Position = vec4(p * now.w, now.z, now.w);
        corner = c;
        splatColour = colour;
        splatDistance = d;
        splatRadius = radiusPixels;
        EmitVertex();
    }
    EndPrimitive();
}
