#pragma once
// A map from zero-terminated names to pointer-sized values. Keys are not copied: the caller's
// name pointer is stored and must outlive the entry. Open addressing with linear probing over
// one block: capacity 32-bit hash words (-1 marks an empty slot), then capacity key pointers,
// then capacity values. Iteration follows the slots, so output built from a map keeps that
// order.
#include <cstdint>

#include "physics/base/system/hkBaseTypes.h"

class hkNameMap {
public:
    // Capacity 16, all slots empty; storage from the thread memory (array tag).
    hkNameMap();
    ~hkNameMap();
    hkNameMap(const hkNameMap&) = delete;
    hkNameMap& operator=(const hkNameMap&) = delete;

    // h = h x 31 + ch over the characters as signed bytes, masked to 31 bits.
    static uint32_t hashName(const char* name);

    // Grows to twice the capacity first when 2 x count exceeds the mask; an equal name keeps
    // its slot and takes the new value and key pointer. Fails only without memory.
    hkResult insert(const char* name, uintptr_t value);
    // Slot of an equal name, or mask + 1.
    int findKey(const char* name) const;
    uintptr_t get(const char* name, uintptr_t defaultValue) const;
    hkResult get(const char* name, uintptr_t* valueOut) const;
    // Empties the slot and shifts later entries of its probe chain back.
    void remove(int slot);
    void clear();

    int getIterator() const { return getNext(-1); }
    int getNext(int slot) const;
    bool isValid(int slot) const { return slot >= 0 && slot <= m_hashMod; }
    const char* getKey(int slot) const { return keys()[slot]; }
    uintptr_t getValue(int slot) const { return values()[slot]; }

    int getSize() const { return m_numElems; }
    int getCapacity() const { return m_hashMod + 1; }

private:
    static int blockBytes(int capacity) { return capacity * int(sizeof(int32_t) + sizeof(char*) + sizeof(uintptr_t)); }
    int32_t* hashes() const { return reinterpret_cast<int32_t*>(m_elem); }
    const char** keys() const { return reinterpret_cast<const char**>(m_elem + sizeof(int32_t) * (m_hashMod + 1)); }
    uintptr_t* values() const
    {
        return reinterpret_cast<uintptr_t*>(m_elem + (sizeof(int32_t) + sizeof(char*)) * (m_hashMod + 1));
    }
    hkResult resize(int capacity);
    void insertNoGrow(uint32_t hash, const char* name, uintptr_t value);

    char* m_elem = nullptr;
    int m_numElems = 0;
    int m_hashMod = -1;
};
