// The starting grid (its four rules over written records), the race barriers' scenery groups, the
// next-checkpoint marker model and the names given to racers without one.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bRandom.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/Seam.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/instances/GMarker.h"
#include "game/gameplay/racestatus/GCheckpointMarker.h"
#include "game/gameplay/racestatus/GRaceBarriers.h"
#include "game/gameplay/racestatus/GRaceGrid.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/racestatus/GRacerNames.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderWorld.h"
#include "game/render/world/WorldModel.h"
#include "tests/game/gameplay/GMapTestSupport.h"
#include "tests/game/world/RoadFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using gmtest::GameplayRecord;
using gptest::RecordKey;

// The event's parameters over its record, with a start of the test's choosing.
struct GridEvent : GRaceParameters {
    // Start and direction are plain fields a test can overwrite, while the bool attributes are
    // read from the loaded record. The record behind the key therefore has to be loaded before an
    // event is built on it.
    explicit GridEvent(uint32_t key) : attributes(key) {}
    Attrib::Gen::gameplay* GetAttributes() override { return &attributes; }
    bVector3 GetStartPosition() override { return start; }
    bVector3 GetStartDirection() override { return direction; }
    bool GetBoolAttribute(uint32_t key) override { return attributes.GetBool(key); }
    Attrib::Gen::gameplay attributes;
    bVector3 start{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 1.0f};
};

// Whether an event runs and an online game is active.
struct GridServices : GRaceServices {
    bool IsEventActive() override { return eventActive; }
    bool IsOnlineActive() override { return online; }
    bool eventActive = false;
    bool online = false;
};

// Installs the fake services for its own lifetime. The destructor body installs null before the
// services member is destroyed, so no pointer to a dead object stays behind. It does not put back
// an earlier installation, so two scopes must not be nested.
class GridScope {
public:
    GridScope() { GRaceServices::Install(&services); }
    ~GridScope() { GRaceServices::Install(nullptr); }
    GridServices services;
};

// Positions are given in the record's axis order, and a record (a, b, c) stands at world (-b, c,
// a): {1, 2, 3} becomes (-2, 3, 1). Rotation is in degrees and gives the direction (-sin, 0, cos),
// so 90 faces -x, -90 faces +x and 180 faces -z.
GameplayRecord GridMarker(const std::string& name, std::vector<float> position, float rotation)
{
    GameplayRecord g;
    g.name = name;
    g.parent = "marker";
    g.kind = 5;
    g.vectors.push_back({"Position", std::move(position)});
    g.floats.push_back({"Rotation", rotation});
    return g;
}

// The tolerance is absolute. Near 100 neighbouring floats are about 7.6e-6 apart, so 1e-5 leaves
// room for roughly one step of rounding at the coordinates used here; much larger coordinates
// would need a wider one.
void GridExpectNear(const bVector3& v, float x, float y, float z, const std::string& what)
{
    EXPECT_NEAR(v.x, x, 1e-5f) << what;
    EXPECT_NEAR(v.y, y, 1e-5f) << what;
    EXPECT_NEAR(v.z, z, 1e-5f) << what;
}

TEST(GRaceGridTwoAbreast, RowsOfTwoSixMetresApartAndSevenMetresBehindEachOther)
{
    // Row is index / 2 and side is index % 2. Index 5 is row 2 on the odd side: x = +3, z = -2 * 7
    // = -14. Index 7 is row 3, so z = -21.
    struct Case {
        int index;
        float x, z;
    } const cases[] = {{0, -3.0f, 0.0f}, {1, 3.0f, 0.0f}, {2, -3.0f, -7.0f}, {3, 3.0f, -7.0f}, {5, 3.0f, -14.0f},
                       {7, 3.0f, -21.0f}};
    for (const Case& c : cases) {
        const GGridSlot s = GRaceGrid::TwoAbreast(bVector3{0, 0, 0}, bVector3{0, 0, 1}, c.index);
        GridExpectNear(s.position, c.x, 0.0f, c.z, "slot " + std::to_string(c.index));
        GridExpectNear(s.direction, 0.0f, 0.0f, 1.0f, "slot " + std::to_string(c.index));
    }
    // Facing +x from (10, 2, 5): the side is along z, the rows go back along x; the height stays.
    const GGridSlot s = GRaceGrid::TwoAbreast(bVector3{10, 2, 5}, bVector3{1, 0, 0}, 2);
    // Index 2 is the even side of row 1: x = 10 - 7 = 3. The side vector for +x is (0, 0, -1), and
    // the even side takes -3 of it, so z = 5 + 3 = 8. A side vector with the wrong sign would give
    // 2 and still pass part of the +z cases.
    GridExpectNear(s.position, 3.0f, 2.0f, 8.0f, "facing +x");
    GridExpectNear(s.direction, 1.0f, 0.0f, 0.0f, "facing +x");
}

// Provides one racer with a start location, one without, and an event with a spawn list, so that
// each test can choose a rule by switching the services, the race or the context. By default no
// event runs and no online game is active.
class GRaceGridRules : public gmtest::GmRecordsFixture {
protected:
    void SetUp() override
    {
        GmRecordsFixture::SetUp();
        std::vector<GameplayRecord> r;
        r.push_back(GridMarker("grid/markers/context", {1, 2, 3}, 90.0f)); // world (-2, 3, 1), facing -x
        r.push_back(GridMarker("grid/markers/spawn0", {4, 5, 6}, 180.0f));
        GameplayRecord location;
        location.name = "grid/locations/home";
        location.vectors.push_back({"Position", {10, 20, 30}});
        location.floats.push_back({"Rotation", -90.0f});
        r.push_back(location);
        GameplayRecord racer;
        racer.name = "grid/racers/homed";
        // This link is the one difference that matters between the two racers: racer 0 can be
        // placed by its start location, while racer 1 falls through to the later rules.
        racer.keyLinks.push_back({"0xFB84BE75", {"grid/locations/home"}, false});
        r.push_back(racer);
        GameplayRecord plain;
        plain.name = "grid/racers/plain";
        r.push_back(plain);
        GameplayRecord event;
        event.name = "grid/events/cnr";
        // Element 1 names a marker that does not exist.
        event.keyLinks.push_back({"SpawnLocations", {"grid/markers/spawn0", "grid/markers/none"}, true});
        r.push_back(event);
        ASSERT_TRUE(LoadRecords(r));
        // The markers and the event are built from record keys, so they come after LoadRecords;
        // TearDown releases them before the base fixture is torn down.
        context = std::make_unique<GMarker>(RecordKey("grid/markers/context"));
        spawn = std::make_unique<GMarker>(RecordKey("grid/markers/spawn0"));
        parameters = std::make_unique<GridEvent>(RecordKey("grid/events/cnr"));
        // None of the coordinates match those of the context, the home location or the spawn
        // marker, so an expected position also tells which rule supplied it.
        parameters->start = bVector3{100.0f, 1.0f, 50.0f};
        // The race borrows this pointer and the fixture keeps ownership. A test may set it to null
        // without freeing anything.
        race.parameters = parameters.get();
        // The count bounds the usable keys: indices 0 and 1 are racers, and index 2 is used by the
        // tests as a slot with no racer behind it.
        race.racerCount = 2;
        race.racerKeys[0] = RecordKey("grid/racers/homed");
        race.racerKeys[1] = RecordKey("grid/racers/plain");
    }
    void TearDown() override
    {
        parameters.reset();
        spawn.reset();
        context.reset();
        GmRecordsFixture::TearDown();
    }
    // Runs the whole rule chain for one index. The position is preset to -99 on each axis, which
    // no rule here produces, so a caller can see whether the slot was written even when it doesn't
    // ask for the result through found.
    GGridSlot Slot(int index, GRuntimeInstance* routeContext, bool* found = nullptr)
    {
        GGridSlot s;
        s.position = bVector3{-99, -99, -99};
        const bool ok = GRaceGrid::GetSlot(race, index, routeContext, &s);
        if (found != nullptr)
            *found = ok;
        return s;
    }

    GridScope scope;
    std::unique_ptr<GMarker> context, spawn;
    std::unique_ptr<GridEvent> parameters;
    GGridRace race;
};

TEST_F(GRaceGridRules, OutsideAnEventARacerWithAStartLocationStartsThere)
{
    // Record (10, 20, 30) is the world's (-20, 30, 10); Rotation -90 turns (0, 0, 1) to +x.
    const GGridSlot s = Slot(0, context.get());
    GridExpectNear(s.position, -20.0f, 30.0f, 10.0f, "racer 0");
    GridExpectNear(s.direction, 1.0f, 0.0f, 0.0f, "racer 0");
    // A racer without one, with a route context but no road network: two abreast behind the
    // context, which stands at (-2, 3, 1) facing -x.
    const GGridSlot t = Slot(1, context.get());
    // Facing -x makes the side vector (0, 0, 1). Index 1 is the odd side of row 0, so it gets +3
    // on z and no setback: (-2, 3, 1) becomes (-2, 3, 4).
    GridExpectNear(t.position, -2.0f, 3.0f, 1.0f + 3.0f, "racer 1");
    GridExpectNear(t.direction, -1.0f, 0.0f, 0.0f, "racer 1");
    // Index 2 is no racer: two abreast from the event's start without a context.
    const GGridSlot u = Slot(2, nullptr);
    // Index 2 is the even side of row 1 from (100, 1, 50) facing +z: x = 100 - 3 = 97 and z = 50 -
    // 7 = 43.
    GridExpectNear(u.position, 97.0f, 1.0f, 43.0f, "index 2");
}

TEST_F(GRaceGridRules, WhileAnEventRunsEveryRacerStandsTwoAbreast)
{
    scope.services.eventActive = true;
    // Racer 0 is chosen because it has a start location. Without the running event it would stand
    // at (-20, 30, 10), so 97 shows that the event rule comes first.
    const GGridSlot s = Slot(0, nullptr);
    GridExpectNear(s.position, 97.0f, 1.0f, 50.0f, "the start location is not used in an event");
    GridExpectNear(s.direction, 0.0f, 0.0f, 1.0f, "event direction");
    // Not a cops-and-robbers race: the spawn markers are not used online either.
    scope.services.eventActive = false;
    scope.services.online = true;
    GridExpectNear(Slot(1, nullptr).position, 103.0f, 1.0f, 50.0f, "online, not cops and robbers");
}

TEST_F(GRaceGridRules, OnlineCopsAndRobbersRacersStartAtTheirSpawnMarkers)
{
    // Both conditions are needed for the spawn list: the online service and the race's own flag.
    // The previous test covers the online service alone.
    scope.services.online = true;
    race.copsAndRobbers = true;
    const GGridSlot s = Slot(0, nullptr);
    // Spawn record {4, 5, 6} is world (-5, 6, 4), and its rotation of 180 faces -z, against the
    // event's +z. The marker therefore supplies the direction as well as the position.
    GridExpectNear(s.position, -5.0f, 6.0f, 4.0f, "spawn marker 0");
    GridExpectNear(s.direction, 0.0f, 0.0f, -1.0f, "spawn marker 0");
    // Element 1 names no marker instance: two abreast.
    GridExpectNear(Slot(1, nullptr).position, 103.0f, 1.0f, 50.0f, "a missing spawn marker");
    // The list has two elements, so index 2 lies beyond it. The result is the usual second row,
    // not a reuse of an earlier marker.
    GridExpectNear(Slot(2, nullptr).position, 97.0f, 1.0f, 43.0f, "past the list");
}

TEST_F(GRaceGridRules, WithoutParametersContextOrCurrentEventNoRuleGivesASlot)
{
    // Two abreast needs an origin, either a context or the event's start. With both gone and no
    // racer to look up, GetSlot returns false and leaves the output alone.
    race.parameters = nullptr;
    race.racerCount = 0;
    bool found = true;
    const GGridSlot s = Slot(3, nullptr, &found);
    EXPECT_FALSE(found);
    GridExpectNear(s.position, -99.0f, -99.0f, -99.0f, "untouched");
    scope.services.eventActive = true;
    Slot(0, nullptr, &found);
    EXPECT_FALSE(found) << "the event rule declines with the two-abreast rule";
}

// A straight two-way road along x through nodes (0, 0), (100, 0) and (200, 0); the route context
// stands on it at x = 110 facing +x.
class GRaceGridRoad : public gmtest::GmRecordsFixture {
protected:
    void SetUp() override
    {
        GmRecordsFixture::SetUp();
        // Record (0, -110, 0) is world (110, 0, 0); Rotation -90 faces +x.
        ASSERT_TRUE(LoadRecords({GridMarker("grid/markers/road", {0, -110, 0}, -90.0f)}));
        context = std::make_unique<GMarker>(RecordKey("grid/markers/road"));
        nrtools::RoadPack pack;
        pack.profiles = {roadtest::TwoWayProfile(2)};
        pack.nodes = {{0.0f, 0.0f, 0.0f, 0, {}}, {100.0f, 0.0f, 0.0f, 0, {}}, {200.0f, 0.0f, 0.0f, 0, {}}};
        pack.roads = {{}};
        roadtest::AddStraightSegment(pack, 0, 1, 0);
        roadtest::AddStraightSegment(pack, 1, 2, 0);
        road.Load(pack);
        // Checked here because the road rule declines without a valid network, and the test below
        // would then report a slot failure instead of a bad fixture.
        ASSERT_TRUE(WRoadNetwork::IsValid());
    }
    void TearDown() override
    {
        road.Reset();
        context.reset();
        GmRecordsFixture::TearDown();
    }
    GridScope scope;
    roadtest::RoadNetworkScope road;
    std::unique_ptr<GMarker> context;
};

TEST_F(GRaceGridRoad, OnTheRoadBehindTheContextInTwoLanesThreeAndAHalfMetresApart)
{
    GGridSlot slots[8];
    // The slots are gathered first because the checks below compare them with one another, and
    // slot 3 is used again for GetSlot.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(GRaceGrid::RoadRule(i, context.get(), &slots[i])) << i;
    for (int i = 0; i < 8; ++i) {
        // Each slot 3.5 m further back along the road (slot 4 on is past the node at x = 100).
        EXPECT_NEAR(slots[i].position.x, 110.0f - 3.5f * float(i), 1e-3f) << i;
        EXPECT_NEAR(slots[i].position.y, 0.0f, 1e-4f) << i;
        // Facing the race's way; even slots 1.5 m to one side of the navigator, odd ones to the other.
        GridExpectNear(slots[i].direction, 1.0f, 0.0f, 0.0f, "slot " + std::to_string(i));
        // Compared with the first slot of the same lane, so the test holds the lanes straight
        // across the node without fixing their absolute offset from the road's centre.
        EXPECT_NEAR(slots[i].position.z - slots[i % 2].position.z, 0.0f, 1e-3f) << i;
    }
    // The sign matters: facing +x, the even lane has the larger z, the same side that two abreast
    // gives its even slots.
    EXPECT_NEAR(slots[0].position.z - slots[1].position.z, 3.0f, 1e-3f);

    // Outside an event, for a racer without a start location, the road rule comes before two abreast.
    GGridRace race;
    GGridSlot s;
    // Two abreast from the context would put index 3 at x = 110 - 7 = 103, while the road rule
    // gives 99.5, so the x check tells which rule answered.
    ASSERT_TRUE(GRaceGrid::GetSlot(race, 3, context.get(), &s));
    EXPECT_NEAR(s.position.x, slots[3].position.x, 1e-4f);
    EXPECT_NEAR(s.position.z, slots[3].position.z, 1e-4f);
    // Without a context, or off the network, the rule declines.
    EXPECT_FALSE(GRaceGrid::RoadRule(0, nullptr, &s));
    // The road ends at x = 200, so this placement has a context but no road near it. It comes last
    // because it moves the shared context.
    context->SetPlacement(bVector3{5000.0f, 0.0f, 5000.0f}, bVector3{1, 0, 0});
    EXPECT_FALSE(GRaceGrid::RoadRule(0, context.get(), &s));
}

// ---- barriers ----

struct GridSceneryCall {
    // One entry per logged call, with unused fields left at 0. For "map" the hash field carries
    // the number of groups instead of a hash. The defaulted comparison lets a test check a whole
    // sequence, order included.
    std::string what;
    uint32_t hash;
    int flag;
    bool operator==(const GridSceneryCall&) const = default;
};

struct GridRenderWorld : IRenderWorld {
    void EnableSceneryGroup(uint32_t hash, int flag) override { calls.push_back({"on", hash, flag}); }
    void DisableSceneryGroup(uint32_t hash) override { calls.push_back({"off", hash, 0}); }
    // Logs the count first and then one entry per group, so a wrong count, order or flag shows up
    // in the comparison. The arrays are copied into the log and not kept by pointer.
    void EnableSceneryGroups(const uint32_t* hashes, const uint8_t* flags, int count) override
    {
        calls.push_back({"map", uint32_t(count), 0});
        for (int i = 0; i < count; ++i)
            calls.push_back({"map-on", hashes[i], flags[i]});
    }
    void ApplySceneryGroupChanges() override { calls.push_back({"apply", 0, 0}); }
    std::vector<GridSceneryCall> calls;
};

// Packs signed values into the raw bytes of an array that the record declares as uint16_t. The
// sign has to survive: -12 read as unsigned would be 65524 and would name another spline.
std::vector<uint8_t> GridShorts(std::vector<int16_t> v) { return gmtest::ElementBytes(v); }

class GRaceGridBarriers : public gmtest::GmRecordsFixture {
protected:
    void SetUp() override
    {
        GmRecordsFixture::SetUp();
        // Install returns what was there before, which TearDown puts back while the fake world is
        // still alive.
        previous = Seam<IRenderWorld>::Install(&world);
        GameplayRecord layout;
        layout.name = "grid/layouts/a";
        layout.parent = "track_layout";
        layout.kind = 8;
        layout.arrays.push_back({"Barriers", "uint16_t", GridShorts({5, -12})});
        // The leading asterisk is a mark and not part of the name: the group is hashed as GATE_A
        // and gets flag 1. The plain layout below has no mark and gets flag 0.
        layout.texts.push_back({"BarriersExtra", "*GATE_A"});
        layout.texts.push_back({"0x94E09B38", "RACESTART_A"});
        layout.texts.push_back({"0xF4540F2E", "WITH_BARRIERS_A"});
        GameplayRecord plainLayout;
        plainLayout.name = "grid/layouts/plain";
        plainLayout.texts.push_back({"BarriersExtra", "PLAIN_GATE"});
        GameplayRecord event;
        event.name = "grid/events/a";
        event.keyLinks.push_back({"TrackLayout", {"grid/layouts/a"}, false});
        event.texts.push_back({"0x0496F811", "EVENT_GROUP"});
        event.bools.push_back({"CheckpointsVisible", true});
        GameplayRecord other;
        other.name = "grid/events/plain";
        other.keyLinks.push_back({"TrackLayout", {"grid/layouts/plain"}, false});
        // Checkpoints at world (1, 2, 3) and (-4, 5, 6).
        ASSERT_TRUE(LoadRecords({layout, plainLayout, event, other, GridMarker("grid/markers/cp1", {3, -1, 2}, 0.0f),
                                 GridMarker("grid/markers/cp2", {6, 4, 5}, 0.0f)}));
    }
    void TearDown() override
    {
        Seam<IRenderWorld>::Install(previous);
        GmRecordsFixture::TearDown();
    }
    GridRenderWorld world;
    IRenderWorld* previous = nullptr;
};

TEST_F(GRaceGridBarriers, TheMapHoldsTheSplinesByAbsoluteNumberAndTheExtraNamesWithoutTheirMark)
{
    GridEvent event(RecordKey("grid/events/a"));
    GRaceBarriers barriers;
    barriers.Build(&event);
    // The sign of a spline number becomes the flag and its absolute value the name: 5 gives
    // BARRIER_SPLINE_5 with flag 0, -12 gives BARRIER_SPLINE_12 with flag 1.
    const std::map<uint32_t, uint8_t> expected = {
        {bStringHash("BARRIER_SPLINE_5"), 0}, {bStringHash("BARRIER_SPLINE_12"), 1}, {bStringHash("GATE_A"), 1}};
    EXPECT_EQ(barriers.GetGroups(), expected);
    EXPECT_EQ(barriers.GetCount(), 3);

    GridEvent plain(RecordKey("grid/events/plain"));
    barriers.Build(&plain);
    EXPECT_EQ(barriers.GetGroups(), (std::map<uint32_t, uint8_t>{{bStringHash("PLAIN_GATE"), 0}}))
        << "the map is emptied first; an unmarked name has flag 0";
    barriers.Build(nullptr);
    EXPECT_EQ(barriers.GetCount(), 0);
    EXPECT_TRUE(world.calls.empty()) << "building switches nothing";
}

TEST_F(GRaceGridBarriers, EnablingSwitchesTheMapTheRaceStartAndTheWithBarriersGroups)
{
    GridEvent event(RecordKey("grid/events/a"));
    GRaceBarriers barriers;
    barriers.Build(&event);
    barriers.Enable(&event);
    std::vector<GridSceneryCall> expected = {{"map", 3, 0}};
    // The groups are keyed by hash, so they are sent in ascending hash order and not in the
    // layout's order. Walking the same map keeps the expectation independent of the hash values.
    for (const auto& [hash, flag] : barriers.GetGroups())
        expected.push_back({"map-on", hash, flag});
    expected.push_back({"off", bStringHash("RACESTART_A"), 0});
    expected.push_back({"on", bStringHash("WITH_BARRIERS_A"), 0});
    expected.push_back({"on", bStringHash("EVENT_GROUP"), 0});
    EXPECT_EQ(world.calls, expected);

    world.calls.clear();
    barriers.Disable(&event);
    // Disable switches the race-start group off again and then applies the changes. It sends
    // nothing for the barrier map, and Enable above sends no apply.
    EXPECT_EQ(world.calls, (std::vector<GridSceneryCall>{{"off", bStringHash("RACESTART_A"), 0}, {"apply", 0, 0}}));

    world.calls.clear();
    // The map is still filled at this point, so the silence comes from the missing parameters and
    // not from an empty map.
    barriers.Enable(nullptr);
    EXPECT_TRUE(world.calls.empty()) << "nothing without event parameters";
    // Clear empties the map but leaves the event's own groups readable, so Enable still sends
    // those, beginning with the race-start group.
    barriers.Clear();
    barriers.Enable(&event);
    ASSERT_FALSE(world.calls.empty());
    EXPECT_EQ(world.calls.front().what, "off") << "an empty map switches no map";
}

// ---- the next-checkpoint marker ----

struct GridModel final : WorldModel {
    // Writes to the log of the renderer that created it, by reference, so that renderer must
    // outlive the model. The destructor's entry is how a test sees the deletion.
    explicit GridModel(std::vector<std::string>& log) : log(log) {}
    ~GridModel() override { log.push_back("deleted"); }
    // The translation is read from v3. The identity flag looks at the diagonal and the two x/y
    // cross terms, enough to show a turn about z or a scale.
    void SetMatrix(const bMatrix4& m) override
    {
        char line[96];
        std::snprintf(line, sizeof line, "matrix %g %g %g identity=%d", m.v3.x, m.v3.y, m.v3.z,
                      m.v0.x == 1 && m.v1.y == 1 && m.v2.z == 1 && m.v0.y == 0 && m.v1.x == 0);
        log.push_back(line);
    }
    void SetVisible(bool) override {}
    std::vector<std::string>& log;
};

struct GridCarRender : ICarRender {
    WorldModel* CreateWorldModel(uint32_t hash, const bVector3& p) override
    {
        char line[96];
        std::snprintf(line, sizeof line, "create %08X %g %g %g", hash, p.x, p.y, p.z);
        log.push_back(line);
        // Ownership passes to the caller, and the checkpoint marker is expected to delete the
        // model, both when the next checkpoint is cleared and at its own end.
        return new GridModel(log);
    }
    std::vector<std::string> log;
};

TEST_F(GRaceGridBarriers, TheMarkerModelIsMadeOnceMovedToEachCheckpointAndDeletedWithoutOne)
{
    GridCarRender render;
    ICarRender* previousRender = Seam<ICarRender>::Install(&render);
    GridEvent event(RecordKey("grid/events/a")); // CheckpointsVisible
    GMarker first(RecordKey("grid/markers/cp1")), second(RecordKey("grid/markers/cp2"));
    {
        // The inner scope ends the marker before the last log check and before the renderer is
        // uninstalled, so its deletion still reaches a live log.
        GCheckpointMarker marker;
        marker.SetNext(&first, &event);
        marker.SetNext(&second, &event);
        EXPECT_EQ(marker.GetNext(), &second);
        // The model gets the record's axis order, not the world's: world (1, 2, 3) is sent as (z,
        // -x, y) = (3, -1, 2). The second checkpoint adds a matrix but no second create, so the
        // model is reused.
        EXPECT_EQ(render.log, (std::vector<std::string>{"create 738B1F9B 3 -1 2", "matrix 3 -1 2 identity=1",
                                                        "matrix 6 4 5 identity=1"}));
        render.log.clear();
        marker.SetNext(nullptr, &event);
        EXPECT_EQ(marker.GetNext(), nullptr);
        EXPECT_EQ(marker.GetModel(), nullptr);
        EXPECT_EQ(render.log, (std::vector<std::string>{"deleted"}));

        // Markers hidden by the event (or no parameters): the instance is remembered, no model.
        render.log.clear();
        GridEvent hidden(RecordKey("grid/events/plain"));
        marker.SetNext(&first, &hidden);
        EXPECT_EQ(marker.GetNext(), &first);
        marker.SetNext(&second, nullptr);
        EXPECT_EQ(marker.GetNext(), &second);
        EXPECT_TRUE(render.log.empty());
        // Makes a model again after the hidden cases, so that the end of the scope has something
        // to delete.
        marker.SetNext(&first, &event);
    }
    EXPECT_EQ(render.log.back(), "deleted") << "the owner's end deletes the model";
    Seam<ICarRender>::Install(previousRender);
}

// ---- racer names ----

struct GridFrontEnd : IFrontEnd {
    // An unknown key gives null, which is how a test stands for a missing language entry. The
    // returned text belongs to the map and lasts until its entry is changed.
    const char* GetString(uint32_t key) override
    {
        auto it = strings.find(key);
        return it != strings.end() ? it->second.c_str() : nullptr;
    }
    void Add(const std::string& key, const std::string& text) { strings[bStringHash(key.c_str())] = text; }
    std::map<uint32_t, std::string> strings;
};

class GRaceGridNames : public gmtest::GmRecordsFixture {
protected:
    void SetUp() override
    {
        GmRecordsFixture::SetUp();
        previous = Seam<IFrontEnd>::Install(&frontEnd);
        GameplayRecord named;
        named.name = "grid/racers/named";
        named.texts.push_back({"RacerName", "NAME_RAZOR"});
        ASSERT_TRUE(LoadRecords({named}));
        frontEnd.Add("NAME_RAZOR", "Razor");
        // The random seed and the name counter are shared beyond one test. The seed is saved and
        // restored, and the counter is set to 0 so that the first counter name is "racer1"
        // whatever ran earlier.
        seed = bGetRandomSeed();
        GRacerNames::SetCounter(0);
    }
    void TearDown() override
    {
        bSetRandomSeed(seed);
        Seam<IFrontEnd>::Install(previous);
        GmRecordsFixture::TearDown();
    }
    // The list points into the caller's strings, which live through the call, and the result is
    // copied out of the local buffer. Mode 3 is career play in these tests.
    std::string Name(uint32_t key, int mode, const std::vector<std::string>& taken)
    {
        std::vector<const char*> list;
        for (const std::string& t : taken)
            list.push_back(t.c_str());
        char out[GRacerNames::kNameSize];
        GRacerNames::NameRacer(out, sizeof out, key, mode, list.data(), int(list.size()));
        return out;
    }
    GridFrontEnd frontEnd;
    IFrontEnd* previous = nullptr;
    uint32_t seed = 0;
};

TEST_F(GRaceGridNames, CareerRacersTakeTheirOwnNameAndOthersTheCounterNamesInTurn)
{
    // The record holds a string key, NAME_RAZOR, and the front end turns its hash into "Razor".
    // This call leaves the counter alone, since the loop below still starts at "racer1".
    EXPECT_EQ(Name(RecordKey("grid/racers/named"), 3, {}), "Razor");
    // Outside career play the own name is not used; without the language list the counter names
    // follow one another across calls and wrap after "racer6".
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i)
        names.push_back(Name(RecordKey("grid/racers/named"), 1, {}));
    EXPECT_EQ(names, (std::vector<std::string>{"racer1", "racer2", "racer3", "racer4", "racer5", "racer6", "racer1",
                                               "racer2"}));
}

TEST_F(GRaceGridNames, RandomLanguageNamesAreNeverSharedAndAShortListFallsBackToTheCounter)
{
    char key[32];
    for (int k = 0; k < GRacerNames::kLanguageNames; ++k) {
        std::snprintf(key, sizeof key, "RACERNAME_%03d", k);
        // Only eight distinct names among the 162 entries.
        frontEnd.Add(key, "Driver" + std::to_string(k % 8));
    }
    // A fixed seed makes the draws repeatable, so the eight calls find the eight distinct names in
    // every run.
    bSetRandomSeed(0x2468ACE1u);
    std::vector<std::string> taken;
    for (int i = 0; i < 8; ++i)
        taken.push_back(Name(0, 3, taken));
    EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()).size(), 8u);
    // Together with the set size this shows that the names are exactly Driver0 to Driver7; a
    // counter name would also be distinct, but would fail the prefix check.
    for (const std::string& n : taken)
        EXPECT_EQ(n.rfind("Driver", 0), 0u) << n;
    // Every name is taken: the bounded draws end on the counter names instead of looping.
    EXPECT_EQ(Name(0, 3, taken), "racer1");
}

} // namespace
