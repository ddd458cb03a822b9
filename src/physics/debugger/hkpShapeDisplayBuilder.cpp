/*
 * Turns a collision shape into display geometries by switching on its type and appending to an
 * output array. Containers and wrappers recurse into their children, passing the transform down,
 * while types without a case go to the registered user builders. Simple solids become objects of
 * their own that carry the transform; triangles, height fields and rays add already placed
 * vertices to a raw geometry shared through the output array. The caller owns the results and must
 * destroy them, as addObjectToDebugDisplay does.
 */
#include "physics/debugger/hkpShapeDisplayBuilder.h"

#include <cmath>

#include "physics/base/math/hkTransform.h"
#include "physics/collide/shape/hkAabb.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpConvexPieceShape.h"
#include "physics/collide/shape/hkpConvexVerticesShape.h"
#include "physics/collide/shape/hkpCylinderShape.h"
#include "physics/collide/shape/hkpHeightFieldShape.h"
#include "physics/collide/shape/hkpMultiRayShape.h"
#include "physics/collide/shape/hkpMultiSphereShape.h"
#include "physics/collide/shape/hkpPlaneShape.h"
#include "physics/collide/shape/hkpShapeType.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/debugger/hkpShapeWalk.h"
#include "physics/utilities/display/hkDebugDisplay.h"
#include "physics/utilities/display/hkDisplayGeometry.h"
#include "physics/utilities/hkTriangleGeometry.h"

namespace {

void* createUserShapeDisplayBuilder()
{
    return hkCreateObject<hkpUserShapeDisplayBuilder>();
}

// Ties the creation function to the address of the singleton's instance pointer, so the singleton
// system can fill it in.
hkSingletonCreateNode s_userShapeBuilderNode{
    createUserShapeDisplayBuilder, nullptr,
    reinterpret_cast<void**>(&hkSingleton<hkpUserShapeDisplayBuilder>::s_instance)};
// The comma expression runs the registration during static initialisation and only then yields 0
// for the constant.
const int s_userShapeBuilderRegistered = (hkSingletonRegister(&s_userShapeBuilderNode), 0);

using hkpShapeWalk::placed;
using hkpShapeWalk::translated;

} // namespace

// Takes over just the two sphere resolutions from the environment. Naming the registration
// constant in the body counts as a use of it.
hkpShapeDisplayBuilder::hkpShapeDisplayBuilder(const hkpShapeDisplayBuilderEnvironment& env)
    : m_environmentSpherePhiRes(env.m_spherePhiRes), m_environmentSphereThetaRes(env.m_sphereThetaRes)
{
    (void)s_userShapeBuilderRegistered;
}

// Appends to out and never clears it, so results of several calls can be collected in one array.
void hkpShapeDisplayBuilder::build(const hkpShape* shape, const hkTransform& T, hkArray<hkDisplayGeometry*>& out,
                                   int depth)
{
    // The depth limit ends the recursion for very deeply nested shapes, whose lower levels are
    // left out. The null check also covers wrappers without a child.
    if (!shape || depth > hkpShapeWalk::MAX_DEPTH) {
        return;
    }
    switch (shape->getType()) {
    case HK_SHAPE_SPHERE: {
        const auto* s = static_cast<const hkpSphereShape*>(shape);
        // The sphere is built around the local origin with its radius in the fourth component; T
        // alone places it.
        auto* g = hkCreateObject<hkDisplaySphere>(hkVector4(0, 0, 0, s->getRadius()), m_environmentSphereThetaRes,
                                                  m_environmentSpherePhiRes);
        if (g) {
            g->setTransform(T);
            out.pushBack(g);
        }
        break;
    }
    case HK_SHAPE_CYLINDER: {
        const auto* s = static_cast<const hkpCylinderShape*>(shape);
        auto* g = hkCreateObject<hkDisplayCylinder>(placed(T, s->m_vertexB), placed(T, s->m_vertexA),
                                                    s->getCylRadius(), 9, 1);
        if (g) {
            g->setTransform(T);
            out.pushBack(g);
        }
        break;
    }
    case HK_SHAPE_TRIANGLE: {
        const auto* s = static_cast<const hkpTriangleShape*>(shape);
        hkDisplayConvex* raw = getCurrentRawGeometry(out);
        if (!raw) {
            break;
        }
        hkTriangleGeometry* geom = raw->getGeometry();
        // The geometry may already hold other triangles, so new indices start at the current
        // vertex count. With 12 vertices present, this triangle uses 12, 13 and 14.
        const int n = geom->m_vertices.getSize();
        for (int i = 0; i < 3; ++i) {
            geom->m_vertices.pushBack(placed(T, s->getVertex(i)));
        }
        geom->addTriangle(n, n + 1, n + 2);
        if (s->m_extrusion.length3() > 0.0f) {
            for (int i = 0; i < 3; ++i) {
                hkVector4 v;
                // The extrusion is added in shape space, before placing, so it turns with the
                // shape.
                v.setAdd4(s->getVertex(i), s->m_extrusion);
                geom->m_vertices.pushBack(placed(T, v));
            }
            // Closes the prism: two triangles for each of the three sides, then the far cap. The
            // cap lists its corners in reverse so that both ends face outwards or both inwards,
            // making 8 triangles on 6 vertices in all.
            geom->addTriangle(n + 3, n + 1, n);
            geom->addTriangle(n + 3, n + 4, n + 1);
            geom->addTriangle(n + 4, n + 5, n + 1);
            geom->addTriangle(n + 5, n + 2, n + 1);
            geom->addTriangle(n + 5, n, n + 2);
            geom->addTriangle(n + 5, n + 3, n);
            geom->addTriangle(n + 5, n + 4, n + 3);
        }
        break;
    }
    case HK_SHAPE_BOX: {
        const auto* s = static_cast<const hkpBoxShape*>(shape);
        auto* g = hkCreateObject<hkDisplayBox>(s->getHalfExtents());
        if (g) {
            // Half extents stay in shape space; the transform goes on the object.
            g->setTransform(T);
            out.pushBack(g);
        }
        break;
    }
    case HK_SHAPE_CAPSULE: {
        const auto* s = static_cast<const hkpCapsuleShape*>(shape);
        auto* g = hkCreateObject<hkDisplayCapsule>(s->getVertex(1), s->getVertex(0), s->getRadius(), 6, 1);
        if (g) {
            g->setTransform(T);
            out.pushBack(g);
        }
        break;
    }
    case HK_SHAPE_CONVEX_VERTICES: {
        const auto* s = static_cast<const hkpConvexVerticesShape*>(shape);
        hkArray<hkVector4> vertices;
        s->getOriginalVertices(vertices);
        for (hkVector4& v : vertices) {
            // Vertices are placed before the hull is made, so the result needs no transform of its
            // own.
            v = placed(T, v);
        }
        hkDisplayConvex* g = hkpShapeWalk::makeHullDisplay(vertices);
        if (g) {
            out.pushBack(g);
        }
        break;
    }
    case HK_SHAPE_COLLECTION:
    case HK_SHAPE_LIST:
    case HK_SHAPE_EXTENDED_MESH:
    case HK_SHAPE_CONVEX_LIST:
    case HK_SHAPE_TRIANGLE_COLLECTION:
    case HK_SHAPE_BV_TREE:
    case HK_SHAPE_MOPP:
        // Children of a container share its frame, so T is passed on unchanged and only the depth
        // grows.
        hkpShapeWalk::forEachChild(shape, [&](const hkpShape* child) { build(child, T, out, depth + 1); });
        break;
    case HK_SHAPE_CONVEX_TRANSLATE:
    case HK_SHAPE_CONVEX_TRANSFORM:
    case HK_SHAPE_TRANSFORM:
    case HK_SHAPE_BV: {
        hkTransform t;
        // getWrappedChild fills t with the child's transform while the arguments are evaluated.
        // This works because build takes the transform by reference and reads it only once the
        // call starts; passing it by value would make the result depend on evaluation order.
        build(hkpShapeWalk::getWrappedChild(shape, T, t), t, out, depth + 1);
        break;
    }
    case HK_SHAPE_SAMPLED_HEIGHT_FIELD: {
        const auto* s = static_cast<const hkpSampledHeightFieldShape*>(shape);
        hkDisplayConvex* raw = getCurrentRawGeometry(out);
        if (!raw) {
            break;
        }
        hkTriangleGeometry* geom = raw->getGeometry();
        const hkVector4& sc = s->m_intToFloatScale;
        const bool flip = s->getTriangleFlip();
        // Loops over cells, not samples, hence the -1: 3×3 samples give 4 cells, 16 vertices and 8
        // triangles. A resolution of 1 in either direction gives nothing.
        for (int x = 0; x < s->m_xRes - 1; ++x) {
            for (int z = 0; z < s->m_zRes - 1; ++z) {
                // Each cell adds its own four corners, unshared with its neighbours: a is (x,z),
                // a+1 is (x,z+1), a+2 is (x+1,z) and a+3 is (x+1,z+1).
                const int a = geom->m_vertices.getSize();
                geom->m_vertices.pushBack(
                    placed(T, hkVector4(x * sc.v[0], s->getHeightAt(x, z) * sc.v[1], z * sc.v[2])));
                geom->m_vertices.pushBack(
                    placed(T, hkVector4(x * sc.v[0], s->getHeightAt(x, z + 1) * sc.v[1], (z + 1) * sc.v[2])));
                geom->m_vertices.pushBack(
                    placed(T, hkVector4((x + 1) * sc.v[0], s->getHeightAt(x + 1, z) * sc.v[1], z * sc.v[2])));
                geom->m_vertices.pushBack(placed(
                    T, hkVector4((x + 1) * sc.v[0], s->getHeightAt(x + 1, z + 1) * sc.v[1], (z + 1) * sc.v[2])));
                // The flip chooses the diagonal, a to a+3 or a+1 to a+2. It should match the
                // shape's own split, or the drawn surface differs from the collision surface
                // between samples. Both variants wind their triangles the same way.
                if (flip) {
                    geom->addTriangle(a, a + 1, a + 3);
                    geom->addTriangle(a, a + 3, a + 2);
                } else {
                    geom->addTriangle(a, a + 1, a + 2);
                    geom->addTriangle(a + 3, a + 2, a + 1);
                }
            }
        }
        break;
    }
    case HK_SHAPE_CONVEX_PIECE: {
        const auto* s = static_cast<const hkpConvexPieceShape*>(shape);
        // Uses a geometry of its own instead of the shared raw one. The display object takes it
        // over; if that object cannot be created, it is deleted here.
        auto* geom = new hkTriangleGeometry();
        hkpShapeWalk::forEachPieceTriangle(s, [&](const hkpTriangleShape* tri) {
            const int n = geom->m_vertices.getSize();
            // The indices are added before their vertices exist; they become valid once the loop
            // below has pushed the three corners.
            geom->addTriangle(n, n + 1, n + 2);
            for (int i = 0; i < 3; ++i) {
                geom->m_vertices.pushBack(placed(T, tri->getVertex(i)));
            }
        });
        auto* g = hkCreateObject<hkDisplayConvex>(geom);
        if (g) {
            out.pushBack(g);
        } else {
            delete geom;
        }
        break;
    }
    case HK_SHAPE_MULTI_SPHERE: {
        const auto* s = static_cast<const hkpMultiSphereShape*>(shape);
        for (int i = 0; i < s->getNumSpheres(); ++i) {
            const hkVector4& sphere = s->getSpheres()[i];
            // Each sphere becomes a separate object: the fourth component is its radius, the first
            // three its centre, which goes into the transform. One that cannot be created is
            // skipped and the rest still appear.
            auto* g = hkCreateObject<hkDisplaySphere>(hkVector4(0, 0, 0, sphere.v[3]), m_environmentSphereThetaRes,
                                                      m_environmentSpherePhiRes);
            if (g) {
                g->setTransform(translated(T, hkVector4(sphere.v[0], sphere.v[1], sphere.v[2])));
                out.pushBack(g);
            }
        }
        break;
    }
    case HK_SHAPE_MULTI_RAY: {
        const auto* s = static_cast<const hkpMultiRayShape*>(shape);
        hkDisplayConvex* raw = getCurrentRawGeometry(out);
        if (!raw) {
            break;
        }
        hkTriangleGeometry* geom = raw->getGeometry();
        for (const hkpMultiRayShapeRay& ray : s->m_rays) {
            const int n = geom->m_vertices.getSize();
            geom->m_vertices.pushBack(placed(T, ray.m_start));
            // Gives the ray some width so it can be stored as a triangle: a sliver whose second
            // corner is 0.01 along the shape's x axis from the start.
            geom->m_vertices.pushBack(
                placed(T, hkVector4(ray.m_start.v[0] + 0.01f, ray.m_start.v[1], ray.m_start.v[2])));
            geom->m_vertices.pushBack(placed(T, ray.m_end));
            geom->addTriangle(n, n + 1, n + 2);
        }
        break;
    }
    case HK_SHAPE_PLANE: {
        const auto* s = static_cast<const hkpPlaneShape*>(shape);
        hkAabb box;
        // Measured with the identity transform, so centre and extents are in shape space and T is
        // applied once, on the display object.
        s->getAabb(hkTransform::getIdentity(), 0.001f, box);
        hkVector4 size;
        size.setSub4(box.m_max, box.m_min);
        hkVector4 extents;
        extents.setMul4(0.5f, size);
        hkVector4 centre;
        centre.setAdd4(box.m_min, extents);
        // Picks the longest side of the box as the reference direction: a size of (10, 0.2, 4)
        // gives axis 0 and perpendicular (1,0,0). On a tie the lower axis stays.
        int axis = 0;
        for (int i = 1; i < 3; ++i) {
            if (std::fabs(size.v[i]) > std::fabs(size.v[axis])) {
                axis = i;
            }
        }
        hkVector4 perpendicular(0, 0, 0);
        perpendicular.v[axis] = 1.0f;
        auto* g = hkCreateObject<hkDisplayPlane>(s->m_plane, perpendicular, centre, extents);
        if (g) {
            g->setTransform(T);
            out.pushBack(g);
        }
        break;
    }
    default:
        // Reached only by types without a case above, so a user builder registered for a type
        // handled there is not called from here.
        hkpRunUserDisplayBuilders(hkpUserShapeDisplayBuilder::get().m_userShapeBuilders, int(shape->getType()), shape,
                                  T, out, this);
        break;
    }
}

void hkpShapeDisplayBuilder::addObjectToDebugDisplay(const hkpShape* shape, const hkTransform& transform,
                                                     uintptr_t id)
{
    hkpShapeDisplayBuilderEnvironment env;
    hkpShapeDisplayBuilder builder(env);
    hkArray<hkDisplayGeometry*> geometries;
    // Built without the object's transform, which goes to the display separately along with the
    // id.
    builder.buildDisplayGeometries(shape, geometries);
    hkDebugDisplay::get().addGeometry(geometries, transform, id, 0, reinterpret_cast<uintptr_t>(shape));
    // Releases this function's geometries once they have been handed over; the local array would
    // otherwise leave them behind.
    hkpDestroyDisplayGeometries(geometries);
}

hkpUserShapeDisplayBuilder& hkpUserShapeDisplayBuilder::get()
{
    // Creates the instance on first use, so builders can be registered even before the singleton
    // system has filled in the pointer.
    if (!s_instance) {
        s_instance = hkCreateObject<hkpUserShapeDisplayBuilder>();
    }
    return *s_instance;
}

// The function and type pairs stored here are the ones the default case of build searches by shape
// type.
void hkpUserShapeDisplayBuilder::registerUserShapeDisplayBuilder(BuildDisplayGeometryFunc f, int type)
{
    hkpAddUserDisplayBuilder(m_userShapeBuilders, UserShapeBuilder{f, type});
}
