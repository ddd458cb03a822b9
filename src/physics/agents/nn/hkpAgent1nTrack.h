#pragma once
// The agent 1n track: the child agents of one parent pair (A, B) when B is a shape container, one
// stream entry per child of B sorted by the child's key, packed into 512-byte sectors. Each step
// the owner hands the track the sorted keys of the children near A; the track merges them with its
// entries (creating, destroying, keeping), runs each entry's separating-normal shortcut, collides
// the live entries and writes the result into fresh sectors as it goes. New points the children
// report as pending are settled by conflict resolution at the end.
//
// Entry layouts are those of hkpAgent1nEntry (16 bytes) and hkpAgent1nTimEntry (32 bytes) with the
// agent's data behind; a bridge entry (command 6) keeps a native pointer to its object agent in
// its 16 data bytes. Sectors stay 512 bytes.
#include <cstdint>

#include "physics/agents/stream/hkpAgent3.h"
#include "physics/base/container/hkArray.h"

class hkpShapeContainer;
class hkpCollisionAgent;
class hkStatisticsCollector;
struct hkpOneAxisSweepKeyPair;

struct alignas(16) hkpAgent1nSector {
    enum : int { SECTOR_SIZE = 512, DATA_SIZE = 496, NET_SECTOR_SIZE = 416 };

    uint32_t m_bytesAllocated; // bytes of data used by entries, the end entry included
    uint32_t m_pad0;
    uint32_t m_pad1;
    uint32_t m_pad2;
    uint8_t m_data[DATA_SIZE];

    uint8_t* getBegin() { return m_data; }
    uint8_t* getEnd() { return m_data + m_bytesAllocated; }
};
static_assert(sizeof(hkpAgent1nSector) == 512, "a 1n sector is 512 bytes");

struct hkpAgent1nTrack {
    hkArray<hkpAgent1nSector*> m_sectors;

    hkpAgent1nTrack() = default;
    hkpAgent1nTrack(const hkpAgent1nTrack&) = delete;
    hkpAgent1nTrack& operator=(const hkpAgent1nTrack&) = delete;
};

// What the filter updates and the rewrite step hand each entry.
struct hkpAgent1nMachinePaddedContext {
    const hkpCdBody* m_bodyA;
    const hkpCdBody* m_bodyB;
    const hkpShapeContainer* m_containerA; // pair tracks only
    const hkpShapeContainer* m_containerB;
    const hkpCollisionAgentInput* m_input;
    hkpContactMgr* m_contactMgr;
    hkpConstraintOwner* m_constraintOwner;
};

namespace hkAgent1nMachine {

// The data of an entry: at 32 for the TIM commands (4, 5), else at 16.
hkpAgentData* getAgentData(hkpAgent1nEntry* entry);

// An empty track: one sector holding only the end entry.
void init(hkpAgent1nTrack& track);

// One step. keys: child keys of B in ascending unsigned order ending with 0xFFFFFFFF, or null to
// keep the set of entries. in.m_bodyB is B itself (the container's body).
void process(hkpAgent1nTrack& track, const hkpAgent3ProcessInput& in, const hkpShapeContainer* containerB,
             const uint32_t* keys, hkpProcessCollisionOutput& output);

// The pair-track form of process: one entry per (child of A, child of B), merged with pairs
// sorted by A's key, then B's, ending with both keys 0xFFFFFFFF. Pending points are left to the
// caller's record; no conflict resolution runs.
void processPairs(hkpAgent1nTrack& track, const hkpAgent3ProcessInput& in, const hkpShapeContainer* containerA,
                  const hkpShapeContainer* containerB, const hkpOneAxisSweepKeyPair* pairs,
                  hkpProcessCollisionOutput& output);

// Destroys every entry and gives back every sector and the pointer array.
void destroy(hkpAgent1nTrack& track, const hkpCollisionDispatcher* dispatcher, hkpContactMgr* mgr,
             hkpConstraintOwner& constraintOwner);

void invalidateTim(hkpAgent1nTrack& track, const hkpCollisionAgentInput& input);
// The pointer array ("SectorPtrs", when owned; native pointer bytes), every sector ("Sector":
// used bytes + 16 of 512) and each entry's own statistics (its record from the dispatcher).
void collectStatistics(hkpAgent1nTrack& track, const hkpCollisionDispatcher* dispatcher, const void* statisticsContext,
                       hkStatisticsCollector* collector);
void shiftTime(hkpAgent1nTrack& track, float oldTime, float newTime, const hkpCollisionAgentInput& input);

// step(context, entry, data) returns the new end of the entry; returning the entry itself drops it.
using RewriteStep = hkpAgentData* (*)(const hkpAgent1nMachinePaddedContext& context, hkpAgent1nEntry* entry,
                                      hkpAgentData* data);
// Copies every entry into fresh sectors through step (commands 2 to 6); disabled entries are
// dropped, the end entry kept.
void rewrite(hkpAgent1nTrack& track, const hkpAgent1nMachinePaddedContext& context, RewriteStep step);
// The child filter asked again for every entry: refused children are destroyed and dropped,
// disabled entries dropped (asked again by the next process), the others told of the change.
void updateShapeCollectionFilter(hkpAgent1nTrack& track, const hkpAgent1nMachinePaddedContext& context);
// The same for pair tracks, with the filter's two-children test (containerA set).
void updatePairFilter(hkpAgent1nTrack& track, const hkpAgent1nMachinePaddedContext& context);

// Settles the pending points of one process (see the .cpp); in.m_bodyB is B itself.
void resolveContactConflicts(const hkpAgent3ProcessInput& in, const hkpShapeContainer* containerB,
                             hkpPendingContacts& pending, hkpProcessCollisionOutput& output);

// Whether a saved sector may be used: bytesAllocated a multiple of 16 within the data, every
// entry's size a multiple of 16 (at least 16) inside it, commands 0 to 6, stream types below
// numAgent3Types, bridge entries absent (their pointers cannot come from bytes) and, when last,
// the end entry closing the sector. whyNot names the first fault.
bool checkSavedSector(const void* bytes, int numBytes, int numAgent3Types, bool last, const char** whyNot = nullptr);

// Visits the entries of every sector in order (the end entry included).
template <class F> void forEachEntry(hkpAgent1nTrack& track, F&& f)
{
    for (int s = 0; s < track.m_sectors.getSize(); ++s) {
        hkpAgent1nSector* sector = track.m_sectors[s];
        for (uint8_t* p = sector->getBegin(); p < sector->getEnd();) {
            auto* e = reinterpret_cast<hkpAgent1nEntry*>(p);
            const int size = e->m_size;
            f(e);
            p += size;
        }
    }
}

} // namespace hkAgent1nMachine
