#pragma once
// Four ready-made collision filters a world can be given in place of its default one: a list of
// entity pairs that never collide, a table of 32 collision groups, a list of entities that collide
// with nothing, and a filter that keeps constrained bodies apart in front of another filter.
// Deciding only reads a filter; changing one is for the world's owner while the world is not
// stepping.
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/dynamics/entity/hkpEntityListener.h"
#include "physics/dynamics/world/hkpWorldListeners.h"

class hkpEntity;
class hkpConstraintInstance;

// A filter that allows every shape-collection and ray query; the subclasses decide pairs.
class hkpPairDecidingFilter : public hkpCollisionFilter {
public:
    hkpPairDecidingFilter() = default;
    explicit hkpPairDecidingFilter(hkFinishLoadedObjectFlag f) : hkpCollisionFilter(f) {}
    bool isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const override = 0;
    bool isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                            const hkpShapeContainer&, hkpShapeKey, hkpShapeKey) const override
    {
        return true;
    }
    bool isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                            hkpShapeKey) const override
    {
        return true;
    }
    bool isCollisionEnabled(const hkpShapeRayCastInput&, const hkpShape&, const hkpShapeContainer&,
                            hkpShapeKey) const override
    {
        return true;
    }
    bool isCollisionEnabled(const hkpWorldRayCastInput&, const hkpCollidable&) const override { return true; }
};

struct hkpPairwiseCollisionFilterCollisionPair {
    hkpEntity* m_a; // the higher address
    hkpEntity* m_b; // the lower address
};

class hkpPairwiseCollisionFilter : public hkpPairDecidingFilter, public hkpEntityListener {
public:
    hkpPairwiseCollisionFilter() = default;
    // Loading: the tables, type unknown and an empty pair list (the loaded entities are not
    // registered with the filter, so their pairs are not kept).
    explicit hkpPairwiseCollisionFilter(hkFinishLoadedObjectFlag f);
    ~hkpPairwiseCollisionFilter() override;

    void disablePair(hkpEntity* a, hkpEntity* b);
    void enablePair(hkpEntity* a, hkpEntity* b);
    int countDisabledPairs() const { return m_disabledPairs.getSize(); }

    using hkpPairDecidingFilter::isCollisionEnabled;
    bool isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const override;

    void onEntityRemoved(hkpEntity* entity) override;
    // A deleted entity takes its pairs with it, so no pair names freed memory.
    void onEntityDeleted(hkpEntity* entity) override;

    hkArray<hkpPairwiseCollisionFilterCollisionPair> m_disabledPairs;

private:
    bool namesEntity(const hkpEntity* e) const;
    void dropPairsOf(const hkpEntity* e);
};

class hkpGroupCollisionFilter : public hkpCollisionFilter {
public:
    hkpGroupCollisionFilter();
    // Loading: the tables and type unknown; the group table and flag stay as loaded.
    explicit hkpGroupCollisionFilter(hkFinishLoadedObjectFlag f) : hkpCollisionFilter(f) { m_type = HK_FILTER_UNKNOWN; }

    void enableGroupCollisions(uint32_t groupsA, uint32_t groupsB);
    void disableGroupCollisions(uint32_t groupsA, uint32_t groupsB);
    // Two filter infos read as sets of groups.
    bool isCollisionEnabled(uint32_t infoA, uint32_t infoB) const;

    bool isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const override;
    bool isCollisionEnabled(const hkpCollisionInput& input, const hkpCdBody& a, const hkpCdBody& b,
                            const hkpShapeContainer& containerA, const hkpShapeContainer& containerB, hkpShapeKey keyA,
                            hkpShapeKey keyB) const override;
    bool isCollisionEnabled(const hkpCollisionInput& input, const hkpCdBody& a, const hkpCdBody& b,
                            const hkpShapeContainer& containerB, hkpShapeKey keyB) const override;
    bool isCollisionEnabled(const hkpShapeRayCastInput& input, const hkpShape& shape,
                            const hkpShapeContainer& container, hkpShapeKey key) const override;
    bool isCollisionEnabled(const hkpWorldRayCastInput& input, const hkpCollidable& collidable) const override;

    bool m_noGroupCollisionEnabled;
    uint32_t m_collisionGroups[32];
};

class hkpDisableEntityCollisionFilter : public hkpPairDecidingFilter, public hkpEntityListener {
public:
    hkpDisableEntityCollisionFilter() = default;
    explicit hkpDisableEntityCollisionFilter(hkFinishLoadedObjectFlag f);
    ~hkpDisableEntityCollisionFilter() override;

    // False for null or an entity already listed.
    bool disableEntity(hkpEntity* entity);
    // True when the entity was listed; the filter stays registered with it.
    bool enableEntity(hkpEntity* entity);

    using hkpPairDecidingFilter::isCollisionEnabled;
    bool isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const override;

    void onEntityRemoved(hkpEntity* entity) override;
    void onEntityDeleted(hkpEntity* entity) override;

    hkArray<hkpEntity*> m_disabledEntities;
};

class hkpConstrainedSystemFilter : public hkpCollisionFilter, public hkpConstraintListener {
public:
    // Holds one reference to otherFilter (which may be null).
    explicit hkpConstrainedSystemFilter(const hkpCollisionFilter* otherFilter = nullptr);
    // Loading: the tables and type unknown; the loaded filter pointer is kept without a reference.
    explicit hkpConstrainedSystemFilter(hkFinishLoadedObjectFlag f);
    ~hkpConstrainedSystemFilter() override;

    bool isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const override;
    bool isCollisionEnabled(const hkpCollisionInput& input, const hkpCdBody& a, const hkpCdBody& b,
                            const hkpShapeContainer& containerA, const hkpShapeContainer& containerB, hkpShapeKey keyA,
                            hkpShapeKey keyB) const override;
    bool isCollisionEnabled(const hkpCollisionInput& input, const hkpCdBody& a, const hkpCdBody& b,
                            const hkpShapeContainer& containerB, hkpShapeKey keyB) const override;
    bool isCollisionEnabled(const hkpShapeRayCastInput& input, const hkpShape& shape,
                            const hkpShapeContainer& container, hkpShapeKey key) const override;
    bool isCollisionEnabled(const hkpWorldRayCastInput& input, const hkpCollidable& collidable) const override;

    // A constraint that is not a contact removes the agent between its bodies at once.
    void constraintAddedCallback(hkpConstraintInstance* constraint) override;

    // Counted for a filter made here; a loaded one is loaded data, which no release frees.
    const hkpCollisionFilter* m_otherFilter;
};
