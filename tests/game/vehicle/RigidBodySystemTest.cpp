/*
 * Checks how a rigid body system turns creation values and specs into physics state, and how that
 * state changes from step to step. Systems mostly come from the fixture's Make, which skips the
 * factory; one test goes through the factory itself. Some tests call PreStep or PostStep directly
 * to look at one pass without moving the world, while others run Tick for the full sequence.
 * Gravity and drag are queued by the post-step for the next world step, so their tests read the
 * accumulators straight after PostStep. A made system lives until the fixture tears down, unless a
 * test erases it.
 */
#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include "game/engine/sim/SimServices.h"

#include <cmath>

#include "physics/collide/shape/hkpSphereShape.h"

namespace rb_test {
namespace {

using RigidBodySystemTest = WorldFixture;

// The expected values come from dimension and creationFlags alone. A half extent below 0.001 is
// raised to 0.001, so -1 becomes 0.001 and is not mirrored to 1. The drag vectors differ between
// the cases to show that they leave the flags unchanged.
TEST_F(RigidBodySystemTest, ConstructionStoresExtentsFilterWordAndFlags)
{
    struct Case {
        bVector3 dimension;
        uint32_t creationFlags;
        bVector3 linearDrag, angularDrag;
        bVector3 halfExtents;
        uint32_t filterWord;
        uint32_t flags;
    };
    // Creation flag 0x80 sets bit 24 of the filter word and system flag 0x40; creation flag 0x40
    // sets bit 25 and system flag 0x20. With both, 0xC0 gives 3 << 24 and 0x60. The bits 0x400 and
    // 0x100 are expected in all four rows.
    const Case cases[] = {
        {{0, 0.5f, 0}, 0, {0, 0, 0}, {0, 0, 0}, {0.001f, 0.5f, 0.001f}, 3u, 0x400 | 0x100},
        {{1, 0.5f, 2}, 0x80, {0.3f, 0, 0}, {0, 0, 0}, {1, 0.5f, 2}, 3u | 1u << 24, 0x40 | 0x400 | 0x100},
        {{-1, 0.0005f, 3}, 0x40, {0, 0, 0}, {0, 0, 1}, {0.001f, 0.001f, 3}, 3u | 2u << 24, 0x20 | 0x400 | 0x100},
        {{1, 1, 1}, 0xC0, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 3u | 3u << 24, 0x60 | 0x400 | 0x100},
    };
    for (const Case& c : cases) {
        Creation creation;
        creation.dimension = c.dimension;
        creation.block.creationFlags = c.creationFlags;
        RigidBodySpecs specs;
        specs.linearDrag = c.linearDrag;
        specs.angularDrag = c.angularDrag;
        RigidBodySystem* system = Make(creation, specs);
        ExpectNear(system->GetHalfExtentsValue(), c.halfExtents, 0.0f);
        // The radius is the length of the dimension as given, before the 0.001 minimum is applied.
        // For {-1, 0.0005, 3} it is about 3.162, although the stored x half extent is 0.001.
        EXPECT_FLOAT_EQ(system->GetRadius(), bLength(&c.dimension));
        EXPECT_EQ(system->GetFilterWord(), c.filterWord);
        EXPECT_EQ(system->GetFlags(), c.flags);
        // The Havok collidable must carry the same word as the system, because collision filtering
        // in the SDK reads it from there.
        EXPECT_EQ(system->GetMainPart()->GetBody()->getCollidable()->m_broadPhaseHandle.m_collisionFilterInfo, c.filterWord);
        EXPECT_TRUE(system->IsInSDKWorld());
        EXPECT_EQ(system->GetState(), RigidBodySystem::kActive);
    }
    // With 1 or 2 as the first argument the word is plain 5: the creation flags 0xC0 and 0x80 add
    // no high bits here, unlike in the table above.
    EXPECT_EQ(RigidBodyFilterWord(1, 0xC0), 5u);
    EXPECT_EQ(RigidBodyFilterWord(2, 0x80), 5u);
}

TEST_F(RigidBodySystemTest, DescribedBuildModesWithoutADescriptionAndWrongBlocksAreRefusedByTheFactory)
{
    Creation creation;
    const uint32_t mechanic = GetBehaviorMechanics().rigidBody;
    const uint32_t implementation = UCrc32::HashString("RigidBodySystem");
    // The factory path passes no RigidBodySpecs, so modes 1 and 2 have nothing to build from and
    // the result must be null. Mode 0 with the same block succeeds at the end of the test.
    for (int mode : {1, 2}) {
        creation.block.buildMode = mode;
        const BehaviorCustomParams custom{RBComplexParams::TypeKey(), &creation.Block()};
        const BehaviorParams params{custom, nullptr, implementation, mechanic};
        EXPECT_EQ(Behavior::Factory::CreateInstance(implementation, params), nullptr) << mode;
    }
    creation.block.buildMode = 0;
    // The block itself is valid here; the type key that travels with it is what does not match,
    // and that is enough for a null result.
    const BehaviorCustomParams wrongType{0x1234, &creation.Block()};
    const BehaviorParams wrong{wrongType, nullptr, implementation, mechanic};
    EXPECT_EQ(Behavior::Factory::CreateInstance(implementation, wrong), nullptr);
    const BehaviorCustomParams custom{RBComplexParams::TypeKey(), &creation.Block()};
    const BehaviorParams params{custom, nullptr, implementation, mechanic};
    // This system is owned by the test body and not by the fixture's list. It is destroyed when
    // the body returns, which is before TearDown resets the physics world.
    std::unique_ptr<Behavior> made(Behavior::Factory::CreateInstance(implementation, params));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(static_cast<RigidBodySystem*>(made.get())->IsInSDKWorld());
}

TEST_F(RigidBodySystemTest, InertiaRulesOfTheMassProperties)
{
    // Computed (1, 100, 3): x raised to 100/14 by the (x, y) rule, z by the (y, z) rule, then doubled.
    const PartMassProperties fromVolume =
        FinishPartMassProperties(true, {1, 100, 3}, {5, -5, 0.25f}, 10.0f, {0, 0, 0}, {1, 0.5f, 2});
    // Worked through: 100 / 14 = 7.142857 replaces both 1 and 3, and doubling gives 14.285714, 200
    // and 14.285714.
    ExpectNear(fromVolume.inertia, {14.285714f, 200.0f, 14.285714f});
    // The centre of mass is clamped to the half extents on each axis: 5 becomes 1, -5 becomes
    // -0.5, and 0.25 already lies inside 2.
    ExpectNear(fromVolume.centerOfMass, {1, -0.5f, 0.25f}, 0.0f);
    // Called alone, the ratio rule neither doubles nor applies the 0.1 minimum. It raises 1 and 3
    // to 100 / 14, and leaves 0.05 alone because 0.1 / 0.05 is just 2.
    ExpectNear(LimitInertiaRatios({100, 1, 3}), {100, 7.142857f, 7.142857f});
    ExpectNear(LimitInertiaRatios({0.05f, 0.1f, 0.1f}), {0.05f, 0.1f, 0.1f}, 0.0f);
    // No volume: the box of half extents (1, 0.5, 2) and mass 1200 is (1700, 2000, 500) before doubling.
    const PartMassProperties box = ComputePartMassProperties(nullptr, 1200.0f, {0, 0, 0}, {1, 0.5f, 2}, true);
    // The box formula is mass / 3 times the sum of the other two squared half extents. For x that
    // is 400 * (0.25 + 4) = 1700, and doubling gives 3400.
    ExpectNear(box.inertia, {3400, 4000, 1000}, 0.01f);
    // A positive input component scales its axis; others leave it.
    const PartMassProperties scaled = ComputePartMassProperties(nullptr, 1200.0f, {2, 0, -1}, {1, 0.5f, 2}, true);
    // Input x = 2 turns 3400 into 6800. The 0 and the -1 count as no scale, so y and z match the
    // unscaled box.
    ExpectNear(scaled.inertia, {6800, 4000, 1000}, 0.01f);
    // Small computed components are raised to 0.1 before the ratio rule.
    const PartMassProperties tiny = FinishPartMassProperties(true, {0.01f, 0.02f, 0.05f}, {0, 0, 0}, 1, {0, 0, 0}, {1, 1, 1});
    ExpectNear(tiny.inertia, {0.2f, 0.2f, 0.2f});
    // Without inertia from the shape the input is the diagonal.
    const PartMassProperties direct = ComputePartMassProperties(nullptr, 5.0f, {1, 2, 3}, {1, 1, 1}, false);
    // No doubling happens on this path: {1, 2, 3} must come back exactly.
    ExpectNear(direct.inertia, {1, 2, 3}, 0.0f);
}

TEST_F(RigidBodySystemTest, SphereShapeTakesTheLargestHalfExtent)
{
    Creation creation;
    // The largest half extent is deliberately not the first, so a radius taken from x alone would
    // give 1 and fail.
    creation.dimension = {1, 2, 0.5f};
    RigidBodySpecs specs;
    specs.shape = SphereShapeKey();
    const hkpShape* shape = Make(creation, specs)->GetMainPart()->GetBody()->getCollidable()->m_shape;
    // A fatal assertion, because the cast below is valid just for a sphere shape.
    ASSERT_EQ(shape->getType(), HK_SHAPE_SPHERE);
    EXPECT_FLOAT_EQ(static_cast<const hkpSphereShape*>(shape)->getRadius(), 2.0f);
    specs.shape = UCrc32::HashString("BOX");
    EXPECT_EQ(Make(creation, specs)->GetMainPart()->GetBody()->getCollidable()->m_shape->getType(), HK_SHAPE_BOX);
}

TEST_F(RigidBodySystemTest, The93rdLiveSystemHasNoSlotAndStillMoves)
{
    RigidBodySpecs specs;
    // The budget count is compared with this starting value, so the test does not depend on it
    // being zero.
    const int32_t counted = Sim::RigidBodyCount();
    std::vector<Creation> creations(93);
    for (int i = 0; i < 93; ++i) {
        // A grid with 10 units between neighbours keeps the bodies apart, so contacts do not
        // disturb the movement check. Body 92 lands at x = 20, z = 90.
        creations[i].position = {float(i % 10) * 10.0f, 0.0f, float(i / 10) * 10.0f};
        RigidBodySystem* system = Make(creations[i], specs);
        // Slots are handed out in creation order from 0 to 91. The system after that gets -1 but
        // is still built.
        EXPECT_EQ(system->GetSlot(), i < 92 ? i : -1);
    }
    // CountLive counts systems that hold a slot, so it stays at 92 with 93 systems alive.
    EXPECT_EQ(RigidBodySystem::CountLive(), 92);
    // The rigid-body budget counts every live system, the slotless one too.
    EXPECT_EQ(Sim::RigidBodyCount(), counted + 93);
    EXPECT_FALSE(Sim::EnforceRigidBodyBudget(bVector3{0, 0, 0}, true)) << "93 live systems exceed 92";
    RigidBodySystem* last = systems.back().get();
    EXPECT_EQ(last->GetMainPart()->GetIndex(), -1);
    EXPECT_EQ(RigidBodySystem::GetByIndex(0), systems[0]->GetMainPart());
    EXPECT_EQ(RigidBodySystem::GetByIndex(91), systems[91]->GetMainPart());
    // Both sides of the valid range 0 to 91 are tried, along with indexes far beyond it. The
    // lookup must answer null for them and not read past the table.
    for (int n : {-1, 92, 187, 1000})
        EXPECT_EQ(RigidBodySystem::GetByIndex(n), nullptr) << n;

    const float x0 = last->GetMainPart()->GetPosition()->x;
    for (int i = 0; i < 5; ++i) {
        // The force is added again before each tick, since a world step uses up what was queued.
        // Movement shows that the passes reach the system although no index leads to it.
        last->GetMainPart()->AddForce({10000.0f, 0, 0});
        Tick();
    }
    EXPECT_GT(last->GetMainPart()->GetPosition()->x, x0);

    // Freeing a slot gives it to the next system; the slotless one keeps -1.
    systems.erase(systems.begin() + 5);
    EXPECT_EQ(RigidBodySystem::GetByIndex(5), nullptr);
    EXPECT_EQ(RigidBodySystem::CountLive(), 91);
    EXPECT_EQ(Sim::RigidBodyCount(), counted + 92);
    Creation next;
    // Placed well above the grid so that the new body overlaps none of the others.
    next.position = {0, 100, 0};
    EXPECT_EQ(Make(next, specs)->GetSlot(), 5);
    EXPECT_EQ(last->GetSlot(), -1);
}

// A limit of 0 means no limit. Components are cut separately and keep their sign, so {12, -15, 3}
// with limit 10 becomes {10, -10, 3}, which also changes the direction of travel.
TEST_F(RigidBodySystemTest, SpeedClampsLimitEachComponentOfTheMainPart)
{
    struct Case {
        float maxLinear, maxAngular;
        bVector3 velocity, expected;
        bVector3 angular, expectedAngular;
    };
    const Case cases[] = {
        {10, 0, {30, -5, 0}, {10, -5, 0}, {0, 0, 0}, {0, 0, 0}},
        {10, 0, {12, -15, 3}, {10, -10, 3}, {0, 0, 0}, {0, 0, 0}},
        {0, 0, {30, -5, 0}, {30, -5, 0}, {0, 0, 0}, {0, 0, 0}},
        {0, 2, {1, 0, 0}, {1, 0, 0}, {5, -3, 1}, {2, -2, 1}},
    };
    for (const Case& c : cases) {
        Creation creation;
        RigidBodySpecs specs;
        specs.maxLinearSpeed = c.maxLinear;
        specs.maxAngularSpeed = c.maxAngular;
        RigidBodySystem* system = Make(creation, specs);
        system->GetMainPart()->SetLinearVelocity(c.velocity);
        system->GetMainPart()->SetAngularVelocity(c.angular);
        // Calling the post-step without a world step means that any change in velocity comes from
        // the clamp and not from the simulation.
        system->PostStep();
        ExpectNear(*system->GetMainPart()->GetLinearVelocity(), c.expected, 0.0f);
        bVector3 w;
        system->GetMainPart()->GetAngularVelocity(&w);
        ExpectNear(w, c.expectedAngular, 0.0f);
    }
}

TEST_F(RigidBodySystemTest, GravityIsAddedUnlessAnchoredFlaggedOrDrivenFromOutside)
{
    struct Case {
        uint32_t flag;
        bool gravity;
    };
    // The flags that stop gravity also stop the speed clamp, so one boolean gives both
    // expectations: a force of 1000 * -9.81 = -9810 with speed cut from 5 to 1, or no force with
    // speed still 5.
    const Case cases[] = {{0, true},
                          {RigidBodySystem::kAnchored, false},
                          {RigidBodySystem::kUserFlag80, false},
                          {RigidBodySystem::kExternallyDriven, false},
                          {RigidBodySystem::kSimplePhysics, true}};
    for (const Case& c : cases) {
        Creation creation;
        creation.block.mass = 1000.0f;
        RigidBodySpecs specs;
        specs.gravity = -9.81f;
        specs.maxLinearSpeed = 1.0f;
        RigidBodySystem* system = Make(creation, specs);
        // Flag 0 in the first row sets nothing and gives the plain case to compare with.
        system->SetFlag(c.flag, true);
        system->GetMainPart()->SetLinearVelocity({5, 0, 0});
        system->PostStep();
        ExpectNear(*system->GetMainPart()->GetForceAccumulator(), {0, c.gravity ? -9810.0f : 0.0f, 0}, 0.01f);
        EXPECT_EQ(system->GetMainPart()->GetLinearVelocity()->x, c.gravity ? 1.0f : 5.0f) << c.flag;
    }
}

TEST_F(RigidBodySystemTest, GravityFallsAcrossTicksInTheZeroGravityWorld)
{
    Creation creation;
    creation.position = {0, 50, 0};
    RigidBodySpecs specs;
    specs.gravity = -10.0f;
    RigidBodySystem* system = Make(creation, specs);
    for (int i = 0; i < 61; ++i)
        Tick();
    // 60 ticks of gravity (the first post-step queues the first tick's force).
    EXPECT_NEAR(system->GetMainPart()->GetLinearVelocity()->y, -10.0f, 0.01f);
    // Speed grows by 10 / 60 a tick, so the drop is about 5.08 units and the body ends near 44.9.
    // The limit of 46 leaves room for differences in integration.
    EXPECT_LT(system->GetMainPart()->GetPosition()->y, 46.0f);
    // The force used by the last step is mass times gravity, 1000 * -10.
    EXPECT_EQ(system->GetMainPart()->GetLastForce().y, -10000.0f);
}

TEST_F(RigidBodySystemTest, AirDragOpposesMotionAlongEachBodyAxis)
{
    Creation creation;
    creation.dimension = {1, 1, 1};
    RigidBodySpecs specs;
    specs.linearDrag = {1, 1, 1};
    specs.angularDrag = {1, 0, 0};
    RigidBodySystem* system = Make(creation, specs);
    // Moving and spinning about x alone keeps the other components at zero, so a drag force that
    // leaks onto another axis would show up.
    system->GetMainPart()->SetLinearVelocity({10, 0, 0});
    system->GetMainPart()->SetAngularVelocity({2, 0, 0});
    system->PostStep();
    // F.x = 10 * (sqrt(2) * 4) * 1 * (-0.5 * 1.225 * 10); T.x = 2 * 4 * 1 * (-0.5 * 1.225 * 2).
    const float fx = 10.0f * std::sqrt(2.0f) * 4.0f * (-0.5f * 1.225f * 10.0f);
    ExpectNear(*system->GetMainPart()->GetForceAccumulator(), {fx, 0, 0}, 0.01f);
    ExpectNear(*system->GetMainPart()->GetTorqueAccumulator(), {2.0f * 4.0f * (-0.5f * 1.225f * 2.0f), 0, 0}, 1e-4f);
    // Anchored systems get no drag.
    system->GetMainPart()->ClearAccumulators();
    system->SetAnchored(true, 5.0f);
    system->PostStep();
    ExpectNear(*system->GetMainPart()->GetForceAccumulator(), {0, 0, 0}, 0.0f);
    EXPECT_EQ(system->GetBreakawayThreshold(), 5.0f);
}

// Walks one system from active to parked and back. Parking needs both freezeWhenAsleep and a
// system that is not awake: the first post-step fails the second condition, and `keeper` at the
// end lacks the first.
TEST_F(RigidBodySystemTest, AParkableSystemAtRestParksAndAForceBringsItBackStill)
{
    Creation creation;
    creation.block.freezeWhenAsleep = 1;
    RigidBodySpecs specs;
    specs.gravity = -9.81f;
    RigidBodySystem* system = Make(creation, specs);
    RigidBodyPart* part = system->GetMainPart();
    part->SetLinearVelocity({1, 2, 3});
    system->PostStep();
    EXPECT_EQ(system->GetState(), RigidBodySystem::kActive); // awake: not parked
    system->SetAwake(false);
    // The velocity is set again so that the zero found after parking proves that parking stops the
    // body.
    part->SetLinearVelocity({1, 2, 3});
    part->ClearAccumulators();
    system->PostStep();
    EXPECT_TRUE(system->IsParked());
    EXPECT_FALSE(system->IsInSDKWorld());
    ExpectNear(*part->GetLinearVelocity(), {0, 0, 0}, 0.0f);
    EXPECT_EQ(system->GetCollisionTypeFlags(), 0u);
    // A parked system refuses contacts, even though 7 was never put on its ignore list.
    EXPECT_FALSE(system->AcceptsContactB(7));
    // A parked system keeps zero velocity and nothing is applied.
    part->SetLinearVelocity({4, 0, 0});
    Tick();
    ExpectNear(*part->GetLinearVelocity(), {0, 0, 0}, 0.0f);
    EXPECT_TRUE(system->IsParked());
    // The first force returns it to the world with zero velocity.
    part->AddForce({0, 0, 100});
    EXPECT_EQ(system->GetState(), RigidBodySystem::kActive);
    EXPECT_TRUE(system->IsInSDKWorld());
    // Waking must not lose the force that caused it, nor add gravity to it: the accumulator holds
    // exactly {0, 0, 100}.
    ExpectNear(*part->GetForceAccumulator(), {0, 0, 100}, 0.0f);
    ExpectNear(*part->GetLinearVelocity(), {0, 0, 0}, 0.0f);
    // A system that may not park never does.
    Creation other;
    other.position = {20, 0, 0};
    RigidBodySystem* keeper = Make(other, specs);
    keeper->SetAwake(false);
    keeper->PostStep();
    EXPECT_EQ(keeper->GetState(), RigidBodySystem::kActive);
}

// A removed system differs from a parked one: a force wakes a parked system, but here it is thrown
// away and the state stays kRemoved. Only ResumeModeling brings the system back in this test.
TEST_F(RigidBodySystemTest, ARemovedSystemIgnoresForcesUntilRestored)
{
    Creation creation;
    RigidBodySystem* system = Make(creation, RigidBodySpecs{});
    RigidBodyPart* part = system->GetMainPart();
    system->SuspendModeling();
    EXPECT_FALSE(system->IsInWorld());
    EXPECT_FALSE(system->IsInSDKWorld());
    part->AddForce({1, 0, 0});
    part->AddForceAtPoint({1, 0, 0}, {0, 1, 0});
    part->AddTorque({1, 0, 0});
    ExpectNear(*part->GetForceAccumulator(), {0, 0, 0}, 0.0f);
    ExpectNear(*part->GetTorqueAccumulator(), {0, 0, 0}, 0.0f);
    EXPECT_EQ(system->GetState(), RigidBodySystem::kRemoved);
    // Warp moves it but leaves it removed.
    bMatrix4 identity;
    bIdentityMatrix(&identity);
    system->Warp(identity, {5, 6, 7});
    ExpectNear(*part->GetPosition(), {5, 6, 7}, 0.0f);
    EXPECT_EQ(system->GetState(), RigidBodySystem::kRemoved);
    system->ResumeModeling();
    EXPECT_TRUE(system->IsInWorld());
    EXPECT_TRUE(system->IsInSDKWorld());
}

TEST_F(RigidBodySystemTest, IgnoreListAndCollisionPermissions)
{
    Creation creation;
    RigidBodySpecs specs;
    RigidBodySystem* system = Make(creation, specs);
    // The list behaves as a set. Adding 9 twice stores it once, so the single removal further down
    // is enough; 0 is not stored, and removing the absent 4 changes nothing.
    system->SetContactExclusion(9, true);
    system->SetContactExclusion(3, true);
    system->SetContactExclusion(9, true);
    system->SetContactExclusion(0, true);
    system->SetContactExclusion(4, false);
    EXPECT_TRUE(system->IsIgnored(3));
    EXPECT_TRUE(system->IsIgnored(9));
    EXPECT_FALSE(system->IsIgnored(0));
    // The three contact checks all consult the same list, so an ignored id is refused whichever
    // check it arrives through.
    EXPECT_FALSE(system->AcceptsContactA(nullptr, 9, 1));
    EXPECT_FALSE(system->AcceptsContactB(3));
    EXPECT_FALSE(system->AcceptsContactC(9));
    EXPECT_TRUE(system->AcceptsContactA(nullptr, 4, 1));
    EXPECT_TRUE(system->AcceptsContactB(4));
    EXPECT_TRUE(system->AcceptsContactC(4));
    system->SetContactExclusion(9, false);
    EXPECT_TRUE(system->AcceptsContactA(nullptr, 9, 1));

    struct Case {
        uint8_t noObject, noBarrier, noGround;
    };
    // One refusal is set at a time to show which check it governs: noObjectCollision stops A,
    // noBarrierCollision stops B and noGroundCollision stops C, while the other two still accept.
    for (const Case c : {Case{1, 0, 0}, Case{0, 1, 0}, Case{0, 0, 1}}) {
        RigidBodySpecs refusing;
        refusing.noObjectCollision = c.noObject;
        refusing.noBarrierCollision = c.noBarrier;
        refusing.noGroundCollision = c.noGround;
        Creation more;
        more.position = {0, 10, 0};
        RigidBodySystem* s = Make(more, refusing);
        EXPECT_EQ(s->AcceptsContactA(nullptr, 4, 1), c.noObject == 0);
        EXPECT_EQ(s->AcceptsContactB(4), c.noBarrier == 0);
        EXPECT_EQ(s->AcceptsContactC(4), c.noGround == 0);
    }
    system->DisableCollisionTypes();
    EXPECT_EQ(system->GetCollisionTypeFlags(), 0u);
    system->EnableCollisionTypes();
    EXPECT_EQ(system->GetCollisionTypeFlags(), 64u);
    // Both arguments matter. A normal with y = 0.0005 still counts as horizontal, 0x13 fails even
    // with y at exactly 0, and the last call has a normal that leans too far with y = 0.7.
    EXPECT_TRUE(system->IsWallContact(0x12, {1, 0.0005f, 0}));
    EXPECT_FALSE(system->IsWallContact(0x13, {1, 0, 0}));
    EXPECT_FALSE(system->IsWallContact(2, {0.7f, 0.7f, 0}));
}

TEST_F(RigidBodySystemTest, PreStepClearsContactFlagsAndADeadSystemDropsItsForces)
{
    Creation creation;
    RigidBodySystem* system = Make(creation, RigidBodySpecs{});
    system->MarkContact(RigidBodySystem::kGroundContact | RigidBodySystem::kObjectContact | RigidBodySystem::kAnchored);
    EXPECT_TRUE(system->HasGroundContact());
    EXPECT_TRUE(system->HasObjectContact());
    EXPECT_FALSE(system->HasBarrierContact());
    EXPECT_FALSE(system->IsAnchored()); // only contact bits are marked
    system->PreStep(kDt);
    EXPECT_FALSE(system->HasAnyContact());
    // The force must come before the state change, because adding a force to a parked system would
    // make it active again.
    system->GetMainPart()->AddForce({10, 0, 0});
    system->SetState(RigidBodySystem::kParked);
    system->PreStep(kDt);
    ExpectNear(*system->GetMainPart()->GetForceAccumulator(), {0, 0, 0}, 0.0f);
    ExpectNear(*system->GetMainPart()->GetLinearVelocity(), {0, 0, 0}, 0.0f);
}

// Zero, negative and NaN masses all have to end as an inverse mass of 0. Gravity and a large push
// must then leave the position exactly as it was, with no NaN spreading into the motion.
TEST_F(RigidBodySystemTest, ZeroMassGivesNoInverseMassAndAnImmovableBody)
{
    for (const float mass : {0.0f, -50.0f, std::nanf("")}) {
        Creation creation;
        // Spaces the bodies by the number already made, at heights 0, 10 and 20, since earlier
        // ones stay in the world.
        creation.position = {0, 10.0f * float(systems.size()), 0};
        creation.block.mass = mass;
        RigidBodySpecs specs;
        specs.gravity = -9.81f;
        RigidBodySystem* system = Make(creation, specs);
        RigidBodyPart* part = system->GetMainPart();
        EXPECT_EQ(part->GetInverseMass(), 0.0f) << mass;
        EXPECT_EQ(part->GetBody()->getMotion()->getMassInv(), 0.0f) << mass;
        const bVector3 start = *part->GetPosition();
        // Pushing along x one unit above the centre also gives a torque about z, which is why w.z
        // is checked for being finite.
        part->AddForceAtPoint({1000, 0, 0}, start + bVector3{0, 1, 0});
        for (int i = 0; i < 3; ++i)
            Tick();
        const bVector3 p = *part->GetPosition();
        bVector3 w;
        part->GetAngularVelocity(&w);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(w.z)) << mass;
        EXPECT_EQ(p.x, start.x) << mass;
        EXPECT_EQ(p.y, start.y) << mass;
        part->OverrideMass(-1.0f);
        EXPECT_EQ(part->GetBody()->getMotion()->getMassInv(), 0.0f);
    }
}

TEST_F(RigidBodySystemTest, WarpMovesStopsAndUnanchors)
{
    Creation creation;
    RigidBodySystem* system = Make(creation, RigidBodySpecs{});
    RigidBodyPart* part = system->GetMainPart();
    part->SetLinearVelocity({5, 5, 5});
    part->AddForce({1, 1, 1});
    system->SetAnchored(true, 1.0f);
    // Parked last, so that the earlier calls act on an active system. Warp has to undo everything
    // set here: velocity, queued force, anchoring and the parked state.
    system->SetState(RigidBodySystem::kParked);
    // A quarter turn about y: x goes to -z.
    const bMatrix4 turn{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    system->Warp(turn, {1, 2, 3});
    EXPECT_EQ(system->GetState(), RigidBodySystem::kActive);
    EXPECT_FALSE(system->IsAnchored());
    ExpectNear(*part->GetPosition(), {1, 2, 3}, 0.0f);
    ExpectNear(*part->GetLinearVelocity(), {0, 0, 0}, 0.0f);
    ExpectNear(*part->GetForceAccumulator(), {0, 0, 0}, 0.0f);
    bVector3 right;
    part->GetRightVector(&right);
    ExpectNear(right, {0, 0, -1});
    // The next step starts still at the new place.
    Tick();
    ExpectNear(*part->GetPosition(), {1, 2, 3}, 0.0f);
    part->GetRightVector(&right);
    ExpectNear(right, {0, 0, -1});
}

} // namespace
} // namespace rb_test
