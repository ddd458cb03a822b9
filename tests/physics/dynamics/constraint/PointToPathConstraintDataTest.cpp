// Linear parametric curves (arc lengths, points, nearest points with their corner and closed-loop
// cases, smoothed tangents) and the point-to-path constraint: its figures, the rows each mode
// builds, the parameter it keeps between builds, its world-space set-up and a body held on a
// rail in a stepping world. Curves of fewer than two points are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/pointtopath/hkpLinearParametricCurve.h"
#include "physics/dynamics/constraint/pointtopath/hkpPointToPathConstraintData.h"
#include "physics/solver/SolverTestSupport.h"

namespace {

// A counted curve: whoever holds it last frees it.
hkpLinearParametricCurve* line(std::initializer_list<hkVector4> points)
{
    auto* c = hkCreateObject<hkpLinearParametricCurve>();
    for (const hkVector4& p : points) {
        c->addPoint(p);
    }
    return c;
}

// Drops the creation reference at the end of the scope.
struct CurveRef {
    hkpLinearParametricCurve* curve;
    explicit CurveRef(hkpLinearParametricCurve* c) : curve(c) {}
    ~CurveRef() { curve->removeReference(); }
    hkpLinearParametricCurve* operator->() const { return curve; }
    hkpLinearParametricCurve* get() const { return curve; }
};

void expectXyz(const hkVector4& v, float x, float y, float z, float eps = 1e-5f)
{
    EXPECT_NEAR(v.v[0], x, eps);
    EXPECT_NEAR(v.v[1], y, eps);
    EXPECT_NEAR(v.v[2], z, eps);
}

TEST(LinearParametricCurve, LengthsAndPointsAlongAStraightCurve)
{
    dynamics_test::Env env;
    CurveRef c(line({hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(2, 0, 0)}));
    ASSERT_EQ(c->m_distance.getSize(), 3);
    EXPECT_EQ(c->m_distance[0], 0.0f);
    EXPECT_EQ(c->m_distance[1], 1.0f);
    EXPECT_EQ(c->m_distance[2], 2.0f);
    EXPECT_EQ(c->getStart(), 0.0f);
    EXPECT_EQ(c->getEnd(), 2.0f);
    EXPECT_FLOAT_EQ(c->getLengthFromStart(1.5f), 1.5f);
    EXPECT_FLOAT_EQ(c->getLengthFromStart(2.5f), 2.5f);  // extrapolated past the end
    EXPECT_FLOAT_EQ(c->getLengthFromStart(-0.5f), -0.5f);
    hkVector4 p;
    c->getPoint(5.0f, p);
    expectXyz(p, 2, 0, 0);
    c->getPoint(-1.0f, p);
    expectXyz(p, 0, 0, 0);
    c->getPoint(0.25f, p);
    expectXyz(p, 0.25f, 0, 0);
    hkArray<hkVector4> drawn;
    c->getPointsToDraw(drawn);
    EXPECT_EQ(drawn.getSize(), 3);
}

TEST(LinearParametricCurve, NearestPoints)
{
    dynamics_test::Env env;
    CurveRef straight(
        line({hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(2, 0, 0)}));
    CurveRef bent(line({hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(1, 1, 0)}));
    struct Case {
        const char* name;
        const hkpLinearParametricCurve* curve;
        float t0;
        hkVector4 x;
        float t;
    } cases[] = {
        {"before the start", straight.get(), 0.0f, hkVector4(-1, 1, 0), -1.0f},
        {"over the second segment", straight.get(), 0.0f, hkVector4(1.5f, 2, 0), 1.5f},
        {"stepping back from the end", straight.get(), 1.7f, hkVector4(0.25f, -3, 0), 0.25f},
        {"past the end", straight.get(), 0.0f, hkVector4(3, 0, 0), 3.0f},
        // In the corner: further past the first segment's end than before the second's start
        // takes the second segment, else the first, just inside the corner.
        {"corner, far past the first segment", bent.get(), 0.0f, hkVector4(1.5f, -0.2f, 0), 1.01f},
        {"corner, far before the second segment", bent.get(), 0.0f, hkVector4(1.2f, -0.5f, 0), 0.99f},
        {"on the second segment", bent.get(), 0.0f, hkVector4(1.5f, 0.5f, 0), 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hkVector4 q;
        const float t = c.curve->getNearestPoint(c.t0, c.x, q);
        EXPECT_NEAR(t, c.t, 1e-5f);
        hkVector4 expected;
        if (t >= 0.0f && t <= c.curve->getEnd()) {
            c.curve->getPoint(t, expected);
            expectXyz(q, expected.v[0], expected.v[1], expected.v[2]);
        }
    }
}

TEST(LinearParametricCurve, ClosedLoopSearchContinuesOnceAcrossTheSeam)
{
    dynamics_test::Env env;
    CurveRef loop(line({hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(1, 1, 0),
                                                         hkVector4(0, 1, 0), hkVector4(0, 0, 0)}));
    loop->setClosedLoop(true);
    hkVector4 q;
    // Just before the seam on the last segment, searched from the start: found on the last.
    EXPECT_NEAR(loop->getNearestPoint(0.0f, hkVector4(-0.1f, 0.1f, 0), q), 3.9f, 1e-4f);
    expectXyz(q, 0, 0.1f, 0);
    // Exactly at the seam: the search ends (one restart) at either end.
    const float t = loop->getNearestPoint(0.0f, hkVector4(0, 0, 0), q);
    EXPECT_TRUE(std::fabs(t) < 1e-5f || std::fabs(t - 4.0f) < 1e-5f) << t;
    expectXyz(q, 0, 0, 0);
    // Away from the seam nothing changes.
    EXPECT_NEAR(loop->getNearestPoint(1.0f, hkVector4(1.5f, 0.5f, 0), q), 1.5f, 1e-5f);

    // Points in the corner at the seam, nearer to the other side of it than to where the first
    // search ends: the search goes on across the seam only from within 0.25 of either end.
    struct Case {
        float start;
        hkVector4 x;
        float t;
    } cases[] = {
        {0.0f, hkVector4(0.19f, 0.2f, 0), 3.8f},  // first found at 0.19: continued, 3.8 is nearer
        {0.0f, hkVector4(0.27f, 0.28f, 0), 0.27f}, // first found at 0.27: kept
        {3.5f, hkVector4(0.2f, 0.19f, 0), 0.2f},  // first found at 3.81: continued, 0.2 is nearer
        {3.5f, hkVector4(0.28f, 0.27f, 0), 3.73f}, // first found at 3.73: kept
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(loop->getNearestPoint(c.start, c.x, q), c.t, 1e-5f) << c.start << " " << c.x.v[0];
    }
}

TEST(LinearParametricCurve, TangentsAreSmoothedOnlyNearTheCorners)
{
    dynamics_test::Env env;
    CurveRef bent(line({hkVector4(0, 0, 0), hkVector4(2, 0, 0), hkVector4(2, 2, 0)}));
    hkVector4 tangent;
    bent->getTangent(0.5f, tangent);
    expectXyz(tangent, 1, 0, 0);
    bent->setSmoothingFactor(0.1f);
    bent->getTangent(0.95f, tangent);  // 0.05 before the corner: a quarter of the way to the next
    EXPECT_GT(tangent.v[1], 0.2f);
    EXPECT_NEAR(tangent.length3(), 1.0f, 1e-5f);
    // Just after the corner: drawn towards the previous segment, then back towards its own.
    bent->getTangent(1.05f, tangent);
    EXPECT_NEAR(tangent.v[0], 0.0798f, 1e-3f);
    EXPECT_NEAR(tangent.length3(), 1.0f, 1e-5f);
    hkVector4 binormal;
    bent->getBinormal(0.5f, binormal);
    expectXyz(binormal, 0, 0, 1);  // (1, 0, 0) x (0, 1, 0)
    bent->getBinormal(1.5f, binormal);  // a tangent along y takes its perpendicular
    EXPECT_NEAR(binormal.dot3(hkVector4(0, 1, 0)), 0.0f, 1e-5f);
    EXPECT_NEAR(binormal.length3(), 1.0f, 1e-5f);
}

TEST(LinearParametricCurve, CurvesOfFewerThanTwoPointsAreRefused)
{
    dynamics_test::Env env;
    for (int points = 0; points < 2; ++points) {
        SCOPED_TRACE(points);
        auto* c = hkCreateObject<hkpLinearParametricCurve>();
        if (points == 1) {
            c->addPoint(hkVector4(3, 0, 0));
        }
        hkVector4 q;
        EXPECT_EQ(c->getNearestPoint(2.0f, hkVector4(1, 1, 1), q), 0.0f);
        c->getPoint(7.0f, q);
        c->getTangent(0.5f, q);
        EXPECT_EQ(c->getLengthFromStart(0.5f), 0.0f);
        EXPECT_FALSE(c->hasSegments());
        hkpPointToPathConstraintData d;
        d.setInBodySpace(hkVector4(0, 0, 0), hkVector4(0, 0, 0), c);
        EXPECT_FALSE(d.isValid());
        solver_test::Accumulators acc(2);
        hkpJacobianBuildInput in = solver_test::buildInput(acc, 1, 2);
        std::vector<hkVector4> words(64);
        uint8_t* cursor = reinterpret_cast<uint8_t*>(words.data());
        d.buildJacobian(in, &cursor);
        EXPECT_EQ(cursor - reinterpret_cast<uint8_t*>(words.data()), 16);  // the header alone
        EXPECT_TRUE(env.errors.has(0x3b2c1a51));
        c->removeReference();  // the constraint still holds it
    }
    // A loaded curve whose distances do not match its points is no curve either.
    hkpLinearParametricCurve c;
    c.addPoint(hkVector4(0, 0, 0));
    c.addPoint(hkVector4(1, 0, 0));
    c.m_distance.popBack();
    EXPECT_FALSE(c.hasSegments());
    EXPECT_EQ(c.getEnd(), 0.0f);
    EXPECT_EQ(c.getLengthFromStart(0.5f), 0.0f);
}

TEST(PointToPathConstraintData, FiguresAndTheRowsOfEachMode)
{
    dynamics_test::Env env;
    hkpLinearParametricCurve* rail = line({hkVector4(-2, 0, 0), hkVector4(0, 0, 0), hkVector4(3, 0, 0)});
    hkpPointToPathConstraintData d;
    EXPECT_FALSE(d.isValid());
    d.setInBodySpace(hkVector4(0, 0.5f, 0), hkVector4(0, 0, 0), rail);
    rail->removeReference();
    EXPECT_TRUE(d.isValid());
    EXPECT_EQ(d.getType(), 3);
    hkpConstraintData::RuntimeInfo rt;
    d.getRuntimeInfo(false, rt);
    EXPECT_EQ(rt.m_numSolverResults, 7);
    EXPECT_EQ(rt.m_sizeOfExternalRuntime, 60);
    hkpConstraintData::ConstraintInfo info;
    d.getConstraintInfo(info);
    EXPECT_EQ(info.m_sizeOfSchemas, 384);
    EXPECT_EQ(info.m_numSolverResults, 7);
    EXPECT_EQ(info.m_numSolverElemTemps, 8);
    EXPECT_EQ(info.m_maxSizeOfSchema, 0);
    EXPECT_EQ(info.m_atoms, &d.m_atoms);

    using namespace hkpJacobianSchema;
    struct Case {
        int8_t dof;
        float friction;
        bool closed;
        std::vector<int> types;
    } cases[] = {
        {1, 0.0f, false, {SCHEMA_HEADER, SCHEMA_1D_BILATERAL, SCHEMA_1D_BILATERAL, SCHEMA_1D_LINEAR_LIMIT}},
        {2, 5.0f, false,
         {SCHEMA_HEADER, SCHEMA_1D_FRICTION, SCHEMA_1D_BILATERAL, SCHEMA_1D_BILATERAL, SCHEMA_1D_ANGULAR,
          SCHEMA_1D_ANGULAR, SCHEMA_1D_LINEAR_LIMIT}},
        {3, 5.0f, true,
         {SCHEMA_HEADER, SCHEMA_1D_FRICTION, SCHEMA_1D_BILATERAL, SCHEMA_1D_BILATERAL, SCHEMA_1D_ANGULAR,
          SCHEMA_1D_ANGULAR, SCHEMA_1D_ANGULAR}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.dof));
        d.m_angularConstrainedDOF = c.dof;
        d.m_maxFrictionForce = c.friction;
        static_cast<hkpLinearParametricCurve*>(d.getPath())->setClosedLoop(c.closed);
        solver_test::Accumulators acc(2);
        hkpJacobianBuildInput in = solver_test::buildInput(acc, 1, 2);
        hkTransform ta, tb;
        ta.setIdentity();
        ta.m_translation.set(1.25f, 0.0f, 0.0f);
        tb.setIdentity();
        in.m_transformA = &ta;
        in.m_transformB = &tb;
        std::vector<uint8_t> runtime(64, 0);
        in.m_runtime = runtime.data();
        std::vector<hkVector4> words(64);
        uint8_t* begin = reinterpret_cast<uint8_t*>(words.data());
        uint8_t* cursor = begin;
        d.buildJacobian(in, &cursor);
        EXPECT_EQ(solver_test::schemaTypes(begin, cursor), c.types);
        EXPECT_LE(cursor - begin, 384);
        float t;
        std::memcpy(&t, runtime.data() + 56, 4);
        EXPECT_NEAR(t, 1.0f + 1.25f / 3.0f, 1e-5f);  // the pivot (1.25, 0.5, 0) over the second segment
    }
}

TEST(PointToPathConstraintData, WorldSpaceSetUpPutsThePivotOnTheCurve)
{
    dynamics_test::Env env;
    hkpLinearParametricCurve* rail = line({hkVector4(0, 0, 0), hkVector4(4, 0, 0)});
    hkpPointToPathConstraintData d;
    hkTransform ta, tb, pathToB;
    ta.m_rotation.setAxisAngle(hkVector4(0, 1, 0), 0.3f);
    ta.m_translation.set(1, 2, 3);
    tb.setIdentity();
    tb.m_translation.set(0, 1, 0);
    pathToB.setIdentity();
    pathToB.m_translation.set(-1, 0, 0);
    d.setInWorldSpace(ta, tb, hkVector4(2.0f, 1.5f, 0.0f), rail, pathToB);
    rail->removeReference();
    hkVector4 pivot;
    d.getPivotAInWorld(ta, pivot);
    expectXyz(pivot, 2.0f, 1.0f, 0.0f);  // the nearest point of the rail, which runs from (-1, 1, 0)
    // A's frame: its first axis the tangent, in the world.
    hkTransform frame;
    frame.setMul(ta, d.m_transform_OS_KS[0]);
    expectXyz(frame.m_rotation.getColumn(0), 1, 0, 0);
    expectXyz(frame.m_rotation.getColumn(1), 0, 0, 1);
}

// A body on a rail along x across the world's fixed body, pushed along it under sideways
// gravity: it stays on the rail, slides, and stops at the rail's end.
TEST(PointToPathConstraintData, BodyStaysOnItsRailAndWithinItsEnds)
{
    dynamics_test::Env env;
    dynamics_test::BobWorld bw(hkVector4(0, 0, 0), hkVector4(2, 0, 0));
    hkpWorld& world = bw.world;
    hkpRigidBody* bob = bw.bob;
    hkpLinearParametricCurve* rail = line({hkVector4(-1, 0, 0), hkVector4(0, 0, 0), hkVector4(1, 0, 0)});
    auto* data = hkCreateObject<hkpPointToPathConstraintData>();
    data->setInBodySpace(hkVector4(0, 0, 0), hkVector4(0, 0, 0), rail);
    rail->removeReference();
    auto* c = hkCreateObject<hkpConstraintInstance>(bob, nullptr, data);
    world.addConstraint(c);
    float maxX = -10.0f;
    for (int i = 0; i < 120; ++i) {
        ASSERT_EQ(world.stepDeltaTime(1.0f / 60.0f), HK_STEP_RESULT_SUCCESS);
        const hkVector4& x = bob->getTransform().m_translation;
        EXPECT_NEAR(x.v[1], 0.0f, 0.05f) << i;
        EXPECT_NEAR(x.v[2], 0.0f, 0.05f) << i;
        maxX = std::max(maxX, x.v[0]);
    }
    EXPECT_GT(maxX, 0.9f);
    EXPECT_LT(maxX, 1.1f);
    float t;
    std::memcpy(&t, static_cast<uint8_t*>(c->m_internal->m_runtime) + 56, 4);
    EXPECT_GT(t, 1.5f);
    world.removeConstraint(c);
    c->removeReference();
    data->removeReference();
}

} // namespace
