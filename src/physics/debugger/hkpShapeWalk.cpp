/*
 * Turns wrapper shapes into a child plus its accumulated placement, and turns point clouds or
 * plane sets into convex triangle displays. Plane sets are first reduced to corner points and then
 * take the same hull path as point clouds. Failure at any stage is reported as a null result,
 * which callers must check.
 */
#include "physics/debugger/hkpShapeWalk.h"

#include "physics/base/math/hkTransform.h"
#include "physics/collide/shape/hkpBvShape.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpTransformShape.h"
#include "physics/collide/util/hkConvexHullBuilder.h"
#include "physics/collide/util/hkPlanesToVertices.h"
#include "physics/utilities/display/hkDisplayGeometry.h"
#include "physics/utilities/hkTriangleGeometry.h"

namespace hkpShapeWalk {

const hkpShape* getWrappedChild(const hkpShape* shape, const hkTransform& parent, hkTransform& childTransform)
{
    switch (shape->getType()) {
    case HK_SHAPE_CONVEX_TRANSLATE: {
        const auto* s = static_cast<const hkpConvexTranslateShape*>(shape);
        childTransform = translated(parent, s->getTranslation());
        return s->getChildShape();
    }
    case HK_SHAPE_CONVEX_TRANSFORM: {
        const auto* s = static_cast<const hkpConvexTransformShape*>(shape);
        // Parent on the left: a point goes through the wrapper's own transform first and then
        // through the parent's.
        childTransform.setMul(parent, s->getTransform());
        return s->getChildShape();
    }
    case HK_SHAPE_TRANSFORM: {
        const auto* s = static_cast<const hkpTransformShape*>(shape);
        childTransform.setMul(parent, s->getTransform());
        return s->getChildShape();
    }
    // The bounding volume is what gets followed, and it adds no placement of its own.
    case HK_SHAPE_BV:
        childTransform = parent;
        return static_cast<const hkpBvShape*>(shape)->getBoundingVolumeShape();
    default:
        // childTransform is left unwritten here, so it may be read only after a non-null return.
        return nullptr;
    }
}

hkVector4 placed(const hkTransform& t, const hkVector4& p)
{
    hkVector4 out;
    out.setTransformedPos(t, p);
    return out;
}

hkTransform translated(const hkTransform& t, const hkVector4& offset)
{
    hkTransform local;
    local.setIdentity();
    local.setTranslation(offset);
    hkTransform out;
    // The offset is turned by t before it is added. If t rotates 90 degrees about z and moves by
    // (10, 0, 0), an offset of (1, 0, 0) ends at (10, 1, 0).
    out.setMul(t, local);
    return out;
}

hkDisplayConvex* makeHullDisplay(const hkArray<hkVector4>& points)
{
    // Needed before points[0] is addressed below.
    if (points.isEmpty()) {
        return nullptr;
    }
    hkHullGeometry hull;
    if (!buildConvexHull(hkStridedVertices(&points[0].v[0], points.getSize(), int(sizeof(hkVector4))), hull, 1)) {
        return nullptr;
    }
    auto* geometry = new hkTriangleGeometry();
    // Vertices are copied in hull order because the triangle indices refer to those positions.
    for (const hkVector4& v : hull.m_vertices) {
        geometry->m_vertices.pushBack(v);
    }
    for (const hkHullTriangle& t : hull.m_triangles) {
        geometry->addTriangle(t.m_a, t.m_b, t.m_c);
    }
    hkDisplayConvex* display = hkCreateObject<hkDisplayConvex>(geometry);
    // The display takes over the geometry only if it was created; otherwise it is freed here.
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
    // The corners are moved before the hull is built, so the placement is baked into the vertices
    // and the display itself needs no transform.
    for (hkVector4& v : corners) {
        hkVector4 p;
        p.setTransformedPos(transform, v);
        v = p;
    }
    return makeHullDisplay(corners);
}

} // namespace hkpShapeWalk
