#pragma once
// Several filters combined: a pair, child pair or ray target is allowed only when every member
// allows it. Members are asked from the last to the first, stopping at the first refusal.
#include "physics/base/container/hkArray.h"
#include "physics/collide/filter/hkpCollisionFilter.h"

class hkpCollisionFilterList : public hkpCollisionFilter {
public:
    hkpCollisionFilterList() = default;
    // Type HK_FILTER_LIST; one reference added to each member.
    explicit hkpCollisionFilterList(const hkArray<hkpCollisionFilter*>& filters);
    // Finishing constructor: tables and type; the stored members stay.
    explicit hkpCollisionFilterList(hkFinishLoadedObjectFlag f) : hkpCollisionFilter(f), m_collisionFilters(f)
    {
        m_type = HK_FILTER_LIST;
    }
    ~hkpCollisionFilterList() override;

    void addFilter(hkpCollisionFilter* filter);
    // Moves the last member into the removed one's place and releases one reference.
    void removeFilter(hkpCollisionFilter* filter);
    const hkArray<hkpCollisionFilter*>& getFilters() const { return m_collisionFilters; }

    bool isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const override;
    bool isCollisionEnabled(const hkpCollisionInput& input, const hkpCdBody& a, const hkpCdBody& b,
                            const hkpShapeContainer& containerA, const hkpShapeContainer& containerB,
                            hkpShapeKey keyA, hkpShapeKey keyB) const override;
    bool isCollisionEnabled(const hkpCollisionInput& input, const hkpCdBody& a, const hkpCdBody& b,
                            const hkpShapeContainer& containerB, hkpShapeKey keyB) const override;
    bool isCollisionEnabled(const hkpShapeRayCastInput& input, const hkpShape& shape,
                            const hkpShapeContainer& container, hkpShapeKey key) const override;
    bool isCollisionEnabled(const hkpWorldRayCastInput& input, const hkpCollidable& collidable) const override;

    hkArray<hkpCollisionFilter*> m_collisionFilters;
};
