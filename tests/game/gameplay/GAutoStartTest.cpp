// Which activities run once gameplay is entered: the current event's own activity (its state
// handed to the race status as the play mode), else the current mission's activity, then, unless
// the game started without the front end, the activities that start by themselves (an activity
// that keeps out of events stays off while an event is current).
#include "demo/DemoRaces.h"
#include "game/engine/Seam.h"
#include "game/gameplay/Gameplay.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/shell/public/IShell.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/gameplay/GameplayTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using gptest::GameplayRecord;

constexpr const char* kAuto = "gpcore/acts/auto";         // AutoStart
constexpr const char* kHeld = "gpcore/acts/held";         // AutoStart, held back by 0xC0A91285
constexpr const char* kRoam = "gpcore/acts/roam";         // AutoStart, stays off in an event
constexpr const char* kPlain = "gpcore/acts/plain";       // starts only when asked
constexpr const char* kRace = "gpcore/races/sprint";      // the race's own activity
constexpr const char* kMission = "gpcore/missions/m1";    // the mission's activity

// Builds one record list that serves two ends: the fixture loads it into the attribute database
// and also writes it out as the "gpcore" vault, so both describe the same activities. The shared
// templates go in first, then the hubs, the four switch-driven activities, the race and the
// mission.
std::vector<GameplayRecord> AutoStartRecords()
{
    std::vector<GameplayRecord> core = gptest::TemplateRecords();
    for (GameplayRecord& t : nrtools::RaceTemplateRecords())
        core.push_back(t);
    GameplayRecord hubTemplate;
    hubTemplate.name = "hub";
    hubTemplate.parent = "activity";
    hubTemplate.isTemplate = true;
    core.push_back(hubTemplate);
    // The hubs of the two modes gameplay may begin in: skip front end (1) and career start (5).
    for (auto [name, mode] : {std::pair<const char*, int>{"gpcore/hubs/skipfe", 1}, {"gpcore/hubs/career_start", 5}}) {
        GameplayRecord hub = gptest::SmallGameplay::Kind(name, "hub", 1);
        hub.ints.push_back({"GameMode", mode});
        // The link runs both ways by name: the hub lists "<hub>/initial" as its child, and that
        // state points back to the hub through templateref. Renaming one side alone would break
        // the pair.
        hub.children = {std::string(name) + "/initial"};
        core.push_back(hub);
        GameplayRecord initial = gptest::SmallGameplay::Kind(std::string(name) + "/initial", "state", 3);
        initial.texts.push_back({"Name", "initial"});
        initial.keyLinks.push_back({"templateref", {name}, false});
        core.push_back(initial);
    }
    // The switches vary in how they are given: kAuto spells out both hold-back switches as false,
    // kHeld leaves out 0xAA0135E9 and kPlain has neither, so an absent switch is exercised as well
    // as a false one.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, bool>> bools;
    } activities[] = {
        {kAuto, {{"0x883C65E3", true}, {"0xC0A91285", false}, {"0xAA0135E9", false}}},
        {kHeld, {{"0x883C65E3", true}, {"0xC0A91285", true}}},
        {kRoam, {{"0x883C65E3", true}, {"0xAA0135E9", true}}},
        {kPlain, {{"0x883C65E3", false}}},
    };
    for (const auto& a : activities) {
        GameplayRecord r = gptest::SmallGameplay::Kind(a.name, "activity", 1);
        r.bools = a.bools;
        core.push_back(r);
    }
    nrtools::RaceSpec sprint;
    sprint.name = kRace;
    sprint.eventId = "sprint";
    sprint.laps = 1;
    core.push_back(nrtools::RaceRecord(sprint));
    nrtools::MissionSpec mission;
    mission.name = kMission;
    mission.eventId = "mission_one";
    mission.missionType = 2;
    core.push_back(nrtools::MissionRecord(mission));
    return core;
}

// The race status's side of the manager's world: the play modes it was handed.
class AutoStartWorld : public GManagerWorld {
public:
    // Appended in call order, so comparing the whole vector checks the number of calls as well as
    // their values. The world outlives a single case, hence the clear at the start of each one.
    std::vector<int> playModes;
    void SetRacePlayMode(int mode) override { playModes.push_back(mode); }
};

// Answering true here is what makes a case count as started without the front end; it is installed
// just for the cases with skipFrontEnd set.
class BenchmarkShell : public IShell {
public:
    bool BenchmarkRun() override { return true; }
};

class GAutoStart : public fstest::DiskRoot {
protected:
    // The database is loaded before the manager is created, and the manager before the race
    // database. The files have to be on disk by the time GManager::Create is given their path.
    void SetUp() override
    {
        DiskRoot::SetUp();
        bFlushHandleCache();
        records = AutoStartRecords();
        // The race attribute definitions go to the database alone; the vault image below is
        // written from records, without them.
        std::vector<GameplayRecord> defined = records;
        defined.push_back(nrtools::RaceAttributeDefinitions());
        db = std::make_unique<attribtest::OwnDatabaseScope>();
        ASSERT_TRUE(db->Load(gptest::GameplayDbPack(defined))) << Attrib::GetLastVaultError();
        GInstanceTable::SetActive(&table);
        const std::vector<uint8_t> image =
            nrtools::WriteGameplayImage({{"gpcore", nrtools::WriteGameplayVault("gpcore", records)}});
        Write("GLOBAL/GAMEPLAY.BIN", image);
        Write("GLOBAL/GAMEPLAY.LZC", nrtools::WriteGameplayLzc(image));
        bFlushHandleCache();
        Seam<IGameplay>::Install(&gameplay);
        GIMessageAdapter::SetMode(0);
        // The load is finished when Create returns: IsDataLoaded is asserted straight after it,
        // with no wait or update between.
        manager = GManager::Create("GLOBAL\\GAMEPLAY.BIN");
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(manager->IsDataLoaded());
        manager->AllocateLoadingBuffers();
        manager->SetWorld(&world);
        races = GRaceDatabase::Create();
        ASSERT_NE(races, nullptr);
        // Checked here because the tests dereference these lookups by name without a null test.
        ASSERT_NE(races->GetEventParametersByName("sprint"), nullptr);
        ASSERT_NE(races->GetMissionParametersByName("mission_one"), nullptr);
    }
    // Undone from the outside in: gameplay is left while the manager and the races still exist,
    // then both are destroyed, and the table and database they used go last. GoogleTest also runs
    // this after a failed SetUp, so manager may still be null.
    void TearDown() override
    {
        if (manager != nullptr && manager->IsInGameplay())
            manager->ExitGameplay();
        GRaceDatabase::Destroy();
        GManager::Destroy();
        Seam<IGameplay>::Install(nullptr);
        GIMessageAdapter::DestroyAll();
        GInstanceTable::SetActive(nullptr);
        table.Free();
        db.reset();
        bWaitForReads(nullptr);
        bFlushHandleCache();
        DiskRoot::TearDown();
    }

    bool Running(GRuntimeInstance* instance)
    {
        // A dynamic_cast of null gives null, so a missing instance and one that is no activity
        // both count as not running.
        auto* activity = dynamic_cast<GActivity*>(instance);
        return activity != nullptr && activity->IsActive();
    }
    // Whether each of the test's activities runs, by name.
    std::map<std::string, bool> RunningByName()
    {
        std::map<std::string, bool> out;
        for (const char* name : {kAuto, kHeld, kRoam, kPlain, kRace, kMission}) {
            GRuntimeInstance* instance = manager->FindInstance(gptest::RecordKey(name));
            // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
            // returns a value; a missing instance is reported by name and entered as false.
            EXPECT_NE(instance, nullptr) << name;
            out[name] = Running(instance);
        }
        return out;
    }

    std::vector<GameplayRecord> records;
    std::unique_ptr<attribtest::OwnDatabaseScope> db;
    GInstanceTable table;
    Gameplay gameplay;
    // Lent to the manager by address in SetUp, so it has to live until TearDown destroys the
    // manager.
    AutoStartWorld world;
    GManager* manager = nullptr;
    GRaceDatabase* races = nullptr;
};

struct AutoStartCase {
    const char* what;
    enum Current { kNone, kReloadedRace, kMissionCurrent } current;
    bool skipFrontEnd;
    // Names left out are expected not to run: the test first fills its map with false for the six,
    // then sets these to true.
    std::vector<std::string> running; // of the six activities
    std::vector<int> playModes;
    int gameMode;
};

TEST_F(GAutoStart, EnteringGameplayStartsWhatTheCurrentEventAndTheSwitchAllow)
{
    // kRace is not listed even where a race is current, because the race runs an activity of its
    // own under another key. kRoam drops out for the reloaded race but stays on for the mission.
    // Without the front end kAuto goes too: the reloaded race then gives no running names, yet
    // still hands over play mode 3.
    const AutoStartCase cases[] = {
        {"nothing current", AutoStartCase::kNone, false, {kAuto, kRoam}, {}, 5},
        {"a reloaded race is current", AutoStartCase::kReloadedRace, false, {kAuto}, {3}, 5},
        {"a mission is current", AutoStartCase::kMissionCurrent, false, {kAuto, kRoam, kMission}, {}, 5},
        {"no front end", AutoStartCase::kNone, true, {}, {}, 1},
        {"no front end, a reloaded race", AutoStartCase::kReloadedRace, true, {}, {3}, 1},
        {"no front end, a mission", AutoStartCase::kMissionCurrent, true, {kMission}, {}, 1},
    };
    for (const AutoStartCase& c : cases) {
        SCOPED_TRACE(c.what);
        world.playModes.clear();
        BenchmarkShell benchmark;
        // Declared after benchmark and inside the loop, so the seam is removed before the shell it
        // points to is destroyed and the next case starts without it.
        std::unique_ptr<ScopedSeam<IShell>> shell;
        if (c.skipFrontEnd)
            shell = std::make_unique<ScopedSeam<IShell>>(&benchmark);

        if (c.current == AutoStartCase::kReloadedRace) {
            // The world is reloaded for the race's instance: its event is pending, then current.
            uint32_t eventKey = 0;
            ASSERT_TRUE(gameplay.FindMissionParameters(gptest::RecordKey(kRace), &eventKey));
            EXPECT_EQ(eventKey, races->GetEventParametersByName("sprint")->GetEventKey());
            // Leaves the event key pending in the manager; ActivatePendingEvent then uses it up,
            // resetting it to 0, and makes the custom race in state 3, the value the case later
            // expects as play mode.
            gameplay.SetMissionStartValue(eventKey);
            EXPECT_EQ(manager->GetPendingEventKey(), eventKey);
            manager->ActivatePendingEvent();
            EXPECT_EQ(manager->GetPendingEventKey(), 0u);
            ASSERT_NE(races->GetCurrentCustomRace(), nullptr);
            EXPECT_EQ(races->GetCurrentCustomRaceState(), 3);
        } else if (c.current == AutoStartCase::kMissionCurrent) {
            // A mission becomes current without a pending key, and its cases expect no play mode
            // to be handed over.
            races->SetFurtherEvent(races->GetMissionParametersByName("mission_one"));
        }

        manager->EnterGameplay();
        std::map<std::string, bool> expected;
        for (const char* name : {kAuto, kHeld, kRoam, kPlain, kRace, kMission})
            expected[name] = false;
        for (const std::string& name : c.running)
            expected[name] = true;
        EXPECT_EQ(RunningByName(), expected);
        EXPECT_EQ(world.playModes, c.playModes);
        EXPECT_EQ(GHub::GetCurrentGameMode(), c.gameMode);
        if (GRaceCustom* race = races->GetCurrentCustomRace()) {
            // The race was committed: its own activity over its own collection runs.
            EXPECT_NE(race->GetCustomActivity(), nullptr);
            EXPECT_EQ(race->GetActivity(), race->GetCustomActivity());
            EXPECT_TRUE(Running(race->GetCustomActivity()));
            // The differing key is why RunningByName reports kRace as false while the race's
            // activity runs.
            if (GRuntimeInstance* own = race->GetCustomActivity()) {
                EXPECT_NE(own->GetKey(), gptest::RecordKey(kRace));
            }
        }
        manager->ExitGameplay();
        EXPECT_EQ(races->GetCurrentCustomRace(), nullptr) << "leaving the event drops it";
        // Without this the mission would stay current in the next case, "no front end", which
        // expects kMission not to run.
        races->SetFurtherEvent(nullptr);
    }
}

TEST_F(GAutoStart, ReloadingAnInstanceWithoutARaceLeavesNothingPending)
{
    // A value no lookup would leave by accident: the three failing calls must not write to it, not
    // even a zero.
    uint32_t eventKey = 123;
    // A mission's instance and an instance of no event name no race to reload.
    EXPECT_FALSE(gameplay.FindMissionParameters(gptest::RecordKey(kMission), &eventKey));
    EXPECT_FALSE(gameplay.FindMissionParameters(gptest::RecordKey(kAuto), &eventKey));
    EXPECT_FALSE(gameplay.FindMissionParameters(0, &eventKey));
    EXPECT_EQ(eventKey, 123u);
    // A mission's event key left pending makes no current race.
    manager->SetPendingEventKey(races->GetMissionParametersByName("mission_one")->GetEventKey());
    // The pending key is used up even when it yields no race, so a mission's key is not tried
    // again later.
    manager->ActivatePendingEvent();
    EXPECT_EQ(manager->GetPendingEventKey(), 0u);
    EXPECT_EQ(races->GetCurrentCustomRace(), nullptr);
    EXPECT_EQ(races->GetCustomRaceCount(), 0);
}

} // namespace
