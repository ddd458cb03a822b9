#pragma once
// The agent Nn track: one entry per pair of overlapping collidables of a simulation island, four
// slots to a sector. Each entry holds the pair's stream agent (or a bridge to an object agent)
// inline; both collidables list the entries they take part in.
//
// A sector's slots point at their entries, which live in blocks of their own: an entry keeps its
// address for its whole life, so moving it to another track (a split, a merge, a swap into a hole
// left by a removal) moves one pointer and its slot number, and the collidables' back-pointers
// never need mending. The track order is the order of the slots.
//
// A destroyed entry's block stays with the track that destroyed it, as a spare that the track's
// next create takes (last given, first taken) instead of going back to the thread memory and
// coming again through its rows; destroyAll and the track's destructor give the spares back.
//
// Entries keep their fields with native pointers, so an entry is larger than its 128-byte saved
// form; the bookkeeping (size, bytesUsedInLastSector) counts in saved-form bytes, 128 a slot and
// 512 a sector.
//
// Beside the sectors the track keeps, in slot order, the two collidables of each slot's entry
// (one record a slot). A walk over the track's pairs (the island's connectivity check) reads that
// array in order instead of going from each sector to its entries and from each entry to its
// collidables, three loads that wait on one another.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/agents/stream/hkpAgent3.h"

struct hkpAgentNnEntry;
class hkpCollisionDispatcher;
class hkStatisticsCollector;

// A collidable that keeps the list of the agent entries it takes part in.
struct hkpLinkedCollidable : hkpCollidable {
    struct CollisionEntry {
        hkpAgentNnEntry* m_agentEntry;
        hkpLinkedCollidable* m_partner;
    };
    hkArray<CollisionEntry> m_collisionEntries;

    hkpLinkedCollidable() = default;
    hkpLinkedCollidable(const hkpLinkedCollidable&) = delete;
    hkpLinkedCollidable& operator=(const hkpLinkedCollidable&) = delete;

    const hkMotionState* getMotionState() const { return static_cast<const hkMotionState*>(m_motion); }
    int getQualityType() const { return m_broadPhaseHandle.m_objectQualityType; }
};

struct alignas(16) hkpAgentNnEntry : hkpAgentEntry {
    uint16_t m_agentIndexOnCollidable[2]; // this entry's position in collidable A's / B's list
    hkpContactMgr* m_contactMgr;
    uint8_t m_collisionQualityIndex;
    uint8_t m_padding[3];
    uint32_t m_trackIndex;          // the slot of the track that points at this entry
    hkpLinkedCollidable* m_collidable[2];
    float m_timeOfSeparatingNormal; // TIM entries: when m_separatingNormal was valid; -1 invalid
    float m_padding2;
    hkVector4 m_separatingNormal;   // TIM entries: direction xyz, distance w
    uint8_t m_timData[96];          // agent data of TIM entries

    enum : int {
        SAVED_SIZE = 128,         // the entry's size in its saved form (the size byte)
        DATA_OFFSET = 48,         // agent data of commands 2 and 6 (over the separating normal)
        TIM_DATA_OFFSET = 64,
        AGENT_DATA_SIZE = 112,    // bytes from DATA_OFFSET to the end
        TIM_AGENT_DATA_SIZE = 96,
    };

    hkpAgentData* getAgentData()
    {
        return reinterpret_cast<char*>(this) + (m_streamCommand == COMMAND_AGENT_TIM ? TIM_DATA_OFFSET : DATA_OFFSET);
    }
    hkpAgentData* getAgentDataEnd() { return reinterpret_cast<char*>(this) + sizeof(hkpAgentNnEntry); }
};
static_assert(sizeof(hkpAgentNnEntry) == 160, "native Nn entry: 64 bytes of fields, then the agent data");

struct hkpAgentNnSector {
    enum : int { NUM_ENTRIES = 4, SAVED_SIZE = 512 };
    hkpAgentNnEntry* m_entries[NUM_ENTRIES];
};

// The collidables of the entry in a slot of a track, as the entry names them, and for each a
// guess at its owner's index in the owner list of whatever holds the track (an island's entity
// list). A guess may be out of date (NO_OWNER_INDEX: none): whoever reads one checks it against
// that list first.
struct hkpAgentNnSlotCollidables {
    enum : uint32_t { NO_OWNER_INDEX = 0xFFFFFFFFu };
    hkpLinkedCollidable* m_collidable[2];
    uint32_t m_ownerIndex[2];
};

struct hkpAgentNnTrack {
    hkpAgentNnTrack() = default;
    hkpAgentNnTrack(const hkpAgentNnTrack&) = delete;
    hkpAgentNnTrack& operator=(const hkpAgentNnTrack&) = delete;
    // Gives the spare entry blocks back (the entries still held are the owner's to destroy).
    ~hkpAgentNnTrack();

    // Saved-form bytes used in the last sector; 512 when it is full or there is none.
    int m_bytesUsedInLastSector = hkpAgentNnSector::SAVED_SIZE;
    hkArray<hkpAgentNnSector*> m_sectors;
    // Blocks of entries this track destroyed, for its next creates; no entry lives in them.
    hkArray<hkpAgentNnEntry*> m_spareEntries;
    // Record i holds the collidables of the entry in slot i (as many records as entries). When
    // the sector list shrinks and the records hold more than sixteen a sector pointer of its
    // capacity, they shrink to four, and to none when the track has no sectors left.
    hkArray<hkpAgentNnSlotCollidables> m_slotCollidables;

    int getNumEntries() const
    {
        return m_sectors.getSize() == 0
                   ? 0
                   : (m_sectors.getSize() - 1) * hkpAgentNnSector::NUM_ENTRIES +
                         m_bytesUsedInLastSector / hkpAgentNnEntry::SAVED_SIZE;
    }
    hkpAgentNnEntry* getEntry(int i) const
    {
        return m_sectors[i / hkpAgentNnSector::NUM_ENTRIES]->m_entries[i % hkpAgentNnSector::NUM_ENTRIES];
    }

    // Memory statistics in native bytes: every sector ("Sector": the bytes of its used slots and
    // of their entries, of the sector's size and its four entry blocks), then for each agent entry
    // (commands 2, 4 and 6) its own statistics through its record of the dispatcher, when the
    // record has them, and its contact manager as the child object "ContactMgr".
    static void collectStatistics(const hkpAgentNnTrack& track, const hkpCollisionDispatcher* dispatcher,
                                  const void* statisticsContext, hkStatisticsCollector* collector);
    // The sector pointer array ("Sectors", when owned), the slots' collidables ("SlotCollidables",
    // when allocated), the spare entry blocks with their pointer array ("SpareEntries", none used,
    // when there are any) and every agent entry's contact manager ("ContactMgr").
    static void collectContentStatistics(const hkpAgentNnTrack& track, hkStatisticsCollector* collector);
};

namespace hkAgentNnMachine {
hkpAgentNnEntry* getLastEntry(hkpAgentNnTrack& track);
// A new entry block (one of the track's spares when it has any) for the pair a, b in a new slot
// at the end of the track (a new sector when the last is full); null without memory. The entry's
// bytes are not cleared; its track index and its collidables are set.
hkpAgentNnEntry* allocateEntry(hkpAgentNnTrack& track, hkpLinkedCollidable* a, hkpLinkedCollidable* b);
// Gives back an entry's block to the thread memory (the entry must be in no track).
void freeEntry(hkpAgentNnEntry* entry);
// Gives the track's spare entry blocks back to the thread memory.
void releaseSpareEntries(hkpAgentNnTrack& track);
// Whether the track holds the entry (at the slot the entry names).
bool holdsEntry(const hkpAgentNnTrack& track, const hkpAgentNnEntry* entry);
// Takes an entry out of its slot: the track's last entry moves into the slot (learning its new
// index) and the track shrinks by one slot; the entry itself is untouched. An entry the track
// does not hold is refused with an error message (false) and nothing changes.
bool removeEntryFromTrack(hkpAgentNnTrack& track, hkpAgentNnEntry* entry);
// Puts an entry (in no track) into a new slot at the end of the track, its collidables as it
// names them (with no owner-index guesses); false without memory.
bool appendEntry(hkpAgentNnTrack& track, hkpAgentNnEntry* entry);
// Swaps an entry's two collidables and their list indexes, in the entry and in the track's
// record of its slot. An entry the track does not hold is refused with an error message and
// nothing changes.
bool swapCollidables(hkpAgentNnTrack& track, hkpAgentNnEntry* entry);
hkpAgentNnEntry* findAgent(const hkpLinkedCollidable& a, const hkpLinkedCollidable& b);

// The caller has the stream type from the dispatcher's getAgent3Type and passes the collidables
// swapped when it said flipped. Points input.m_collisionQualityInfo at the pair's level. Null
// (with an error message) when a collidable already takes part in 65535 entries, the type is not
// a record of the dispatcher, or no memory is available.
hkpAgentNnEntry* createAgent(hkpAgentNnTrack& track, hkpLinkedCollidable* a, hkpLinkedCollidable* b, int agentType,
                             hkpProcessCollisionInput& input, hkpContactMgr* mgr);
// An entry the track does not hold is refused with an error message and nothing changes. The
// entry's block becomes a spare of the track.
void destroyAgent(hkpAgentNnTrack& track, hkpAgentNnEntry* entry, const hkpCollisionDispatcher* dispatcher,
                  hkpConstraintOwner& constraintOwner);
// Destroys the last entry until the track is empty, then gives every spare block back.
void destroyAll(hkpAgentNnTrack& track, const hkpCollisionDispatcher* dispatcher, hkpConstraintOwner& constraintOwner);
// Moves every entry of other into track; other ends empty. The owner-index guesses of other's
// records move up by ownerIndexOffset (the place where other's owners join track's owner list).
void appendTrack(hkpAgentNnTrack& track, hkpAgentNnTrack& other, uint32_t ownerIndexOffset);

void updateFilter(hkpAgentNnEntry* entry, const hkpCollisionAgentInput& input, hkpConstraintOwner& constraintOwner);
void invalidateTimEntry(hkpAgentNnEntry* entry, const hkpCollisionAgentInput& input);
void shiftTime(hkpAgentNnEntry* entry, float oldTime, float newTime, const hkpCollisionAgentInput& input);

// Collides one entry; returns true when a TIM entry was skipped by its separating normal.
bool processEntry(hkpAgentNnEntry* entry, const hkpProcessCollisionInput& input, hkpProcessCollisionOutput& output);
// Collides every entry in track order and hands each entry's points to its contact manager;
// stops at once when the memory system runs out. Writes "MinumTim" (skipped TIM entries).
// Returns the number of TIM entries skipped.
int processTrack(hkpConstraintOwner& constraintOwner, hkpAgentNnTrack& track, const hkpProcessCollisionInput& input);

// Whether a saved entry (its 128-byte saved form) may be restored against this dispatcher:
// command 2, 4 or 6, a stream type below the dispatcher's record count and size 128. whyNot
// names the first fault.
bool checkSavedEntry(const void* bytes, int numBytes, const hkpCollisionDispatcher& dispatcher,
                     const char** whyNot = nullptr);

// B's relative motion over the step (xyz) and the rotation bound (w).
void calcLinearTimInfo(const hkpLinkedCollidable& a, const hkpLinkedCollidable& b, float deltaTime, hkVector4& out);
} // namespace hkAgentNnMachine
