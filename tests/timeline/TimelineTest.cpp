#include <cmath>

#include "TimelineFixture.h"

namespace {

class InterpolationTest : public TimelineFixture {};

TEST_F(InterpolationTest, SquaresTrackOverEveryType) {
    const int32_t p = addParam({0.0f});
    const Track squares = makeTrack(p, {{0.0f, {0.0f}}, {1.0f, {1.0f}}, {2.0f, {4.0f}}, {3.0f, {9.0f}}});
    struct Case {
        int32_t type;
        float time;
        float expected;
    };
    const Case cases[] = {
        {Linear, 1.5f, 2.5f},
        {Linear, 4.0f, 14.0f},   // after the last key: the last segment extends
        {Linear, -1.0f, -1.0f},  // before the first key: the first segment extends
        {Step, 1.5f, 1.0f},
        {Step, 2.0f, 4.0f},
        {Step, 3.5f, 9.0f},
        {CatmullRom, 1.5f, 2.25f},   // uniform Catmull-Rom through the squares
        {CatmullRom, 2.0f, 4.0f},
        {CosineBlend, 1.0f, 1.0f},   // passes through the keys
        {CosineBlend, 2.0f, 4.0f},
        {Hermite, 1.5f, 2.5f},       // no flags: straight line
        {Hermite, 1.0f, 1.0f},
        {7, 1.5f, 0.0f},             // unknown type yields zero
        {-1, 1.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.time);
        EXPECT_FLOAT_EQ(sample(squares, c.time, c.type), c.expected);
    }
    // Cosine blend halfway between keys 1 and 2: the segment line gives 2.5,
    // both extended neighbour lines give 1.5, so 0.5 * (2.5 + 1.5) = 2.
    EXPECT_FLOAT_EQ(sample(squares, 1.5f, CosineBlend), 2.0f);
}

TEST_F(InterpolationTest, SlotFallbacksForShortTracks) {
    const int32_t p = addParam({3.0f, 4.0f});
    const Track empty = makeTrack(p, {});
    const Track one = makeTrack(p, {{2.0f, {5.0f, 6.0f}}});
    const Track two = makeTrack(p, {{1.0f, {0.0f, 0.0f}}, {3.0f, {4.0f, 8.0f}}});
    float out[16];

    sampleTrack(empty, 1.0f, CatmullRom, out);  // no keys: the defaults
    EXPECT_FLOAT_EQ(out[0], 3.0f);
    EXPECT_FLOAT_EQ(out[1], 4.0f);

    for (int32_t type : std::initializer_list<int32_t>{Step, Linear, CatmullRom, CosineBlend, Hermite, 9}) {
        for (float t : {-5.0f, 2.0f, 10.0f}) {
            sampleTrack(one, t, type, out);  // one key holds at every time
            EXPECT_FLOAT_EQ(out[1], 6.0f) << "type " << type << " t " << t;
        }
    }
    // Two keys behave like Linear for the smooth types, also outside the keys.
    for (int32_t type : std::initializer_list<int32_t>{Linear, CatmullRom, CosineBlend, Hermite}) {
        SCOPED_TRACE(type);
        EXPECT_FLOAT_EQ(sample(two, 2.0f, type), 2.0f);
        EXPECT_FLOAT_EQ(sample(two, 0.0f, type), -2.0f);  // before the first key
        EXPECT_FLOAT_EQ(sample(two, 4.0f, type), 6.0f);   // after the last key
    }
    EXPECT_FLOAT_EQ(sample(two, 0.0f, Step), 0.0f);
    EXPECT_FLOAT_EQ(sample(two, 2.9f, Step), 0.0f);
    EXPECT_FLOAT_EQ(sample(two, 3.0f, Step), 4.0f);
}

TEST_F(InterpolationTest, HermiteTangentFlags) {
    const int32_t p = addParam({0.0f});
    // Keys 0, 1, 2 with values 0, 1, 4; segment from key 1 to key 2.
    auto at = [&](uint8_t flagA, uint8_t flagB) {
        const Track track = makeTrack(p, {{0.0f, {0.0f}}, {1.0f, {1.0f}}, {2.0f, {4.0f}}}, {0, flagA, flagB});
        return sample(track, 1.5f, Hermite);
    };
    // Chord slope 3, previous slope 1; slot N falls back to key 2 a beat later (slope 0).
    EXPECT_FLOAT_EQ(at(0, 0), 2.5f);
    // Exit bit on A with flag 2: exit tangent = previous slope 1;
    // 2.5 + (1 - 3) * (0.5 - 0.5 + 0.125) = 2.25.
    EXPECT_FLOAT_EQ(at(SmoothExit, 0), 2.25f);
    // Flag 3 on A: averaged tangent 2; 2.5 + (2 - 3) * 0.125 = 2.375.
    EXPECT_FLOAT_EQ(at(3, 0), 2.375f);
    // Entry bit on B with flag 1: entry tangent = next slope 0;
    // 2.5 + (0 - 3) * (0.125 - 0.25) = 2.875.
    EXPECT_FLOAT_EQ(at(0, SmoothEntry), 2.875f);
}

class EvaluationTest : public TimelineFixture {
protected:
    void SetUp() override {
        TimelineFixture::SetUp();
        addParam({-1.0f});  // parameter 0: the time remap, not in force
    }
};

TEST_F(EvaluationTest, BlendModesAndClipOrder) {
    const int32_t p = addParam({2.0f});
    const int32_t untouched = addParam({7.0f});
    Clip* set = addClip(0.0f, 10.0f, Set, Linear);
    set->tracks.push(makeTrack(p, {{0.0f, {5.0f}}}));
    Clip* add = addClip(0.0f, 10.0f, Add, Linear);
    add->tracks.push(makeTrack(p, {{0.0f, {1.0f}}}));
    Clip* multiply = addClip(5.0f, 10.0f, Multiply, Linear);
    multiply->tracks.push(makeTrack(p, {{0.0f, {3.0f}}}));
    Clip* unknown = addClip(0.0f, 10.0f, 5, Linear);
    unknown->tracks.push(makeTrack(p, {{0.0f, {100.0f}}}));

    evaluateParameters(1.0f);
    EXPECT_FLOAT_EQ(param(p), 6.0f);  // set 5, then add 1
    evaluateParameters(5.0f);         // start of the multiply window applies
    EXPECT_FLOAT_EQ(param(p), 18.0f);
    evaluateParameters(10.0f);        // every window excludes its end
    EXPECT_FLOAT_EQ(param(p), 2.0f);
    EXPECT_FLOAT_EQ(param(untouched), 7.0f);
}

TEST_F(EvaluationTest, KeylessTrackAppliesDefaultsWithTheBlendMode) {
    const int32_t p = addParam({2.0f});
    Clip* set = addClip(0.0f, 4.0f, Set, Linear);
    set->tracks.push(makeTrack(p, {{0.0f, {5.0f}}}));
    Clip* multiply = addClip(0.0f, 4.0f, Multiply, Linear);
    multiply->tracks.push(makeTrack(p, {}));
    evaluateParameters(1.0f);
    EXPECT_FLOAT_EQ(param(p), 10.0f);
}

TEST_F(EvaluationTest, ParameterZeroRemapsTheTimeOfLaterClips) {
    const int32_t remap = 0;
    const int32_t before = addParam({0.0f});
    const int32_t after = addParam({0.0f});
    Clip* early = addClip(0.0f, 200.0f, Set, Linear);
    early->tracks.push(makeTrack(before, {{0.0f, {0.0f}}, {200.0f, {200.0f}}}));
    Clip* window = addClip(100.0f, 108.0f, Set, Linear);
    window->tracks.push(makeTrack(remap, {{0.0f, {0.0f}}, {8.0f, {0.5f}}}));
    Clip* late = addClip(0.0f, 200.0f, Set, Linear);
    late->tracks.push(makeTrack(after, {{0.0f, {0.0f}}, {200.0f, {200.0f}}}));

    evaluateParameters(104.0f);
    EXPECT_FLOAT_EQ(param(remap), 102.0f);
    EXPECT_FLOAT_EQ(animationTime, 102.0f);
    EXPECT_FLOAT_EQ(param(before), 104.0f);  // evaluated before the remap
    EXPECT_FLOAT_EQ(param(after), 102.0f);   // evaluated at the remapped time

    evaluateParameters(50.0f);  // outside the window: no remap
    EXPECT_FLOAT_EQ(param(remap), -1.0f);
    EXPECT_FLOAT_EQ(animationTime, 50.0f);
    EXPECT_FLOAT_EQ(param(after), 50.0f);
}

TEST_F(EvaluationTest, DefaultsComeBackEveryFrame) {
    const int32_t p = addParam({1.0f, 2.0f, 3.0f});
    Clip* clip = addClip(0.0f, 1.0f, Set, Linear);
    clip->tracks.push(makeTrack(p, {{0.0f, {9.0f, 9.0f, 9.0f}}}));
    evaluateParameters(0.5f);
    EXPECT_FLOAT_EQ(param(p, 2), 9.0f);
    demoState().params[demoState().paramDefs[p].offset] = 42.0f;  // e.g. the camera wrote it
    evaluateParameters(2.0f);
    EXPECT_FLOAT_EQ(param(p, 0), 1.0f);
    EXPECT_FLOAT_EQ(param(p, 2), 3.0f);
}

}  // namespace
