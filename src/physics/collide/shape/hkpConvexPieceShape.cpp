/*
 * Answers convex-shape queries for a group of triangles that live in another mesh. The box,
 * spheres and first vertex come from m_vertices, while ray casts and support queries walk
 * m_triangleKeys and have the display mesh supply a triangle, with a stack buffer to build it in.
 * A triangle's position in m_triangleKeys is the key reported outward; the mesh's own key goes to
 * the filter and the mesh. The constructor leaves the arrays null with counts of 0, so the owner
 * fills them in before use.
 */
#include "physics/collide/shape/hkpConvexPieceShape.h"

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/shape/hkpTriangleShape.h"

hkpConvexPieceShape::hkpConvexPieceShape(float radius)
    : hkpConvexShape(HK_SHAPE_CONVEX_PIECE, radius), m_vertices(nullptr), m_numVertices(0), m_displayMesh(nullptr),
      m_triangleKeys(nullptr), m_numTriangles(0)
{
}

// The result may live in buffer, so it holds until the buffer is reused or leaves scope. Null
// covers a missing child and one of another type, which is what makes the callers' cast to a
// triangle valid.
const hkpConvexShape* hkpConvexPieceShape::memberTriangle(int i, void* buffer) const
{
    const hkpShape* child = m_displayMesh->getChildShape(m_triangleKeys[i], buffer);
    if (child == nullptr || child->getType() != HK_SHAPE_TRIANGLE) {
        return nullptr;
    }
    return static_cast<const hkpTriangleShape*>(child);
}

void hkpConvexPieceShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    for (int k = 0; k < 4; ++k) {
        out.m_min.v[k] = 3.40282e38f;
        out.m_max.v[k] = -3.40282e38f;
    }
    // The first vertex pulls w from the inverted start values to 0. Vertices at x 1 and 3 with a
    // grow of 0.15 give x from 0.85 to 3.15.
    for (int i = 0; i < m_numVertices; ++i) {
        hkVector4 p;
        p.setTransformedPos(t, m_vertices[i]);
        for (int k = 0; k < 3; ++k) {
            out.m_min.v[k] = p.v[k] < out.m_min.v[k] ? p.v[k] : out.m_min.v[k];
            out.m_max.v[k] = p.v[k] > out.m_max.v[k] ? p.v[k] : out.m_max.v[k];
        }
        out.m_min.v[3] = out.m_min.v[3] < 0.0f ? out.m_min.v[3] : 0.0f;
        out.m_max.v[3] = out.m_max.v[3] > 0.0f ? out.m_max.v[3] : 0.0f;
    }
    const float grow = tolerance + m_radius;
    for (int k = 0; k < 4; ++k) {
        out.m_min.v[k] -= grow;
        out.m_max.v[k] += grow;
    }
}

const hkpShape* hkpConvexPieceShape::getChildShape(hkpShapeKey key, void* buffer) const
{
    return m_displayMesh->getChildShape(m_triangleKeys[int(key)], buffer);
}

bool hkpConvexPieceShape::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    hkMonitorStream::timerBegin("TtrcConvxPiece");
    // The triangle writes its key one level deeper; the index must be back down before this
    // level's key is set.
    output.m_shapeKeyIndex++;
    int hitTriangle = -1;
    alignas(16) char buffer[CHILD_BUFFER_SIZE];
    for (int i = 0; i < m_numTriangles; ++i) {
        if (input.m_rayShapeCollectionFilter &&
            !input.m_rayShapeCollectionFilter->isCollisionEnabled(input, *m_displayMesh, *m_displayMesh,
                                                                  m_triangleKeys[i])) {
            continue;
        }
        // All triangles share one output, so a hit's fraction limits those after it and the last
        // one to report a hit is the nearest.
        if (m_displayMesh->getChildShape(m_triangleKeys[i], buffer)->castRay(input, output)) {
            hitTriangle = i;
        }
    }
    output.m_shapeKeyIndex--;
    if (hitTriangle >= 0) {
        output.setKeyAtCurrentLevel(hkpShapeKey(hitTriangle));
    }
    hkMonitorStream::timerEnd("Et");
    return hitTriangle >= 0;
}

void hkpConvexPieceShape::castRayWithCollector(const hkpShapeRayCastInput& input, const hkpCdBody& cdBody,
                                               hkpRayHitCollector& collector) const
{
    hkMonitorStream::timerBegin("TtrcConvxPiece");
    alignas(16) char buffer[CHILD_BUFFER_SIZE];
    for (int i = 0; i < m_numTriangles; ++i) {
        if (input.m_rayShapeCollectionFilter &&
            !input.m_rayShapeCollectionFilter->isCollisionEnabled(input, *m_displayMesh, *m_displayMesh,
                                                                  m_triangleKeys[i])) {
            continue;
        }
        hkpCdBody child;
        child.m_shape = m_displayMesh->getChildShape(m_triangleKeys[i], buffer);
        child.m_shapeKey = hkpShapeKey(i);
        child.m_motion = cdBody.m_motion;
        // The child body and buffer are reused for the next triangle, so a collector must copy
        // what it wants to keep.
        child.m_parent = &cdBody;
        child.m_shape->castRayWithCollector(input, child, collector);
    }
    hkMonitorStream::timerEnd("Et");
}

const hkVector4* hkpConvexPieceShape::getCollisionSpheres(hkVector4* buffer) const
{
    // The buffer needs room for m_numVertices vectors; w becomes the sphere radius.
    for (int i = 0; i < m_numVertices; ++i) {
        buffer[i] = m_vertices[i];
        buffer[i].v[3] = m_radius;
    }
    return buffer;
}

// A corner replaces the base class's box centre, so this is not the middle of the piece.
void hkpConvexPieceShape::getCentre(hkVector4& out) const
{
    getFirstVertex(out);
}

void hkpConvexPieceShape::getFirstVertex(hkVector4& out) const
{
    if (m_numVertices == 0) {
        out.setZero4();
        return;
    }
    out = m_vertices[0];
}

void hkpConvexPieceShape::getSupportingVertex(const hkVector4& direction, hkVector4& out) const
{
    // Without a member triangle there is no vertex: the origin with id 0 keeps callers finite.
    out.setZero4();
    uint32_t id = 0;
    float best = -3.40282e38f;
    alignas(16) char buffer[CHILD_BUFFER_SIZE];
    for (int i = 0; i < m_numTriangles; ++i) {
        const hkpConvexShape* tri = memberTriangle(i, buffer);
        if (tri == nullptr) {
            continue;
        }
        hkVector4 s;
        tri->getSupportingVertex(direction, s);
        const float d = direction.dot3(s);
        // Corner 2 of triangle 4 gets id 3 * 4 + 2 = 14, and so does extruded corner 5, as 5 % 3
        // is 2.
        if (d > best) {
            best = d;
            out = s;
            // The triangle's corner 0-2 (an extruded corner 3-5 stands on its base corner).
            id = uint32_t(3 * i) + hkVertexIdFromW(s.v[3]) % 3u;
        }
    }
    // Written last, because copying s brought the triangle's own id along in w.
    out.v[3] = hkVertexIdToW(id);
}

hkVector4* hkpConvexPieceShape::convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const
{
    alignas(16) char buffer[CHILD_BUFFER_SIZE];
    for (int i = 0; i < count; ++i) {
        // Id 14 splits back into triangle 4, corner 2. The position is checked before
        // m_triangleKeys is read.
        const int triangle = ids[i] / 3;
        const hkpConvexShape* tri = triangle < m_numTriangles ? memberTriangle(triangle, buffer) : nullptr;
        if (tri != nullptr) {
            *out = static_cast<const hkpTriangleShape*>(tri)->getVertex(ids[i] % 3);
        } else {
            out->setZero4(); // an id naming no member triangle
        }
        out->v[3] = hkVertexIdToW(ids[i]);
        ++out;
    }
    return out;
}
