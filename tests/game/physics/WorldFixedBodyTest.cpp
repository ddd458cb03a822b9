/*
 * Checks the life of the fixed bodies made for static world collision. Each test describes a
 * placement (object, shape record, section, transform), passes it to AddWorldCollisionInstance,
 * and follows the resulting body through a shared list in creation order. Being in that list and
 * being in the physics world are separate states: section calls move bodies in and out of the
 * world, while destroying by object removes them from both. The list outlives a single test unless
 * it is reset, which the fixture does on teardown.
 */
#include "game/physics/PhysicsWorldTestSupport.h"

#include "game/physics/hkSKDWorldFixedBody.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpSphereShape.h"

#include <cmath>

using physworld_test::WorldFixture;

namespace {

class FixedBodyFixture : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        // The fixture owns one reference to each shape from its creation and gives it back in
        // TearDown. One triangle is enough for the mesh to be given a body.
        mesh = hkCreateObject<hkpSimpleMeshShape>(0.0f);
        mesh->m_vertices.pushBack(hkVector4(0, 0, 0));
        mesh->m_vertices.pushBack(hkVector4(1, 0, 0));
        mesh->m_vertices.pushBack(hkVector4(0, 0, 1));
        hkpSimpleMeshShapeTriangle t;
        t.m_a = 0, t.m_b = 1, t.m_c = 2;
        mesh->m_triangles.pushBack(t);
        emptyMesh = hkCreateObject<hkpSimpleMeshShape>(0.0f);
        sphere = hkCreateObject<hkpSphereShape>(1.0f);
    }
    void TearDown() override
    {
        // The bodies go first, while the world they may be in still exists. The shapes are
        // released last because bodies use them.
        ResetWorldFixedBodiesForTest();
        WorldFixture::TearDown();
        mesh->removeReference();
        emptyMesh->removeReference();
        sphere->removeReference();
    }
    CARP_RudarCollisionShape Record(hkpShape* shape, uint32_t shapeType)
    {
        CARP_RudarCollisionShape r{};
        r.pShape = shape;
        r.shapeType = shapeType;
        // The record points at the fixture's table and does not copy it. The size of 3 makes index
        // 2 the last valid one.
        r.arrSurfaceLookup.data = surfaces;
        r.arrSurfaceLookup.size = 3;
        return r;
    }
    WorldCollisionPlacement Placement(const void* object, const CARP_RudarCollisionShape* record, int section)
    {
        WorldCollisionPlacement p;
        p.object = object;
        // Only the address is kept, so the record must outlive the placement. The tests hold
        // theirs in locals.
        p.record = record;
        p.section = section;
        // A quarter turn about y: right = -z, forward = x.
        p.transform.v0 = bVector4{0, 0, -1, 0};
        p.transform.v1 = bVector4{0, 1, 0, 0};
        p.transform.v2 = bVector4{1, 0, 0, 0};
        p.transform.v3 = bVector4{10, 20, 30, 1};
        return p;
    }
    hkpSimpleMeshShape* mesh = nullptr;
    hkpSimpleMeshShape* emptyMesh = nullptr;
    hkpSphereShape* sphere = nullptr;
    uint32_t surfaces[3] = {5, 6, 7};
    // Only the addresses are used, as identities for the placed objects. The values are never
    // read.
    int objects[8] = {};
};

} // namespace

TEST_F(FixedBodyFixture, StaticCollisionBecomesAFixedBodyOwnedByTheWorld)
{
    const CARP_RudarCollisionShape ground = Record(mesh, 1), barrier = Record(mesh, 2);
    // The last argument says whether the section is loaded: the ground enters the world at once,
    // while the barrier gets a body that stays outside.
    hkSKDWorldFixedBody* g = AddWorldCollisionInstance(Placement(&objects[0], &ground, 0), true);
    hkSKDWorldFixedBody* b = AddWorldCollisionInstance(Placement(&objects[1], &barrier, 0), false);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(g->GetBody()->getCollidable()->m_broadPhaseHandle.m_collisionFilterInfo, 6u);
    EXPECT_EQ(b->GetBody()->getCollidable()->m_broadPhaseHandle.m_collisionFilterInfo, 70u);
    EXPECT_TRUE(g->InWorld());
    EXPECT_FALSE(b->InWorld());
    EXPECT_TRUE(g->GetBody()->isFixed());
    EXPECT_EQ(g->GetBody()->getPosition().v[1], 20.0f);
    // The quarter turn about y as a quaternion (0, sin 45, 0, cos 45) up to sign.
    const hkQuaternion& q = g->GetBody()->getRotation();
    // q and -q are the same rotation, so only magnitudes are compared. Both components are
    // sqrt(0.5), about 0.7071, for a quarter turn.
    EXPECT_NEAR(std::fabs(q.m_vec.v[1]), std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(std::fabs(q.m_vec.v[3]), std::sqrt(0.5f), 1e-5f);

    // The user data holds an address as an integer, and reading it back like this works only if an
    // ICollidableOwner pointer was stored. A pointer to another base or to the derived class could
    // have a different address.
    auto* owner = reinterpret_cast<ICollidableOwner*>(uintptr_t(g->GetBody()->m_userData));
    EXPECT_EQ(owner->GetOwnerKind(), ICollidableOwner::kWorld);
    EXPECT_EQ(owner->GetPart(), static_cast<void*>(g));
    EXPECT_EQ(owner->GetSurface(2), 7u);
    EXPECT_EQ(owner->GetSurface(3), 0u); // past the table
}

TEST_F(FixedBodyFixture, OnlyMeshesWithTrianglesGetBodies)
{
    const CARP_RudarCollisionShape empty = Record(emptyMesh, 1), round = Record(sphere, 1), none = Record(nullptr, 1);
    // The loaded flag is true in all four calls, so the null result comes from the input: no
    // triangles, not a mesh, no shape, no record. The list must stay empty as well, with no
    // half-made entry left behind.
    EXPECT_EQ(AddWorldCollisionInstance(Placement(&objects[0], &empty, 0), true), nullptr);
    EXPECT_EQ(AddWorldCollisionInstance(Placement(&objects[1], &round, 0), true), nullptr);
    EXPECT_EQ(AddWorldCollisionInstance(Placement(&objects[2], &none, 0), true), nullptr);
    EXPECT_EQ(AddWorldCollisionInstance(Placement(&objects[3], nullptr, 0), true), nullptr);
    EXPECT_TRUE(GetWorldFixedBodies().empty());
}

TEST_F(FixedBodyFixture, SectionsAddAndRemoveTheirBodies)
{
    const CARP_RudarCollisionShape r = Record(mesh, 1);
    // Sections 3, 1, 2, 1 and one body whose instance is unknown (section -1).
    const int sections[] = {3, 1, 2, 1};
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(AddWorldCollisionInstance(Placement(&objects[i], &r, sections[i]), false), nullptr);
    // Section 1 is passed, but without an object the body is filed under -1. That is why adding
    // sections 1 and 3 below leaves it out.
    ASSERT_NE(AddWorldCollisionInstance(Placement(nullptr, &r, 1), false), nullptr);
    const auto& bodies = GetWorldFixedBodies();
    // bodies is a reference to the live list, so each call reads the current state, with entries
    // in creation order.
    auto inWorld = [&] {
        std::vector<bool> in;
        for (const hkSKDWorldFixedBody* b : bodies)
            in.push_back(b->InWorld());
        return in;
    };
    // Sections 3, 1, 2, 1 match at indexes 0, 1 and 3. Later steps change only their own section:
    // removing 1 clears indexes 1 and 3, and adding 2 sets index 2.
    AddFixedBodiesOfSections({1, 3});
    EXPECT_EQ(inWorld(), (std::vector<bool>{true, true, false, true, false}));
    AddFixedBodiesOfSections({-1});
    EXPECT_EQ(inWorld(), (std::vector<bool>{true, true, false, true, true}));
    RemoveFixedBodiesOfSection(1);
    EXPECT_EQ(inWorld(), (std::vector<bool>{true, false, false, false, true}));
    AddFixedBodiesOfSection(2);
    EXPECT_EQ(inWorld(), (std::vector<bool>{true, false, true, false, true}));
}

TEST_F(FixedBodyFixture, DestroyingDropsTheFirstBodyOfTheObject)
{
    const CARP_RudarCollisionShape r = Record(mesh, 1);
    hkSKDWorldFixedBody* first = AddWorldCollisionInstance(Placement(&objects[0], &r, 0), true);
    hkSKDWorldFixedBody* other = AddWorldCollisionInstance(Placement(&objects[1], &r, 0), true);
    hkSKDWorldFixedBody* second = AddWorldCollisionInstance(Placement(&objects[0], &r, 0), true);
    hkpRigidBody* body = first->GetBody();
    // The extra reference keeps the rigid body alive after its owner is destroyed, so that
    // getWorld can still be read. It is given back right after.
    body->addReference();
    DestroyFixedBodyOfObject(&objects[0]);
    EXPECT_EQ(body->getWorld(), nullptr); // out of the world before it went
    body->removeReference();
    // Only the first of the object's two bodies goes, and the rest keep their order.
    EXPECT_EQ(GetWorldFixedBodies(), (std::vector<hkSKDWorldFixedBody*>{other, second}));
    DestroyFixedBodyOfObject(&objects[5]); // none: nothing changes
    EXPECT_EQ(GetWorldFixedBodies().size(), 2u);
}

// A collision pack loaded with a bundle before the physics world exists (at boot) still gets its
// ground into the world: the bodies of loaded sections wait and enter the world when it is made;
// those of sections not loaded do not, and a body destroyed meanwhile is forgotten.
TEST_F(FixedBodyFixture, BodiesMadeBeforeTheWorldExistsEnterItWhenItIsMade)
{
    // The fixture has already made a world, so it is taken down to get the state before one
    // exists.
    ResetPhysicsWorldForTest();
    ASSERT_EQ(GetPhysicsWorld(), nullptr);
    const CARP_RudarCollisionShape ground = Record(mesh, 1);
    hkSKDWorldFixedBody* loaded = AddWorldCollisionInstance(Placement(&objects[0], &ground, 0), true);
    hkSKDWorldFixedBody* unloaded = AddWorldCollisionInstance(Placement(&objects[1], &ground, 1), false);
    hkSKDWorldFixedBody* gone = AddWorldCollisionInstance(Placement(&objects[2], &ground, 0), true);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(unloaded, nullptr);
    ASSERT_NE(gone, nullptr);
    EXPECT_FALSE(loaded->InWorld());
    // Destroyed while still waiting, this body must not be touched when the world is made.
    // Afterwards the list holds two: the one that entered and the one whose section is not loaded.
    DestroyFixedBodyOfObject(&objects[2]);
    ASSERT_TRUE(CreatePhysicsWorld());
    EXPECT_TRUE(loaded->InWorld());
    EXPECT_EQ(loaded->GetBody()->getWorld(), GetPhysicsWorld()->GetWorld());
    EXPECT_FALSE(unloaded->InWorld());
    EXPECT_EQ(GetWorldFixedBodies().size(), 2u);
    // Once the world exists, a body of a loaded section enters it at once, as before.
    hkSKDWorldFixedBody* later = AddWorldCollisionInstance(Placement(&objects[3], &ground, 0), true);
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(later->InWorld());
}
