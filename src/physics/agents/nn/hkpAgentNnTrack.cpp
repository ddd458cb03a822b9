#include "physics/agents/nn/hkpAgentNnTrack.h"

#include <emmintrin.h>

#include <cstdio>
#include <cstring>

#include "physics/base/memory/hkMemory.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/base/system/hkError.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"

namespace {
constexpr int SLOT = hkpAgentNnEntry::SAVED_SIZE;
constexpr int SECTOR = hkpAgentNnSector::SAVED_SIZE;
constexpr int ERROR_ID_TRACK = 0x2C4E7A20;
constexpr int MAX_ENTRIES_PER_COLLIDABLE = 0xFFFF;

hkpAgentNnSector* allocateSector()
{
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    return mem ? static_cast<hkpAgentNnSector*>(mem->allocateBlock(int(sizeof(hkpAgentNnSector)), HK_MEMORY_CLASS_COLLIDE))
               : nullptr;
}

void freeSector(hkpAgentNnSector* s)
{
    hkThreadMemory::getInstance().deallocateBlock(s, int(sizeof(hkpAgentNnSector)), HK_MEMORY_CLASS_COLLIDE);
}

hkpAgentNnEntry* allocateEntryBlock()
{
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    return mem ? static_cast<hkpAgentNnEntry*>(mem->allocateBlock(int(sizeof(hkpAgentNnEntry)), HK_MEMORY_CLASS_COLLIDE))
               : nullptr;
}

// A block for a new entry of the track: its most recently kept spare, else one from the thread
// memory.
inline hkpAgentNnEntry* takeEntryBlock(hkpAgentNnTrack& track)
{
    hkArray<hkpAgentNnEntry*>& spares = track.m_spareEntries;
    if (const int n = spares.getSize(); n > 0) {
        hkpAgentNnEntry* e = spares[n - 1];
        spares.popBack();
        if (n > 1) {
            // the next create clears the next spare's three lines: asked for now, they arrive
            // while this entry is made
            const char* next = reinterpret_cast<const char*>(spares[n - 2]);
            __builtin_prefetch(next, 1);
            __builtin_prefetch(next + 64, 1);
            __builtin_prefetch(next + 128, 1);
        }
        return e;
    }
    return allocateEntryBlock();
}

// Keeps a destroyed entry's block as a spare of the track; it goes back to the thread memory when
// the spare list cannot grow.
void keepEntryBlock(hkpAgentNnTrack& track, hkpAgentNnEntry* e)
{
    hkArray<hkpAgentNnEntry*>& spares = track.m_spareEntries;
    if (spares.getSize() == spares.getCapacity() &&
        spares.reserveExactly(spares.getSize() == 0 ? 16 : 2 * spares.getSize()) != HK_SUCCESS) {
        hkAgentNnMachine::freeEntry(e);
        return;
    }
    spares.pushBack(e);
}

// The capacity a list of `size` elements shrinks to: twice the highest power of two in size + 3
// (at least 3, so the count of leading zeros is defined), the power of two above size + 3.
inline int shrunkCapacity(int size)
{
    return int(2u << (31 - __builtin_clz(unsigned(size + 3))));
}

// Reallocates an array to p, the power of two above size + 3, once its capacity reaches p.
template <class T>
void shrinkArray(hkArray<T>& a)
{
    const int p = shrunkCapacity(a.getSize());
    if (a.getCapacity() > p) {
        a.reserveExactly(p);
    }
}

// Zeroes a slot with ten aligned stores (a string store's start-up costs more than the whole
// slot on some processors).
void clearEntry(hkpAgentNnEntry* e)
{
    static_assert(sizeof(hkpAgentNnEntry) == 160 && alignof(hkpAgentNnEntry) == 16, "ten 16-byte stores");
    __m128i* p = reinterpret_cast<__m128i*>(e);
    const __m128i z = _mm_setzero_si128();
    // written out: the compiler turns a loop of these back into a call of memset
    _mm_store_si128(p + 0, z);
    _mm_store_si128(p + 1, z);
    _mm_store_si128(p + 2, z);
    _mm_store_si128(p + 3, z);
    _mm_store_si128(p + 4, z);
    _mm_store_si128(p + 5, z);
    _mm_store_si128(p + 6, z);
    _mm_store_si128(p + 7, z);
    _mm_store_si128(p + 8, z);
    _mm_store_si128(p + 9, z);
}

// The last entry of a track that has sectors.
inline hkpAgentNnEntry* lastEntryOf(hkpAgentNnTrack& track)
{
    return track.m_sectors.back()->m_entries[unsigned(track.m_bytesUsedInLastSector) / SLOT - 1];
}

// The slot of a track at an index below its entry count.
inline hkpAgentNnEntry*& slotOf(hkpAgentNnTrack& track, uint32_t index)
{
    return track.m_sectors[int(index / hkpAgentNnSector::NUM_ENTRIES)]->m_entries[index % hkpAgentNnSector::NUM_ENTRIES];
}

// hkArrayUtil::reserve for a collidable's list: new storage of up to 512 bytes comes from the
// thread memory's row and the old goes back to its own, inline, in the same order (the new block
// taken before the elements are copied and the old one given back), so the list takes the same
// blocks; larger storage and a missing thread memory go through hkArrayUtil::reserve.
hkResult reserveList(void** data, int size, int* capacityAndFlags, int n, int elementSize)
{
    using Entry = hkpLinkedCollidable::CollisionEntry;
    static_assert(sizeof(Entry) == 16, "a record is one 16-byte move");
    hkThreadMemory* mem = hkThreadMemory::getInstancePtr();
    if (elementSize != int(sizeof(Entry)) || !mem || n <= 0 ||
        n * int(sizeof(Entry)) >= hkThreadMemory::MEMORY_MAX_SMALL_ROW) {
        return hkArrayUtil::reserve(data, size, capacityAndFlags, n, elementSize);
    }
    void* storage = mem->allocateBlock(n * int(sizeof(Entry)), HK_MEMORY_CLASS_ARRAY);
    if (!storage) {
        return HK_FAILURE;
    }
    void* old = *data;
    if (old) {
        // a few records: moved here rather than through a call of memcpy
        const __m128i* from = static_cast<const __m128i*>(old);
        __m128i* to = static_cast<__m128i*>(storage);
        for (int i = 0; i < size; ++i) {
            _mm_storeu_si128(to + i, _mm_loadu_si128(from + i));
        }
        if (!(*capacityAndFlags & hkArrayUtil::DONT_DEALLOCATE_FLAG)) {
            mem->deallocateBlock(old, (*capacityAndFlags & hkArrayUtil::CAPACITY_MASK) * int(sizeof(Entry)),
                                 HK_MEMORY_CLASS_ARRAY);
        }
    }
    *data = storage;
    *capacityAndFlags = n | (*capacityAndFlags & hkArrayUtil::LOCKED_FLAG);
    return HK_SUCCESS;
}

// Appends a record to a collidable's list; a full list grows by the array's rule (twice its
// size, one when empty).
inline void appendToList(hkArray<hkpLinkedCollidable::CollisionEntry>& list, hkpLinkedCollidable::CollisionEntry record)
{
    if (const int size = list.getSize(); size == list.getCapacity()) {
        if (list.reserveExactlyWith(reserveList, size == 0 ? 1 : 2 * size) != HK_SUCCESS) {
            hkArrayUtil::outOfMemory();
        }
    }
    list.pushBack(record);
}

// Takes the slot at index out of c's list: the list's last element moves into it and its entry
// learns its new place (on the side where c is its collidable), then the list shrinks by the
// power-of-two rule. Every field is read before the first store (stores may alias anything).
inline void removeFromList(hkpLinkedCollidable* c, int index)
{
    hkArray<hkpLinkedCollidable::CollisionEntry>& list = c->m_collisionEntries;
    const int remaining = list.getSize() - 1;
    const int capacity = list.getCapacity();
    hkpAgentNnEntry* const moved = list[remaining].m_agentEntry;
    list.removeAt(index);
    if (index < remaining) {
        moved->m_agentIndexOnCollidable[moved->m_collidable[0] == c ? 0 : 1] = uint16_t(index);
    }
    const int p = shrunkCapacity(remaining);
    if (capacity > p) {
        list.reserveExactlyWith(reserveList, p);
    }
}

void reportNotInTrack()
{
    hkError::report(hkError::MESSAGE_ERROR, ERROR_ID_TRACK, "Agent entry refused: the track does not hold it",
                    "agents/nn", 0);
}

// Shrinks the slots' records to four a sector pointer of the sector list's capacity once they
// hold more than sixteen a sector pointer (so a track that empties slot by slot copies its
// records only every fourth halving of its sector list); a track without sectors keeps no
// records' storage.
inline void shrinkSlotRecords(hkpAgentNnTrack& track)
{
    hkArray<hkpAgentNnSlotCollidables>& records = track.m_slotCollidables;
    if (track.m_sectors.getSize() == 0) {
        records.clearAndDeallocate();
        return;
    }
    const int p = track.m_sectors.getCapacity() * hkpAgentNnSector::NUM_ENTRIES;
    if (records.getCapacity() > 4 * p) {
        records.reserveExactly(p);
    }
}

// Room for one more slot record (the records grow as the array does, twice their size, at least
// four); false without memory.
inline bool reserveSlotRecord(hkpAgentNnTrack& track)
{
    hkArray<hkpAgentNnSlotCollidables>& records = track.m_slotCollidables;
    if (const int size = records.getSize(); size == records.getCapacity()) {
        return records.reserveExactly(size < 2 ? 4 : 2 * size) == HK_SUCCESS;
    }
    return true;
}

// Removes the track's last slot and its record (the entry it points at is untouched).
void popLastEntry(hkpAgentNnTrack& track)
{
    track.m_slotCollidables.popBack();
    track.m_bytesUsedInLastSector -= SLOT;
    if (track.m_bytesUsedInLastSector == 0) {
        freeSector(track.m_sectors.back());
        track.m_sectors.popBack();
        track.m_bytesUsedInLastSector = SECTOR;
        shrinkArray(track.m_sectors);
        shrinkSlotRecords(track);
    }
}

// Whether the track's slot at the entry's index points at the entry.
inline bool holds(const hkpAgentNnTrack& track, const hkpAgentNnEntry* entry)
{
    const uint32_t index = entry->m_trackIndex;
    const int numSectors = track.m_sectors.getSize();
    const uint32_t numEntries =
        numSectors == 0 ? 0
                        : uint32_t(numSectors - 1) * hkpAgentNnSector::NUM_ENTRIES + uint32_t(track.m_bytesUsedInLastSector) / SLOT;
    return index < numEntries &&
           track.m_sectors[int(index / hkpAgentNnSector::NUM_ENTRIES)]->m_entries[index % hkpAgentNnSector::NUM_ENTRIES] ==
               entry;
}

// Takes a held entry out of its slot: the track's last entry moves into it and learns its index,
// and the track shrinks by one slot.
inline void takeOutOfTrack(hkpAgentNnTrack& track, hkpAgentNnEntry* entry)
{
    hkpAgentNnEntry* last = lastEntryOf(track);
    if (last != entry) {
        const uint32_t index = entry->m_trackIndex;
        slotOf(track, index) = last;
        last->m_trackIndex = index;
        track.m_slotCollidables[int(index)] = track.m_slotCollidables.back();
    }
    popLastEntry(track);
}

const hkMotionState& motionOf(const hkpLinkedCollidable& c)
{
    return *c.getMotionState();
}

void computeATb(const hkpCdBody& a, const hkpCdBody& b, hkTransform& out)
{
    out.setMulInverseMul(*static_cast<const hkTransform*>(a.m_motion), *static_cast<const hkTransform*>(b.m_motion));
}
} // namespace

hkpAgentNnEntry* hkAgentNnMachine::getLastEntry(hkpAgentNnTrack& track)
{
    return track.m_sectors.getSize() > 0 ? lastEntryOf(track) : nullptr;
}

namespace {
// appendEntry's common case, inline in the create: the last sector has a free slot and the slot
// records have room, so no memory is taken. The track's fields are read once, before the first
// store (the build does not let the compiler assume a store keeps to its type, so each store had
// them read again). Otherwise the whole appendEntry runs.
inline bool appendSlot(hkpAgentNnTrack& track, hkpAgentNnEntry* entry)
{
    hkArray<hkpAgentNnSlotCollidables>& records = track.m_slotCollidables;
    const int used = track.m_bytesUsedInLastSector;
    const int numRecords = records.getSize();
    if (used >= SECTOR || numRecords == records.getCapacity()) {
        return hkAgentNnMachine::appendEntry(track, entry);
    }
    // a free slot in the last sector: the track has sectors
    const int numSectors = track.m_sectors.getSize();
    hkpAgentNnSector* const last = track.m_sectors[numSectors - 1];
    hkpAgentNnSlotCollidables* const record = records.begin() + numRecords;
    const unsigned k = unsigned(used) / unsigned(SLOT);
    constexpr uint32_t none = hkpAgentNnSlotCollidables::NO_OWNER_INDEX;
    *record = {{entry->m_collidable[0], entry->m_collidable[1]}, {none, none}};
    records.setSizeUnchecked(numRecords + 1);
    last->m_entries[k] = entry;
    entry->m_trackIndex = uint32_t(numSectors - 1) * hkpAgentNnSector::NUM_ENTRIES + k;
    track.m_bytesUsedInLastSector = used + SLOT;
    return true;
}

// keepEntryBlock's common case, inline in the destroy: the spare list has room.
inline void keepSpare(hkpAgentNnTrack& track, hkpAgentNnEntry* e)
{
    hkArray<hkpAgentNnEntry*>& spares = track.m_spareEntries;
    if (const int n = spares.getSize(); n < spares.getCapacity()) {
        spares.begin()[n] = e;
        spares.setSizeUnchecked(n + 1);
        return;
    }
    keepEntryBlock(track, e);
}
} // namespace

bool hkAgentNnMachine::appendEntry(hkpAgentNnTrack& track, hkpAgentNnEntry* entry)
{
    if (!reserveSlotRecord(track)) {
        return false;
    }
    constexpr uint32_t none = hkpAgentNnSlotCollidables::NO_OWNER_INDEX;
    track.m_slotCollidables.pushBack({{entry->m_collidable[0], entry->m_collidable[1]}, {none, none}});
    if (track.m_bytesUsedInLastSector < SECTOR) {
        const int k = track.m_bytesUsedInLastSector / SLOT;
        track.m_sectors.back()->m_entries[k] = entry;
        entry->m_trackIndex = uint32_t((track.m_sectors.getSize() - 1) * hkpAgentNnSector::NUM_ENTRIES + k);
        track.m_bytesUsedInLastSector += SLOT;
        return true;
    }
    hkpAgentNnSector* s = allocateSector();
    if (!s) {
        track.m_slotCollidables.popBack();
        return false;
    }
    entry->m_trackIndex = uint32_t(track.m_sectors.getSize() * hkpAgentNnSector::NUM_ENTRIES);
    track.m_sectors.pushBack(s);
    s->m_entries[0] = entry;
    track.m_bytesUsedInLastSector = SLOT;
    return true;
}

hkpAgentNnEntry* hkAgentNnMachine::allocateEntry(hkpAgentNnTrack& track, hkpLinkedCollidable* a,
                                                 hkpLinkedCollidable* b)
{
    hkpAgentNnEntry* e = takeEntryBlock(track);
    if (!e) {
        return nullptr;
    }
    e->m_collidable[0] = a;
    e->m_collidable[1] = b;
    if (!appendEntry(track, e)) {
        keepEntryBlock(track, e);
        return nullptr;
    }
    return e;
}

void hkAgentNnMachine::freeEntry(hkpAgentNnEntry* entry)
{
    hkThreadMemory::getInstance().deallocateBlock(entry, int(sizeof(hkpAgentNnEntry)), HK_MEMORY_CLASS_COLLIDE);
}

void hkAgentNnMachine::releaseSpareEntries(hkpAgentNnTrack& track)
{
    hkArray<hkpAgentNnEntry*>& spares = track.m_spareEntries;
    if (hkThreadMemory* mem = hkThreadMemory::getInstancePtr()) {
        for (int i = spares.getSize() - 1; i >= 0; --i) {
            mem->deallocateBlock(spares[i], int(sizeof(hkpAgentNnEntry)), HK_MEMORY_CLASS_COLLIDE);
        }
        spares.clearAndDeallocate();
    }
}

hkpAgentNnTrack::~hkpAgentNnTrack()
{
    hkAgentNnMachine::releaseSpareEntries(*this);
}

bool hkAgentNnMachine::holdsEntry(const hkpAgentNnTrack& track, const hkpAgentNnEntry* entry)
{
    return holds(track, entry);
}

bool hkAgentNnMachine::swapCollidables(hkpAgentNnTrack& track, hkpAgentNnEntry* entry)
{
    if (!holds(track, entry)) {
        reportNotInTrack();
        return false;
    }
    hkpLinkedCollidable* const a = entry->m_collidable[0];
    entry->m_collidable[0] = entry->m_collidable[1];
    entry->m_collidable[1] = a;
    const uint16_t indexOnA = entry->m_agentIndexOnCollidable[0];
    entry->m_agentIndexOnCollidable[0] = entry->m_agentIndexOnCollidable[1];
    entry->m_agentIndexOnCollidable[1] = indexOnA;
    hkpAgentNnSlotCollidables& record = track.m_slotCollidables[int(entry->m_trackIndex)];
    const uint32_t ownerOfA = record.m_ownerIndex[0];
    record = {{entry->m_collidable[0], entry->m_collidable[1]}, {record.m_ownerIndex[1], ownerOfA}};
    return true;
}

bool hkAgentNnMachine::removeEntryFromTrack(hkpAgentNnTrack& track, hkpAgentNnEntry* entry)
{
    if (!holds(track, entry)) {
        reportNotInTrack();
        return false;
    }
    takeOutOfTrack(track, entry);
    return true;
}

namespace {
// x when pick is all ones, y when it is zero.
template <class T>
inline T* selectPointer(uintptr_t pick, T* x, T* y)
{
    return reinterpret_cast<T*>(uintptr_t(y) ^ ((uintptr_t(x) ^ uintptr_t(y)) & pick));
}
} // namespace

hkpAgentNnEntry* hkAgentNnMachine::findAgent(const hkpLinkedCollidable& a, const hkpLinkedCollidable& b)
{
    using Entry = hkpLinkedCollidable::CollisionEntry;
    const Entry* const listA = a.m_collisionEntries.begin();
    const Entry* const listB = b.m_collisionEntries.begin();
    const int sizeA = a.m_collisionEntries.getSize();
    const int sizeB = b.m_collisionEntries.getSize();
    // Both lists' first records are asked for while the sizes are compared, and the shorter list
    // is chosen without a branch (which list is shorter follows the data, so a branch on it was
    // often mispredicted, and the scanned list's load waited for the recovery).
    __builtin_prefetch(listA);
    __builtin_prefetch(listB);
    const uintptr_t scanA = uintptr_t(0) - uintptr_t(sizeA <= sizeB);
    const Entry* const scan = selectPointer(scanA, listA, listB);
    const Entry* const otherList = selectPointer(scanA, listB, listA);
    const hkpLinkedCollidable* const other = selectPointer(scanA, &b, &a);
    const int n = sizeA <= sizeB ? sizeA : sizeB;
    const int otherSize = sizeA <= sizeB ? sizeB : sizeA;
    for (int i = 0; i < n; ++i) {
        if (scan[i].m_partner == other) {
            // A pair is mostly looked up to be destroyed, which rewrites the entry and the entries
            // of both lists' last elements (their positions change): those are far apart and only
            // reached through the entry's collidables, so each waited for the entry's own load.
            // Asked for here, where both lists are at hand, the three loads overlap.
            hkpAgentNnEntry* const found = scan[i].m_agentEntry;
            __builtin_prefetch(found, 1);
            __builtin_prefetch(scan[n - 1].m_agentEntry, 1);
            if (otherSize > 0) {
                __builtin_prefetch(otherList[otherSize - 1].m_agentEntry, 1);
            }
            return found;
        }
    }
    return nullptr;
}

hkpAgentNnEntry* hkAgentNnMachine::createAgent(hkpAgentNnTrack& track, hkpLinkedCollidable* a, hkpLinkedCollidable* b,
                                               int agentType, hkpProcessCollisionInput& input, hkpContactMgr* mgr)
{
    const hkpCollisionDispatcher* d = input.getDispatcher();
    if (agentType < 0 || agentType >= d->getNumAgent3Types()) {
        hkError::report(hkError::MESSAGE_ERROR, ERROR_ID_TRACK, "Agent entry refused: unknown stream agent type",
                        "agents/nn", 0);
        return nullptr;
    }
    if (a->m_collisionEntries.getSize() >= MAX_ENTRIES_PER_COLLIDABLE ||
        b->m_collisionEntries.getSize() >= MAX_ENTRIES_PER_COLLIDABLE) {
        hkError::report(hkError::MESSAGE_ERROR, ERROR_ID_TRACK,
                        "Agent entry refused: a collidable takes part in 65535 agent entries already", "agents/nn", 0);
        return nullptr;
    }
    hkpAgentNnEntry* e = takeEntryBlock(track);
    if (!e) {
        return nullptr;
    }
    clearEntry(e);
    e->m_collidable[0] = a;
    e->m_collidable[1] = b;
    if (!appendSlot(track, e)) {
        keepEntryBlock(track, e);
        return nullptr;
    }
    e->m_contactMgr = mgr;
    e->m_agentIndexOnCollidable[0] = uint16_t(a->m_collisionEntries.getSize());
    e->m_agentIndexOnCollidable[1] = uint16_t(b->m_collisionEntries.getSize());
    appendToList(a->m_collisionEntries, {e, b});
    appendToList(b->m_collisionEntries, {e, a});

    const int level = d->getCollisionQualityIndex(a->getQualityType(), b->getQualityType());
    e->m_collisionQualityIndex = uint8_t(level);
    input.m_collisionQualityInfo = d->getCollisionQualityInfo(level);

    const hkpCollisionDispatcher::Agent3FuncsIntern& f = d->getAgent3Funcs(agentType);
    e->m_agentType = uint8_t(agentType);
    e->m_numContactPoints = 0;
    if (f.m_sepNormalFunc) {
        e->m_streamCommand = COMMAND_AGENT_TIM;
        e->m_timeOfSeparatingNormal = -1.0f;
        e->m_separatingNormal.setZero4();
    } else {
        e->m_streamCommand = COMMAND_AGENT;
    }
    hkpAgent3Input in;
    in.m_bodyA = a;
    in.m_bodyB = b;
    in.m_input = &input;
    in.m_contactMgr = mgr;
    computeATb(*a, *b, in.m_aTb);
    f.m_createFunc(in, e, e->getAgentData());
    e->m_size = uint8_t(SLOT);
    return e;
}

void hkAgentNnMachine::destroyAgent(hkpAgentNnTrack& track, hkpAgentNnEntry* entry,
                                    const hkpCollisionDispatcher* dispatcher, hkpConstraintOwner& constraintOwner)
{
    if (!holds(track, entry)) {
        reportNotInTrack();
        return;
    }
    // The entries that the removal rewrites (each list's last element, the track's last entry)
    // and the list slots are far apart in memory: ask for all of them before the agent's own
    // destroy runs, so their loads overlap instead of following one another.
    for (int side = 0; side < 2; ++side) {
        const hkArray<hkpLinkedCollidable::CollisionEntry>& list = entry->m_collidable[side]->m_collisionEntries;
        __builtin_prefetch(list[list.getSize() - 1].m_agentEntry, 1);
    }
    if (track.m_sectors.getSize() > 0) {
        if (const hkpAgentNnEntry* last = lastEntryOf(track); last != entry) {
            __builtin_prefetch(last, 1);
        }
    }
    const hkpCollisionDispatcher::Agent3FuncsIntern& f = dispatcher->getAgent3Funcs(entry->m_agentType);
    f.m_destroyFunc(entry, entry->getAgentData(), entry->m_contactMgr, constraintOwner, dispatcher);

    removeFromList(entry->m_collidable[0], entry->m_agentIndexOnCollidable[0]);
    removeFromList(entry->m_collidable[1], entry->m_agentIndexOnCollidable[1]);

    takeOutOfTrack(track, entry);
    keepSpare(track, entry);
}

void hkAgentNnMachine::destroyAll(hkpAgentNnTrack& track, const hkpCollisionDispatcher* dispatcher,
                                  hkpConstraintOwner& constraintOwner)
{
    while (hkpAgentNnEntry* e = getLastEntry(track)) {
        destroyAgent(track, e, dispatcher, constraintOwner);
    }
    releaseSpareEntries(track);
}

void hkAgentNnMachine::appendTrack(hkpAgentNnTrack& track, hkpAgentNnTrack& other, uint32_t ownerIndexOffset)
{
    // A guess at an owner's index moves with the owner list; none stays none.
    auto moved = [ownerIndexOffset](hkpAgentNnSlotCollidables r) {
        for (uint32_t& g : r.m_ownerIndex) {
            if (g != hkpAgentNnSlotCollidables::NO_OWNER_INDEX) {
                g += ownerIndexOffset;
            }
        }
        return r;
    };
    while (track.m_sectors.getSize() > 0 && track.m_bytesUsedInLastSector < SECTOR && other.m_sectors.getSize() > 0) {
        hkpAgentNnEntry* src = getLastEntry(other);
        if (!appendEntry(track, src)) { // the last sector has room: only a record to make
            hkArrayUtil::outOfMemory();
        }
        track.m_slotCollidables.back() = moved(other.m_slotCollidables.back());
        popLastEntry(other);
    }
    if (other.m_sectors.getSize() == 0) {
        return;
    }
    // The other's records follow in the same order.
    hkArray<hkpAgentNnSlotCollidables>& records = track.m_slotCollidables;
    const int numRecords = other.m_slotCollidables.getSize();
    if (records.reserve(records.getSize() + numRecords) != HK_SUCCESS) {
        hkArrayUtil::outOfMemory();
    }
    for (int i = 0; i < numRecords; ++i) {
        records.pushBack(moved(other.m_slotCollidables[i]));
    }
    other.m_slotCollidables.clearAndDeallocate();
    // The other's sectors are taken over whole; their entries learn their new indexes.
    uint32_t index = uint32_t(track.m_sectors.getSize() * hkpAgentNnSector::NUM_ENTRIES);
    const int numSectors = other.m_sectors.getSize();
    for (int s = 0; s < numSectors; ++s) {
        hkpAgentNnSector* sector = other.m_sectors[s];
        track.m_sectors.pushBack(sector);
        const int used = s + 1 < numSectors ? hkpAgentNnSector::NUM_ENTRIES : other.m_bytesUsedInLastSector / SLOT;
        for (int k = 0; k < used; ++k) {
            sector->m_entries[k]->m_trackIndex = index++;
        }
    }
    track.m_bytesUsedInLastSector = other.m_bytesUsedInLastSector;
    other.m_sectors.clearAndDeallocate();
    other.m_bytesUsedInLastSector = SECTOR;
}

void hkAgentNnMachine::updateFilter(hkpAgentNnEntry* entry, const hkpCollisionAgentInput& input,
                                    hkpConstraintOwner& constraintOwner)
{
    const auto& f = input.getDispatcher()->getAgent3Funcs(entry->m_agentType);
    if (f.m_updateFilterFunc) {
        f.m_updateFilterFunc(entry, entry->getAgentData(), *entry->m_collidable[0], *entry->m_collidable[1], input,
                             entry->m_contactMgr, constraintOwner);
    }
}

void hkAgentNnMachine::invalidateTimEntry(hkpAgentNnEntry* entry, const hkpCollisionAgentInput& input)
{
    if (entry->m_streamCommand == COMMAND_AGENT_TIM) {
        entry->m_timeOfSeparatingNormal = -1.0f;
        entry->m_separatingNormal.setZero4();
    }
    const auto& f = input.getDispatcher()->getAgent3Funcs(entry->m_agentType);
    if (f.m_invalidateTimFunc) {
        f.m_invalidateTimFunc(entry, entry->getAgentData(), input);
    }
}

void hkAgentNnMachine::shiftTime(hkpAgentNnEntry* entry, float oldTime, float newTime,
                                 const hkpCollisionAgentInput& input)
{
    if (entry->m_streamCommand == COMMAND_AGENT_TIM) {
        entry->m_timeOfSeparatingNormal = entry->m_timeOfSeparatingNormal == oldTime ? newTime : -1.0f;
    }
    const auto& f = input.getDispatcher()->getAgent3Funcs(entry->m_agentType);
    if (f.m_shiftTimeFunc) {
        f.m_shiftTimeFunc(entry, entry->getAgentData(), oldTime, newTime, input);
    }
}

void hkAgentNnMachine::calcLinearTimInfo(const hkpLinkedCollidable& a, const hkpLinkedCollidable& b, float deltaTime,
                                         hkVector4& out)
{
    const hkMotionState& ma = motionOf(a);
    const hkMotionState& mb = motionOf(b);
    const float kA = ma.m_sweptTransform.m_centerOfMass1.v[3] * deltaTime;
    const float kB = mb.m_sweptTransform.m_centerOfMass1.v[3] * deltaTime;
    hkVector4 da, db;
    da.setSub4(ma.m_sweptTransform.m_centerOfMass0, ma.m_sweptTransform.m_centerOfMass1);
    db.setSub4(mb.m_sweptTransform.m_centerOfMass1, mb.m_sweptTransform.m_centerOfMass0);
    out.set(da.v[0] * kA + db.v[0] * kB, da.v[1] * kA + db.v[1] * kB, da.v[2] * kA + db.v[2] * kB,
            kB * mb.m_deltaAngle.v[3] * mb.m_objectRadius + kA * ma.m_deltaAngle.v[3] * ma.m_objectRadius);
}

bool hkAgentNnMachine::processEntry(hkpAgentNnEntry* entry, const hkpProcessCollisionInput& input,
                                    hkpProcessCollisionOutput& output)
{
    const hkpLinkedCollidable& a = *entry->m_collidable[0];
    const hkpLinkedCollidable& b = *entry->m_collidable[1];
    switch (entry->m_streamCommand) {
    case COMMAND_AGENT: {
        hkpAgent3ProcessInput in;
        in.m_bodyA = &a;
        in.m_bodyB = &b;
        in.m_input = &input;
        in.m_contactMgr = entry->m_contactMgr;
        calcLinearTimInfo(a, b, input.m_stepInfo.m_deltaTime, in.m_linearTimInfo);
        computeATb(a, b, in.m_aTb);
        input.getDispatcher()->getAgent3Funcs(entry->m_agentType).m_processFunc(in, entry, entry->getAgentData(),
                                                                               nullptr, output);
        return false;
    }
    case COMMAND_AGENT_TIM: {
        const auto& f = input.getDispatcher()->getAgent3Funcs(entry->m_agentType);
        hkpAgent3ProcessInput in;
        in.m_bodyA = &a;
        in.m_bodyB = &b;
        in.m_input = &input;
        in.m_contactMgr = entry->m_contactMgr;
        calcLinearTimInfo(a, b, input.m_stepInfo.m_deltaTime, in.m_linearTimInfo);
        float projected;
        if (entry->m_timeOfSeparatingNormal != input.m_stepInfo.m_startTime &&
            !(input.m_collisionQualityInfo && input.m_collisionQualityInfo->m_useContinuousPhysics)) {
            // Not continuous: no normal to trust yet; collide with the pair taken as touching.
            entry->m_timeOfSeparatingNormal = input.m_stepInfo.m_endTime;
            entry->m_separatingNormal.set(0, 0, 0, -hkMath::HK_REAL_MAX);
            projected = -hkMath::HK_REAL_MAX;
        } else {
            if (entry->m_timeOfSeparatingNormal != input.m_stepInfo.m_startTime) {
                // Recompute the normal with both bodies placed at the start of the step.
                hkTransform ta, tb;
                motionOf(a).m_sweptTransform.approxTransformAt(input.m_stepInfo.m_startTime, ta);
                motionOf(b).m_sweptTransform.approxTransformAt(input.m_stepInfo.m_startTime, tb);
                hkpCollidable startA = a;
                hkpCollidable startB = b;
                startA.m_motion = &ta;
                startB.m_motion = &tb;
                hkpAgent3ProcessInput startIn = in;
                startIn.m_bodyA = &startA;
                startIn.m_bodyB = &startB;
                computeATb(startA, startB, startIn.m_aTb);
                f.m_sepNormalFunc(startIn, entry, entry->getAgentData(), entry->m_separatingNormal);
            }
            entry->m_timeOfSeparatingNormal = input.m_stepInfo.m_endTime;
            const hkVector4& n = entry->m_separatingNormal;
            projected = n.v[3] - (n.dot3(in.m_linearTimInfo) + in.m_linearTimInfo.v[3]);
            if (projected >= input.m_tolerance) {
                entry->m_separatingNormal.v[3] = projected;
                if (entry->m_numContactPoints != 0 && f.m_cleanupFunc) {
                    static hkpConstraintOwner noOwner; // an output made without an owner
                    f.m_cleanupFunc(entry, entry->getAgentData(), entry->m_contactMgr,
                                    output.m_constraintOwner ? *output.m_constraintOwner : noOwner);
                }
                return true;
            }
        }
        in.m_distAtT1 = projected;
        computeATb(a, b, in.m_aTb);
        f.m_processFunc(in, entry, entry->getAgentData(), &entry->m_separatingNormal, output);
        return false;
    }
    case COMMAND_BRIDGE: {
        hkpCollisionAgent* agent;
        std::memcpy(&agent, entry->getAgentData(), sizeof(agent));
        agent->collide(a, b, input, output);
        return false;
    }
    default:
        return false; // disabled entries are never collided
    }
}

int hkAgentNnMachine::processTrack(hkpConstraintOwner& constraintOwner, hkpAgentNnTrack& track,
                                   const hkpProcessCollisionInput& input)
{
    hkpProcessCollisionOutput output(&constraintOwner);
    hkThreadMemory* threadMemory = hkThreadMemory::getInstancePtr();
    hkMemory* memory = threadMemory ? threadMemory->getMainMemory() : hkMemory::getInstancePtr();
    int skipped = 0;
    const int n = track.getNumEntries();
    for (int i = 0; i < n; ++i) {
        hkpAgentNnEntry* e = track.getEntry(i);
        output.reset();
        // the pair's quality row, and its predictive flag for every agent created below it
        hkpProcessCollisionInput in = input;
        in.m_collisionQualityInfo = input.getDispatcher()->getCollisionQualityInfo(e->m_collisionQualityIndex);
        in.m_createPredictiveAgents = in.m_collisionQualityInfo->m_useContinuousPhysics;
        skipped += processEntry(e, in, output) ? 1 : 0;
        if (memory && !memory->hasMemoryAvailable(0)) {
            break; // out of memory: the rest of the track waits for the next step
        }
        if (!output.isEmpty()) {
            e->m_contactMgr->processContact(*e->m_collidable[0], *e->m_collidable[1], in, output);
        }
    }
    hkMonitorStream::addValue("MinumTim", float(skipped));
    return skipped;
}

bool hkAgentNnMachine::checkSavedEntry(const void* bytes, int numBytes, const hkpCollisionDispatcher& dispatcher,
                                       const char** whyNot)
{
    const char* fault = nullptr;
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    if (!bytes || numBytes < SLOT) {
        fault = "saved agent entry shorter than 128 bytes";
    } else if (b[0] != COMMAND_AGENT && b[0] != COMMAND_AGENT_TIM && b[0] != COMMAND_BRIDGE) {
        fault = "saved agent entry has a stream command other than 2, 4 or 6";
    } else if (b[1] >= dispatcher.getNumAgent3Types()) {
        fault = "saved agent entry names a stream agent type the dispatcher does not have";
    } else if (b[3] != SLOT) {
        fault = "saved agent entry size is not 128";
    }
    if (whyNot) {
        *whyNot = fault;
    }
    return fault == nullptr;
}

// ---- statistics ------------------------------------------------------------------------------

namespace {
// The number of entries in use in sector s.
int entriesInSector(const hkpAgentNnTrack& track, int s)
{
    return s + 1 < track.m_sectors.getSize() ? hkpAgentNnSector::NUM_ENTRIES
                                             : track.m_bytesUsedInLastSector / hkpAgentNnEntry::SAVED_SIZE;
}

bool hasAgent(const hkpAgentNnEntry& e)
{
    return e.m_streamCommand == COMMAND_AGENT || e.m_streamCommand == COMMAND_AGENT_TIM ||
           e.m_streamCommand == COMMAND_BRIDGE;
}
} // namespace

void hkpAgentNnTrack::collectStatistics(const hkpAgentNnTrack& track, const hkpCollisionDispatcher* dispatcher,
                                        const void* statisticsContext, hkStatisticsCollector* collector)
{
    const uint32_t category = hkStatisticsCollector::MEMORY_RUNTIME;
    for (int s = 0; s < track.m_sectors.getSize(); ++s) {
        hkpAgentNnSector* sector = track.m_sectors[s];
        const int used = entriesInSector(track, s);
        // the sector's slots and the entry blocks of the used ones
        collector->addChunk("Sector", category, sector,
                            used * int(sizeof(hkpAgentNnEntry*) + sizeof(hkpAgentNnEntry)),
                            int(sizeof(hkpAgentNnSector)) + used * int(sizeof(hkpAgentNnEntry)));
    }
    for (int s = 0; s < track.m_sectors.getSize(); ++s) {
        hkpAgentNnSector* sector = track.m_sectors[s];
        const int used = entriesInSector(track, s);
        for (int i = 0; i < used && i < hkpAgentNnSector::NUM_ENTRIES; ++i) {
            hkpAgentNnEntry& e = *sector->m_entries[i];
            if (!hasAgent(e)) {
                continue;
            }
            if (dispatcher != nullptr && e.m_agentType < dispatcher->getNumAgent3Types()) {
                const auto& funcs = dispatcher->getAgent3Funcs(e.m_agentType);
                if (funcs.m_calcStatisticsFunc) {
                    funcs.m_calcStatisticsFunc(&e, e.getAgentData(), statisticsContext, collector);
                }
            }
            if (e.m_contactMgr != nullptr) {
                collector->addChildObject("ContactMgr", category, e.m_contactMgr);
            }
        }
    }
}

void hkpAgentNnTrack::collectContentStatistics(const hkpAgentNnTrack& track, hkStatisticsCollector* collector)
{
    const uint32_t category = hkStatisticsCollector::MEMORY_RUNTIME;
    if (!(track.m_sectors.getCapacityAndFlags() & hkArrayUtil::DONT_DEALLOCATE_FLAG)) {
        collector->addChunk("Sectors", category, track.m_sectors.begin(),
                            track.m_sectors.getSize() * int(sizeof(hkpAgentNnSector*)),
                            track.m_sectors.getCapacity() * int(sizeof(hkpAgentNnSector*)));
    }
    if (const int capacity = track.m_slotCollidables.getCapacity(); capacity > 0) {
        collector->addChunk("SlotCollidables", category, track.m_slotCollidables.begin(),
                            track.m_slotCollidables.getSize() * int(sizeof(hkpAgentNnSlotCollidables)),
                            capacity * int(sizeof(hkpAgentNnSlotCollidables)));
    }
    if (const int spares = track.m_spareEntries.getSize(); spares > 0) {
        collector->addChunk("SpareEntries", category, track.m_spareEntries.begin(), 0,
                            track.m_spareEntries.getCapacity() * int(sizeof(hkpAgentNnEntry*)) +
                                spares * int(sizeof(hkpAgentNnEntry)));
    }
    for (int s = 0; s < track.m_sectors.getSize(); ++s) {
        hkpAgentNnSector* sector = track.m_sectors[s];
        const int used = entriesInSector(track, s);
        for (int i = 0; i < used && i < hkpAgentNnSector::NUM_ENTRIES; ++i) {
            const hkpAgentNnEntry& e = *sector->m_entries[i];
            if (hasAgent(e) && e.m_contactMgr != nullptr) {
                collector->addChildObject("ContactMgr", category, e.m_contactMgr);
            }
        }
    }
}
