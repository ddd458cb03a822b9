/*
 * Puts a cheap volume test in front of a costly shape. Every query or step first runs the volume
 * of body A against B and goes on to the detailed child only on a hit. The static functions look
 * both collision functions up in the dispatcher on each call, while the member versions keep two
 * agents: one for the volume, made in the constructor, and one for the child, made on demand.
 * Contact points come from the child agent alone, because the volume agent is queried and cast but
 * never collided.
 */
#include "physics/agents/agent/hkpBvAgent.h"

#include "physics/agents/agent/hkpHierarchyAgentUtil.h"
#include "physics/agents/agent/hkpSymmetricAgent.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/collide/shape/hkpBvShape.h"

using hkpHierarchyAgentUtil::childBody;

namespace {
// The cast is unchecked: the body handed in as A must carry a hkpBvShape, which is why the swapped
// entry points exchange the bodies first.
const hkpBvShape& shapeOf(const hkpCdBody& a)
{
    return *static_cast<const hkpBvShape*>(a.m_shape);
}
// Volume and detail bodies both take A's own motion, so they move with A and differ just in shape
// and key.
hkpCdBody volumeBody(const hkpCdBody& a)
{
    return childBody(shapeOf(a).getBoundingVolumeShape(), 0xFFFFFFFFu, a.m_motion, &a);
}
hkpCdBody detailBody(const hkpCdBody& a)
{
    return childBody(shapeOf(a).getChildShape(), 0, a.m_motion, &a);
}
// The lookup is by the types of the actual inner shapes, so a volume or child that is itself a
// compound shape reaches the functions registered for its own type.
const hkpCollisionDispatcher::AgentFuncs& funcsFor(const hkpCdBody& x, const hkpCdBody& b,
                                                   const hkpCollisionAgentInput& input)
{
    return input.getDispatcher()->getAgent2Func(x.m_shape->getType(), b.m_shape->getType(), false);
}

// The list is closed in the destructor, so begin and end stay paired however the function that
// holds it is left.
struct Timers {
    Timers() { hkMonitorStream::timerListBegin("LthkpBvAgent", "StcheckBvShape"); }
    ~Timers() { hkMonitorStream::timerListEnd("lt"); }
};
} // namespace

hkpBvAgent::hkpBvAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                       hkpContactMgr* mgr)
    : hkpCollisionAgent(mgr)
{
    // The volume agent is made at once because every member query starts with it, and the calls
    // below use it without a null check. The child agent waits for the first hit, so pairs that
    // stay apart never pay for it.
    m_boundingVolumeAgent = input.getDispatcher()->getNewCollisionAgent(volumeBody(bodyA), bodyB, input, mgr);
}

hkpCollisionAgent* hkpBvAgent::create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    return hkCreateObject<hkpBvAgent>(bodyA, bodyB, input, mgr);
}

hkpCollisionAgent* hkpBvAgent::createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                             const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    // The bodies change places here since the constructor reads the bounding volume from its first
    // body.
    return hkCreateObject<hkpSymmetricAgent<hkpBvAgent>>(bodyB, bodyA, input, mgr);
}

bool hkpBvAgent::volumeHit(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input)
{
    // The caller's collector must not see the volume, so the hit goes into a local flag and only
    // the yes or no leaves this function.
    hkpFlagCdBodyPairCollector flag;
    m_boundingVolumeAgent->getPenetrations(volumeBody(bodyA), bodyB, input, flag);
    return flag.hasHit();
}

hkpCollisionAgent* hkpBvAgent::child(const hkpCdBody& childBody, const hkpCdBody& bodyB,
                                     const hkpCollisionAgentInput& input)
{
    hkMonitorStream::timerSplit("Stchild");
    // The agent is kept across calls, so state such as contact points survives from step to step
    // while the volume stays hit. It is given the real contact manager, as its contacts are those
    // of the pair.
    if (!m_childAgent) {
        m_childAgent = input.getDispatcher()->getNewCollisionAgent(childBody, bodyB, input, m_contactMgr);
    }
    return m_childAgent;
}

void hkpBvAgent::staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                       const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    Timers timers;
    const hkpCdBody volume = volumeBody(bodyA);
    hkpFlagCdBodyPairCollector flag;
    funcsFor(volume, bodyB, input).m_getPenetrationsFunc(volume, bodyB, input, flag);
    if (flag.hasHit()) {
        hkMonitorStream::timerSplit("Stchild");
        const hkpCdBody detail = detailBody(bodyA);
        funcsFor(detail, bodyB, input).m_getPenetrationsFunc(detail, bodyB, input, collector);
    }
}

void hkpBvAgent::staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                        const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    Timers timers;
    const hkpCdBody volume = volumeBody(bodyA);
    hkpFlagCdBodyPairCollector flag;
    funcsFor(volume, bodyB, input).m_getPenetrationsFunc(volume, bodyB, input, flag);
    if (flag.hasHit()) {
        hkMonitorStream::timerSplit("Stchild");
        const hkpCdBody detail = detailBody(bodyA);
        funcsFor(detail, bodyB, input).m_getClosestPointsFunc(detail, bodyB, input, collector);
    }
}

void hkpBvAgent::staticLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                  const hkpLinearCastCollisionInput& input, hkpCdPointCollector& castCollector,
                                  hkpCdPointCollector* startCollector)
{
    Timers timers;
    const hkpCdBody volume = volumeBody(bodyA);
    hkpSimpleClosestContactCollector hit;
    // The same collector serves as cast and as start collector, so a volume that already touches B
    // at the start opens the way to the child just as one that meets B along the path does.
    funcsFor(volume, bodyB, input).m_linearCastFunc(volume, bodyB, input, hit, &hit);
    if (hit.m_hasHit) {
        hkMonitorStream::timerSplit("Stchild");
        const hkpCdBody detail = detailBody(bodyA);
        funcsFor(detail, bodyB, input).m_linearCastFunc(detail, bodyB, input, castCollector, startCollector);
    }
}

void hkpBvAgent::getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpCollisionAgentInput& input,
                                 hkpCdBodyPairCollector& collector)
{
    Timers timers;
    if (volumeHit(bodyA, bodyB, input)) {
        const hkpCdBody detail = detailBody(bodyA);
        // A query may create the child agent but does not drop it on a miss; that is left to
        // collide, which has a constraint owner to clean up with.
        child(detail, bodyB, input)->getPenetrations(detail, bodyB, input, collector);
    }
}

void hkpBvAgent::getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                  const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    Timers timers;
    if (volumeHit(bodyA, bodyB, input)) {
        const hkpCdBody detail = detailBody(bodyA);
        child(detail, bodyB, input)->getClosestPoints(detail, bodyB, input, collector);
    }
}

void hkpBvAgent::linearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpLinearCastCollisionInput& input,
                            hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector)
{
    Timers timers;
    hkpSimpleClosestContactCollector hit;
    m_boundingVolumeAgent->linearCast(volumeBody(bodyA), bodyB, input, hit, &hit);
    // A miss returns without touching either collector of the caller, and no child agent is made
    // for it.
    if (hit.m_hasHit) {
        const hkpCdBody detail = detailBody(bodyA);
        child(detail, bodyB, input)->linearCast(detail, bodyB, input, castCollector, startCollector);
    }
}

void hkpBvAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                         hkpProcessCollisionOutput& output)
{
    Timers timers;
    if (volumeHit(bodyA, bodyB, input)) {
        const hkpCdBody detail = detailBody(bodyA);
        child(detail, bodyB, input)->collide(detail, bodyB, input, output);
    } else if (m_childAgent) {
        // Cleanup takes its owner by reference, while the output may hold a null one, so an empty
        // local owner fills in. The pointer is cleared afterwards because the cleaned-up agent
        // must not be used again; the next hit makes a fresh one with no memory of earlier
        // contacts.
        hkpConstraintOwner none;
        m_childAgent->cleanup(output.m_constraintOwner ? *output.m_constraintOwner : none);
        m_childAgent = nullptr;
    }
}

void hkpBvAgent::cleanup(hkpConstraintOwner& constraintOwner)
{
    // Both inner agents are cleaned up before deleteObject, since their pointers live in this
    // object and would be lost with it. The child may be absent if the volume was never hit or was
    // last missed.
    m_boundingVolumeAgent->cleanup(constraintOwner);
    if (m_childAgent) {
        m_childAgent->cleanup(constraintOwner);
        m_childAgent = nullptr;
    }
    deleteObject(true);
}

void hkpBvAgent::updateShapeCollectionFilter(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                             const hkpCollisionAgentInput& input, hkpConstraintOwner& owner)
{
    m_boundingVolumeAgent->updateShapeCollectionFilter(volumeBody(bodyA), bodyB, input, owner);
    // With no child agent there is nothing to update: one made later is created from the bodies
    // and input of that moment.
    if (m_childAgent) {
        m_childAgent->updateShapeCollectionFilter(detailBody(bodyA), bodyB, input, owner);
    }
}

void hkpBvAgent::invalidateTim(const hkpCollisionAgentInput& input)
{
    m_boundingVolumeAgent->invalidateTim(input);
    if (m_childAgent) {
        m_childAgent->invalidateTim(input);
    }
}

void hkpBvAgent::shiftTime(float oldTime, float newTime, const hkpCollisionAgentInput& input)
{
    m_boundingVolumeAgent->shiftTime(oldTime, newTime, input);
    if (m_childAgent) {
        m_childAgent->shiftTime(oldTime, newTime, input);
    }
}

void hkpBvAgent::removePoint(hkContactPointId id)
{
    // Point ids are forwarded to the child alone, as the volume agent makes no contacts. Without a
    // child agent the call does nothing.
    if (m_childAgent) {
        m_childAgent->removePoint(id);
    }
}
void hkpBvAgent::commitPoint(hkContactPointId id)
{
    if (m_childAgent) {
        m_childAgent->commitPoint(id);
    }
}
void hkpBvAgent::clearPoint(hkContactPointId id)
{
    if (m_childAgent) {
        m_childAgent->clearPoint(id);
    }
}

void hkpBvAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    hkpCollisionDispatcher::AgentFuncs swapped;
    swapped.m_createFunc = createSwapped;
    swapped.m_getPenetrationsFunc = hkpSymmetricGetPenetrations<staticGetPenetrations>;
    swapped.m_getClosestPointsFunc = hkpSymmetricGetClosestPoints<staticGetClosestPoints>;
    swapped.m_linearCastFunc = hkpSymmetricLinearCast<staticLinearCast>;
    swapped.m_isFlipped = 1;
    swapped.m_isPredictive = 1;
    // This entry has the volume shape as body B, so its functions swap the bodies and its flipped
    // mark is set; the plain entry below has it as body A. A pair of two such shapes fits both
    // entries, and either way one of them plays the volume side while the other is treated as an
    // ordinary shape.
    dispatcher->registerCollisionAgent(swapped, HK_SHAPE_ALL, HK_SHAPE_BV);

    hkpCollisionDispatcher::AgentFuncs plain;
    plain.m_createFunc = create;
    plain.m_getPenetrationsFunc = staticGetPenetrations;
    plain.m_getClosestPointsFunc = staticGetClosestPoints;
    plain.m_linearCastFunc = staticLinearCast;
    plain.m_isFlipped = 0;
    plain.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(plain, HK_SHAPE_BV, HK_SHAPE_ALL);
}
