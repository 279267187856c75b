// The engine's uniforms that every program may read, at the locations the
// engine writes them by number. Programs include this instead of declaring
// them again; the library (prelude.glsl) declares none.
layout(location = 999) uniform vec4 cx = vec4(0.0);
layout(location = 1000) uniform vec2 resolution;
