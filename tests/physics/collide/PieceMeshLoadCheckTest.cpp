// A convex piece mesh through binary and XML packfiles: its stream names triangles of its display
// mesh by key, and a stream naming a key the display mesh does not have is refused once the
// mesh is finished, before any piece is built from it.
#include <gtest/gtest.h>

#include <vector>

#include "CollideTestSupport.h"
#include "PackfileTestSupport.h"
#include "physics/collide/shape/hkpConvexPieceMeshShape.h"
#include "physics/collide/shape/hkpMeshShape.h"

namespace {

// Two triangles of a unit square, and a stream of one two-triangle piece and single triangles.
struct PieceMeshFixture {
    hkpSimpleMeshShape mesh{0.0f};
    hkpConvexPieceStreamData stream;
    PieceMeshFixture(const std::vector<uint32_t>& pieceKeys, const std::vector<uint32_t>& singles)
    {
        mesh.m_vertices.pushBack(hkVector4(0, 0, 0));
        mesh.m_vertices.pushBack(hkVector4(1, 0, 0));
        mesh.m_vertices.pushBack(hkVector4(0, 0, 1));
        mesh.m_vertices.pushBack(hkVector4(1, 0, 1));
        hkpSimpleMeshShapeTriangle t;
        t.m_a = 0, t.m_b = 2, t.m_c = 1;
        mesh.m_triangles.pushBack(t);
        t.m_a = 1, t.m_b = 2, t.m_c = 3;
        mesh.m_triangles.pushBack(t);
        if (!pieceKeys.empty()) {
            stream.m_convexPieceOffsets.pushBack(0);
            stream.m_convexPieceStream.pushBack(uint32_t(pieceKeys.size()));
            for (uint32_t k : pieceKeys) {
                stream.m_convexPieceStream.pushBack(k);
            }
            // every corner of every triangle used
            const int bits = 3 * int(pieceKeys.size());
            for (int w = 0; w < (bits + 30) / 31; ++w) {
                const int left = bits - 31 * w;
                stream.m_convexPieceStream.pushBack(left >= 31 ? 0x7FFFFFFFu : (1u << left) - 1);
            }
        }
        for (uint32_t k : singles) {
            stream.m_convexPieceSingleTriangles.pushBack(k);
        }
    }
};

} // namespace

TEST(PieceMeshLoadCheck, StreamKeysMustNameDisplayMeshTriangles)
{
    collide_test::ThreadMemoryScope tm;
    struct Case {
        const char* what;
        std::vector<uint32_t> pieceKeys;
        std::vector<uint32_t> singles;
        bool loads;
    };
    const Case cases[] = {
        {"every key a triangle", {0, 1}, {1}, true},
        {"single triangle past the mesh", {}, {0, 100000}, false},
        {"single triangle just past the mesh", {0, 1}, {2}, false},
        {"piece triangle past the mesh", {0, 100000}, {}, false},
    };
    for (const Case& c : cases) {
        PieceMeshFixture f(c.pieceKeys, c.singles);
        hkpConvexPieceMeshShape shape(&f.mesh, &f.stream, 0.0f);
        for (packfile_test::Format format : {packfile_test::Format::BINARY, packfile_test::Format::XML}) {
            const std::vector<char> bytes = packfile_test::write(&shape, hkpConvexPieceMeshShapeClass, format);
            hkLoader loader;
            const auto* loaded = static_cast<const hkpConvexPieceMeshShape*>(
                packfile_test::load(loader, bytes, hkpConvexPieceMeshShapeClass));
            ASSERT_EQ(loaded != nullptr, c.loads) << c.what << " format " << int(format);
            if (!loaded) {
                continue;
            }
            // every child builds from the display mesh's triangles
            alignas(16) unsigned char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
            int children = 0;
            for (hkpShapeKey k = loaded->getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = loaded->getNextKey(k)) {
                const hkpShape* child = loaded->getChildShape(k, buffer);
                ASSERT_NE(child, nullptr);
                ++children;
            }
            EXPECT_EQ(children, int(c.singles.size()) + (c.pieceKeys.empty() ? 0 : 1)) << c.what;
        }
    }
}
