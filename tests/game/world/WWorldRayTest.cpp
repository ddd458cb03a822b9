#include "game/world/public/WWorldRay.h"

#include "RoadFixtures.h"
#include "WorldCollisionTestSupport.h"
#include "game/engine/services/EngineChunkHandlers.h"
#include "game/engine/sim/SurfaceData.h"
#include "game/physics/ICollidableOwner.h"
#include "game/world/WCollisionAssets.h"
#include "game/world/WorldSimulation.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/dynamics/entity/hkpRigidBody.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace world_test;

namespace {

// A simulated body's owner, as the physics objects register them.
class BodyOwner : public ICollidableOwner {
public:
    uint32_t GetSurface(uint32_t) const override { return 0; }
    void* GetPart() override { return &part; }
    int GetOwnerKind() const override { return kRigidBody; }
    int part = 0;
};

class GroundTest : public WorldFixture {
protected:
    // Ground: a 10 m square at y = 0 from the origin, and a roof at y = 3 and another at y = 8
    // over [20, 30] (a point sunk below the roof at 3 finds it looking up).
    void SetUp() override
    {
        WorldFixture::SetUp();
        AlignedBytes& pack = Keep(CollisionPack(1, {At(0, 0, 0, 0), At(0, 3, 0, 1), At(0, 8, 0, 1)},
                                                {{0, MeshPackfile(FlatSquare(0, 0, 10, 10, 0))},
                                                 {1, MeshPackfile(FlatSquare(20, 0, 30, 10, 0))}}));
        ASSERT_TRUE(WCollisionAssets::LoadPack(pack.Chunk()));
    }
    void TearDown() override
    {
        if (body != nullptr) {
            GetPhysicsWorld()->RemoveEntity(body);
            body->removeReference();
            box->removeReference();
        }
        road.Reset();
        WorldFixture::TearDown();
    }
    void AddBody(float x, float y, float z)
    {
        box = hkCreateObject<hkpBoxShape>(hkVector4(1, 1, 1), 0.0f);
        hkpRigidBodyCinfo info;
        info.m_shape = box;
        info.m_position = hkVector4(x, y, z);
        info.m_mass = 1.0f;
        info.m_motionType = hkpMotion::MOTION_DYNAMIC;
        body = hkCreateObject<hkpRigidBody>(info);
        body->m_userData = uint64_t(uintptr_t(static_cast<ICollidableOwner*>(&owner)));
        GetPhysicsWorld()->AddEntity(body);
    }
    hkpBoxShape* box = nullptr;
    hkpRigidBody* body = nullptr;
    BodyOwner owner;
    roadtest::RoadNetworkScope road;
};

} // namespace

TEST(WorldRay, KindsChooseTheFilterCode)
{
    struct Case {
        uint32_t kind, info;
    } cases[] = {{1, 0x04000002}, {2, 0x02000002}, {35, 0x07000002}, {5, 0x06000002}, {3, 0x06000002}, {0, 0x06000002}};
    for (const Case& c : cases)
        EXPECT_EQ(WWorldRay::FilterInfoOfKind(c.kind), c.info) << c.kind;
}

TEST(WorldRay, TriangleSidesAndPlaneIntersections)
{
    const bVector3 a{0, 0, 0}, b{10, 0, 0};
    EXPECT_EQ(TriangleEdgeSide(a, b, bVector3{5, 0, 1}), -10.0f);
    EXPECT_EQ(TriangleEdgeSide(a, b, bVector3{5, 0, -1}), 10.0f);
    EXPECT_EQ(TriangleEdgeSide(a, b, bVector3{3, 7, 0}), 0.0f);
    struct Case {
        bVector3 p0, p1;
        bool result, written;
        float t;
    } cases[] = {
        {{0, 2, 0}, {0, -2, 0}, true, true, 0.5f},
        {{0, 2, 0}, {0, 1, 0}, false, true, 2.0f},  // the plane lies past the end
        {{0, 2, 0}, {5, 2, 0}, false, false, -1.0f}, // parallel
    };
    for (const Case& c : cases) {
        bVector3 out{-1, -1, -1};
        float t = -1;
        EXPECT_EQ(SegmentPlaneIntersect(c.p0, c.p1, bVector3{0, 0, 0}, bVector3{0, 1, 0}, &out, &t), c.result);
        EXPECT_EQ(t, c.t);
        if (c.written)
            EXPECT_EQ(out.y, 0.0f);
        else
            EXPECT_EQ(out.y, -1.0f);
    }
}

TEST_F(GroundTest, CastSegmentRecordsWorldFacesAndBodies)
{
    WWorldRay ray(0, 3);
    WorldRayHit face;
    const bVector4 down[2] = {{5, 10, 5, 1}, {5, -10, 5, 1}};
    ASSERT_TRUE(ray.CastSegment(down, &face, 35));
    EXPECT_EQ(ray.GetKind(), 35u);
    EXPECT_EQ(face.kind, WorldRayHit::kWorldFace);
    EXPECT_NEAR(face.point.y, 0.0f, 1e-4f);
    EXPECT_EQ(face.point.w, 0.0f);
    EXPECT_NEAR(face.distance, 10.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(face.normal.y), 1.0f, 1e-6f);
    EXPECT_EQ(face.object, nullptr);

    // A miss writes nothing: a cleared record stays cleared, a filled one keeps its hit.
    const bVector4 away[2] = {{50, 10, 50, 1}, {50, -10, 50, 1}};
    WorldRayHit cleared;
    EXPECT_FALSE(ray.CastSegment(away, &cleared, 5));
    EXPECT_EQ(cleared.kind, WorldRayHit::kNothing);
    EXPECT_EQ(cleared.point.w, 1.0f);
    EXPECT_TRUE(ray.CastSegment(away, &face, 5));
    EXPECT_NEAR(face.distance, 10.0f, 1e-4f);

    AddBody(50, 0, 50);
    WorldRayHit hit;
    ASSERT_TRUE(ray.CastSegment(away, &hit, 5));
    EXPECT_EQ(hit.kind, WorldRayHit::kBody);
    EXPECT_EQ(hit.object, &owner.part);
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-4f);
}

TEST_F(GroundTest, GroundHeightNearFindsASunkPointsRoadAbove)
{
    float height = -1;
    bVector3 normal{0, 0, 0};
    // Under the roofs at 3 and 8 with nothing below: the downward cast misses.
    const bVector3 sunk{25, 1.5f, 5};
    EXPECT_FALSE(WWorldRay::GroundHeightBelow(sunk, &height, &normal));
    EXPECT_EQ(height, -1.0f);
    // Without a grid the near query refuses to cast.
    EXPECT_FALSE(WWorldRay::GroundHeightNear(sunk, &height, &normal));
    RoadPackTree pack(nrtools::GridDescription{{0, 0, 0, 0}, 10, 4, 4, {{1, 0, 0, 4, 4}}});
    ASSERT_TRUE(WGridMaker::Instance().SetRoadPack(&pack.block));
    ASSERT_TRUE(WWorldRay::GroundHeightNear(sunk, &height, &normal));
    EXPECT_NEAR(height, 3.0f, 1e-4f); // the face nearest to y - 2 wins
    EXPECT_NEAR(std::fabs(normal.y), 1.0f, 1e-6f);
    // A point above ground takes the downward cast.
    ASSERT_TRUE(WWorldRay::GroundHeightNear(bVector3{5, 4, 5}, &height, nullptr));
    EXPECT_NEAR(height, 0.0f, 1e-4f);
    WGridMaker::Destroy();
}

TEST_F(GroundTest, APointOnAnEdgeOfTheCachedFaceReusesIt)
{
    WWorldPos pos(0);
    // A triangle wound as the ground's faces come back from a cast (every edge side <= 0 inside):
    // A (0, 0), B (10, 0) (the hit's third vertex), C (0, 10) in (x, z).
    pos.SetFace(bVector3{0, 0, 0}, bVector3{10, 0, 0}, bVector3{0, 0, 10}, bVector3{0, 1, 0});
    struct Case {
        bVector3 point;
        bool reused;
    } cases[] = {
        {{2, 0, 2}, true},   {{0, 0, 5}, true},   {{5, 0, 0}, true}, {{5, 0, 5}, true}, // inside, on edges
        {{0, 0, 0}, true},   {{10, 0, 0}, true},  {{0, 0, 10}, true},                  // on vertices
        {{6, 0, 6}, false},  {{-1, 0, 2}, false}, {{2, 0, -1}, false},
    };
    for (const Case& c : cases) {
        WWorldPos p = pos;
        EXPECT_EQ(!p.FindFace(nullptr, c.point, true), c.reused) << c.point.x << "," << c.point.z;
    }
    // Without reuse the face is cast again.
    WWorldPos p = pos;
    EXPECT_TRUE(p.UpdateFace(bVector3{2, 0, 2}, false));
}

TEST_F(GroundTest, AFaceWhoseCollisionPackUnloadsIsNotKept)
{
    // A second section with its own ground square at y = 0 over [40, 50] x [0, 10].
    AlignedBytes& other = Keep(CollisionPack(2, {At(0, 0, 0, 0)}, {{0, MeshPackfile(FlatSquare(40, 0, 50, 10, 0))}}));
    ASSERT_TRUE(WCollisionAssets::LoadPack(other.Chunk()));
    const bVector3 near{5, 1, 3}, far{44, 1, 3};
    WWorldPos stays(0), goes(0), surface(0), back(0);
    bVector3 normal{0, 0, 0};
    ASSERT_TRUE(stays.FindFace(nullptr, near, true));
    ASSERT_TRUE(goes.FindFace(nullptr, far, true));
    ASSERT_TRUE(surface.FindSurface(far, &normal, false, nullptr, false));
    ASSERT_TRUE(back.FindFace(nullptr, far, true));
    ASSERT_TRUE(goes.FaceValid());
    EXPECT_FALSE(goes.FindFace(nullptr, bVector3{44.5f, 1, 3}, true)); // kept while its ground stands

    ASSERT_TRUE(WCollisionAssets::UnloadPack(other.Chunk()));
    // The other section's face stays in use; the unloaded one's is given up although the point
    // still lies over it: the ground beneath has gone.
    EXPECT_FALSE(stays.FindFace(nullptr, near, true));
    EXPECT_TRUE(stays.FaceValid());
    EXPECT_TRUE(goes.FindFace(nullptr, far, true));
    EXPECT_FALSE(goes.FaceValid());
    // The vehicle's probe (not strict) keeps the last plane but reports the default surface, which
    // is how a car learns it has no loaded ground under it.
    EXPECT_TRUE(surface.FindSurface(far, &normal, true, nullptr, false));
    EXPECT_EQ(surface.Surface(), SurfaceData::Default().GetCollection());

    // Loaded again: a face kept from the earlier load is cast once afresh, then kept.
    ASSERT_TRUE(WCollisionAssets::LoadPack(other.Chunk()));
    EXPECT_TRUE(back.FindFace(nullptr, far, true));
    EXPECT_TRUE(back.FaceValid());
    EXPECT_NEAR(back.HeightAtPoint(far), 0.0f, 1e-5f);
    EXPECT_FALSE(back.FindFace(nullptr, far, true));
    ASSERT_TRUE(WCollisionAssets::UnloadPack(other.Chunk()));
}

TEST_F(GroundTest, FaceCastsThroughTheWorldOrACollider)
{
    road.Load(nrtools::RoadPack{});
    WCollider* collider = WCollider::Acquire(0, 2, 0, nullptr);
    collider->Update(bVector3{5, 1, 5}, 4);
    for (WCollider* c : {static_cast<WCollider*>(nullptr), collider}) {
        WWorldPos pos(0.025f);
        ASSERT_TRUE(pos.FindFace(c, bVector3{3, 1, 4}, true));
        EXPECT_TRUE(pos.FaceValid());
        EXPECT_TRUE(pos.Hit());
        EXPECT_NEAR(pos.HeightAtPoint(bVector3{3, 1, 4}), 0.0f, 1e-5f);
        EXPECT_NEAR(pos.A().y, 0.0f, 1e-5f);
        // Rolling over the same face casts nothing.
        EXPECT_FALSE(pos.FindFace(c, bVector3{3.1f, 1, 4}, true));
        bVector3 normal{0, 0, 0};
        EXPECT_TRUE(pos.FindSurface(bVector3{3, 1, 4}, &normal, false, c, true));
        EXPECT_NEAR(std::fabs(pos.Distance()), 1.0f, 1e-4f);
        EXPECT_NEAR(std::fabs(normal.y), 1.0f, 1e-6f);
    }
    WCollider::Release(collider);
}

TEST_F(GroundTest, FindSurfaceAfterAMissKeepsThePlaneUnlessStrict)
{
    WWorldPos pos(0);
    bVector3 normal{0, 0, 0};
    ASSERT_TRUE(pos.FindSurface(bVector3{5, 2, 5}, &normal, false, nullptr, false));
    // Off the ground: not strict keeps the last plane (distance to it), strict gives up.
    WWorldPos loose = pos, strict = pos;
    EXPECT_TRUE(loose.FindSurface(bVector3{50, 4, 50}, &normal, false, nullptr, false));
    EXPECT_NEAR(std::fabs(loose.Distance()), 4.0f, 1e-4f);
    EXPECT_TRUE(loose.FaceValid());
    EXPECT_FALSE(strict.FindSurface(bVector3{50, 4, 50}, &normal, false, nullptr, true));
    EXPECT_EQ(strict.Distance(), 0.0f);
    EXPECT_FALSE(strict.FaceValid());
    // A position that never had a face.
    WWorldPos fresh(0);
    EXPECT_FALSE(fresh.FindSurface(bVector3{50, 4, 50}, &normal, false, nullptr, false));
}

TEST_F(GroundTest, HeightAtPointFollowsTheFacePlane)
{
    WWorldPos pos(0);
    EXPECT_EQ(pos.HeightAtPoint(bVector3{1, 2, 3}), 0.0f); // no face
    // A plane rising 0.5 per unit of x: normal (-0.5, 1, 0) (unnormalised is enough here).
    pos.SetFace(bVector3{0, 1, 0}, bVector3{0, 1, 10}, bVector3{10, 6, 0}, bVector3{-0.5f, 1, 0});
    EXPECT_FLOAT_EQ(pos.HeightAtPoint(bVector3{4, 0, 7}), 3.0f);
    pos.SetFace(bVector3{0, 1, 0}, bVector3{0, 1, 10}, bVector3{0, 6, 0}, bVector3{1, 0, 0});
    EXPECT_EQ(pos.HeightAtPoint(bVector3{4, 0, 7}), 1.0f); // a wall: vertex A's height
}

TEST_F(GroundTest, TheGameReachesTheWorldThroughItsSeam)
{
    WorldSeamScope worldSeam;
    IWorld& world = Seam<IWorld>::Get();
    SegmentHit hit{};
    ASSERT_TRUE(world.CastSegment(35, bVector3{5, 10, 5}, bVector3{5, -10, 5}, &hit));
    EXPECT_NEAR(hit.distance, 10.0f, 1e-4f);
    float height = -1;
    bVector3 normal{};
    ASSERT_TRUE(world.FindGround(bVector3{5, 3, 5}, &height, &normal));
    EXPECT_NEAR(height, 0.0f, 1e-4f);
    EXPECT_FALSE(world.FindGround(bVector3{50, 3, 50}, &height, &normal));
    ASSERT_TRUE(world.QueryRoadGroundHeight(bVector3{5, 3, 5}, &height));

    // The engine's chunk handler hands the collision pack to the world.
    AlignedBytes& pack = Keep(CollisionPack(2, {At(100, 0, 0)}, {{0, MeshPackfile(FlatSquare(0, 0, 10, 10, 0))}}));
    EXPECT_EQ(LoadEngineChunk(pack.Chunk()), 1);
    EXPECT_NE(WCollisionAssets::Get()->Pack(2), nullptr);
    EXPECT_EQ(UnloadEngineChunk(pack.Chunk()), 1);
    EXPECT_EQ(WCollisionAssets::Get()->Pack(2), nullptr);

    // A refresh of the road network invalidates every collider.
    road.Load(nrtools::RoadPack{});
    WCollider* c = WCollider::Acquire(0, 2, 0, nullptr);
    c->Update(bVector3{0, 0, 0}, 3);
    EXPECT_TRUE(c->IsValid());
    world.RefreshRoadNetwork();
    EXPECT_FALSE(c->IsValid());
    WCollider::Release(c);
    // Region unload: the collision registry goes, the world object stays.
    world.FreeWorldStore();
    EXPECT_EQ(WCollisionAssets::Get(), nullptr);
    EXPECT_NE(WWorld::Get(), nullptr);
}
