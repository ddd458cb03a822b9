/*
 * Steps rigid bodies through integrateSingleObjects, integrateTransforms and transformStep and
 * checks the swept transform, the velocities and the inactivity counters they leave behind. The
 * first group of tests works on one body from a Bench and compares with values worked out by hand.
 * The second group compares bit for bit: once against scalar reference functions that repeat the
 * step one float operation at a time, and once between a batch of bodies and the same bodies
 * stepped singly. A test owns the bodies it creates and releases them before the shape they share.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "physics/dynamics/common/hkUFloat8.h"
#include "physics/dynamics/motion/hkRigidMotionUtil.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;
using namespace hkRigidMotionUtil;

namespace {

// Fills start time, end time, step length and its inverse. Both times are computed from the index,
// not summed up, so step 59 carries no accumulated rounding. Starting at 33 keeps a written start
// time distinct from the zero a body has before its first step.
hkpStepTimes stepAt(int i)
{
    return {33.0f + float(i) * kDt, 33.0f + float(i + 1) * kDt, kDt, 1.0f / kDt};
}

// Member order matters: env is constructed before the shape and destroyed after it, while the
// destructor body drops the shape reference first.
struct Bench {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpSolverInfo si;
    Bench()
    {
        hkpWorldCinfo info;
        // The solver settings are those of a default world description, so the tests run with
        // default limits and thresholds.
        si.setFromCinfo(info);
    }
    ~Bench() { shape->removeReference(); }
    // The caller owns the returned body and releases it with removeReference while the Bench is
    // still alive. With no arguments the body is undamped, which the exact sums in the tests need.
    hkpRigidBody* body(float linearDamping = 0.0f, float angularDamping = 0.0f)
    {
        hkpRigidBodyCinfo info;
        info.m_shape = shape;
        info.m_linearDamping = linearDamping;
        info.m_angularDamping = angularDamping;
        return hkCreateObject<hkpRigidBody>(info);
    }
};

TEST(MotionIntegration, FreeFallFollowsTheSemiImplicitSum)
{
    Bench b;
    hkpRigidBody* body = b.body();
    hkpEntity* e = body;
    // The integrator takes gravity as the velocity change of one step, acceleration times dt, not
    // as an acceleration.
    const hkVector4 gPerStep(0, -9.8f * kDt, 0, 0);
    const float y0 = body->getMotion()->m_motionState.m_sweptTransform.m_centerOfMass1.v[1];
    for (int i = 0; i < 60; ++i) {
        integrateSingleObjects(b.si, stepAt(i), gPerStep, &e, 1);
    }
    // Velocity first, then position: y drops by g dt^2 (1 + 2 + ... + 60).
    const float expected = 9.8f * kDt * kDt * (60.0f * 61.0f / 2.0f);
    const hkSweptTransform& sw = body->getMotion()->m_motionState.m_sweptTransform;
    // With dt = 1/60 the drop is 9.8 / 3600 * 1830, about 4.982. Moving the position before the
    // velocity would sum 0 to 59 instead and give about 4.818, far outside the tolerance, so this
    // line pins the order of the two updates.
    EXPECT_NEAR(y0 - sw.m_centerOfMass1.v[1], expected, 1e-3f);
    EXPECT_NEAR(body->getLinearVelocity().v[1], -9.8f, 1e-3f);
    // The w components of the two centres of mass are not padding: the first holds the start time
    // of the last step, the second the inverse step length. The inverse is the same for all steps,
    // so stepAt(0) serves for the comparison below.
    EXPECT_EQ(sw.m_centerOfMass0.v[3], stepAt(59).m_startTime);
    EXPECT_EQ(sw.m_centerOfMass1.v[3], stepAt(0).m_invDeltaTime);
    EXPECT_NEAR(body->getTransform().m_translation.v[1], sw.m_centerOfMass1.v[1], 1e-6f);
    body->removeReference();
}

TEST(MotionIntegration, DampingScalesVelocitiesEachStepAndLimitsClampThem)
{
    Bench b;
    hkpRigidBody* body = b.body(3.0f, 120.0f); // angular damping beyond 1/dt stops the spin at once
    hkpEntity* e = body;
    body->getMotion()->setLinearVelocity(hkVector4(2, 0, 0));
    body->getMotion()->setAngularVelocity(hkVector4(0, 1, 0));
    integrateSingleObjects(b.si, stepAt(0), hkVector4(0, 0, 0), &e, 1);
    // The factor for one step is 1 - 3/60 = 0.95, which takes the speed from 2 to 1.9.
    EXPECT_FLOAT_EQ(body->getLinearVelocity().v[0], 2.0f * (1.0f - kDt * 3.0f));
    // Here the same formula gives 1 - 120/60 = -1, which would reverse the spin. The exact zero
    // shows that the factor is held at zero from below.
    EXPECT_EQ(body->getAngularVelocity().v[1], 0.0f);
    // A speed above the 8-bit limit (200 by default, stored as its table value) is scaled to it.
    body->getMotion()->setLinearVelocity(hkVector4(1000, 0, 0));
    // Damping is switched off so that the speed limit alone decides the result of this step.
    body->getMotion()->m_motionState.m_linearDamping = 0.0f;
    integrateSingleObjects(b.si, stepAt(1), hkVector4(0, 0, 0), &e, 1);
    const float limit = hkUFloat8::decode(body->getMotion()->m_motionState.m_maxLinearVelocity);
    EXPECT_NEAR(body->getLinearVelocity().v[0], limit, limit * 1e-6f);
    body->removeReference();
}

// At 1000 rad/s a step of 1/60 s would turn the body by about 16.7 rad, more than two full turns,
// which two end rotations cannot express. The cap keeps the turn below half a turn, so the way
// from one rotation to the other stays unambiguous.
TEST(MotionIntegration, AFastSpinTurnsAtMostNineTenthsOfPiPerStep)
{
    Bench b;
    hkpRigidBody* body = b.body();
    hkpEntity* e = body;
    body->getMotion()->setAngularVelocity(hkVector4(0, 0, 1000.0f));
    integrateSingleObjects(b.si, stepAt(0), hkVector4(0, 0, 0), &e, 1);
    const hkMotionState& ms = body->getMotion()->m_motionState;
    const float pi = 3.14159265f;
    // The w component of m_deltaAngle holds the size of the turn, here 0.9 pi or about 2.827 rad.
    EXPECT_NEAR(ms.m_deltaAngle.v[3], 0.9f * pi, 1e-5f);
    // The turn between the two rotations of the sweep (the cubic fit is good to a few 1e-3).
    hkQuaternion rel;
    rel.setMulInverse(ms.m_sweptTransform.m_rotation1, ms.m_sweptTransform.m_rotation0);
    EXPECT_NEAR(rel.getAngle(), 0.9f * pi, 5e-3f);
    // The stored spin is scaled down to what was integrated.
    EXPECT_NEAR(body->getAngularVelocity().v[2], 0.9f * pi / kDt, 0.01f);
    body->removeReference();
}

TEST(MotionIntegration, AComponentOfAMillionMakesThePairInvalid)
{
    struct Case {
        hkVector4 lin, ang;
        bool valid;
    } cases[] = {
        {hkVector4(999999.9f, 0, 0), hkVector4(0, 0, 0), true},
        {hkVector4(1000000.0f, 0, 0), hkVector4(0, 0, 0), false},
        {hkVector4(0, 0, 0), hkVector4(0, -1000000.0f, 0), false},
        {hkVector4(0, std::nanf(""), 0), hkVector4(0, 0, 0), false},
        {hkVector4(0, 0, 0, 5e9f), hkVector4(0, 0, 0, std::nanf("")), true}, // w is not looked at
    };
    // The case is taken by value because checkAndFixVelocities overwrites both vectors when it
    // rejects them. One bad component is enough to replace the pair: in the second case only the
    // linear velocity is out of range, yet the angular x becomes 1 too.
    for (Case c : cases) {
        EXPECT_EQ(checkAndFixVelocities(c.lin, c.ang), c.valid);
        if (!c.valid) {
            EXPECT_EQ(c.lin.v[0], 1.0f);
            EXPECT_EQ(c.lin.v[1], 0.0f);
            EXPECT_EQ(c.ang.v[0], 1.0f);
            EXPECT_EQ(c.ang.v[3], 0.0f);
        }
    }
}

TEST(MotionIntegration, StillBodiesCountUpToSixtyFourAndStayThere)
{
    Bench b;
    hkpRigidBody* body = b.body();
    hkpEntity* e = body;
    hkpMotion* m = body->getMotion();
    // Sets the step counter to a known value, so the number of steps needed below does not depend
    // on where a new body happens to start.
    m->m_deactivationIntegrateCounter = 0;
    int result = 0;
    // 1280 steps are more than the counters need to reach 64, so the checks also show that they
    // stop there. The index wraps at 1000 to keep the times small; the clock jumping back to 33
    // does not disturb the counting.
    for (int i = 0; i < 16 * 80; ++i) {
        result = integrateSingleObjects(b.si, stepAt(i % 1000), hkVector4(0, 0, 0), &e, 1);
    }
    EXPECT_EQ(m->getNumInactiveFrames(0) & 0x7F, 64);
    EXPECT_EQ(m->getNumInactiveFrames(1) & 0x7F, 64);
    // Each value packs two 7-bit counts, one in bits 0 to 6 and one in bits 7 to 13. With 64 in
    // both, the packed number is 64 + 64 * 128 = 8256.
    EXPECT_EQ((m->getNumInactiveFrames(1) >> 7) & 0x7F, 64);
    EXPECT_EQ(result, 64);
    EXPECT_TRUE(canIslandSleep(&e, 1));
    // Moving resets the slot that samples next and records the speed seen.
    m->setLinearVelocity(hkVector4(3, 0, 0));
    for (int i = 0; i < 16; ++i) {
        integrateSingleObjects(b.si, stepAt(i), hkVector4(0, 0, 0), &e, 1);
    }
    EXPECT_EQ(m->getNumInactiveFrames(0) & 0x7F, 0);
    EXPECT_EQ(m->getNumInactiveFrames(1) & 0x7F, 0);
    EXPECT_EQ(m->m_deactivationRefPosition[1].v[3], 0.0f); // reset by the sample that moved it
    body->removeReference();
}

TEST(MotionIntegration, DampedBodiesWithoutGravityComeToRestAndMaySleep)
{
    Bench b;
    hkpRigidBody* body = b.body(2.0f, 2.0f);
    hkpEntity* e = body;
    body->getMotion()->m_deactivationIntegrateCounter = 0;
    body->getMotion()->setLinearVelocity(hkVector4(1, 0, 0));
    body->getMotion()->setAngularVelocity(hkVector4(0, 2, 0));
    EXPECT_FALSE(canIslandSleep(&e, 1));
    int result = 0;
    int steps = 0;
    // The step bound turns a body that never rests into a failure instead of an endless loop. With
    // damping 2 a step keeps 1 - 2/60 of the speed, so 200 steps leave about a thousandth of it.
    while (result <= 5 && steps < 2000) {
        result = integrateSingleObjects(b.si, stepAt(steps % 1000), hkVector4(0, 0, 0), &e, 1);
        ++steps;
    }
    EXPECT_GT(result, 5);
    EXPECT_LT(steps, 2000);
    EXPECT_TRUE(canIslandSleep(&e, 1));
    body->removeReference();
}

TEST(MotionIntegration, NeverDeactivatingMotionsKeepTheirCounters)
{
    Bench b;
    hkpRigidBody* body = b.body();
    body->setDeactivatorType(hkpRigidBodyDeactivator::DEACTIVATOR_NEVER);
    // An arbitrary pattern that counting or resetting would alter.
    body->getMotion()->m_deactivationNumInactiveFrames[0] = 0x1234;
    hkpEntity* e = body;
    for (int i = 0; i < 40; ++i) {
        integrateSingleObjects(b.si, stepAt(i), hkVector4(0, 0, 0), &e, 1);
    }
    // For this deactivator type the counter stays at 255 over all 40 steps instead of advancing,
    // and so no sample touches the pattern.
    EXPECT_EQ(body->getMotion()->m_deactivationIntegrateCounter, 255);
    EXPECT_EQ(body->getMotion()->m_deactivationNumInactiveFrames[0], 0x1234);
    body->removeReference();
}

TEST(MotionIntegration, FixedBodiesAreSkippedButTheirTimesAdvanceWithTheTransformsOnly)
{
    Bench b;
    hkpRigidBody* fixed = makeBody(b.shape, hkpMotion::MOTION_FIXED);
    hkpEntity* e = fixed;
    const hkSweptTransform& sw = fixed->getMotion()->m_motionState.m_sweptTransform;
    // The largest int is the neutral answer for a minimum: a fixed body in a batch cannot lower
    // the fewest inactive frames of the others. The call leaves the times alone, as the next line
    // shows.
    EXPECT_EQ(integrateSingleObjects(b.si, stepAt(3), hkVector4(0, -1, 0), &e, 1), 0x7FFFFFFF);
    EXPECT_EQ(sw.m_centerOfMass0.v[3], 0.0f);
    // integrateTransforms does write the times of a fixed body, and sw is a reference into the
    // motion, so it shows the change directly.
    integrateTransforms(stepAt(3), &e, 1);
    EXPECT_EQ(sw.m_centerOfMass0.v[3], stepAt(3).m_startTime);
    EXPECT_EQ(sw.m_centerOfMass1.v[3], stepAt(0).m_invDeltaTime);
    fixed->removeReference();
}

TEST(MotionIntegration, QuaternionLengthIsTakenInDoublePrecision)
{
    hkQuaternion q(3e-20f, 4e-20f, 0, 0); // the single-precision square would underflow
    q.normalize();
    EXPECT_FLOAT_EQ(q.m_vec.v[0], 0.6f);
    EXPECT_FLOAT_EQ(q.m_vec.v[1], 0.8f);
    // A zero quaternion has no direction to keep. It must come back as zero, not as the NaN that
    // dividing by its length would give.
    hkQuaternion z(0, 0, 0, 0);
    z.normalize();
    EXPECT_EQ(z.m_vec.v[3], 0.0f);
}

} // namespace

namespace {

// The step and the box kinds' force operations written out one float operation at a time: the
// packed code must give these bits.
hkVector4 refProduct(const hkVector4& a, const hkVector4& b)
{
    // Vector part first and w last. The grouping of the sums is part of the reference: float
    // addition is not associative, so a regrouped but mathematically equal formula can differ in
    // the last bit.
    const float ax = a.v[0], ay = a.v[1], az = a.v[2], aw = a.v[3];
    const float bx = b.v[0], by = b.v[1], bz = b.v[2], bw = b.v[3];
    return hkVector4(aw * bx + bw * ax + (ay * bz - az * by), aw * by + bw * ay + (az * bx - ax * bz),
                     aw * bz + bw * az + (ax * by - ay * bx), aw * bw - (ax * bx + ay * by + az * bz));
}

hkVector4 refNormalized(const hkVector4& q)
{
    double len2 = 0.0;
    for (int k = 0; k < 4; ++k)
        len2 += double(q.v[k]) * double(q.v[k]);
    if (len2 == 0.0)
        return q;
    // Multiplying by one inverse rounds differently from dividing four times, so the reference has
    // to keep this form.
    const double inv = 1.0 / std::sqrt(len2);
    hkVector4 out;
    for (int k = 0; k < 4; ++k)
        out.v[k] = float(double(q.v[k]) * inv);
    return out;
}

void refRotation(const hkVector4& q, hkMatrix3& r)
{
    // Expects a unit quaternion and fills columns. For a quarter turn about z, z and w squared are
    // both 0.5, so the first column becomes (0, 1, 0): x is carried to y.
    const float x = q.v[0], y = q.v[1], z = q.v[2], w = q.v[3];
    r.m_col0 = hkVector4(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f);
    r.m_col1 = hkVector4(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f);
    r.m_col2 = hkVector4(2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f);
}

hkVector4 refRotate(const hkMatrix3& r, const hkVector4& d)
{
    hkVector4 out;
    for (int i = 0; i < 3; ++i)
        out.v[i] = r.m_col0.v[i] * d.v[0] + r.m_col1.v[i] * d.v[1] + r.m_col2.v[i] * d.v[2];
    out.v[3] = 0.0f;
    return out;
}

hkVector4 refRotateInverse(const hkMatrix3& r, const hkVector4& d)
{
    // The inverse of a rotation is its transpose, so each component is the dot product of d with
    // one column.
    return hkVector4(r.m_col0.v[0] * d.v[0] + r.m_col0.v[1] * d.v[1] + r.m_col0.v[2] * d.v[2],
                     r.m_col1.v[0] * d.v[0] + r.m_col1.v[1] * d.v[1] + r.m_col1.v[2] * d.v[2],
                     r.m_col2.v[0] * d.v[0] + r.m_col2.v[1] * d.v[1] + r.m_col2.v[2] * d.v[2], 0.0f);
}

// Repeats the step in scalar form. L and A are references and are scaled down when a limit acts;
// the caller passes the motion's own velocities, so the limited values stay stored.
void refTransformStep(hkpMotion& motion, const hkpStepTimes& st, hkVector4& L, hkVector4& A)
{
    hkMotionState& ms = motion.m_motionState;
    hkSweptTransform& sw = ms.m_sweptTransform;
    const float dt = st.m_deltaTime;
    // The old end becomes the new start, and this must come before the end is moved. The copied w
    // is the inverse step of the previous call and is replaced by the start time at once.
    sw.m_centerOfMass0 = sw.m_centerOfMass1;
    sw.m_centerOfMass0.v[3] = st.m_startTime;
    const float m = hkUFloat8::decode(ms.m_maxLinearVelocity);
    const float l2 = L.v[0] * L.v[0] + L.v[1] * L.v[1] + L.v[2] * L.v[2];
    if (l2 > m * m) {
        const float s = m / std::sqrt(l2);
        for (float& c : L.v)
            c = s * c;
    }
    for (int i = 0; i < 4; ++i)
        sw.m_centerOfMass1.v[i] += dt * L.v[i];
    // Comes after the loop above because that loop also adds to w.
    sw.m_centerOfMass1.v[3] = st.m_invDeltaTime;
    const float h = dt * 0.5f;
    hkVector4 q(A.v[0] * h, A.v[1] * h, A.v[2] * h, 0.0f);
    // The factor is 4 / pi^2 and q is half the turn, so the square root of x is the turn as a
    // fraction of pi. The cap of 0.9 below is therefore 0.9 pi.
    float x = (q.v[0] * q.v[0] + q.v[1] * q.v[1] + q.v[2] * q.v[2]) * 0.40528472f;
    float u = hkUFloat8::decode(ms.m_maxAngularVelocity) * dt;
    if (u > 0.9f)
        u = 0.9f;
    // Compares squares, so an unlimited spin needs no square root. At 1000 rad/s and 1/60 s the
    // root of x is about 5.305, so s is 0.9 / 5.305, about 0.17. Velocity and turn take the same
    // factor and stay consistent.
    if (u * u < x) {
        const float s = u / std::sqrt(x);
        for (int i = 0; i < 4; ++i) {
            A.v[i] = s * A.v[i];
            q.v[i] = s * q.v[i];
        }
        x = u * u;
    }
    sw.m_rotation0 = sw.m_rotation1;
    // A cubic in x that approximates h * cot(h) for the half angle h. With the vector part of
    // length h, normalising yields nearly sin(h) and cos(h) without a trigonometric call. For x =
    // 0 it gives exactly 1, the identity.
    const float w = 1.0f - 0.822948f * x - 0.130529f * x * x - 0.044408f * x * x * x;
    sw.m_rotation1.m_vec = refNormalized(refProduct(hkVector4(q.v[0], q.v[1], q.v[2], w), sw.m_rotation0.m_vec));
    ms.m_deltaAngle.set(2.0f * q.v[0], 2.0f * q.v[1], 2.0f * q.v[2], 3.14159265358979f * std::sqrt(x));
    refRotation(sw.m_rotation1.m_vec, ms.m_transform.m_rotation);
    // Uses the rotation just written. The body origin is the new centre of mass minus the rotated
    // local offset, so the rotation must be updated first.
    const hkVector4 off = refRotate(ms.m_transform.m_rotation, sw.m_centerOfMassLocal);
    ms.m_transform.m_translation.set(sw.m_centerOfMass1.v[0] - off.v[0], sw.m_centerOfMass1.v[1] - off.v[1],
                                     sw.m_centerOfMass1.v[2] - off.v[2], sw.m_centerOfMass1.v[3]);
}

void refAngularImpulse(hkpMotion& m, const hkVector4& impulse)
{
    // The inverse inertia is a diagonal in body space, so the impulse is turned into that frame,
    // scaled per axis and turned back. The w of m_inertiaAndMassInv is the inverse mass and takes
    // no part here.
    hkVector4 local = refRotateInverse(m.m_motionState.m_transform.m_rotation, impulse);
    for (int i = 0; i < 3; ++i)
        local.v[i] *= m.m_inertiaAndMassInv.v[i];
    const hkVector4 world = refRotate(m.m_motionState.m_transform.m_rotation, local);
    for (int i = 0; i < 3; ++i)
        m.m_angularVelocity.v[i] += world.v[i];
}

// Stricter than comparing floats: 0 and -0 count as different, and a NaN matches one with the same
// bits.
bool sameBytes(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

} // namespace

TEST(MotionIntegration, StepAndBoxForcesGiveTheComponentFormulasBits)
{
    Env env;
    hkpBoxShape* shape = hkCreateObject<hkpBoxShape>(hkVector4(0.9f, 0.6f, 2.2f), 0.05f);
    uint32_t seed = 777u;
    // A fixed seed gives the same bodies in each run. The upper 24 bits fit a float exactly and
    // map to the range from -1 up to, but not including, 1.
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    const hkpStepTimes st{12.0f, 12.0f + 1.0f / 60.0f, 1.0f / 60.0f, 60.0f};
    for (int i = 0; i < 300; ++i) {
        hkpRigidBodyCinfo info;
        info.m_shape = shape;
        info.m_motionType = hkpMotion::MOTION_BOX_INERTIA;
        info.m_mass = 1400.0f;
        info.m_inertiaTensor.setDiagonal(900.0f + 500.0f * next(), 1500.0f, 400.0f + 300.0f * next());
        info.m_centerOfMass = hkVector4(0.1f * next(), 0.2f * next(), 0.3f * next());
        info.m_position = hkVector4(100.0f * next(), 2.0f * next(), 1000.0f * next());
        hkVector4 axis(next(), next(), next());
        axis.normalize3();
        info.m_rotation = hkQuaternion(axis, 3.0f * next());
        // every third body fast enough (or spinning fast enough) for the step's limits to act
        const float speed = i % 3 == 0 ? 4000.0f : 40.0f;
        info.m_linearVelocity = hkVector4(speed * next(), speed * next(), speed * next());
        info.m_angularVelocity = hkVector4(speed * next(), 0.5f * speed * next(), 3.0f * next());
        // Both bodies are built from one info, so they start equal whatever order the compiler
        // evaluates the next() calls in.
        hkpRigidBody* real = hkCreateObject<hkpRigidBody>(info);
        hkpRigidBody* ref = hkCreateObject<hkpRigidBody>(info);
        hkpMotion& a = *real->getMotion();
        hkpMotion& b = *ref->getMotion();

        const hkVector4 force(5000.0f * next(), 20000.0f * next(), 3000.0f * next(), 0.0f);
        const hkVector4 torque(800.0f * next(), 900.0f * next(), 700.0f * next(), 0.0f);
        const hkVector4 point(a.m_motionState.m_sweptTransform.m_centerOfMass1.v[0] + next(),
                              a.m_motionState.m_sweptTransform.m_centerOfMass1.v[1] + next(),
                              a.m_motionState.m_sweptTransform.m_centerOfMass1.v[2] + 2.0f * next(), 0.0f);
        // a goes through the real functions; the scalar code below applies the same three
        // operations to b in the same order, since rounding depends on it.
        a.applyForce(st.m_deltaTime, force);
        a.applyTorque(st.m_deltaTime, torque);
        a.applyForceAtPoint(st.m_deltaTime, force, point);
        for (int k = 0; k < 4; ++k)
            b.m_linearVelocity.v[k] += b.m_inertiaAndMassInv.v[3] * (st.m_deltaTime * force.v[k]);
        hkVector4 t;
        for (int k = 0; k < 4; ++k)
            t.v[k] = st.m_deltaTime * torque.v[k];
        refAngularImpulse(b, t);
        hkVector4 j;
        for (int k = 0; k < 4; ++k)
            j.v[k] = st.m_deltaTime * force.v[k];
        for (int k = 0; k < 4; ++k)
            b.m_linearVelocity.v[k] += b.m_inertiaAndMassInv.v[3] * j.v[k];
        hkVector4 r;
        for (int k = 0; k < 4; ++k)
            r.v[k] = point.v[k] - b.m_motionState.m_sweptTransform.m_centerOfMass1.v[k];
        // Lever arm cross impulse, with the arm taken from the centre of mass, not from the body
        // origin.
        refAngularImpulse(b, hkVector4(r.v[1] * j.v[2] - r.v[2] * j.v[1], r.v[2] * j.v[0] - r.v[0] * j.v[2],
                                       r.v[0] * j.v[1] - r.v[1] * j.v[0], 0.0f));
        // Stops the test here, because the step below would start from unequal velocities and
        // report differences of its own.
        ASSERT_TRUE(sameBytes(&a.m_linearVelocity, &b.m_linearVelocity, 16)) << "linear velocity " << i;
        ASSERT_TRUE(sameBytes(&a.m_angularVelocity, &b.m_angularVelocity, 16)) << "angular velocity " << i;

        transformStep(a, st, a.m_linearVelocity, a.m_angularVelocity);
        refTransformStep(b, st, b.m_linearVelocity, b.m_angularVelocity);
        // The comparison covers the motion state up to m_objectRadius; that member and what
        // follows it are left out.
        EXPECT_TRUE(sameBytes(&a.m_motionState, &b.m_motionState, offsetof(hkMotionState, m_objectRadius)))
            << "motion state " << i;
        EXPECT_TRUE(sameBytes(&a.m_linearVelocity, &b.m_linearVelocity, 16)) << "limited linear velocity " << i;
        EXPECT_TRUE(sameBytes(&a.m_angularVelocity, &b.m_angularVelocity, 16)) << "limited angular velocity " << i;

        real->removeReference();
        ref->removeReference();
    }
    shape->removeReference();
}

TEST(MotionIntegration, ABatchOfBodiesStepsAsEachBodyAlone)
{
    // More bodies than one group holds, of every motion kind, fast and slow: stepping them
    // together must leave each as stepping it alone does, and answer the fewest inactive frames.
    Env env;
    hkpBoxShape* shape = hkCreateObject<hkpBoxShape>(hkVector4(0.9f, 0.6f, 2.2f), 0.05f);
    hkpSolverInfo si;
    hkpWorldCinfo worldInfo;
    si.setFromCinfo(worldInfo);
    const int kinds[] = {hkpMotion::MOTION_BOX_INERTIA, hkpMotion::MOTION_FIXED, hkpMotion::MOTION_THIN_BOX_INERTIA,
                         hkpMotion::MOTION_SPHERE_INERTIA, hkpMotion::MOTION_KEYFRAMED,
                         hkpMotion::MOTION_STABILIZED_BOX_INERTIA, hkpMotion::MOTION_CHARACTER,
                         hkpMotion::MOTION_STABILIZED_SPHERE_INERTIA, hkpMotion::MOTION_DYNAMIC};
    uint32_t seed = 99u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    // Two full rounds of the nine kinds and three more. Speed goes by i % 4, so the fast bodies
    // fall on different kinds: box, keyframed, dynamic, sphere, stabilized sphere and thin box.
    constexpr int kBodies = 21;
    std::vector<hkpEntity*> together, alone;
    for (int i = 0; i < kBodies; ++i) {
        hkpRigidBodyCinfo info;
        info.m_shape = shape;
        info.m_motionType = int8_t(kinds[i % 9]);
        info.m_mass = kinds[i % 9] == hkpMotion::MOTION_FIXED ? 0.0f : 900.0f;
        info.m_inertiaTensor.setDiagonal(500.0f, 900.0f + 100.0f * next(), 200.0f);
        info.m_centerOfMass = hkVector4(0.1f * next(), 0.1f * next(), 0.3f * next());
        info.m_position = hkVector4(100.0f * next(), 5.0f * next(), 100.0f * next());
        hkVector4 axis(next(), next(), next());
        axis.normalize3();
        info.m_rotation = hkQuaternion(axis, 3.0f * next());
        const float speed = i % 4 == 0 ? 3000.0f : 20.0f;
        info.m_linearVelocity = hkVector4(speed * next(), speed * next(), speed * next());
        info.m_angularVelocity = hkVector4(speed * next(), 2.0f * next(), 3.0f * next());
        info.m_linearDamping = i % 3 == 0 ? 0.2f : 0.0f;
        together.push_back(hkCreateObject<hkpRigidBody>(info));
        alone.push_back(hkCreateObject<hkpRigidBody>(info));
    }
    const hkVector4 g(0, -9.81f / 60.0f, 0, 0);
    for (int step = 0; step < 12; ++step) {
        const int fewest = integrateSingleObjects(si, stepAt(step), g, together.data(), kBodies);
        // Starts from the value a fixed body answers, so the minimum is decided by the bodies that
        // count.
        int expected = 0x7FFFFFFF;
        for (hkpEntity* e : alone)
            expected = std::min(expected, integrateSingleObjects(si, stepAt(step), g, &e, 1));
        EXPECT_EQ(fewest, expected) << "step " << step;
        for (int i = 0; i < kBodies; ++i) {
            const hkpMotion& a = *together[i]->getMotion();
            const hkpMotion& b = *alone[i]->getMotion();
            EXPECT_TRUE(sameBytes(&a.m_motionState, &b.m_motionState, offsetof(hkMotionState, m_objectRadius)))
                << "body " << i << " step " << step;
            EXPECT_TRUE(sameBytes(&a.m_linearVelocity, &b.m_linearVelocity, 16)) << "body " << i;
            EXPECT_TRUE(sameBytes(&a.m_angularVelocity, &b.m_angularVelocity, 16)) << "body " << i;
            // Compared as whole packed values, so both counts in each slot have to agree.
            EXPECT_EQ(a.m_deactivationNumInactiveFrames[0], b.m_deactivationNumInactiveFrames[0]) << "body " << i;
            EXPECT_EQ(a.m_deactivationNumInactiveFrames[1], b.m_deactivationNumInactiveFrames[1]) << "body " << i;
        }
    }
    for (int i = 0; i < kBodies; ++i) {
        together[i]->removeReference();
        alone[i]->removeReference();
    }
    shape->removeReference();
}
