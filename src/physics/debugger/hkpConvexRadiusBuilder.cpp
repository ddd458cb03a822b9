/*
 * Builds display geometry for shapes enlarged by their convex radius, to make that otherwise
 * hidden margin visible. build switches on the shape type: convex leaves whose radius exceeds the
 * visible minimum append a geometry to the output array, while containers and wrappers recurse
 * with one more level of depth. Triangles and convex vertices are described as outward-facing
 * planes in shape space and turned into a geometry by hkpShapeWalk. Types the switch doesn't know
 * go to the user builders held by the hkpUserConvexRadiusBuilder singleton.
 */
#include "physics/debugger/hkpConvexRadiusBuilder.h"

#include "physics/base/math/hkTransform.h"
#include "physics/collide/shape/hkAabb.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpConvexPieceShape.h"
#include "physics/collide/shape/hkpConvexVerticesShape.h"
#include "physics/collide/shape/hkpCylinderShape.h"
#include "physics/collide/shape/hkpShapeType.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/collide/util/hkpTriangleUtil.h"
#include "physics/debugger/hkpShapeWalk.h"
#include "physics/utilities/display/hkDisplayGeometry.h"

namespace {

void* createUserConvexRadiusBuilder()
{
    return hkCreateObject<hkpUserConvexRadiusBuilder>();
}

hkSingletonCreateNode s_userConvexRadiusBuilderNode{
    createUserConvexRadiusBuilder, nullptr,
    reinterpret_cast<void**>(&hkSingleton<hkpUserConvexRadiusBuilder>::s_instance)};
// The comma expression exists for its side effect: it registers the node during static
// initialisation, and the stored 0 is meaningless.
const int s_userConvexRadiusBuilderRegistered = (hkSingletonRegister(&s_userConvexRadiusBuilderNode), 0);

// Direction from a to b. The points must differ, which is why the triangle case tests for
// degeneracy before calling this.
hkVector4 crbUnit(const hkVector4& a, const hkVector4& b)
{
    hkVector4 d;
    d.setSub4(b, a);
    d.normalize3();
    return d;
}

// The plane with normal n through v moved out by r: (n, -n·(v + r n)).
hkVector4 crbPlaneThrough(const hkVector4& n, const hkVector4& v, float r)
{
    // A point x is inside when n·x + w <= 0. With n = (0, 1, 0), v = (0, 2, 0) and r = 0.5 the
    // plane is (0, 1, 0, -2.5). The shift is r times the length of n, hence r for a unit normal.
    hkVector4 p;
    p.setAddMul4(v, n, r);
    return hkVector4(n.v[0], n.v[1], n.v[2], -n.dot3(p));
}

// The sum of two planes (all four components), normalised by its normal's length, then moved
// to pass through v grown by r.
hkVector4 crbBisector(const hkVector4& a, const hkVector4& b, const hkVector4& v, float r)
{
    hkVector4 s;
    s.setAdd4(a, b);
    const float len = s.length3();
    // Only the direction of the sum survives; its fourth component is dropped and recomputed from
    // v. Opposite normals sum to zero, and the length test then avoids a division by zero.
    hkVector4 n(s.v[0], s.v[1], s.v[2]);
    if (len > 0.0f) {
        n.mul4(1.0f / len);
    }
    return crbPlaneThrough(n, v, r);
}

} // namespace

hkpConvexRadiusBuilder::hkpConvexRadiusBuilder(const hkpConvexRadiusBuilderEnvironment& env)
    : m_minVisibleRadius(env.m_minVisibleRadius)
{
    (void)s_userConvexRadiusBuilderRegistered;
}

void hkpConvexRadiusBuilder::build(const hkpShape* shape, const hkTransform& T, hkArray<hkDisplayGeometry*>& out,
                                   int depth)
{
    // Null arrives here when a wrapper has no child. The depth limit ends runaway nesting;
    // anything deeper is silently left out.
    if (!shape || depth > hkpShapeWalk::MAX_DEPTH) {
        return;
    }
    // The comparison is strict, so a radius equal to the minimum stays hidden. The cast is
    // unchecked: call this for convex shapes only.
    auto shows = [this](const hkpShape* s) {
        return static_cast<const hkpConvexShape*>(s)->getRadius() > m_minVisibleRadius;
    };
    auto append = [&out](hkDisplayGeometry* g) {
        if (g) {
            out.pushBack(g);
        }
    };
    switch (shape->getType()) {
    case HK_SHAPE_SPHERE:
    case HK_SHAPE_CAPSULE:
    case HK_SHAPE_SAMPLED_HEIGHT_FIELD:
    case HK_SHAPE_MULTI_SPHERE:
    case HK_SHAPE_MULTI_RAY:
    case HK_SHAPE_PLANE:
        // Listed explicitly so that these types draw nothing instead of falling through to the
        // user builders in the default case.
        break;
    case HK_SHAPE_CYLINDER: {
        if (!shows(shape)) {
            break;
        }
        const auto* s = static_cast<const hkpCylinderShape*>(shape);
        const float r = s->getRadius();
        hkVector4 p = hkpShapeWalk::placed(T, s->m_vertexB);
        hkVector4 q = hkpShapeWalk::placed(T, s->m_vertexA);
        // Pushes the two end points apart by r each, so an axis of length 2 with r = 0.05 becomes
        // 2.1 long.
        hkVector4 d = crbUnit(q, p);
        d.mul4(r);
        p.add4(d);
        q.sub4(d);
        auto* g = hkCreateObject<hkDisplayCylinder>(p, q, s->getCylRadius() + r, 9, 1);
        if (g) {
            g->setTransform(T);
        }
        append(g);
        break;
    }
    case HK_SHAPE_TRIANGLE: {
        const auto* s = static_cast<const hkpTriangleShape*>(shape);
        const hkVector4& v0 = s->getVertex(0);
        const hkVector4& v1 = s->getVertex(1);
        const hkVector4& v2 = s->getVertex(2);
        if (!shows(shape) || isDegenerateTriangle(v0, v1, v2, 0.001f)) {
            break;
        }
        const float r = s->getRadius();
        const hkVector4 e01 = crbUnit(v0, v1);
        const hkVector4 e12 = crbUnit(v1, v2);
        const hkVector4 e02 = crbUnit(v0, v2);
        hkVector4 n;
        n.setCross(e01, e02);
        hkVector4 negN;
        negN.setNeg4(n);
        hkVector4 c3;
        // Edge normals lie in the triangle's plane and point outwards. For (0,0,0), (1,0,0),
        // (0,1,0), n is (0,0,1), c3 is (0,-1,0) and c5 is (-1,0,0). The operands of c5 are swapped
        // because e02 runs against the direction of the loop.
        c3.setCross(e01, n);
        hkVector4 c4;
        c4.setCross(e12, n);
        hkVector4 c5;
        c5.setCross(n, e02);
        hkArray<hkVector4> planes;
        planes.pushBack(crbPlaneThrough(n, v0, r));
        planes.pushBack(crbPlaneThrough(negN, v0, r));
        const hkVector4 p3 = crbPlaneThrough(c3, v0, r);
        const hkVector4 p4 = crbPlaneThrough(c4, v1, r);
        const hkVector4 p5 = crbPlaneThrough(c5, v2, r);
        planes.pushBack(p3);
        planes.pushBack(p4);
        planes.pushBack(p5);
        // Bevels the corners, where the shifted edge planes alone would meet in a point further
        // than r from the vertex. In the right-angled example with r = 0.1, that point is about
        // 0.141 from v0, and the bevel cuts at 0.1.
        planes.pushBack(crbBisector(p3, p4, v1, r));
        planes.pushBack(crbBisector(p4, p5, v2, r));
        planes.pushBack(crbBisector(p3, p5, v0, r));
        append(hkpShapeWalk::makeDisplayFromPlanes(planes, T));
        break;
    }
    case HK_SHAPE_BOX: {
        if (!shows(shape)) {
            break;
        }
        const auto* s = static_cast<const hkpBoxShape*>(shape);
        const float r = s->getRadius();
        hkVector4 h = s->getHalfExtents();
        // Half extents (1, 2, 3) with r = 0.05 become (1.05, 2.05, 3.05); the corners stay square
        // instead of rounded.
        h.add4(hkVector4(r, r, r, r));
        auto* g = hkCreateObject<hkDisplayBox>(h);
        if (g) {
            g->setTransform(T);
        }
        append(g);
        break;
    }
    case HK_SHAPE_CONVEX_VERTICES: {
        if (!shows(shape)) {
            break;
        }
        const auto* s = static_cast<const hkpConvexVerticesShape*>(shape);
        const float r = s->getRadius();
        hkArray<hkVector4> planes;
        for (const hkVector4& p : s->getPlaneEquations()) {
            planes.pushBack(p);
        }
        hkArray<hkVector4> vertices;
        s->getOriginalVertices(vertices);
        float maxDistance = -1000.0f;
        for (const hkVector4& v : vertices) {
            for (const hkVector4& p : planes) {
                const float d = p.dot3(v) + p.v[3];
                if (d > maxDistance) {
                    maxDistance = d;
                }
            }
        }
        // Detects whether the planes already include the radius. With r = 0.05 the threshold is
        // -0.045: vertices lying on their planes give 0, so the planes move out, while planes
        // already 0.05 outside give -0.05 and stay put.
        if (0.005f - r < maxDistance) {
            for (hkVector4& p : planes) {
                p.v[3] -= r;
            }
        }
        hkAabb box;
        s->getAabb(hkTransform::getIdentity(), 0.0f, box); // grown by the radius
        // Caps the spikes that form where shifted planes meet at sharp angles. A box maximum of
        // 1.05 in x gives (1, 0, 0, -1.05), and a minimum of -1.05 gives (-1, 0, 0, -1.05). The
        // box is taken with the identity because T is applied later, to the finished geometry.
        planes.pushBack(hkVector4(1, 0, 0, -box.m_max.v[0]));
        planes.pushBack(hkVector4(0, 1, 0, -box.m_max.v[1]));
        planes.pushBack(hkVector4(0, 0, 1, -box.m_max.v[2]));
        planes.pushBack(hkVector4(-1, 0, 0, box.m_min.v[0]));
        planes.pushBack(hkVector4(0, -1, 0, box.m_min.v[1]));
        planes.pushBack(hkVector4(0, 0, -1, box.m_min.v[2]));
        append(hkpShapeWalk::makeDisplayFromPlanes(planes, T));
        break;
    }
    case HK_SHAPE_COLLECTION:
    case HK_SHAPE_LIST:
    case HK_SHAPE_CONVEX_LIST:
    case HK_SHAPE_TRIANGLE_COLLECTION:
    case HK_SHAPE_BV_TREE:
    case HK_SHAPE_MOPP:
        hkpShapeWalk::forEachChild(shape, [&](const hkpShape* child) { build(child, T, out, depth + 1); });
        break;
    case HK_SHAPE_CONVEX_TRANSLATE:
    case HK_SHAPE_CONVEX_TRANSFORM:
    case HK_SHAPE_TRANSFORM:
    case HK_SHAPE_BV: {
        hkTransform t;
        // t is filled in while the first argument is evaluated. This works in any evaluation order
        // because build takes the transform by reference; passing it by value could copy it too
        // early.
        build(hkpShapeWalk::getWrappedChild(shape, T, t), t, out, depth + 1);
        break;
    }
    case HK_SHAPE_CONVEX_PIECE: {
        if (!shows(shape)) {
            break;
        }
        // The piece's radius only opens the gate; each triangle is then tested again with its own
        // radius.
        hkpShapeWalk::forEachPieceTriangle(static_cast<const hkpConvexPieceShape*>(shape),
                                           [&](const hkpTriangleShape* tri) { build(tri, T, out, depth + 1); });
        break;
    }
    default:
        hkpRunUserDisplayBuilders(hkpUserConvexRadiusBuilder::get().m_userConvexRadiusBuilders, int(shape->getType()),
                                  shape, T, out, this);
        break;
    }
}

hkpUserConvexRadiusBuilder& hkpUserConvexRadiusBuilder::get()
{
    // Creates the instance on demand, so callers may come before anything else has filled the
    // slot.
    if (!s_instance) {
        s_instance = hkCreateObject<hkpUserConvexRadiusBuilder>();
    }
    return *s_instance;
}

void hkpUserConvexRadiusBuilder::registerUserConvexRadiusBuilder(BuildDisplayGeometryFunc f, int type)
{
    // Adds to the same list that build's default case searches by shape type.
    hkpAddUserDisplayBuilder(m_userConvexRadiusBuilders, UserConvexRadiusBuilder{f, type});
}
