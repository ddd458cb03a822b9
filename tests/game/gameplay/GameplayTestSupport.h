#pragma once
// Reusable pieces of the gameplay tests: a small written gameplay data set (the "db" vault with
// the gameplay class, and "GLOBAL\GAMEPLAY.BIN" with its ".LZC" twin holding the resident pack
// "gpcore" and a few streamed packs), and a fixture that writes it under a temporary content root,
// loads the "db" vault, and gives the test an active instance table. At the end every pack is
// unloaded, the "db" vault and the database go away and the previous allocator comes back.
#include "formats/GameplayPackWriter.h"
#include "formats/VaultWriter.h"
#include "game/core/attrib/Vault.h"
#include "game/core/file/bFile.h"
#include "game/gameplay/instances/GInstanceTable.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/manager/GVaultPacks.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace gptest {

using nrtools::GameplayRecord;

inline uint32_t RecordKey(const std::string& name) { return nrtools::GameplayRecordKey(name); }

// The templates every instance derives from (in "gpcore"), with a sub-template of markers.
inline std::vector<GameplayRecord> TemplateRecords()
{
    std::vector<GameplayRecord> r;
    for (const char* t : {"activity", "messagehandler", "state", "character", "trigger", "marker",
                          "mission_constraint", "track_layout"}) {
        GameplayRecord g;
        g.name = t;
        g.isTemplate = true;
        r.push_back(g);
    }
    GameplayRecord grid;
    grid.name = "markers/grid_template";
    grid.parent = "marker";
    grid.isTemplate = true;
    grid.keyLinks.push_back({"Anchor", {"gpcore/markers/home"}, false}); // inherited by every grid marker
    r.push_back(grid);
    return r;
}

// The data set: "gpcore" (templates, a home marker, a trigger that names it), "career_a" (two
// characters and a trigger, no connections; slot flag given by the test), "event_b" (grid markers
// linked to each other and to their children, an activity with two states, a template that makes
// nothing) and "event_c" (the largest: many markers with long key lists).
struct SmallGameplay {
    std::vector<nrtools::GameplayPack> packs;
    std::vector<uint8_t> image;
    std::vector<GameplayRecord> all; // every record of every pack

    static GameplayRecord Kind(const std::string& name, const std::string& parent, uint8_t kind)
    {
        GameplayRecord g;
        g.name = name;
        g.parent = parent;
        g.kind = kind;
        return g;
    }

    SmallGameplay()
    {
        std::vector<GameplayRecord> core = TemplateRecords();
        core.push_back(Kind("gpcore/markers/home", "marker", 5));
        GameplayRecord gate = Kind("gpcore/triggers/gate", "trigger", 6);
        gate.keyLinks.push_back({"Target", {"gpcore/markers/home"}, false});
        core.push_back(gate);

        std::vector<GameplayRecord> career;
        career.push_back(Kind("career_a/characters/rival", "character", 4));
        career.push_back(Kind("career_a/characters/boss", "character", 4));
        career.push_back(Kind("career_a/triggers/start", "trigger", 6));
        GameplayRecord unused = Kind("career_a/characters/template", "character", 4);
        unused.isTemplate = true;
        career.push_back(unused);

        std::vector<GameplayRecord> event;
        GameplayRecord m1 = Kind("event_b/grid/m1", "markers/grid_template", 5);
        m1.keyLinks.push_back({"NextMarker", {"event_b/grid/m2"}, false});
        m1.keyLinks.push_back({"Waypoints", {"event_b/grid/m2", "event_b/grid/m3", "career_a/characters/rival"}, true});
        m1.children = {"event_b/grid/m2", "event_b/grid/sub\\m3", "career_a/characters/boss"};
        event.push_back(m1);
        event.push_back(Kind("event_b/grid/m2", "markers/grid_template", 5));
        event.push_back(Kind("event_b/grid/m3", "markers/grid_template", 5));
        event.push_back(Kind("event_b/grid/sub\\m3", "markers/grid_template", 5));
        GameplayRecord race = Kind("event_b/race", "activity", 1);
        race.children = {"event_b/states/initial", "event_b/states/done"};
        event.push_back(race);
        GameplayRecord initial = Kind("event_b/states/initial", "state", 3);
        initial.texts.push_back({"Name", "initial"});
        event.push_back(initial);
        GameplayRecord done = Kind("event_b/states/done", "state", 3);
        done.texts.push_back({"Name", "done"});
        event.push_back(done);

        std::vector<GameplayRecord> big;
        for (int i = 0; i < 24; ++i) {
            GameplayRecord m = Kind("event_c/route/p" + std::to_string(i), "marker", 5);
            GameplayRecord::KeyLink list{"Route", {}, true};
            for (int j = 0; j < 12; ++j)
                list.targets.push_back("event_c/route/p" + std::to_string((i + j + 1) % 24));
            m.keyLinks.push_back(list);
            m.texts.push_back({"Description", std::string(40 + i, 'd')});
            big.push_back(m);
        }

        for (const auto* list : {&core, &career, &event, &big})
            all.insert(all.end(), list->begin(), list->end());
        packs.push_back({"gpcore", nrtools::WriteGameplayVault("gpcore", core)});
        packs.push_back({"career_a", nrtools::WriteGameplayVault("career_a", career)});
        packs.push_back({"event_b", nrtools::WriteGameplayVault("event_b", event)});
        packs.push_back({"event_c", nrtools::WriteGameplayVault("event_c", big)});
        image = nrtools::WriteGameplayImage(packs);
    }
};

// The "db" vault: the database record with the gameplay types (and any further types a test's own
// classes use) and the gameplay class, defining the attributes of the records.
inline std::vector<uint8_t> GameplayDbPack(const std::vector<GameplayRecord>& records = {},
                                           const std::vector<std::pair<std::string, uint32_t>>& moreTypes = {})
{
    nrtools::VaultWriter w("db");
    std::vector<std::pair<std::string, uint32_t>> types = nrtools::GameplayAttributeTypes();
    types.insert(types.end(), moreTypes.begin(), moreTypes.end());
    w.AddDatabase(8, 256, types);
    nrtools::AddGameplayClass(w, records);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

// Writes the data under a temporary content root, loads "db", makes an instance table active.
class GameplayDataFixture : public fstest::DiskRoot {
protected:
    static constexpr const char* kFileName = "GLOBAL\\GAMEPLAY.BIN";

    void SetUp() override
    {
        DiskRoot::SetUp();
        bFlushHandleCache();
        mDb = std::make_unique<attribtest::OwnDatabaseScope>();
        ASSERT_TRUE(mDb->Load(GameplayDbPack(mData.all))) << Attrib::GetLastVaultError();
        GInstanceTable::SetActive(&mTable);
    }
    void TearDown() override
    {
        mPacks.reset();
        GInstanceTable::SetActive(nullptr);
        mTable.Free();
        mDb.reset();
        bWaitForReads(nullptr);
        bFlushHandleCache();
        DiskRoot::TearDown();
    }

    // Writes GLOBAL/GAMEPLAY.BIN and GLOBAL/GAMEPLAY.LZC of the image (the file layer forgets
    // what it knew of the old ones).
    void WriteImage(const std::vector<uint8_t>& image)
    {
        bFlushHandleCache();
        Write("GLOBAL/GAMEPLAY.BIN", image);
        Write("GLOBAL/GAMEPLAY.LZC", nrtools::WriteGameplayLzc(image));
        bFlushHandleCache();
    }
    // Boots the packs from the written file as the manager does (read the ".LZC", load, then the
    // loading buffers); false when any step fails.
    bool Boot(IGameplayPackHost* host = nullptr, bool buffers = true)
    {
        mPacks = std::make_unique<GVaultPacks>(host);
        size_t size = 0;
        uint8_t* image = GVaultPacks::LoadGameplayFile(kFileName, &size);
        if (!image)
            return false;
        if (!mPacks->Load(kFileName, image, size)) {
            GVaultPacks::FreeGameplayFile(image);
            return false;
        }
        if (buffers)
            mPacks->AllocateLoadingBuffers();
        return true;
    }

    SmallGameplay mData;
    GInstanceTable mTable;
    std::unique_ptr<attribtest::OwnDatabaseScope> mDb;
    std::unique_ptr<GVaultPacks> mPacks;
};

} // namespace gptest
