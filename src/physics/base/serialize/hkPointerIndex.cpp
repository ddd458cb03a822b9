/*
 * Keeps, for each target object, a chain of the locations that point at it. The entries sit in one
 * array and link by index, so the array can grow without breaking a chain, and m_heads gives a
 * target's first entry. Freed entries form another chain through the same m_next field, and
 * takeEntry uses those before it grows the array.
 */
#include "physics/base/serialize/hkPointerIndex.h"

int hkPointerIndex::takeEntry()
{
    if (m_freeHead >= 0) {
        const int i = m_freeHead;
        m_freeHead = m_entries[i].m_next;
        return i;
    }
    m_entries.pushBack({nullptr, -1});
    return m_entries.getSize() - 1;
}

void hkPointerIndex::freeEntry(int index)
{
    m_entries[index].m_location = nullptr;
    m_entries[index].m_next = m_freeHead;
    m_freeHead = index;
}

int hkPointerIndex::addPending(void** location, int next)
{
    const int i = takeEntry();
    m_entries[i] = {location, next};
    return i;
}

void hkPointerIndex::addLocation(void* target, void** location)
{
    const int i = addPending(location, firstEntry(target));
    m_heads.insert(target, i);
}

int hkPointerIndex::firstEntry(const void* target) const
{
    return m_heads.getWithDefault(target, -1);
}

void hkPointerIndex::unlinkEntry(const void* target, int index)
{
    Entry& e = m_entries[index];
    // The chain has no back links, so the predecessor is left alone: this slot takes over its
    // successor's contents and the successor's slot is freed instead.
    if (e.m_next >= 0) {
        const int successor = e.m_next;
        e = m_entries[successor];
        freeEntry(successor);
        return;
    }
    const int first = firstEntry(target);
    if (first == index) {
        m_heads.insert(target, -1);
        freeEntry(index);
        return;
    }
    // the last entry, not the first: it takes the first's location; the first's slot goes
    e.m_location = m_entries[first].m_location;
    // With the chain 5, 3, 1 and index 1, slot 1 now holds the location of 5, the head becomes 3
    // and slot 5 is freed.
    m_heads.insert(target, m_entries[first].m_next);
    freeEntry(first);
}

void hkPointerIndex::removeTarget(const void* target)
{
    int i = firstEntry(target);
    while (i >= 0) {
        // Read first, because freeEntry reuses m_next for the free list.
        const int next = m_entries[i].m_next;
        freeEntry(i);
        i = next;
    }
    m_heads.remove(target);
}

void hkPointerIndex::trackLocation(void* target, void** location)
{
    // The location is read here, so it must be initialised, to null if it points nowhere.
    void* old = *location;
    if (old) {
        for (int i = firstEntry(old); i >= 0; i = m_entries[i].m_next) {
            if (m_entries[i].m_location == location) {
                if (old == target) {
                    return;
                }
                unlinkEntry(old, i);
                break;
            }
        }
    }
    if (target) {
        addLocation(target, location);
    }
    *location = target;
}

void hkPointerIndex::replaceTarget(const void* oldTarget, void* newTarget)
{
    forEachLocation(firstEntry(oldTarget), [&](void** location) { *location = newTarget; });
    removeTarget(oldTarget);
}
