// Division of a tick into deformation sub-steps.
#include "game/damage/DamageSubSteps.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Each row runs the two calls in their required order: the length is worked out from the tick
// first, then the count from both. A tick of 0.025 s is 1.5 steps of 1/60 s and becomes two of
// 0.0125 s, while 0.13 s would need eight and gets seven longer ones.
TEST(DamageSubSteps, TickTable)
{
    struct Case {
        float dt;
        int count;
        float h;
    };
    const Case cases[] = {
        {1.0f / 60.0f, 1, 1.0f / 60.0f}, {1.0f / 30.0f, 2, 1.0f / 60.0f}, {0.2f, 12, 1.0f / 60.0f},
        {0.025f, 2, 0.0125f},            {0.13f, 7, 0.13f / 7.0f},        {0.01f, 1, 0.01f},
        {0.0168f, 1, 1.0f / 60.0f},      {0.05f, 3, 1.0f / 60.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt);
        const float h = DamageSubStepLength(c.dt);
        EXPECT_NEAR(h, c.h, 1e-7f);
        EXPECT_EQ(DamageSubStepCount(c.dt, h), c.count);
    }
}

TEST(DamageSubSteps, RandomTicksFollowTheRule)
{
    // The fixed seed repeats the same ticks from run to run, so a failure can be reproduced.
    std::mt19937 rng(51);
    std::uniform_real_distribution<float> tick(0.0005f, 0.25f);
    for (int i = 0; i < 2000; ++i) {
        const float dt = tick(rng);
        const float h = DamageSubStepLength(dt);
        const int n = DamageSubStepCount(dt, h);
        ASSERT_GT(h, 0.0f);
        // Either whole 1/60 s steps, or at most seven equal ones no longer than 1.01/60 unless
        // seven are too few.
        if (std::abs(h - 1.0f / 60.0f) > 1e-7f) {
            ASSERT_LE(n, 7) << dt;
            ASSERT_NEAR(h * float(n), dt, 1e-4f) << dt;
            if (n < 7) {
                ASSERT_LE(h, 0.0168333f + 1e-7f) << dt;
            }
        } else {
            // Whole steps may miss the tick by a hundredth of a step: 0.0168 s runs as one step of
            // 1/60 s and leaves about 0.00013 s over.
            ASSERT_NEAR(h * float(n), dt, 1.0f / 6000.0f + 1e-5f) << dt;
        }
    }
}

} // namespace
