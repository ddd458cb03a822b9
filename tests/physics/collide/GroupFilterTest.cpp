/*
 * Checks how a group filter decides from two packed filter infos, how a convex list filter chooses
 * its treatment, and whether the fast mesh builds the same triangles as the plain one. The group
 * filter keeps a table with one 32-bit entry per layer, where a set bit means that the two layers
 * collide. Two infos of the same nonzero group are decided by their ids, and other pairs by the
 * table. The remaining overloads first find the infos, from a ray, a collidable or a child in a
 * container, and then apply the same kind of rule.
 */
#include <gtest/gtest.h>

#include <vector>

#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/agent/hkpCollisionDispatcher.h"
#include "physics/collide/filter/hkpGroupFilter.h"
#include "physics/collide/mopp/hkpMoppCode.h"
#include "tools/mopp/MoppBuilder.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpFastMeshShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/MeshTestSupport.h"

using namespace shape_test;
using collide_test::ThreadMemoryScope;

namespace {
// Packs the four fields into one info. The defaults leave group and ids at 0, so info(3) is
// decided by its layer alone.
uint32_t info(int layer, int group = 0, int id = 0, int dontCollideWith = 0)
{
    return hkpGroupFilter::calcFilterInfo(layer, group, id, dontCollideWith);
}
} // namespace

TEST(GroupFilter, RuleTable)
{
    ThreadMemoryScope scope;
    hkpGroupFilter filter;
    EXPECT_EQ(filter.getType(), hkpCollisionFilter::HK_FILTER_GROUP);
    // Sets up the one disabled pair that the cases rely on. Layers 4 and 9 stand for a refusal by
    // the table, 3 and 7 for an acceptance.
    filter.disableCollisionsBetween(4, 9);
    // Within a group the layers are ignored in both directions: ids 1 and 2 collide although
    // layers 4 and 9 are disabled, and info(7, 5, 2, 1) is refused by info(3, 5, 1) because its
    // excluded id 1 equals the other's id. With all sub-system bits 0, the excluded id 0 matches
    // the id 0, so the pair is refused too.
    struct Case {
        const char* what;
        uint32_t a, b;
        bool enabled;
    } cases[] = {
        {"fresh layers collide", info(3), info(7), true},
        {"disabled layer pair", info(4), info(9), false},
        {"disabled layer pair, other order", info(9), info(4), false},
        {"same group, ids 1 and 2, disabled layers", info(4, 5, 1), info(9, 5, 2), true},
        {"same group, second excludes the first's id", info(3, 5, 1), info(7, 5, 2, 1), false},
        {"same group, first excludes the second's id", info(3, 5, 1, 2), info(7, 5, 2), false},
        {"same group, all sub-system bits 0", info(3, 5), info(7, 5), false},
        {"group 0 decided by the layers", info(4, 0, 1), info(9, 0, 1), false},
        {"different groups decided by the layers", info(3, 5, 1), info(7, 6, 1), true},
        {"different groups, disabled layers", info(4, 5, 1), info(9, 6, 2), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(filter.isCollisionEnabled(c.a, c.b), c.enabled) << c.what;
    }
    filter.disableCollisionsBetween(3, 7);
    EXPECT_FALSE(filter.isCollisionEnabled(info(3), info(7)));
    EXPECT_FALSE(filter.isCollisionEnabled(info(7), info(3)));
    // The arguments are swapped against the disabling call on purpose, since a change must update
    // the entries of both layers.
    filter.enableCollisionsBetween(7, 3);
    EXPECT_TRUE(filter.isCollisionEnabled(info(3), info(7)));

    // layer 32 would be layer 0 by its low bits: refused
    EXPECT_TRUE(scope.errors.reports.empty());
    filter.disableCollisionsBetween(32, 1);
    filter.disableCollisionsBetween(1, -1);
    EXPECT_EQ(scope.errors.reports.size(), 2u);
    EXPECT_TRUE(filter.isCollisionEnabled(info(0), info(1)));
    // Entry 1 still has all its bits, so neither refused call touched it. Masked to five bits, the
    // layers 32 and -1 would have cleared bits 0 and 31.
    EXPECT_EQ(filter.m_collisionLookupTable[1], 0xFFFFFFFFu);
}

TEST(GroupFilter, BitfieldsAndRays)
{
    ThreadMemoryScope scope;
    hkpGroupFilter filter;
    filter.disableCollisionsUsingBitfield(0xFFFFFFFFu, 0xFFFFFFFFu);
    for (uint32_t e : filter.m_collisionLookupTable) {
        EXPECT_EQ(e, 0u);
    }
    // Each layer in the first mask is paired with each in the second, and the change is mirrored:
    // entry 2 gains bit 4 and entry 4 gains bit 2.
    filter.enableCollisionsUsingBitfield(1u << 2, 1u << 4);
    EXPECT_EQ(filter.m_collisionLookupTable[2], 1u << 4);
    EXPECT_EQ(filter.m_collisionLookupTable[4], 1u << 2);

    // a ray of layer 0 against a child of layer 1 reads entry 0, bit 1
    hkpSphereShape s(1.0f);
    const hkpShape* kids[] = {&s, &s};
    hkpListShape list(kids, 2);
    list.setCollisionFilterInfo(1, info(1));
    hkpShapeRayCastInput in;
    in.m_filterInfo = info(0);
    EXPECT_FALSE(filter.isCollisionEnabled(in, list, list, 1));
    // Only one direction is written here, and entry 1 still lacks bit 0. The ray passing therefore
    // shows that the ray's layer selects the entry and the child's layer the bit.
    filter.m_collisionLookupTable[0] = 1u << 1;
    EXPECT_TRUE(filter.isCollisionEnabled(in, list, list, 1));
    // the list casts only the children the filter lets through
    hkpShapeRayCastOutput out;
    in.m_from.set(5, 0, 0);
    in.m_to.set(-5, 0, 0);
    in.m_rayShapeCollectionFilter = &filter;
    ASSERT_TRUE(list.castRay(in, out));
    // Both children are the same sphere and would be hit at the same point. Key 1 in the result
    // shows that child 0 was left out by the filter.
    EXPECT_EQ(out.m_shapeKeys[0], 1u);

    hkpCollidable a, b;
    a.m_broadPhaseHandle.m_collisionFilterInfo = info(2);
    b.m_broadPhaseHandle.m_collisionFilterInfo = info(4);
    // The pair 2 and 4 is the one enabled through the bitfields. The world ray of layer 2 is
    // refused by body a below, because entry 2 has no bit for layer 2 itself.
    EXPECT_TRUE(filter.isCollisionEnabled(a, b));
    hkpWorldRayCastInput wray;
    wray.m_filterInfo = info(2);
    EXPECT_TRUE(filter.isCollisionEnabled(wray, b));
    EXPECT_FALSE(filter.isCollisionEnabled(wray, a));
}

// The five-argument test finds bodyA's info by walking towards its root.
TEST(GroupFilter, ChildAgainstBodyWalksToTheOwningContainer)
{
    ThreadMemoryScope scope;
    hkpCollisionDispatcher dispatcher;
    hkpAgentRegisterUtil::registerAllAgents(&dispatcher);
    hkpCollisionInput input;
    input.m_dispatcher = &dispatcher;
    hkpGroupFilter filter;
    filter.disableCollisionsBetween(1, 2);

    hkpBoxShape box(hkVector4(1, 1, 1), 0);
    const hkpShape* kids[] = {&box, &box};
    hkpListShape list(kids, 2);
    list.setCollisionFilterInfo(0, info(1));
    list.setCollisionFilterInfo(1, info(3));
    hkpListShape other(kids, 1);
    other.setCollisionFilterInfo(0, info(2));

    // The children point to this collidable as their parent, so it is declared before them.
    hkpCollidable root;
    root.m_shape = &list;
    root.m_broadPhaseHandle.m_collisionFilterInfo = info(2);
    // Both children wrap the same box, so m_shapeKey alone tells them apart. The filter looks that
    // key up in the list of the parent: key 0 gives layer 1, key 1 gives layer 3.
    hkpCdBody child0(&box, nullptr), child1(&box, nullptr);
    child0.m_parent = &root;
    child0.m_shapeKey = 0;
    child1.m_parent = &root;
    child1.m_shapeKey = 1;
    hkpCdBody otherBody(&other, nullptr);
    EXPECT_FALSE(filter.isCollisionEnabled(input, child0, otherBody, other, 0)); // layer 1 against 2
    EXPECT_TRUE(filter.isCollisionEnabled(input, child1, otherBody, other, 0));  // layer 3 against 2
    // without a parent the collidable's own info counts: layer 2 against 2
    EXPECT_TRUE(filter.isCollisionEnabled(input, root, otherBody, other, 0));
    // Changing only the info of the root flips the answer, which shows that a body without a
    // parent does not use the infos of its list children.
    root.m_broadPhaseHandle.m_collisionFilterInfo = info(1);
    EXPECT_FALSE(filter.isCollisionEnabled(input, root, otherBody, other, 0));
}

TEST(DefaultConvexListFilter, ListAgainstBvTreesOnly)
{
    ThreadMemoryScope scope;
    hkpCollisionDispatcher dispatcher;
    hkpAgentRegisterUtil::registerAllAgents(&dispatcher);
    hkpCollisionInput input;
    input.m_dispatcher = &dispatcher;
    TriangleGrid g(1, 3);
    hkpMeshShape mesh(0.0f, 12);
    mesh.addSubpart(g.subpart());
    hkpMoppCode* code = hkpBuildMoppCode(mesh);
    hkpMoppBvTreeShape mopp(&mesh, code);
    hkpBoxShape box(hkVector4(1, 1, 1), 0);
    hkpDefaultConvexListFilter filter;
    // The first body is the same in both questions, so the answer depends on the second one: a
    // bounding-volume tree asks for list treatment, a box for the normal one.
    hkpCdBody list(&box, nullptr), moppBody(&mopp, nullptr), boxBody(&box, nullptr);
    EXPECT_EQ(filter.getConvexListCollisionType(list, moppBody, input), hkpConvexListFilter::TREAT_CONVEX_LIST_AS_LIST);
    EXPECT_EQ(filter.getConvexListCollisionType(list, boxBody, input), hkpConvexListFilter::TREAT_CONVEX_LIST_AS_NORMAL);
    // Releases the test's own reference to the code; the tree shape is still in scope and is
    // destroyed after this.
    code->removeReference();
}

TEST(FastMeshShape, BuildsTheSameTrianglesAsTheMesh)
{
    ThreadMemoryScope scope;
    TriangleGrid g(3, 17);
    hkpMeshShapeSubpart p = g.subpart(true);
    p.m_flipAlternateTriangles = 1;
    hkpFastMeshShape fast(0.1f, 12);
    hkpMeshShape mesh(0.1f, 12);
    fast.addSubpart(p);
    mesh.addSubpart(p);
    alignas(16) char b1[hkpShapeContainer::CHILD_BUFFER_SIZE], b2[hkpShapeContainer::CHILD_BUFFER_SIZE];
    // The mesh has a single subpart with index 0, so a triangle's number is also its key.
    for (int t = 0; t < g.numTriangles; ++t) {
        const auto* x = static_cast<const hkpTriangleShape*>(fast.getChildShape(hkpShapeKey(t), b1));
        const auto* y = static_cast<const hkpTriangleShape*>(mesh.getChildShape(hkpShapeKey(t), b2));
        EXPECT_TRUE(near3(x->m_vertexA, y->m_vertexA, 0) && near3(x->m_vertexB, y->m_vertexB, 0) &&
                    near3(x->m_vertexC, y->m_vertexC, 0))
            << t;
        EXPECT_EQ(x->getRadius(), 0.1f);
    }
    // odd triangles have their second and third corners swapped
    const auto* odd = static_cast<const hkpTriangleShape*>(fast.getChildShape(1, b1));
    // Triangle 1 starts at index 3. Its corners are also checked against the raw arrays, because
    // two shapes that agree with each other could both have missed the swap. Vertices take three
    // floats each, so offset 0 is x and offset 2 is z.
    const uint16_t* i = &g.indices16[3];
    EXPECT_EQ(odd->m_vertexB.v[0], g.vertices[size_t(i[2]) * 3]);
    EXPECT_EQ(odd->m_vertexC.v[2], g.vertices[size_t(i[1]) * 3 + 2]);
}
