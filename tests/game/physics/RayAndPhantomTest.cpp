/*
 * Casts rays and places phantoms in a world filled with fixed boxes or a single triangle, and
 * checks which hits and overlaps are recorded and for which owner. The link between the two sides
 * is the owner pointer stored in each body's user data: hits report it, and phantoms choose by its
 * kind. Bodies, phantoms and the mesh made through RayFixture are kept in its members and released
 * in TearDown, before the base fixture drops the world and the shared box.
 */
#include "game/physics/PhysicsWorldTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "game/physics/ICollidableOwner.h"
#include "game/physics/hkSKDCollidableManager.h"
#include "game/physics/hkSKDPhantoms.h"
#include "game/physics/hkSKDRay.h"
#include "physics/base/math/hkTransform.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/shape/hkpMeshShape.h"

using physworld_test::WorldFixture;

namespace {

// The kind is the only thing that differs between owners, and the tests tell owners of the same
// kind apart by address.
struct Owner : ICollidableOwner {
    int kind;
    explicit Owner(int k) : kind(k) {}
    uint32_t GetSurface(uint32_t) const override { return 0; }
    void* GetPart() override { return this; }
    int GetOwnerKind() const override { return kind; }
};

class RayFixture : public WorldFixture {
protected:
    void TearDown() override
    {
        for (hkpRigidBody* b : bodies) {
            // A body may have left the world already, so removal is skipped then, but the creation
            // reference is given up in either case.
            if (b->getWorld() != nullptr)
                world->RemoveEntity(b);
            b->removeReference();
        }
        for (hkpPhantom* p : phantoms) {
            if (p->getWorld() != nullptr)
                world->RemovePhantom(p);
            p->removeReference();
        }
        // Released after the bodies whose shape it is.
        if (mesh != nullptr)
            mesh->removeReference();
        WorldFixture::TearDown();
    }
    // A fixed shape at the position, owned by `owner`.
    hkpRigidBody* Fixed(const hkpShape* shape, const hkVector4& position, ICollidableOwner* owner)
    {
        hkpRigidBodyCinfo info;
        info.m_shape = shape;
        info.m_position = position;
        info.m_mass = 0.0f;
        info.m_motionType = hkpMotion::MOTION_FIXED;
        hkpRigidBody* body = hkCreateObject<hkpRigidBody>(info);
        // A null owner is stored as 0 and gives a body that belongs to nobody.
        body->m_userData = uint64_t(uintptr_t(owner));
        // An EXPECT and not an ASSERT, because gtest's fatal checks return without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(world->AddEntity(body));
        bodies.push_back(body);
        return body;
    }
    // Returns the pointer with its own type, so the caller can go on using members of the derived
    // phantom. The fixture takes over the creation reference.
    template <class P>
    P* Add(P* phantom)
    {
        EXPECT_TRUE(world->AddPhantom(phantom));
        phantoms.push_back(phantom);
        return phantom;
    }
    static std::set<ICollidableOwner*> Owners(const hkSKDBoxPhantom& p)
    {
        // A set, because the order of the overlaps does not matter here. An overlap without an
        // owner would show up as a null element and fail the comparison.
        std::set<ICollidableOwner*> out;
        for (const hkpCollidable* c : p.GetOverlaps())
            out.insert(reinterpret_cast<ICollidableOwner*>(uintptr_t(hkpWorldObject::fromCollidable(c)->m_userData)));
        return out;
    }
    // One upward-facing triangle in the y = 0 plane around the origin (wound so that +y is its front).
    hkpSimpleMeshShape* Triangle()
    {
        // Call this at most once per test: the fixture remembers a single mesh, and a second call
        // would overwrite the pointer that TearDown releases.
        mesh = hkCreateObject<hkpSimpleMeshShape>(0.0f);
        mesh->m_vertices.pushBack(hkVector4(-5, 0, -5));
        mesh->m_vertices.pushBack(hkVector4(0, 0, 5));
        mesh->m_vertices.pushBack(hkVector4(5, 0, -5));
        hkpSimpleMeshShapeTriangle t;
        // With a = (-5,0,-5), b = (0,0,5) and c = (5,0,-5), the cross product of b - a and c - a
        // is (0, 100, 0), which points up. Swapping two indices would turn the front face
        // downwards.
        t.m_a = 0, t.m_b = 1, t.m_c = 2;
        mesh->m_triangles.pushBack(t);
        return mesh;
    }
    std::vector<hkpRigidBody*> bodies;
    std::vector<hkpPhantom*> phantoms;
    hkpSimpleMeshShape* mesh = nullptr;
};

} // namespace

TEST_F(RayFixture, ASubRangeHitRecordsItsFractionAlongTheWholeRay)
{
    ASSERT_TRUE(hkSKDCollidableManager::IsCollisionEnabled(0, 0));
    Owner ground(1);
    Fixed(box, hkVector4(0, -0.5f, 0), &ground); // top face at y = 0
    hkSKDLongRay ray(0, 0, hkSKDRayHitCollector::kAllTriangles);
    ray.SetSegment(hkVector4(0, 10, 0), hkVector4(0, -10, 0));
    ray.SetSubRange(0.5f, 1.0f);
    ASSERT_TRUE(ray.CastInWorld(world));
    EXPECT_EQ(ray.GetTarget(), nullptr);
    // A reference to the ray's own collector, so the count read after BindTarget below shows the
    // reset.
    const hkSKDRayHitCollector& hits = *ray.GetCollector();
    ASSERT_EQ(hits.GetHitCount(), 1);
    const hkSKDRayHit& hit = hits.GetHit(0);
    EXPECT_FLOAT_EQ(hit.fraction, 0.75f);
    EXPECT_FLOAT_EQ(hit.point.v[1], -5.0f);
    EXPECT_NEAR(hit.normal.v[1], 1.0f, 1e-5f);
    EXPECT_EQ(hit.owner, static_cast<ICollidableOwner*>(&ground));
    // A box has no triangles, so the mark stays 0 even in the mode that accepts all of them.
    EXPECT_EQ(hit.triangle, 0);
    EXPECT_FLOAT_EQ(hit.vertices[2].v[1], -5.0f); // the hit point for a shape that is no triangle
    // Binding resets the hits; a ray bound to nothing casts nothing.
    ray.BindTarget(nullptr);
    EXPECT_EQ(hits.GetHitCount(), 0);
    EXPECT_FALSE(ray.Cast());
}

TEST_F(RayFixture, HitsPastSixteenAreDropped)
{
    Owner ground(1);
    // Twenty separate boxes at x = 0, 2, up to 38, all on the path of a ray that runs from -5 to
    // 45.
    for (int i = 0; i < 20; ++i)
        Fixed(box, hkVector4(float(i) * 2.0f, 0, 0), &ground);
    hkSKDLongRay ray(0, 0, hkSKDRayHitCollector::kAllTriangles);
    ray.SetSegment(hkVector4(-5, 0, 0), hkVector4(45, 0, 0));
    ASSERT_TRUE(ray.CastInWorld(world));
    const hkSKDRayHitCollector& hits = *ray.GetCollector();
    EXPECT_EQ(hits.GetHitCount(), hkSKDRayHitCollector::kMaxHits);
    // The collector never shortens the ray, even when full: the fraction stays at 1, so collecting
    // does not stop at the nearest hit.
    EXPECT_EQ(hits.m_earlyOutHitFraction, 1.0f);
    // Which sixteen of the twenty are kept is left open. Those that are kept must be complete.
    for (int i = 0; i < hits.GetHitCount(); ++i)
        EXPECT_EQ(hits.GetHit(i).owner, static_cast<ICollidableOwner*>(&ground));
}

TEST_F(RayFixture, FrontFaceModeMarksOnlyTrianglesMetFromTheFront)
{
    Owner ground(1);
    Fixed(Triangle(), hkVector4(100, 0, 0), &ground);
    struct Case {
        int mode;
        float fromY, toY;
        uint8_t triangle;
    };
    // Mode 1 marks the triangle when met from above and not from below, while mode 0 marks it from
    // below as well.
    for (const Case c : {Case{1, 5, -5, 1}, Case{1, -5, 5, 0}, Case{0, -5, 5, 1}}) {
        hkSKDLongRay ray(0, 0, c.mode);
        ray.SetSegment(hkVector4(100, c.fromY, 0), hkVector4(100, c.toY, 0));
        ray.CastInWorld(world);
        // Meeting the back face in mode 1 still records a hit. Only its mark differs.
        ASSERT_EQ(ray.GetCollector()->GetHitCount(), 1) << c.mode << " " << c.fromY;
        const hkSKDRayHit& hit = ray.GetCollector()->GetHit(0);
        EXPECT_EQ(hit.triangle, c.triangle) << c.mode << " " << c.fromY;
        // The triangle's vertices in world space.
        EXPECT_FLOAT_EQ(hit.vertices[1].v[0], 100.0f);
        // Vertex 1 is (0, 0, 5) in the mesh, and the body stands at x = 100, so in the world it is
        // (100, 0, 5).
        EXPECT_FLOAT_EQ(hit.vertices[1].v[2], 5.0f);
        // The ray crosses y = 0 halfway between 5 and -5, whichever end it starts from.
        EXPECT_FLOAT_EQ(hit.fraction, 0.5f);
    }
}

// A recorded hit's normal is the cast's normal turned by the leaf's transform (each lane the
// scalar sum c0 x + c1 y + c2 z in that order), or kept without one, with the cast's w as it
// came, to the bit.
TEST_F(RayFixture, ARecordedNormalIsTheTurnedNormalToTheBitWithTheHitsW)
{
    Owner ground(1);
    hkpRigidBody* body = Fixed(box, hkVector4(3, 1, 2), &ground);
    hkTransform turn;
    // The three columns are of unit length and perpendicular to each other, for example 0.36² +
    // 0.48² + 0.8² = 1, so this is a proper rotation with no scaling.
    turn.m_rotation.m_col0.set(0.36f, 0.48f, -0.8f, 0);
    turn.m_rotation.m_col1.set(-0.8f, 0.6f, 0, 0);
    turn.m_rotation.m_col2.set(0.48f, 0.64f, 0.6f, 0);
    // A normal is a direction, so this offset must leave no trace in the result.
    turn.m_translation.set(3, 1, 2, 0);
    // Compares bit patterns, because == treats 0.0 and -0.0 as equal and a NaN as different from
    // itself.
    const auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    const float nan = std::nanf("7");
    for (const bool turned : {true, false}) {
        for (const float w : {0.0f, -0.0f, 7.5f, nan}) {
            // A new collector for each case, so the expected count is one every time.
            hkSKDRayHitCollector collector;
            hkpCdBody leaf(nullptr, turned ? &turn : nullptr);
            // The leaf itself names no body. The owner checked below is found through this parent.
            leaf.m_parent = body->getCollidable();
            hkpShapeRayCastOutput hit;
            hit.reset(1.0f);
            hit.m_hitFraction = 0.5f;
            const hkVector4 n(0.123f, -0.977f, 1e-30f, w);
            hit.m_normal = n;
            collector.addRayHit(leaf, hit);
            ASSERT_EQ(collector.GetHitCount(), 1);
            const hkSKDRayHit& got = collector.GetHit(0);
            const hkRotation& r = turn.m_rotation;
            for (int i = 0; i < 3; ++i) {
                // Float addition depends on its order, so the sum is formed left to right just as
                // the recorded one must be. Lane 0 is 0.36 * 0.123 + 0.8 * 0.977, about 0.826, and
                // the 1e-30 term vanishes in rounding.
                const float want = turned ? r.m_col0.v[i] * n.v[0] + r.m_col1.v[i] * n.v[1] + r.m_col2.v[i] * n.v[2]
                                          : n.v[i];
                EXPECT_EQ(bits(got.normal.v[i]), bits(want)) << turned << " w " << w << " lane " << i;
            }
            // The w lane takes no part in the rotation. The matrix has zeros there, so a full
            // four-lane product would lose the value.
            EXPECT_EQ(bits(got.normal.v[3]), bits(w)) << turned << " w " << w;
            EXPECT_EQ(got.owner, static_cast<ICollidableOwner*>(&ground));
        }
    }
}

TEST_F(RayFixture, PhantomsCollectByOwnerKind)
{
    Owner car(0), ignored(0), track(1), trigger(2), other(7);
    // The position comes from the number of bodies made so far, so the six boxes stand at x = 0,
    // 2, 4, 6, 8 and 10, all within the area below.
    for (ICollidableOwner* o : std::initializer_list<ICollidableOwner*>{&car, &ignored, &track, &trigger, &other, nullptr})
        Fixed(box, hkVector4(float(bodies.size()) * 2.0f, 0, 50), o);
    const hkAabb area{hkVector4(-5, -5, 45), hkVector4(15, 5, 55)};
    auto* objects = Add(hkCreateObject<hkSKDColliderPhantom>(area, &ignored, hkSKDColliderPhantom::kAcceptObjects, 0));
    auto* everything = Add(hkCreateObject<hkSKDColliderPhantom>(area, &ignored, 0x08 | 0x01, 0));
    auto* worldOnly = Add(hkCreateObject<hkSKDColliderPhantom>(area, nullptr, 0x02, 0));
    auto* bind = Add(hkCreateObject<hkSKDWorldBindPhantom>(area));
    using Set = std::set<ICollidableOwner*>;
    // The owner given to the phantom is left out although it has the same kind as the car, which
    // is collected. Neither the trigger nor the box without an owner appears in any of the four
    // sets.
    EXPECT_EQ(Owners(*objects), (Set{&car, &other}));
    EXPECT_EQ(Owners(*everything), (Set{&car, &track, &other}));
    EXPECT_EQ(Owners(*worldOnly), (Set{&track, &other}));
    // Stricter than the collider phantoms: the owner of kind 7, which all three of those collect,
    // is missing here.
    EXPECT_EQ(Owners(*bind), (Set{&track}));
    EXPECT_EQ(bind->getCollidable()->m_broadPhaseHandle.m_collisionFilterInfo, 0x6000002u);

    // Moving the box away lets go of everything; back again collects again.
    SetAabb(everything, hkAabb{hkVector4(500, 500, 500), hkVector4(510, 510, 510)});
    EXPECT_TRUE(everything->GetOverlaps().isEmpty());
    // Overlaps follow the box in both directions, and the owner filter is applied again when
    // bodies re-enter.
    SetAabb(everything, area);
    EXPECT_EQ(Owners(*everything), (Set{&car, &track, &other}));
}

TEST_F(RayFixture, PhantomCastsMeetTheCollectedCollidablesOnly)
{
    Owner track(1), car(0);
    Fixed(box, hkVector4(0, -0.5f, 200), &track);
    Fixed(box, hkVector4(3, -0.5f, 200), &car);
    auto* phantom = Add(hkCreateObject<hkSKDColliderPhantom>(hkAabb{hkVector4(-10, -10, 190), hkVector4(10, 10, 210)}, nullptr,
                                                 hkSKDColliderPhantom::kAcceptWorld, 0));
    // Both boxes lie inside the area, so a count of one shows that the car was turned away by its
    // kind and not by its position.
    ASSERT_EQ(phantom->GetOverlaps().getSize(), 1);
    hkSKDRayHitCollector collector;
    hkSKDLongRay ray(0, 0, 0);
    for (float x : {0.0f, 3.0f}) {
        ray.SetSegment(hkVector4(x, 4, 200), hkVector4(x, -4, 200));
        // The collector is reused for both rays, so a hit left from the first would spoil the
        // second count.
        collector.ResetHits();
        collector.SetCastingRay(&ray);
        hkpWorldRayCastInput input;
        input.m_from = ray.GetStart();
        input.m_to = ray.GetEnd();
        CastRayAgainstOverlaps(*phantom, input, collector);
        if (x == 0.0f) {
            ASSERT_EQ(collector.GetHitCount(), 1);
            // The ray runs from y = 4 to -4 and the box's top face is at 0, halfway along.
            EXPECT_FLOAT_EQ(collector.GetHit(0).fraction, 0.5f);
            EXPECT_EQ(collector.GetHit(0).owner, static_cast<ICollidableOwner*>(&track));
        } else {
            EXPECT_EQ(collector.GetHitCount(), 0); // the car's box is not collected
        }
    }
}
