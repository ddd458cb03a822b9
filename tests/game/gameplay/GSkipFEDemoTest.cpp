// Gameplay entered without the front end (a benchmark run) over the demo's gameplay data, as
// make_demo_content writes it: it begins in the skip-front-end hub, whose activity runs, and that
// hub, with nothing in its event list, tells the vehicle cache the game is in free roam; with the
// front end, gameplay begins in the career start instead.
#include "demo/DemoGameplay.h"
#include "demo/DemoRaceFlow.h"
#include "demo/DemoRaces.h"
#include "game/core/UCrc32.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/sequencer/EventSequencer.h"
#include "game/engine/events/PellianMessage.h"
#include "game/gameplay/Gameplay.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/gameplay/hubs/GHubServices.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/script/Runtime.h"
#include "game/script/ScriptMessages.h"
#include "game/shell/public/IShell.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/gameplay/GameplayTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using gptest::GameplayRecord;
namespace Msg = GameCore::Lua::Messages;

constexpr uint32_t kSkipFEVehicleCachePort = UCrc32::Constant("VehicleCache");
constexpr uint32_t kSkipFEFrontendPort = UCrc32::Constant("Frontend");

// The hubs' posts as they go out (type, port), still delivered as the program delivers them.
class SkipFEPostWatch : public GHubServices {
public:
    std::vector<std::pair<uint32_t, uint32_t>> posts;
    void Post(Pellian::Message* message, uint32_t port, bool immediate) override
    {
        posts.push_back({message->type, port});
        GHubServices::Post(message, port, immediate);
    }
    size_t Count(uint32_t type, uint32_t port) const
    {
        size_t n = 0;
        for (const auto& p : posts)
            n += (p.first == type && p.second == port) ? 1 : 0;
        return n;
    }
};

class SkipFEBenchmarkShell : public IShell {
public:
    bool BenchmarkRun() override { return true; }
};

class GSkipFEDemo : public fstest::DiskRoot {
protected:
    void SetUp() override
    {
        DiskRoot::SetUp();
        // The event queues and the script runtime: the hubs' scripts run as the program runs them.
        EventSys::Config config;
        config.allocator = &eventAllocator;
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
        bFlushHandleCache();
        std::vector<GameplayRecord> defined;
        for (const auto& pack : nrtools::DemoGameplayPacks())
            defined.insert(defined.end(), pack.second.begin(), pack.second.end());
        defined.push_back(nrtools::RaceAttributeDefinitions());
        db = std::make_unique<attribtest::OwnDatabaseScope>();
        ASSERT_TRUE(db->Load(gptest::GameplayDbPack(defined))) << Attrib::GetLastVaultError();
        GInstanceTable::SetActive(&table);
        const std::vector<uint8_t> image = nrtools::WriteDemoGameplayImage();
        Write("GLOBAL/GAMEPLAY.BIN", image);
        Write("GLOBAL/GAMEPLAY.LZC", nrtools::WriteGameplayLzc(image));
        bFlushHandleCache();
        Seam<IGameplay>::Install(&gameplay);
        GHubServices::Install(&watch);
        GIMessageAdapter::SetMode(0);
        manager = GManager::Create("GLOBAL\\GAMEPLAY.BIN");
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(manager->IsDataLoaded());
        manager->AllocateLoadingBuffers();
        manager->SetWorld(&world);
        manager->CreateScriptRuntime(&policy);
        races = GRaceDatabase::Create();
        ASSERT_NE(races, nullptr);
    }
    void TearDown() override
    {
        if (manager != nullptr && manager->IsInGameplay())
            manager->ExitGameplay();
        GRaceDatabase::Destroy();
        GManager::Destroy();
        GHubServices::Install(nullptr);
        Seam<IGameplay>::Install(nullptr);
        GIMessageAdapter::DestroyAll();
        GInstanceTable::SetActive(nullptr);
        table.Free();
        db.reset();
        bWaitForReads(nullptr);
        bFlushHandleCache();
        EventSys::Shutdown();
        DiskRoot::TearDown();
    }

    static void Drain()
    {
        for (int fired = 0; EventSys::Pump(3) && fired < 10000; ++fired) {
        }
    }

    bool Runs(const char* name)
    {
        auto* activity = dynamic_cast<GActivity*>(manager->FindInstance(gptest::RecordKey(name)));
        return activity != nullptr && activity->IsActive();
    }

    EventSys::EventAllocator eventAllocator;
    GameCore::GPolicy policy{0x60000, 0x3000};
    std::unique_ptr<attribtest::OwnDatabaseScope> db;
    GInstanceTable table;
    Gameplay gameplay;
    GManagerWorld world;
    SkipFEPostWatch watch;
    GManager* manager = nullptr;
    GRaceDatabase* races = nullptr;
};

TEST_F(GSkipFEDemo, ABenchmarkRunBeginsInTheSkipFrontEndHubAndEntersFreeRoam)
{
    SkipFEBenchmarkShell benchmark;
    ScopedSeam<IShell> shell(&benchmark);
    manager->EnterGameplay();
    Drain();
    ASSERT_NE(GHub::Current(), nullptr) << "the demo has a hub for gameplay without the front end";
    EXPECT_EQ(GHub::GetCurrentGameMode(), 1);
    EXPECT_TRUE(Runs(nrtools::kDemoSkipFEHub)) << "the hub's own activity runs its script";
    // Its script enters hub selection: an empty list, so free roam goes to the vehicle cache and no
    // event is started; the free-roam activity stays off, as every auto-start one does here.
    EXPECT_TRUE(GHub::Current()->IsReady());
    EXPECT_EQ(watch.Count(Msg::MEnterFreeRoam::kType, kSkipFEVehicleCachePort), 1u);
    EXPECT_EQ(watch.Count(Msg::MHubEventStart::kType, kSkipFEFrontendPort), 0u);
    EXPECT_FALSE(Runs("gpcore/activities/freeroam"));
    EXPECT_FALSE(Runs(nrtools::kDemoCareerStartHub));
}

TEST_F(GSkipFEDemo, WithTheFrontEndGameplayBeginsInTheCareerStart)
{
    manager->EnterGameplay();
    EXPECT_EQ(GHub::GetCurrentGameMode(), 5);
    Drain();
    EXPECT_TRUE(Runs(nrtools::kDemoCareerStartHub));
    EXPECT_FALSE(Runs(nrtools::kDemoSkipFEHub));
    EXPECT_EQ(watch.Count(Msg::MEnterFreeRoam::kType, kSkipFEVehicleCachePort), 0u);
}

} // namespace
