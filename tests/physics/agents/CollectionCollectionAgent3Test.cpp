#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "physics/agents/PrimitiveAgentTestSupport.h"
#include "physics/agents/nn/hkpAgent1nTrack.h"
#include "physics/agents/stream/hkpCollectionCollectionAgent3.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/shape/hkAabb.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpBvTreeShape.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpListShape.h"

using namespace agents_test;
using collide_test::ThreadMemoryScope;
using namespace hkpCollectionCollectionAgent3;

namespace {
constexpr uint32_t END_KEY = 0xFFFFFFFFu;
using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

// Unit boxes placed along x (and lifted by z) as the children of a list.
struct BoxRow {
    hkpBoxShape box{hkVector4(0.5f, 0.5f, 0.5f), 0.0f};
    std::vector<std::unique_ptr<hkpConvexTransformShape>> placed;
    std::unique_ptr<hkpListShape> list;
    BoxRow(std::vector<float> xs, float z)
    {
        std::vector<const hkpShape*> children;
        for (float x : xs) {
            placed.push_back(std::make_unique<hkpConvexTransformShape>(&box, translation(x, 0, z)));
            children.push_back(placed.back().get());
        }
        list = std::make_unique<hkpListShape>(children.data(), int(children.size()));
    }
};

// A tree stand-in over a list: brute-force box queries of its children.
class ListTree : public hkpBvTreeShape {
public:
    const hkpListShape* list;
    explicit ListTree(const hkpListShape* l) : hkpBvTreeShape(HK_SHAPE_BV_TREE), list(l) {}
    void queryObb(const hkTransform&, const hkVector4&, float, hkArray<hkpShapeKey>&) const override {}
    int queryAabbIntoBuffer(const hkAabb& box, hkpShapeKey* keys, int maxKeys) const override
    {
        int n = 0;
        hkTransform id;
        id.setIdentity();
        for (int i = 0; i < list->getNumChildShapes(); ++i) {
            hkAabb c;
            alignas(16) unsigned char buf[512];
            list->getChildShape(hkpShapeKey(i), buf)->getAabb(id, 0.0f, c);
            if (c.overlaps(box)) {
                if (n < maxKeys) {
                    keys[n] = hkpShapeKey(i);
                }
                ++n;
            }
        }
        return n;
    }
    void queryAabb(const hkAabb&, hkArray<hkpShapeKey>&) const override {}
    void castRayWithCollector(const hkpShapeRayCastInput&, const hkpCdBody&, hkpRayHitCollector&) const override {}
    const hkpShapeContainer* getContainer() const override { return list->getContainer(); }
    void getAabb(const hkTransform& t, float tol, hkAabb& out) const override { list->getAabb(t, tol, out); }
    bool castRay(const hkpShapeRayCastInput&, hkpShapeRayCastOutput&) const override { return false; }
};

// Refuses the listed child pairs.
class PairFilter : public hkpShapeCollectionFilter {
public:
    std::set<std::pair<uint32_t, uint32_t>> refused;
    bool isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                            const hkpShapeContainer&, hkpShapeKey a, hkpShapeKey b) const override
    {
        return refused.count({a, b}) == 0;
    }
    bool isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                            hkpShapeKey) const override
    {
        return true;
    }
    int shapeKeyHitsLimit(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                          hkpShapeKey*, int, int numHits) const override
    {
        return numHits;
    }
};

struct Pair {
    RegisteredDispatcher reg;
    hkMotionState motionA, motionB;
    hkpCollidable a, b;
    PairFilter filter;
    ScriptedContactMgr mgr;
    hkpConstraintOwner owner;
    hkpProcessCollisionInput input;
    hkpAgent3ProcessInput in;
    std::unique_ptr<hkpProcessCollisionOutput> output = std::make_unique<hkpProcessCollisionOutput>(&owner);
    hkpCollisionDispatcher::Agent3Funcs funcs = getFuncs();
    alignas(16) unsigned char bytes[64];
    hkpAgentEntry* entry = reinterpret_cast<hkpAgentEntry*>(bytes);
    hkpAgentData* data = bytes + 16;

    Pair(const hkpShape* shapeA, const hkpShape* shapeB, const hkVector4& positionB)
    {
        hkpCollisionDispatcherInitInfo info;
        reg.dispatcher.initCollisionQualityInfo(info);
        motionA.initMotionState(hkVector4(0, 0, 0), hkQuaternion(0, 0, 0, 1));
        motionB.initMotionState(positionB, hkQuaternion(0, 0, 0, 1));
        a.m_shape = shapeA;
        a.m_motion = &motionA;
        b.m_shape = shapeB;
        b.m_motion = &motionB;
        input.m_dispatcher = &reg.dispatcher;
        input.m_tolerance = 0.05f;
        input.m_filter = &filter;
        input.m_stepInfo = {0.0f, 1.0f / 60, 1.0f / 60, 60.0f};
        input.m_collisionQualityInfo = &reg.dispatcher.m_qualityInfo[1];
        input.m_aabb32Info.m_bitOffsetLow.setAll(1000.0f);
        input.m_aabb32Info.m_bitOffsetHigh.setAll(1000.0f);
        input.m_aabb32Info.m_bitScale.setAll(1000.0f);
        in.m_bodyA = &a;
        in.m_bodyB = &b;
        in.m_input = &input;
        in.m_contactMgr = &mgr;
        std::memset(bytes, 0xCD, sizeof bytes);
        entry->m_streamCommand = COMMAND_AGENT;
        funcs.m_createFunc(in, entry, data);
    }
    ~Pair() { funcs.m_destroyFunc(entry, data, &mgr, owner, &reg.dispatcher); }
    void moveB(const hkVector4& p) { motionB.initMotionState(p, hkQuaternion(0, 0, 0, 1)); }
    void process()
    {
        in.m_aTb.setMulInverseMul(motionA.m_transform, motionB.m_transform);
        output->reset();
        funcs.m_processFunc(in, entry, data, nullptr, *output);
    }
    hkpAgent1nTrack& track() { return *reinterpret_cast<hkpAgent1nTrack*>(data); }
    Pairs entries(std::vector<int>* commands = nullptr)
    {
        Pairs p;
        hkAgent1nMachine::forEachEntry(track(), [&](hkpAgent1nEntry* e) {
            if (e->m_streamCommand != COMMAND_END) {
                p.emplace_back(e->m_shapeKeyA, e->m_shapeKeyB);
                if (commands) {
                    commands->push_back(e->m_streamCommand);
                }
            }
        });
        return p;
    }
};
} // namespace

TEST(CollectionCollectionAgent3, IntegerConversionClampsToTheBroadphaseRange)
{
    struct Case {
        float v;
        uint32_t want;
    } cases[] = {
        {-2000.0f, 0u},      {-1000.0f, 0u},      {0.0f, 1000000u},     {1.25f, 1001250u},
        {1e6f, 1001000000u}, {3e6f, 2147352576u}, {1e30f, 2147352576u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convertToInt(c.v, 1000.0f, 1000.0f), c.want) << c.v;
    }
}

TEST(CollectionCollectionAgent3, CollectionsPairEveryOverlappingChildPair)
{
    ThreadMemoryScope tm;
    // A's children at x 0, 2, 4; B's (lifted to touch from above) at 0.5, 4.5, 10
    BoxRow rowA({0, 2, 4}, 0.0f), rowB({0.5f, 4.5f, 10.0f}, 0.0f);
    Pair p(rowA.list.get(), rowB.list.get(), hkVector4(0, 0, 0.99f));
    p.process();
    const Pairs want = {{0, 0}, {2, 1}};
    EXPECT_EQ(p.entries(), want);
    EXPECT_GT(p.output->getNumContactPoints(), 0);
    const size_t ids = p.mgr.added.size();
    // the same poses: entries and their points kept
    p.process();
    EXPECT_EQ(p.entries(), want);
    EXPECT_EQ(p.mgr.added.size(), ids);
    EXPECT_TRUE(p.mgr.removed.empty());
    // B slides by 1.5: its first child now lies on A's second; (0, 0) and (2, 1) go
    p.moveB(hkVector4(1.5f, 0, 0.99f));
    p.process();
    EXPECT_EQ(p.entries(), (Pairs{{1, 0}}));
    EXPECT_FALSE(p.mgr.removed.empty()) << "gone pairs give back their points";
}

TEST(CollectionCollectionAgent3, RefusedPairStaysDisabledWithBothKeys)
{
    ThreadMemoryScope tm;
    BoxRow rowA({0, 2}, 0.0f), rowB({0.5f, 2.5f}, 0.0f);
    Pair p(rowA.list.get(), rowB.list.get(), hkVector4(0, 0, 0.99f));
    p.filter.refused = {{1, 1}};
    p.process();
    std::vector<int> commands;
    EXPECT_EQ(p.entries(&commands), (Pairs{{0, 0}, {1, 1}}));
    EXPECT_EQ(commands[1], COMMAND_DISABLED);
    p.filter.refused.clear();
    p.process();
    commands.clear();
    p.entries(&commands);
    EXPECT_EQ(commands[1], COMMAND_DISABLED) << "until it leaves the list";
    // the pair filter update drops it (asked again next step)
    const hkpAgent1nMachinePaddedContext context{
        &p.a, &p.b, rowA.list->getContainer(), rowB.list->getContainer(), &p.input, &p.mgr, &p.owner};
    hkAgent1nMachine::updatePairFilter(p.track(), context);
    EXPECT_EQ(p.entries(), (Pairs{{0, 0}}));
    p.process();
    commands.clear();
    EXPECT_EQ(p.entries(&commands), (Pairs{{0, 0}, {1, 1}}));
    EXPECT_NE(commands[1], COMMAND_DISABLED);
}

TEST(CollectionCollectionAgent3, TreeQueryFindingNothingEmptiesThePairTrack)
{
    ThreadMemoryScope tm;
    BoxRow rowA({0, 2}, 0.0f), rowB({0.5f, 2.5f}, 0.0f);
    ListTree tree(rowB.list.get());
    Pair p(rowA.list.get(), &tree, hkVector4(0, 0, 0.99f));
    p.process();
    EXPECT_EQ(p.entries(), (Pairs{{0, 0}, {1, 1}}));
    p.moveB(hkVector4(0, 50, 0));
    p.process();
    EXPECT_TRUE(p.entries().empty());
    ASSERT_EQ(p.track().m_sectors.getSize(), 1);
    EXPECT_EQ(p.track().m_sectors[0]->m_bytesAllocated, 16u);
    std::vector<hkContactPointId> added = p.mgr.added, removed = p.mgr.removed;
    std::sort(added.begin(), added.end());
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, added);
}

TEST(CollectionCollectionAgent3, EnumeratedSideOfTwoTrees)
{
    ThreadMemoryScope tm;
    BoxRow row({0}, 0.0f);
    ListTree treeA(row.list.get()), treeB(row.list.get());
    hkMotionState ma, mb;
    ma.initMotionState(hkVector4(0, 0, 0), hkQuaternion(0, 0, 0, 1));
    mb.initMotionState(hkVector4(0, 0, 0), hkQuaternion(0, 0, 0, 1));
    hkpCollidable a, b;
    a.m_shape = &treeA;
    a.m_motion = &ma;
    b.m_shape = &treeB;
    b.m_motion = &mb;
    EXPECT_TRUE(enumerateAWhenBothTrees(a, b)) << "equal radii: A";
    mb.m_objectRadius = 0.5f;
    EXPECT_FALSE(enumerateAWhenBothTrees(a, b)) << "the larger body is enumerated";
    hkAabbUint32 boxes[1] = {};
    b.m_boundingVolumeData.m_childShapeAabbs = boxes;
    EXPECT_FALSE(enumerateAWhenBothTrees(a, b)) << "B has cached boxes";
    a.m_boundingVolumeData.m_childShapeAabbs = boxes;
    mb.m_objectRadius = 1.0f;
    EXPECT_TRUE(enumerateAWhenBothTrees(a, b)) << "both cached: by the radii again";
}

TEST(CollectionCollectionAgent3, CachedChildBoxesFillTheirSortedPlaces)
{
    ThreadMemoryScope tm;
    struct Case {
        const char* what;
        int n;
        bool repeatIndex; // a damaged cache naming one place twice
    } cases[] = {
        {"200 children by their sortIndex", 200, false},
        {"300 children: the byte index repeats beyond 256", 300, false},
        {"a repeated sortIndex", 50, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t n = static_cast<size_t>(c.n);
        hkpBoxShape box(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
        std::vector<const hkpShape*> children(n, &box);
        hkpListShape list(children.data(), c.n);
        // child i's box starts at x = (i * 7919) mod 1000: sortIndex is its place in that order
        std::vector<hkAabbUint32> boxes(n);
        std::vector<size_t> order(n);
        for (size_t i = 0; i < n; ++i) {
            order[i] = i;
            boxes[i] = hkAabbUint32{};
            boxes[i].m_min[0] = uint32_t((i * 7919) % 1000);
            boxes[i].m_max[0] = boxes[i].m_min[0] + 10;
            boxes[i].m_max[1] = boxes[i].m_max[2] = 10;
        }
        std::sort(order.begin(), order.end(),
                  [&](size_t x, size_t y) { return boxes[x].m_min[0] < boxes[y].m_min[0]; });
        for (size_t place = 0; place < n; ++place) {
            boxes[order[place]].m_sortIndex = uint8_t(place & 0xFF);
        }
        if (c.repeatIndex) {
            boxes[3].m_sortIndex = boxes[4].m_sortIndex;
        }
        hkMotionState m;
        m.initMotionState(hkVector4(0, 0, 0), hkQuaternion(0, 0, 0, 1));
        hkpCollidable body;
        body.m_shape = &list;
        body.m_motion = &m;
        body.m_boundingVolumeData.m_min[0] = 0;
        body.m_boundingVolumeData.m_max[0] = 2000;
        body.m_boundingVolumeData.m_numChildShapeAabbs = uint16_t(n);
        body.m_boundingVolumeData.m_childShapeAabbs = boxes.data();
        hkpProcessCollisionInput input;
        std::vector<hkpOneAxisSweepAabbInt> out(n + 4);
        ASSERT_EQ(buildChildAabbList(body, list.getContainer(), out.data(), input), c.n);
        std::set<uint32_t> keys;
        for (size_t i = 0; i < n; ++i) {
            keys.insert(out[i].m_key);
            EXPECT_EQ(out[i].m_min[0], boxes[out[i].m_key].m_min[0]);
            if (i > 0) {
                EXPECT_LE(out[i - 1].m_min[0], out[i].m_min[0]);
            }
        }
        EXPECT_EQ(keys.size(), n) << "every child once";
    }
}
