#include "physics/debugger/hkpShapeWalk.h"

#include "physics/base/math/hkTransform.h"
#include "physics/collide/util/hkConvexHullBuilder.h"
#include "physics/collide/util/hkPlanesToVertices.h"
#include "physics/utilities/display/hkDisplayGeometry.h"
#include "physics/utilities/hkTriangleGeometry.h"

namespace hkpShapeWalk {

hkDisplayConvex* makeHullDisplay(const hkArray<hkVector4>& points)
{
    if (points.isEmpty()) {
        return nullptr;
    }
    hkHullGeometry hull;
    if (!buildConvexHull(hkStridedVertices(&points[0].v[0], points.getSize(), int(sizeof(hkVector4))), hull, 1)) {
        return nullptr;
    }
    auto* geometry = new hkTriangleGeometry();
    for (const hkVector4& v : hull.m_vertices) {
        geometry->m_vertices.pushBack(v);
    }
    for (const hkHullTriangle& t : hull.m_triangles) {
        geometry->addTriangle(t.m_a, t.m_b, t.m_c);
    }
    hkDisplayConvex* display = hkCreateObject<hkDisplayConvex>(geometry);
    if (!display) {
        delete geometry;
    }
    return display;
}

hkDisplayConvex* makeDisplayFromPlanes(const hkArray<hkVector4>& planes, const hkTransform& transform)
{
    hkArray<hkVector4> corners;
    planesToVerts(planes, corners);
    if (corners.isEmpty()) {
        return nullptr;
    }
    for (hkVector4& v : corners) {
        hkVector4 p;
        p.setTransformedPos(transform, v);
        v = p;
    }
    return makeHullDisplay(corners);
}

} // namespace hkpShapeWalk
