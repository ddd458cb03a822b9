/*
 * Drives the treatment state through its looks, flashes, crash fade, overlay and gradient filter,
 * and checks the numbers it publishes. Time comes from two globals behind static clock functions,
 * so a test moves a clock by hand and then calls Update, Accumulate, StepLook or EvaluateFlash to
 * let the state catch up. The fixture installs the clocks before InitLooks and removes them in
 * TearDown. Its curves are straight lines, so the expected values can be worked out by hand.
 */
#include "game/render/world/VisualTreatmentState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

namespace {

float gVtGameNow = 0.0f;
float gVtFrameNow = 0.0f;
float VtGameClock() { return gVtGameNow; }
float VtFrameClock() { return gVtFrameNow; }

class VisualTreatmentStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clocks start at different values, so a recorded start time tells which of them an
        // effect runs on: 100 for the game clock, 200 for the frame clock.
        gVtGameNow = 100.0f;
        gVtFrameNow = 200.0f;
        VisualTreatmentState::SetClocks(&VtGameClock, &VtFrameClock);
        // Looks ramp linearly (curve 0, 1/3, 2/3, 1) at one second per unit; flashes go 1 -> 0.
        VisualLookData lookData[VisualTreatmentState::kLookCount];
        for (VisualLookData& d : lookData) {
            d.curve[0] = 0.0f;
            d.curve[1] = 1.0f / 3.0f;
            d.curve[2] = 2.0f / 3.0f;
            d.curve[3] = 1.0f;
            d.defaultRate = 1.0f;
            // M and S also read 1 when no look is active, so these two leave an active look
            // neutral until a test changes them.
            d.average = 1.0f;
            d.product = 1.0f;
        }
        VisualLookData flashData[VisualTreatmentState::kFlashCount];
        for (VisualLookData& d : flashData) {
            d.curve[0] = 1.0f;
            d.curve[1] = 2.0f / 3.0f;
            d.curve[2] = 1.0f / 3.0f;
            d.curve[3] = 0.0f;
            // A flash yields scale times curve, so one that has just started reads 2 x 1 = 2.
            d.scale = 2.0f;
            d.defaultRate = 1.0f; // default length
            // A flash stops when the heat passed in is below its threshold; 0 is not below 0, so
            // these flashes run even at heat 0.
            d.threshold = 0.0f;
        }
        state.InitLooks(lookData, flashData);
    }
    // The clocks are static and outlive the fixture's state, so they are taken out again for
    // whatever runs next.
    void TearDown() override { VisualTreatmentState::SetClocks(nullptr, nullptr); }

    VisualTreatmentState state;
};

TEST_F(VisualTreatmentStateTest, NoActiveLookLeavesNeutralAmounts)
{
    VisualTreatmentInputs in;
    // Four different components show a swapped or dropped channel.
    in.baseTint = bVector4{0.25f, 0.5f, 0.75f, 1.0f};
    state.Update(in);
    EXPECT_FLOAT_EQ(state.S, 1.0f);
    EXPECT_FLOAT_EQ(state.M, 1.0f);
    EXPECT_FLOAT_EQ(state.tintOut.x, 0.25f);
    EXPECT_FLOAT_EQ(state.tintOut.y, 0.5f);
    EXPECT_FLOAT_EQ(state.tintOut.z, 0.75f);
    EXPECT_FLOAT_EQ(state.tintOut.w, 1.0f);
    EXPECT_FLOAT_EQ(state.D, 0.0f);
}

TEST_F(VisualTreatmentStateTest, CrashFadeHoldsThenRisesOverHalfASecond)
{
    VisualTreatmentInputs in;
    // State 6 counts as play and keeps the treatment on; state 4 further down turns it off.
    in.gameFlowState = 6;
    state.EnableCrashTreatment(true);
    const float start = gVtGameNow;
    struct CrashFadeCase {
        float at, fade;
    };
    // Frames every 0.05 s; the reference follows the clock until 2.25 s after enabling.
    const CrashFadeCase checks[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.2f, 0.0f}, {2.5f, 0.5f}, {2.75f, 1.0f}, {4.0f, 1.0f}};
    size_t next = 0;
    for (int frame = 0; frame <= 80 && next < std::size(checks); ++frame) {
        // Computed from the start each time, so rounding does not add up and the times in the
        // table are met within the 1e-3 window.
        gVtGameNow = start + float(frame) * 0.05f;
        state.Update(in);
        if (std::fabs(gVtGameNow - start - checks[next].at) < 1e-3f) {
            // The reference may stop one frame early, and a 0.05 s frame is worth 0.05 / 0.5 = 0.1
            // of fade, hence the tolerance of 0.11. The two ends are clamped and are compared
            // exactly below.
            EXPECT_NEAR(state.crash.w, checks[next].fade, 0.11f) << "at " << checks[next].at;
            if (checks[next].fade == 0.0f || checks[next].fade == 1.0f) {
                EXPECT_EQ(state.crash.w, checks[next].fade) << "at " << checks[next].at;
            }
            ++next;
        }
    }
    // A case is left behind only when its time is met, so a time that no frame hits would skip its
    // checks silently without this count.
    EXPECT_EQ(next, std::size(checks));
    // Off clears the vector; outside play the treatment switches itself off.
    state.EnableCrashTreatment(false);
    EXPECT_EQ(state.crash.w, 0.0f);
    state.EnableCrashTreatment(true);
    in.gameFlowState = 4;
    state.Update(in);
    EXPECT_FALSE(state.crashEnabled);
}

TEST_F(VisualTreatmentStateTest, RisingHeatRestartsHeatFlashesButFirstValueDoesNot)
{
    state.Accumulate(2.0f, false, false); // first value after a reset (last heat -1)
    for (int f = 0; f < 3; ++f)
        EXPECT_TRUE(state.flashes[f].IsIdle()) << f;
    EXPECT_FLOAT_EQ(state.lastHeat, 2.0f);

    state.Accumulate(2.9f, false, false); // truncated: still 2
    EXPECT_TRUE(state.flashes[VisualTreatmentState::kHeatFlash1].IsIdle());

    // The whole part goes from 2 to 3, which restarts the three heat flashes together.
    state.Accumulate(3.0f, false, false);
    for (int f = 0; f < 3; ++f)
        EXPECT_FALSE(state.flashes[f].IsIdle()) << f;
    EXPECT_FALSE(state.flashes[VisualTreatmentState::kHeatFlash1].realClock); // game clock
    EXPECT_TRUE(state.flashes[VisualTreatmentState::kHeatFlash3].realClock);
    EXPECT_TRUE(state.flashes[VisualTreatmentState::kHeatFlash2].realClock);
    EXPECT_FLOAT_EQ(state.flashes[VisualTreatmentState::kHeatFlash1].start, 100.0f);
    EXPECT_FLOAT_EQ(state.flashes[VisualTreatmentState::kHeatFlash3].start, 200.0f);
    // Just started: F1 is flash 3's start value, F2 flash 1's.
    EXPECT_FLOAT_EQ(state.F1, 2.0f);
    EXPECT_FLOAT_EQ(state.F2, 2.0f);

    // The heat flag turning on after 0 restarts them too.
    VisualTreatmentState other;
    other.InitLooks();
    other.Accumulate(1.0f, false, false);
    // Without collections the default length is 0, and a flash started with that length stays
    // idle, so it needs a length before the restart can show.
    other.flashes[0].data.defaultRate = 1.0f;
    // Heat stays at 1, so only the flag's change from false to true can cause the restart.
    other.Accumulate(1.0f, true, false);
    EXPECT_FALSE(other.flashes[0].IsIdle());
}

TEST_F(VisualTreatmentStateTest, FlashBelowItsThresholdStopsAndYieldsEndValue)
{
    // Heat 2 is below 5, so the flash ends at once, although by its age it would still read its
    // start value of 2.
    state.flashes[VisualTreatmentState::kHeatFlash3].data.threshold = 5.0f;
    state.RestartHeatFlashes();
    VisualLookEffect& f = state.flashes[VisualTreatmentState::kHeatFlash3];
    EXPECT_FLOAT_EQ(state.EvaluateFlash(f, 2.0f), 0.0f); // scale x end value 0
    EXPECT_TRUE(f.IsIdle());
}

TEST_F(VisualTreatmentStateTest, OneShotFlashPlaysItsCurveThenGoesIdle)
{
    VisualTreatmentState quiet;
    quiet.InitLooks(); // no collections: default length 0
    // Passing 0 asks for the default length, which is 0 here, so nothing starts.
    quiet.StartFlash(0.0f);
    EXPECT_TRUE(quiet.flashes[VisualTreatmentState::kOneShotFlash].IsIdle());

    state.StartFlash(2.0f);
    VisualLookEffect& f = state.flashes[VisualTreatmentState::kOneShotFlash];
    ASSERT_FALSE(f.IsIdle());
    gVtGameNow += 1.0f;
    EXPECT_NEAR(state.EvaluateFlash(f, 0.0f), 1.0f, 1e-5f); // 2 x curve(0.5) = 2 x 0.5
    gVtGameNow += 1.0f;
    EXPECT_FLOAT_EQ(state.EvaluateFlash(f, 0.0f), 0.0f);
    EXPECT_TRUE(f.IsIdle());
}

TEST_F(VisualTreatmentStateTest, LookWeightGlidesAtItsRateAndResetsAtZero)
{
    // Only the time since this call counts: the first step gives 0.25, not a jump by the whole
    // clock reading of 100.
    state.SetLookTarget(3, 1.0f, false);
    VisualLookEffectTarget& look = state.looks[3];
    gVtGameNow += 0.25f;
    EXPECT_NEAR(state.StepLook(look), 0.25f, 1e-5f);
    gVtGameNow += 0.5f;
    EXPECT_NEAR(state.StepLook(look), 0.75f, 1e-5f);
    // At one unit per second this would reach 1.75; the look stops at its target of 1.
    gVtGameNow += 1.0f;
    EXPECT_FLOAT_EQ(state.StepLook(look), 1.0f);
    EXPECT_FLOAT_EQ(look.current, 1.0f);

    // Reached a target whose curve is exactly 0: the look resets itself.
    look.rate = 3.0f;
    state.SetLookTargetValue(3, 0.0f);
    gVtGameNow += 10.0f;
    EXPECT_FLOAT_EQ(state.StepLook(look), 0.0f);
    EXPECT_EQ(look.target, 0.0f);
    EXPECT_EQ(look.lastTime, 0.0f);
    EXPECT_FLOAT_EQ(look.rate, 1.0f);

    // A rate override for look 7 only when positive.
    state.SetLookTargetRate7(1.0f, true, 4.0f);
    EXPECT_FLOAT_EQ(state.looks[7].rate, 4.0f);
    // A rate that is not positive does not keep the earlier 4 either: the look returns to its
    // default of 1.
    state.SetLookTargetRate7(1.0f, true, -1.0f);
    EXPECT_FLOAT_EQ(state.looks[7].rate, 1.0f);
}

TEST_F(VisualTreatmentStateTest, ActiveLooksFoldIntoAmounts)
{
    VisualLookEffectTarget& l = state.looks[5];
    l.data.amountD = 0.8f;
    l.data.product = 2.0f;
    l.data.average = 3.0f;
    l.data.tint[0] = 0.9f;
    l.data.tint[3] = 0.5f;
    // Already at its target, the look has weight curve(1) = 1 without any clock movement, so its
    // values arrive unblended.
    l.current = l.target = 1.0f;
    state.Accumulate(0.0f, false, false);
    EXPECT_FLOAT_EQ(l.weight, 1.0f);
    EXPECT_FLOAT_EQ(state.D, 0.8f);
    EXPECT_FLOAT_EQ(state.M, 2.0f);
    EXPECT_FLOAT_EQ(state.S, 3.0f);
    EXPECT_FLOAT_EQ(state.tintOut.x, 0.9f);
    EXPECT_FLOAT_EQ(state.tintOut.w, 0.5f);
}

TEST_F(VisualTreatmentStateTest, OverlayFadeAndCubeIndices)
{
    state.looks[4].data.overlayFactor = 0.5f;
    state.SetOverlayFade(true);
    // Ample time for look 4 to reach full weight; the material value is then 1 x 0.5.
    gVtGameNow += 10.0f;
    VisualTreatmentInputs in;
    // Indices outside the range fall back to 0, as 9 and -1 do; 8 is still accepted.
    in.cubeIndex[0] = 9;
    in.cubeIndex[1] = -1;
    state.Update(in);
    EXPECT_FLOAT_EQ(state.looks[4].weight, 1.0f);
    EXPECT_FLOAT_EQ(state.overlayMaterialValue, 0.5f);
    EXPECT_FLOAT_EQ(state.overlayObjectValue, 0.0f);
    EXPECT_EQ(state.cubeIndex[0], 0);
    EXPECT_EQ(state.cubeIndex[1], 0);
    in.cubeIndex[0] = 8;
    state.Update(in);
    EXPECT_EQ(state.cubeIndex[0], 8);
}

TEST_F(VisualTreatmentStateTest, GradientFilterNeedsItsFirstTwoValues)
{
    // Each value is its index plus one, so a result names its source: v[0].x = 4 comes from g[3],
    // and v[3].z = 2 from g[1].
    const float g[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    float out[11] = {};
    EXPECT_FALSE(state.GetGradientFilter(out));
    state.SetGradientFilter(g);
    ASSERT_TRUE(state.GetGradientFilter(out));
    // Filled with -1 because BuildGradientVectors writes only some components; a caller has to
    // initialise the rest itself.
    bVector4 v[4] = {{-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {-1, -1, -1, -1}};
    ASSERT_TRUE(state.BuildGradientVectors(v));
    EXPECT_EQ(v[0].x, 4.0f);
    EXPECT_EQ(v[0].y, 5.0f);
    EXPECT_EQ(v[0].z, 1.0f);
    EXPECT_EQ(v[0].w, 3.0f);
    EXPECT_EQ(v[1].w, -1.0f); // unset components keep what was there
    EXPECT_EQ(v[3].z, 2.0f);
    EXPECT_EQ(v[3].x, -1.0f);
}

} // namespace
