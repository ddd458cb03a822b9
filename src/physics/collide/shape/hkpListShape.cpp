/*
 * Keeps child shapes in an array whose index is the key, and answers box, ray and size questions
 * by asking the children in turn. The constructor fills the array through setShapes, which takes
 * and gives back references and then has recalcAabbExtents refresh the cached box; the destructor
 * releases what is left. Slots can be null, so the loops here test the pointer before using a
 * child. The enable bits affect castRay but not the boxes.
 */
#include "physics/collide/shape/hkpListShape.h"

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/collide/filter/hkpCollisionFilter.h"

hkpListShape::hkpListShape(const hkpShape* const* shapes, int count) : hkpShapeCollection(HK_SHAPE_LIST)
{
    m_aabbHalfExtents.setZero4();
    m_aabbCenter.setZero4();
    if (m_childInfo.reserve(4) != HK_SUCCESS) {
        hkArrayUtil::outOfMemory();
    }
    setShapes(shapes, count, nullptr);
    // setShapes does not touch these bits, so they belong to the slot and not to the shape: a
    // shape put into a disabled slot later stays disabled until enableChild is called.
    for (uint32_t& w : m_enabledChildren) {
        w = 0xFFFFFFFFu;
    }
}

hkpListShape::~hkpListShape()
{
    // The child infos hold bare pointers, so destroying the array alone would not release the
    // shapes.
    for (int i = 0; i < m_childInfo.getSize(); ++i) {
        if (m_childInfo[i].m_shape) {
            const_cast<hkpShape*>(m_childInfo[i].m_shape)->removeReference();
        }
    }
}

void hkpListShape::setShapes(const hkpShape* const* shapes, int count, const uint32_t* filterInfos)
{
    if (count < 0) {
        count = 0;
    }
    if (count > m_childInfo.getSize()) {
        m_childInfo.setSize(count);
    } else {
        // shrinking: children past the new end give back their references
        for (int i = count; i < m_childInfo.getSize(); ++i) {
            if (m_childInfo[i].m_shape) {
                const_cast<hkpShape*>(m_childInfo[i].m_shape)->removeReference();
            }
        }
        m_childInfo.setSize(count);
    }
    for (int i = 0; i < count; ++i) {
        if (!shapes || !shapes[i]) {
            continue;
        }
        // The new reference is taken before the old one is dropped. If the slot already holds this
        // same shape and owns its last reference, the other order would destroy the shape just
        // before it is stored again.
        const_cast<hkpShape*>(shapes[i])->addReference();
        if (m_childInfo[i].m_shape) {
            const_cast<hkpShape*>(m_childInfo[i].m_shape)->removeReference();
        }
        hkpListShapeChildInfo& c = m_childInfo[i];
        c.m_shape = shapes[i];
        c.m_collisionFilterInfo = filterInfos ? filterInfos[i] : 0;
        c.m_numChildShapes = count;
        c.m_shapeSize = 0;
    }
    recalcAabbExtents();
}

// Disabled children are measured too, so switching a child on or off does not make the cached box
// stale.
void hkpListShape::recalcAabbExtents()
{
    hkAabb box;
    bool any = false;
    for (int i = 0; i < m_childInfo.getSize(); ++i) {
        const hkpShape* s = m_childInfo[i].m_shape;
        if (!s) {
            continue;
        }
        hkAabb child;
        s->getAabb(hkTransform::getIdentity(), 0.0f, child);
        if (!any) {
            box = child;
            any = true;
        } else {
            box.includeAabb(child);
        }
    }
    if (!any) {
        // nothing to measure: the box stays "not computed"
        m_aabbHalfExtents.setZero4();
        m_aabbCenter.setZero4();
        return;
    }
    // Bounds of -1 and 3 on an axis give a half extent of 2 and a centre of 1.
    for (int i = 0; i < 4; ++i) {
        m_aabbHalfExtents.v[i] = (box.m_max.v[i] - box.m_min.v[i]) * 0.5f;
        m_aabbCenter.v[i] = (box.m_max.v[i] + box.m_min.v[i]) * 0.5f;
    }
}

void hkpListShape::enableChild(int index)
{
    if (index >= 0 && index < MAX_DISABLED_CHILDREN) {
        // The upper bits of the index choose the word and the low five bits the position in it:
        // child 37 is bit 5 of word 1.
        m_enabledChildren[index >> 5] |= 1u << (index & 31);
    }
}

void hkpListShape::disableChild(int index)
{
    if (index >= 0 && index < MAX_DISABLED_CHILDREN) {
        m_enabledChildren[index >> 5] &= ~(1u << (index & 31));
    }
}

// Steps by plain index. Null and disabled children are not skipped, so code that walks the keys
// has to check for both.
hkpShapeKey hkpListShape::getNextKey(hkpShapeKey key) const
{
    const int next = int(key) + 1;
    return next < m_childInfo.getSize() ? hkpShapeKey(next) : HK_INVALID_SHAPE_KEY;
}

uint32_t hkpListShape::getCollisionFilterInfo(hkpShapeKey key) const
{
    return m_childInfo[int(key)].m_collisionFilterInfo;
}

const hkpShape* hkpListShape::getChildShape(hkpShapeKey key, void*) const
{
    return m_childInfo[int(key)].m_shape;
}

bool hkpListShape::isChildEnabled(hkpShapeKey key) const
{
    // This test has to come first: key 256 would otherwise read word 8 of an array whose last word
    // is 7.
    if (key >= hkpShapeKey(MAX_DISABLED_CHILDREN)) {
        return true;
    }
    return (m_enabledChildren[key >> 5] >> (key & 31)) & 1u;
}

void hkpListShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("ListShape", hkStatisticsCollector::MEMORY_SHARED, this);
    // Memory the array does not own is left out of the count.
    if ((m_childInfo.getCapacityAndFlags() & hkArrayUtil::DONT_DEALLOCATE_FLAG) == 0) {
        collector->addChunk("ChildPtrs", hkStatisticsCollector::MEMORY_SHARED, m_childInfo.begin(),
                            int(sizeof(hkpListShapeChildInfo)) * m_childInfo.getSize(),
                            int(sizeof(hkpListShapeChildInfo)) * m_childInfo.getCapacity());
    }
    for (int i = 0; i < m_childInfo.getSize(); ++i) {
        if (m_childInfo[i].m_shape) {
            collector->addChildObject("Child", hkStatisticsCollector::MEMORY_SHARED, m_childInfo[i].m_shape);
        }
    }
    collector->endObject();
}

int hkpListShape::calcSizeOnSpu(const hkpCollisionInput& input, int) const
{
    const int n = m_childInfo.getSize();
    // With the flag set, 253 children are already refused; without it, up to 4094 pass.
    if (input.m_flags[0] && n > 252) {
        return -1;
    }
    if (n >= 4095) {
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        // The results are stored in the child infos although the method is const, and a refusal
        // partway leaves the earlier children updated.
        hkpListShapeChildInfo& c = const_cast<hkpListShapeChildInfo&>(m_childInfo[i]);
        if (!c.m_shape) {
            return -1;
        }
        c.m_shapeSize = c.m_shape->calcSizeOnSpu(input, 256);
        c.m_numChildShapes = n;
        if (c.m_shapeSize == -1) {
            return -1;
        }
    }
    return 112;
}

void hkpListShape::getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const
{
    // This only refreshes the cached box. The box returned is built from the children below, each
    // measured under localToWorld.
    if (m_aabbHalfExtents.v[0] <= 0.0f && m_aabbHalfExtents.v[1] <= 0.0f && m_aabbHalfExtents.v[2] <= 0.0f &&
        m_aabbHalfExtents.v[3] <= 0.0f) {
        const_cast<hkpListShape*>(this)->recalcAabbExtents();
    }
    // The box starts inverted so that the first child replaces it on every axis. With no children
    // it is returned that way, min above max.
    const float start = hkMath::bitsFloat(0x7effffeeu);
    out.m_min.setAll(start);
    out.m_max.setAll(-start);
    for (int i = 0; i < m_childInfo.getSize(); ++i) {
        const hkpShape* s = m_childInfo[i].m_shape;
        if (!s) {
            continue;
        }
        hkAabb child;
        s->getAabb(localToWorld, tolerance, child);
        out.includeAabb(child);
    }
}

bool hkpListShape::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    hkMonitorStream::timerBegin("TtrcList");
    // A child that is itself a collection writes its key at the current level, so the level moves
    // one deeper for the children and must be restored before this list writes its own key.
    output.m_shapeKeyIndex++;
    hkpShapeKey bestKey = HK_INVALID_SHAPE_KEY;
    for (int k = 0; k < m_childInfo.getSize(); ++k) {
        if (!isChildEnabled(hkpShapeKey(k))) {
            continue;
        }
        if (input.m_rayShapeCollectionFilter &&
            !input.m_rayShapeCollectionFilter->isCollisionEnabled(input, *this, *this, hkpShapeKey(k))) {
            continue;
        }
        const hkpShape* s = m_childInfo[k].m_shape;
        // All children share one output, and the key kept is that of the last child to return
        // true. That is the nearest hit as long as a child returns true only for a hit closer than
        // the one already in output.
        if (s && s->castRay(input, output)) {
            bestKey = hkpShapeKey(k);
        }
    }
    output.m_shapeKeyIndex--;
    if (bestKey != HK_INVALID_SHAPE_KEY) {
        output.setKeyAtCurrentLevel(bestKey);
    }
    hkMonitorStream::timerEnd("Et");
    return bestKey != HK_INVALID_SHAPE_KEY;
}
