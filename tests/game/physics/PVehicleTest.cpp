#include "game/physics/PVehicleTestSupport.h"
#include "game/camera/public/ICameras.h"

#include <algorithm>

using namespace pvehicle_test;

// Neighbouring rows differ in little, so a failing pair points at the deciding input. The police
// car and helicopter share class 2 and differ in chassis and AI, and the exempt player loses
// damage, audio, effects and driving style against the ordinary one.
TEST_F(VehicleFixture, TheBehaviourChoiceFollowsDriverAndVehicleClass)
{
    struct Case {
        const char* name;
        int driverClass;
        const char* vehicleClass;
        uint32_t flags;
        bool simple;
        // rigid body, suspension, engine, damage, audio, AI, effects, reset, driving style
        std::vector<std::string> expected;
    } cases[] = {
        {"a class-8 ghost", 8, "CAR", 0x1, false,
         {"RBGhost", "ChassisSimple", "Engine", "-", "-", "AIVehicleGhost", "EffectsCar", "ResetCar", "-"}},
        {"a driver class without an AI row", 9, "CAR", 0x1, false,
         {"RBVehicle", "ChassisHuman", "Engine", "DamageVehicle", "SoundCar", "AIVehicleEmpty", "EffectsCar", "ResetCar", "-"}},
        {"a police helicopter", 2, "CHOPPER", 0x1, false,
         {"RBVehicle", "ChassisHuman", "Engine", "DamageVehicle", "SoundCar", "AIVehicleHelicopter", "EffectsCar", "ResetCar", "-"}},
        {"a police car", 2, "CAR", 0x1, false,
         {"RBVehicle", "ChassisSimple", "Engine", "DamageVehicle", "SoundCar", "AIVehicleCopCar", "EffectsCar", "ResetCar", "-"}},
        {"the human player", 0, "CAR", 0x1, false,
         {"RBVehicle", "ChassisHuman", "Engine", "DamageVehicle", "SoundCar", "AIVehicleHuman", "EffectsPlayer", "ResetCar", "StyleMan"}},
        {"a remote online car", 6, "CAR", 0x1, false,
         {"RBRemote", "ChassisSimple", "Engine", "DamageVehicle", "SoundCar", "AIVehicleHuman", "EffectsCar", "ResetCar", "-"}},
        {"a budget-exempt player", 0, "CAR", 0x201, false,
         {"RBVehicle", "ChassisHuman", "Engine", "-", "-", "AIVehicleHuman", "-", "ResetCar", "-"}},
        {"a helicopter in simple physics keeps its chassis and engine but no reset", 3, "CHOPPER", 0x1, true,
         {"RBVehicle", "ChassisHuman", "Engine", "DamageVehicle", "SoundCar", "AIVehicleRacecar", "EffectsCar", "-", "-"}},
        {"a car in simple physics", 0, "CAR", 0x1, true,
         {"RBVehicle", "ChassisSimple", "Engine", "DamageVehicle", "SoundCar", "AIVehicleHuman", "EffectsPlayer", "-", "StyleMan"}},
    };
    uint32_t key = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PVehicle* v = Make(c.driverClass, AddVehicle(++key, c.vehicleClass, "car"), c.flags);
        // No tick follows: simple physics has to change the behaviours at once, unlike an
        // override.
        if (c.simple)
            v->SetSimplePhysics(true);
        // The same order as the columns of expected; the two vectors are compared position by
        // position.
        const uint32_t order[] = {M().rigidBody, M().suspension, M().engine, M().damage, M().audio, M().ai, M().effects, M().reset, M().styleMan};
        std::vector<std::string> serving;
        for (uint32_t mechanic : order)
            serving.push_back(Serving(v, mechanic));
        EXPECT_EQ(c.expected, serving);
        EXPECT_EQ("PhysicsBlending", Serving(v, Impl("PhysicsBlending")));
        delete v;
    }
}

TEST_F(VehicleFixture, TheSoundSwitchComesBeforeAnOverride)
{
    // Switched off before the vehicle exists, since the constructor already picks the behaviours.
    // The override is then committed by a tick and must still not bring the sound in.
    audio.on = false;
    PVehicle* v = Make(0, AddVehicle(5, "CAR", "car"));
    EXPECT_EQ("-", Serving(v, M().audio));
    v->SetBehaviorOverride(M().audio, Impl("SoundCar"));
    Tick();
    EXPECT_EQ("-", Serving(v, M().audio));
    delete v;
}

TEST_F(VehicleFixture, ListMembershipFollowsTheDriverClass)
{
    struct Case {
        int driverClass;
        std::vector<int> lists;
    } cases[] = {
        {0, {0, 1, 6, 10}}, {1, {0, 2, 5}}, {2, {0, 2, 4}}, {3, {0, 2, 3, 6, 10}}, {4, {0}},
        {5, {0}},           {6, {0, 1, 6, 7, 10}}, {7, {0, 6, 7, 10}}, {8, {0, 11}},
    };
    uint32_t key = 200;
    for (const Case& c : cases) {
        PVehicle* v = Make(c.driverClass, AddVehicle(++key, "CAR", "car"));
        EXPECT_EQ(c.lists, ListsOf(v)) << "driver class " << c.driverClass;
        v->Deactivate();
        std::vector<int> inactive = c.lists;
        // Class 0 goes from 0, 1, 6, 10 to 0, 1, 6, 8; class 4 is not in list 10 and only gains 8.
        // The sort matters for class 8, where appending gives 0, 11, 8 while ListsOf answers 0, 8,
        // 11.
        inactive.erase(std::remove(inactive.begin(), inactive.end(), 10), inactive.end());
        inactive.push_back(8);
        std::sort(inactive.begin(), inactive.end());
        EXPECT_EQ(inactive, ListsOf(v)) << "an inactive vehicle leaves list 10 for list 8; class " << c.driverClass;
        v->Activate();
        EXPECT_EQ(c.lists, ListsOf(v)) << "activated again; class " << c.driverClass;
        delete v;
        EXPECT_TRUE(ListsOf(v).empty()) << "a destroyed vehicle is in no list";
    }
}

TEST_F(VehicleFixture, HumansSortFirstAndAClassChangeMovesTheVehicle)
{
    // Created first, so the human can lead lists 1 and 6 only by its class and not by the order of
    // creation.
    PVehicle* remote = Make(6, AddVehicle(1, "CAR", "car"));
    PVehicle* human = Make(0, AddVehicle(2, "CAR", "car"));
    EXPECT_EQ(static_cast<IVehicle*>(human), VehicleList::At(1, 0)) << "class 0 first in list 1";
    EXPECT_EQ(static_cast<IVehicle*>(human), VehicleList::At(6, 0)) << "and in list 6";
    human->SetDriverClass(3);
    EXPECT_EQ((std::vector<int>{0, 2, 3, 6, 10}), ListsOf(human));
    EXPECT_EQ(0, human->GetRacerSlot());
    EXPECT_EQ("AIVehicleRacecar", Serving(human, M().ai));
    delete human;
    delete remote;
}

// The driver subclass a race script or an encounter sets is kept and answered through the vehicle
// interface the AI reads; a new vehicle has none.
TEST_F(VehicleFixture, TheDriverSubclassSetIsKeptForTheAI)
{
    PVehicle* v = Make(0, AddVehicle(4, "CAR", "car"));
    IVehicle* asSeen = v;
    EXPECT_EQ(asSeen->GetDriverSubclass(), 0u);
    for (uint32_t subclass : {3u, 1u, 4u, 0u}) {
        asSeen->SetDriverSubclass(subclass);
        EXPECT_EQ(asSeen->GetDriverSubclass(), subclass);
    }
    delete v;
}

TEST_F(VehicleFixture, TwoOverridesInOneTickReloadOnceAtTheNextUpdate)
{
    PVehicle* v = Make(0, AddVehicle(3, "CAR", "car"));
    const int loads = v->GetLoadCount();
    v->SetBehaviorOverride(M().suspension, Impl("ChassisSimple"));
    v->SetBehaviorOverride(M().engine, Impl("Engine")); // already serving: no change
    v->SetBehaviorOverride(M().damage, Impl("DrawCar"));
    EXPECT_EQ("ChassisHuman", Serving(v, M().suspension)) << "nothing changes before the update";
    Tick();
    EXPECT_EQ(loads + 1, v->GetLoadCount());
    EXPECT_EQ("ChassisSimple", Serving(v, M().suspension));
    EXPECT_EQ("DrawCar", Serving(v, M().damage));
    Tick();
    EXPECT_EQ(loads + 1, v->GetLoadCount()) << "no change, no reload";
    // Clearing an override waits for a commit like setting one; CommitBehaviors applies it here
    // without a tick. The damage override is left in place for the next step.
    v->ClearBehaviorOverride(M().suspension);
    v->CommitBehaviors(); // the name the game's events use
    EXPECT_EQ("ChassisHuman", Serving(v, M().suspension));
    // On and off again ends in the original mode, but the DrawCar override is gone, so damage is
    // served by DamageVehicle once more.
    v->SetSimplePhysics(true);
    v->SetSimplePhysics(false);
    EXPECT_TRUE(v->GetBehaviorOverrides().empty()) << "simple physics clears the overrides";
    EXPECT_EQ("DamageVehicle", Serving(v, M().damage));
    delete v;
}

TEST_F(VehicleFixture, AHeldControlSettingIsZeroAndTheReleaseAppliesTheLastLevel)
{
    PVehicle* v = Make(3, AddVehicle(4, "CAR", "car"));
    ASSERT_NE(nullptr, v->GetChassis());
    EXPECT_EQ(6, v->GetControlSetting(3)) << "setting 3 starts at 6";
    EXPECT_EQ(4, v->GetControlSetting(0)) << "traction control 4 for a non-human";
    v->HoldControlSetting(3);
    EXPECT_EQ(0, v->GetControlSetting(3));
    // Set during the hold, 8 replaces the remembered 6: the setting reads 6, then 0 while held,
    // then 8 after the release.
    v->SetControlSetting(3, 8);
    EXPECT_EQ(0, v->GetControlSetting(3)) << "nothing visible changes during the hold";
    v->ReleaseControlSetting(3);
    EXPECT_EQ(8, v->GetControlSetting(3));
    v->HoldAllControlSettings();
    for (int s = 0; s < 9; ++s)
        EXPECT_EQ(0, v->GetControlSetting(s)) << s;
    v->ReleaseAllControlSettings();
    EXPECT_EQ(4, v->GetControlSetting(0));
    EXPECT_EQ(8, v->GetControlSetting(3));
    EXPECT_EQ(-1, v->GetControlSetting(9));
    EXPECT_FALSE(v->IsControlSettingAvailable(8));
    EXPECT_TRUE(v->IsControlSettingAvailable(0));
    EXPECT_EQ(10, v->GetControlSettingMax(3));
    // Without a chassis even the engine's setting 0 is left alone.
    v->SetBehaviorOverride(M().suspension, Impl("DrawCar"));
    // DrawCar is registered as a plain behaviour without an IChassis, so after this tick the
    // vehicle has no chassis although its suspension is served.
    Tick();
    ASSERT_EQ(nullptr, v->GetChassis());
    v->SetControlSetting(0, 1);
    EXPECT_EQ(4, v->GetControlSetting(0));
    delete v;
}

TEST_F(VehicleFixture, PlacingOnTheGround)
{
    PVehicle* v = Make(0, AddVehicle(6, "CAR", "car"));
    Log().clear();
    EXPECT_FALSE(v->SetVehicleOnGround(bVector3{5, 5, 5}, bVector3{0, 1, 0}, true)) << "a vertical direction";
    EXPECT_TRUE(Log().empty()) << "the vehicle is left untouched";
    EXPECT_FALSE(v->IsOffSurface());
    // A direction may have a vertical part as long as a horizontal one remains, so (1, 2, 0) is
    // accepted. The height of 5 asked for gives way to the ground.
    EXPECT_TRUE(v->PlaceOnGround(bVector3{5, 5, 5}, bVector3{1, 2, 0}, false));
    EXPECT_EQ((std::vector<std::string>{"body velocity", "body spin", "warp 3.500000"}), Log())
        << "ground 3 plus half height 0.5";
    // The test world still writes height 3 when it reports no ground, so a vehicle that ignored
    // the return value would end at 3.5 instead of 5.
    world.hasGround = false;
    EXPECT_FALSE(v->SetVehicleOnGround(bVector3{5, 5, 5}, bVector3{1, 0, 0}, false));
    EXPECT_TRUE(v->IsOffSurface());
    EXPECT_EQ(5.0f, v->GetPosition().y) << "no ground: placed where asked";
    delete v;
}

TEST_F(VehicleFixture, InterfaceFlagsAndStates)
{
    // 0x2 is bit 1 and 0x800 is bit 11, matching the two flag queries. The exempt bit 0x200 is
    // absent.
    PVehicle* v = Make(1, AddVehicle(7, "CAR", "car"), 0x1 | 0x2 | 0x800, 100, 42);
    EXPECT_TRUE(v->HasVehicleFlag1());
    EXPECT_TRUE(v->HasVehicleFlag11());
    EXPECT_FALSE(v->IsBudgetExempt());
    EXPECT_EQ(42u, v->GetCarType());
    EXPECT_EQ(4, v->GetPhysicsMode()) << "traffic";
    EXPECT_EQ(UCrc32::HashString("CAR"), v->GetVehicleClass());
    EXPECT_STREQ("car", v->GetModelName());
    EXPECT_EQ(static_cast<IVehicle*>(v), FindSibling<IVehicle>(static_cast<ISimable*>(v)));
    v->SetStopFlags(3);
    EXPECT_EQ(3u, v->GetInputFlags());
    v->ClearForceStop(1);
    EXPECT_EQ(2u, v->GetInputFlags());
    v->SetLightBits(0x10);
    // One shared bit is enough: only 0x10 is set, and 0x30 still tests true.
    EXPECT_TRUE(v->TestLightFlags(0x30));
    v->ClearLightFlags(0x10);
    EXPECT_FALSE(v->TestLightFlags(0x10));
    v->SetActivationState(2);
    EXPECT_TRUE(v->FindBehavior(M().engine)->IsPaused()) << "body only";
    EXPECT_FALSE(v->FindBehavior(M().rigidBody)->IsPaused());
    v->Activate();
    EXPECT_EQ(2, v->GetActivationState()) << "Activate acts only on state 0";
    // Activate needs state 0 first: after Deactivate it leads to state 1 and the engine runs
    // again.
    v->Deactivate();
    v->Activate();
    EXPECT_EQ(1, v->GetActivationState());
    EXPECT_FALSE(v->FindBehavior(M().engine)->IsPaused());
    v->SetHeld(true);
    EXPECT_TRUE(v->IsHeld());
    EXPECT_EQ(0.0f, v->GetSpeed());
    delete v;
}

namespace {

bool RefuseSlot(const bVector3&, bool) { return false; }

struct Cache final : IVehicleCache {
    explicit Cache(UCOM::Object* owner) : IVehicleCache(owner) {}
};

} // namespace

TEST_F(VehicleFixture, CreationThroughTheFactoryLeavesTheReasonOfAFailure)
{
    types.ids[VehicleAttributes::ModelNameHash("car")] = 1;
    types.info[1] = CarTypeInfo{-1, 100, false};
    // Four collections, each spoilt in at most one way, so that a result flag can be traced to one
    // cause. 0x54 is missing from the loop below that adds the type records; 0x99 is never added
    // at all.
    AddVehicle(0x51, "CAR", "car");
    AddVehicle(0x52, "CAR", "car", false);   // no car_tuning
    AddVehicle(0x53, "CAR", "unknown model"); // no car type: no budget
    AddVehicle(0x54, "CAR", "car");           // no car type record
    for (uint32_t key : {0x51u, 0x52u, 0x53u})
        world.records[key] = typeRecord;
    UCOM::Object cacheOwner;
    Cache cache(&cacheOwner);

    struct Case {
        const char* name;
        uint32_t key;
        uint32_t creationFlags;
        bool refuseSlot;
        bool made;
        uint32_t result;
    } cases[] = {
        {"made", 0x51, 0, false, true, 0},
        {"no vehicle collection", 0x99, 0, false, false, 0x1},
        {"no rigid-body slot", 0x51, 0, true, false, 0x80},
        {"no car_tuning", 0x52, 0, false, false, 0x800},
        {"no car type: the budget refuses", 0x53, 0, false, false, 0x08},
        {"no car type record, nor one for the default collection", 0x54, 0, false, false, 0x20},
        {"placed on the ground when asked", 0x51, VehicleParams::kPlaceOnGround, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log().clear();
        // Set in each pass, also to null, so that the refusal of one row does not carry into the
        // next.
        PVehicle::SetRigidBodySlotGate(c.refuseSlot ? &RefuseSlot : nullptr);
        VehicleParams params(&cache, 3, c.creationFlags, c.key, bVector3{1, 9, 2}, bVector3{0, 0, 1},
                             static_cast<const RideInfo*>(nullptr), 0);
        ISimable* made = CreatePhysicsObject(VehicleParams::kVehicleClass, &params);
        EXPECT_EQ(c.made, made != nullptr);
        EXPECT_EQ(c.result, params.resultFlags);
        if (made == nullptr)
            continue;
        auto* vehicle = dynamic_cast<PVehicle*>(made);
        ASSERT_NE(nullptr, vehicle);
        EXPECT_EQ(100u, vehicle->GetBudgetRecord().cost);
        EXPECT_EQ(100u, VehicleBudget::GetUsedUnits());
        // Placed means ground 3 plus half height 0.5; the position asked for has height 9, so the
        // entry cannot come from a vehicle left where it was asked for.
        const bool placed = std::find(Log().begin(), Log().end(), "warp 3.500000") != Log().end();
        EXPECT_EQ((c.creationFlags & VehicleParams::kPlaceOnGround) != 0, placed);
        delete vehicle;
        EXPECT_EQ(0u, VehicleBudget::GetUsedUnits()) << "a vehicle counts until it is destroyed";
    }
    // A vehicle whose car type is not loaded is made as the default vehicle "trf_car_stw_83" once
    // that one's car type is loaded; the flag of the missing record is cleared again.
    ASSERT_EQ(VehicleParams::DefaultVehicleKey(), UCrc32::HashString("trf_car_stw_83"));
    // Key 0x54 failed with 0x20 above because the default collection did not exist yet; now it
    // does, with a type record, and the same key succeeds.
    AddVehicle(VehicleParams::DefaultVehicleKey(), "CAR", "car");
    world.records[VehicleParams::DefaultVehicleKey()] = typeRecord;
    {
        VehicleParams params(&cache, 3, 0, 0x54, bVector3{1, 9, 2}, bVector3{0, 0, 1},
                             static_cast<const RideInfo*>(nullptr), 0);
        auto* vehicle = dynamic_cast<PVehicle*>(CreatePhysicsObject(VehicleParams::kVehicleClass, &params));
        ASSERT_NE(nullptr, vehicle);
        EXPECT_EQ(0u, params.resultFlags);
        EXPECT_EQ(VehicleParams::DefaultVehicleKey(), vehicle->GetAttributes().GetCollectionKey());
        delete vehicle;
    }
    PVehicle::SetBudgetExemptionSwitch(true);
    // Neither a requester nor an exemption flag is passed, so the switch alone makes the vehicle
    // exempt. TearDown turns the switch off again.
    VehicleParams exempt(nullptr, 3, 0, 0x51, bVector3{0, 0, 0}, bVector3{0, 0, 1}, static_cast<const RideInfo*>(nullptr), 0);
    auto* vehicle = dynamic_cast<PVehicle*>(CreatePhysicsObject(VehicleParams::kVehicleClass, &exempt));
    ASSERT_NE(nullptr, vehicle) << "the exemption switch needs no requester and no room";
    EXPECT_TRUE(vehicle->IsBudgetExempt());
    EXPECT_EQ(33u, vehicle->GetBudgetRecord().cost);
    EXPECT_EQ(0u, VehicleBudget::GetUsedUnits());
    delete vehicle;
}

TEST_F(VehicleFixture, ATrafficCarTakenOverByTheHumanGetsItsSoundRebuiltAndComesFirst)
{
    PVehicle* remote = Make(6, AddVehicle(0x61, "CAR", "car"));
    PVehicle* traffic = Make(1, AddVehicle(0x62, "CAR", "car"));
    Log().clear();
    traffic->SetDriverClass(0);
    // The name of the audio implementation is the same before and after, so only the unload entry
    // shows that it was rebuilt.
    EXPECT_NE(std::find(Log().begin(), Log().end(), "unload SoundCar"), Log().end());
    EXPECT_EQ("SoundCar", Serving(traffic, M().audio)) << "chosen again for the human";
    EXPECT_EQ(static_cast<IVehicle*>(traffic), VehicleList::At(1, 0));
    EXPECT_EQ(static_cast<IVehicle*>(traffic), VehicleList::At(6, 0));
    EXPECT_EQ(-1, traffic->GetRacerSlot());
    Log().clear();
    traffic->SetDriverClass(0);
    EXPECT_TRUE(Log().empty()) << "an unchanged class does nothing";
    delete traffic;
    delete remote;
}

TEST_F(VehicleFixture, SetVelocityTurnsTheSpeedByPitchAndHeading)
{
    PVehicle* v = Make(0, AddVehicle(0x71, "CAR", "car"));
    auto* body = dynamic_cast<RecBody*>(v->GetCachedRigidBody());
    ASSERT_NE(nullptr, body);
    struct Case {
        float pitch, heading;
        bVector3 velocity;
    } cases[] = {
        {0, 0, {0, 0, 10}},     // the stand-in body faces +z: yaw 90 degrees
        {0, 90, {10, 0, 0}},    // turned back by 90 degrees: along +x
        {30, 0, {0, 5, 8.660254f}},
    };
    // Yaw is the facing's 90 degrees minus the heading. Pitch 30 splits the speed of 10 into 10 *
    // sin 30 = 5 upwards and 10 * cos 30 = 8.66 along the ground.
    for (const Case& c : cases) {
        v->SetVelocity(10.0f, c.pitch, c.heading);
        EXPECT_NEAR(c.velocity.x, body->velocity.x, 1e-4f) << c.pitch << " " << c.heading;
        EXPECT_NEAR(c.velocity.y, body->velocity.y, 1e-4f) << c.pitch << " " << c.heading;
        EXPECT_NEAR(c.velocity.z, body->velocity.z, 1e-4f) << c.pitch << " " << c.heading;
        EXPECT_EQ(10.0f, v->GetSpeed());
    }
    // A negative speed drives backwards: -4 along +z gives a z velocity of -4.
    v->SetSpeed(-4.0f);
    EXPECT_EQ(-4.0f, body->velocity.z) << "SetSpeed: along the facing";
    delete v;
}

namespace {

// The cameras' list of bodies to avoid, as the cameras keep it: each body once.
struct AvoidList final : ICameras {
    void AddCameraAvoidBody(IBody* body) override
    {
        if (std::find(bodies.begin(), bodies.end(), body) == bodies.end())
            bodies.push_back(body);
    }
    void RemoveCameraAvoidBody(IBody* body) override { std::erase(bodies, body); }
    std::vector<IBody*> bodies;
};

} // namespace

TEST_F(VehicleFixture, TheCamerasAvoidAVehicleWhileItIsActive)
{
    AvoidList cameras;
    // Installed before the vehicle is made, since it enters the list in its constructor, and
    // removed after the vehicle is deleted, since its destruction takes it out. TearDown does not
    // reset this seam, and the list is a local of this test.
    Seam<ICameras>::Install(&cameras);
    PVehicle* v = Make(3, AddVehicle(0x81, "CAR", "car"));
    IBody* body = static_cast<IBody*>(v);
    EXPECT_EQ(std::vector<IBody*>{body}, cameras.bodies) << "listed from its construction";
    struct Step {
        int state;
        bool listed;
    } steps[] = {{0, false}, {1, true}, {2, false}, {3, false}, {1, true}, {1, true}};
    // States 0, 2 and 3 all count as not active; the repeated 1 at the end checks that staying
    // active keeps the body listed.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.state);
        v->SetActivationState(s.state);
        EXPECT_EQ(s.listed ? std::vector<IBody*>{body} : std::vector<IBody*>{}, cameras.bodies);
    }
    delete v;
    EXPECT_TRUE(cameras.bodies.empty()) << "a vehicle that goes leaves the list";
    Seam<ICameras>::Install(nullptr);
}
