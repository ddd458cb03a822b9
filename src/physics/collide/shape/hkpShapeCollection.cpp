/*
 * Answers each query by walking the child keys from first to last and merging what the children
 * return. Children may be built in a stack buffer that is reused for the next key, so a child
 * pointer is good for one loop step only. The plain ray cast keeps a single closest hit in the
 * shared output, while the collector version passes each child its own body and leaves the choice
 * to the collector.
 */
#include "physics/collide/shape/hkpShapeCollection.h"

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/collide/filter/hkpCollisionFilter.h"

float hkpShapeCollection::getMaximumProjection(const hkVector4& direction) const
{
    hkMonitorStream::timerBegin("TthkpShapeCollection::getMaximumProjection");
    float best = -hkAabbMaxStart();
    alignas(16) char buffer[CHILD_BUFFER_SIZE];
    for (hkpShapeKey k = getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = getNextKey(k)) {
        const float p = getChildShape(k, buffer)->getMaximumProjection(direction);
        // Without children the start value is returned, so callers get a huge negative number
        // rather than 0.
        if (p > best) {
            best = p;
        }
    }
    hkMonitorStream::timerEnd("Et");
    return best;
}

void hkpShapeCollection::getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const
{
    hkMonitorStream::timerBegin("TthkpShapeCollection::getAabb");
    out.setEmpty();
    alignas(16) char buffer[CHILD_BUFFER_SIZE];
    for (hkpShapeKey k = getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = getNextKey(k)) {
        hkAabb child;
        getChildShape(k, buffer)->getAabb(localToWorld, tolerance, child);
        out.includeAabb(child);
    }
    hkMonitorStream::timerEnd("Et");
}

bool hkpShapeCollection::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    hkMonitorStream::timerBegin("TtrcShpCollect");
    // Children write their keys one level deeper, leaving this level's slot for the key of the
    // child that was hit. The index must be put back before that key is written, and on a miss
    // too.
    output.m_shapeKeyIndex++;
    hkpShapeKey bestKey = HK_INVALID_SHAPE_KEY;
    alignas(16) char buffer[CHILD_BUFFER_SIZE];
    for (hkpShapeKey k = getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = getNextKey(k)) {
        if (input.m_rayShapeCollectionFilter &&
            !input.m_rayShapeCollectionFilter->isCollisionEnabled(input, *this, *this, k)) {
            continue;
        }
        // The children share output, so each success is closer than the last and the latest key
        // wins: hits at 0.6 for key 3 and 0.4 for key 7 leave 7, and a later child at 0.5 returns
        // false.
        if (getChildShape(k, buffer)->castRay(input, output)) {
            bestKey = k;
        }
    }
    output.m_shapeKeyIndex--;
    if (bestKey != HK_INVALID_SHAPE_KEY) {
        output.setKeyAtCurrentLevel(bestKey);
    }
    hkMonitorStream::timerEnd("Et");
    return bestKey != HK_INVALID_SHAPE_KEY;
}

void hkpShapeCollection::castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                                              hkpRayHitCollector& collector) const
{
    hkMonitorStream::timerBegin("TtrcShpCollect");
    alignas(16) char buffer[CHILD_BUFFER_SIZE];
    for (hkpShapeKey k = getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = getNextKey(k)) {
        if (input.m_rayShapeCollectionFilter &&
            !input.m_rayShapeCollectionFilter->isCollisionEnabled(input, *this, *this, k)) {
            continue;
        }
        hkpCdBody child;
        child.m_shape = getChildShape(k, buffer);
        child.m_shapeKey = k;
        child.m_motion = cdBody.m_motion;
        // child lives on the stack and points at the caller's body, so a collector must copy what
        // it needs from this chain during addRayHit.
        child.m_parent = &cdBody;
        child.m_shape->castRayWithCollector(input, child, collector);
    }
    hkMonitorStream::timerEnd("Et");
}
