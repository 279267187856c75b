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
// Reads `edgeSource` (one texel per pixel, texel by texel at level 0),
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
const int EdgeSearchSteps = 3;
const int edgeStride[EdgeSearchSteps] = int[](1, 3, 8);

// Brightness as the eye sees it after the tone curve: edges between bright
// areas count as much as edges between dark ones.
float edgeLuma(vec3 c) {
    float l = max(luminance(c), 0.0);
    return l / (1.0 + l);
}

vec4 edgeTexel(sampler2D edgeSource, ivec2 t, ivec2 last) {
    return texelFetch(edgeSource, clamp(t, ivec2(0), last), 0);
}

// The smoothed colour of the pixel at texel; diagonal holds its four
// diagonal neighbours (-1,-1), (1,-1), (-1,1), (1,1), which the caller
// reads anyway.
vec3 smoothEdges(sampler2D edgeSource, ivec2 texel, vec4 centre, vec3 diagonal[4]) {
    ivec2 last = textureSize(edgeSource, 0) - 1;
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
    // The software rasteriser runs every pixel through both sides of a
    // choice, but a loop only as long as some pixel of the block needs it:
    // the work below is arithmetic, the search a loop that a block without
    // an edge leaves after one pass (prelude.glsl).
    bool edge = range >= max(EdgeMinimum, highest * EdgeRelative) && shapeEdge;

    // The lone-pixel share: how far the pixel is from its neighbourhood's
    // mean, against the local range.
    float mean = (2.0 * (n + s + e + w) + nw + ne + sw + se) / 12.0;
    float lone = smoothstep(0.0, 1.0, saturate(abs(mean - m) / max(range, 1e-6)));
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
    // side (the mean of the pixels on either side of it), for where the
    // edge ends in each direction: where the brightness there leaves the
    // mean of the two sides by a quarter of the step. Whole texels only:
    // the rasteriser reads them far faster than filtered samples.
    ivec2 acrossStep = (alongRows ? ivec2(0, 1) : ivec2(1, 0)) * (towardsAfter ? 1 : -1);
    ivec2 alongStep = alongRows ? ivec2(1, 0) : ivec2(0, 1);
    float sideMean = 0.5 * (m + neighbour);
    float limit = 0.25 * gradient;
    int toBack = 0, toForth = 0;
    float backDelta = 0.0, forthDelta = 0.0;
    bool backDone = !edge, forthDone = !edge;
    for (int i = 0; i < EdgeSearchSteps && !(backDone && forthDone); ++i) {
        // Both ends take their step together (a finished end stays).
        toBack += backDone ? 0 : edgeStride[i];
        toForth += forthDone ? 0 : edgeStride[i];
        ivec2 b = texel - alongStep * toBack, f = texel + alongStep * toForth;
        float lb = 0.5 * (edgeLuma(edgeTexel(edgeSource, b, last).rgb) +
                          edgeLuma(edgeTexel(edgeSource, b + acrossStep, last).rgb));
        float lf = 0.5 * (edgeLuma(edgeTexel(edgeSource, f, last).rgb) +
                          edgeLuma(edgeTexel(edgeSource, f + acrossStep, last).rgb));
        backDelta = backDone ? backDelta : lb - sideMean;
        forthDelta = forthDone ? forthDelta : lf - sideMean;
        backDone = backDone || abs(backDelta) >= limit;
        forthDone = forthDone || abs(forthDelta) >= limit;
    }

    // The nearer end decides: the pixel is blended only when the edge
    // there turns towards the pixel's own side (the pixel lies on the step
    // of a stair, not on a flat run of it). The ends are measured from the
    // pixel's centre to the middle of the texel where the edge has ended,
    // less half a texel.
    float back = float(toBack) - 0.5, forth = float(toForth) - 0.5;
    bool backNearer = back < forth;
    float nearest = min(back, forth);
    bool centreBelow = m - sideMean < 0.0;
    bool endBelow = (backNearer ? backDelta : forthDelta) < 0.0;
    float edgeShare = endBelow != centreBelow ? 0.5 - nearest / max(back + forth, 1e-6) : 0.0;

    // A sample across the edge at that share: between the pixel and its
    // neighbour on the other side.
    float share = edge ? max(edgeShare, lone) : 0.0;
    vec3 other = alongRows ? (towardsAfter ? north.rgb : south.rgb) : (towardsAfter ? east.rgb : west.rgb);
    return mix(centre.rgb, other, share);
}
