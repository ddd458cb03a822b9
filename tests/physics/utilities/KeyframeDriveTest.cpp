/*
 * Checks hkpKeyframeDrive, which gives a body the velocities that bring it to a target pose. Some
 * tests read the velocities straight after the call, others step the world and compare the pose
 * reached. KeyframeWorld supplies a world without gravity, so bodies move only by the velocities
 * they are given. Angles between orientations are compared without regard to quaternion sign.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/utilities/keyframe/hkpKeyframeDrive.h"

namespace {

using dynamics_test::Env;

struct KeyframeWorld {
    Env env;
    hkpBoxShape* shape = hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 0.25f, 1.0f, 0.0f), 0.0f);
    hkpWorld* world = nullptr;

    KeyframeWorld()
    {
        hkpWorldCinfo info = dynamics_test::discreteInfo();
        info.m_gravity.set(0, 0, 0);
        world = new hkpWorld(info);
    }
    // The world goes first, since its bodies use the shape; then the creation reference to the
    // shape is dropped. The environment is the first member and so is destroyed last.
    ~KeyframeWorld()
    {
        delete world;
        shape->removeReference();
    }
    hkpRigidBody* add(int motionType, const hkVector4& at, const hkQuaternion& q, const hkVector4& comLocal)
    {
        hkpRigidBodyCinfo info;
        info.m_shape = shape;
        info.m_motionType = int8_t(motionType);
        info.m_position = at;
        info.m_rotation = q;
        info.m_mass = 2.0f;
        info.m_centerOfMass = comLocal;
        hkpRigidBody* b = hkCreateObject<hkpRigidBody>(info);
        world->addEntity(b);
        // The world keeps its own reference, so the body lives on after this and the returned
        // pointer is good while the body stays in the world.
        b->removeReference();
        return b;
    }
};

hkQuaternion axisAngle(float x, float y, float z, float angle)
{
    hkVector4 a(x, y, z, 0.0f);
    // The quaternion is built from a unit axis, so the axis passed in may have any length but
    // zero.
    a.normalize3();
    return hkQuaternion(a, angle);
}

// The angle between two orientations, sign-blind.
float angleBetween(const hkQuaternion& a, const hkQuaternion& b)
{
    // q and -q are the same orientation, hence the absolute value.
    const float d = std::fabs(a.m_vec.dot4(b.m_vec));
    // Rounding can push the dot product of two unit quaternions just above 1, where acos gives
    // NaN.
    return d >= 1.0f ? 0.0f : 2.0f * std::acos(d);
}

TEST(KeyframeDrive, DrivingToTheOwnPoseGivesZeroVelocities)
{
    KeyframeWorld w;
    const hkQuaternion q = axisAngle(1, 2, 3, 0.7f);
    hkpRigidBody* b = w.add(hkpMotion::MOTION_KEYFRAMED, hkVector4(1, 2, 3), q, hkVector4(0.1f, 0.2f, -0.3f));
    b->setLinearVelocity(hkVector4(5, 5, 5));
    b->setAngularVelocity(hkVector4(1, 1, 1));
    // The old velocities must be replaced, not added to. The centre of mass is off the origin, so
    // mixing it up with the body position would show here as a nonzero linear velocity.
    hkpKeyframeDrive::driveTo(b->getPosition(), b->getRotation(), 60.0f, b);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(b->getLinearVelocity()(i), 0.0f, 1e-4f) << i;
        EXPECT_NEAR(b->getAngularVelocity()(i), 0.0f, 1e-4f) << i;
    }
}

TEST(KeyframeDrive, ATurnOfMoreThanHalfARevolutionIsTakenTheShortWay)
{
    KeyframeWorld w;
    hkQuaternion start;
    start.setIdentity();
    hkpRigidBody* b = w.add(hkpMotion::MOTION_KEYFRAMED, hkVector4(0, 0, 0), start, hkVector4(0, 0, 0));
    // 270 degrees about +z is 90 degrees about -z.
    hkpKeyframeDrive::driveTo(hkVector4(0, 0, 0), axisAngle(0, 0, 1, 4.712389f), 1.0f, b);
    EXPECT_NEAR(b->getAngularVelocity()(0), 0.0f, 1e-5f);
    EXPECT_NEAR(b->getAngularVelocity()(1), 0.0f, 1e-5f);
    // Going the long way would give +4.712 rad/s; the short way is a quarter turn back, -1.571.
    EXPECT_NEAR(b->getAngularVelocity()(2), -1.5707964f, 1e-4f);
}

TEST(KeyframeDrive, TargetsFromPosesAndQuaternionHelpers)
{
    hkQuaternion id;
    id.setIdentity();
    const hkQuaternion turn = axisAngle(0, 1, 0, 0.2f);
    hkpKeyframeTarget exact;
    // The last argument is the inverse of the time, so a move of (1, 2, 3) in 0.1 s gives (10, 20,
    // 30), and a turn of 0.2 rad gives 2 rad/s.
    exact.setFromPoses(hkVector4(0, 0, 0), id, hkVector4(1, 2, 3), turn, 10.0f);
    EXPECT_FLOAT_EQ(exact.m_linearVelocity(0), 10.0f);
    EXPECT_FLOAT_EQ(exact.m_linearVelocity(2), 30.0f);
    EXPECT_NEAR(exact.m_angularVelocity(1), 2.0f, 1e-4f);
    hkpKeyframeTarget fast;
    // The fast form uses the sine in place of the angle, giving about 1.9967. The tolerance of
    // 1e-4 is tight enough to tell this from the exact 2.
    fast.setFromPosesFast(hkVector4(0, 0, 0), id, hkVector4(1, 2, 3), turn, 10.0f);
    // 2·sin(0.1)·10 against the exact 2.
    EXPECT_NEAR(fast.m_angularVelocity(1), 20.0f * std::sin(0.1f), 1e-4f);

    hkQuaternion n;
    // The negative real part flips the sign to (0, 0, 2, 1). The imaginary part is then scaled
    // from length 2 to 1, and the fourth slot holds 0.5, not the real part of a unit quaternion.
    hkpKeyframeDrive::setNormalizedShortest(n, hkQuaternion(0, 0, -2, -1));
    EXPECT_FLOAT_EQ(n(2), 1.0f);
    EXPECT_FLOAT_EQ(n(3), 0.5f);
    // With no imaginary part there is no axis to scale, and the fourth slot must come out as 0
    // instead of a division by zero.
    hkpKeyframeDrive::setNormalizedShortest(n, hkQuaternion(0, 0, 0, 1));
    EXPECT_FLOAT_EQ(n(3), 0.0f);
    hkVector4 w;
    hkpKeyframeDrive::angularVelocityFromRotation(hkQuaternion(1e-8f, 0, 0, 1), 60.0f, w);
    // An exact comparison: a rotation this small counts as none, so the result is zero and not a
    // tiny velocity.
    EXPECT_EQ(w(0), 0.0f);
}

TEST(KeyframeDrive, SoftDriveGainsLimitsAndJumps)
{
    KeyframeWorld w;
    hkQuaternion id;
    id.setIdentity();
    hkpRigidBody* b = w.add(hkpMotion::MOTION_DYNAMIC, hkVector4(0, 0, 0), id, hkVector4(0, 0, 0));
    hkpKeyframeGains gains;
    EXPECT_EQ(gains.m_maxAllowedDistance, hkMath::bitsFloat(0x7F7FFFEEu));
    EXPECT_EQ(gains.m_linearPositionFactor(3), 1.0f);

    hkpKeyframeTarget t;
    t.m_position.set(0.1f, 0, 0);
    t.m_orientation = id;
    t.m_linearVelocity.setZero4();
    t.m_angularVelocity.setZero4();
    // The default gains close the gap gently: 0.1 away gives a velocity of 0.1, where covering it
    // in one step of 1/60 s would need 6.
    hkpKeyframeDrive::driveSoftly(t, gains, 1.0f / 60.0f, 0.0f, b);
    EXPECT_FLOAT_EQ(b->getLinearVelocity()(0), 0.1f);
    EXPECT_FLOAT_EQ(b->getAngularVelocity()(0), 0.0f);

    hkpKeyframeGains stuck;
    stuck.m_maxLinearAcceleration = 0.0f;
    // With no linear acceleration allowed the velocity can't change, so the 0.1 from the previous
    // drive remains.
    hkpKeyframeDrive::driveSoftly(t, stuck, 1.0f / 60.0f, 0.0f, b);
    EXPECT_FLOAT_EQ(b->getLinearVelocity()(0), 0.1f);

    hkpKeyframeGains nearOnly;
    nearOnly.m_maxAllowedDistance = 1.0f;
    hkpKeyframeTarget far = t;
    far.m_position.set(5, 0, 0);
    far.m_linearVelocity.set(3, 0, 0);
    far.m_angularVelocity.set(0, 0, 2);
    far.m_orientation = axisAngle(0, 0, 1, 0.5f);
    // The target is 5 away and only 1 is allowed, so the body is put on the target pose at once,
    // without a step, and takes over the target's velocities.
    hkpKeyframeDrive::driveSoftly(far, nearOnly, 1.0f / 60.0f, 0.0f, b);
    EXPECT_FLOAT_EQ(b->getPosition()(0), 5.0f);
    EXPECT_NEAR(angleBetween(b->getRotation(), far.m_orientation), 0.0f, 1e-4f);
    // Target and body velocities agree, the body is on the target: the gains add nothing.
    EXPECT_NEAR(b->getLinearVelocity()(0), 3.0f, 1e-5f);
    EXPECT_NEAR(b->getAngularVelocity()(2), 2.0f, 1e-5f);
}

// Stepping a keyframed body driven along a smooth random path: after every step it sits on the
// pose it was driven to, to float precision, with its centre of mass off its origin.
TEST(KeyframeDrive, DriveToKeepsAKeyframedBodyOnASmoothRandomPath)
{
    for (int motion : {int(hkpMotion::MOTION_KEYFRAMED), int(hkpMotion::MOTION_DYNAMIC)}) {
        KeyframeWorld w;
        // Seeded inside the loop, so both motion types follow the same path.
        std::mt19937 rng(151);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        float coef[6][3];
        for (auto& row : coef) {
            for (float& c : row) {
                c = u(rng);
            }
        }
        const auto poseAt = [&](float t, hkVector4& p, hkQuaternion& q) {
            p.set(3.0f * std::sin(coef[0][0] * t + coef[0][1]) + coef[0][2] * t,
                  2.0f * std::cos(coef[1][0] * t) + coef[1][1], coef[2][0] * t * t * 0.1f + coef[2][1], 0.0f);
            // The coefficients lie in [-1, 1], so z is at least 0.5 and the axis can't shrink to
            // zero before it is normalised.
            hkVector4 axis(coef[3][0], coef[3][1] + 0.3f * std::sin(t), coef[3][2] + 1.5f, 0.0f);
            axis.normalize3();
            q = hkQuaternion(axis, coef[4][0] * 3.0f * t + coef[4][1]);
        };
        hkVector4 p0;
        hkQuaternion q0;
        poseAt(0.0f, p0, q0);
        // The body starts on the path at time 0, so the first drive covers a single step's
        // movement and not a jump.
        hkpRigidBody* b = w.add(motion, p0, q0, hkVector4(0.3f, -0.2f, 0.4f));
        const float dt = 1.0f / 60.0f;
        for (int step = 1; step <= 240; ++step) {
            hkVector4 p;
            hkQuaternion q;
            poseAt(float(step) * dt, p, q);
            // Driving anew before each step, with the inverse step time, aims at arriving exactly
            // when the step ends. Errors then don't pile up over the 240 steps.
            hkpKeyframeDrive::driveTo(p, q, 1.0f / dt, b);
            ASSERT_EQ(w.world->stepDeltaTime(dt), HK_STEP_RESULT_SUCCESS);
            for (int i = 0; i < 3; ++i) {
                ASSERT_NEAR(b->getPosition()(i), p(i), 2e-3f) << "motion " << motion << " step " << step << " axis " << i;
            }
            ASSERT_LT(angleBetween(b->getRotation(), q), 2e-3f) << "motion " << motion << " step " << step;
        }
    }
}

} // namespace

// driveToFromCurrentTime: stepped in whole steps the world's time is the end of the last step,
// and the body reaches the key (position and orientation) in the time given; between two steps
// (a frame marker half-way through a physics step) the drive starts from the pose interpolated at
// the world's current time, not from the end of the step.
TEST(KeyframeDrive, DriveFromTheCurrentTimeReachesTheKeyInTheGivenTime)
{
    KeyframeWorld w;
    hkpRigidBody* b = w.add(hkpMotion::MOTION_KEYFRAMED, hkVector4(0, 0, 0), hkQuaternion(0, 0, 0, 1),
                            hkVector4(0, 0, 0));
    const hkVector4 key(1.5f, -0.5f, 0.25f);
    const hkQuaternion turn = axisAngle(0, 0, 1, 0.6f);
    w.world->stepDeltaTime(dynamics_test::kDt);
    const float seconds = 0.5f;
    // The inverse of 0.5 s is 2. The velocity is set once and must carry the body for the 30 steps
    // that follow.
    hkpKeyframeDrive::driveToFromCurrentTime(key, turn, 1.0f / seconds, b);
    for (int i = 0; i < 30; ++i) {
        w.world->stepDeltaTime(dynamics_test::kDt);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(b->getPosition()(i), key(i), 1e-4f) << i;
    }
    EXPECT_LT(angleBetween(b->getRotation(), turn), 1e-3f);

    // Half-way through a physics step of 1/30 s, moving at 3 m/s along x: the current pose is
    // x = 0.05 + the x reached so far, the end of the step 0.05 further on.
    b->setLinearVelocity(hkVector4(3, 0, 0));
    b->setAngularVelocity(hkVector4(0, 0, 0));
    // The marker sits at half of the 1/30 s step. After advanceTime the current time stops there,
    // while the physics time is already at the end of the step; the assertion below confirms it.
    w.world->setFrameTimeMarker(1.0f / 60.0f);
    w.world->integrate(1.0f / 30.0f);
    w.world->collide();
    w.world->advanceTime();
    ASSERT_LT(w.world->getCurrentTime(), w.world->getCurrentPsiTime());
    const hkSweptTransform& st = b->getMotion()->getMotionState()->m_sweptTransform;
    // Start and end are copied out as numbers before driving. The centre of mass is at the body
    // origin, so these x values are also body positions.
    const float end = st.m_centerOfMass1(0);
    const float start = st.m_centerOfMass0(0);
    ASSERT_NEAR(end - start, 0.1f, 1e-5f);
    const hkVector4 next(end + 1.0f, 0, 0);
    hkpKeyframeDrive::driveToFromCurrentTime(next, b->getRotation(), 2.0f, b);
    // The interpolated pose is 0.05 short of the end, so the distance is 1.05 and the velocity
    // 2.1.
    EXPECT_NEAR(b->getLinearVelocity()(0), (next(0) - 0.5f * (start + end)) * 2.0f, 1e-3f);
    hkpKeyframeDrive::driveTo(next, b->getRotation(), 2.0f, b);
    // The plain drive starts from the end of the step: distance 1, velocity 2. The gap of 0.1
    // between the two results is what the current-time form accounts for.
    EXPECT_NEAR(b->getLinearVelocity()(0), 2.0f, 1e-3f);
}
