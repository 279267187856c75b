// Parameter evaluation: clips, tracks and keyframe interpolation. All
// arithmetic is in 32-bit floats.
#include <cmath>

#include "timeline/Timeline.h"

namespace {

// Parameter 0 doubles as a time remap; while it holds exactly -1, clips run on the plain clock.
constexpr float NoRemap = -1.0f;
constexpr float Pi = 3.1415927f;

inline float finiteOrZero(float v) { return std::isnan(v) ? 0.0f : v; }

}  // namespace

// Picks up to four keys around localTime and blends them per component. Times outside the keys are
// not clamped, so Linear extrapolates: keys of 10 at beat 0 and 20 at beat 2 give x = 1.5 and a
// value of 25 at beat 3.
void sampleTrack(const Track& track, float localTime, int32_t type, float* out) {
    const ParamDef& def = demoState().paramDefs[track.paramIndex];
    const int32_t components = def.componentCount;
    const int32_t n = track.keys.count();
    if (n == 0) {
        for (int32_t j = 0; j < components; ++j) out[j] = def.defaults[j];
        return;
    }
    const Keyframe* keys = track.keys.data();

    // Neighbour selection: B is the first key after localTime (or the last
    // key), A the one before it, P before that, N after B. Slots without a key
    // of their own fall back to an end key one beat further out.
    int32_t k1 = n - 1;
    // The comparison is strict, so a key exactly at localTime becomes A and x is 0. With keys at
    // 0, 2 and 5, localTime 2 gives A = 2, B = 5 and P = 0.
    for (int32_t i = 0; i < n; ++i) {
        if (keys[i].time > localTime) {
            k1 = i;
            break;
        }
    }
    int32_t kB = k1;
    float t1 = keys[k1].time;
    int32_t real = 1;
    int32_t kA = 0;
    float t0 = t1 - 1.0f;
    if (k1 - 1 >= 0) {
        kA = k1 - 1;
        t0 = keys[kA].time;
        ++real;
    }
    int32_t kP = 0;
    float tP = t0 - 1.0f;
    if (k1 - 2 >= 0) {
        kP = k1 - 2;
        tP = keys[kP].time;
        ++real;
    }
    int32_t kN = n - 1;
    float t2 = t1 + 1.0f;
    if (k1 + 1 <= n - 1) {
        kN = k1 + 1;
        t2 = keys[kN].time;
        ++real;
    }

    // real counts slots with a key of their own, not the track's length: before its first key a
    // longer track also has just two, B and N. Keys of 10 at beat 4 and 20 at beat 6 then give x =
    // -0.5 and a value of 5 at beat 3.
    if (real == 1) {
        type = Step;
    } else if (real == 2 && type >= 1) {
        type = Linear;
        if (kN != kB) {
            // Before the first key of a two-key track: extrapolate the one segment.
            kA = kB;
            t0 = t1;
            kB = kN;
            t1 = t2;
        }
    }

    const float x = (localTime - t0) / (t1 - t0);
    const uint8_t fA = keys[kA].tangentFlags;
    const uint8_t fB = keys[kB].tangentFlags;
    for (int32_t j = 0; j < components; ++j) {
        const float vP = keys[kP].values[j];
        const float vA = keys[kA].values[j];
        const float vB = keys[kB].values[j];
        const float vN = keys[kN].values[j];
        float v = 0.0f;
        switch (type) {
            case Step:
                v = localTime >= t1 ? vB : vA;
                break;
            case Linear:
                v = (1.0f - x) * vA + x * vB;
                break;
            case CatmullRom: {
                // The weights ignore key spacing. They give vA at x = 0 and vB at x = 1, so the
                // curve passes through its keys.
                const float a3 = finiteOrZero(-0.5f * vP + 1.5f * vA - 1.5f * vB + 0.5f * vN);
                const float a2 = finiteOrZero(vP - 2.5f * vA + 2.0f * vB - 0.5f * vN);
                const float a1 = finiteOrZero(0.5f * vB - 0.5f * vP);
                const float a0 = finiteOrZero(vA);
                v = a3 * x * x * x + a2 * x * x + a1 * x + a0;
                break;
            }
            case CosineBlend: {
                // w rises from 0 to 1, moving weight from the extended previous segment to the
                // extended next one. Both lines meet the current one at the shared keys, so the
                // result still hits vA and vB.
                const float w = 0.5f * (1.0f - std::cos(x * Pi));
                const float lCur = (1.0f - x) * vA + x * vB;
                const float xP = (localTime - tP) / (t0 - tP);
                const float lPrev = (1.0f - xP) * vP + xP * vA;
                const float xN = (localTime - t1) / (t2 - t1);
                const float lNext = (1.0f - xN) * vB + xN * vN;
                v = 0.5f * (lCur + w * lNext + (1.0f - w) * lPrev);
                break;
            }
            case Hermite: {
                const float sP = (vA - vP) / (t0 - tP);
                const float s = (vB - vA) / (t1 - t0);
                const float sN = (vN - vB) / (t2 - t1);
                const float d = t1 - t0;
                // A key with just the smooth bit for this side takes the slope of the segment
                // beyond it; with both bits it takes the mean of the two slopes.
                const float exitTangent = fA == 1 ? s : fA == 2 ? sP : 0.5f * (s + sP);
                const float entryTangent = fB == 1 ? sN : fB == 2 ? s : 0.5f * (sN + s);
                v = (1.0f - x) * vA + x * vB;
                // Both cubic terms vanish at x = 0 and x = 1, so they bend the line without moving
                // the keys; d turns slopes per beat into slopes per x.
                if (fA & SmoothExit) v += d * (exitTangent - s) * (x - 2.0f * x * x + x * x * x);
                if (fB & SmoothEntry) v += d * (entryTangent - s) * (x * x * x - x * x);
                break;
            }
            default:
                v = 0.0f;
                break;
        }
        out[j] = v;
    }
}

void applyTrack(const Track& track, float localTime, int32_t blendMode, int32_t interpolation) {
    DemoState& s = demoState();
    const ParamDef& def = s.paramDefs[track.paramIndex];
    float sample[16];
    sampleTrack(track, localTime, interpolation, sample);
    float* p = s.params.data() + def.offset;
    for (int32_t j = 0; j < def.componentCount; ++j) {
        switch (blendMode) {
            case Set:
                p[j] = sample[j];
                break;
            case Add:
                p[j] = sample[j] + p[j];
                break;
            case Multiply:
                p[j] = sample[j] * p[j];
                break;
            default:
                break;
        }
    }
}

void evaluateParameters(float t) {
    DemoState& s = demoState();
    resetParamsToDefaults();
    float* params = s.params.data();
    const bool hasRemapParam = s.params.count() > 0;
    bool remapped = false;
    // List order matters: each clip blends over what earlier ones left, and parameter 0 is read
    // afresh, so a clip that animates it shifts the time of those after it.
    for (Clip* clip : s.clips) {
        if (!clip) continue;
        const float remap = hasRemapParam ? params[0] : NoRemap;
        animationTime = remap == NoRemap ? t : remap;
        if (clip->startBeat <= animationTime && animationTime < clip->endBeat) {
            const float localTime = animationTime - clip->startBeat;
            for (const Track& track : clip->tracks)
                applyTrack(track, localTime, clip->blendMode, clip->interpolation);
        }
        // The first clip to see parameter 0 set turns it from a fraction of its own length into a
        // beat: 0.5 with a clip from 8 to 24 becomes 16. remapped keeps later clips from scaling
        // that beat again.
        if (hasRemapParam && !(params[0] == NoRemap) && !remapped) {
            const float length = clip->endBeat - clip->startBeat;
            const float scaled = length * params[0];
            params[0] = scaled + clip->startBeat;
            animationTime = params[0];
            remapped = true;
        }
    }
}
