#pragma once
// The race database's test data and fixture: a resident pack "gpcore" (templates, characters,
// races of every case the tests read, a mission and a race bin) and a streamed pack "race_a"
// (track layouts, their markers, and a race whose home is that pack), written under a temporary
// content root and booted as the game does: the packs load, the race database is built over them,
// then the loading buffers are made and the streamed packs unload. The fixture is the packs' host,
// so pack loads and unloads reach the database.
#include "demo/DemoRaces.h"
#include "game/core/attrib/AttribKey.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "tests/game/gameplay/GameplayTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace gracetest {

using nrtools::GameplayRecord;

// World places of the markers (x east, y up, z north) and their headings.
struct GRaceTestPlace {
    const char* name;
    float world[3];
    float rotation;
};
inline const GRaceTestPlace kGRaceTestPlaces[] = {
    {"race_a/markers/start", {10.0f, 0.0f, 20.0f}, 90.0f},  {"race_a/markers/cp1", {100.0f, 0.0f, 20.0f}, 0.0f},
    {"race_a/markers/cp2", {200.0f, 1.0f, 60.0f}, 45.0f},   {"race_a/markers/finish", {250.0f, 0.0f, 90.0f}, 0.0f},
    {"gpcore/markers/m_start", {-5.0f, 0.0f, 7.0f}, 0.0f},  {"gpcore/markers/m_finish", {30.0f, 2.0f, -9.0f}, 0.0f},
    // The sprint's shortcut places: one far from any road, one on the race-route tests' shortcut
    // (the middle of its diagonal, facing along it).
    {"race_a/markers/sc_far", {5000.0f, 0.0f, 5000.0f}, 0.0f}, {"race_a/markers/sc_cut", {137.5f, 0.0f, 202.5f}, 45.0f},
};

inline nrtools::RaceSpec GRaceTestRace(const std::string& name, const std::string& eventId, int32_t type = 0)
{
    nrtools::RaceSpec s;
    s.name = name;
    s.eventId = eventId;
    s.raceType = type;
    s.laps = 1;
    return s;
}

struct GRaceTestData {
    std::vector<GameplayRecord> core, streamed, all;
    std::vector<uint8_t> image;

    GRaceTestData()
    {
        core = gptest::TemplateRecords();
        for (GameplayRecord& t : nrtools::RaceTemplateRecords())
            core.push_back(t);
        core.push_back(gptest::SmallGameplay::Kind("gpcore/characters/a", "character", 4));
        core.push_back(gptest::SmallGameplay::Kind("gpcore/characters/b", "character", 4));
        for (const GRaceTestPlace& p : kGRaceTestPlaces)
            (std::string(p.name).rfind("gpcore", 0) == 0 ? core : streamed)
                .push_back(nrtools::RaceMarkerRecord(p.name, p.world, p.rotation));

        nrtools::TrackLayoutSpec layout;
        layout.name = "race_a/layouts/sprint";
        layout.vault = "race_a";
        layout.length = 470.0f;
        layout.start = "race_a/markers/start";
        layout.checkpoints = {"race_a/markers/cp1", "race_a/markers/cp2"};
        layout.finish = "race_a/markers/finish";
        layout.shortcuts = {"race_a/markers/sc_far", "race_a/markers/sc_cut"};
        // The sprint's barrier exemption: the road of the loop's shortcut stays open.
        layout.layoutMarkers = {"race_a/markers/sc_cut"};
        streamed.push_back(nrtools::TrackLayoutRecord(layout));
        layout.shortcuts.clear();
        layout.layoutMarkers.clear();
        layout.name = "race_a/layouts/loop";
        layout.length = 1000.0f;
        layout.finish = "race_a/markers/start";
        streamed.push_back(nrtools::TrackLayoutRecord(layout));

        nrtools::RaceSpec sprint = GRaceTestRace("gpcore/races/sprint", "sprint", 0);
        sprint.trackLayout = "race_a/layouts/sprint";
        sprint.vault = "race_a";
        sprint.opponents = {"gpcore/characters/a", "gpcore/characters/b"};
        sprint.cashValue = 12345.0f;
        sprint.xp = 150.0f;
        sprint.mapX = 11.0f;
        sprint.mapY = -4.0f;
        sprint.flags = {"InitiallyUnlocked", "ListedAtStart", "StoryCritical"};
        GameplayRecord sprintRecord = nrtools::RaceRecord(sprint);
        sprintRecord.floats.push_back({"DominationTime", 90.0f});
        sprintRecord.floats.push_back({"RivalBestTime", 61.237f});
        sprintRecord.floats.push_back({"CashValueDominate", 0.5f});
        sprintRecord.ints.push_back({"TrafficLevel", 40});
        // The shortcuts' chances: the first for shortcut 0 only (a percentage), the second for
        // shortcuts 0 and 1.
        sprintRecord.floats.push_back({"0x4EFB950A", 75.0f});
        {
            const float second[2] = {0.0f, 0.5f};
            std::vector<uint8_t> bytes(sizeof second);
            std::memcpy(bytes.data(), second, sizeof second);
            sprintRecord.arrays.push_back({"0x16FABA11", "float", bytes});
        }
        core.push_back(sprintRecord);

        nrtools::RaceSpec circuit = GRaceTestRace("gpcore/races/circuit", "circuit", 1);
        circuit.laps = 3;
        circuit.trackLayout = "race_a/layouts/loop";
        circuit.flags = {"IsLoopingRace", "AvailableOnline", "StartsLocked"};
        core.push_back(nrtools::RaceRecord(circuit));

        core.push_back(nrtools::RaceRecord(GRaceTestRace("gpcore/races/longname", "averyverylongeventname")));
        core.push_back(nrtools::RaceRecord(GRaceTestRace("gpcore/races/outrun", "outrun", 4)));

        // Cop density and difficulty of the same value.
        for (int d : {0, 33, 34, 66, 67}) {
            nrtools::RaceSpec s = GRaceTestRace("gpcore/races/cop" + std::to_string(d), "cop_" + std::to_string(d));
            s.copDensity = d;
            s.difficulty = d;
            if (d == 33)
                s.flags = {"PursuitRace"}; // the event lets police take part
            core.push_back(nrtools::RaceRecord(s));
        }
        nrtools::RaceSpec cops = GRaceTestRace("gpcore/races/cop0c", "cop_0c");
        cops.flags = {"CopsInRace"};
        GameplayRecord copsRecord = nrtools::RaceRecord(cops);
        copsRecord.floats.push_back({"PursuitSpeedLimit", 31.25f}); // its police cars' limit, m/s
        core.push_back(copsRecord);

        nrtools::RaceSpec boss = GRaceTestRace("gpcore/races/boss", "boss");
        boss.opponents = {"gpcore/characters/a"};
        boss.flags = {"BossRace", "InitiallyUnlocked", "StartsLocked"};
        core.push_back(nrtools::RaceRecord(boss));
        nrtools::RaceSpec restricted = GRaceTestRace("gpcore/races/restricted", "restricted");
        restricted.flags = {"OnlineRestricted"};
        core.push_back(nrtools::RaceRecord(restricted));
        nrtools::RaceSpec keep = GRaceTestRace("gpcore/races/keep", "keep");
        keep.flags = {"KeepPlayerState", "ListedAtStart"};
        core.push_back(nrtools::RaceRecord(keep));

        nrtools::MissionSpec mission;
        mission.name = "gpcore/missions/m1";
        mission.eventId = "mission_one";
        mission.missionType = 2;
        mission.start = "gpcore/markers/m_start";
        mission.finish = "gpcore/markers/m_finish";
        mission.cashValue = 777.0f;
        mission.flags = {"StoryCritical", "InitiallyUnlocked"};
        core.push_back(nrtools::MissionRecord(mission));
        core.push_back(nrtools::RaceBinRecord("gpcore/bins/bin1", "race_a", {"gpcore/races/sprint"}));

        // A race whose home is the streamed pack.
        nrtools::RaceSpec away = GRaceTestRace("race_a/races/away", "away", 2);
        away.trackLayout = "race_a/layouts/sprint";
        away.cashValue = 2000.0f;
        away.xp = 75.0f;
        away.flags = {"ListedAtStart"};
        streamed.push_back(nrtools::RaceRecord(away));

        all = core;
        all.insert(all.end(), streamed.begin(), streamed.end());
        std::vector<nrtools::GameplayPack> packs;
        packs.push_back({"gpcore", nrtools::WriteGameplayVault("gpcore", core)});
        packs.push_back({"race_a", nrtools::WriteGameplayVault("race_a", streamed)});
        image = nrtools::WriteGameplayImage(packs);
    }
};

class GRaceDbFixture : public fstest::DiskRoot, public IGameplayPackHost {
protected:
    static constexpr const char* kFileName = "GLOBAL\\GAMEPLAY.BIN";

    // The records the gameplay class defines and the image (the test data unless overridden).
    virtual std::vector<GameplayRecord> DefinedRecords() { return mData.all; }
    virtual std::vector<uint8_t> Image() { return mData.image; }

    void SetUp() override
    {
        DiskRoot::SetUp();
        bFlushHandleCache();
        mDb = std::make_unique<attribtest::OwnDatabaseScope>();
        std::vector<GameplayRecord> defined = DefinedRecords();
        defined.push_back(nrtools::RaceAttributeDefinitions());
        ASSERT_TRUE(mDb->Load(gptest::GameplayDbPack(defined))) << Attrib::GetLastVaultError();
        GInstanceTable::SetActive(&mTable);
        bFlushHandleCache();
        const std::vector<uint8_t> written = Image();
        Write("GLOBAL/GAMEPLAY.BIN", written);
        Write("GLOBAL/GAMEPLAY.LZC", nrtools::WriteGameplayLzc(written));
        bFlushHandleCache();
        mPacks = std::make_unique<GVaultPacks>(this);
        size_t size = 0;
        uint8_t* image = GVaultPacks::LoadGameplayFile(kFileName, &size);
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(mPacks->Load(kFileName, image, size));
        mRaces = std::make_unique<GRaceDatabase>(mPacks.get());
        mPacks->AllocateLoadingBuffers();
    }
    void TearDown() override
    {
        mRaces.reset();
        // Streamed packs go before the resident one their records derive from.
        if (mPacks)
            for (uint32_t i = 0; i < mPacks->GetPackCount(); ++i)
                if (GVaultPack* p = mPacks->GetPack(i); p->IsLoaded() && !p->IsResident())
                    mPacks->UnloadPack(p);
        mPacks.reset();
        GInstanceTable::SetActive(nullptr);
        mTable.Free();
        mDb.reset();
        bWaitForReads(nullptr);
        bFlushHandleCache();
        DiskRoot::TearDown();
    }

    void OnPackLoaded(GVaultPack* pack) override
    {
        if (mRaces)
            mRaces->OnPackLoaded(pack);
    }
    void OnPackUnloading(GVaultPack* pack) override
    {
        if (mRaces)
            mRaces->OnPackUnloading(pack);
    }

    static uint32_t Key(const char* text) { return Attrib::StringToKey(text); }
    GRaceParametersImpl* Race(const char* eventId) { return GRaceDatabase::AsRace(mRaces->GetEventParametersByName(eventId)); }

    GRaceTestData mData;
    GInstanceTable mTable;
    std::unique_ptr<attribtest::OwnDatabaseScope> mDb;
    std::unique_ptr<GVaultPacks> mPacks;
    std::unique_ptr<GRaceDatabase> mRaces;
};

} // namespace gracetest
