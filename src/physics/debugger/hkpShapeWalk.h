#pragma once
// Walking helpers shared by the shape display and convex radius builders: bounded visits of a
// container's children and of a convex piece's triangles, the child of a wrapper shape with the
// transform that places it, and convex displays made from a point cloud or a plane set. The
// walks are bounded so that a corrupt key chain or a cyclic shape tree cannot hold the caller.
#include "physics/base/container/hkArray.h"
#include "physics/base/math/hkVector4.h"
#include "physics/collide/shape/hkpConvexPieceShape.h"
#include "physics/collide/shape/hkpShape.h"
#include "physics/collide/shape/hkpShapeType.h"
#include "physics/collide/shape/hkpTriangleShape.h"

class hkDisplayConvex;
class hkTransform;

namespace hkpShapeWalk {

// Deepest nesting of wrappers and containers followed.
constexpr int MAX_DEPTH = 64;
// Most keys taken from one container.
constexpr int MAX_CHILDREN = 1 << 22;

// Calls f(child) for each child of the shape's container, from the first key to the end marker.
template <class F>
void forEachChild(const hkpShape* shape, F f)
{
    const hkpShapeContainer* container = shape->getContainer();
    if (!container) {
        return;
    }
    alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    int visited = 0;
    for (hkpShapeKey key = container->getFirstKey(); key != HK_INVALID_SHAPE_KEY && visited < MAX_CHILDREN;
         key = container->getNextKey(key), ++visited) {
        if (const hkpShape* child = container->getChildShape(key, buffer)) {
            f(child);
        }
    }
}

// Calls f(triangle) for each triangle of the piece's display mesh named by its display keys.
template <class F>
void forEachPieceTriangle(const hkpConvexPieceShape* piece, F f)
{
    if (!piece->m_displayMesh || !piece->m_triangleKeys) {
        return;
    }
    alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    const hkpShapeContainer* mesh = piece->m_displayMesh->getContainer();
    if (!mesh) {
        return;
    }
    for (int i = 0; i < piece->m_numTriangles && i < MAX_CHILDREN; ++i) {
        const hkpShape* child = mesh->getChildShape(piece->m_triangleKeys[i], buffer);
        if (child && child->getType() == HK_SHAPE_TRIANGLE) {
            f(static_cast<const hkpTriangleShape*>(child));
        }
    }
}

// For a wrapper shape (convex translate, convex transform, transform, bounding volume): the shape
// it wraps, with childTransform set to the transform that places it under parent. Null for any
// other shape type.
const hkpShape* getWrappedChild(const hkpShape* shape, const hkTransform& parent, hkTransform& childTransform);

// The point p carried through t.
hkVector4 placed(const hkTransform& t, const hkVector4& p);
// t followed by a move by offset in t's frame.
hkTransform translated(const hkTransform& t, const hkVector4& offset);

// The convex hull of the points as a new convex display at the identity; null for no points or
// a hull that cannot be built.
hkDisplayConvex* makeHullDisplay(const hkArray<hkVector4>& points);
// The corners where the planes meet, carried through transform, as a hull display; null when
// the planes enclose nothing.
hkDisplayConvex* makeDisplayFromPlanes(const hkArray<hkVector4>& planes, const hkTransform& transform);

} // namespace hkpShapeWalk
