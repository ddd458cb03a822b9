// The online layer behind the online seam: the online-service client's start (at boot, stopped at
// program end), its start-up (the message pool, the session clock, the message handlers), the
// per-frame update (game data from the peers first), the online clock and the active game, the
// log-in state and the logged-in user, the window's deactivation, and the matchmaking manager's
// state calls. Installed at program start.
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/career/GPlayerStatistics.h"
#include "game/online/ConnectionSys.h"
#include "game/online/public/IOnline.h"
#include "game/online/OnlineAchievements.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineFrontEndHooks.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/OnlineMatchmaking.h"
#include "game/online/OnlineMessageHandlers.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineRaceFlowWorld.h"
#include "game/online/OnlineEntityRacer.h"
#include "game/online/OnlineRunSession.h"
#include "game/online/OnlineServerVariables.h"
#include "game/online/OnlineServices.h"
#include "game/online/OnlineStats.h"
#include "game/online/OnlineTransport.h"
#include "game/online/RVarRank.h"
#include "game/online/OnlineVornClient.h"

#include <atomic>
#include <vector>
#include <cstdio>
#include <cstdlib>

namespace {

// InitOnline installs this as the first of the two frame hooks. The manager is looked up after the
// delivery, so a manager that a delivered message brings in or takes away is seen as it then
// stands.
void OnlineLayerActiveGameUpdate()
{
    DeliverVornGameData();
    if (OnlineActiveGameManager* manager = OnlineActiveGameManager::Get())
        manager->Update();
}

// At the program's end the client's network threads are stopped before the process goes.
void OnlineLayerStopClient() { ShutdownOnlineClient(); }

// The data layer's retrieval of one user's statistics, by key text.
class OnlineDalRetriever final : public DALOnlineRetriever {
public:
    // The id list always has at least one entry, because ids[0] is written whatever `users` says:
    // 3 users give {userId, 0, 0}, while 0 or a negative count still gives {userId}. SetOwnerCount
    // gets the count unchanged.
    OnlineDalRetriever(int32_t count, IRVarRetrieveListener* listener, uint64_t userId, int32_t users)
    {
        mRetriever.SetOwnerCount(users);
        std::vector<uint64_t> ids(size_t(users > 0 ? users : 1), 0);
        ids[0] = userId;
        mRetriever.Init(count, listener, 1, ids.data(), 1);
    }
    void AddRequest(const char* name) override { mRetriever.SetKeyText(name); }
    void Start() override { mRetriever.Request(); }
    void Cancel() override { mRetriever.Cancel(); }
    // Index 0 is the place that userId takes in the constructor's id list.
    float Value(const char* name, float otherwise) const override { return mRetriever.GetValueOfKey(0, name, otherwise); }

private:
    RVarRetriever mRetriever;
};

// Most methods forward to the module that holds the state, and answer false, 0 or an empty string
// when the object they need does not exist. The layer itself keeps only the start flags and the
// pending deactivation.
class OnlineLayer final : public IOnline {
public:
    // The online-service client set up for this game, with ConnectionSys listening to it; it is
    // shut down when the program ends.
    void StartOnlineClient() override
    {
        if (mClientTried)
            return;
        // Set before the start is attempted, so a failed start is not tried again. From here on
        // ConfigureRunSession refuses as well, whatever the outcome.
        mClientTried = true;
        OnlineServices::Start();
        // The stop at program end is registered only for a client that did start, and only once,
        // since the check above lets a single call through.
        mClientStarted = StartOnlineConnection();
        if (mClientStarted)
            std::atexit(&OnlineLayerStopClient);
    }
    // Told on the render thread: the game thread leaves the game at its next online update.
    void OnApplicationDeactivated() override { mDeactivated.store(true); }

    void InitOnline() override
    {
        // A second call must not build the pool or install the handlers and hooks again.
        if (mStarted)
            return;
        mStarted = true;
        InitOnlineMessagePool();
        StartOnlineSession();
        InstallOnlineMessageHandlers();
        // The hooks go in last, so neither can be run through them before the pool, the session
        // and the handlers are in place.
        SetOnlineFrameHooks(&OnlineLayerActiveGameUpdate, &UpdateOnlineRaceFlow);
        // The client's part of this line comes from mClientStarted, so StartOnlineClient has to
        // run before InitOnline for it to report a started client.
        std::printf("online: %d race message types ready in the message pool (build fingerprint 0x%08X); "
                    "online-service client %s; services: %s; not logged in, no online game\n",
                    kOnlineMessageTypes, GetOnlineBuildFingerprint(),
                    mClientStarted ? "started for \"skdrk3-pc\" on port 18940" : "not started",
                    OnlineServices::Started() ? "statistics sender and save-time sync, server variables, web cash, "
                                                "telemetry, account restrictions, 50 achievements, leaderboard reporter with friends' alerts, "
                                                "invitation manager, photo upload; at each login the news, and at the first "
                                                "the messenger with its inbox and outbox"
                                              : "not started");
        if (mClientStarted) { // the options are the client's: read them while it runs
            char matchmaking[192];
            DescribePlayNowConfig(matchmaking, int(sizeof(matchmaking)));
            std::printf("online matchmaking: %s\n", matchmaking);
        }
        // A null summary means there is nothing to report, and no line is printed.
        if (const char* frontEnd = OnlineFrontEndHooks::Get().Summary())
            std::printf("online front end: %s\n", frontEnd);
    }

    void UpdateOnline() override
    {
        // Before InitOnline nothing is updated. A deactivation flagged that early stays pending
        // and is handled by the first update that gets past this check.
        if (!mStarted)
            return;
        // The exchange reads and clears the flag in one step, so a deactivation that arrives
        // during the update is kept for the next one. Several deactivations between two updates
        // lead to one call. This comes before the two updates below, so both run with it already
        // handled.
        if (mDeactivated.exchange(false))
            OnlineWindowDeactivated();
        OnlineLayerUpdate();
        OnlineRunSession::Update();
    }
    // The program's online run: the client's settings are taken before the client starts.
    bool ConfigureRunSession(const OnlineRunRequest& request) override
    {
        // Once a client start has been tried, Configure is not even called and the request is
        // refused.
        return !mClientTried && OnlineRunSession::Configure(request);
    }
    bool RunSessionStatus(OnlineRunStatus* out) override { return OnlineRunSession::Status(out); }
    float GetFrameDelta() override { return GetOnlineClockSync().FrameSeconds(); }
    bool IsClockSynced() override { return GetOnlineClockSync().IsSynced(); }
    void UpdateClockStats() override
    {
        // The clock only reports through its return value; the change of game mode is made here,
        // by the layer.
        if (GetOnlineClockSync().UpdateStats())
            Seam<IGameplay>::Get().SwitchToGameMode(2);
    }
    bool IsClockRunning() override { return GetOnlineClockSync().IsRunning(); }
    void ApplyCatchUp(uint64_t microseconds, bool burst) override { OnOnlineClockCorrected(microseconds, burst); }
    // The online clock does not read the time itself here: it is handed the simulation's
    // microseconds and answers in seconds.
    double OnlineClockSeconds() override { return GetOnlineClockSync().ClockSeconds(Sim::GetTimeMicroseconds()); }
    // Local cars record their states for the peers while the online race runs; remote cars take
    // the received states once the game says they may.
    bool IsSendingStates() override { return GetActiveGame() != nullptr && GetOnlineActiveGameState().raceRunning; }
    bool IsReceivingStates() override
    {
        // This gate is separate from the one for sending, so local cars may already be recording
        // while received states are still held back.
        return GetActiveGame() != nullptr && GetOnlineActiveGameState().remoteCarsReady;
    }
    OnlineRacer* CreateOnlineRacer(ISimable* vehicle, bool toCarStateLayer) override
    {
        return OnlineEntityRacer::Create(vehicle, toCarStateLayer);
    }

    bool IsGameActive() override { return OnlineActiveGameManager::HasActiveGame(); }
    bool HasConnectedPeer() override { return OnlineActiveGameManager::HasActiveGame(); }
    // Tests the game object itself, the pointer that the race calls in this class check, where
    // IsGameActive asks the manager.
    bool HasActiveGame() override { return GetActiveGame() != nullptr; }
    bool HasGameRoom() override { return OnlineGameRoom::Get() != nullptr; }
    bool RoomLapMode() override { return OnlineGameRoom::Get() != nullptr && OnlineGameRoom::Get()->lapMode; }
    // Without a room the answer is 0, which a room can also hold; HasGameRoom tells the two apart.
    int32_t RoomValue() override { return OnlineGameRoom::Get() != nullptr ? OnlineGameRoom::Get()->lapsOrMinutes : 0; }
    bool RoomRanked() override { return OnlineGameRoom::Get() != nullptr && OnlineGameRoom::Get()->ranked; }
    bool HasTransport() override { return GetOnlinePeerGame() != nullptr; }
    int32_t PlayerCount() override { return GetActiveGame() != nullptr ? GetActiveGame()->PlayerCount() : 0; }
    // The leading :: picks the free function. Without it the method would call itself without end.
    bool IsOnlineLoggedIn() override { return ::IsOnlineLoggedIn(); }
    void ClearGameRoomFlag() override
    {
        if (OnlineGameRoom* room = OnlineGameRoom::Get())
            room->joinFlag = false;
    }
    void ResetRaceState() override
    {
        if (ActiveGame* game = GetActiveGame())
            game->ResetRaceState();
    }
    void ClearStartFlags() override
    {
        // The clock's race flags are left alone when no game is active.
        if (GetActiveGame() != nullptr)
            GetOnlineClockSync().StopRaceFlags();
    }

    const char* LocalUserName() override
    {
        const char* name = OnlineIdentityUserName();
        // Callers can use the result as text without a null check, as a missing name becomes an
        // empty string.
        return name != nullptr ? name : "";
    }
    uint64_t LocalUserId() override { return uint64_t(OnlineIdentityUserId()); }
    bool HasServiceHub() override { return OnlineHasServiceHub(); }
    bool HasAccountService() override { return OnlineHasAccountService(); }

    bool HasReporter() override { return GetRVarLBReporter() != nullptr; }
    void ReportValue(int32_t statistic, int32_t kind, float value, const char* text) override
    {
        // Without a reporter the value is dropped, not queued. HasReporter lets the caller find
        // out beforehand.
        if (RVarLBReporter* reporter = GetRVarLBReporter())
            reporter->ReportValue(statistic, kind, value, text);
    }
    void ReportKeyedValue(int32_t statistic, uint32_t key, int32_t kind, float value, const char* text) override
    {
        if (RVarLBReporter* reporter = GetRVarLBReporter())
            reporter->ReportValueWithKey(statistic, key, kind, value, text);
    }
    bool HasAchievementManager() override { return GetAchievementManager() != nullptr; }
    void AwardAchievement(const char* name) override
    {
        if (AchievementManager* achievements = GetAchievementManager()) {
            achievements->AwardByName(name);
            // Asked for after the award, so that the award has been made by the time the sync is
            // requested.
            achievements->RequestSync();
        }
    }
    void MarkAchievementEarned(int32_t index) override { ::MarkAchievementEarned(index); }
    void RequestAchievementSync() override
    {
        if (AchievementManager* achievements = GetAchievementManager())
            achievements->RequestSync();
    }
    // The text is passed as an argument to a fixed "%s" and never as the format itself, so a text
    // such as "50% done" is sent as it stands. Null is sent as an empty string.
    void SendTelemetryEvent(int category, int code, const char* text) override
    {
        ::SendTelemetryEvent(category, code, "%s", text != nullptr ? text : "");
    }
    bool Statistic(int32_t index, uint32_t* key, float* otherwise) override
    {
        // Valid indices run from 0 to kOnlineStatIdCount - 1. For any other the outputs are not
        // written, so the caller may read them only after true. Both pointers must be valid.
        if (index < 0 || index >= kOnlineStatIdCount)
            return false;
        *key = GetAnyStatKey(index);
        *otherwise = StatDefaultValue(index);
        return true;
    }
    DALOnlineRetriever* CreateRetriever(int32_t count, IRVarRetrieveListener* listener, uint64_t userId,
                                        int32_t users) override
    {
        // The caller owns the retriever and gives it back through DestroyRetriever, which deletes
        // it.
        return new OnlineDalRetriever(count, listener, userId, users);
    }
    void DestroyRetriever(DALOnlineRetriever* retriever) override { delete retriever; }

    bool HasMatchmakingManager() override { return OnlineMatchmakingManager::Get() != nullptr; }
    void MatchmakingStateCall(int32_t slot, bool hasArg, int32_t arg) override
    {
        // Without a manager the call is dropped. With one, the manager takes a missing argument as
        // 0.
        if (OnlineMatchmakingManager* manager = OnlineMatchmakingManager::Get())
            manager->CallCurrentState(slot, hasArg, arg);
    }

private:
    bool mStarted = false;
    bool mClientTried = false;
    // False with mClientTried true means that the start was tried and failed.
    bool mClientStarted = false;
    // Atomic because the render thread sets it while the game thread takes it; the other flags are
    // plain.
    std::atomic<bool> mDeactivated{false};
};

OnlineLayer gOnlineLayer;
// Installing is a side effect of initialising this constant, whose own value is never read. It
// must stay below gOnlineLayer: objects in one source file are initialised in order, so the layer
// is complete before the seam points to it.
[[maybe_unused]] const bool gOnlineLayerInstalled = (Seam<IOnline>::Install(&gOnlineLayer), true);

} // namespace
