#include "game/online/public/IOnline.h"
#include "game/gameplay/OnlinePlayers.h"

#include "../engine/ScopedSeam.h"

#include "game/core/UCrc32.h"
#include "game/engine/sim/SimTask.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Releases every live entity and deletes them.
void ReleaseOnlineEntities()
{
    // The entities are gathered before any is released, so the index loop does not walk a list
    // that a release could change.
    std::vector<Sim::IEntity*> live;
    for (int i = 0; i < Sim::EntityList::Count(0); ++i)
        live.push_back(Sim::EntityList::At(0, i));
    for (Sim::IEntity* entity : live)
        entity->Release();
    Sim::Entity::Garbage().Flush();
}

std::vector<std::string> gOnlineLog;

struct Racer : OnlineRacer {
    void RecordState(ISimable* car, double clock) override { Log("Record", car, clock); }
    void ApplyState(ISimable* car, double clock, float) override { Log("Apply", car, clock); }
    void StoreState(ISimable* car, double clock) override { Log("Store", car, clock); }
    static void Log(const char* what, ISimable* car, double clock)
    {
        // The clock is cut to a whole number, so a recorded car at 42.0 reads "Record(car,42)".
        // The text tells only whether a car was passed, not which one.
        gOnlineLog.push_back(std::string(what) + (car != nullptr ? "(car," : "(null,") + std::to_string(int(clock)) + ")");
    }
};

struct OnlineState : IOnline {
    // A fixed clock, so the entries that carry a time end in 42 whenever the task runs.
    double OnlineClockSeconds() override { return 42.0; }
    bool IsClockSynced() override { return synced; }
    bool IsSendingStates() override { return sending; }
    bool IsReceivingStates() override { return receiving; }
    bool IsReplayActive() override { return replay; }
    void ProcessReplay(ExtrapolatedCar* car, ISimable*, float, bool first) override
    {
        gOnlineLog.push_back(std::string("Replay(") + (car != nullptr ? "extrapolated," : "null,") + (first ? "1)" : "0)"));
    }
    bool synced = true, sending = true, receiving = true, replay = false;
};

struct OnlineCar : UCOM::Object {
    struct Simable : simtest::QuietSimable {
        using simtest::QuietSimable::QuietSimable;
        HSIMABLE GetHandle() const override { return 9; }
        bool IsPlayer() const override { return true; }
    };
    // The base is built before the member, so the simable is handed an object whose base already
    // exists.
    OnlineCar() : UCOM::Object(2), simable(this) {}
    Simable simable;
};

class OnlinePlayersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The log is global and outlives each fixture, so entries of an earlier test would
        // otherwise show up in the next comparison.
        gOnlineLog.clear();
        Sim::FreeAllTasks();
    }
    void TearDown() override
    {
        // The fixture's racer is its own: the entities must not delete it with themselves.
        for (int i = 0; i < Sim::EntityList::Count(0); ++i)
            if (IOnlinePlayer* online = FindSibling<IOnlinePlayer>(Sim::EntityList::At(0, i)))
                if (online->GetOnlineRacer() == &racer)
                    online->SetOnlineRacer(nullptr);
        ReleaseOnlineEntities();
        Sim::FreeAllTasks();
    }
    template <class T>
    static T* Create(const char* name)
    {
        // The result is null both when no entity comes back for the name and when the entity is
        // not a T, so tests check it before use.
        Sim::IEntity* entity = Sim::CreateEntity(UCrc32::HashString(name), Sim::Param{});
        return entity != nullptr ? dynamic_cast<T*>(entity) : nullptr;
    }
    template <class T>
    void RunPhase(T* entity, const OnlineTasks& tasks, int32_t phase)
    {
        // Handles and phases are parallel arrays: handle[i] belongs to kPhases[i]. A phase that is
        // not in the table runs nothing and raises no failure, so a mistyped phase number would
        // show only in the log.
        for (int i = 0; i < 3; ++i) {
            if (OnlineTasks::kPhases[i] == phase) {
                EXPECT_TRUE(entity->OnTask(tasks.handle[i], 0.01f));
            }
        }
    }
    // Declared before the seam that points at it: members are destroyed in reverse order, so the
    // seam goes first.
    OnlineState online;
    ScopedSeam<IOnline> onlineSeam{&online};
    Racer racer;
    OnlineCar car;
};

TEST_F(OnlinePlayersTest, ListsAndTasksOfEachClass)
{
    auto* local = Create<OnlineLocalPlayer>("OnlineLocalPlayer");
    auto* remote = Create<OnlineRemotePlayer>("OnlineRemotePlayer");
    auto* remoteAI = Create<OnlineRemoteAI>("OnlineRemoteAI");
    auto* localAI = Create<OnlineLocalAI>("OnlineLocalAI");
    ASSERT_TRUE(local && remote && remoteAI && localAI);
    // Four entities are created but only two are players, one local and one remote; the AIs add
    // nothing to the player lists.
    EXPECT_EQ(PlayerList::Count(PLAYER_LOCAL), 1);
    EXPECT_EQ(PlayerList::Count(PLAYER_REMOTE), 1);
    EXPECT_EQ(PlayerList::Count(PLAYER_ALL), 2);
    EXPECT_EQ(FirstLocalPlayer(), static_cast<IPlayer*>(local));
    EXPECT_EQ(PlayerList::First(PLAYER_REMOTE), static_cast<IPlayer*>(remote));
    EXPECT_FALSE(remote->IsLocal());
    EXPECT_EQ(Sim::EntityList::Count(0), 4);
    EXPECT_EQ(Sim::EntityList::Count(1), 3); // not the local AI
    EXPECT_EQ(FindSibling<IOnlinePlayer>(static_cast<Sim::IEntity*>(localAI)), static_cast<IOnlinePlayer*>(localAI));

    // The online local player runs its own three tasks, the recordable player's three and the update.
    for (const OnlineTasks* tasks : {&local->OwnTasks(), &local->RecordableTasks(), &remote->OwnTasks()})
        for (int i = 0; i < 3; ++i) {
            const Sim::TaskNode* node = Sim::FindTask(tasks->handle[i]);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->phase, OnlineTasks::kPhases[i]);
            // Only the mode bits are compared, so other flags on the task do not matter here.
            EXPECT_EQ(node->flags & Sim::TaskNode::kModeMask, Sim::TASK_PER_TICK);
        }
    EXPECT_TRUE(local->OnTask(local->GetTaskHandle(), 0.01f));
    // An entity refuses a task handle that is not its own by returning false, which is what gives
    // the check in RunPhase its meaning.
    EXPECT_FALSE(localAI->OnTask(remote->OwnTasks().handle[0], 0.01f));
}

TEST_F(OnlinePlayersTest, LocalEntitiesRecordTheirCarForThePeers)
{
    auto* local = Create<OnlineLocalPlayer>("OnlineLocalPlayer");
    auto* ai = Create<OnlineLocalAI>("OnlineLocalAI");
    ASSERT_TRUE(local && ai);
    local->SetSimable(&car.simable);
    RunPhase(local, local->OwnTasks(), 18); // no racer yet
    local->SetOnlineRacer(&racer);
    ai->SetOnlineRacer(&racer);
    RunPhase(local, local->OwnTasks(), 18);
    RunPhase(ai, ai->OwnTasks(), 18);
    online.sending = false;
    RunPhase(local, local->OwnTasks(), 18); // the player asks the game; the AI does not
    RunPhase(ai, ai->OwnTasks(), 18);
    local->SampleNow();
    // The first run logs nothing for want of a racer. The AI has no car, hence its two null
    // entries. With sending off the player's task is silent, yet SampleNow still records.
    EXPECT_EQ(gOnlineLog, (std::vector<std::string>{"Record(car,42)", "Record(null,42)", "Record(null,42)", "Record(car,42)"}));

    // Five bumps leave the sequence at 1, so it does not move once per call.
    for (int i = 0; i < 5; ++i)
        local->BumpSequence();
    EXPECT_EQ(racer.GetSequence(), 1);
}

TEST_F(OnlinePlayersTest, RemoteEntitiesApplyAndStoreTheReceivedState)
{
    auto* remote = Create<OnlineRemotePlayer>("OnlineRemotePlayer");
    ASSERT_NE(remote, nullptr);
    remote->SetSimable(&car.simable);
    remote->SetOnlineRacer(&racer);
    RunPhase(remote, remote->OwnTasks(), 1);
    RunPhase(remote, remote->OwnTasks(), 5);
    RunPhase(remote, remote->OwnTasks(), 18);
    online.synced = false;
    RunPhase(remote, remote->OwnTasks(), 1);
    remote->BumpSequence();
    EXPECT_EQ(racer.GetSequence(), 0);
    // Five steps leave two entries: phase 1 run again with the clock out of sync applies nothing,
    // and a remote player's bump leaves the sequence at 0.
    EXPECT_EQ(gOnlineLog, (std::vector<std::string>{"Apply(car,42)", "Store(car,42)"}));
}

TEST_F(OnlinePlayersTest, RecordablePlayerHandsItsCarToAnActiveReplay)
{
    auto* player = Create<RecordablePlayer>("RecordablePlayer");
    ASSERT_NE(player, nullptr);
    RunPhase(player, player->RecordableTasks(), 1);
    online.replay = true;
    RunPhase(player, player->RecordableTasks(), 1);
    RunPhase(player, player->RecordableTasks(), 5);
    RunPhase(player, player->RecordableTasks(), 18);
    // Without a replay the first run logs nothing. Of the three later runs two reach the replay,
    // and only the earlier is marked as first.
    EXPECT_EQ(gOnlineLog, (std::vector<std::string>{"Replay(extrapolated,1)", "Replay(extrapolated,0)"}));
}

// Each online entity deletes the racer it holds when it goes (a replaced racer is the caller's).
TEST_F(OnlinePlayersTest, EachOnlineEntityDeletesItsRacerWithItself)
{
    struct CountedRacer : Racer {
        explicit CountedRacer(int* deleted) : deleted(deleted) {}
        ~CountedRacer() override { ++*deleted; }
        int* deleted;
    };
    for (const char* name : {"OnlineLocalPlayer", "OnlineLocalAI", "OnlineRemoteAI", "OnlineRemotePlayer"}) {
        int deleted = 0;
        Sim::IEntity* entity = Sim::CreateEntity(UCrc32::HashString(name), Sim::Param{});
        ASSERT_NE(entity, nullptr) << name;
        IOnlinePlayer* online = FindSibling<IOnlinePlayer>(entity);
        ASSERT_NE(online, nullptr) << name;
        // This racer lives on the stack and must be replaced before the entity goes, because the
        // entity deletes the one it holds. The counter is declared before it and so is still there
        // when its destructor runs.
        CountedRacer kept(&deleted);
        online->SetOnlineRacer(&kept);
        online->SetOnlineRacer(new CountedRacer(&deleted));
        EXPECT_EQ(deleted, 0) << name << ": setting a racer deletes none";
        entity->Release();
        Sim::Entity::Garbage().Flush();
        // The one deletion is the heap racer's; the stack racer adds its own count only when the
        // scope ends, after this check.
        EXPECT_EQ(deleted, 1) << name;
    }
}

} // namespace
