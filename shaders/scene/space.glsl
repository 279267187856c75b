// Deep space for the scenes out there: three shells of stars and two of
// nebula dust around the origin, so that the near ones slide against the
// far ones when the camera travels. Stars are drawn with a footprint of at
// least a pixel, so they neither vanish between pixels nor flicker when the
// camera turns; the black between them stays black. Their light, their
// smallest size and which shells show are set in the picture's own
// measure (the pixel of a picture 360 lines high), so that a star gives
// the picture as much light at every size and stays sharp on a large one.
//
// Needs the scene interface of trace.glsl (cameraPosition, fov, resolution).

// Value noise on the integer lattice with an integer hash: the same kind
// of clouds as valueNoise at a fraction of its cost (no sines), for the
// large areas of sky and planet that every pixel of a block pays for.
float latticeNoise(vec3 p) {
    vec3 c = floor(p);
    vec3 f = p - c;
    f = f * f * (3.0 - 2.0 * f);
    ivec3 i = ivec3(c);
    int n = i.x + 57 * i.y + 113 * i.z;
    const float scale = 1.0 / 2147483647.0;
    float a = mix(float(intHash(n)), float(intHash(n + 1)), f.x);
    float b = mix(float(intHash(n + 57)), float(intHash(n + 58)), f.x);
    float e = mix(float(intHash(n + 113)), float(intHash(n + 114)), f.x);
    float g = mix(float(intHash(n + 170)), float(intHash(n + 171)), f.x);
    return mix(mix(a, b, f.y), mix(e, g, f.y), f.z) * scale;
}

// Three octaves of it, turned against each other.
OCTAVE_SUM3(latticeNoise3, latticeNoise)

// Angular size of one pixel, in radians.
float spacePixelAngle() { return 2.0 * tan(radians(clamp(fov, 1.0, 170.0)) * 0.5) * resolution.y; }

// Angular size of one line of a picture 360 lines high, whatever the
// picture's own size.
float spaceLineAngle() { return 2.0 * tan(radians(clamp(fov, 1.0, 170.0)) * 0.5) / 360.0; }

// Direction of the ray as seen from the origin where it meets a shell of
// this radius (the camera sits well inside every shell).
vec3 spaceShellDirection(vec3 d, float radius) {
    vec3 o = cameraPosition;
    float b = dot(o, d);
    float t = -b + sqrt(max(b * b - dot(o, o) + radius * radius, 0.0));
    return normalize(o + d * t);
}

// One shell of stars: a star in some of the cells of a lattice of this
// angular size, brightness falling off with a few stars much brighter. A
// star's light is that of a spot one line wide; it is drawn at least a
// pixel wide, and at least 3/8 of a line, so that on a large picture it
// is a point of a pixel or so rather than a dim single pixel.
vec3 spaceStarLayer(vec3 d, float cellAngle, float density, float brightness, int seed, float pixel, float line) {
    vec3 q = d / cellAngle;
    ivec3 c = ivec3(floor(q));
    vec3 h = cellNoise3(c + ivec3(seed * 131, seed * 71, seed * 29));
    vec3 centre = normalize(vec3(c) + 0.25 + 0.5 * h) ;
    float along = step(1.0 - density, fract(h.x * 7.31 + h.z * 3.17));
    vec3 dc = d - centre * dot(d, centre);
    float dist2 = dot(dc, dc);
    float width = max(max(pixel * 0.75, line * 0.375), cellAngle * 0.02);
    float h3 = h.y * h.y * h.y;
    float magnitude = h3 * h3 * 0.9 + 0.1;
    float peak = brightness * magnitude * square(line / width);
    vec3 tint = mix(vec3(1.0, 0.78, 0.6), vec3(0.7, 0.82, 1.0), h.z);
    // A layer whose cells shrink to a few lines would only add noise.
    float resolved = smoothstep(3.0, 8.0, cellAngle / line);
    return tint * along * peak * resolved * exp(-dist2 / (width * width));
}

// Soft nebula and darker dust lanes in two colours, faint enough that the
// sky stays close to black away from them.
vec3 spaceNebula(vec3 d, vec3 keyColour, out float dust) {
    vec3 p = d * 2.2 + variation * 0.37;
    // Two lattices of value noise make the clouds, the wisps and the dust.
    float n = latticeNoise(p);
    float m = latticeNoise(p * 2.3 + vec3(3.1, 1.7, 4.2));
    float band = exp(-square(dot(d, normalize(vec3(0.35, 1.0, 0.25))) * 2.6));
    float cloud = smoothstep(0.42, 0.85, n * 0.7 + m * 0.3) * band;
    float wisp = smoothstep(0.5, 0.9, m) * band;
    dust = smoothstep(0.62, 0.78, 1.0 - n * 0.5 - m * 0.5) * band;
    vec3 blue = vec3(0.05, 0.11, 0.26), violet = vec3(0.2, 0.06, 0.22);
    vec3 c = mix(blue, keyColour * 0.25, 0.25) * cloud + violet * wisp * wisp;
    return c * (1.0 - dust * 0.7) * 0.55;
}

// The whole background: nebula, then the stars, dimmed by the dust lanes.
vec3 spaceBackground(vec3 d, vec3 keyColour) {
    float dust;
    vec3 c = spaceNebula(spaceShellDirection(d, 4000.0), keyColour, dust);
    float pixel = spacePixelAngle(), line = spaceLineAngle();
    vec3 stars = spaceStarLayer(spaceShellDirection(d, 5000.0), 0.03, 0.35, 3.0, 1, pixel, line);
    stars += spaceStarLayer(spaceShellDirection(d, 1500.0), 0.016, 0.3, 1.2, 2, pixel, line);
    stars += spaceStarLayer(spaceShellDirection(d, 600.0), 0.009, 0.25, 0.5, 3, pixel, line);
    return c + stars * (1.0 - dust * 0.8);
}
