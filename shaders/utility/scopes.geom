// Video scopes: each texel becomes a point in the waveform (left half) and
// one in the vectorscope (right half).
#include "common/interface.glsl"
layout(points) in;
layout(points, max_vertices = 4) out;
in vec4 texel[];
in vec2 texelUv[];
layout(location = 1) uniform float parade;
out vec3 pointColour;
void main() {
    vec3 c = clamp(texel[0].rgb, 0.0, 1.0);
    float x = texelUv[0].x;
    if (parade > 0.5) {
        for (int i = 0; i < 3; ++i) {
            gl_Position = vec4(-1.0 + (float(i) + x) / 3.0, c[i] * 2.0 - 1.0, 0.0, 1.0);
            pointColour = vec3(i == 0, i == 1, i == 2);
            EmitVertex();
        }
    } else {
        float y = dot(c, vec3(0.2126, 0.7152, 0.0722));
        gl_Position = vec4(-1.0 + x, y * 2.0 - 1.0, 0.0, 1.0);
        pointColour = vec3(1.0);
        EmitVertex();
    }
    float cb = dot(c, vec3(-0.1146, -0.3854, 0.5)), cr = dot(c, vec3(0.5, -0.4542, -0.0458));
    gl_Position = vec4(0.5 + cb * 0.9, cr * 1.6, 0.0, 1.0);
    pointColour = c;
    EmitVertex();
}
