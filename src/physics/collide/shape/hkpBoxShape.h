#pragma once
// A box centred on the origin of its own space, inflated by the convex radius. Corner ids are
// 8·[x negative] + 4·[y negative] + 2·[z negative].
#include "physics/base/math/hkMathSse.h"
#include "physics/collide/shape/hkpConvexShape.h"

class hkpBoxShape : public hkpConvexShape {
public:
    // w of the stored half extents is the smallest of x, y, z.
    hkpBoxShape(const hkVector4& halfExtents, float radius);
    explicit hkpBoxShape(hkFinishLoadedObjectFlag f) : hkpConvexShape(f) {}

    void setHalfExtents(const hkVector4& halfExtents);
    const hkVector4& getHalfExtents() const { return m_halfExtents; }

    void calcStatistics(hkStatisticsCollector* collector) const override;
    int calcSizeOnSpu(const hkpCollisionInput&, int) const override { return 48; }
    void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
    // Slab clipping against the inflated box; a ray starting strictly inside misses; a hit at
    // exactly the incoming fraction is reported.
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override;
    int getNumCollisionSpheres() const override { return 8; }
    const hkVector4* getCollisionSpheres(hkVector4* buffer) const override;
    void getFirstVertex(hkVector4& out) const override { out = m_halfExtents; }
    void getSupportingVertex(const hkVector4& direction, hkVector4& out) const override
    {
        supportingVertex(direction, out);
    }
    // The same without the virtual call, for callers that know the shape is a box. It runs on
    // packed lanes and writes the vertex in one store (the convex solvers read it back whole):
    // the bit operations of the sign copy are those of the lane formula, to the bit.
    void supportingVertex(const hkVector4& direction, hkVector4& out) const
    {
        using namespace hkMathSse;
        const __m128 signBit = _mm_castsi128_ps(_mm_set1_epi32(int(0x80000000u)));
        const __m128 v =
            _mm_or_ps(_mm_andnot_ps(signBit, load(m_halfExtents)), _mm_and_ps(signBit, load(direction)));
        // lanes x, y, z below zero give the corner bits 8, 4, 2
        const int below = _mm_movemask_ps(_mm_cmplt_ps(v, _mm_setzero_ps()));
        const uint32_t id = ((below & 1) << 3) | ((below & 2) << 1) | ((below & 4) >> 1);
        store(out, select(xyzMask(), v, _mm_castsi128_ps(_mm_set_epi32(int(0x3f000000u | id), 0, 0, 0))));
    }
    hkVector4* convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const override;
    void getCentre(hkVector4& out) const override { out.setZero4(); }

    alignas(16) hkVector4 m_halfExtents;
};

// Box of a box with these half extents under the transform, grown by extraRadius.
void calcAabbOfTransformedBox(const hkTransform& transform, const hkVector4& halfExtents, float extraRadius,
                              hkAabb& out);

// A convex shape's supporting vertex, a box's without the virtual call: the convex solvers ask
// for one in every step of their loops, and the game's bodies are boxes.
inline void hkpGetSupportingVertex(const hkpConvexShape* shape, const hkVector4& direction, hkVector4& out)
{
    if (shape->getType() == HK_SHAPE_BOX) {
        static_cast<const hkpBoxShape*>(shape)->supportingVertex(direction, out);
    } else {
        shape->getSupportingVertex(direction, out);
    }
}
