#include "tools/mopp/MeshWelding.h"

#include "physics/agents/primitive/hkpCollideGeometryUtil.h"

void hkpComputeMeshWeldingInfo(hkpMeshShape& mesh, const hkpBvTreeShape& tree, hkpWeldingUtility::WeldingType type)
{
    int total = 0;
    for (int i = 0; i < mesh.m_subparts.getSize(); ++i) {
        mesh.m_subparts[i].m_triangleOffset = total;
        total += mesh.m_subparts[i].m_numTriangles;
    }
    mesh.m_weldingInfo.setSize(total, uint16_t(0));
    mesh.m_weldingType = uint8_t(type);
    for (hkpShapeKey key = mesh.getFirstKey(); key != HK_INVALID_SHAPE_KEY; key = mesh.getNextKey(key)) {
        const int w = mesh.getTriangleIndex(key) + mesh.m_subparts[mesh.getSubpartIndex(key)].m_triangleOffset;
        mesh.m_weldingInfo[w] = hkpCollideGeometryUtil::calcTriangleWeldingInfo(&tree, &mesh, key);
    }
}
