/*
 * Turns short lists of events, reward items and levels into attribute records and matching
 * database rows, so a test describes a career in a few structs. The builder functions return
 * record vectors, which the test joins and gives to RewardWorld::Load; the same events and levels
 * then go to Start, which inserts their rows and builds the career objects. Load has to come
 * first, since the race database and logic graph work over the loaded records. The world installs
 * its own members as global services and takes everything down again in its destructor.
 */
#pragma once
// The career world the leaf, reward and career-run tests share: a vault of written "gameplay"
// records (race templates, races and missions with their rewards, reward items, level records,
// showrooms and a logic graph), the career tables in an in-memory game database with the rows the
// shipped database holds, the race database over the records, the career object, the logic graph
// over the real store, and recording services for what lies outside the career.
#include "demo/DemoRaces.h"
#include "formats/GameplayPackWriter.h"
#include "formats/VaultWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Vault.h"
#include "game/gameplay/career/GCareer.h"
#include "game/gameplay/career/GCareerQuery.h"
#include "game/gameplay/career/GRewards.h"
#include "game/gameplay/logic/GLogic.h"
#include "game/gameplay/logic/GLogicLeaves.h"
#include "game/gameplay/manager/GCareerStore.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rewardtest {

using nrtools::GameplayRecord;

// Goes through the writer library's own key function, so a key worked out in a test agrees with
// the key of the written record.
inline uint32_t RewardKey(const std::string& name) { return nrtools::GameplayRecordKey(name); }

// An empty parent makes a root record, as for the logic roots, the reward items and the levels.
inline GameplayRecord RewardRec(const std::string& name, const std::string& parent)
{
    GameplayRecord r;
    r.name = name;
    r.parent = parent;
    return r;
}

inline GameplayRecord::KeyLink RewardLinks(const std::string& attribute, std::vector<std::string> targets)
{
    return GameplayRecord::KeyLink{attribute, std::move(targets), true};
}

// One event of the world.
struct RewardEvent {
    std::string name; // record name
    // Hashed by GRaceDatabase::EventKeyOf into the Key of the event's database rows; the record
    // name plays no part in those rows.
    std::string eventId;
    // Chooses between MissionSpec and RaceSpec in EventRecords.
    bool mission = false;
    float cash = 0.0f, cashDominate = 0.0f, xp = 0.0f, xpDominate = 0.0f;
    bool story = false;           // in the completion list
    float dominationTime = 0.0f;  // > 0: in the domination list
    bool initiallyUnlocked = false;
    std::vector<std::string> rewardsForCompletion, rewardsForDominate, unlockEvents;
};

// A reward item.
struct RewardItem {
    std::string name;
    std::string kind;
    float amount = 0.0f;
};

// A level record (the row `level` with its XP threshold).
struct RewardLevel {
    std::string name;
    // Not written by LevelRecords: Start uses it as the Key of a CareerUnlocks row and puts it,
    // with the threshold, into the GCareerLevelRecord.
    int level = 0;
    float threshold = 0.0f;
    std::vector<std::string> rewards, unlockEvents;
};

// Builds one record per event in the order given. The race or mission spec supplies the base
// record, and the attributes the spec does not carry are appended afterwards.
inline std::vector<GameplayRecord> EventRecords(const std::vector<RewardEvent>& events)
{
    std::vector<GameplayRecord> out;
    for (const RewardEvent& e : events) {
        GameplayRecord r;
        if (e.mission) {
            nrtools::MissionSpec m;
            m.name = e.name;
            m.eventId = e.eventId;
            m.cashValue = e.cash;
            if (e.story)
                m.flags.push_back("StoryCritical");
            if (e.initiallyUnlocked)
                m.flags.push_back("InitiallyUnlocked");
            r = nrtools::MissionRecord(m);
        } else {
            nrtools::RaceSpec s;
            s.name = e.name;
            s.eventId = e.eventId;
            s.laps = 1;
            s.cashValue = e.cash;
            s.xp = e.xp;
            if (e.story)
                s.flags.push_back("StoryCritical");
            if (e.initiallyUnlocked)
                s.flags.push_back("InitiallyUnlocked");
            r = nrtools::RaceRecord(s);
        }
        // The mission branch hands no XP to its spec, so it is added here; a race already received
        // it through s.xp, and adding it again would give the attribute twice.
        if (e.mission)
            r.floats.push_back({"XP", e.xp});
        // The domination values are written even when they are 0, while the link lists below are
        // left out when empty, so an event without rewards has no such attribute at all.
        r.floats.push_back({"CashValueDominate", e.cashDominate});
        r.floats.push_back({"XPDominate", e.xpDominate});
        r.floats.push_back({"DominationTime", e.dominationTime});
        if (!e.rewardsForCompletion.empty())
            r.keyLinks.push_back(RewardLinks("RewardsForCompletion", e.rewardsForCompletion));
        if (!e.rewardsForDominate.empty())
            r.keyLinks.push_back(RewardLinks("RewardsForDominate", e.rewardsForDominate));
        if (!e.unlockEvents.empty())
            r.keyLinks.push_back(RewardLinks("UnlockEvents", e.unlockEvents));
        out.push_back(std::move(r));
    }
    return out;
}

inline std::vector<GameplayRecord> ItemRecords(const std::vector<RewardItem>& items)
{
    std::vector<GameplayRecord> out;
    for (const RewardItem& i : items) {
        GameplayRecord r = RewardRec(i.name, "");
        r.texts.push_back({"RewardKind", i.kind});
        r.floats.push_back({"RewardAmount", i.amount});
        out.push_back(std::move(r));
    }
    return out;
}

// Carries just the links of a level. The number and the threshold reach the career through Start,
// so a level must be passed to both.
inline std::vector<GameplayRecord> LevelRecords(const std::vector<RewardLevel>& levels)
{
    std::vector<GameplayRecord> out;
    for (const RewardLevel& l : levels) {
        GameplayRecord r = RewardRec(l.name, "");
        if (!l.rewards.empty())
            r.keyLinks.push_back(RewardLinks("RewardsForLevel", l.rewards));
        if (!l.unlockEvents.empty())
            r.keyLinks.push_back(RewardLinks("UnlockEvents", l.unlockEvents));
        out.push_back(std::move(r));
    }
    return out;
}

// The roots and every leaf class collection of the logic graph.
inline std::vector<GameplayRecord> LogicRoots()
{
    // The three roots come first because the class collections below name them as parents, and a
    // parent has to precede its children in the written list.
    std::vector<GameplayRecord> r;
    r.push_back(RewardRec("logic_trigger", ""));
    r.push_back(RewardRec("logic_node", ""));
    r.push_back(RewardRec("logic_action", ""));
    for (const char* c : {"logic_and", "logic_or", "logic_not", "logic_node_test", "logic_node_complete_event",
                          "logic_node_dominate_event", "logic_node_complete_x_events", "logic_node_complete_x_of_events",
                          "logic_node_complete_x_xp", "logic_node_complete_xp", "logic_node_complete_level",
                          "logic_node_is_vo_played", "logic_node_max_fmv", "logic_node_max_vo"})
        r.push_back(RewardRec(c, "logic_node"));
    for (const char* c :
         {"logic_action_test", "logic_action_play_fmv", "logic_action_play_vo", "logic_action_unlock_event",
          "logic_action_unlock_quickrace", "logic_action_unlock_shop", "logic_action_race_now_remind",
          "logic_action_race_now_remind_stacked", "logic_action_pink_slip", "logic_action_achievement",
          "logic_action_alert", "logic_action_career_complete", "logic_action_text_flasher",
          "logic_action_set_position"})
        r.push_back(RewardRec(c, "logic_action"));
    return r;
}

// The children are record names of nodes and actions, which the test must supply as records too.
// Every trigger hangs under logic_trigger, so LogicRoots has to be in the list before it.
inline GameplayRecord RewardTrigger(const std::string& name, std::vector<std::string> children, bool autoEnable = true)
{
    GameplayRecord r = RewardRec(name, "logic_trigger");
    r.children = std::move(children);
    r.bools.push_back({"AutoEnable", autoEnable});
    return r;
}

// Records the services outside the career.
class RewardServicesLog : public GRewardServices {
public:
    GRewardSettings settings;
    // A 64-bit sum of 32-bit awards, so adding up large amounts does not overflow where a single
    // int32_t would.
    int64_t cash = 0;
    std::vector<std::string> achievements;
    int syncs = 0, refreshes = 0, zoneMessages = 0, icons = 0, statistics = 0, feats = 0;
    int place = 1;
    float raceTime = 0.0f;
    bool hasRacer = true;
    bool friends = false;

    GRewardSettings Settings() override { return settings; }
    void AddCareerCash(int32_t amount) override { cash += amount; }
    void RefreshRewards() override { ++refreshes; }
    void PostZoneMultiplier(bool) override { ++zoneMessages; }
    void AwardAchievement(const char* name) override { achievements.push_back(name); }
    void RequestAchievementSync() override { ++syncs; }
    bool FriendsServiceAvailable() override { return friends; }
    void ReportDominationFeat() override { ++feats; }
    void RefreshRaceNowIcons() override { ++icons; }
    // Writes the time even when it returns false, so a test can check that the caller obeys the
    // result and not the value.
    bool PlayerRaceTime(float* seconds) override
    {
        *seconds = raceTime;
        return hasRacer;
    }
    int PlayerPlace() override { return place; }
    void EventStatistics(bool, uint32_t, float, IEventParameters*) override { ++statistics; }
};

class RewardCareerServices : public GCareerServices {
public:
    // Filled by Start before the career object is created; LevelRecords hands out a copy.
    std::vector<GCareerLevelRecord> levels;
    std::vector<GCareerLevelRecord> LevelRecords() override { return levels; }
};

// The world: Load(records) then Start(...).
class RewardWorld {
public:
    // The services go in before Load or Start can run, so career code called from there already
    // finds them.
    RewardWorld()
    {
        GRewardServices::Install(&rewards);
        GCareerServices::Install(&career);
    }
    ~RewardWorld()
    {
        // Teardown runs from the users to what they use. The graph was built on the raw pointer of
        // mStore, so it must be gone and the cache cleared before mStore is reset; the store in
        // turn holds the database handle, so it goes before CloseOwned.
        GLogic::Destroy();
        GLogic::SetCache(nullptr);
        GRaceDatabase::Destroy();
        GRK3Game::Destroy();
        mStore.reset();
        GCareerDatabase::CloseOwned();
        GRewardServices::Install(nullptr);
        GCareerServices::Install(nullptr);
        GLogicLeafServices::Install(nullptr);
        // Null when Load was not called or failed, and then there is nothing to unbind or
        // unregister.
        if (mVault != nullptr) {
            mVault->Unbind(0);
            Attrib::CollectGarbage();
            mVault->Release();
            // The two names follow from the pack name "career" used in Load, so they must change
            // together.
            Attrib::UnregisterMemoryFile("career.bin");
            Attrib::UnregisterVault("career.vlt");
            Attrib::CollectGarbage();
        }
    }
    // The global services point at members of this object, so a copy would leave them aimed at the
    // first one and both destructors would tear down the same globals.
    RewardWorld(const RewardWorld&) = delete;
    RewardWorld& operator=(const RewardWorld&) = delete;

    // The vault of the records (with the race templates).
    bool Load(const std::vector<GameplayRecord>& given)
    {
        // Parents before the records that name them: the templates first.
        std::vector<GameplayRecord> records;
        // The plain activity template leads the list, ahead of the race templates and the caller's
        // records.
        GameplayRecord activity = RewardRec("activity", "");
        activity.isTemplate = true;
        records.push_back(activity);
        for (GameplayRecord& t : nrtools::RaceTemplateRecords())
            records.push_back(t);
        for (const GameplayRecord& r : given)
            records.push_back(r);
        nrtools::VaultWriter w("db");
        w.AddDatabase(8, 256, nrtools::GameplayAttributeTypes());
        nrtools::AddGameplayClass(w, records);
        // The attribute types are loaded before the career vault, which is written against them.
        // On failure mVault stays null, so the destructor skips the vault.
        if (!mDb.Load(nrtools::WriteVaultPack({{"db", w.Build()}})))
            return false;
        mPack = nrtools::WriteVaultPack({{"career", nrtools::WriteGameplayVault("career", records)}});
        mVault = Attrib::LoadVaultPack(mPack.data(), mPack.size(), "career", nullptr, 0, 0, false);
        return mVault != nullptr;
    }

    // The database rows of the events and levels, then the career object, the race database and
    // the logic graph over the real store.
    void Start(const std::vector<RewardEvent>& events, const std::vector<RewardLevel>& levels)
    {
        // The ASSERT macros need a void function and leave just this one when they fail, so a test
        // that goes on after a failed Start may find game still null.
        db = GCareerDatabase::EnsureOpen();
        ASSERT_NE(db, nullptr);
        static const char* const kNames[] = {
            "CurrentCareerXP", "LastCareerXPAwarded", "CareerCostToState", "CareerMostCostToState",
            "CareerStylePoints", "CareerMostStylePoints", "EarningsBoost", "StyleBoost", "ZoneMultiplierMax",
            "EngineBoost", "TransmissionBoost", "NOSBoost", "AirInductionBoost", "SuspensionBoost", "BrakesBoost",
            "TiresBoost", "PartsDiscount", "DoFlasher", "LeveledUp", "ShopDiscovered", "CareerComplete",
            "CareerDominated", "Career100Percent", "CareerID", "GenericFlasherHash1", "GenericFlasherHash2",
            "GenericFlasherHash3", "GenericFlasherHash4", "GenericFlasherHash5", "GenericFlasherHash6",
            "PursuitEndCount", "CareerPositionX", "CareerPositionY", "CareerPositionZ", "CareerRotation"};
        // Each name is stored as its hashed key with value 0, giving a career with no progress;
        // these rows are in place before LoadCareerValues reads the table.
        for (const char* name : kNames)
            Sql("INSERT INTO CareerData (CDKey, CDValue) VALUES (" + std::to_string(Attrib::StringToKey(name)) + ", 0)");
        for (const RewardEvent& e : events) {
            const std::string k = std::to_string(GRaceDatabase::EventKeyOf(e.eventId.c_str()));
            // Every event gets a row in all four tables with zero flags, state and time, so later
            // changes can be made to existing rows.
            Sql("INSERT INTO CareerEventTracking (Key, Rank, Flags) VALUES (" + k + ", 0, 0)");
            Sql("INSERT INTO CareerUnlocks (Key, Type, State) VALUES (" + k + ", 0, 0)");
            Sql("INSERT INTO UserUnlocks (Key, Type, State) VALUES (" + k + ", 0, 0)");
            Sql("INSERT INTO HighScores (Key, Type, Time) VALUES (" + k + ", 0, 0)");
        }
        for (const RewardLevel& l : levels) {
            // Level rows share the table with event rows but have Type 1 and the bare level number
            // as Key, for example Key 3 for level 3.
            Sql("INSERT INTO CareerUnlocks (Key, Type, State) VALUES (" + std::to_string(l.level) + ", 1, 0)");
            GCareerLevelRecord record;
            record.collectionName = l.name;
            record.level = l.level;
            record.raceXP = l.threshold;
            career.levels.push_back(record);
        }
        // The table must exist before the store is made over it, and the store before
        // GLogic::Build, which receives it last, once the career and race database are up.
        ASSERT_TRUE(GCareerStore::CreateTable(db));
        mStore = std::make_unique<GCareerStore>(db);
        game = GRK3Game::Create();
        ASSERT_TRUE(game->LoadCareerValues());
        GRaceDatabase::Create(nullptr);
        ASSERT_NE(GRaceDatabase::Get(), nullptr);
        GLogic::Build(mStore.get());
    }

    // A failure is reported with the statement and SQLite's message, but the ASSERT returns from
    // this helper alone and the caller carries on.
    void Sql(const std::string& text)
    {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error), SQLITE_OK) << text << ": " << (error ? error : "");
    }
    int64_t Int(const std::string& text)
    {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, text.c_str(), -1, &s, nullptr);
        // Stays at -999 when the statement does not prepare or finds no row, which tells a missing
        // row from a stored 0. Finalizing a null statement does nothing, so the failure path needs
        // no branch.
        int64_t v = -999;
        if (s != nullptr && sqlite3_step(s) == SQLITE_ROW)
            v = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        return v;
    }
    static uint32_t EventKey(const std::string& eventId) { return GRaceDatabase::EventKeyOf(eventId.c_str()); }
    int64_t Flags(const std::string& eventId)
    {
        return Int("SELECT Flags FROM CareerEventTracking WHERE Key = " + std::to_string(EventKey(eventId)));
    }
    // Leaves out Type 1, whose keys are level numbers, and Type 3, so an event's hash can't pick
    // up a row of those kinds.
    int64_t UnlockState(const std::string& eventId)
    {
        return Int("SELECT State FROM CareerUnlocks WHERE Type != 1 AND Type != 3 AND Key = " +
                   std::to_string(EventKey(eventId)));
    }

    RewardServicesLog rewards;
    RewardCareerServices career;
    // Borrowed pointers, null until Start: the destructor closes the database and destroys the
    // game through their own static calls.
    sqlite3* db = nullptr;
    GRK3Game* game = nullptr;

private:
    // Declared first, so it is destroyed after the other members, and the type database outlives
    // the vault that the destructor body releases.
    attribtest::OwnDatabaseScope mDb;
    // Kept as a member because the vault is loaded from these bytes; a local buffer would be gone
    // when Load returns.
    std::vector<uint8_t> mPack;
    Attrib::Vault* mVault = nullptr;
    std::unique_ptr<GCareerStore> mStore;
};

} // namespace rewardtest
