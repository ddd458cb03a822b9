/*
 * Collides pairs of boxes. At creation each pair is given either this agent or, when one of the
 * boxes is thin against the tolerance, the convex agent. Every query builds a short-lived
 * hkpBoxPairCollider on the stack; what lasts between steps is the manifold, which collide passes
 * to the collider and whose contact points cleanup gives back. The static queries need no agent,
 * and the virtual ones forward to them, so both give the same answers.
 */
#include "physics/agents/agent/hkpBoxBoxAgent.h"

#include "physics/agents/agent/hkpGskfAgent.h"
#include "physics/agents/agent/hkpPrimitiveAgent.h"
#include "physics/agents/primitive/hkpBoxPairCollider.h"
#include "physics/collide/shape/hkpBoxShape.h"

using hkpPrimitiveAgentUtil::ScopedTimer;

namespace {
// The single-precision value nearest 1.999.
constexpr float kThinBoxFactor = 1.999f;

// With a tolerance of 0.1, a v[3] of 0.05 gives 0.09995 and counts as thin, while 0.0501 gives
// about 0.10015 and does not. The cast is unchecked, so the shape must be a box.
bool tooThin(const hkpCdBody& body, float tolerance)
{
    const auto* box = static_cast<const hkpBoxShape*>(body.m_shape);
    return kThinBoxFactor * box->getHalfExtents().v[3] <= tolerance;
}
} // namespace

hkpBoxBoxAgent::hkpBoxBoxAgent(hkpContactMgr* mgr) : hkpIterativeLinearCastAgent(mgr)
{
    m_manifold.init();
}

hkpCollisionAgent* hkpBoxBoxAgent::create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                          const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    ScopedTimer timer("TtBoxBox");
    // One thin box is enough to send the whole pair to the convex agent.
    if (tooThin(bodyA, input.m_tolerance) || tooThin(bodyB, input.m_tolerance)) {
        return hkpGskfAgent::createGskfAgent(bodyA, bodyB, input, mgr);
    }
    return hkCreateObject<hkpBoxBoxAgent>(mgr);
}

void hkpBoxBoxAgent::staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                           const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    ScopedTimer timer("TtBoxBox");
    hkpBoxPairCollider collider;
    // The nulls take the places where collide passes its process input, contact manager and
    // output; a static query has none of them.
    collider.init(bodyA, bodyB, nullptr, nullptr, nullptr, input.m_tolerance);
    collider.prepareOffsets();
    // The test looks for an axis that keeps the boxes apart, so finding one means nothing is
    // reported.
    if (!collider.findSeparatingAxis(collider.m_tolerance4)) {
        collector.addCdBodyPair(bodyA, bodyB);
    }
}

void hkpBoxBoxAgent::staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    ScopedTimer timer("TtBoxBox");
    hkpBoxPairCollider collider;
    collider.init(bodyA, bodyB, nullptr, nullptr, nullptr, input.m_tolerance);
    hkpCdPoint point{{}, &bodyA, &bodyB};
    bool found;
    collider.getClosestPoint(found, point.m_contact);
    if (found) {
        collector.addCdPoint(point);
    }
}

void hkpBoxBoxAgent::initAgentFunc(hkpCollisionDispatcher::AgentFuncs& f)
{
    f.m_createFunc = create;
    f.m_getPenetrationsFunc = staticGetPenetrations;
    f.m_getClosestPointsFunc = staticGetClosestPoints;
    f.m_linearCastFunc = hkpIterativeLinearCastAgent::staticLinearCast;
    f.m_isFlipped = 0;
    f.m_isPredictive = 0;
}

void hkpBoxBoxAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    hkpCollisionDispatcher::AgentFuncs f;
    initAgentFunc(f);
    dispatcher->registerCollisionAgent(f, HK_SHAPE_BOX, HK_SHAPE_BOX);
}

void hkpBoxBoxAgent::getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    staticGetPenetrations(bodyA, bodyB, input, collector);
}

void hkpBoxBoxAgent::getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    staticGetClosestPoints(bodyA, bodyB, input, collector);
}

void hkpBoxBoxAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                             hkpProcessCollisionOutput& output)
{
    ScopedTimer timer("TtBoxBox");
    hkpBoxPairCollider collider;
    collider.init(bodyA, bodyB, &input, m_contactMgr, &output, input.m_tolerance);
    collider.collideManifold(m_manifold);
}

void hkpBoxBoxAgent::cleanup(hkpConstraintOwner& constraintOwner)
{
    // Each manifold point holds a contact id known to the manager, so the ids go back before
    // deleteObject ends the agent and its manifold. The second bound keeps the index inside the
    // fixed array.
    for (int i = 0; i < m_manifold.m_numPoints && i < hkpBoxPairManifold::MAX_POINTS; ++i) {
        m_contactMgr->removeContactPoint(m_manifold.m_points[i].m_contactPointId, &constraintOwner);
    }
    deleteObject(true);
}
