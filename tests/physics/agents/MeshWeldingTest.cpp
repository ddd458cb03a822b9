/*
 * Builds a small folded sheet as a mesh, computes its welding info through a MOPP tree, and checks
 * that each triangle handed out by the mesh carries the word calculated directly for its key. The
 * edge codes inside the words are then checked against the known shape of the sheet.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "physics/agents/primitive/hkpCollideGeometryUtil.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "tools/mopp/MeshWelding.h"
#include "tools/mopp/MoppBuilder.h"

using collide_test::ThreadMemoryScope;

TEST(MeshWelding, MeshTrianglesCarryTheirWeldingWords)
{
    ThreadMemoryScope tm;
    // a 3 x 2 cell sheet folded along x = 1, in two subparts (the second cell row on its own)
    std::vector<float> vertices;
    for (int z = 0; z <= 2; ++z) {
        for (int x = 0; x <= 3; ++x) {
            // Height is 0 up to x = 1, then 0.5 at x = 2 and 1 at x = 3, so x = 1 is the only
            // crease.
            vertices.insert(vertices.end(), {float(x), x > 1 ? 0.5f * float(x - 1) : 0.0f, float(z)});
        }
    }
    std::vector<int32_t> rows[2];
    for (int z = 0; z < 2; ++z) {
        for (int x = 0; x < 3; ++x) {
            // Each row of z has 4 vertices. Cell x = 2, z = 1 has v = 6 and gives triangles 6, 10,
            // 7 and 7, 10, 11, which share the diagonal 7-10.
            const int v = z * 4 + x;
            rows[z].insert(rows[z].end(), {v, v + 4, v + 1, v + 1, v + 4, v + 5});
        }
    }
    hkpMeshShape mesh(0.0f, 12);
    // The subparts point into rows and vertices, so r must be a reference: a copy would be gone
    // after its iteration. Both strides are 12 bytes, three floats or three 32-bit indices.
    for (auto& r : rows) {
        hkpMeshShapeSubpart p;
        p.m_vertexBase = vertices.data();
        p.m_vertexStriding = 12;
        p.m_numVertices = int(vertices.size() / 3);
        p.m_indexBase = r.data();
        p.m_stridingType = hkpMeshShapeSubpart::INDICES_INT32;
        p.m_indexStriding = 12;
        p.m_numTriangles = int(r.size() / 3);
        mesh.addSubpart(p);
    }
    hkpMoppCode* code = hkpBuildMoppCode(mesh);
    ASSERT_NE(code, nullptr);
    {
        // The inner scope destroys the tree before the code it was built on is released.
        hkpMoppBvTreeShape tree(&mesh, code);
        hkpComputeMeshWeldingInfo(mesh, tree);
        ASSERT_EQ(mesh.m_weldingInfo.getSize(), 12);
        EXPECT_EQ(mesh.m_subparts[1].m_triangleOffset, 6);
        int folded = 0;
        alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
        for (hkpShapeKey key = mesh.getFirstKey(); key != HK_INVALID_SHAPE_KEY; key = mesh.getNextKey(key)) {
            const uint16_t want = hkpCollideGeometryUtil::calcTriangleWeldingInfo(&tree, &mesh, key);
            const auto* tri = static_cast<const hkpTriangleShape*>(mesh.getChildShape(key, buffer));
            EXPECT_EQ(tri->m_weldingInfo, want) << key;
            EXPECT_EQ(tri->m_weldingType, hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
            bool flatNeighbour = false;
            for (int e = 0; e < 3; ++e) {
                const int c = hkpWeldingUtility::getEdgeWeldingCode(want, e);
                flatNeighbour = flatNeighbour || c == 15;
                // Border edges must yield 0 or 15, or the total would exceed 4.
                folded += (c != 0 && c != 15) ? 1 : 0;
            }
            EXPECT_TRUE(flatNeighbour) << "every triangle shares its cell's diagonal with a flat neighbour";
        }
        EXPECT_EQ(folded, 4) << "the fold's two edges, seen from both sides";
    }
    code->removeReference();
}
