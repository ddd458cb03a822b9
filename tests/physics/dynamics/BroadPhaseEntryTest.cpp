#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "physics/collide/broadphase/hkpBroadPhase.h"
#include "physics/dynamics/world/hkpTypedBroadPhaseDispatcher.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

TEST(BroadPhaseEntry, ExpansionShiftKeepsEachByteBelow256)
{
    struct Case {
        uint32_t dminX, dmaxY;
        int shift;
        int expMinX, expMaxY;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {255, 3, 0, 255, 3},
        {256, 0, 1, 128, 0},
        {0x7FF, 0, 3, 0xFF, 0},
        {3000, 100, 4, 187, 6}, // 3000 >= 0x800: >> 4 gives 187
        {0x800, 0, 4, 0x80, 0},
        {0x7FFE0000, 0, 23, 0xFF, 0}, // five shifts of 4, then three of 1
    };
    for (const Case& c : cases) {
        const uint32_t dmin[3] = {c.dminX, 0, 0};
        const uint32_t dmax[3] = {0, c.dmaxY, 0};
        uint8_t emin[3], emax[3], shift;
        hkpWorldOps::encodeExpansion(dmin, dmax, emin, emax, shift);
        EXPECT_EQ(shift, c.shift) << c.dminX;
        EXPECT_EQ(emin[0], c.expMinX) << c.dminX;
        EXPECT_EQ(emax[1], c.expMaxY) << c.dminX;
    }
}

TEST(BroadPhaseEntry, ExpansionShiftIsTheFewestShiftsOfFourThenOfOne)
{
    // The shift is found by shifting the widest expansion right by 4 while it needs more than 11
    // bits and then by 1 while it needs more than 8; every bit length, at its ends and between.
    const auto byLoops = [](uint32_t u) {
        int s = 0;
        while (u >= 0x800) {
            u >>= 4;
            s += 4;
        }
        while (u >= 0x100) {
            u >>= 1;
            s += 1;
        }
        return s;
    };
    std::vector<uint32_t> values = {0, 1};
    for (int bits = 1; bits <= 32; ++bits) {
        const uint32_t top = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
        values.push_back(top);
        values.push_back(1u << (bits - 1));
        values.push_back((1u << (bits - 1)) | (top >> 1) / 3);
    }
    for (size_t i = 0; i < values.size(); ++i) {
        const uint32_t u = values[i];
        // the widest of the six, spread over both sides and all axes
        const uint32_t dmin[3] = {u >> 3, 0, i % 2 == 0 ? u : 0};
        const uint32_t dmax[3] = {0, i % 2 == 0 ? 0 : u, u >> 1};
        uint8_t emin[3], emax[3], shift;
        hkpWorldOps::encodeExpansion(dmin, dmax, emin, emax, shift);
        const int s = byLoops(u);
        EXPECT_EQ(shift, s) << u;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(emin[k], uint8_t(dmin[k] >> s)) << u;
            EXPECT_EQ(emax[k], uint8_t(dmax[k] >> s)) << u;
        }
    }
}

TEST(BroadPhaseEntry, CoordinatesOutsideTheRangeClamp)
{
    const float scale = 2147352576.0f / 1000.0f;
    EXPECT_EQ(hkpWorldOps::convertToInt32(-600.0f, 500.0f, scale), 0u);
    EXPECT_EQ(hkpWorldOps::convertToInt32(600.0f, 500.0f, scale), 2147352576u);
    EXPECT_EQ(hkpWorldOps::convertToInt32(std::nanf(""), 500.0f, scale), 0u);
    // The middle of the box, to the float precision of the product (steps of 64 there).
    EXPECT_NEAR(double(hkpWorldOps::convertToInt32(0.0f, 500.0f, scale)), 1073676288.0, 128.0);
}

TEST(BroadPhaseEntry, BodiesAtRestGetNoExpansionAndMovingOnesCoverTheirPath)
{
    Env env;
    hkpSphereShape* s = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(discreteInfo());
    hkpRigidBody* b = addBody(world, s, hkpMotion::MOTION_DYNAMIC);
    const hkpCollidableBoundingVolumeData& bv = b->m_collidable.m_boundingVolumeData;
    EXPECT_LT(bv.m_min[0], bv.m_max[0]);
    EXPECT_EQ(bv.m_expansionShift, 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(bv.m_expansionMin[k], 0);
        EXPECT_EQ(bv.m_expansionMax[k], 0);
    }
    // The body came from 1 mm lower on x during the step: the swept box reaches below on x only.
    hkSweptTransform& st = b->getMotion()->m_motionState.m_sweptTransform;
    const float scale = world->m_collisionInput->m_aabb32Info.m_bitScale.v[0];
    st.m_centerOfMass0.v[0] = st.m_centerOfMass1.v[0] - 3000.5f / scale;
    b->recalcAabb();
    EXPECT_EQ(bv.m_expansionShift, 4);
    // 3000 integer units give 187; the float conversion near the box centre moves each corner by
    // up to 64 units.
    EXPECT_NEAR(bv.m_expansionMin[0], 187, 8);
    EXPECT_EQ(bv.m_expansionMax[0], 0);
    EXPECT_EQ(bv.m_expansionMin[1], 0);
    delete world;
    s->removeReference();
}

// The cached box of a plain body against the rule worked axis by axis: the shape's box at the
// pose, the swept box widened by the turn allowance (up to the centre's sphere) and by the path of
// the centre of mass, both converted to the integer space and the expansion encoded. The cases
// cover a body at rest, one that moved, one that turned, corners far outside the range, a
// non-number and negative zeros.
TEST(BroadPhaseEntry, PlainBodiesCacheTheBoxesOfTheRuleAxisByAxis)
{
    Env env;
    hkpSphereShape* s = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(discreteInfo());
    hkpRigidBody* b = addBody(world, s, hkpMotion::MOTION_DYNAMIC);
    const float nan = std::nanf("");
    struct Case {
        float pos[3];
        float from[3]; // the centre of mass at the step's start, relative to its end
        float angle;   // the step's rotation angle (deltaAngle.w)
    } cases[] = {
        {{1.0f, 2.0f, 3.0f}, {0, 0, 0}, 0.0f},
        {{-7.25f, 0.5f, 40.0f}, {-0.3f, 0.0f, 0.2f}, 0.0f},
        {{3.0f, -4.0f, 5.0f}, {0.01f, -0.02f, 0.0f}, 0.5f},
        {{3.0f, -4.0f, 5.0f}, {0.0f, 0.0f, 0.0f}, 4.0f}, // the allowance beyond the centre's sphere
        {{1.0e6f, -1.0e6f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f},
        {{2.0f, nan, 1.0f}, {0.0f, 0.0f, 0.0f}, 0.0f},
        {{-0.0f, 0.0f, -0.0f}, {-0.0f, 0.0f, 0.0f}, 0.0f},
    };
    const hkpProcessCollisionInput& input = *world->m_collisionInput;
    const hkpAabb32Info& c = input.m_aabb32Info;
    const float t = 0.5f * input.m_tolerance;
    bool sawExpansion = false;
    for (const Case& k : cases) {
        hkMotionState& ms = b->getMotion()->m_motionState;
        for (int a = 0; a < 3; ++a) {
            ms.m_transform.m_translation.v[a] = k.pos[a];
            ms.m_sweptTransform.m_centerOfMass1.v[a] = k.pos[a];
            ms.m_sweptTransform.m_centerOfMass0.v[a] = k.pos[a] + k.from[a];
        }
        ms.m_deltaAngle.v[3] = k.angle;
        b->recalcAabb();
        const hkpCollidableBoundingVolumeData& bv = b->m_collidable.m_boundingVolumeData;
        uint32_t boxMin[3], boxMax[3], dmin[3], dmax[3];
        for (int a = 0; a < 3; ++a) {
            const float r = ms.m_objectRadius + t, allowance = k.angle * ms.m_objectRadius;
            const float q = ms.m_sweptTransform.m_centerOfMass1.v[a];
            const float lo = k.pos[a] - (0.5f + t), hi = k.pos[a] + (0.5f + t);
            float wlo = std::min(lo, std::max(lo - allowance, q - r));
            float whi = std::max(hi, std::min(hi + allowance, q + r));
            const float d = ms.m_sweptTransform.m_centerOfMass0.v[a] - q;
            wlo += std::min(d, 0.0f);
            whi += std::max(d, 0.0f);
            boxMin[a] = hkpWorldOps::convertToInt32(lo, c.m_bitOffsetLow.v[a], c.m_bitScale.v[a]);
            boxMax[a] = hkpWorldOps::convertToInt32(hi, c.m_bitOffsetHigh.v[a], c.m_bitScale.v[a]);
            const uint32_t sweptMin = hkpWorldOps::convertToInt32(wlo, c.m_bitOffsetLow.v[a], c.m_bitScale.v[a]);
            const uint32_t sweptMax = hkpWorldOps::convertToInt32(whi, c.m_bitOffsetHigh.v[a], c.m_bitScale.v[a]);
            dmin[a] = boxMin[a] > sweptMin ? boxMin[a] - sweptMin : 0;
            dmax[a] = sweptMax > boxMax[a] ? sweptMax - boxMax[a] : 0;
        }
        uint8_t expMin[3], expMax[3], shift;
        hkpWorldOps::encodeExpansion(dmin, dmax, expMin, expMax, shift);
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(bv.m_min[a], boxMin[a]) << k.pos[0] << " axis " << a;
            EXPECT_EQ(bv.m_max[a], boxMax[a]) << k.pos[0] << " axis " << a;
            EXPECT_EQ(bv.m_expansionMin[a], expMin[a]) << k.pos[0] << " axis " << a;
            EXPECT_EQ(bv.m_expansionMax[a], expMax[a]) << k.pos[0] << " axis " << a;
        }
        EXPECT_EQ(bv.m_expansionShift, shift) << k.pos[0];
        for (int a = 0; a < 3; ++a) {
            sawExpansion = sawExpansion || expMin[a] != 0 || expMax[a] != 0;
        }
    }
    EXPECT_TRUE(sawExpansion); // the moving and turning cases reach beyond the plain box
    delete world;
    s->removeReference();
}

// A turned box body's integer box and expansion written out one float operation at a time: the
// box of the transformed half extents, the box widened by the turn and the step's travel, both
// converted to integers, and the expansion between them.
TEST(BroadPhaseEntry, ATurnedMovingBoxsEntryIsTheComponentFormulasOne)
{
    Env env;
    const hkVector4 half(0.9f, 0.6f, 2.2f);
    const float radius = 0.05f;
    hkpBoxShape* box = hkCreateObject<hkpBoxShape>(half, radius);
    hkpWorld* world = new hkpWorld(discreteInfo());
    const hkpProcessCollisionInput& input = *world->m_collisionInput;
    const hkpAabb32Info& c = input.m_aabb32Info;
    const auto toInt = [](float v, float offset, float scale) {
        float x = (v + offset) * scale;
        if (!(x > 0.0f))
            x = 0.0f;
        if (x > 2147352576.0f)
            x = 2147352576.0f;
        return uint32_t(std::nearbyint(x));
    };
    uint32_t seed = 4242u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    for (int i = 0; i < 200; ++i) {
        hkpRigidBody* b = addBodyAt(world, box, hkVector4(400.0f * next(), 50.0f * next(), 400.0f * next()));
        hkVector4 axis(next(), next(), next());
        axis.normalize3();
        b->setRotation(hkQuaternion(axis, 3.0f * next()));
        hkMotionState& ms = b->getMotion()->m_motionState;
        // the step's travel (some steps none on an axis) and its turn
        for (int k = 0; k < 3; ++k)
            ms.m_sweptTransform.m_centerOfMass0.v[k] =
                ms.m_sweptTransform.m_centerOfMass1.v[k] + (i % 4 == k ? 0.0f : 0.7f * next());
        ms.m_deltaAngle.v[3] = i % 5 == 0 ? 0.0f : 0.4f * std::fabs(next());
        hkpEntity* e = b;
        hkpWorldOps::recalcEntityAabbs(input, &e, 1);

        const hkTransform& t = ms.m_transform;
        const float t2 = 0.5f * input.m_tolerance;
        const float extra = radius + t2;
        float bmin[3], bmax[3], wmin[3], wmax[3];
        const float a = ms.m_deltaAngle.v[3] * ms.m_objectRadius;
        const float r = ms.m_objectRadius + t2;
        const hkVector4& q = ms.m_sweptTransform.m_centerOfMass1;
        uint32_t dmin[3], dmax[3], imin[3], imax[3];
        for (int k = 0; k < 3; ++k) {
            const float ext = (std::fabs(half.v[1] * t.m_rotation.m_col1.v[k]) +
                               std::fabs(half.v[0] * t.m_rotation.m_col0.v[k])) +
                              (std::fabs(half.v[2] * t.m_rotation.m_col2.v[k]) + extra);
            bmin[k] = t.m_translation.v[k] - ext;
            bmax[k] = t.m_translation.v[k] + ext;
            wmin[k] = std::min(bmin[k], std::max(bmin[k] - a, q.v[k] - r));
            wmax[k] = std::max(bmax[k], std::min(bmax[k] + a, q.v[k] + r));
            const float d = ms.m_sweptTransform.m_centerOfMass0.v[k] - q.v[k];
            wmin[k] += std::min(d, 0.0f);
            wmax[k] += std::max(d, 0.0f);
            imin[k] = toInt(bmin[k], c.m_bitOffsetLow.v[k], c.m_bitScale.v[k]);
            imax[k] = toInt(bmax[k], c.m_bitOffsetHigh.v[k], c.m_bitScale.v[k]);
            const uint32_t emin = toInt(wmin[k], c.m_bitOffsetLow.v[k], c.m_bitScale.v[k]);
            const uint32_t emax = toInt(wmax[k], c.m_bitOffsetHigh.v[k], c.m_bitScale.v[k]);
            dmin[k] = imin[k] > emin ? imin[k] - emin : 0;
            dmax[k] = emax > imax[k] ? emax - imax[k] : 0;
        }
        uint8_t expMin[3], expMax[3], shift;
        hkpWorldOps::encodeExpansion(dmin, dmax, expMin, expMax, shift);
        const hkpCollidableBoundingVolumeData& bv = b->m_collidable.m_boundingVolumeData;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(bv.m_min[k], imin[k]) << i << " axis " << k;
            EXPECT_EQ(bv.m_max[k], imax[k]) << i << " axis " << k;
            EXPECT_EQ(bv.m_expansionMin[k], expMin[k]) << i << " axis " << k;
            EXPECT_EQ(bv.m_expansionMax[k], expMax[k]) << i << " axis " << k;
        }
        EXPECT_EQ(bv.m_expansionShift, shift) << i;
        hkAabb out;
        box->getAabb(t, t2, out);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(out.m_min.v[k], bmin[k]) << i << " axis " << k;
            EXPECT_EQ(out.m_max.v[k], bmax[k]) << i << " axis " << k;
        }
    }
    delete world;
    box->removeReference();
}

TEST(BroadPhaseEntry, OverlappingBodiesGetAnAgentThatLeavesWithTheOverlap)
{
    Env env;
    hkpSphereShape* s = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(discreteInfo());
    hkpRigidBody* a = makeBody(s, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* b = makeBody(s, hkpMotion::MOTION_DYNAMIC);
    a->setPosition(hkVector4(0, 0, 0));
    b->setPosition(hkVector4(0.9f, 0, 0));
    world->addEntity(a);
    world->addEntity(b);
    EXPECT_EQ(world->m_broadPhase->getObjectCount(), 2);
    ASSERT_NE(hkAgentNnMachine::findAgent(a->m_collidable, b->m_collidable), nullptr);
    EXPECT_EQ(a->m_simulationIsland, b->m_simulationIsland);

    b->setPosition(hkVector4(5, 0, 0)); // the teleport updates the broadphase entry
    EXPECT_EQ(hkAgentNnMachine::findAgent(a->m_collidable, b->m_collidable), nullptr);
    EXPECT_TRUE(a->m_simulationIsland->m_splitCheckRequested);

    b->setPosition(hkVector4(0.5f, 0, 0));
    ASSERT_NE(hkAgentNnMachine::findAgent(a->m_collidable, b->m_collidable), nullptr);
    world->removeEntity(b);
    EXPECT_EQ(a->m_collidable.m_collisionEntries.getSize(), 0);
    EXPECT_EQ(world->m_broadPhase->getObjectCount(), 1);
    EXPECT_EQ(b->getReferenceCount(), 1);
    b->removeReference();
    a->removeReference();
    delete world;
    s->removeReference();
}

TEST(BroadPhaseEntry, AnInvalidCacheIsRecomputedBeforeAnUpdateAndLeftAloneOtherwise)
{
    Env env;
    hkpSphereShape* s = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(discreteInfo());
    hkpRigidBody* b = addBody(world, s, hkpMotion::MOTION_DYNAMIC);
    hkpCollidableBoundingVolumeData& bv = b->m_collidable.m_boundingVolumeData;
    const uint32_t before = bv.m_min[0];
    // Moving the motion alone leaves the cache as it was through a plain update... (20 m from
    // wherever the grid put the body: a fixed place would be the body's own now and then.)
    const hkVector4 start = b->getPosition();
    b->getMotion()->setPosition(hkVector4(start.v[0] + 20.0f, start.v[1], start.v[2]));
    hkpWorldOps::updateEntityBroadPhase(world, b);
    EXPECT_EQ(bv.m_min[0], before);
    // ...while an invalid mark makes the update recompute it.
    hkpEntity* e = b;
    hkpWorldOps::invalidateEntityAabbs(&e, 1);
    hkpWorldOps::updateEntityBroadPhase(world, b);
    EXPECT_NE(bv.m_min[0], before);
    EXPECT_LT(bv.m_min[0], bv.m_max[0]);
    // While locked the update is queued and replayed.
    world->lockCriticalOperations();
    hkpWorldOps::updateEntityBroadPhase(world, b);
    EXPECT_EQ(world->m_pendingOperationsCount, 1);
    EXPECT_EQ(b->getReferenceCount(), 2);
    world->unlockCriticalOperations();
    EXPECT_EQ(world->m_pendingOperationsCount, 0);
    EXPECT_EQ(b->getReferenceCount(), 1);
    delete world;
    s->removeReference();
}

struct Handles {
    std::vector<hkpTypedBroadPhaseHandle> h;
    explicit Handles(int n) : h(size_t(n))
    {
        for (auto& x : h) x.m_type = 1;
    }
    hkpBroadPhasePair pair(int a, int b) { return {&h[size_t(a)], &h[size_t(b)]}; }
};

TEST(BroadPhaseDispatcher, RemoveDuplicatesCancelsPairsInEitherOrderOnBothPaths)
{
    Env env;
    for (int newCount : {31, 32}) {
        Handles hs(400);
        hkArray<hkpBroadPhasePair> n, v;
        for (int i = 0; i < newCount; ++i) n.pushBack(hs.pair(2 * i, 2 * i + 1));
        const int vanishedCount = newCount == 31 ? 40 : 32;
        for (int i = 0; i < vanishedCount; ++i) {
            // every other vanished pair matches a new one, in the reverse handle order
            v.pushBack(i % 2 == 0 && i / 2 < newCount ? hs.pair(2 * (i / 2) + 1, 2 * (i / 2)) : hs.pair(300 + i, 301 + i));
        }
        const int matches = (std::min(vanishedCount, 2 * newCount) + 1) / 2;
        hkpTypedBroadPhaseDispatcher::removeDuplicates(n, v);
        EXPECT_EQ(n.getSize(), newCount - matches) << newCount;
        EXPECT_EQ(v.getSize(), vanishedCount - matches) << newCount;
        // Order of the survivors is kept.
        for (int i = 1; i < n.getSize(); ++i) {
            EXPECT_LT(n[i - 1].m_a, n[i].m_a);
        }
    }
}

TEST(BroadPhaseDispatcher, EqualNewPairsCollapseOnlyOnTheHashPath)
{
    // The hash path is taken when both counts are 32 or more; only it folds equal new pairs.
    Env env;
    struct Case {
        int numNew, numVanished;
        bool hashPath;
    };
    const Case cases[] = {{8, 8, false},   {31, 40, false}, {40, 31, false},
                          {32, 32, true},  {32, 40, true},  {40, 32, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.numNew << " new, " << c.numVanished << " vanished");
        Handles hs(200);
        hkArray<hkpBroadPhasePair> n, v;
        n.pushBack(hs.pair(0, 1));
        n.pushBack(hs.pair(0, 1));
        for (int i = 2; i < c.numNew; ++i) n.pushBack(hs.pair(2 * i, 2 * i + 1));
        for (int i = 0; i < c.numVanished; ++i) v.pushBack(hs.pair(150 + i % 40, 100));
        hkpTypedBroadPhaseDispatcher::removeDuplicates(n, v);
        EXPECT_EQ(n.getSize(), c.hashPath ? c.numNew - 1 : c.numNew);
        EXPECT_EQ(v.getSize(), c.numVanished);
    }
}

// Counts every block the thread memory takes from its main memory.
class CountingMainMemory : public collide_test::MallocMemory {
public:
    int allocations = 0;
    void* allocateChunk(int size, int tag) override
    {
        ++allocations;
        return collide_test::MallocMemory::allocateChunk(size, tag);
    }
};

TEST(BroadPhaseDispatcher, TheHashPathWorksInTheStackAreaWithoutHeapBlocks)
{
    CountingMainMemory main;
    hkThreadMemory memory(&main, 64);
    std::vector<char> stack(1 << 16, char(0x5A));
    hkThreadMemory* previous = hkThreadMemory::getInstancePtr();
    if (previous) {
        previous->addReference();
    }
    hkThreadMemory::replaceInstance(&memory);
    memory.removeReference();
    memory.setStackArea(stack.data(), int(stack.size()));
    {
        Handles hs(400);
        hkArray<hkpBroadPhasePair> n, v;
        n.reserve(100);
        v.reserve(100);
        for (int i = 0; i < 60; ++i) n.pushBack(hs.pair(2 * i, 2 * i + 1));
        for (int i = 0; i < 50; ++i) v.pushBack(i % 2 ? hs.pair(2 * i + 1, 2 * i) : hs.pair(300 + i, 301 + i));
        const int before = main.allocations;
        const char* top = memory.getStack().current;
        hkpTypedBroadPhaseDispatcher::removeDuplicates(n, v);
        EXPECT_EQ(main.allocations, before);
        EXPECT_EQ(memory.getStack().current, top);
        // The table lived in the stack area.
        EXPECT_TRUE(std::any_of(stack.begin(), stack.begin() + 4096, [](char c) { return c != char(0x5A); }));
        EXPECT_EQ(n.getSize(), 35);
        EXPECT_EQ(v.getSize(), 25);
        for (int i = 0; i < v.getSize(); ++i) {
            EXPECT_EQ(v[i].m_a, &hs.h[size_t(300 + 2 * i)]);
        }
    }
    memory.addReference();
    hkThreadMemory::replaceInstance(previous);
    if (previous) {
        previous->removeReference();
    }
    memory.releaseCachedMemory();
}

struct CountingListener : hkpBroadPhaseListener {
    int added = 0, removed = 0;
    void addCollisionPair(hkpBroadPhasePair&) override { ++added; }
    void removeCollisionPair(hkpBroadPhasePair&) override { ++removed; }
};

TEST(BroadPhaseDispatcher, HandleTypesOutsideTheTableGoToTheNullListener)
{
    hkpTypedBroadPhaseDispatcher d;
    CountingListener l;
    d.setListener(1, 1, &l);
    Handles hs(4);
    hs.h[2].m_type = 9;
    hs.h[3].m_type = -3;
    hkpBroadPhasePair pairs[3] = {hs.pair(0, 1), hs.pair(0, 2), hs.pair(3, 1)};
    d.addPairs(pairs, 3, nullptr);
    d.removePairs(pairs, 3);
    EXPECT_EQ(l.added, 1);
    EXPECT_EQ(l.removed, 1);
}

} // namespace
