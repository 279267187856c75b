// The composite's full-screen pass: the rectangle, and what the sun's glare
// needs that is the same for every pixel. Whether the scene lets the sun
// through is one read at the sun's place, made here at the corners rather
// than in every pixel, which leaves the glare a few sums per pixel: cheap
// enough to draw always.
#include "common/interface.glsl"
layout(location = 0) in vec4 vertexPosition;
layout(binding = 10, location = 950) uniform sampler2D scene;
layout(location = 102) uniform float sunSize;
layout(location = 103) uniform vec3 sunColour;
layout(location = 829) uniform float sunGlare;
// The sun's texture coordinates on the picture (xy), and z 1 while it is in
// front of the camera, else 0.
layout(location = 1004) uniform vec3 sunOnScreen;
out vec2 uv;
out vec2 clipXY;
// The glare's centre and its colour at the centre, over the 0.002 of its
// falloff (black while there is no glare).
flat out vec2 glareCentre;
flat out vec3 glareColour;
void main() {
    gl_Position = vertexPosition;
    uv = vertexPosition.xy * 0.5 + 0.5;
    clipXY = vertexPosition.xy;
    vec2 sunUv = sunOnScreen.xy;
    bool on = sunGlare > 0.0 && sunOnScreen.z > 0.5;
    float visible = step(1000.0, textureLod(scene, clamp(sunUv, 0.0, 1.0), 0.0).a) * step(abs(sunUv.x - 0.5), 0.6) *
                    step(abs(sunUv.y - 0.5), 0.6);
    glareCentre = on && visible > 0.0 ? sunUv : vec2(0.5);
    glareColour = on ? sunGlare * visible * sunSize * 0.002 * sunColour : vec3(0.0);
}
