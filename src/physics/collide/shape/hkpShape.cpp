/*
 * Supplies the defaults that shapes and containers fall back on, and the reference handling of the
 * one-child container. The projection default needs only getAabb from the derived shape, and the
 * child count needs only the key walk.
 */
#include "physics/collide/shape/hkpShape.h"

#include <cstring>

float hkpShape::getMaximumProjection(const hkVector4& direction) const
{
    hkAabb box;
    getAabb(hkTransform::getIdentity(), 0.0f, box);
    hkVector4 half;
    hkVector4 centre;
    for (int i = 0; i < 4; ++i) {
        half.v[i] = (box.m_max.v[i] - box.m_min.v[i]) * 0.5f;
        centre.v[i] = (box.m_max.v[i] + box.m_min.v[i]) * 0.5f;
    }
    hkVector4 support = centre;
    // Picks the box corner furthest along direction: half extents (1,2,3) and direction (1,-1,1)
    // give centre + (1,-2,3). It bounds the shape's true projection, and is larger where the shape
    // does not fill its box.
    for (int i = 0; i < 3; ++i) {
        // the half extent takes the direction's sign bit, negative zero included
        const uint32_t bits = (hkMath::floatBits(half.v[i]) & 0x7FFFFFFFu) |
                              (hkMath::floatBits(direction.v[i]) & 0x80000000u);
        support.v[i] = centre.v[i] + hkMath::bitsFloat(bits);
    }
    return direction.dot3(support);
}

int hkpShape::calcSizeOnSpu(const hkpCollisionInput&, int) const
{
    return -1;
}

int hkpShapeContainer::getNumChildShapes() const
{
    int n = 0;
    // Walks every key, so the cost grows with the number of children; getNextKey must finally
    // return the invalid key.
    for (hkpShapeKey k = getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = getNextKey(k)) {
        ++n;
    }
    return n;
}

uint32_t hkpShapeContainer::getCollisionFilterInfo(hkpShapeKey) const
{
    return 0;
}

bool hkpShapeContainer::isChildEnabled(hkpShapeKey) const
{
    return true;
}

bool hkpShapeContainer::isWeldingEnabled() const
{
    return true;
}

hkpSingleShapeContainer::hkpSingleShapeContainer(const hkpShape* child) : m_childShape(child)
{
    if (child) {
        // The count changes even on a const shape, hence the cast. A null child is accepted and
        // the destructor skips it too.
        const_cast<hkpShape*>(child)->addReference();
    }
}

hkpSingleShapeContainer::~hkpSingleShapeContainer()
{
    if (m_childShape) {
        const_cast<hkpShape*>(m_childShape)->removeReference();
    }
}
