/*
 * Decides collisions from two 32-bit filter words. Bits 0-4 hold a layer, bits 5-9 and 10-14 two
 * numbers compared within a system group, and bits 16-31 the group itself. The overloads for
 * collidables, child shapes and rays mostly just find the two words and hand them to the two-word
 * test. The layer table has one row of 32 bits per layer, and its setters write both directions,
 * because the test reads one row only.
 */
#include "physics/collide/filter/hkpGroupFilter.h"

#include "physics/base/system/hkError.h"
#include "physics/collide/agent/hkpCollisionDispatcher.h"
#include "physics/collide/shape/hkpCdBody.h"

hkpGroupFilter::hkpGroupFilter() : m_nextFreeSystemGroup(0)
{
    m_type = HK_FILTER_GROUP;
    // All bits set: at first each layer collides with all layers, itself included.
    for (uint32_t& e : m_collisionLookupTable) {
        e = 0xFFFFFFFFu;
    }
}

namespace {
// Layers are 0..31; anything else would name another layer's bits.
bool validLayers(int layerA, int layerB)
{
    // The unsigned casts turn a negative layer into a huge number, so one comparison rejects both
    // ends. Without the check, the shift and the table index could go out of range.
    if (unsigned(layerA) < 32u && unsigned(layerB) < 32u) {
        return true;
    }
    hkError::report(hkError::MESSAGE_ERROR, 0x4f1e0050, "Collision layers must lie between 0 and 31", __FILE__,
                    __LINE__);
    return false;
}
} // namespace

void hkpGroupFilter::enableCollisionsBetween(int layerA, int layerB)
{
    if (!validLayers(layerA, layerB)) {
        return;
    }
    // Layers 1 and 3, for example, set bit 3 in row 1 and bit 1 in row 3.
    m_collisionLookupTable[layerA] |= 1u << layerB;
    m_collisionLookupTable[layerB] |= 1u << layerA;
}

void hkpGroupFilter::disableCollisionsBetween(int layerA, int layerB)
{
    if (!validLayers(layerA, layerB)) {
        return;
    }
    m_collisionLookupTable[layerA] &= ~(1u << layerB);
    m_collisionLookupTable[layerB] &= ~(1u << layerA);
}

void hkpGroupFilter::enableCollisionsUsingBitfield(uint32_t a, uint32_t b)
{
    // Pairs are formed across the two masks, not within one. With a = 0x3 and b = 0x4, rows 0 and
    // 1 gain bit 2, and row 2 gains bits 0 and 1.
    for (int i = 0; i < 32; ++i) {
        if (a & (1u << i)) {
            m_collisionLookupTable[i] |= b;
        }
        if (b & (1u << i)) {
            m_collisionLookupTable[i] |= a;
        }
    }
}

void hkpGroupFilter::disableCollisionsUsingBitfield(uint32_t a, uint32_t b)
{
    for (int i = 0; i < 32; ++i) {
        if (a & (1u << i)) {
            m_collisionLookupTable[i] &= ~b;
        }
        if (b & (1u << i)) {
            m_collisionLookupTable[i] &= ~a;
        }
    }
}

bool hkpGroupFilter::isCollisionEnabled(uint32_t a, uint32_t b) const
{
    // Two words of the same nonzero group bypass the layer table. They are refused when bits 10-14
    // of one equal bits 5-9 of the other: 0x00010020 and 0x00010400 share group 1 and both numbers
    // are 1, so they do not collide. Zeros match as well, so two words of 0x00010000 refuse each
    // other. Group 0 counts as no group and goes to the table.
    if ((a >> 16) == (b >> 16) && (a >> 16) != 0) {
        if (((b >> 10) & 31) == ((a >> 5) & 31)) {
            return false;
        }
        if (((a >> 10) & 31) == ((b >> 5) & 31)) {
            return false;
        }
        return true;
    }
    return (m_collisionLookupTable[a & 31] >> (b & 31)) & 1u;
}

bool hkpGroupFilter::isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const
{
    return isCollisionEnabled(a.m_broadPhaseHandle.m_collisionFilterInfo, b.m_broadPhaseHandle.m_collisionFilterInfo);
}

bool hkpGroupFilter::isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&,
                                        const hkpShapeContainer& containerA, const hkpShapeContainer& containerB,
                                        hkpShapeKey keyA, hkpShapeKey keyB) const
{
    // Both words come from the containers, by child key; the bodies' own words play no part.
    return isCollisionEnabled(containerA.getCollisionFilterInfo(keyA), containerB.getCollisionFilterInfo(keyB));
}

bool hkpGroupFilter::isCollisionEnabled(const hkpCollisionInput& input, const hkpCdBody& a, const hkpCdBody&,
                                        const hkpShapeContainer& containerB, hkpShapeKey keyB) const
{
    const uint32_t infoB = containerB.getCollisionFilterInfo(keyB);
    // Climbs to the topmost body. The cast relies on that body being a hkpCollidable, since only
    // there is the filter word read.
    auto rootInfo = [](const hkpCdBody* body) {
        while (body->m_parent) {
            body = body->m_parent;
        }
        return static_cast<const hkpCollidable*>(body)->m_broadPhaseHandle.m_collisionFilterInfo;
    };
    if (!a.m_parent) {
        return isCollisionEnabled(rootInfo(&a), infoB);
    }
    const hkpCollisionDispatcher* dispatcher = input.m_dispatcher;
    auto countsAs = [dispatcher](const hkpShape* shape, int target) {
        const int type = shape->getType();
        // A dispatcher can let one shape type count as another; without one, only the exact type
        // matches.
        return dispatcher ? dispatcher->countsAs(type, target) : type == target;
    };
    const hkpCdBody* child = &a;
    const hkpCdBody* parent = a.m_parent;
    // Walks outwards from a, and the nearest ancestor of a recognised kind decides. The child
    // pointer trails one step behind because the shape key is stored in the child but has meaning
    // in the parent's container.
    while (parent) {
        const hkpShape* shape = parent->m_shape;
        if (countsAs(shape, HK_SHAPE_COLLECTION)) {
            const hkpShapeContainer* c = shape->getContainer();
            // Without a container the word is 0, meaning layer 0 and no group, so the table
            // decides.
            return isCollisionEnabled(c ? c->getCollisionFilterInfo(child->m_shapeKey) : 0u, infoB);
        }
        if (countsAs(shape, HK_SHAPE_BV_TREE)) {
            const hkpShapeContainer* c = shape->getContainer();
            return isCollisionEnabled(c ? c->getCollisionFilterInfo(child->m_shapeKey) : 0u, infoB);
        }
        if (countsAs(shape, HK_SHAPE_MULTI_SPHERE)) {
            // The spheres carry no words of their own here, so the root's word stands for them.
            return isCollisionEnabled(rootInfo(&a), infoB);
        }
        if (countsAs(shape, HK_SHAPE_CONVEX_LIST)) {
            return true;
        }
        child = parent;
        parent = parent->m_parent;
    }
    // The loop ran out of parents, so child is already the root and its own word is used.
    return isCollisionEnabled(rootInfo(child), infoB);
}

bool hkpGroupFilter::isCollisionEnabled(const hkpShapeRayCastInput& input, const hkpShape&,
                                        const hkpShapeContainer& container, hkpShapeKey key) const
{
    return isCollisionEnabled(input.m_filterInfo, container.getCollisionFilterInfo(key));
}

bool hkpGroupFilter::isCollisionEnabled(const hkpWorldRayCastInput& input, const hkpCollidable& collidable) const
{
    return isCollisionEnabled(input.m_filterInfo, collidable.m_broadPhaseHandle.m_collisionFilterInfo);
}

hkpConvexListFilter::ConvexListCollisionType hkpDefaultConvexListFilter::getConvexListCollisionType(
    const hkpCdBody&, const hkpCdBody& otherBody, const hkpCollisionInput& input) const
{
    const int type = otherBody.m_shape->getType();
    // Only the other body's shape matters: against a bounding volume tree the convex list is
    // handled as a list, otherwise as a normal convex shape.
    const bool bvTree = input.m_dispatcher ? input.m_dispatcher->countsAs(type, HK_SHAPE_BV_TREE)
                                           : type == HK_SHAPE_BV_TREE;
    return bvTree ? TREAT_CONVEX_LIST_AS_LIST : TREAT_CONVEX_LIST_AS_NORMAL;
}
