// Mesh vertices in an object frame, seen by the camera.
#include "common/interface.glsl"
layout(location = 0) in vec3 vertexPosition;
layout(location = 1) in vec3 vertexNormal;
layout(location = 2) in vec2 vertexUv;
#include "common/camera.glsl"
layout(location = 4) uniform mat4 projection;
layout(location = 5) uniform vec3 objectPosition;
layout(location = 6) uniform vec3 objectForward = vec3(0.0, 0.0, -1.0);
layout(location = 7) uniform vec3 objectUp = vec3(0.0, 1.0, 0.0);
layout(location = 9) uniform float attachedToCamera;
layout(location = 11) uniform float objectScale = 1.0;
out vec3 worldPosition;
out vec3 worldNormal;
out vec2 uv;
out float viewDistance;
void main() {
    vec3 f = normalize(objectForward), r = normalize(cross(f, objectUp)), u = cross(r, f);
    vec3 cf = normalize(cameraForward), cr = normalize(cross(cf, cameraUp)), cu = cross(cr, cf);
    mat3 frame = mat3(r, u, -f);
    vec3 p = frame * vertexPosition * objectScale + objectPosition;
    vec3 n = frame * vertexNormal;
    if (attachedToCamera > 0.5) {
        mat3 camera = mat3(cr, cu, -cf);
        p = camera * p + cameraPosition;
        n = camera * n;
    }
    worldPosition = p;
    worldNormal = n;
    uv = vec2(vertexUv.x, 1.0 - vertexUv.y);
    vec3 d = p - cameraPosition;
    vec3 view = vec3(dot(d, cr), dot(d, cu), -dot(d, cf));
    viewDistance = length(d);
    gl_Position = projection * vec4(view, 1.0);
}
