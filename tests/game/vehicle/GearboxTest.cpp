/*
 * Pins down the gearbox arithmetic: clutch engagement, shift points derived from a torque curve
 * and ratios, and the curve type both rest on. SixSpeed supplies one plausible car, and tests copy
 * and bend it to reach edge cases. Expected values are recomputed from the same record through
 * CurveTorque, so changing a ratio moves both sides together, while the literal bounds follow its
 * 1000 to 7000 rpm band.
 */
#include "game/vehicle/Gearbox.h"

#include <gtest/gtest.h>

#include <cmath>

using Gearbox::Clutch;

namespace {

// Slots 0 and 1 of gearRatio are reverse and neutral, so the six forward gears sit in slots 2 to 7
// and the top gear has index 7.
EngineTuning SixSpeed()
{
    EngineTuning t;
    const float rpm[] = {1000, 2000, 3000, 4000, 5000, 6000, 7000};
    const float ftlb[] = {250, 300, 340, 360, 350, 320, 280};
    // A rejected Set leaves the curve empty and reading zero. EXPECT is used because the ASSERT
    // macros need a function returning void.
    EXPECT_TRUE(t.torque.Set(rpm, ftlb, 7));
    t.gearRatio.Assign({-3.2f, 0, 3.3f, 2.1f, 1.5f, 1.15f, 0.92f, 0.75f});
    t.finalDrive = 3.6f;
    t.idleRpm = 1000;
    t.redLine = 7000;
    t.tireWidth.Assign({245, 275});
    t.tireAspectRatio.Assign({40, 35});
    t.rimSize.Assign({18, 19});
    return t;
}

} // namespace

TEST(Clutch, StateTransitions)
{
    struct Case {
        int state;
        float timer;
        bool upshift;
        float slip;
        int expectedState;
        float expectedEngagement;
    };
    // While engaging, the result is 1 - slip: a slip of 0.25 gives 0.75. In the last row the 0.01
    // s timer is shorter than the 1/60 s step, so the clutch closes within that single update.
    const Case cases[] = {
        {Clutch::kEngaged, 0.0f, false, 0.0f, Clutch::kEngaged, 1.0f},
        {Clutch::kDisengaged, 0.0f, false, 0.0f, Clutch::kDisengaged, 0.2f},
        {Clutch::kDisengaged, 0.5f, true, 0.25f, Clutch::kEngagingUp, 0.75f},
        {Clutch::kDisengaged, 0.5f, false, 0.5f, Clutch::kEngagingDown, 0.5f},
        {Clutch::kEngagingUp, 0.01f, true, 0.5f, Clutch::kEngaged, 1.0f}, // the timer runs out
    };
    for (const Case& c : cases) {
        Clutch clutch;
        clutch.state = c.state;
        clutch.timer = c.timer;
        clutch.upshift = c.upshift;
        clutch.slip = c.slip;
        EXPECT_FLOAT_EQ(clutch.Update(1.0f / 60.0f), c.expectedEngagement) << c.state << " " << c.timer;
        EXPECT_EQ(clutch.state, c.expectedState) << c.state << " " << c.timer;
    }

    Clutch clutch;
    clutch.Set(0.0f);
    EXPECT_EQ(clutch.state, Clutch::kDisengaged);
    clutch.Set(0.4f);
    EXPECT_EQ(clutch.state, Clutch::kEngagingDown);
    clutch.Set(1.0f);
    EXPECT_EQ(clutch.state, Clutch::kEngaged);
    clutch.BeginEngage(0.3f); // only from the disengaged state
    EXPECT_EQ(clutch.state, Clutch::kEngaged);
    // The refused call must leave the timer alone too, not just the state.
    EXPECT_EQ(clutch.timer, 0.0f);
    clutch.state = Clutch::kDisengaged;
    clutch.upshift = true;
    clutch.BeginEngage(0.3f);
    EXPECT_EQ(clutch.state, Clutch::kEngagingUp);
    EXPECT_FLOAT_EQ(clutch.timer, 0.3f);
    clutch.state = Clutch::kDisengaged;
    // A zero duration skips the engaging state altogether.
    clutch.BeginEngage(0.0f);
    EXPECT_EQ(clutch.state, Clutch::kEngaged);
}

TEST(ShiftPoints, EachUpshiftGivesTheNextGearMoreWheelTorque)
{
    const EngineTuning t = SixSpeed();
    const Gearbox::ShiftPoints p = Gearbox::ComputeShiftPoints(t);
    // Stops at 6 because the body reads gear g + 1, and 7 is the last one.
    for (int g = Gearbox::kFirst; g <= 6; ++g) {
        const float up = p.upshiftRpm[g];
        // 4000 is the middle of the band, (1000 + 7000) / 2, and 6900 is 100 under the red line.
        // First gear ends at 6900: second would turn about 4391 rpm there and give roughly 227
        // against 284.
        ASSERT_GT(up, 4000.0f) << g;
        ASSERT_LE(up, 6900.0f) << g;
        // Serves twice: it scales engine speed across the shift and wheel torque relative to the
        // current gear. From first to second it is 2.1 / 3.3, about 0.636. The final drive cancels
        // out.
        const float q = t.gearRatio[g + 1] / t.gearRatio[g];
        // At the point the next gear pulls harder and 50 rpm earlier it did not; without such a
        // point the upshift comes 100 rpm under the red line.
        if (up != 6900.0f) {
            EXPECT_GT(Gearbox::CurveTorque(t, up * q) * q, Gearbox::CurveTorque(t, up)) << g;
            EXPECT_LE(Gearbox::CurveTorque(t, (up - 50) * q) * q, Gearbox::CurveTorque(t, up - 50)) << g;
        }
        // The downshift lies 15 % below the speed an upshift lands on, which keeps the box from
        // hunting between two gears. For second gear: 6900 × 0.636 × 0.85, about 3732 rpm.
        EXPECT_FLOAT_EQ(p.downshiftRpm[g + 1], up * q * 0.85f);
    }
    // With no gear above, the top gear gets the red line itself, not 100 rpm less; first has
    // nothing to drop to and gets 0.
    EXPECT_EQ(p.upshiftRpm[7], 7000.0f);
    EXPECT_EQ(p.downshiftRpm[Gearbox::kFirst], 0.0f);
    EXPECT_EQ(p.upshiftRpm[Gearbox::kNeutral], 0.0f);
    EXPECT_EQ(p.upshiftRpm[Gearbox::kReverse], 0.0f);
    // Torque is converted from ft-lb to N·m, while power stays in horsepower, rpm × ft-lb / 5252.
    EXPECT_NEAR(p.peakTorque, 360.0f * 1.3558f, 2.0f);
    EXPECT_GE(p.peakPower, 6000.0f * 320.0f / 5252.0f);
    EXPECT_LE(p.peakPower, 7000.0f * 360.0f / 5252.0f);

    // A red line at or below the middle of the band puts every point 100 rpm under it.
    EngineTuning low = t;
    low.idleRpm = 7000;
    const Gearbox::ShiftPoints q = Gearbox::ComputeShiftPoints(low);
    EXPECT_EQ(q.upshiftRpm[3], 6900.0f);

    // More than ten ratios: no points at all.
    EngineTuning many = t;
    many.gearRatio.Assign({-3, 0, 4, 3.5f, 3, 2.6f, 2.2f, 1.9f, 1.6f, 1.4f, 1.2f});
    const Gearbox::ShiftPoints none = Gearbox::ComputeShiftPoints(many);
    for (float r : none.upshiftRpm)
        EXPECT_EQ(r, 0.0f);
}

TEST(ShiftPoints, TorqueBelowTheCurveFallsLinearlyToZero)
{
    const EngineTuning t = SixSpeed();
    // Half of the first point's 1000 rpm gives half of its 250. Past the last point the final
    // value, 280, is held.
    EXPECT_FLOAT_EQ(Gearbox::CurveTorque(t, 500.0f), 125.0f);
    EXPECT_FLOAT_EQ(Gearbox::CurveTorque(t, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(Gearbox::CurveTorque(t, 9000.0f), 280.0f);
}

// The engine sets its curves from the record every tick: points changed by even one bit give the
// new spline, the same points again keep it, and after a clear or a rejected set the points build
// it anew.
TEST(TuningCurve, SettingAgainFollowsEveryChangeOfThePoints)
{
    float xs[] = {1000, 3000, 5000, 7000};
    float ys[] = {150, 250, 280, 220};
    TuningCurve kept;
    ASSERT_TRUE(kept.Set(xs, ys, 4));
    const float first = kept.GetValue(4500.0f);
    // A curve built from nothing is the reference, and the comparison is exact because a kept
    // spline must match it to the bit. Capturing by reference lets later edits of xs and ys reach
    // it.
    auto same = [&](int count) {
        TuningCurve fresh;
        EXPECT_EQ(kept.Set(xs, ys, count), fresh.Set(xs, ys, count));
        for (float rpm : {500.0f, 1000.0f, 2500.0f, 4500.0f, 6500.0f, 9000.0f})
            EXPECT_EQ(kept.GetValue(rpm), fresh.GetValue(rpm)) << rpm;
        EXPECT_EQ(kept.LastX(), fresh.LastX());
    };
    // -0.0 and 0.0 compare equal but differ in bits, so a plain float comparison would miss that
    // step.
    for (float y : {280.0f, std::nextafter(280.0f, 1000.0f), 320.0f, -0.0f, 0.0f, 280.0f}) {
        ys[2] = y;
        same(4);
        // One-bit changes are left out here since they may round away at 4500 rpm.
        if (y == 280.0f || y == 320.0f) {
            EXPECT_EQ(kept.GetValue(4500.0f) == first, y == 280.0f) << y;
        }
    }
    same(3); // fewer points
    same(4);
    xs[1] = 500.0f; // x falls: rejected, the curve empties
    EXPECT_FALSE(kept.Set(xs, ys, 4));
    EXPECT_TRUE(kept.IsEmpty());
    // These points were accepted before the rejected set, so they must not be mistaken for points
    // already in place.
    xs[1] = 3000.0f;
    same(4);
    EXPECT_EQ(kept.GetValue(4500.0f), first);
    kept.Clear();
    EXPECT_TRUE(kept.IsEmpty());
    same(4);
    EXPECT_EQ(kept.GetValue(4500.0f), first);
}

TEST(TuningCurve, RejectsBadPointsAndReadsZeroWhenEmpty)
{
    TuningCurve c;
    EXPECT_EQ(c.GetValue(3.0f), 0.0f);
    const float xs[] = {0, 2, 1};
    const float ys[] = {1, 2, 3};
    EXPECT_FALSE(c.Set(xs, ys, 3)); // falling x
    EXPECT_TRUE(c.IsEmpty());
    float many[TuningCurve::kMaxPoints + 1] = {};
    EXPECT_FALSE(c.Set(many, many, TuningCurve::kMaxPoints + 1));
    const float x2[] = {0, 10};
    const float y2[] = {1, 3};
    ASSERT_TRUE(c.Set(x2, y2, 2));
    EXPECT_FLOAT_EQ(c.GetValue(5.0f), 2.0f);
    EXPECT_FLOAT_EQ(c.GetValueClamped(-5.0f), 1.0f);
    EXPECT_FLOAT_EQ(c.GetValueClamped(50.0f), 3.0f);
    EXPECT_EQ(c.LastX(), 10.0f);
}
