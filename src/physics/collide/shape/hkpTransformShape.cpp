/*
 * Forwards each query to the child after changing frame: rays and directions go in through the
 * inverse of m_transform, a box goes out through a combined transform, and a hit normal is rotated
 * back. setTransform is the one place here that writes the transform and its quaternion together.
 */
#include "physics/collide/shape/hkpTransformShape.h"

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"

hkpTransformShape::hkpTransformShape(const hkpShape* child, const hkTransform& transform)
    : hkpShape(HK_SHAPE_TRANSFORM), m_childShape(child)
{
    setTransform(transform);
}

void hkpTransformShape::setTransform(const hkTransform& transform)
{
    m_transform = transform;
    m_rotation.set(transform.getRotation());
}

void hkpTransformShape::calcStatistics(hkStatisticsCollector* collector) const
{
    collector->beginObject("TransformShp", hkStatisticsCollector::MEMORY_SHARED, this);
    collector->addChildObject("ChildShape", hkStatisticsCollector::MEMORY_SHARED, getChildShape());
    collector->endObject();
}

// The child's extent p is turned back into a point and moved by the whole transform, so the
// translation counts too. With direction (1, 0, 0), p = 2 and a translation of (3, 0, 0) the
// result is 5. The direction must have unit length, or the result is scaled wrongly.
float hkpTransformShape::getMaximumProjection(const hkVector4& direction) const
{
    hkVector4 local;
    local.setRotatedInverseDir(m_transform.getRotation(), direction);
    const float p = getChildShape()->getMaximumProjection(local);
    hkVector4 lp, q;
    lp.setMul4(p, local);
    q.setTransformedPos(m_transform, lp);
    return direction.dot3(q);
}

void hkpTransformShape::castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                                             hkpRayHitCollector& collector) const
{
    hkMonitorStream::timerBegin("TtrcTransform");
    hkpShapeRayCastInput local = input;
    local.m_from.setTransformedInversePos(m_transform, input.m_from);
    local.m_to.setTransformedInversePos(m_transform, input.m_to);
    hkTransform motion;
    if (cdBody.m_motion) {
        motion.setMul(*static_cast<const hkTransform*>(cdBody.m_motion), m_transform);
    } else {
        motion = m_transform;
    }
    // The child body points at motion on this stack frame, so neither may be used after the call
    // returns.
    hkpCdBody child(getChildShape(), &motion);
    child.m_shapeKey = 0;
    child.m_parent = &cdBody;
    getChildShape()->castRayWithCollector(local, child, collector);
    hkMonitorStream::timerEnd("Et");
}

void hkpTransformShape::getAabb(const hkTransform& parent, float tolerance, hkAabb& out) const
{
    hkTransform combined;
    combined.setMul(parent, m_transform);
    getChildShape()->getAabb(combined, tolerance, out);
}

bool hkpTransformShape::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    hkMonitorStream::timerBegin("TtrcTransform");
    hkpShapeRayCastInput local = input;
    local.m_from.setTransformedInversePos(m_transform, input.m_from);
    local.m_to.setTransformedInversePos(m_transform, input.m_to);
    // The child stores its keys one level deeper. The index must be back at this level before key
    // 0 is written below, and it is restored on a miss too.
    output.m_shapeKeyIndex++;
    const bool hit = getChildShape()->castRay(local, output);
    output.m_shapeKeyIndex--;
    if (hit) {
        hkVector4 n;
        n.setRotatedDir(m_transform.getRotation(), output.m_normal);
        output.m_normal = n;
        output.setKeyAtCurrentLevel(0);
    }
    hkMonitorStream::timerEnd("Et");
    return hit;
}
