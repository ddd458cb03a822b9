/*
 * Checks the border made of six flat phantoms on the faces of a world's broadphase box, which
 * reacts when an entity touches one of them. The reaction is tested through the world's own
 * border, chosen by the behaviour in its construction info, and through a counting subclass
 * attached by hand to a world that has none. Moving a body with setPosition updates the overlaps
 * immediately, so no test steps the world. The last two tests cover the two ways to part:
 * detaching the border, and deleting the world first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/dynamics/world/hkpBroadPhaseBorder.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

// All six bounds differ in size, so a swapped axis or sign in a plate shows up as a wrong
// coordinate.
hkpWorldCinfo infoWith(int behaviour)
{
    hkpWorldCinfo info = discreteInfo();
    info.m_broadPhaseBorderBehaviour = int8_t(behaviour);
    info.m_broadPhaseWorldAabb.m_min = hkVector4(-50, -60, -70, 0);
    info.m_broadPhaseWorldAabb.m_max = hkVector4(80, 90, 100, 0);
    return info;
}

// Records each report without taking a reference. Repeats are kept, so the size counts reports and
// not distinct entities.
struct CountingBorder : hkpBroadPhaseBorder {
    std::vector<hkpEntity*> reached;
    CountingBorder(hkpWorld* w) : hkpBroadPhaseBorder(w, hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING) {}
    void onEntityAtBorder(hkpEntity* e) override { reached.push_back(e); }
};

struct BorderFixture {
    Env env;
    hkpWorld* world;
    hkpBoxShape* shape;
    explicit BorderFixture(int behaviour)
    {
        world = new hkpWorld(infoWith(behaviour));
        shape = hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 0.5f, 0.5f, 0.0f), 0.0f);
    }
    ~BorderFixture()
    {
        delete world;
        shape->removeReference();
    }
    // The body starts at the origin, far from every plate, so adding it causes no report. Its
    // creation reference is dropped, which leaves the pointer valid only while something else,
    // normally the world, holds the body.
    hkpRigidBody* body(int motionType)
    {
        hkpRigidBody* b = makeBody(shape, motionType);
        b->setPosition(hkVector4(0, 0, 0, 0));
        world->addEntity(b);
        b->removeReference();
        return b;
    }
};

TEST(BroadPhaseBorder, SixFlatPlatesCoverTheFacesOfTheWorldBox)
{
    BorderFixture f(hkpWorldCinfo::BROADPHASE_BORDER_FIX_ENTITY);
    hkpBroadPhaseBorder* border = f.world->m_broadPhaseBorder;
    ASSERT_NE(border, nullptr);
    // +X, -X, +Y, -Y, +Z, -Z: min and max of each plate.
    const float expected[6][6] = {
        {80, -60, -70, 80, 90, 100},  {-50, -60, -70, -50, 90, 100}, {-50, 90, -70, 80, 90, 100},
        {-50, -60, -70, 80, -60, 100}, {-50, -60, 100, 80, 90, 100}, {-50, -60, -70, 80, 90, -70},
    };
    ASSERT_EQ(f.world->getPhantoms().getSize(), 6);
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        hkpAabbPhantom* p = border->m_phantoms[face];
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(f.world->getPhantoms()[face], p);
        EXPECT_EQ(p->getCollidable()->m_broadPhaseHandle.m_type, hkpWorldObject::BROAD_PHASE_BORDER);
        // Columns 0 to 2 hold the minimum and 3 to 5 the maximum. In row 0, x runs from 80 to 80,
        // a plate without thickness, while y and z span the whole box.
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(p->getAabb().m_min.v[k], expected[face][k]);
            EXPECT_EQ(p->getAabb().m_max.v[k], expected[face][3 + k]);
        }
        // Plates touch their neighbours but list nothing.
        EXPECT_EQ(p->getOverlappingCollidables().getSize(), 0);
        ASSERT_EQ(p->m_overlapListeners.getSize(), 1);
    }
}

TEST(BroadPhaseBorder, BehavioursFixOrRemoveAnEntityThatReachesAPlate)
{
    struct Case {
        int behaviour;
        bool fixed;
        bool removed;
    };
    const Case cases[] = {
        {hkpWorldCinfo::BROADPHASE_BORDER_ASSERT, true, false},
        {hkpWorldCinfo::BROADPHASE_BORDER_FIX_ENTITY, true, false},
        {hkpWorldCinfo::BROADPHASE_BORDER_REMOVE_ENTITY, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        BorderFixture f(c.behaviour);
        hkpRigidBody* b = f.body(hkpMotion::MOTION_DYNAMIC);
        // In the remove case the world lets go of the body, and without this reference the checks
        // after the move would read a destroyed object.
        b->addReference();
        EXPECT_FALSE(b->isFixed());
        // With a half extent of 0.5 the box reaches x = 80.3, past the plate at 80.
        b->setPosition(hkVector4(79.8f, 0, 0, 0));
        EXPECT_EQ(b->isFixed(), c.fixed);
        EXPECT_EQ(b->getWorld() == nullptr, c.removed);
        b->removeReference();
    }
}

TEST(BroadPhaseBorder, EachPlateReportsAnEntityOnceUntilItLeavesAndComesBack)
{
    BorderFixture f(hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING);
    // The world makes no border for this behaviour, so every report below comes from the one
    // attached by hand.
    ASSERT_EQ(f.world->m_broadPhaseBorder, nullptr);
    CountingBorder* border = hkCreateObject<CountingBorder>(f.world);
    hkpRigidBody* b = f.body(hkpMotion::MOTION_KEYFRAMED);

    // A corner of the world box touches three plates.
    b->setPosition(hkVector4(79.8f, 89.8f, 99.8f, 0));
    EXPECT_EQ(border->reached.size(), 3u);
    // The box still reaches 80.2 on x, so all three overlaps persist and nothing new is reported.
    b->setPosition(hkVector4(79.7f, 89.8f, 99.8f, 0));
    EXPECT_EQ(border->reached.size(), 3u);
    b->setPosition(hkVector4(0, 0, 0, 0));
    // The stop at the origin ended the earlier overlaps. Now x reaches down to -50.3, which
    // touches the -X plate alone and brings the total from 3 to 4.
    b->setPosition(hkVector4(-49.8f, 0, 0, 0));
    ASSERT_EQ(border->reached.size(), 4u);
    EXPECT_EQ(border->reached[3], b);

    // A phantom crossing the border is ignored.
    hkAabb box;
    box.m_min = hkVector4(70, 0, 0, 0);
    box.m_max = hkVector4(90, 1, 1, 0);
    hkpAabbPhantom* p = hkCreateObject<hkpAabbPhantom>(box);
    f.world->addPhantom(p);
    EXPECT_EQ(border->reached.size(), 4u);
    // The plate does record the phantom as an overlap; it is only the entity callback that stays
    // silent.
    EXPECT_TRUE(border->m_phantoms[hkpBroadPhaseBorder::POS_X]->hasOverlap(p->getCollidable()));
    p->removeReference();

    // Drops the creator's reference only; the one held for the attachment goes when the fixture
    // deletes the world.
    border->removeReference();
}

TEST(BroadPhaseBorder, DetachingTakesThePlatesOutAndLetsGoOfTheWorld)
{
    BorderFixture f(hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING);
    CountingBorder* border = hkCreateObject<CountingBorder>(f.world);
    EXPECT_EQ(border->getReferenceCount(), 2);
    EXPECT_EQ(f.world->getPhantoms().getSize(), 6);
    border->detachFromWorld();
    EXPECT_EQ(border->m_world, nullptr);
    EXPECT_EQ(border->getReferenceCount(), 1);
    EXPECT_EQ(f.world->getPhantoms().getSize(), 0);
    EXPECT_EQ(f.world->m_worldDeletionListeners.indexOf(border), -1);
    for (hkpAabbPhantom* p : border->m_phantoms) {
        EXPECT_EQ(p, nullptr);
    }
    hkpRigidBody* b = f.body(hkpMotion::MOTION_KEYFRAMED);
    // The same position fixed or removed a body in the behaviour test, so the silence here comes
    // from the plates being gone.
    b->setPosition(hkVector4(79.8f, 0, 0, 0));
    EXPECT_TRUE(border->reached.empty());
    border->detachFromWorld(); // a second detach does nothing
    border->removeReference();
}

TEST(BroadPhaseBorder, ABorderOutlivingItsWorldForgetsIt)
{
    Env env;
    hkpWorld* world = new hkpWorld(infoWith(hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING));
    CountingBorder* border = hkCreateObject<CountingBorder>(world);
    // Used after the world is deleted, so the plate has to outlive the world just as the border
    // does.
    hkpAabbPhantom* plate = border->m_phantoms[0];
    delete world;
    EXPECT_EQ(border->m_world, nullptr);
    EXPECT_EQ(border->getReferenceCount(), 1);
    EXPECT_EQ(plate->getWorld(), nullptr);
    // With m_world already null, detaching must cope with having no world to take the plates from.
    border->detachFromWorld();
    border->removeReference();
}

} // namespace
