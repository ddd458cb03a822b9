// Physics systems: the references they hold, removal by index, copying, cloning with the
// internal connections remapped (and refusal of systems connected to outside objects), the
// world's whole-system operations, and the physics data that lists systems.
#include <gtest/gtest.h>

#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/action/hkpAction.h"
#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainInstance.h"
#include "physics/dynamics/system/hkpPhysicsSystem.h"
#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/dynamics/world/hkpWorldCinfo.h"
#include "physics/utilities/actions/hkpUtilityActions.h"

using namespace dynamics_test;

namespace {

// A spring-like binary action that can be cloned onto other bodies.
class PairAction : public hkpBinaryAction {
public:
    PairAction(hkpEntity* a, hkpEntity* b) : hkpBinaryAction(a, b) {}
    // Only counts its calls, so a test can tell how often the world applied the action.
    void applyActionStep(const hkStepInfo&) override { ++steps; }
    // Receives the entities the clone is to act on, in the order this action lists its own.
    // Anything but two entities gives null, which means not cloned. Otherwise the caller owns the
    // new action, whose step count starts again at 0.
    hkpAction* cloneAction(const hkArray<hkpEntity*>& entities, const hkArray<hkpPhantom*>&) const override
    {
        if (entities.getSize() != 2) {
            return nullptr;
        }
        return hkCreateObject<PairAction>(entities[0], entities[1]);
    }
    int steps = 0;
};

// An action kind that cannot be cloned.
class LoneAction : public hkpUnaryAction {
public:
    // cloneAction is not overridden, so cloning falls to the base class, and the clone test
    // expects a null entry for it.
    explicit LoneAction(hkpEntity* e) : hkpUnaryAction(e) {}
    void applyActionStep(const hkStepInfo&) override {}
};

// Owns one reference on the shape and on each body it made, so every reference count expected in
// the tests below includes one for the scene. The member order matters: env is built before the
// shape and destroyed after the destructor has released everything.
struct SystemScene {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    std::vector<hkpRigidBody*> bodies;
    ~SystemScene()
    {
        for (hkpRigidBody* b : bodies) {
            b->removeReference();
        }
        shape->removeReference();
    }
    // The vector keeps the creation reference and the caller gets a borrowed pointer. Tests must
    // not release it, and may still use it after a system or world has let go of the body.
    hkpRigidBody* body()
    {
        bodies.push_back(makeBody(shape, hkpMotion::MOTION_DYNAMIC));
        return bodies.back();
    }
};

TEST(PhysicsSystem, HoldsAReferenceOnWhatItListsAndRemovesByIndex)
{
    SystemScene s;
    hkpRigidBody* a = s.body();
    hkpRigidBody* b = s.body();
    hkpRigidBody* c = s.body();
    auto* system = hkCreateObject<hkpPhysicsSystem>();
    EXPECT_TRUE(system->isActive());
    EXPECT_EQ(system->getName(), nullptr);
    EXPECT_FALSE(system->hasContacts());
    system->addRigidBody(a);
    system->addRigidBody(b);
    system->addRigidBody(c);
    // Null is ignored by all four add methods: the body list stays at 3 and the constraint list at
    // 0.
    system->addRigidBody(nullptr);
    system->addConstraint(nullptr);
    system->addAction(nullptr);
    system->addPhantom(nullptr);
    EXPECT_EQ(system->getRigidBodies().getSize(), 3);
    EXPECT_EQ(system->getConstraints().getSize(), 0);
    // One reference for the scene and one for the system.
    EXPECT_EQ(a->getReferenceCount(), 2);
    // Removal fills the gap with the last entry instead of shifting the rest: [a, b, c] becomes
    // [c, b]. Order is not kept, so an index remembered from before a removal may name another
    // body.
    system->removeRigidBody(0);
    ASSERT_EQ(system->getRigidBodies().getSize(), 2);
    EXPECT_EQ(system->getRigidBodies()[0], c);
    EXPECT_EQ(system->getRigidBodies()[1], b);
    EXPECT_EQ(a->getReferenceCount(), 1);
    system->removeRigidBody(5);  // not held: reported, nothing changes
    EXPECT_EQ(system->getRigidBodies().getSize(), 2);
    EXPECT_FALSE(s.env.errors.reports.empty());

    auto* copy = hkCreateObject<hkpPhysicsSystem>();
    // The copy holds a beforehand, while the system no longer does. That lets the test see
    // copyFrom replace the old contents rather than add to them.
    copy->addRigidBody(a);
    system->setName("car");
    system->setUserData(7);
    system->setActive(false);
    copy->copyFrom(*system);
    EXPECT_EQ(copy->getRigidBodies().getSize(), 2);
    // On char pointers EXPECT_EQ compares addresses, so both systems must return the very same
    // name pointer, not merely equal text.
    EXPECT_EQ(copy->getName(), system->getName());
    EXPECT_EQ(copy->getUserData(), 7u);
    EXPECT_FALSE(copy->isActive());
    EXPECT_EQ(a->getReferenceCount(), 1);  // the copy let go of what it held before
    // The scene, the system and the copy each hold b, since copyFrom takes references of its own
    // on the listed bodies and does not clone them.
    EXPECT_EQ(b->getReferenceCount(), 3);
    copy->removeReference();
    system->removeReference();
    EXPECT_EQ(b->getReferenceCount(), 1);
    EXPECT_EQ(c->getReferenceCount(), 1);
}

TEST(PhysicsSystem, CloneRemapsConstraintsAndActionsOntoTheClonedBodies)
{
    SystemScene s;
    hkpRigidBody* a = s.body();
    hkpRigidBody* b = s.body();
    auto* data = hkCreateObject<hkpBallAndSocketConstraintData>();
    auto* constraint = hkCreateObject<hkpConstraintInstance>(a, b, data);
    // The action takes the bodies in the opposite order to the system's list. If clone assigned
    // bodies by list position instead of looking each one up, m_entityA would come out as a2 and
    // not b2.
    auto* pair = hkCreateObject<hkpSpringAction>(b, a);
    pair->m_restLength = 3.5f;
    auto* lone = hkCreateObject<LoneAction>(a);
    auto* system = hkCreateObject<hkpPhysicsSystem>();
    system->setName("ragdoll");
    system->addRigidBody(a);
    system->addRigidBody(b);
    system->addConstraint(constraint);
    system->addAction(pair);
    system->addAction(lone);
    // Taken before cloning, so the checks below measure only what the clone adds and later gives
    // back.
    const int dataReferences = data->getReferenceCount();

    hkpPhysicsSystem* clone = system->clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->getName(), "ragdoll");
    ASSERT_EQ(clone->getRigidBodies().getSize(), 2);
    hkpRigidBody* a2 = clone->getRigidBodies()[0];
    hkpRigidBody* b2 = clone->getRigidBodies()[1];
    EXPECT_NE(a2, a);
    EXPECT_NE(b2, b);
    ASSERT_EQ(clone->getConstraints().getSize(), 1);
    hkpConstraintInstance* c2 = clone->getConstraints()[0];
    EXPECT_NE(c2, constraint);
    EXPECT_EQ(c2->getEntityA(), a2);
    EXPECT_EQ(c2->getEntityB(), b2);
    // The clone gets its own constraint instance but shares the constraint data, which gains
    // exactly one reference. A change made to the data therefore affects both systems.
    EXPECT_EQ(c2->getData(), data);
    EXPECT_EQ(data->getReferenceCount(), dataReferences + 1);
    ASSERT_EQ(clone->getActions().getSize(), 2);
    auto* pair2 = static_cast<hkpSpringAction*>(clone->getActions()[0]);
    ASSERT_NE(pair2, nullptr);
    EXPECT_EQ(pair2->m_entityA, b2);
    EXPECT_EQ(pair2->m_entityB, a2);
    EXPECT_EQ(pair2->m_restLength, 3.5f);
    // The uncloned action leaves a null in its slot, so the clone's list keeps the length and
    // indices of the source list. Code that walks the actions of a clone has to expect null
    // entries.
    EXPECT_EQ(clone->getActions()[1], nullptr);  // a kind that cannot be cloned

    clone->removeReference();
    EXPECT_EQ(data->getReferenceCount(), dataReferences);
    system->removeReference();
    constraint->removeReference();
    pair->removeReference();
    lone->removeReference();
    data->removeReference();
}

// A chain is cloned over all its chained bodies, not as a plain pair; a chain reaching a body
// outside the system makes the system refuse to clone.
TEST(PhysicsSystem, CloneChainsEveryChainedBodyOntoTheClones)
{
    SystemScene s;
    hkpRigidBody* bodies[3] = {s.body(), s.body(), s.body()};
    auto* data = hkCreateObject<hkpBallSocketChainData>();
    // Two links for three bodies. The pivots do not matter here, because nothing is simulated.
    for (int i = 0; i < 2; ++i) {
        data->addLink(hkVector4(0, 0, 0), hkVector4(0, 0, 0));
    }
    auto* chain = hkCreateObject<hkpConstraintChainInstance>(data);
    for (hkpRigidBody* b : bodies) {
        chain->addEntity(b);
    }
    auto* system = hkCreateObject<hkpPhysicsSystem>();
    // The system's list is bodies 2, 0, 1 while the chain runs 0, 1, 2. The clone's list keeps the
    // system's order, so the chain's first entity must be cloned[1], its second cloned[2] and its
    // third cloned[0].
    system->addRigidBody(bodies[2]); // a different order than the chain's
    system->addRigidBody(bodies[0]);
    system->addRigidBody(bodies[1]);
    system->addConstraint(chain);

    hkpPhysicsSystem* clone = system->clone();
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->getConstraints().getSize(), 1);
    ASSERT_EQ(clone->getConstraints()[0]->getType(), hkpConstraintInstance::TYPE_CHAIN);
    auto* chain2 = static_cast<hkpConstraintChainInstance*>(clone->getConstraints()[0]);
    EXPECT_EQ(chain2->getData(), data);
    ASSERT_EQ(chain2->m_chainedEntities.getSize(), 3);
    const hkArray<hkpRigidBody*>& cloned = clone->getRigidBodies();
    EXPECT_EQ(chain2->m_chainedEntities[0], cloned[1]);
    EXPECT_EQ(chain2->m_chainedEntities[1], cloned[2]);
    EXPECT_EQ(chain2->m_chainedEntities[2], cloned[0]);
    // The chain's entity A and B must be the clones of its first two bodies, in agreement with the
    // entity list checked above.
    EXPECT_EQ(chain2->getEntityA(), cloned[1]);
    EXPECT_EQ(chain2->getEntityB(), cloned[2]);
    clone->removeReference();

    // Without the chain's third body the system no longer holds all it links.
    system->removeRigidBody(0);
    // Index 0 was bodies[2], the chain's last body. The chain still links it and the scene keeps
    // it alive, but with no clone of it to map to, the whole clone is refused instead of returned
    // in part.
    EXPECT_EQ(system->clone(), nullptr);

    system->removeReference();
    chain->removeReference();
    data->removeReference();
}

TEST(PhysicsSystem, CloneRefusesSystemsConnectedToOutsideObjects)
{
    struct Case {
        const char* name;
        int outside;  // 0: constraint to an outside body, 1: constraint to the world, 2: action
    } cases[] = {{"constraint to an outside body", 0}, {"constraint to the world", 1}, {"action", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each case starts with an empty error list, so the report checked below
        // must come from this case's own clone call.
        SystemScene s;
        hkpRigidBody* a = s.body();
        hkpRigidBody* out = s.body();
        auto* system = hkCreateObject<hkpPhysicsSystem>();
        system->addRigidBody(a);
        auto* data = hkCreateObject<hkpBallAndSocketConstraintData>();
        hkpConstraintInstance* constraint = nullptr;
        hkpAction* action = nullptr;
        if (c.outside == 2) {
            action = hkCreateObject<PairAction>(a, out);
            system->addAction(action);
        } else {
            // A null second entity is how a constraint to the world is made. It counts as an
            // outside connection just as a body missing from the system does.
            constraint = hkCreateObject<hkpConstraintInstance>(a, c.outside == 0 ? out : nullptr, data);
            system->addConstraint(constraint);
        }
        EXPECT_EQ(system->clone(), nullptr);
        EXPECT_TRUE(s.env.errors.has(0x3b2c1a61));
        // The count also shows that the refused clone left no extra reference behind on a.
        EXPECT_EQ(a->getReferenceCount(), 3);  // the scene, the system and the constraint or action
        system->removeReference();
        if (constraint) {
            constraint->removeReference();
        }
        if (action) {
            action->removeReference();
        }
        data->removeReference();
    }
}

TEST(PhysicsSystem, WorldAddsAndRemovesAWholeSystem)
{
    SystemScene s;
    // Declared after the scene and so destroyed before it, while the scene still holds the bodies.
    hkpWorld world(discreteInfo());
    hkpRigidBody* a = s.body();
    hkpRigidBody* b = s.body();
    auto* data = hkCreateObject<hkpBallAndSocketConstraintData>();
    auto* constraint = hkCreateObject<hkpConstraintInstance>(a, b, data);
    auto* free = hkCreateObject<hkpConstraintInstance>(static_cast<hkpEntity*>(nullptr), nullptr, data);
    auto* action = hkCreateObject<PairAction>(a, b);
    auto* system = hkCreateObject<hkpPhysicsSystem>();
    system->addRigidBody(a);
    system->addRigidBody(b);
    system->addConstraint(constraint);
    system->addConstraint(free);  // without entities: not added
    system->addAction(action);
    world.addPhysicsSystem(system);
    EXPECT_EQ(a->getWorld(), &world);
    EXPECT_EQ(b->getWorld(), &world);
    // The owner is set once a constraint has been added to the world, so it serves here as the
    // sign of whether that happened.
    EXPECT_NE(constraint->getOwner(), nullptr);
    EXPECT_EQ(free->getOwner(), nullptr);
    EXPECT_EQ(action->getWorld(), &world);
    // Bodies joined by a constraint must be solved together, which requires them to share one
    // island.
    EXPECT_EQ(a->getSimulationIsland(), b->getSimulationIsland());
    ASSERT_EQ(world.stepDeltaTime(1.0f / 60.0f), HK_STEP_RESULT_SUCCESS);
    // A single step has to apply the action exactly once; a second listing of it in the world
    // would show as 2.
    EXPECT_EQ(action->steps, 1);
    // Must also cope with the constraint that was never added. Removal takes the objects out of
    // the world only: the system still lists and holds them until it is released.
    world.removePhysicsSystem(system);
    EXPECT_EQ(a->getWorld(), nullptr);
    EXPECT_EQ(b->getWorld(), nullptr);
    EXPECT_EQ(constraint->getOwner(), nullptr);
    EXPECT_EQ(action->getWorld(), nullptr);
    system->removeReference();
    constraint->removeReference();
    free->removeReference();
    action->removeReference();
    data->removeReference();
}

TEST(PhysicsSystem, FreshWorldExportsAnEmptyInactiveSystem)
{
    Env env;
    hkpWorldCinfo info = discreteInfo();
    // With this setting the world owns phantoms for its border. They belong to the world's own
    // machinery, so the phantom count of the export must still be 0.
    info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_FIX_ENTITY;  // with its border phantoms
    hkpWorld world(info);
    // The returned system belongs to the caller, who has to release it. The same holds for each
    // entry that getWorldAsSystems puts in the array.
    hkpPhysicsSystem* one = world.getWorldAsOneSystem();
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->getRigidBodies().getSize(), 0);
    EXPECT_EQ(one->getPhantoms().getSize(), 0);
    EXPECT_EQ(one->getConstraints().getSize(), 0);
    EXPECT_FALSE(one->isActive());
    one->removeReference();
    hkArray<hkpPhysicsSystem*> systems;
    world.getWorldAsSystems(systems);
    // Even an empty world yields one system, not an empty array.
    ASSERT_EQ(systems.getSize(), 1);
    EXPECT_EQ(systems[0]->getRigidBodies().getSize(), 0);
    systems[0]->removeReference();
}

// A fixed floor, a resting ball (its contact is no constraint of the export), a jointed pair
// with an action, and a phantom.
TEST(PhysicsSystem, WorldExportsItsContentsAsSystems)
{
    SystemScene s;
    hkpWorldCinfo info = discreteInfo();
    info.m_gravity.set(0, -10, 0);
    hkpWorld world(info);
    // Without agents the ball and floor would produce no contact, and the check that contacts stay
    // out of the export would prove nothing.
    hkpAgentRegisterUtil::registerAllAgents(world.m_collisionDispatcher);
    hkpBoxShape* box = hkCreateObject<hkpBoxShape>(hkVector4(5, 0.5f, 5), 0.0f);
    hkpRigidBodyCinfo floorInfo;
    floorInfo.m_shape = box;
    floorInfo.m_motionType = hkpMotion::MOTION_FIXED;
    floorInfo.m_mass = 0.0f;
    floorInfo.m_position.set(0, -0.5f, 0);
    hkpRigidBody* floor = hkCreateObject<hkpRigidBody>(floorInfo);
    world.addEntity(floor);
    hkpRigidBodyCinfo ballInfo;
    ballInfo.m_shape = s.shape;
    ballInfo.m_mass = 1.0f;
    // The floor's top is at y = 0, from its centre at -0.5 and half height of 0.5. The ball's
    // radius is 0.5, so at 0.49 it reaches 0.01 into the floor and touches it in the first step.
    ballInfo.m_position.set(0, 0.49f, 0);
    hkpRigidBody* ball = hkCreateObject<hkpRigidBody>(ballInfo);
    world.addEntity(ball);
    hkpRigidBody* a = s.body();
    hkpRigidBody* b = s.body();
    world.addEntity(a);
    world.addEntity(b);
    auto* data = hkCreateObject<hkpBallAndSocketConstraintData>();
    auto* joint = hkCreateObject<hkpConstraintInstance>(a, b, data);
    world.addConstraint(joint);
    auto* action = hkCreateObject<PairAction>(a, b);
    world.addAction(action);
    hkAabb aabb;
    // Placed far from the floor and the ball, so the phantom takes no part in their contact.
    aabb.m_min.set(20, 20, 20);
    aabb.m_max.set(21, 21, 21);
    auto* phantom = hkCreateObject<hkpAabbPhantom>(aabb);
    world.addPhantom(phantom);
    ASSERT_EQ(world.stepDeltaTime(1.0f / 60.0f), HK_STEP_RESULT_SUCCESS);
    // The contact constraint may hang on either body, hence the sum. It must exist for the
    // constraint count of 1 below to show that the export leaves it out.
    ASSERT_GT(ball->m_constraintsMaster.getSize() + floor->m_constraintsMaster.getSize(), 0);  // the contact

    hkpPhysicsSystem* one = world.getWorldAsOneSystem();
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(one->isActive());
    ASSERT_EQ(one->getRigidBodies().getSize(), 4);
    // The fixed body is expected first, ahead of the moving ones.
    EXPECT_EQ(one->getRigidBodies()[0], floor);
    ASSERT_EQ(one->getConstraints().getSize(), 1);
    EXPECT_EQ(one->getConstraints()[0], joint);
    ASSERT_EQ(one->getActions().getSize(), 1);
    EXPECT_EQ(one->getActions()[0], action);
    ASSERT_EQ(one->getPhantoms().getSize(), 1);
    EXPECT_EQ(one->getPhantoms()[0], phantom);
    one->removeReference();

    hkArray<hkpPhysicsSystem*> systems;
    world.getWorldAsSystems(systems);
    // The same contents are now split in two: an inactive system with only the fixed floor, then
    // an active one with the ball, the jointed pair, the joint, the action and the phantom.
    ASSERT_EQ(systems.getSize(), 2);
    EXPECT_FALSE(systems[0]->isActive());
    ASSERT_EQ(systems[0]->getRigidBodies().getSize(), 1);
    EXPECT_EQ(systems[0]->getRigidBodies()[0], floor);
    EXPECT_EQ(systems[0]->getConstraints().getSize(), 0);
    EXPECT_TRUE(systems[1]->isActive());
    EXPECT_EQ(systems[1]->getRigidBodies().getSize(), 3);
    EXPECT_EQ(systems[1]->getConstraints().getSize(), 1);
    EXPECT_EQ(systems[1]->getActions().getSize(), 1);
    EXPECT_EQ(systems[1]->getPhantoms().getSize(), 1);
    for (hkpPhysicsSystem* system : systems) {
        system->removeReference();
    }

    // The action and the joint leave the world before the bodies they connect. Only then are the
    // creation references dropped; those of a and b belong to the scene, which releases them
    // itself.
    world.removeAction(action);
    world.removeConstraint(joint);
    world.removePhantom(phantom);
    world.removeEntity(a);
    world.removeEntity(b);
    world.removeEntity(ball);
    world.removeEntity(floor);
    action->removeReference();
    joint->removeReference();
    data->removeReference();
    phantom->removeReference();
    ball->removeReference();
    floor->removeReference();
    box->removeReference();
}

TEST(PhysicsData, ListsSystemsWithReferences)
{
    SystemScene s;
    auto* physicsData = hkCreateObject<hkpPhysicsData>();
    auto* info = hkCreateObject<hkpWorldCinfo>();
    physicsData->setWorldCinfo(info);
    // One reference for the test and one for the physics data.
    EXPECT_EQ(info->getReferenceCount(), 2);
    auto* system = hkCreateObject<hkpPhysicsSystem>();
    system->setName("track");
    hkpRigidBody* a = s.body();
    a->setName("barrier");
    system->addRigidBody(a);
    physicsData->addPhysicsSystem(system);
    physicsData->addPhysicsSystem(nullptr);
    EXPECT_EQ(physicsData->getPhysicsSystems().getSize(), 1);
    EXPECT_EQ(system->getReferenceCount(), 2);
    EXPECT_EQ(physicsData->findPhysicsSystemByName("track"), system);
    // A name that no listed system has gives null, without a reported error being expected.
    EXPECT_EQ(physicsData->findPhysicsSystemByName("car"), nullptr);
    // The search for a body goes through the listed systems, so the body is found although it was
    // never added to the physics data itself.
    EXPECT_EQ(physicsData->findRigidBodyByName("barrier"), a);
    // Releasing the physics data gives back its references on the system and the record. Both fall
    // to 1, the test's own, which the last two lines release.
    physicsData->removeReference();
    EXPECT_EQ(system->getReferenceCount(), 1);
    EXPECT_EQ(info->getReferenceCount(), 1);
    system->removeReference();
    info->removeReference();
}

} // namespace
