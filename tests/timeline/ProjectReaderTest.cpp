#include <vector>

#include "TimelineFixture.h"

namespace {

class ProjectReaderTest : public TimelineFixture {
protected:
    bool parse(const std::vector<uint16_t>& ints, const std::vector<float>& floats, const char** problem = nullptr) {
        const char* ignored = nullptr;
        return parseProjectArrays(ints.data(), ints.size(), floats.data(), floats.size(), problem ? problem : &ignored);
    }
};

// One scene effect and one standalone clip over two parameters (1 and 3
// components). The effect's clip is Hermite with two tracks of 2 and 0 keys;
// the standalone clip is CatmullRom with one track of 1 key.
struct SmallProject {
    std::vector<uint16_t> ints = {
        1, 2, 2,        // E, N, P
        4,              // factory: ShaderSceneEffect
        1, 3,           // component counts
        0, 2,           // blend modes
        4, 2,           // interpolations
        2, 1,           // track counts
        1, 0, 0,        // track parameters
        2, 0, 1,        // key counts
        0x0102, 0x0003, // tangent flags: only the Hermite clip's two keys (high byte ignored)
        3,              // binding count of the effect
        8, 3, 8,        // binding keys
        65535, 40, 6,   // binding values
    };
    std::vector<float> floats = {
        10.0f, -4.0f,        // start deltas: 10, then 6 (a clip that starts earlier)
        8.0f, 2.0f,          // durations
        -0.5f, 1.5f,         // key time deltas of track 0: -0.5, then 1.0
        2.0f,                // key time delta of the standalone clip's key
        1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, // values: track 0 (3 comps x 2 keys)
        0.25f,               // the standalone key (1 comp)
        -1.0f, 7.0f, 8.0f, 9.0f, // defaults
    };
};

TEST_F(ProjectReaderTest, ReadsEverySection) {
    SmallProject data;
    data.ints[12] = 1;  // first track animates the three-component parameter
    data.ints[14] = 0;  // the standalone track animates parameter 0
    ASSERT_TRUE(parse(data.ints, data.floats));
    DemoState& s = demoState();
    ASSERT_EQ(s.effects.count(), 1);
    ASSERT_EQ(s.clips.count(), 2);
    EXPECT_EQ(s.clips[0], &s.effects[0]->clip);
    const Clip& effectClip = *s.clips[0];
    const Clip& standalone = *s.clips[1];
    EXPECT_FLOAT_EQ(effectClip.startBeat, 10.0f);
    EXPECT_FLOAT_EQ(effectClip.endBeat, 18.0f);
    EXPECT_FLOAT_EQ(standalone.startBeat, 6.0f);
    EXPECT_FLOAT_EQ(standalone.endBeat, 8.0f);
    EXPECT_EQ(effectClip.interpolation, Hermite);
    EXPECT_EQ(standalone.blendMode, Multiply);

    ASSERT_EQ(effectClip.tracks.count(), 2);
    const Track& track = effectClip.tracks[0];
    ASSERT_EQ(track.keys.count(), 2);
    EXPECT_FLOAT_EQ(track.keys[0].time, -0.5f);
    EXPECT_FLOAT_EQ(track.keys[1].time, 1.0f);
    EXPECT_FLOAT_EQ(track.keys[0].values[0], 1.0f);
    EXPECT_FLOAT_EQ(track.keys[1].values[2], 6.0f);
    EXPECT_EQ(track.keys[0].tangentFlags, 2);  // low byte only
    EXPECT_EQ(track.keys[1].tangentFlags, 3);
    EXPECT_EQ(effectClip.tracks[1].keys.count(), 0);
    ASSERT_EQ(standalone.tracks[0].keys.count(), 1);
    EXPECT_EQ(standalone.tracks[0].keys[0].tangentFlags, 0);  // CatmullRom clip consumed no flags
    EXPECT_FLOAT_EQ(standalone.tracks[0].keys[0].values[0], 0.25f);

    ASSERT_EQ(s.paramDefs.count(), 2);
    EXPECT_EQ(s.paramDefs[1].offset, 1);
    EXPECT_EQ(s.params.count(), 4);
    EXPECT_FLOAT_EQ(s.params[0], -1.0f);
    EXPECT_FLOAT_EQ(s.previousParams[3], 9.0f);
    EXPECT_FLOAT_EQ(s.paramDefs[1].defaults[1], 8.0f);

    ASSERT_EQ(effectClip.bindings.count(), 3);
    EXPECT_EQ(effectClip.bindings[0].value, 65535);  // none stays 65535
    EXPECT_EQ(lookupBinding(effectClip, 3, 0), 40);
    EXPECT_EQ(lookupBinding(effectClip, 8, 1), 6);
    EXPECT_EQ(standalone.bindings.count(), 0);
}

TEST_F(ProjectReaderTest, EmptyProjectHasNoActiveEffect) {
    ASSERT_TRUE(parse({0, 0, 1, 1}, {-1.0f}));
    EXPECT_EQ(findActiveEffect(0.0f), nullptr);
    EXPECT_FLOAT_EQ(demoState().params[0], -1.0f);
}

TEST_F(ProjectReaderTest, DataThatDoesNotFitIsRefusedBeforeAnythingIsBuilt) {
    struct Case {
        const char* what;
        void (*spoil)(SmallProject&);
        const char* expectedWords;
    };
    const Case cases[] = {
        {"truncated integers", [](SmallProject& d) { d.ints.pop_back(); }, "bindings end early"},
        {"extra integers", [](SmallProject& d) { d.ints.push_back(0); }, "left over"},
        {"missing float", [](SmallProject& d) { d.floats.pop_back(); }, "float array"},
        {"unknown factory", [](SmallProject& d) { d.ints[3] = 5; }, "factory 5"},
        {"track parameter out of range", [](SmallProject& d) { d.ints[12] = 2; }, "animates parameter 2"},
        {"zero components", [](SmallProject& d) { d.ints[4] = 0; }, "components"},
        {"fewer clips than effects", [](SmallProject& d) { d.ints[1] = 0; }, "fewer clips"},
        {"empty", [](SmallProject& d) { d.ints.resize(2); }, "header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallProject data;
        c.spoil(data);
        const char* problem = nullptr;
        EXPECT_FALSE(parse(data.ints, data.floats, &problem));
        ASSERT_NE(problem, nullptr);
        EXPECT_NE(std::string(problem).find(c.expectedWords), std::string::npos) << problem;
        EXPECT_EQ(demoState().effects.count(), 0);
        EXPECT_EQ(demoState().clips.count(), 0);
    }
}

TEST(ProjectReaderDeathTest, LinkedInReaderStopsWithOneLineOnBadData) {
    // The linked-in data is well-formed; the fatal path itself is exercised
    // through a registry without factories.
    EXPECT_EXIT(
        {
            clearTimeline();
            effectFactories.clear();
            parseProjectData();
        },
        ::testing::ExitedWithCode(1), "timeline: the project data does not fit: effect 0 names factory");
}

}  // namespace
