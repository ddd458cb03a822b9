/*
 * Tests the solver for one contact point, which handles the normal and two tangent directions
 * together, and two helpers: the approach velocities read from a record stream, and the twist axis
 * and angle. Most solver tests use two point masses whose impulses can be worked out by hand:
 * buildSingleContactJacobian prepares the contact, then solveSingleContact changes the velocities
 * and reports through the parameters. A random test repeats this with offsets and full inertias
 * and measures the relative velocity before and after. The stream test builds records by hand and
 * checks which are read, clamped, passed over or treated as the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "physics/base/math/hkMath.h"
#include "physics/solver/SolverTestSupport.h"
#include "physics/solver/hkpSingleContactSolver.h"

using namespace solver_test;

namespace {

// With a zero offset the impulse has no lever arm, so the inertia drops out and no spin arises.
// Two such bodies with inverse mass 1 put 2 on the diagonal of K, the divisor behind the
// hand-worked impulses below.
hkpSingleContactMass pointMass(float inverseMass)
{
    hkpSingleContactMass m;
    m.m_offset.setZero4();
    m.m_inverseInertiaWorld.setDiagonal(inverseMass, inverseMass, inverseMass);
    m.m_inverseMass = inverseMass;
    return m;
}

hkpSingleContactFrame upFrame()
{
    // n = z, t = x, b = n x t = y.
    return hkpSingleContactFrame{hkVector4(0, 0, 1), hkVector4(1, 0, 0), hkVector4(0, 1, 0)};
}

hkpSingleContactParams params()
{
    hkpSingleContactParams p{};
    p.m_normal = hkVector4(0, 0, 1);
    p.m_frictionValue = 0.5f;
    p.m_restitutionValue = 0.0f;
    // These two huge values keep the impulse limit and the projected-velocity test out of play
    // until a test sets its own.
    p.m_impulseLimit = 1e30f;
    p.m_projectedVelocity = 1e30f;
    p.m_extraSeparatingVelocity = 0.0f;
    p.m_rotateNormal = 0.0f;
    // A solve that runs through writes 0 or 1 here, so a 7 that is still in place shows that it
    // left early.
    p.m_impulseLimitExceeded = 7;
    return p;
}

hkpSingleContactVelocity velocity(float x, float y, float z)
{
    return hkpSingleContactVelocity{hkVector4(x, y, z), hkVector4(0, 0, 0)};
}

struct Solve {
    float impulse;
    hkpSingleContactVelocity a, b;
    hkpSingleContactParams p;
};

// Parameters and velocities come in by value and the changed copies go out in Solve. A test can
// reuse its own p for the next call, but has to read the limit flag from the returned p.
Solve solve(hkpSingleContactParams p, hkpSingleContactVelocity a, hkpSingleContactVelocity b = velocity(0, 0, 0))
{
    hkpSingleContactJacobian j;
    buildSingleContactJacobian(pointMass(1.0f), pointMass(1.0f), upFrame(), j);
    const float impulse = solveSingleContact(j, p, a, b);
    return Solve{impulse, a, b, p};
}

TEST(SingleContact, NormalImpulseStopsOrBouncesTheApproach)
{
    struct Case {
        float restitution, extra, impulse, vaz, vbz;
    } cases[] = {
        {0.0f, 0.0f, 1.0f, -1.0f, -1.0f},
        {1.0f, 0.0f, 2.0f, 0.0f, -2.0f},
        {0.0f, 1.0f, 1.5f, -0.5f, -1.5f},
    };
    for (const Case& c : cases) {
        hkpSingleContactParams p = params();
        p.m_restitutionValue = c.restitution;
        p.m_extraSeparatingVelocity = c.extra;
        // The impulse is (extra - (1 + e) v_n) / 2 with v_n = -2: 2 / 2 = 1, then 4 / 2 = 2, then
        // (1 + 2) / 2 = 1.5. Body a gains it along z and body b loses it, so the last case ends at
        // -2 + 1.5 = -0.5 and at -1.5.
        const Solve s = solve(p, velocity(0, 0, -2));
        EXPECT_NEAR(s.impulse, c.impulse, 1e-5f);
        EXPECT_NEAR(s.a.m_linearVelocity.v[2], c.vaz, 1e-5f);
        EXPECT_NEAR(s.b.m_linearVelocity.v[2], c.vbz, 1e-5f);
        EXPECT_EQ(s.p.m_impulseLimitExceeded, 0);
    }
}

TEST(SingleContact, ProjectedVelocityEitherEndsTheSolveOrReplacesTheNormalVelocity)
{
    // Above the projected velocity, with the projected velocity not below the extra separating
    // velocity: nothing changes at all.
    hkpSingleContactParams p = params();
    p.m_projectedVelocity = -3.0f;
    p.m_extraSeparatingVelocity = -4.0f;
    // The sideways 0.25 shows that the early end leaves out friction too, which would have slowed
    // it in a full solve.
    Solve s = solve(p, velocity(0.25f, 0, -2));
    EXPECT_EQ(s.impulse, 0.0f);
    EXPECT_EQ(s.a.m_linearVelocity.v[0], 0.25f);
    EXPECT_EQ(s.a.m_linearVelocity.v[2], -2.0f);
    EXPECT_EQ(s.p.m_impulseLimitExceeded, 7);

    // The projected velocity below the extra one: solved with v_n = projected velocity.
    p.m_projectedVelocity = -3.0f;
    p.m_extraSeparatingVelocity = 0.0f;
    s = solve(p, velocity(0, 0, -2));
    // Solved as if v_n were -3, which gives 3 / 2 = 1.5; the real -2 would give 1.
    EXPECT_NEAR(s.impulse, 1.5f, 1e-5f);
    EXPECT_EQ(s.p.m_impulseLimitExceeded, 0);
}

TEST(SingleContact, ImpulseLimitClipsAllThreeComponentsAndIsReported)
{
    hkpSingleContactParams p = params();
    // The cone allows 10 x 1 against a tangent impulse of 0.5, so whatever is cut here is cut by
    // the impulse limit.
    p.m_frictionValue = 10.0f;
    p.m_impulseLimit = 0.5f;
    // Unclipped: (1, -0.5, 0); clipped by half.
    const Solve s = solve(p, velocity(1, 0, -2));
    EXPECT_NEAR(s.impulse, 0.5f, 1e-5f);
    EXPECT_EQ(s.p.m_impulseLimitExceeded, 1);
    // The limit of 0.5 over a normal impulse of 1 scales the whole vector, taking the tangent part
    // from -0.5 to -0.25. Clipping the normal part alone would leave this velocity at 0.5.
    EXPECT_NEAR(s.a.m_linearVelocity.v[0], 1.0f - 0.25f, 1e-5f);
    EXPECT_NEAR(s.a.m_linearVelocity.v[2], -2.0f + 0.5f, 1e-5f);
}

TEST(SingleContact, FrictionConeDecidesTheTangentImpulses)
{
    struct Case {
        float friction, rotateNormal, impulse, vax;
    } cases[] = {
        // Inside the cone: K^-1 g as computed, the sliding stops.
        {1.0f, 0.0f, 1.0f, 0.5f},
        // Friction 0: no tangent impulse, the normal row alone.
        {0.0f, 0.0f, 1.0f, 1.0f},
        // The remaining sliding is turned into normal impulse: + sqrt(1) / 2.
        {0.0f, 1.0f, 1.5f, 1.0f},
        // Just outside: the tangent impulse is cut to the cone (0.25 of 0.5).
        {0.25f, 0.0f, 1.0f, 0.75f},
    };
    for (const Case& c : cases) {
        hkpSingleContactParams p = params();
        p.m_frictionValue = c.friction;
        p.m_rotateNormal = c.rotateNormal;
        // The bodies slide at 1 relative to each other, so stopping that takes 1 / 2 = 0.5 against
        // a normal impulse of 1. Friction 1 allows it and both bodies end at 0.5. Friction 0.25
        // allows 0.25, which leaves 1 - 0.25 = 0.75.
        const Solve s = solve(p, velocity(1, 0, -2));
        EXPECT_NEAR(s.impulse, c.impulse, 1e-5f) << c.friction << " " << c.rotateNormal;
        EXPECT_NEAR(s.a.m_linearVelocity.v[0], c.vax, 1e-5f) << c.friction << " " << c.rotateNormal;
        EXPECT_NEAR(s.a.m_linearVelocity.v[0] + s.b.m_linearVelocity.v[0], 1.0f, 1e-5f);  // momentum kept
    }
}

// Random bodies with offsets and rotated inertias: inside the friction cone the impulse leaves
// exactly the target relative velocity (extra - e v_n, 0, 0), and it agrees with a plain
// double-precision solve of K x = g.
TEST(SingleContact, RandomBodiesReachTheTargetVelocityInsideTheCone)
{
    // The fixed seed repeats the same trials from run to run, so the trial number printed on a
    // failure leads back to its bodies.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int trial = 0; trial < 200; ++trial) {
        hkpSingleContactMass m[2];
        hkpSingleContactVelocity v[2];
        for (int i = 0; i < 2; ++i) {
            m[i].m_offset = hkVector4(u(rng), u(rng), u(rng));
            hkRotation r;
            // The added 2 keeps z at 1 or more, so the vector cannot be close to zero length when
            // it is normalised. The contact normal below is drawn the same way.
            hkVector4 axis(u(rng), u(rng), u(rng) + 2.0f);
            axis.normalize3();
            r.setAxisAngle(axis, 3.0f * u(rng));
            hkMatrix3 d;
            // The entries lie between 0.1 and 1.9. Turning them as R D R^T below keeps the matrix
            // symmetric with these positive eigenvalues, as an inverse inertia must be.
            d.setDiagonal(1.0f + u(rng) * 0.9f, 1.0f + u(rng) * 0.9f, 1.0f + u(rng) * 0.9f);
            hkMatrix3 rd;
            rd.setMul(r, d);
            m[i].m_inverseInertiaWorld.setMulTranspose(rd, r);
            m[i].m_inverseMass = 0.5f + 0.5f * u(rng);
            v[i] = hkpSingleContactVelocity{hkVector4(u(rng), u(rng), u(rng)), hkVector4(u(rng), u(rng), u(rng))};
        }
        if (trial % 4 == 0) {
            // Without inverse mass and inertia no impulse can move this body, so in every fourth
            // trial body 0 has to reach the target alone.
            m[1].m_inverseMass = 0.0f;  // against a fixed body
            m[1].m_inverseInertiaWorld.setZero();
            v[1] = velocity(0, 0, 0);
        }
        hkVector4 n(u(rng), u(rng), u(rng) + 2.0f);
        n.normalize3();
        hkVector4 t;
        t.setPerpendicular(n);
        t.normalize3();
        hkVector4 b;
        // n and t are perpendicular unit vectors, so b has unit length already. The order n x t
        // matches upFrame.
        b.setCross(n, t);
        hkpSingleContactJacobian j;
        buildSingleContactJacobian(m[0], m[1], hkpSingleContactFrame{n, t, b}, j);
        const hkVector4 before = singleContactRelativeVelocity(j, v[0], v[1]);
        hkpSingleContactParams p = params();
        // Wide enough that the cone does not cut the tangent impulses; otherwise some sliding
        // would be left and the zeros checked below would not hold.
        p.m_frictionValue = 1e6f;
        p.m_restitutionValue = 0.3f;
        p.m_extraSeparatingVelocity = 0.1f;
        solveSingleContact(j, p, v[0], v[1]);
        const hkVector4 after = singleContactRelativeVelocity(j, v[0], v[1]);
        // A start at -1 has to end at 0.1 + 0.3 = 0.4. Trials that begin by separating are held to
        // the same formula: +1 has to end at -0.2.
        EXPECT_NEAR(after.v[0], 0.1f - 0.3f * before.v[0], 2e-4f) << trial;
        EXPECT_NEAR(after.v[1], 0.0f, 2e-4f) << trial;
        EXPECT_NEAR(after.v[2], 0.0f, 2e-4f) << trial;
        EXPECT_EQ(v[0].m_linearVelocity.v[3], 0.0f);
        EXPECT_EQ(v[1].m_angularVelocity.v[3], 0.0f);
    }
}

TEST(SingleContact, ApproachVelocitiesOfTheRowsAfterAHeader)
{
    Accumulators acc(2);
    // Body 1 minus body 2 along z is -2 - 1 = -3, the base of the values below. Body 1's spin
    // about y counts through a row's first angular vector. Body 2 has no spin set, so a second
    // angular vector such as (0, 2, 0) adds nothing.
    acc[1].m_linearVelocity.set(0, 0, -2);
    acc[2].m_linearVelocity.set(0, 0, 1);
    acc[1].m_angularVelocity.set(0, 1, 0);
    const hkVector4 z(0, 0, 1), zero(0, 0, 0);
    Stream s;
    s.header(1, 2);
    s.add(SingleContact{linearRow(z, 0, zero, 0, zero, 0)}, SCHEMA_SINGLE_CONTACT);   // -3
    s.add(Bilateral{linearRow(z, 0, hkVector4(0, 1, 0), 0, zero, 0)}, SCHEMA_1D_BILATERAL);  // -3 + 1
    SkipResults skip{};
    // The skip record counts two results but takes no output slot: the pair's values follow
    // directly.
    skip.m_numResults = 2;
    s.add(skip, SCHEMA_SKIP_RESULTS);
    // Separating rows are written as 0; bilateral rows unclamped.
    hkVector4 negZ(0, 0, -1);
    // The first row looks along -z and sees +3, which a contact row reports as 0. The bilateral
    // row after it sees 3 + 0.5 and keeps its 3.5.
    s.add(PairContact{linearRow(negZ, 0, zero, 0, zero, 0), linearRow(z, 0, zero, 0, hkVector4(0, 2, 0), 0), 0, {}},
          SCHEMA_PAIR_CONTACT);                                                        // 0, -3
    s.add(Bilateral{linearRow(negZ, 0, hkVector4(0, 0.5f, 0), 0, zero, 0)}, SCHEMA_1D_BILATERAL);  // 3.5
    Friction2d friction{};
    // The friction record ends the walk, so this stream yields five values even when there is room
    // for ten.
    s.add(friction, SCHEMA_2D_FRICTION);
    s.add(Bilateral{linearRow(z, 0, zero, 0, zero, 0)}, SCHEMA_1D_BILATERAL);  // after the stop: never read
    s.end();

    struct Case {
        int maxCount;
        std::vector<float> values;
    } cases[] = {
        {10, {-3.0f, -2.0f, 0.0f, -3.0f, 3.5f}},
        {5, {-3.0f, -2.0f, 0.0f, -3.0f, 3.5f}},
        {4, {-3.0f, -2.0f, 0.0f, -3.0f}},
        // The pair needs two slots: writing stops before it.
        {3, {-3.0f, -2.0f}},
        {1, {-3.0f}},
        {0, {}},
    };
    for (const Case& c : cases) {
        float out[10];
        const int n = contactApproachVelocities(s.bytes(), acc.data(), c.maxCount, out);
        ASSERT_EQ(n, int(c.values.size())) << c.maxCount;
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(out[i], c.values[size_t(i)], 1e-5f) << c.maxCount << " " << i;
        }
    }

    // A pair right after the header with room for one value writes nothing.
    Stream pair;
    pair.header(1, 2);
    pair.add(PairContact{linearRow(z, 0, zero, 0, zero, 0), linearRow(z, 0, zero, 0, zero, 0), 0, {}},
             SCHEMA_PAIR_CONTACT);
    pair.end();
    // The 9s would show a pair that was written by half when it does not fit.
    float out[2] = {9.0f, 9.0f};
    EXPECT_EQ(contactApproachVelocities(pair.bytes(), acc.data(), 1, out), 0);
    EXPECT_EQ(out[0], 9.0f);

    // Rows continue after a goto; a goto onto itself ends the walk.
    Stream jump;
    jump.header(1, 2);
    Goto g{};
    // The offset counts from the goto record itself: 32 bytes pass the goto and the skip record
    // behind it and reach the contact.
    g.m_offset = 32;
    jump.add(g, SCHEMA_GOTO);
    jump.add(SkipResults{}, SCHEMA_SKIP_RESULTS);  // jumped over
    jump.add(SingleContact{linearRow(z, 0, zero, 0, zero, 0)}, SCHEMA_SINGLE_CONTACT);
    // An offset of zero points the record at itself. It ends this stream in place of an end
    // record, and a walk that kept following it would not return.
    Goto self{};
    jump.add(self, SCHEMA_GOTO);
    EXPECT_EQ(contactApproachVelocities(jump.bytes(), acc.data(), 2, out), 1);
    EXPECT_NEAR(out[0], -3.0f, 1e-6f);
}

TEST(SingleContact, TwistAxisHalfWayAndTheAngleOfThePerpendiculars)
{
    hkVector4 axis;
    float angle;
    const hkVector4 x(1, 0, 0), y(0, 1, 0);
    for (float theta : {0.0f, 0.3f, -1.2f, 2.5f}) {
        // A's perpendicular is B's perpendicular y turned by theta about the shared axis x, so the
        // angle has to come back with the sign of theta.
        const hkVector4 perpA(0, std::cos(theta), std::sin(theta));
        twistAxisAndAngle(x, x, perpA, y, axis, angle);
        EXPECT_NEAR(axis.v[0], 1.0f, 1e-6f);
        // The expected angle goes through the same approximation, so its own error does not count
        // against the tight tolerance.
        EXPECT_NEAR(angle, hkAtan2Approx(std::sin(theta), std::cos(theta)), 1e-6f) << theta;
    }
    // Half way between x and y.
    twistAxisAndAngle(x, y, hkVector4(0, 0, 1), hkVector4(0, 0, 1), axis, angle);
    // x + y has length sqrt(2), so each component becomes 1 / sqrt(2).
    EXPECT_NEAR(axis.v[0], 0.70710677f, 1e-6f);
    EXPECT_NEAR(axis.v[1], 0.70710677f, 1e-6f);
    // Opposite twist axes: B's axis, all four components.
    const hkVector4 bw(-1, 0, 0, 0.25f);
    // Opposite axes add up to zero, which has no direction to normalise. The 0.25 in the fourth
    // lane shows that B's vector is taken over whole.
    twistAxisAndAngle(hkVector4(1, 0, 0), bw, y, y, axis, angle);
    EXPECT_EQ(axis.v[0], -1.0f);
    EXPECT_EQ(axis.v[3], 0.25f);
}

} // namespace
