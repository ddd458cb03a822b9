/*
 * Bounds a point cloud by querying a temporary convex shape for its support point along fixed
 * directions and their opposites, giving a plane through each. Planes and supports are appended in
 * step, so equally long arrays stay index-aligned.
 */
#include "physics/collide/util/hkBoundingPlanes.h"

#include "physics/collide/shape/hkpConvexVerticesShape.h"

bool computeKDopPlanes(const hkVector4* points, int count, hkArray<hkVector4>& planes, hkArray<hkVector4>& supports)
{
    if (!points || count < 1 || count > 65535) {
        return false;
    }
    static const float dirs[13][3] = {{1, 0, 0},  {0, 1, 0},  {0, 0, 1},   {0, 1, 1},   {1, 0, 1},
                                      {1, 1, 0},  {0, 1, -1}, {1, 0, -1},  {1, -1, 0},  {1, 1, 1},
                                      {1, 1, -1}, {1, -1, -1}, {1, -1, 1}};
    const hkArray<hkVector4> noPlanes;
    const hkpConvexVerticesShape shape(hkStridedVertices(&points[0].v[0], count, 16), noPlanes, 0.05f);
    for (const auto& d : dirs) {
        hkVector4 u(d[0], d[1], d[2], 0.0f);
        u.normalize3();
        u.v[3] = 0.0f;
        hkVector4 s;
        shape.getSupportingVertex(u, s);
        supports.pushBack(s);
        planes.pushBack(hkVector4(u.v[0], u.v[1], u.v[2], -u.dot3(s)));
        hkVector4 nu;
        nu.setNeg4(u);
        shape.getSupportingVertex(nu, s);
        supports.pushBack(s);
        // Since nu is -u, -nu·s equals u·s: a support at x = -2 along -x gives (-1, 0, 0, -2).
        planes.pushBack(hkVector4(nu.v[0], nu.v[1], nu.v[2], u.dot3(s)));
    }
    return true;
}

void offsetPlanes(hkArray<hkVector4>& planes, float distance)
{
    for (int i = 0; i < planes.getSize(); ++i) {
        // A negative distance moves planes inward; d = -3 with distance 0.5 becomes -3.5.
        planes[i].v[3] -= distance;
    }
}
