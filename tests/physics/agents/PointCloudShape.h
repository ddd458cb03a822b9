/*
 * Answers the queries of a convex shape straight from a list of points with a common radius, by
 * scanning the list. Vertices leave the class through at(), which puts the point's index into the
 * fourth component, so a caller can later turn ids back into the same points. The list needs at
 * least one point, since the first-vertex and support queries read index 0 unchecked.
 */
#pragma once
// A convex shape given by a few points (ids 0..n-1): the stand-in of a general convex hull for
// the convex solver's tests. Support ties go to the first point.
#include <algorithm>
#include <vector>

#include "physics/collide/shape/hkpConvexShape.h"
#include "physics/collide/shape/hkAabb.h"

namespace agents_test {

class PointCloudShape : public hkpConvexShape {
public:
    explicit PointCloudShape(std::vector<hkVector4> points, float radius = 0.0f)
        : hkpConvexShape(HK_SHAPE_CONVEX_VERTICES, radius), m_points(std::move(points))
    {
    }
    void getAabb(const hkTransform& t, float tolerance, hkAabb& out) const override
    {
        // The bounds start inverted, so the first point sets both sides.
        out.m_min.setAll(hkMath::HK_REAL_MAX);
        out.m_max.setAll(-hkMath::HK_REAL_MAX);
        for (const hkVector4& p : m_points) {
            hkVector4 w;
            w.setTransformedPos(t, p);
            for (int i = 0; i < 3; ++i) {
                // With radius 0.1 and tolerance 0.2, a point at x = 1 gives bounds of 0.7 and 1.3.
                out.m_min.v[i] = std::min(out.m_min.v[i], w.v[i] - m_radius - tolerance);
                out.m_max.v[i] = std::max(out.m_max.v[i], w.v[i] + m_radius + tolerance);
            }
        }
    }
    bool castRay(const hkpShapeRayCastInput&, hkpShapeRayCastOutput&) const override { return false; }
    int getNumCollisionSpheres() const override { return int(m_points.size()); }
    const hkVector4* getCollisionSpheres(hkVector4* buffer) const override
    {
        for (size_t i = 0; i < m_points.size(); ++i) {
            // The buffer must hold getNumCollisionSpheres() entries; the radius replaces whatever
            // the point's fourth component held.
            buffer[i] = m_points[i];
            buffer[i].v[3] = m_radius;
        }
        return buffer;
    }
    void getFirstVertex(hkVector4& out) const override { out = at(0); }
    void getSupportingVertex(const hkVector4& d, hkVector4& out) const override
    {
        int best = 0;
        for (int i = 1; i < int(m_points.size()); ++i) {
            // Points are compared without the radius, so the result is a core vertex and not a
            // point on the rounded surface.
            if (m_points[size_t(i)].dot3(d) > m_points[size_t(best)].dot3(d)) {
                best = i;
            }
        }
        out = at(best);
    }
    hkVector4* convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const override
    {
        // An id beyond the list falls back to point 0. The returned pointer is one past the last
        // vertex written, so calls can be chained.
        for (int i = 0; i < count; ++i) {
            *out++ = at(ids[i] < m_points.size() ? ids[i] : 0);
        }
        return out;
    }
    hkVector4 at(int i) const
    {
        hkVector4 v = m_points[size_t(i)];
        v.v[3] = hkVertexIdToW(uint32_t(i));
        return v;
    }
    std::vector<hkVector4> m_points;
};

} // namespace agents_test
