/*
 * Checks the drivetrain calculations against figures worked out by hand from one simple car.
 * FlatCar builds that car, with the drag as its only variable, and RedLineSpeed and Acceleration
 * recompute in plain formulas what the acceleration table should hold. Each test then changes one
 * property, such as the drag, the limiter or the gears, and compares the result or expects a
 * refusal.
 */
#include "game/vehicle/DrivetrainTables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A car with a flat 300 ft·lb engine from 1000 to 7000 rpm, four gears and a 0.3 m wheel.
DrivetrainTuning FlatCar(float drag)
{
    DrivetrainTuning c;
    const float xs[2] = {1000.0f, 7000.0f}, ys[2] = {300.0f, 300.0f};
    c.engine.torque.Set(xs, ys, 2);
    c.engine.idleRpm = 1000.0f;
    c.engine.redLine = 7000.0f;
    c.engine.maxRpm = 7500.0f;
    c.engine.finalDrive = 3.0f;
    // Slot 0 is reverse and slot 1 neutral, so first gear is index 2 and fourth is index 5
    // throughout these tests.
    c.engine.gearRatio.Assign({-3.0f, 0.0f, 3.0f, 2.0f, 1.4f, 1.0f});
    c.engine.gearEfficiency.Assign({1, 1, 1, 1, 1, 1});
    // Zero width and aspect ratio leave no sidewall, so the rim alone sets the wheel radius of 0.3
    // m that the helpers below hard-code.
    c.engine.tireWidth.Assign({0.0f, 0.0f});
    c.engine.tireAspectRatio.Assign({0.0f, 0.0f});
    c.engine.rimSize.Assign({23.622047f, 23.622047f}); // 0.6 m across
    c.mass = 1500.0f;
    c.dragCoefficient = drag;
    return c;
}

// Road speed in m/s at 7000 rpm: 733 rad/s times 0.3 m is 219.9, divided by the overall ratio.
// First gear (3 x 3) gives 24.4, third 52.4 and fourth 73.3.
float RedLineSpeed(const DrivetrainTuning& c, int gear)
{
    return 7000.0f * 6.2831855f / 60.0f * 0.3f / (c.engine.gearRatio[gear] * c.engine.finalDrive);
}

// Wheel force less drag, over mass. The factor 1.3558 turns ft·lb into N·m, and dividing by the
// 0.3 m radius gives newtons.
float Acceleration(const DrivetrainTuning& c, int gear, float meanTorque)
{
    const float k = c.engine.gearRatio[gear] * c.engine.finalDrive;
    const float v = RedLineSpeed(c, gear);
    return (k * meanTorque * 1.3558f / 0.3f - v * v * c.dragCoefficient) / c.mass;
}

} // namespace

TEST(DrivetrainTables, MeanTorqueDoublesBelowThePeak)
{
    // A flat curve peaks at idle: every sample is at or past the peak and counts double.
    const DrivetrainTuning c = FlatCar(0.4f);
    EXPECT_NEAR(GetMeanTorque(c.engine, true), 600.0f, 1e-2f);
    EXPECT_NEAR(GetMeanTorque(c.engine, false), 600.0f, 1e-2f);
    // A rising curve: from the peak on the samples count once.
    DrivetrainTuning rising = c;
    // The three points lie on one straight line, so the value at 6800 rpm can be worked out by
    // hand as 293.3.
    const float xs[3] = {1000.0f, 4000.0f, 7000.0f}, ys[3] = {100.0f, 200.0f, 300.0f};
    rising.engine.torque.Set(xs, ys, 3);
    rising.engine.redLine = 8000.0f;
    EXPECT_NEAR(GetMeanTorque(rising.engine, true), 100.0f + 5800.0f / 6000.0f * 200.0f, 0.5f); // the last sample, 6800 rpm
    DrivetrainTuning none = c;
    none.engine.torque.Clear();
    EXPECT_EQ(GetMeanTorque(none.engine, true), 0.0f);
}

TEST(DrivetrainTables, TableEndsWhereAGearCannotOvercomeDrag)
{
    const DrivetrainTuning c = FlatCar(2.0f);
    const float T = 600.0f;
    // Third still pulls at its red line, fourth does not.
    ASSERT_GT(Acceleration(c, 4, T), 0.0f);
    // At 73.3 m/s fourth gear has about 8135 N of drive against 10747 N of drag, roughly -1.74
    // m/s².
    ASSERT_LT(Acceleration(c, 5, T), 0.0f);
    float top = 0.0f, values[10];
    ASSERT_TRUE(ComputeAccelerationTable(c, &top, values, 10));
    const float p = Acceleration(c, 4, T), a = Acceleration(c, 5, T);
    const float v3 = RedLineSpeed(c, 4), v4 = RedLineSpeed(c, 5);
    EXPECT_NEAR(top, (1.0f - p / (p - a)) * (v4 - v3) + v3, 1e-3f);
    EXPECT_GT(top, v3);
    EXPECT_LT(top, v4);
    EXPECT_NEAR(values[0], Acceleration(c, 2, T), 1e-4f); // clamped to first gear's point below it
    EXPECT_NEAR(values[9], 0.0f, 1e-5f);
    // Equal neighbours are allowed because entries below first gear's point share its clamped
    // value.
    for (int j = 1; j < 10; ++j)
        EXPECT_LE(values[j], values[j - 1] + 1e-6f);
}

TEST(DrivetrainTables, OnlyALimiterAbove100MphCapsTheSpeeds)
{
    DrivetrainTuning c = FlatCar(0.01f); // every gear pulls to its red line
    float top = 0.0f, values[5];
    ASSERT_TRUE(ComputeAccelerationTable(c, &top, values, 5));
    EXPECT_NEAR(top, RedLineSpeed(c, 5), 1e-3f);
    // 90 mph is about 40 m/s, far below the 73.3 m/s top speed, so an unchanged result shows that
    // this limiter is ignored.
    c.engine.speedLimiter.Assign({90.0f, 95.0f});
    ASSERT_TRUE(ComputeAccelerationTable(c, &top, values, 5));
    EXPECT_NEAR(top, RedLineSpeed(c, 5), 1e-3f);
    c.engine.speedLimiter.Assign({110.0f, 115.0f});
    ASSERT_TRUE(ComputeAccelerationTable(c, &top, values, 5));
    // The first of the two limiter values counts: 110 mph is about 49.2 m/s.
    EXPECT_NEAR(top, 110.0f * 0.44703f, 1e-3f);
}

TEST(DrivetrainTables, UnusableDataFails)
{
    float top = 0.0f, values[10];
    DrivetrainTuning c = FlatCar(0.4f);
    EXPECT_FALSE(ComputeAccelerationTable(c, &top, values, 1));
    EXPECT_FALSE(ComputeAccelerationTable(c, &top, nullptr, 10));
    DrivetrainTuning noGears = c;
    noGears.engine.gearRatio.Assign({-3.0f, 0.0f});
    EXPECT_FALSE(ComputeAccelerationTable(noGears, &top, values, 10));
    DrivetrainTuning noWheels = c;
    // The tyres already add nothing, so a zero rim leaves a wheel of zero radius.
    noWheels.engine.rimSize.Assign({0.0f, 0.0f});
    EXPECT_FALSE(ComputeAccelerationTable(noWheels, &top, values, 10));
    DrivetrainTuning noMass = c;
    noMass.mass = 0.0f; // would divide by zero
    EXPECT_FALSE(ComputeAccelerationTable(noMass, &top, values, 10));
    DrivetrainTuning backwards = c;
    backwards.engine.gearRatio.Assign({-3.0f, 0.0f, 3.0f, -1.0f});
    EXPECT_FALSE(ComputeAccelerationTable(backwards, &top, values, 10));
    // Drag at first gear's red line is about 597000 N against 24400 N of drive.
    DrivetrainTuning stuck = FlatCar(1000.0f); // not even first gear pulls
    EXPECT_FALSE(ComputeAccelerationTable(stuck, &top, values, 10));
}

TEST(DrivetrainTables, DownforceIsSpeedSquaredTimesTheCoefficient)
{
    DrivetrainTuning c = FlatCar(0.4f);
    const float xs[2] = {0.0f, 200.0f}, ys[2] = {0.0f, 2.0f};
    c.downforce.Set(xs, ys, 2);
    const float speed = 30.0f;
    // The curve is read in mph: 30 m/s is 67.1 mph, which gives 0.671, and 900 times that is about
    // 604.
    EXPECT_NEAR(GetDownforce(c, speed), speed * speed * (30.0f * 2.236989974975586f / 100.0f), 1e-2f);
    EXPECT_NEAR(GetDownforce(c, -speed), GetDownforce(c, speed), 1e-3f);
}
