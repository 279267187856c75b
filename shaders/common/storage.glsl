// Parameters read from a storage block instead of uniforms.
layout(std430, binding = 0) buffer acu { float pp[11024]; };
layout(location = 685) uniform int os;
float im(int i) { return pp[os + i]; }
