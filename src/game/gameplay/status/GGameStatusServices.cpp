#include "game/gameplay/status/GGameStatusServices.h"

#include "game/ai/IAISystem.h"
#include "game/audio/IAudio.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/catalogue/VehicleCommandEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/frame/FrameTick.h"
#include "game/gameplay/IGameplay.h"
#include "game/gameplay/manager/GManager.h"
#include "game/render/world/IRenderWorld.h"

namespace {
GGameStatusServices gDefaultGameStatusServices;
GGameStatusServices* gGameStatusServices = &gDefaultGameStatusServices;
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
// The loading monitor is not reachable from gameplay yet: the requests are not shown.
void GGameStatusServices::AddLoadingRequest(const char* name) { (void)name; }
void GGameStatusServices::RemoveLoadingRequest(const char* name) { (void)name; }

// ---- vehicles: the factory's request service and the vehicle list are the world's; until gameplay
// reaches them every vehicle counts as loaded and none is listed ----
void GGameStatusServices::ServiceVehicleRequests() {}
int GGameStatusServices::GetVehicles(HSIMABLE* out, int capacity)
{
    (void)out, (void)capacity;
    return 0;
}
bool GGameStatusServices::Exists(HSIMABLE vehicle) { return vehicle != 0 && UCOM::FindObjectByHandle(vehicle) != nullptr; }
bool GGameStatusServices::IsVehicleLoading(HSIMABLE vehicle) { (void)vehicle; return false; }
bool GGameStatusServices::IsVehicleActive(HSIMABLE vehicle) { return Exists(vehicle); }
float GGameStatusServices::GetTimeOutOfView(HSIMABLE vehicle) { (void)vehicle; return 0.0f; }
float GGameStatusServices::DistanceToPlayer(HSIMABLE vehicle) { (void)vehicle; return 0.0f; }
void GGameStatusServices::ReleaseVehicle(HSIMABLE vehicle) { (void)vehicle; }
bool GGameStatusServices::IsPlayerObject(HSIMABLE vehicle)
{
    ISimable* object = vehicle != 0 ? UCOM::FindObjectByHandle(vehicle) : nullptr;
    return object != nullptr && object->IsPlayer();
}
void GGameStatusServices::RefreshVehicleLists() {}

// ---- the player: the player list is the engine's; until gameplay reaches it there is no player
// vehicle to change ----
HSIMABLE GGameStatusServices::GetPlayerVehicle() { return 0; }
bool GGameStatusServices::GetPlayerHeat(float* heat) { (void)heat; return false; }
void GGameStatusServices::SetPlayerHeat(float heat) { (void)heat; }
void GGameStatusServices::ResetPlayerDamage() {}
void GGameStatusServices::ClearPlayerState() {}
bool GGameStatusServices::ReplacePlayerVehicle(const char* car, bool preset, const bVector3& position,
                                               const bVector3& facing)
{
    (void)car, (void)preset, (void)position, (void)facing;
    return false;
}
bool GGameStatusServices::IsPlayerVehicleRenderPending() { return false; }
bool GGameStatusServices::IsEncounterManagerBusy() { return false; }
void GGameStatusServices::PreloadMissionVehicles(IEventParameters* parameters) { (void)parameters; }

// ---- world, sound, police ----
bool GGameStatusServices::WaitForStreamer() { return Seam<IRenderWorld>::Get().WaitForStreamerLoading(); }
bool GGameStatusServices::LoadsSoundAtRunTime() { return Seam<IAudio>::Get().SoundSystemExists(); }
bool GGameStatusServices::IsSoundAssetQueueBusy() { return Seam<IAudio>::Get().IsAssetQueueBusy(); }
void GGameStatusServices::CommitAudioAssets() {}
bool GGameStatusServices::IsOnlineGame() { return false; }
bool GGameStatusServices::CopManagerExists() { return Seam<IAISystem>::Get().HasCopManager(); }
bool GGameStatusServices::IsCopManagerBusy() { return false; }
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
void GGameStatusServices::SendEventStartTelemetry() {}
bool GGameStatusServices::CinematicExists() { return false; }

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
// The vehicle readings of the seat feed are the vehicle side's (engine, transmission, chassis);
// until gameplay reaches them there is nothing to feed.
bool GGameStatusServices::GetSeatReadings(GSeatReadings* out) { (void)out; return false; }
void GGameStatusServices::FeedSeat(kinet::CarStateRecord& record, float level, float dt)
{
    if (kinet::KinetMotion* seat = kinet::KinetMotion::Find())
        seat->Update(record, level, dt);
}
