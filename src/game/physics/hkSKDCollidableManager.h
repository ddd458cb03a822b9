#pragma once
// The game's one collision filter. Every pair of collidables, every child shape of a shape
// collection and every ray carries a 32-bit filter word; the rule below decides from two such
// words (and the mission-selection flag) whether they interact.
//
// Filter word layout:
//   bits 0-5    layer (0-63); layers 0-7 are told apart, 8 and above are treated alike
//   bits 6-9    system field; on the static-world layer 6 it is the world's kind (0 ground, 1 barrier)
//   bits 10-18  not read by the rule
//   bits 19-23  surface index into the owner's surface table; not read by the rule
//   bits 24-31  eight flag bits read by the rule
#include <cstdint>

#include "physics/collide/filter/hkpCollisionFilter.h"

class hkSKDCollidableManager : public hkpCollisionFilter {
public:
    hkSKDCollidableManager() { m_type = HK_FILTER_CUSTOM; }
    ~hkSKDCollidableManager() override = default;

    // The rule on two filter words; symmetric in its arguments.
    static bool IsCollisionEnabled(uint32_t a, uint32_t b);

    // The mission-selection collision flag: set while the mission selection set is shown, which
    // lets flagged objects meet the static world that is otherwise closed to them. Starts false.
    static void SetMissionSelectionCollision(bool on);
    static bool GetMissionSelectionCollision();

    // Collidable against collidable: the words of the two root collidables.
    bool isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const override;
    // Two shape collections: the words each collection stores for its child's key.
    bool isCollisionEnabled(const hkpCollisionInput& input, const hkpCdBody& a, const hkpCdBody& b,
                            const hkpShapeContainer& containerA, const hkpShapeContainer& containerB,
                            hkpShapeKey keyA, hkpShapeKey keyB) const override;
    // Shape collection against a body: the collection's word for keyB against the body's word (its
    // own collection child's word when it is a keyed child, else its root collidable's).
    bool isCollisionEnabled(const hkpCollisionInput& input, const hkpCdBody& a, const hkpCdBody& b,
                            const hkpShapeContainer& containerB, hkpShapeKey keyB) const override;
    // Ray against a shape collection child.
    bool isCollisionEnabled(const hkpShapeRayCastInput& input, const hkpShape& shape,
                            const hkpShapeContainer& container, hkpShapeKey key) const override;
    // Ray against a collidable's root word.
    bool isCollisionEnabled(const hkpWorldRayCastInput& input, const hkpCollidable& collidable) const override;
};
