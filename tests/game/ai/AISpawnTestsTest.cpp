// The spawn placement tests: the camera band, the no-spawn zones, the per-vehicle distance rules
// (lane, radius, default), which vehicles count, and the ground-plane box tests.
#include "game/ai/AISpawnTests.h"

#include "game/ai/public/IVehicleAI.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/world/WRoadNav.h"
#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AINeighbourStandIns.h"
#include "tests/game/ai/AITestParts.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

namespace {

struct SpawnTestBody : aitest::Body {
    explicit SpawnTestBody(UCOM::Object* owner) : aitest::Body(owner) {}
    float GetRadius() const override { return radius; }
    float radius = 2.5f;
};

struct SpawnTestSimable : simtest::QuietSimable {
    SpawnTestSimable(UCOM::Object* owner, IRigidBody* body) : simtest::QuietSimable(owner), body(body) {}
    HSIMABLE GetHandle() const override { return 0; }
    IRigidBody* GetRigidBody() override { return body; }
    IRigidBody* body;
};

struct SpawnTestVehicle : aitest::Vehicle {
    using aitest::Vehicle::Vehicle;
    bool IsWrecked() const override { return destroyed; }
    bool destroyed = false;
};

struct SpawnTestAI : IVehicleAI {
    explicit SpawnTestAI(UCOM::Object* owner) : IVehicleAI(owner) {}
    WRoadNav* GetDriveToNav() override { return nav; }
    WRoadNav* nav = nullptr;
};

// A vehicle in the global list: active, in simulation mode 1, with a body of radius 2.5 at
// `position`, a vehicle AI and a drive-to navigator following traffic lanes.
struct SpawnTestCar {
    explicit SpawnTestCar(const bVector3& position)
    {
        body.position = position;
        vehicle.ai = &ai;
        vehicle.active = true;
        vehicle.state = 1;
        ai.nav = &nav;
        nav.SetNavMode(kNavTraffic);
        VehicleList::Add(VEHICLE_LIST_ALL, &vehicle);
    }
    ~SpawnTestCar() { VehicleList::RemoveEverywhere(&vehicle); }
    SpawnTestCar(const SpawnTestCar&) = delete;
    SpawnTestCar& operator=(const SpawnTestCar&) = delete;

    UCOM::Object table{4};
    SpawnTestBody body{&table};
    SpawnTestSimable simable{&table, &body};
    SpawnTestAI ai{&table};
    SpawnTestVehicle vehicle{&table, &simable};
    WRoadNav nav;
};

// The global vehicle list starts and ends empty; the small city gives the navigators real lanes
// (its highway has three lanes each way: 0-2 run towards node 0, 3-5 towards node 1).
class SpawnTests : public ::testing::Test {
protected:
    void SetUp() override { VehicleList::Clear(); }
    void TearDown() override { VehicleList::Clear(); }

    // Places the car's navigator in a highway lane (its direction follows the lane's side).
    void PlaceInLane(SpawnTestCar& car, int lane)
    {
        car.nav.PlaceOnLane(city.ids.highway[0], lane, 0.5f);
        car.nav.SetNavMode(kNavTraffic);
    }

    aitest::SmallCityScope city;
};

// ---- the camera ----

TEST_F(SpawnTests, CameraPositionIsTheActiveCameraInTheSimulationFrameOrTheOrigin)
{
    EXPECT_EQ((bVector3{0, 0, 0}), GetCameraPosition()) << "no camera subsystem";
    ai_standins::RecordingCameras cameras;
    ScopedSeam<ICameras> seam(&cameras);
    cameras.cameraPosition = bVector3{10, -20, 5};
    EXPECT_EQ((bVector3{0, 0, 0}), GetCameraPosition()) << "no active camera";
    cameras.active = true;
    EXPECT_EQ((bVector3{20, 5, 10}), GetCameraPosition()) << "render (x, y, z) is simulation (-y, z, x)";
}

// The band is 150 to 400 m from the camera on the ground plane, both ends included; height is not
// counted. The camera sits at the simulation point (20, 5, 10).
TEST_F(SpawnTests, CameraBandKeepsPointsBetween150And400MetresHorizontally)
{
    ai_standins::RecordingCameras cameras;
    cameras.active = true;
    cameras.cameraPosition = bVector3{10, -20, 5};
    ScopedSeam<ICameras> seam(&cameras);
    struct SpawnBandCase {
        float dx, dy, dz;
        bool clear;
    };
    const SpawnBandCase cases[] = {
        {149, 0, 0, false},   {150, 0, 0, true},       {400, 0, 0, true},      {401, 0, 0, false},
        {0, 0, -149, false},  {0, 0, -150, true},      {0, 0, 400, true},      {0, 0, 401, false},
        {90, 0, 120, true},   {-240, 0, 320, true},    {-240.6f, 0, 320.8f, false},
        {89.4f, 0, 119.2f, false}, {100, 300, 0, false}, {200, -300, 0, true},
    };
    for (const SpawnBandCase& c : cases) {
        const bVector3 p{20 + c.dx, 5 + c.dy, 10 + c.dz};
        EXPECT_EQ(c.clear, IsSpawnPointClear(p, 0, 0, 0.0f, SPAWN_TEST_CAMERA_BAND))
            << c.dx << " " << c.dy << " " << c.dz;
        EXPECT_TRUE(IsSpawnPointClear(p, 0, 0, 0.0f, SPAWN_TEST_ZONES)) << "without bit 16 the band is not asked";
    }
    // Without an active camera the band is measured from the origin.
    cameras.active = false;
    EXPECT_TRUE(IsSpawnPointClear(bVector3{0, 0, 200}, 0, 0, 0.0f, SPAWN_TEST_CAMERA_BAND));
    EXPECT_FALSE(IsSpawnPointClear(bVector3{0, 0, 100}, 0, 0, 0.0f, SPAWN_TEST_CAMERA_BAND));
}

// ---- the zones ----

TEST_F(SpawnTests, NoSpawnZonesRefuseThePointAtItsMapPosition)
{
    ai_standins::RecordingRenderWorld render;
    // Map x 0..10, y -20..-10: world z 0..10, x 10..20. A highway zone covers the same ground.
    render.zones.push_back({{15, 0, 0.0f}, 0.0f, -20.0f, 10.0f, -10.0f});
    render.zones.push_back({{13, 0, 0.0f}, 0.0f, -20.0f, 10.0f, -10.0f});
    ScopedSeam<IRenderWorld> seam(&render);
    EXPECT_FALSE(IsSpawnPointClear(bVector3{15, 0, 5}, 0, 0, 0.0f, SPAWN_TEST_ZONES));
    EXPECT_EQ(1u, render.calls.Count("FindZone 5 -15 13"));
    EXPECT_TRUE(IsSpawnPointClear(bVector3{5, 0, 15}, 0, 0, 0.0f, SPAWN_TEST_ZONES)) << "map point (15, -5)";
    EXPECT_TRUE(IsSpawnPointClear(bVector3{15, 0, 5}, 0, 0, 0.0f, 0)) << "without bit 1 zones are not asked";
    {
        // A camera 200 m away: the band passes, the zone still refuses (flags 17).
        ai_standins::RecordingCameras cameras;
        cameras.active = true;
        cameras.cameraPosition = bVector3{205, -15, 0};
        ScopedSeam<ICameras> cameraSeam(&cameras);
        EXPECT_TRUE(IsSpawnPointClear(bVector3{15, 0, 5}, 0, 0, 0.0f, SPAWN_TEST_CAMERA_BAND));
        EXPECT_FALSE(IsSpawnPointClear(bVector3{15, 0, 5}, 0, 0, 0.0f, SPAWN_TEST_CAMERA_BAND | SPAWN_TEST_ZONES));
    }
    render.zones.erase(render.zones.begin() + 1);
    EXPECT_TRUE(IsSpawnPointClear(bVector3{15, 0, 5}, 0, 0, 0.0f, SPAWN_TEST_ZONES)) << "only type 13 refuses";
}

// ---- the distance rules against one vehicle ----

// The caller stands at the origin with lane and direction of its navigator; one car stands on the
// x axis at `distance` with its navigator in `carLane` of the highway.
TEST_F(SpawnTests, EachFlagChoosesItsDistanceRule)
{
    struct SpawnRuleCase {
        const char* what;
        uint32_t flags;
        int carLane;      // highway lane of the car's navigator (0-2 direction 0, 3-5 direction 1)
        int navMode;
        bool destroyed;
        int8_t lane, direction;
        float clearance;
        float distance;
        bool clear;
    };
    const SpawnRuleCase cases[] = {
        {"another lane needs 5 m", 2, 4, kNavTraffic, false, 3, 1, 0, 10, true},
        {"another lane at 4.9 m", 2, 4, kNavTraffic, false, 3, 1, 0, 4.9f, false},
        {"another lane at 5 m", 2, 4, kNavTraffic, false, 3, 1, 0, 5, true},
        {"same lane and direction need 15 m", 2, 4, kNavTraffic, false, 4, 1, 0, 10, false},
        {"same lane and direction at 15 m", 2, 4, kNavTraffic, false, 4, 1, 0, 15, true},
        {"same lane index, other direction", 2, 1, kNavTraffic, false, 1, 1, 0, 10, true},
        {"destroyed, whatever its lane", 2, 4, kNavTraffic, true, 0, 0, 0, 10, false},
        {"destroyed at 15 m", 2, 4, kNavTraffic, true, 0, 0, 0, 15, true},
        {"not following lanes: 40 m", 2, 4, kNavPath, false, 3, 1, 0, 10, false},
        {"not following lanes at 40 m", 2, 4, kNavPath, false, 3, 1, 0, 40, true},
        {"radius 2.5 + clearance 3 at 5 m", 12, 4, kNavTraffic, false, 0, 0, 3, 5, false},
        {"radius 2.5 + clearance 3 at 6 m", 12, 4, kNavTraffic, false, 0, 0, 3, 6, true},
        {"radius 2.5 + clearance 3 at 5.5 m", 4, 4, kNavTraffic, false, 0, 0, 3, 5.5f, true},
        {"the radius rule comes before the lane rule", 6, 4, kNavTraffic, false, 4, 1, 3, 10, true},
        {"the radius rule ignores destruction", 4, 4, kNavTraffic, true, 0, 0, 0, 3, true},
        {"zones alone: 40 m", 1, 4, kNavTraffic, false, 3, 1, 0, 39, false},
        {"zones alone at 40 m", 1, 4, kNavTraffic, false, 3, 1, 0, 40, true},
        {"no flags: 40 m", 0, 4, kNavTraffic, false, 3, 1, 0, 20, false},
    };
    for (const SpawnRuleCase& c : cases) {
        SpawnTestCar car(bVector3{c.distance, 0, 0});
        PlaceInLane(car, c.carLane);
        ASSERT_EQ(c.carLane, car.nav.GetLaneIndex());
        ASSERT_EQ(c.carLane >= 3 ? 1 : 0, car.nav.GetDirection());
        car.nav.SetNavMode(c.navMode);
        car.vehicle.destroyed = c.destroyed;
        EXPECT_EQ(c.clear, IsClearOfVehicle(bVector3{0, 0, 0}, &car.vehicle, c.lane, c.direction, c.clearance, c.flags))
            << c.what;
        EXPECT_EQ(c.clear, IsSpawnPointClear(bVector3{0, 0, 0}, c.lane, c.direction, c.clearance, c.flags)) << c.what;
    }
}

// The distance is measured in three dimensions from the car's body.
TEST_F(SpawnTests, DistancesCountHeight)
{
    SpawnTestCar car(bVector3{30, 30, 0});
    car.body.radius = 40.0f;
    EXPECT_TRUE(IsSpawnPointClear(bVector3{0, 0, 0}, 0, 0, 0.0f, 0)) << "42.4 m away";
    EXPECT_FALSE(IsSpawnPointClear(bVector3{0, 0, 0}, 0, 0, 3.0f, SPAWN_TEST_RADIUS)) << "43 > 42.4";
    EXPECT_FALSE(IsSpawnPointClear(bVector3{0, 25, 0}, 0, 0, 0.0f, 0)) << "30.4 m away";
}

// Inactive cars, cars out of simulation mode 1 (when bit 8 asks) and cars without a simable, a
// vehicle AI or a drive-to navigator never block a spawn point or a box; the others do, wherever
// they stand in the list.
TEST_F(SpawnTests, OnlyActiveCarsWithAnAIAndANavigatorCount)
{
    struct SpawnCountCase {
        const char* what;
        void (*spoil)(SpawnTestCar&);
        bool countsForPoint;  // flags 12
        bool countsForPoint4; // flag 4 alone
        bool countsForBox;
    };
    const SpawnCountCase cases[] = {
        {"a complete car", [](SpawnTestCar&) {}, true, true, true},
        {"inactive", [](SpawnTestCar& c) { c.vehicle.active = false; }, false, false, false},
        {"simulation mode 0", [](SpawnTestCar& c) { c.vehicle.state = 0; }, false, true, false},
        {"simulation mode 3", [](SpawnTestCar& c) { c.vehicle.state = 3; }, false, true, false},
        {"no vehicle AI", [](SpawnTestCar& c) { c.vehicle.ai = nullptr; }, false, false, false},
        {"no drive-to navigator", [](SpawnTestCar& c) { c.ai.nav = nullptr; }, false, false, false},
        {"no simable", [](SpawnTestCar& c) { c.vehicle.simable = nullptr; }, false, false, false},
        {"no rigid body", [](SpawnTestCar& c) { c.simable.body = nullptr; }, false, false, false},
    };
    for (const SpawnCountCase& c : cases) {
        SpawnTestCar far(bVector3{500, 0, 0});
        SpawnTestCar car(bVector3{1, 0, 0});
        c.spoil(car);
        EXPECT_EQ(!c.countsForPoint, IsSpawnPointClear(bVector3{0, 0, 0}, 0, 0, 3.0f, 12)) << c.what;
        EXPECT_EQ(!c.countsForPoint4, IsSpawnPointClear(bVector3{0, 0, 0}, 0, 0, 3.0f, SPAWN_TEST_RADIUS)) << c.what;
        EXPECT_EQ(!c.countsForBox, IsBoxClearOfVehicles(bVector2{0, 0}, bVector2{0, 1}, 2.0f, 4.0f)) << c.what;
        EXPECT_EQ(!c.countsForBox, IsBoxClearOfVehicle(bVector2{0, 0}, bVector2{0, 1}, 2.0f, 4.0f, &car.vehicle))
            << c.what;
    }
    EXPECT_TRUE(IsClearOfVehicle(bVector3{0, 0, 0}, nullptr, 0, 0, 0.0f, 0));
    EXPECT_TRUE(IsBoxClearOfVehicle(bVector2{0, 0}, bVector2{0, 1}, 2.0f, 4.0f, nullptr));
    EXPECT_TRUE(IsSpawnPointClear(bVector3{0, 0, 0}, 0, 0, 0.0f, 0)) << "no vehicles";
    EXPECT_TRUE(IsBoxClearOfVehicles(bVector2{0, 0}, bVector2{0, 1}, 2.0f, 4.0f)) << "no vehicles";
}

// ---- boxes ----

TEST_F(SpawnTests, BoxesOverlapAfterGrowingByATenthOnEverySide)
{
    // Width 1.8 grows to 2.0, length 3.8 to 4.0, so side by side the boxes touch 2.0 apart and
    // end to end 4.0 apart. The growth is computed as the test does to keep the touching exact.
    const float w = 1.8f, l = 3.8f;
    const float touchSide = 0.5f * (w + 0.2f) * 2.0f;
    const float touchEnd = 0.5f * (l + 0.2f) * 2.0f;
    const float s = 0.70710678f;
    struct SpawnBoxCase {
        const char* what;
        bVector2 cB, dB;
        bVector2 dA;
        bool overlap;
    };
    const SpawnBoxCase cases[] = {
        {"the same box", {0, 0}, {0, 1}, {0, 1}, true},
        {"side by side, touching", {touchSide, 0}, {0, 1}, {0, 1}, true},
        {"side by side, touching on the left", {-touchSide, 0}, {0, -1}, {0, 1}, true},
        {"side by side, 1 cm apart", {touchSide + 0.01f, 0}, {0, 1}, {0, 1}, false},
        {"end to end, touching", {0, touchEnd}, {0, 1}, {0, 1}, true},
        {"end to end, 1 cm apart", {0, -(touchEnd + 0.01f)}, {0, 1}, {0, 1}, false},
        {"the length runs along the direction", {0, 3.0f}, {1, 0}, {1, 0}, false},
        {"crossed: B along x reaches 2 m to the side", {2.5f, 0}, {1, 0}, {0, 1}, true},
        {"crossed, 1 cm apart", {3.01f, 0}, {1, 0}, {0, 1}, false},
        {"B at 45 degrees, its corner inside", {2.3f, 0}, {s, s}, {0, 1}, true},
        {"B at 45 degrees, its corner short", {3.4f, 0}, {s, s}, {0, 1}, false},
        // Off A's corner only B's side separates them: every corner of A lies outside that edge,
        // while no edge of A has all of B's corners beyond it.
        {"B at 45 degrees off A's corner", {2.5f, 3.7f}, {s, s}, {0, 1}, false},
        {"B at 45 degrees over A's corner", {2.0f, 3.1f}, {s, s}, {0, 1}, true},
    };
    for (const SpawnBoxCase& c : cases) {
        EXPECT_EQ(c.overlap, DoBoxesOverlap(bVector2{0, 0}, c.dA, w, l, c.cB, c.dB, w, l)) << c.what;
        EXPECT_EQ(c.overlap, DoBoxesOverlap(c.cB, c.dB, w, l, bVector2{0, 0}, c.dA, w, l)) << c.what << " (swapped)";
    }
}

// A car's box is centred on its body and faces its forward vector, with the half extents as width
// and length: the default body (half extents 1 x 2.2) gives a 1.2 x 2.4 box once grown.
TEST_F(SpawnTests, ACarsBoxIsItsBodysMiddleHalfAlongItsForwardVector)
{
    SpawnTestCar car(bVector3{10, 5, 10});
    SpawnTestCar other(bVector3{-100, 0, -100});
    // The asked box: 1.8 x 1.8, grown 2.0 x 2.0.
    struct SpawnCarBoxCase {
        const char* what;
        bool turned;
        float dx, dz;
        bool clear;
    };
    const SpawnCarBoxCase cases[] = {
        {"beside, within the half width", false, 1.55f, 0, false},
        {"beside, past the half width", false, 1.65f, 0, true},
        {"ahead, within the half length", false, 0, 2.15f, false},
        {"behind, past the half length", false, 0, -2.25f, true},
        {"turned: beside is along its length", true, 1.65f, 0, false},
        {"turned: ahead is beside it", true, 0, 1.65f, true},
    };
    for (const SpawnCarBoxCase& c : cases) {
        car.body.turned = c.turned;
        const bVector2 centre{10 + c.dx, 10 + c.dz};
        EXPECT_EQ(c.clear, IsBoxClearOfVehicle(centre, bVector2{0, 1}, 1.8f, 1.8f, &car.vehicle)) << c.what;
        EXPECT_EQ(c.clear, IsBoxClearOfVehicles(centre, bVector2{0, 1}, 1.8f, 1.8f)) << c.what;
    }
}

} // namespace
