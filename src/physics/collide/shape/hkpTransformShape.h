#pragma once
// Places one child shape of any kind under a rigid transform; every query maps its input into
// the child's frame and the answer back. The only child has key 0.
#include "physics/base/math/hkQuaternion.h"
#include "physics/collide/shape/hkpShape.h"

class hkpTransformShape : public hkpShape {
public:
    hkpTransformShape(const hkpShape* child, const hkTransform& transform);
    explicit hkpTransformShape(hkFinishLoadedObjectFlag f) : hkpShape(f), m_childShape(f) {}

    // Copies the transform and keeps the quaternion form of its rotation in step.
    void setTransform(const hkTransform& transform);
    const hkTransform& getTransform() const { return m_transform; }
    const hkpShape* getChildShape() const { return m_childShape.m_childShape; }

    void calcStatistics(hkStatisticsCollector* collector) const override;
    float getMaximumProjection(const hkVector4& direction) const override;
    void castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                              hkpRayHitCollector& collector) const override;
    const hkpShapeContainer* getContainer() const override { return &m_childShape; }
    int calcSizeOnSpu(const hkpCollisionInput&, int) const override { return -1; }
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;

    hkpSingleShapeContainer m_childShape;
    alignas(16) hkQuaternion m_rotation;
    alignas(16) hkTransform m_transform;
};
