// Painted patterns filtered over the pixel: each function takes the
// pattern's coordinate and how far it moves across one pixel (fwidth of the
// coordinate, or a footprint worked out from the distance) and returns the
// pattern's mean over that pixel. Seen up close a pattern keeps its edges
// (one pixel soft); far away, where several stripes fall into one pixel,
// it becomes its mean instead of beating against the pixel grid (moiré).

// The integral from 0 to x of a pulse train of period 1 that is 1 where
// |x - round(x)| < h.
float pulseIntegral(float x, float h) {
    float u = x + h;
    return floor(u) * 2.0 * h + min(fract(u), 2.0 * h);
}

// Lines of half width h (in periods, below 0.5) centred on the integers,
// box-filtered over w periods; soft (in periods) widens the box where the
// line should keep a soft edge up close.
float filteredLines(float x, float h, float w, float soft) {
    float b = max(max(w, soft), 1e-4);
    return (pulseIntegral(x + 0.5 * b, h) - pulseIntegral(x - 0.5 * b, h)) / b;
}

// step(0.5, fract(x)), box-filtered over w periods.
float filteredStripes(float x, float w) { return filteredLines(x - 0.75, 0.25, w, 0.0); }

// A band where |d| < h, box-filtered over w (at least soft), in d's units.
float filteredBand(float d, float h, float w, float soft) {
    float b = max(max(w, soft), 1e-5);
    return saturate((min(d + 0.5 * b, h) - max(d - 0.5 * b, -h)) / b);
}

// How much of a detail of this size (in its own units) survives a pixel
// that spans w of them: 1 while it covers several pixels, 0 once a pixel
// holds about one of it.
float detailKept(float size, float w) { return 1.0 - smoothstep(0.25, 0.7, w / max(size, 1e-5)); }
