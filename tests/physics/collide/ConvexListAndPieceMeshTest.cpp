/*
 * Checks two shapes made of convex parts: a list of convex children, and pieces decoded from a
 * packed word stream over a triangle mesh. The list tests build it from boxes and follow its
 * bounds, support ids and ray keys back to the children. The piece tests share CubePieces, which
 * makes a cube mesh and encodes pieces into the stream by hand; the shape then decodes them into a
 * caller's buffer. Empty or malformed input has to give an inverted box, an invalid key or a piece
 * without vertices.
 */
#include <gtest/gtest.h>

#include <vector>

#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpConvexListShape.h"
#include "physics/collide/shape/hkpConvexPieceMeshShape.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/MeshTestSupport.h"

using namespace shape_test;
using collide_test::ThreadMemoryScope;

TEST(ConvexListShape, BoxesCachedOrNot)
{
    ThreadMemoryScope scope;
    hkpBoxShape a(hkVector4(1, 1, 1), 0.1f);
    hkpBoxShape b0(hkVector4(0.5f, 0.5f, 0.5f), 0.1f);
    hkpConvexTranslateShape b(&b0, hkVector4(10, 0, 0));
    const hkpConvexShape* kids[] = {&a, &b};
    hkpConvexListShape list(kids, 2);
    EXPECT_TRUE(list.m_useCachedAabb);
    EXPECT_EQ(list.m_minDistanceToUseConvexHullForGetClosestPoints, 1.0f);
    EXPECT_EQ(list.getRadius(), 0.1f);
    hkAabb cached, plain;
    list.getAabb(hkTransform::getIdentity(), 0.5f, cached);
    // the union of the children's boxes (each with its radius), then tolerance and radius
    EXPECT_FLOAT_EQ(cached.m_min.v[0], -1.1f - 0.6f);
    EXPECT_FLOAT_EQ(cached.m_max.v[0], 10.6f + 0.6f);
    // Without the cache the radius counts once: -1 - 0.1 - 0.5 = -1.6 and 10.5 + 0.1 + 0.5 = 11.1.
    // The cached box above counts it twice and is wider by 0.1 at each end.
    list.setUseCachedAabb(false);
    list.getAabb(hkTransform::getIdentity(), 0.5f, plain);
    EXPECT_FLOAT_EQ(plain.m_min.v[0], -1.6f);
    EXPECT_FLOAT_EQ(plain.m_max.v[0], 11.1f);
    EXPECT_FLOAT_EQ(plain.m_max.v[1], 1.6f);
}

TEST(ConvexListShape, SupportIdsCarryTheChildAndRoundTrip)
{
    ThreadMemoryScope scope;
    hkpBoxShape a(hkVector4(1, 1, 1), 0);
    hkpBoxShape b0(hkVector4(1, 1, 1), 0);
    hkpConvexTranslateShape b(&b0, hkVector4(3, 0, 0));
    const hkpConvexShape* kids[] = {&a, &b};
    hkpConvexListShape list(kids, 2);
    hkVector4 s;
    list.getSupportingVertex(hkVector4(1, 0.1f, 0.1f), s);
    // The bits above the low eight hold the child's index. Along x the second box reaches 3 + 1 =
    // 4 and the first only 1, so child 1 wins.
    EXPECT_EQ(hkVertexIdFromW(s.v[3]) >> 8, 1u);
    EXPECT_EQ(hkMath::floatBits(s.v[3]) & 0xFF000000u, 0x3F000000u);
    list.getSupportingVertex(hkVector4(0, 1, 0), s); // equal projections: the first child
    EXPECT_EQ(hkVertexIdFromW(s.v[3]) >> 8, 0u);
    Random rnd(142);
    for (int i = 0; i < 100; ++i) {
        list.getSupportingVertex(rnd.direction(), s);
        // The 16-bit id alone must be enough to rebuild the vertex exactly, including the w lane
        // that carries the id.
        const uint16_t id = uint16_t(hkVertexIdFromW(s.v[3]));
        hkVector4 back;
        list.convertVertexIdsToVertices(&id, 1, &back);
        EXPECT_TRUE(near3(back, s, 0));
        EXPECT_EQ(hkMath::floatBits(back.v[3]), hkMath::floatBits(s.v[3]));
    }
    hkpShapeRayCastOutput out;
    // The second box spans x from 2 to 4, so a ray of length 20 starting at x = 10 enters it after
    // 6 units, at 6 / 20 = 0.3.
    ASSERT_TRUE(list.castRay(ray(hkVector4(10, 0, 0), hkVector4(-10, 0, 0)), out));
    EXPECT_EQ(out.m_shapeKeys[0], 1u);
    EXPECT_FLOAT_EQ(out.m_hitFraction, 0.3f);
    EXPECT_EQ(list.getNumCollisionSpheres(), 16);
}

TEST(ConvexListShape, EmptyListReadsNoChild)
{
    ThreadMemoryScope scope;
    hkpConvexListShape list(nullptr, 0);
    EXPECT_EQ(list.getFirstKey(), HK_INVALID_SHAPE_KEY);
    EXPECT_EQ(list.getNumChildShapes(), 0);
    hkVector4 v;
    // With no children there is no vertex value to expect; these two calls only have to return
    // without reading a child.
    list.getFirstVertex(v);
    list.getSupportingVertex(hkVector4(1, 0, 0), v);
    list.setUseCachedAabb(false);
    hkAabb box;
    list.getAabb(hkTransform::getIdentity(), 0.0f, box);
    // Min above max is the inverted box of an empty union.
    EXPECT_GT(box.m_min.v[0], box.m_max.v[0]);
    hkpShapeRayCastOutput out;
    EXPECT_FALSE(list.castRay(ray(hkVector4(1, 0, 0), hkVector4(-1, 0, 0)), out));
}

namespace {
// A unit cube's faces as a simple mesh (12 triangles), and a piece stream over it.
struct CubePieces {
    hkpSimpleMeshShape* mesh;
    hkpConvexPieceStreamData* stream;
    CubePieces()
    {
        mesh = hkCreateObject<hkpSimpleMeshShape>(0.0f);
        for (int i = 0; i < 8; ++i) {
            // The vertex index spells out its position: bit 0 is x, bit 1 is y and bit 2 is z, so
            // vertex 5 is (1, 0, 1).
            mesh->m_vertices.pushBack(hkVector4(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
        }
        // Face f is split along its first diagonal into triangles 2f and 2f + 1. The first face
        // gives triangle 0 {0, 2, 3} and triangle 1 {0, 3, 1}; the tests rely on this numbering.
        const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& f : faces) {
            hkpSimpleMeshShapeTriangle t;
            t = {f[0], f[1], f[2], 0};
            mesh->m_triangles.pushBack(t);
            t = {f[0], f[2], f[3], 0};
            mesh->m_triangles.pushBack(t);
        }
        stream = hkCreateObject<hkpConvexPieceStreamData>();
    }
    ~CubePieces()
    {
        mesh->removeReference();
        stream->removeReference();
    }
    // Appends a multi piece over the given triangles with the corner bits of each.
    void addPiece(const std::vector<uint32_t>& triangles, const std::vector<int>& cornerBits)
    {
        // The offset is taken before anything is appended, so it points at the piece's count word.
        // The triangle indices follow, then the corner bit words.
        stream->m_convexPieceOffsets.pushBack(uint32_t(stream->m_convexPieceStream.getSize()));
        stream->m_convexPieceStream.pushBack(uint32_t(triangles.size()));
        for (uint32_t t : triangles) {
            stream->m_convexPieceStream.pushBack(t);
        }
        // Each word holds 31 corner bits, rounded up to whole words: 2 triangles need 6 bits and
        // one word, 11 need 33 bits and two.
        const int words = (int(triangles.size()) * 3 + 30) / 31;
        const int first = stream->m_convexPieceStream.getSize();
        for (int w = 0; w < words; ++w) {
            stream->m_convexPieceStream.pushBack(0);
        }
        for (int b : cornerBits) {
            // A corner bit is 3 times the triangle's place in this piece plus its corner, not a
            // mesh index. Bits are only ORed in, so the words must have been pushed as zero first.
            stream->m_convexPieceStream[first + b / 31] |= 1u << (b % 31);
        }
    }
};
} // namespace

TEST(ConvexPieceMeshShape, PiecesFromTheStream)
{
    ThreadMemoryScope scope;
    CubePieces c;
    // the two triangles of the bottom face sharing an edge: four distinct corners
    c.addPiece({0, 1}, {0, 1, 2, 5});
    // Single triangles are numbered after the stream's pieces, so with one piece this one gets key
    // 1.
    c.stream->m_convexPieceSingleTriangles.pushBack(11);
    hkpConvexPieceMeshShape shape(c.mesh, c.stream, 0.05f);
    EXPECT_EQ(shape.getFirstKey(), 0u);
    EXPECT_EQ(shape.getNextKey(0), 1u);
    EXPECT_EQ(shape.getNextKey(1), HK_INVALID_SHAPE_KEY);
    alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    const auto* piece = static_cast<const hkpConvexPieceShape*>(shape.getChildShape(0, buffer));
    EXPECT_EQ(piece->getType(), HK_SHAPE_CONVEX_PIECE);
    ASSERT_EQ(piece->m_numVertices, 4);
    EXPECT_TRUE(near3(piece->m_vertices[3], hkVector4(1, 0, 0), 0)); // triangle 1, corner 2: vertex 1
    EXPECT_EQ(piece->m_numTriangles, 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(piece->m_vertices) % 16, 0u);
    // The same buffer is used again, so the first piece must not be read after this call.
    const auto* single = static_cast<const hkpConvexPieceShape*>(shape.getChildShape(1, buffer));
    EXPECT_EQ(single->m_numVertices, 3);
    EXPECT_EQ(single->m_triangleKeys[0], 11u);
    hkAabb box;
    shape.getAabb(hkTransform::getIdentity(), 0.0f, box);
    EXPECT_FLOAT_EQ(box.m_min.v[0], -0.05f);
    EXPECT_FLOAT_EQ(box.m_max.v[0], 1.05f);
    EXPECT_FLOAT_EQ(box.m_min.v[3], -0.05f); // pieces grow w as well
    EXPECT_FLOAT_EQ(box.m_max.v[3], 0.05f);
    hkpShapeRayCastOutput out;
    // The point x = y lies on the edge shared by both triangles; whichever one is hit, the key is
    // that of the piece.
    ASSERT_TRUE(shape.castRay(ray(hkVector4(0.3f, 0.3f, -5), hkVector4(0.3f, 0.3f, 5)), out)); // the z = 0 face
    EXPECT_EQ(out.m_shapeKeys[0], 0u);
}

TEST(ConvexPieceMeshShape, CornerBitsSpanWords)
{
    ThreadMemoryScope scope;
    CubePieces c;
    // eleven triangles: bit 31 (triangle 10, corner 1) sits in the second word, bit 0
    std::vector<uint32_t> tris;
    for (uint32_t t = 0; t < 11; ++t) {
        tris.push_back(t);
    }
    c.addPiece(tris, {31});
    hkpConvexPieceMeshShape shape(c.mesh, c.stream, 0.0f);
    // Skips the count word, the 11 indices and the first bit word. Bit 31 falls in word 31 / 31 =
    // 1 at position 31 % 31 = 0, hence the value 1.
    EXPECT_EQ(c.stream->m_convexPieceStream[1 + 11 + 1], 1u);
    alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    const auto* piece = static_cast<const hkpConvexPieceShape*>(shape.getChildShape(0, buffer));
    ASSERT_EQ(piece->m_numVertices, 1);
    EXPECT_TRUE(near3(piece->m_vertices[0], c.mesh->m_vertices[c.mesh->m_triangles[10].m_b], 0));
}

TEST(ConvexPieceMeshShape, BadPiecesAreRefused)
{
    ThreadMemoryScope scope;
    CubePieces c;
    hkpConvexPieceMeshShape empty(c.mesh, c.stream, 0.0f);
    EXPECT_EQ(empty.getFirstKey(), HK_INVALID_SHAPE_KEY);
    hkAabb box;
    empty.getAabb(hkTransform::getIdentity(), 0.0f, box);
    EXPECT_GT(box.m_min.v[0], box.m_max.v[0]);

    // every corner of all twelve triangles: more than a child buffer holds
    std::vector<uint32_t> tris;
    std::vector<int> bits;
    for (int t = 0; t < 12; ++t) {
        tris.push_back(uint32_t(t));
        bits.insert(bits.end(), {3 * t, 3 * t + 1, 3 * t + 2});
    }
    c.addPiece(tris, bits);
    // an offset past the stream's end
    c.stream->m_convexPieceOffsets.pushBack(1000);
    // The stream holds 1 + 12 + 2 = 15 words here, so key 0 has too many corners (36) and key 1
    // starts outside the stream.
    hkpConvexPieceMeshShape shape(c.mesh, c.stream, 0.0f);
    ASSERT_GT(36, hkpConvexPieceMeshShape::maxPieceVertices());
    alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    for (hkpShapeKey k = 0; k < 2; ++k) {
        // Cleared for each key, so the count below belongs to this piece alone.
        scope.errors.reports.clear();
        const auto* piece = static_cast<const hkpConvexPieceShape*>(shape.getChildShape(k, buffer));
        EXPECT_EQ(piece->m_numVertices, 0);
        EXPECT_EQ(scope.errors.reports.size(), 1u);
    }
}
