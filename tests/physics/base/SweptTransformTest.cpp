/*
 * Checks how a motion state is interpolated, stepped back, warped, keyframed and placed, and how
 * display colours are packed. A swept transform holds a centre of mass and a rotation for the
 * start and the end of a step, with the start time and the inverse duration in the fourth lanes of
 * the two centres. Most tests change a state through hkSweptTransformUtil and then look at both
 * ends, the time lanes and the delta angle, which have to stay in step with one another.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "physics/base/math/hkMotionState.h"
#include "physics/base/system/hkColor.h"

namespace {

// Normalises the axis first, so callers can pass any non-zero direction, such as (1, 2, 3).
hkQuaternion rotationAbout(float x, float y, float z, float angle)
{
    hkVector4 axis(x, y, z);
    axis.normalize3();
    return hkQuaternion(axis, angle);
}

void expectRotationNear(const hkRotation& a, const hkRotation& b, float eps)
{
    EXPECT_TRUE(a.isApproximatelyEqual(b, eps));
}

// A step from time 2 to 2.25 that moves the centre 10 along x and turns by 1 radian about z. Only
// the swept part and the delta angle are set to match; m_transform still holds the pose given to
// initMotionState.
hkMotionState movingState()
{
    hkMotionState ms;
    ms.initMotionState(hkVector4(1, 2, 3), rotationAbout(0, 0, 1, 0.2f));
    ms.m_sweptTransform.m_centerOfMassLocal.set(0.5f, 0, 0);
    ms.m_sweptTransform.m_centerOfMass0.set(0, 0, 0, 2.0f); // t0 = 2
    ms.m_sweptTransform.m_centerOfMass1.set(10, 0, 0, 4.0f); // k = 4 (0.25 s)
    ms.m_sweptTransform.m_rotation0 = rotationAbout(0, 0, 1, 0.0f);
    ms.m_sweptTransform.m_rotation1 = rotationAbout(0, 0, 1, 1.0f);
    // The first three lanes are axis times angle and the fourth is the size of the angle.
    ms.m_deltaAngle.set(0, 0, 1, 1);
    return ms;
}

} // namespace

TEST(SweptTransform, InitSetsBothEnds)
{
    hkMotionState ms;
    const hkQuaternion q = rotationAbout(1, 1, 0, 0.4f);
    ms.initMotionState(hkVector4(1, 2, 3, 7), q);
    const hkSweptTransform& s = ms.m_sweptTransform;
    // The 7 in the position's fourth lane must not end up here, where it would be read as the
    // start time.
    EXPECT_EQ(s.m_centerOfMass0.v[3], 0.0f);
    EXPECT_EQ(s.m_centerOfMass1.v[0], 1.0f);
    EXPECT_EQ(s.m_rotation1.m_vec.v[0], q.m_vec.v[0]);
    EXPECT_EQ(ms.m_transform.m_translation.v[3], 7.0f); // four lanes of the position
    EXPECT_EQ(ms.m_objectRadius, 1.0f);
    EXPECT_EQ(ms.m_deltaAngle.lengthSquared4(), 0.0f);
}

TEST(SweptTransform, EqualRotationsBlendExactly)
{
    hkSweptTransform s;
    const hkQuaternion q = rotationAbout(1, 2, 3, 0.9f);
    s.initSweptTransform(hkVector4(0, 0, 0), q);
    hkRotation expected;
    expected.set(q);
    for (float f : {0.0f, 0.3f, 0.5f, 0.8f, 1.0f}) {
        hkTransform t;
        s.approxTransformAtFraction(f, t);
        expectRotationNear(t.m_rotation, expected, 1e-6f);
    }
}

TEST(SweptTransform, BlendEndsAndMiddle)
{
    hkMotionState ms = movingState();
    const hkSweptTransform& s = ms.m_sweptTransform;
    hkQuaternion q;
    s.getBlendedRotation(0.0f, q);
    EXPECT_TRUE(q.m_vec.equals4(s.m_rotation0.m_vec, 1e-6f));
    s.getBlendedRotation(1.0f, q);
    EXPECT_TRUE(q.m_vec.equals4(s.m_rotation1.m_vec, 1e-6f));
    s.getBlendedRotation(0.5f, q);
    // The expected middle is the normalised sum of the two end quaternions.
    hkVector4 m;
    m.setAdd4(s.m_rotation0.m_vec, s.m_rotation1.m_vec);
    m.normalize4();
    EXPECT_TRUE(q.m_vec.equals4(m, 1e-6f));

    // time 2.125 is halfway: the centre is halfway and the local offset is rotated away
    hkTransform t;
    // The fraction is (2.125 - 2) * 4 = 0.5, which puts the centre at x = 5. The translation is
    // the centre minus the rotated local offset.
    s.approxTransformAt(2.125f, t);
    hkRotation r;
    r.set(q);
    hkVector4 off;
    off.setRotatedDir(r, s.m_centerOfMassLocal);
    EXPECT_NEAR(t.m_translation.v[0], 5.0f - off.v[0], 1e-5f);
    EXPECT_NEAR(t.m_translation.v[1], -off.v[1], 1e-5f);
    hkTransform t2;
    s.approxTransformAtTime(2.0f, 0.125f, t2);
    // The tolerance is zero: giving the time as base plus offset must lead to the same result as
    // giving the sum.
    EXPECT_TRUE(t2.isApproximatelyEqual(t, 0.0f));
    hkTransform lerp;
    s.lerpTransformAt(2.125f, lerp);
    EXPECT_TRUE(lerp.isApproximatelyEqual(t, 1e-6f));
}

TEST(SweptTransform, BackStepAtStartKeepsMinimalFraction)
{
    hkMotionState ms = movingState();
    // Stepping back to the start gives fraction 0, and the inverse duration is divided by the
    // fraction. It is therefore held at a minimum of eps, so 4 / eps stays finite and the end
    // centre is 10 * eps.
    hkSweptTransformUtil::backStepMotionState(2.0f, ms); // time = t0
    const float eps = 1.1920929e-7f;
    EXPECT_FLOAT_EQ(ms.m_sweptTransform.m_centerOfMass1.v[3], 4.0f / eps);
    EXPECT_TRUE(std::isfinite(ms.m_sweptTransform.m_centerOfMass1.v[3]));
    EXPECT_NEAR(ms.m_sweptTransform.m_centerOfMass1.v[0], 10.0f * eps, 1e-9f);
    EXPECT_FLOAT_EQ(ms.m_deltaAngle.v[3], eps);

    hkMotionState half = movingState();
    // At fraction 0.5 the end centre moves to 5, the inverse duration doubles from 4 to 8 and the
    // angle halves. The translation's fourth lane has to receive the new inverse duration too.
    hkSweptTransformUtil::backStepMotionState(2.125f, half);
    EXPECT_FLOAT_EQ(half.m_sweptTransform.m_centerOfMass1.v[0], 5.0f);
    EXPECT_FLOAT_EQ(half.m_sweptTransform.m_centerOfMass1.v[3], 8.0f);
    EXPECT_FLOAT_EQ(half.m_transform.m_translation.v[3], 8.0f);
    EXPECT_FLOAT_EQ(half.m_deltaAngle.v[3], 0.5f);
}

TEST(SweptTransform, WarpBeforeStartCollapsesAtStart)
{
    hkMotionState ms = movingState();
    // Time 1 lies before the start at 2, so the state is not extrapolated: both ends take the
    // start pose, the base time stays 2 and the inverse duration becomes 0.
    hkSweptTransformUtil::warpToTime(1.0f, ms);
    const hkSweptTransform& s = ms.m_sweptTransform;
    EXPECT_EQ(s.getBaseTime(), 2.0f);
    EXPECT_EQ(s.getInvDeltaTime(), 0.0f);
    EXPECT_EQ(s.m_centerOfMass0.v[0], 0.0f);
    EXPECT_EQ(s.m_centerOfMass1.v[0], 0.0f);
    EXPECT_TRUE(s.m_rotation0.m_vec.equals4(rotationAbout(0, 0, 1, 0).m_vec, 1e-6f));

    hkMotionState w = movingState();
    // 2.25 is the end of the step, so the start takes over the end pose.
    hkSweptTransformUtil::warpToTime(2.25f, w);
    EXPECT_EQ(w.m_sweptTransform.getBaseTime(), 2.25f);
    EXPECT_FLOAT_EQ(w.m_sweptTransform.m_centerOfMass0.v[0], 10.0f);
    EXPECT_TRUE(w.m_sweptTransform.m_rotation0.m_vec.equals4(rotationAbout(0, 0, 1, 1.0f).m_vec, 1e-6f));
}

TEST(SweptTransform, KeyframeWithUnchangedRotationHasNoDeltaAngle)
{
    hkMotionState ms;
    const hkQuaternion q = rotationAbout(0, 1, 0, 0.6f);
    ms.initMotionState(hkVector4(0, 0, 0), q);
    // Start time, end time, duration and inverse duration, which have to agree with one another.
    const hkStepInfo step{1.0f, 1.5f, 0.5f, 2.0f};
    hkSweptTransformUtil::keyframeMotionState(step, hkVector4(3, 0, 0), q, ms);
    // Compared exactly: an unchanged rotation must not leave a small spin from rounding.
    EXPECT_EQ(ms.m_deltaAngle.v[0], 0.0f);
    EXPECT_EQ(ms.m_deltaAngle.v[1], 0.0f);
    EXPECT_EQ(ms.m_deltaAngle.v[3], 0.0f);
    EXPECT_EQ(ms.m_sweptTransform.getBaseTime(), 1.0f);
    EXPECT_EQ(ms.m_sweptTransform.getInvDeltaTime(), 2.0f);
    EXPECT_EQ(ms.m_transform.m_translation.v[0], 3.0f);
    EXPECT_EQ(ms.m_transform.m_translation.v[3], 2.0f);

    // a turn of 0.5 about -y gives deltaAngle = axis x angle
    hkSweptTransformUtil::keyframeMotionState(step, hkVector4(3, 0, 0), rotationAbout(0, 1, 0, 0.1f), ms);
    // Turning from 0.6 to 0.1 about y is -0.5; the sign shows in the axis lane, while the fourth
    // lane holds the positive size.
    EXPECT_NEAR(ms.m_deltaAngle.v[1], -0.5f, 1e-5f);
    EXPECT_NEAR(ms.m_deltaAngle.v[3], 0.5f, 1e-5f);
}

TEST(SweptTransform, SetPositionAndRotationHasNoDuration)
{
    hkMotionState ms = movingState();
    const hkQuaternion q = rotationAbout(1, 0, 0, 0.5f);
    hkSweptTransformUtil::setPositionAndRotation(hkVector4(1, 1, 1), q, ms);
    const hkSweptTransform& s = ms.m_sweptTransform;
    EXPECT_EQ(s.getInvDeltaTime(), 0.0f);
    // The start time survives the placement; only the duration is dropped.
    EXPECT_EQ(s.getBaseTime(), 2.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.m_centerOfMass0.v[i], s.m_centerOfMass1.v[i]);
    }
    EXPECT_FLOAT_EQ(s.m_centerOfMass0.v[0], 1.5f); // local offset along x is unchanged by a turn about x
    EXPECT_EQ(ms.m_deltaAngle.lengthSquared4(), 0.0f);

    hkTransform t(rotationAbout(0, 0, 1, 0.3f), hkVector4(4, 5, 6));
    hkSweptTransformUtil::setTransform(t, ms);
    EXPECT_TRUE(ms.m_transform.isApproximatelyEqual(t, 0.0f));
    hkTransform at;
    ms.m_sweptTransform.approxTransformAtFraction(0.0f, at);
    // The translation is rebuilt from the centre and the local offset, so it matches only to
    // within rounding.
    EXPECT_TRUE(at.isApproximatelyEqual(t, 1e-5f));

    hkSweptTransformUtil::setPosition(hkVector4(0, 0, 0), ms);
    EXPECT_EQ(ms.m_transform.m_translation.v[0], 0.0f);
    hkSweptTransformUtil::setRotation(rotationAbout(0, 0, 1, 0.0f), ms);
    // With the position at the origin and no rotation, the centre is just the local offset, 0.5
    // along x.
    EXPECT_FLOAT_EQ(ms.m_sweptTransform.m_centerOfMass1.v[0], 0.5f);
}

TEST(SweptTransform, CentreOfMassLocalMovesBothCentres)
{
    hkMotionState ms = movingState();
    ms.m_transform.m_rotation.set(rotationAbout(0, 0, 1, 1.5707964f)); // quarter turn: x -> y
    hkSweptTransformUtil::setCentreOfMassLocal(hkVector4(1.5f, 0, 0), ms);
    // The local centre moves by 1.5 - 0.5 = 1 along x, which the quarter turn in m_transform maps
    // to y. Both ends shift by that same amount, and the time lane must not be touched.
    EXPECT_NEAR(ms.m_sweptTransform.m_centerOfMass0.v[1], 1.0f, 1e-6f);
    EXPECT_NEAR(ms.m_sweptTransform.m_centerOfMass1.v[1], 1.0f, 1e-6f);
    EXPECT_EQ(ms.m_sweptTransform.m_centerOfMass1.v[3], 4.0f);
    hkSweptTransformUtil::setTimeInformation(5.0f, 0.5f, ms);
    EXPECT_EQ(ms.m_sweptTransform.getBaseTime(), 5.0f);
    EXPECT_EQ(ms.m_sweptTransform.getInvDeltaTime(), 0.5f);
}

TEST(DisplayColor, PacksArgb)
{
    // Arguments come as red, green, blue, alpha, but alpha goes into the top byte.
    EXPECT_EQ(packDisplayColor(0x11, 0x22, 0x33, 0x44), 0x44112233u);
    EXPECT_EQ(packDisplayColor(255, 0, 0, 255), 0xFFFF0000u);
}
