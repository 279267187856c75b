#include "common/interface.glsl"
#include "common/prelude.glsl"
// Screen-space reflections marched against the distance in alpha.
in vec2 uv;
in vec2 clipXY;
layout(binding = 0, location = 940) uniform sampler2D scene;
layout(binding = 1, location = 941) uniform sampler2D normals;
#include "common/camera.glsl"
layout(location = 4) uniform float fov = 60.0;
layout(location = 51) uniform vec3 fogColour;
layout(location = 678) uniform vec3 reflectTint = vec3(1.0);
layout(location = 679) uniform float reflectStrength = 0.5;
layout(location = 680) uniform float maxDistance = 30.0;
layout(location = 681) uniform float thickness = 0.5;
layout(location = 682) uniform float steps = 50.0;
layout(location = 683) uniform float edgeFade = 0.1;
layout(location = 684) uniform float jitter;
layout(location = 0) out vec4 fragColour;
void main() {
    vec4 base = texture(scene, uv);
    vec3 n = texture(normals, uv).xyz;
    float tanHalf = tan(radians(fov) * 0.5);
    vec3 f = normalize(cameraForward), r = normalize(cross(f, cameraUp)), u = cross(r, f);
    vec2 aspect = vec2(resolution.y / resolution.x, 1.0);
    vec3 view = normalize(f + (r * clipXY.x / aspect.x + u * clipXY.y) * tanHalf);
    if (dot(n, n) < 0.01 || base.a > 1000.0) {
        fragColour = base;
        return;
    }
    vec3 p = cameraPosition + view * base.a;
    vec3 d = reflect(view, normalize(n));
    int count = int(clamp(steps, 1.0, 200.0));
    float stepLength = maxDistance / float(count) * (1.0 + jitter * halton[int(gl_FragCoord.x) & 63].x);
    vec3 hit = fogColour;
    float found = 0.0;
    for (int i = 1; i <= count; ++i) {
        vec3 q = p + d * stepLength * float(i);
        vec3 rel = q - cameraPosition;
        float z = dot(rel, f);
        if (z <= 0.1) break;
        vec2 s = vec2(dot(rel, r), dot(rel, u)) / (z * tanHalf) * aspect * 0.5 + 0.5;
        if (any(lessThan(s, vec2(0.0))) || any(greaterThan(s, vec2(1.0)))) break;
        vec4 hitSample = texture(scene, s);
        float depth = length(rel);
        if (depth > hitSample.a && depth < hitSample.a + thickness) {
            float fade = saturate(min(min(s.x, 1.0 - s.x), min(s.y, 1.0 - s.y)) / max(edgeFade, 1e-3));
            hit = hitSample.rgb;
            found = fade;
            break;
        }
    }
    fragColour = vec4(base.rgb + hit * reflectTint * reflectStrength * max(found, 0.2), base.a);
}
