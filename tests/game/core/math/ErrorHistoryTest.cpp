#include "game/core/math/ErrorHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace error_history_test {

struct Step {
    float x, dt;
    bool noDerivative, noIntegral;
    // Readings after the step.
    float integral, derivative;
    int steps, derivatives;
};

struct Case {
    const char* name;
    int n, m;
    float scale;
    std::vector<Step> steps;
};

// Values chosen so every sum is exact in binary floating point.
const Case kCases[] = {
    {"rings of two and three drop their oldest apart",
     2,
     3,
     2.0f,
     {
         // increment ((2 - 0) 0.5 + 0) 0.5 = 0.5, rate 4; integral 0.5 x 1 / (2 x 0.5)
         {2.0f, 0.5f, false, false, 0.5f, 4.0f, 1, 1},
         // increment (1 + 2) 0.5 = 1.5, rate 4; (0.5 + 1.5) x 2 / (2 x 1)
         {4.0f, 0.5f, false, false, 2.0f, 4.0f, 2, 2},
         // increment 4 x 0.25 = 1, the first step leaves: (1.5 + 1) x 2 / (2 x 0.75); rates 4, 4, 0
         {4.0f, 0.25f, false, false, 2.5f * 2.0f / 1.5f, 8.0f / 3.0f, 2, 3},
         // increment (-2 + 4) 0.5 = 1: (1 + 1) x 2 / (2 x 0.75); rates 4, 0, -8
         {0.0f, 0.5f, false, false, 2.0f * 2.0f / 1.5f, -4.0f / 3.0f, 2, 3},
     }},
    {"flags record zeros that still count",
     3,
     3,
     1.0f,
     {
         // no derivative: rate 0 recorded; increment 0.25
         {1.0f, 0.5f, true, false, 0.25f / 0.5f, 0.0f, 1, 1},
         // no integral: increment 0 recorded; (0.25 + 0) x 2 / (1 x 1); rates 0, 4
         {3.0f, 0.5f, false, true, 0.5f, 2.0f, 2, 2},
         // both off
         {5.0f, 0.5f, true, true, 0.25f * 3.0f / 1.5f, 4.0f / 3.0f, 3, 3},
     }},
    {"the scale divides the integral",
     5,
     5,
     30.0f,
     {
         // increment 0.5 x 2 x 1 = 1: 1 x 1 / (30 x 1); rate 2
         {2.0f, 1.0f, false, false, 1.0f / 30.0f, 2.0f, 1, 1},
     }},
};

TEST(ErrorHistory, ReadingsFollowTheRings)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ErrorHistory h(c.n, c.m, c.scale);
        float previous = 0.0f;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const Step& s = c.steps[i];
            h.Update(s.x, s.dt, s.noDerivative, s.noIntegral);
            EXPECT_EQ(h.GetError(), s.x);
            EXPECT_EQ(h.GetPreviousError(), previous);
            EXPECT_FLOAT_EQ(h.GetIntegral(), s.integral);
            EXPECT_FLOAT_EQ(h.GetDerivative(), s.derivative);
            EXPECT_EQ(h.GetTimeSteps().GetCount(), s.steps);
            EXPECT_EQ(h.GetIntegrals().GetCount(), s.steps);
            EXPECT_EQ(h.GetDerivatives().GetCount(), s.derivatives);
            previous = s.x;
        }
    }
}

TEST(ErrorHistory, EmptyReadsZero)
{
    const ErrorHistory h(4, 4, 30.0f);
    EXPECT_EQ(h.GetIntegral(), 0.0f);
    EXPECT_EQ(h.GetDerivative(), 0.0f);
    EXPECT_EQ(h.GetError(), 0.0f);
    EXPECT_EQ(h.GetPreviousError(), 0.0f);
    EXPECT_EQ(h.GetScale(), 30.0f);
    EXPECT_EQ(h.GetTimeSteps().GetCapacity(), 4);
    EXPECT_EQ(h.GetIntegrals().GetCapacity(), 4);
    EXPECT_EQ(h.GetDerivatives().GetCapacity(), 4);
}

TEST(ErrorHistory, RingSizesAreItsOwn)
{
    const ErrorHistory h(5, 3, 30.0f);
    EXPECT_EQ(h.GetTimeSteps().GetCapacity(), 5);
    EXPECT_EQ(h.GetIntegrals().GetCapacity(), 5);
    EXPECT_EQ(h.GetDerivatives().GetCapacity(), 3);
}

TEST(ErrorHistory, StepNotAboveZeroAddsNoSample)
{
    for (const float dt : {0.0f, -0.25f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(dt);
        ErrorHistory h(5, 5, 30.0f);
        h.Update(2.0f, 0.5f, false, false);
        const float integral = h.GetIntegral(), derivative = h.GetDerivative();
        h.Update(5.0f, dt, false, false);
        // The error is current, but nothing was recorded and every reading stays finite.
        EXPECT_EQ(h.GetError(), 5.0f);
        EXPECT_EQ(h.GetPreviousError(), 2.0f);
        EXPECT_EQ(h.GetTimeSteps().GetCount(), 1);
        EXPECT_EQ(h.GetIntegrals().GetCount(), 1);
        EXPECT_EQ(h.GetDerivatives().GetCount(), 1);
        EXPECT_EQ(h.GetTimeSteps().GetSum(), 0.5f);
        EXPECT_EQ(h.GetIntegral(), integral);
        EXPECT_EQ(h.GetDerivative(), derivative);
        // The next real step measures its change from the error that came without time.
        h.Update(7.0f, 0.5f, false, false);
        EXPECT_EQ(h.GetDerivatives().GetSum(), 4.0f + 4.0f);
        EXPECT_TRUE(std::isfinite(h.GetIntegral()));
    }
}

TEST(ErrorHistory, ZeroStepAloneLeavesTheHistoryEmpty)
{
    ErrorHistory h(4, 4, 30.0f);
    h.Update(3.0f, 0.0f, false, false);
    EXPECT_EQ(h.GetIntegral(), 0.0f);
    EXPECT_EQ(h.GetDerivative(), 0.0f);
    EXPECT_EQ(h.GetIntegrals().GetCount(), 0);
    EXPECT_EQ(h.GetError(), 3.0f);
}

} // namespace error_history_test
