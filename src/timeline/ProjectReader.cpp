/*
 * Turns the project data, one array of 16-bit integers and one of floats, into the demo state's
 * effects, clips, tracks, keys, parameters and bindings. Checker first walks the integers and
 * works out how many values both arrays must hold; only if that fits does build read them through
 * Reader, without further checks. Both walk the sections in the same order, so a change to the
 * layout has to be made in both. clearTimeline takes the result down again.
 */
#include "timeline/ProjectReader.h"

#include <cstdio>

#include "common/Process.h"
#include "content/ProjectData.h"
#include "timeline/Effect.h"

namespace {

constexpr int32_t MaxComponents = 16;

// Walks the arrays front to back exactly as the reader does, checking every
// count against what is left.
class Checker {
public:
    Checker(const uint16_t* ints, std::size_t intCount, std::size_t floatCount)
        : ints_(ints), intCount_(intCount), floatCount_(floatCount) {}

    // Returns null if the arrays fit, otherwise a text naming the first problem. Each section's
    // length is tested before anything in it is read, because later lengths come from earlier
    // counts.
    const char* run(int32_t factoryCount) {
        if (!haveInts(3)) return fail("the header (three counts) is missing");
        const uint32_t e = ints_[0], n = ints_[1], p = ints_[2];
        intPos_ = 3;
        // The first e clips belong to the effects, so there can't be fewer clips than effects.
        if (n < e) return fail("there are fewer clips (%u) than effects (%u)", n, e);
        if (!haveInts(e)) return fail("the factory numbers end early");
        for (uint32_t i = 0; i < e; ++i) {
            if (ints_[intPos_ + i] >= static_cast<uint32_t>(factoryCount))
                return fail("effect %u names factory %u, but only %d are registered", i, ints_[intPos_ + i],
                            factoryCount);
        }
        intPos_ += e;
        if (!haveInts(p)) return fail("the component counts end early");
        const uint16_t* components = ints_ + intPos_;
        uint64_t paramFloats = 0;
        for (uint32_t i = 0; i < p; ++i) {
            if (components[i] < 1 || components[i] > MaxComponents)
                return fail("parameter %u has %u components (1 to %d allowed)", i, components[i], MaxComponents);
            paramFloats += components[i];
        }
        intPos_ += p;
        if (!haveInts(3ull * n)) return fail("the clip modes and track counts end early");
        // Skips the n blend modes, which need no check here.
        const uint16_t* interpolations = ints_ + intPos_ + n;
        const uint16_t* trackCounts = ints_ + intPos_ + 2 * n;
        intPos_ += 3ull * n;
        // Sums are 64-bit: 65535 clips of 65535 tracks make 4294836225, and twice that no longer
        // fits in 32 bits.
        uint64_t t = 0;
        for (uint32_t i = 0; i < n; ++i) t += trackCounts[i];
        if (!haveInts(2 * t)) return fail("the track parameters and key counts end early");
        const uint16_t* trackParams = ints_ + intPos_;
        const uint16_t* keyCounts = ints_ + intPos_ + t;
        intPos_ += 2 * t;
        uint64_t k = 0, v = 0, f = 0, track = 0;
        for (uint32_t c = 0; c < n; ++c) {
            for (uint32_t j = 0; j < trackCounts[c]; ++j, ++track) {
                // Has to precede the sum below, which uses the parameter number as an index into
                // components.
                if (trackParams[track] >= p)
                    return fail("track %llu of clip %u animates parameter %u, but there are only %u",
                                static_cast<unsigned long long>(j), c, trackParams[track], p);
                k += keyCounts[track];
                // A key holds one value per component: 3 keys on a parameter of 4 components add 3
                // to k and 12 to v.
                v += static_cast<uint64_t>(keyCounts[track]) * components[trackParams[track]];
                // Must pick the same clips as build, which reads one flag per key where the
                // interpolation is Hermite.
                if (interpolations[c] == 4) f += keyCounts[track];
            }
        }
        if (!haveInts(f)) return fail("the tangent flags end early");
        intPos_ += f;
        if (!haveInts(e)) return fail("the binding counts end early");
        uint64_t b = 0;
        for (uint32_t i = 0; i < e; ++i) b += ints_[intPos_ + i];
        intPos_ += e;
        if (!haveInts(2 * b)) return fail("the bindings end early");
        intPos_ += 2 * b;
        // Leftover integers are refused too. The subtraction below can't wrap, as intPos_ never
        // passes intCount_.
        if (intPos_ != intCount_)
            return fail("%llu integers are left over after the bindings",
                        static_cast<unsigned long long>(intCount_ - intPos_));
        // Two floats per clip (start delta and duration), one time per key, the key values and the
        // defaults. With 2 clips, 3 keys, 12 key values and 4 defaults that is 4 + 3 + 12 + 4 =
        // 23.
        const uint64_t floatsNeeded = 2ull * n + k + v + paramFloats;
        if (floatCount_ != floatsNeeded)
            return fail("the float array holds %llu values where the counts call for %llu",
                        static_cast<unsigned long long>(floatCount_), static_cast<unsigned long long>(floatsNeeded));
        return nullptr;
    }

private:
    bool haveInts(uint64_t count) const { return intPos_ + count <= intCount_; }

    template <typename... Args>
    const char* fail(const char* format, Args... args) {
        // A text without arguments goes through "%s", so that it is never taken as a format
        // itself.
        if constexpr (sizeof...(Args) == 0) std::snprintf(message_, sizeof message_, "%s", format);
        else std::snprintf(message_, sizeof message_, format, args...);
        return message_;
    }

    const uint16_t* ints_;
    std::size_t intCount_;
    std::size_t floatCount_;
    uint64_t intPos_ = 0;
    // Static so that the text outlives the Checker, which is a local of checkProjectData. The next
    // failure overwrites it.
    static char message_[256];
};

char Checker::message_[256];

// Reads both arrays front to back, each section exactly once.
class Reader {
public:
    Reader(const uint16_t* ints, const float* floats) : ints_(ints), floats_(floats) {}
    // Neither read tests for the end of its array; Checker must have accepted the counts
    // beforehand.
    uint16_t nextInt() { return ints_[intPos_++]; }
    float nextFloat() { return floats_[floatPos_++]; }

private:
    const uint16_t* ints_;
    const float* floats_;
    std::size_t intPos_ = 0;
    std::size_t floatPos_ = 0;
};

// Expects empty effects, clips and paramDefs: entries are appended but then filled in by index
// from 0. The order of the loops is the order of the sections in the arrays.
void build(const uint16_t* ints, const float* floats) {
    DemoState& s = demoState();
    Reader in(ints, floats);
    const int32_t e = in.nextInt();
    const int32_t n = in.nextInt();
    const int32_t p = in.nextInt();

    for (int32_t i = 0; i < e; ++i) {
        Effect* effect = effectFactories[in.nextInt()]();
        if (!effect) fatalError("timeline: out of memory creating effect %d", i);
        s.effects.push(effect);
        // This clip is a member of its effect and is freed with it; the clips added after this
        // loop are allocated on their own. clearTimeline relies on the effects' clips coming
        // first.
        s.clips.push(&effect->clip);
    }
    for (int32_t i = e; i < n; ++i) s.clips.push(new Clip());
    for (int32_t i = 0; i < p; ++i) addParamDef(in.nextInt());

    // Clip windows from the start deltas and durations.
    float start = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        // Each start is relative to the previous clip's start, not its end: deltas 0, 16 and 8
        // give starts 0, 16 and 24.
        start += in.nextFloat();
        s.clips[i]->startBeat = start;
    }
    for (int32_t i = 0; i < n; ++i) s.clips[i]->endBeat = s.clips[i]->startBeat + in.nextFloat();

    for (int32_t i = 0; i < n; ++i) s.clips[i]->blendMode = in.nextInt();
    for (int32_t i = 0; i < n; ++i) s.clips[i]->interpolation = in.nextInt();
    for (int32_t i = 0; i < n; ++i) {
        const int32_t count = in.nextInt();
        for (int32_t j = 0; j < count; ++j) s.clips[i]->tracks.pushDefault();
    }
    for (Clip* clip : s.clips)
        for (Track& track : clip->tracks) track.paramIndex = in.nextInt();
    for (Clip* clip : s.clips)
        for (Track& track : clip->tracks) {
            const int32_t count = in.nextInt();
            for (int32_t j = 0; j < count; ++j) track.keys.pushDefault();
        }
    for (Clip* clip : s.clips)
        for (Track& track : clip->tracks) {
            // Key times are running sums as well, starting again from 0 in each track.
            float time = 0.0f;
            for (Keyframe& key : track.keys) {
                time += in.nextFloat();
                key.time = time;
            }
        }
    for (Clip* clip : s.clips)
        for (Track& track : clip->tracks) {
            const int32_t components = s.paramDefs[track.paramIndex].componentCount;
            for (Keyframe& key : track.keys)
                for (int32_t j = 0; j < components; ++j) key.values.push(in.nextFloat());
        }
    for (Clip* clip : s.clips) {
        if (clip->interpolation != Hermite) continue;
        for (Track& track : clip->tracks)
            for (Keyframe& key : track.keys) key.tangentFlags = static_cast<uint8_t>(in.nextInt() & 0xff);
    }
    for (ParamDef& def : s.paramDefs) {
        for (int32_t j = 0; j < def.componentCount; ++j) {
            // Each default is stored three times, so that the current and previous parameters
            // start out equal.
            const float value = in.nextFloat();
            s.params[def.offset + j] = value;
            s.previousParams[def.offset + j] = value;
            def.defaults.push(value);
        }
    }
    GrowArray<int32_t> counts;
    for (int32_t i = 0; i < e; ++i) counts.push(in.nextInt());
    // Keys and values are two sections read in step: gather the keys first.
    GrowArray<int32_t> keys;
    int32_t total = 0;
    for (int32_t i = 0; i < e; ++i) total += counts[i];
    for (int32_t i = 0; i < total; ++i) keys.push(in.nextInt());
    // Runs on across the effects: with counts 2 and 1, the second effect's only binding uses
    // keys[2].
    int32_t next = 0;
    for (int32_t i = 0; i < e; ++i) {
        for (int32_t j = 0; j < counts[i]; ++j, ++next) {
            // Widened without sign extension: 65535 stays 65535.
            const int32_t value = in.nextInt();
            s.effects[i]->addBinding(keys[next], value);
        }
    }
}

}  // namespace

// Only the number of floats is checked; their values are not looked at.
const char* checkProjectData(const uint16_t* ints, std::size_t intCount, const float*, std::size_t floatCount,
                             int32_t factoryCount) {
    Checker checker(ints, intCount, floatCount);
    return checker.run(factoryCount);
}

// Builds nothing if the check fails. The registry must be filled first, since its size limits the
// factory numbers. On success *message is set to null.
bool parseProjectArrays(const uint16_t* ints, std::size_t intCount, const float* floats, std::size_t floatCount,
                        const char** message) {
    const char* problem = checkProjectData(ints, intCount, floats, floatCount, effectFactories.count());
    if (message) *message = problem;
    if (problem) return false;
    build(ints, floats);
    return true;
}

// Finds the earliest start among effects with factory number 0, the end effect, from the raw
// arrays alone, so no timeline has to be loaded. Start deltas 0, 16 and 48 with factories 4, 4 and
// 0 give 64. Without an end effect, or with arrays too short for this, the result is -1.
float projectShowEnd(const uint16_t* ints, std::size_t intCount, const float* floats, std::size_t floatCount) {
    if (intCount < 3) return -1.0f;
    const std::size_t effects = ints[0];
    const std::size_t clips = ints[1];
    if (intCount < 3 + effects || floatCount < clips || effects > clips) return -1.0f;
    // Clip windows start at the running sum of their start deltas; the
    // effects' clips come first.
    float start = 0.0f;
    float end = -1.0f;
    for (std::size_t i = 0; i < effects; ++i) {
        start += floats[i];
        if (ints[3 + i] == 0 && (end < 0.0f || start < end)) end = start;
    }
    return end;
}

float showEndBeat() {
    return projectShowEnd(projectDataInts, projectDataIntCount, projectDataFloats, projectDataFloatCount);
}

void parseProjectData() {
    const char* problem = nullptr;
    if (!parseProjectArrays(projectDataInts, projectDataIntCount, projectDataFloats, projectDataFloatCount, &problem))
        fatalError("timeline: the project data does not fit: %s", problem);
}

void clearTimeline() {
    DemoState& s = demoState();
    const int32_t effectCount = s.effects.count();
    // Starts behind the effects' own clips, which are members of the effects and go with them
    // below; deleting them here would free them twice.
    for (int32_t i = effectCount; i < s.clips.count(); ++i) delete s.clips[i];
    for (Effect* effect : s.effects) delete effect;
    s.effects.clear();
    s.clips.clear();
    s.paramDefs.clear();
    s.params.clear();
    s.previousParams.clear();
    // The effect it pointed to is gone. Left in place, it could match a new effect at the same
    // address, and updateFrame would then skip activate.
    lastActiveEffect = nullptr;
    previousBeat = 0.0f;
    frameDelta = 0.0f;
    currentBeat = 0.0f;
    animationTime = 0.0f;
}
