#include "game/gameplay/status/GRaceEventServices.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IAISystem.h"
#include "game/audio/public/IAudio.h"
#include "game/core/math/bRandom.h"
#include "game/data/dal/DALManager.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/FlasherEvents.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/services/ComponentRegistries.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/observers/GRaceObserverRegistry.h"
#include "game/gameplay/race/GRaceDatabase.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/status/GGameStatus.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/instances/GInstanceTable.h"
#include "game/gameplay/instances/GTrigger.h"
#include "game/engine/sim/SimConnection.h"
#include "game/render/public/CarRenderPackets.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderWorld.h"
#include "game/world/WRoadNetwork.h"

namespace {
constexpr int32_t kDataSpeedUnits = 5048;
constexpr uint32_t kRaceStartFlasherIcon = 0x2F22397Au;

GRaceEventServices gDefaultRaceEventServices;
GRaceEventServices* gRaceEventServices = &gDefaultRaceEventServices;

ISimable* FlowResolve(HSIMABLE handle) { return handle != 0 ? UCOM::FindObjectByHandle(handle) : nullptr; }
} // namespace

GRaceEventServices& GRaceEventServices::Get() { return *gRaceEventServices; }
void GRaceEventServices::Install(GRaceEventServices* services)
{
    gRaceEventServices = services != nullptr ? services : &gDefaultRaceEventServices;
}

bool GRaceEventServices::CarRenderInstalled()
{
    return Sim::IsConnectionClassRegistered(RenderConn::CarConnectionClass()) ||
           Sim::IsConnectionClassRegistered(RenderConn::HeliConnectionClass());
}

bool GRaceEventServices::SoundInstalled() { return Seam<IAudio>::Get().SoundSystemExists(); }

bool GRaceEventServices::IsAudioReady(HSIMABLE vehicle)
{
    if (!SoundInstalled())
        return true;
    IAudible* audible = FindSibling<IAudible>(FlowResolve(vehicle));
    return audible == nullptr || audible->IsSoundReady();
}

bool GRaceEventServices::IsRenderReady(HSIMABLE vehicle)
{
    if (!CarRenderInstalled())
        return true;
    IRenderable* renderable = FindSibling<IRenderable>(FlowResolve(vehicle));
    return renderable == nullptr || renderable->IsRenderReady();
}

bool GRaceEventServices::AreCachedVehiclesLoaded()
{
    const GManager* manager = GManager::Get();
    return manager == nullptr || manager->AreCachedVehiclesLoaded();
}
bool GRaceEventServices::WaitForStreamer() { return Seam<IRenderWorld>::Get().WaitForStreamerLoading(); }
// The streamer still asks for service while its section loads are not done (a wait that had to
// service sections may leave more asked for meanwhile).
bool GRaceEventServices::StreamerNeedsService() { return Seam<IRenderWorld>::Get().IsStreamerLoading(); }
bool GRaceEventServices::IsCopManagerBusy()
{
    ICopMgr* cops = ICopMgr::Instance();
    return cops != nullptr && cops->IsBusy();
}
// The car render data's pending work is its car loader's; completing the queue commits the
// pending car render assets.
bool GRaceEventServices::CarRenderHasPendingWork() { return Seam<ICarRender>::Get().CarLoaderBusy(); }
void GRaceEventServices::CarRenderCompleteQueue() { Seam<ICarRender>::Get().CommitPendingCarRenderAssets(); }
bool GRaceEventServices::IsSoundAssetQueueBusy() { return Seam<IAudio>::Get().IsAssetQueueBusy(); }
void GRaceEventServices::CommitAudioAssets() { Seam<IAudio>::Get().ResetVehicleSoundFlags(); }
void GRaceEventServices::QueueCommitAssets()
{
    EventSys::Post<ECommitAudioAssets>(0);
    EventSys::Post<ECommitRenderAssets>(0);
}

IEventParameters* GRaceEventServices::FindEventParameters(uint32_t collectionKey)
{
    GRaceDatabase* db = GRaceDatabase::Get();
    return db != nullptr ? db->FindByCollectionKey(collectionKey) : nullptr;
}

// The race-observer registry makes the race type's observer and tells every observer it holds.
void GRaceEventServices::CreateObserver(int raceType)
{
    if (GRaceObserverRegistry* registry = GRaceObserverRegistry::Get())
        registry->BeginEvent(raceType);
}
void GRaceEventServices::NotifyObserversRaceStarted()
{
    if (GRaceObserverRegistry* registry = GRaceObserverRegistry::Get())
        registry->BeginRace();
}
void GRaceEventServices::UpdateObservers(float dt)
{
    if (GRaceObserverRegistry* registry = GRaceObserverRegistry::Get())
        registry->Update(dt);
}
void GRaceEventServices::SetCurrentEventName(const char* name) { (void)name; }
void GRaceEventServices::FillHubSettings(IEventParameters* parameters, GRaceSettings* settings)
{
    if (GHub* hub = Seam<IGameplay>::Get().CurrentHub())
        hub->FillRaceSetup(parameters, settings);
}
uint32_t GRaceEventServices::GetAdapterMode() { return Seam<IGameplay>::Get().MessageAdapterMode(); }
// Career play is the race status's play mode 3 (the mode it holds until an event hands it another).
bool GRaceEventServices::IsCareerPlay()
{
    const GRaceStatus* race = GRaceStatus::Get();
    return race != nullptr && race->IsCareerMode();
}
int GRaceEventServices::DrawRandom(int range) { return bRandom(range); }
// The gameplay manager lets every listed character give its vehicle up and kills its spare vehicles.
void GRaceEventServices::ReleaseCachedCharacterVehicles()
{
    if (GManager* manager = GManager::Get())
        manager->ReleaseCharacterVehicles();
}
void GRaceEventServices::PreloadCharacterVehicles(GRuntimeInstance* activity)
{
    if (GManager* manager = GManager::Get())
        manager->PreloadCharacterVehicles(activity, false);
}
// Waits for the race database's refresh mode (it has none): never refreshing.
bool GRaceEventServices::IsRaceDatabaseRefreshing() { return false; }
void GRaceEventServices::RefreshEventParameters(uint32_t collectionKey) { (void)collectionKey; }
void GRaceEventServices::ClearRoadShortcutMarkers() { WRoadNetwork::ClearShortcutMarks(); }
void GRaceEventServices::ResetRoadRaceMarks()
{
    WRoadNetwork::ResetRaceRoute();
    WRoadNetwork::ClearShortcutMarks();
}
void GRaceEventServices::ClearOnlineStartFlags() { Seam<IOnline>::Get().ClearStartFlags(); }
void GRaceEventServices::ResetOnlineRaceState() { Seam<IOnline>::Get().ResetRaceState(); }
void GRaceEventServices::FlushGarbage() { UTL::GarbageNode::Collector::Flush(); }

void GRaceEventServices::SetGameStatusLoading(bool on)
{
    if (GGameStatus* status = GGameStatus::Get())
        status->SetLoadRequested(on ? 1 : 0);
}

// Waits for a finishing step of the game status's preparation (it has none; its preparing flag
// ends as the event starts).
void GRaceEventServices::FinishGameStatusPreparation() {}

void GRaceEventServices::ResetGps()
{
    IAISystem& ai = Seam<IAISystem>::Get();
    if (ai.HasGps())
        ai.TurnOffGps();
}

void GRaceEventServices::ResetTriggers() { GTrigger::ResetAll(); }
int GRaceEventServices::CountEnabledCheckpoints()
{
    int count = 0;
    for (GInstanceIterator<GTrigger> it; it.IsValid(); it.Advance())
        if ((it->GetFlags() & GTrigger::kCheckpoint) != 0 && it->IsEnabled())
            ++count;
    return count;
}
void GRaceEventServices::SwitchOffSpeedBreakers()
{
    for (int i = 0; i < PlayerList::Count(PLAYER_ALL); ++i)
        if (IPlayer* player = PlayerList::At(PLAYER_ALL, i); player != nullptr && player->IsSpeedBreakerOn())
            player->ToggleSpeedBreaker();
}
// The players' speed breakers go off; the vehicles offer no forced stop and the police manager no
// re-enabling yet.
void GRaceEventServices::RestorePlayersAfterEvent() { SwitchOffSpeedBreakers(); }
void GRaceEventServices::SetRainOverride(float value) { Seam<IRenderWorld>::Get().SetRainOverride(value); }

bool GRaceEventServices::IsMetricUnits()
{
    int32_t units = 0;
    return DALManager::Get().GetInt(kDataSpeedUnits, &units) && units == 1;
}

// Shown once (mode 1) in the first list with priority 3; the HUD looks the key up in the
// localised strings.
void GRaceEventServices::ShowRaceStartFlasher(const char* textKey)
{
    if (textKey == nullptr || textKey[0] == '\0')
        return;
    IPlayer* player = FirstLocalPlayer();
    if (player == nullptr)
        return;
    EventSys::Post<EFlasherGeneric>(0, player->GetPlayerIndex(), textKey, 1u, kRaceStartFlasherIcon, 1u, 1u, 3u);
}

void GRaceEventServices::RefreshIconsForRoaming()
{
    if (GManager* manager = GManager::Get())
        manager->RefreshIcons();
}

void GRaceEventServices::ServiceBlockingFrame() { ::ServiceBlockingFrame(); }
