// The perspective projection of the scene's camera, which the passes that
// project points (the sun, the particles' reprojection) share.
#pragma once

// The camera's perspective projection (column-major): vertical field of view
// from float 74 of params, aspect 16:9, near 0.1, far 10000.
void cameraProjection(float* m);

// The same perspective matrix for any field of view and aspect.
void perspectiveMatrix(float* m, double fovDegrees, double aspect, double zNear, double zFar);
