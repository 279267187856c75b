// The shared GLSL library, by role: constants and small helpers, domain
// operators, noise and hashing, distance-field combinators. Its functions
// are pure and declare no uniforms; the engine's uniforms are in
// interface.glsl.
//
// Branches and loops, as the software rasteriser pays for them: it runs
// every pixel through both sides of an if, uniform conditions included, so
// an optional part costs its full price while off (only a program build
// without it saves that). A loop runs until no pixel has iterations left,
// and its body once more than that when the test comes first: the pass
// that finds every pixel done is a whole body with every pixel masked. A
// loop of n iterations written with its test at the end (do-while) costs n
// bodies; one that may have none keeps an if on its body and costs one body
// then, as a for loop would.
#include "common/constants.glsl"
#include "common/domain.glsl"
#include "common/noise.glsl"
#include "common/combinators.glsl"
