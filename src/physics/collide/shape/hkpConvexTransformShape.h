#pragma once
// Convex wrappers that place a convex child inside a body without copying it: the translate
// shape moves it by a vector, the transform shape by a rigid transform. Both stay convex, so
// every consumer of convex shapes can use the child through them; their only child has key 0.
#include "physics/collide/shape/hkpConvexShape.h"

class hkpConvexTransformShapeBase : public hkpConvexShape {
public:
    // The child gets one reference (none for objects without a recorded memory size).
    hkpConvexTransformShapeBase(hkpShapeType type, const hkpConvexShape* child);
    explicit hkpConvexTransformShapeBase(hkFinishLoadedObjectFlag f) : hkpConvexShape(f), m_childShape(f) {}

    const hkpShapeContainer* getContainer() const override { return &m_childShape; }
    const hkpConvexShape* getChildShape() const
    {
        return static_cast<const hkpConvexShape*>(m_childShape.m_childShape);
    }

    hkpSingleShapeContainer m_childShape;
    int32_t m_childShapeSize; // child's size when copied apart from this one; not serialised

protected:
    // Coprocessor size with the child: ownSize plus the child when it lies right after this
    // object in memory (objectBytes on), else ownSize with the child's size kept apart.
    int calcSizeWithChild(const hkpCollisionInput& input, int bufferSizeLeft, int ownSize, int objectBytes) const;
};

class hkpConvexTranslateShape : public hkpConvexTransformShapeBase {
public:
    hkpConvexTranslateShape(const hkpConvexShape* child, const hkVector4& translation);
    explicit hkpConvexTranslateShape(hkFinishLoadedObjectFlag f) : hkpConvexTransformShapeBase(f) {}

    const hkVector4& getTranslation() const { return m_translation; }

    void calcStatistics(hkStatisticsCollector* collector) const override;
    float getMaximumProjection(const hkVector4& direction) const override;
    void castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                              hkpRayHitCollector& collector) const override;
    int calcSizeOnSpu(const hkpCollisionInput& input, int bufferSizeLeft) const override;
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;
    int getNumCollisionSpheres() const override { return getChildShape()->getNumCollisionSpheres(); }
    const hkVector4* getCollisionSpheres(hkVector4* buffer) const override;
    void getFirstVertex(hkVector4& out) const override;
    void getSupportingVertex(const hkVector4& direction, hkVector4& out) const override;
    hkVector4* convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const override;
    void getCentre(hkVector4& out) const override;

    alignas(16) hkVector4 m_translation;
};

class hkpConvexTransformShape : public hkpConvexTransformShapeBase {
public:
    hkpConvexTransformShape(const hkpConvexShape* child, const hkTransform& transform);
    explicit hkpConvexTransformShape(hkFinishLoadedObjectFlag f) : hkpConvexTransformShapeBase(f) {}

    void getTransform(hkTransform& out) const { out = m_transform; }
    const hkTransform& getTransform() const { return m_transform; }

    void calcStatistics(hkStatisticsCollector* collector) const override;
    float getMaximumProjection(const hkVector4& direction) const override;
    void castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                              hkpRayHitCollector& collector) const override;
    int calcSizeOnSpu(const hkpCollisionInput& input, int bufferSizeLeft) const override;
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;
    int getNumCollisionSpheres() const override { return getChildShape()->getNumCollisionSpheres(); }
    const hkVector4* getCollisionSpheres(hkVector4* buffer) const override;
    void getFirstVertex(hkVector4& out) const override;
    void getSupportingVertex(const hkVector4& direction, hkVector4& out) const override;
    hkVector4* convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const override;
    void getCentre(hkVector4& out) const override;

    alignas(16) hkTransform m_transform;
};
