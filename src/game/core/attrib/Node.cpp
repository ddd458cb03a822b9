/*
 * Implements an open-addressed hash table of attribute nodes, the counted arrays, and the counter
 * that tells readers when remembered node positions may be stale. Adding searches for the key,
 * grows a full table and then places the node by the shared probe walk; growing places every node
 * anew in a fresh table that replaces the old one. Add, Remove, Rebuild and Free move the counter
 * on entry, even if they then change nothing, so look nodes up again after calling them.
 */
#include "game/core/attrib/Node.h"

#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/LayoutEpoch.h"
#include "game/core/attrib/ProbeChain.h"

#include <atomic>

namespace Attrib {
namespace {

std::atomic<uint64_t> gLayoutEpoch{0};

// NodeTable seen by the shared probe algorithms.
struct NodeOps {
    NodeTable& t;
    uint32_t Slots() const { return t.mNumSlots; }
    bool Used(uint32_t i) const { return t.mTable[i].IsValid(); }
    uint32_t Key(uint32_t i) const { return t.mTable[i].mKey; }
    uint32_t Home(uint32_t key) const { return t.HomeOf(key); }
    uint32_t Probe(uint32_t i) const { return t.mTable[i].mMax; }
    void SetProbe(uint32_t i, uint32_t v) { t.mTable[i].mMax = static_cast<uint8_t>(v); }
    void Clear(uint32_t i) { t.mTable[i].MakeEmpty(); }
    // mMax is left out because it describes the chain that starts at a slot, not the node stored
    // there.
    void Move(uint32_t to, uint32_t from)
    {
        Node& d = t.mTable[to];
        const Node& s = t.mTable[from];
        d.mKey = s.mKey;
        d.mTypeIndex = s.mTypeIndex;
        d.mFlags = s.mFlags;
        d.mData = s.mData;
    }
    uint32_t MaxProbe() const { return t.mMaxProbe; }
    void SetMaxProbe(uint32_t v) { t.mMaxProbe = static_cast<uint8_t>(v); }
};

// Places one node by the insertion walk; false on a duplicate or a chain too long to record.
bool Place(NodeTable& t, uint32_t key, uint16_t typeIndex, uintptr_t data, uint8_t flags)
{
    NodeOps ops{t};
    uint32_t slot = 0, distance = 0;
    // The distance from the home slot is recorded in the one-byte mMax, so a node that would land
    // more than 255 slots away is refused before anything is written.
    if (ProbeChain::FindFree(ops, key, slot, distance) != ProbeChain::Walk::kFree || distance > 0xFF)
        return false;
    Node& n = t.mTable[slot];
    n.mKey = key;
    n.mTypeIndex = typeIndex;
    n.mFlags = static_cast<uint8_t>(flags | kNodeInUse);
    n.mData = data;
    ProbeChain::NoteInsert(ops, t.HomeOf(key), distance);
    ++t.mNumEntries;
    return true;
}

} // namespace

uint64_t LayoutEpoch() { return gLayoutEpoch.load(std::memory_order_acquire); }
void NoteLayoutChange() { gLayoutEpoch.fetch_add(1, std::memory_order_acq_rel); }

uint32_t NodeTable::GrowSize(uint32_t slots)
{
    if (slots == 0)
        return 1;
    // Grows by a quarter, rounded up to a multiple of four: 4 gives 5 and then 8, 8 gives 10 and
    // then 12. Results past 0xFFFF become 0xFFFC, or 0 once the table is already that large;
    // callers take a result no larger than the current size as no room to grow.
    uint32_t grown = (slots * 20 / 16 + 3) & ~3u;
    return grown > 0xFFFF ? (slots < 0xFFFC ? 0xFFFC : 0) : grown;
}

// Any table held before is dropped without being freed, so call this on a new or freed one.
// Storage passed in must hold at least that many nodes and stays the caller's to release.
void NodeTable::Init(uint16_t slots, uint8_t rotation, Node* storage)
{
    mTable = nullptr;
    mNumSlots = 0;
    mNumEntries = 0;
    mMaxProbe = 0;
    mRotation = rotation;
    mOwnsStorage = storage == nullptr;
    if (slots == 0)
        return;
    mTable = storage ? storage : static_cast<Node*>(AllocMemory(sizeof(Node) * slots, "Attrib::NodeTable"));
    mNumSlots = slots;
    for (uint32_t i = 0; i < slots; ++i) {
        mTable[i].MakeEmpty();
        mTable[i].mMax = 0;
    }
}

void NodeTable::Free()
{
    NoteLayoutChange();
    if (mTable && mOwnsStorage)
        FreeMemory(mTable, sizeof(Node) * mNumSlots);
    mTable = nullptr;
    mNumSlots = 0;
    mNumEntries = 0;
    mMaxProbe = 0;
}

bool NodeTable::Add(uint32_t key, uint16_t typeIndex, uintptr_t data, uint8_t flags, bool noGrow)
{
    NoteLayoutChange();
    // A removal that empties the far end of one chain can leave a hole inside a neighbouring
    // chain, so the insertion walk alone could miss a present key: search first.
    if (Find(key))
        return false;
    // noGrow does not apply here: a full table has to grow or the add fails. The flag only holds
    // back the growth below, which is triggered by long chains.
    if (mNumEntries >= mNumSlots) {
        uint32_t grown = GrowSize(mNumSlots);
        if (grown <= mNumSlots || !Rebuild(static_cast<uint16_t>(grown)))
            return false;
    }
    if (!Place(*this, key, typeIndex, data, flags))
        return false;
    // The node is already in place, so the add succeeds even if this rebuild fails.
    if (!noGrow && mMaxProbe > kGrowLimit) {
        uint32_t grown = GrowSize(mNumSlots);
        if (grown > mNumSlots)
            Rebuild(static_cast<uint16_t>(grown));
    }
    return true;
}

bool NodeTable::Remove(uint32_t key)
{
    NoteLayoutChange();
    Node* n = Find(key);
    if (!n)
        return false;
    NodeOps ops{*this};
    ProbeChain::RemoveAt(ops, static_cast<uint32_t>(n - mTable));
    --mNumEntries;
    return true;
}

bool NodeTable::Rebuild(uint16_t slots)
{
    NoteLayoutChange();
    if (slots < mNumEntries)
        return false;
    NodeTable fresh;
    // The assignment at the end replaces the reference count too, so it is carried over first.
    fresh.mRefCount = mRefCount;
    fresh.Init(slots, mRotation);
    for (uint32_t i = 0; i < mNumSlots; ++i) {
        const Node& n = mTable[i];
        if (n.IsValid() && !Place(fresh, n.mKey, n.mTypeIndex, n.mData, n.mFlags)) {
            fresh.Free();
            return false;
        }
    }
    // The old block goes only after every node has been placed, so a failed rebuild leaves the
    // table as it was.
    Free();
    *this = fresh;
    return true;
}

// The search includes index itself, so a walk continues from the last result plus one.
int NodeTable::NextUsed(int index) const
{
    for (uint32_t i = index < 0 ? 0u : uint32_t(index); i < mNumSlots; ++i)
        if (mTable[i].IsValid())
            return static_cast<int>(i);
    return -1;
}

bool NodeTable::CheckInvariants() const
{
    uint32_t used = 0, largest = 0;
    for (uint32_t i = 0; i < mNumSlots; ++i) {
        const Node& n = mTable[i];
        if (n.mMax > largest)
            largest = n.mMax;
        if (!n.IsValid())
            continue;
        ++used;
        uint32_t home = HomeOf(n.mKey);
        // Adding the slot count before the modulo handles chains that wrap: with 8 slots, home 6
        // and slot 1 are 3 apart.
        uint32_t distance = (i + mNumSlots - home) % mNumSlots;
        if (distance > mTable[home].mMax)
            return false;
    }
    return used == mNumEntries && largest == mMaxProbe;
}

Array* Array::Create(uint16_t typeIndex, uint32_t count)
{
    const Database* db = Database::Get();
    const TypeDesc* type = db ? &db->GetTypeDesc(typeIndex) : nullptr;
    uint32_t elementSize = type ? type->GetSize() : 0;
    if (elementSize == 0)
        elementSize = 4;
    if (count > 0xFFFF || elementSize > 0xFFFF)
        return nullptr;
    const uint32_t header = HeaderSizeFor(elementSize);
    // The block is rounded up to 64 bytes and the slack becomes spare capacity. With a 16-byte
    // header and 16-byte elements, a count of 4 needs 80 bytes, rounds to 128 and gives room for
    // 7.
    const uint64_t wanted = (uint64_t(header) + uint64_t(count) * elementSize + 63) & ~uint64_t(63);
    uint64_t capacity = (wanted - header) / elementSize;
    if (capacity > 0xFFFF)
        capacity = 0xFFFF;
    const size_t bytes = header + size_t(capacity) * elementSize;
    auto* a = static_cast<Array*>(AllocMemory(bytes, "Attrib::Array"));
    a->mAlloc = static_cast<uint16_t>(capacity);
    a->mCount = static_cast<uint16_t>(count);
    a->mSize = static_cast<uint16_t>(elementSize);
    a->mTypeWord = static_cast<uint16_t>((typeIndex & 0x7FFF) | (header == 16 ? kWideHeader : 0));
    // Spare elements past the count stay unconstructed; Destroy matches this by destructing only
    // up to mCount.
    if (type && type->CanConstruct())
        for (uint32_t i = 0; i < count; ++i)
            type->Construct(a->GetElement(i));
    return a;
}

// With owned false the elements are still destructed, but the block is left to whoever holds it.
// Without a database the destructors are skipped and an owned block is still freed.
void Array::Destroy(Array* array, bool owned)
{
    if (!array)
        return;
    const Database* db = Database::Get();
    if (db) {
        const TypeDesc& type = db->GetTypeDesc(array->GetTypeIndex());
        if (type.CanDestruct())
            for (uint32_t i = 0; i < array->mCount; ++i)
                type.Destruct(array->GetElement(i));
    }
    if (owned)
        FreeMemory(array, array->BlockSize());
}

} // namespace Attrib
