/*
 * Collides a container shape (body A) with another body by splitting the pair into one child pair
 * per enabled key. The static queries walk the container, ask the filter and look up the child's
 * functions anew on each call. An agent instead keeps a list of keys with their child agents,
 * filtered at creation, and its own queries and collide run through that list without asking the
 * filter. A filter change therefore reaches an existing agent only through
 * updateShapeCollectionFilter. For the reversed pair, the swapped functions put the collection
 * first again.
 */
#include "physics/agents/agent/hkpShapeCollectionAgent.h"

#include <algorithm>

#include "physics/agents/agent/hkpHierarchyAgentUtil.h"
#include "physics/agents/agent/hkpSymmetricAgent.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/collide/filter/hkpCollisionFilter.h"

using hkpHierarchyAgentUtil::childBody;

namespace {
// Marks the end of a container's keys. The walks test for it before fetching a child, so it is
// never used as a key itself.
constexpr uint32_t END_KEY = 0xFFFFFFFFu;

// Without a filter every child is enabled. The filter takes the bodies in reverse, B first, so
// that the container's body stands next to its container and key.
bool enabled(const hkpCollisionAgentInput& input, const hkpCdBody& a, const hkpCdBody& b,
             const hkpShapeContainer& container, uint32_t key)
{
    return !input.m_filter || input.m_filter->isCollisionEnabled(input, b, a, container, key);
}

// Looked up per child, not once per query, since the children of one container can differ in shape
// type.
const hkpCollisionDispatcher::AgentFuncs& childFuncs(const hkpShape* child, const hkpCdBody& b,
                                                      const hkpCollisionAgentInput& input)
{
    return input.getDispatcher()->getAgent2Func(child->getType(), b.m_shape->getType(), false);
}

// Calls f(childBody) for every enabled key of A's container, from the first key to the end key;
// f returns false to stop.
template <class F>
void forEnabledChildren(const hkpCdBody& a, const hkpCdBody& b, const hkpCollisionAgentInput& input, F&& f)
{
    const hkpShapeContainer* container = a.m_shape->getContainer();
    // One buffer serves the whole walk, and a child shape may live in it until the next
    // getChildShape call. The child body is a loop local as well, so f must not keep a pointer to
    // either.
    alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    for (uint32_t key = container->getFirstKey(); key != END_KEY; key = container->getNextKey(key)) {
        // Asking the filter first spares fetching a disabled child; the loop header still moves on
        // to the next key.
        if (!enabled(input, a, b, *container, key)) {
            continue;
        }
        // The child takes A's motion and has A as its parent, so a walk up the parent chain from
        // the child passes through A to the root.
        const hkpCdBody child = childBody(container->getChildShape(key, buffer), key, a.m_motion, &a);
        if (!f(child)) {
            return;
        }
    }
}

// A scope object, so that the timer is closed on every way out of a query.
struct Timer {
    Timer() { hkMonitorStream::timerBegin("TtShapeCollection"); }
    ~Timer() { hkMonitorStream::timerEnd("Et"); }
};
} // namespace

hkpShapeCollectionAgent::hkpShapeCollectionAgent(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                 const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
    : hkpCollisionAgent(mgr)
{
    const hkpShapeContainer* container = bodyA.m_shape->getContainer();
    const int n = container->getNumChildShapes();
    // Room is made for all n children before filtering, so the pushes below need not grow the
    // array. Growth at least doubles: with capacity 4 and n = 5 it reserves 8, with capacity 4 and
    // n = 20 it reserves 20.
    if (m_childAgents.getCapacity() < n) {
        m_childAgents.reserve(std::max(n, 2 * m_childAgents.getCapacity()));
    }
    alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    uint32_t key = container->getFirstKey();
    // The count bounds the walk; the end key stops it early should the container run short.
    for (int i = 0; i < n && key != END_KEY; ++i, key = container->getNextKey(key)) {
        const hkpCdBody child = childBody(container->getChildShape(key, buffer), key, bodyA.m_motion, &bodyA);
        if (enabled(input, bodyA, bodyB, *container, key)) {
            // The entry holds the key and not the child body, which ends with this iteration;
            // later calls rebuild the body from the key. A refused child gets no entry, so the
            // agent's queries do not see it.
            m_childAgents.pushBack({key, input.getDispatcher()->getNewCollisionAgent(child, bodyB, input, mgr)});
        }
    }
}

hkpCollisionAgent* hkpShapeCollectionAgent::create(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                   const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    return hkCreateObject<hkpShapeCollectionAgent>(bodyA, bodyB, input, mgr);
}

hkpCollisionAgent* hkpShapeCollectionAgent::createSwapped(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                          const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    // The collection arrives as body B. The arguments are reversed because the collection agent's
    // constructor reads the container from its first body.
    return hkCreateObject<hkpSymmetricAgent<hkpShapeCollectionAgent>>(bodyB, bodyA, input, mgr);
}

void hkpShapeCollectionAgent::staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                    const hkpCollisionAgentInput& input,
                                                    hkpCdBodyPairCollector& collector)
{
    Timer timer;
    forEnabledChildren(bodyA, bodyB, input, [&](const hkpCdBody& child) {
        childFuncs(child.m_shape, bodyB, input).m_getPenetrationsFunc(child, bodyB, input, collector);
        // Returning false ends the walk once the collector wants no more pairs. The flag is read
        // after a child has run, so the first enabled child is queried even if the flag was set on
        // entry.
        return !collector.m_earlyOut;
    });
}

void hkpShapeCollectionAgent::staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                     const hkpCollisionAgentInput& input,
                                                     hkpCdPointCollector& collector)
{
    Timer timer;
    forEnabledChildren(bodyA, bodyB, input, [&](const hkpCdBody& child) {
        childFuncs(child.m_shape, bodyB, input).m_getClosestPointsFunc(child, bodyB, input, collector);
        // There is no early way out here: each enabled child adds its points to the same
        // collector.
        return true;
    });
}

void hkpShapeCollectionAgent::staticLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                               const hkpLinearCastCollisionInput& input,
                                               hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector)
{
    Timer timer;
    forEnabledChildren(bodyA, bodyB, input, [&](const hkpCdBody& child) {
        // Both collectors go to each child as they came; startCollector is a pointer and is not
        // tested here.
        childFuncs(child.m_shape, bodyB, input).m_linearCastFunc(child, bodyB, input, castCollector, startCollector);
        return true;
    });
}

void hkpShapeCollectionAgent::swappedGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                     const hkpCollisionAgentInput& input,
                                                     hkpCdBodyPairCollector& collector)
{
    // The template swaps the bodies around the static query, which needs the collection first. The
    // two functions below do the same for their queries.
    hkpSymmetricGetPenetrations<staticGetPenetrations>(bodyA, bodyB, input, collector);
}

void hkpShapeCollectionAgent::swappedGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                      const hkpCollisionAgentInput& input,
                                                      hkpCdPointCollector& collector)
{
    hkpSymmetricGetClosestPoints<staticGetClosestPoints>(bodyA, bodyB, input, collector);
}

void hkpShapeCollectionAgent::swappedLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                const hkpLinearCastCollisionInput& input,
                                                hkpCdPointCollector& castCollector, hkpCdPointCollector* startCollector)
{
    hkpSymmetricLinearCast<staticLinearCast>(bodyA, bodyB, input, castCollector, startCollector);
}

void hkpShapeCollectionAgent::getPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                              const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    Timer timer;
    const hkpShapeContainer* container = bodyA.m_shape->getContainer();
    alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    for (int i = 0; i < m_childAgents.getSize(); ++i) {
        const KeyAgentPair& e = m_childAgents[i];
        // The container is asked by the stored key, so the keys taken at creation must still be
        // valid in bodyA's current shape.
        const hkpCdBody child = childBody(container->getChildShape(e.m_key, buffer), e.m_key, bodyA.m_motion, &bodyA);
        e.m_agent->getPenetrations(child, bodyB, input, collector);
        if (collector.m_earlyOut) {
            break;
        }
    }
}

void hkpShapeCollectionAgent::getClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                               const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    Timer timer;
    const hkpShapeContainer* container = bodyA.m_shape->getContainer();
    alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    for (int i = 0; i < m_childAgents.getSize(); ++i) {
        const KeyAgentPair& e = m_childAgents[i];
        const hkpCdBody child = childBody(container->getChildShape(e.m_key, buffer), e.m_key, bodyA.m_motion, &bodyA);
        e.m_agent->getClosestPoints(child, bodyB, input, collector);
    }
}

void hkpShapeCollectionAgent::linearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                         const hkpLinearCastCollisionInput& input, hkpCdPointCollector& castCollector,
                                         hkpCdPointCollector* startCollector)
{
    Timer timer;
    const hkpShapeContainer* container = bodyA.m_shape->getContainer();
    alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    for (int i = 0; i < m_childAgents.getSize(); ++i) {
        const KeyAgentPair& e = m_childAgents[i];
        const hkpCdBody child = childBody(container->getChildShape(e.m_key, buffer), e.m_key, bodyA.m_motion, &bodyA);
        // Each child agent is cast with the full input, whatever earlier children have found.
        e.m_agent->linearCast(child, bodyB, input, castCollector, startCollector);
    }
}

void hkpShapeCollectionAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpProcessCollisionInput& input, hkpProcessCollisionOutput& output)
{
    Timer timer;
    const hkpShapeContainer* container = bodyA.m_shape->getContainer();
    alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    for (int i = 0; i < m_childAgents.getSize(); ++i) {
        const KeyAgentPair& e = m_childAgents[i];
        const hkpCdBody child = childBody(container->getChildShape(e.m_key, buffer), e.m_key, bodyA.m_motion, &bodyA);
        // All children write to one output, which must not be reset between them or the earlier
        // children's points would be lost. They also share its 256 places: if earlier children
        // used 250, a later one that offers 8 points through updateSlot gets at most 6 in, and the
        // other 2 count as out of range.
        e.m_agent->collide(child, bodyB, input, output);
    }
}

// Brings the child list in line with the filter as it answers now. If keys 0 and 1 have agents and
// the filter now allows 1 and 2, then 0 is cleaned up and removed, 1 is updated in place and 2
// gets a new agent. A disabled key without an agent needs nothing.
void hkpShapeCollectionAgent::updateShapeCollectionFilter(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                          const hkpCollisionAgentInput& input,
                                                          hkpConstraintOwner& owner)
{
    const hkpShapeContainer* container = bodyA.m_shape->getContainer();
    const int n = container->getNumChildShapes();
    alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    uint32_t key = container->getFirstKey();
    for (int i = 0; i < n && key != END_KEY; ++i, key = container->getNextKey(key)) {
        int found = -1;
        // Searched by key, because the list position need not match the container's order:
        // disabled children have no entry, and those enabled later are appended at the end. The
        // index is found anew for each key, so a removal cannot leave it stale.
        for (int j = 0; j < m_childAgents.getSize(); ++j) {
            if (m_childAgents[j].m_key == key) {
                found = j;
                break;
            }
        }
        if (enabled(input, bodyA, bodyB, *container, key)) {
            const hkpCdBody child = childBody(container->getChildShape(key, buffer), key, bodyA.m_motion, &bodyA);
            if (found < 0) {
                // The new child agent gets the same contact manager as those made in the
                // constructor.
                m_childAgents.pushBack(
                    {key, input.getDispatcher()->getNewCollisionAgent(child, bodyB, input, m_contactMgr)});
            } else {
                // A child that stays is passed the call too, since it may be a collection with a
                // filtered list of its own.
                m_childAgents[found].m_agent->updateShapeCollectionFilter(child, bodyB, input, owner);
            }
        } else if (found >= 0) {
            // Cleanup must come before the removal: the entry holds the pointer through which the
            // child agent is told to give up what it holds.
            m_childAgents[found].m_agent->cleanup(owner);
            m_childAgents.removeAt(found);
        }
    }
}

void hkpShapeCollectionAgent::invalidateTim(const hkpCollisionAgentInput& input)
{
    // The collection keeps no timing data of its own, so this call and shiftTime are only passed
    // on to the children.
    for (int i = 0; i < m_childAgents.getSize(); ++i) {
        m_childAgents[i].m_agent->invalidateTim(input);
    }
}

void hkpShapeCollectionAgent::shiftTime(float oldTime, float newTime, const hkpCollisionAgentInput& input)
{
    for (int i = 0; i < m_childAgents.getSize(); ++i) {
        m_childAgents[i].m_agent->shiftTime(oldTime, newTime, input);
    }
}

void hkpShapeCollectionAgent::cleanup(hkpConstraintOwner& constraintOwner)
{
    // The children go first, while the list that holds them still exists; deleting this agent has
    // to be the last step. The entries are not removed singly, as the list ends with the agent.
    for (int i = 0; i < m_childAgents.getSize(); ++i) {
        m_childAgents[i].m_agent->cleanup(constraintOwner);
    }
    deleteObject(true);
}

void hkpShapeCollectionAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    hkpCollisionDispatcher::AgentFuncs swapped;
    // The four functions of a record must expect the same body order. A plain function in this
    // record would look for the container in the wrong body.
    swapped.m_createFunc = createSwapped;
    swapped.m_getPenetrationsFunc = swappedGetPenetrations;
    swapped.m_getClosestPointsFunc = swappedGetClosestPoints;
    swapped.m_linearCastFunc = swappedLinearCast;
    swapped.m_isFlipped = 1;
    swapped.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(swapped, HK_SHAPE_ALL, HK_SHAPE_COLLECTION);

    hkpCollisionDispatcher::AgentFuncs plain;
    plain.m_createFunc = create;
    plain.m_getPenetrationsFunc = staticGetPenetrations;
    plain.m_getClosestPointsFunc = staticGetClosestPoints;
    plain.m_linearCastFunc = staticLinearCast;
    plain.m_isFlipped = 0;
    plain.m_isPredictive = 1;
    // Two collections fit both records. Under these records, one side is split first, and each of
    // its children then meets the other collection, which is split in turn.
    dispatcher->registerCollisionAgent(plain, HK_SHAPE_COLLECTION, HK_SHAPE_ALL);
}
