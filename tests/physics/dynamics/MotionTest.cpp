/*
 * Builds motions through hkpMotion::createMotion in stack storage and checks the state each kind
 * keeps and how it answers setters and impulses. The later tests cover the one-byte velocity code
 * of UFloat8Encode, first against its table and then against a plain linear search. Each motion
 * test constructs into a Slot, reads the motion's fields directly and ends with an explicit
 * destructor call. The tests share no motion, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "physics/dynamics/common/hkUFloat8.h"
#include "physics/dynamics/motion/hkpMotion.h"
#include "physics/dynamics/DynamicsTestSupport.h"

namespace {

// Raw storage that a motion is constructed into. It has no destructor that knows about the motion,
// so a test must call ~hkpMotion() itself, and the returned pointer is valid only while the Slot
// is in scope.
struct Slot {
    alignas(16) unsigned char bytes[sizeof(hkpMaxSizeMotion)];
};

hkMatrix3 diag(float a, float b, float c)
{
    hkMatrix3 m;
    m.setDiagonal(a, b, c);
    return m;
}

// Gives each motion the same pose, (1, 2, 3) with no rotation, and a zero centre offset, so that
// later checks can name exact coordinates.
hkpMotion* build(Slot& s, int type, const hkMatrix3& inertia, float mass = 2.0f)
{
    return hkpMotion::createMotion(type, hkVector4(1, 2, 3), hkQuaternion(0, 0, 0, 1), mass, inertia,
                                   hkVector4(0, 0, 0), 200.0f, 200.0f, s.bytes);
}

// MOTION_DYNAMIC is a request that the factory resolves into a concrete kind. The limit is strict:
// a ratio of 0.8 still gives a box and 0.81 gives a sphere. The 0.5, 1, 1 row has its smallest
// value first, so a comparison that looked only at the last axis would fail.
TEST(Motion, DynamicTypePicksSphereOnlyWhenSmallestInertiaExceedsFourFifthsOfLargest)
{
    struct Case {
        float i0, i1, i2;
        int type;
    } cases[] = {
        {1, 1, 1, hkpMotion::MOTION_SPHERE_INERTIA},
        {1, 1, 0.8f, hkpMotion::MOTION_BOX_INERTIA},
        {1, 1, 0.81f, hkpMotion::MOTION_SPHERE_INERTIA},
        {0.5f, 1, 1, hkpMotion::MOTION_BOX_INERTIA},
        {2, 4, 3, hkpMotion::MOTION_BOX_INERTIA},
    };
    for (const Case& c : cases) {
        Slot s;
        hkpMotion* m = build(s, hkpMotion::MOTION_DYNAMIC, diag(c.i0, c.i1, c.i2));
        EXPECT_EQ(m->getType(), c.type) << c.i0 << " " << c.i1 << " " << c.i2;
        m->~hkpMotion();
    }
}

TEST(Motion, FactoryStoresInertiaCentreAndMassInThatOrder)
{
    Slot s;
    hkpMotion* m = hkpMotion::createMotion(hkpMotion::MOTION_BOX_INERTIA, hkVector4(1, 2, 3), hkQuaternion(0, 0, 0, 1),
                                           4.0f, diag(2, 4, 8), hkVector4(0.5f, 0, 0), 10.0f, 20.0f, s.bytes);
    // Inverses are stored, not the values passed in: inertia 2, 4, 8 becomes 0.5, 0.25, 0.125, and
    // mass 4 becomes 0.25.
    EXPECT_FLOAT_EQ(m->m_inertiaAndMassInv.v[0], 0.5f);
    EXPECT_FLOAT_EQ(m->m_inertiaAndMassInv.v[1], 0.25f);
    EXPECT_FLOAT_EQ(m->m_inertiaAndMassInv.v[2], 0.125f);
    EXPECT_FLOAT_EQ(m->getMassInv(), 0.25f);
    // The centre of mass moved both swept centres by the offset.
    EXPECT_FLOAT_EQ(m->m_motionState.m_sweptTransform.m_centerOfMass0.v[0], 1.5f);
    EXPECT_FLOAT_EQ(m->m_motionState.m_sweptTransform.m_centerOfMass1.v[0], 1.5f);
    // The limits are kept as table codes, so the comparison is between codes and not floats.
    EXPECT_EQ(m->m_motionState.m_maxLinearVelocity, UFloat8Encode(10.0f));
    EXPECT_EQ(m->m_motionState.m_maxAngularVelocity, UFloat8Encode(20.0f));
    EXPECT_EQ(m->m_deactivationIntegrateCounter, 255);
    m->~hkpMotion();
}

// The mass, inertia and limit of 200 handed over by build() are all dropped for this kind: the
// inverses are zero and both limits take the top code, 255. Zero inverses mean that no impulse can
// change the velocity, and setMass must not bring a finite mass back.
TEST(Motion, KeyframedMotionHasInfiniteMassTopVelocityCodesAndIgnoresPushes)
{
    Slot s;
    hkpMotion* m = build(s, hkpMotion::MOTION_KEYFRAMED, diag(1, 1, 1));
    EXPECT_EQ(m->getType(), hkpMotion::MOTION_KEYFRAMED);
    EXPECT_EQ(m->m_motionState.m_maxLinearVelocity, 255);
    EXPECT_EQ(m->m_motionState.m_maxAngularVelocity, 255);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m->m_inertiaAndMassInv.v[i], 0.0f);
    }
    m->setMass(3.0f);
    m->applyLinearImpulse(hkVector4(1, 1, 1));
    m->applyPointImpulse(hkVector4(1, 0, 0), hkVector4(0, 1, 0));
    m->applyForce(1.0f, hkVector4(5, 0, 0));
    EXPECT_EQ(m->getMassInv(), 0.0f);
    EXPECT_EQ(m->getLinearVelocity().v[0], 0.0f);
    EXPECT_EQ(m->getAngularVelocity().v[2], 0.0f);
    // Keyframed bodies are still moved by setting their velocity.
    m->setLinearVelocity(hkVector4(1, 0, 0));
    EXPECT_EQ(m->getLinearVelocity().v[0], 1.0f);
    m->~hkpMotion();
}

TEST(Motion, FixedMotionIgnoresVelocitiesAndCopiesWithZeroVelocities)
{
    Slot s, t;
    hkpMotion* m = build(s, hkpMotion::MOTION_FIXED, diag(1, 1, 1));
    EXPECT_EQ(m->getType(), hkpMotion::MOTION_FIXED);
    m->setLinearVelocity(hkVector4(1, 2, 3));
    EXPECT_EQ(m->getLinearVelocity().v[1], 0.0f);
    hkpMotion* other = build(t, hkpMotion::MOTION_SPHERE_INERTIA, diag(1, 1, 1));
    other->setLinearVelocity(hkVector4(7, 7, 7));
    other->setAngularVelocity(hkVector4(7, 7, 7));
    // The result is written into the argument, which is why other was given velocities of 7
    // beforehand: zeros afterwards prove they were overwritten. The static_cast is not checked at
    // run time and relies on the factory having built the fixed class for MOTION_FIXED.
    static_cast<hkpFixedRigidMotion*>(m)->getPositionAndVelocities(other);
    EXPECT_EQ(other->getLinearVelocity().v[0], 0.0f);
    EXPECT_EQ(other->getAngularVelocity().v[0], 0.0f);
    EXPECT_EQ(other->getPosition().v[2], 3.0f);
    other->~hkpMotion();
    m->~hkpMotion();
}

// Three different inertias collapse to the largest one: 2, 4, 3 gives 1/4 on each axis. The
// inverse setter must agree, so it takes the smallest inverse, again 0.25. A zero inertia is
// stored as inverse 0 and not as a division by zero.
TEST(Motion, SphereInertiaKeepsOneValue)
{
    Slot s;
    hkpMotion* m = build(s, hkpMotion::MOTION_SPHERE_INERTIA, diag(1, 1, 1));
    m->setInertiaLocal(diag(2, 4, 3));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(m->m_inertiaAndMassInv.v[i], 0.25f);
    }
    m->setInertiaInvLocal(diag(0.5f, 0.25f, 0.3f));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(m->m_inertiaAndMassInv.v[i], 0.25f);
    }
    m->setInertiaLocal(diag(0, 0, 0));
    EXPECT_EQ(m->m_inertiaAndMassInv.v[0], 0.0f);
    m->~hkpMotion();
}

// Zero stands for infinite mass in both directions: setMass(0) stores inverse 0, and getMass turns
// that back into 0 instead of dividing by it.
TEST(Motion, BoxSetMassZeroMeansInfiniteMassNotInfinity)
{
    Slot s;
    hkpMotion* m = build(s, hkpMotion::MOTION_BOX_INERTIA, diag(1, 2, 3));
    m->setMass(0.0f);
    EXPECT_EQ(m->getMassInv(), 0.0f);
    EXPECT_EQ(m->getMass(), 0.0f);
    m->applyLinearImpulse(hkVector4(1, 0, 0));
    EXPECT_EQ(m->getLinearVelocity().v[0], 0.0f);
    m->~hkpMotion();
}

TEST(Motion, TeleportLeavesABodyAtRestAtTheNewPlace)
{
    Slot s;
    hkpMotion* m = build(s, hkpMotion::MOTION_BOX_INERTIA, diag(1, 1, 1));
    m->setCenterOfMassInLocal(hkVector4(0, 1, 0));
    // Gives the sweep a running time step first, so that the zero inverse step after setPosition
    // shows the sweep was collapsed. The base time of 5 has to survive.
    hkSweptTransformUtil::setTimeInformation(5.0f, 60.0f, m->m_motionState);
    m->setPosition(hkVector4(10, 0, 0));
    const hkSweptTransform& st = m->m_motionState.m_sweptTransform;
    EXPECT_EQ(st.getInvDeltaTime(), 0.0f);
    EXPECT_EQ(st.getBaseTime(), 5.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(st.m_centerOfMass0.v[i], st.m_centerOfMass1.v[i]);
    }
    // The centre is the new position plus the local offset: (10, 0, 0) + (0, 1, 0) = (10, 1, 0).
    EXPECT_FLOAT_EQ(st.m_centerOfMass1.v[0], 10.0f);
    EXPECT_FLOAT_EQ(st.m_centerOfMass1.v[1], 1.0f);
    m->~hkpMotion();
}

TEST(Motion, BoxAngularImpulseRotatesIntoTheBodyFrame)
{
    Slot s;
    hkQuaternion q(hkVector4(0, 0, 1), 3.14159265f / 2);
    hkpMotion* m = hkpMotion::createMotion(hkpMotion::MOTION_BOX_INERTIA, hkVector4(0, 0, 0), q, 1.0f, diag(1, 2, 4),
                                           hkVector4(0, 0, 0), 200, 200, s.bytes);
    // World x is body y after a quarter turn about z: the impulse meets the inertia 2.
    m->applyAngularImpulse(hkVector4(1, 0, 0, 9));
    EXPECT_NEAR(m->getAngularVelocity().v[0], 0.5f, 1e-5f);
    EXPECT_NEAR(m->getAngularVelocity().v[1], 0.0f, 1e-5f);
    EXPECT_EQ(m->getAngularVelocity().v[3], 0.0f);
    m->~hkpMotion();
}

// Each 16-bit value holds a two-bit flag above a 14-bit frame count, and stamping may change only
// the flag. In the first call ~1 & 3 is 2, giving 0x9234, and ~2 & 3 is 1, giving 0x4FFF.
TEST(Motion, DeactivationStampsTakeComplementsForNeverDeactivate)
{
    Slot s;
    hkpMotion* m = build(s, hkpMotion::MOTION_SPHERE_INERTIA, diag(1, 1, 1));
    m->m_deactivationNumInactiveFrames[0] = 0x1234;
    m->m_deactivationNumInactiveFrames[1] = 0x0FFF;
    m->setDeactivationStamps(1, 2, 6); // counter 255: 6 & 3 < 3 and 6 < 255, both complements
    EXPECT_EQ(m->m_deactivationNumInactiveFrames[0], uint16_t(0x1234 | (uint16_t(uint8_t(~1) & 3) << 14)));
    EXPECT_EQ(m->m_deactivationNumInactiveFrames[1], uint16_t(0x0FFF | (uint16_t(uint8_t(~2) & 3) << 14)));
    m->m_deactivationIntegrateCounter = 3;
    m->setDeactivationStamps(2, 1, 7); // (7 & 3) >= 3 and 7 >= 3: the flags themselves
    EXPECT_EQ(m->m_deactivationNumInactiveFrames[0] >> 14, 2);
    EXPECT_EQ(m->m_deactivationNumInactiveFrames[1] >> 14, 1);
    EXPECT_EQ(m->m_deactivationNumInactiveFrames[0] & 0x3FFF, 0x1234);
    m->~hkpMotion();
}

TEST(UFloat8, TableMatchesItsPublishedEntries)
{
    const float* t = hkUFloat8::getEncodeTable();
    for (int k = 0; k < 8; ++k) {
        EXPECT_FLOAT_EQ(t[k], float(k) / 100.0f);
    }
    EXPECT_FLOAT_EQ(t[8], 0.075f);
    EXPECT_EQ(t[255], 1000002.0f);
    struct Known {
        int index;
        float value;
    } known[] = {{9, 0.08f}, {16, 0.127f}, {64, 3.087f}, {128, 216.8f}, {200, 25896.0f}};
    for (const Known& k : known) {
        EXPECT_NEAR(t[k.index], k.value, k.value * 0.005f) << k.index;
    }
    // Strict growth is what makes the encoding unique: with two equal entries the later code could
    // never be produced.
    for (int k = 1; k < 256; ++k) {
        EXPECT_LT(t[k - 1], t[k]);
    }
}

TEST(UFloat8, EncodeFindsTheFirstEntryNotBelowTheValue)
{
    const float* t = hkUFloat8::getEncodeTable();
    EXPECT_EQ(UFloat8Encode(0.0f), 0);
    EXPECT_EQ(UFloat8Encode(-5.0f), 0);
    EXPECT_EQ(UFloat8Encode(1000000.0f), 255);
    EXPECT_EQ(UFloat8Encode(3.0e9f), 255);
    EXPECT_EQ(UFloat8Encode(std::nanf("")), 0);
    // Encoding rounds up. An exact entry gives its own index, and a value between two entries
    // gives the upper one: 0.015 lies between 0.01 and 0.02 and becomes code 2.
    for (int k = 1; k < 256; ++k) {
        EXPECT_EQ(UFloat8Encode(t[k]), k);
        const float between = 0.5f * (t[k - 1] + t[k]);
        EXPECT_EQ(UFloat8Encode(between), k);
    }
}

// The first entry not below value, by a plain walk over the table.
int FirstEntryNotBelow(const float* t, float value)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, also returns 0
    // along with zero and the negatives.
    if (!(value > 0.0f)) {
        return 0;
    }
    for (int k = 0; k < 256; ++k) {
        if (!(t[k] < value)) {
            return k;
        }
    }
    // Reached when the value is above the last entry, infinity included, so large values saturate.
    return 255;
}

float FloatOfBits(uint32_t bits)
{
    float f;
    // Copying the bytes avoids the undefined behaviour of reading an integer through a float
    // pointer.
    std::memcpy(&f, &bits, 4);
    return f;
}

TEST(UFloat8, EncodeAgreesWithAWalkOverTheTableAroundEveryEntryAndAcrossAllFloats)
{
    const float* t = hkUFloat8::getEncodeTable();
    std::vector<uint32_t> probes;
    // One ulp either side of each entry, where a search that starts late or stops early errs.
    for (int k = 0; k < 256; ++k) {
        uint32_t bits;
        std::memcpy(&bits, &t[k], 4);
        for (int d = -2; d <= 2; ++d) {
            // Neighbouring bit patterns of a positive float are neighbouring values. For entry 0,
            // whose bits are 0, the negative offsets wrap round to NaN patterns, which must encode
            // to 0.
            probes.push_back(bits + uint32_t(d));
        }
    }
    // Every power of two and its sixteenth steps, and their neighbours.
    for (uint32_t b = 0; b < (1u << 12); ++b) {
        // The shift leaves four mantissa bits and the eight exponent bits, with the sign clear.
        // For example, b = 0x7F0 is 1.0 and 0x7F1 is 1.0625.
        probes.push_back(b << 19);
        probes.push_back((b << 19) - 1u);
        probes.push_back((b << 19) + 1u);
    }
    // A sweep across all bit patterns, negatives, infinities and NaNs included.
    for (uint64_t bits = 0; bits < (1ull << 32); bits += 7919) {
        probes.push_back(uint32_t(bits));
    }
    // Infinity, minus infinity and minus zero are added by hand, since a stride can step over
    // single patterns.
    probes.push_back(0x7F800000u);
    probes.push_back(0xFF800000u);
    probes.push_back(0x80000000u);
    for (uint32_t bits : probes) {
        const float value = FloatOfBits(bits);
        // ASSERT stops at the first mismatch instead of reporting up to hundreds of thousands. The
        // bits are printed in hex because close neighbours can look the same in decimal.
        ASSERT_EQ(UFloat8Encode(value), FirstEntryNotBelow(t, value)) << std::hex << bits << " " << value;
    }
}

} // namespace
