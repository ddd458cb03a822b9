/*
 * Drives the list, tree and convex list stream agents through the function records a dispatcher
 * registers for their shape pairs. HierarchyRun lays one agent entry out in a raw byte buffer and
 * takes it through create, process and destroy, refreshing the relative transform ahead of each
 * create and process call. The tests place two bodies, process the entry, then read the agent's
 * state straight from that buffer: the child keys in a track, the mode flag, the entry size. Such
 * casts fit just the agent they name, so several tests first assert that the dispatcher picked it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "physics/agents/PrimitiveAgentTestSupport.h"
#include "physics/agents/stream/hkpHierarchyAgent3.h"
#include "physics/agents/stream/hkpPredGskAgent3.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/collide/shape/hkAabb.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpBvTreeShape.h"
#include "physics/collide/shape/hkpConvexListShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"

using namespace agents_test;
using collide_test::ThreadMemoryScope;

namespace {
// End mark that the tree query writes after its last key, so n hits need n + 1 slots in the
// buffer.
constexpr uint32_t NO_KEY = 0xFFFFFFFFu;

// A bounding-volume tree stand-in: unit spheres at given centres, answered by brute force.
class BruteTree : public hkpBvTreeShape, public hkpShapeContainer {
public:
    hkpSphereShape sphere{0.5f};
    std::vector<hkVector4> centres;
    mutable std::vector<std::unique_ptr<hkpSphereShape>> unused;
    BruteTree() : hkpBvTreeShape(HK_SHAPE_BV_TREE) {}
    // tree
    void queryObb(const hkTransform&, const hkVector4&, float, hkArray<hkpShapeKey>&) const override {}
    // Children are boxed as centre plus or minus 0.5 on each axis, and touching counts as overlap.
    // The child at x = 0.8 starts at 0.3, so a box reaching x = 0.4 hits it, while the child at x
    // = 5 starts at 4.5 and is missed.
    int queryAabbIntoBuffer(const hkAabb& box, hkpShapeKey* keys, int maxKeys) const override
    {
        int n = 0;
        // report in descending order so that the caller's sort is seen
        for (int i = int(centres.size()) - 1; i >= 0; --i) {
            const hkVector4& c = centres[size_t(i)];
            bool overlap = true;
            for (int k = 0; k < 3; ++k) {
                overlap = overlap && c.v[k] + 0.5f >= box.m_min.v[k] && c.v[k] - 0.5f <= box.m_max.v[k];
            }
            if (overlap) {
                if (n < maxKeys) {
                    keys[n] = hkpShapeKey(i);
                }
                // Counts hits past maxKeys too, although they are not stored, so a result above
                // maxKeys tells the caller that the buffer was too small.
                ++n;
            }
        }
        return n;
    }
    void queryAabb(const hkAabb&, hkArray<hkpShapeKey>&) const override {}
    // shape
    void castRayWithCollector(const hkpShapeRayCastInput&, const hkpCdBody&, hkpRayHitCollector&) const override {}
    const hkpShapeContainer* getContainer() const override { return this; }
    // A fixed box that ignores the transform; it is wide enough for the centres used here, the
    // farthest being at y = 20.
    void getAabb(const hkTransform&, float, hkAabb& out) const override
    {
        out.m_min.setAll(-100);
        out.m_max.setAll(100);
    }
    bool castRay(const hkpShapeRayCastInput&, hkpShapeRayCastOutput&) const override { return false; }
    // container: sphere children translated by their centres are not needed here; the child
    // shape is the sphere itself (the test only reads the keys)
    hkpShapeKey getFirstKey() const override { return 0; }
    hkpShapeKey getNextKey(hkpShapeKey) const override { return HK_INVALID_SHAPE_KEY; }
    const hkpShape* getChildShape(hkpShapeKey, void*) const override { return &sphere; }
};

// A body on a motion state (the stream agents read swept transforms).
struct MotionBody {
    hkMotionState motion;
    hkpCollidable body;
    MotionBody(const hkpShape* shape, const hkVector4& position, float allowedPenetration = 0.1f)
    {
        motion.initMotionState(position, hkQuaternion(0, 0, 0, 1));
        body.m_shape = shape;
        // The collidable points at the motion state inside this same object, so a copied
        // MotionBody would still refer to the original's motion.
        body.m_motion = &motion;
        body.m_allowedPenetrationDepth = allowedPenetration;
    }
    // Changes just the motion state. The relative transform in a HierarchyRun follows at its next
    // process(), which calls update() first.
    void moveTo(const hkVector4& position) { motion.initMotionState(position, hkQuaternion(0, 0, 0, 1)); }
};

// One hierarchy entry of a pair, driven through its registered record.
struct HierarchyRun {
    RegisteredDispatcher reg;
    ScriptedContactMgr mgr;
    hkpConstraintOwner owner;
    hkpProcessCollisionInput input;
    hkpAgent3ProcessInput in;
    // Built on the address of owner, which is declared earlier and therefore exists before the
    // output and outlives it.
    std::unique_ptr<hkpProcessCollisionOutput> output = std::make_unique<hkpProcessCollisionOutput>(&owner);
    // Holds the entry header and, behind it, the agent's data. The 16-byte alignment carries over
    // to the data, which starts at offset 16 or 32.
    alignas(16) unsigned char bytes[256];
    hkpAgentEntry* entry = reinterpret_cast<hkpAgentEntry*>(bytes);
    hkpCollisionDispatcher::Agent3Funcs funcs;
    hkpAgentData* data = nullptr;
    // Kept between process() calls and not reset by them, so the agent sees on each call what it
    // wrote on the one before.
    hkVector4 normal{0, 0, 0, 0};
    bool created = false;

    // Stores the addresses of both bodies, so they must outlive the run; the tests get this by
    // declaring the bodies first. The function record has to be looked up before the entry is laid
    // out, because it decides the command and the data offset.
    HierarchyRun(const hkpCdBody& a, const hkpCdBody& b)
    {
        hkpCollisionDispatcherInitInfo info;
        info.m_collisionTolerance = 0.1f;
        reg.dispatcher.initCollisionQualityInfo(info);
        input.m_dispatcher = &reg.dispatcher;
        input.m_tolerance = 0.1f;
        input.m_stepInfo = {0.0f, 1.0f / 60, 1.0f / 60, 60.0f};
        input.m_collisionQualityInfo = &reg.dispatcher.m_qualityInfo[1];
        in.m_bodyA = &a;
        in.m_bodyB = &b;
        in.m_input = &input;
        in.m_contactMgr = &mgr;
        const int type = reg.dispatcher.getAgent3Index(a.m_shape->getType(), b.m_shape->getType(), false);
        funcs = reg.dispatcher.getAgent3Funcs(type);
        // Fills the buffer with a nonzero pattern, so a field that the create function leaves
        // unset does not pass for a zeroed one. It has to come before the stream command is
        // written, or it would wipe it.
        std::memset(bytes, 0xCD, sizeof bytes);
        entry->m_streamCommand = funcs.m_sepNormalFunc ? COMMAND_AGENT_TIM : COMMAND_AGENT;
        // An agent with a separating-normal function gets the larger 32-byte header, others get 16
        // bytes. The size checks in the tests build on this: a list entry is 16 + 16 = 32 bytes, a
        // convex list entry in list mode 32 + 32 = 64.
        data = bytes + (funcs.m_sepNormalFunc ? 32 : 16);
        update();
        funcs.m_createFunc(in, entry, data);
        created = true;
    }
    ~HierarchyRun()
    {
        // Destroy runs just for an entry that was created. The manager, owner and dispatcher it
        // receives are members, so they are still alive in the destructor's body.
        if (created) {
            funcs.m_destroyFunc(entry, data, &mgr, owner, &reg.dispatcher);
        }
    }
    void update()
    {
        // Inverse of A's transform times B's, which takes points from B's space to A's.
        in.m_aTb.setMulInverseMul(*static_cast<const hkTransform*>(in.m_bodyA->m_motion),
                                  *static_cast<const hkTransform*>(in.m_bodyB->m_motion));
    }
    int process()
    {
        update();
        // Without the reset, the returned count would include points from earlier calls.
        output->reset();
        hkpAgentData* end = funcs.m_processFunc(in, entry, data, &normal, *output);
        // The process function returns the end of the agent's data, which may move when the agent
        // changes its layout, so the entry's size is set again after each call.
        hkAgent3::setEntrySize(entry, end);
        return output->getNumContactPoints();
    }
    std::vector<uint32_t> childKeys(hkpAgent1nTrack& track)
    {
        std::vector<uint32_t> keys;
        hkAgent1nMachine::forEachEntry(track, [&](hkpAgent1nEntry* e) {
            // The walk also visits the end entry, which stands for no child and so has no key to
            // collect.
            if (e->m_streamCommand != COMMAND_END) {
                keys.push_back(e->m_shapeKeyB);
            }
        });
        return keys;
    }
};
} // namespace

TEST(ListAgent3, EnabledChildrenBecomeTheKeyList)
{
    ThreadMemoryScope tm;
    hkpSphereShape child(0.25f);
    std::vector<const hkpShape*> children(300, &child);
    hkpListShape list(children.data(), 300);
    list.disableChild(5);
    list.disableChild(260); // beyond the mask: always included
    hkpSphereShape sphere(0.3f);
    // The spheres' radii add up to 0.55 and their centres are 0.5 apart, so A overlaps each child
    // by 0.05.
    MotionBody a(&sphere, hkVector4(0, 0, 0.5f)), b(&list, hkVector4(0, 0, 0));
    HierarchyRun run(a.body, b.body);
    ASSERT_EQ(run.funcs.m_processFunc, hkListAgent3::getFuncs().m_processFunc);
    EXPECT_EQ(run.entry->m_streamCommand, COMMAND_AGENT);
    run.process();
    // 16 bytes of header and 16 of track; the 299 child entries live in the track's sectors and do
    // not enlarge the entry itself.
    EXPECT_EQ(run.entry->m_size, 32);
    std::vector<uint32_t> want;
    for (uint32_t k = 0; k < 300; ++k) {
        if (k != 5) {
            want.push_back(k);
        }
    }
    EXPECT_EQ(run.childKeys(*reinterpret_cast<hkpAgent1nTrack*>(run.data)), want);
    EXPECT_GT(run.output->getNumContactPoints(), 0) << "the children collide";
}

TEST(BvTreeAgent3, QueryGivesSortedKeysAndAnEmptyQueryEmptiesTheTrack)
{
    ThreadMemoryScope tm;
    BruteTree tree;
    tree.centres = {{0, 0, 0}, {5, 0, 0}, {0.8f, 0, 0}, {-0.7f, 0, 0}, {0, 20, 0}};
    hkpSphereShape sphere(0.3f);
    // A spans x from -0.3 to 0.3 before the tolerance is added. That reaches child 0, child 2
    // (from 0.3) and child 3 (up to -0.2), but not child 1 at x = 5 or child 4 at y = 20.
    MotionBody a(&sphere, hkVector4(0, 0, 0.6f)), b(&tree, hkVector4(0, 0, 0));
    HierarchyRun run(a.body, b.body);
    ASSERT_EQ(run.funcs.m_processFunc, hkBvTreeAgent3::getFuncs().m_processFunc);

    uint32_t hits[8];
    hkTransform bTa;
    bTa.setInverse(run.in.m_aTb);
    const hkVector4 still(0, 0, 0, 0);
    const int n = hkBvTreeAgent3::calcAabbAndQueryTree(a.body, b.body, bTa, still, run.input, hits, 8);
    ASSERT_EQ(n, 3);
    // The tree reports 3, 2, 0, so the ascending order checked here comes from the caller's sort.
    EXPECT_EQ(std::vector<uint32_t>(hits, hits + 4), (std::vector<uint32_t>{0, 2, 3, NO_KEY}));
    // more hits than room: cut to capacity - 1
    EXPECT_EQ(hkBvTreeAgent3::calcAabbAndQueryTree(a.body, b.body, bTa, still, run.input, hits, 3), 2);
    EXPECT_EQ(hits[2], NO_KEY);
    // with continuous physics the step's motion (B's relative movement) sweeps the box
    hkpCollisionQualityInfo continuous = *run.input.m_collisionQualityInfo;
    // Set on a copy, which leaves the dispatcher's own table as it was.
    continuous.m_useContinuousPhysics = 1;
    run.input.m_collisionQualityInfo = &continuous;
    const hkVector4 towardsFive(4.5f, 0, 0, 0);
    EXPECT_EQ(hkBvTreeAgent3::calcAabbAndQueryTree(a.body, b.body, bTa, still, run.input, hits, 8), 3);
    // A movement of 4.5 along x stretches the box to at least 4.5 + 0.3 = 4.8, past child 1's near
    // side at 4.5, which adds the fourth hit.
    EXPECT_EQ(hkBvTreeAgent3::calcAabbAndQueryTree(a.body, b.body, bTa, towardsFive, run.input, hits, 8), 4);
    // Puts the table's entry back before process() runs, and before the local copy goes out of
    // scope ahead of the run's destructor.
    run.input.m_collisionQualityInfo = &run.reg.dispatcher.m_qualityInfo[1];

    run.process();
    EXPECT_EQ(run.childKeys(*reinterpret_cast<hkpAgent1nTrack*>(run.data)), (std::vector<uint32_t>{0, 2, 3}));
    a.moveTo(hkVector4(0, -30, 0));
    run.process();
    auto& track = *reinterpret_cast<hkpAgent1nTrack*>(run.data);
    EXPECT_TRUE(run.childKeys(track).empty());
    ASSERT_EQ(track.m_sectors.getSize(), 1);
    EXPECT_EQ(track.m_sectors[0]->m_bytesAllocated, 16u) << "just the end entry";
}

namespace {
// Two unit boxes side by side along x as one convex list (children 0 and 1).
struct TwoBoxList {
    hkpBoxShape left{hkVector4(0.5f, 0.5f, 0.5f), 0.0f};
    hkpBoxShape right{hkVector4(0.5f, 0.5f, 0.5f), 0.0f};
    std::unique_ptr<hkpConvexListShape> list;
    TwoBoxList()
    {
        // the children's own spaces are the list's: shift them with translate shapes would need
        // more shapes; two overlapping boxes of different sizes make the hull span both instead
        left.setHalfExtents(hkVector4(1.0f, 0.5f, 0.5f));
        right.setHalfExtents(hkVector4(0.5f, 1.0f, 0.5f));
        const hkpConvexShape* children[2] = {&left, &right};
        list = std::make_unique<hkpConvexListShape>(children, 2);
    }
};

// Reads the flag through the vertex cache type whichever mode the entry is in, so it suits convex
// list entries alone.
bool gskMode(HierarchyRun& run)
{
    return (static_cast<hkpGskVertexCache*>(run.data)->m_gskFlags & hkConvexListAgent3::FLAG_GSK_MODE) != 0;
}
} // namespace

TEST(ConvexListAgent3, ListModeOnMixedChildrenOrDeepFirstCollide)
{
    ThreadMemoryScope tm;
    TwoBoxList shapes;
    hkpBoxShape boxA(hkVector4(0.2f, 0.2f, 0.2f), 0.0f);
    hkpSphereShape ball(0.2f);
    struct Case {
        const char* what;
        const hkpShape* shapeA;
        hkVector4 first, second; // A's position at the first and the second collide
        bool listAfterFirst, listAfterSecond;
    } cases[] = {
        // the hull's +x end face is the long child's alone
        {"beside one child's end face: one hull", &boxA, {1.21f, 0, 0}, {1.21f, 0, 0}, false, false},
        {"deep at the first collide: list mode", &boxA, {0.95f, 0, 0}, {0.95f, 0, 0}, true, true},
        {"deep only at a later collide: stays one hull", &boxA, {1.21f, 0, 0}, {0.95f, 0, 0}, false, false},
        {"a ball over the hull's corner between both children: list mode",
         &ball,
         {0.8f, 0.8f, 0.72f},
         {0.8f, 0.8f, 0.72f},
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MotionBody a(c.shapeA, c.first), b(shapes.list.get(), hkVector4(0, 0, 0));
        HierarchyRun run(a.body, b.body);
        ASSERT_EQ(run.funcs.m_processFunc, hkConvexListAgent3::getFuncs().m_processFunc);
        EXPECT_TRUE(gskMode(run)) << "starts as one hull";
        run.process();
        EXPECT_EQ(!gskMode(run), c.listAfterFirst);
        a.moveTo(c.second);
        run.process();
        EXPECT_EQ(!gskMode(run), c.listAfterSecond);
        if (!gskMode(run)) {
            // A distance this far below zero cannot be mistaken for a gap between the bodies.
            EXPECT_EQ(run.normal.v[3], -0.5f * hkMath::HK_REAL_MAX);
            EXPECT_EQ(run.entry->m_size, 32 + 32);
        }
    }
}

TEST(ConvexListAgent3, HullTestedAgainOnThe27thListModeCall)
{
    ThreadMemoryScope tm;
    TwoBoxList shapes;
    hkpBoxShape boxA(hkVector4(0.2f, 0.2f, 0.2f), 0.0f);
    MotionBody a(&boxA, hkVector4(0.95f, 0, 0)), b(shapes.list.get(), hkVector4(0, 0, 0));
    HierarchyRun run(a.body, b.body);
    // This call switches to list mode and is not one of the 27 counted below.
    run.process();
    ASSERT_FALSE(gskMode(run)) << "deep at the first collide";
    // far away now: list mode keeps going until its hull test
    a.moveTo(hkVector4(0, 0, 5.0f));
    for (int call = 1; call <= 26; ++call) {
        run.process();
        ASSERT_FALSE(gskMode(run)) << "call " << call;
    }
    run.process();
    EXPECT_TRUE(gskMode(run)) << "the 27th list-mode call tests the hull";
    EXPECT_EQ(run.output->getNumContactPoints(), 0);
    // A's lower face is at 4.8 and the hull's top at 0.5, so the true gap is 4.3; the huge
    // negative distance of list mode has been replaced.
    EXPECT_GT(run.normal.v[3], 4.0f);
}

namespace {
// Records the chunks and directories it is given.
class RecordingCollector : public hkStatisticsCollector {
public:
    // One line per callback in call order, so a test can check nesting as well as content.
    std::vector<std::string> log;
    void beginObject(const char* name, uint32_t, const hkReferencedObject*) override
    {
        log.push_back(std::string("begin ") + name);
    }
    void addChunk(const char* name, uint32_t, const void*, int used, int allocated) override
    {
        log.push_back(std::string(name) + " " + std::to_string(used) + "/" + std::to_string(allocated));
    }
    void addChildObject(const char* name, uint32_t, const hkReferencedObject*) override
    {
        log.push_back(std::string("child ") + name);
    }
    void pushDir(const char* name) override { log.push_back(std::string("dir ") + name); }
    void popDir() override { log.push_back("end dir"); }
    void endObject() override { log.push_back("end object"); }
};
} // namespace

TEST(ListAgent3, StatisticsNameTheTrackAndItsSectors)
{
    ThreadMemoryScope tm;
    hkpSphereShape child(0.25f);
    std::vector<const hkpShape*> children(3, &child);
    hkpListShape list(children.data(), 3);
    hkpSphereShape sphere(0.3f);
    MotionBody a(&sphere, hkVector4(0, 0, 0.5f)), b(&list, hkVector4(0, 0, 0));
    HierarchyRun run(a.body, b.body);
    run.process();
    RecordingCollector c;
    run.funcs.m_calcStatisticsFunc(run.entry, run.data, &run.reg.dispatcher, &c);
    // Stops the test before front() and back() could be called on an empty log.
    ASSERT_GE(c.log.size(), 3u);
    EXPECT_EQ(c.log.front(), "dir hkListAgent3");
    EXPECT_EQ(c.log.back(), "end dir");
    const auto& track = *reinterpret_cast<hkpAgent1nTrack*>(run.data);
    // The used size counts 16 bytes on top of the sector's allocated entries, out of 512 for the
    // whole sector.
    const std::string sector = "Sector " + std::to_string(track.m_sectors[0]->m_bytesAllocated + 16) + "/512";
    EXPECT_NE(std::find(c.log.begin(), c.log.end(), sector), c.log.end());
    // Matches the start of the line alone, which leaves the pointer array's used and allocated
    // sizes unchecked.
    EXPECT_NE(
        std::find_if(c.log.begin(), c.log.end(), [](const std::string& s) { return s.rfind("SectorPtrs ", 0) == 0; }),
        c.log.end());
}
