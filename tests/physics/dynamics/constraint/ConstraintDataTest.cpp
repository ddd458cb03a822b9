/*
 * Checks the two-body constraint datas and their motors, mostly without a world. A table first
 * pins each kind's type, atom list size, solver results and runtime bytes. Later tests change
 * limits, frames, steering and motors through the setters or directly in the atoms, then read the
 * atoms or isValid() back. Only the motor switching test builds a world, because it needs the
 * runtime block that an instance gets there. The expected sizes hang together: the 128 runtime
 * bytes in the ragdoll's row return in that test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpBilateralSetup.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeLimitsData.h"
#include "physics/dynamics/constraint/bilateral/hkpLimitedHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPointToPlaneConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPrismaticConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpPulleyConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollLimitsData.h"
#include "physics/dynamics/constraint/bilateral/hkpRotationalConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpStiffSpringConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpWheelConstraintData.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"

using namespace dynamics_test;

namespace {

constexpr float kPi = 3.1415927f;

// Compares x, y and z only; the fourth component is ignored.
void expectVec(const hkVector4& v, float x, float y, float z, float eps = 1e-5f)
{
    EXPECT_NEAR(v.v[0], x, eps);
    EXPECT_NEAR(v.v[1], y, eps);
    EXPECT_NEAR(v.v[2], z, eps);
}

// The bytes of the stored list, the pointer-holding motor atoms grown to their native size.
constexpr int ANG_MOTOR_GROWTH = 24 - 20;
// Added to the stored length in the table below; the prismatic list comes to 192 + 8 = 200 bytes.
constexpr int LIN_MOTOR_GROWTH = 24 - 16;
constexpr int RAGDOLL_MOTOR_GROWTH = 96 - 80;

TEST(ConstraintData, EachKindReportsItsTypeListAndRuntime)
{
    struct Kind {
        const char* name;
        std::function<hkpConstraintData*()> make;
        int type;
        int listLength;
        // True for kinds that report their runtime even when the caller does not ask for it.
        bool always;
        int results;
        // Kinds with always set to false use exactly 8 bytes per result, such as 6 * 8 = 48 for
        // the wheel. The others need more: the ragdoll's 12 results fill 96 of its 128 bytes.
        int bytes;
        int schemaBytes;  // 16-byte header included
    } kinds[] = {
        {"ball and socket", [] { return new hkpBallAndSocketConstraintData; }, 0, 50, false, 3, 24, 16 + 144},
        {"hinge", [] { return new hkpHingeConstraintData; }, 1, 150, false, 5, 40, 16 + 96 + 144},
        {"limited hinge", [] { return new hkpLimitedHingeConstraintData; }, 2, 198 + ANG_MOTOR_GROWTH, true, 8, 80,
         16 + 64 + 48 + 48 + 96 + 144},
        {"hinge limits", [] { return new hkpHingeLimitsData; }, 18, 132, true, 3, 28, 16 + 48 + 96},
        {"prismatic", [] { return new hkpPrismaticConstraintData; }, 6, 192 + LIN_MOTOR_GROWTH, true, 8, 72,
         16 + 80 + 64 + 144 + 96 + 64},
        {"ragdoll", [] { return new hkpRagdollConstraintData; }, 7, 298 + RAGDOLL_MOTOR_GROWTH, true, 12, 128,
         16 + 192 + 144 + 3 * 48 + 144},
        {"ragdoll limits", [] { return new hkpRagdollLimitsData; }, 19, 172, true, 3, 28, 16 + 3 * 48},
        {"stiff spring", [] { return new hkpStiffSpringConstraintData; }, 8, 56, false, 1, 8, 16 + 48},
        {"wheel", [] { return new hkpWheelConstraintData; }, 9, 292, false, 6, 48, 16 + 64 + 64 + 48 + 48 + 96},
        {"point to plane", [] { return new hkpPointToPlaneConstraintData; }, 14, 148, false, 1, 8, 16 + 48},
        {"pulley", [] { return new hkpPulleyConstraintData; }, 15, 112, false, 1, 8, 16 + 64},
        {"rotational", [] { return new hkpRotationalConstraintData; }, 16, 116, false, 3, 24, 16 + 144},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        // The pointer deletes the object directly and goes round the reference count, which works
        // because nothing else holds a reference.
        std::unique_ptr<hkpConstraintData> d(k.make());
        EXPECT_EQ(d->getType(), k.type);
        EXPECT_EQ(d->getReferenceCount(), 1);
        EXPECT_EQ(d->m_userData, 0u);
        hkpConstraintData::ConstraintInfo info;
        d->getConstraintInfo(info);
        EXPECT_EQ(info.m_sizeOfAllAtoms, k.listLength);
        EXPECT_EQ(info.m_sizeOfSchemas, k.schemaBytes);
        EXPECT_EQ(info.m_numSolverResults, k.results);
        hkpConstraintData::RuntimeInfo want, without;
        d->getRuntimeInfo(true, want);
        d->getRuntimeInfo(false, without);
        EXPECT_EQ(want.m_numSolverResults, k.results);
        EXPECT_EQ(want.m_sizeOfExternalRuntime, k.bytes);
        EXPECT_EQ(without.m_numSolverResults, k.always ? k.results : 0);
        EXPECT_EQ(without.m_sizeOfExternalRuntime, k.always ? k.bytes : 0);
        // Defaults are simulable except where a length must be set first.
        EXPECT_EQ(d->isValid(), k.type != 8 && k.type != 15);
    }
}

TEST(ConstraintData, ValidityOfLimitsAndLengths)
{
    // Each change is applied to a default ragdoll. The cone's lower bound must be exactly -100 and
    // its maximum at least 0 and below pi. The reversed cases move one bound only and rely on the
    // default of the other: a plane minimum of 0.1 lies above the default maximum, a twist maximum
    // of -0.6 below the default minimum.
    struct Case {
        const char* what;
        std::function<void(hkpRagdollConstraintData&)> change;
        bool valid;
    } ragdolls[] = {
        {"defaults", [](hkpRagdollConstraintData&) {}, true},
        {"cone lower bound not -100", [](hkpRagdollConstraintData& r) { r.m_atoms.m_coneLimit.m_minAngle = -99.99f; }, false},
        {"cone lower bound 0", [](hkpRagdollConstraintData& r) { r.m_atoms.m_coneLimit.m_minAngle = 0.0f; }, false},
        {"cone maximum pi", [](hkpRagdollConstraintData& r) { r.m_atoms.m_coneLimit.m_maxAngle = kPi; }, false},
        {"cone maximum 0", [](hkpRagdollConstraintData& r) { r.m_atoms.m_coneLimit.m_maxAngle = 0.0f; }, true},
        {"cone maximum negative", [](hkpRagdollConstraintData& r) { r.m_atoms.m_coneLimit.m_maxAngle = -0.01f; }, false},
        {"planes reversed", [](hkpRagdollConstraintData& r) { r.setPlaneMinAngularLimit(0.1f); }, false},
        {"twist reversed", [](hkpRagdollConstraintData& r) { r.setTwistMaxAngularLimit(-0.6f); }, false},
        {"frame B not orthonormal",
         [](hkpRagdollConstraintData& r) { r.m_atoms.m_transforms.m_transformB.m_rotation.m_col0.v[0] = 1.01f; }, false},
    };
    for (const Case& c : ragdolls) {
        // New for every case, so that changes do not pile up.
        hkpRagdollConstraintData r;
        c.change(r);
        EXPECT_EQ(r.isValid(), c.valid) << c.what;
        // The limits-only kind must reach the same verdict. Everything the cases touch is copied
        // over: the three limits and the rotation of frame B.
        hkpRagdollLimitsData limits;
        limits.m_atoms.m_twistLimit = r.m_atoms.m_twistLimit;
        limits.m_atoms.m_coneLimit = r.m_atoms.m_coneLimit;
        limits.m_atoms.m_planesLimit = r.m_atoms.m_planesLimit;
        limits.m_atoms.m_rotations.m_rotationB = r.m_atoms.m_transforms.m_transformB.m_rotation;
        EXPECT_EQ(limits.isValid(), c.valid) << c.what;
    }

    hkpLimitedHingeConstraintData hinge;
    // With a null instance only the data's own flags change; there is no runtime to restart.
    hinge.setMotorActive(nullptr, true);
    EXPECT_TRUE(hinge.isValid());
    hinge.m_atoms.m_angLimit.m_isEnabled = 0;
    EXPECT_FALSE(hinge.isValid());  // a motor needs its limit's angle

    hkpPrismaticConstraintData prismatic;
    EXPECT_TRUE(prismatic.isValid());
    // By default the slider's range is practically unlimited, though its ends are finite numbers.
    EXPECT_EQ(prismatic.m_atoms.m_linLimit.m_min, -3.40282e+38f);
    EXPECT_EQ(prismatic.m_atoms.m_linLimit.m_max, 3.40282e+38f);
    prismatic.setMinLinearLimit(1.0f);
    // The setters store what they are given without ordering the bounds, so a minimum above the
    // maximum is caught only by isValid().
    prismatic.setMaxLinearLimit(0.5f);
    EXPECT_FALSE(prismatic.isValid());

    hkpWheelConstraintData wheel;
    EXPECT_TRUE(wheel.isValid());
    // Lies above the default maximum, which makes the suspension range empty.
    wheel.setSuspensionMinLimit(0.6f);
    EXPECT_FALSE(wheel.isValid());

    hkpStiffSpringConstraintData spring;
    spring.setLength(1.0f);
    EXPECT_TRUE(spring.isValid());
    hkpPulleyConstraintData pulley;
    pulley.setRopeLength(2.0f);
    EXPECT_TRUE(pulley.isValid());
    // A rope length alone is not enough; the leverage on body B must not be zero.
    pulley.m_atoms.m_pulley.m_leverageOnBodyB = 0.0f;
    EXPECT_FALSE(pulley.isValid());
}

TEST(ConstraintData, PerpendicularOfAnAxis)
{
    struct Case {
        hkVector4 v;
        float x, y, z;
    } cases[] = {
        {hkVector4(0, 0, 1), 0, 1, 0},
        {hkVector4(1, 0, 0), 0, 0, -1},
        {hkVector4(0, 1, 0), 0, 0, -1},
        {hkVector4(0, 0, 0), 0, 0, 0},
        // Larger of |x|, |y| is y (i = 1); min(|x|, |y|) = 0.5 > |z|: j = 0.
        {hkVector4(0.5f, 2.0f, 0.1f), -1, 0.25f, 0},
    };
    for (const Case& c : cases) {
        // The table holds directions of arbitrary length, scaled to unit length here. For (0.5, 2,
        // 0.1) the entry (-1, 0.25, 0) has length 1.031 and becomes (-0.970, 0.243, 0); its dot
        // product with the axis is -0.5 + 0.5 = 0.
        const hkVector4 p = hkpBilateralSetup::perpendicular(c.v);
        const float l = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
        // A zero axis has no perpendicular and must give the zero vector; the guard keeps the
        // expected value from becoming 0 / 0.
        const float s = l > 0 ? 1.0f / l : 0.0f;
        expectVec(p, c.x * s, c.y * s, c.z * s);
        EXPECT_NEAR(p.dot3(c.v), 0.0f, 1e-6f);
    }
}

TEST(ConstraintData, WorldSpaceSettersPutBothFramesOnTheSameWorldAxesAndPivot)
{
    // The bodies differ in both rotation and position, so a setter that mixed up A and B would not
    // pass.
    hkTransform ta, tb;
    ta.m_rotation.setAxisAngle(hkVector4(0, 0, 1), 0.7f);
    ta.m_translation.set(1, 2, 3);
    tb.m_rotation.setAxisAngle(hkVector4(0.70710677f, 0.70710677f, 0), -1.1f);
    tb.m_translation.set(-4, 0.5f, 2);
    const hkVector4 pivot(0.3f, -0.2f, 5.0f);
    const hkVector4 axis(0, 0.6f, 0.8f);

    // Each frame is stored in its own body's space. Taking the columns and the origin to world
    // space through that body must give the same axes for both and land on the pivot.
    auto check = [&](const hkTransform& frameA, const hkTransform& frameB) {
        for (int k = 0; k < 3; ++k) {
            hkVector4 a, b;
            a.setRotatedDir(ta.m_rotation, frameA.m_rotation.getColumn(k));
            b.setRotatedDir(tb.m_rotation, frameB.m_rotation.getColumn(k));
            expectVec(a, b.v[0], b.v[1], b.v[2]);
        }
        hkVector4 pa, pb;
        pa.setTransformedPos(ta, frameA.m_translation);
        pb.setTransformedPos(tb, frameB.m_translation);
        // Looser than the axis check because the rounding of the translations adds to that of the
        // rotations.
        expectVec(pa, pivot.v[0], pivot.v[1], pivot.v[2], 1e-4f);
        EXPECT_TRUE(frameA.m_rotation.isOrthonormal(0.001f));
    };
    hkpHingeConstraintData hinge;
    hinge.setInWorldSpace(ta, tb, pivot, axis);
    check(hinge.m_atoms.m_transforms.m_transformA, hinge.m_atoms.m_transforms.m_transformB);
    EXPECT_TRUE(hinge.isValid());
    hkVector4 worldAxle;
    // Column 0 of the frame is the axle, so it must come back as the axis passed in.
    worldAxle.setRotatedDir(ta.m_rotation, hinge.m_atoms.m_transforms.m_transformA.m_rotation.getColumn(0));
    expectVec(worldAxle, 0, 0.6f, 0.8f);

    hkpLimitedHingeConstraintData limited;
    // Length 5, so normalising gives the same (0, 0.6, 0.8) as above.
    limited.setInWorldSpace(ta, tb, pivot, hkVector4(0, 3, 4));  // normalised first
    check(limited.m_atoms.m_transforms.m_transformA, limited.m_atoms.m_transforms.m_transformB);
    hkpPrismaticConstraintData prismatic;
    prismatic.setInWorldSpace(ta, tb, pivot, hkVector4(0, 3, 4));
    check(prismatic.m_atoms.m_transforms.m_transformA, prismatic.m_atoms.m_transforms.m_transformB);
    hkpRagdollConstraintData ragdoll;
    ragdoll.setInWorldSpace(ta, tb, pivot, axis, hkVector4(1, 0, 0));
    check(ragdoll.m_atoms.m_transforms.m_transformA, ragdoll.m_atoms.m_transforms.m_transformB);
    // A tolerance of 0: the setter leaves the motor target equal to frame B, so the ragdoll starts
    // out with no turn to make.
    EXPECT_TRUE(ragdoll.getTargetFrame().isApproximatelyEqual(ragdoll.getConstraintFrameB(), 0.0f));
    hkpBallAndSocketConstraintData ball;
    ball.setInWorldSpace(ta, tb, pivot);
    // A ball and socket stores pivots but no axes. Giving each frame the inverse of its body's
    // rotation makes both come out as the world axes, so check() passes on the axes and really
    // tests the pivots.
    hkTransform fa(ta.m_rotation, ball.m_atoms.m_pivots.m_translationA);
    fa.m_rotation.setTransposeOf(ta.m_rotation);
    hkTransform fb = fa;
    fb.m_rotation.setTransposeOf(tb.m_rotation);
    fb.m_translation = ball.m_atoms.m_pivots.m_translationB;
    check(fa, fb);
}

TEST(ConstraintData, RagdollConeAndTargetSetters)
{
    hkpRagdollConstraintData r;
    // The range from -0.2 to 0.6 is turned into a symmetric cone: its half width is (0.6 + 0.2) /
    // 2 = 0.4, and its centre is moved off the twist axis by turning frame B by (-0.2 + 0.6) / 2 =
    // 0.2 rad.
    r.setAsymmetricConeAngle(-0.2f, 0.6f);
    const hkRotation& b = r.getConstraintFrameB();
    // The twist axis x turned by -0.2 rad about the plane axis y.
    expectVec(b.getColumn(0), std::cos(0.2f), 0, std::sin(0.2f));
    EXPECT_FLOAT_EQ(r.m_atoms.m_coneLimit.m_maxAngle, 0.4f);
    EXPECT_TRUE(b.isOrthonormal(1e-5f));

    hkRotation bRa;
    bRa.setAxisAngle(hkVector4(0, 1, 0), 0.3f);
    // Frame A is turned about another axis than bRa, so the two do not commute and the order of
    // the product in setTarget shows.
    r.m_atoms.m_transforms.m_transformA.m_rotation.setAxisAngle(hkVector4(1, 0, 0), 0.5f);
    r.setTarget(bRa);
    hkRotation expected;
    expected.setMul(bRa, r.m_atoms.m_transforms.m_transformA.m_rotation);
    EXPECT_TRUE(r.getTargetFrame().isApproximatelyEqual(expected, 1e-6f));

    EXPECT_EQ(r.m_atoms.m_coneLimit.m_memOffsetToAngleOffset, 56);
    // Switching stabilisation off writes 0 in place of the offset, so 0 means that there is no
    // stored angle offset to use.
    r.setConeLimitStabilization(false);
    EXPECT_EQ(r.m_atoms.m_coneLimit.m_memOffsetToAngleOffset, 0);
    hkpRagdollLimitsData limits;
    // The offset belongs to the kind of data: 16 here against 56 in the full ragdoll.
    EXPECT_EQ(limits.m_atoms.m_coneLimit.m_memOffsetToAngleOffset, 16);
}

TEST(ConstraintData, WheelSteeringTurnsTheAxleFromWhereTheSetterPutIt)
{
    hkpWheelConstraintData w;
    // One axle is given with length 2, yet the frames must come out orthonormal for isValid() to
    // pass.
    w.setInBodySpace(hkVector4(0, 0, 0), hkVector4(1, -0.5f, 2), hkVector4(1, 0, 0), hkVector4(2, 0, 0),
                     hkVector4(0, 1, 0), hkVector4(0, 1, 0));
    EXPECT_TRUE(w.isValid());
    // Copied by value, since the steering calls below overwrite the matrix it comes from.
    const hkVector4 axle = w.m_atoms.m_steeringBase.m_rotationB.getColumn(0);
    w.setSteeringAngle(0.5f);
    // Steering is measured from the base set above and does not add up: after 0.5, an angle of 0
    // brings the axle back.
    w.setSteeringAngle(0.0f);
    expectVec(w.m_atoms.m_steeringBase.m_rotationB.getColumn(0), axle.v[0], axle.v[1], axle.v[2]);
    w.setSteeringAngle(2.0f);
    const hkVector4 a2 = w.m_atoms.m_steeringBase.m_rotationB.getColumn(0);
    // Beyond a quarter turn the axle is the same as for pi minus the angle, so 2.0 and about
    // 1.1416 must agree.
    w.setSteeringAngle(kPi - 2.0f);
    expectVec(w.m_atoms.m_steeringBase.m_rotationB.getColumn(0), a2.v[0], a2.v[1], a2.v[2]);
    // Steering 0.5 about y turns the x axle towards -z; the steering column stays.
    w.setSteeringAngle(0.5f);
    expectVec(w.m_atoms.m_steeringBase.m_rotationB.getColumn(0), std::cos(0.5f), 0, -std::sin(0.5f));
    expectVec(w.m_atoms.m_steeringBase.m_rotationB.getColumn(1), 0, 1, 0);
    EXPECT_TRUE(w.m_atoms.m_steeringBase.m_rotationB.isOrthonormal(1e-5f));
}

TEST(ConstraintData, MotorsAreHeldByReferenceAndSwitchingThemOnTurnsFrictionOff)
{
    Env env;
    auto* motor = hkCreateObject<hkpPositionConstraintMotor>();
    auto* other = hkCreateObject<hkpPositionConstraintMotor>();
    {
        auto* hinge = hkCreateObject<hkpLimitedHingeConstraintData>();
        hinge->setMotor(motor);
        EXPECT_EQ(motor->getReferenceCount(), 2);
        // Replacing a motor releases the old one and takes a reference to the new one.
        hinge->setMotor(other);
        EXPECT_EQ(motor->getReferenceCount(), 1);
        EXPECT_EQ(other->getReferenceCount(), 2);
        hinge->setMotor(other);  // the same motor again keeps one reference
        EXPECT_EQ(other->getReferenceCount(), 2);

        hinge->setMotorActive(nullptr, true);
        // Motor and friction are exclusive, so each switch has to write both flags.
        EXPECT_EQ(hinge->m_atoms.m_angMotor.m_isEnabled, 1);
        EXPECT_EQ(hinge->m_atoms.m_angFriction.m_isEnabled, 0);
        hinge->setMotorActive(nullptr, false);
        EXPECT_EQ(hinge->m_atoms.m_angMotor.m_isEnabled, 0);
        EXPECT_EQ(hinge->m_atoms.m_angFriction.m_isEnabled, 1);
        hinge->removeReference();
        EXPECT_EQ(other->getReferenceCount(), 1);
    }
    {
        auto* ragdoll = hkCreateObject<hkpRagdollConstraintData>();
        ragdoll->setTwistMotor(motor);
        ragdoll->setPlaneMotor(motor);
        ragdoll->setConeMotor(other);
        // The same motor in two slots is counted twice: 1 + 2 = 3.
        EXPECT_EQ(motor->getReferenceCount(), 3);
        EXPECT_EQ(ragdoll->getPlaneMotor(), motor);
        // Assigning motors does not switch them on.
        EXPECT_FALSE(ragdoll->areMotorsActive());
        auto* prismatic = hkCreateObject<hkpPrismaticConstraintData>();
        prismatic->setMotor(other);
        // Creation, the ragdoll's cone slot and the prismatic each hold one.
        EXPECT_EQ(other->getReferenceCount(), 3);
        ragdoll->removeReference();
        prismatic->removeReference();
        EXPECT_EQ(motor->getReferenceCount(), 1);
        EXPECT_EQ(other->getReferenceCount(), 1);
    }
    motor->removeReference();
    other->removeReference();
}

TEST(ConstraintData, SwitchingAMotorInAWorldRestartsItsAndFrictionsResults)
{
    Env env;
    hkpWorld world(discreteInfo());
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpRigidBody* body = addBody(&world, shape, hkpMotion::MOTION_SPHERE_INERTIA);
    auto* data = hkCreateObject<hkpRagdollConstraintData>();
    auto* c = hkCreateObject<hkpConstraintInstance>(body, nullptr, data);
    world.addConstraint(c);
    ASSERT_NE(c->m_internal, nullptr);
    // The fill and the loop below write and read exactly this many bytes, so the size is asserted
    // first.
    ASSERT_EQ(c->m_internal->m_runtimeSize, 128);
    auto* runtime = static_cast<uint8_t*>(c->m_internal->m_runtime);
    // A pattern other than zero, so that cleared bytes can be told from untouched ones.
    std::memset(runtime, 0xAB, 128);
    data->setMotorsActive(c, true);
    for (int i = 0; i < 128; ++i) {
        // The first 48 bytes are six results of 8 bytes, those of the motors and the friction.
        // They must restart from zero, while the other results and the state behind them keep
        // their contents.
        ASSERT_EQ(runtime[i], i < 48 ? 0 : 0xAB) << i;
    }
    world.removeConstraint(c);
    c->removeReference();
    data->removeReference();
    shape->removeReference();
}

TEST(ConstraintMotor, ConstructorsAndClones)
{
    Env env;
    hkpPositionConstraintMotor position;
    EXPECT_EQ(position.m_type, hkpConstraintMotor::TYPE_POSITION);
    EXPECT_EQ(position.m_minForce, -1000000.0f);
    EXPECT_EQ(position.m_maxForce, 1000000.0f);
    // Every field gets a different value, so one that clone() skipped or mixed up would show.
    position.m_tau = 0.3f;
    position.m_damping = 0.4f;
    position.m_proportionalRecoveryVelocity = 5.0f;
    position.m_constantRecoveryVelocity = 6.0f;
    position.m_minForce = -7.0f;
    position.m_maxForce = 8.0f;
    auto* copy = static_cast<hkpPositionConstraintMotor*>(position.clone());
    EXPECT_NE(copy, &position);
    EXPECT_EQ(copy->getReferenceCount(), 1);
    EXPECT_EQ(copy->m_type, hkpConstraintMotor::TYPE_POSITION);
    EXPECT_EQ(copy->m_minForce, -7.0f);
    EXPECT_EQ(copy->m_maxForce, 8.0f);
    EXPECT_EQ(copy->m_tau, 0.3f);
    EXPECT_EQ(copy->m_damping, 0.4f);
    EXPECT_EQ(copy->m_proportionalRecoveryVelocity, 5.0f);
    EXPECT_EQ(copy->m_constantRecoveryVelocity, 6.0f);
    // Changing the source afterwards shows that the copy has values of its own.
    position.m_tau = 0.9f;
    EXPECT_EQ(copy->m_tau, 0.3f);
    copy->removeReference();

    hkpSpringDamperConstraintMotor plain;
    EXPECT_EQ(plain.m_type, hkpConstraintMotor::TYPE_SPRING_DAMPER);
    EXPECT_EQ(plain.m_minForce, -1000000.0f);
    EXPECT_EQ(plain.m_springConstant, 0.0f);
    EXPECT_EQ(plain.m_springDamping, 0.0f);
    // The third argument is one force limit used both ways, giving -50 and 50.
    hkpSpringDamperConstraintMotor spring(10.0f, 2.0f, 50.0f);
    EXPECT_EQ(spring.m_minForce, -50.0f);
    EXPECT_EQ(spring.m_maxForce, 50.0f);
    auto* springCopy = static_cast<hkpSpringDamperConstraintMotor*>(spring.clone());
    EXPECT_EQ(springCopy->m_springConstant, 10.0f);
    EXPECT_EQ(springCopy->m_springDamping, 2.0f);
    EXPECT_EQ(springCopy->m_maxForce, 50.0f);
    springCopy->removeReference();

    // Without captures the lambda converts to a plain function pointer, which the clone can simply
    // copy.
    auto func = [](const hkpCallbackConstraintMotor&, const hkpMotorInput&, hkpMotorOutput&) {};
    hkpCallbackConstraintMotor callback(hkpCallbackConstraintMotor::CALLBACK_MOTOR_TYPE_USER_1, func);
    EXPECT_EQ(callback.m_type, 4);
    EXPECT_EQ(callback.m_callbackType, 2u);
    callback.m_userData1 = 77;
    auto* callbackCopy = static_cast<hkpCallbackConstraintMotor*>(callback.clone());
    EXPECT_EQ(callbackCopy->m_callbackFunc, callback.m_callbackFunc);
    EXPECT_EQ(callbackCopy->m_callbackType, 2u);
    EXPECT_EQ(callbackCopy->m_userData1, 77u);
    callbackCopy->removeReference();

    hkpVelocityConstraintMotor velocity;
    velocity.m_velocityTarget = 2.5f;
    // Set along with the target speed, so that the flag is seen to be cloned too.
    velocity.m_useVelocityTargetFromConstraintTargets = true;
    auto* velocityCopy = static_cast<hkpVelocityConstraintMotor*>(velocity.clone());
    EXPECT_EQ(velocityCopy->m_type, hkpConstraintMotor::TYPE_VELOCITY);
    EXPECT_EQ(velocityCopy->m_velocityTarget, 2.5f);
    EXPECT_TRUE(velocityCopy->m_useVelocityTargetFromConstraintTargets);
    velocityCopy->removeReference();
}

} // namespace
