/*
 * Runs the GSK solver on two convex shapes with B placed in A's space, then takes both radii off
 * the distance and turns the normal into world space. The member queries work on the vertex cache
 * kept in the agent, which the constructor fills, while the static queries build a cache for one
 * call. The normal, its distance and its time stamp are shared with the derived agents, which
 * lower the distance by projectedApproach as the bodies move. invalidateTim and shiftTime change
 * the stamp and the normal together, so that neither outlives the other.
 */
#include "physics/agents/agent/hkpGskBaseAgent.h"

#include "physics/agents/agent/hkpPrimitiveAgent.h"
#include "physics/agents/convex/hkpGskSolver.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/collide/shape/hkpConvexShape.h"

using hkpPrimitiveAgentUtil::ScopedTimer;
using hkpPrimitiveAgentUtil::transformOf;

namespace {
const hkpConvexShape* convexOf(const hkpCdBody& body)
{
    return static_cast<const hkpConvexShape*>(body.m_shape);
}

// Inverse of A's transform times B's. Normals solved with it come out in A's space and need A's
// rotation before they are stored or reported.
hkTransform bInAOf(const hkpCdBody& bodyA, const hkpCdBody& bodyB)
{
    hkTransform t;
    t.setMulInverseMul(transformOf(bodyA), transformOf(bodyB));
    return t;
}

void initCache(hkpGskVertexCache& cache, const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkTransform& bInA)
{
    // Only B is tested, so a triangle passed as A takes the general init.
    if (bodyB.m_shape->getType() == HK_SHAPE_TRIANGLE) {
        cache.initTriangle(convexOf(bodyA), convexOf(bodyB), bInA);
    } else {
        cache.init(convexOf(bodyA), convexOf(bodyB), bInA);
    }
}

const hkpCdBody& rootOf(const hkpCdBody& body)
{
    const hkpCdBody* b = &body;
    while (b->m_parent != nullptr) {
        b = b->m_parent;
    }
    return *b;
}
} // namespace

float hkpGskBaseAgent::rootAllowedPenetrationDepth(const hkpCdBody& bodyA, const hkpCdBody& bodyB)
{
    // The cast relies on the top body of each parent chain being a hkpCollidable, so a child body
    // may be passed but a chain must not end in a plain hkpCdBody. Depths of 0.05 and 0.02 give
    // 0.02.
    const float a = static_cast<const hkpCollidable&>(rootOf(bodyA)).m_allowedPenetrationDepth;
    const float b = static_cast<const hkpCollidable&>(rootOf(bodyB)).m_allowedPenetrationDepth;
    return a < b ? a : b;
}

// The normal starts with w -1, so before the first solve the distance cannot pass for a gap wider
// than a non-negative tolerance.
hkpGskBaseAgent::hkpGskBaseAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB, hkpContactMgr* mgr)
    : hkpIterativeLinearCastAgent(mgr), m_separatingNormalTime(-1.0f),
      m_allowedPenetrationDepth(rootAllowedPenetrationDepth(bodyA, bodyB)), m_separatingNormal(0, 0, 0, -1)
{
    initCache(m_cache, bodyA, bodyB, bInAOf(bodyA, bodyB));
}

void hkpGskBaseAgent::invalidateTim(const hkpCollisionAgentInput&)
{
    m_separatingNormal.setZero4();
    m_separatingNormalTime = -1.0f;
}

void hkpGskBaseAgent::shiftTime(float oldTime, float newTime, const hkpCollisionAgentInput& input)
{
    // Exact float equality works because the stamp is a copy of a step's end time, not a computed
    // value. A normal stamped with another time cannot be moved to the new clock and is dropped.
    if (m_separatingNormalTime == oldTime) {
        m_separatingNormalTime = newTime;
    } else {
        invalidateTim(input);
    }
}

void hkpGskBaseAgent::calcSeparatingNormal(const hkpCdBody& bodyA, const hkpCdBody& bodyB, hkpGskSolver& solver,
                                           hkVector4& out)
{
    const hkTransform bInA = bInAOf(bodyA, bodyB);
    hkVector4 n;
    solver.findClosestFeatures(convexOf(bodyA), convexOf(bodyB), bInA, n);
    // Only the rotation applies to a direction. The solver's w is the distance before radii: 0.12
    // with radii of 0.05 each is stored as 0.02.
    out.setRotatedDir(transformOf(bodyA).m_rotation, n);
    out.v[3] = n.v[3] - convexOf(bodyA)->getRadius() - convexOf(bodyB)->getRadius();
}

float hkpGskBaseAgent::projectedApproach(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkStepInfo& step,
                                         const hkVector4& normal)
{
    const auto& mA = *static_cast<const hkMotionState*>(bodyA.m_motion);
    const auto& mB = *static_cast<const hkMotionState*>(bodyB.m_motion);
    const hkSweptTransform& a = mA.m_sweptTransform;
    const hkSweptTransform& b = mB.m_sweptTransform;
    // the share of each body's sweep that the step covers
    const float sA = step.m_deltaTime * a.getInvDeltaTime();
    // A step of 1/120 s within a sweep of 1/60 s gives 1/120 * 60 = 0.5, so half of the sweep's
    // movement is counted.
    const float sB = step.m_deltaTime * b.getInvDeltaTime();
    hkVector4 linA, linB, lin;
    // A's difference is taken backwards, so the sum is B's movement relative to A. The normal
    // points from B to A, hence a positive dot product means the gap closes and a negative one
    // that it opens.
    linA.setSub4(a.m_centerOfMass0, a.m_centerOfMass1);
    linB.setSub4(b.m_centerOfMass1, b.m_centerOfMass0);
    lin.setMul4(sA, linA);
    lin.addMul4(sB, linB);
    // Turning is charged at its worst, angle times object radius, whatever the normal's direction.
    // Both bodies must carry a hkMotionState here; a bare transform as m_motion is not enough.
    const float ang = sA * mA.m_deltaAngle.v[3] * mA.m_objectRadius + sB * mB.m_deltaAngle.v[3] * mB.m_objectRadius;
    return normal.dot3(lin) + ang;
}

void hkpGskBaseAgent::getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpCollisionAgentInput&, hkpCdBodyPairCollector& collector)
{
    hkMonitorStream::timerListBegin("LtGsk", "Sttim");
    hkMonitorStream::timerSplit("StSepNormal");
    const hkTransform bInA = bInAOf(bodyA, bodyB);
    hkpGskSolver solver;
    solver.init(m_cache, convexOf(bodyA), convexOf(bodyB), 1);
    hkVector4 n;
    const int result = solver.findClosestFeatures(convexOf(bodyA), convexOf(bodyB), bInA, n);
    // The solver's vertices go back to the agent only when they changed, so that the next query
    // starts from them.
    if (solver.m_cacheChanged) {
        solver.exportCache(m_cache);
    }
    if (result == hkpGskSolver::RESULT_PENETRATING) {
        m_separatingNormal.setZero4();
        collector.addCdBodyPair(bodyA, bodyB);
    } else {
        m_separatingNormal.setRotatedDir(transformOf(bodyA).m_rotation, n);
        m_separatingNormal.v[3] = n.v[3] - convexOf(bodyA)->getRadius() - convexOf(bodyB)->getRadius();
        // The solver found a gap, but the radii may still overlap: 0.08 - 0.05 - 0.05 = -0.02
        // reports the pair. Exact touching, 0, does not.
        if (m_separatingNormal.v[3] < 0.0f) {
            collector.addCdBodyPair(bodyA, bodyB);
        }
    }
    hkMonitorStream::timerListEnd("lt");
}

void hkpGskBaseAgent::getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                       const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    ScopedTimer timer("TtGsk");
    const hkTransform bInA = bInAOf(bodyA, bodyB);
    const hkpGskInput gsk{&bInA, &transformOf(bodyA), convexOf(bodyA), convexOf(bodyB), input.m_tolerance};
    hkpCdPoint p{{}, &bodyA, &bodyB};
    if (hkpCalcGskClosestPoint(gsk, m_cache, p.m_contact.m_separatingNormal, p.m_contact.m_position) == 0) {
        collector.addCdPoint(p);
    }
}

void hkpGskBaseAgent::staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput&, hkpCdBodyPairCollector& collector)
{
    hkMonitorStream::timerBegin("TtGsk");
    const hkTransform bInA = bInAOf(bodyA, bodyB);
    hkpGskVertexCache cache;
    initCache(cache, bodyA, bodyB, bInA);
    hkpGskSolver solver;
    solver.init(cache, convexOf(bodyA), convexOf(bodyB), 1);
    hkVector4 n;
    const int result = solver.findClosestFeatures(convexOf(bodyA), convexOf(bodyB), bInA, n);
    hkMonitorStream::timerEnd("Et");
    // The order matters: the distance in n is read only when the solver did not report
    // penetration.
    if (result == hkpGskSolver::RESULT_PENETRATING ||
        n.v[3] - convexOf(bodyA)->getRadius() - convexOf(bodyB)->getRadius() < 0.0f) {
        collector.addCdBodyPair(bodyA, bodyB);
    }
}

void hkpGskBaseAgent::staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                             const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    ScopedTimer timer("TtGsk");
    const hkTransform bInA = bInAOf(bodyA, bodyB);
    hkpGskVertexCache cache;
    initCache(cache, bodyA, bodyB, bInA);
    hkpGskSolver solver;
    solver.init(cache, convexOf(bodyA), convexOf(bodyB), 0);
    hkVector4 n;
    if (solver.findClosestFeatures(convexOf(bodyA), convexOf(bodyB), bInA, n) != 0) {
        return;
    }
    hkpGskPointOutput out;
    solver.getClosestPoint(out);
    const float rA = convexOf(bodyA)->getRadius();
    const float d = out.m_distance - rA - convexOf(bodyB)->getRadius();
    // A distance equal to the tolerance is rejected, and so is a NaN.
    if (!(d < input.m_tolerance)) {
        return;
    }
    hkVector4 normal = out.m_normalAndDistance;
    normal.v[3] = 0.0f;
    hkVector4 p, q;
    // The normal points towards A, so going back along it by A's radius reaches A's surface, and
    // going d further reaches B's. The reported position is thus the point on B; a negative d
    // moves it back towards A.
    p.setAddMul4(out.m_pointOnA, normal, -rA);
    q.setAddMul4(p, normal, -d);
    q.v[3] = 0.0f;
    hkVector4 qInB;
    qInB.setTransformedInversePos(bInA, q);
    hkpCdPoint cd{{}, &bodyA, &bodyB};
    cd.m_contact.m_position.setTransformedPos(transformOf(bodyB), qInB);
    cd.m_contact.m_position.v[3] = 0.0f;
    cd.m_contact.m_separatingNormal.setRotatedDir(transformOf(bodyA).m_rotation, normal);
    cd.m_contact.m_separatingNormal.v[3] = d;
    collector.addCdPoint(cd);
}
