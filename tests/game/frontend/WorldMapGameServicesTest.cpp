// The world map's answers from the game: an event's parameters as the map reads them, and the
// current hub's event list in its order.
#include "game/data/commands/DALWorldMap.h"
#include "game/engine/Seam.h"
#include "game/frontend/worldmap/WorldMapGameServices.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/career/GCareerQuery.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/public/IEventParameters.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

class WMGSFakeEvent : public IEventParameters {
public:
    bool mission = false;
    const char* id = "E123";
    float level = 0.0f;
    int region = 0;
    bVector3 map{0.0f, 0.0f, 0.0f};
    bVector3 start{0.0f, 0.0f, 0.0f};
    bool story = false, master = false;

    bool IsMission() override { return mission; }
    uint32_t GetCollectionKey() override { return 0; }
    Attrib::Gen::gameplay* GetAttributes() override { return nullptr; }
    GRuntimeInstance* GetActivity() override { return nullptr; }
    GVaultPack* GetNamedPack() override { return nullptr; }
    GVaultPack* GetHomePack() override { return nullptr; }
    const char* GetEventID() override { return id; }
    uint32_t GetEventKey() override { return 0; }
    float GetCashValue() override { return 0.0f; }
    float GetCashValueDominate() override { return 0.0f; }
    float GetXP() override { return 0.0f; }
    float GetXPDominate() override { return 0.0f; }
    float GetLevel() override { return level; }
    int GetRegion() override { return region; }
    bool IsDataResident() override { return true; }
    void MakeDataResident() override {}
    const char* GetPlayerCarType() override { return ""; }
    bool UsesPresetRide() override { return false; }
    const char* GetPresetRide() override { return ""; }
    bVector3 GetTrackPosition() override { return map; }
    bVector3 GetStartPosition() override { return start; }
    bVector3 GetStartDirection() override { return {0.0f, 0.0f, 1.0f}; }
    bVector3 GetCachedStartPosition() override { return start; }
    bVector3 GetFinishPosition() override { return {0.0f, 0.0f, 0.0f}; }
    bool IsBossRace() override { return false; }
    bool IsMasterEvent() override { return master; }
    bool IsStoryCritical() override { return story; }
    uint32_t GetNameHash() override { return 0; }
    bool StartsLocked() override { return false; }
    float GetDominationTime() override { return 0.0f; }
    uint32_t GetDescriptionHash() override { return 0; }
    int GetRewardType() override { return 0; }
};

TEST(WorldMapGameServicesTest, AnEventsParametersBecomeItsMapEntry)
{
    WMGSFakeEvent race;
    race.id = "E230";
    race.level = 3.5f;
    race.region = 3;
    race.map = {812.0f, 1440.0f, 0.0f};
    race.master = true;
    FE::FEWMEvent e;
    FE::FillWorldMapEvent(0x1234u, &race, e);
    EXPECT_TRUE(e.present);
    EXPECT_EQ(e.key, 0x1234u);
    EXPECT_STREQ(e.id, "E230");
    EXPECT_EQ(e.kind, 0); // not a race of the database: no race type to read
    EXPECT_FLOAT_EQ(e.level, 3.5f);
    EXPECT_EQ(e.districtCode, 3);
    EXPECT_TRUE(e.hasMapPoint);
    EXPECT_FLOAT_EQ(e.mapX, 812.0f);
    EXPECT_FLOAT_EQ(e.mapY, 1440.0f);
    EXPECT_TRUE(e.master);
    EXPECT_FALSE(e.story);

    WMGSFakeEvent mission;
    mission.mission = true;
    mission.story = true;
    mission.id = "E9999999999999999999"; // longer than the entry holds: cut, terminated
    FE::FillWorldMapEvent(7u, &mission, e);
    EXPECT_EQ(e.kind, 10);
    EXPECT_TRUE(e.story);
    EXPECT_FALSE(e.hasMapPoint); // a map point at the origin is none
    EXPECT_EQ(std::strlen(e.id), sizeof e.id - 1);

    FE::FillWorldMapEvent(9u, nullptr, e);
    EXPECT_FALSE(e.present);
    EXPECT_FALSE(e.hasMapPoint);
    EXPECT_EQ(e.key, 9u);
}

TEST(WorldMapGameServicesTest, TheCurrentHubsListInOrderAndNothingWithoutAHub)
{
    FE::GameWorldMapServices services;
    std::vector<FE::FEWMEvent> events(3);
    ASSERT_EQ(GHub::Current(), nullptr);
    EXPECT_FALSE(services.HasHub());
    services.HubEvents(events);
    EXPECT_TRUE(events.empty());
    float position[3] = {}, direction[2] = {};
    EXPECT_FALSE(services.PlayerCar(position, direction)); // no local player drives here

    GHub hub;
    hub.AddEvent(0xAAu);
    hub.AddEvent(0xBBu);
    GHub::SetCurrent(&hub);
    EXPECT_TRUE(services.HasHub());
    services.HubEvents(events);
    // No race database runs here: each key is listed, without parameters.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].key, 0xAAu);
    EXPECT_EQ(events[1].key, 0xBBu);
    EXPECT_FALSE(events[0].present);
    float start[3] = {};
    EXPECT_FALSE(services.EventStartPosition(0xAAu, start));
    EXPECT_EQ(services.EventId(0xAAu), nullptr);
    GHub::SetCurrent(nullptr);
    EXPECT_FALSE(services.HasHub());
}

// A hub that records the starts it is asked for, and a gameplay whose game mode the test sets.
class WMGSRecordingHub : public GHub {
public:
    std::vector<int> started;
    // Whether the hub has entered its event selection (its scripts made it ready).
    bool selecting = true;
    bool StartEvent(int index) override
    {
        started.push_back(index);
        return true;
    }
    bool CanOpenWorldMap() override { return selecting; }
};

class WMGSModeGameplay : public IGameplay {
public:
    int mode = 0;
    std::vector<uint32_t> switches;
    int GetCurrentGameMode() override { return mode; }
    void SwitchToGameMode(uint32_t to) override
    {
        switches.push_back(to);
        mode = int(to);
    }
};

TEST(WorldMapGameServicesTest, TheQuickRaceMapsModesAndStartGoThroughTheDataInterface)
{
    WMGSModeGameplay gameplay;
    IGameplay* previous = Seam<IGameplay>::Install(&gameplay);
    WMGSRecordingHub hub;
    hub.AddEvent(0x10u);
    GHub::SetCurrent(&hub);
    FE::GameWorldMapServices services;
    char name[8] = {'x', 0};

    // Without the data interface: no map data, no mode switches, no start, no district names.
    ASSERT_EQ(DALWorldMap::Get(), nullptr);
    EXPECT_FALSE(services.HasMapData());
    services.EnterQuickRaceMode();
    gameplay.mode = 3;
    services.StartChosenEvent(0);
    services.ReturnToFreeRoamMode();
    services.DistrictName(1, name, sizeof name);
    EXPECT_TRUE(gameplay.switches.empty());
    EXPECT_TRUE(hub.started.empty());
    EXPECT_STREQ(name, "");

    {
        DALWorldMap data;
        EXPECT_TRUE(services.HasMapData());
        // The start waits for the quick-race mode; entering it switches once, not again.
        gameplay.mode = 0;
        services.StartChosenEvent(0);
        EXPECT_TRUE(hub.started.empty());
        services.EnterQuickRaceMode();
        services.EnterQuickRaceMode();
        ASSERT_EQ(gameplay.switches, (std::vector<uint32_t>{3u}));
        services.StartChosenEvent(0);
        EXPECT_EQ(hub.started, (std::vector<int>{0}));
        // A hub that never entered its event selection would drop the start message: it is not
        // sent (the hub prepares the chosen event itself).
        hub.selecting = false;
        services.StartChosenEvent(0);
        EXPECT_EQ(hub.started, (std::vector<int>{0}));
        hub.selecting = true;
        services.ReturnToFreeRoamMode();
        services.ReturnToFreeRoamMode();
        EXPECT_EQ(gameplay.switches, (std::vector<uint32_t>{3u, 0u}));
        // A district outside 0-3 has no name.
        services.DistrictName(7, name, sizeof name);
        EXPECT_STREQ(name, "");
        // The sheet's figures of an event the database does not know: zeros, in miles (the units
        // option is not 1); the rows not filled answer false.
        char value[64] = {};
        ASSERT_TRUE(services.SheetValue(0x10u, 0, value, sizeof value));
        EXPECT_EQ(std::string(value).rfind("0.0 ", 0), 0u) << value;
        ASSERT_TRUE(services.SheetValue(0x10u, 1, value, sizeof value));
        EXPECT_STREQ(value, "0");
        ASSERT_TRUE(services.SheetValue(0x10u, 10, value, sizeof value));
        EXPECT_STREQ(value, "0");
        EXPECT_FALSE(services.SheetValue(0x10u, 3, value, sizeof value));
    }
    char value[16] = {};
    EXPECT_FALSE(services.SheetValue(0x10u, 1, value, sizeof value));
    EXPECT_FALSE(services.HasMapData());
    GHub::SetCurrent(nullptr);
    Seam<IGameplay>::Install(previous);
}

} // namespace

TEST(WorldMapGameServicesTest, TheCareersNewAndAttemptedEventsComeFromTheGameDatabase)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_TRUE(GCareerDatabase::CreateSchema(db));
    sqlite3* previous = GCareerDatabase::Get();
    GCareerDatabase::Set(db);
    // Career events 17 (announced), 18 and 19 (newly unlocked); quick race 33 new.
    const char* sql = "INSERT INTO CareerUnlocks (Key, Type, State) VALUES (17, 0, 1), (18, 0, 2), (19, 2, 2);"
                      "INSERT INTO UserUnlocks (Key, Type, State) VALUES (33, 0, 2), (34, 0, 1);"
                      "INSERT INTO CareerEventTracking (Key, Rank, Flags) VALUES (17, 1, 2), (18, 3, 9), (19, 0, 0);";
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    FE::GameWorldMapServices services;
    std::vector<uint32_t> fresh;
    services.NewEvents(true, fresh);
    std::sort(fresh.begin(), fresh.end());
    EXPECT_EQ(fresh, (std::vector<uint32_t>{18u, 19u}));
    // New quick races are those the race database holds open; with no database loaded, none.
    services.NewEvents(false, fresh);
    EXPECT_TRUE(fresh.empty());
    // Attempted: the rows with flags, {key, flags}; an untried event is not among them.
    std::vector<std::pair<uint32_t, int32_t>> attempted;
    services.AttemptedEvents(attempted);
    std::sort(attempted.begin(), attempted.end());
    EXPECT_EQ(attempted, (std::vector<std::pair<uint32_t, int32_t>>{{17u, 2}, {18u, 9}}));
    GCareerDatabase::Set(previous);
    sqlite3_close(db);
    // Without a database: nothing new, nothing attempted.
    GCareerDatabase::Set(nullptr);
    services.NewEvents(true, fresh);
    services.AttemptedEvents(attempted);
    EXPECT_TRUE(fresh.empty());
    EXPECT_TRUE(attempted.empty());
    GCareerDatabase::Set(previous);
}

TEST(WorldMapGameServicesTest, NoRunningEventNoObjectiveAndNoSheetFiguresWithoutTheGame)
{
    FE::GameWorldMapServices services;
    int32_t raceType = 99;
    EXPECT_FALSE(services.RunningEvent(raceType));
    EXPECT_EQ(raceType, -1);
    EXPECT_EQ(services.RunningEventKey(), 0u);
    float p[3] = {1.0f, 2.0f, 3.0f};
    EXPECT_FALSE(services.MissionObjective(p));
    EXPECT_FALSE(services.PlayerInPursuit());
    EXPECT_FALSE(services.PursuitCoolingDown());
    std::vector<FE::IWorldMapServices::MapObject> racers(3);
    services.MapObjects(FE::IWorldMapServices::MapObjectKind::kRacer, racers);
    EXPECT_TRUE(racers.empty()); // no race status, no racers
    std::vector<FE::IWorldMapServices::MapShop> shops(2);
    services.Shops(shops);
    EXPECT_TRUE(shops.empty()); // no career database, no shops
    float value = 5.0f;
    ASSERT_EQ(DALWorldMap::Get(), nullptr);
    for (int32_t code : {2, 3, 4, 6, 7, 8, 9}) {
        EXPECT_FALSE(services.SheetNumber(0x10u, code, value)) << code;
        EXPECT_EQ(value, 0.0f) << code;
    }
    {
        DALWorldMap data;
        // An event the race database does not know has no figures either.
        EXPECT_FALSE(services.SheetNumber(0x10u, 2, value));
        char text[16] = {'x', 0};
        EXPECT_TRUE(services.SheetValue(0x10u, 11, text, sizeof text));
        EXPECT_STREQ(text, "");
    }
    // The repeat factor without a vault is 1 (the reward is shown as it is).
    EXPECT_FLOAT_EQ(services.RepeatCashFactor(), 1.0f);
}
