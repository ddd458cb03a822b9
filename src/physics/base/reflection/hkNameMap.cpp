/*
 * Keeps hash, key and value arrays in one block and resolves collisions by stepping to the next
 * slot, wrapping at the end. Capacities are powers of two, so a mask replaces the modulo. insert
 * grows the table before it gets crowded, which guarantees the empty slot that ends each probe
 * loop.
 */
#include "physics/base/reflection/hkNameMap.h"

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/string/hkString.h"

hkNameMap::hkNameMap()
{
    // If this allocation fails, the mask stays -1: lookups miss, and the next insert tries again
    // with 16.
    resize(16);
}

hkNameMap::~hkNameMap()
{
    if (m_elem) {
        hkThreadMemory::getInstance().deallocateBlock(m_elem, blockBytes(m_hashMod + 1), HK_MEMORY_CLASS_ARRAY);
    }
}

uint32_t hkNameMap::hashName(const char* name)
{
    uint32_t h = 0;
    for (const char* p = name; *p; ++p) {
        // The int8_t step gives the same hash whether plain char is signed or not. "ab" yields 97
        // * 31 + 98 = 3105.
        h = h * 31u + uint32_t(int32_t(int8_t(*p)));
    }
    // With the top bit clear, no hash can equal the empty marker -1.
    return h & 0x7FFFFFFFu;
}

hkResult hkNameMap::resize(int capacity)
{
    hkThreadMemory* tm = hkThreadMemory::getInstancePtr();
    char* block = tm ? static_cast<char*>(tm->allocateBlock(blockBytes(capacity), HK_MEMORY_CLASS_ARRAY)) : nullptr;
    if (!block) {
        return HK_FAILURE;
    }
    // The old array pointers must be taken before the members change, since the accessors compute
    // them from m_elem and m_hashMod.
    char* oldElem = m_elem;
    const int oldCapacity = m_hashMod + 1;
    const int32_t* oldHashes = hashes();
    const char** oldKeys = keys();
    const uintptr_t* oldValues = values();

    m_elem = block;
    m_hashMod = capacity - 1;
    m_numElems = 0;
    for (int i = 0; i < capacity; ++i) {
        hashes()[i] = -1;
    }
    for (int i = 0; i < oldCapacity; ++i) {
        if (oldHashes[i] != -1) {
            // Uses the stored hash, so names are not read again for hashing.
            insertNoGrow(uint32_t(oldHashes[i]), oldKeys[i], oldValues[i]);
        }
    }
    if (oldElem) {
        tm->deallocateBlock(oldElem, blockBytes(oldCapacity), HK_MEMORY_CLASS_ARRAY);
    }
    return HK_SUCCESS;
}

// The caller must ensure a free slot, or a new name would loop forever.
void hkNameMap::insertNoGrow(uint32_t hash, const char* name, uintptr_t value)
{
    int32_t* h = hashes();
    for (uint32_t i = hash & uint32_t(m_hashMod);; i = (i + 1) & uint32_t(m_hashMod)) {
        if (h[i] == -1) {
            h[i] = int32_t(hash);
            keys()[i] = name;
            values()[i] = value;
            ++m_numElems;
            return;
        }
        if (uint32_t(h[i]) == hash && hkStringCompare(keys()[i], name) == 0) {
            keys()[i] = name;
            values()[i] = value;
            return;
        }
    }
}

hkResult hkNameMap::insert(const char* name, uintptr_t value)
{
    // At capacity 16 the ninth insert grows the table, as 2 * 8 exceeds 15. This happens even when
    // the name is already present.
    if (2 * m_numElems > m_hashMod) {
        if (resize(m_hashMod < 0 ? 16 : 2 * (m_hashMod + 1)) != HK_SUCCESS) {
            return HK_FAILURE;
        }
    }
    insertNoGrow(hashName(name), name, value);
    return HK_SUCCESS;
}

int hkNameMap::findKey(const char* name) const
{
    if (m_hashMod < 0) {
        return 0;
    }
    const uint32_t hash = hashName(name);
    const int32_t* h = hashes();
    for (uint32_t i = hash & uint32_t(m_hashMod);; i = (i + 1) & uint32_t(m_hashMod)) {
        if (h[i] == -1) {
            return m_hashMod + 1;
        }
        if (uint32_t(h[i]) == hash && hkStringCompare(keys()[i], name) == 0) {
            return int(i);
        }
    }
}

uintptr_t hkNameMap::get(const char* name, uintptr_t defaultValue) const
{
    int i = findKey(name);
    return i <= m_hashMod ? values()[i] : defaultValue;
}

hkResult hkNameMap::get(const char* name, uintptr_t* valueOut) const
{
    // On a miss valueOut is left untouched.
    int i = findKey(name);
    if (i > m_hashMod) {
        return HK_FAILURE;
    }
    *valueOut = values()[i];
    return HK_SUCCESS;
}

// Entries may move, so slot numbers obtained earlier can become stale.
void hkNameMap::remove(int slot)
{
    if (!isValid(slot) || hashes()[slot] == -1) {
        return;
    }
    const uint32_t mask = uint32_t(m_hashMod);
    int32_t* h = hashes();
    uint32_t i = uint32_t(slot);
    h[i] = -1;
    --m_numElems;
    for (uint32_t j = (i + 1) & mask; h[j] != -1; j = (j + 1) & mask) {
        // With home 3 in slots 3 and 4, removing slot 3 compares 1 < 1, so the second entry moves
        // back. Left at 4, it would be cut off by the gap.
        const uint32_t home = uint32_t(h[j]) & mask;
        // Does home lie cyclically within i+1 .. j? Then the entry stays.
        const bool stays = ((j - home) & mask) < ((j - i) & mask);
        if (!stays) {
            h[i] = h[j];
            keys()[i] = keys()[j];
            values()[i] = values()[j];
            h[j] = -1;
            i = j;
        }
    }
}

void hkNameMap::clear()
{
    for (int i = 0; i <= m_hashMod; ++i) {
        hashes()[i] = -1;
    }
    m_numElems = 0;
}

int hkNameMap::getNext(int slot) const
{
    for (int i = slot + 1; i <= m_hashMod; ++i) {
        if (hashes()[i] != -1) {
            return i;
        }
    }
    return m_hashMod + 1;
}
