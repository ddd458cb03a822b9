// The gameplay activity: created by class name, it sets the gameplay manager up and tears it down
// in order, and every tick sends MNotifySimTick before it updates the manager.
#include "../engine/SimTestGameState.h"
#include "ScriptTestSupport.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/sim/SimSystem.h"
#include "game/engine/sim/SimTask.h"
#include "game/script/GameplayActivity.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessageRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace scripttest;
using GameCore::Lua::GameplayActivity;
using GameCore::Lua::PostOffice;

// A plain pointer at namespace scope, since the manager's overrides and the captureless listener
// lambda both write through it. SetUp aims it at the fixture's log and TearDown clears it, so a
// late call drops its line instead of touching a destroyed vector.
std::vector<std::string>* gLog = nullptr;

void LogLine(const std::string& line)
{
    if (gLog != nullptr)
        gLog->push_back(line);
}

// Records the gameplay manager's life; the game status exists once created.
struct RecordingManager : IGameplay {
    bool statusExists = false;
    IGameStatus* GameStatus() override;
    void CreateCurrentEvent() override { LogLine("CreateCurrentEvent"); }
    void DeleteCurrentEvent() override { LogLine("DeleteCurrentEvent"); }
    void CreateGameStatus() override
    {
        LogLine("CreateGameStatus");
        statusExists = true;
    }
    void DeleteGameStatus() override
    {
        LogLine("DeleteGameStatus");
        statusExists = false;
    }
    void SetManagerPolicy(GameCore::IPolicy* policy) override
    {
        LogLine(policy != nullptr ? "SetManagerPolicy(heap " + std::to_string(policy->GetHeapSize()) + ")"
                              : "SetManagerPolicy(null)");
    }
    void StartManager() override { LogLine("StartManager"); }
    // The loop runs until Pump returns false, so a tick message already queued is logged ahead of
    // this update's own line. The order checked in the tick test rests on that.
    void UpdateManager(float dt) override
    {
        // Messages queued (queue 0) before the update reach their listeners first.
        while (EventSys::Pump(0)) {
        }
        char line[64];
        // Nine significant digits tell any two different floats apart, so comparing this text
        // later is as strict as comparing the values.
        std::snprintf(line, sizeof line, "UpdateManager(%.9g)", dt);
        LogLine(line);
    }
    void StopManager() override { LogLine("StopManager"); }
    void DeleteManagerObject(const char* typeId) override { LogLine(std::string("DeleteManagerObject(") + typeId + ")"); }
};

// The activity only asks whether a game status exists; this address is never read through.
alignas(16) char gStatusToken[16];
IGameStatus* RecordingManager::GameStatus() { return statusExists ? reinterpret_cast<IGameStatus*>(gStatusToken) : nullptr; }

struct Tick {
    float total;
    float step;
};

class GameplayActivityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(events.ok);
        gLog = &log;
        Pellian::Handler h = Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void* user) {
                auto* self = static_cast<GameplayActivityTest*>(user);
                // Two 4-byte floats at offsets 16 and 20 end exactly at byte 24. On another size
                // the assertion returns from the lambda alone, so the tick is neither stored nor
                // logged and the test's count of ticks fails as well.
                ASSERT_EQ(m.size, 24u);
                Tick t;
                std::memcpy(&t.total, reinterpret_cast<const uint8_t*>(&m) + 16, 4);
                std::memcpy(&t.step, reinterpret_cast<const uint8_t*>(&m) + 20, 4);
                self->ticks.push_back(t);
                char line[96];
                std::snprintf(line, sizeof line, "MNotifySimTick(%.9g,%.9g)", t.total, t.step);
                LogLine(line);
            },
            this, 0x2F80BB9F);
        // The handler carries a raw pointer to this fixture, so the returned value is kept for
        // TearDown to remove the listener before the fixture dies.
        listener = Pellian::Handler::Register(h, PostOffice::kGameplayPort);
    }
    void TearDown() override
    {
        // The listener and gLog outlast the stop and the drain, so anything those two calls still
        // deliver finds a live handler and a live log.
        simtest::StopSimulation();
        EventSystem::Drain();
        Pellian::System::RemoveHandler(listener, -1);
        gLog = nullptr;
    }
    static Sim::IActivity* CreateByName()
    {
        return Sim::CreateActivity(UCrc32::HashString("GameplayActivity"), Sim::Param{});
    }
    // One simulation tick with its phases run.
    static void RunTick()
    {
        Sim::Tick(SimFrameRecord{});
        EventSystem::Drain();
    }

    // Members are built in this order and destroyed in reverse: installed takes the address of
    // manager, so it must follow it and go away before it.
    EventSystem events;
    RecordingManager manager;
    Installed<IGameplay> installed{&manager};
    std::vector<std::string> log;
    std::vector<Tick> ticks;
    uint32_t listener = 0;
};

TEST_F(GameplayActivityTest, CreatedByNameSetsTheManagerUpAndTearsItDownInOrder)
{
    simtest::StartSimulation();
    Sim::IActivity* activity = CreateByName();
    ASSERT_NE(activity, nullptr);
    EXPECT_GT(GameCore::Lua::ScriptMessageRecordCount(), 0u) << "the typed message types are registered";
    // The whole vector is compared, so an extra, missing or reordered call fails, not just a wrong
    // one.
    EXPECT_EQ(log, (std::vector<std::string>{"CreateCurrentEvent", "CreateGameStatus", "SetManagerPolicy(heap 98304)",
                                             "StartManager"}));
    auto* gameplay = dynamic_cast<GameplayActivity*>(activity);
    ASSERT_NE(gameplay, nullptr);
    const int32_t task = gameplay->TaskHandle();
    ASSERT_NE(task, 0);
    const Sim::TaskNode* node = Sim::FindTask(task);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->phase, 23);
    // The flags word also holds bits outside the mode, such as kRemoved, so it is masked before
    // the comparison.
    EXPECT_EQ(node->flags & Sim::TaskNode::kModeMask, Sim::TASK_PER_TICK);
    EXPECT_FALSE(gameplay->OnTask(task + 1, 0.5f)) << "another task is not the activity's";

    // Dropping the setup lines leaves only what the destructor logs.
    log.clear();
    delete gameplay;
    // Teardown is not setup reversed: the current event goes first though it was also created
    // first, and the policy is cleared only after the manager has stopped.
    EXPECT_EQ(log, (std::vector<std::string>{"DeleteCurrentEvent", "DeleteManagerObject(GSMS)", "StopManager",
                                             "SetManagerPolicy(null)", "DeleteGameStatus"}));
    const Sim::TaskNode* removed = Sim::FindTask(task);
    // Both outcomes count as removed: the node may be gone already, or still be found with its
    // removed flag set.
    EXPECT_TRUE(removed == nullptr || (removed->flags & Sim::TaskNode::kRemoved) != 0);
}

TEST_F(GameplayActivityTest, KeepsAGameStatusThatAlreadyExists)
{
    // Set before creation, so CreateGameStatus must be absent from the expected calls.
    manager.statusExists = true;
    Sim::IActivity* activity = CreateByName();
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"CreateCurrentEvent", "SetManagerPolicy(heap 98304)", "StartManager"}));
    delete dynamic_cast<GameplayActivity*>(activity);
    EXPECT_FALSE(manager.statusExists) << "destruction deletes whichever game status exists";
}

TEST_F(GameplayActivityTest, EveryTickSendsTheSimTickBeforeTheManagerUpdate)
{
    struct Case {
        float scale;
    };
    for (const Case c : {Case{1.0f}, Case{0.25f}}) {
        SCOPED_TRACE(c.scale);
        simtest::StartSimulation(c.scale);
        ASSERT_NE(CreateByName(), nullptr);
        log.clear();
        ticks.clear();
        // Read after creation and before the first tick, so the expected totals do not assume that
        // the clock starts at zero.
        const float start = Sim::GetTime();
        for (int i = 0; i < 3; ++i)
            RunTick();
        // The product is formed in double and narrowed once, because the checks below are exact.
        // With scale 0.25 the step is about 0.00416667, a quarter of 1/60.
        const float step = float(double(c.scale) * double(1.0f / 60.0f));
        ASSERT_EQ(ticks.size(), 3u);
        ASSERT_EQ(log.size(), 6u);
        // Summed in float one step at a time, since start + 3 * step could round differently from
        // three separate additions.
        float total = start;
        for (size_t i = 0; i < ticks.size(); ++i) {
            total += step;
            EXPECT_EQ(ticks[i].step, step);
            EXPECT_EQ(ticks[i].total, total) << "the total grows by one step per tick";
            // Each tick owns two log lines, the message at 2 * i and the update at 2 * i + 1, so
            // tick 1 uses entries 2 and 3. Searching with rfind from position 0 matches only a
            // prefix.
            EXPECT_EQ(log[2 * i].rfind("MNotifySimTick", 0), 0u) << log[2 * i];
            char update[64];
            std::snprintf(update, sizeof update, "UpdateManager(%.9g)", step);
            EXPECT_EQ(log[2 * i + 1], update);
        }
        // Ends this case's simulation so the next scale starts a new one; TearDown then calls it
        // once more after the loop.
        simtest::StopSimulation();
    }
}

} // namespace
