// The long-ray and box-cast machines' visiting order and shortening, and the modify machine's
// subtree reports.
#include <gtest/gtest.h>

#include <set>

#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/collide/mopp/hkpMoppAabbCastVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppLongRayVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppModifyVirtualMachine.h"
#include "physics/collide/mopp/hkpRemoveTerminalsMoppModifier.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "physics/collide/MoppTestSupport.h"

using namespace mopp_test;

namespace {

// A triangle across the ray line y = z = 0.5 at x.
void wall(KeyedContainer& c, uint32_t key, float x)
{
    c.addTriangle(key, hkVector4(x, -5, -5), hkVector4(x, 10, -5), hkVector4(x, -5, 10));
}

// SPLIT_X hi lo: terminal 0 left, terminal 1 right.
CodeRef twoChildren(uint8_t op, uint8_t hi, uint8_t lo)
{
    MoppAssembler a;
    const auto right = a.newLabel();
    a.split(op, hi, lo, right);
    a.terminal(0);
    a.bind(right);
    a.terminal(1);
    return CodeRef(a.makeCode(unitGrid()));
}

std::vector<uint32_t> castAndAsk(const hkpMoppCode* code, const KeyedContainer& c, float x0, float x1,
                                 std::vector<uint32_t> refused, hkpShapeRayCastOutput& out)
{
    RefusingRayFilter filter;
    filter.refused = refused;
    hkpShapeRayCastInput in = shape_test::ray(hkVector4(x0, 0.5f, 0.5f), hkVector4(x1, 0.5f, 0.5f));
    in.m_rayShapeCollectionFilter = &filter;
    hkpMoppLongRayVirtualMachine machine;
    machine.castRay(&c, code, in, out);
    return filter.asked;
}

} // namespace

TEST(MoppLongRayVirtualMachine, NearSideFirstAndShortenedByHits)
{
    MoppScope scope;
    KeyedContainer c;
    wall(c, 0, 15);
    wall(c, 1, 40);
    CodeRef code = twoChildren(CMD_SPLIT_X, 20, 30);
    hkpShapeRayCastOutput out;
    // hit at 0.3 in the left child: the right child starts beyond the shortened end
    EXPECT_EQ(castAndAsk(code, c, 0, 50, {}, out), std::vector<uint32_t>{0});
    EXPECT_FLOAT_EQ(out.m_hitFraction, 0.3f);
    EXPECT_EQ(out.m_shapeKeys[0], 0u);
    // from high to low: the right child first, then nothing behind the hit
    out.reset();
    EXPECT_EQ(castAndAsk(code, c, 50, 0, {}, out), std::vector<uint32_t>{1});
    EXPECT_EQ(out.m_shapeKeys[0], 1u);
    // a refused terminal is skipped without casting; the far child is then visited
    out.reset();
    EXPECT_EQ(castAndAsk(code, c, 50, 0, {1}, out), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(out.m_shapeKeys[0], 0u);
    EXPECT_FLOAT_EQ(out.m_hitFraction, 0.7f);
    out.reset();
    EXPECT_EQ(castAndAsk(code, c, 0, 50, {0, 1}, out), (std::vector<uint32_t>{0, 1}));
    EXPECT_FALSE(out.hasHit());

    // a ray between the two planes of an overlapping split visits both, starting side first
    CodeRef overlap = twoChildren(CMD_SPLIT_X, 30, 10);
    out.reset();
    EXPECT_EQ(castAndAsk(overlap, c, 20, 25, {0, 1}, out), (std::vector<uint32_t>{0, 1}));
    out.reset();
    EXPECT_EQ(castAndAsk(overlap, c, 25, 20, {0, 1}, out), (std::vector<uint32_t>{1, 0}));

    // a diagonal split never cuts the far child by the shortened ray
    CodeRef diagonal = twoChildren(CMD_SPLIT_XY, 20, 30); // x + y below 40 | from 60
    out.reset();
    EXPECT_EQ(castAndAsk(diagonal, c, 0, 100, {}, out), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(out.m_shapeKeys[0], 0u);
}

TEST(MoppLongRayVirtualMachine, KeyAtTheCallersDepth)
{
    MoppScope scope;
    KeyedContainer c;
    wall(c, 0, 15);
    wall(c, 1, 40);
    CodeRef code = twoChildren(CMD_SPLIT_X, 20, 30);
    hkpShapeRayCastOutput out;
    out.m_shapeKeyIndex = 2;
    hkpMoppLongRayVirtualMachine machine;
    ASSERT_TRUE(machine.castRay(&c, code, shape_test::ray(hkVector4(50, 0.5f, 0.5f), hkVector4(0, 0.5f, 0.5f)), out));
    EXPECT_EQ(out.m_shapeKeyIndex, 2);
    EXPECT_EQ(out.m_shapeKeys[2], 1u);
    EXPECT_EQ(out.m_shapeKeys[3], HK_INVALID_SHAPE_KEY);
}

namespace {
std::vector<uint32_t> g_cast;

void recordingCast(const hkpCdBody&, const hkpCdBody& b, const hkpLinearCastCollisionInput&, hkpCdPointCollector&,
                   hkpCdPointCollector*)
{
    g_cast.push_back(b.m_shapeKey);
}

struct RefusingShapeFilter : hkpShapeCollectionFilter {
    uint32_t refused;
    explicit RefusingShapeFilter(uint32_t k) : refused(k) {}
    bool isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                            const hkpShapeContainer&, hkpShapeKey, hkpShapeKey) const override
    {
        return true;
    }
    bool isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                            hkpShapeKey key) const override
    {
        return key != refused;
    }
    int shapeKeyHitsLimit(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                          hkpShapeKey*, int, int numHits) const override
    {
        return numHits;
    }
};
} // namespace

// The box cast widens the planes by the box: a box swept along a split plane at less than its
// half extent visits both children; the collision filter keeps children from being cast.
TEST(MoppAabbCastVirtualMachine, PlanesWidenedByTheBox)
{
    MoppScope scope;
    KeyedContainer c;
    wall(c, 0, 15);
    wall(c, 1, 40);
    CodeRef code = twoChildren(CMD_SPLIT_Y, 20, 21); // y below 20 | y from 21
    hkpMoppBvTreeShape shape(&c, code);
    hkpCollisionDispatcher dispatcher;
    hkpCollisionDispatcher::AgentFuncs f;
    f.m_linearCastFunc = &recordingCast;
    dispatcher.registerCollisionAgent(f, HK_SHAPE_BOX, HK_SHAPE_TRIANGLE);

    struct Case {
        float y, half;
        const hkpShapeCollectionFilter* filter;
        std::vector<uint32_t> cast;
    };
    RefusingShapeFilter refuseRight(1);
    const Case cases[] = {
        {19.5f, 0.25f, nullptr, {0}},         // below the gap, thinner than it
        {20.5f, 0.6f, nullptr, {1, 0}},       // in the gap, reaching both planes (parallel: right first)
        {20.5f, 0.6f, &refuseRight, {0}},     // the filter refuses the right child
        {22.5f, 1.0f, nullptr, {1}},          // above
        {25.0f, 4.2f, nullptr, {1}},          // above, reaching down to 20.8: not below 20
        {25.0f, 5.2f, nullptr, {1, 0}},       // reaching down past 20
    };
    for (const Case& k : cases) {
        g_cast.clear();
        hkpBoxShape box(hkVector4(k.half, k.half, k.half), 0.0f);
        hkpCdBody bodyA(&box, nullptr), bodyB(&shape, nullptr);
        hkpLinearCastCollisionInput input;
        input.m_dispatcher = &dispatcher;
        input.m_filter = k.filter;
        input.m_path.set(50, 0, 0);
        hkpMoppAabbCastVirtualMachine::hkpAabbCastInput cast;
        cast.m_from.set(0, k.y, 0.5f);
        cast.m_to.set(50, k.y, 0.5f);
        cast.m_halfExtents.set(k.half, k.half, k.half);
        cast.m_collisionInput = &input;
        cast.m_bodyA = &bodyA;
        cast.m_bodyB = &bodyB;
        hkpClosestCdPointCollector collector;
        hkpMoppAabbCastVirtualMachine machine;
        machine.aabbCast(cast, collector, nullptr);
        EXPECT_EQ(g_cast, k.cast) << k.y << " " << k.half;
    }
}

namespace {
struct KeySetModifier : hkpMoppModifier {
    std::set<uint32_t> remove;
    std::vector<uint32_t> asked;
    std::vector<int> subtrees;
    bool wantsTerminalRemoved(uint32_t key, const uint32_t*) override
    {
        asked.push_back(key);
        return remove.count(key) != 0;
    }
    void addRemovableSubtree(int offset) override { subtrees.push_back(offset); }
};
} // namespace

TEST(MoppModifyVirtualMachine, ReportsTheHighestSubtreesThatGo)
{
    MoppScope scope;
    // left: a split of terminals 0 and 1; right: terminal 2
    MoppAssembler a;
    const auto right = a.newLabel(), leftRight = a.newLabel();
    a.split(CMD_SPLIT_X, 50, 60, right);
    const int left = a.position();
    a.split(CMD_SPLIT_Z, 50, 60, leftRight);
    a.terminal(0);
    a.bind(leftRight);
    a.terminal(1);
    a.bind(right);
    const int rightAt = a.position();
    a.terminal(2);
    CodeRef code(a.makeCode(unitGrid()));
    const hkAabb all = aabb(0, 0, 0, 200, 200, 200);

    struct Case {
        hkAabb box;
        std::set<uint32_t> remove;
        std::vector<int> subtrees;
    } cases[] = {
        {all, {0, 1}, {left}},                              // the left child goes, the right keeps its terminal
        {all, {0, 1, 2}, {0}},                              // everything: the root only
        {aabb(100, 0, 0, 110, 200, 200), {2}, {rightAt}},   // only the right child is reached, and it goes
        {aabb(100, 0, 0, 110, 200, 200), {0, 1, 2}, {rightAt}}, // the unreached left child counts as kept
        {aabb(55, 0, 0, 56, 1, 1), {0, 1, 2}, {}},          // the box reaches no terminal
        {all, {1}, {left + 4 + 1}},                         // terminal 1 alone (at its own command)
    };
    for (const Case& k : cases) {
        KeySetModifier m;
        m.remove = k.remove;
        modifyOnce(code, k.box, &m);
        EXPECT_EQ(m.subtrees, k.subtrees);
    }

    // a built code whose every terminal goes is cut at its root: 0, or 5 behind a chunk header
    KeyedContainer soup;
    for (uint32_t i = 0; i < 300; ++i) {
        const float x = float(i % 17), z = float(i / 17);
        soup.addTriangle(i, hkVector4(x, 0, z), hkVector4(x + 1, 0, z), hkVector4(x, 0.5f, z + 1));
    }
    for (const bool chunked : {false, true}) {
        std::vector<hkpMoppCodeReindexedTerminal> reindexed;
        MoppBuildOptions options;
        options.chunked = chunked;
        CodeRef built(buildMoppCode(soup.primitives(), options, &reindexed));
        KeySetModifier m;
        for (uint32_t i = 0; i < 300; ++i) {
            m.remove.insert(chunked ? reindexed[i].m_reindexedShapeKey : i);
        }
        modifyOnce(built, aabb(-10, -10, -10, 30, 30, 30), &m);
        EXPECT_EQ(m.asked.size(), 300u);
        EXPECT_EQ(m.subtrees, std::vector<int>{chunked ? 5 : 0});
    }
    EXPECT_TRUE(scope.errors.reports.empty());
}

// Terminal removal through the real walk: cut children vanish from box queries and rays, and
// apply then undo gives the code back byte for byte.
TEST(RemoveTerminalsMoppModifier, CutsBuiltCode)
{
    MoppScope scope;
    KeyedContainer soup;
    for (uint32_t i = 0; i < 200; ++i) {
        const float x = float(i % 20), z = float(i / 20);
        soup.addTriangle(i, hkVector4(x, 0, z), hkVector4(x + 1, 0, z), hkVector4(x, 0, z + 1));
    }
    CodeRef code(buildMoppCode(soup.primitives()));
    const std::vector<uint8_t> original(code->m_data.begin(), code->m_data.end());
    hkArray<hkpShapeKey> remove;
    for (uint32_t k : {3u, 4u, 5u, 6u, 120u}) {
        remove.pushBack(k);
    }
    hkpRemoveTerminalsMoppModifier modifier(code, &soup, remove);
    ASSERT_GT(modifier.m_removeInfo.getSize(), 0);
    ASSERT_EQ(modifier.applyRemoveTerminals(code.code), HK_SUCCESS);
    hkArray<uint32_t> left;
    collectKeysInAabbOnce(code, aabb(-10, -10, -10, 30, 30, 30), left);
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 200; ++i) {
        if (remove.indexOf(i) < 0) {
            expected.push_back(i);
        }
    }
    EXPECT_EQ(sorted(left), expected);
    hkpShapeRayCastOutput out;
    hkpMoppLongRayVirtualMachine machine;
    EXPECT_FALSE(machine.castRay(&soup, code, shape_test::ray(hkVector4(3.2f, 1, 0.2f), hkVector4(3.2f, -1, 0.2f)), out));
    ASSERT_EQ(modifier.undoRemoveTerminals(code.code), HK_SUCCESS);
    EXPECT_EQ(std::vector<uint8_t>(code->m_data.begin(), code->m_data.end()), original);
    EXPECT_TRUE(scope.errors.reports.empty());
}
