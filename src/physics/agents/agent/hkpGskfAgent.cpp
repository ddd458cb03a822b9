/*
 * Keeps a manifold of contact points for two convex bodies, in a plain version and a predictive
 * one. The full work of both goes through processManifold, which hands the cache, manifold and
 * separating normal to the GSK step. The predictive version first estimates the distance left at
 * the end of the step and from it chooses to drop the contacts, find a time of impact, refresh the
 * stored points or do the full work. The remaining point methods look up a manifold entry by
 * contact id and remove it, give it its id or empty its vertex counts.
 */
#include "physics/agents/agent/hkpGskfAgent.h"

#include <algorithm>

#include "physics/agents/agent/hkpPrimitiveAgent.h"
#include "physics/agents/convex/hkpGskCollide.h"
#include "physics/agents/convex/hkpGskSolver.h"
#include "physics/agents/convex/hkpGskTimeOfImpact.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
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
} // namespace

hkpGskfAgent::hkpGskfAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB, hkpContactMgr* mgr)
    : hkpGskBaseAgent(bodyA, bodyB, mgr)
{
    m_manifold.clear();
}

hkpCollisionAgent* hkpGskfAgent::createGskfAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                 const hkpCollisionAgentInput&, hkpContactMgr* mgr)
{
    // Without a contact manager there is nobody to own contact points, so the pair gets the base
    // agent, whose collide does nothing but whose queries still work.
    if (mgr == nullptr) {
        return hkCreateObject<hkpGskBaseAgent>(bodyA, bodyB, mgr);
    }
    return hkCreateObject<hkpGskfAgent>(bodyA, bodyB, mgr);
}

hkpCollisionAgent* hkpPredGskfAgent::createPredGskfAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                         const hkpCollisionAgentInput&, hkpContactMgr* mgr)
{
    if (mgr == nullptr) {
        return hkCreateObject<hkpGskBaseAgent>(bodyA, bodyB, mgr);
    }
    return hkCreateObject<hkpPredGskfAgent>(bodyA, bodyB, mgr);
}

void hkpGskfAgent::initAgentFunc(hkpCollisionDispatcher::AgentFuncs& f)
{
    f.m_createFunc = createGskfAgent;
    f.m_getPenetrationsFunc = hkpGskBaseAgent::staticGetPenetrations;
    f.m_getClosestPointsFunc = hkpGskBaseAgent::staticGetClosestPoints;
    f.m_linearCastFunc = hkpIterativeLinearCastAgent::staticLinearCast;
    f.m_isFlipped = 0;
    f.m_isPredictive = 0;
}

void hkpPredGskfAgent::initAgentFunc(hkpCollisionDispatcher::AgentFuncs& f)
{
    // The shared entries must be filled first; called later, this would put back the plain create
    // function and the non-predictive flag.
    hkpGskfAgent::initAgentFunc(f);
    f.m_createFunc = createPredGskfAgent;
    f.m_isPredictive = 1;
}

void hkpGskfAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    hkpCollisionDispatcher::AgentFuncs f;
    initAgentFunc(f);
    dispatcher->registerCollisionAgent(f, HK_SHAPE_CONVEX, HK_SHAPE_CONVEX);
}

void hkpPredGskfAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    hkpCollisionDispatcher::AgentFuncs f;
    initAgentFunc(f);
    dispatcher->registerCollisionAgent(f, HK_SHAPE_CONVEX, HK_SHAPE_CONVEX);
}

void hkpGskfAgent::processManifold(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                   const hkpProcessCollisionInput& input, hkpProcessCollisionOutput& output)
{
    hkpAgent3Input context;
    context.m_bodyA = &bodyA;
    context.m_bodyB = &bodyB;
    context.m_input = &input;
    context.m_contactMgr = m_contactMgr;
    context.m_aTb.setMulInverseMul(transformOf(bodyA), transformOf(bodyB));
    // No stream entry owns this agent's points: deferred ids are never recorded with a stack
    // address (null entry); the flags word is scratch.
    hkpGskVertexCache flags{};
    gskCollideWithManifold(context, nullptr, flags, m_cache, m_manifold, m_separatingNormal, output);
}

void hkpGskfAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                           hkpProcessCollisionOutput& output)
{
    hkMonitorStream::timerListBegin("LtGskAgent", "StTim");
    const hkStepInfo& step = input.m_stepInfo;
    if (step.m_startTime != m_separatingNormalTime && m_separatingNormal.v[3] > input.m_tolerance) {
        m_separatingNormal.v[3] -= projectedApproach(bodyA, bodyB, step, m_separatingNormal);
        if (m_separatingNormal.v[3] > input.m_tolerance) {
            hkMonitorStream::timerListEnd("lt");
            return;
        }
    }
    hkMonitorStream::timerSplit("StGsk");
    // The stamp is the step's end time, because the normal that processManifold is given to update
    // belongs to the end of this step.
    m_separatingNormalTime = step.m_endTime;
    processManifold(bodyA, bodyB, input, output);
    hkMonitorStream::timerListEnd("lt");
}

void hkpPredGskfAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                               hkpProcessCollisionOutput& output)
{
    ScopedTimer timer("TtGsk");
    const hkpCollisionQualityInfo& m = *input.m_collisionQualityInfo;
    const hkStepInfo& step = input.m_stepInfo;
    const float P = m_allowedPenetrationDepth;
    // A match means the last step ended where this one starts, so its normal and distance can be
    // carried on. A new or invalidated agent has time -1 and, for non-negative step times, comes
    // through here.
    if (step.m_startTime != m_separatingNormalTime) {
        if (!m.m_useContinuousPhysics) {
            m_separatingNormalTime = step.m_endTime;
            processManifold(bodyA, bodyB, input, output);
            return;
        }
        // The normal at the start of the step: the bodies placed by their sweeps at startTime.
        hkTransform tA, tB;
        const auto& mA = *static_cast<const hkMotionState*>(bodyA.m_motion);
        const auto& mB = *static_cast<const hkMotionState*>(bodyB.m_motion);
        mA.m_sweptTransform.approxTransformAt(step.m_startTime, tA);
        mB.m_sweptTransform.approxTransformAt(step.m_startTime, tB);
        // The copies' m_motion points at stack transforms, not motion states. They serve
        // calcSeparatingNormal, which needs just a transform; projectedApproach reads sweeps and
        // must get the original bodies.
        hkpCdBody a = bodyA, b = bodyB;
        a.m_motion = &tA;
        b.m_motion = &tB;
        hkpGskSolver solver;
        solver.init(m_cache, convexOf(bodyA), convexOf(bodyB), 0);
        calcSeparatingNormal(a, b, solver, m_separatingNormal);
        if (solver.m_cacheChanged) {
            solver.exportCache(m_cache);
        }
    }
    m_separatingNormalTime = step.m_endTime;
    const float w = m_separatingNormal.v[3];
    // w is the distance at the start of the step and d the estimate for its end. With w 0.10 and
    // an approach of 0.03, d is 0.07.
    const float d = w - projectedApproach(bodyA, bodyB, step, m_separatingNormal);

    // Both limits must be passed. With P 0.04 and a drop distance of 0.01, a d of 0.015 keeps the
    // contacts, since 0.5 * 0.04 = 0.02 is the larger limit. Storing d lets the next step start
    // from it without a solve.
    if (d > m.m_dropContactsDistance && d > 0.5f * P) {
        m_separatingNormal.v[3] = d;
        if (m_manifold.m_numPoints) {
            m_manifold.removeAllPoints(m_contactMgr, output.m_constraintOwner);
        }
        return;
    }
    if (m.m_useContinuousPhysics) {
        // The second term follows the starting distance, so a pair that starts closer may get
        // closer still before the impact search runs. With P 0.1, factors 0.5 and -0.1 and w 0.02,
        // b1 is min(0.05, 0.01) = 0.01: a d of 0.005 starts the search, 0.015 does not.
        const float b1 = std::min(m.m_toiDistanceFactor * P, w + m.m_toiExtraDistanceFactor * P);
        if (d < b1) {
            const float b2 = std::min(m.m_toiTargetFactor * P, w + m.m_toiTargetExtraFactor * P);
            hkpGskToiContext context;
            context.m_bodyA = &bodyA;
            context.m_bodyB = &bodyB;
            context.m_input = &input;
            context.m_contactMgr = m_contactMgr;
            const auto& mA = *static_cast<const hkMotionState*>(bodyA.m_motion);
            const auto& mB = *static_cast<const hkMotionState*>(bodyB.m_motion);
            const float sA = step.m_deltaTime * mA.m_sweptTransform.getInvDeltaTime();
            const float sB = step.m_deltaTime * mB.m_sweptTransform.getInvDeltaTime();
            hkVector4 moveA, moveB;
            moveA.setSub4(mA.m_sweptTransform.m_centerOfMass1, mA.m_sweptTransform.m_centerOfMass0);
            moveB.setSub4(mB.m_sweptTransform.m_centerOfMass1, mB.m_sweptTransform.m_centerOfMass0);
            // B's movement relative to A, scaled to this step, with the angular reach in w. These
            // are the same terms that projectedApproach sums, kept apart here because the search
            // needs the direction too.
            context.m_relativeMovement.setMul4(sB, moveB);
            context.m_relativeMovement.addMul4(-sA, moveA);
            context.m_relativeMovement.v[3] = sA * mA.m_deltaAngle.v[3] * mA.m_objectRadius +
                                              sB * mB.m_deltaAngle.v[3] * mB.m_objectRadius;
            // This runs before processManifold because both are given the same cache and normal,
            // and the manifold work continues from what the search leaves in them.
            gskCalcTimeOfImpact(context, P, b1, b2, m_cache, m_separatingNormal, output);
            processManifold(bodyA, bodyB, input, output);
            return;
        }
    }
    if (d > m.m_refreshOnlyDistance) {
        // The stamp already says end of step, so w has to be lowered to match; otherwise the next
        // step would start from the old, larger distance and underestimate how close the bodies
        // are.
        m_separatingNormal.v[3] = d;
        if (m_manifold.m_numPoints) {
            GskManifoldWorkspace ws;
            ws.m_tolerance = input.m_tolerance;
            ws.m_radiusA = convexOf(bodyA)->getRadius();
            ws.m_radiusB = convexOf(bodyB)->getRadius();
            // The limit is between points without their radii, so both radii are added to the
            // tolerance: 0.05 + 0.1 + 0.05 = 0.2, stored squared as 0.04.
            const float reach = ws.m_radiusA + input.m_tolerance + ws.m_radiusB;
            ws.m_maxDistanceSquared = reach * reach;
            ws.m_separatingNormal = m_separatingNormal;
            const int nA = m_manifold.m_numVertexIdsA, nB = m_manifold.m_numVertexIdsB;
            uint16_t ids[hkpGskPointManifold::MAX_IDS];
            // The manifold stores A's vertex ids first and B's after them. The vertex array keeps
            // that order, which is why index nA separates the two in the calls and the loop below.
            for (int i = 0; i < nA + nB && i < hkpGskPointManifold::MAX_IDS; ++i) {
                ids[i] = m_manifold.getVertexId(i);
            }
            convexOf(bodyA)->convertVertexIdsToVertices(ids, nA, ws.m_vertices);
            convexOf(bodyB)->convertVertexIdsToVertices(ids + nA, nB, ws.m_vertices + nA);
            for (int i = 0; i < nA + nB; ++i) {
                hkVector4 p;
                // The shapes return vertices in their own space, so each takes its own body's
                // current transform. This is how old points follow the bodies without a new GSK
                // solve.
                p.setTransformedPos(i < nA ? transformOf(bodyA) : transformOf(bodyB), ws.m_vertices[i]);
                p.v[3] = 0.0f;
                ws.m_vertices[i] = p;
            }
            m_manifold.verifyAndWritePoints(ws, 0, output, m_contactMgr);
        }
        return;
    }
    processManifold(bodyA, bodyB, input, output);
}

void hkpGskfAgent::cleanup(hkpConstraintOwner& constraintOwner)
{
    // The points must be given back while the manifold and the manager pointer still exist, so
    // this comes before the object deletes itself.
    m_manifold.removeAllPoints(m_contactMgr, &constraintOwner);
    deleteObject(true);
}

void hkpGskfAgent::removePoint(hkContactPointId id)
{
    // Returns right after the removal, since the point count and indices are no longer those the
    // loop started with. An unknown id changes nothing.
    for (int i = 0; i < m_manifold.getNumPoints(); ++i) {
        if (m_manifold.getPoint(i).m_contactPointId == id) {
            m_manifold.removePoint(i);
            return;
        }
    }
}

void hkpGskfAgent::commitPoint(hkContactPointId id)
{
    for (int i = 0; i < m_manifold.getNumPoints(); ++i) {
        hkpGskPointManifold::Point p = m_manifold.getPoint(i);
        // The first point still without an id takes this one, so with several waiting, ids are
        // handed out in manifold order. p is a copy and setPoint is what stores the change.
        if (p.m_contactPointId == HK_INVALID_CONTACT_POINT) {
            p.m_contactPointId = id;
            m_manifold.setPoint(i, p);
            return;
        }
    }
}

void hkpGskfAgent::clearPoint(hkContactPointId id)
{
    for (int i = 0; i < m_manifold.getNumPoints(); ++i) {
        hkpGskPointManifold::Point p = m_manifold.getPoint(i);
        if (p.m_contactPointId == id) {
            // The point keeps its slot and its id and loses just its vertices, unlike in
            // removePoint, so the indices of the other points stay as they are.
            p.m_numVerticesA = 0;
            p.m_numVerticesB = 0;
            m_manifold.setPoint(i, p);
            return;
        }
    }
}
