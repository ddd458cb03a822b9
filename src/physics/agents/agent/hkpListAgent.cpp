/*
 * Collides an arbitrary shape as body A with the enabled children of a list shape as body B. Each
 * step gathers the child indices into a terminated key array and hands it, with the relative
 * transform and movement of the pair, to the 1-n machine, which works on m_childTrack. That track
 * is set up in the constructor, passed to the machine by the per-step and maintenance calls, and
 * must be destroyed in cleanup before the agent goes. The one-off queries bypass it and go to
 * hkpShapeCollectionAgent.
 */
#include "physics/agents/agent/hkpListAgent.h"

#include "physics/agents/agent/hkpHierarchyAgentUtil.h"
#include "physics/agents/agent/hkpShapeCollectionAgent.h"
#include "physics/agents/agent/hkpSymmetricAgent.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/collide/shape/hkpListShape.h"

// The dispatcher is kept as a member because cleanup and calcStatistics receive no collision input
// to take it from.
hkpListAgent::hkpListAgent(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput& input,
                           hkpContactMgr* mgr)
    : hkpCollisionAgent(mgr), m_dispatcher(input.getDispatcher())
{
    hkAgent1nMachine::init(m_childTrack);
}

hkpCollisionAgent* hkpListAgent::create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                        const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    return hkCreateObject<hkpListAgent>(bodyA, bodyB, input, mgr);
}

// The list comes in as A and the bodies are passed on in reverse, so the agent finds its list in
// B.
hkpCollisionAgent* hkpListAgent::createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                               const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    return hkCreateObject<hkpSymmetricAgent<hkpListAgent>>(bodyB, bodyA, input, mgr);
}

void hkpListAgent::getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                   const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    // The collection agent's plain queries take the collection as A. Here the list is B, so the
    // swapped forms are used.
    hkpShapeCollectionAgent::swappedGetPenetrations(bodyA, bodyB, input, collector);
}

void hkpListAgent::getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                    const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    hkpShapeCollectionAgent::swappedGetClosestPoints(bodyA, bodyB, input, collector);
}

void hkpListAgent::linearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpLinearCastCollisionInput& input,
                              hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector)
{
    hkpShapeCollectionAgent::swappedLinearCast(bodyA, bodyB, input, castCollector, startCollector);
}

void hkpListAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                           hkpProcessCollisionOutput& output)
{
    hkpAgent3ProcessInput in;
    in.m_bodyA = &bodyA;
    in.m_bodyB = &bodyB;
    in.m_input = &input;
    in.m_contactMgr = m_contactMgr;
    // The inverse of A's transform times B's, which takes points from B's space to A's.
    in.m_aTb.setMulInverseMul(*static_cast<const hkTransform*>(bodyA.m_motion),
                              *static_cast<const hkTransform*>(bodyB.m_motion));
    // This reads swept motion data, so m_motion must point to a whole hkMotionState on both
    // bodies, with its transform at the start for the casts above.
    hkpHierarchyAgentUtil::calcLinearTimInfo(bodyA, bodyB, input.m_stepInfo.m_deltaTime, in.m_linearTimInfo);

    const auto* list = static_cast<const hkpListShape*>(bodyB.m_shape);
    const int n = list->getNumChildShapes();
    // The array has room for all n keys and the end mark even after its size is rounded down. For
    // 6 children, 44 bytes become 32, which is 8 keys where 7 are needed.
    hkpHierarchyAgentUtil::StackKeys keys(n);
    int k = 0;
    for (int i = 0; i < n; ++i) {
        // Children from MAX_DISABLED_CHILDREN on have no enable bit and always take part. That
        // test must come first, since it keeps the index inside m_enabledChildren. For a smaller
        // index the word is i / 32 and the bit i % 32, so child 37 is bit 5 of word 1.
        if (i >= hkpListShape::MAX_DISABLED_CHILDREN || ((list->m_enabledChildren[i >> 5] >> (i & 31)) & 1u)) {
            keys.keys[k++] = uint32_t(i);
        }
    }
    // process gets no count, so this mark is what ends the keys. An empty list, or one with all
    // its children disabled, still passes an array holding just the mark.
    keys.keys[k] = 0xFFFFFFFFu;
    hkAgent1nMachine::process(m_childTrack, in, list, keys.keys, output);
}

void hkpListAgent::cleanup(hkpConstraintOwner& constraintOwner)
{
    // The child track needs the dispatcher and contact manager held by this agent, so it is
    // destroyed before the agent deletes itself.
    hkAgent1nMachine::destroy(m_childTrack, m_dispatcher, m_contactMgr, constraintOwner);
    deleteObject(true);
}

void hkpListAgent::updateShapeCollectionFilter(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                               const hkpCollisionAgentInput& input, hkpConstraintOwner& owner)
{
    // The fields are filled by position, so their order must match the struct. The container comes
    // from B's shape, as the list is B in this agent.
    const hkpAgent1nMachinePaddedContext context{&bodyA, &bodyB,        nullptr, bodyB.m_shape->getContainer(),
                                                 &input, m_contactMgr, &owner};
    hkAgent1nMachine::updateShapeCollectionFilter(m_childTrack, context);
}

void hkpListAgent::invalidateTim(const hkpCollisionAgentInput& input)
{
    hkAgent1nMachine::invalidateTim(m_childTrack, input);
}

void hkpListAgent::shiftTime(float oldTime, float newTime, const hkpCollisionAgentInput& input)
{
    hkAgent1nMachine::shiftTime(m_childTrack, oldTime, newTime, input);
}

void hkpListAgent::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("ListAgent", 8, this);
    // collectStatistics takes a non-const track, hence the cast in this const method.
    hkAgent1nMachine::collectStatistics(const_cast<hkpAgent1nTrack&>(m_childTrack), m_dispatcher, m_dispatcher,
                                        collector);
    collector->endObject();
}

void hkpListAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    hkpCollisionDispatcher::AgentFuncs swapped;
    swapped.m_createFunc = createSwapped;
    // With the list first, the pair already has the order the collection agent's static queries
    // expect, so they are registered directly. Only the created agent needs the symmetric wrapper.
    swapped.m_getPenetrationsFunc = hkpShapeCollectionAgent::staticGetPenetrations;
    swapped.m_getClosestPointsFunc = hkpShapeCollectionAgent::staticGetClosestPoints;
    swapped.m_linearCastFunc = hkpShapeCollectionAgent::staticLinearCast;
    swapped.m_isFlipped = 1;
    swapped.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(swapped, HK_SHAPE_LIST, HK_SHAPE_ALL);

    hkpCollisionDispatcher::AgentFuncs plain;
    // With the list second it is the other way round: the agent is created directly and the
    // queries are the swapped ones.
    plain.m_createFunc = create;
    plain.m_getPenetrationsFunc = hkpShapeCollectionAgent::swappedGetPenetrations;
    plain.m_getClosestPointsFunc = hkpShapeCollectionAgent::swappedGetClosestPoints;
    plain.m_linearCastFunc = hkpShapeCollectionAgent::swappedLinearCast;
    plain.m_isFlipped = 0;
    plain.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(plain, HK_SHAPE_ALL, HK_SHAPE_LIST);
}
