#pragma once
// The game status: the singleton that knows whether the player roams the open world or takes part
// in an event (a race or a mission). It owns the current event status and creates and deletes it
// as events start and end, prepares an event (vehicles loaded, the player's car, the sounds),
// holds the loading screen while anything of the event loads, keeps the event's traffic settings
// and the vehicles the last event used (so that the vehicle cache can take them back), puts the
// world back when roaming resumes, and feeds the motion seat each frame.
//
// The gameplay activity creates it when it is constructed and deletes it when it is destroyed; the
// constructor makes it the singleton and the destructor clears it.
//
// It is a UCOM object: the vehicle factory asks it, as one of the vehicle caches, before it takes
// a vehicle back; it sits in the loading monitor's list (its request shows the loading screen while
// the load was requested or anything loads) and in the simulation's pause list (the motion seat
// pauses with the game). The destructor leaves all three lists.
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/racestatus/GRaceTimer.h"
#include "game/gameplay/status/GGameStatusServices.h"
#include "game/gameplay/status/IEventStatus.h"

#include <cstdint>
#include <string>
#include <vector>

// A vehicle a mission needs before it starts: the encounter's name (the character's short record
// name), its AI goal key and its car (a preset ride or a vehicle record name).
struct GMissionPreload {
    std::string name;
    uint32_t goalKey = 0;
    std::string car;
};

class GGameStatus : public UCOM::Object, public IGameStatus, public IVehicleCache, public Sim::IPauseable {
public:
    static constexpr const char* kName = "GGameStatus";
    // The loading-screen type of the game status's requests.
    static constexpr uint32_t kLoadingScreenType = 0xE469857Cu;
    // The distances at which used vehicles may be recycled: while pruning and for the cache.
    static constexpr float kPruneDistance = 250.0f;
    static constexpr float kCacheDistance = 100.0f;
    static constexpr float kMinimumTimeOutOfView = 4.0f;

    GGameStatus();
    ~GGameStatus() override;
    GGameStatus(const GGameStatus&) = delete;
    GGameStatus& operator=(const GGameStatus&) = delete;

    static GGameStatus* Get() { return sInstance; }

    // ---- IGameStatus ----
    void Prepare(uint32_t eventKey) override;
    void Update(float dt) override;
    int GetMode() const override { return mMode; }
    int GetEventKind() const override { return mEventKind; }
    bool IsLoading() const override;
    bool IsAudioLoading() const override;
    bool IsRenderLoading() const override;
    bool IsLoadCompletePending() const override;
    void BeginLoadWait() override;
    void SetLoadRequested(int requested) override { mLoadRequested = requested; }
    void ClearUsedVehicleList() override;
    void CollectEventVehicles() override;
    float GetRoamingTime() const override;
    bool IsRoaming() const override { return mMode == 0; }
    bool IsInEvent() const override { return mMode == 1; }
    void SetRoaming() override;
    void BeginRace() override;
    void SetPendingTeleport(uint32_t instanceKey) override { mPendingTeleport = instanceKey; }
    void StartRaceEvent(GRuntimeInstance* activity) override;
    void StartMissionEvent(GRuntimeInstance* activity) override;
    void SetNotifyWhenLoaded() override { mNotifyWhenLoaded = true; }
    void ClearNotifyWhenLoaded() override { mNotifyWhenLoaded = false; }
    bool GetNotifyWhenLoaded() const override { return mNotifyWhenLoaded; }
    bool IsPlayerVehicleSet() const override { return mPlayerVehicleSet; }
    bool IsPreparing() const override { return mPreparing; }
    void SetPreRaceWait(bool on) override { mPreRaceWait = on; }
    bool IsPreRaceWait() const override { return mPreRaceWait; }

    void BeginActivity() override {}
    void OnMissionLoaded() override {}
    void SetRestarting(int restarting) override { mRestarting = restarting != 0; }
    bool IsRestarting() const override { return mRestarting; }
    bool IsWaitingForEvent() const override;
    bool IsWaitingForView() const override { return IsRenderLoading(); }
    bool IsSimulationHeld() const override { return IsWaitingForEvent() || IsWaitingForView(); }
    int GetGameState() override { return mMode; }
    int GetGameSubState() override { return mEventKind; }

    void SetTrafficDensity(uint32_t density) override { mTrafficDensity = int(density); }
    uint32_t GetTrafficDensity() const override { return uint32_t(mTrafficDensity); }
    uint32_t GetMissionTrafficPattern() const override { return mTrafficPattern; }
    void SetMissionTrafficPattern(uint32_t key) override { mTrafficPattern = key; }
    void ClearMissionTrafficPattern() override { mTrafficPattern = 0; }
    uint32_t GetHighwayPattern() const override { return mHighwayPattern; }
    uint32_t GetHighwayCount() const override { return uint32_t(mHighwayDifficulty); }
    void SetHighwayPattern(uint32_t key) override { mHighwayPattern = key; }
    void SetHighwayCount(uint32_t count) override { mHighwayDifficulty = int(count); }
    void ClearHighwayPattern() override { mHighwayPattern = 0; }
    void ClearHighwayCount() override { mHighwayDifficulty = 0; }

    // ---- the vehicle cache, the loading monitor and the pause list ----
    const char* GetName() const override { return kName; }
    // The factory's questions: the vehicle is the vehicle's interface; the requester is the cache
    // that wants the vehicle (null: nobody asks). 1 lets it go, 0 keeps it.
    int CanReleaseVehicle(const UCOM::IUnknown* vehicle) override { return CanReleaseVehicleTo(vehicle, nullptr); }
    int CanReleaseVehicleTo(const UCOM::IUnknown* vehicle, const IVehicleCache* requester) override;
    void OnPause() override;
    void OnUnPause() override { OnResume(); }
    // Who a requesting cache is: the police manager, the ambient traffic or anyone else.
    static GVehicleRequester RequesterOf(const IVehicleCache* requester);
    // Whether the vehicle factory may take the vehicle back for `requester`.
    bool CanRelease(HSIMABLE vehicle, GVehicleRequester requester);
    // Whether a used vehicle may be recycled when it is at least `distance` from the player.
    bool CanRecycle(HSIMABLE vehicle, float distance);
    // The loading-screen type while the load was requested or anything loads, else 0.
    uint32_t GetLoadingScreen() const;
    void OnResume();
    // The game status's entry in the loading monitor's list.
    LoadingMonitor::IRequest& GetLoadingRequest() { return mLoadingRequest; }

    // ---- what tests and the program read ----
    IEventStatus* GetEventStatus() const { return mEventStatus; }
    const std::vector<HSIMABLE>& GetUsedVehicles() const { return mUsedVehicles; }
    uint32_t GetPendingTeleport() const { return mPendingTeleport; }
    float GetSavedHeat() const { return mSavedHeat; }
    // The motion-seat record of the readings and the value passed with it (the boost share).
    static kinet::CarStateRecord MakeSeatRecord(const GSeatReadings& readings, float* level);
    // The vehicles to preload for the mission: every character child of its activity whose
    // ForcePreload is set and that names a car (PresetRide, else CarType) and an AIOpponentGoal
    // inside the goal table.
    static std::vector<GMissionPreload> CollectMissionPreloads(IEventParameters* parameters);
    // Makes the mission's event status (the mission status installs it; none while it is absent).
    static inline IEventStatus* (*sMissionStatusFactory)() = nullptr;

private:
    // The loading-monitor request: its own object, since the monitor's IsLoading answers a screen
    // key where the game status's answers whether anything loads.
    class LoadingRequest final : public LoadingMonitor::IRequest {
    public:
        explicit LoadingRequest(const GGameStatus& status) : mStatus(status) {}
        uint32_t IsLoading() override { return mStatus.GetLoadingScreen(); }
        const char* GetName() const override { return kName; }

    private:
        const GGameStatus& mStatus;
    };

    void SetPlayerVehicle(IEventParameters* parameters);
    void PruneUsedVehicles();
    void FeedMotionSeat(float dt);
    void DeleteEventStatus();
    void BeginEvent(IEventStatus* status, GRuntimeInstance* activity, int kind);

    IEventStatus* mEventStatus = nullptr;
    int mMode = -1;
    int mEventKind = -1;
    int mTrafficDensity = 0;
    uint32_t mTrafficPattern = 0;
    uint32_t mHighwayPattern = 0;
    int mHighwayDifficulty = 0;
    uint32_t mPendingTeleport = 0;
    GRaceTimer mRoamingTimer;
    int mLoadRequested = 0;
    std::vector<HSIMABLE> mUsedVehicles;
    bool mNotifyWhenLoaded = false;
    bool mPlayerVehicleSet = false;
    bool mPreparing = false;
    bool mPreRaceWait = false;
    bool mRestarting = false;
    float mSavedHeat = -1.0f;
    // Last: it enters the loading monitor once everything it reads is set, and leaves it first.
    LoadingRequest mLoadingRequest{*this};

    static inline GGameStatus* sInstance = nullptr;
};
