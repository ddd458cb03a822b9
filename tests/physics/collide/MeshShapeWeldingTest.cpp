/*
 * Checks that computing welding info on a mesh stores, for each triangle, the word the collide
 * utility works out for it through a bounding volume tree. Both tests use the same folded strip of
 * six triangles: they build a MOPP code, wrap mesh and code in a tree, take the expected words and
 * then let the mesh compute its own. The simple mesh keeps the word inside each triangle, while
 * the subpart mesh keeps one shared array. In both, child triangles must carry the word and
 * welding type, and run-time welding must end up disabled.
 */
#include <gtest/gtest.h>

#include <vector>

#include "physics/agents/primitive/hkpCollideGeometryUtil.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "tools/mopp/MoppBuilder.h"

namespace {

// A 3 x 1 strip of cells folded along x = 1 (z up past the fold), two triangles a cell.
void weldingStripVertices(std::vector<float>& out)
{
    for (int z = 0; z <= 1; ++z) {
        for (int x = 0; x <= 3; ++x) {
            // Vertex (x, z) gets index x + 4 * z. Heights are 0 at x = 0 and 1, then 0.5 and 1.0,
            // so the only bend is at x = 1.
            out.insert(out.end(), {float(x), x > 1 ? 0.5f * float(x - 1) : 0.0f, float(z)});
        }
    }
}

std::vector<int32_t> weldingStripIndices()
{
    std::vector<int32_t> out;
    for (int x = 0; x < 3; ++x) {
        // The upper row lies 4 indices further on. Cell 0 gives (0, 4, 1) and (1, 4, 5), cell 1
        // starts with (1, 5, 2), and the fold is the edge 1-5 that the last two share.
        out.insert(out.end(), {x, x + 4, x + 1, x + 1, x + 4, x + 5});
    }
    return out;
}

// The words the welding utility gives every triangle of a container, in key order.
std::vector<uint16_t> weldingWordsOf(const hkpBvTreeShape& tree, const hkpShapeContainer& c)
{
    // Position in the result equals the triangle number only while no key is skipped, so callers
    // take the words while every triangle is valid.
    std::vector<uint16_t> words;
    for (hkpShapeKey k = c.getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = c.getNextKey(k)) {
        words.push_back(hkpCollideGeometryUtil::calcTriangleWeldingInfo(&tree, &c, k));
    }
    return words;
}

TEST(MeshShapeWelding, SimpleMeshStoresEveryTrianglesWordAndTurnsRunTimeWeldingOff)
{
    collide_test::ThreadMemoryScope tm;
    std::vector<float> v;
    weldingStripVertices(v);
    const std::vector<int32_t> idx = weldingStripIndices();
    hkpSimpleMeshShape mesh(0.0f);
    for (size_t i = 0; i < v.size(); i += 3) {
        mesh.m_vertices.pushBack(hkVector4(v[i], v[i + 1], v[i + 2]));
    }
    for (size_t i = 0; i < idx.size(); i += 3) {
        hkpSimpleMeshShapeTriangle t;
        t.m_a = idx[i];
        t.m_b = idx[i + 1];
        t.m_c = idx[i + 2];
        // Preset to a nonzero word so that a triangle the computation passes over keeps it and
        // shows up in the comparison.
        t.m_weldingInfo = 0x7FFF;
        mesh.m_triangles.pushBack(t);
    }
    hkpMoppCode* code = hkpBuildMoppCode(mesh);
    ASSERT_NE(code, nullptr);
    {
        // The inner block destroys the tree before the test gives up its own reference to the
        // code.
        hkpMoppBvTreeShape tree(&mesh, code);
        const std::vector<uint16_t> want = weldingWordsOf(tree, mesh);
        // A degenerate triangle and one naming a vertex the mesh lacks join after the tree was
        // built: both get 0 (the second without being read).
        hkpSimpleMeshShapeTriangle flat;
        flat.m_a = 0;
        flat.m_b = 1;
        flat.m_c = 0;
        flat.m_weldingInfo = 0x1234;
        mesh.m_triangles.pushBack(flat);
        // The copy keeps 0x1234, so the 0 expected below has to be written. Index 1000 lies far
        // past the strip's 8 vertices.
        hkpSimpleMeshShapeTriangle outside = flat;
        outside.m_c = 1000;
        mesh.m_triangles.pushBack(outside);

        for (auto type : {hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE, hkpWeldingUtility::WELDING_TYPE_TWO_SIDED}) {
            // Reset on each round, so that welding reported as disabled is the work of the call
            // that follows.
            mesh.m_disableWelding = false;
            mesh.computeWeldingInfo(&tree, type);
            EXPECT_EQ(mesh.m_weldingType, type);
            EXPECT_FALSE(mesh.isWeldingEnabled());
            ASSERT_EQ(want.size(), 6u);
            int folded = 0;
            alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
            for (int t = 0; t < 6; ++t) {
                EXPECT_EQ(mesh.m_triangles[t].m_weldingInfo, want[size_t(t)]) << t;
                const auto* tri = static_cast<const hkpTriangleShape*>(mesh.getChildShape(hkpShapeKey(t), buffer));
                EXPECT_EQ(tri->m_weldingInfo, want[size_t(t)]);
                EXPECT_EQ(tri->m_weldingType, type);
                for (int e = 0; e < 3; ++e) {
                    // The flat inner edges and the open borders must give code 0 or 15. The fold
                    // counts once in triangle 1 and once in triangle 2, which makes 2.
                    const int c = hkpWeldingUtility::getEdgeWeldingCode(want[size_t(t)], e);
                    folded += (c != 0 && c != 15) ? 1 : 0;
                }
            }
            EXPECT_EQ(folded, 2) << "the fold's edge, seen from both sides";
            EXPECT_EQ(mesh.m_triangles[6].m_weldingInfo, 0);
            EXPECT_EQ(mesh.m_triangles[7].m_weldingInfo, 0);
        }
    }
    code->removeReference();
}

TEST(MeshShapeWelding, MeshNumbersItsSubpartsAndFillsOneWordATriangle)
{
    collide_test::ThreadMemoryScope tm;
    std::vector<float> v;
    weldingStripVertices(v);
    const std::vector<int32_t> idx = weldingStripIndices();
    // The cut falls between cell 0 and cell 1, right on the fold, so its two triangles sit in
    // different subparts and their words depend on finding a neighbour across subparts.
    const std::vector<int32_t> first(idx.begin(), idx.begin() + 6), rest(idx.begin() + 6, idx.end());
    hkpMeshShape mesh(0.0f, 12);
    for (const std::vector<int32_t>* r : {&first, &rest}) {
        hkpMeshShapeSubpart p;
        p.m_vertexBase = v.data();
        p.m_vertexStriding = 12;
        p.m_numVertices = int(v.size() / 3);
        p.m_indexBase = r->data();
        p.m_stridingType = hkpMeshShapeSubpart::INDICES_INT32;
        p.m_indexStriding = 12;
        p.m_numTriangles = int(r->size() / 3);
        // A deliberately wrong start value: the computation must replace it with the running
        // triangle count, 0 for the first subpart and 2 for the second.
        p.m_triangleOffset = 99;
        mesh.addSubpart(p);
    }
    hkpMoppCode* code = hkpBuildMoppCode(mesh);
    ASSERT_NE(code, nullptr);
    {
        hkpMoppBvTreeShape tree(&mesh, code);
        const std::vector<uint16_t> want = weldingWordsOf(tree, mesh);
        ASSERT_EQ(want.size(), 6u);
        for (auto type : {hkpWeldingUtility::WELDING_TYPE_CLOCKWISE, hkpWeldingUtility::WELDING_TYPE_TWO_SIDED}) {
            mesh.m_disableWelding = false;
            mesh.computeWeldingInfo(&tree, type);
            EXPECT_EQ(mesh.m_weldingType, type);
            EXPECT_FALSE(mesh.isWeldingEnabled());
            EXPECT_EQ(mesh.m_subparts[0].m_triangleOffset, 0);
            EXPECT_EQ(mesh.m_subparts[1].m_triangleOffset, 2);
            ASSERT_EQ(mesh.m_weldingInfo.getSize(), 6);
            alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
            int i = 0;
            // Keys jump from 1 to 1 << 20 at the second subpart while the words lie packed, so i
            // counts along separately. Key (1, 0) has its word at offset 2 + 0.
            for (hkpShapeKey k = mesh.getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = mesh.getNextKey(k), ++i) {
                EXPECT_EQ(mesh.m_weldingInfo[i], want[size_t(i)]) << i;
                const auto* tri = static_cast<const hkpTriangleShape*>(mesh.getChildShape(k, buffer));
                EXPECT_EQ(tri->m_weldingInfo, want[size_t(i)]);
                EXPECT_EQ(tri->m_weldingType, type);
            }
        }
        // A subpart whose count is negative takes no words.
        mesh.m_subparts[1].m_numTriangles = -5;
        mesh.computeWeldingInfo(&tree, hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
        EXPECT_EQ(mesh.m_weldingInfo.getSize(), 2);
        // Restores the real count before the tree and the mesh are destroyed.
        mesh.m_subparts[1].m_numTriangles = 4;
    }
    code->removeReference();
}

} // namespace
