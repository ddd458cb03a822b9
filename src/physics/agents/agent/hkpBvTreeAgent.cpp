/*
 * Collides a body A with the children of a tree shape B. A's box is taken into B's space, the tree
 * returns the keys of the children it reaches, and each child is handled as a pair of its own with
 * A. The static queries do this afresh on every call, while collide keeps a key-sorted list of
 * partners, each with its own agent, and asks the tree again only when A's box leaves a padded
 * cached box. The MOPP variant shares the static queries but sends its linear cast through a
 * virtual machine.
 */
#include "physics/agents/agent/hkpBvTreeAgent.h"

#include <algorithm>

#include "physics/agents/agent/hkpHierarchyAgentUtil.h"
#include "physics/agents/agent/hkpSymmetricAgent.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/base/memory/hkMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/mopp/hkpMoppAabbCastVirtualMachine.h"
#include "physics/collide/shape/hkpBvTreeShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"

using hkpHierarchyAgentUtil::childBody;

// When this is false, updateCachedBox is not even called, so every collide queries the tree with
// the unpadded box.
bool hkpBvTreeAgent::s_useAabbCaching = true;

namespace {
// The motion pointer is read as a transform here and as a whole hkMotionState in calcQueryBox, so
// it has to point at an object that can be read both ways.
const hkTransform& transformOf(const hkpCdBody& b)
{
    return *static_cast<const hkTransform*>(b.m_motion);
}

const hkpBvTreeShape& treeOf(const hkpCdBody& b)
{
    return *static_cast<const hkpBvTreeShape*>(b.m_shape);
}

// With no filter installed, every child is enabled.
bool enabled(const hkpCollisionAgentInput& input, const hkpCdBody& a, const hkpCdBody& b,
             const hkpShapeContainer& container, uint32_t key)
{
    return !input.m_filter || input.m_filter->isCollisionEnabled(input, a, b, container, key);
}

// A's box in B's space grown by tolerance.
void boxInB(const hkpCdBody& a, const hkpCdBody& b, float tolerance, hkAabb& box)
{
    // This is the inverse of B's transform times A's. With no rotation, B at x = 10 and A at x =
    // 12 put A at x = 2 in B's space, which is the space the tree is queried in.
    hkTransform bTa;
    bTa.setMulInverseMul(transformOf(b), transformOf(a));
    a.m_shape->getAabb(bTa, tolerance, box);
}

// Calls f(childBody) for each key of B's tree reached by box that the filter accepts; f returns
// false to stop.
template <class F>
void forQueriedChildren(const hkpCdBody& a, const hkpCdBody& b, const hkpCollisionAgentInput& input,
                        const hkAabb& box, F&& f)
{
    // The first 128 keys fit in the array's inline storage; larger results are still held, but
    // need an allocation.
    hkInplaceArray<uint32_t, 128> keys;
    treeOf(b).queryAabb(box, keys);
    hkMonitorStream::timerSplit("StNarrowPhase");
    const hkpShapeContainer* container = b.m_shape->getContainer();
    // One scratch buffer serves all children in turn, so a child body is good just for the call of
    // f that receives it and must not be kept.
    alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    for (int i = 0; i < keys.getSize(); ++i) {
        // The filter works on the key, so a rejected child costs no shape lookup.
        if (!enabled(input, a, b, *container, keys[i])) {
            continue;
        }
        const hkpCdBody child = childBody(container->getChildShape(keys[i], buffer), keys[i], b.m_motion, &b);
        if (!f(child)) {
            return;
        }
    }
}

const hkpCollisionDispatcher::AgentFuncs& funcsFor(const hkpCdBody& a, const hkpCdBody& child,
                                                   const hkpCollisionAgentInput& input)
{
    return input.getDispatcher()->getAgent2Func(a.m_shape->getType(), child.m_shape->getType(), false);
}

// Opens in the tree-query phase; the split to the narrow phase follows once the keys are known.
struct Timers {
    Timers() { hkMonitorStream::timerListBegin("LtBvTree", "StQueryTree"); }
    ~Timers() { hkMonitorStream::timerListEnd("lt"); }
};

// Agents take the owner by reference, while the output may hold null, so the caller supplies an
// empty owner to use in its place.
hkpConstraintOwner& ownerOf(hkpProcessCollisionOutput& output, hkpConstraintOwner& none)
{
    return output.m_constraintOwner ? *output.m_constraintOwner : none;
}
} // namespace

hkpBvTreeAgent::hkpBvTreeAgent(hkpContactMgr* mgr) : hkpCollisionAgent(mgr)
{
    // A cached box at the largest real on all sides contains no ordinary box, so the first collide
    // is sure to query the tree.
    m_cachedAabb.m_min.setAll(hkMath::HK_REAL_MAX);
    m_cachedAabb.m_max.setAll(hkMath::HK_REAL_MAX);
}

hkpCollisionAgent* hkpBvTreeAgent::create(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                                          hkpContactMgr* mgr)
{
    // The bodies are not needed yet: partners are made in collide, once the tree has been queried.
    return hkCreateObject<hkpBvTreeAgent>(mgr);
}

hkpCollisionAgent* hkpBvTreeAgent::createSwapped(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                                                 hkpContactMgr* mgr)
{
    return hkCreateObject<hkpSymmetricAgent<hkpBvTreeAgent>>(mgr);
}

hkpCollisionAgent* hkpBvTreeAgent::createTreeTree(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                  const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    const float rA = static_cast<const hkMotionState*>(bodyA.m_motion)->m_objectRadius;
    const float rB = static_cast<const hkMotionState*>(bodyB.m_motion)->m_objectRadius;
    // The plain agent queries B's tree, so the body with the larger radius ends up as the queried
    // one and the smaller gives the box, which tends to reach fewer children. Radii of 2 for A and
    // 5 for B give the plain agent; equal radii give the swapped one.
    return rB > rA ? create(bodyA, bodyB, input, mgr) : createSwapped(bodyA, bodyB, input, mgr);
}

void hkpBvTreeAgent::staticGetPenetrations(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                           const hkpCollisionAgentInput& input, hkpCdBodyPairCollector& collector)
{
    Timers timers;
    hkAabb box;
    boxInB(bodyA, bodyB, input.m_tolerance, box);
    forQueriedChildren(bodyA, bodyB, input, box, [&](const hkpCdBody& child) {
        funcsFor(bodyA, child, input).m_getPenetrationsFunc(bodyA, child, input, collector);
        // Stops visiting children as soon as the collector says it has enough, which saves the
        // remaining pair tests.
        return !collector.m_earlyOut;
    });
}

void hkpBvTreeAgent::staticGetClosestPoints(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                            const hkpCollisionAgentInput& input, hkpCdPointCollector& collector)
{
    Timers timers;
    hkAabb box;
    boxInB(bodyA, bodyB, input.m_tolerance, box);
    forQueriedChildren(bodyA, bodyB, input, box, [&](const hkpCdBody& child) {
        funcsFor(bodyA, child, input).m_getClosestPointsFunc(bodyA, child, input, collector);
        return true;
    });
}

void hkpBvTreeAgent::staticLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                      const hkpLinearCastCollisionInput& input, hkpCdPointCollector& castCollector,
                                      hkpCdPointCollector* startCollector)
{
    Timers timers;
    hkAabb box;
    boxInB(bodyA, bodyB, input.m_tolerance, box);
    hkVector4 path;
    path.setRotatedInverseDir(transformOf(bodyB).m_rotation, input.m_path);
    for (int k = 0; k < 3; ++k) {
        // The box is stretched only towards the side the path leads to, so it covers start, end
        // and everything between. A path of -3 in x lowers the minimum by 3 and leaves the maximum
        // alone.
        box.m_min.v[k] += std::min(path.v[k], 0.0f);
        box.m_max.v[k] += std::max(path.v[k], 0.0f);
    }
    forQueriedChildren(bodyA, bodyB, input, box, [&](const hkpCdBody& child) {
        funcsFor(bodyA, child, input).m_linearCastFunc(bodyA, child, input, castCollector, startCollector);
        return true;
    });
}

// Builds the box that collide looks up in the tree and the movement that updateCachedBox pads
// along, both in B's space. Without continuous physics the box is A's shape grown by half the
// tolerance; with it, room for the turning of both bodies is added. Either way the box is finally
// stretched by the movement.
void hkpBvTreeAgent::calcQueryBox(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                  const hkpProcessCollisionInput& input, hkAabb& box, hkVector4& movement)
{
    const auto& mA = *static_cast<const hkMotionState*>(bodyA.m_motion);
    const auto& mB = *static_cast<const hkMotionState*>(bodyB.m_motion);
    const hkTransform& tB = mB.m_transform;
    hkTransform bTa;
    bTa.setMulInverseMul(tB, mA.m_transform);
    const float tol = input.m_tolerance;

    // A's movement relative to B over the step, in B's space
    hkVector4 relative;
    hkpHierarchyAgentUtil::calcLinearTimInfo(bodyA, bodyB, input.m_stepInfo.m_deltaTime, relative);
    hkVector4 m(-relative.v[0], -relative.v[1], -relative.v[2], 0.0f);
    movement.setRotatedInverseDir(tB.m_rotation, m);

    if (input.m_collisionQualityInfo && input.m_collisionQualityInfo->m_useContinuousPhysics) {
        const float dA = mA.m_deltaAngle.v[3], dB = mB.m_deltaAngle.v[3];
        const float rA = mA.m_objectRadius, rB = mB.m_objectRadius;
        // The growth rises with both turning angles. With dA = 0.1, dB = 0.2, rA = 1, rB = 5 and a
        // tolerance of 0.1 it is 0.04 * 5 + 0.3 * 1 + 0.05 = 0.55.
        bodyA.m_shape->getAabb(bTa, dB * dB * rB + (dB + dA) * rA + 0.5f * tol, box);
        hkVector4 centre;
        centre.setTransformedInversePos(tB, mA.m_sweptTransform.m_centerOfMass1);
        // With the same numbers the cube reaches 0.05 + 1 + 0.2 = 1.25 to each side of A's centre
        // of mass. Being built from the radius, it does not depend on how A is turned.
        const float h = 0.5f * tol + rA + dB * dB * rB;
        hkAabb cube;
        for (int k = 0; k < 3; ++k) {
            cube.m_min.v[k] = centre.v[k] - h;
            cube.m_max.v[k] = centre.v[k] + h;
        }
        cube.m_min.v[3] = cube.m_max.v[3] = 0.0f;
        box.includeAabb(cube);
        if (dB > 0.0f) {
            // the centre seen from B turns against B's rotation
            hkVector4 p, axis, turn;
            p.setSub4(centre, mB.m_sweptTransform.m_centerOfMassLocal);
            axis.setRotatedInverseDir(tB.m_rotation, mB.m_deltaAngle);
            // The order of the factors matters: p x axis is the negative of axis x p, and so gives
            // the turn opposite to B's own.
            turn.setCross(p, axis);
            movement.addMul4(input.m_stepInfo.m_deltaTime * mB.m_sweptTransform.m_centerOfMass1.v[3], turn);
        }
    } else {
        bodyA.m_shape->getAabb(bTa, 0.5f * tol, box);
    }
    // Only x, y and z carry movement; the steps above may have left something in the fourth
    // component.
    movement.v[3] = 0.0f;
    for (int k = 0; k < 3; ++k) {
        // The stretch goes against the movement, to take in the side A came from. A movement of 2
        // in x lowers the minimum by 2 and leaves the maximum; a movement of -2 raises the maximum
        // by 2.
        box.m_min.v[k] -= std::max(movement.v[k], 0.0f);
        box.m_max.v[k] -= std::min(movement.v[k], 0.0f);
    }
}

// Returns true while the new box still lies in the cached one, faces touching included, so the
// partner list can be used again. Otherwise it pads the box in place, stores it as the new cache
// and returns false, and the caller must query with that padded box: partners found with a smaller
// one would not match what the cache claims to cover.
bool hkpBvTreeAgent::updateCachedBox(hkAabb& box, const hkVector4& movement, float tolerance, hkAabb& cache)
{
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
        inside = inside && box.m_min.v[k] >= cache.m_min.v[k] && box.m_max.v[k] <= cache.m_max.v[k];
    }
    if (inside) {
        return true;
    }
    for (int k = 0; k < 3; ++k) {
        // The extent is read before either face moves, so both caps below use the unpadded size.
        const float e = box.m_max.v[k] - box.m_min.v[k];
        // Each side gets half the tolerance, and the side ahead also twice the movement, capped at
        // 0.4 of the extent. With extent 2, tolerance 0.1 and movement 0.3 in x, the maximum grows
        // by 0.05 + 0.6 = 0.65 and the minimum by 0.05, so a box moving on by 0.3 a step stays
        // inside for two steps and leaves on the third. A movement of 3 would be capped at 0.8.
        box.m_min.v[k] -= 0.5f * tolerance + std::min(2.0f * std::max(-movement.v[k], 0.0f), 0.4f * e);
        box.m_max.v[k] += 0.5f * tolerance + std::min(2.0f * std::max(movement.v[k], 0.0f), 0.4f * e);
    }
    cache = box;
    return false;
}

// Has two parts: bring the partner list in line with the tree, which is skipped while the cached
// box holds, then collide every partner. The list is kept in ascending key order without
// duplicates, and the merge relies on that.
void hkpBvTreeAgent::collide(const hkpCdBody& bodyA, const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                             hkpProcessCollisionOutput& output)
{
    Timers timers;
    hkAabb box;
    hkVector4 movement;
    calcQueryBox(bodyA, bodyB, input, box, movement);
    const bool cached = s_useAabbCaching && updateCachedBox(box, movement, input.m_tolerance, m_cachedAabb);
    const hkpShapeContainer* container = bodyB.m_shape->getContainer();
    alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    hkpConstraintOwner none;

    if (!cached) {
        hkInplaceArray<uint32_t, 128> keys;
        treeOf(bodyB).queryAabb(box, keys);
        // Allows 128 per key beyond the present number of partners and never goes negative: 10
        // keys against 4 partners give 768, while 3 keys against 4 give 0.
        const int grow = std::max(0, keys.getSize() - m_collisionPartners.getSize()) * 128;
        hkMemory* memory = hkMemory::getInstancePtr();
        if (!memory || memory->hasMemoryAvailable(grow)) {
            // Sorting puts the keys in the same order as the partner list, so one pass over both
            // finds what is new, kept and gone. Partners 2, 5, 9 and keys 5, 7, 7 clean up 2, keep
            // 5, create 7, skip the second 7 and clean up 9, leaving 5 and 7.
            std::sort(keys.begin(), keys.end());
            hkArray<Partner> merged;
            merged.reserve(keys.getSize());
            int p = 0;
            for (int k = 0; k < keys.getSize(); ++k) {
                const uint32_t key = keys[k];
                if (k > 0 && keys[k - 1] == key) {
                    continue; // a tree may name a child twice
                }
                // Partners with a key below the current one were not returned by the tree, and as
                // the keys ascend they cannot turn up later, so their agents end here.
                while (p < m_collisionPartners.getSize() && m_collisionPartners[p].m_key < key) {
                    m_collisionPartners[p].m_agent->cleanup(ownerOf(output, none));
                    ++p;
                }
                if (p < m_collisionPartners.getSize() && m_collisionPartners[p].m_key == key) {
                    // A kept partner moves over with its agent, and so with whatever contact state
                    // that agent holds.
                    merged.pushBack(m_collisionPartners[p++]);
                    continue;
                }
                const hkpCdBody child = childBody(container->getChildShape(key, buffer), key, bodyB.m_motion, &bodyB);
                // A filtered child still gets an entry, with the shared null agent. Its key then
                // matches at the next merge without another filter call, and
                // updateShapeCollectionFilter can find it if the filter later lets it in.
                hkpCollisionAgent* agent = enabled(input, bodyA, bodyB, *container, key)
                                               ? input.getDispatcher()->getNewCollisionAgent(bodyA, child, input,
                                                                                             m_contactMgr)
                                               : hkpNullAgent::getNullAgent();
                merged.pushBack({key, 0, agent});
            }
            // What remains lies above the last key returned. With no keys at all this loop cleans
            // up the whole list.
            for (; p < m_collisionPartners.getSize(); ++p) {
                m_collisionPartners[p].m_agent->cleanup(ownerOf(output, none));
            }
            // The list is emptied without cleaning up its agents: each one has by now been either
            // cleaned up or moved to merged.
            m_collisionPartners.setSize(0);
            if (m_collisionPartners.getCapacity() < merged.getSize()) {
                m_collisionPartners.reserve(merged.getSize());
            }
            for (int i = 0; i < merged.getSize(); ++i) {
                m_collisionPartners.pushBack(merged[i]);
            }
        }
    }

    hkMonitorStream::timerSplit("StNarrowPhase");
    for (int i = 0; i < m_collisionPartners.getSize(); ++i) {
        const Partner& e = m_collisionPartners[i];
        // Partners store keys rather than shapes, so the child shape is fetched again on every
        // step, into the one buffer the loop shares.
        const hkpCdBody child = childBody(container->getChildShape(e.m_key, buffer), e.m_key, bodyB.m_motion, &bodyB);
        e.m_agent->collide(bodyA, child, input, output);
    }
}

// Asks the filter again for every partner and switches its agent where the answer has changed: the
// null agent becomes a real one, or a real one is cleaned up and replaced. An unchanged enabled
// child passes the update on, and an unchanged disabled one needs nothing. Entries are neither
// added nor removed, so the key order that collide depends on stays intact.
void hkpBvTreeAgent::updateShapeCollectionFilter(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                 const hkpCollisionAgentInput& input, hkpConstraintOwner& owner)
{
    const hkpShapeContainer* container = bodyB.m_shape->getContainer();
    alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    hkpCollisionAgent* null = hkpNullAgent::getNullAgent();
    for (int i = 0; i < m_collisionPartners.getSize(); ++i) {
        Partner& e = m_collisionPartners[i];
        const hkpCdBody child = childBody(container->getChildShape(e.m_key, buffer), e.m_key, bodyB.m_motion, &bodyB);
        if (enabled(input, bodyA, bodyB, *container, e.m_key)) {
            if (e.m_agent == null) {
                e.m_agent = input.getDispatcher()->getNewCollisionAgent(bodyA, child, input, m_contactMgr);
            } else {
                e.m_agent->updateShapeCollectionFilter(bodyA, child, input, owner);
            }
        } else if (e.m_agent != null) {
            e.m_agent->cleanup(owner);
            e.m_agent = null;
        }
    }
}

void hkpBvTreeAgent::invalidateTim(const hkpCollisionAgentInput& input)
{
    for (int i = 0; i < m_collisionPartners.getSize(); ++i) {
        m_collisionPartners[i].m_agent->invalidateTim(input);
    }
}

void hkpBvTreeAgent::shiftTime(float oldTime, float newTime, const hkpCollisionAgentInput& input)
{
    for (int i = 0; i < m_collisionPartners.getSize(); ++i) {
        m_collisionPartners[i].m_agent->shiftTime(oldTime, newTime, input);
    }
}

void hkpBvTreeAgent::cleanup(hkpConstraintOwner& constraintOwner)
{
    for (int i = 0; i < m_collisionPartners.getSize(); ++i) {
        m_collisionPartners[i].m_agent->cleanup(constraintOwner);
    }
    // The agents are finished at this point, so the list lets go of their pointers before the
    // object itself is deleted.
    m_collisionPartners.setSize(0);
    deleteObject(true);
}

void hkpBvTreeAgent::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("BvTreeAgt", 8, this);
    // Gives the bytes in use and the bytes reserved separately: 3 partners in a list with room for
    // 4 report 3 and 4 times the entry size.
    collector->addChunk("AgentPtrs", 8, m_collisionPartners.begin(),
                        int(m_collisionPartners.getSize() * sizeof(Partner)),
                        int(m_collisionPartners.getCapacity() * sizeof(Partner)));
    for (int i = 0; i < m_collisionPartners.getSize(); ++i) {
        if (m_collisionPartners[i].m_agent) {
            collector->addChildObject("Agent", 8, m_collisionPartners[i].m_agent);
        }
    }
    collector->endObject();
}

void hkpBvTreeAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    hkpCollisionDispatcher::AgentFuncs swapped;
    swapped.m_createFunc = createSwapped;
    swapped.m_getPenetrationsFunc = hkpSymmetricGetPenetrations<staticGetPenetrations>;
    swapped.m_getClosestPointsFunc = hkpSymmetricGetClosestPoints<staticGetClosestPoints>;
    swapped.m_linearCastFunc = hkpSymmetricLinearCast<staticLinearCast>;
    swapped.m_isFlipped = 1;
    swapped.m_isPredictive = 1;
    // The tree is body A in this entry, so its functions exchange the bodies before the shared
    // code, which expects the tree as B.
    dispatcher->registerCollisionAgent(swapped, HK_SHAPE_BV_TREE, HK_SHAPE_ALL);

    hkpCollisionDispatcher::AgentFuncs plain;
    plain.m_createFunc = create;
    plain.m_getPenetrationsFunc = staticGetPenetrations;
    plain.m_getClosestPointsFunc = staticGetClosestPoints;
    plain.m_linearCastFunc = staticLinearCast;
    plain.m_isFlipped = 0;
    plain.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(plain, HK_SHAPE_ALL, HK_SHAPE_BV_TREE);

    // Two trees fit both entries above, so the pair gets one of its own. It copies the plain
    // static functions, which query B's tree, and changes just the creation function, so that the
    // radii decide which tree a lasting agent queries.
    hkpCollisionDispatcher::AgentFuncs treeTree = plain;
    treeTree.m_createFunc = createTreeTree;
    dispatcher->registerCollisionAgent(treeTree, HK_SHAPE_BV_TREE, HK_SHAPE_BV_TREE);
}

// ------------------------------------------------------------------ MOPP

hkpCollisionAgent* hkpMoppAgent::create(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                                        hkpContactMgr* mgr)
{
    return hkCreateObject<hkpMoppAgent>(mgr);
}

hkpCollisionAgent* hkpMoppAgent::createSwapped(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                                               hkpContactMgr* mgr)
{
    return hkCreateObject<hkpSymmetricAgent<hkpMoppAgent>>(mgr);
}

hkpCollisionAgent* hkpMoppAgent::createMoppMopp(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                                const hkpCollisionAgentInput& input, hkpContactMgr* mgr)
{
    // A shape without code counts as size 0. The body with the longer code becomes the queried
    // one: sizes 100 for A and 400 for B give the plain agent, and equal sizes give the swapped
    // one.
    const auto codeSize = [](const hkpCdBody& b) {
        const hkpMoppCode* code = static_cast<const hkMoppBvTreeShapeBase*>(b.m_shape)->getMoppCode();
        return code ? code->m_data.getSize() : 0;
    };
    return codeSize(bodyA) < codeSize(bodyB) ? create(bodyA, bodyB, input, mgr)
                                             : createSwapped(bodyA, bodyB, input, mgr);
}

// Moves A's box along the path through the tree instead of querying one large box around the whole
// path, so on a slanted path children that lie only in the corners of such a box need not be
// visited. The machine gets the input and both bodies along with the collectors, since no loop
// over children follows here.
void hkpMoppAgent::staticLinearCast(const hkpCdBody& bodyA, const hkpCdBody& bodyB,
                                    const hkpLinearCastCollisionInput& input, hkpCdPointCollector& castCollector,
                                    hkpCdPointCollector* startCollector)
{
    hkMonitorStream::timerBegin("TtMopp");
    hkAabb box;
    boxInB(bodyA, bodyB, input.m_tolerance, box);
    hkpMoppAabbCastVirtualMachine::hkpAabbCastInput cast;
    hkVector4 path;
    path.setRotatedInverseDir(transformOf(bodyB).m_rotation, input.m_path);
    for (int k = 0; k < 3; ++k) {
        // The box becomes a centre and half extents, and the centre alone moves. A box from 1 to 3
        // in x with a path of 5 is cast from 2 to 7, with half extent 1 plus the tolerance.
        cast.m_from.v[k] = 0.5f * (box.m_min.v[k] + box.m_max.v[k]);
        cast.m_to.v[k] = cast.m_from.v[k] + path.v[k];
        cast.m_halfExtents.v[k] = 0.5f * (box.m_max.v[k] - box.m_min.v[k]) + input.m_tolerance;
    }
    // The loop fills three components only, so the fourth is set here and not left undefined.
    cast.m_from.v[3] = cast.m_to.v[3] = cast.m_halfExtents.v[3] = 0.0f;
    cast.m_collisionInput = &input;
    cast.m_bodyA = &bodyA;
    cast.m_bodyB = &bodyB;
    hkpMoppAabbCastVirtualMachine machine;
    machine.aabbCast(cast, castCollector, startCollector);
    hkMonitorStream::timerEnd("Et");
}

void hkpMoppAgent::registerAgent(hkpCollisionDispatcher* dispatcher)
{
    hkpCollisionDispatcher::AgentFuncs swapped;
    swapped.m_createFunc = createSwapped;
    // Penetration and closest-point queries are those of the general tree agent; only creation and
    // the linear cast differ for MOPP shapes.
    swapped.m_getPenetrationsFunc = hkpSymmetricGetPenetrations<hkpBvTreeAgent::staticGetPenetrations>;
    swapped.m_getClosestPointsFunc = hkpSymmetricGetClosestPoints<hkpBvTreeAgent::staticGetClosestPoints>;
    swapped.m_linearCastFunc = hkpSymmetricLinearCast<staticLinearCast>;
    swapped.m_isFlipped = 1;
    swapped.m_isPredictive = 0;
    dispatcher->registerCollisionAgent(swapped, HK_SHAPE_MOPP, HK_SHAPE_ALL);

    hkpCollisionDispatcher::AgentFuncs plain;
    plain.m_createFunc = create;
    plain.m_getPenetrationsFunc = hkpBvTreeAgent::staticGetPenetrations;
    plain.m_getClosestPointsFunc = hkpBvTreeAgent::staticGetClosestPoints;
    plain.m_linearCastFunc = staticLinearCast;
    plain.m_isFlipped = 0;
    plain.m_isPredictive = 0;
    dispatcher->registerCollisionAgent(plain, HK_SHAPE_ALL, HK_SHAPE_MOPP);

    // Copied from the plain entry, with the creation function that compares code sizes. The
    // predictive mark is set for this pair only; the two entries above leave it at 0.
    hkpCollisionDispatcher::AgentFuncs moppMopp = plain;
    moppMopp.m_createFunc = createMoppMopp;
    moppMopp.m_isPredictive = 1;
    dispatcher->registerCollisionAgent(moppMopp, HK_SHAPE_MOPP, HK_SHAPE_MOPP);
}
