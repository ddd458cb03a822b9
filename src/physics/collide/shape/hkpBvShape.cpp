/*
 * Bounds come from the volume alone and ray hits from the child alone, so the volume has to
 * enclose the child for the box to cover it.
 */
#include "physics/collide/shape/hkpBvShape.h"

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"

hkpBvShape::hkpBvShape(const hkpShape* boundingVolumeShape, const hkpShape* child)
    : hkpShape(HK_SHAPE_BV), m_boundingVolumeShape(boundingVolumeShape), m_childShape(child)
{
    // The volume is held by a raw pointer and must not be null; the destructor gives back the
    // reference taken here.
    const_cast<hkpShape*>(boundingVolumeShape)->addReference();
}

hkpBvShape::~hkpBvShape()
{
    const_cast<hkpShape*>(m_boundingVolumeShape)->removeReference();
}

void hkpBvShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("BvShape", hkStatisticsCollector::MEMORY_SHARED, this);
    collector->addChildObject("Child", hkStatisticsCollector::MEMORY_SHARED, getChildShape());
    collector->endObject();
}

void hkpBvShape::castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                                      hkpRayHitCollector& collector) const
{
    hkMonitorStream::timerBegin("TtrcBvShape");
    // The child shares the parent's motion, so the ray needs no transforming. This body lives only
    // for the duration of the cast.
    hkpCdBody child(getChildShape(), cdBody.m_motion);
    child.m_shapeKey = 0;
    child.m_parent = &cdBody;
    getChildShape()->castRayWithCollector(input, child, collector);
    hkMonitorStream::timerEnd("Et");
}

void hkpBvShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    m_boundingVolumeShape->getAabb(t, tolerance, out);
}

bool hkpBvShape::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    hkMonitorStream::timerBegin("TtrcBvShape");
    // The child writes its key one level deeper. The level must be restored before key 0 is
    // written, or that would overwrite the child's key.
    output.m_shapeKeyIndex++;
    const bool hit = getChildShape()->castRay(input, output);
    output.m_shapeKeyIndex--;
    if (hit) {
        output.setKeyAtCurrentLevel(0);
    }
    hkMonitorStream::timerEnd("Et");
    return hit;
}
