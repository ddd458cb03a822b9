// The rules that turn a tyre's slip into its effects: the table row, the skid intensity and mark,
// the tyre's heat and the effect values with their ramps.
#include "game/render/cars/CarTyreEffects.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(CarTyreEffects, TheRowFollowsTheSurfaceModeThenAFlatTyreThenRain)
{
    struct Case {
        int surfaceMode;
        bool override_, punctured, rain;
        int mode;
    } cases[] = {
        {0, false, false, false, 0}, {1, false, false, false, 4}, {2, false, false, false, 3},
        {2, true, false, false, 0},  {1, true, false, false, 4},  {5, false, false, false, 0},
        {1, false, false, true, 1},  {2, false, true, false, 2},  {0, false, true, true, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CarTyreEffects::ChooseMode(c.surfaceMode, c.override_, c.punctured, c.rain), c.mode)
            << c.surfaceMode << c.override_ << c.punctured << c.rain;
}

TEST(CarTyreEffects, TheSlideRunsUpToExactlyTheSpeedLimitAndIsZeroAbove)
{
    EXPECT_FLOAT_EQ(CarTyreEffects::SlideEffectValue(0.7f, 22.351364f), 0.7f);
    EXPECT_FLOAT_EQ(CarTyreEffects::SlideEffectValue(0.7f, std::nextafter(22.351364f, 100.0f)), 0.0f);
    EXPECT_FLOAT_EQ(CarTyreEffects::SlideEffectValue(0.7f, 0.0f), 0.7f);
}

TEST(CarTyreEffects, RampsTakeTheMagnitudeAndAnEmptyRampGivesNothing)
{
    EXPECT_FLOAT_EQ(CarTyreEffects::Ramped(-3.0f, 1.0f, 5.0f, true), 0.5f);
    EXPECT_FLOAT_EQ(CarTyreEffects::Ramped(9.0f, 1.0f, 5.0f, true), 1.0f);
    EXPECT_FLOAT_EQ(CarTyreEffects::Ramped(3.0f, 2.0f, 2.0f, true), 0.0f);
    EXPECT_FLOAT_EQ(CarTyreEffects::Ramped(-3.0f, 1.0f, 5.0f, false), -3.0f) << "ramps off: the value as it is";
}

TEST(CarTyreEffects, TheSkidIntensityTakesTheLargerOfTheSidewaysAndForwardParts)
{
    CarTyreSlipThresholds t;
    t.forwardLow = 1.0f, t.forwardHigh = 3.0f;
    t.brakingLow = 0.5f, t.brakingHigh = 1.5f;
    t.lateralLow = 0.0f, t.lateralHigh = 2.0f;
    // Full load share (d = 1): the power 0 makes any sideways slip a full mark, but no slip none.
    EXPECT_FLOAT_EQ(CarTyreEffects::SkidIntensity(0.0f, 1.0f, 50.0f, 100.0f, t), 1.0f);
    EXPECT_FLOAT_EQ(CarTyreEffects::SkidIntensity(0.0f, 0.0f, 50.0f, 100.0f, t), 0.0f);
    // Wheelspin: the forward part ignores the load share.
    EXPECT_FLOAT_EQ(CarTyreEffects::SkidIntensity(2.0f, 0.0f, 0.0f, 100.0f, t), 0.5f);
    // Braking: the braking thresholds, weighted by the load share.
    EXPECT_FLOAT_EQ(CarTyreEffects::SkidIntensity(-1.0f, 0.0f, 50.0f, 100.0f, t), 0.5f);
    EXPECT_FLOAT_EQ(CarTyreEffects::SkidIntensity(-1.0f, 0.0f, 0.0f, 100.0f, t), 0.0f) << "an unloaded wheel";
    // Half-way load share (d = 0.5): the sideways part is raised to (1 - d) x 2 = 1 and halved.
    EXPECT_NEAR(CarTyreEffects::SkidIntensity(0.0f, 1.0f, 27.5f, 100.0f, t), 0.25f, 1e-6f);
}

TEST(CarTyreEffects, TheTyreHeatsWithSpinOrLockUpAndCoolsFiveASecond)
{
    EXPECT_FLOAT_EQ(CarTyreEffects::StepHeat(4.0f, 0.0f, 0.5f, 10.0f), 1.5f);
    EXPECT_FLOAT_EQ(CarTyreEffects::StepHeat(1.0f, 0.0f, 1.0f, 10.0f), 0.0f) << "never below 0";
    EXPECT_FLOAT_EQ(CarTyreEffects::StepHeat(0.0f, 5.0f, 0.5f, 10.0f), 3.5f) << "full wheelspin: 7 a second";
    EXPECT_FLOAT_EQ(CarTyreEffects::StepHeat(9.0f, 5.0f, 1.0f, 10.0f), 10.0f) << "at most the maximum heat";
    EXPECT_FLOAT_EQ(CarTyreEffects::StepHeat(0.0f, -1.0f, 1.0f, 10.0f), 7.0f) << "locked: full at a slip of -1";
    EXPECT_FLOAT_EQ(CarTyreEffects::StepHeat(2.0f, 0.5f, 1.0f, 10.0f), 0.0f) << "a little spin still cools";
}

TEST(CarTyreEffects, TheEffectValuesComeFromTheCarsAttributesTheSlipAndTheHeat)
{
    const CarTyreEffectValues v = CarTyreEffects::EffectValues(2.0f, 0.25f, 0.5f, 10.05f, 3.0f, -12.0f);
    EXPECT_FLOAT_EQ(v.slip, 0.5f);
    EXPECT_NEAR(v.slide, 0.5f * 10.05f * 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(v.smoke, 3.0f);
    EXPECT_FLOAT_EQ(v.speed, 12.0f);
}

float TyreSlope(float, float y, void* context) { return *static_cast<float*>(context) * y; }

TEST(CarTyreEffects, AMarkIsFullWidthDrivingStraightHalfWidthSlidingAndFollowsASidewaysSlope)
{
    bMatrix4 wheel{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 20, 0, 1}};
    CarSkidPoint p;
    EXPECT_FALSE(CarTyreEffects::SkidPoint(bVector3{5, 0, 0}, wheel, 0.1f, 0.3f, nullptr, nullptr, &p))
        << "an intensity of 0.1 or below ends the mark";
    EXPECT_FALSE(CarTyreEffects::SkidPoint(bVector3{5, 0, 0}, wheel, 0.8f, 0.0f, nullptr, nullptr, &p));
    // Straight ahead: the side axis lies along the mark's side, e = 1.
    ASSERT_TRUE(CarTyreEffects::SkidPoint(bVector3{5, 0, 0}, wheel, 0.8f, 0.3f, nullptr, nullptr, &p));
    EXPECT_NEAR(2.0f * std::sqrt(p.side.x * p.side.x + p.side.y * p.side.y + p.side.z * p.side.z), 0.3f, 1e-6f);
    EXPECT_FLOAT_EQ(p.strength, 0.8f);
    EXPECT_FLOAT_EQ(p.point.x, 10.0f);
    EXPECT_FLOAT_EQ(p.point.y, 20.0f);
    // Sideways: e = 0 gives half the width and the strength's floor.
    ASSERT_TRUE(CarTyreEffects::SkidPoint(bVector3{0, 5, 0}, wheel, 0.8f, 0.3f, nullptr, nullptr, &p));
    EXPECT_NEAR(2.0f * std::sqrt(p.side.x * p.side.x + p.side.y * p.side.y), 0.15f, 1e-6f);
    EXPECT_FLOAT_EQ(p.strength, 0.1f);
    // A road rising 0.1 per metre to the left: the mark sits at the contact's height and tilts with it.
    float slope = 0.1f;
    ASSERT_TRUE(CarTyreEffects::SkidPoint(bVector3{5, 0, 0}, wheel, 0.8f, 0.3f, &TyreSlope, &slope, &p));
    EXPECT_NEAR(p.point.z, 2.0f, 1e-5f);
    const float length = std::sqrt(p.side.x * p.side.x + p.side.y * p.side.y + p.side.z * p.side.z);
    EXPECT_NEAR(length, 0.15f, 1e-6f);
    EXPECT_NEAR(p.side.z / p.side.y, 0.1f, 1e-5f);
}

} // namespace
