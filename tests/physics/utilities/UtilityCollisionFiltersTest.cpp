/*
 * Checks which pairs, rays and child shapes the utility collision filters let through, and how
 * their lists follow changes in the world. pairAllowed asks a filter about two bodies, and
 * FilterWorld supplies sphere bodies whose removal must purge the entries that name them. The
 * group filter works on bit masks and is tested without a world. The constrained system filter
 * must also be registered as a constraint listener before the hinge is added, and unregistered
 * before it is released.
 */
#include <gtest/gtest.h>

#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/bilateral/hkpHingeConstraintData.h"
#include "physics/utilities/collide/hkpUtilityCollisionFilters.h"

namespace {

using dynamics_test::Env;

// Owns the environment, the shared sphere and the world. The initialisers run in declaration
// order, so env comes first; the destructor deletes the world before releasing the shape its
// bodies use, and env goes last.
struct FilterWorld {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(dynamics_test::discreteInfo());
    ~FilterWorld()
    {
        delete world;
        shape->removeReference();
    }
    hkpRigidBody* add(const hkVector4& at) { return dynamics_test::addBodyAt(world, shape, at); }
};

// A filter has isCollisionEnabled overloads from several interfaces. The cast picks the one for
// two collidables, and the argument order is passed on so that both orders can be tested.
bool pairAllowed(const hkpCollisionFilter& f, const hkpEntity* a, const hkpEntity* b)
{
    return static_cast<const hkpCollidableCollidableFilter&>(f).isCollisionEnabled(*a->getCollidable(),
                                                                                  *b->getCollidable());
}

// Reports the contact type and returns value-initialised info, so the type is the one thing that
// sets it apart for a filter.
struct ContactLikeData : hkpConstraintData {
    int getType() const override { return CONSTRAINT_TYPE_CONTACT; }
    void getRuntimeInfo(bool, RuntimeInfo& info) const override { info = RuntimeInfo{}; }
    void getConstraintInfo(ConstraintInfo& info) const override { info = ConstraintInfo{}; }
};

TEST(PairwiseCollisionFilter, RefusesBothOrdersAndAllowsEveryQueryOnTheBody)
{
    FilterWorld w;
    hkpRigidBody* x = w.add(hkVector4(0, 0, 0));
    hkpRigidBody* y = w.add(hkVector4(5, 0, 0));
    hkpRigidBody* z = w.add(hkVector4(10, 0, 0));
    hkpPairwiseCollisionFilter* f = hkCreateObject<hkpPairwiseCollisionFilter>();
    f->disablePair(x, y);
    // The reversed pair is the same pair, so the count stays at 1.
    f->disablePair(y, x);
    EXPECT_EQ(f->countDisabledPairs(), 1);
    EXPECT_FALSE(pairAllowed(*f, x, y));
    EXPECT_FALSE(pairAllowed(*f, y, x));
    EXPECT_TRUE(pairAllowed(*f, x, z));
    // A container with the single key 0; asking for the next key gives 0xFFFFFFFF, the end mark.
    // Its child shape is null, so the filter has to answer without looking at the child.
    struct OneChild : hkpShapeContainer {
        hkpShapeKey getFirstKey() const override { return 0; }
        hkpShapeKey getNextKey(hkpShapeKey) const override { return 0xFFFFFFFFu; }
        const hkpShape* getChildShape(hkpShapeKey, void*) const override { return nullptr; }
    } container;
    hkpWorldRayCastInput worldRay;
    EXPECT_TRUE(static_cast<const hkpRayCollidableFilter*>(f)->isCollisionEnabled(worldRay, *x->getCollidable()));
    hkpShapeRayCastInput shapeRay;
    EXPECT_TRUE(static_cast<const hkpRayShapeCollectionFilter*>(f)->isCollisionEnabled(shapeRay, *w.shape,
                                                                                      container, 0));
    hkpCollisionInput input;
    // x and y are still disabled as a pair, yet the child queries are allowed: the pair list is
    // consulted for whole bodies.
    EXPECT_TRUE(static_cast<const hkpShapeCollectionFilter*>(f)->isCollisionEnabled(
        input, *x->getCollidable(), *y->getCollidable(), container, 0));
    EXPECT_TRUE(static_cast<const hkpShapeCollectionFilter*>(f)->isCollisionEnabled(
        input, *x->getCollidable(), *y->getCollidable(), container, container, 0, 0));
    // Enabling in the opposite order must find the entry made by disablePair(x, y).
    f->enablePair(y, x);
    EXPECT_EQ(f->countDisabledPairs(), 0);
    EXPECT_TRUE(pairAllowed(*f, x, y));
    f->removeReference();
}

TEST(PairwiseCollisionFilter, RemovingAnEntityPurgesItsPairsEvenAfterAnotherPairWasEnabled)
{
    FilterWorld w;
    hkpRigidBody* x = w.add(hkVector4(0, 0, 0));
    hkpRigidBody* y = w.add(hkVector4(5, 0, 0));
    hkpRigidBody* z = w.add(hkVector4(10, 0, 0));
    hkpPairwiseCollisionFilter* f = hkCreateObject<hkpPairwiseCollisionFilter>();
    f->disablePair(x, y);
    f->disablePair(x, z);
    f->disablePair(y, z);
    // x is still named by (x, z): it stays registered and its removal still purges that pair.
    f->enablePair(x, y);
    // Left are (x, z) and (y, z).
    EXPECT_EQ(f->countDisabledPairs(), 2);
    // Keeps x alive past its removal from the world, until the release at the end.
    x->addReference();
    w.world->removeEntity(x);
    // Removing x took (x, z) with it; (y, z) does not name x and stays.
    EXPECT_EQ(f->countDisabledPairs(), 1);
    EXPECT_FALSE(pairAllowed(*f, y, z));
    w.world->removeEntity(z);
    EXPECT_EQ(f->countDisabledPairs(), 0);
    f->removeReference();
    x->removeReference();
}

TEST(GroupCollisionFilter, GroupSetsDecidePairsRaysAndChildren)
{
    hkpGroupCollisionFilter g;
    EXPECT_TRUE(g.isCollisionEnabled(0u, 5u));
    // Zero masks address bodies without a group: this clears the flag for them and leaves the
    // table alone.
    g.disableGroupCollisions(0, 0);
    EXPECT_FALSE(g.isCollisionEnabled(0u, 5u));
    // The table starts empty, so two groups do not collide until they are enabled.
    EXPECT_FALSE(g.isCollisionEnabled(1u, 2u));
    g.enableGroupCollisions(1, 2);
    EXPECT_TRUE(g.isCollisionEnabled(1u, 2u));
    // Enabling fills both directions, so the order of the arguments does not matter.
    EXPECT_TRUE(g.isCollisionEnabled(2u, 1u));
    g.enableGroupCollisions(1, 1);
    // Clears groups 1 and 2 against each other; the entry that lets group 1 meet itself must
    // survive.
    g.disableGroupCollisions(1, 2);
    EXPECT_FALSE(g.isCollisionEnabled(1u, 2u));
    EXPECT_FALSE(g.isCollisionEnabled(2u, 1u));
    EXPECT_TRUE(g.isCollisionEnabled(1u, 1u));
    // Bit 31 reads entry 31.
    EXPECT_FALSE(g.isCollisionEnabled(0x80000000u, 4u));
    // Written straight into the table for one direction. The mask 4 is bit 2, and the query finds
    // it through bit 31 of its first argument.
    g.m_collisionGroups[31] = 4u;
    EXPECT_TRUE(g.isCollisionEnabled(0x80000000u, 4u));
    g.enableGroupCollisions(0, 0);
    EXPECT_TRUE(g.m_noGroupCollisionEnabled);

    hkpCollidable a;
    hkpCollidable b;
    // Both collidables are in group 1, which was enabled against itself above and never disabled.
    a.m_broadPhaseHandle.m_collisionFilterInfo = 1;
    b.m_broadPhaseHandle.m_collisionFilterInfo = 1;
    EXPECT_TRUE(static_cast<const hkpCollidableCollidableFilter&>(g).isCollisionEnabled(a, b));
    hkpWorldRayCastInput ray;
    // The ray is in group 2, which was disabled against group 1. Neither mask is zero, so the flag
    // for bodies without a group plays no part.
    ray.m_filterInfo = 2;
    EXPECT_FALSE(static_cast<const hkpRayCollidableFilter&>(g).isCollisionEnabled(ray, a));
}

TEST(DisableEntityCollisionFilter, ListedEntitiesCollideWithNothing)
{
    FilterWorld w;
    hkpRigidBody* x = w.add(hkVector4(0, 0, 0));
    hkpRigidBody* y = w.add(hkVector4(5, 0, 0));
    hkpRigidBody* z = w.add(hkVector4(10, 0, 0));
    hkpDisableEntityCollisionFilter* f = hkCreateObject<hkpDisableEntityCollisionFilter>();
    // The return value tells whether the list changed: null and an entity already listed both give
    // false.
    EXPECT_FALSE(f->disableEntity(nullptr));
    EXPECT_TRUE(f->disableEntity(x));
    EXPECT_FALSE(f->disableEntity(x));
    EXPECT_FALSE(pairAllowed(*f, x, y));
    EXPECT_FALSE(pairAllowed(*f, z, x));
    EXPECT_TRUE(pairAllowed(*f, y, z));
    EXPECT_TRUE(f->enableEntity(x));
    EXPECT_FALSE(f->enableEntity(x));
    EXPECT_TRUE(pairAllowed(*f, x, y));
    EXPECT_TRUE(f->disableEntity(y));
    // Removal from the world must drop the entry, since the list would otherwise name a body the
    // world has let go. y is not used after this.
    w.world->removeEntity(y);
    EXPECT_EQ(f->m_disabledEntities.getSize(), 0);
    f->removeReference();
}

TEST(ConstrainedSystemFilter, AHingeKeepsBodiesApartWhileContactsDoNot)
{
    FilterWorld w;
    hkpRigidBody* a = w.add(hkVector4(0, 0, 0));
    // Two spheres of radius 0.5 at a distance of 0.6 overlap by 0.4.
    hkpRigidBody* b = w.add(hkVector4(0.6f, 0, 0));
    hkpRigidBody* c = w.add(hkVector4(20, 0, 0));
    hkpRigidBody* d = w.add(hkVector4(20.6f, 0, 0));
    hkpGroupCollisionFilter* other = hkCreateObject<hkpGroupCollisionFilter>();
    hkpConstrainedSystemFilter* f = hkCreateObject<hkpConstrainedSystemFilter>(other);
    // One reference from creation and one held by the new filter.
    EXPECT_EQ(other->getReferenceCount(), 2);
    EXPECT_TRUE(pairAllowed(*f, a, b));

    // Bodies that overlap have an agent; a hinge added while the filter listens removes it.
    w.world->addConstraintListener(f);
    // Adds the pair by hand if no agent exists yet, so that the check after the hinge sees a real
    // removal.
    if (!hkAgentNnMachine::findAgent(*a->getCollidable(), *b->getCollidable())) {
        dynamics_test::addPair(w.world, a, b);
    }
    ASSERT_NE(hkAgentNnMachine::findAgent(*a->getCollidable(), *b->getCollidable()), nullptr);
    hkpHingeConstraintData* hinge = hkCreateObject<hkpHingeConstraintData>();
    // The pivot lies midway between the centres at x = 0.3, and the hinge turns about z.
    hinge->setInWorldSpace(a->getTransform(), b->getTransform(), hkVector4(0.3f, 0, 0), hkVector4(0, 0, 1));
    hkpConstraintInstance* joint = hkCreateObject<hkpConstraintInstance>(a, b, hinge);
    w.world->addConstraint(joint);
    EXPECT_EQ(hkAgentNnMachine::findAgent(*a->getCollidable(), *b->getCollidable()), nullptr);
    EXPECT_FALSE(pairAllowed(*f, a, b));
    EXPECT_FALSE(pairAllowed(*f, b, a));
    // c is not constrained to a, so being part of some constraint does not shut a body off from
    // others.
    EXPECT_TRUE(pairAllowed(*f, a, c));

    // A contact-type constraint alone does not separate the bodies.
    ContactLikeData contact;
    hkpConstraintInstance* touch = dynamics_test::addStandInConstraint(w.world, c, d);
    // The data is a local object put in by plain assignment, without a reference being taken.
    touch->m_data = &contact;
    EXPECT_TRUE(pairAllowed(*f, c, d));
    // Must come before the removal, so that taking the constraint down does not reach the local
    // object.
    touch->m_data = nullptr;
    dynamics_test::removeStandInConstraint(touch);

    // The filter in front refuses first.
    other->disableGroupCollisions(0, 0);
    // c and d were allowed a moment ago with the same constraints, so the refusal comes from the
    // group filter.
    EXPECT_FALSE(pairAllowed(*f, c, d));

    // The world must stop calling the filter before it is released below.
    w.world->removeConstraintListener(f);
    w.world->removeConstraint(joint);
    joint->removeReference();
    hinge->removeReference();
    f->removeReference();
    // Destroying the filter gave back the reference it held on the group filter.
    EXPECT_EQ(other->getReferenceCount(), 1);
    other->removeReference();
}

} // namespace
