// A synthetic scene for looking at and testing the post-processing chain
// without a scene program: a lit backdrop with bright spots at several
// distances, a distance ramp in alpha and a patch of open sky.
#pragma once

#include <cstdint>
#include <vector>

namespace synthetic {

// RGBA floats, width x height, rows from the bottom; alpha is the distance.
std::vector<float> makeScene(int32_t width, int32_t height);

// Parameters at the catalogue's defaults (params and previousParams).
void loadDefaultParameters();

// One frame of the post chain over the synthetic scene: the camera update,
// postGraph begun, the scene uploaded into its source target, the post
// uniforms set and the graph run into the bound framebuffer.
void drawFrame(float time);

}  // namespace synthetic
