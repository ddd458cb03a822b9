/*
 * Combines the answers of several filters by logical AND, so an empty list allows everything. The
 * list owns one reference per non-null entry, taken on construction or in addFilter and given back
 * in removeFilter or the destructor. The isCollisionEnabled overloads walk the same array and
 * differ in the interface part through which they ask each member.
 */
#include "physics/collide/filter/hkpCollisionFilterList.h"

void hkReleaseFilter(hkpRayCollidableFilter* part)
{
    if (part) {
        // The cast moves the pointer from the interface part back to the start of the whole
        // filter, where the reference count is reached. One reference is dropped, so other holders
        // keep the filter.
        static_cast<hkpCollisionFilter*>(part)->removeReference();
    }
}

hkpCollisionFilterList::hkpCollisionFilterList(const hkArray<hkpCollisionFilter*>& filters)
{
    m_type = HK_FILTER_LIST;
    m_collisionFilters.clearAndDeallocate();
    // Room for the whole input is taken up front, so the pushes below need no further growth.
    if (m_collisionFilters.reserveExactly(filters.getSize()) != HK_SUCCESS) {
        hkArrayUtil::outOfMemory();
    }
    for (int i = 0; i < filters.getSize(); ++i) {
        m_collisionFilters.pushBack(filters[i]);
        // A null entry keeps its place in the array but has no reference to count; the destructor
        // makes the same test.
        if (filters[i]) {
            filters[i]->addReference();
        }
    }
}

hkpCollisionFilterList::~hkpCollisionFilterList()
{
    for (int i = 0; i < m_collisionFilters.getSize(); ++i) {
        if (m_collisionFilters[i]) {
            m_collisionFilters[i]->removeReference();
        }
    }
}

void hkpCollisionFilterList::addFilter(hkpCollisionFilter* filter)
{
    // The filter must not be null here. Adding the same one twice stores two entries with a
    // reference each, and one removeFilter call undoes one of them.
    filter->addReference();
    m_collisionFilters.pushBack(filter);
}

void hkpCollisionFilterList::removeFilter(hkpCollisionFilter* filter)
{
    const int i = m_collisionFilters.indexOf(filter);
    if (i < 0) {
        return; // not a member: nothing to release
    }
    // The entry leaves the array before the release, which may destroy the filter. The order of
    // asking can change: removing A from A, B, C leaves C, B, so B is now asked first.
    m_collisionFilters.removeAt(i);
    filter->removeReference();
}

bool hkpCollisionFilterList::isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const
{
    for (int i = m_collisionFilters.getSize() - 1; i >= 0; --i) {
        // The conversion to the interface part selects the overload family; the virtual call then
        // reaches the member's own rule.
        const hkpCollidableCollidableFilter* f = m_collisionFilters[i];
        if (!f->isCollisionEnabled(a, b)) {
            return false;
        }
    }
    return true;
}

bool hkpCollisionFilterList::isCollisionEnabled(const hkpCollisionInput& input, const hkpCdBody& a,
                                                const hkpCdBody& b, const hkpShapeContainer& containerA,
                                                const hkpShapeContainer& containerB, hkpShapeKey keyA,
                                                hkpShapeKey keyB) const
{
    for (int i = m_collisionFilters.getSize() - 1; i >= 0; --i) {
        const hkpShapeCollectionFilter* f = m_collisionFilters[i];
        if (!f->isCollisionEnabled(input, a, b, containerA, containerB, keyA, keyB)) {
            return false;
        }
    }
    return true;
}

bool hkpCollisionFilterList::isCollisionEnabled(const hkpCollisionInput& input, const hkpCdBody& a,
                                                const hkpCdBody& b, const hkpShapeContainer& containerB,
                                                hkpShapeKey keyB) const
{
    for (int i = m_collisionFilters.getSize() - 1; i >= 0; --i) {
        const hkpShapeCollectionFilter* f = m_collisionFilters[i];
        if (!f->isCollisionEnabled(input, a, b, containerB, keyB)) {
            return false;
        }
    }
    return true;
}

bool hkpCollisionFilterList::isCollisionEnabled(const hkpShapeRayCastInput& input, const hkpShape& shape,
                                                const hkpShapeContainer& container, hkpShapeKey key) const
{
    for (int i = m_collisionFilters.getSize() - 1; i >= 0; --i) {
        const hkpRayShapeCollectionFilter* f = m_collisionFilters[i];
        if (!f->isCollisionEnabled(input, shape, container, key)) {
            return false;
        }
    }
    return true;
}

bool hkpCollisionFilterList::isCollisionEnabled(const hkpWorldRayCastInput& input,
                                                const hkpCollidable& collidable) const
{
    for (int i = m_collisionFilters.getSize() - 1; i >= 0; --i) {
        const hkpRayCollidableFilter* f = m_collisionFilters[i];
        if (!f->isCollisionEnabled(input, collidable)) {
            return false;
        }
    }
    return true;
}
