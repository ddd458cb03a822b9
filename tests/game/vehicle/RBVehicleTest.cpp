#include "tests/game/vehicle/RigidBodyTestSupport.h"

namespace rb_test {
namespace {

using RBVehicleTest = WorldFixture;

// For tests that need gravity. The default RigidBodySpecs have none, which suits the props made
// further down.
RigidBodySpecs CarSpecs()
{
    RigidBodySpecs specs;
    specs.gravity = -9.81f;
    return specs;
}

TEST_F(RBVehicleTest, AHeldCarKeepsItsXAndZExactlyWhileItsYFollows)
{
    Creation creation;
    creation.position = {12.25f, 3.0f, -7.5f};
    VehicleOwner* owner = nullptr;
    RBVehicle* car = MakeVehicle(creation, CarSpecs(), &owner);
    owner->vehicle.held = true;
    RigidBodyPart* part = car->GetMainPart();
    // The car is already moving and turning, so the hold has to remove existing motion as well as
    // resist the pushes added in each tick.
    part->SetLinearVelocity({4, 0, -3});
    part->SetAngularVelocity({0.0f, 2.0f, 0.0f}); // a level car turning
    for (int i = 0; i < 30; ++i) {
        part->AddForce({5000, 0, 3000}); // pushes that would move it along the road
        Tick();
        // Compared exactly, not within a tolerance: even a rounding error per tick would let a
        // held car creep over time.
        EXPECT_EQ(part->GetPosition()->x, 12.25f);
        EXPECT_EQ(part->GetPosition()->z, -7.5f);
    }
    // The car started at y = 3.0, so it must have dropped more than 0.1 m in the 30 ticks; a hold
    // that froze the whole body would fail here.
    EXPECT_LT(part->GetPosition()->y, 2.9f); // gravity over the ground still acts
    bVector3 w;
    part->GetAngularVelocity(&w);
    EXPECT_EQ(part->GetLinearVelocity()->x, 0.0f);
    EXPECT_EQ(w.y, 0.0f); // no yaw

    // Released, or in simple physics, the same push moves it.
    for (bool simple : {false, true}) {
        // One flag drives both fields. The first pass is a released car in normal physics; the
        // second is held again but in simple physics, where the hold must have no effect.
        owner->vehicle.held = simple;
        owner->vehicle.simple = simple;
        const float x = part->GetPosition()->x;
        part->AddForce({5000, 0, 0});
        Tick();
        Tick();
        EXPECT_GT(part->GetPosition()->x, x) << simple;
    }
}

TEST_F(RBVehicleTest, GravityOnlyInTicksWithGroundUnderTheCar)
{
    Creation creation;
    creation.position = {0, 2.5f, 0};
    creation.block.mass = 1000.0f;
    RBVehicle* car = MakeVehicle(creation, CarSpecs());
    // The ground lies at 0.5 under a car at 2.5, hence the distance of 2.0 below.
    ground.height = 0.5f;
    car->PostStep();
    ExpectNear(*car->GetMainPart()->GetForceAccumulator(), {0, -9810.0f, 0}, 0.01f);
    EXPECT_FLOAT_EQ(car->GetGroundDistance(), 2.0f);
    bVector3 n;
    car->GetGroundNormal(&n);
    ExpectNear(n, {0, 1, 0}, 0.0f);
    // No tick runs here to consume the force, so the -9810 from the first PostStep would still be
    // in the accumulator and hide whether the second one added any.
    car->GetMainPart()->ClearAccumulators();
    ground.present = false;
    car->PostStep();
    ExpectNear(*car->GetMainPart()->GetForceAccumulator(), {0, 0, 0}, 0.0f);
    EXPECT_FLOAT_EQ(car->GetGroundDistance(), 2.0f); // kept from the last surface
}

TEST_F(RBVehicleTest, CollisionTypeFlagsOfPlayersAndCops)
{
    Creation creation;
    VehicleOwner* owner = nullptr;
    RBVehicle* car = MakeVehicle(creation, CarSpecs(), &owner);
    EXPECT_EQ(car->GetCollisionTypeFlags(), 104u);
    // The driver class is changed after construction and takes effect without a tick, so the flags
    // are worked out when asked for: 104 + 131072 = 131176. The main part must report the same
    // value as the car.
    owner->vehicle.driverClass = 2;
    EXPECT_EQ(car->GetCollisionTypeFlags(), 104u + 0x20000u);
    EXPECT_EQ(car->GetMainPart()->GetCollisionTypeFlags(), 104u + 0x20000u);
    // Disabling clears the whole mask, including the bit the driver class adds.
    car->DisableCollisionTypes();
    EXPECT_EQ(car->GetCollisionTypeFlags(), 0u);
    // Vehicles never park.
    car->EnableCollisionTypes();
    car->SetAwake(false);
    EXPECT_FALSE(car->IsAsleep());
}

TEST_F(RBVehicleTest, GroundBarrierAndObjectPermissions)
{
    struct Case {
        int activation;
        int wheelsOnGround;
        const char* vehicleClass;
        bool ground, barrier, object;
    };
    // Activation decides first: with 0 or 2 all three kinds of contact are refused. With 1, only
    // the ground answer varies, and it turns false for a CAR with four wheels down but not for one
    // with two, nor for a TRAILER with four.
    const Case cases[] = {
        {1, 0, "CAR", true, true, true},
        {1, 2, "CAR", true, true, true},
        {1, 4, "CAR", false, true, true}, // an AI car on all four wheels: its box leaves the ground alone
        {1, 4, "TRAILER", true, true, true},
        {0, 0, "CAR", false, false, false},
        {2, 0, "CAR", false, false, false},
    };
    for (const Case& c : cases) {
        Creation creation;
        VehicleOwner* owner = nullptr;
        RBVehicle* car = MakeVehicle(creation, CarSpecs(), &owner);
        owner->vehicle.activation = c.activation;
        owner->vehicle.vehicleClass = UCrc32::HashString(c.vehicleClass);
        owner->chassis.onGround = c.wheelsOnGround;
        EXPECT_EQ(car->AcceptsContactC(5), c.ground) << c.activation << " " << c.wheelsOnGround << c.vehicleClass;
        EXPECT_EQ(car->AcceptsContactB(5), c.barrier);
        // The other body may be null; the answer then rests on the car's own state and the
        // exclusion list.
        EXPECT_EQ(car->AcceptsContactA(nullptr, 5, 6), c.object);
        // A single wheel down is enough for IsOnGround, while the ground contact is only given up
        // with all four.
        EXPECT_EQ(car->IsOnGround(), c.wheelsOnGround > 0);
    }
    Creation creation;
    RBVehicle* car = MakeVehicle(creation, CarSpecs());
    car->EnableObjectCollisions(false);
    EXPECT_FALSE(car->ObjectCollisionsEnabled());
    EXPECT_FALSE(car->AcceptsContactA(nullptr, 5, 6));
    car->EnableObjectCollisions(true);
    // Object collisions were switched back on just before, so the refusal that follows can only
    // come from the exclusion of key 5, the second argument of AcceptsContactA.
    car->SetContactExclusion(5, true);
    EXPECT_FALSE(car->AcceptsContactA(nullptr, 5, 6));
}

TEST_F(RBVehicleTest, TheNoCollideWindowRefusesContactsAndHoldsWhileTheyKeepComing)
{
    Creation creation;
    RBVehicle* car = MakeVehicle(creation, CarSpecs());
    Creation otherCreation;
    otherCreation.position = {10, 0, 0};
    RBVehicle* other = MakeVehicle(otherCreation, CarSpecs());
    car->SetTimedMode(3, 1.0f);
    EXPECT_TRUE(car->IsTimedModeActive());
    // This call is more than a question: the refusal is remembered as a recent contact, and that
    // is what stops the countdown below.
    EXPECT_FALSE(car->AcceptsContactA(other, 9, 8));
    // Without a simulation its time stays 0: the refused contact is too recent to count down.
    car->OnTaskSimulate(0.5f);
    // Half a second was simulated, yet the full 1.0 s is left. The window therefore cannot run out
    // while the cars still overlap.
    EXPECT_FLOAT_EQ(car->GetWindowTimeLeft(), 1.0f);
    EXPECT_TRUE(car->IsTimedModeActive());
    // Mode 0 closes the window at once, without waiting for the remaining time.
    car->SetTimedMode(0, 0.0f);
    EXPECT_TRUE(car->AcceptsContactA(other, 9, 8));
    // The one OnTaskSimulate call is counted even though the window did not count down.
    EXPECT_EQ(car->GetTickCount(), 1);
}

// The race's body reset (the body's reset hook with 0) leaves a driving car as it was: the same
// motion, the same pending velocity offsets, and over the next ticks the same path as a twin car
// that was not reset.
TEST_F(RBVehicleTest, TheBodyResetHookLeavesADrivingCarsMotionAlone)
{
    Creation creation;
    creation.position = {0.0f, 3.0f, 0.0f};
    creation.linearVelocity = {12, 0, 3};
    creation.angularVelocity = {0, 0.5f, 0};
    RBVehicle* reset = MakeVehicle(creation, CarSpecs());
    // The same Creation is reused with only x changed, so the twins differ in nothing but a 40 m
    // shift that keeps them from touching.
    creation.position = {40.0f, 3.0f, 0.0f};
    RBVehicle* twin = MakeVehicle(creation, CarSpecs());
    for (RBVehicle* car : {reset, twin}) {
        car->SetVelocityOffset({2, 0, 1});
        car->SetYawRateOffset(0.25f);
        car->GetMainPart()->AddForce({4000, 0, -2000});
    }
    // Called only after the offsets and the force are in place, so a reset that cleared any of
    // them would show up against the twin.
    static_cast<IRBVehicle*>(reset)->ResetBody(0);
    bVector3 offset;
    reset->GetVelocityOffset(&offset);
    ExpectNear(offset, {2, 0, 1}, 0.0f);
    EXPECT_EQ(reset->GetYawRateOffset(), 0.25f);
    for (int i = 0; i < 10; ++i) {
        Tick();
        const RigidBodyPart* a = reset->GetMainPart();
        const RigidBodyPart* b = twin->GetMainPart();
        ExpectNear(*a->GetLinearVelocity(), *b->GetLinearVelocity(), 0.0f);
        // Only x gets a tolerance: near 40 a float is coarser than near 0, so the two sums round
        // differently. All other values must match exactly.
        EXPECT_NEAR(a->GetPosition()->x, b->GetPosition()->x - 40.0f, 1e-4f);
        EXPECT_EQ(a->GetPosition()->y, b->GetPosition()->y);
        EXPECT_EQ(a->GetPosition()->z, b->GetPosition()->z);
        bVector3 wa, wb;
        a->GetAngularVelocity(&wa);
        b->GetAngularVelocity(&wb);
        ExpectNear(wa, wb, 0.0f);
    }
}

TEST_F(RBVehicleTest, VelocityOffsetsLeaveTheBodyAtTheFirstAcceptedContact)
{
    Creation creation;
    creation.linearVelocity = {10, 0, 0};
    creation.angularVelocity = {0, 1, 0};
    RBVehicle* car = MakeVehicle(creation, CarSpecs());
    car->SetVelocityOffset({2, 0, 1});
    car->SetYawRateOffset(0.25f);
    bVector3 offset;
    car->GetVelocityOffset(&offset);
    ExpectNear(offset, {2, 0, 1}, 0.0f);
    EXPECT_EQ(car->GetYawRateOffset(), 0.25f);
    // The offsets are subtracted from the body's motion: (10, 0, 0) - (2, 0, 1) = (8, 0, -1), and
    // the yaw rate 1 - 0.25 = 0.75. They are then zeroed, so that a second contact does not take
    // them off again.
    car->OnContactAccepted();
    ExpectNear(*car->GetMainPart()->GetLinearVelocity(), {8, 0, -1});
    bVector3 w;
    car->GetMainPart()->GetAngularVelocity(&w);
    EXPECT_FLOAT_EQ(w.y, 0.75f);
    car->GetVelocityOffset(&offset);
    ExpectNear(offset, {0, 0, 0}, 0.0f);
    EXPECT_EQ(car->GetYawRateOffset(), 0.0f);
    car->SetSpeedBreakerMass(3000.0f);
    EXPECT_EQ(car->GetSpeedBreakerMass(), 3000.0f);
    car->SetSpeedBreakerImmunity(true);
    EXPECT_TRUE(car->GetSpeedBreakerImmunity());
}

TEST_F(RBVehicleTest, TheFactoryMakesTheCarsBodyAndRegistersItsInterfacesOnTheOwner)
{
    // Declared before the behavior, so the owner outlives it: the body removes its interfaces from
    // the owner's table when it is destroyed.
    VehicleOwner owner;
    Creation creation;
    creation.position = {1, 2, 3};
    const uint32_t implementation = UCrc32::HashString("RBVehicle");
    const uint32_t mechanic = GetBehaviorMechanics().rigidBody;
    const BehaviorCustomParams custom{RBComplexParams::TypeKey(), &creation.Block()};
    const BehaviorParams params{custom, &owner, implementation, mechanic};
    std::unique_ptr<Behavior> made(Behavior::Factory::CreateInstance(implementation, params));
    ASSERT_NE(made, nullptr);
    IRigidBody* body = FindOn<IRigidBody>(owner.Table());
    ASSERT_NE(body, nullptr);
    ExpectNear(*body->GetPosition(), {1, 2, 3}, 0.0f);
    EXPECT_EQ(body->GetOwnerType(), kSimableVehicle);
    EXPECT_NE(FindOn<IRBVehicle>(owner.Table()), nullptr);
    ICollisionBody* collision = FindOn<ICollisionBody>(owner.Table());
    ASSERT_NE(collision, nullptr);
    EXPECT_TRUE(collision->IsInSDKWorld());
    IDynamicsEntity* entity = FindOn<IDynamicsEntity>(owner.Table());
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->GetMass(), 1000.0f);
    // The owner stays alive while its body goes. Its table must no longer offer the interfaces, or
    // a later lookup would return a dangling pointer.
    made.reset();
    EXPECT_EQ(FindOn<IRigidBody>(owner.Table()), nullptr);
    EXPECT_EQ(FindOn<IRBVehicle>(owner.Table()), nullptr);
}

} // namespace
} // namespace rb_test

namespace rb_test {
namespace {

// A racer of which only the progress matters; the other answers are inert.
struct Racer : IRacerInfo {
    explicit Racer(float pct) : pct(pct) {}
    void NotifyDestroyed() override {}
    void NotifyEngineBlown() override {}
    bool HasFlags(uint32_t) const override { return false; }
    float GetPctComplete() override { return pct; }
    float pct;
};

struct Race : IRaceStatus {
    // Looks the racer up by its simable pointer and returns null for one not listed, which is how
    // a prop is told from a racer.
    IRacerInfo* GetRacerInfo(ISimable* racer) override
    {
        for (auto& [simable, info] : racers)
            if (simable == racer)
                return info;
        return nullptr;
    }
    int NotifyRaceBonus(int, ISimable*) override { return 0; }
    void Abandon() override {}
    int GetRaceType() const override { return 0; }
    int GetRaceState() const override { return 0; }
    std::vector<std::pair<ISimable*, IRacerInfo*>> racers;
};

struct Gameplay : IGameplay {
    IRaceStatus* RaceStatus() override { return race; }
    IRaceStatus* race = nullptr;
};

struct Online : IOnline {
    bool IsGameActive() override { return active; }
    bool active = true;
};

TEST_F(RBVehicleTest, InAnOnlineRaceCarsFarApartInProgressPassThroughEachOther)
{
    Race race;
    Gameplay gameplay;
    gameplay.race = &race;
    Online online;
    Seam<IGameplay>::Install(&gameplay);
    Seam<IOnline>::Install(&online);
    struct Case {
        bool online;
        float mine, theirs;
        bool collide;
    };
    // The limit is a progress difference of 5, taken without sign: 4.9 apart still collides, while
    // 40 against 45 and 50 against 45 pass through. Offline even a difference of 20 changes
    // nothing.
    const Case cases[] = {
        {true, 40, 44.9f, true}, {true, 40, 45, false}, {true, 50, 45, false}, {false, 40, 60, true},
    };
    for (const Case& c : cases) {
        Creation a, b;
        b.position = {10, 0, 0};
        VehicleOwner* ownerA = nullptr;
        VehicleOwner* ownerB = nullptr;
        RBVehicle* carA = MakeVehicle(a, CarSpecs(), &ownerA);
        RBVehicle* carB = MakeVehicle(b, CarSpecs(), &ownerB);
        Racer racerA(c.mine), racerB(c.theirs);
        // The list is replaced as a whole in each case, since the racers of the previous case were
        // locals of that pass and are gone.
        race.racers = {{ownerA, &racerA}, {ownerB, &racerB}};
        online.active = c.online;
        EXPECT_EQ(carA->AcceptsContactA(carB, 2, 1), c.collide) << c.mine << " " << c.theirs;
        // A prop is no racer: the rule does not apply to it.
        Creation prop;
        prop.position = {20, 0, 0};
        EXPECT_TRUE(carA->AcceptsContactA(Make(prop, RigidBodySpecs{}), 2, 1));
    }
    // The seams hold pointers to this test's locals, so they must be cleared before the function
    // returns.
    Seam<IGameplay>::Install(nullptr);
    Seam<IOnline>::Install(nullptr);
}

TEST_F(RBVehicleTest, CollisionReactionsAreKeptPerDriverClass)
{
    Creation creation;
    RBVehicle* car = MakeVehicle(creation, CarSpecs());
    for (int i = 0; i < RBVehicle::kReactionClasses; ++i) {
        // Each class has its own reaction object from the start, never null, but it names no
        // collection until one is set.
        ASSERT_NE(car->GetCollisionReaction(i), nullptr);
        EXPECT_EQ(car->GetCollisionReaction(i)->GetCollection(), nullptr);
    }
    EXPECT_EQ(car->GetCollisionReaction(-1), nullptr);
    EXPECT_EQ(car->GetCollisionReaction(9), nullptr);
    // Writes out of range must be ignored, just as reads out of range give null. There is nothing
    // to compare afterwards; getting past these calls is the check.
    car->SetCollisionReaction(9, Attrib::Instance{});
    car->SetCollisionReaction(-1, Attrib::Instance{});
    EXPECT_EQ(car->GetBarrierReaction().GetCollection(), nullptr); // no such collection in this world
}

TEST_F(RBVehicleTest, ABreakAwayFreesAnAnchoredBodyOnce)
{
    Creation creation;
    RBVehicle* car = MakeVehicle(creation, CarSpecs());
    car->SetAnchored(true, 250.0f);
    EXPECT_TRUE(car->IsAnchored());
    car->BreakAway(false);
    EXPECT_FALSE(car->IsAnchored());
    // Breaking away ends the anchoring but leaves the threshold as it was set.
    EXPECT_EQ(car->GetBreakawayThreshold(), 250.0f);
    // Anchored again, it takes no gravity until it breaks away.
    car->SetAnchored(true, 250.0f);
    car->PostStep();
    ExpectNear(*car->GetMainPart()->GetForceAccumulator(), {0, 0, 0}, 0.0f);
    car->BreakAway(false);
    // The accumulator needs no clearing first, because the anchored step above left it at zero.
    // Any downward force now comes from this step.
    car->PostStep();
    EXPECT_LT(car->GetMainPart()->GetForceAccumulator()->y, 0.0f);
}

} // namespace
} // namespace rb_test

namespace rb_test {
namespace {

TEST_F(RBVehicleTest, APhysicsObjectLoadsTheCarsBodyByNameAndThePhysicsTaskStepsIt)
{
    VehicleOwner owner;
    Creation creation;
    creation.position = {3, 1, 4};
    const BehaviorCustomParams custom{RBComplexParams::TypeKey(), &creation.Block()};
    const uint32_t mechanic = GetBehaviorMechanics().rigidBody;
    // Here the owner loads the body by mechanic and name and keeps it, so `loaded` is a borrowed
    // pointer that is valid until UnloadBehavior.
    Behavior* loaded = owner.LoadBehavior(mechanic, UCrc32::HashString("RBVehicle"), custom);
    ASSERT_NE(dynamic_cast<RBVehicle*>(loaded), nullptr);
    IRigidBody* body = owner.GetRigidBody();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(owner.HasActiveBody());
    ExpectNear(owner.GetPosition(), {3, 1, 4}, 0.0f);
    // The tick's physics task hands the force over, steps the world and runs the post-step.
    body->AddForce({0, 0, 6000});
    RunPhysicsTask(kDt);
    // The push of 6000 N on 1000 kg gives 6 m/s² along +z, so both the speed and the position,
    // which started at z = 4, must grow within this single step.
    EXPECT_GT(body->GetLinearVelocity()->z, 0.0f);
    EXPECT_GT(owner.GetPosition().z, 4.0f);
    // The default specs have no gravity: the ground under the car is asked for all the same.
    EXPECT_GT(ground.queries, 0);
    owner.UnloadBehavior(mechanic);
    EXPECT_EQ(owner.GetRigidBody(), nullptr);
    // Unloading has to destroy the body, not just detach it from the owner; otherwise the physics
    // task would go on stepping it.
    EXPECT_EQ(RigidBodySystem::CountLive(), 0);
    RunPhysicsTask(kDt); // nothing left to step
}

} // namespace
} // namespace rb_test
