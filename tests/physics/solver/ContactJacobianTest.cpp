#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/dynamics/common/hkUFloat8.h"
#include "physics/dynamics/constraint/atom/hkpConstraintAtom.h"
#include "physics/solver/SolverTestSupport.h"
#include "physics/solver/hkpJacobianBuilder.h"

using namespace solver_test;

namespace {

// A contact list laid out as the contact constraint keeps it: atom, reserved points, properties.
struct ContactList {
    std::vector<hkVector4> words;
    explicit ContactList(int points, int reserved = 4) : words(size_t(3 + 2 * reserved + (20 * reserved + 15) / 16 + 1))
    {
        atom()->m_type = hkpConstraintAtom::TYPE_CONTACT;
        atom()->m_numContactPoints = uint16_t(points);
        atom()->m_numReservedContactPoints = uint16_t(reserved);
        atom()->updatePropertiesStriding();
        for (int i = 0; i < reserved; ++i) {
            setPoint(i, hkVector4(float(i), 0, 0, 0), hkVector4(0, 1, 0, -0.01f));
            setTracked(i, -0.01f);
        }
    }
    hkpSimpleContactConstraintAtom* atom() { return reinterpret_cast<hkpSimpleContactConstraintAtom*>(words.data()); }
    uint8_t* point(int i) { return reinterpret_cast<uint8_t*>(words.data()) + 48 + 32 * i; }
    uint8_t* props(int i)
    {
        return reinterpret_cast<uint8_t*>(words.data()) + 48 + 32 * atom()->m_numReservedContactPoints + 20 * i;
    }
    void setPoint(int i, const hkVector4& p, const hkVector4& n)
    {
        std::memcpy(point(i), &p, 16);
        std::memcpy(point(i) + 16, &n, 16);
    }
    void setImpulse(int i, float impulse) { std::memcpy(props(i), &impulse, 4); }
    void setTracked(int i, float t) { std::memcpy(props(i) + 16, &t, 4); }
    float tracked(int i) { return readFloat(props(i), 16); }
};

struct Build {
    Accumulators acc{1};
    hkpJacobianBuildInput in;
    std::vector<hkVector4> out = std::vector<hkVector4>(64);
    uint8_t* begin() { return reinterpret_cast<uint8_t*>(out.data()); }
    uint8_t* cursor = nullptr;
    Build() { in = buildInput(acc, 1, 0); }
    std::vector<int> run(ContactList& list)
    {
        cursor = begin();
        hkpJacobianBuilder::buildContactJacobians(list.atom(), in, true, cursor);
        std::vector<int> types;
        for (uint8_t* p = begin(); p < cursor; p += schemaSizeTable[int8_t(*p)]) {
            types.push_back(int8_t(*p));
        }
        return types;
    }
};

TEST(ContactJacobians, TrackedDistanceMovesByTheRateOrTheFraction)
{
    struct Case {
        float tracked;
        float u;
    };
    for (const Case& c : {Case{-0.1f, 0.005f}, Case{-1.0f, 1.0f / 60.0f}}) {
        Build b;
        b.in.m_stepDeltaTime = 1.0f / 60.0f;
        alignas(16) uint8_t props[20] = {};
        std::memcpy(props + 16, &c.tracked, 4);
        // Distance equal to the tracked one, no residual: the error shrinks by u.
        const float f = hkpJacobianBuilder::contactRhs(props, c.tracked, b.in);
        EXPECT_NEAR(f, -c.u, 1e-6f);
        EXPECT_NEAR(readFloat(props, 16), c.tracked + c.u, 1e-6f);
    }
    // The tracked distance never rises above -2^-23.
    Build b;
    alignas(16) uint8_t props[20] = {};
    const float t = 0.5f;
    std::memcpy(props + 16, &t, 4);
    hkpJacobianBuilder::contactRhs(props, 0.5f, b.in);
    EXPECT_EQ(readFloat(props, 16), -1.1920929e-7f);
}

TEST(ContactJacobians, FrictionNeedsPreviousImpulseAndFriction)
{
    struct Case {
        float impulse;
        uint8_t friction;
        std::vector<int> types;
    };
    const Case cases[] = {
        {0.0f, 40, {1, 15}},      // a new contact: no friction record this step
        {2.0f, 0, {1, 15}},       // no friction
        {2.0f, 40, {1, 15, 21}},  // one point: a 2D friction record
    };
    for (const Case& c : cases) {
        ContactList list(1);
        list.setImpulse(0, c.impulse);
        list.props(0)[12] = c.friction;
        Build b;
        EXPECT_EQ(b.run(list), c.types);
        if (c.types.size() == 3) {
            const auto& f = *reinterpret_cast<const Friction2d*>(b.begin() + 64);
            EXPECT_FLOAT_EQ(f.m_maxImpulse, hkUFloat8::decode(c.friction) * c.impulse * b.in.m_invNumSubstepsMicrosteps);
            // The export finds the manifold's friction results from the header's result pointer.
            EXPECT_EQ(list.props(0) + f.m_frictionResultsOffset,
                      reinterpret_cast<uint8_t*>(&list.atom()->m_info.m_data[1]));
        }
    }
}

TEST(ContactJacobians, PairedPointsFuseAndMaxImpulsePointsCarryTheirLimit)
{
    ContactList list(4);
    list.props(1)[15] = 2;  // the second pairs with the first
    list.props(3)[14] = 100;
    Build b;
    EXPECT_EQ(b.run(list), (std::vector<int>{1, 19, 15, 17}));
    EXPECT_FLOAT_EQ(readFloat(b.begin(), 16 + 112 + 48 + 44), hkUFloat8::decode(100));

    // The pair's three numbers are damping x the inverse of [M11 M12; M12 M22], rebuilt here from
    // the rows (unit inverse masses on body A, the fixed body B) with the 0.99 coupling.
    const auto& pair = *reinterpret_cast<const PairContact*>(b.begin() + 16);
    const float inv00 = pair.m_row0.m_angularB.v[3], inv11 = pair.m_row1.m_angularB.v[3], inv01 = pair.m_m01;
    const float M12 = 0.99f * (pair.m_row0.m_linear.dot3(pair.m_row1.m_linear) +
                               pair.m_row0.m_angularA.dot3(pair.m_row1.m_angularA));
    const float M11 = 1.0f + pair.m_row0.m_angularA.lengthSquared3() + 1.1920929e-7f;
    const float M22 = 1.0f + pair.m_row1.m_angularA.lengthSquared3() + 1.1920929e-7f;
    EXPECT_NEAR(inv00 * M11 + inv01 * M12, b.in.m_damping, 1e-4f);
    EXPECT_NEAR(inv01 * M11 + inv11 * M12, 0.0f, 1e-4f);
    EXPECT_NEAR(inv01 * M12 + inv11 * M22, b.in.m_damping, 1e-4f);
}

TEST(ContactJacobians, RollingRadiusExtendsTheFrictionToThreeDimensions)
{
    struct Case {
        float spread;  // points at +-spread on x
        std::vector<int> types;
        bool flagCleared;
    };
    for (const Case& c : {Case{0.5f, {1, 15, 15, 22}, true}, Case{0.0f, {1, 15, 15, 21}, false}}) {
        ContactList list(2);
        list.setPoint(0, hkVector4(-c.spread, 0, 0, 0), hkVector4(0, 1, 0, -0.01f));
        list.setPoint(1, hkVector4(c.spread, 0, 0, 0), hkVector4(0, 1, 0, -0.01f));
        for (int i = 0; i < 2; ++i) {
            list.setImpulse(i, 1.0f);
            list.props(i)[12] = 40;
        }
        list.atom()->m_info.m_flags = 4;
        Build b;
        EXPECT_EQ(b.run(list), c.types);
        EXPECT_EQ((list.atom()->m_info.m_flags & 4) == 0, c.flagCleared);
        float radius;
        std::memcpy(&radius, &list.atom()->m_info.m_data[0], 4);
        EXPECT_FLOAT_EQ(radius, c.spread);
        if (c.flagCleared) {
            const auto& f = *reinterpret_cast<const Friction3d*>(b.begin() + 16 + 96);
            EXPECT_FLOAT_EQ(f.m_angularScale, c.spread);
            EXPECT_NEAR(f.m_row2.m_angularA.v[1], 1.0f, 1e-6f);  // the normal, body A
            EXPECT_NEAR(f.m_row2.m_angularB.v[1], -1.0f, 1e-6f);
        }
    }
}

// A manifold whose rolling radius was never measured (the recompute flag clear, radius 0) keeps
// its 2D record instead of building a rotational row with an infinite effective mass.
TEST(ContactJacobians, NoRollingRowWithoutAMeasuredRadius)
{
    ContactList list(2);
    for (int i = 0; i < 2; ++i) {
        list.setImpulse(i, 1.0f);
        list.props(i)[12] = 40;
    }
    Build b;
    EXPECT_EQ(b.run(list), (std::vector<int>{1, 15, 15, 21}));
    const auto& f = *reinterpret_cast<const Friction2d*>(b.begin() + 16 + 96);
    EXPECT_TRUE(std::isfinite(f.m_row0.getEffMass()));
}

TEST(ContactJacobians, FrictionFrameChangesItsAxisWhenTheNormalMeetsIt)
{
    ContactList list(1);
    list.setImpulse(0, 1.0f);
    list.props(0)[12] = 40;
    list.atom()->m_info.m_index = 1;  // y: parallel to the normal
    list.atom()->m_info.m_data[2] = 77;
    list.atom()->m_info.m_data[4] = 77;
    list.atom()->m_info.m_data[6] = 77;
    Build b;
    b.run(list);
    EXPECT_NE(list.atom()->m_info.m_index, 1);
    EXPECT_EQ(list.atom()->m_info.m_data[2], 0u);
    EXPECT_EQ(list.atom()->m_info.m_data[4], 0u);
    EXPECT_EQ(list.atom()->m_info.m_data[6], 77u);
    const auto& f = *reinterpret_cast<const Friction2d*>(b.begin() + 64);
    EXPECT_NEAR(f.m_row0.m_linear.dot3(hkVector4(0, 1, 0, 0)), 0.0f, 1e-5f);  // tangents lie in the plane
    EXPECT_NEAR(f.m_row1.m_linear.dot3(hkVector4(0, 1, 0, 0)), 0.0f, 1e-6f);
}

// Whatever the points' pairing and limits, the builder writes no more than the list's
// constraint info reserves.
TEST(ContactJacobians, WritesStayWithinTheReservedSchemaBytes)
{
    for (int n = 0; n <= 4; ++n) {
        for (int mask = 0; mask < (1 << n); ++mask) {
            ContactList list(n);
            for (int i = 0; i < n; ++i) {
                list.setImpulse(i, 1.0f);
                list.props(i)[12] = 40;
                list.props(i)[15] = uint8_t((mask >> i) & 1 ? 2 : 0);
                list.props(i)[14] = uint8_t(i == 2 ? 50 : 0);
            }
            list.atom()->m_info.m_flags = 4;
            hkpConstraintAtomListInfo info;
            hkpCollectAtomInfo(list.atom(), 48, info);
            Build b;
            b.run(list);
            EXPECT_LE(b.cursor - b.begin(), info.m_sizeOfSchemas) << n << " " << mask;
        }
    }
}

} // namespace
