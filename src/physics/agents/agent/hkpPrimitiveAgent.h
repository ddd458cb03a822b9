#pragma once
// What the primitive pair agents (spheres, capsules, boxes, triangles, multi-spheres) share: the
// bodies' world transforms, the id-slot protocol that keeps a pair's points with its contact
// manager from step to step, their timers, and the two dispatcher records of an agent for an
// ordered pair (the body-swapped one for the reversed pair, and the normal one).
#include "physics/agents/agent/hkpCollisionAgent.h"
#include "physics/agents/agent/hkpSymmetricAgent.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/base/math/hkTransform.h"
#include "physics/base/monitor/hkMonitorStream.h"

namespace hkpPrimitiveAgentUtil {

// A body's motion is its world transform.
inline const hkTransform& transformOf(const hkpCdBody& body)
{
    return *static_cast<const hkTransform*>(body.m_motion);
}

// A shape-space point in world space (w = 0): R p + t, packed, kept inline because every
// primitive query transforms its vertices and reads them back whole.
inline hkVector4 toWorld(const hkpCdBody& body, const hkVector4& p)
{
    hkVector4 out;
    out.setTransformedPos(transformOf(body), p);
    return out;
}

// Opens the named timer for the scope and closes it with "Et".
class ScopedTimer {
public:
    explicit ScopedTimer(const char* name) { hkMonitorStream::timerBegin(name); }
    ~ScopedTimer() { hkMonitorStream::timerEnd("Et"); }
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;
};

// One id slot for this step. In range: the point gets (or keeps) an id and is appended to the
// output with it; a refused point leaves the slot empty, to be asked for again next step. Out
// of range: a held id is given back. An output without room counts as out of range, so every
// step's output lists exactly the points that hold ids.
inline void updateSlot(bool inRange, hkContactPointId& slot, const hkContactPoint& point, const hkpCdBody& bodyA,
                       const hkpCdBody& bodyB, const hkpProcessCollisionInput& input,
                       hkpProcessCollisionOutput& output, hkpContactMgr* mgr)
{
    if (inRange && output.hasRoom()) {
        hkpProcessCdPoint* out = output.m_firstFreeContactPoint;
        out->m_contact = point;
        if (slot == HK_INVALID_CONTACT_POINT) {
            slot = mgr->addContactPoint(bodyA, bodyB, input, output, nullptr, out->m_contact);
        }
        if (slot != HK_INVALID_CONTACT_POINT) {
            out->m_contactPointId = slot;
            output.m_firstFreeContactPoint = out + 1;
        }
        return;
    }
    if (slot != HK_INVALID_CONTACT_POINT) {
        mgr->removeContactPoint(slot, output.m_constraintOwner);
        slot = HK_INVALID_CONTACT_POINT;
    }
}

// Gives back every held id of the slots (cleanup).
inline void removeSlots(hkContactPointId* slots, int n, hkpContactMgr* mgr, hkpConstraintOwner& owner)
{
    for (int i = 0; i < n; ++i) {
        if (slots[i] != HK_INVALID_CONTACT_POINT) {
            mgr->removeContactPoint(slots[i], &owner);
            slots[i] = HK_INVALID_CONTACT_POINT;
        }
    }
}

// The normal record of an agent class: its create and static queries, the iterative cast.
template <class Agent>
void initAgentFuncs(hkpCollisionDispatcher::AgentFuncs& f)
{
    f.m_createFunc = Agent::create;
    f.m_getPenetrationsFunc = Agent::staticGetPenetrations;
    f.m_getClosestPointsFunc = Agent::staticGetClosestPoints;
    f.m_linearCastFunc = hkpIterativeLinearCastAgent::staticLinearCast;
    f.m_isFlipped = 0;
    f.m_isPredictive = 0;
}

// The body-swapped record: the swapped create, the body-swapping statics, the swapped cast.
template <class Agent>
void initSwappedAgentFuncs(hkpCollisionDispatcher::AgentFuncs& f)
{
    f.m_createFunc = Agent::createSwapped;
    f.m_getPenetrationsFunc = hkpSymmetricGetPenetrations<Agent::staticGetPenetrations>;
    f.m_getClosestPointsFunc = hkpSymmetricGetClosestPoints<Agent::staticGetClosestPoints>;
    f.m_linearCastFunc = hkpSymmetricAgentLinearCast<Agent>::staticLinearCast;
    f.m_isFlipped = 1;
    f.m_isPredictive = 0;
}

// Registers the swapped record for (typeB, typeA), then the normal one for (typeA, typeB);
// withStreams selects registerCollisionAgent (stream tables through the bridge too) over
// registerCollisionAgent2 (agent tables only).
template <class Agent>
void registerPair(hkpCollisionDispatcher* d, int typeA, int typeB, bool withStreams)
{
    hkpCollisionDispatcher::AgentFuncs swapped, normal;
    initSwappedAgentFuncs<Agent>(swapped);
    initAgentFuncs<Agent>(normal);
    if (withStreams) {
        d->registerCollisionAgent(swapped, typeB, typeA);
        d->registerCollisionAgent(normal, typeA, typeB);
    } else {
        d->registerCollisionAgent2(swapped, typeB, typeA);
        d->registerCollisionAgent2(normal, typeA, typeB);
    }
}

} // namespace hkpPrimitiveAgentUtil
