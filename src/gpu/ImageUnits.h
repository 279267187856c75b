// The two shared images that several programs bind as image units: image
// unit 0 = sharedImage (RGBA16F), image unit 1 = sharedIntImage (R32I, the
// per-tile cost counters). Both live in the demo state.
#pragma once

#include <cstdint>

inline constexpr int32_t SharedImageSize = 128;
inline constexpr int32_t SharedIntImageWidth = 512;
inline constexpr int32_t SharedIntImageHeight = 256;

// Creates both images (zero-filled) if the demo state has none yet.
void createSharedImages();

// Bind the images to their units; the images are never unbound, so a unit
// that already holds its image is left alone.
void bindSharedImage();
void bindSharedIntImage();
