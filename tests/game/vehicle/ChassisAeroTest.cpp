/*
 * Checks ComputeAerodynamics on plain numbers, with no vehicle or physics world behind it. Level
 * supplies one baseline car moving straight ahead, and each test changes a few fields and compares
 * the returned forces and application points with hand-worked formulas. The blend timer is passed
 * by pointer and belongs to the caller, so a test decides whether consecutive calls share it.
 */
#include "game/vehicle/ChassisAero.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

AeroInput Level(float speed)
{
    AeroInput in;
    // Identity rotation, so local and world axes agree. The position row (10, 2, 30) is why
    // expected points carry an extra 2 in y and 30 in z.
    in.matrix = bMatrix4{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 2, 30, 1}};
    in.worldVelocity = {0, 0, speed};
    in.localVelocity = {0, 0, speed};
    in.speed = speed;
    in.groundFraction = 1.0f;
    in.dt = 1.0f / 60.0f;
    in.centreOfMass = {0, 0.1f, 0.2f};
    in.frontAxleZ = 1.3f;
    in.rearAxleZ = -1.4f;
    in.halfExtents = {0.9f, 0.6f, 2.2f};
    in.dragCoefficient = 0.4f;
    in.liftHeightPercent = 150.0f;
    in.liftCoefficient = -0.2f;
    in.referenceHeight = 0.2f;
    in.referenceClearance = 0.1f;
    in.balancePercent = 40.0f;
    in.coefficient = 1.5f;
    in.clearance = 0.1f;
    return in;
}

} // namespace

TEST(ChassisAero, OnTheGroundDragDownforceAndSideForce)
{
    float timer = 0.0f;
    AeroInput in = Level(30.0f);
    AeroForces f = ComputeAerodynamics(in, &timer);
    EXPECT_FLOAT_EQ(f.dragForce.z, -2.0f * 0.4f * 30.0f * 30.0f);
    EXPECT_FLOAT_EQ(f.dragPoint.y, 2.0f + 0.1f - 0.1f); // lowered 0.1 m off the gas
    EXPECT_FLOAT_EQ(f.downForce.y, -1.5f * 30.0f * 70.0f);
    // The balance is measured from the rear axle along the 2.7 m wheelbase: -1.4 + 2.7 × 0.4 =
    // -0.32, so z is 29.68.
    EXPECT_FLOAT_EQ(f.downPoint.z, 30.0f + (-1.4f + 2.7f * 0.4f));
    EXPECT_EQ(f.lateralForce.x, 0.0f);
    EXPECT_EQ(f.dampingTorque.x, 0.0f);

    // Full gas halves the drag factor and keeps the drag at the centre of mass.
    in.gas = 1.0f;
    f = ComputeAerodynamics(in, &timer);
    EXPECT_FLOAT_EQ(f.dragForce.z, -1.0f * 0.4f * 30.0f * 30.0f);
    EXPECT_FLOAT_EQ(f.dragPoint.y, 2.1f);

    // A slip angle pushes sideways with the uncorrected coefficient and adds slip downforce.
    in.slipAngle = 0.05f;
    in.slipGain = 0.5f;
    f = ComputeAerodynamics(in, &timer);
    // The slip angle is in turns: 0.05 is 18 degrees. Using the raised 1.504 here would shift the
    // force by about 2.6, well outside the tolerance.
    EXPECT_NEAR(f.lateralForce.x, -std::sin(6.2831853f * 0.05f) * 1.5f * 30.0f * 70.0f, 1e-2f);
    EXPECT_NEAR(f.effectiveCoefficient, 1.5f + 0.2f * 0.2f * 0.2f * 0.5f, 1e-6f);
}

TEST(ChassisAero, RisingOffTheStanceFadesDownforceToTheLiftCoefficient)
{
    struct Case {
        float clearance;
        float expected;
    };
    // Fading starts at 0.1 + 0.05 × 0.2 = 0.11 m and ends at 150 % of 0.2 = 0.3 m.
    const Case cases[] = {{0.1f, 1.5f}, {0.11f, 1.5f}, {0.205f, 1.5f + (-0.2f - 1.5f) * 0.5f}, {0.3f, -0.2f}, {0.5f, -0.2f}};
    for (const Case& c : cases) {
        // A fresh timer per case keeps a blend armed by one clearance from reaching the next.
        float timer = 0.0f;
        AeroInput in = Level(30.0f);
        in.clearance = c.clearance;
        const AeroForces f = ComputeAerodynamics(in, &timer);
        EXPECT_NEAR(f.effectiveCoefficient, c.expected, 1e-4f) << c.clearance;
    }
    // A negative downforce acts at 60 % of the wheelbase from the rear axle.
    float timer = 0.0f;
    AeroInput in = Level(30.0f);
    in.clearance = 0.5f;
    const AeroForces f = ComputeAerodynamics(in, &timer);
    EXPECT_GT(f.downForce.y, 0.0f);
    EXPECT_FLOAT_EQ(f.downPoint.z, 30.0f + (-1.4f + 2.7f * 0.6f));
    EXPECT_FLOAT_EQ(timer, 0.4f); // ended at the lift coefficient: the blend timer is armed
}

TEST(ChassisAero, InTheAirDragPerAxisDampingAndNoSideForce)
{
    float timer = 0.0f;
    AeroInput in = Level(20.0f);
    in.groundFraction = 0.0f;
    // A nonzero slip makes the zero side force below a result of the wheels being off the ground.
    in.slipAngle = 0.1f;
    in.localVelocity = {-3.0f, 4.0f, 20.0f};
    in.worldVelocity = in.localVelocity;
    in.speed = std::sqrt(9.0f + 16.0f + 400.0f);
    in.localAngularVelocity = {1.0f, -2.0f, 0.5f};
    const AeroForces f = ComputeAerodynamics(in, &timer);
    EXPECT_EQ(f.lateralForce.x, 0.0f);
    EXPECT_FLOAT_EQ(f.downForce.y, -3.0f * in.speed * 70.0f);
    const float s = in.speed;
    // Each axis takes the product of the other two half extents and its own speed cubed over the
    // total speed, opposing the motion.
    EXPECT_NEAR(f.dragForce.x, 0.33f * (0.6f * 2.2f) * 27.0f / s, 1e-4f);  // against -x
    EXPECT_NEAR(f.dragForce.y, -0.33f * (0.9f * 2.2f) * 64.0f / s, 1e-4f);
    EXPECT_NEAR(f.dragForce.z, -0.33f * (0.9f * 0.6f) * 8000.0f / s, 1e-3f);
    // Damping grows with the signed square of the spin, so -2 about y gives +4.
    const float q = std::pow(2.2f * 0.5f, 4.0f);
    EXPECT_NEAR(f.dampingTorque.x, -2.0f * 1.0f * q * 0.9f, 1e-4f);
    EXPECT_NEAR(f.dampingTorque.y, 2.0f * 4.0f * q * 0.6f, 1e-4f);
    EXPECT_NEAR(f.dampingTorque.z, -2.0f * 0.25f * std::pow(0.45f, 4.0f) * 2.2f, 1e-6f);
}
