/*
 * Checks a convex piece, a hull over chosen triangles of a display mesh, through its support ids,
 * child container, bounds and ray casts. CubePiece builds a cube mesh and fills in the piece's
 * pointers directly. Two numberings meet throughout: a position counts triangles within the piece,
 * while a mesh key names the triangle in the mesh. Support ids and ray result keys use positions,
 * whereas the ray filter is asked with mesh keys. RefuseKey and ChildCollector record what the
 * piece passes to a filter and to a collector.
 */
#include <gtest/gtest.h>

#include <vector>

#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/shape/hkpConvexPieceShape.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/ShapeTestSupport.h"

using namespace shape_test;
using collide_test::ThreadMemoryScope;

namespace {
// A unit cube's faces as a simple mesh (12 triangles) and a piece over some of them.
struct CubePiece {
    hkpSimpleMeshShape* mesh;
    std::vector<hkVector4> vertices;
    std::vector<hkpShapeKey> keys;
    hkpConvexPieceShape piece;

    CubePiece(std::vector<hkpShapeKey> triangleKeys, float radius) : keys(std::move(triangleKeys)), piece(radius)
    {
        mesh = hkCreateObject<hkpSimpleMeshShape>(0.0f);
        for (int i = 0; i < 8; ++i) {
            mesh->m_vertices.pushBack(hkVector4(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
        }
        // Each quad becomes two triangles, so face f owns mesh keys 2f and 2f + 1: keys 0 and 1
        // are the z = 0 face, 2 and 3 the z = 1 face.
        const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& f : faces) {
            hkpSimpleMeshShapeTriangle t;
            t = {f[0], f[1], f[2], 0};
            mesh->m_triangles.pushBack(t);
            t = {f[0], f[2], f[3], 0};
            mesh->m_triangles.pushBack(t);
        }
        // Corners are copied triangle by triangle and shared ones are kept as duplicates, so entry
        // 3 * position + corner is that triangle's corner. With keys {0, 2, 4}, entry 7 is corner
        // 1 of mesh triangle 4.
        for (hkpShapeKey k : keys) {
            const auto& t = mesh->m_triangles[int(k)];
            for (int c : {t.m_a, t.m_b, t.m_c}) {
                vertices.push_back(mesh->m_vertices[c]);
            }
        }
        // The piece gets raw pointers to the mesh and into both vectors, so neither vector may
        // grow or be replaced once this constructor has run.
        piece.m_displayMesh = mesh;
        piece.m_vertices = vertices.data();
        piece.m_numVertices = int32_t(vertices.size());
        piece.m_triangleKeys = keys.data();
        piece.m_numTriangles = int32_t(keys.size());
    }
    ~CubePiece() { mesh->removeReference(); }
    // The triangle argument is a position in keys, not a mesh key, and c runs from 0 to 2.
    hkVector4 corner(int triangle, int c) const
    {
        const auto& t = mesh->m_triangles[int(keys[triangle])];
        return mesh->m_vertices[c == 0 ? t.m_a : (c == 1 ? t.m_b : t.m_c)];
    }
};

std::vector<hkpShapeKey> allTwelve()
{
    std::vector<hkpShapeKey> k;
    for (hkpShapeKey i = 0; i < 12; ++i) {
        k.push_back(i);
    }
    return k;
}

// Refuses one display-mesh key and records what it was asked.
class RefuseKey : public hkpRayShapeCollectionFilter {
public:
    explicit RefuseKey(hkpShapeKey k) : refused(k) {}
    bool isCollisionEnabled(const hkpShapeRayCastInput&, const hkpShape& shape, const hkpShapeContainer& container,
                            hkpShapeKey key) const override
    {
        asked.push_back(key);
        shapes.push_back(&shape);
        containers.push_back(&container);
        return key != refused;
    }
    hkpShapeKey refused;
    // Mutable because the filter's query is const, yet the test needs the order of the questions.
    mutable std::vector<hkpShapeKey> asked;
    mutable std::vector<const hkpShape*> shapes;
    mutable std::vector<const hkpShapeContainer*> containers;
};

class ChildCollector : public hkpRayHitCollector {
public:
    struct Hit {
        hkpShapeKey key;
        const hkpCdBody* parent;
        const void* motion;
        hkpShapeType type;
        float fraction;
    };
    std::vector<Hit> hits;
    void addRayHit(const hkpCdBody& body, const hkpShapeRayCastOutput& out) override
    {
        // The values are copied out of the body, so the hits can be examined after the cast has
        // returned; parent and motion are kept as addresses for comparison only.
        hits.push_back({body.m_shapeKey, body.m_parent, body.m_motion, body.m_shape->getType(), out.m_hitFraction});
    }
};
} // namespace

TEST(ConvexPieceShape, SupportIdNamesTriangleAndCorner)
{
    ThreadMemoryScope scope;
    // mesh triangles {0,2,3}, {4,5,7}, {0,1,5}: only the third holds corner (1,0,0), as its vertex 1
    CubePiece c({0, 2, 4}, 0.0f);
    hkVector4 s;
    c.piece.getSupportingVertex(hkVector4(1, -1, -1), s);
    EXPECT_TRUE(near3(s, hkVector4(1, 0, 0), 0));
    // The id is 3 * position + corner = 3 * 2 + 1 = 7, placed in the low bits of 0x3f000000, which
    // is 0.5 as a float.
    EXPECT_EQ(bits(s.v[3]), 0x3f000000u | 7u);
    const uint16_t id = 7;
    hkVector4 back[2];
    // The return value points one past the last vertex written.
    EXPECT_EQ(c.piece.convertVertexIdsToVertices(&id, 1, back), back + 1);
    EXPECT_TRUE(near3(back[0], s, 0));
    EXPECT_EQ(bits(back[0].v[3]), 0x3f000007u);
    // equal projections: the first triangle found keeps the vertex (the shared corner 0 of all three)
    c.piece.getSupportingVertex(hkVector4(-1, -1, -1), s);
    EXPECT_EQ(bits(s.v[3]), 0x3f000000u);
}

TEST(ConvexPieceShape, RandomSupportsAreTheFurthestCornerAndRoundTrip)
{
    ThreadMemoryScope scope;
    CubePiece c(allTwelve(), 0.1f);
    Random rnd(133);
    for (int n = 0; n < 300; ++n) {
        const hkVector4 d = rnd.direction();
        hkVector4 s;
        c.piece.getSupportingVertex(d, s);
        // The reference answer is a plain search over all 36 triangle corners. The piece's radius
        // of 0.1 is left out of it, since the support vertex lies on the triangles themselves.
        float best = -1e30f;
        for (int i = 0; i < 12; ++i) {
            for (int k = 0; k < 3; ++k) {
                best = std::max(best, d.dot3(c.corner(i, k)));
            }
        }
        EXPECT_FLOAT_EQ(d.dot3(s), best);
        const uint32_t w = bits(s.v[3]);
        ASSERT_EQ(w & 0xffff0000u, 0x3f000000u);
        const uint16_t id = uint16_t(w & 0xffffu);
        ASSERT_LT(id, 36u);
        // Every cube corner belongs to several triangles, so more than one id can be right. The
        // test therefore decodes the id it got and compares the point instead of expecting a fixed
        // id.
        EXPECT_TRUE(near3(c.corner(id / 3, id % 3), s, 0));
        hkVector4 back;
        c.piece.convertVertexIdsToVertices(&id, 1, &back);
        EXPECT_TRUE(near3(back, s, 0));
        EXPECT_EQ(bits(back.v[3]), w);
    }
}

TEST(ConvexPieceShape, IdsPastTheTrianglesReadNothing)
{
    ThreadMemoryScope scope;
    CubePiece c({0, 1}, 0.0f);
    // Two triangles have ids 0 to 5. Id 5 is the last corner of the second one; 6 is the first id
    // past the end and 0xffff the largest possible.
    const uint16_t ids[] = {5, 6, 0xffff};
    hkVector4 out[3];
    c.piece.convertVertexIdsToVertices(ids, 3, out);
    EXPECT_TRUE(near3(out[0], c.corner(1, 2), 0));
    EXPECT_TRUE(near3(out[1], hkVector4(0, 0, 0), 0));
    // An id past the end still comes back in w, even though it names no corner.
    EXPECT_EQ(bits(out[2].v[3]), 0x3f00ffffu);

    // A piece without triangles must still write a support with id 0 and offer no child keys.
    CubePiece none({}, 0.0f);
    hkVector4 s;
    none.piece.getSupportingVertex(hkVector4(1, 0, 0), s);
    EXPECT_EQ(bits(s.v[3]), 0x3f000000u);
    EXPECT_EQ(none.piece.getFirstKey(), HK_INVALID_SHAPE_KEY);
    EXPECT_EQ(none.piece.getNumChildShapes(), 0);
}

TEST(ConvexPieceShape, ContainerWalksTheMemberTriangles)
{
    ThreadMemoryScope scope;
    CubePiece c({9, 3, 7}, 0.0f);
    EXPECT_EQ(c.piece.getContainer(), static_cast<const hkpShapeContainer*>(&c.piece));
    EXPECT_EQ(c.piece.getType(), HK_SHAPE_CONVEX_PIECE);
    // Child keys are the positions 0 to 2 whatever the mesh keys are; child 1 is built from mesh
    // triangle 3.
    EXPECT_EQ(c.piece.getFirstKey(), 0u);
    EXPECT_EQ(c.piece.getNextKey(0), 1u);
    EXPECT_EQ(c.piece.getNextKey(1), 2u);
    EXPECT_EQ(c.piece.getNextKey(2), 0xFFFFFFFFu);
    EXPECT_EQ(c.piece.getNumChildShapes(), 3);
    alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    const auto* tri = static_cast<const hkpTriangleShape*>(c.piece.getChildShape(1, buffer));
    ASSERT_EQ(tri->getType(), HK_SHAPE_TRIANGLE);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(near3(tri->getVertex(k), c.corner(1, k), 0));
    }
    // One sphere per triangle corner, 3 * 3 = 9 with duplicates, each taking the piece's radius as
    // its w, here 0.
    EXPECT_EQ(c.piece.getNumCollisionSpheres(), 9);
    hkVector4 spheres[9];
    c.piece.getCollisionSpheres(spheres);
    EXPECT_EQ(spheres[4].v[3], 0.0f);
    // The centre is simply the first vertex, not an average.
    hkVector4 centre;
    c.piece.getCentre(centre);
    EXPECT_TRUE(near3(centre, c.vertices[0], 0));
}

TEST(ConvexPieceShape, BoxGrowsByToleranceAndRadiusOnAllFour)
{
    ThreadMemoryScope scope;
    CubePiece c({0, 1}, 0.25f); // the z = 0 face
    // The turn and shift take (x, y) to (10 - y, x). The growth is the tolerance 0.5 plus the
    // radius 0.25, and it reaches the w lane too.
    hkTransform t(hkQuaternion(hkVector4(0, 0, 1), 1.5707964f), hkVector4(10, 0, 0));
    hkAabb box;
    c.piece.getAabb(t, 0.5f, box);
    // the face turned a quarter about z spans x in [9, 10], y in [0, 1], z 0
    const float lo[4] = {9 - 0.75f, 0 - 0.75f, -0.75f, -0.75f};
    const float hi[4] = {10 + 0.75f, 1 + 0.75f, 0.75f, 0.75f};
    for (int k = 0; k < 4; ++k) {
        // The angle is a rounded quarter turn, so the bounds are compared with a small margin.
        EXPECT_NEAR(box.m_min.v[k], lo[k], 1e-5f) << k;
        EXPECT_NEAR(box.m_max.v[k], hi[k], 1e-5f) << k;
    }
}

TEST(ConvexPieceShape, RayHitsNearestMemberTriangleThroughTheFilter)
{
    ThreadMemoryScope scope;
    // the z = 0 face (mesh 0, 1) and the z = 1 face (mesh 2, 3)
    CubePiece c({2, 3, 0, 1}, 0.0f);
    // The ray covers 4 units in z, meeting z = 0 at 1 / 4 = 0.25 and z = 1 at 2 / 4 = 0.5. The far
    // face comes first in the piece, so stopping at the first hit found would give the wrong
    // answer.
    const hkpShapeRayCastInput plain = ray(hkVector4(0.7f, 0.2f, -1), hkVector4(0.7f, 0.2f, 3));
    hkpShapeRayCastOutput out;
    out.m_shapeKeyIndex = 1; // called one level down a key path
    ASSERT_TRUE(c.piece.castRay(plain, out));
    EXPECT_FLOAT_EQ(out.m_hitFraction, 0.25f);
    // The cast writes its key at the level it was called with and ends the path one slot later,
    // but leaves the caller's level unchanged.
    EXPECT_EQ(out.m_shapeKeyIndex, 1);
    // the key at this level is the position of the hit triangle among the piece's triangles
    // (x > y: mesh triangle 1 of the bottom face, position 3)
    const hkpShapeKey k = out.m_shapeKeys[1];
    ASSERT_EQ(k, 3u);
    EXPECT_EQ(out.m_shapeKeys[2], HK_INVALID_SHAPE_KEY);

    // refusing the hit triangle's mesh key leaves the ray to the far face
    RefuseKey filter(c.keys[k]);
    hkpShapeRayCastInput filtered = plain;
    filtered.m_rayShapeCollectionFilter = &filter;
    hkpShapeRayCastOutput out2;
    ASSERT_TRUE(c.piece.castRay(filtered, out2));
    EXPECT_FLOAT_EQ(out2.m_hitFraction, 0.5f);
    EXPECT_EQ(out2.m_shapeKeys[0], 0u); // mesh triangle 2 of the top face
    // The filter sees mesh keys in the piece's order, and is asked about all four triangles,
    // including those the ray misses.
    EXPECT_EQ(filter.asked, (std::vector<hkpShapeKey>{2, 3, 0, 1}));
    // The filter is also told that the collection is the display mesh, not the piece, so that the
    // keys it receives fit the container it receives.
    EXPECT_EQ(filter.shapes[0], c.mesh);
    EXPECT_EQ(filter.containers[0], c.mesh->getContainer());

    // a nearer result already held is kept
    hkpShapeRayCastOutput held;
    held.m_hitFraction = 0.1f;
    // The piece's best hit is at 0.25, behind the 0.1 already held, so the cast reports no hit and
    // leaves the output's fraction alone.
    EXPECT_FALSE(c.piece.castRay(plain, held));
    EXPECT_EQ(held.m_hitFraction, 0.1f);
}

TEST(ConvexPieceShape, CollectorGetsChildBodiesKeyedByPosition)
{
    ThreadMemoryScope scope;
    CubePiece c({2, 3, 0, 1}, 0.0f);
    hkTransform motion = hkTransform::getIdentity();
    hkpCdBody body(&c.piece, &motion);
    RefuseKey filter(3); // mesh key 3 sits at position 1
    hkpShapeRayCastInput in = ray(hkVector4(0.2f, 0.7f, -1), hkVector4(0.2f, 0.7f, 3));
    in.m_rayShapeCollectionFilter = &filter;
    ChildCollector collector;
    c.piece.castRayWithCollector(in, body, collector);
    // x < y: the ray crosses mesh triangle 3 (refused) on top and mesh triangle 0 (position 2) below
    ASSERT_EQ(collector.hits.size(), 1u);
    EXPECT_EQ(collector.hits[0].key, 2u);
    // The reported body is a child hung below the one passed in, and it shares that body's motion.
    EXPECT_EQ(collector.hits[0].parent, &body);
    EXPECT_EQ(collector.hits[0].motion, &motion);
    EXPECT_EQ(collector.hits[0].type, HK_SHAPE_TRIANGLE);
    EXPECT_FLOAT_EQ(collector.hits[0].fraction, 0.25f);
}
