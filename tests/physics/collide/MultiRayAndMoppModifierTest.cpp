/*
 * Checks a shape made of stored rays, and a modifier that cuts chosen triangles out of a tree's
 * command bytes and can put them back. The modifier tests share a fixture that builds a mesh and
 * its code, and compare byte snapshots between steps. The order matters: construction finds the
 * cut positions, apply saves the old bytes and writes zeros, and undo writes the saved bytes back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "physics/collide/mopp/hkpRemoveTerminalsMoppModifier.h"
#include "tools/mopp/MoppBuilder.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "physics/collide/shape/hkpMultiRayShape.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/MeshTestSupport.h"

using namespace shape_test;
using collide_test::ThreadMemoryScope;

namespace {
hkpMultiRayShapeRay makeRay(const hkVector4& a, const hkVector4& b)
{
    hkpMultiRayShapeRay r;
    r.m_start = a;
    r.m_end = b;
    return r;
}
} // namespace

// The third constructor argument extends a ray past its end, and the length before that goes into
// the start's w. The first ray has length 1, so its end moves from z = -1 to -1.1. The second has
// no direction to extend along: its end must stay put, with length 0.
TEST(MultiRayShape, StoredRaysAreLengthened)
{
    ThreadMemoryScope scope;
    const hkpMultiRayShapeRay rays[] = {makeRay(hkVector4(0, 0, 0), hkVector4(0, 0, -1)),
                                        makeRay(hkVector4(1, 2, 3), hkVector4(1, 2, 3))};
    const hkpMultiRayShape shape(rays, 2, 0.1f);
    EXPECT_TRUE(near3(shape.m_rays[0].m_start, hkVector4(0, 0, 0), 0));
    EXPECT_FLOAT_EQ(shape.m_rays[0].m_start.v[3], 1.0f);
    EXPECT_FLOAT_EQ(shape.m_rays[0].m_end.v[2], -1.1f);
    EXPECT_TRUE(near3(shape.m_rays[1].m_end, hkVector4(1, 2, 3), 0));
    EXPECT_EQ(shape.m_rays[1].m_start.v[3], 0.0f);
    hkpShapeRayCastOutput out;
    out.m_shapeKeys[0] = 5;
    // The cast reports a miss and leaves the output alone, as the key 5 set beforehand shows.
    EXPECT_FALSE(shape.castRay(ray(hkVector4(0, 0, 5), hkVector4(0, 0, -5)), out));
    EXPECT_EQ(out.m_hitFraction, 1.0f);
    EXPECT_EQ(out.m_shapeKeys[0], 5u);
}

TEST(MultiRayShape, BoxOfAllPointsWithoutTolerance)
{
    ThreadMemoryScope scope;
    const hkpMultiRayShapeRay rays[] = {makeRay(hkVector4(0, 0, 0), hkVector4(1, 0, 0)),
                                        makeRay(hkVector4(0, 1, 0), hkVector4(0, 2, 0))};
    const hkpMultiRayShape shape(rays, 2, 0.0f);
    hkAabb box;
    // The tolerance of 7 must not widen the box, which just spans the rays' end points. The first
    // ray has length 1, so a w of 0 in both corners shows that stored lengths don't leak into the
    // box.
    shape.getAabb(hkTransform::getIdentity(), 7.0f, box);
    EXPECT_TRUE(near3(box.m_min, hkVector4(0, 0, 0), 0));
    EXPECT_TRUE(near3(box.m_max, hkVector4(1, 2, 0), 0));
    EXPECT_EQ(box.m_min.v[3], 0.0f);
    EXPECT_EQ(box.m_max.v[3], 0.0f);

    // twenty rays need the grown temporary storage; none reads no ray
    std::vector<hkpMultiRayShapeRay> many;
    for (int i = 0; i < 20; ++i) {
        many.push_back(makeRay(hkVector4(float(i), 0, 0), hkVector4(float(i), -1, 0)));
    }
    const hkpMultiRayShape big(many.data(), 20, 0.0f);
    // Equal counts before and after the call show that the temporary storage is given back before
    // getAabb returns.
    const int live = scope.main.liveBlocks;
    big.getAabb(hkTransform::getIdentity(), 0.0f, box);
    EXPECT_FLOAT_EQ(box.m_max.v[0], 19.0f);
    EXPECT_EQ(scope.main.liveBlocks, live);
    const hkpMultiRayShape none(nullptr, 0, 0.1f);
    none.getAabb(hkTransform::getIdentity(), 0.0f, box);
    EXPECT_GT(box.m_min.v[0], box.m_max.v[0]);
}

namespace {
struct MoppFixture {
    TriangleGrid grid{3, 77};
    hkpMeshShape mesh{0.0f, 12};
    hkpMoppCode* code;
    MoppFixture()
    {
        mesh.addSubpart(grid.subpart());
        // The mesh needs its subpart before this call, since the code is built from its triangles.
        // The fixture owns the returned reference.
        code = hkpBuildMoppCode(mesh);
    }
    ~MoppFixture() { code->removeReference(); }
    std::vector<uint8_t> bytes() const { return std::vector<uint8_t>(code->m_data.begin(), code->m_data.end()); }
};

// Gathers the keys the code still leads to. The box takes in the whole grid, so uncut code yields
// one entry per triangle.
std::vector<hkpShapeKey> queryAll(const hkpMoppCode* code)
{
    hkArray<hkpShapeKey> keys;
    hkAabb box;
    box.m_min.setAll(-100);
    box.m_max.setAll(100);
    collectKeysInAabbOnce(code, box, keys);
    return std::vector<hkpShapeKey>(keys.begin(), keys.end());
}
} // namespace

// Terminal removal applied then undone leaves the code byte for byte; while applied, the removed
// children are gone from queries and rays.
TEST(RemoveTerminalsMoppModifier, ApplyThenUndoRestoresTheCode)
{
    ThreadMemoryScope scope;
    MoppFixture f;
    const std::vector<uint8_t> original = f.bytes();
    hkArray<hkpShapeKey> remove;
    remove.pushBack(3);
    remove.pushBack(4);
    // Construction only looks up where to cut and leaves the code unwritten. Keys 3 and 4 take one
    // entry each.
    hkpRemoveTerminalsMoppModifier modifier(f.code, &f.mesh, remove);
    EXPECT_EQ(modifier.m_removeInfo.getSize(), 2);
    EXPECT_FALSE(modifier.wantsTerminalRemoved(3, nullptr)); // the list is only read during the walk

    ASSERT_EQ(modifier.applyRemoveTerminals(f.code), HK_SUCCESS);
    EXPECT_NE(f.bytes(), original);
    const std::vector<hkpShapeKey> left = queryAll(f.code);
    EXPECT_EQ(left.size(), size_t(f.grid.numTriangles - 2));
    for (hkpShapeKey k : left) {
        EXPECT_TRUE(k != 3 && k != 4);
    }
    EXPECT_TRUE(scope.errors.reports.empty());

    // a second apply would save the zeros: refused, code unchanged
    const std::vector<uint8_t> applied = f.bytes();
    EXPECT_EQ(modifier.applyRemoveTerminals(f.code), HK_FAILURE);
    EXPECT_EQ(f.bytes(), applied);
    EXPECT_EQ(scope.errors.reports.size(), 1u);

    ASSERT_EQ(modifier.undoRemoveTerminals(f.code), HK_SUCCESS);
    EXPECT_EQ(f.bytes(), original);
    EXPECT_EQ(queryAll(f.code).size(), size_t(f.grid.numTriangles));
    // and again: apply and undo alternate any number of times
    ASSERT_EQ(modifier.applyRemoveTerminals(f.code), HK_SUCCESS);
    ASSERT_EQ(modifier.undoRemoveTerminals(f.code), HK_SUCCESS);
    EXPECT_EQ(f.bytes(), original);
    // a second undo writes the originals again: the code stays as it is
    modifier.undoRemoveTerminals(f.code);
    EXPECT_EQ(f.bytes(), original);
    // undo without any apply would write zeros over live commands: refused
    hkpRemoveTerminalsMoppModifier fresh(f.code, &f.mesh, remove);
    // Drops the report of the refused second apply, so the count of one below stands for the
    // refused undo alone.
    scope.errors.reports.clear();
    EXPECT_EQ(fresh.undoRemoveTerminals(f.code), HK_FAILURE);
    EXPECT_EQ(f.bytes(), original);
    EXPECT_EQ(scope.errors.reports.size(), 1u);
}

TEST(RemoveTerminalsMoppModifier, EmptyListAllChildrenAndBadPositions)
{
    ThreadMemoryScope scope;
    MoppFixture f;
    const std::vector<uint8_t> original = f.bytes();
    hkArray<hkpShapeKey> none;
    hkpRemoveTerminalsMoppModifier nothing(f.code, &f.mesh, none);
    EXPECT_EQ(nothing.m_removeInfo.getSize(), 0);
    EXPECT_EQ(nothing.applyRemoveTerminals(f.code), HK_SUCCESS);
    EXPECT_EQ(f.bytes(), original);
    EXPECT_EQ(nothing.undoRemoveTerminals(f.code), HK_SUCCESS);

    // every child: the tree is cut at its root and nothing is found
    hkArray<hkpShapeKey> all;
    for (hkpShapeKey k = f.mesh.getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = f.mesh.getNextKey(k)) {
        all.pushBack(k);
    }
    // When everything under a node goes, one cut at that node is enough. With every key listed
    // this climbs to the root, hence a single entry at address 0.
    hkpRemoveTerminalsMoppModifier everything(f.code, &f.mesh, all);
    ASSERT_EQ(everything.m_removeInfo.getSize(), 1);
    EXPECT_EQ(hkpRemoveTerminalsMoppModifier::getRelativeAddress(everything.m_removeInfo[0]), 0u);
    ASSERT_EQ(everything.applyRemoveTerminals(f.code), HK_SUCCESS);
    EXPECT_TRUE(queryAll(f.code).empty());
    // Made while the code is cut and used again after the undo: the same ray first misses, then
    // hits, so the tree reads the code at cast time.
    hkpMoppBvTreeShape tree(&f.mesh, f.code);
    hkpShapeRayCastOutput out;
    EXPECT_FALSE(tree.castRay(ray(hkVector4(1.5f, 5, 1.5f), hkVector4(1.5f, -5, 1.5f)), out));
    ASSERT_EQ(everything.undoRemoveTerminals(f.code), HK_SUCCESS);
    EXPECT_TRUE(tree.castRay(ray(hkVector4(1.5f, 5, 1.5f), hkVector4(1.5f, -5, 1.5f)), out));

    // a position outside the code is refused without touching it
    uint32_t entry = 0;
    // Positions run from 0 to size - 1, so the size itself is the first one outside the code.
    hkpRemoveTerminalsMoppModifier::setRelativeAddress(entry, uint32_t(f.code->m_data.getSize()));
    hkpRemoveTerminalsMoppModifier::setOriginalByte(entry, 0x5A);
    EXPECT_EQ(hkpRemoveTerminalsMoppModifier::getOriginalByte(entry), 0x5A);
    nothing.m_removeInfo.pushBack(entry);
    scope.errors.reports.clear();
    EXPECT_EQ(nothing.applyRemoveTerminals(f.code), HK_FAILURE);
    EXPECT_EQ(f.bytes(), original);
    EXPECT_EQ(scope.errors.reports.size(), 1u);
}
