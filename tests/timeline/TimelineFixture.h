// Shared set-up for the timeline tests: an empty demo state with a few
// parameters of known sizes.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "StandInKinds.h"
#include "timeline/Effect.h"
#include "timeline/ProjectReader.h"
#include "timeline/Timeline.h"

// Gives each timeline test an emptied global demo state and builds the data it plays. Parameters
// and clips go into that shared state, while tracks are returned by value, to be sampled directly
// or pushed into a clip. A track names its parameter by the index addParam returns, so the
// parameter comes first.
class TimelineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        clearTimeline();
        registerEffectKinds(standInKinds);
    }
    void TearDown() override { clearTimeline(); }

    // Adds a parameter with the given defaults and returns its index.
    static int32_t addParam(std::initializer_list<float> defaults) {
        const int32_t index = addParamDef(static_cast<int32_t>(defaults.size()));
        ParamDef& def = demoState().paramDefs[index];
        int32_t j = 0;
        for (float value : defaults) {
            def.defaults.push(value);
            // Current and previous values both start at the default, so they agree before the
            // first evaluation.
            demoState().params[def.offset + j] = value;
            demoState().previousParams[def.offset + j] = value;
            ++j;
        }
        return index;
    }

    static Track makeTrack(int32_t param, std::initializer_list<std::pair<float, std::vector<float>>> keys,
                           std::initializer_list<uint8_t> flags = {}) {
        Track track;
        track.paramIndex = param;
        auto flag = flags.begin();
        for (const auto& [time, values] : keys) {
            Keyframe& key = track.keys.pushDefault();
            key.time = time;
            for (float v : values) key.values.push(v);
            // Flags pair with keys in order; with two flags for three keys, the third key keeps
            // its default.
            if (flag != flags.end()) key.tangentFlags = *flag++;
        }
        return track;
    }

    static Clip* addClip(float start, float end, int32_t blend, int32_t interpolation) {
        Clip* clip = new Clip();
        clip->startBeat = start;
        clip->endBeat = end;
        clip->blendMode = blend;
        clip->interpolation = interpolation;
        // Call order becomes list order, which the blend test relies on: Set 5, then Add 1, gives
        // 6.
        demoState().clips.push(clip);
        return clip;
    }

    static float param(int32_t index, int32_t component = 0) {
        return demoState().params[demoState().paramDefs[index].offset + component];
    }

    static float sample(const Track& track, float t, int32_t type) {
        // Room for 16 components, though only the first is returned.
        float out[16];
        sampleTrack(track, t, type, out);
        return out[0];
    }
};
