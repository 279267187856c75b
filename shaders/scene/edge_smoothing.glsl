// Smoothing of the stair steps along the edges of a shaded scene's shapes
// (mesh silhouettes, the rims of traced surfaces, one shape in front of
// another): where the distance along the rays jumps at a pixel and the
// picture has a contrasted edge through it, the edge's direction and its
// ends along the pixel rows or columns are found, and the pixel takes the
// colour a sample across the edge gives at the share of the pixel the other
// side would cover. A pixel that stands out from all its neighbours (a thin
// beam, a lone dot) is blended with them by how much it does. Everything
// painted on a surface (stripes, texture, the stars on the sky) has no such
// jump and passes unchanged: the materials filter their own patterns.
//
// Reads `edgeSource` (one texel per pixel, linear filtering at level 0),
// whose alpha holds the distance along the ray.

// A shape's edge: the distance leaves the straight line through its two
// neighbours, in a row or a column, by this share of its own.
const float EdgeDepthJump = 0.03;

// An edge is worked on where the local range of brightness reaches this,
// absolutely and relative to the brightest neighbour.
const float EdgeMinimum = 0.03;
const float EdgeRelative = 0.125;
// How much the lone-pixel blend may take at most.
const float EdgeSubpixel = 0.75;
// The steps of the search for an edge's ends, in pixels.
const int EdgeSearchSteps = 10;
const float edgeStride[EdgeSearchSteps] = float[](1.0, 1.0, 1.0, 1.0, 1.5, 2.0, 2.0, 4.0, 4.0, 8.0);

// Brightness as the eye sees it after the tone curve: edges between bright
// areas count as much as edges between dark ones.
float edgeLuma(vec3 c) {
    float l = max(luminance(c), 0.0);
    return l / (1.0 + l);
}

vec4 edgeTexel(sampler2D edgeSource, ivec2 t, ivec2 last) {
    return texelFetch(edgeSource, clamp(t, ivec2(0), last), 0);
}

float edgeLumaAt(sampler2D edgeSource, vec2 at) { return edgeLuma(textureLod(edgeSource, at, 0.0).rgb); }

// The smoothed colour of the pixel at texel; diagonal holds its four
// diagonal neighbours (-1,-1), (1,-1), (-1,1), (1,1), which the caller
// reads anyway.
vec3 smoothEdges(sampler2D edgeSource, ivec2 texel, vec4 centre, vec3 diagonal[4]) {
    ivec2 size = textureSize(edgeSource, 0);
    ivec2 last = size - 1;
    vec2 texelSize = 1.0 / vec2(size);
    vec4 north = edgeTexel(edgeSource, texel + ivec2(0, 1), last);
    vec4 south = edgeTexel(edgeSource, texel + ivec2(0, -1), last);
    vec4 east = edgeTexel(edgeSource, texel + ivec2(1, 0), last);
    vec4 west = edgeTexel(edgeSource, texel + ivec2(-1, 0), last);
    float m = edgeLuma(centre.rgb);
    float n = edgeLuma(north.rgb), s = edgeLuma(south.rgb), e = edgeLuma(east.rgb), w = edgeLuma(west.rgb);
    float sw = edgeLuma(diagonal[0]), se = edgeLuma(diagonal[1]);
    float nw = edgeLuma(diagonal[2]), ne = edgeLuma(diagonal[3]);

    float highest = max(m, max(max(n, s), max(e, w)));
    float lowest = min(m, min(min(n, s), min(e, w)));
    float range = highest - lowest;
    float bend = max(abs(north.a + south.a - 2.0 * centre.a), abs(east.a + west.a - 2.0 * centre.a));
    bool shapeEdge = bend > EdgeDepthJump * max(centre.a, 1e-3);
    if (range < max(EdgeMinimum, highest * EdgeRelative) || !shapeEdge) return centre.rgb;

    // The lone-pixel share: how far the pixel is from its neighbourhood's
    // mean, against the local range.
    float mean = (2.0 * (n + s + e + w) + nw + ne + sw + se) / 12.0;
    float lone = smoothstep(0.0, 1.0, saturate(abs(mean - m) / range));
    lone = lone * lone * EdgeSubpixel;

    // Does the edge run along the rows (brightness changing from row to
    // row) or along the columns?
    float acrossRows = 2.0 * abs(n - 2.0 * m + s) + abs(nw - 2.0 * w + sw) + abs(ne - 2.0 * e + se);
    float acrossColumns = 2.0 * abs(w - 2.0 * m + e) + abs(nw - 2.0 * n + ne) + abs(sw - 2.0 * s + se);
    bool alongRows = acrossRows >= acrossColumns;
    // The side of the pixel the edge lies on: towards the steeper neighbour.
    float before = alongRows ? s : w, after = alongRows ? n : e;
    float gradientBefore = abs(before - m), gradientAfter = abs(after - m);
    bool towardsAfter = gradientAfter >= gradientBefore;
    float across = towardsAfter ? 1.0 : -1.0;
    float neighbour = towardsAfter ? after : before;
    float gradient = max(gradientBefore, gradientAfter);

    // Search along the edge's middle line, half a pixel towards the other
    // side, for where the edge ends in each direction: where the brightness
    // there leaves the mean of the two sides by a quarter of the step.
    vec2 centreAt = (vec2(texel) + 0.5) * texelSize;
    vec2 acrossStep = (alongRows ? vec2(0.0, texelSize.y) : vec2(texelSize.x, 0.0)) * across;
    vec2 alongStep = alongRows ? vec2(texelSize.x, 0.0) : vec2(0.0, texelSize.y);
    vec2 start = centreAt + acrossStep * 0.5;
    float sideMean = 0.5 * (m + neighbour);
    float limit = 0.25 * gradient;
    vec2 backAt = start, forthAt = start;
    float backDelta = 0.0, forthDelta = 0.0;
    bool backDone = false, forthDone = false;
    int i = 0;
    do {
        if (!backDone) {
            backAt -= alongStep * edgeStride[i];
            backDelta = edgeLumaAt(edgeSource, backAt) - sideMean;
            backDone = abs(backDelta) >= limit;
        }
        if (!forthDone) {
            forthAt += alongStep * edgeStride[i];
            forthDelta = edgeLumaAt(edgeSource, forthAt) - sideMean;
            forthDone = abs(forthDelta) >= limit;
        }
    } while (++i < EdgeSearchSteps && !(backDone && forthDone));

    // The nearer end decides: the pixel is blended only when the edge
    // there turns towards the pixel's own side (the pixel lies on the step
    // of a stair, not on a flat run of it).
    float toBack = alongRows ? centreAt.x - backAt.x : centreAt.y - backAt.y;
    float toForth = alongRows ? forthAt.x - centreAt.x : forthAt.y - centreAt.y;
    bool backNearer = toBack < toForth;
    float nearest = min(toBack, toForth);
    bool centreBelow = m - sideMean < 0.0;
    bool endBelow = (backNearer ? backDelta : forthDelta) < 0.0;
    float edgeShare = endBelow != centreBelow ? 0.5 - nearest / (toBack + toForth) : 0.0;

    float share = max(edgeShare, lone);
    return textureLod(edgeSource, centreAt + acrossStep * share, 0.0).rgb;
}
