// The gameplay instance table and the link pass over it.
#include "game/gameplay/instances/GInstanceTable.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/Database.h"
#include "game/core/memory/bMalloc.h"
#include "game/gameplay/public/GRuntimeInstance.h"

#include <cstring>

namespace {

// Connection keys already appended keep the shift they were built with, so after a change the link
// pass must run again.
uint32_t gConnectionShift = 0;
constexpr uint32_t kMinTableSize = 256;
constexpr int kMaxAncestors = 64;

} // namespace

uint32_t GInstanceShifts::GetConnectionShift() { return gConnectionShift; }
// The mask keeps the shift within 0 to 31, as shifting a 32-bit value by 32 or more is undefined.
// A shift of 32 becomes 0.
void GInstanceShifts::SetConnectionShift(uint32_t shift) { gConnectionShift = shift & 31u; }

GInstanceTable::~GInstanceTable()
{
    if (sActive == this)
        sActive = nullptr;
    Free();
}

// The size is a power of two because the probes wrap with mSize - 1 as a mask. A capacity of 1000
// wants 1500 and gets 2048; the largest result is 0x80000000.
uint32_t GInstanceTable::SizeFor(uint32_t capacity)
{
    // 1.5 x capacity, rounded up: 171 needs 256.5, so 512.
    const uint64_t wanted = (uint64_t(capacity) * 3 + 1) / 2;
    uint64_t size = kMinTableSize;
    while (size < wanted)
        size <<= 1;
    return size > 0x80000000ull ? 0x80000000u : uint32_t(size);
}

// The old table goes first, so a failed allocation leaves an empty table of size 0, on which Add
// returns false and Find returns null.
bool GInstanceTable::Allocate(uint32_t capacity)
{
    Free();
    const uint32_t size = SizeFor(capacity);
    auto* entries = static_cast<GInstanceTableEntry*>(bMallocCore(sizeof(GInstanceTableEntry) * size, "GManager", 0, 0));
    if (!entries)
        return false;
    // A null instance marks a free slot, so the entries must start zeroed.
    std::memset(static_cast<void*>(entries), 0, sizeof(GInstanceTableEntry) * size);
    mEntries = entries;
    mSize = size;
    return true;
}

void GInstanceTable::Free()
{
    if (mEntries)
        bFree(mEntries);
    mEntries = nullptr;
    mSize = 0;
    mLongestProbe = 0;
    mCount = 0;
}

// Linear probing from the hashed key's slot to the first free one. Duplicates are not detected: a
// second instance under the same key gets its own entry, and Find returns the one it meets first.
// False when the table is full.
bool GInstanceTable::Add(GRuntimeInstance* instance)
{
    if (!instance || mSize == 0)
        return false;
    const uint32_t h = instance->GetRecord().GetCollectionKey() >> mShift;
    const uint32_t mask = mSize - 1;
    uint32_t slot = h & mask;
    for (uint32_t j = 0; j < mSize; ++j, slot = (slot + 1) & mask) {
        GInstanceTableEntry& e = mEntries[slot];
        if (e.instance)
            continue;
        e.hashedKey = h;
        e.instance = instance;
        // Find and Remove stop after this many steps, so it must cover the farthest entry ever
        // placed. An entry that starts at slot 255 of 256 and lands in slot 1 has taken 2 steps.
        if (j > mLongestProbe)
            mLongestProbe = j;
        ++mCount;
        return true;
    }
    return false;
}

GRuntimeInstance* GInstanceTable::Find(uint32_t key) const
{
    if (mSize == 0)
        return nullptr;
    const uint32_t h = key >> mShift;
    const uint32_t mask = mSize - 1;
    uint32_t slot = h & mask;
    // An empty slot does not end the search, because Remove may have emptied one in front of the
    // entry wanted.
    for (uint32_t j = 0; j <= mLongestProbe && j < mSize; ++j, slot = (slot + 1) & mask) {
        const GInstanceTableEntry& e = mEntries[slot];
        if (e.instance && e.hashedKey == h)
            return e.instance;
    }
    return nullptr;
}

// The slot is worked out from the record again, so the instance must still have its record and the
// key it was added with. mLongestProbe is not lowered, which keeps entries farther along
// reachable.
void GInstanceTable::Remove(const GRuntimeInstance* instance)
{
    if (mSize == 0 || !instance)
        return;
    const uint32_t h = instance->GetRecord().GetCollectionKey() >> mShift;
    const uint32_t mask = mSize - 1;
    uint32_t slot = h & mask;
    // The entry of this very instance: another instance entered under the same hashed key keeps
    // its entry.
    for (uint32_t j = 0; j <= mLongestProbe && j < mSize; ++j, slot = (slot + 1) & mask) {
        GInstanceTableEntry& e = mEntries[slot];
        if (e.instance == instance && e.hashedKey == h) {
            e.hashedKey = 0;
            e.instance = nullptr;
            --mCount;
            return;
        }
    }
}

// ---------------------------------------------------------------- link pass

namespace {

const Attrib::Array* ArrayOf(const Attrib::Node& node, const Attrib::Collection* c)
{
    return node.IsArray() ? static_cast<const Attrib::Array*>(c->GetValueAddress(&node)) : nullptr;
}

bool IsKeyType(const Attrib::Node& node, const Attrib::Collection* c)
{
    const Attrib::Database* db = Attrib::Database::Get();
    if (!db)
        return false;
    uint16_t type = node.mTypeIndex;
    // For an array the element type comes from the array itself, not from the node.
    if (const Attrib::Array* a = ArrayOf(node, c))
        type = a->GetTypeIndex();
    const char* name = db->GetTypeDesc(type).name;
    return name && std::strcmp(name, GameplayKeys::kCollectionKeyTypeName) == 0;
}

// Element i of an own node, as a collection key (0 when absent).
uint32_t KeyElement(const Attrib::Node& node, const Attrib::Collection* c, uint32_t i)
{
    const void* at = nullptr;
    if (const Attrib::Array* a = ArrayOf(node, c))
        at = a->GetElement(i);
    else if (!node.IsArray() && i == 0)
        at = c->GetValueAddress(&node);
    uint32_t key = 0;
    if (at)
        std::memcpy(&key, at, sizeof key);
    return key;
}

// Rebuilds one instance's connections from the keys its records hold and returns how many did not
// fit. Keys with no instance in the table are skipped and not counted.
uint32_t LinkOne(const GInstanceTable& table, GRuntimeInstance* instance)
{
    uint32_t dropped = 0;
    // The list is emptied first, so running the pass again does not double the connections.
    instance->ClearConnections();
    const uint32_t shift = GInstanceShifts::GetConnectionShift();
    auto append = [&](uint32_t key, GRuntimeInstance* target) {
        if (!instance->AppendConnection(key, target))
            ++dropped;
    };
    const Attrib::Collection* own = instance->GetRecord().GetCollection();
    // Key connections of the record and its ancestors.
    const Attrib::Collection* c = own;
    // Depth 0 is the record itself, so at most 63 ancestors follow; the limit also ends the walk
    // if the parent chain loops.
    for (int depth = 0; c && depth < kMaxAncestors; ++depth, c = c->GetParent()) {
        const Attrib::NodeTable& nodes = c->GetTable();
        for (int s = nodes.NextUsed(0); s >= 0; s = nodes.NextUsed(s + 1)) {
            const Attrib::Node& node = nodes.mTable[s];
            // Children are left to the second loop, which keys them by name instead of by
            // attribute and index.
            if (node.mKey == GameplayKeys::kChildren || !IsKeyType(node, c))
                continue;
            const Attrib::Array* a = ArrayOf(node, c);
            const uint32_t n = a ? a->GetCount() : (node.IsArray() ? 0 : 1);
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t key = KeyElement(node, c, i);
                // With a shift of 8, element 3 of attribute 0x12345678 gets 0x12345603. The index
                // keeps only its low 8 bits, so element 256 gets the same key as element 0.
                if (GRuntimeInstance* target = key ? table.Find(key) : nullptr)
                    append(((node.mKey >> shift) << 8) | (i & 0xFFu), target);
            }
        }
    }
    // Child connections, reached by the hash of the child's short name.
    const Attrib::Gen::gameplay& record = instance->GetRecord();
    const uint32_t children = record.GetLength(GameplayKeys::kChildren);
    for (uint32_t i = 0; i < children; ++i) {
        const uint32_t key = record.GetU32(GameplayKeys::kChildren, i);
        GRuntimeInstance* child = key ? table.Find(key) : nullptr;
        if (!child || !child->GetRecord().GetCollection())
            continue;
        const char* name = Attrib::Gen::gameplay::ShortName(child->GetRecord().GetRecordName());
        // The low byte stays 0, as no index is needed: with a shift of 8, a name hash of
        // 0xAB12CD34 gives 0xAB12CD00. Children with equal short names share a key.
        append((UCrc32::HashString(name) >> shift) << 8, child);
    }
    instance->FinishConnections();
    return dropped;
}

} // namespace

// Run this after all instances have been added and again after the table changes, since the
// connections hold plain instance pointers found at link time. A result above 0 means that some
// list was too small.
uint32_t LinkInstanceConnections(const GInstanceTable& table)
{
    uint32_t dropped = 0;
    const GInstanceTableEntry* entries = table.GetEntries();
    for (uint32_t i = 0; i < table.GetSize(); ++i) {
        if (entries[i].instance)
            dropped += LinkOne(table, entries[i].instance);
    }
    return dropped;
}
