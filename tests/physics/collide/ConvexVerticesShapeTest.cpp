/*
 * Builds hkpConvexVerticesShape objects from small hand-made point sets and checks exact results
 * for support vertices, bounds, ray casts, statistics and refused input. Vertices go in through a
 * pointer, a count and a byte stride, and the shape stores them in blocks of four lanes, so many
 * cases pick counts that leave a block partly filled. Face planes are a separate input that the
 * ray casts depend on. Connectivity is tested first alone for closedness, then as a
 * reference-counted object shared with a shape. The fixture's memory scope also collects the error
 * reports that the refusal test counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CollideTestSupport.h"
#include "ShapeTestSupport.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/base/system/hkError.h"
#include "physics/collide/shape/hkpConvexVerticesShape.h"

using namespace shape_test;
using collide_test::ThreadMemoryScope;

namespace {

hkArray<hkVector4> noPlanes()
{
    return hkArray<hkVector4>();
}

// The six face planes of the box [-h, h]^3 (outward normals), +x first.
void boxPlanes(float h, hkArray<hkVector4>& planes)
{
    // The row order matters: the ray cast test names the plane it expects by its index here, such
    // as 1 for -x and 4 for +z.
    const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (auto& a : n) {
        // With w = -h, n·p + w is zero on the face and negative inside. For h = 1, the point (1,
        // 0, 0) gives 1 - 1 = 0 on the +x plane.
        planes.pushBack(hkVector4(a[0], a[1], a[2], -h));
    }
}

std::vector<float> cubeCorners(float h)
{
    std::vector<float> v;
    // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 (binary 101)
    // is (h, -h, h). The floats are tightly packed, hence the stride of 12 bytes in the callers.
    for (int i = 0; i < 8; ++i) {
        v.push_back(i & 1 ? h : -h);
        v.push_back(i & 2 ? h : -h);
        v.push_back(i & 4 ? h : -h);
    }
    return v;
}

} // namespace

class ConvexVerticesShape : public ::testing::Test {
protected:
    // As a fixture member it is built before the test body and destroyed after it, so it outlives
    // shapes and arrays that are local to a test.
    ThreadMemoryScope memory;
};

TEST_F(ConvexVerticesShape, FiveVerticesPadTheSecondBlockWithTheLastVertex)
{
    const float pts[5][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 2, 2}};
    hkpConvexVerticesShape s(hkStridedVertices(&pts[0][0], 5, 12), noPlanes(), 0.1f);
    // Five vertices need two blocks: four in the first, and the fifth in lane 0 of the second,
    // with lanes 1 to 3 holding copies of it.
    ASSERT_EQ(s.m_rotatedVertices.getSize(), 2);
    EXPECT_EQ(s.getNumVertices(), 5);
    for (int lane = 0; lane < 4; ++lane) {
        EXPECT_EQ(s.m_rotatedVertices[1].m_x.v[lane], 2.0f);
        EXPECT_EQ(s.m_rotatedVertices[1].m_y.v[lane], 2.0f);
        EXPECT_EQ(s.m_rotatedVertices[1].m_z.v[lane], 2.0f);
    }
    hkVector4 sup;
    s.getSupportingVertex(hkVector4(1, 1, 1), sup);
    EXPECT_EQ(hkVertexIdFromW(sup.v[3]), 7u); // ties in a block go to the highest (padding) lane
    // The id sits in the low bits of w on top of 0x3f000000, the bit pattern of 0.5f. Block 1,
    // lane 3 gives 1 * 4 + 3 = 7.
    EXPECT_EQ(bits(sup.v[3]), 0x3f000007u);
    EXPECT_TRUE(near3(sup, hkVector4(2, 2, 2), 0));
    // Id 7 is beyond the five real vertices, yet a support query can return it, so converting it
    // back must give the last vertex.
    uint16_t id = 7;
    hkVector4 conv;
    EXPECT_EQ(s.convertVertexIdsToVertices(&id, 1, &conv), &conv + 1);
    EXPECT_TRUE(near3(conv, hkVector4(2, 2, 2), 0));
    EXPECT_EQ(bits(conv.v[3]), 0x3f000007u);
    // box of the real vertices
    EXPECT_TRUE(near3(s.m_aabbCenter, hkVector4(1, 1, 1), 0));
    EXPECT_TRUE(near3(s.m_aabbHalfExtents, hkVector4(1, 1, 1), 0));
}

TEST_F(ConvexVerticesShape, EarlierBlockWinsATieAcrossBlocks)
{
    // vertex 1 (block 0) and vertex 5 (block 1) have the same largest x
    const float pts[6][4] = {{0, 0, 0, 0}, {3, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 1, 1, 0}, {3, -1, 0, 0}};
    // Vertex 5 fills lanes 1 to 3 of block 1, so a win for the later block would return an id of 5
    // or more instead of 1.
    hkpConvexVerticesShape s(hkStridedVertices(&pts[0][0], 6, 16), noPlanes());
    hkVector4 sup;
    s.getSupportingVertex(hkVector4(1, 0, 0), sup);
    EXPECT_EQ(hkVertexIdFromW(sup.v[3]), 1u);
    EXPECT_TRUE(near3(sup, hkVector4(3, 1, 0), 0));
}

TEST_F(ConvexVerticesShape, SupportMatchesBruteForceOverRandomDirections)
{
    Random rnd(7);
    // The counts cover a partly filled single block (1, 3), exactly full blocks (4, 8, 64) and one
    // vertex spilling into a new block (5, 13, 257).
    for (int n : {1, 3, 4, 5, 8, 13, 64, 257}) {
        std::vector<float> pts;
        for (int i = 0; i < n; ++i) {
            hkVector4 p = rnd.vector(-5, 5);
            // The two trailing 9.0f values are filler. They lie outside the -5 to 5 range asked
            // for, so a wrongly applied stride would show up in the results.
            pts.insert(pts.end(), {p.v[0], p.v[1], p.v[2], 9.0f, 9.0f}); // stride 20
        }
        hkpConvexVerticesShape s(hkStridedVertices(pts.data(), n, 20), noPlanes());
        for (int k = 0; k < 50; ++k) {
            const hkVector4 d = rnd.direction();
            hkVector4 sup;
            s.getSupportingVertex(d, sup);
            float best = -1e30f;
            for (int i = 0; i < n; ++i) {
                // The sum is grouped as (x + y) + z because the result is compared with exact
                // equality below, and another grouping could round differently.
                const float dot = (pts[5 * i] * d.v[0] + pts[5 * i + 1] * d.v[1]) + pts[5 * i + 2] * d.v[2];
                best = dot > best ? dot : best;
            }
            EXPECT_EQ(sup.dot3(d), best) << "n " << n;
            const uint32_t id = hkVertexIdFromW(sup.v[3]);
            // A padding id is mapped back to the last real vertex: with n = 5, id 7 becomes index
            // 4.
            const uint32_t real = id < uint32_t(n) ? id : uint32_t(n - 1);
            EXPECT_TRUE(near3(sup, hkVector4(pts[5 * real], pts[5 * real + 1], pts[5 * real + 2]), 0));
            EXPECT_FLOAT_EQ(s.getMaximumProjection(d), best + s.getRadius());
        }
    }
}

TEST_F(ConvexVerticesShape, VerticesSpheresAndFirstVertexComeBackInOrder)
{
    const std::vector<float> c = cubeCorners(0.5f);
    // Seven of the eight corners leave one padding lane in the second block, which must not come
    // back as an eighth vertex.
    hkpConvexVerticesShape s(hkStridedVertices(c.data(), 7, 12), noPlanes(), 0.25f);
    hkArray<hkVector4> out;
    s.getOriginalVertices(out);
    ASSERT_EQ(out.getSize(), 7);
    std::vector<hkVector4> spheres(7);
    EXPECT_EQ(s.getNumCollisionSpheres(), 7);
    s.getCollisionSpheres(spheres.data());
    for (int i = 0; i < 7; ++i) {
        const hkVector4 p(c[3 * i], c[3 * i + 1], c[3 * i + 2]);
        EXPECT_TRUE(near3(out[i], p, 0));
        // The same positions carry different w values: 0 for original vertices, the shape's radius
        // for collision spheres.
        EXPECT_EQ(out[i].v[3], 0.0f);
        EXPECT_TRUE(near3(spheres[i], p, 0));
        EXPECT_EQ(spheres[i].v[3], 0.25f);
    }
    hkVector4 first;
    s.getFirstVertex(first);
    EXPECT_TRUE(near3(first, hkVector4(-0.5f, -0.5f, -0.5f), 0));
}

TEST_F(ConvexVerticesShape, AabbIsTheRotatedStoredBoxGrownByRadiusAndTolerance)
{
    const float pts[2][3] = {{1, 2, 3}, {3, 3, 7}}; // centre (2, 2.5, 5), half (1, 0.5, 2)
    hkpConvexVerticesShape s(hkStridedVertices(&pts[0][0], 2, 12), noPlanes(), 0.1f);
    hkVector4 centre;
    s.getCentre(centre);
    EXPECT_TRUE(near3(centre, hkVector4(2, 2.5f, 5), 0));
    hkAabb box;
    // rotation of 90 degrees about z: x' = -y, y' = x
    hkTransform t(hkQuaternion(hkVector4(0, 0, 1), float(M_PI / 2)), hkVector4(10, 0, 0));
    s.getAabb(t, 0.4f, box);
    hkVector4 wc;
    wc.setTransformedPos(t, hkVector4(2, 2.5f, 5));
    // The quarter turn swaps the x and y half extents, giving (0.5, 1, 2), and radius plus
    // tolerance adds 0.1 + 0.4 = 0.5 per side. The centre lands at (7.5, 2, 5), so x runs from 6.5
    // to 8.5. The tolerance absorbs rounding in the rotation.
    EXPECT_NEAR(box.m_min.v[0], wc.v[0] - 0.5f - 0.5f, 1e-5f);
    EXPECT_NEAR(box.m_max.v[0], wc.v[0] + 0.5f + 0.5f, 1e-5f);
    EXPECT_NEAR(box.m_min.v[1], wc.v[1] - 1.0f - 0.5f, 1e-5f);
    EXPECT_NEAR(box.m_max.v[2], wc.v[2] + 2.0f + 0.5f, 1e-5f);
}

TEST_F(ConvexVerticesShape, RayCastsClipAgainstThePlanes)
{
    const std::vector<float> c = cubeCorners(1.0f);
    hkArray<hkVector4> planes;
    boxPlanes(1.0f, planes);
    // The radius of 0.5 is there to show that rays ignore it. From x = -3 to 3 the face at -1 is
    // reached after 2 of 6 units, so 1/3; a face pushed out to -1.5 would give 0.25.
    hkpConvexVerticesShape s(hkStridedVertices(c.data(), 8, 12), planes, 0.5f);

    struct Case {
        hkVector4 from, to;
        bool hit;
        float fraction;
        // Index into planes of the face expected to be hit; not read for misses. In the edge case
        // planes 1 (-x) and 3 (-y) are both entered at 1/3, and 1 is expected.
        int plane;
    };
    const Case cases[] = {
        {hkVector4(-3, 0, 0), hkVector4(3, 0, 0), true, 1.0f / 3.0f, 1},  // enters through -x (radius not added)
        {hkVector4(0, 0, 5), hkVector4(0, 0, 0), true, 0.8f, 4},          // from above
        {hkVector4(0, 0, 0), hkVector4(5, 0, 0), false, 0, 0},            // starts inside
        {hkVector4(-3, 2, 0), hkVector4(3, 2, 0), false, 0, 0},           // parallel, outside +y
        {hkVector4(-3, 0, 0), hkVector4(-2, 0, 0), false, 0, 0},          // stops short
        {hkVector4(-3, -3, 0), hkVector4(3, 3, 0), true, 1.0f / 3.0f, 1}, // through the edge: lower plane wins
    };
    for (const Case& k : cases) {
        hkpShapeRayCastOutput out;
        const bool hit = s.castRay(ray(k.from, k.to), out);
        EXPECT_EQ(hit, k.hit);
        if (k.hit) {
            EXPECT_NEAR(out.m_hitFraction, k.fraction, 1e-6f);
            for (int i = 0; i < 4; ++i) {
                // All four components are compared, so the reported normal carries the plane's
                // distance in w as well.
                EXPECT_EQ(out.m_normal.v[i], planes[k.plane].v[i]);
            }
            EXPECT_EQ(out.m_shapeKeys[0], HK_INVALID_SHAPE_KEY);
        } else {
            EXPECT_EQ(out.m_hitFraction, 1.0f);
        }
    }
    // a hit farther than the current best is not reported
    hkpShapeRayCastOutput out;
    // The fraction already in the output acts as an upper limit: this ray would hit at 1/3, which
    // is beyond 0.2, so the call must fail and leave the value alone.
    out.m_hitFraction = 0.2f;
    EXPECT_FALSE(s.castRay(ray(hkVector4(-3, 0, 0), hkVector4(3, 0, 0)), out));
    EXPECT_EQ(out.m_hitFraction, 0.2f);
    // no planes: every ray misses
    hkpConvexVerticesShape bare(hkStridedVertices(c.data(), 8, 12), noPlanes());
    hkpShapeRayCastOutput o2;
    EXPECT_FALSE(bare.castRay(ray(hkVector4(-3, 0, 0), hkVector4(3, 0, 0)), o2));
}

TEST_F(ConvexVerticesShape, ConnectivityClosedness)
{
    // cube faces wound outward: corner index = x | y<<1 | z<<2
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    struct Case {
        int reversed;
        int skipped;
        bool closed;
    };
    // A closed mesh has each edge walked once in each direction. Face 0 runs 1 to 0 and face 2
    // runs 0 to 1; reversing face 2 makes both run 1 to 0. Skipping face 5 leaves its four edges
    // with one direction each.
    for (const Case k : {Case{-1, -1, true}, Case{2, -1, false}, Case{-1, 5, false}}) {
        hkpConvexVerticesConnectivity* conn = hkCreateObject<hkpConvexVerticesConnectivity>();
        for (int f = 0; f < 6; ++f) {
            if (f == k.skipped) {
                continue;
            }
            int idx[4];
            for (int i = 0; i < 4; ++i) {
                idx[i] = f == k.reversed ? faces[f][3 - i] : faces[f][i];
            }
            conn->addFace(idx, 4);
        }
        EXPECT_EQ(conn->isClosed(), k.closed);
        conn->clear();
        EXPECT_EQ(conn->getNumFaces(), 0);
        // With no faces there is no unmatched edge, so an empty connectivity counts as closed.
        EXPECT_TRUE(conn->isClosed());
        conn->removeReference();
    }
}

TEST_F(ConvexVerticesShape, ConnectivityEdgeBetweenTheTwoHighestIndicesIsCounted)
{
    // a closed double-sided triangle over the highest 16-bit indices
    hkpConvexVerticesConnectivity conn;
    // Uses 65535, the largest 16-bit value, as a real index. The second triangle walks the same
    // three edges backwards, so the pair closes, including the edge between 65534 and 65535.
    const int a[3] = {65533, 65534, 65535};
    const int b[3] = {65535, 65534, 65533};
    conn.addFace(a, 3);
    EXPECT_FALSE(conn.isClosed());
    conn.addFace(b, 3);
    EXPECT_TRUE(conn.isClosed());
}

TEST_F(ConvexVerticesShape, SharesAndReleasesConnectivity)
{
    const std::vector<float> c = cubeCorners(1.0f);
    hkpConvexVerticesShape s(hkStridedVertices(c.data(), 8, 12), noPlanes());
    hkpConvexVerticesConnectivity* conn = hkCreateObject<hkpConvexVerticesConnectivity>();
    s.setConnectivity(conn);
    // One reference belongs to the creator and one to the shape. Once the creator's is dropped,
    // conn stays valid through the shape's reference alone.
    EXPECT_EQ(conn->getReferenceCount(), 2);
    conn->removeReference();
    EXPECT_EQ(s.getConnectivity(), conn);
    EXPECT_EQ(conn->getReferenceCount(), 1);
    // The shape now holds the last reference, so releasing the old pointer before referencing the
    // new one would destroy the object being set.
    s.setConnectivity(conn); // same one again keeps it alive
    EXPECT_EQ(conn->getReferenceCount(), 1);
}

TEST_F(ConvexVerticesShape, PackedDataIsAdoptedNotOwned)
{
    hkpConvexVerticesShapeFourVectors blocks[1];
    // Each block stores coordinates by axis, so vertices are read down the lanes: lane 0 is (0, 0,
    // 0), lane 1 (1, 0, 0), lane 2 (0, 1, 0), lane 3 (0, 0, 1).
    blocks[0].m_x.set(0, 1, 0, 0);
    blocks[0].m_y.set(0, 0, 1, 0);
    blocks[0].m_z.set(0, 0, 0, 1);
    hkVector4 planes[1] = {hkVector4(0, 0, -1, 0)};
    hkAabb box;
    box.m_min.set(0, 0, 0, 0);
    box.m_max.set(1, 1, 1, 0);
    hkpConvexVerticesShape* s = hkCreateObject<hkpConvexVerticesShape>(blocks, 4, planes, 1, box, 0.0f);
    EXPECT_EQ(s->m_rotatedVertices.begin(), blocks);
    // The flag kept with the capacity tells the array not to free its storage. The caller's blocks
    // and planes must therefore outlive the shape.
    EXPECT_NE(s->m_rotatedVertices.getCapacityAndFlags() & hkArrayUtil::DONT_DEALLOCATE_FLAG, 0);
    EXPECT_EQ(s->getPlaneEquations().begin(), planes);
    EXPECT_TRUE(near3(s->m_aabbCenter, hkVector4(0.5f, 0.5f, 0.5f), 0));
    hkVector4 sup;
    s->getSupportingVertex(hkVector4(0, 0, 1), sup);
    EXPECT_EQ(hkVertexIdFromW(sup.v[3]), 3u);
    s->removeReference(); // frees only the object: the blocks on the stack stay untouched
    EXPECT_EQ(blocks[0].m_x.v[1], 1.0f);
    EXPECT_EQ(planes[0].v[2], -1.0f);
}

TEST_F(ConvexVerticesShape, StatisticsReportOwnedStorageOnly)
{
    struct Recorder : hkStatisticsCollector {
        // Holds used and allocated bytes in the order reported: the vertex blocks first, then the
        // planes.
        std::vector<std::pair<int, int>> chunks;
        void beginObject(const char*, uint32_t, const hkReferencedObject*) override {}
        void addChunk(const char*, uint32_t, const void*, int used, int allocated) override
        {
            chunks.push_back({used, allocated});
        }
        void addChildObject(const char*, uint32_t, const hkReferencedObject*) override {}
        void pushDir(const char*) override {}
        void popDir() override {}
        void endObject() override {}
    };
    const std::vector<float> c = cubeCorners(1.0f);
    hkArray<hkVector4> planes;
    boxPlanes(1.0f, planes);
    hkpConvexVerticesShape s(hkStridedVertices(c.data(), 8, 12), planes);
    Recorder r;
    s.calcStatistics(&r);
    ASSERT_EQ(r.chunks.size(), 2u);
    // Eight corners fill two blocks, and a block is three 16-byte vectors (x, y, z), so 48 bytes.
    EXPECT_EQ(r.chunks[0].first, 2 * 48);
    EXPECT_EQ(r.chunks[1].first, 6 * 16);
    EXPECT_EQ(r.chunks[1].second, 6 * 16); // exactly as many planes as given
}

TEST_F(ConvexVerticesShape, UnreadableInputIsRefused)
{
    const std::vector<float> c = cubeCorners(1.0f);
    struct Case {
        const float* p;
        int n;
        int stride;
    };
    // In order: zero count, negative count, negative stride, null pointer, and more vertices than
    // a uint16_t id can number. The stride of 0 in the last case keeps any read on the first
    // corner, inside the array.
    const Case cases[] = {{c.data(), 0, 12}, {c.data(), -3, 12}, {c.data(), 8, -12}, {nullptr, 8, 12},
                          {c.data(), 70000, 0}};
    for (const Case& k : cases) {
        // Cleared per case so that the count below proves exactly one report for this input.
        memory.errors.reports.clear();
        hkpConvexVerticesShape s(hkStridedVertices(k.p, k.n, k.stride), noPlanes(), 0.1f);
        EXPECT_EQ(memory.errors.reports.size(), 1u);
        EXPECT_EQ(s.getNumVertices(), 0);
        EXPECT_EQ(s.m_rotatedVertices.getSize(), 0);
        hkVector4 sup;
        s.getSupportingVertex(hkVector4(1, 0, 0), sup);
        EXPECT_TRUE(near3(sup, hkVector4(0, 0, 0), 0));
        hkArray<hkVector4> out;
        s.getOriginalVertices(out);
        EXPECT_EQ(out.getSize(), 0);
        hkAabb box;
        s.getAabb(hkTransform::getIdentity(), 0.0f, box);
        // The refused shape still answers queries as an empty one at the origin: its box is a
        // point grown by the radius, 0 + 0.1.
        EXPECT_EQ(box.m_max.v[0], 0.1f);
    }
    {
        memory.errors.reports.clear();
        hkAabb box;
        box.m_min.setZero4();
        box.m_max.setZero4();
        // The constructor taking packed blocks applies the same refusal to a negative count.
        hkpConvexVerticesShape s(nullptr, -1, nullptr, 0, box);
        EXPECT_EQ(memory.errors.reports.size(), 1u);
        EXPECT_EQ(s.getNumVertices(), 0);
    }
}
