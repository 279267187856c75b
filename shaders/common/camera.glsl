// The camera's uniforms, for the programs that see the scene through it:
// the animation time and the camera's place and axes (unit vectors).
// Locations 0 to 3 mean these in every program that includes this file.
layout(location = 0) uniform float time;
layout(location = 1) uniform vec3 cameraPosition;
layout(location = 2) uniform vec3 cameraForward;
layout(location = 3) uniform vec3 cameraUp;
