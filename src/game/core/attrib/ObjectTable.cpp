/*
 * Stores object pointers under 32-bit keys by linear probing, leaving the free-slot walk and the
 * chain repair to ProbeChain. Add searches, grows a full table, inserts, then grows again if the
 * longest probe passes the limit. Both growths go through Rebuild, which replaces the array, so
 * slot indices and entry pointers do not outlast a change to the table. Only the entry array is
 * ever freed here, not the objects it points at.
 */
#include "game/core/attrib/ObjectTable.h"

#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/ProbeChain.h"

#include <utility>
#include <vector>

namespace Attrib {

void ObjectTable::Init(uint32_t slots)
{
    Free();
    // Zero slots leave no storage: SlotOf returns on the zero entry count before its modulo, and
    // the first Add grows to one slot.
    if (slots == 0)
        return;
    mTable = static_cast<Entry*>(AllocMemory(size_t(slots) * sizeof(Entry), "Attrib::ObjectTable"));
    mNumSlots = slots;
    for (uint32_t i = 0; i < slots; ++i) {
        mTable[i].MakeEmpty();
        // MakeEmpty leaves probe alone, since it describes the chain starting at this slot and
        // must survive a removal, so new memory needs it zeroed separately.
        mTable[i].probe = 0;
    }
}

void ObjectTable::Free()
{
    if (mTable && !mExternal)
        FreeMemory(mTable, size_t(mNumSlots) * sizeof(Entry));
    mTable = nullptr;
    mNumSlots = 0;
    mNumEntries = 0;
    mMaxProbe = 0;
    mExternal = false;
}

int ObjectTable::NextUsed(int index) const
{
    for (uint32_t i = index < 0 ? 0u : uint32_t(index); i < mNumSlots; ++i)
        if (Used(i))
            return static_cast<int>(i);
    return -1;
}

bool ObjectTable::Insert(uint32_t key, void* value)
{
    uint32_t slot = 0, distance = 0;
    if (ProbeChain::FindFree(*this, key, slot, distance) != ProbeChain::Walk::kFree)
        return false;
    mTable[slot].key = key;
    mTable[slot].value = value;
    // With 8 slots, key 10 has home 2; landing in slot 5 raises slot 2's probe to at least 3, or
    // SlotOf would stop short of it.
    ProbeChain::NoteInsert(*this, Home(key), distance);
    ++mNumEntries;
    return true;
}

bool ObjectTable::Add(uint32_t key, void* value)
{
    // FindFree stops at the first hole, which may lie before an existing copy of the key, so this
    // full search must come first.
    if (SlotOf(key) >= 0)
        return false;
    // Growth on a full table runs 0, 1, 4, 8, 12, 16, 20.
    if (mNumEntries >= mNumSlots) {
        // The 25 % rule: 0 -> 1, else slots * 20 / 16 + 3 with the two low bits cleared.
        const uint64_t grown = mNumSlots == 0 ? 1 : ((uint64_t(mNumSlots) * 20 / 16 + 3) & ~uint64_t(3));
        if (grown > 0x10000000u || !Rebuild(uint32_t(grown)))
            return false;
    }
    if (!Insert(key, value))
        return false;
    // The entry is already stored, so Add reports success whether or not this growth happens.
    if (mMaxProbe > mLimit) {
        const uint64_t grown = (uint64_t(mNumSlots) * 20 / 16 + 3) & ~uint64_t(3);
        if (grown <= 0x10000000u)
            Rebuild(uint32_t(grown));
    }
    return true;
}

bool ObjectTable::Remove(uint32_t key)
{
    int s = SlotOf(key);
    if (s < 0)
        return false;
    // The repair may move other entries into the hole, so slot indices taken earlier can now name
    // different keys.
    ProbeChain::RemoveAt(*this, uint32_t(s));
    --mNumEntries;
    return true;
}

bool ObjectTable::Rebuild(uint32_t slots, Entry* buffer)
{
    if (slots < mNumEntries)
        return false;
    Entry* oldTable = mTable;
    const uint32_t oldSlots = mNumSlots;
    const bool oldExternal = mExternal;
    // The entries are gathered first: the caller's buffer may be the current storage.
    std::vector<std::pair<uint32_t, void*>> live;
    live.reserve(mNumEntries);
    for (uint32_t i = 0; i < oldSlots; ++i)
        if (!oldTable[i].IsEmpty())
            live.emplace_back(oldTable[i].key, oldTable[i].value);
    for (;;) {
        // The fields are reset directly because Free would release the old array, which is kept
        // until the end.
        mTable = nullptr;
        mNumSlots = 0;
        mNumEntries = 0;
        mMaxProbe = 0;
        mExternal = false;
        if (slots) {
            if (buffer) {
                mTable = buffer;
                mExternal = true;
            } else {
                mTable = static_cast<Entry*>(AllocMemory(size_t(slots) * sizeof(Entry), "Attrib::ObjectTable"));
            }
            mNumSlots = slots;
            for (uint32_t i = 0; i < slots; ++i) {
                mTable[i].MakeEmpty();
                mTable[i].probe = 0;
            }
            for (const auto& e : live)
                Insert(e.first, e.second);
        }
        // A caller's buffer has a fixed size; tables of our own grow by one slot until the
        // chains are short enough.
        if (mMaxProbe <= mLimit || buffer)
            break;
        FreeMemory(mTable, size_t(slots) * sizeof(Entry));
        ++slots;
    }
    if (oldTable && !oldExternal && oldTable != mTable)
        FreeMemory(oldTable, size_t(oldSlots) * sizeof(Entry));
    return true;
}

} // namespace Attrib
