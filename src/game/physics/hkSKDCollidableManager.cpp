/*
 * Decides whether two things may interact by comparing the layers, and for some layer pairs the
 * flag bits, of their 32-bit filter words. The virtual overloads differ only in where they fetch
 * the two words: a root collidable, a shape container's child key or a ray's input. They all end
 * in the static rule, which also reads one file-wide flag that opens some pairs otherwise refused.
 */
#include "game/physics/hkSKDCollidableManager.h"

namespace {

bool gMissionSelectionCollision = false;

inline uint32_t Layer(uint32_t word)
{
    return word & 63u;
}

inline uint32_t SystemField(uint32_t word)
{
    return (word >> 6) & 15u;
}

inline bool Bit(uint32_t word, int n)
{
    return ((word >> n) & 1u) != 0;
}

// The word of the root collidable at the top of a body chain.
uint32_t RootWord(const hkpCdBody& body)
{
    const hkpCdBody* b = &body;
    while (b->m_parent) {
        b = b->m_parent;
    }
    // The cast holds only for the top of the chain: a body with a parent is a child shape's body
    // and has no broad-phase handle.
    return static_cast<const hkpCollidable*>(b)->m_broadPhaseHandle.m_collisionFilterInfo;
}

} // namespace

void hkSKDCollidableManager::SetMissionSelectionCollision(bool on)
{
    gMissionSelectionCollision = on;
}

bool hkSKDCollidableManager::GetMissionSelectionCollision()
{
    return gMissionSelectionCollision;
}

bool hkSKDCollidableManager::IsCollisionEnabled(uint32_t a, uint32_t b)
{
    // L is the word with the lower layer (A on equal layers), H the other.
    const uint32_t L = Layer(b) < Layer(a) ? b : a;
    // With a on layer 6 and b on layer 2, L is b and H is a, whichever way round the caller passed
    // them. On equal layers the choice has no effect, as no equal-layer result reads a flag bit.
    const uint32_t H = Layer(b) < Layer(a) ? a : b;
    const uint32_t lo = Layer(L);
    const uint32_t hi = Layer(H);
    const uint32_t hs = SystemField(H);
    const bool m = gMissionSelectionCollision;

    switch (lo) {
    case 0:
        return true;
    case 1:
        if (hi == 3 || hi == 5) {
            return !Bit(L, 31);
        }
        if (hi == 6) {
            return hs != 0 ? !Bit(L, 30) : !Bit(L, 29);
        }
        // Layers 8 and above also end here: as the higher partner they are accepted by layers 0, 1
        // and 4 and refused by 2, 3 and 5.
        return true;
    case 2:
        switch (hi) {
        case 2:
            return false;
        case 3:
            return Bit(L, 24);
        case 4:
            return true;
        case 5:
            return Bit(L, 24) || (Bit(L, 29) && Bit(H, 24));
        case 6:
            // L = 0x0A000002 (bits 25 and 27) against H = 0x01000046 (layer 6, field 1, bit 24) is
            // refused while the mission flag is off and accepted while it is on. A field of 2 or
            // more fails both this test and the one below.
            if (Bit(L, 25) && hs == 1) {
                return !Bit(L, 27) || !(!m && Bit(H, 24));
            }
            return Bit(L, 26) && hs == 0;
        case 7:
            return Bit(L, 28);
        default:
            return false;
        }
    case 3:
        if (hi == 6) {
            // Bit 24 of L is tested first, so when it is set bit 25 of L no longer matters. Each
            // bit is answered by the same bit of H.
            if (Bit(L, 24)) {
                return !(!m && Bit(H, 24));
            }
            if (!Bit(L, 25)) {
                return true;
            }
            return !(!m && Bit(H, 25));
        }
        return hi <= 7;
    case 4:
        return true;
    case 5:
        return hi <= 7;
    default:
        // 6 and 7 meet nothing of their own layer or above; 8 and above meet nothing at all.
        return false;
    }
}

bool hkSKDCollidableManager::isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const
{
    return IsCollisionEnabled(RootWord(a), RootWord(b));
}

bool hkSKDCollidableManager::isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&,
                                                const hkpShapeContainer& containerA,
                                                const hkpShapeContainer& containerB, hkpShapeKey keyA,
                                                hkpShapeKey keyB) const
{
    return IsCollisionEnabled(containerA.getCollisionFilterInfo(keyA), containerB.getCollisionFilterInfo(keyB));
}

bool hkSKDCollidableManager::isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody& a, const hkpCdBody&,
                                                const hkpShapeContainer& containerB, hkpShapeKey keyB) const
{
    uint32_t wordA = 0;
    const hkpShapeContainer* parentContainer =
        (a.m_parent && a.m_parent->m_shape) ? a.m_parent->m_shape->getContainer() : nullptr;
    // A keyed body whose parent has no shape or no container falls back to the root word.
    if (a.m_shapeKey != HK_INVALID_SHAPE_KEY && parentContainer) {
        wordA = parentContainer->getCollisionFilterInfo(a.m_shapeKey);
    } else {
        wordA = RootWord(a);
    }
    return IsCollisionEnabled(containerB.getCollisionFilterInfo(keyB), wordA);
}

bool hkSKDCollidableManager::isCollisionEnabled(const hkpShapeRayCastInput& input, const hkpShape&,
                                                const hkpShapeContainer& container, hkpShapeKey key) const
{
    return IsCollisionEnabled(input.m_filterInfo, container.getCollisionFilterInfo(key));
}

bool hkSKDCollidableManager::isCollisionEnabled(const hkpWorldRayCastInput& input,
                                                const hkpCollidable& collidable) const
{
    return IsCollisionEnabled(input.m_filterInfo, RootWord(collidable));
}
