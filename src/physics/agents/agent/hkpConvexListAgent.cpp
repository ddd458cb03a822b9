/*
 * Collides a convex body A with a convex list B, either as one hull or child by child. In hull
 * mode (m_inGskMode nonzero) the inherited manifold holds the contact points; in list mode the
 * child track holds them, so the methods that touch contact state branch on the flag. collide
 * starts in the current mode and may change over within the step, after putting output back as it
 * was. The static queries keep no state: they test the hull first and go to the children only when
 * its answer calls for it. The create functions let the convex list filter choose the agent.
 */
#include "physics/agents/agent/hkpConvexListAgent.h"

#include <memory>

#include "physics/agents/agent/hkpHierarchyAgentUtil.h"
#include "physics/agents/agent/hkpMapPointsToSubShapeContactMgr.h"
#include "physics/agents/agent/hkpShapeCollectionAgent.h"
#include "physics/agents/agent/hkpSymmetricAgent.h"
#include "physics/agents/convex/hkpGskSolver.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/collide/filter/hkpGroupFilter.h"
#include "physics/collide/shape/hkpConvexListShape.h"

namespace {
using Type = hkpConvexListFilter::ConvexListCollisionType;

// filter(list, other); without a filter a convex list collides normally.
int filterAnswer(const hkpCdBody& list, const hkpCdBody& other, const hkpCollisionAgentInput& input)
{
    // The answer is widened to int so that the switches in the create functions can send a value
    // outside the enum to their default case.
    return input.m_convexListFilter ? int(input.m_convexListFilter->getConvexListCollisionType(list, other, input))
                                    : int(hkpConvexListFilter::TREAT_CONVEX_LIST_AS_NORMAL);
}

// A plain predictive GSK agent on the hull.
hkpCollisionAgent* hullAgent(const hkpCdBody& a, const hkpCdBody& b, hkpContactMgr* mgr)
{
    return hkCreateObject<hkpPredGskfAgent>(a, b, mgr);
}

// The removal calls take a reference, so a caller whose output has no owner passes a do-nothing
// one. The result may refer to none, which therefore has to outlive its use.
hkpConstraintOwner& ownerOf(hkpProcessCollisionOutput& output, hkpConstraintOwner& none)
{
    return output.m_constraintOwner ? *output.m_constraintOwner : none;
}
} // namespace

hkpConvexListAgent::hkpConvexListAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                       const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
    : hkpPredGskfAgent(bodyA, bodyB, mgr), m_dispatcher(input.getDispatcher())
{
    // A negative distance keeps the first hull-mode collide from taking the skip path: with a
    // tolerance of 0 or more, tolerance < -1 is false and GSK runs.
    m_separatingNormal.v[3] = -1.0f;
    m_separatingNormalTime = -1.0f;
}

// An answer outside the three the filter may give makes the null agent: the caller always gets
// an agent it can use and clean up.
hkpCollisionAgent* hkpConvexListAgent::createConvexConvexList(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                              const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    // Without a contact manager the filter is not asked, and the pair goes straight to the
    // collection agent, swapped because the list is body B.
    if (!mgr) {
        return hkpShapeCollectionAgent::createSwapped(bodyA, bodyB, input, mgr);
    }
    // The filter takes the list first, so the bodies are passed in reverse here.
    switch (filterAnswer(bodyB, bodyA, input)) {
    case hkpConvexListFilter::TREAT_CONVEX_LIST_AS_NORMAL:
        return hkCreateObject<hkpConvexListAgent>(bodyA, bodyB, input, mgr);
    case hkpConvexListFilter::TREAT_CONVEX_LIST_AS_LIST:
        return hkpShapeCollectionAgent::createSwapped(bodyA, bodyB, input, mgr);
    case hkpConvexListFilter::TREAT_CONVEX_LIST_AS_CONVEX:
        return hullAgent(bodyA, bodyB, mgr);
    default:
        return hkpNullAgent::getNullAgent();
    }
}

hkpCollisionAgent* hkpConvexListAgent::createConvexListConvex(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                              const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    if (!mgr) {
        return hkpShapeCollectionAgent::create(bodyA, bodyB, input, mgr);
    }
    switch (filterAnswer(bodyA, bodyB, input)) {
    case hkpConvexListFilter::TREAT_CONVEX_LIST_AS_NORMAL:
        // The agent's code expects the list as body B. The bodies are handed over exchanged, and
        // the symmetric wrapper turns the later calls round to match. The hull agent below needs
        // no such exchange, since it treats both bodies as plain convex shapes.
        return hkCreateObject<hkpSymmetricAgent<hkpConvexListAgent>>(bodyB, bodyA, input, mgr);
    case hkpConvexListFilter::TREAT_CONVEX_LIST_AS_LIST:
        return hkpShapeCollectionAgent::create(bodyA, bodyB, input, mgr);
    case hkpConvexListFilter::TREAT_CONVEX_LIST_AS_CONVEX:
        return hullAgent(bodyA, bodyB, mgr);
    default:
        return hkpNullAgent::getNullAgent();
    }
}

hkpCollisionAgent* hkpConvexListAgent::createConvexListConvexList(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                                  const hkpCollisionAgentInput& input,
                                                                  hkpContactMgr* mgr)
{
    if (!mgr) {
        return hkpShapeCollectionAgent::create(bodyA, bodyB, input, mgr);
    }
    // A is asked about first, as the list, and B only if A is to be a plain hull. So if A answers
    // normal, B's own answer is never requested and B plays the convex side; if A answers convex
    // and B answers list, B's children are collided with A's hull.
    switch (filterAnswer(bodyA, bodyB, input)) {
    case hkpConvexListFilter::TREAT_CONVEX_LIST_AS_NORMAL:
        return hkCreateObject<hkpSymmetricAgent<hkpConvexListAgent>>(bodyB, bodyA, input, mgr);
    case hkpConvexListFilter::TREAT_CONVEX_LIST_AS_LIST:
        return hkpShapeCollectionAgent::create(bodyA, bodyB, input, mgr);
    case hkpConvexListFilter::TREAT_CONVEX_LIST_AS_CONVEX:
        switch (filterAnswer(bodyB, bodyA, input)) {
        case hkpConvexListFilter::TREAT_CONVEX_LIST_AS_NORMAL:
            return hkCreateObject<hkpConvexListAgent>(bodyA, bodyB, input, mgr);
        case hkpConvexListFilter::TREAT_CONVEX_LIST_AS_LIST:
            return hkpShapeCollectionAgent::createSwapped(bodyA, bodyB, input, mgr);
        case hkpConvexListFilter::TREAT_CONVEX_LIST_AS_CONVEX:
            return hullAgent(bodyA, bodyB, mgr);
        default:
            return hkpNullAgent::getNullAgent();
        }
    default:
        return hkpNullAgent::getNullAgent();
    }
}

void hkpConvexListAgent::staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    hkMonitorStream::timerListBegin("LtCvxList", "StcheckHull");
    hkpFlagCdBodyPairCollector penetrating;
    // Penetration is asked first: once the hulls overlap, the hull distance says nothing about the
    // children, which may still be clear of A, so they have to answer.
    hkpGskBaseAgent::staticGetPenetrations(bodyA, bodyB, input, penetrating);
    bool children = penetrating.hasHit();
    if (!children) {
        hkpClosestCdPointCollector closest;
        hkpGskBaseAgent::staticGetClosestPoints(bodyA, bodyB, input, closest);
        if (closest.hasHit()) {
            const auto* list = static_cast<const hkpConvexListShape*>(bodyB.m_shape);
            // A distant hull is a good enough answer and is reported with the list itself as body
            // B, not a child. With a threshold of 0.1, a hull distance of 0.3 is reported as it
            // stands, while 0.05 sends the query to the children. If the hull query finds nothing,
            // nothing is reported.
            if (closest.m_hitPoint.m_contact.getDistance() > list->m_minDistanceToUseConvexHullForGetClosestPoints) {
                const hkpCdPoint p{closest.m_hitPoint.m_contact, &bodyA, &bodyB};
                collector.addCdPoint(p);
            } else {
                children = true;
            }
        }
    }
    if (children) {
        hkMonitorStream::timerSplit("Stchildren");
        hkpShapeCollectionAgent::swappedGetClosestPoints(bodyA, bodyB, input, collector);
    }
    hkMonitorStream::timerListEnd("lt");
}

void hkpConvexListAgent::staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                               const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    hkMonitorStream::timerListBegin("LtCvxList", "StcheckHull");
    // A local flag collector takes the hull's answer, because a hull hit is no result for the
    // caller. The children lie within the hull, so a clear hull rules them all out; a hit only
    // means that they must be tested.
    hkpFlagCdBodyPairCollector penetrating;
    hkpGskBaseAgent::staticGetPenetrations(bodyA, bodyB, input, penetrating);
    if (penetrating.hasHit()) {
        hkMonitorStream::timerSplit("Stchildren");
        hkpShapeCollectionAgent::swappedGetPenetrations(bodyA, bodyB, input, collector);
    }
    hkMonitorStream::timerListEnd("lt");
}

void hkpConvexListAgent::staticLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                          const hkpLinearCastCollisionInput& input, hkpCdPointCollector& castCollector,
                                          hkpCdPointCollector* startCollector)
{
    hkMonitorStream::timerListBegin("LtCvsListAgent", "StcheckHull");
    hkpSimpleClosestContactCollector hull;
    // One collector serves as both cast and start collector, so a hit along the path and a point
    // already within tolerance at the start both set m_hasHit. Only that flag is read; the
    // children then repeat the whole cast and report to the caller's collectors.
    hkpIterativeLinearCastAgent::staticLinearCast(bodyA, bodyB, input, hull, &hull);
    if (hull.m_hasHit) {
        hkMonitorStream::timerSplit("Stchild");
        hkpShapeCollectionAgent::swappedLinearCast(bodyA, bodyB, input, castCollector, startCollector);
    }
    hkMonitorStream::timerListEnd("lt");
}

// The hull's points are removed from the contact manager before the manifold is cleared, since the
// manifold holds their ids. m_contactMgr has to be the agent's own manager again by this point,
// not the wrapper that collide installs.
void hkpConvexListAgent::switchToListMode(const hkpCdBody&, const hkpCdBody&, hkpProcessCollisionOutput& output)
{
    hkpConstraintOwner none;
    m_manifold.removeAllPoints(m_contactMgr, &ownerOf(output, none));
    m_manifold.clear();
    m_inGskMode = 0;
    hkAgent1nMachine::init(m_childTrack);
    m_hullCheckCountdown = HULL_TEST_PERIOD;
}

void hkpConvexListAgent::collideChildren(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                         const hkpProcessCollisionInput& input, const hkVector4& movement,
                                         hkpProcessCollisionOutput& output)
{
    hkpAgent3ProcessInput in;
    in.m_bodyA = &bodyA;
    in.m_bodyB = &bodyB;
    in.m_input = &input;
    in.m_contactMgr = m_contactMgr;
    in.m_aTb.setMulInverseMul(*static_cast<const hkTransform*>(bodyA.m_motion),
                              *static_cast<const hkTransform*>(bodyB.m_motion));
    in.m_linearTimInfo = movement;
    const auto* list = static_cast<const hkpConvexListShape*>(bodyB.m_shape);
    const int n = list->getNumChildShapes();
    // Every child is passed on, with its index as its key and 0xFFFFFFFF ending the list: three
    // children give 0, 1, 2, 0xFFFFFFFF. The key array needs room for n + 1 entries.
    hkpHierarchyAgentUtil::StackKeys keys(n);
    for (int i = 0; i < n; ++i) {
        keys.keys[i] = uint32_t(i);
    }
    keys.keys[n] = 0xFFFFFFFFu;
    hkAgent1nMachine::process(m_childTrack, in, list, keys.keys, output);
}

void hkpConvexListAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                                 hkpProcessCollisionOutput& output)
{
    hkMonitorStream::timerListBegin("LtCvxLst", "StTim");
    hkVector4 movement;
    hkpHierarchyAgentUtil::calcLinearTimInfo(bodyA, bodyB, input.m_stepInfo.m_deltaTime, movement);
    auto backup = std::make_unique<hkpProcessCollisionOutputBackup>();
    // Taken before either mode writes to output, so that a change of mode can drop what the
    // abandoned mode left there.
    backup->take(output);
    hkpConstraintOwner none;

    bool listStep = !m_inGskMode;
    // Runs at most twice: only a list step that finds the hull clear continues, and the hull pass
    // after it ends in a break on each path, even when it changes back to the children.
    for (;;) {
        if (listStep) {
            hkMonitorStream::timerSplit("StStream");
            const int16_t k = m_hullCheckCountdown;
            m_hullCheckCountdown = int16_t(k - 1);
            // The old value is tested, so a countdown of 0 still passes without a hull test. After
            // a failed test with a period of 3, the next steps see 3, 2, 1 and 0, and the one that
            // sees -1 tests again.
            if (k < 0) {
                m_hullCheckCountdown = HULL_TEST_PERIOD;
                const hkTransform& tA = *static_cast<const hkTransform*>(bodyA.m_motion);
                hkTransform bInA;
                bInA.setMulInverseMul(tA, *static_cast<const hkTransform*>(bodyB.m_motion));
                const hkpGskInput gsk{&bInA, &tA, static_cast<const hkpConvexShape*>(bodyA.m_shape),
                                      static_cast<const hkpConvexShape*>(bodyB.m_shape), input.m_tolerance};
                hkVector4 point;
                if (hkpCalcGskClosestPoint(gsk, m_cache, m_separatingNormal, point) != 0) {
                    // the hull is clear of A: one hull again, tested at once
                    hkAgent1nMachine::destroy(m_childTrack, m_dispatcher, m_contactMgr, ownerOf(output, none));
                    m_manifold.clear();
                    m_inGskMode = 1;
                    backup->restore(bodyA, bodyB, output, m_contactMgr);
                    listStep = false;
                    continue;
                }
            }
            collideChildren(bodyA, bodyB, input, movement, output);
            break;
        }

        // hull mode
        if (input.m_tolerance < m_separatingNormal.v[3]) {
            // Uses up the cached distance instead of measuring it again: the motion along the
            // normal and movement's w are taken off. With distance 0.5, a dot product of 0.1, w
            // 0.05 and tolerance 0.1, 0.35 remains and GSK is skipped. The reduced value is kept,
            // so the steps add up until the tolerance is reached.
            m_separatingNormal.v[3] -= m_separatingNormal.dot3(movement) + movement.v[3];
            if (input.m_tolerance < m_separatingNormal.v[3]) {
                // The bodies are now known to be farther apart than the tolerance, so points left
                // from earlier steps no longer hold.
                if (m_manifold.getNumPoints()) {
                    m_manifold.removeAllPoints(m_contactMgr, &ownerOf(output, none));
                }
                break;
            }
        }
        hkMonitorStream::timerSplit("StGsk");
        hkpMapPointsToSubShapeContactMgr wrapper(m_contactMgr);
        hkpContactMgr* own = m_contactMgr;
        // The inherited collide adds its points through m_contactMgr, so the wrapper stands in for
        // that call alone. It is a local object: the agent's own manager must be back before
        // restore and switchToListMode use the member, and before the wrapper goes out of scope.
        m_contactMgr = &wrapper;
        hkpPredGskfAgent::collide(bodyA, bodyB, input, output);
        m_contactMgr = own;
        bool toList = wrapper.m_subShapeMismatch != 0;
        // On the first collide only, a hull contact deeper than twice the allowed penetration also
        // selects the children, because A may sit in a hollow that the hull covers but no child
        // fills. With 0.05 allowed, a distance of -0.15 changes over and -0.08 does not.
        if (!toList && m_manifold.getNumPoints() && !m_firstCollideDone) {
            const float m = hkpGskBaseAgent::rootAllowedPenetrationDepth(bodyA, bodyB);
            toList = m_separatingNormal.v[3] < -2.0f * m;
        }
        if (!toList) {
            break;
        }
        // Without this, the hull's points would stay in output beside those the children are about
        // to add.
        backup->restore(bodyA, bodyB, output, m_contactMgr);
        switchToListMode(bodyA, bodyB, output);
        listStep = true;
        // the switch step collides the children without a hull test (countdown 25)
        hkMonitorStream::timerSplit("StStream");
        m_hullCheckCountdown = int16_t(m_hullCheckCountdown - 1);
        collideChildren(bodyA, bodyB, input, movement, output);
        break;
    }
    // Set on every way out of the loop, the skipped step included, so the deep-start test above
    // cannot apply to a later step.
    m_firstCollideDone = 1;
    hkMonitorStream::timerListEnd("lt");
}

void hkpConvexListAgent::cleanup(hkpConstraintOwner& constraintOwner)
{
    // The mode tells which side still holds point ids, and they must be given back before
    // deleteObject; the agent may not be touched after that call.
    if (m_inGskMode) {
        m_manifold.removeAllPoints(m_contactMgr, &constraintOwner);
    } else {
        hkAgent1nMachine::destroy(m_childTrack, m_dispatcher, m_contactMgr, constraintOwner);
    }
    deleteObject(true);
}

void hkpConvexListAgent::updateShapeCollectionFilter(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                     const hkpCollisionAgentInput& input, hkpConstraintOwner& owner)
{
    // In hull mode there are no child agents to filter again.
    if (!m_inGskMode) {
        const hkpAgent1nMachinePaddedContext context{&bodyA, &bodyB,        nullptr, bodyB.m_shape->getContainer(),
                                                     &input, m_contactMgr, &owner};
        hkAgent1nMachine::updateShapeCollectionFilter(m_childTrack, context);
    }
}

void hkpConvexListAgent::invalidateTim(const hkpCollisionAgentInput& input)
{
    if (m_inGskMode) {
        // Clearing the normal also sets its distance to 0, so with a tolerance of 0 or more the
        // next collide cannot skip GSK on old data.
        m_separatingNormal.setZero4();
        m_separatingNormalTime = -1.0f;
    } else {
        hkAgent1nMachine::invalidateTim(m_childTrack, input);
    }
}

void hkpConvexListAgent::shiftTime(float oldTime, float newTime, const hkpCollisionAgentInput& input)
{
    if (m_inGskMode) {
        hkpGskBaseAgent::shiftTime(oldTime, newTime, input);
    } else {
        hkAgent1nMachine::shiftTime(m_childTrack, oldTime, newTime, input);
    }
}

void hkpConvexListAgent::removePoint(hkContactPointId id)
{
    // In list mode the manifold has been cleared, so there is no point here to match the id;
    // commitPoint and clearPoint ignore the call for the same reason.
    if (m_inGskMode) {
        hkpGskfAgent::removePoint(id);
    }
}

void hkpConvexListAgent::commitPoint(hkContactPointId id)
{
    if (m_inGskMode) {
        hkpGskfAgent::commitPoint(id);
    }
}

void hkpConvexListAgent::clearPoint(hkContactPointId id)
{
    if (!m_inGskMode) {
        return;
    }
    for (int i = 0; i < m_manifold.getNumPoints(); ++i) {
        // p is changed and then written back with setPoint. The point keeps its place and id but
        // no longer names any vertices. An unknown id changes nothing.
        hkpGskPointManifold::Point p = m_manifold.getPoint(i);
        if (p.m_contactPointId == id) {
            p.m_numVerticesA = 0;
            p.m_numVerticesB = 0;
            m_manifold.setPoint(i, p);
            return;
        }
    }
}

void hkpConvexListAgent::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("ConvexListAgent", 8, this);
    if (!m_inGskMode) {
        hkAgent1nMachine::collectStatistics(const_cast<hkpAgent1nTrack&>(m_childTrack), m_dispatcher, m_dispatcher,
                                            collector);
    }
    collector->endObject();
}

void hkpConvexListAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    hkpCollisionDispatcher::AgentFuncs swapped;
    // The create function puts the bodies in order itself, so it is registered directly, while the
    // static queries expect the list as B and go through the symmetric adapters.
    swapped.m_createFunc = createConvexListConvex;
    swapped.m_getPenetrationsFunc = hkpSymmetricGetPenetrations<staticGetPenetrations>;
    swapped.m_getClosestPointsFunc = hkpSymmetricGetClosestPoints<staticGetClosestPoints>;
    swapped.m_linearCastFunc = hkpSymmetricLinearCast<staticLinearCast>;
    swapped.m_isFlipped = 1;
    swapped.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(swapped, HK_SHAPE_CONVEX_LIST, HK_SHAPE_CONVEX);

    hkpCollisionDispatcher::AgentFuncs f;
    f.m_createFunc = createConvexConvexList;
    f.m_getPenetrationsFunc = staticGetPenetrations;
    f.m_getClosestPointsFunc = staticGetClosestPoints;
    f.m_linearCastFunc = staticLinearCast;
    f.m_isFlipped = 0;
    f.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(f, HK_SHAPE_CONVEX, HK_SHAPE_CONVEX_LIST);

    // Only creation differs for two lists. The static queries are shared with the convex record,
    // so they take A as one convex shape and go into the children of B alone.
    hkpCollisionDispatcher::AgentFuncs listList = f;
    listList.m_createFunc = createConvexListConvexList;
    dispatcher->registerCollisionAgent(listList, HK_SHAPE_CONVEX_LIST, HK_SHAPE_CONVEX_LIST);
}
