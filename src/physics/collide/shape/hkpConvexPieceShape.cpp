#include "physics/collide/shape/hkpConvexPieceShape.h"

hkpConvexPieceShape::hkpConvexPieceShape(float radius)
    : hkpConvexShape(HK_SHAPE_CONVEX_PIECE, radius), m_vertices(nullptr), m_numVertices(0), m_displayMesh(nullptr),
      m_displayShapeKeys(nullptr), m_numDisplayShapeKeys(0)
{
}

void hkpConvexPieceShape::getAabb(const hkTransform& t, float tolerance, hkAabb& out) const
{
    out.setEmpty();
    for (int i = 0; i < m_numVertices; ++i) {
        hkVector4 p;
        p.setTransformedPos(t, m_vertices[i]);
        for (int k = 0; k < 3; ++k) {
            out.m_min.v[k] = p.v[k] < out.m_min.v[k] ? p.v[k] : out.m_min.v[k];
            out.m_max.v[k] = p.v[k] > out.m_max.v[k] ? p.v[k] : out.m_max.v[k];
        }
    }
    if (m_numVertices > 0) {
        const float grow = m_radius + tolerance;
        for (int k = 0; k < 3; ++k) {
            out.m_min.v[k] -= grow;
            out.m_max.v[k] += grow;
        }
        out.m_min.v[3] = 0.0f;
        out.m_max.v[3] = 0.0f;
    }
}

const hkpShape* hkpConvexPieceShape::getChildShape(hkpShapeKey key, void* buffer) const
{
    return m_displayMesh->getChildShape(m_displayShapeKeys[int(key)], buffer);
}

bool hkpConvexPieceShape::castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const
{
    bool hit = false;
    alignas(16) char buffer[CHILD_BUFFER_SIZE];
    for (int i = 0; i < m_numDisplayShapeKeys; ++i) {
        if (m_displayMesh->getChildShape(m_displayShapeKeys[i], buffer)->castRay(input, output)) {
            hit = true;
        }
    }
    if (hit) {
        output.setKeyAtCurrentLevel(HK_INVALID_SHAPE_KEY);
    }
    return hit;
}

const hkVector4* hkpConvexPieceShape::getCollisionSpheres(hkVector4* buffer) const
{
    for (int i = 0; i < m_numVertices; ++i) {
        buffer[i] = m_vertices[i];
        buffer[i].v[3] = m_radius;
    }
    return buffer;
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
    int best = 0;
    for (int i = 1; i < m_numVertices; ++i) {
        if (direction.dot3(m_vertices[i]) > direction.dot3(m_vertices[best])) {
            best = i;
        }
    }
    if (m_numVertices == 0) {
        out.setZero4();
    } else {
        out = m_vertices[best];
    }
    out.v[3] = hkVertexIdToW(uint32_t(best));
}

hkVector4* hkpConvexPieceShape::convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const
{
    for (int i = 0; i < count; ++i) {
        if (ids[i] < m_numVertices) {
            *out = m_vertices[ids[i]];
        } else {
            out->setZero4();
        }
        out->v[3] = hkVertexIdToW(ids[i]);
        ++out;
    }
    return out;
}
