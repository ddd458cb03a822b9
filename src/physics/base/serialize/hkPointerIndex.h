#pragma once
// Every tracked location that points at each target object: one chain of {location, next}
// entries per target, new locations at the front, freed entries reused.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/container/hkPointerMap.h"

class hkPointerIndex {
public:
    struct Entry {
        void** m_location;
        int32_t m_next;
    };

    int takeEntry();
    void addLocation(void* target, void** location);
    // The target's first entry; -1 when it has none.
    int firstEntry(const void* target) const;
    // Removes entry index from the target's chain; every other location stays in it.
    void unlinkEntry(const void* target, int index);
    void removeTarget(const void* target);
    // The location now points at target (and no longer at what it held before); stores target.
    void trackLocation(void* target, void** location);
    // Stores newTarget at every location of old's chain; old leaves the index.
    void replaceTarget(const void* oldTarget, void* newTarget);
    int countTargets() const { return m_heads.getSize(); }
    int addPending(void** location, int next);
    void setChainHead(const void* target, int index) { m_heads.insert(target, index); }

    const Entry& entry(int i) const { return m_entries[i]; }
    Entry& entry(int i) { return m_entries[i]; }
    // Visits the locations of the chain starting at index.
    template <class F>
    void forEachLocation(int index, F&& f) const
    {
        for (int i = index; i >= 0; i = m_entries[i].m_next) {
            f(m_entries[i].m_location);
        }
    }

private:
    void freeEntry(int index);

    hkArray<Entry> m_entries;
    hkPointerMap<const void*, int> m_heads;
    int m_freeHead = -1;
};
