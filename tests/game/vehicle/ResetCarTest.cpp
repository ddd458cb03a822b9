#include "game/vehicle/ResetCar.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "CarTuningFixture.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/core/UCrc32.h"
#include "game/engine/TestAttributeDatabase.h"
#include "game/engine/sim/SurfaceData.h"
#include "game/engine/sim/SimTask.h"
#include "game/render/public/IRenderWorld.h"
#include "game/world/WCollisionAssets.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/public/IWorld.h"
#include "game/world/public/WWorldRay.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "tests/game/world/RoadFixtures.h"
#include "tests/game/world/WorldCollisionTestSupport.h"

#include <cmath>

namespace {

using CarTuningFixture::TestCar;

struct StrandedVehicle : IVehicle {
    explicit StrandedVehicle(UCOM::Object* o) : IVehicle(o) {}
    ISimable* GetSimable() override { return nullptr; }
    uint32_t GetVehicleClass() const override { return 0; }
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return 0.0f; }
    void SetSpeed(float) override {}
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    int GetDriverClass() const override { return driverClass; }
    bool SetVehicleOnGround(const bVector3& position, const bVector3& direction, bool reset) override
    {
        EXPECT_TRUE(reset);
        placed.push_back(position);
        directions.push_back(direction);
        if (!placeOk && onFail)
            onFail(position);
        return placeOk;
    }
    WWorldPos* GetWorldPos() override { return &tracker; }
    int driverClass = 3;
    bool placeOk = true;
    // What else a failed placement does (the vehicle's still moves the car to the place and resets
    // its behaviours).
    std::function<void(const bVector3&)> onFail;
    WWorldPos tracker; // over known ground while it has a face
    std::vector<bVector3> placed;
    std::vector<bVector3> directions;
};

struct StrandedBody : IRigidBody {
    explicit StrandedBody(UCOM::Object* o) : IRigidBody(o) {}
    float GetMass() const override { return 1500.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &position; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{1, 1, 2}; }
    void SetLinearVelocity(const bVector3&) override {}
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    void GetUpVector(bVector3* out) const override { *out = up; }
    void GetMatrix(bMatrix4* out) const override
    {
        *out = bMatrix4{{1, 0, 0, 0}, {0, 1, 0, 0}, {forward.x, forward.y, forward.z, 0}, {position.x, position.y, position.z, 1}};
    }
    bVector3 position{0, 0, 0};
    bVector3 up{0, 1, 0};
    bVector3 forward{0, 0, 1};
};

// Wheels stand on a known surface unless listed as on the default one.
struct StrandedWheels : IChassis {
    explicit StrandedWheels(UCOM::Object* o) : IChassis(o) {}
    const bVector3* GetWheelPosition(int) const override { return nullptr; }
    void MatchSpeed(float, bool) override {}
    int GetNumWheelsOnGround() const override { return onGround; }
    const Attrib::Collection* GetWheelSurfaceCollection(int wheel) const override
    {
        return wheel < onDefault ? defaultSurface : reinterpret_cast<const Attrib::Collection*>(this);
    }
    int onGround = 4;
    int onDefault = 0;
    // What a wheel on the default surface names: none, or the bound default surface.
    const Attrib::Collection* defaultSurface = nullptr;
};

struct Collision : ICollisionBody {
    explicit Collision(UCOM::Object* o) : ICollisionBody(o) {}
    void SuspendModeling() override {}
    void ResumeModeling() override {}
    void SetGeometryFlag(uint32_t, bool) override {}
    bool IsInWorld() const override { return true; }
    void GetGroundNormal(bVector3* out) const override { *out = bVector3{0, 1, 0}; }
};

struct VehicleBody : IRBVehicle {
    explicit VehicleBody(UCOM::Object* o) : IRBVehicle(o) {}
    void SetSpeedBreakerMass(float) override {}
    void EnableObjectCollisions(bool) override {}
    bool ObjectCollisionsEnabled() const override { return true; }
    void SetTimedMode(int mode, float seconds) override
    {
        window = mode != 0 && seconds > 0.0f;
        calls.push_back({float(mode), seconds});
    }
    void SetSpeedBreakerImmunity(bool) override {}
    bool IsTimedModeActive() const override { return window; }
    bool window = false;
    std::vector<std::pair<float, float>> calls;
};

// The ground the vehicle's placement finds: everywhere but beyond x = `edge`.
struct EdgedGround : IWorld {
    bool FindGround(const bVector3& point, float* height, bVector3* normal) override
    {
        if (point.x > edge)
            return false;
        *height = 0.0f;
        *normal = bVector3{0, 1, 0};
        return true;
    }
    float edge = 1e9f;
};

// A car with stand-ins for every interface its reset reads, and its ResetCar.
class ResetRig {
protected:
    void Build()
    {
        previousWorld = Seam<IWorld>::Install(&ground);
        car = new TestCar;
        table = static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car));
        vehicle = std::make_unique<StrandedVehicle>(table);
        body = std::make_unique<StrandedBody>(table);
        wheels = std::make_unique<StrandedWheels>(table);
        collision = std::make_unique<Collision>(table);
        rb = std::make_unique<VehicleBody>(table);
        car->PhysicsObject::OnBehaviorChange(GetBehaviorMechanics().rigidBody);
        vehicle->tracker.SetFace(bVector3{-1000, 0, -1000}, bVector3{1000, 0, -1000}, bVector3{0, 0, 1000}, bVector3{0, 1, 0});
        static const BehaviorCustomParams custom{};
        reset.reset(Behavior::Factory::CreateInstance(UCrc32::HashString("ResetCar"),
                                                      BehaviorParams{custom, car, implementation, GetBehaviorMechanics().reset}));
        r = dynamic_cast<ResetCar*>(reset.get());
        ASSERT_NE(r, nullptr);
    }
    void Destroy()
    {
        reset.reset();
        rb.reset();
        collision.reset();
        wheels.reset();
        body.reset();
        vehicle.reset();
        car->Kill();
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        Seam<IWorld>::Install(previousWorld);
    }
    void DriveTo(float z)
    {
        body->position = bVector3{0.0f, 0.0f, z};
        r->Update(1.0f / 60.0f);
    }

    const uint32_t implementation = 0;
    EdgedGround ground;
    IWorld* previousWorld = nullptr;
    TestCar* car = nullptr;
    UCOM::Object* table = nullptr;
    std::unique_ptr<StrandedVehicle> vehicle;
    std::unique_ptr<StrandedBody> body;
    std::unique_ptr<StrandedWheels> wheels;
    std::unique_ptr<Collision> collision;
    std::unique_ptr<VehicleBody> rb;
    std::unique_ptr<Behavior> reset;
    ResetCar* r = nullptr;
};

class ResetFixture : public ::testing::Test, protected ResetRig {
protected:
    void SetUp() override { Build(); }
    void TearDown() override { Destroy(); }
};

// The world's reset zones and no-reset areas: zones answered by type in the order given, every
// question recorded.
struct ZoneWorld : IRenderWorld {
    struct Zone {
        int32_t type;
        ResetZonePlace place;
    };
    ZoneWorld() { Seam<IRenderWorld>::Install(this); }
    ~ZoneWorld() override { Seam<IRenderWorld>::Install(nullptr); }
    ZoneWorld(const ZoneWorld&) = delete;
    ZoneWorld& operator=(const ZoneWorld&) = delete;
    bool FindResetZone(int32_t type, float x, float y, ResetZonePlace* out) override
    {
        asked.push_back({float(type), x, y});
        for (const Zone& z : zones)
            if (z.type == type) {
                *out = z.place;
                return true;
            }
        return false;
    }
    bool IsInNoResetArea(const bVector3& point, const bVector3&) override
    {
        areaAsked.push_back(point);
        return noResetArea;
    }
    std::vector<Zone> zones;
    std::vector<bVector3> asked; // type, x, y
    bool noResetArea = false;
    std::vector<bVector3> areaAsked;
};

// The player's input, as a reset releases it.
struct ReleasedInput : IInputPlayer {
    explicit ReleasedInput(UCOM::Object* o) : IInputPlayer(o) {}
    void BlockInput(bool block) override { calls.push_back(block); }
    std::vector<bool> calls;
};

struct DrivingPlayer : UCOM::Object, simtest::QuietPlayer {
    DrivingPlayer() : simtest::QuietPlayer(this) {}
    ISimable* GetSimable() override { return drives; }
    ISimable* drives = nullptr;
};

struct AI : IVehicleAI {
    explicit AI(UCOM::Object* o) : IVehicleAI(o) {}
};

} // namespace

TEST_F(ResetFixture, PlacesAreSavedTwoMetresApartInARingOfFour)
{
    DriveTo(0.0f);
    EXPECT_EQ(r->GetCount(), 1);
    DriveTo(1.9f); // closer than 2 m to the newest
    EXPECT_EQ(r->GetCount(), 1);
    DriveTo(2.0f);
    DriveTo(4.0f);
    DriveTo(6.0f);
    EXPECT_EQ(r->GetCount(), 4);
    EXPECT_EQ(r->GetPoint(0).position.z, 0.0f);
    DriveTo(8.0f); // the fifth overwrites the oldest
    EXPECT_EQ(r->GetCount(), 4);
    EXPECT_EQ(r->GetPoint(0).position.z, 2.0f);
    EXPECT_EQ(r->GetNewest().position.z, 8.0f);
    EXPECT_EQ(r->GetNewest().road, 1);
    // Not with a wheel in the air.
    wheels->onGround = 3;
    DriveTo(20.0f);
    EXPECT_EQ(r->GetNewest().position.z, 8.0f);
}

TEST_F(ResetFixture, AResetUsesTheOldestPlaceAndKeepsOnlyIt)
{
    for (float z : {0.0f, 3.0f, 6.0f})
        DriveTo(z);
    ASSERT_TRUE(r->ResetVehicle(false));
    ASSERT_EQ(vehicle->placed.size(), 1u);
    EXPECT_EQ(vehicle->placed[0].z, 0.0f);
    EXPECT_EQ(r->GetCount(), 1);
    EXPECT_EQ(r->GetNewest().position.z, 0.0f);
    ASSERT_EQ(rb->calls.size(), 1u);
    EXPECT_EQ(rb->calls[0], (std::pair<float, float>{2.0f, 2.0f}));
    // A manual reset while the no-collide window is open is refused.
    EXPECT_FALSE(r->ResetVehicle(true));
    EXPECT_EQ(vehicle->placed.size(), 1u);
    rb->window = false;
    EXPECT_TRUE(r->ResetVehicle(true));
    EXPECT_EQ(rb->calls.back(), (std::pair<float, float>{1.0f, 2.0f}));
    // A failed placement keeps the history.
    vehicle->placeOk = false;
    r->SetResetPoint(bVector3{5, 0, 5}, bVector3{0, 0, 1});
    rb->window = false;
    EXPECT_FALSE(r->ResetVehicle(true));
    EXPECT_EQ(r->GetCount(), 1);
    r->ClearResetPoints();
    EXPECT_FALSE(r->HasResetPoint());
    EXPECT_FALSE(r->ResetVehicle(false));
}

TEST_F(ResetFixture, AStuckLocalCarIsResetAfterFourSeconds)
{
    struct Case {
        int driverClass;
        bool reset;
    };
    for (const Case c : {Case{3, true}, Case{0, true}, Case{6, false}, Case{8, false}}) {
        vehicle->driverClass = c.driverClass;
        vehicle->placed.clear();
        wheels->onGround = 4;
        body->up = bVector3{0, 1, 0};
        r->Reset();
        DriveTo(0.0f);
        ASSERT_EQ(r->GetCount(), 1);
        wheels->onGround = 0;
        body->up = bVector3{0, -1, 0}; // on its roof
        for (int i = 0; i < 230; ++i) // 3.83 s
            DriveTo(10.0f);
        EXPECT_TRUE(vehicle->placed.empty()) << c.driverClass;
        for (int i = 0; i < 20; ++i)
            DriveTo(10.0f);
        EXPECT_EQ(!vehicle->placed.empty(), c.reset) << c.driverClass;
    }
}

TEST_F(ResetFixture, TheHumansCarOffKnownGroundIsResetAtOnce)
{
    vehicle->driverClass = 0;
    DriveTo(0.0f);
    DriveTo(3.0f);
    vehicle->tracker = WWorldPos(); // off the world's known faces: the wheels decide
    wheels->onDefault = 1;          // one wheel on the default surface: still known ground
    DriveTo(6.0f);
    EXPECT_TRUE(vehicle->placed.empty());
    EXPECT_EQ(r->GetCount(), 2); // no place is saved off the known faces
    wheels->onDefault = 2;
    DriveTo(9.0f);
    ASSERT_EQ(vehicle->placed.size(), 1u);
    EXPECT_EQ(vehicle->placed[0].z, 0.0f);
    // A traffic car is not reset for that.
    vehicle->driverClass = 1;
    wheels->onDefault = 0;
    DriveTo(12.0f);
    wheels->onDefault = 4;
    DriveTo(15.0f);
    EXPECT_EQ(vehicle->placed.size(), 1u);
}

TEST_F(ResetFixture, WheelsNamingTheBoundDefaultSurfaceCountAsOffKnownGround)
{
    // With the surface class bound, a chassis names the "null" collection for a wheel on the
    // default surface rather than none; the reset must still see it.
    TestAttributeDatabase db;
    db.AddClass(SurfaceData::kClassKey, {{Attrib::StringToKey("grip"), 0}});
    db.AddCollection(SurfaceData::kClassKey, Attrib::StringToKey("null"));
    ASSERT_TRUE(SurfaceData::Init());
    ASSERT_NE(SurfaceData::Default().GetCollection(), nullptr);
    wheels->defaultSurface = SurfaceData::Default().GetCollection();
    vehicle->driverClass = 0;
    DriveTo(0.0f);
    DriveTo(3.0f);
    vehicle->tracker = WWorldPos();
    wheels->onDefault = 1;
    DriveTo(6.0f);
    EXPECT_TRUE(vehicle->placed.empty());
    wheels->onDefault = 2;
    DriveTo(9.0f);
    EXPECT_EQ(vehicle->placed.size(), 1u);
    SurfaceData::Shutdown();
}

namespace {

bool Near(const bVector3& a, const bVector3& b, float tolerance = 1e-4f)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

::testing::AssertionResult Same(const bVector3& got, const bVector3& want, float tolerance = 1e-4f)
{
    if (Near(got, want, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.x << ", " << got.y << ", " << got.z << ") is not (" << want.x
                                         << ", " << want.y << ", " << want.z << ")";
}

} // namespace

TEST_F(ResetFixture, ACarInAResetZoneIsPutAtTheZonesPlaceFacingItsDirection)
{
    ZoneWorld world;
    // Only a guided zone: the watch asks for type 1 at (z, -x), finds none and saves the place.
    world.zones = {{ResetCar::kZoneGuidedReset, {10, -4, 0, -2}}};
    body->position = bVector3{3, 0, 7};
    r->Update(1.0f / 60.0f);
    ASSERT_EQ(world.asked.size(), 1u);
    EXPECT_TRUE(Same(world.asked[0], bVector3{1, 7, -3}));
    EXPECT_TRUE(vehicle->placed.empty());
    EXPECT_EQ(r->GetCount(), 1);
    // A zone without a direction puts nothing anywhere; the step goes on.
    world.zones = {{ResetCar::kZoneResetToPoint, {10, -4, 0, 0}}};
    DriveTo(10.0f);
    EXPECT_TRUE(vehicle->placed.empty());
    EXPECT_EQ(r->GetCount(), 2);
    // Map (X, Y) = (10, -4) is the world's (4, 0, 10); direction (0, -2) turns into (1, 0, 0).
    world.zones = {{ResetCar::kZoneResetToPoint, {10, -4, 0, -2}}};
    DriveTo(13.0f);
    ASSERT_EQ(vehicle->placed.size(), 1u);
    EXPECT_TRUE(Same(vehicle->placed[0], bVector3{4, 0, 10}));
    EXPECT_TRUE(Same(vehicle->directions[0], bVector3{1, 0, 0}));
    EXPECT_EQ(rb->calls.back(), (std::pair<float, float>{2.0f, 2.0f}));
    EXPECT_EQ(r->GetCount(), 0); // the step ends: no place saved where the zone put the car
    // A failed placement leaves the car and goes on with the step.
    vehicle->placeOk = false;
    DriveTo(16.0f);
    EXPECT_EQ(r->GetCount(), 1);
}

// A car driven into a reset zone whose place has no ground (a section the world has not loaded,
// or beyond its edge): the vehicle's placement would still move it there, stopped, and reset its
// behaviours, its places with them. The reset leaves the car where it was, moving on, with its
// places: the step goes on and saves the place it stands at, and a reset to its places still
// works. Where the ground is there but the placement fails all the same (a wheel over no ground),
// the places stay too. Once the zone's place has ground the car is put there.
TEST_F(ResetFixture, AFailedPlacementLeavesTheCarWhereItWasWithItsPlaces)
{
    ZoneWorld world;
    vehicle->onFail = [this](const bVector3& p) {
        body->position = p;
        reset->Reset();
    };
    DriveTo(0.0f);
    DriveTo(3.0f);
    ASSERT_EQ(r->GetCount(), 2);
    ground.edge = 100.0f;
    vehicle->placeOk = false; // as the vehicle's placement answers where it finds no ground
    // Map (X, Y) = (400, -250) is the world's (250, 0, 400), beyond the ground's edge.
    world.zones = {{ResetCar::kZoneResetToPoint, {400, -250, 0, -1}}};
    for (float z : {6.0f, 7.0f, 9.0f}) {
        DriveTo(z);
        EXPECT_TRUE(Same(body->position, bVector3{0, 0, z}));
    }
    EXPECT_TRUE(vehicle->placed.empty());
    ASSERT_EQ(r->GetCount(), 4);
    EXPECT_TRUE(Same(r->GetPoint(0).position, bVector3{0, 0, 0}));
    EXPECT_TRUE(Same(r->GetNewest().position, bVector3{0, 0, 9}));
    // Ground at the place, a placement that fails all the same: the car stands there now, and the
    // step saves that place beside the others.
    ground.edge = 1e9f;
    DriveTo(12.0f);
    ASSERT_EQ(vehicle->placed.size(), 1u);
    EXPECT_TRUE(Same(vehicle->placed[0], bVector3{250, 0, 400}));
    ASSERT_EQ(r->GetCount(), 4);
    EXPECT_TRUE(Same(r->GetPoint(0).position, bVector3{0, 0, 3}));
    EXPECT_TRUE(Same(r->GetPoint(2).position, bVector3{0, 0, 9}));
    EXPECT_TRUE(Same(r->GetNewest().position, bVector3{250, 0, 400}));
    // Out of the zone a reset to the oldest place still works.
    world.zones.clear();
    vehicle->placeOk = true;
    ASSERT_TRUE(r->ResetVehicle(false));
    EXPECT_TRUE(Same(vehicle->placed.back(), bVector3{0, 0, 3}));
    // In the zone, with ground at its place: put there, with no places kept.
    world.zones = {{ResetCar::kZoneResetToPoint, {400, -250, 0, -1}}};
    DriveTo(15.0f);
    EXPECT_TRUE(Same(vehicle->placed.back(), bVector3{250, 0, 400}));
    EXPECT_EQ(r->GetCount(), 0);
}

TEST_F(ResetFixture, AManualResetTakesTheGuidedZoneFirst)
{
    ZoneWorld world;
    world.zones = {{ResetCar::kZoneGuidedReset, {20, 6, 3, 4}}};
    body->position = bVector3{1, 0, 2};
    // Not manual: no zone is asked, and without saved places nothing happens.
    EXPECT_FALSE(r->ResetVehicle(false));
    EXPECT_TRUE(world.asked.empty());
    // Manual: the zone's place, with no place saved and the no-collide window still open; a zone
    // reset opens the window as an automatic one does.
    rb->window = true;
    EXPECT_TRUE(r->ResetVehicle(true));
    ASSERT_EQ(world.asked.size(), 1u);
    EXPECT_TRUE(Same(world.asked[0], bVector3{2, 2, -1}));
    ASSERT_EQ(vehicle->placed.size(), 1u);
    EXPECT_TRUE(Same(vehicle->placed[0], bVector3{-6, 0, 20}));
    EXPECT_TRUE(Same(vehicle->directions[0], bVector3{-0.8f, 0, 0.6f}));
    EXPECT_EQ(rb->calls.back(), (std::pair<float, float>{2.0f, 2.0f}));
    // Outside every guided zone a manual reset goes back to the saved places.
    world.zones.clear();
    rb->window = false;
    DriveTo(0.0f);
    EXPECT_TRUE(r->ResetVehicle(true));
    ASSERT_EQ(vehicle->placed.size(), 2u);
    EXPECT_TRUE(Same(vehicle->placed[1], bVector3{0, 0, 0}));
    EXPECT_EQ(rb->calls.back(), (std::pair<float, float>{1.0f, 2.0f}));
}

TEST_F(ResetFixture, AResetReleasesTheInputOfTheFirstPlayerWhenThatPlayerDrivesTheCar)
{
    struct OtherCar : UCOM::Object, simtest::RegisteredSimable {
        OtherCar() : simtest::RegisteredSimable(this) {}
    } other;
    ReleasedInput input(table);
    DrivingPlayer driver, first;
    first.drives = &other;
    struct Case {
        const char* name;
        bool listed;
        bool drivesThis;
        bool listedSecond;
        bool withPlace;
        bool released;
    };
    const Case cases[] = {
        {"the player drives this car", true, true, false, true, true},
        {"without a saved place the input is released all the same", true, true, false, false, true},
        {"the player drives another car", true, false, false, true, false},
        {"another player is registered first", true, true, true, true, false},
        {"no player", false, false, false, true, false},
    };
    for (const Case& c : cases) {
        input.calls.clear();
        r->ClearResetPoints();
        rb->window = false;
        if (c.withPlace)
            r->SetResetPoint(bVector3{0, 0, 0}, bVector3{0, 0, 1});
        driver.drives = c.drivesThis ? static_cast<ISimable*>(car) : &other;
        if (c.listedSecond)
            PlayerList::Add(PLAYER_ALL, &first);
        if (c.listed)
            PlayerList::Add(PLAYER_ALL, &driver);
        EXPECT_EQ(r->ResetVehicle(false), c.withPlace) << c.name;
        EXPECT_EQ(input.calls, c.released ? std::vector<bool>{false} : std::vector<bool>{}) << c.name;
        PlayerList::RemoveEverywhere(&driver);
        PlayerList::RemoveEverywhere(&first);
    }
}

namespace {

// A car over flat ground (y = 0 over x 0..200, z 0..180) beside a road along +z at x = 100:
// segment 0 two-way from z = 10 to 110, segment 1 one-way (entered at z = 110) on to z = 210, its
// last 30 m beyond the ground; and a second road, segment 2, two-way along +z at x = 160 from
// z = 10 to 110.
class ResetRoadFixture : public world_test::WorldFixture, protected ResetRig {
protected:
    void SetUp() override
    {
        world_test::WorldFixture::SetUp();
        auto& ground =
            Keep(world_test::CollisionPack(1, {world_test::At(0, 0, 0, 0)},
                                           {{0, world_test::MeshPackfile(world_test::FlatSquare(0, 0, 200, 180, 0))}}));
        ASSERT_TRUE(WCollisionAssets::LoadPack(ground.Chunk()));
        nrtools::RoadPack pack;
        pack.profiles = {roadtest::TwoWayProfile(2)};
        pack.nodes = {{100, 0, 10, 0, {}}, {100, 0, 110, 0, {}}, {100, 0, 210, 0, {}},
                      {160, 0, 10, 0, {}}, {160, 0, 110, 0, {}}};
        pack.roads = {{}, {}};
        roadtest::AddStraightSegment(pack, 0, 1, 0);
        roadtest::AddStraightSegment(pack, 1, 2, 0, kSegOneWay);
        roadtest::AddStraightSegment(pack, 3, 4, 1);
        road.Load(pack);
        Build();
    }
    void TearDown() override
    {
        Destroy();
        road.Reset();
        world_test::WorldFixture::TearDown();
    }
    roadtest::RoadNetworkScope road;
};

} // namespace

TEST_F(ResetRoadFixture, AnAICarsSavedPlaceIsSnappedOntoTheNearestLane)
{
    float ground = -1.0f;
    ASSERT_TRUE(WWorldRay::GroundHeightNear(bVector3{100, 1, 50}, &ground, nullptr));
    ASSERT_NEAR(ground, 0.0f, 1e-4f);
    ZoneWorld world;
    auto ai = std::make_unique<AI>(table);
    const bVector3 ahead{0, 0, 1}, back{0, 0, -1};
    struct Case {
        const char* name;
        bVector3 place;
        bVector3 forward;
        bool snapped;
        bVector3 direction; // when snapped
        bool withAI = true;
        bool noResetArea = false;
        bool setFromOutside = false;
    };
    const Case cases[] = {
        {"two-way road, along it", {110, 0.5f, 50}, ahead, true, ahead},
        {"two-way road, against it", {90, 0.5f, 50}, back, true, back},
        {"on the road already", {103, 0.5f, 50}, ahead, true, ahead},
        {"one-way road, its way", {110, 0.5f, 150}, ahead, true, ahead},
        {"one-way road, against it: turned round", {90, 0.5f, 150}, back, true, ahead},
        {"ground 3.4 m below the place", {110, 3.4f, 50}, ahead, true, ahead},
        {"ground 5 m below the place", {103, 5.0f, 50}, ahead, false, {}},
        {"lane 6.5 m below the place", {103, 6.5f, 50}, ahead, false, {}},
        {"no ground near the lane", {103, 0.5f, 200}, ahead, false, {}},
        {"inside a no-reset area", {103, 0.5f, 50}, ahead, false, {}, true, true},
        {"a car no AI drives", {103, 0.5f, 50}, ahead, false, {}, false},
        {"a place set from outside", {103, 0.5f, 50}, ahead, false, {}, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r->Reset();
        rb->calls.clear();
        vehicle->placed.clear();
        vehicle->directions.clear();
        world.noResetArea = c.noResetArea;
        world.areaAsked.clear();
        if (c.withAI && ai == nullptr)
            ai = std::make_unique<AI>(table);
        if (!c.withAI)
            ai.reset();
        body->forward = c.forward;
        if (c.setFromOutside) {
            r->SetResetPoint(c.place, c.forward);
        } else {
            body->position = c.place;
            r->Update(1.0f / 60.0f);
        }
        ASSERT_EQ(r->GetCount(), 1);
        ASSERT_TRUE(r->ResetVehicle(false));
        ASSERT_EQ(vehicle->placed.size(), 1u);
        const bVector3 at = vehicle->placed[0];
        if (!c.snapped) {
            EXPECT_TRUE(Same(at, c.place));
            EXPECT_TRUE(Same(vehicle->directions[0], c.forward));
            if (c.noResetArea) {
                EXPECT_EQ(world.areaAsked.size(), 1u);
            }
            continue;
        }
        // Onto the road's lanes (7 m each side of its middle), no farther out than it was, at the
        // road's height.
        const float lateral = std::fabs(at.x - 100.0f);
        EXPECT_LT(lateral, 7.0f) << at.x;
        EXPECT_LE(lateral, std::fabs(c.place.x - 100.0f) + 1e-4f) << at.x;
        EXPECT_NEAR(at.y, 0.0f, 1e-3f);
        EXPECT_NEAR(at.z, c.place.z, 0.5f);
        EXPECT_TRUE(Same(vehicle->directions[0], c.direction, 1e-3f));
        // The history keeps the place as used.
        EXPECT_TRUE(Same(r->GetNewest().position, at));
    }
}

// A reset during a race puts the car back on the street it was on, not on the race's route: with
// the race route marked along the second road (x = 160), a racer's saved place beside the first
// road (x = 100), off the route, is snapped onto the first road's lanes, 50 m from the route.
TEST_F(ResetRoadFixture, DuringARaceAPlaceBesideAStreetOffTheRouteIsSnappedOntoThatStreet)
{
    const int route[] = {2};
    WRoadNetwork::ResetRaceRoute();
    WRoadNetwork::MarkRouteFromPath(route);
    WRoadNetwork::SetRaceRouteFlag(true);
    ASSERT_TRUE(WRoadNetwork::IsRaceRouteSet());
    ZoneWorld world;
    auto ai = std::make_unique<AI>(table);
    body->forward = bVector3{0, 0, 1};
    body->position = bVector3{110, 0.5f, 50};
    r->Update(1.0f / 60.0f);
    ASSERT_EQ(r->GetCount(), 1);
    ASSERT_TRUE(r->ResetVehicle(false));
    WRoadNetwork::ResetRaceRoute();
    ASSERT_EQ(vehicle->placed.size(), 1u);
    const bVector3 at = vehicle->placed[0];
    EXPECT_LT(std::fabs(at.x - 100.0f), 7.0f) << "put back at " << at.x << ", " << at.z;
    EXPECT_LT(at.x, 110.0f) << "moved away from its street";
    EXPECT_NEAR(at.z, 50.0f, 0.5f);
    EXPECT_TRUE(Same(vehicle->directions[0], bVector3{0, 0, 1}, 1e-3f));
}
