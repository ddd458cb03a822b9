#include "game/gameplay/status/GGameStatusServices.h"

#include "game/ai/public/IAISystem.h"
#include "game/audio/public/IAudio.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/catalogue/VehicleCommandEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/frame/UpdateEvents.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/hubs/GHubSimHelper.h"
#include "game/gameplay/manager/GManager.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IEncounterMgr.h"
#include "game/camera/public/NISInterfaces.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/engine/sim/SimActivity.h"
#include "game/engine/sim/SimServices.h"
#include "game/frontend/public/IGarage.h"
#include "game/gameplay/missions/GTelemetry.h"
#include "game/gameplay/public/IEventParameters.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/status/GGameStatus.h"
#include "game/gameplay/status/GRaceEventServices.h"
#include "game/physics/public/IPhysics.h"
#include "game/physics/VehicleParams.h"
#include "game/render/public/IRenderWorld.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
GGameStatusServices gDefaultGameStatusServices;
GGameStatusServices* gGameStatusServices = &gDefaultGameStatusServices;

ISimable* StatusResolve(HSIMABLE handle) { return handle != 0 ? UCOM::FindObjectByHandle(handle) : nullptr; }
IVehicle* StatusVehicle(HSIMABLE handle) { return FindSibling<IVehicle>(StatusResolve(handle)); }
ISimable* StatusPlayerCar()
{
    IPlayer* player = FirstLocalPlayer();
    return player != nullptr ? player->GetSimable() : nullptr;
}

// The short-wait loading requests, by name, while they are in the loading monitor's list.
std::vector<std::pair<std::string, std::unique_ptr<LoadingMonitor::Screen>>>& StatusScreens()
{
    static std::vector<std::pair<std::string, std::unique_ptr<LoadingMonitor::Screen>>> screens;
    return screens;
}
} // namespace

GGameStatusServices& GGameStatusServices::Get() { return *gGameStatusServices; }
void GGameStatusServices::Install(GGameStatusServices* services)
{
    gGameStatusServices = services != nullptr ? services : &gDefaultGameStatusServices;
}

void GGameStatusServices::Post(Pellian::Message* message, uint32_t port) { Pellian::PortMessage::Send(message, port, 0); }

void GGameStatusServices::QueueEvent(GGameStatusEvent event)
{
    switch (event) {
    case GGameStatusEvent::kRefreshHud:
        EventSys::Post<ERefreshHud>(0);
        break;
    case GGameStatusEvent::kUnBlockInput:
        EventSys::Post<EUnBlockInput>(0, 0u);
        break;
    case GGameStatusEvent::kCommitAudioAssets:
        EventSys::Post<ECommitAudioAssets>(0);
        break;
    case GGameStatusEvent::kCommitRenderAssets:
        EventSys::Post<ECommitRenderAssets>(0);
        break;
    }
}

void GGameStatusServices::ServiceBlockingFrame() { ::ServiceBlockingFrame(); }
// A named request holds the game status's loading screen up from its addition to its removal; the
// name is one of the game status's own texts, which outlive the request.
void GGameStatusServices::AddLoadingRequest(const char* name)
{
    if (name == nullptr)
        return;
    for (const auto& entry : StatusScreens())
        if (entry.first == name)
            return;
    StatusScreens().emplace_back(name, std::make_unique<LoadingMonitor::Screen>(GGameStatus::kLoadingScreenType, name));
}
void GGameStatusServices::RemoveLoadingRequest(const char* name)
{
    auto& screens = StatusScreens();
    for (size_t i = 0; i < screens.size(); ++i)
        if (name != nullptr && screens[i].first == name) {
            screens.erase(screens.begin() + std::ptrdiff_t(i));
            return;
        }
}

// ---- vehicles ----
// The vehicle factory fills its orders on its own task; a round of it here as an event is
// prepared would move every race's deliveries, and waits for a change that takes those moves on
// with its races: services nothing and lists no vehicle to wait for.
void GGameStatusServices::ServiceVehicleRequests() {}
int GGameStatusServices::GetVehicles(HSIMABLE* out, int capacity)
{
    (void)out, (void)capacity;
    return 0;
}
bool GGameStatusServices::Exists(HSIMABLE vehicle) { return StatusResolve(vehicle) != nullptr; }
bool GGameStatusServices::IsVehicleLoading(HSIMABLE vehicle)
{
    IVehicle* v = StatusVehicle(vehicle);
    return v != nullptr && v->IsLoading();
}
bool GGameStatusServices::IsVehicleActive(HSIMABLE vehicle)
{
    ISimable* object = StatusResolve(vehicle);
    if (object == nullptr)
        return false;
    IVehicle* v = FindSibling<IVehicle>(object);
    return v == nullptr || v->IsActive();
}
float GGameStatusServices::GetTimeOutOfView(HSIMABLE vehicle)
{
    IVehicle* v = StatusVehicle(vehicle);
    return v != nullptr ? v->GetHiddenTime() : 0.0f;
}
float GGameStatusServices::DistanceToPlayer(HSIMABLE vehicle)
{
    ISimable* object = StatusResolve(vehicle);
    ISimable* player = StatusPlayerCar();
    IRigidBody* a = object != nullptr ? object->GetRigidBody() : nullptr;
    IRigidBody* b = player != nullptr ? player->GetRigidBody() : nullptr;
    const bVector3* pa = a != nullptr ? a->GetPosition() : nullptr;
    const bVector3* pb = b != nullptr ? b->GetPosition() : nullptr;
    if (pa == nullptr || pb == nullptr)
        return 0.0f;
    const float dx = pa->x - pb->x, dy = pa->y - pb->y, dz = pa->z - pb->z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}
void GGameStatusServices::ReleaseVehicle(HSIMABLE vehicle)
{
    ISimable* object = StatusResolve(vehicle);
    if (object == nullptr)
        return;
    if (IVehicle* v = FindSibling<IVehicle>(object)) {
        v->SetDriverClass(4);
        v->Deactivate();
    }
    object->Kill();
}
bool GGameStatusServices::IsPlayerObject(HSIMABLE vehicle)
{
    ISimable* object = StatusResolve(vehicle);
    return object != nullptr && object->IsPlayer();
}
// Waits for a refresh step of the vehicle lists' bookkeeping (each vehicle keeps its own lists as
// its driver changes; no step refreshes them all).
void GGameStatusServices::RefreshVehicleLists() {}

// ---- the first local player and its vehicle ----
HSIMABLE GGameStatusServices::GetPlayerVehicle()
{
    ISimable* car = StatusPlayerCar();
    return car != nullptr ? car->GetHandle() : 0;
}
bool GGameStatusServices::GetPlayerHeat(float* heat)
{
    IPerpetrator* perpetrator = FindSibling<IPerpetrator>(StatusPlayerCar());
    if (perpetrator == nullptr)
        return false;
    *heat = perpetrator->GetHeat();
    return true;
}
void GGameStatusServices::SetPlayerHeat(float heat)
{
    if (IPerpetrator* perpetrator = FindSibling<IPerpetrator>(StatusPlayerCar()))
        perpetrator->SetHeat(heat);
}
void GGameStatusServices::ResetPlayerDamage()
{
    if (IDamageable* damage = FindSibling<IDamageable>(StatusPlayerCar()))
        damage->Repair();
}
// Waits for the player's state reset (IPlayer offers no ClearState yet).
void GGameStatusServices::ClearPlayerState() {}
bool GGameStatusServices::ReplacePlayerVehicle(const char* car, bool preset, const bVector3& position,
                                               const bVector3& facing)
{
    if (car == nullptr || car[0] == '\0')
        return false;
    IPlayer* player = FirstLocalPlayer();
    Sim::IEntity* entity = player != nullptr ? FindSibling<Sim::IEntity>(player) : nullptr;
    if (entity == nullptr)
        return false;
    // The car record of the hub vehicle the event's car stands in for (its slot forgets it when the
    // old car dies).
    const GHubSimHelper* hub = GHubSimHelper::Get();
    const int32_t carRecord = hub != nullptr ? hub->GetCarRecord(0) : -1;
    // The old car goes first: driver class 4, deactivated, killed.
    if (ISimable* old = player->GetSimable()) {
        if (IVehicle* v = FindSibling<IVehicle>(old)) {
            v->SetDriverClass(4);
            v->Deactivate();
        }
        old->Kill();
    }
    Seam<IRenderWorld>::Get().SetStreamerMemoryBorrower("GGameStatus::SetPlayerVehicle");
    const uint32_t key = Attrib::StringToKey(car);
    VehicleParams params;
    GGameStatus* status = GGameStatus::Get();
    params.owner = status != nullptr ? static_cast<IVehicleCache*>(status) : nullptr;
    params.modelKey = key;
    params.position = position;
    params.direction = facing;
    if (preset) {
        params.presetRideKey = key;
        if (const Attrib::Collection* ride = Attrib::FindCollection(VehicleParams::PresetRideClassKey(), key))
            params.customisation = Seam<IGarage>::Get().CustomisationFromPreset(ride);
    }
    ISimable* made = Seam<IPhysics>::Get().CreatePhysicsObject(VehicleParams::kVehicleClass, &params);
    // The streaming memory is lent only while the car is made. Left borrowed, the track streamer
    // chose no section for the rest of the event: the world around the start never loaded, and
    // the car, finding no ground under it, hung there with no wheel down for the whole race. It
    // is given back and streaming moves to where the car stands, as a warp does.
    Seam<IRenderWorld>::Get().ClearStreamerMemoryBorrower();
    Sim::SetStream(position, false);
    if (made == nullptr)
        return false;
    entity->SetSimable(made);
    EventSys::Post<EWaitForVehicleLoad>(0, HSIMABLE(made->GetHandle()), GGameStatus::kLoadingScreenType);
    // The event's car is the player's hub vehicle for the event, under the car record it replaced:
    // the hub, which places the player's front-end car when the event prepares, keeps it rather
    // than make that car again in its place.
    Seam<IGameplay>::Get().RegisterPlayerCar(0, made, carRecord);
    return true;
}
bool GGameStatusServices::IsPlayerVehicleRenderPending()
{
    // Without a car render connection no car ever becomes render-ready: nothing is waited for.
    if (!GRaceEventServices::CarRenderInstalled())
        return false;
    IRenderable* renderable = FindSibling<IRenderable>(StatusPlayerCar());
    return renderable != nullptr && !renderable->IsRenderReady();
}
// The encounter manager is busy while an encounter asked for at once holds a vehicle that still
// loads.
bool GGameStatusServices::IsEncounterManagerBusy()
{
    const IEncounterMgr* encounters = IEncounterMgr::Instance();
    return encounters != nullptr && encounters->IsImmediateEncounterLoading();
}
void GGameStatusServices::PreloadMissionVehicles(IEventParameters* parameters)
{
    for (const GMissionPreload& preload : GGameStatus::CollectMissionPreloads(parameters))
        Seam<IAISystem>::Get().SpawnEncounter(preload.name.c_str(), preload.goalKey, 0u,
                                             Attrib::StringToKey(preload.car.c_str()), bVector3{0.0f, 0.0f, 0.0f},
                                             bVector3{0.0f, 0.0f, 0.0f}, StatusPlayerCar(), true);
}

// ---- world, sound, police ----
bool GGameStatusServices::WaitForStreamer() { return Seam<IRenderWorld>::Get().WaitForStreamerLoading(); }
bool GGameStatusServices::LoadsSoundAtRunTime() { return Seam<IAudio>::Get().SoundSystemExists(); }
bool GGameStatusServices::IsSoundAssetQueueBusy() { return Seam<IAudio>::Get().IsAssetQueueBusy(); }
void GGameStatusServices::CommitAudioAssets() { Seam<IAudio>::Get().ResetVehicleSoundFlags(); }
bool GGameStatusServices::IsOnlineGame() { return GRaceServices::Get().IsOnlineActive(); }
bool GGameStatusServices::CopManagerExists() { return Seam<IAISystem>::Get().HasCopManager(); }
bool GGameStatusServices::IsCopManagerBusy()
{
    ICopMgr* cops = ICopMgr::Instance();
    return cops != nullptr && cops->IsBusy();
}
// Waits for a police manager that is made again as free roam starts: the one there is lives as
// long as the world (made once with the world's activities), so deleting it here would leave the
// city without police after the first event.
void GGameStatusServices::DeleteCopManager() {}
void GGameStatusServices::DisengageGps()
{
    IAISystem& ai = Seam<IAISystem>::Get();
    if (ai.HasGps())
        ai.TurnOffGps();
}
int GGameStatusServices::GetCurrentGameMode() { return Seam<IGameplay>::Get().GetCurrentGameMode(); }
bool GGameStatusServices::RequestWarp(uint32_t instanceKey)
{
    GManager* manager = GManager::Get();
    return manager != nullptr && manager->RequestWarp(instanceKey, false);
}
// The event that just began: the race status's, else the mission status's.
void GGameStatusServices::SendEventStartTelemetry()
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IEventParameters* event = gameplay.RaceStatus() != nullptr ? gameplay.RaceStatus()->GetEventParameters() : nullptr;
    if (event == nullptr && gameplay.MissionStatus() != nullptr)
        event = gameplay.MissionStatus()->GetEventParameters();
    if (event != nullptr)
        GTeleSendEventStart(event->GetCollectionKey());
}
bool GGameStatusServices::CinematicExists() { return INIS::Published() != nullptr; }

// ---- the motion seat ----
bool GGameStatusServices::IsSeatActive() { return kinet::KinetMotion::Find() != nullptr; }
bool GGameStatusServices::IsSeatPaused()
{
    kinet::KinetMotion* seat = kinet::KinetMotion::Find();
    return seat == nullptr || seat->IsSuspended();
}
void GGameStatusServices::SetSeatPaused(bool paused)
{
    if (kinet::KinetMotion* seat = kinet::KinetMotion::Find())
        seat->SetPaused(paused);
}
// The first local player's car, when it has a chassis, an engine, a vehicle, a transmission and a
// body: its engine speed and power, gear, wheel loads, mass and position. The transmission's drive
// value, the chassis's body value and its five per-wheel groups, and the engine's boost, are not
// read from the car (the vehicle side offers none of them): they stay 0, and without a boost the
// seat's continuous effect stays off.
bool GGameStatusServices::GetSeatReadings(GSeatReadings* out)
{
    ISimable* car = StatusPlayerCar();
    const IChassis* chassis = FindSibling<IChassis>(car);
    const IEngine* engine = FindSibling<IEngine>(car);
    const ITransmission* transmission = FindSibling<ITransmission>(car);
    IRigidBody* body = car != nullptr ? car->GetRigidBody() : nullptr;
    if (out == nullptr || chassis == nullptr || engine == nullptr || transmission == nullptr || body == nullptr ||
        FindSibling<IVehicle>(car) == nullptr)
        return false;
    *out = GSeatReadings{};
    out->rpm = engine->GetRPM();
    out->horsepower = engine->GetPower();
    out->gear = transmission->GetGear();
    for (int w = 0; w < 4; ++w)
        out->wheelLoad[w] = chassis->GetWheelLoad(w);
    out->mass = body->GetMass();
    if (const bVector3* p = body->GetPosition()) {
        out->position[0] = p->x;
        out->position[1] = p->y;
        out->position[2] = p->z;
    }
    return true;
}
void GGameStatusServices::FeedSeat(kinet::CarStateRecord& record, float level, float dt)
{
    if (kinet::KinetMotion* seat = kinet::KinetMotion::Find())
        seat->Update(record, level, dt);
}
