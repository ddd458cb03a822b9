// The race database over written race vault records: what it builds, the look-ups, the cached
// records (compact values, the long EventID, cop level and difficulty), record-first answers
// while the home pack is unloaded, and the event-state table.
#include "game/core/string/bStringHash.h"
#include "demo/DemoCopsAndRobbers.h"
#include "demo/DemoGameplay.h"
#include "demo/DemoMission.h"
#include "demo/DemoCityCollision.h"
#include "demo/DemoRaces.h"
#include "game/data/public/IData.h"
#include "game/gameplay/instances/GMarker.h"
#include "game/gameplay/observers/GObserverServices.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "tests/game/gameplay/GRaceRouteTestSupport.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/gameplay/GRaceTestSupport.h"

#include <cstring>
#include <iterator>

using gracetest::GRaceDbFixture;

namespace {

bVector3 GRaceDbWorld(const char* marker)
{
    for (const gracetest::GRaceTestPlace& p : gracetest::kGRaceTestPlaces)
        if (std::strcmp(p.name, marker) == 0)
            return bVector3{p.world[0], p.world[1], p.world[2]};
    return bVector3{0.0f, 0.0f, 0.0f};
}

void GRaceDbExpectNear(const bVector3& a, const bVector3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

} // namespace

TEST_F(GRaceDbFixture, BuildsEveryRaceMissionAndBinOnce)
{
    // 14 races (one in the streamed pack), one mission, two track layouts, one race bin.
    EXPECT_EQ(mRaces->GetRaceCount(), 14u);
    EXPECT_EQ(mRaces->GetMissionCount(), 1u);
    EXPECT_EQ(mRaces->GetTrackLayoutCount(), 2u);
    ASSERT_EQ(mRaces->GetRaceBinCount(), 1u);
    EXPECT_EQ(mRaces->GetRaceBin(0).pack, mPacks->FindPack("race_a"));
    EXPECT_EQ(mRaces->GetOnlineRestrictedCount(), 1u);
    EXPECT_EQ(mRaces->GetEventStateCount(), 14u);

    // The binned pack streams into slot 0, the named and track-layout pack into slots 2 and 3.
    const uint32_t flags = mPacks->FindPack("race_a")->flags;
    EXPECT_NE(flags & GVaultPack::kSlot0, 0u);
    EXPECT_NE(flags & GVaultPack::kSlot2, 0u);
    EXPECT_NE(flags & GVaultPack::kSlot3, 0u);

    // Story list: the story-critical race and mission; domination list: the race with a time.
    const std::vector<uint32_t> story = mRaces->GetStoryList();
    EXPECT_NE(std::find(story.begin(), story.end(), Key("sprint")), story.end());
    EXPECT_NE(std::find(story.begin(), story.end(), Key("mission_one")), story.end());
    EXPECT_EQ(mRaces->GetDominationList(), std::vector<uint32_t>{Key("sprint")});
}

TEST_F(GRaceDbFixture, FindsEventsByKeyNameAndCollection)
{
    IEventParameters* sprint = mRaces->GetEventParameters(Key("sprint"));
    ASSERT_NE(sprint, nullptr);
    EXPECT_FALSE(sprint->IsMission());
    EXPECT_EQ(mRaces->GetEventParametersByName("sprint"), sprint);
    EXPECT_EQ(mRaces->GetRaceParameters(Key("sprint")), sprint);
    EXPECT_EQ(mRaces->GetMissionParameters(Key("sprint")), nullptr);
    EXPECT_EQ(mRaces->FindByCollectionKey(Key("gpcore/races/sprint")), sprint);

    IEventParameters* mission = mRaces->GetMissionParametersByName("mission_one");
    ASSERT_NE(mission, nullptr);
    EXPECT_TRUE(mission->IsMission());
    EXPECT_EQ(mRaces->GetRaceParameters(Key("mission_one")), nullptr);
    EXPECT_EQ(mRaces->GetEventParameters(Key("mission_one")), mission);
    EXPECT_EQ(mRaces->FindMissionByCollectionKey(Key("gpcore/missions/m1")), mission);
    EXPECT_EQ(mRaces->FindByCollectionKey(Key("gpcore/missions/m1")), nullptr);

    EXPECT_EQ(mRaces->GetEventParameters(0), nullptr);
    EXPECT_EQ(mRaces->GetEventParameters(Key("no_such_event")), nullptr);
    EXPECT_EQ(mRaces->GetEventByIndex(-1), nullptr);
    EXPECT_EQ(mRaces->GetEventByIndex(14), nullptr);
    EXPECT_EQ(mRaces->GetNumEvents(), 14);
}

TEST_F(GRaceDbFixture, RecordsKeepCompactValuesAndNineCharactersOfTheEventId)
{
    GRaceParametersImpl* sprint = Race("sprint");
    ASSERT_NE(sprint, nullptr);
    EXPECT_FLOAT_EQ(sprint->GetCashValue(), 12300.0f);
    EXPECT_FLOAT_EQ(sprint->GetCashValueDominate(), 0.5f);
    EXPECT_FLOAT_EQ(sprint->GetXP(), 150.0f);
    EXPECT_FLOAT_EQ(sprint->GetRivalBestTime(), 61.23f);
    EXPECT_EQ(sprint->GetNameHash(), bStringHash("Event_Name_sprint"));
    GRaceDbExpectNear(sprint->GetTrackPosition(), bVector3{11.0f, -4.0f, 0.0f}, "map position");
    EXPECT_EQ(sprint->GetRecord()->flags,
              GRaceFlags::kInitiallyUnlocked | GRaceFlags::kListedAtStart | GRaceFlags::kStoryCritical);

    // A long EventID: the record keeps 9 characters, the key is the hash of the whole text.
    GRaceParametersImpl* longName = Race("averyverylongeventname");
    ASSERT_NE(longName, nullptr);
    EXPECT_STREQ(longName->GetEventID(), "averyvery");
    EXPECT_EQ(longName->GetEventKey(), Key("averyverylongeventname"));
    EXPECT_NE(longName->GetEventKey(), Key("averyvery"));
    EXPECT_EQ(mRaces->GetEventParametersByName("averyvery"), nullptr);
}

TEST_F(GRaceDbFixture, CopLevelAndDifficultyFollowTheirBands)
{
    const struct {
        const char* eventId;
        int copLevel;
        int difficulty;
    } cases[] = {{"cop_0", 0, 0}, {"cop_0c", 1, 0}, {"cop_33", 1, 0}, {"cop_34", 2, 1}, {"cop_66", 2, 1}, {"cop_67", 3, 2}};
    for (const auto& c : cases) {
        GRaceParametersImpl* race = Race(c.eventId);
        ASSERT_NE(race, nullptr) << c.eventId;
        EXPECT_EQ(race->GetCopLevel(), c.copLevel) << c.eventId;
        EXPECT_EQ(race->GetDifficulty(), c.difficulty) << c.eventId;
    }
}

// An event may cap its police cars' speed; one that does not has no limit.
TEST_F(GRaceDbFixture, ThePursuitSpeedLimitIsTheEventsOwnOrNone)
{
    const struct {
        const char* eventId;
        float limit;
    } cases[] = {{"cop_0c", 31.25f}, {"cop_0", 0.0f}, {"sprint", 0.0f}};
    for (const auto& c : cases) {
        GRaceParametersImpl* race = Race(c.eventId);
        ASSERT_NE(race, nullptr) << c.eventId;
        GRaceParameters* asEvent = race;
        EXPECT_FLOAT_EQ(asEvent->GetPursuitSpeedLimit(), c.limit) << c.eventId;
    }
}

TEST_F(GRaceDbFixture, TrackLayoutGivesStartCheckpointsAndLength)
{
    GRaceParametersImpl* sprint = Race("sprint");
    GRaceParametersImpl* circuit = Race("circuit");
    ASSERT_NE(sprint, nullptr);
    ASSERT_NE(circuit, nullptr);
    EXPECT_FLOAT_EQ(sprint->GetTrackLength(), 470.0f);
    EXPECT_FLOAT_EQ(sprint->GetRaceLength(), 470.0f);
    EXPECT_FLOAT_EQ(circuit->GetRaceLength(), 3000.0f); // a looping race: length x laps
    EXPECT_STREQ(sprint->GetTrackLayoutName(), "race_a/layouts/sprint");
    // Cached while the packs were loaded at boot.
    GRaceDbExpectNear(sprint->GetCachedStartPosition(), GRaceDbWorld("race_a/markers/start"), "cached start");
    // Read from the track layout (its pack loads again for it).
    GRaceDbExpectNear(sprint->GetStartPosition(), GRaceDbWorld("race_a/markers/start"), "start");
    GRaceDbExpectNear(sprint->GetStartDirection(), GMarker::DirectionFromRotation(90.0f), "start facing");
    EXPECT_EQ(sprint->GetNumCheckpoints(), 2);
    GRaceDbExpectNear(sprint->GetCheckpointPosition(1), GRaceDbWorld("race_a/markers/cp2"), "checkpoint 1");
    GRaceDbExpectNear(sprint->GetCheckpointDirection(1), GMarker::DirectionFromRotation(45.0f), "checkpoint 1 facing");
    GRaceDbExpectNear(sprint->GetCheckpointPosition(7), bVector3{0.0f, 0.0f, 0.0f}, "checkpoint past the end");
    EXPECT_TRUE(sprint->HasRaceFinish());
    GRaceDbExpectNear(sprint->GetRaceFinishPosition(), GRaceDbWorld("race_a/markers/finish"), "finish");
    EXPECT_EQ(sprint->GetNumOpponents(), 2);
    EXPECT_EQ(sprint->GetTrafficLevel(), 40);

    GMissionParameters* mission = mRaces->GetMission(0);
    ASSERT_NE(mission, nullptr);
    GRaceDbExpectNear(mission->GetCachedStartPosition(), GRaceDbWorld("gpcore/markers/m_start"), "mission start");
    GRaceDbExpectNear(mission->GetFinishPosition(), GRaceDbWorld("gpcore/markers/m_finish"), "mission finish");
    EXPECT_EQ(mission->GetMissionType(), 2);
    EXPECT_FLOAT_EQ(mission->GetCashValue(), 777.0f);
}

namespace {

struct GRaceDbGameplay : IGameplay {
    IRaceStatus* RaceStatus() override { return race; }
    IRaceStatus* race = nullptr;
};

} // namespace

// The race status gives the road network the places of the track layout's Shortcuts list, in
// order; the network marks the road under each place with its index.
TEST_F(GRaceDbFixture, ShortcutPlacesOfTheLayoutReachTheRoadNetwork)
{
    GRaceParametersImpl* sprint = Race("sprint");
    ASSERT_NE(sprint, nullptr);
    GRaceStatus race;
    race.SetEventParameters(sprint);
    ASSERT_EQ(race.GetShortcutCount(), 2);
    GRacePlace cut = race.GetShortcut(1);
    EXPECT_TRUE(cut.valid);
    GRaceDbExpectNear(cut.position, GRaceDbWorld("race_a/markers/sc_cut"), "shortcut 1");
    GRaceDbExpectNear(cut.heading, GMarker::DirectionFromRotation(45.0f), "shortcut 1 facing");
    EXPECT_TRUE(race.GetShortcut(0).valid);
    EXPECT_FALSE(race.GetShortcut(2).valid);
    EXPECT_FALSE(race.GetShortcut(-1).valid);

    // The place lies in the middle of the loop's shortcut: its road becomes shortcut 1; the far
    // place finds no road, and no other road is marked.
    routetest::LoopNetwork network(255);
    GRaceDbGameplay gameplay;
    gameplay.race = &race;
    ScopedSeam<IGameplay> seam(&gameplay);
    WRoadNetwork::MarkShortcutRoads();
    EXPECT_EQ(WRoadNetwork::GetRoad(1)->shortcut, 1);
    EXPECT_EQ(WRoadNetwork::GetRoad(0)->shortcut, 255);
    EXPECT_TRUE(WRoadNetwork::GetSegment(routetest::kShortcutSegment)->Has(kSegShortcut));
    EXPECT_FALSE(WRoadNetwork::GetSegment(0)->Has(kSegShortcut));

    // A race without shortcut places gives none.
    race.SetEventParameters(Race("circuit"));
    EXPECT_EQ(race.GetShortcutCount(), 0);
    WRoadNetwork::MarkShortcutRoads();
    EXPECT_EQ(WRoadNetwork::GetRoad(1)->shortcut, 255);
}

namespace {

// One race barrier line, 14 m long, across the middle of the loop's shortcut (the 2-D points are
// (z, -x)).
struct GRaceDbBarrierTrack : WRoadTrackInfo {
    int GetBarrierLineCount() override { return 1; }
    WBarrierLine GetBarrierLine(int) override { return {{197.5f, -132.5f}, {207.5f, -142.5f}, true, false}; }
    bool IsInZone(const bVector2&, int) override { return false; }
};

} // namespace

// The race status gives the road network the places of the track layout's LayoutMarkers as the
// race's barrier exemptions: the barrier across the road under such a place is not marked.
TEST_F(GRaceDbFixture, LayoutMarkersExemptTheirRoadsFromTheBarriers)
{
    GRaceParametersImpl* sprint = Race("sprint");
    ASSERT_NE(sprint, nullptr);
    GRaceStatus race;
    race.SetEventParameters(sprint);
    ASSERT_EQ(race.GetBarrierExemptionCount(), 1);
    GRacePlace open = race.GetBarrierExemption(0);
    EXPECT_TRUE(open.valid);
    GRaceDbExpectNear(open.position, GRaceDbWorld("race_a/markers/sc_cut"), "exemption 0");
    GRaceDbExpectNear(open.heading, GMarker::DirectionFromRotation(45.0f), "exemption 0 facing");
    EXPECT_FALSE(race.GetBarrierExemption(1).valid);
    EXPECT_FALSE(race.GetBarrierExemption(-1).valid);

    routetest::LoopNetwork network(255);
    GRaceDbGameplay gameplay;
    gameplay.race = &race;
    ScopedSeam<IGameplay> seam(&gameplay);
    GRaceDbBarrierTrack track;
    WRoadNetwork::SetTrackInfo(&track);
    WRoadNetwork::MarkBarriers();
    EXPECT_FALSE(WRoadNetwork::GetSegment(routetest::kShortcutSegment)->Has(kSegRaceBarrier));

    // A race without exemptions leaves the barrier marked.
    race.SetEventParameters(Race("circuit"));
    EXPECT_EQ(race.GetBarrierExemptionCount(), 0);
    WRoadNetwork::MarkBarriers();
    EXPECT_TRUE(WRoadNetwork::GetSegment(routetest::kShortcutSegment)->Has(kSegRaceBarrier));
    WRoadNetwork::SetTrackInfo(nullptr);
}

// The race's chances for its shortcuts are the elements of its two chance attributes at the
// shortcut's index; a shortcut with an element of either is decided by chance.
TEST_F(GRaceDbFixture, ShortcutChancesAreTheChanceAttributesAtTheShortcutsIndex)
{
    GRaceStatus race;
    race.SetEventParameters(Race("sprint"));
    constexpr uint32_t kA = 0x4EFB950A, kB = 0x16FABA11;
    struct Case {
        int shortcut;
        uint32_t key;
        bool given;
        float value;
    };
    const Case cases[] = {{0, kA, true, 75.0f},  {0, kB, true, 0.0f},  {1, kA, false, 0.0f},
                          {1, kB, true, 0.5f},   {2, kB, false, 0.0f}, {-1, kA, false, 0.0f}};
    for (const Case& c : cases) {
        float value = -7.0f;
        EXPECT_EQ(race.GetShortcutChance(c.shortcut, c.key, &value), c.given) << c.shortcut << " " << c.key;
        if (c.given) {
            EXPECT_FLOAT_EQ(value, c.value) << c.shortcut;
        }
    }
    EXPECT_TRUE(race.IsShortcutByChance(0));
    EXPECT_TRUE(race.IsShortcutByChance(1));
    EXPECT_FALSE(race.IsShortcutByChance(2));
    race.SetEventParameters(Race("circuit"));
    EXPECT_FALSE(race.IsShortcutByChance(0));
    float value = 0.0f;
    EXPECT_FALSE(race.GetShortcutChance(0, kA, &value));
}

// Boot unloads the streamed pack: the race that lives in it keeps answering from its record, and
// gets its attribute instance back when the pack loads again.
TEST_F(GRaceDbFixture, RecordFirstAccessorsAnswerAfterThePackUnloads)
{
    GVaultPack* pack = mPacks->FindPack("race_a");
    ASSERT_NE(pack, nullptr);
    ASSERT_FALSE(pack->IsLoaded());
    GRaceParametersImpl* away = Race("away");
    ASSERT_NE(away, nullptr);
    EXPECT_EQ(away->GetHomePack(), pack);
    EXPECT_EQ(away->GetAttributes(), nullptr);
    EXPECT_FALSE(away->IsDataResident());
    EXPECT_STREQ(away->GetEventID(), "away");
    EXPECT_EQ(away->GetEventKey(), Key("away"));
    EXPECT_EQ(away->GetCollectionKey(), Key("race_a/races/away"));
    EXPECT_FLOAT_EQ(away->GetCashValue(), 2000.0f);
    EXPECT_FLOAT_EQ(away->GetXP(), 75.0f);
    EXPECT_FLOAT_EQ(away->GetTrackLength(), 470.0f);
    EXPECT_EQ(away->GetRaceType(), GRace::kRaceType_Checkpoint);
    GRaceDbExpectNear(away->GetCachedStartPosition(), GRaceDbWorld("race_a/markers/start"), "cached start");
    EXPECT_TRUE(away->IsListedAtStart());
    EXPECT_FALSE(pack->IsLoaded()); // nothing above loaded the pack

    away->MakeDataResident();
    EXPECT_TRUE(pack->IsLoaded());
    ASSERT_NE(away->GetAttributes(), nullptr);
    EXPECT_EQ(away->GetAttributes()->GetCollectionKey(), Key("race_a/races/away"));
    EXPECT_TRUE(away->IsDataResident());

    mPacks->UnloadPack(pack);
    EXPECT_EQ(away->GetAttributes(), nullptr);
    EXPECT_FLOAT_EQ(away->GetCashValue(), 2000.0f);
}

TEST_F(GRaceDbFixture, EventStatesStartFromTheRaceFlags)
{
    const struct {
        const char* eventId;
        uint32_t bits;
    } cases[] = {
        {"sprint", GEventState::kListed | GEventState::kUnlocked},      // listed, unlocked, not locked
        {"circuit", GEventState::kTargetUnlocked},                       // online, starts locked
        {"boss", 0},                                                     // a boss is not unlocked at start
        {"cop_33", GEventState::kUnlocked},
    };
    for (const auto& c : cases) {
        const GEventState* e = mRaces->GetEventState(Key(c.eventId));
        ASSERT_NE(e, nullptr) << c.eventId;
        EXPECT_EQ(e->bits, c.bits) << c.eventId;
    }
    // The boss race (locked, no listing) and the kept-state race claimed no entry at start.
    int claimed = 0;
    for (uint32_t i = 0; i < mRaces->GetEventStateCount(); ++i)
        claimed += mRaces->GetEventStates()[i].eventKey != 0 ? 1 : 0;
    EXPECT_EQ(claimed, 14 - 2 + 1); // the boss entry was claimed by the look-up above
    EXPECT_TRUE(mRaces->IsEventUnlocked(Key("sprint")));
    EXPECT_FALSE(mRaces->IsEventUnlocked(Key("circuit")));
    EXPECT_TRUE(mRaces->IsTargetEventUnlocked(Key("circuit")));
    // Restricted online events are restricted while the data layer's setting is off.
    EXPECT_TRUE(mRaces->IsEventRestricted(Key("restricted")));
    EXPECT_FALSE(mRaces->IsEventUnlocked(Key("restricted")));
    EXPECT_FALSE(mRaces->IsEventRestricted(Key("sprint")));
    EXPECT_TRUE(mRaces->IsEventRestricted(Key("no_such_event")));
}

// The table has one entry per race: once every entry is claimed a new key gets none and the
// table is left as it was.
TEST_F(GRaceDbFixture, FullEventStateTableGivesNoEntry)
{
    EXPECT_EQ(mRaces->GetEventState(0), nullptr);
    uint32_t key = 0xF0000001u;
    for (uint32_t i = 0; i <= mRaces->GetEventStateCount() && mRaces->GetEventState(key) != nullptr; ++i)
        ++key;
    const std::vector<GEventState> before(mRaces->GetEventStates(), mRaces->GetEventStates() + mRaces->GetEventStateCount());
    EXPECT_EQ(mRaces->GetEventState(key + 1), nullptr);
    EXPECT_FALSE(mRaces->TestEventState(key + 1, 0xFFFFFFFFu));
    mRaces->ClearEventChanged(key + 1);
    ASSERT_EQ(before.size(), mRaces->GetEventStateCount());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(before[i].eventKey, mRaces->GetEventStates()[i].eventKey);
        EXPECT_EQ(before[i].bits, mRaces->GetEventStates()[i].bits);
    }
    // Existing entries are still found.
    EXPECT_NE(mRaces->GetEventState(Key("sprint")), nullptr);
}

namespace {
struct GRaceDbData : IData {
    bool GetInt(int32_t id, int32_t* value) override
    {
        if (id != GRaceDatabase::kValueOnlineEventsOpen)
            return false;
        *value = open;
        return true;
    }
    int32_t open = 1;
};
} // namespace

// The data layer's setting 6031 opens online-restricted events.
TEST_F(GRaceDbFixture, OnlineSettingOpensRestrictedEvents)
{
    GRaceDbData data;
    ScopedSeam<IData> seam(&data);
    mRaces->GetEventState(Key("restricted"))->bits |= GEventState::kUnlocked;
    EXPECT_FALSE(mRaces->IsEventRestricted(Key("restricted")));
    EXPECT_TRUE(mRaces->IsEventUnlocked(Key("restricted")));
    data.open = 0;
    EXPECT_TRUE(mRaces->IsEventRestricted(Key("restricted")));
    EXPECT_FALSE(mRaces->IsEventUnlocked(Key("restricted")));
}

namespace {
// The demo's gameplay data, as make_demo_content writes it.
class GRaceDemoFixture : public GRaceDbFixture {
protected:
    std::vector<nrtools::GameplayRecord> DefinedRecords() override
    {
        std::vector<nrtools::GameplayRecord> all;
        for (const auto& pack : nrtools::DemoGameplayPacks())
            all.insert(all.end(), pack.second.begin(), pack.second.end());
        return all;
    }
    std::vector<uint8_t> Image() override { return nrtools::WriteDemoGameplayImage(); }
};
} // namespace

// The demo's mission: found by its event id, it starts the player on the loop's south street facing
// east, and its one child is the rival character that the mission's encounter spawns.
TEST_F(GRaceDemoFixture, DemoHoldsTheRivalMission)
{
    EXPECT_EQ(mRaces->GetMissionCount(), 1u);
    IEventParameters* mission = mRaces->GetMissionParametersByName(nrtools::kDemoMissionEventId);
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(mission->GetCollectionKey(), nrtools::GameplayRecordKey(nrtools::kDemoMissionName));
    // World (x, y, z) is the simulation's (x, y, z); east is +x.
    GRaceDbExpectNear(mission->GetStartPosition(),
                      bVector3{nrtools::kDemoMissionStartX, nrtools::kDemoStreetLevel, nrtools::kDemoMissionStreetZ},
                      "start");
    const bVector3 facing = mission->GetStartDirection();
    EXPECT_NEAR(facing.x, 1.0f, 1e-4f);
    EXPECT_NEAR(facing.z, 0.0f, 1e-4f);
}

// The demo holds a sprint and a circuit on the small city's loop that later races can run, and
// the world map's E-numbered copies of them on the same layouts.
TEST_F(GRaceDemoFixture, DemoHoldsASprintAndACircuit)
{
    // The sprint, the circuit, the checkpoint race, the knockout, the outrun, the highway battle,
    // the highway sprint and its patrol, the online cops-and-robbers round and the map's copies.
    ASSERT_EQ(mRaces->GetRaceCount(), 9u + std::size(nrtools::kDemoMapEvents));
    for (const nrtools::DemoMapEvent& e : nrtools::kDemoMapEvents) {
        SCOPED_TRACE(e.eventId);
        GRaceParametersImpl* copy = Race(e.eventId);
        GRaceParametersImpl* of = Race(e.copyOf);
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(of, nullptr);
        EXPECT_EQ(copy->GetRaceType(), of->GetRaceType());
        EXPECT_EQ(copy->GetNumLaps(), of->GetNumLaps());
        EXPECT_EQ(copy->GetNumCheckpoints(), of->GetNumCheckpoints());
        EXPECT_FLOAT_EQ(copy->GetRaceLength(), of->GetRaceLength());
        GRaceDbExpectNear(copy->GetCachedStartPosition(), of->GetCachedStartPosition(), "same start");
    }
    EXPECT_STREQ(nrtools::kDemoMapEvents[0].copyOf, "demo_sprint");
    EXPECT_STREQ(nrtools::kDemoMapEvents[1].copyOf, "demo_circuit");
    GRaceParametersImpl* sprint = Race("demo_sprint");
    GRaceParametersImpl* circuit = Race("demo_circuit");
    ASSERT_NE(sprint, nullptr);
    ASSERT_NE(circuit, nullptr);
    EXPECT_EQ(sprint->GetRaceType(), GRace::kRaceType_P2P);
    EXPECT_EQ(circuit->GetRaceType(), GRace::kRaceType_Circuit);
    EXPECT_EQ(circuit->GetNumLaps(), 3);
    EXPECT_FLOAT_EQ(circuit->GetRaceLength(), 3000.0f);
    EXPECT_EQ(sprint->GetNumCheckpoints(), 3);
    EXPECT_FLOAT_EQ(sprint->GetRaceLength(), 920.0f);
    EXPECT_EQ(circuit->GetNumCheckpoints(), 3);
    GRaceDbExpectNear(sprint->GetCachedStartPosition(), bVector3{40.0f, -1.0f, 0.0f}, "sprint start"); // on the street
    GRaceDbExpectNear(sprint->GetStartDirection(), bVector3{1.0f, 0.0f, 0.0f}, "sprint heads east");
    GRaceDbExpectNear(circuit->GetStartDirection(), bVector3{-1.0f, 0.0f, 0.0f}, "circuit heads west");
    GRaceDbExpectNear(sprint->GetRaceFinishPosition(), bVector3{0.0f, -1.0f, 40.0f}, "sprint finish");
    EXPECT_TRUE(mRaces->IsEventUnlocked(Key("demo_sprint")));

    // The highway patrol is the highway sprint with the police let in: its layout, its car.
    GRaceParametersImpl* highwaySprint = Race(nrtools::kDemoHighwaySprint);
    GRaceParametersImpl* highwayPatrol = Race(nrtools::kDemoHighwayPatrol);
    ASSERT_NE(highwaySprint, nullptr);
    ASSERT_NE(highwayPatrol, nullptr);
    EXPECT_FALSE(highwaySprint->AllowsCops());
    EXPECT_TRUE(highwayPatrol->AllowsCops());
    EXPECT_FALSE(highwayPatrol->IsCopsInRace()) << "no pursuit from the start";
    EXPECT_FLOAT_EQ(highwayPatrol->GetRaceLength(), highwaySprint->GetRaceLength());
    EXPECT_EQ(highwayPatrol->GetNumCheckpoints(), highwaySprint->GetNumCheckpoints());
    GRaceDbExpectNear(highwayPatrol->GetCachedStartPosition(), highwaySprint->GetCachedStartPosition(), "same start");
    ASSERT_NE(highwayPatrol->GetPlayerCarType(), nullptr);
    EXPECT_STREQ(highwayPatrol->GetPlayerCarType(), highwaySprint->GetPlayerCarType());

    // The checkpoint race goes once round the circuit's loop; the knockout laps it and knocks
    // racers out.
    GRaceParametersImpl* checkpoint = Race("demo_checkpoint");
    GRaceParametersImpl* knockout = Race("demo_knockout");
    ASSERT_NE(checkpoint, nullptr);
    ASSERT_NE(knockout, nullptr);
    EXPECT_EQ(checkpoint->GetRaceType(), GRace::kRaceType_Checkpoint);
    EXPECT_EQ(checkpoint->GetNumCheckpoints(), 3);
    EXPECT_FALSE(checkpoint->IsLoopingRace());
    EXPECT_FLOAT_EQ(checkpoint->GetRaceLength(), 1000.0f);
    EXPECT_EQ(knockout->GetRaceType(), GRace::kRaceType_Circuit);
    EXPECT_TRUE(knockout->IsLoopingRace());
    EXPECT_EQ(knockout->GetNumLaps(), nrtools::kDemoKnockoutLaps);
    EXPECT_EQ(knockout->GetKnockoutsPerLap(), nrtools::kDemoKnockoutsPerLap);
    EXPECT_EQ(circuit->GetKnockoutsPerLap(), 0);
    // The outrun: one rival, won by the lead.
    GRaceParametersImpl* outrun = Race("demo_outrun");
    ASSERT_NE(outrun, nullptr);
    EXPECT_EQ(outrun->GetRaceType(), GRace::kRaceType_OutRun);
    EXPECT_EQ(outrun->GetNumOpponents(), 1);
    EXPECT_FLOAT_EQ(outrun->GetWinningGap(), nrtools::kDemoOutrunGap);
    EXPECT_FLOAT_EQ(circuit->GetWinningGap(), 0.0f);
    for (const char* id : {"demo_checkpoint", "demo_knockout", "demo_outrun"})
        EXPECT_TRUE(mRaces->IsEventUnlocked(Key(id))) << id;
}

// The online round of cops and robbers: one lap of the circuit's layout with two pick-up points,
// each with its own drop-off point, never listed for an offline run.
TEST_F(GRaceDemoFixture, DemoHoldsAnOnlineCopsAndRobbersRoundOnTheCircuit)
{
    GRaceParametersImpl* round = Race(nrtools::kDemoCopsAndRobbersId);
    GRaceParametersImpl* circuit = Race("demo_circuit");
    ASSERT_NE(round, nullptr);
    ASSERT_NE(circuit, nullptr);
    EXPECT_EQ(round->GetRaceType(), GRace::kRaceType_CopsAndRobbers);
    EXPECT_EQ(round->GetNumLaps(), 1);
    EXPECT_EQ(round->GetNumCheckpoints(), circuit->GetNumCheckpoints());
    GRaceDbExpectNear(round->GetCachedStartPosition(), circuit->GetCachedStartPosition(), "the circuit's start");
    EXPECT_TRUE(round->IsAvailableOnline());
    EXPECT_FALSE(round->IsListedAtStart());
    const std::vector<uint32_t> pickUps = GObserverServices::Get().GetPointKeys(round, false);
    const std::vector<uint32_t> dropOffs = GObserverServices::Get().GetPointKeys(round, true);
    const std::string at = std::string(nrtools::kDemoCopsAndRobbersRace) + "/";
    EXPECT_EQ(pickUps, (std::vector<uint32_t>{Key((at + "pickup1").c_str()), Key((at + "pickup2").c_str())}));
    EXPECT_EQ(dropOffs, (std::vector<uint32_t>{Key((at + "dropoff1").c_str()), Key((at + "dropoff2").c_str())}));
}
