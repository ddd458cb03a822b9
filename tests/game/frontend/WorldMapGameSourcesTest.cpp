// The world map's game sources: the player's pursuit and its police cars, the hiding-spot and
// pursuit-breaker markers, the navigation route over the road network, and the mouse.
#include "formats/RoadPackWriter.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/AIRoadBlock.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/UCrc32.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/PropInterfaces.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/frontend/worldmap/WorldMapGameServices.h"
#include "game/frontend/worldmap/WorldMapGameSources.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/map/IconMarker.h"
#include "game/render/device/sprites/FatLineMesh.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "WorldMapTestSupport.h"
#include "game/frontend/worldmap/FEWMScreen.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "tests/game/world/RoadFixtures.h"

#include <gtest/gtest.h>

#include <list>
#include <vector>

namespace {

using FE::WMSources::MapObject;
using FE::WMSources::RouteCurve;
using Kind = FE::IWorldMapServices::MapObjectKind;

// Runs the world map's game services and the source functions behind them against hand-made
// pursuits, cars, a player, icon markers, road blocks and a GPS, and checks which map objects,
// route curves and pursuit answers come back. The pursuit tests build a WMSrcWorld, which enters
// its player and police cars in the game's global lists and takes them out on destruction, then
// change plain fields between queries. The route tests load a small road network, and the last
// test sends the same sources through a real district view screen. Managers, blocks and instances
// installed globally are removed again at the end of the test that made them.
class WMSrcPursuit : public IPursuit {
public:
    bool IsActive() const override { return true; }
    void EndPursuit() override {}
    float GetMeterValue() const override { return meter; }
    // Starts at 0, which is above the cool-down limit, so a fresh pursuit counts as a running
    // chase until a test lowers it.
    float meter = 0.0f;
};

// A body that stores what it is given and ignores impulses and forces. The map objects take their
// place from `position` and their heading from `forward`, which starts along x.
class WMSrcBody final : public UCOM::Object, public IRigidBody {
public:
    WMSrcBody() : IRigidBody(this) {}
    float GetMass() const override { return 1500.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = {2.0f, 1.4f, 4.5f}; }
    void SetLinearVelocity(const bVector3& v) override { velocity = v; }
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    void GetForwardVector(bVector3* out) const override { *out = forward; }
    bVector3 position{0, 0, 0};
    bVector3 velocity{0, 0, 0};
    bVector3 forward{1, 0, 0};
};

// A car with a body (unless `hasBody` is false), a class, an active flag and a vehicle AI
// reporting a pursuit.
class WMSrcCar final : public UCOM::Object, public simtest::QuietSimable, public IVehicle, public IVehicleAI {
public:
    // UCOM::Object is the first base, so it is already constructed when the three interfaces are
    // handed `this`.
    WMSrcCar() : simtest::QuietSimable(this), IVehicle(this), IVehicleAI(this) {}
    HSIMABLE GetHandle() const override { return 0; }
    // Null when `hasBody` is false, although `body` still exists and still has a position. That
    // lets a test list a car that has a place but no body to read it from.
    IRigidBody* GetRigidBody() override { return hasBody ? &body : nullptr; }
    ISimable* GetSimable() override { return this; }
    uint32_t GetVehicleClass() const override { return vehicleClass; }
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return 0.0f; }
    void SetSpeed(float) override {}
    bool IsActive() const override { return active; }
    // The car is its own vehicle AI, so asking the car for its AI and the AI for its pursuit ends
    // at the `pursuit` field below.
    IVehicleAI* GetVehicleAI() override { return this; }
    IPursuit* GetPursuit() override { return pursuit; }

    WMSrcBody body;
    bool hasBody = true;
    bool active = true;
    // The class is compared as a name hash. A test turns the car into a helicopter by storing the
    // hash of "CHOPPER" here.
    uint32_t vehicleClass = UCrc32::HashString("CAR");
    // Not owned. Null means that the car is in no pursuit.
    IPursuit* pursuit = nullptr;
};

// Unlike the car, the player is not a UCOM::Object itself, so it needs an owner object that is
// constructed before it and outlives it.
struct WMSrcPlayer : simtest::QuietPlayer {
    explicit WMSrcPlayer(UCOM::Object* owner) : simtest::QuietPlayer(owner) {}
    ISimable* GetSimable() override { return car; }
    ISimable* car = nullptr;
};

// The player's car and the police list, taken out of the lists again at the end.
class WMSrcWorld {
public:
    // `playerObject` is declared before `player`, so the owner exists when its address is passed
    // on and is destroyed after the player. Reordering these members would break that.
    WMSrcWorld() : player(&playerObject)
    {
        player.car = &playerCar;
        // Entered in both lists, the player is found whether a lookup walks all players or the
        // local ones. The player's car goes into no vehicle list and is reached through the
        // player.
        PlayerList::Add(PLAYER_ALL, &player);
        PlayerList::Add(PLAYER_LOCAL, &player);
    }
    // The global lists hold the addresses of members of this object. The destructor body runs
    // before the members are destroyed, so the entries are gone before their objects are;
    // otherwise the next test would walk dead players and cars.
    ~WMSrcWorld()
    {
        PlayerList::RemoveEverywhere(&player);
        for (WMSrcCar& cop : cops)
            VehicleList::RemoveEverywhere(&cop);
    }
    // A copy would not be in the global lists, and its player would still point at the original's
    // car.
    WMSrcWorld(const WMSrcWorld&) = delete;
    WMSrcWorld& operator=(const WMSrcWorld&) = delete;

    // Adds a listed police car at (x, 0, z) and returns it, so that the caller can go on to change
    // its class, flags or heading. Those changes count even after the car is listed, because the
    // services read the fields at each query.
    WMSrcCar& Cop(float x, float z, IPursuit* pursuit)
    {
        WMSrcCar& cop = cops.emplace_back();
        cop.body.position = {x, 0.0f, z};
        cop.pursuit = pursuit;
        VehicleList::Add(VEHICLE_LIST_COPS, &cop);
        return cop;
    }

    UCOM::Object playerObject;
    WMSrcPlayer player;
    WMSrcCar playerCar;
    std::list<WMSrcCar> cops; // stable addresses
};

} // namespace

TEST(WorldMapGameSourcesTest, ThePursuitIsThePlayersVehicleAIsAndItsMeterTellsTheCoolDown)
{
    // One services object is kept for the whole test while the player, the pursuit and the meter
    // change around it. Its answers must therefore be looked up at each call and not remembered.
    FE::GameWorldMapServices services;
    EXPECT_FALSE(services.PlayerInPursuit()); // no player at all
    WMSrcWorld world;
    // A player whose car has an AI but no pursuit gives null as well, just as having no player
    // does.
    EXPECT_EQ(FE::WMSources::PlayerPursuit(), nullptr);
    EXPECT_FALSE(services.PlayerInPursuit());
    EXPECT_FALSE(services.PursuitCoolingDown());
    WMSrcPursuit pursuit;
    world.playerCar.pursuit = &pursuit;
    EXPECT_EQ(FE::WMSources::PlayerPursuit(), &pursuit);
    EXPECT_TRUE(services.PlayerInPursuit());
    // Cooling down means the meter at -1 or below.
    const struct {
        float meter;
        bool coolingDown;
    } cases[] = {{0.5f, false}, {-0.99f, false}, {-1.0f, true}, {-1.5f, true}};
    // -0.99 and -1.0 sit on either side of the limit, so the loop fails if the comparison is made
    // strict or the meter is rounded first.
    for (const auto& c : cases) {
        pursuit.meter = c.meter;
        EXPECT_EQ(services.PursuitCoolingDown(), c.coolingDown) << c.meter;
    }
}

// Six cars are listed and two may come back. Each of the other four misses a single condition: the
// right pursuit, the active flag, a body, or having a pursuit at all.
TEST(WorldMapGameSourcesTest, OnlyActivePoliceCarsOfThePlayersPursuitWithABodyAreShownHelicoptersApart)
{
    WMSrcWorld world;
    WMSrcPursuit mine, other;
    world.playerCar.pursuit = &mine;
    // The heading is turned to z because a body starts along x. The expected direction (0, 1) can
    // then come only from the vector set here.
    world.Cop(10.0f, 20.0f, &mine).body.forward = {0.0f, 0.0f, 1.0f};
    world.Cop(30.0f, 40.0f, &mine).vehicleClass = UCrc32::HashString("CHOPPER");
    world.Cop(50.0f, 60.0f, &other);             // another pursuit's
    world.Cop(70.0f, 80.0f, &mine).active = false; // parked
    world.Cop(90.0f, 99.0f, &mine).hasBody = false;
    world.Cop(5.0f, 6.0f, nullptr);             // on patrol

    FE::GameWorldMapServices services;
    std::vector<MapObject> cops;
    services.MapObjects(Kind::kPursuitCop, cops);
    // An assertion and not an expectation, since the lines below index both entries. They come
    // back in the order in which the cars were listed.
    ASSERT_EQ(cops.size(), 2u);
    EXPECT_FLOAT_EQ(cops[0].position[0], 10.0f);
    EXPECT_FLOAT_EQ(cops[0].position[2], 20.0f);
    EXPECT_FLOAT_EQ(cops[0].direction[0], 0.0f); // the forward vector's (x, z)
    EXPECT_FLOAT_EQ(cops[0].direction[1], 1.0f);
    EXPECT_EQ(cops[0].role, 0);
    EXPECT_FLOAT_EQ(cops[1].position[0], 30.0f);
    EXPECT_EQ(cops[1].role, 1); // the helicopter

    // Without a pursuit of the player there is no police to show.
    world.playerCar.pursuit = nullptr;
    // The vector still holds the two cars of the first query, so the check also shows that a query
    // replaces old contents.
    services.MapObjects(Kind::kPursuitCop, cops);
    EXPECT_TRUE(cops.empty());
}

// On the way back, x is minus the marker's y, y is the marker's z and z is the marker's x. The
// breaker at (10, 20, 0) therefore returns with x = -20 and z = 10.
TEST(WorldMapGameSourcesTest, HidingSpotsAndBreakersComeBackFromTheMarkersAxesToTheirGroundPoint)
{
    GIconMarkers markers;
    // The markers keep (z, -x, y): a world point (x, y, z) = (-200, 5, 300).
    ASSERT_NE(markers.Add(IconMarker::kHidingSpot, bVector3{300.0f, 200.0f, 5.0f}, 0.0f, true), nullptr);
    ASSERT_NE(markers.Add(IconMarker::kPursuitBreaker, bVector3{10.0f, 20.0f, 0.0f}, 90.0f, true), nullptr);
    ASSERT_NE(markers.Add(IconMarker::kHidingSpot, bVector3{-1.0f, -2.0f, 0.0f}, 0.0f, true), nullptr);
    // A kind that neither query asks for. It must appear in neither result, which shows that the
    // kinds are filtered exactly.
    ASSERT_NE(markers.Add(IconMarker::kSafeHouse, bVector3{7.0f, 8.0f, 0.0f}, 0.0f, true), nullptr);
    std::vector<MapObject> spots;
    FE::WMSources::Markers(markers, IconMarker::kHidingSpot, spots);
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_FLOAT_EQ(spots[0].position[0], -200.0f);
    EXPECT_FLOAT_EQ(spots[0].position[1], 5.0f);
    EXPECT_FLOAT_EQ(spots[0].position[2], 300.0f);
    // The map's ground point (z, -x) is the marker's own plane point.
    EXPECT_FLOAT_EQ(spots[1].position[2], -1.0f);
    // The marker's y of -2 became x = 2, and negating it for the ground point gives -2 again.
    EXPECT_FLOAT_EQ(-spots[1].position[0], -2.0f);
    std::vector<MapObject> breakers;
    FE::WMSources::Markers(markers, IconMarker::kPursuitBreaker, breakers);
    ASSERT_EQ(breakers.size(), 1u);
    EXPECT_FLOAT_EQ(breakers[0].position[2], 10.0f);
    EXPECT_FLOAT_EQ(breakers[0].position[0], -20.0f);
}

TEST(WorldMapGameSourcesTest, TheServicesReadTheGameplayManagersMarkers)
{
    FE::GameWorldMapServices services;
    std::vector<MapObject> out;
    services.MapObjects(Kind::kHidingSpot, out); // no manager
    EXPECT_TRUE(out.empty());
    GManager* made = GManager::Create("GLOBAL\\NONE.BIN");
    ASSERT_NE(made, nullptr);
    GManager& manager = *made;
    // Only a breaker is added, so the hiding-spot query below must stay empty even though a
    // manager with markers now exists.
    ASSERT_NE(manager.GetIcons().Add(IconMarker::kPursuitBreaker, bVector3{1.0f, 2.0f, 0.0f}, 0.0f, true), nullptr);
    services.MapObjects(Kind::kHidingSpot, out);
    EXPECT_TRUE(out.empty());
    services.MapObjects(Kind::kPursuitBreaker, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FLOAT_EQ(out[0].position[2], 1.0f);
    EXPECT_FLOAT_EQ(out[0].position[0], -2.0f);
    // Nothing of the game lists road blocks or switched-on tollbooths here.
    services.MapObjects(Kind::kRoadBlock, out);
    EXPECT_TRUE(out.empty());
    services.MapObjects(Kind::kTollbooth, out);
    EXPECT_TRUE(out.empty());
    // The manager is global. The first query of this test relies on there being none, and any
    // other test that expects none needs it gone as well.
    GManager::Destroy();
}

namespace {

// Three nodes: (0, 0, 0), (100, 0, 50), (100, 0, 150); segment 0 joins nodes 0 and 1 with handles
// along x, segment 1 nodes 1 and 2 straight.
nrtools::RoadPack WMSrcRoads()
{
    nrtools::RoadPack pack;
    nrtools::RoadPackProfile profile;
    profile.lanes = {{1, 3.5f, 1.75f}, {1, 3.5f, 1.75f}};
    profile.split = 1;
    pack.profiles = {profile};
    // The last braces of each node list the segments that meet there, and they must agree with the
    // node0 and node1 of the segments below. Node 1 joins both segments, so it lists 0 and 1.
    pack.nodes = {{0.0f, 0.0f, 0.0f, 0, {0}}, {100.0f, 0.0f, 50.0f, 0, {0, 1}}, {100.0f, 0.0f, 150.0f, 0, {1}}};
    nrtools::RoadPackSegment curved;
    curved.node0 = 0;
    curved.node1 = 1;
    curved.flags = 0x0100;
    // Handles are offsets from their own node, not positions. 40 from node 0 gives the point (40,
    // 0, 0), and -40 from node 1 at x = 100 gives (60, 0, 50).
    curved.handle0[0] = 40.0f;
    curved.handle1[0] = -40.0f;
    nrtools::RoadPackSegment straight;
    straight.node0 = 1;
    straight.node1 = 2;
    pack.segments = {curved, straight};
    pack.roads = {{}};
    return pack;
}

// Guidance whose engaged flag and path are independent. Disengage clears the flag and leaves the
// path in `nav`, and the engage calls do nothing, so a test gives the path to `nav` directly.
class WMSrcGps final : public UCOM::Object, public IGps {
public:
    WMSrcGps() : IGps(this) {}
    void Disengage() override { engaged = false; }
    bool EngageToObject(ISimable*, float, bool, bool) override { return false; }
    bool EngageToPosition(const bVector3&, float, bool, bool) override { return false; }
    bool IsEngaged() const override { return engaged; }
    void DrawMarker(eView*) override {}
    WRoadNav* GetRoadNav() override { return &nav; }
    bool engaged = true;
    WRoadNav nav;
};

// The curve stores its four points as eight floats in x, y pairs, so point 3 is found at indexes 6
// and 7.
void WMSrcExpectPoint(const RouteCurve& c, int i, float x, float y)
{
    EXPECT_NEAR(c.points[2 * i], x, 0.01f) << "point " << i;
    EXPECT_NEAR(c.points[2 * i + 1], y, 0.01f) << "point " << i;
}

} // namespace

TEST(WorldMapGameSourcesTest, TheRouteIsOneCurvePerStepFromTheSegmentsNodesAndHandlesAsGroundPoints)
{
    roadtest::RoadNetworkScope network;
    network.Load(WMSrcRoads());
    ASSERT_TRUE(WRoadNetwork::IsValid());
    std::vector<RouteCurve> route;
    // The path runs against the order of the pack, so the result shows that curves follow the
    // path's steps. Within a step the curve still runs from the segment's node0 to its node1,
    // whichever way the path would be driven.
    const uint16_t path[] = {1, 0};
    FE::WMSources::RouteCurves(path, route);
    ASSERT_EQ(route.size(), 2u);
    // Step 0 is segment 1: (100, 0, 50) to (100, 0, 150) without handles; ground (z, -x).
    WMSrcExpectPoint(route[0], 0, 50.0f, -100.0f);
    WMSrcExpectPoint(route[0], 1, 50.0f, -100.0f);
    WMSrcExpectPoint(route[0], 2, 150.0f, -100.0f);
    WMSrcExpectPoint(route[0], 3, 150.0f, -100.0f);
    // Step 1 is segment 0: node 0 plus 40 m along x, node 1 minus 40 m along x.
    WMSrcExpectPoint(route[1], 0, 0.0f, 0.0f);
    // The two inner points carry the handles: (40, 0, 0) becomes ground (0, -40), and (60, 0, 50)
    // becomes (50, -60).
    WMSrcExpectPoint(route[1], 1, 0.0f, -40.0f);
    WMSrcExpectPoint(route[1], 2, 50.0f, -60.0f);
    WMSrcExpectPoint(route[1], 3, 50.0f, -100.0f);

    // A segment the network does not hold ends the route there.
    const uint16_t broken[] = {0, 7, 1};
    // The network holds segments 0 and 1, so step 7 fails. The curve of segment 0 is kept, and the
    // valid segment 1 after the gap is dropped instead of being joined across it.
    FE::WMSources::RouteCurves(broken, route);
    EXPECT_EQ(route.size(), 1u);
}

TEST(WorldMapGameSourcesTest, TheActiveRouteIsTheEngagedGuidancesPathAndGoesIntoTheMapsLine)
{
    roadtest::RoadNetworkScope network;
    network.Load(WMSrcRoads());
    FE::GameWorldMapServices services;
    std::vector<RouteCurve> route;
    services.ActiveRoute(route); // no guidance
    EXPECT_TRUE(route.empty());

    WMSrcGps gps;
    // The instance is a global pointer and `gps` lives on the stack, so the former instance is
    // kept here and put back before the test returns.
    IGps* previous = IGps::Instance();
    IGps::SetInstance(&gps);
    services.ActiveRoute(route); // engaged without a path
    EXPECT_TRUE(route.empty());
    const uint16_t path[] = {0, 1};
    ASSERT_TRUE(gps.nav.SetPath(path));
    services.ActiveRoute(route);
    ASSERT_EQ(route.size(), 2u);
    WMSrcExpectPoint(route[0], 0, 0.0f, 0.0f);
    // The last point of the second curve is node 2 at (100, 0, 150), which is (150, -100) on the
    // ground.
    WMSrcExpectPoint(route[1], 3, 150.0f, -100.0f);
    FatLineMesh mesh;
    EXPECT_EQ(FE::FEWMAddRouteCurves(route, &mesh), 2);
    // The return value counts the curves of the route, so it is the same 2 when there is no mesh
    // to add them to.
    EXPECT_EQ(FE::FEWMAddRouteCurves(route, nullptr), 2);
    // Guidance switched off: the path it still holds is no route.
    gps.engaged = false;
    services.ActiveRoute(route);
    EXPECT_TRUE(route.empty());
    IGps::SetInstance(previous);
}

TEST(WorldMapGameSourcesTest, WithoutAGameDeviceTheMouseIsNoPointerAndDoesNotMove)
{
    FE::GameWorldMapServices services;
    EXPECT_FALSE(services.MouseIsPointer());
    // Started away from zero, so the checks prove that both values are written and not merely left
    // alone.
    int32_t dx = 5, dy = 5;
    services.MouseMovement(dx, dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

namespace {

// A prop without behaviour, there to be handed to a road block.
class WMSrcProp final : public UCOM::Object, public IPlaceableScenery {
public:
    WMSrcProp() : IPlaceableScenery(this) {}
    void Unplace() override {}
    bool Place(const bMatrix4&, bool) override { return true; }
    void Release() override {}
};

} // namespace

TEST(WorldMapGameSourcesTest, RoadBlocksStandAtTheirCentreAndSpikeStripsMarkTheirRole)
{
    AIRoadBlock* plain = AIRoadBlock::Create();
    AIRoadBlock* spiked = AIRoadBlock::Create();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(spiked, nullptr);
    plain->SetPlace(bVector3{100.0f, 2.0f, -40.0f}, bVector3{0.0f, 0.0f, 1.0f});
    spiked->SetPlace(bVector3{-5.0f, 0.0f, 7.0f}, bVector3{1.0f, 0.0f, 0.0f});
    // The props live on the stack and the blocks keep being queried after receiving them, so both
    // blocks are deleted before this scope ends.
    WMSrcProp sawhorse, spikes;
    plain->AddProp(&sawhorse, false);
    // The second argument tells spikes from other props. It is the one difference between the
    // blocks' props, and it decides the role: 0 for the plain block, 1 for this one.
    spiked->AddProp(&spikes, true);
    FE::GameWorldMapServices services;
    std::vector<MapObject> blocks;
    services.MapObjects(Kind::kRoadBlock, blocks);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_FLOAT_EQ(blocks[0].position[0], 100.0f);
    EXPECT_FLOAT_EQ(blocks[0].position[2], -40.0f);
    EXPECT_FLOAT_EQ(blocks[0].direction[1], 1.0f); // the direction's (x, z)
    EXPECT_EQ(blocks[0].role, 0);
    EXPECT_FLOAT_EQ(blocks[1].direction[0], 1.0f);
    EXPECT_EQ(blocks[1].role, 1);
    // Deleting a block is enough to take it off the map; no separate removal call is needed.
    delete spiked;
    services.MapObjects(Kind::kRoadBlock, blocks);
    EXPECT_EQ(blocks.size(), 1u);
    delete plain;
    services.MapObjects(Kind::kRoadBlock, blocks);
    EXPECT_TRUE(blocks.empty());
}

namespace {

class WMSrcMapFixture : public WorldMapFixture {
protected:
    size_t CountType(const FE::FEWMScreen* screen, int32_t type) const
    {
        size_t n = 0;
        // The comparison adds 1 for a matching icon and 0 for any other.
        for (const FE::MoxMapItem* icon : screen->Icons())
            n += icon->type == type;
        return n;
    }
};

} // namespace

TEST_F(WMSrcMapFixture, TheMapShowsTheGamesPursuitPoliceBlocksAndAidsThroughTheGameServices)
{
    WMSrcWorld world;
    WMSrcPursuit pursuit;
    world.playerCar.pursuit = &pursuit;
    world.Cop(10.0f, 20.0f, &pursuit);
    world.Cop(30.0f, 40.0f, &pursuit).vehicleClass = UCrc32::HashString("CHOPPER");
    world.Cop(50.0f, 60.0f, nullptr);
    AIRoadBlock* block = AIRoadBlock::Create();
    ASSERT_NE(block, nullptr);
    block->SetPlace(bVector3{5.0f, 0.0f, 5.0f}, bVector3{0.0f, 0.0f, 1.0f});
    GManager* manager = GManager::Create("GLOBAL\\NONE.BIN");
    ASSERT_NE(manager, nullptr);
    manager->GetIcons().Add(IconMarker::kPursuitBreaker, bVector3{1.0f, 2.0f, 0.0f}, 0.0f, true);
    manager->GetIcons().Add(IconMarker::kPursuitBreaker, bVector3{3.0f, 4.0f, 0.0f}, 0.0f, true);
    manager->GetIcons().Add(IconMarker::kHidingSpot, bVector3{5.0f, 6.0f, 0.0f}, 0.0f, true);
    FE::GameWorldMapServices services;
    // Replaces the fixture's recording game, so the screen reads the lists, blocks and markers set
    // up above through the real services.
    FE::SetWorldMapServices(&services);
    flow.inEvent = false;

    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    ASSERT_NE(screen, nullptr);
    // Clears the icons first, so that the counts come from the one refresh below.
    screen->RemoveAllIcons();
    screen->RefreshMap();
    EXPECT_EQ(CountType(screen, FE::MapIconType::kPursuitCop), 1u);
    EXPECT_EQ(CountType(screen, FE::MapIconType::kHelicopter), 1u);
    EXPECT_EQ(CountType(screen, FE::MapIconType::kRoadBlock), 1u);
    EXPECT_EQ(CountType(screen, FE::MapIconType::kPursuitBreaker), 2u);
    // The hiding spot is known to the manager but held back, because the meter is still 0 and the
    // chase is on.
    EXPECT_EQ(CountType(screen, FE::MapIconType::kHidingSpot), 0u);

    // The meter at -1: escaped, cooling down; only the hiding spots show.
    pursuit.meter = -1.0f;
    screen->RemoveAllIcons();
    screen->RefreshMap();
    EXPECT_EQ(CountType(screen, FE::MapIconType::kHidingSpot), 1u);
    EXPECT_EQ(CountType(screen, FE::MapIconType::kPursuitBreaker), 0u);
    EXPECT_EQ(CountType(screen, FE::MapIconType::kPursuitCop), 0u);
    EXPECT_EQ(CountType(screen, FE::MapIconType::kRoadBlock), 0u);

    // The fixture's game is put back first, since `services` is a local object and the map must
    // not keep a pointer to it. The manager and the block go afterwards, when the map no longer
    // reads them.
    FE::SetWorldMapServices(&game);
    GManager::Destroy();
    delete block;
}
