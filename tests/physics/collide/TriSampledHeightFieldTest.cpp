/*
 * Checks a sampled height field seen as a collection of triangles, and the tree shape that answers
 * box and ray queries over it. A cell between four samples yields two triangles, and a key is made
 * from the cell's x, its z and the triangle's number 0 or 1. Walking the collection's keys runs x
 * fastest, while a box query lists its cells with z fastest, so the expected orders differ between
 * tests.
 */
#include <gtest/gtest.h>

#include <vector>

#include "physics/collide/shape/hkpTriSampledHeightFieldCollection.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/ShapeTestSupport.h"

using namespace shape_test;
using collide_test::ThreadMemoryScope;

namespace {

// Holds the samples together with the shape made from them. The destructor's body releases the
// shape before the members are destroyed, so the samples outlive that release.
struct Field {
    std::vector<float> heights;
    hkpStorageSampledHeightFieldShape* shape;
    Field(int xRes, int zRes, uint32_t seed, const hkVector4& scale = hkVector4(1, 1, 1))
    {
        Random rnd(seed);
        // One height per sample; a field of xRes by zRes samples has (xRes - 1) by (zRes - 1)
        // cells.
        heights.resize(size_t(xRes * zRes));
        for (float& h : heights) {
            h = rnd.uniform(0, 2);
        }
        hkpSampledHeightFieldBaseCinfo ci;
        ci.m_xRes = xRes;
        ci.m_zRes = zRes;
        ci.m_scale = scale;
        shape = hkCreateObject<hkpStorageSampledHeightFieldShape>(ci, heights.data(), xRes * zRes);
    }
    ~Field() { shape->removeReference(); }
};

hkAabb queryBox(const hkVector4& lo, const hkVector4& hi)
{
    hkAabb b;
    b.m_min = lo;
    b.m_max = hi;
    return b;
}

} // namespace

TEST(TriSampledHeightField, KeysRunRowByRow)
{
    ThreadMemoryScope scope;
    Field f(4, 3, 1);
    hkpTriSampledHeightFieldCollection c(f.shape, 0.0f);
    std::vector<hkpShapeKey> keys;
    for (hkpShapeKey k = c.getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = c.getNextKey(k)) {
        keys.push_back(k);
    }
    // 4 by 3 samples make 3 by 2 cells, and two triangles in each give 12 keys. The first row
    // takes keys 0 to 5, so index 6 is the first triangle of row 1.
    ASSERT_EQ(keys.size(), 12u);
    EXPECT_EQ(keys[5], hkpSampledHeightFieldShape::makeKey(2, 0, 1));
    EXPECT_EQ(keys[6], hkpSampledHeightFieldShape::makeKey(0, 1, 0));
    EXPECT_EQ(keys[11], hkpSampledHeightFieldShape::makeKey(2, 1, 1));
    EXPECT_EQ(c.getNumChildShapes(), 12);
}

// The collection's triangles are the height field's surface: ray casts through the children
// find what the height field's own walk finds, for both diagonal conventions.
TEST(TriSampledHeightField, TrianglesMatchTheHeightField)
{
    ThreadMemoryScope scope;
    for (int flip = 0; flip < 2; ++flip) {
        Field f(6, 5, 5 + uint32_t(flip), hkVector4(1.5f, 0.7f, 0.8f));
        f.shape->m_triangleFlip = flip != 0;
        hkpTriSampledHeightFieldCollection c(f.shape, 0.1f);
        // Reused for the children in turn, so a child is read before the next one is fetched.
        alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
        for (hkpShapeKey k = c.getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = c.getNextKey(k)) {
            const hkpShape* s = c.getChildShape(k, buffer);
            ASSERT_EQ(s->getType(), HK_SHAPE_TRIANGLE);
            const hkpTriangleShape* t = static_cast<const hkpTriangleShape*>(s);
            EXPECT_EQ(t->getRadius(), 0.1f);
            EXPECT_EQ(t->m_weldingType, hkpWeldingUtility::WELDING_TYPE_NONE);
            hkVector4 ab, ac, n;
            ab.setSub4(t->m_vertexB, t->m_vertexA);
            ac.setSub4(t->m_vertexC, t->m_vertexA);
            n.setCross(ab, ac);
            // The y of (B - A) x (C - A) is positive when the corners run so that the normal
            // points up; this has to hold under either diagonal.
            EXPECT_GT(n.v[1], 0.0f); // wound upwards
        }
        Random rnd(99);
        hkpTriSampledHeightFieldBvTreeShape tree(&c, false);
        for (int i = 0; i < 200; ++i) {
            // The grid spans 5 * 1.5 = 7.5 in x and 4 * 0.8 = 3.2 in z. Heights stay between 0 and
            // 2 * 0.7 = 1.4, so a ray starts above the surface and ends below it.
            const hkpShapeRayCastInput in = ray(hkVector4(rnd.uniform(0, 7.5f), 3, rnd.uniform(0, 3.2f)),
                                                hkVector4(rnd.uniform(0, 7.5f), -1, rnd.uniform(0, 3.2f)));
            hkpShapeRayCastOutput viaChildren, viaTree;
            const bool a = c.castRay(in, viaChildren);
            const bool b = tree.castRay(in, viaTree);
            ASSERT_EQ(a, b);
            if (a) {
                // The two casts reach the surface by different computations, hence a tolerance
                // instead of equality.
                EXPECT_NEAR(viaChildren.m_hitFraction, viaTree.m_hitFraction, 2e-5f);
            }
        }
    }
}

TEST(TriSampledHeightField, BoxQueries)
{
    ThreadMemoryScope scope;
    Field f(5, 4, 3); // heights in [0, 2)
    hkpTriSampledHeightFieldCollection c(f.shape, 0.0f);
    hkpTriSampledHeightFieldBvTreeShape plain(&c, false);
    // The flag makes the tree compare the box with the heights as well; without it only x and z
    // decide.
    hkpTriSampledHeightFieldBvTreeShape rejecting(&c, true);

    hkArray<hkpShapeKey> hits;
    // A marker that shows whether queries append to the array or overwrite it.
    hits.pushBack(77);
    // a box over cells x 1..2, z 0..1, high above every sample
    const hkAabb high = queryBox(hkVector4(1.2f, 5, 0.5f), hkVector4(2.5f, 6, 1.5f));
    plain.queryAabb(high, hits);
    // The marker, plus two triangles for each of 2 by 2 cells. The box's height plays no part in
    // the plain tree.
    ASSERT_EQ(hits.getSize(), 1 + 8);
    EXPECT_EQ(hits[1], hkpSampledHeightFieldShape::makeKey(1, 0, 0));
    EXPECT_EQ(hits[2], hkpSampledHeightFieldShape::makeKey(1, 0, 1));
    EXPECT_EQ(hits[3], hkpSampledHeightFieldShape::makeKey(1, 1, 0)); // z inner
    // Drops the found keys but keeps the marker for the next query.
    hits.setSize(1);
    rejecting.queryAabb(high, hits);
    EXPECT_EQ(hits.getSize(), 1);
    EXPECT_EQ(hits[0], 77u);
    // the same box through the surface keeps its keys
    rejecting.queryAabb(queryBox(hkVector4(1.2f, -1, 0.5f), hkVector4(2.5f, 1, 1.5f)), hits);
    EXPECT_EQ(hits.getSize(), 9);

    // beyond both x edges: every cell column
    hits.setSize(0);
    plain.queryAabb(queryBox(hkVector4(-10, 0, 0.2f), hkVector4(10, 1, 0.3f)), hits);
    // The range is clamped to the four cell columns; z 0.2..0.3 touches a single row.
    EXPECT_EQ(hits.getSize(), 4 * 2);
    // entirely before or beyond the grid
    hits.setSize(0);
    // Clamping must not pull boxes that miss the grid onto its border cells. The grid ends at x =
    // 4, so the second box starts half a cell beyond it.
    plain.queryAabb(queryBox(hkVector4(-10, 0, 0.2f), hkVector4(-5, 1, 0.3f)), hits);
    plain.queryAabb(queryBox(hkVector4(4.5f, 0, 0.2f), hkVector4(9, 1, 0.3f)), hits);
    plain.queryAabb(queryBox(hkVector4(1, 0, -3), hkVector4(2, 1, -0.5f)), hits);
    EXPECT_EQ(hits.getSize(), 0);

    hkpShapeKey buffer[3] = {0, 0, 0};
    // The box covers cells x 0 and 1 in row 0, four keys in all, but the buffer takes three. The
    // result is the number written, not the number found.
    EXPECT_EQ(plain.queryAabbIntoBuffer(queryBox(hkVector4(0.5f, 0, 0.5f), hkVector4(1.5f, 1, 0.6f)), buffer, 3), 3);
    EXPECT_EQ(buffer[0], hkpSampledHeightFieldShape::makeKey(0, 0, 0));
    EXPECT_EQ(buffer[1], hkpSampledHeightFieldShape::makeKey(0, 0, 1));
    EXPECT_EQ(buffer[2], hkpSampledHeightFieldShape::makeKey(1, 0, 0));
    EXPECT_EQ(rejecting.queryAabbIntoBuffer(high, buffer, 3), 0);

    hits.setSize(0);
    // Turned by 45 degrees about y, half extents of 0.3 reach 0.3 * 1.414 = 0.424 along x and z.
    // That touches cells x 1 and 2 in row 1, giving two cells and four keys.
    plain.queryObb(hkTransform(hkQuaternion(hkVector4(0, 1, 0), 0.7853982f), hkVector4(2, 1, 1.5f)),
                   hkVector4(0.3f, 0.3f, 0.3f), 0.0f, hits);
    EXPECT_EQ(hits.getSize(), 4); // the turned box spans x 1.58..2.42 and z 1.08..1.92
}
