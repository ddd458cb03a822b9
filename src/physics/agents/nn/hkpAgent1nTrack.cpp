/*
 * Keeps the stream agents between two bodies' child shapes as packed, variable-size entries in
 * 512-byte sectors, sorted by shape key and closed by an end entry. A process call walks the old
 * sectors in step with a sorted key list and writes a new set through SectorWriter, so entries are
 * kept, created or destroyed in one pass and collided as they are placed. ProcessContext carries
 * the inputs, child bodies and caches through that pass. Filter updates use the same writer in
 * rewrite, with a step function deciding about each agent entry. When welding is enabled, new
 * contact points may be held back and settled after the merge by resolveContactConflicts. A track
 * must go through init before its first process call, and destroy needs a dispatcher with the same
 * records, because entries store only an index into them.
 */
#include "physics/agents/nn/hkpAgent1nTrack.h"

#include <cstring>

#include "physics/agents/agent/hkpCollisionAgent.h"
#include "physics/agents/convex/hkpPenetrationDepthSolver.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/stream/hkpOneAxisSweep.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/base/system/hkError.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/shape/hkpConvexShape.h"
#include "physics/collide/shape/hkpShape.h"

namespace {
// The largest 32-bit value, so it sorts behind other keys. It ends the key lists, fills the end
// entry, stands in for A's key in single-key tracks and marks the child cache as empty.
constexpr uint32_t END_KEY = 0xFFFFFFFFu;
constexpr int ERROR_ID_1N = 0x2C4E7A21;

// The entry area is left uninitialised. Whoever writes entries must also store the byte count
// before the sector is walked, since walks run from getBegin to getEnd.
hkpAgent1nSector* newSector()
{
    auto* s = static_cast<hkpAgent1nSector*>(
        hkThreadMemory::getInstance().allocateBlock(hkpAgent1nSector::SECTOR_SIZE, HK_MEMORY_CLASS_COLLIDE));
    s->m_bytesAllocated = 0;
    s->m_pad0 = s->m_pad1 = s->m_pad2 = 0;
    return s;
}

// The size passed here must match the one in newSector, because the thread memory takes the block
// size from the caller.
void freeSector(hkpAgent1nSector* s)
{
    hkThreadMemory::getInstance().deallocateBlock(s, hkpAgent1nSector::SECTOR_SIZE, HK_MEMORY_CLASS_COLLIDE);
}

// The mask drops the lowest bit, so the plain and the flipped command both match; createEntry
// forms the flipped one by adding 1. These entries have a 32-byte header instead of 16.
bool isTim(const hkpAgent1nEntry* e)
{
    return (e->m_streamCommand & 0x0E) == COMMAND_AGENT_TIM;
}

// Relies on the agent commands being numbered without gaps from COMMAND_AGENT to COMMAND_BRIDGE.
// Entries outside the range have no agent data, so callers test this before looking up functions
// by m_agentType.
bool isAgentCommand(const hkpAgent1nEntry* e)
{
    return e->m_streamCommand >= COMMAND_AGENT && e->m_streamCommand <= COMMAND_BRIDGE;
}

// With both keys at the maximum, this entry compares equal to a list's terminator, so the merge
// copies it as a kept entry once the real keys on both sides are used up.
void writeEndEntry(hkpAgent1nEntry* e)
{
    e->m_streamCommand = COMMAND_END;
    e->m_size = 16;
    e->m_shapeKeyA = END_KEY;
    e->m_shapeKeyB = END_KEY;
}

// The new end of an entry from its agent's returned data end; an end the header cannot hold is
// reported and leaves the size as it was.
void setSize(hkpAgent1nEntry* e, const hkpAgentData* end)
{
    if (!hkAgent3::setEntrySize(reinterpret_cast<hkpAgentEntry*>(e), end)) {
        hkError::report(hkError::MESSAGE_ERROR, ERROR_ID_1N,
                        "Stream agent returned an entry size the track cannot hold", "agents/nn", 0);
    }
}

// Writes entries into fresh sectors in the order they are handed in, closing a sector when the
// next entry to read might not fit after growing (the 416-byte rule), and keeps the sector
// pointer array in step with the reading: slots below the read index are free to take.
struct SectorWriter {
    hkpAgent1nTrack& track;
    // Allocated on construction and owned by the writer until closeIfFull or finish puts it into
    // the track, so a writer has to end with finish.
    hkpAgent1nSector* sector = newSector();
    int written = 0;
    int j = 0; // next slot for a finished sector
    int i = 1; // next old sector to read

    explicit SectorWriter(hkpAgent1nTrack& t) : track(t) {}
    // The place for the next entry. Agents run directly on this memory and may grow their entry
    // there, so advance is called after them, when m_size is final.
    hkpAgent1nEntry* position() { return reinterpret_cast<hkpAgent1nEntry*>(sector->m_data + written); }
    void advance(const hkpAgent1nEntry* e) { written += e->m_size; }
    // Closes the sector when the next entry (of size next) might not fit; spare: a sector to
    // take instead of a fresh one (null: allocate).
    void closeIfFull(int next, hkpAgent1nSector*& spare)
    {
        // With the 416-byte limit, 384 written and a next entry of 32 gives exactly 416 and stays
        // in the sector, while a next entry of 48 gives 432 and closes it. The rest of the sector
        // is room for growth.
        if (written + next <= hkpAgent1nSector::NET_SECTOR_SIZE) {
            return;
        }
        sector->m_bytesAllocated = uint32_t(written);
        // Writing has caught up with reading, so slot j still holds an unread sector. With j = 1
        // and i = 1, a null slot is inserted at 1, the unread sector moves to slot 2, i becomes 2
        // and the finished sector takes slot 1. Without this the unread sector's pointer would be
        // overwritten.
        if (j >= i) {
            track.m_sectors.insertAt(i, nullptr);
            ++i;
        }
        track.m_sectors[j++] = sector;
        if (spare) {
            // The writer takes over ownership; clearing the caller's pointer keeps the sector from
            // being freed or handed out a second time.
            sector = spare;
            sector->m_bytesAllocated = 0;
            spare = nullptr;
        } else {
            sector = newSector();
        }
        written = 0;
    }
    void finish()
    {
        sector->m_bytesAllocated = uint32_t(written);
        // By now all old sectors have been read, so slots behind j hold pointers to sectors
        // already freed or reused and are cut off. If writing took more sectors than reading, this
        // grows the array by one instead.
        track.m_sectors.setSize(j + 1);
        track.m_sectors[j] = sector;
    }
};

// B's child for a key, built into a caller buffer, placed in a child body of B.
struct ChildBody {
    alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    hkpCdBody body;
    const hkpShapeContainer* container;
    ChildBody(const hkpCdBody& parent, const hkpShapeContainer* c) : container(c)
    {
        body.m_motion = parent.m_motion;
        body.m_parent = &parent;
    }
    void set(uint32_t key)
    {
        body.m_shape = container->getChildShape(key, buffer);
        body.m_shapeKey = key;
    }
};

// The process input with both bodies placed at the step's start time (their motions' swept
// transforms), for the separating-normal query of TIM entries.
struct StartTimeInput {
    hkTransform tA, tB;
    hkpCdBody a, b;
    hkpAgent3ProcessInput input;
    void make(const hkpAgent3ProcessInput& p)
    {
        const float t = p.m_input->m_stepInfo.m_startTime;
        static_cast<const hkMotionState*>(p.m_bodyA->m_motion)->m_sweptTransform.approxTransformAt(t, tA);
        static_cast<const hkMotionState*>(p.m_bodyB->m_motion)->m_sweptTransform.approxTransformAt(t, tB);
        a = hkpCdBody(p.m_bodyA->m_shape, &tA);
        a.m_shapeKey = p.m_bodyA->m_shapeKey;
        a.m_parent = p.m_bodyA;
        b = hkpCdBody(p.m_bodyB->m_shape, &tB);
        b.m_shapeKey = p.m_bodyB->m_shapeKey;
        b.m_parent = p.m_bodyB;
        input = p;
        input.m_bodyA = &a;
        input.m_bodyB = &b;
        // The relative transform copied from the caller belongs to the current placement, so it is
        // recomputed to agree with the two start-time transforms.
        input.m_aTb.setMulInverseMul(tA, tB);
    }
};

// Everything one process call shares between its entries.
struct ProcessContext {
    const hkpAgent3ProcessInput* in; // the caller's input (bodyB = B)
    hkpAgent3ProcessInput childIn; // bodyB = the child body
    hkpAgent3ProcessInput flippedIn; // childIn with the bodies exchanged
    const hkpShapeContainer* containerB;
    const hkpCollisionDispatcher* dispatcher;
    hkpProcessCollisionOutput* output;
    hkpConstraintOwner* owner;
    ChildBody* child;
    // pair tracks: A's child too; children are fetched only when an entry's key changes
    ChildBody* childA = nullptr;
    const hkpShapeContainer* containerA = nullptr;
    uint32_t cachedKeyA = END_KEY;
    uint32_t cachedKeyB = END_KEY;
    StartTimeInput start[2];
    bool startMade[2] = {false, false};
    int skipped = 0;
};

// The entry's children in the child bodies (B's only in single-key tracks).
void setChildren(ProcessContext& c, uint32_t keyA, uint32_t keyB)
{
    if (!c.childA) {
        c.child->set(keyB);
        return;
    }
    if (keyA != c.cachedKeyA) {
        c.childA->set(keyA);
        c.cachedKeyA = keyA;
    }
    if (keyB != c.cachedKeyB) {
        c.child->set(keyB);
        c.cachedKeyB = keyB;
    }
}

// Tries to prove from the stored separating plane that the children stay apart during the whole
// step, and runs the agent's process function only when that fails. The children must already be
// set.
void collideTimEntry(ProcessContext& c, hkpAgent1nEntry* e)
{
    auto* t = reinterpret_cast<hkpAgent1nTimEntry*>(e);
    const bool flipped = e->m_streamCommand == COMMAND_AGENT_TIM_FLIPPED;
    const hkpAgent3ProcessInput& p = flipped ? c.flippedIn : c.childIn;
    const hkpProcessCollisionInput& input = *p.m_input;
    const hkStepInfo& step = input.m_stepInfo;
    const auto& funcs = c.dispatcher->getAgent3Funcs(e->m_agentType);
    hkpAgentData* data = reinterpret_cast<char*>(e) + 32;
    hkVector4 normal(t->m_separatingNormal[0], t->m_separatingNormal[1], t->m_separatingNormal[2],
                     t->m_separatingNormal[3]);
    float distAtT1;

    // The stored normal can be reused when it was computed for exactly this step's start, which is
    // the case after an uninterrupted previous step because that one stored its end time. A fresh
    // or invalidated entry holds -1 and does not match.
    const bool current =
        t->m_timeOfSeparatingNormal == step.m_startTime || (!flipped && t->m_timeOfSeparatingNormal >= step.m_endTime);
    bool collide = true;
    // Without continuous physics the start-time query is skipped. A zero normal with a nominal
    // distance is handed to the process function: with m_toiDistanceFactor = 2 that distance is
    // 0.2, or 1.0 for a flipped entry.
    if (!current && !input.m_collisionQualityInfo->m_useContinuousPhysics) {
        t->m_timeOfSeparatingNormal = step.m_endTime;
        distAtT1 = (flipped ? 0.5f : 0.1f) * input.m_collisionQualityInfo->m_toiDistanceFactor;
        normal.set(0, 0, 0, distAtT1);
    } else {
        if (!current) {
            const int order = flipped ? 1 : 0;
            if (!c.startMade[order]) {
                c.start[order].make(p);
                c.startMade[order] = true;
            }
            // the current children in the start-time input
            StartTimeInput& s = c.start[order];
            // make ran for whichever entry needed it first. The transforms hold for the whole
            // call, but the shapes and keys belong to the entry at hand and must be refreshed, or
            // the query would measure another child.
            s.a.m_shape = p.m_bodyA->m_shape;
            s.a.m_shapeKey = p.m_bodyA->m_shapeKey;
            s.b.m_shape = p.m_bodyB->m_shape;
            s.b.m_shapeKey = p.m_bodyB->m_shapeKey;
            funcs.m_sepNormalFunc(s.input, reinterpret_cast<hkpAgentEntry*>(e), data, normal);
        }
        t->m_timeOfSeparatingNormal = step.m_endTime;
        const hkVector4& tim = p.m_linearTimInfo;
        // Takes the largest approach along the normal during the step off the distance. With
        // distance 0.5, normal · tim = 0.3 and tim.v[3] = 0.05, 0.15 is left; at a tolerance of
        // 0.1 the entry is skipped. With normal · tim = 0.4 only 0.05 is left and it is collided.
        const float projected = normal.v[3] - (normal.dot3(tim) + tim.v[3]);
        if (projected >= input.m_tolerance) {
            // The reduced distance is what remains at the step's end, matching the time stored
            // above, so the next step can start from it without a new query.
            normal.v[3] = projected;
            // The process function will not run for this entry, so contact points left from
            // earlier steps have to be released here. Cleanup can shorten the entry, hence the new
            // size.
            if (e->m_numContactPoints != 0) {
                setSize(e, funcs.m_cleanupFunc(reinterpret_cast<hkpAgentEntry*>(e), data, p.m_contactMgr, *c.owner));
            }
            ++c.skipped;
            collide = false;
        }
        distAtT1 = projected;
    }
    if (collide) {
        // Process functions get the bodies in track order even for flipped entries, unlike the
        // create and separating-normal functions, which get them exchanged. The copy keeps this
        // entry's m_distAtT1 out of the shared input.
        hkpAgent3ProcessInput q = c.childIn;
        q.m_distAtT1 = distAtT1;
        setSize(e, hkAgent3::process(funcs.m_processFunc, q, reinterpret_cast<hkpAgentEntry*>(e), data, &normal,
                                     *c.output));
    }
    // The process function received normal by pointer and may have changed it, so it is written
    // back after the call, for skipped entries as well.
    for (int k = 0; k < 4; ++k) {
        t->m_separatingNormal[k] = normal.v[k];
    }
}

// Collides the entry at the write position by its command.
void handleEntry(ProcessContext& c, hkpAgent1nEntry* e)
{
    switch (e->m_streamCommand) {
    case COMMAND_AGENT:
    case COMMAND_AGENT_FLIPPED:
    case COMMAND_BRIDGE: {
        setChildren(c, e->m_shapeKeyA, e->m_shapeKeyB);
        const auto& funcs = c.dispatcher->getAgent3Funcs(e->m_agentType);
        // These entries have the short 16-byte header and no stored plane, so the process function
        // gets null for the normal.
        hkpAgentData* data = reinterpret_cast<char*>(e) + 16;
        setSize(e, hkAgent3::process(funcs.m_processFunc, c.childIn, reinterpret_cast<hkpAgentEntry*>(e), data, nullptr,
                                     *c.output));
        break;
    }
    case COMMAND_AGENT_TIM:
    case COMMAND_AGENT_TIM_FLIPPED:
        setChildren(c, e->m_shapeKeyA, e->m_shapeKeyB);
        collideTimEntry(c, e);
        break;
    default: // disabled and end entries stay as they are
        break;
    }
}

// A new child's entry at e: disabled when the filter refuses it, else the stream type of (A,
// child) created in place.
void createEntry(ProcessContext& c, hkpAgent1nEntry* e, uint32_t keyA, uint32_t key)
{
    const hkpProcessCollisionInput& input = *c.in->m_input;
    std::memset(static_cast<void*>(e), 0, 16);
    e->m_shapeKeyA = keyA;
    e->m_shapeKeyB = key;
    e->m_size = 16;
    const bool refused =
        input.m_filter &&
        (c.childA ? !input.m_filter->isCollisionEnabled(input, *c.in->m_bodyA, *c.in->m_bodyB, *c.containerA,
                                                        *c.containerB, keyA, key)
                  : !input.m_filter->isCollisionEnabled(input, *c.in->m_bodyA, *c.in->m_bodyB, *c.containerB, key));
    if (refused) {
        e->m_streamCommand = COMMAND_DISABLED;
        return;
    }
    // Has to come before the type lookup, which reads the shape types from the child bodies.
    setChildren(c, keyA, key);
    const int type = c.dispatcher->getAgent3Index(
        c.childIn.m_bodyA->m_shape->getType(), c.child->body.m_shape->getType(), input.m_createPredictiveAgents != 0);
    const auto& funcs = c.dispatcher->getAgent3Funcs(type);
    e->m_agentType = uint8_t(type);
    const bool flipped = funcs.m_symmetric == hkpCollisionDispatcher::IS_SYMMETRIC_AND_FLIPPED;
    const hkpAgent3ProcessInput& p = flipped ? c.flippedIn : c.childIn;
    hkpAgentData* data;
    // Whether the stream type has a separating-normal function decides the header: 32 bytes with
    // time and plane, or 16 without. The command written here is what getAgentData later uses to
    // find the data.
    if (funcs.m_sepNormalFunc) {
        auto* t = reinterpret_cast<hkpAgent1nTimEntry*>(e);
        t->m_streamCommand = uint8_t(COMMAND_AGENT_TIM + (flipped ? 1 : 0));
        // No step starts at -1, so the first collide treats the zeroed plane as unknown.
        t->m_timeOfSeparatingNormal = -1.0f;
        for (float& f : t->m_separatingNormal) {
            f = 0.0f;
        }
        data = reinterpret_cast<char*>(e) + 32;
    } else {
        e->m_streamCommand = uint8_t(COMMAND_AGENT + (flipped ? 1 : 0));
        data = reinterpret_cast<char*>(e) + 16;
    }
    setSize(e, funcs.m_createFunc(p, reinterpret_cast<hkpAgentEntry*>(e), data));
}

void destroyEntry(hkpAgent1nEntry* e, const hkpCollisionDispatcher* d, hkpContactMgr* mgr, hkpConstraintOwner& owner)
{
    if (!isAgentCommand(e)) {
        return;
    }
    d->getAgent3Funcs(e->m_agentType)
        .m_destroyFunc(reinterpret_cast<hkpAgentEntry*>(e), hkAgent1nMachine::getAgentData(e), mgr, owner, d);
}
// The key list of a single-key track (null: keep the entries as they are).
struct SingleKeys {
    const uint32_t* keys;
    bool keepAll() const { return keys == nullptr; }
    // < 0: the list's key comes first (a new child), 0: equal, > 0: the entry's comes first.
    int compare(const hkpAgent1nEntry* e) const
    {
        return *keys == e->m_shapeKeyB ? 0 : (*keys < e->m_shapeKeyB ? -1 : 1);
    }
    uint32_t keyA() const { return END_KEY; }
    uint32_t keyB() const { return *keys; }
    void advance()
    {
        // Stays on the terminator, so the remaining old entries compare as gone and the end entry
        // as equal, without reading beyond the list.
        if (*keys != END_KEY) {
            ++keys;
        }
    }
};

// The pair list of a pair track, ordered by A's key, then B's (ending with both keys 0xFFFFFFFF).
struct PairKeys {
    const hkpOneAxisSweepKeyPair* pairs;
    bool keepAll() const { return false; }
    int compare(const hkpAgent1nEntry* e) const
    {
        if (pairs->m_keyA != e->m_shapeKeyA) {
            return pairs->m_keyA < e->m_shapeKeyA ? -1 : 1;
        }
        if (pairs->m_keyB != e->m_shapeKeyB) {
            return pairs->m_keyB < e->m_shapeKeyB ? -1 : 1;
        }
        return 0;
    }
    uint32_t keyA() const { return pairs->m_keyA; }
    uint32_t keyB() const { return pairs->m_keyB; }
    void advance()
    {
        // Only a pair with both keys at the maximum is the terminator, so the list still advances
        // when just one of them has that value.
        if (pairs->m_keyA != END_KEY || pairs->m_keyB != END_KEY) {
            ++pairs;
        }
    }
};

// Merges the sorted list with the track's entries into fresh sectors: kept entries are copied
// and collided, gone ones destroyed in place, new ones created and collided at once.
template <class Source> void mergeTrack(hkpAgent1nTrack& track, ProcessContext& c, Source& source)
{
    SectorWriter w(track);
    hkpAgent1nSector* readSector = track.m_sectors[0];
    uint8_t* read = readSector->getBegin();
    hkpAgent1nSector* noSpare = nullptr;
    for (;;) {
        auto* old = reinterpret_cast<hkpAgent1nEntry*>(read);
        hkpAgent1nEntry* out = w.position();
        const int order = source.keepAll() ? 0 : source.compare(old);
        if (order == 0) {
            std::memcpy(static_cast<void*>(out), old, old->m_size);
            // The read position moves by the old entry's size; the copy may change its size in
            // handleEntry, and the writer then advances by the new one.
            read += old->m_size;
            if (!source.keepAll()) {
                source.advance();
            }
            handleEntry(c, out);
            w.advance(out);
        } else if (order > 0) {
            destroyEntry(old, c.dispatcher, c.in->m_contactMgr, *c.owner);
            // The list is not advanced here: its key is still to be compared with the following
            // entries.
            read += old->m_size;
        } else {
            createEntry(c, out, source.keyA(), source.keyB());
            source.advance();
            handleEntry(c, out);
            w.advance(out);
        }

        if (read >= readSector->getEnd()) {
            // Nothing points into the old sector any more, since kept entries were copied out and
            // gone ones destroyed, so it can be released before the next is opened.
            freeSector(readSector);
            if (w.i == track.m_sectors.getSize()) {
                break;
            }
            readSector = track.m_sectors[w.i++];
            read = readSector->getBegin();
        }
        // read now stands on the next old entry, whose size decides whether the write sector is
        // closed. After a creation this is the same old entry as before, because creating does not
        // consume it.
        w.closeIfFull(reinterpret_cast<hkpAgent1nEntry*>(read)->m_size, noSpare);
    }
    w.finish();
}
} // namespace

hkpAgentData* hkAgent1nMachine::getAgentData(hkpAgent1nEntry* entry)
{
    return reinterpret_cast<char*>(entry) + (isTim(entry) ? 32 : 16);
}

// Leaves a single sector with just the end entry, so the first process call sees every listed key
// as new. The merge and rewrite read sector 0 without checking, so this sector has to exist.
void hkAgent1nMachine::init(hkpAgent1nTrack& track)
{
    if (track.m_sectors.getCapacity() < 4) {
        // Doubles the capacity but reserves at least 4: a capacity of 0 gives 4, and 3 gives 6.
        const int cap = 2 * track.m_sectors.getCapacity();
        track.m_sectors.reserveExactly(cap > 4 ? cap : 4);
    }
    hkpAgent1nSector* s = newSector();
    s->m_bytesAllocated = 16;
    std::memset(s->m_data, 0, 16);
    writeEndEntry(reinterpret_cast<hkpAgent1nEntry*>(s->m_data));
    track.m_sectors.pushBack(s);
}

void hkAgent1nMachine::process(hkpAgent1nTrack& track, const hkpAgent3ProcessInput& in,
                               const hkpShapeContainer* containerB, const uint32_t* keys,
                               hkpProcessCollisionOutput& output)
{
    // Pending points: an enclosing track's record is not used here; a welding container gets one
    // of its own for the call.
    hkpPendingContacts* const callers = output.m_potentialContacts;
    hkpPendingContacts local;
    bool own = false;
    // If the caller already has a record it is hidden during the merge and no local one is made,
    // even with welding enabled. Line up any early exit with the restore at the end, or the caller
    // would lose its record.
    if (callers) {
        output.m_potentialContacts = nullptr;
    } else if (containerB->isWeldingEnabled()) {
        output.m_potentialContacts = &local;
        own = true;
    }

    ChildBody child(*in.m_bodyB, containerB);
    hkpConstraintOwner noOwner;
    ProcessContext c;
    c.in = &in;
    c.childIn = in;
    c.childIn.m_bodyB = &child.body;
    // flippedIn is derived from childIn, so the child body must be in place first; otherwise
    // flipped entries would get the whole of B instead of its child.
    hkAgent3::flipProcessInput(c.childIn, c.flippedIn);
    c.containerB = containerB;
    c.dispatcher = in.m_input->getDispatcher();
    c.output = &output;
    // The functions take the owner by reference, so an empty local one stands in when the output
    // has none.
    c.owner = output.m_constraintOwner ? output.m_constraintOwner : &noOwner;
    c.child = &child;

    SingleKeys source{keys};
    mergeTrack(track, c, source);
    hkMonitorStream::addValue("MinumTim", float(c.skipped));

    // Must wait until the merge is over, when all reference points are known. The entry pointers
    // in the record are still good, since entries are not moved again once written into their new
    // sector.
    if (own && local.getNumPending() > 0) {
        resolveContactConflicts(in, containerB, local, output);
    }
    output.m_potentialContacts = callers;
}

// Works like process, but with children on both sides and a required pair list. It leaves the
// output's pending-contact record untouched and does not resolve conflicts itself.
void hkAgent1nMachine::processPairs(hkpAgent1nTrack& track, const hkpAgent3ProcessInput& in,
                                    const hkpShapeContainer* containerA, const hkpShapeContainer* containerB,
                                    const hkpOneAxisSweepKeyPair* pairs, hkpProcessCollisionOutput& output)
{
    ChildBody childA(*in.m_bodyA, containerA);
    ChildBody childB(*in.m_bodyB, containerB);
    hkpConstraintOwner noOwner;
    ProcessContext c;
    c.in = &in;
    c.childIn = in;
    c.childIn.m_bodyA = &childA.body;
    c.childIn.m_bodyB = &childB.body;
    hkAgent3::flipProcessInput(c.childIn, c.flippedIn);
    c.containerA = containerA;
    c.containerB = containerB;
    c.dispatcher = in.m_input->getDispatcher();
    c.output = &output;
    c.owner = output.m_constraintOwner ? output.m_constraintOwner : &noOwner;
    c.child = &childB;
    c.childA = &childA;
    PairKeys source{pairs};
    mergeTrack(track, c, source);
    hkMonitorStream::addValue("MinumTim", float(c.skipped));
}

void hkAgent1nMachine::destroy(hkpAgent1nTrack& track, const hkpCollisionDispatcher* dispatcher, hkpContactMgr* mgr,
                               hkpConstraintOwner& constraintOwner)
{
    for (int s = 0; s < track.m_sectors.getSize(); ++s) {
        hkpAgent1nSector* sector = track.m_sectors[s];
        for (uint8_t* p = sector->getBegin(); p < sector->getEnd();) {
            auto* e = reinterpret_cast<hkpAgent1nEntry*>(p);
            // The size is read before the agent is destroyed, so the walk does not depend on what
            // the destroy function leaves in the entry.
            p += e->m_size;
            destroyEntry(e, dispatcher, mgr, constraintOwner);
        }
        freeSector(sector);
    }
    // The track has no sector and no end entry after this and needs init before it is processed
    // again.
    track.m_sectors.clearAndDeallocate();
}

// Clears the stored plane and time, so the next collide cannot reuse them, and then lets the agent
// drop time data of its own. The second part also runs for entries without a separating plane.
void hkAgent1nMachine::invalidateTim(hkpAgent1nTrack& track, const hkpCollisionAgentInput& input)
{
    const hkpCollisionDispatcher* d = input.getDispatcher();
    forEachEntry(track, [&](hkpAgent1nEntry* e) {
        if (isTim(e)) {
            auto* t = reinterpret_cast<hkpAgent1nTimEntry*>(e);
            t->m_timeOfSeparatingNormal = -1.0f;
            for (float& f : t->m_separatingNormal) {
                f = 0.0f;
            }
        }
        if (isAgentCommand(e)) {
            const auto& funcs = d->getAgent3Funcs(e->m_agentType);
            if (funcs.m_invalidateTimFunc) {
                funcs.m_invalidateTimFunc(reinterpret_cast<hkpAgentEntry*>(e), getAgentData(e), input);
            }
        }
    });
}

void hkAgent1nMachine::collectStatistics(hkpAgent1nTrack& track, const hkpCollisionDispatcher* dispatcher,
                                         const void* statisticsContext, hkStatisticsCollector* collector)
{
    const auto category = hkStatisticsCollector::MEMORY_RUNTIME;
    // The pointer array is reported only when it is the array's own allocation; with the flag set
    // the memory belongs to someone else.
    if (!(track.m_sectors.getCapacityAndFlags() & hkArrayUtil::DONT_DEALLOCATE_FLAG)) {
        collector->addChunk("SectorPtrs", category, track.m_sectors.begin(),
                            track.m_sectors.getSize() * int(sizeof(hkpAgent1nSector*)),
                            track.m_sectors.getCapacity() * int(sizeof(hkpAgent1nSector*)));
    }
    for (int s = 0; s < track.m_sectors.getSize(); ++s) {
        hkpAgent1nSector* sector = track.m_sectors[s];
        // The 16 added bytes are the sector header: with 96 bytes of entries, 112 of 512 are
        // reported as used.
        collector->addChunk("Sector", category, sector, int(sector->m_bytesAllocated) + 16,
                            hkpAgent1nSector::SECTOR_SIZE);
    }
    forEachEntry(track, [&](hkpAgent1nEntry* e) {
        if (isAgentCommand(e)) {
            const auto& funcs = dispatcher->getAgent3Funcs(e->m_agentType);
            if (funcs.m_calcStatisticsFunc) {
                funcs.m_calcStatisticsFunc(reinterpret_cast<hkpAgentEntry*>(e), getAgentData(e), statisticsContext,
                                           collector);
            }
        }
    });
}

void hkAgent1nMachine::shiftTime(hkpAgent1nTrack& track, float oldTime, float newTime,
                                 const hkpCollisionAgentInput& input)
{
    const hkpCollisionDispatcher* d = input.getDispatcher();
    forEachEntry(track, [&](hkpAgent1nEntry* e) {
        if (isTim(e)) {
            auto* t = reinterpret_cast<hkpAgent1nTimEntry*>(e);
            // Exact comparison works because the stored time is a copy of a step's end time.
            // Shifting from 1.5 to 0.5 turns a stored 1.5 into 0.5, while a stored 1.25 becomes -1
            // and is computed again.
            t->m_timeOfSeparatingNormal = t->m_timeOfSeparatingNormal == oldTime ? newTime : -1.0f;
        }
        if (isAgentCommand(e)) {
            const auto& funcs = d->getAgent3Funcs(e->m_agentType);
            if (funcs.m_shiftTimeFunc) {
                funcs.m_shiftTimeFunc(reinterpret_cast<hkpAgentEntry*>(e), getAgentData(e), oldTime, newTime, input);
            }
        }
    });
}

// The step runs on the copy in the new sector and returns the new data end, or the entry itself to
// have it dropped. In the second case it must already have destroyed the agent, because the copy
// is simply overwritten by the next entry.
void hkAgent1nMachine::rewrite(hkpAgent1nTrack& track, const hkpAgent1nMachinePaddedContext& context, RewriteStep step)
{
    SectorWriter w(track);
    hkpAgent1nSector* readSector = track.m_sectors[0];
    uint8_t* read = readSector->getBegin();
    hkpAgent1nSector* spare = nullptr;
    for (;;) {
        auto* old = reinterpret_cast<hkpAgent1nEntry*>(read);
        read += old->m_size;
        // Copied without asking the step, so the track keeps its end entry even when all others
        // are dropped.
        if (old->m_streamCommand == COMMAND_END) {
            hkpAgent1nEntry* out = w.position();
            std::memcpy(static_cast<void*>(out), old, 16);
            w.advance(out);
        } else if (isAgentCommand(old)) {
            hkpAgent1nEntry* out = w.position();
            std::memcpy(static_cast<void*>(out), old, old->m_size);
            const hkpAgent1nMachinePaddedContext copy = context;
            hkpAgentData* end = step(copy, out, getAgentData(out));
            if (end != static_cast<hkpAgentData*>(out)) {
                setSize(out, end);
                w.advance(out);
            }
        } // disabled entries are dropped

        if (read >= readSector->getEnd()) {
            if (w.i == track.m_sectors.getSize()) {
                freeSector(readSector);
                if (spare) {
                    freeSector(spare);
                }
                break;
            }
            // the sector read completely becomes the spare write sector
            if (spare) {
                // One spare is enough, so an unused earlier one is released. Only completely read
                // sectors become spares, which keeps the writer from overwriting entries still to
                // be read.
                freeSector(spare);
            }
            spare = readSector;
            readSector = track.m_sectors[w.i++];
            read = readSector->getBegin();
        }
        w.closeIfFull(reinterpret_cast<hkpAgent1nEntry*>(read)->m_size, spare);
    }
    w.finish();
}

namespace {
hkpAgentData* childFilterStep(const hkpAgent1nMachinePaddedContext& c, hkpAgent1nEntry* e, hkpAgentData* data)
{
    const hkpCollisionAgentInput& input = *c.m_input;
    const hkpCollisionDispatcher* d = input.getDispatcher();
    const uint32_t key = e->m_shapeKeyB;
    hkpConstraintOwner& owner = *c.m_constraintOwner;
    // Without a filter the entry stays. A refused one is destroyed here, and returning the entry's
    // own address tells rewrite to leave it out.
    if (input.m_filter && !input.m_filter->isCollisionEnabled(input, *c.m_bodyA, *c.m_bodyB, *c.m_containerB, key)) {
        d->getAgent3Funcs(e->m_agentType)
            .m_destroyFunc(reinterpret_cast<hkpAgentEntry*>(e), data, c.m_contactMgr, owner, d);
        return e;
    }
    const auto& funcs = d->getAgent3Funcs(e->m_agentType);
    if (funcs.m_updateFilterFunc) {
        ChildBody child(*c.m_bodyB, c.m_containerB);
        child.set(key);
        // A flipped agent was created with the child as its first body, so the update must pass
        // the bodies in that order too.
        const bool flipped =
            e->m_streamCommand == COMMAND_AGENT_FLIPPED || e->m_streamCommand == COMMAND_AGENT_TIM_FLIPPED;
        funcs.m_updateFilterFunc(reinterpret_cast<hkpAgentEntry*>(e), data, flipped ? child.body : *c.m_bodyA,
                                 flipped ? *c.m_bodyA : child.body, input, c.m_contactMgr, owner);
    }
    return reinterpret_cast<char*>(e) + e->m_size;
}
} // namespace

void hkAgent1nMachine::updateShapeCollectionFilter(hkpAgent1nTrack& track,
                                                   const hkpAgent1nMachinePaddedContext& context)
{
    rewrite(track, context, childFilterStep);
}

namespace {
// Same contract as childFilterStep, but both children are built, and only when the agent has a
// filter function to receive them.
hkpAgentData* pairFilterStep(const hkpAgent1nMachinePaddedContext& c, hkpAgent1nEntry* e, hkpAgentData* data)
{
    const hkpCollisionAgentInput& input = *c.m_input;
    const hkpCollisionDispatcher* d = input.getDispatcher();
    hkpConstraintOwner& owner = *c.m_constraintOwner;
    if (input.m_filter && !input.m_filter->isCollisionEnabled(input, *c.m_bodyA, *c.m_bodyB, *c.m_containerA,
                                                              *c.m_containerB, e->m_shapeKeyA, e->m_shapeKeyB)) {
        d->getAgent3Funcs(e->m_agentType)
            .m_destroyFunc(reinterpret_cast<hkpAgentEntry*>(e), data, c.m_contactMgr, owner, d);
        return e;
    }
    const auto& funcs = d->getAgent3Funcs(e->m_agentType);
    if (funcs.m_updateFilterFunc) {
        ChildBody childA(*c.m_bodyA, c.m_containerA), childB(*c.m_bodyB, c.m_containerB);
        childA.set(e->m_shapeKeyA);
        childB.set(e->m_shapeKeyB);
        const bool flipped =
            e->m_streamCommand == COMMAND_AGENT_FLIPPED || e->m_streamCommand == COMMAND_AGENT_TIM_FLIPPED;
        funcs.m_updateFilterFunc(reinterpret_cast<hkpAgentEntry*>(e), data, flipped ? childB.body : childA.body,
                                 flipped ? childA.body : childB.body, input, c.m_contactMgr, owner);
    }
    return reinterpret_cast<char*>(e) + e->m_size;
}
} // namespace

void hkAgent1nMachine::updatePairFilter(hkpAgent1nTrack& track, const hkpAgent1nMachinePaddedContext& context)
{
    rewrite(track, context, pairFilterStep);
}

// Decides which pending points become real contacts: shallower ones covered by a neighbour are
// dropped, deep ones with disagreeing normals are recomputed in pairs, and the rest are added to
// the manager. Each pending point enters with one reserved contact slot, and each path below gives
// it back exactly once.
void hkAgent1nMachine::resolveContactConflicts(const hkpAgent3ProcessInput& in, const hkpShapeContainer* containerB,
                                               hkpPendingContacts& pending, hkpProcessCollisionOutput& output)
{
    const hkpCollisionDispatcher* d = in.m_input->getDispatcher();
    const hkpShape* shapeA = in.m_bodyA->m_shape;
    const bool aConvex = d->countsAs(shapeA->getType(), HK_SHAPE_CONVEX);
    const float radius = aConvex ? static_cast<const hkpConvexShape*>(shapeA)->getRadius() : 0.0f;
    const float dropDistance = in.m_input->m_collisionQualityInfo
                                   ? in.m_input->m_collisionQualityInfo->m_dropContactsDistance
                                   : in.m_input->m_tolerance;
    hkpContactMgr* mgr = in.m_contactMgr;
    const int numPending = pending.getNumPending();
    hkContactPointId ids[hkpPendingContacts::MAX_POINTS];
    bool conflicting[hkpPendingContacts::MAX_POINTS];
    int conflicts[hkpPendingContacts::MAX_POINTS];
    int numConflicts = 0;

    ChildBody child(*in.m_bodyB, containerB);
    for (int pi = 0; pi < numPending; ++pi) {
        const hkpPendingContacts::PendingPoint& pp = pending.m_pendingPoints[pi];
        hkContactPoint& P = pp.m_contactPoint->m_contact;
        ids[pi] = HK_INVALID_CONTACT_POINT;
        conflicting[pi] = false;
        bool dropped = false;
        for (int qi = 0; qi < pending.getNumReferences() && !dropped; ++qi) {
            const hkpProcessCdPoint* qp = pending.m_referencePoints[qi];
            if (qp == pp.m_contactPoint) {
                continue;
            }
            const hkContactPoint& Q = qp->m_contact;
            hkVector4 dv;
            dv.setSub4(Q.m_position, P.m_position);
            const float a = P.m_separatingNormal.dot3(dv);
            const float b = Q.m_separatingNormal.dot3(dv);
            const float m = P.m_separatingNormal.dot3(Q.m_separatingNormal);
            // Zero for equal normals and negative otherwise. With radius 0.05 and m = 0.5 it is
            // -0.025.
            const float k = (m - 1.0f) * radius;
            // The id of an added point is kept in ids and written to the point only in the last
            // loop, so points of this batch still count as pending here, even if already accepted.
            const bool qPending = qp->m_contactPointId == HK_INVALID_CONTACT_POINT;
            // -b is P's height over Q's plane. With radius 0.05 and k = -0.025, Q is ignored once
            // P lies more than 0.075 above that plane, as it then says nothing about P.
            if (radius < k - b) {
                continue;
            }
            // Two new points with practically the same normal support each other, so both stay,
            // whichever is deeper.
            if (m > 0.9999f && qPending) {
                continue;
            }
            // Two new points conflict when their normals differ clearly, they lie close together
            // along them and they are deep: with radius 0.05 the distances must add up to less
            // than -0.1. P is only marked; a later reference may still drop it.
            if (qPending && m < 0.8f && (k - b) + (k + a) < 0.1f &&
                -2.0f * radius > Q.getDistance() + P.getDistance()) {
                conflicting[pi] = true;
                continue;
            }
            // An established point gets a margin. With dropDistance 0.2 it is 0.01, so an old
            // point at 0.015 still drops a new one at 0.010. Between two pending points the margin
            // is zero and equal distances drop neither.
            const float t = qPending ? 0.0f : 0.05f * dropDistance;
            if (Q.getDistance() - t < P.getDistance()) {
                dropped = true;
            }
        }
        if (dropped) {
            conflicting[pi] = false;
            continue;
        }
        if (conflicting[pi]) {
            conflicts[numConflicts++] = pi;
        }
        auto* entry = reinterpret_cast<hkpAgent1nEntry*>(pp.m_entry);
        child.set(entry->m_shapeKeyB);
        // Conflicting points are added as well; one left without a partner is taken out again
        // further down. The manager can refuse by returning an invalid id, which the last loop
        // treats like a drop.
        ids[pi] = mgr->addContactPoint(*in.m_bodyA, child.body, *in.m_input, output, nullptr, P);
        if (ids[pi] != HK_INVALID_CONTACT_POINT) {
            mgr->reserveContactPoints(-1);
        }
    }

    for (int n = 0; n < numConflicts; ++n) {
        const hkpPendingContacts::PendingPoint& pp = pending.m_pendingPoints[conflicts[n]];
        const auto& funcs = d->getAgent3Funcs(pp.m_entry->m_agentType);
        if (funcs.m_clearPointFunc) {
            funcs.m_clearPointFunc(pp.m_entry, pp.m_agentData, HK_INVALID_CONTACT_POINT);
        }
    }

    while (numConflicts >= 2) {
        hkMonitorStream::timerBegin("TtConflicts");
        int bi = 0, bj = 1;
        // Larger than any dot product of unit normals, so the first pair is taken and bi, bj are
        // valid. The search ends with the pair whose normals disagree most.
        float best = 2.0f;
        for (int x = 0; x < numConflicts; ++x) {
            for (int y = x + 1; y < numConflicts; ++y) {
                const float dot =
                    pending.m_pendingPoints[conflicts[x]].m_contactPoint->m_contact.m_separatingNormal.dot3(
                        pending.m_pendingPoints[conflicts[y]].m_contactPoint->m_contact.m_separatingNormal);
                if (dot < best) {
                    best = dot;
                    bi = x;
                    bj = y;
                }
            }
        }
        const auto* ei = reinterpret_cast<hkpAgent1nEntry*>(pending.m_pendingPoints[conflicts[bi]].m_entry);
        const auto* ej = reinterpret_cast<hkpAgent1nEntry*>(pending.m_pendingPoints[conflicts[bj]].m_entry);
        ChildBody ci(*in.m_bodyB, containerB), cj(*in.m_bodyB, containerB);
        ci.set(ei->m_shapeKeyB);
        cj.set(ej->m_shapeKeyB);
        // The pair solver needs three convex shapes. Otherwise the loop ends, as going on would
        // select the same pair again; the timer is closed first.
        if (!aConvex || !d->countsAs(ci.body.m_shape->getType(), HK_SHAPE_CONVEX) ||
            !d->countsAs(cj.body.m_shape->getType(), HK_SHAPE_CONVEX)) {
            hkMonitorStream::timerEnd("Et");
            break;
        }
        const hkpConvexShape* pieces[2] = {static_cast<const hkpConvexShape*>(ci.body.m_shape),
                                           static_cast<const hkpConvexShape*>(cj.body.m_shape)};
        hkContactPoint contacts[2] = {pending.m_pendingPoints[conflicts[bi]].m_contactPoint->m_contact,
                                      pending.m_pendingPoints[conflicts[bj]].m_contactPoint->m_contact};
        // The contacts are replaced only when the solver returns 0; otherwise both points keep the
        // ones they had.
        if (hkpPenetrationDepth::calcPenetrationDepthPair(*static_cast<const hkTransform*>(in.m_bodyA->m_motion),
                                                          static_cast<const hkpConvexShape*>(shapeA), pieces, 2,
                                                          in.m_aTb, contacts) == 0) {
            pending.m_pendingPoints[conflicts[bi]].m_contactPoint->m_contact = contacts[0];
            pending.m_pendingPoints[conflicts[bj]].m_contactPoint->m_contact = contacts[1];
        }
        // both leave the list, the last two move into their places
        conflicts[bj] = conflicts[--numConflicts];
        // The larger index bj must be filled first. With four conflicts, bi = 0 and bj = 3, slot 0
        // then receives number 2 and numbers 2 and 1 remain. Filling bi first would move number 3,
        // already handled, back into the list.
        conflicts[bi] = conflicts[--numConflicts];
        hkMonitorStream::timerEnd("Et");
    }
    // With three conflicts, one pair is solved and the third point ends up here. Its reservation
    // was returned when it was added, so it is taken again to balance the return in the loop
    // below.
    if (numConflicts > 0) {
        const int first = conflicts[0];
        if (ids[first] != HK_INVALID_CONTACT_POINT) {
            mgr->removeContactPoint(ids[first], output.m_constraintOwner);
            mgr->reserveContactPoints(1);
            ids[first] = HK_INVALID_CONTACT_POINT;
        }
    }

    // Runs backwards because filling a gap moves the last output point. Points later in the output
    // are then already finished, so no record still to be visited refers to a moved one; this
    // relies on records standing in the order of their output points.
    for (int pi = numPending - 1; pi >= 0; --pi) {
        const hkpPendingContacts::PendingPoint& pp = pending.m_pendingPoints[pi];
        const auto& funcs = d->getAgent3Funcs(pp.m_entry->m_agentType);
        if (ids[pi] != HK_INVALID_CONTACT_POINT) {
            if (funcs.m_commitPointFunc) {
                funcs.m_commitPointFunc(pp.m_entry, pp.m_agentData, ids[pi]);
            }
            pp.m_contactPoint->m_contactPointId = ids[pi];
        } else {
            // Covers dropped points, those refused by the manager and the conflict removed above.
            // The agent forgets the point first, then the last output point fills its place; if it
            // was itself the last, the copy changes nothing.
            mgr->reserveContactPoints(-1);
            if (funcs.m_removePointFunc) {
                funcs.m_removePointFunc(pp.m_entry, pp.m_agentData, HK_INVALID_CONTACT_POINT);
            }
            hkpProcessCdPoint* last = output.m_firstFreeContactPoint - 1;
            output.m_firstFreeContactPoint = last;
            *pp.m_contactPoint = *last;
        }
    }
}

// Checks one sector's layout from raw bytes without calling an agent. whyNot may be null and is
// written only on failure. last must be true for the final sector alone, as the end entry is
// required there and refused elsewhere.
bool hkAgent1nMachine::checkSavedSector(const void* bytes, int numBytes, int numAgent3Types, bool last,
                                        const char** whyNot)
{
    auto fail = [&](const char* why) {
        if (whyNot) {
            *whyNot = why;
        }
        return false;
    };
    if (numBytes != hkpAgent1nSector::SECTOR_SIZE) {
        return fail("a sector is 512 bytes");
    }
    const auto* b = static_cast<const uint8_t*>(bytes);
    // Assembled byte by byte, lowest first, so the result does not depend on the machine's byte
    // order: 70 00 00 00 in hex gives 112.
    const uint32_t used = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    if (used == 0 || used > hkpAgent1nSector::DATA_SIZE || (used & 15) != 0) {
        return fail("bytes used not a multiple of 16 inside the sector");
    }
    const uint8_t* data = b + 16;
    uint32_t pos = 0;
    bool sawEnd = false;
    while (pos < used) {
        if (sawEnd) {
            return fail("entries after the end entry");
        }
        const uint8_t command = data[pos];
        const uint8_t type = data[pos + 1];
        const uint8_t size = data[pos + 3];
        // A size below 16 could stall the loop or misalign it. As used and each size are multiples
        // of 16, at least 16 bytes remain at pos, so the header bytes read above lie inside the
        // used area.
        if (size < 16 || (size & 15) != 0 || pos + size > used) {
            return fail("entry size not a multiple of 16 inside the sector");
        }
        if (command > COMMAND_BRIDGE) {
            return fail("unknown stream command");
        }
        if (command == COMMAND_BRIDGE) {
            return fail("bridge entry (its agent pointer cannot be restored from bytes)");
        }
        // The type is checked only for agent commands, since disabled and end entries do not use
        // it to look up functions.
        if (command >= COMMAND_AGENT && type >= numAgent3Types) {
            return fail("stream agent type outside the dispatcher's records");
        }
        if ((command == COMMAND_AGENT_TIM || command == COMMAND_AGENT_TIM_FLIPPED) && size < 32) {
            return fail("entry with separating information shorter than its header");
        }
        if (command == COMMAND_END) {
            if (!last) {
                return fail("end entry before the last sector");
            }
            sawEnd = true;
        }
        pos += size;
    }
    if (last && !sawEnd) {
        return fail("last sector without the end entry");
    }
    return true;
}
