#include "common/prelude.glsl"
#include "vertex/mesh.vert"
