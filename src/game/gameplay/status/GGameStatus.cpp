/*
 * Moves the game between free roaming (mode 0) and a running event (mode 1), and owns the event
 * status that exists while an event runs. An event goes through Prepare, which blocks until
 * vehicles and sounds are in, then StartRaceEvent or StartMissionEvent, then BeginRace; SetRoaming
 * ends it. The list of used vehicles links both modes: CanRecycle judges its entries, pruning
 * releases them, and CanRelease answers vehicle caches that want a vehicle back. Engine work goes
 * through the services object, and Update drives the current mode and the motion seat once per
 * call.
 */
#include "game/gameplay/status/GGameStatus.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/events/catalogue/VehicleCommandEvents.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/public/GameplayRecord.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

constexpr uint32_t kStatusGameplayPort = GameCore::Lua::PostOffice::kGameplayPort;
constexpr uint32_t kStatusVehicleCachePort = UCrc32::Constant("VehicleCache");
constexpr int kStatusQuickRaceMode = 3;
constexpr uint32_t kQuickRacePresetKey = UCrc32::Constant("QuickRacePreset");
constexpr const char* kPrepareRequest = "GGameStatus::Prepare";
constexpr const char* kVehicleWaitRequest = "GGameStatus::WaitForVehicleToLoad";
// A bounded number of blocking frames for every wait: a condition that never clears (a vehicle
// that never loads) must not hold the game for ever.
constexpr int kStatusMaxWaitFrames = 10000;

// The character attribute that asks for the vehicle before the mission; a bound on the children
// read from an activity record.
constexpr uint32_t kForcePreloadKey = UCrc32::Constant("ForcePreload");
constexpr uint32_t kPresetRideKey = UCrc32::Constant("PresetRide");
constexpr uint32_t kCarTypeKey = UCrc32::Constant("CarType");
constexpr uint32_t kAIOpponentGoalKey = UCrc32::Constant("AIOpponentGoal");
// Pins the two hashes to the expected attribute keys, so a change of spelling or hash stops the
// build instead of making the lookups miss.
static_assert(kCarTypeKey == 0xF833C06Fu && kPresetRideKey == 0x416A8409u, "attribute keys");
constexpr uint32_t kStatusMaxChildren = 256;

GGameStatusServices& StatusServices() { return GGameStatusServices::Get(); }

} // namespace

GGameStatus::GGameStatus() : UCOM::Object(2), IVehicleCache(this)
{
    // The newest object becomes the instance; the destructor clears the pointer only if it still
    // names the object being destroyed.
    sInstance = this;
    mRoamingTimer.Reset();
}

GGameStatus::~GGameStatus()
{
    DeleteEventStatus();
    mUsedVehicles.clear();
    if (sInstance == this)
        sInstance = nullptr;
}

void GGameStatus::DeleteEventStatus()
{
    // The member is cleared before the delete, so code reached from the status's destructor finds
    // no event status rather than a half-destroyed one.
    IEventStatus* status = mEventStatus;
    mEventStatus = nullptr;
    delete status;
}

// ---- preparing an event ----

void GGameStatus::Prepare(uint32_t eventKey)
{
    // Blocks until the assets are in or the frame bounds run out, so a return does not prove that
    // everything loaded. mPreparing is set here and stays set until BeginEvent clears it.
    GGameStatusServices& services = StatusServices();
    // 1. Every vehicle of the list loaded.
    services.ServiceVehicleRequests();
    HSIMABLE vehicles[64];
    const int count = services.GetVehicles(vehicles, 64);
    bool requestUp = false;
    for (int i = 0; i < count; ++i) {
        // The bound applies per vehicle: one that never loads costs 10000 frames, then the loop
        // goes on to the next.
        for (int frame = 0; frame < kStatusMaxWaitFrames && services.IsVehicleLoading(vehicles[i]); ++frame) {
            // One loading request covers the waits for all vehicles. It is raised at the first
            // vehicle found loading, and if none is, it is neither added nor removed.
            if (!requestUp)
                services.AddLoadingRequest(kVehicleWaitRequest);
            requestUp = true;
            services.ServiceBlockingFrame();
        }
    }
    if (requestUp)
        services.RemoveLoadingRequest(kVehicleWaitRequest);
    services.ServiceVehicleRequests();
    // 2.-4.
    mPreparing = true;
    GRaceDatabase* db = GRaceDatabase::Get();
    // Without a database the parameters are null, which SetPlayerVehicle takes as "no vehicle".
    IEventParameters* parameters = db != nullptr ? db->GetEventParameters(eventKey) : nullptr;
    SetPlayerVehicle(parameters);
    if (parameters != nullptr && parameters->IsMission())
        services.PreloadMissionVehicles(parameters);
    // 5. The sounds.
    services.QueueEvent(GGameStatusEvent::kCommitAudioAssets);
    if (services.LoadsSoundAtRunTime()) {
        services.AddLoadingRequest(kPrepareRequest);
        for (int frame = 0; frame < kStatusMaxWaitFrames && services.IsSoundAssetQueueBusy(); ++frame)
            services.ServiceBlockingFrame();
        services.RemoveLoadingRequest(kPrepareRequest);
    }
}

void GGameStatus::SetPlayerVehicle(IEventParameters* parameters)
{
    // The choice runs from the event's preset ride to its car type and last, for a mission in game
    // mode 3, to the quick-race preset. `preset` tells ReplacePlayerVehicle which kind of name it
    // receives.
    const char* car = "";
    bool preset = false;
    if (parameters != nullptr) {
        const char* ride = parameters->GetPresetRide();
        if (parameters->UsesPresetRide() && ride != nullptr && ride[0] != '\0') {
            car = ride;
            preset = true;
        } else if (const char* type = parameters->GetPlayerCarType()) {
            car = type;
        }
        if (car[0] == '\0' && parameters->IsMission() &&
            StatusServices().GetCurrentGameMode() == kStatusQuickRaceMode) {
            // The attribute is read through GRaceParameters; parameters of another class leave the
            // name empty.
            if (auto* race = dynamic_cast<GRaceParameters*>(parameters)) {
                const char* quick = race->GetTextAttribute(kQuickRacePresetKey);
                car = quick != nullptr ? quick : "";
                preset = true;
            }
        }
    }
    // A name can only have been set with non-null parameters, so passing this test also makes the
    // dereferences below valid.
    if (car[0] == '\0') {
        mPlayerVehicleSet = false;
        return;
    }
    mPlayerVehicleSet = StatusServices().ReplacePlayerVehicle(car, preset, parameters->GetStartPosition(),
                                                             parameters->GetStartDirection());
}

std::vector<GMissionPreload> GGameStatus::CollectMissionPreloads(IEventParameters* parameters)
{
    // Builds one entry per child character that asks for preloading and has both a car and a valid
    // goal. A child that fails a test is skipped without ending the walk.
    std::vector<GMissionPreload> out;
    GRuntimeInstance* activity = parameters != nullptr ? parameters->GetActivity() : nullptr;
    if (activity == nullptr)
        return out;
    const Attrib::Gen::gameplay& record = activity->GetRecord();
    const uint32_t count = std::min<uint32_t>(record.GetLength(GameplayKeys::kChildren), kStatusMaxChildren);
    for (uint32_t i = 0; i < count; ++i) {
        GRuntimeInstance* character = GRuntimeInstance::FindCharacter(record.GetU32(GameplayKeys::kChildren, i));
        if (character == nullptr || !character->GetRecord().GetBool(kForcePreloadKey))
            continue;
        const char* preset = character->GetTextAttribute(kPresetRideKey);
        // The preset ride wins, and a missing or empty one falls back to the car type.
        const char* car = preset != nullptr && preset[0] != '\0' ? preset : character->GetTextAttribute(kCarTypeKey);
        if (car == nullptr || car[0] == '\0')
            continue;
        // A goal index from data outside the table names no goal: nothing is made.
        const int32_t goal = character->GetIntAttribute(kAIOpponentGoalKey);
        if (goal < 0 || goal >= Catalogue::kAIGoalCount)
            continue;
        GMissionPreload preload;
        preload.name = Attrib::Gen::gameplay::ShortName(character->GetRecord().GetRecordName());
        // The attribute holds an index into the goal names, while the preload carries the hash of
        // the name.
        preload.goalKey = UCrc32::HashString(Catalogue::kAIGoalNames[goal]);
        preload.car = car;
        out.push_back(std::move(preload));
    }
    return out;
}

// ---- the frame ----

void GGameStatus::Update(float dt)
{
    if (mMode == 1) {
        if (mEventStatus != nullptr)
            mEventStatus->Update(dt);
    } else if (mMode == 0) {
        // A pending teleport is requested again on each roaming update until RequestWarp accepts
        // it. Used vehicles are not pruned in the meantime.
        if (mPendingTeleport != 0) {
            if (StatusServices().RequestWarp(mPendingTeleport))
                mPendingTeleport = 0;
        } else {
            PruneUsedVehicles();
        }
    }
    if (!StatusServices().CinematicExists())
        FeedMotionSeat(dt);
}

// ---- loading ----

bool GGameStatus::IsAudioLoading() const { return mEventStatus != nullptr && mEventStatus->IsAudioLoading(); }

bool GGameStatus::IsRenderLoading() const
{
    // While an event status exists its answer is final; the player's vehicle and the encounter
    // manager count only without one.
    if (mEventStatus != nullptr)
        return mEventStatus->IsRenderLoading();
    if (StatusServices().IsPlayerVehicleRenderPending())
        return true;
    return StatusServices().IsEncounterManagerBusy();
}

bool GGameStatus::IsWaitingForEvent() const { return mEventStatus != nullptr && mEventStatus->IsLoading(); }

bool GGameStatus::IsLoading() const { return IsRenderLoading() || IsAudioLoading() || IsWaitingForEvent(); }

bool GGameStatus::IsLoadCompletePending() const
{
    return mEventStatus != nullptr && mEventStatus->IsLoadCompletePending();
}

void GGameStatus::BeginLoadWait()
{
    if (mEventStatus != nullptr)
        mEventStatus->BeginLoadWait();
    // Set even without an event status, so the wish to be notified is recorded in either case.
    mNotifyWhenLoaded = true;
}

uint32_t GGameStatus::GetLoadingScreen() const
{
    // A requested load shows the screen even before anything reports that it is loading.
    return (mLoadRequested != 0 || IsLoading()) ? kLoadingScreenType : 0u;
}

// ---- used vehicles ----

bool GGameStatus::CanRecycle(HSIMABLE vehicle, float distance)
{
    // Answers whether a vehicle may be given up: the player's never, an inactive one always, an
    // active one outside the used list also. A used one must have been out of view long enough and
    // be at least `distance` from the player.
    GGameStatusServices& services = StatusServices();
    // The zero test keeps an empty handle from matching when there is no player vehicle.
    if (vehicle != 0 && vehicle == services.GetPlayerVehicle())
        return false;
    if (!services.IsVehicleActive(vehicle))
        return true;
    const bool used = std::find(mUsedVehicles.begin(), mUsedVehicles.end(), vehicle) != mUsedVehicles.end();
    // Either shortfall is enough to keep the vehicle: one far away but seen a moment ago stays, as
    // does one long unseen but close. Values exactly at the limits pass.
    if (used && (services.GetTimeOutOfView(vehicle) < kMinimumTimeOutOfView || services.DistanceToPlayer(vehicle) < distance))
        return false;
    return true;
}

void GGameStatus::PruneUsedVehicles()
{
    GGameStatusServices& services = StatusServices();
    for (size_t i = 0; i < mUsedVehicles.size();) {
        // Copied out, because the erase below shifts the elements and the handle is still needed
        // for the release.
        const HSIMABLE vehicle = mUsedVehicles[i];
        // The object is already gone, so its entry is dropped with nothing to release.
        if (!services.Exists(vehicle)) {
            mUsedVehicles.erase(mUsedVehicles.begin() + std::ptrdiff_t(i));
        } else if (CanRecycle(vehicle, kPruneDistance)) {
            // Erasing moves the next entry to index i, so i advances only when an entry stays. The
            // entry leaves the list before the release, so code reached from there no longer finds
            // it.
            mUsedVehicles.erase(mUsedVehicles.begin() + std::ptrdiff_t(i));
            services.ReleaseVehicle(vehicle);
        } else {
            ++i;
        }
    }
}

void GGameStatus::ClearUsedVehicleList()
{
    // Unlike pruning, this ignores view time and distance: every entry goes except the player's
    // objects. The vehicle lists are refreshed once, after the last release.
    GGameStatusServices& services = StatusServices();
    for (size_t i = 0; i < mUsedVehicles.size();) {
        const HSIMABLE vehicle = mUsedVehicles[i];
        if (services.IsPlayerObject(vehicle)) {
            ++i;
            continue;
        }
        mUsedVehicles.erase(mUsedVehicles.begin() + std::ptrdiff_t(i));
        if (services.Exists(vehicle))
            services.ReleaseVehicle(vehicle);
    }
    services.RefreshVehicleLists();
}

void GGameStatus::CollectEventVehicles()
{
    // Replaces the list with the racers of the current event status, or leaves it empty without
    // one. The old entries are forgotten here, not released.
    mUsedVehicles.clear();
    if (mEventStatus != nullptr)
        mEventStatus->CollectRacerHandles(mUsedVehicles);
}

GVehicleRequester GGameStatus::RequesterOf(const IVehicleCache* requester)
{
    // CanRelease treats the kinds differently: while roaming, police and traffic can be refused, a
    // null requester only when no cop manager exists, and kOther not at all.
    if (requester == nullptr)
        return GVehicleRequester::kNone;
    // The AI managers' caches go by their class names.
    const char* name = requester->GetName();
    if (name != nullptr && std::strcmp(name, "AICopManager") == 0)
        return GVehicleRequester::kPolice;
    if (name != nullptr && std::strcmp(name, "AITrafficManager") == 0)
        return GVehicleRequester::kTraffic;
    return GVehicleRequester::kOther;
}

int GGameStatus::CanReleaseVehicleTo(const UCOM::IUnknown* vehicle, const IVehicleCache* requester)
{
    ISimable* object = FindSibling<ISimable>(vehicle);
    // Something that is not a simulation object has no handle to check, so its release is allowed.
    if (object == nullptr)
        return 1;
    return CanRelease(object->GetHandle(), RequesterOf(requester)) ? 1 : 0;
}

bool GGameStatus::CanRelease(HSIMABLE vehicle, GVehicleRequester requester)
{
    GGameStatusServices& services = StatusServices();
    // While roaming, the used list decides. Pruning comes first, so stale entries do not cause a
    // refusal, and it may itself release the vehicle asked about.
    if (mMode == 0 && mLoadRequested == 0) {
        PruneUsedVehicles();
        if (!CanRecycle(vehicle, kCacheDistance) &&
            ((requester == GVehicleRequester::kNone && !services.CopManagerExists()) ||
             requester == GVehicleRequester::kPolice || requester == GVehicleRequester::kTraffic))
            return false;
        return true;
    }
    // During an event the racers are what is protected, whoever asks. Roaming with a load already
    // requested also ends up here and allows the release.
    if (mMode == 1 && mEventStatus != nullptr) {
        ISimable* object = vehicle != 0 ? UCOM::FindObjectByHandle(vehicle) : nullptr;
        if (object != nullptr && mEventStatus->IsRacer(object))
            return false;
    }
    return true;
}

// ---- roaming and events ----

float GGameStatus::GetRoamingTime() const { return mRoamingTimer.IsRunning() ? mRoamingTimer.GetSeconds() : 0.0f; }

void GGameStatus::SetRoaming()
{
    GGameStatusServices& services = StatusServices();
    mPlayerVehicleSet = false;
    if (!services.IsOnlineGame()) {
        services.AddLoadingRequest(kPrepareRequest);
        services.RemoveLoadingRequest(kPrepareRequest);
    }
    // Both waits are bounded, so roaming starts even if the streamer or the sound queue never
    // settles.
    for (int frame = 0; frame < kStatusMaxWaitFrames && services.WaitForStreamer(); ++frame)
        services.ServiceBlockingFrame();
    if (services.LoadsSoundAtRunTime())
        for (int frame = 0; frame < kStatusMaxWaitFrames && services.IsSoundAssetQueueBusy(); ++frame)
            services.ServiceBlockingFrame();
    mRoamingTimer.Reset();
    mRoamingTimer.Start();
    // Negative means no heat is saved; BeginRace then leaves the player's heat alone.
    mSavedHeat = -1.0f;
    mMode = 0;
    // The event is ended here, but its status is deleted only near the end of this method. It
    // therefore still exists while the player is reset and the roaming messages are posted.
    if (mEventStatus != nullptr)
        mEventStatus->EndEvent();
    services.CommitAudioAssets();
    services.QueueEvent(GGameStatusEvent::kRefreshHud);
    services.DeleteCopManager();
    services.DisengageGps();
    if ((!services.CopManagerExists() || !services.IsCopManagerBusy()) && services.GetPlayerVehicle() != 0)
        services.ResetPlayerDamage();
    services.QueueEvent(GGameStatusEvent::kUnBlockInput);
    services.ClearPlayerState();
    GameCore::Lua::Messages::MNotifyRoamStarted roam;
    services.Post(&roam.header, kStatusGameplayPort);
    MEnterFreeRoam enter;
    services.Post(&enter.header, kStatusVehicleCachePort);
    DeleteEventStatus();
    // No event kind: 0 is a race and 1 a mission.
    mEventKind = -1;
}

void GGameStatus::BeginEvent(IEventStatus* status, GRuntimeInstance* activity, int kind)
{
    // Takes ownership of `status`. The caller must have deleted the previous one, since the
    // pointer is simply overwritten. It is stored before its BeginEvent runs, so code reached from
    // there already finds it, while mMode still holds the old mode.
    mEventStatus = status;
    if (mEventStatus != nullptr)
        mEventStatus->BeginEvent(activity);
    // Event mode is entered even with a null status, which is why the other methods test the
    // pointer.
    mMode = 1;
    mEventKind = kind;
    StatusServices().SendEventStartTelemetry();
    mPreparing = false;
}

void GGameStatus::StartRaceEvent(GRuntimeInstance* activity)
{
    // The old status goes before the new one is made: the race status is a singleton.
    CollectEventVehicles();
    DeleteEventStatus();
    BeginEvent(new GRaceStatus, activity, 0);
    float heat = 0.0f;
    // Kept for BeginRace to restore. If no heat is available, the earlier saved value stays.
    if (StatusServices().GetPlayerHeat(&heat))
        mSavedHeat = heat;
}

void GGameStatus::StartMissionEvent(GRuntimeInstance* activity)
{
    // Releases the roaming vehicles first; the collection after it would only forget them.
    // Collecting in turn must precede the delete, because the handles come from the old status.
    ClearUsedVehicleList();
    CollectEventVehicles();
    DeleteEventStatus();
    // Without a factory the mission begins with no status object.
    BeginEvent(sMissionStatusFactory != nullptr ? sMissionStatusFactory() : nullptr, activity, 1);
}

void GGameStatus::BeginRace()
{
    GGameStatusServices& services = StatusServices();
    mRoamingTimer.Stop();
    const int gameMode = services.GetCurrentGameMode();
    // Gives back the heat saved when the race event was started, for races in game modes 0 and 1
    // only. A saved 0 counts as a value and is restored; -1 is skipped.
    if (mEventKind == 0 && mSavedHeat >= 0.0f && (gameMode == 0 || gameMode == 1))
        services.SetPlayerHeat(mSavedHeat);
    // Damage and player state are reset before the event status begins its race, so whatever it
    // sets up there is not wiped by these calls.
    services.ResetPlayerDamage();
    services.ClearPlayerState();
    if (mEventStatus != nullptr)
        mEventStatus->BeginRace();
    services.QueueEvent(GGameStatusEvent::kRefreshHud);
}

// ---- pause and the motion seat ----

void GGameStatus::OnPause()
{
    if (StatusServices().IsSeatActive())
        StatusServices().SetSeatPaused(true);
}

void GGameStatus::OnResume()
{
    if (StatusServices().IsSeatActive())
        StatusServices().SetSeatPaused(false);
}

kinet::CarStateRecord GGameStatus::MakeSeatRecord(const GSeatReadings& r, float* level)
{
    kinet::CarStateRecord record{};
    // The fraction is cut off: 3500.9 rpm becomes 3500.
    record.engine = int32_t(r.rpm);
    // Horsepower to kilowatts to watts: 200 hp gives 149140 W.
    record.power = r.horsepower * 0.7457f * 1000.0f;
    record.transmission = r.driveValue;
    record.chassis = -r.bodyValue;
    record.gear = r.gear;
    // The load one wheel carries when the weight is spread evenly, so 1.0 in the record means an
    // even share. With a mass of 1500 this is 3678.75, and a wheel load of 7357.5 becomes 2.0. The
    // lower limit on the mass prevents a division by zero.
    const float quarterWeight = std::max(r.mass, 1e-6f) * 0.25f * 9.81f;
    for (int w = 0; w < 4; ++w)
        record.wheel[0][w] = r.wheelLoad[w] / quarterWeight;
    // Row 0 holds the loads, so the five groups of wheel values go to rows 1 to 5.
    for (int g = 0; g < 5; ++g)
        for (int w = 0; w < 4; ++w)
            record.wheel[g + 1][w] = r.wheelValues[g][w];
    // The velocity words stay zero (the seat fills them from the position moved); the last three
    // words are the vehicle's position.
    for (int i = 0; i < 3; ++i)
        record.position[i] = r.position[i];
    // A boost of 1.5 gives a level of 0.5. The result is not clamped, and a vehicle without boost
    // gives 0.
    if (level != nullptr)
        *level = r.hasBoost ? r.boost / 3.0f : 0.0f;
    return record;
}

void GGameStatus::FeedMotionSeat(float dt)
{
    GGameStatusServices& services = StatusServices();
    if (!services.IsSeatActive() || services.IsSeatPaused())
        return;
    GSeatReadings readings;
    // Without readings nothing is sent for this frame, rather than a record of default values.
    if (!services.GetSeatReadings(&readings))
        return;
    float level = 0.0f;
    kinet::CarStateRecord record = MakeSeatRecord(readings, &level);
    services.FeedSeat(record, level, dt);
}
