/*
 * Follows constraint instances through cloning, switching off and on, and changing owners. The
 * clone test keeps track of reference counts to tell shared data from copied data. The pendulum
 * test steps a world with its constraint disabled and then enabled, and watches the bob's
 * position, the modifier list, the island's totals and the runtime block. The last test moves a
 * constraint out of its island and back through the base owner interface. A ball socket counts for
 * three solver results, so totals change in steps of three.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpLimitedHingeConstraintData.h"
#include "physics/dynamics/constraint/bilateral/hkpRagdollConstraintData.h"
#include "physics/dynamics/constraint/hkpConstraintEnabling.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

using namespace dynamics_test;

namespace {

// Each count includes the reference that the test itself got at creation. The motor stands at 2
// once the hinge holds it, and the hinge stands at 2 once the source instance holds it.
TEST(ConstraintInstance, CloneSharesTheDataOrCopiesItWithItsMotors)
{
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpRigidBody* a = makeBody(shape, hkpMotion::MOTION_SPHERE_INERTIA);
    hkpRigidBody* b = makeBody(shape, hkpMotion::MOTION_SPHERE_INERTIA);
    auto* motor = hkCreateObject<hkpPositionConstraintMotor>();
    auto* hinge = hkCreateObject<hkpLimitedHingeConstraintData>();
    hinge->setMotor(motor);
    hinge->setMotorTargetAngle(0.7f);
    hinge->m_userData = 9;
    // The source has one body and gets a name, user data and a runtime wish, so that the clones
    // show which of these are passed on.
    auto* source = hkCreateObject<hkpConstraintInstance>(a, nullptr, hinge, hkpConstraintInstance::PRIORITY_TOI);
    source->m_name = "source";
    source->m_userData = 5;
    source->m_wantRuntime = true;

    // The clone takes the bodies given here, not the source's. Data and priority carry over, while
    // name, user data, runtime wish and modifiers start empty.
    hkpConstraintInstance* shared = source->clone(b, a, hkpConstraintInstance::CLONE_INSTANCES_ONLY);
    EXPECT_EQ(shared->getReferenceCount(), 1);
    EXPECT_EQ(shared->getData(), hinge);
    // One reference each for the test, the source and this clone.
    EXPECT_EQ(hinge->getReferenceCount(), 3);
    EXPECT_EQ(shared->getEntityA(), b);
    EXPECT_EQ(shared->getEntityB(), a);
    EXPECT_EQ(shared->m_priority, hkpConstraintInstance::PRIORITY_TOI);
    EXPECT_EQ(shared->m_name, nullptr);
    EXPECT_EQ(shared->m_userData, 0u);
    EXPECT_FALSE(shared->m_wantRuntime);
    EXPECT_EQ(shared->m_constraintModifiers, nullptr);

    hkpConstraintInstance* deep = source->clone(a, b, hkpConstraintInstance::CLONE_DATAS_WITH_MOTORS);
    auto* copy = static_cast<hkpLimitedHingeConstraintData*>(deep->getData());
    // An assertion, because if the data were shared the lines below would compare the hinge with
    // itself and tell nothing.
    ASSERT_NE(copy, hinge);
    EXPECT_EQ(copy->getReferenceCount(), 1);
    EXPECT_EQ(copy->m_userData, 9u);
    EXPECT_EQ(copy->m_atoms.m_angMotor.m_targetAngle, 0.7f);
    ASSERT_NE(copy->getMotor(), nullptr);
    EXPECT_NE(copy->getMotor(), motor);
    // The copied motor belongs to the copied data alone, so releasing the deep clone is enough to
    // free both.
    EXPECT_EQ(copy->getMotor()->getReferenceCount(), 1);
    EXPECT_EQ(motor->getReferenceCount(), 2);  // the source data's reference only
    EXPECT_EQ(hinge->getReferenceCount(), 3);

    // A kind without motors is shared even when a deep copy is asked for.
    auto* ball = hkCreateObject<hkpBallAndSocketConstraintData>();
    auto* ballInstance = hkCreateObject<hkpConstraintInstance>(a, b, ball);
    hkpConstraintInstance* ballClone = ballInstance->clone(a, b, hkpConstraintInstance::CLONE_DATAS_WITH_MOTORS);
    EXPECT_EQ(ballClone->getData(), ball);
    // Held by the test, the first instance and its clone, which shows that the clone took its own
    // reference to the shared data.
    EXPECT_EQ(ball->getReferenceCount(), 3);

    // All instances go before the datas are counted again. The hinge falls from 3 to 1, and the
    // motor stays at 2 because the hinge still holds it.
    for (hkReferencedObject* o : {static_cast<hkReferencedObject*>(ballClone), static_cast<hkReferencedObject*>(ballInstance),
                                  static_cast<hkReferencedObject*>(deep), static_cast<hkReferencedObject*>(shared),
                                  static_cast<hkReferencedObject*>(source)}) {
        o->removeReference();
    }
    EXPECT_EQ(hinge->getReferenceCount(), 1);
    EXPECT_EQ(ball->getReferenceCount(), 1);
    EXPECT_EQ(motor->getReferenceCount(), 2);
    hinge->removeReference();
    ball->removeReference();
    // The hinge gave up its motor when its last reference went, taking the count from 2 to 1.
    EXPECT_EQ(motor->getReferenceCount(), 1);
    motor->removeReference();
    a->removeReference();
    b->removeReference();
    shape->removeReference();
}

// A pendulum on a ball socket: disabled it falls freely and costs its island nothing, enabled
// again it is held with its solver results restarted.
TEST(ConstraintInstance, DisabledConstraintsAreNotSolvedUntilEnabled)
{
    Env env;
    dynamics_test::BobWorld bw(hkVector4(1, 0, 0));
    hkpWorld& world = bw.world;
    hkpRigidBody* bob = bw.bob;
    auto* data = hkCreateObject<hkpBallAndSocketConstraintData>();
    hkTransform identity;
    identity.setIdentity();
    // The pivot is the world origin and the bob starts at x = 1, which makes the rope 1 m long.
    // The identity transform stands for the fixed world, as there is no second body.
    data->setInWorldSpace(bob->getTransform(), identity, hkVector4(0, 0, 0));
    auto* c = hkCreateObject<hkpConstraintInstance>(bob, nullptr, data);
    // Set before the constraint joins the world, since the test later reads and overwrites the
    // runtime block.
    c->m_wantRuntime = true;
    world.addConstraint(c);
    hkpSimulationIsland* island = bob->getSimulationIsland();
    // A copy by value, because the island's own totals change as the constraint is switched off
    // and on.
    const hkpConstraintInfo before = island->m_constraintInfo;

    hkpWorldOps::disableConstraint(c, island);
    ASSERT_NE(c->m_constraintModifiers, nullptr);
    auto* ignore = static_cast<hkpModifierConstraintAtom*>(c->m_constraintModifiers);
    EXPECT_EQ(ignore->m_type, hkpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT);
    hkpWorldOps::disableConstraint(c, island);  // twice: still one ignore modifier
    EXPECT_EQ(c->m_constraintModifiers, ignore);
    // The ignore modifier wraps something else, and that child is not a second ignore modifier, so
    // the repeated call did not nest one in another.
    EXPECT_NE(ignore->m_child, nullptr);
    EXPECT_NE(ignore->m_child->m_type, hkpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT);
    // Three results are taken off once for the two calls. Counting the second call as well would
    // give 6.
    EXPECT_EQ(island->m_constraintInfo.m_numSolverResults, before.m_numSolverResults - 3);

    // Thirty steps of 1/60 s make 0.5 s, and with a gravity of 10 the fall is 10 / 2 x 0.25 = 1.25
    // m. The tolerance leaves room for stepping: updating velocity before position would give
    // about 1.29 m.
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(world.stepDeltaTime(1.0f / 60.0f), HK_STEP_RESULT_SUCCESS);
    }
    // Half a second of free fall: 1.25 m straight down.
    EXPECT_NEAR(bob->getTransform().m_translation.v[1], -1.25f, 0.05f);
    // No sideways movement, so nothing pulled the bob towards the pivot.
    EXPECT_NEAR(bob->getTransform().m_translation.v[0], 1.0f, 1e-3f);

    auto* runtime = static_cast<uint8_t*>(c->m_internal->m_runtime);
    ASSERT_NE(runtime, nullptr);
    // Fills the block with a value other than zero, so that zeros found after enabling must have
    // been written by that call.
    std::memset(runtime, 0x3F, c->m_internal->m_runtimeSize);
    hkpWorldOps::enableConstraint(c, island);
    EXPECT_EQ(c->m_constraintModifiers, nullptr);
    EXPECT_EQ(island->m_constraintInfo.m_numSolverResults, before.m_numSolverResults);
    EXPECT_EQ(island->m_constraintInfo.m_sizeOfSchemas, before.m_sizeOfSchemas);
    // The 24 bytes checked come to 8 for each of the three results.
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(runtime[i], 0) << i;
    }
    // Enabling an enabled constraint only restarts its results.
    std::memset(runtime, 0x3F, 24);
    hkpWorldOps::enableConstraint(c, island);
    EXPECT_EQ(runtime[0], 0);
    // A second enable must not add the three results again, or the island's total would grow with
    // each repeated call.
    EXPECT_EQ(island->m_constraintInfo.m_numSolverResults, before.m_numSolverResults);

    // After the fall the bob is about 1.6 m from the pivot, the root of 1 + 1.25 squared. One
    // second of stepping has to bring it back to within 0.1 m of its rope length.
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(world.stepDeltaTime(1.0f / 60.0f), HK_STEP_RESULT_SUCCESS);
    }
    // Held again: back on its 1 m rope (the pivot pulls it in).
    EXPECT_NEAR(bob->getTransform().m_translation.length3(), 1.0f, 0.1f);

    world.removeConstraint(c);
    c->removeReference();
    data->removeReference();
}

// The island as a constraint owner seen through the owner interface: adding puts the constraint
// into the island's accounts, callback requests reach its record, removing takes it out again.
TEST(ConstraintInstance, AnIslandOwnsConstraintsThroughTheOwnerInterface)
{
    Env env;
    hkpWorld world(discreteInfo());
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpRigidBody* body = addBody(&world, shape, hkpMotion::MOTION_SPHERE_INERTIA);
    auto* data = hkCreateObject<hkpBallAndSocketConstraintData>();
    auto* c = hkCreateObject<hkpConstraintInstance>(body, nullptr, data);
    world.addConstraint(c);
    hkpSimulationIsland* island = body->getSimulationIsland();
    // The calls below go through the base type, so they reach the island's behaviour by way of the
    // interface.
    hkpConstraintOwner* owner = island;
    ASSERT_EQ(c->getOwner(), island);
    owner->addCallbackRequest(c, hkpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK);
    // The record is masked because it may hold other request bits beside this one.
    EXPECT_EQ(c->m_internal->m_callbackRequest & hkpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK,
              hkpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK);
    // Taken while the constraint is in the island, so it is the value that adding it again must
    // restore.
    const int results = island->m_constraintInfo.m_numSolverResults;
    owner->removeConstraintFromOwner(c);
    EXPECT_EQ(c->getOwner(), nullptr);
    EXPECT_EQ(island->m_constraintInfo.m_numSolverResults, results - 3);
    // Also puts things back as the world left them, so the removal from the world at the end finds
    // a constraint with an owner.
    owner->addConstraintToOwner(c);
    EXPECT_EQ(c->getOwner(), island);
    EXPECT_EQ(island->m_constraintInfo.m_numSolverResults, results);

    // The base owner keeps nothing.
    hkpConstraintOwner none;
    // Passes a constraint that this owner does not hold. The calls have no result to compare; they
    // just have to return.
    none.addCallbackRequest(c, 1);
    none.checkWriteAccess();

    world.removeConstraint(c);
    c->removeReference();
    data->removeReference();
    shape->removeReference();
}

} // namespace
