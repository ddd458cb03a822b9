#include "game/core/math/AdaptivePIDController.h"
#include "game/core/util/WorldFrameClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace adaptive_pid_test {

using Base = AdaptivePIDControllerBase;

// Every test sets the game clock itself and leaves it at 0.
class AdaptivePID : public ::testing::Test {
protected:
    void SetUp() override { SetClock(40); } // 0.01 s: slot 0 of a 0.1 s period
    void TearDown() override { gFrameCounter.worldTimeTicks = 0; }
    static void SetClock(int64_t ticks) { gFrameCounter.worldTimeTicks = ticks; }

    // A controller whose every term is far above its threshold, gains free in [-1, 1] and a
    // learning rate of 0.5, so one primed step moves the slot's gain by -0.5 x e x s x dt.
    static void Loosen(Base& c)
    {
        for (int i = 0; i < Base::kTerms; ++i) {
            c.SetGainLimits(i, -1.0f, 1.0f);
            c.SetLearningRate(i, 0.5f);
        }
    }
};

TEST_F(AdaptivePID, DefaultsAreThePublishedOnes)
{
    const AdaptivePIDControllerComplicated c;
    EXPECT_EQ(c.GetMode(), 0);
    EXPECT_FLOAT_EQ(c.GetAdaptationPeriod(), 0.2f);
    EXPECT_EQ(c.GetNormaliser(), 1.0f);
    EXPECT_EQ(c.GetPreviousAdaptationError(), 0.0f);
    for (int i = 0; i < Base::kTerms; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c.GetTermLimits(i).min, -99999.0f);
        EXPECT_EQ(c.GetTermLimits(i).max, 99999.0f);
        EXPECT_EQ(c.GetGainLimits(i).min, 0.0f);
        EXPECT_EQ(c.GetGainLimits(i).max, 1.0f);
        EXPECT_FLOAT_EQ(c.GetThreshold(i), 0.01f);
        EXPECT_FLOAT_EQ(c.GetLearningRate(i), 0.00005f);
        EXPECT_EQ(c.GetGain(i), 0.0f);
        EXPECT_EQ(c.GetTerm(i), 0.0f);
        // 45 samples per second over 0.2 s: (int)(9 + 0.5)
        EXPECT_EQ(c.GetGainStepWindow(i).GetCapacity(), 9);
        EXPECT_FLOAT_EQ(c.GetGainStepWindow(i).GetWindow(), 0.2f);
    }
    EXPECT_EQ(c.GetErrorRateWindow().GetCapacity(), 9);
}

TEST_F(AdaptivePID, WindowsHoldFiveSamplesForATenthOfASecond)
{
    const AdaptivePIDControllerSimple c(0, 0.1f, 4, 4);
    for (int i = 0; i < Base::kTerms; ++i)
        EXPECT_EQ(c.GetGainStepWindow(i).GetCapacity(), 5);
    EXPECT_EQ(c.GetErrorRateWindow().GetCapacity(), 5);
    EXPECT_EQ(c.GetHistory().GetScale(), 30.0f);
    EXPECT_EQ(c.GetHistory().GetTimeSteps().GetCapacity(), 4);
    EXPECT_EQ(c.GetHistory().GetDerivatives().GetCapacity(), 4);
}

TEST_F(AdaptivePID, OutputIsGainsTimesClampedTerms)
{
    struct Row {
        float terms[3], gains[3];
        float limit; // term limits [-limit, limit]
        float output;
    };
    const Row rows[] = {
        {{1.0f, 2.0f, 3.0f}, {0.5f, 0.25f, 2.0f}, 99999.0f, 0.5f + 0.5f + 6.0f},
        {{10.0f, -10.0f, 0.5f}, {1.0f, 1.0f, 1.0f}, 2.0f, 2.0f - 2.0f + 0.5f},
        {{4.0f, 4.0f, 4.0f}, {0.0f, 0.0f, 0.0f}, 99999.0f, 0.0f},
        {{-3.0f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.0f}, 1.0f, 0.5f},
    };
    for (const Row& r : rows) {
        AdaptivePIDControllerComplicated c(0, 0.1f);
        c.SetTerms(r.terms[0], r.terms[1], r.terms[2]);
        c.SetGains(r.gains[0], r.gains[1], r.gains[2]);
        for (int i = 0; i < Base::kTerms; ++i)
            c.SetTermLimits(i, -r.limit, r.limit);
        EXPECT_FLOAT_EQ(c.ComputeOutput(), r.output);
    }
}

TEST_F(AdaptivePID, SlotsTakeTurnsOnePeriodEach)
{
    const AdaptivePIDControllerComplicated c(0, 0.1f);
    struct Row {
        float t;
        int slot;
    };
    const Row rows[] = {{0.0f, 0},  {0.05f, 0}, {0.0999f, 0}, {0.1f, 1},  {0.15f, 1}, {0.2f, 2},
                        {0.25f, 2}, {0.3f, 0},  {1.0f, 1},    {1.25f, 0}, {-0.05f, 2}};
    for (const Row& r : rows)
        EXPECT_EQ(c.AdaptationSlot(r.t), r.slot) << r.t;
    // No usable period or an absurd time: slot 0, never an index outside the terms.
    AdaptivePIDControllerComplicated bad(0, 0.0f);
    EXPECT_EQ(bad.AdaptationSlot(1.0f), 0);
    bad.SetAdaptationPeriod(-0.1f);
    EXPECT_EQ(bad.AdaptationSlot(1.0f), 0);
    EXPECT_EQ(c.AdaptationSlot(std::nanf("")), 0);
    EXPECT_EQ(c.AdaptationSlot(INFINITY), 0);
}

TEST_F(AdaptivePID, EachPeriodOfTheGameClockAdaptsOneGain)
{
    struct Row {
        int64_t ticks;
        int slot;
    };
    // 4000 ticks a second: P during [0, 0.1) s, I during [0.1, 0.2), D during [0.2, 0.3), ...
    const Row rows[] = {{40, 0}, {399, 0}, {400, 1}, {799, 1}, {800, 2}, {1199, 2}, {1200, 0}, {4000, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.ticks);
        SetClock(r.ticks);
        AdaptivePIDControllerComplicated c(0, 0.1f);
        Loosen(c);
        c.SetTerms(1.0f, 1.0f, 1.0f);
        // The first step only gives the error rate (2 per second) a mean; the second moves the
        // slot's gain with sensitivity sign(2) = 1: -0.5 x 1 x 1 x 0.5.
        c.Adapt(1.0f, 0.5f, 0.0f);
        c.Adapt(1.0f, 0.5f, 0.0f);
        for (int i = 0; i < Base::kTerms; ++i) {
            EXPECT_EQ(c.GetGain(i), i == r.slot ? -0.25f : 0.0f) << i;
            EXPECT_EQ(c.GetGainStepWindow(i).GetSum(), i == r.slot ? -0.5f : 0.0f) << i;
        }
    }
}

TEST_F(AdaptivePID, ClockPastThirtyTwoBitsStillAdapts)
{
    // 3 x 2^31 ticks (about 18.6 days) would have wrapped a 32-bit count to a negative time.
    SetClock(int64_t(3) << 31);
    AdaptivePIDControllerComplicated c(0, 0.1f);
    Loosen(c);
    c.SetTerms(1.0f, 1.0f, 1.0f);
    c.Adapt(1.0f, 0.5f, 0.0f);
    c.Adapt(1.0f, 0.5f, 0.0f);
    int moved = 0;
    for (int i = 0; i < Base::kTerms; ++i)
        moved += c.GetGain(i) != 0.0f;
    EXPECT_EQ(moved, 1);
    EXPECT_GT(c.GetErrorRateWindow().GetTime(0), 0.0f);
}

TEST_F(AdaptivePID, TermBelowThresholdKeepsItsGain)
{
    struct Row {
        float term;
        bool adapts;
    };
    const Row rows[] = {{0.0f, false}, {0.0099f, false}, {-0.0099f, false}, {0.01f, true}, {-0.01f, true}, {5.0f, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.term);
        AdaptivePIDControllerComplicated c(0, 0.1f);
        Loosen(c);
        c.SetTerms(r.term, 0.0f, 0.0f);
        c.Adapt(1.0f, 0.5f, 0.0f);
        c.Adapt(1.0f, 0.5f, 0.0f);
        EXPECT_EQ(c.GetGain(0), r.adapts ? -0.25f : 0.0f);
        // The window records the step, 0 when the gain stood still.
        EXPECT_EQ(c.GetGainStepWindow(0).GetSum(), r.adapts ? -0.5f : 0.0f);
        EXPECT_EQ(c.GetGainStepWindow(0).GetCount(), 2);
    }
}

TEST_F(AdaptivePID, GainsStayWithinTheirLimits)
{
    struct Row {
        float min, max, gain;
    };
    // The primed step moves P by -0.25.
    const Row rows[] = {
        {-0.4f, 0.0f, -0.25f}, // inside
        {-0.1f, 0.0f, -0.1f},  // floored
        {0.0f, 1.0f, 0.0f},    // floored at the default minimum
        {0.4f, 1.0f, 0.4f},    // a gain below its range is brought into it
    };
    for (const Row& r : rows) {
        AdaptivePIDControllerComplicated c(0, 0.1f);
        Loosen(c);
        c.SetGainLimits(0, r.min, r.max);
        c.SetTerms(1.0f, 0.0f, 0.0f);
        c.Adapt(1.0f, 0.5f, 0.0f);
        c.Adapt(1.0f, 0.5f, 0.0f);
        EXPECT_FLOAT_EQ(c.GetGain(0), r.gain) << r.min << " " << r.max;
    }
}

TEST_F(AdaptivePID, GradientRules)
{
    // Prime: e = 1 then e = 1 over 0.5 s steps, P moving by -0.5 (a step of -0.5 recorded).
    // Then gain-step window 0 has mean -0.25 and the error-rate window (2, 0) mean 1, so
    // Sensitivity(0) = 1 / -0.25 = -4; window 1 holds only zero steps, so Sensitivity(1) = sign(1).
    AdaptivePIDControllerComplicated c(0, 0.1f);
    Loosen(c);
    c.SetTerms(1.0f, 1.0f, 1.0f);
    c.Adapt(1.0f, 0.5f, 0.0f);
    c.Adapt(1.0f, 0.5f, 0.0f);
    ASSERT_FLOAT_EQ(c.Sensitivity(0), -4.0f);
    ASSERT_EQ(c.Sensitivity(1), 1.0f);
    struct Row {
        int mode;
        float gradient; // Gradient(0, e = -3, a = 2), rate 0.5, s = -4
    };
    const Row rows[] = {
        {0, -0.5f * -3.0f * -4.0f},
        {1, -0.5f * -3.0f * -4.0f / (16.0f + 1.0f)},
        {2, -0.5f * -1.0f * -4.0f},
        {3, -0.5f * -3.0f * -1.0f},
        {4, -0.5f * -1.0f * -1.0f},
        {5, -0.5f * -3.0f * 2.0f},
        {6, 0.0f},
        {-1, 0.0f},
    };
    for (const Row& r : rows) {
        c.SetMode(r.mode);
        EXPECT_FLOAT_EQ(c.Gradient(0, -3.0f, 2.0f), r.gradient) << r.mode;
    }
    // sign(0) = 0: a zero error moves nothing in the sign rules.
    c.SetMode(2);
    EXPECT_EQ(c.Gradient(0, 0.0f, 2.0f), 0.0f);
    c.SetMode(1);
    c.SetNormaliser(4.0f);
    EXPECT_FLOAT_EQ(c.Gradient(0, -3.0f, 2.0f), -6.0f / 20.0f);
    EXPECT_EQ(c.Gradient(3, -3.0f, 2.0f), 0.0f);
}

TEST_F(AdaptivePID, SensitivityGuards)
{
    struct Row {
        const char* name;
        float error;       // the one adaptation so far: error rate error / 0.5, no gain step
        float sensitivity; // of P afterwards
    };
    const Row rows[] = {
        {"rate within the dead band", 0.0004f, 0.0f},
        {"rising rate, no step", 0.002f, 1.0f},
        {"falling rate, no step", -0.002f, -1.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        AdaptivePIDControllerComplicated c(0, 0.1f);
        Loosen(c);
        c.SetTerms(1.0f, 0.0f, 0.0f);
        c.Adapt(r.error, 0.5f, 0.0f);
        EXPECT_EQ(c.Sensitivity(0), r.sensitivity);
    }
    // A tiny mean gain step against a large rate change is capped at +-1000.
    AdaptivePIDControllerComplicated c(0, 0.1f);
    Loosen(c);
    c.SetLearningRate(0, 1e-6f);
    c.SetTerms(1.0f, 0.0f, 0.0f);
    c.Adapt(1.0f, 0.5f, 0.0f); // rate 2
    c.Adapt(1.0f, 0.5f, 0.0f); // P steps by -1e-6
    EXPECT_EQ(c.Sensitivity(0), -1000.0f);
    EXPECT_EQ(c.Sensitivity(-1), 0.0f);
}

TEST_F(AdaptivePID, ErrorRateDividesByAtLeastAMillisecond)
{
    struct Row {
        float dt, rate;
    };
    const Row rows[] = {{0.0f, 1000.0f}, {-1.0f, 1000.0f}, {0.0005f, 1000.0f}, {0.5f, 2.0f}};
    for (const Row& r : rows) {
        AdaptivePIDControllerComplicated c(0, 0.1f);
        c.SetTerms(1.0f, 1.0f, 1.0f);
        c.Adapt(1.0f, r.dt, 0.0f);
        EXPECT_FLOAT_EQ(c.GetErrorRateWindow().GetAverage(), r.rate) << r.dt;
        EXPECT_EQ(c.GetPreviousAdaptationError(), 1.0f);
        EXPECT_TRUE(std::isfinite(c.ComputeOutput()));
    }
}

TEST_F(AdaptivePID, SimpleTermsComeFromItsHistory)
{
    AdaptivePIDControllerSimple c(0, 0.1f, 4, 4);
    EXPECT_EQ(c.GetTerm(1), 0.0f); // empty integral ring
    // Error actual - target: 2, then 4, over 0.5 s steps.
    c.Update(10.0f, 12.0f, 0.0f, 0.5f, 0);
    c.Update(10.0f, 14.0f, 0.0f, 0.5f, 0);
    const ErrorHistory& h = c.GetHistory();
    EXPECT_EQ(c.GetTerm(0), 4.0f);
    EXPECT_EQ(c.GetTerm(1), h.GetIntegral());
    EXPECT_FLOAT_EQ(c.GetTerm(1), (0.5f + 1.5f) * 2.0f / (30.0f * 1.0f));
    EXPECT_EQ(c.GetTerm(2), 4.0f); // rates 4 and 4
    EXPECT_EQ(c.GetTerm(3), 0.0f);
    EXPECT_EQ(c.GetTerm(-1), 0.0f);
}

TEST_F(AdaptivePID, SimpleUpdateTypesSwitchTheHistoryTerms)
{
    struct Row {
        int type;
        float derivative, integralSum;
    };
    // Error 2 over 0.5 s: rate 4, increment 0.5.
    const Row rows[] = {{0, 4.0f, 0.5f}, {1, 0.0f, 0.5f}, {2, 4.0f, 0.0f}, {3, 0.0f, 0.0f}, {4, 4.0f, 0.5f}};
    for (const Row& r : rows) {
        AdaptivePIDControllerSimple c(0, 0.1f, 4, 4);
        c.Update(1.0f, 3.0f, 0.0f, 0.5f, r.type);
        EXPECT_EQ(c.GetHistory().GetDerivative(), r.derivative) << r.type;
        EXPECT_EQ(c.GetHistory().GetIntegrals().GetSum(), r.integralSum) << r.type;
        EXPECT_EQ(c.GetHistory().GetIntegrals().GetCount(), 1);
    }
}

TEST_F(AdaptivePID, SimpleAdaptsOnTheRateErrorWithTheTargetAsSetPoint)
{
    AdaptivePIDControllerSimple c(5, 0.1f, 4, 4);
    Loosen(c);
    // Error 2 over 0.5 s: derivative reading 4, wanted rate 1, so the adaptation error is 3.
    // Mode 5: step = -0.5 x 3 x target 0.25 = -0.375; gain P = -0.375 x 0.5.
    c.Update(0.25f, 2.25f, 1.0f, 0.5f, 0);
    EXPECT_EQ(c.GetPreviousAdaptationError(), 3.0f);
    EXPECT_FLOAT_EQ(c.GetGain(0), -0.1875f);
    EXPECT_EQ(c.GetGain(1), 0.0f);
    EXPECT_EQ(c.GetGain(2), 0.0f);
}

TEST_F(AdaptivePID, ComplicatedTermsAreSetFromOutside)
{
    AdaptivePIDControllerComplicated c(0, 0.1f);
    c.SetTerms(0.5f, -0.25f, 8.0f);
    EXPECT_EQ(c.GetTerm(0), 0.5f);
    EXPECT_EQ(c.GetTerm(1), -0.25f);
    EXPECT_EQ(c.GetTerm(2), 8.0f);
    c.SetTerm(1, 2.0f);
    c.SetTerm(3, 9.0f); // ignored
    EXPECT_EQ(c.GetTerm(1), 2.0f);
    EXPECT_EQ(c.GetTerm(3), 0.0f);
    c.SetGain(5, 1.0f); // ignored
    EXPECT_EQ(c.GetGain(5), 0.0f);
}

} // namespace adaptive_pid_test
