/*
 * Runs the frame scheduler on effects that log each call made to them. The tests place effects and
 * clips in the shared demo state, step the clock with frameAt, and then read the logs and the
 * scheduler's globals: the last active effect, the previous beat and the frame delta. Those
 * globals carry over from one frame to the next, so the order of the frameAt calls is part of each
 * test.
 */
#include <cmath>
#include <limits>
#include <string>

#include "TimelineFixture.h"

namespace {

// Records the operations the scheduler calls on it.
class RecordingEffect : public Effect {
public:
    void activate() override { log += "a"; }
    void preFrame(float localTime, float) override {
        log += "p";
        lastLocalTime = localTime;
    }
    // Unlike the other overrides, this one also calls the base, so the normal work of a frame
    // still happens.
    void frame(float localTime, float time) override {
        log += "f";
        Effect::frame(localTime, time);
    }
    void postFrame(float, float) override { log += "q"; }
    void render(float, float, bool) override { log += "r"; }

    std::string log;
    // Starts at a value that no test expects, so a local time of 0 proves that preFrame ran.
    float lastLocalTime = -1.0f;
};

class SchedulerTest : public TimelineFixture {
protected:
    // Appends to the effect list, so the order of calls sets the index that decides between
    // overlapping effects. The clip list receives a pointer into the effect, not a copy, just as
    // the reader sets it up.
    RecordingEffect* addEffect(float start, float end) {
        auto* effect = new RecordingEffect();
        effect->clip.startBeat = start;
        effect->clip.endBeat = end;
        demoState().effects.push(effect);
        demoState().clips.push(&effect->clip);
        return effect;
    }
    // Plays one frame at the given beat. Beats may repeat or go backwards, which the delta test
    // uses.
    void frameAt(float beat) {
        currentBeat = beat;
        animationTime = beat;
        updateFrame();
    }
};

TEST_F(SchedulerTest, FindActiveEffectPrefersHigherIndexAndHalfOpenWindows) {
    RecordingEffect* a = addEffect(0.0f, 10.25f);
    RecordingEffect* b = addEffect(10.0f, 20.0f);
    RecordingEffect* c = addEffect(5.0f, 6.0f);  // later in the list, earlier in time
    RecordingEffect* empty = addEffect(30.0f, 30.0f);
    struct Case {
        float time;
        Effect* expected;
    };
    const Case cases[] = {
        {0.0f, a},       {-3.0f, a},  // below 0 counts as 0
        {5.5f, c},       {6.0f, a},   // c's end belongs to a again
        {10.1f, b},                   // overlap: the higher index wins
        {20.0f, nullptr},             // end is exclusive
        {30.0f, nullptr},             // an empty window is never active
        {std::numeric_limits<float>::quiet_NaN(), nullptr},
    };
    for (const Case& cs : cases) EXPECT_EQ(findActiveEffect(cs.time), cs.expected) << "t=" << cs.time;
    (void)empty;
    // With b disabled, the overlap at 10.1 falls to a, whose window runs to 10.25.
    b->enabled = 0;
    EXPECT_EQ(findActiveEffect(10.1f), a);
}

TEST_F(SchedulerTest, ActivateOnEveryEntryAndOperationOrder) {
    // Takes index 0, the time remap, with the value that leaves it off.
    addParam({-1.0f});
    RecordingEffect* a = addEffect(0.0f, 4.0f);
    RecordingEffect* b = addEffect(4.0f, 8.0f);
    frameAt(1.0f);
    frameAt(2.0f);
    // One "a" on entry, then "pfrq" for each frame: preFrame, frame, render, postFrame.
    EXPECT_EQ(a->log, "apfrqpfrq");
    frameAt(4.0f);  // a's end is b's start
    EXPECT_EQ(b->log, "apfrq");
    EXPECT_FLOAT_EQ(b->lastLocalTime, 0.0f);
    frameAt(9.0f);  // no active effect
    // The gap clears the last active effect, which is why returning to b counts as a new entry.
    EXPECT_EQ(lastActiveEffect, nullptr);
    frameAt(5.0f);  // b again after a gap: activated again
    EXPECT_EQ(b->log, "apfrqapfrq");
    EXPECT_FLOAT_EQ(b->lastLocalTime, 1.0f);
}

// The delta is the distance from the previous beat but never less than 0.0001, so a clock that
// stops or runs backwards yields no zero or negative step.
TEST_F(SchedulerTest, FrameDeltaHasAFloor) {
    addParam({-1.0f});
    addEffect(0.0f, 100.0f);
    frameAt(0.00001f);  // first frame: previousBeat is 0
    EXPECT_FLOAT_EQ(frameDelta, 0.0001f);
    frameAt(2.5f);
    EXPECT_FLOAT_EQ(frameDelta, 2.5f - 0.00001f);
    frameAt(2.5f);  // clock standing still
    EXPECT_FLOAT_EQ(frameDelta, 0.0001f);
    frameAt(1.0f);  // clock going back
    EXPECT_FLOAT_EQ(frameDelta, 0.0001f);
    // The previous beat follows the clock even when it goes back.
    EXPECT_FLOAT_EQ(previousBeat, 1.0f);
}

TEST_F(SchedulerTest, FrameWithoutEffectStillEvaluates) {
    addParam({-1.0f});
    // This parameter gets index 1, so setting it does not remap the time.
    const int32_t p = addParam({1.0f});
    Clip* clip = addClip(0.0f, 10.0f, Set, Linear);
    clip->tracks.push(makeTrack(p, {{0.0f, {4.0f}}}));
    frameAt(3.0f);
    EXPECT_EQ(lastActiveEffect, nullptr);
    EXPECT_FLOAT_EQ(param(p), 4.0f);
    EXPECT_FLOAT_EQ(previousBeat, 3.0f);
}

// Key 8 stands at positions 0, 2 and 3 of the list. Occurrences are counted among equal keys only,
// so occurrence 2 is the value 7 and occurrence 3 does not exist.
TEST_F(SchedulerTest, LookupBindingByOccurrence) {
    Clip clip;
    for (auto [key, value] : {std::pair{8, 5}, {9, 1}, {8, 6}, {8, 7}}) {
        Binding binding;
        binding.key = key;
        binding.value = value;
        clip.bindings.push(binding);
    }
    EXPECT_EQ(lookupBinding(clip, 8, 0), 5);
    EXPECT_EQ(lookupBinding(clip, 8, 2), 7);
    EXPECT_EQ(lookupBinding(clip, 8, 3), -1);
    EXPECT_EQ(lookupBinding(clip, 9, 0), 1);
    EXPECT_EQ(lookupBinding(clip, 1, 0), -1);
    EXPECT_EQ(lookupBinding(Clip(), 8, 0), -1);
}

TEST(EndEffectDeathTest, EndsTheRunExceptInTheWarmUp) {
    EndEffect end;
    end.frame(0.0f, 0.0f);  // warm-up: nothing happens
    // EXPECT_EXIT runs the statement in a child process, so the test itself survives. Exit code 0
    // marks a normal end of the show.
    EXPECT_EXIT(end.frame(0.0f, 794.0f), ::testing::ExitedWithCode(0), "");
    // A NaN time is not taken for the warm-up and ends the run as well.
    EXPECT_EXIT(end.frame(0.0f, std::numeric_limits<float>::quiet_NaN()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
