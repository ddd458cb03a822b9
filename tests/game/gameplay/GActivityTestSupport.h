#pragma once
// What the activity, event and statistics tests share: the event system, the script runtime with
// the typed message registry, an attribute database with the gameplay class and a vault "acts" of
// records written by the test, an active instance table, a recording activity host (runtime, post
// office, object-state store, instance look-up, event rounds) and a gameplay seam that finds
// instances in that table. At the end the instances the test made, the vault, the runtime and the
// event system go away in that order.
#include "formats/GameplayPackWriter.h"
#include "formats/VaultWriter.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/sequencer/EventSequencer.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/instances/GInstanceTable.h"
#include "game/gameplay/manager/GStateBlock.h"
#include "game/script/LuaHeap.h"
#include "game/script/Runtime.h"
#include "game/script/ScriptMessages.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/gameplay/GameplayTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace gbtest {

using nrtools::GameplayRecord;

inline uint32_t Key(const std::string& name) { return nrtools::GameplayRecordKey(name); }

// The host the tests install: the fixture's runtime, store and table.
struct GbRecordingHost : GActivityHost {
    GameCore::Lua::IRuntime* GetScriptRuntime() override { return runtime; }
    void SubscribeScriptMessages(uint32_t type, GameCore::Lua::IMessageHandler* handler) override
    {
        ++subscribes;
        if (runtime != nullptr && runtime->GetPostOffice() != nullptr)
            runtime->GetPostOffice()->Subscribe(type, handler);
    }
    void UnsubscribeScriptMessages(uint32_t type, GameCore::Lua::IMessageHandler* handler) override
    {
        ++unsubscribes;
        if (runtime != nullptr && runtime->GetPostOffice() != nullptr)
            runtime->GetPostOffice()->Unsubscribe(type, handler);
    }
    GObjectStateStore* GetObjectStateStore() override { return store; }
    GRuntimeInstance* FindInstance(uint32_t key) override { return table != nullptr ? table->Find(key) : nullptr; }
    void LinkConnections() override { ++links; }
    bool GetEventRounds(uint32_t eventKey, int32_t* rounds) override
    {
        asked.push_back(eventKey);
        if (!hasEvent)
            return false;
        *rounds = eventRounds;
        return true;
    }

    GameCore::Lua::Runtime* runtime = nullptr;
    GObjectStateStore* store = nullptr;
    GInstanceTable* table = nullptr;
    int subscribes = 0, unsubscribes = 0, links = 0;
    bool hasEvent = false;
    int32_t eventRounds = 0;
    std::vector<uint32_t> asked;
};

// The gameplay seam as EChangeState and the statistics read it.
struct GbGameStatus : IGameStatus {
    int GetEventMode() override { return eventMode; }
    int eventMode = 0;
};
struct GbGameplay : IGameplay {
    GRuntimeInstance* FindRuntimeInstance(uint32_t key) override { return table != nullptr ? table->Find(key) : nullptr; }
    IGameStatus* GameStatus() override { return status; }
    GInstanceTable* table = nullptr;
    IGameStatus* status = nullptr;
};

// A script heap large enough for the 64-bit state.
inline constexpr size_t kGbHeapSize = 0x60000;
inline constexpr size_t kGbHeapReserve = 0x3000;

class GbGameplayFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        EventSys::Config config;
        config.allocator = &mEventAllocator;
        config.queueSize[0] = 0x10000;
        config.queueSize[1] = 1024;
        config.queueSize[2] = 1024;
        config.queueSize[3] = 1024;
        config.postOffice = 1;
        config.sequencerCapacity = 8;
        EventSequencer::Install();
        ASSERT_TRUE(EventSys::Init(config));
        EventSys::ChainGameQueues();
        GameCore::Lua::RegisterScriptMessageTypes();
        mRuntime = std::make_unique<GameCore::Lua::Runtime>(mPolicy);
        L = mRuntime->GetState();

        mDb = std::make_unique<attribtest::OwnDatabaseScope>();
        ASSERT_TRUE(mTable.Allocate(256));
        GInstanceTable::SetActive(&mTable);

        mScratch = static_cast<uint8_t*>(std::aligned_alloc(16, kScratchBytes));
        mStore.SetBuffer(mScratch, kScratchBytes);
        mHost.runtime = mRuntime.get();
        mHost.store = &mStore;
        mHost.table = &mTable;
        GActivity::SetHost(&mHost);
        mGameplay.table = &mTable;
        mGameplay.status = &mStatus;
        mPreviousGameplay = Seam<IGameplay>::Install(&mGameplay);
    }

    void TearDown() override
    {
        // Newest first: activities before the states and handlers they point at.
        while (!mInstances.empty()) {
            delete mInstances.back();
            mInstances.pop_back();
        }
        Seam<IGameplay>::Install(mPreviousGameplay);
        GActivity::SetHost(nullptr);
        UnloadVault();
        GInstanceTable::SetActive(nullptr);
        mTable.Free();
        mDb.reset();
        mStore.SetBuffer(nullptr, 0);
        std::free(mScratch);
        mRuntime.reset();
        EventSys::Shutdown();
    }

    // Loads the records (with the templates every instance derives from) as the vault "acts", after
    // the vault "db" whose gameplay class defines their attributes. Once per test.
    bool LoadRecords(std::vector<GameplayRecord> records)
    {
        std::vector<GameplayRecord> all = gptest::TemplateRecords();
        all.insert(all.end(), records.begin(), records.end());
        if (mVault != nullptr || !mDb->Load(gptest::GameplayDbPack(all)))
            return false;
        mVaultPack = nrtools::WriteVaultPack({{"acts", nrtools::WriteGameplayVault("acts", all)}});
        mVault = Attrib::LoadVaultPack(mVaultPack.data(), mVaultPack.size(), "acts", nullptr, 0, 0, false);
        return mVault != nullptr;
    }
    void UnloadVault()
    {
        if (mVault == nullptr)
            return;
        mVault->Unbind(0);
        Attrib::CollectGarbage();
        mVault->Release();
        Attrib::UnregisterMemoryFile("acts.bin");
        Attrib::UnregisterVault("acts.vlt");
        Attrib::CollectGarbage();
        mVault = nullptr;
    }

    template <typename T, typename... Args>
    T* Make(Args&&... args)
    {
        T* instance = new T(std::forward<Args>(args)...);
        mInstances.push_back(instance);
        return instance;
    }
    // Deletes one instance the test made.
    void Delete(GRuntimeInstance* instance)
    {
        for (size_t i = 0; i < mInstances.size(); ++i)
            if (mInstances[i] == instance) {
                mInstances.erase(mInstances.begin() + long(i));
                delete instance;
                return;
            }
    }

    // Fires every queued event (state changes, queued messages).
    static int Drain()
    {
        int fired = 0;
        while (EventSys::Pump(3) && fired < 10000)
            ++fired;
        return fired;
    }
    // Runs a chunk; false on a script error.
    bool Run(const std::string& chunk) { return mRuntime->DoString(chunk.c_str()) == 0; }
    // The global `log` table as one text "a,b,c".
    std::string Log()
    {
        lua_getglobal(L, "log");
        std::string out;
        if (lua_istable(L, -1)) {
            const int n = int(lua_objlen(L, -1));
            for (int i = 1; i <= n; ++i) {
                lua_rawgeti(L, -1, i);
                if (!out.empty())
                    out += ",";
                const char* s = lua_tostring(L, -1);
                out += s != nullptr ? s : "?";
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
        return out;
    }
    void ClearLog() { Run("log = {}"); }

    // A handler record whose chunk defines h_XXXXXXXX from `body` (instance, message, t in scope).
    static GameplayRecord Handler(const std::string& name, const std::string& state, const std::string& owner,
                                  const char* messageType, const std::string& body)
    {
        GameplayRecord r;
        r.name = name;
        r.parent = "messagehandler";
        r.kind = 2;
        r.keyLinks.push_back({"stateref", {state}, false});
        r.keyLinks.push_back({"handler_owner", {owner}, false});
        r.ints.push_back({"MessageType", int32_t(UCrc32::HashString(messageType))});
        char function[16];
        std::snprintf(function, sizeof function, "h_%08X", Key(name));
        std::string error;
        r.bytes.push_back({"bytecode", nrtools::CompileLuaChunk(std::string("function ") + function +
                                                                     "(instance, message, t) " + body + " end",
                                                                 name, &error)});
        EXPECT_TRUE(error.empty()) << error;
        return r;
    }
    static GameplayRecord State(const std::string& name, const std::string& stateName, const std::string& templateRef)
    {
        GameplayRecord r;
        r.name = name;
        r.parent = "state";
        r.kind = 3;
        r.texts.push_back({"Name", stateName});
        r.keyLinks.push_back({"templateref", {templateRef}, false});
        return r;
    }
    static GameplayRecord Record(const std::string& name, const std::string& parent, uint8_t kind, bool isTemplate = false)
    {
        GameplayRecord r;
        r.name = name;
        r.parent = parent;
        r.kind = kind;
        r.isTemplate = isTemplate;
        return r;
    }

    static constexpr uint32_t kScratchBytes = 16384;

    EventSys::EventAllocator mEventAllocator;
    GameCore::GPolicy mPolicy{kGbHeapSize, kGbHeapReserve};
    std::unique_ptr<GameCore::Lua::Runtime> mRuntime;
    lua_State* L = nullptr;
    std::unique_ptr<attribtest::OwnDatabaseScope> mDb;
    std::vector<uint8_t> mVaultPack;
    Attrib::Vault* mVault = nullptr;
    GInstanceTable mTable;
    uint8_t* mScratch = nullptr;
    GObjectStateStore mStore;
    GbRecordingHost mHost;
    GbGameStatus mStatus;
    GbGameplay mGameplay;
    IGameplay* mPreviousGameplay = nullptr;
    std::vector<GRuntimeInstance*> mInstances;
};

} // namespace gbtest
