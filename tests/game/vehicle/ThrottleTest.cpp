#include "game/vehicle/Throttle.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Physics::Core;

namespace {

constexpr int kFirst = 2, kSecond = 3, kThird = 4;

// Response records: first gear halves the pedal, second gear squares it; anything else is missing.
float FakeThrottleResponse(float x, uint32_t key)
{
    if (key == ThrottleRacing::kFirstGearResponse)
        return 0.5f * x;
    if (key == ThrottleRacing::kSecondGearResponse)
        return x * x;
    return 0.0f;
}

ThrottleInput ThrottleAt(float gas, int gear, float speed)
{
    ThrottleInput in;
    in.gas = gas;
    in.gear = gear;
    in.speed = speed;
    in.sinceDownshift = 5.0f;
    in.traction = 1.0f;
    return in;
}

} // namespace

TEST(ThrottleRacing, HoldsTheSpeedAtPartThrottleInThirdGear)
{
    ThrottleRacing model(&FakeThrottleResponse);
    const float dt = 1.0f / 60.0f;
    ThrottleInput in = ThrottleAt(0.35f, kThird, 17.0f);
    // Entering the hold captures the speed; with no error yet the hold asks for nothing and the
    // speed blend (ramp(17, 13, 18) = 0.8) leaves a fifth of the pedal.
    EXPECT_NEAR(model.Compute(in, dt, true), 0.2f * 0.35f, 1e-6f);
    EXPECT_TRUE(model.IsHolding());
    EXPECT_EQ(model.GetHoldSpeed(), 17.0f);
    // Falling 0.1 m/s below the held speed: u = 0.5 × integral + error + 0.1 × mean rate, with one
    // integral piece 0.05 dt over two ticks and rates 0 and 0.1 / dt.
    in.speed = 16.9f;
    const float u = 0.5f * (0.05f * dt * 2.0f / (30.0f * 2.0f * dt)) + 0.1f + 0.1f * (0.1f / dt) / 2.0f;
    const float e = (16.9f - 13.0f) / 5.0f;
    EXPECT_NEAR(model.Compute(in, dt, true), (1.0f - e) * 0.35f + e * u, 1e-4f);
    // A metre per second below it opens the throttle beyond the pedal.
    in.speed = 16.0f;
    float last = 0.0f;
    for (int i = 0; i < 10; ++i)
        last = model.Compute(in, dt, true);
    EXPECT_GT(last, 0.35f);
    EXPECT_LE(last, 1.0f);
    // Above the held speed the hold closes the throttle down to the pedal blend.
    in.speed = 19.0f;
    EXPECT_NEAR(model.Compute(in, dt, true), 0.0f, 1e-6f);
    // At 13 m/s and below the pedal passes unchanged.
    in.speed = 13.0f;
    EXPECT_FLOAT_EQ(model.Compute(in, dt, true), 0.35f);
}

TEST(ThrottleRacing, NoHoldOutsideTheBandOrWithNitrousOrPoorGrip)
{
    struct Case {
        float gas;
        int gear;
        bool nitrous;
        float traction;
        float expected;
    };
    const Case cases[] = {
        {0.21f, kThird, false, 1.0f, 0.21f},           {0.49f, kThird, false, 1.0f, 0.49f},
        {0.21f, kFirst, false, 1.0f, 0.5f * 0.21f},    {0.49f, kSecond, false, 1.0f, 0.49f * 0.49f},
        {0.35f, kThird, true, 1.0f, 0.35f},            {0.35f, kThird, false, 0.98f, 0.35f},
        {0.35f, kFirst, false, 1.0f, 0.5f * 0.35f},    // no hold in first: the response
    };
    for (const Case& c : cases) {
        ThrottleRacing model(&FakeThrottleResponse);
        ThrottleInput in = ThrottleAt(c.gas, c.gear, 17.0f);
        in.nitrousBurning = c.nitrous;
        in.traction = c.traction;
        EXPECT_FLOAT_EQ(model.Compute(in, 1.0f / 60.0f, true), c.expected) << c.gas << " gear " << c.gear;
        EXPECT_FALSE(model.IsHolding());
    }
}

TEST(ThrottleModels, DownshiftBlipAndModeChoice)
{
    // 0.1 s after a downshift into third at 5 m/s: r = max(r, 0.5 r + 0.5).
    ThrottleInput in = ThrottleAt(0.2f, kThird, 5.0f);
    in.sinceDownshift = 0.1f;
    ThrottleDrift drift;
    EXPECT_FLOAT_EQ(drift.Compute(in, 1.0f / 60.0f, true), 0.6f);
    ThrottleRacing racing(&FakeThrottleResponse);
    EXPECT_FLOAT_EQ(racing.Compute(in, 1.0f / 60.0f, true), 0.6f);
    in.sinceDownshift = 0.25f;
    EXPECT_FLOAT_EQ(drift.Compute(in, 1.0f / 60.0f, true), 0.2f);

    // Drag racing: the pedal, blip or not.
    in.sinceDownshift = 0.1f;
    ThrottleDrag drag;
    EXPECT_FLOAT_EQ(drag.Compute(in, 1.0f / 60.0f, true), 0.2f);

    struct Mode {
        int mode;
        bool exists;
    };
    for (const Mode m : {Mode{-1, false}, Mode{0, true}, Mode{1, true}, Mode{2, true}, Mode{3, true}, Mode{4, true},
                         Mode{5, false}}) {
        EXPECT_EQ(CreateThrottleModel(m.mode) != nullptr, m.exists) << m.mode;
    }
    EXPECT_NE(dynamic_cast<ThrottleDrag*>(CreateThrottleModel(1).get()), nullptr);
    EXPECT_NE(dynamic_cast<ThrottleDrift*>(CreateThrottleModel(2).get()), nullptr);
    EXPECT_NE(dynamic_cast<ThrottleRacing*>(CreateThrottleModel(4).get()), nullptr);
}

TEST(SpeedHold, IntegratesOverItsWindowOfFiveTicks)
{
    ErrorHistory h(Throttle::kSpeedHoldSamples, Throttle::kSpeedHoldSamples, Throttle::kSpeedHoldScale);
    EXPECT_EQ(h.GetIntegral(), 0.0f);
    // Errors 1, 1, 1 at 0.1 s: pieces 0.05, 0.1, 0.1 (trapezoids from 0); integral = 0.25 × 3 / (30 × 0.3).
    for (int i = 0; i < 3; ++i)
        h.Update(1.0f, 0.1f, false, false);
    EXPECT_NEAR(h.GetIntegral(), 0.25f * 3.0f / (30.0f * 0.3f), 1e-6f);
    EXPECT_NEAR(h.GetDerivative(), (10.0f + 0.0f + 0.0f) / 3.0f, 1e-5f);
    // Only five samples are kept.
    for (int i = 0; i < 10; ++i)
        h.Update(2.0f, 0.1f, false, false);
    EXPECT_NEAR(h.GetIntegral(), 1.0f * 5.0f / (30.0f * 0.5f), 1e-5f);
}
