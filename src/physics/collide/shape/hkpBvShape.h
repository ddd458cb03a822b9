#pragma once
// A bounding volume paired with a detailed child: the volume gives the box (and early
// collision), ray casts go straight to the child, whose key is 0.
#include "physics/collide/shape/hkpShape.h"

class hkpBvShape : public hkpShape {
public:
    hkpBvShape(const hkpShape* boundingVolumeShape, const hkpShape* child);
    explicit hkpBvShape(hkFinishLoadedObjectFlag f) : hkpShape(f), m_childShape(f) {}
    ~hkpBvShape() override;

    const hkpShape* getBoundingVolumeShape() const { return m_boundingVolumeShape; }
    const hkpShape* getChildShape() const { return m_childShape.m_childShape; }

    void calcStatistics(hkStatisticsCollector* collector) const override;
    void castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                              hkpRayHitCollector& collector) const override;
    const hkpShapeContainer* getContainer() const override { return &m_childShape; }
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;

    const hkpShape* m_boundingVolumeShape;
    hkpSingleShapeContainer m_childShape;
};
