/*
 * Checks how colliders are shared, counted, limited and re-centred, and what their phantoms
 * overlap. The live count is global, so whatever a test acquires has to be released, either
 * directly or through the fixture's held list. Tests that move a collider also load a road pack
 * first, because without one an update does nothing.
 */
#include "game/world/WCollider.h"

#include "RoadFixtures.h"
#include "WorldCollisionTestSupport.h"
#include "game/physics/hkSKDPhantoms.h"

#include <gtest/gtest.h>

using namespace world_test;

namespace {

class ColliderTest : public WorldFixture {
protected:
    // Colliders go first, before the road network and then the base fixture are torn down around
    // them.
    void TearDown() override
    {
        for (WCollider* c : held)
            WCollider::Release(c); // one acquisition each
        held.clear();
        road.Reset();
        WorldFixture::TearDown();
    }
    // A held collider must not also be released by the test, since TearDown gives back one
    // acquisition per entry.
    WCollider* Hold(WCollider* c)
    {
        held.push_back(c);
        return c;
    }
    // A road pack in the road network: colliders act only while the world has one.
    void LoadRoadPack()
    {
        // An empty pack is enough. A failed ASSERT here returns from this helper only, so the
        // calling test would go on.
        road.Load(nrtools::RoadPack{});
        ASSERT_NE(WWorld::Get()->GetRoadPack(), nullptr);
    }
    std::vector<WCollider*> held;
    roadtest::RoadNetworkScope road;
};

} // namespace

TEST_F(ColliderTest, SameNonZeroKeySharesOneColliderUntilTheLastRelease)
{
    const int before = WCollider::LiveCount();
    WCollider* a = WCollider::Acquire(0x1234, 2, 0, nullptr);
    WCollider* b = WCollider::Acquire(0x1234, 2, 0, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->GetCount(), 2);
    EXPECT_EQ(WCollider::LiveCount(), before + 1);
    WCollider::Release(a);
    EXPECT_EQ(WCollider::LiveCount(), before + 1);
    EXPECT_EQ(b->GetCount(), 1);
    WCollider::Release(b);
    EXPECT_EQ(WCollider::LiveCount(), before);
    // The key is free again: a new collider.
    WCollider* c = WCollider::Acquire(0x1234, 2, 0, nullptr);
    EXPECT_EQ(c->GetCount(), 1);
    WCollider::Release(c);
    // Key 0 always makes new colliders.
    WCollider* d = WCollider::Acquire(0, 2, 0, nullptr);
    WCollider* e = WCollider::Acquire(0, 2, 0, nullptr);
    EXPECT_NE(d, e);
    WCollider::Release(d);
    WCollider::Release(e);
    EXPECT_EQ(WCollider::LiveCount(), before);
}

TEST_F(ColliderTest, TheTwoHundredFiftySeventhColliderIsRefused)
{
    std::vector<WCollider*> made;
    // Starts at the live count, so the loop fills just the places still free.
    for (int i = WCollider::LiveCount(); i < WCollider::kMaxColliders; ++i) {
        made.push_back(WCollider::Acquire(0, 2, 0, nullptr));
        ASSERT_NE(made.back(), nullptr);
    }
    EXPECT_EQ(WCollider::Acquire(0, 2, 0, nullptr), nullptr);
    EXPECT_EQ(WCollider::Acquire(77, 2, 0, nullptr), nullptr);
    WCollider::Release(made.back());
    made.pop_back();
    WCollider* again = WCollider::Acquire(0, 2, 0, nullptr);
    EXPECT_NE(again, nullptr);
    made.push_back(again);
    for (WCollider* c : made)
        WCollider::Release(c);
}

TEST_F(ColliderTest, PhantomFilterInfoFollowsTheFlags)
{
    // In the first row 11 is 1 | 2 | 8. The infos of those three rows combine to 0x17000002, and
    // the remaining 0x08000000 of 0x1F000002 occurs only in the row with filter 128.
    struct Case {
        uint32_t collect, filter, info;
    } cases[] = {
        {11, 128, 0x1F000002}, {2, 0, 0x14000002}, {1, 0, 0x12000002}, {8, 0, 0x11000002}, {0x10, 0, 0x30000002},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WCollider::FilterInfo(c.collect, c.filter), c.info) << c.collect << "/" << c.filter;
        WCollider* collider = WCollider::Acquire(0, c.collect, c.filter, nullptr);
        EXPECT_EQ(collider->GetPhantom()->getCollidable()->m_broadPhaseHandle.m_collisionFilterInfo, c.info);
        EXPECT_EQ(collider->GetPhantom()->GetFlags(), int(c.collect));
        WCollider::Release(collider);
    }
}

TEST_F(ColliderTest, UpdatesRecentreWhenThePointLeavesTheProbe)
{
    WCollider* world = Hold(WCollider::Acquire(0, 2, 0, nullptr));
    WCollider* bodies = Hold(WCollider::Acquire(0, 8, 0, nullptr));
    WCollider* both = Hold(WCollider::Acquire(0, 11, 128, nullptr));
    // No road pack: updates are ignored.
    world->Update(bVector3{10, 0, 10}, 5);
    EXPECT_FALSE(world->IsValid());
    LoadRoadPack();

    for (WCollider* c : {world, bodies, both})
        c->Update(bVector3{10, 0, 10}, 5);
    for (WCollider* c : {world, bodies, both}) {
        EXPECT_TRUE(c->IsValid());
        // The probe is wider than the radius asked for: 5 becomes 5.5, so around 10 the box starts
        // at 4.5 in x and ends at 15.5 in z. Downwards it does not follow the radius but reaches
        // -800.
        EXPECT_FLOAT_EQ(c->GetProbeRadius(), 5.5f);
        const hkAabb& box = c->GetPhantom()->GetBox();
        EXPECT_FLOAT_EQ(box.m_min.v[0], 4.5f);
        EXPECT_FLOAT_EQ(box.m_min.v[1], -800.0f);
        EXPECT_FLOAT_EQ(box.m_max.v[2], 15.5f);
    }
    // A small move (less than 0.1 r): only the body collider re-centres.
    for (WCollider* c : {world, bodies, both})
        c->Update(bVector3{10.3f, 0, 10}, 5);
    // The move of 0.3 stays within the 0.5 of slack. `both` has bit 8 among its collect flags too,
    // yet keeps its centre: the world bits decide.
    EXPECT_EQ(world->GetProbeCentre().x, 10.0f);
    EXPECT_EQ(bodies->GetProbeCentre().x, 10.3f);
    EXPECT_EQ(both->GetProbeCentre().x, 10.0f);
    // Leaving the probe sphere: all re-centre.
    for (WCollider* c : {world, bodies, both})
        c->Update(bVector3{11, 0, 10}, 5);
    EXPECT_EQ(world->GetProbeCentre().x, 11.0f);
    EXPECT_EQ(both->GetProbeCentre().x, 11.0f);
    // After InvalidateAll every world collider re-centres however little it moved.
    WCollider::InvalidateAll();
    EXPECT_FALSE(world->IsValid());
    world->Update(bVector3{11.01f, 0, 10}, 5);
    EXPECT_EQ(world->GetProbeCentre().x, 11.01f);
    EXPECT_TRUE(world->IsValid());
}

TEST_F(ColliderTest, PhantomGathersTheStaticWorldNearItsProbe)
{
    AlignedBytes& pack = Keep(CollisionPack(2, {At(0, 0, 0), At(100, 0, 0)}, {{0, MeshPackfile(FlatSquare(0, 0, 10, 10, 0))}}));
    ASSERT_TRUE(WCollisionAssets::LoadPack(pack.Chunk()));
    // Load does not go through RoadNetworkScope::Reset, whose WorldCollision::Shutdown would drop
    // the collision pack loaded above.
    LoadRoadPack();
    WCollider* c = Hold(WCollider::Acquire(0, 2, 0, nullptr));
    c->Update(bVector3{5, 1, 5}, 3);
    EXPECT_EQ(c->GetPhantom()->GetOverlaps().getSize(), 1);
    c->Update(bVector3{105, 1, 5}, 3);
    // Still 1, not 2: the square at x = 0 has left the phantom as the one at x = 100 came in.
    EXPECT_EQ(c->GetPhantom()->GetOverlaps().getSize(), 1);
    // x = 55 is 45 away from the nearest edge of either square, far beyond a radius of 3.
    c->Update(bVector3{55, 1, 5}, 3);
    EXPECT_EQ(c->GetPhantom()->GetOverlaps().getSize(), 0);
}
