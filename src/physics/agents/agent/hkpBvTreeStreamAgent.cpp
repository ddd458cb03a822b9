/*
 * Collides a body with a tree-shaped body by keeping a track of child entries and feeding it
 * sorted child keys from the tree. Each collide works out a swept query box, then either processes
 * the track as it stands, when the cached box still covers the query, or asks the tree and passes
 * the new keys along. The cached box vouches for the track's contents, so a step that leaves the
 * track out of date also zeroes the box to force a new query. Penetration, closest point and cast
 * queries do not use the track.
 */
#include "physics/agents/agent/hkpBvTreeStreamAgent.h"

#include <algorithm>

#include "physics/agents/agent/hkpBvTreeAgent.h"
#include "physics/agents/agent/hkpHierarchyAgentUtil.h"
#include "physics/agents/agent/hkpSymmetricAgent.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/base/memory/hkMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/collide/shape/hkpBvTreeShape.h"

// Neither body is read here; the track gets its entries from later collide calls. The dispatcher
// is kept because cleanup and calcStatistics need one and receive no collision input to take it
// from.
hkpBvTreeStreamAgent::hkpBvTreeStreamAgent(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput& input,
                                           hkpContactMgr* mgr)
    : hkpCollisionAgent(mgr), m_dispatcher(input.getDispatcher())
{
    // A box of zero size at the origin stands for "nothing cached": a query box with any extent
    // cannot lie inside it, so the next collide goes to the tree.
    m_cachedAabb.m_min.setZero4();
    m_cachedAabb.m_max.setZero4();
    hkAgent1nMachine::init(m_agentTrack);
}

hkpCollisionAgent* hkpBvTreeStreamAgent::create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    return hkCreateObject<hkpBvTreeStreamAgent>(bodyA, bodyB, input, mgr);
}

hkpCollisionAgent* hkpBvTreeStreamAgent::createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                       const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    // The tree is body A in this order, so the bodies are exchanged before they reach the wrapped
    // agent, which expects the tree as B.
    return hkCreateObject<hkpSymmetricAgent<hkpBvTreeStreamAgent>>(bodyB, bodyA, input, mgr);
}

void hkpBvTreeStreamAgent::getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                           const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    hkpBvTreeAgent::staticGetPenetrations(bodyA, bodyB, input, collector);
}

void hkpBvTreeStreamAgent::getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    hkpBvTreeAgent::staticGetClosestPoints(bodyA, bodyB, input, collector);
}

void hkpBvTreeStreamAgent::linearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpLinearCastCollisionInput& input, hkpCdPointCollector& castCollector,
                                      hkpCdPointCollector* startCollector)
{
    // The cast is looked up by shape types because this class serves both plain tree and MOPP
    // pairs, which are registered with different cast functions. A direct call to the tree agent's
    // cast would bypass the MOPP one.
    input.getDispatcher()->getAgent2Func(bodyA.m_shape->getType(), bodyB.m_shape->getType(), false).m_linearCastFunc(
        bodyA, bodyB, input, castCollector, startCollector);
}

void hkpBvTreeStreamAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                   const hkpProcessCollisionInput& input, hkpProcessCollisionOutput& output)
{
    hkMonitorStream::timerListBegin("LtBvTree3", "StQueryTree");
    hkpAgent3ProcessInput in;
    in.m_bodyA = &bodyA;
    in.m_bodyB = &bodyB;
    in.m_input = &input;
    in.m_contactMgr = m_contactMgr;
    in.m_aTb.setMulInverseMul(*static_cast<const hkTransform*>(bodyA.m_motion),
                              *static_cast<const hkTransform*>(bodyB.m_motion));
    hkpHierarchyAgentUtil::calcLinearTimInfo(bodyA, bodyB, input.m_stepInfo.m_deltaTime, in.m_linearTimInfo);
    const hkpShapeContainer* container = bodyB.m_shape->getContainer();

    hkAabb box;
    hkVector4 movement;
    hkpBvTreeAgent::calcQueryBox(bodyA, bodyB, input, box, movement);
    // On a miss this call has already grown box and stored it in m_cachedAabb, so the query below
    // covers the same space that the cache will vouch for. On a hit, null takes the place of the
    // key list and the track keeps the children it has.
    if (hkpBvTreeAgent::updateCachedBox(box, movement, input.m_tolerance, m_cachedAabb)) {
        hkMonitorStream::timerSplit("StNarrow");
        hkAgent1nMachine::process(m_agentTrack, in, container, nullptr, output);
        // Every way out of collide has to close the timer list opened at the top, the early
        // returns included.
        hkMonitorStream::timerListEnd("lt");
        return;
    }
    hkInplaceArray<uint32_t, 128> keys;
    static_cast<const hkpBvTreeShape*>(bodyB.m_shape)->queryAabb(box, keys);
    // Estimates the extra bytes the track may need: 512 for every four keys, less the sectors it
    // already has, plus one spare that also covers the remainder of the division. With 40 keys and
    // 3 sectors that is 5120 - 1536 + 512 = 4096. Duplicates are still counted here, so the figure
    // can be high.
    const int ask = keys.getSize() / 4 * 512 - m_agentTrack.m_sectors.getSize() * 512 + 512;
    hkMemory* memory = hkMemory::getInstancePtr();
    // A track with more sectors than needed gives a negative figure, which is clamped to 0: 4 keys
    // and 5 sectors give 512 - 2560 + 512 = -1536. When memory is short the box must be cleared,
    // since updateCachedBox has already stored it; otherwise the next step could hit the cache and
    // process a track that never received these keys.
    if (memory && !memory->hasMemoryAvailable(std::max(ask, 0))) {
        // nothing collided this step; the next one queries again
        m_cachedAabb.m_min.setZero4();
        m_cachedAabb.m_max.setZero4();
        hkMonitorStream::timerListEnd("lt");
        return;
    }
    // Puts the keys in ascending order and leaves one of each, so that a child reported twice gets
    // a single entry: 7, 3, 7 becomes 3, 7. Removing duplicates relies on the sort, as std::unique
    // drops only equal neighbours.
    std::sort(keys.begin(), keys.end());
    keys.setSize(int(std::unique(keys.begin(), keys.end()) - keys.begin()));
    // End mark for the list, which is handed over as a bare pointer without a count. Being the
    // largest 32-bit value, it keeps the order ascending, but it must be added after the two steps
    // above.
    keys.pushBack(0xFFFFFFFFu);
    hkMonitorStream::timerSplit("StNarrow");
    hkAgent1nMachine::process(m_agentTrack, in, container, keys.begin(), output);
    hkMonitorStream::timerListEnd("lt");
}

void hkpBvTreeStreamAgent::cleanup(hkpConstraintOwner& constraintOwner)
{
    // The child entries go first, while the track, dispatcher and contact manager are still there
    // to be used. No member may be touched after deleteObject.
    hkAgent1nMachine::destroy(m_agentTrack, m_dispatcher, m_contactMgr, constraintOwner);
    deleteObject(true);
}

void hkpBvTreeStreamAgent::updateShapeCollectionFilter(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                       const hkpCollisionAgentInput& input, hkpConstraintOwner& owner)
{
    // A changed filter can let in children that the track does not hold, so the cached box is
    // dropped and the next collide asks the tree again.
    m_cachedAabb.m_min.setZero4();
    m_cachedAabb.m_max.setZero4();
    const hkpAgent1nMachinePaddedContext context{&bodyA, &bodyB,        nullptr, bodyB.m_shape->getContainer(),
                                                 &input, m_contactMgr, &owner};
    hkAgent1nMachine::updateShapeCollectionFilter(m_agentTrack, context);
}

void hkpBvTreeStreamAgent::invalidateTim(const hkpCollisionAgentInput& input)
{
    hkAgent1nMachine::invalidateTim(m_agentTrack, input);
}

void hkpBvTreeStreamAgent::shiftTime(float oldTime, float newTime, const hkpCollisionAgentInput& input)
{
    hkAgent1nMachine::shiftTime(m_agentTrack, oldTime, newTime, input);
}

void hkpBvTreeStreamAgent::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("BvTreeAgt3", 8, this);
    // The track is only being read for statistics; the cast is there because collectStatistics
    // takes it as non-const.
    hkAgent1nMachine::collectStatistics(const_cast<hkpAgent1nTrack&>(m_agentTrack), m_dispatcher, m_dispatcher,
                                        collector);
    collector->endObject();
}

namespace {
// Registers one tree type against one other type in both orders. Only the casts differ between
// tree kinds, so they come in as parameters; swappedCast must be the symmetric wrapper of cast.
void registerTreePair(hkpCollisionDispatcher* d, int treeType, int otherType, hkpCollisionAgent::LinearCastFunc cast,
                      hkpCollisionAgent::LinearCastFunc swappedCast)
{
    hkpCollisionDispatcher::AgentFuncs swapped;
    swapped.m_createFunc = hkpBvTreeStreamAgent::createSwapped;
    swapped.m_getPenetrationsFunc = hkpSymmetricGetPenetrations<hkpBvTreeAgent::staticGetPenetrations>;
    swapped.m_getClosestPointsFunc = hkpSymmetricGetClosestPoints<hkpBvTreeAgent::staticGetClosestPoints>;
    swapped.m_linearCastFunc = swappedCast;
    swapped.m_isFlipped = 1;
    swapped.m_isPredictive = 1;
    // The key order has to match the create function: with the tree type first, body A is the
    // tree, which is what createSwapped expects.
    d->registerCollisionAgent(swapped, treeType, otherType);

    hkpCollisionDispatcher::AgentFuncs plain;
    plain.m_createFunc = hkpBvTreeStreamAgent::create;
    plain.m_getPenetrationsFunc = hkpBvTreeAgent::staticGetPenetrations;
    plain.m_getClosestPointsFunc = hkpBvTreeAgent::staticGetClosestPoints;
    plain.m_linearCastFunc = cast;
    plain.m_isFlipped = 0;
    plain.m_isPredictive = 1;
    d->registerCollisionAgent(plain, otherType, treeType);
}
} // namespace

void hkpBvTreeStreamAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    registerTreePair(dispatcher, HK_SHAPE_BV_TREE, HK_SHAPE_CONVEX, hkpBvTreeAgent::staticLinearCast,
                     hkpSymmetricLinearCast<hkpBvTreeAgent::staticLinearCast>);
}

void hkpBvTreeStreamAgent::registerMultiRayAgent(hkpCollisionDispatcher* dispatcher)
{
    registerTreePair(dispatcher, HK_SHAPE_BV_TREE, HK_SHAPE_MULTI_RAY, hkpBvTreeAgent::staticLinearCast,
                     hkpSymmetricLinearCast<hkpBvTreeAgent::staticLinearCast>);
}

void hkpBvTreeStreamAgent::registerMoppAgent(hkpCollisionDispatcher* dispatcher)
{
    registerTreePair(dispatcher, HK_SHAPE_MOPP, HK_SHAPE_CONVEX, hkpMoppAgent::staticLinearCast,
                     hkpSymmetricLinearCast<hkpMoppAgent::staticLinearCast>);
    // Two MOPP bodies need just one record, as both keys are the same. Its agents come from
    // hkpMoppAgent rather than from this class, and its static queries walk body B as the tree.
    hkpCollisionDispatcher::AgentFuncs moppMopp;
    moppMopp.m_createFunc = hkpMoppAgent::createMoppMopp;
    moppMopp.m_getPenetrationsFunc = hkpBvTreeAgent::staticGetPenetrations;
    moppMopp.m_getClosestPointsFunc = hkpBvTreeAgent::staticGetClosestPoints;
    moppMopp.m_linearCastFunc = hkpMoppAgent::staticLinearCast;
    moppMopp.m_isFlipped = 0;
    moppMopp.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(moppMopp, HK_SHAPE_MOPP, HK_SHAPE_MOPP);
}
