/*
 * Helpers shared by the stream agents: running an entry's process function in the body order the
 * entry expects, storing its size, and passing new contact points on. New points go straight to
 * the contact manager or into the pending record, and in both cases land at the output's cursor. A
 * small table indexed by saved type links process functions to the numbers they are saved under,
 * and lookups work only after registration.
 */
#include "physics/agents/stream/hkpAgent3.h"

#include "physics/agents/agent/hkpSymmetricAgent.h"

void hkAgent3::flipProcessInput(const hkpAgent3ProcessInput& in, hkpAgent3ProcessInput& out)
{
    out.m_bodyA = in.m_bodyB;
    out.m_bodyB = in.m_bodyA;
    out.m_input = in.m_input;
    out.m_contactMgr = in.m_contactMgr;
    out.m_distAtT1 = in.m_distAtT1;
    // m_aTb places B in A's space; with the bodies exchanged the same relation is its inverse.
    out.m_aTb.setInverse(in.m_aTb);
    out.m_linearTimInfo.set(-in.m_linearTimInfo.v[0], -in.m_linearTimInfo.v[1], -in.m_linearTimInfo.v[2],
                            in.m_linearTimInfo.v[3]);
}

hkpAgentData* hkAgent3::process(ProcessFunc processFunc, const hkpAgent3ProcessInput& in, hkpAgentEntry* entry,
                                hkpAgentData* data, hkVector4* separatingNormal, hkpProcessCollisionOutput& output)
{
    if (entry->m_streamCommand != COMMAND_AGENT_FLIPPED && entry->m_streamCommand != COMMAND_AGENT_TIM_FLIPPED) {
        return processFunc(in, entry, data, separatingNormal, output);
    }
    hkpAgent3ProcessInput flipped;
    flipProcessInput(in, flipped);
    // The cursor and the time of impact are noted before the call, so that afterwards only what
    // this call wrote is turned round, not the points earlier agents left in the output.
    hkpProcessCdPoint* first = output.m_firstFreeContactPoint;
    const float toiTime = output.m_toi.m_time;
    hkpAgentData* end = processFunc(flipped, entry, data, separatingNormal, output);
    hkpFlipCollideOutput(output, first, toiTime);
    return end;
}

bool hkAgent3::setEntrySize(hkpAgentEntry* entry, const hkpAgentData* end)
{
    // Measured from the header, not from the data: an end 48 bytes past the entry stores 48, one
    // 40 bytes past fails because 40 & 15 is 8. 240 is the largest multiple of 16 that fits the
    // one-byte m_size.
    const long size = static_cast<const char*>(end) - reinterpret_cast<const char*>(entry);
    if (size < 16 || size > 240 || (size & 15) != 0) {
        return false;
    }
    entry->m_size = uint8_t(size);
    return true;
}

hkAgent3::AddPointResult hkAgent3::addPoint(const hkpAgent3ProcessInput& in, hkpAgentEntry* entry,
                                            hkpAgentData* data, hkpProcessCollisionOutput& output,
                                            const hkpGskVertexCache* cache, hkContactPoint& point)
{
    AddPointResult r{false, HK_INVALID_CONTACT_POINT, nullptr};
    if (!output.hasRoom()) {
        return r; // the output keeps 256 points: a further point is refused, never written
    }
    hkpProcessCdPoint* slot = output.m_firstFreeContactPoint;
    hkpPendingContacts* pending = output.m_potentialContacts;
    if (!pending) {
        r.m_id = in.m_contactMgr->addContactPoint(*in.m_bodyA, *in.m_bodyB, *in.m_input, output, cache, point);
        if (r.m_id == HK_INVALID_CONTACT_POINT) {
            return r;
        }
    } else {
        // The record's room is tested first, so a full record reserves nothing with the manager. A
        // non-zero result of reserveContactPoints is a refusal.
        if (pending->getNumPending() >= hkpPendingContacts::MAX_POINTS || in.m_contactMgr->reserveContactPoints(1)) {
            return r;
        }
        pending->addPending(slot, entry, data);
    }
    // Copied only after the manager has had the point by non-const reference, so the slot gets any
    // change made there. The cursor moves only here; a refused point leaves its slot free for the
    // next one.
    slot->m_contact = point;
    slot->m_contactPointId = r.m_id;
    output.m_firstFreeContactPoint = slot + 1;
    r.m_written = true;
    r.m_point = slot;
    return r;
}

namespace {
constexpr int NUM_SERIALIZED = int(hkpSerializedAgentType::NUM_SERIALIZED_AGENT_TYPES);
hkAgent3::ProcessFunc g_serializedTypes[NUM_SERIALIZED] = {};
} // namespace

void hkAgent3::registerSerializedAgentType(hkpSerializedAgentType type, ProcessFunc processFunc)
{
    const int t = int(type);
    // Type 0 is never stored, and numbers outside the table are ignored. Registering a type again
    // replaces its function.
    if (t > 0 && t < NUM_SERIALIZED) {
        g_serializedTypes[t] = processFunc;
    }
}

hkpSerializedAgentType hkAgent3::getSerializedAgentType(ProcessFunc processFunc)
{
    for (int t = 1; t < NUM_SERIALIZED; ++t) {
        // The null test keeps a null function from matching an empty slot.
        if (processFunc && g_serializedTypes[t] == processFunc) {
            return hkpSerializedAgentType(t);
        }
    }
    return hkpSerializedAgentType::INVALID_AGENT_TYPE;
}

hkAgent3::ProcessFunc hkAgent3::getProcessFunc(hkpSerializedAgentType type)
{
    const int t = int(type);
    return t > 0 && t < NUM_SERIALIZED ? g_serializedTypes[t] : nullptr;
}
