/*
 * Builds one triangle of subpart 0 in the caller's buffer: it reads three 16-bit indices, fetches
 * and scales the corners they name, and attaches the triangle's welding value.
 */
#include "physics/collide/shape/hkpFastMeshShape.h"

#include <cstring>
#include <new>

#include "physics/collide/shape/hkpTriangleShape.h"

const hkpShape* hkpFastMeshShape::getChildShape(hkpShapeKey key, void* buffer) const
{
    const hkpMeshShapeSubpart& s = m_subparts[0];
    const char* tri = static_cast<const char*>(s.m_indexBase) + ptrdiff_t(key) * s.m_indexStriding;
    uint16_t idx[3];
    std::memcpy(idx, tri, sizeof(idx));
    // With the flag at 1, odd triangles swap their last two corners: key 3 gives f = 1 and the
    // order idx[0], idx[2], idx[1]. The flag must be 0 or 1, since f indexes idx.
    const int f = int(key) & s.m_flipAlternateTriangles;
    const uint16_t order[3] = {idx[0], idx[1 + f], idx[1 + (f ^ 1)]};
    const int w = s.m_triangleOffset + int(key);
    // The unsigned compare sends a negative w to the 0 case too.
    const uint16_t welding = (m_weldingInfo.getSize() != 0 && unsigned(w) < unsigned(m_weldingInfo.getSize()))
                                 ? m_weldingInfo[w]
                                 : uint16_t(0);
    hkpTriangleShape* t = new (buffer) hkpTriangleShape(m_radius, welding, m_weldingType);
    hkVector4* corners[3] = {&t->m_vertexA, &t->m_vertexB, &t->m_vertexC};
    for (int k = 0; k < 3; ++k) {
        const char* p = reinterpret_cast<const char*>(s.m_vertexBase) + ptrdiff_t(order[k]) * s.m_vertexStriding;
        // the fourth float only where the stride leaves room for it
        float v[4] = {0, 0, 0, 0};
        std::memcpy(v, p, s.m_vertexStriding >= 16 ? 4 * sizeof(float) : 3 * sizeof(float));
        corners[k]->set(v[0] * m_scaling.v[0], v[1] * m_scaling.v[1], v[2] * m_scaling.v[2], v[3] * m_scaling.v[3]);
    }
    return t;
}
