// The welding words of the simple mesh and the mesh shape: per triangle, from the narrow
// phase's welding utility through a tree built over the mesh.
#include "physics/agents/primitive/hkpCollideGeometryUtil.h"
#include "physics/collide/shape/hkpBvTreeShape.h"
#include "physics/collide/shape/hkpMeshShape.h"

// Each triangle's word is written back into its own record, with the triangle index as the key, so
// a later change to the vertices or triangles leaves stale words until this runs again. Without a
// tree every word becomes 0.
void hkpSimpleMeshShape::computeWeldingInfo(const hkpBvTreeShape* bvTree, hkpWeldingUtility::WeldingType weldingType)
{
    m_weldingType = uint8_t(weldingType);
    const bool isNotTwoSided = weldingType != hkpWeldingUtility::WELDING_TYPE_TWO_SIDED;
    const int nv = m_vertices.getSize();
    for (int t = 0; t < m_triangles.getSize(); ++t) {
        hkpSimpleMeshShapeTriangle& tri = m_triangles[t];
        // The casts let one comparison reject negative indices too: -1 turns into 4294967295,
        // which is never below the vertex count.
        const bool inRange = unsigned(tri.m_a) < unsigned(nv) && unsigned(tri.m_b) < unsigned(nv) &&
                             unsigned(tri.m_c) < unsigned(nv);
        tri.m_weldingInfo = inRange && bvTree != nullptr
                                ? hkpCollideGeometryUtil::calcTriangleWeldingInfo(bvTree, this, hkpShapeKey(t),
                                                                                  isNotTwoSided)
                                : uint16_t(0);
    }
    m_disableWelding = true;
}

// Works in two passes, because the word array can be sized only once all offsets are known. A
// triangle's word lies at its subpart's offset plus its index.
void hkpMeshShape::computeWeldingInfo(const hkpBvTreeShape* bvTree, hkpWeldingUtility::WeldingType weldingType)
{
    int total = 0;
    for (int i = 0; i < m_subparts.getSize(); ++i) {
        // Triangle counts of 3, 0 and 5 give offsets 0, 3 and 3 and a total of 8.
        m_subparts[i].m_triangleOffset = total;
        const int n = m_subparts[i].m_numTriangles;
        // A count that is negative (or would carry the total past the largest size) adds nothing.
        if (n > 0 && n <= hkArrayUtil::CAPACITY_MASK - total) {
            total += n;
        }
    }
    m_weldingInfo.setSize(total, uint16_t(0));
    const bool isNotTwoSided = weldingType != hkpWeldingUtility::WELDING_TYPE_TWO_SIDED;
    for (int s = 0; s < m_subparts.getSize(); ++s) {
        const hkpMeshShapeSubpart& part = m_subparts[s];
        const int n = part.m_numTriangles > 0 ? part.m_numTriangles : 0;
        // The second condition keeps writes inside the word array when the first pass left a
        // subpart's count out of the total.
        for (int t = 0; t < n && part.m_triangleOffset + t < total; ++t) {
            uint16_t word = 0;
            if (bvTree != nullptr && part.indicesInRange(t)) {
                // With 12 subpart bits, subpart 2 and triangle 5 give the key (2 << 20) | 5 =
                // 2097157.
                word = hkpCollideGeometryUtil::calcTriangleWeldingInfo(bvTree, this, makeKey(s, t), isNotTwoSided);
            }
            m_weldingInfo[part.m_triangleOffset + t] = word;
        }
    }
    m_disableWelding = true;
    m_weldingType = uint8_t(weldingType);
}
