/*
 * Answers the gameplay manager from engine state read afresh on each call; the class adds no data
 * members, so nothing here can go stale. The pursuit and vehicle queries both walk from the first
 * local player to its simable, that simable's vehicle and the vehicle's AI, testing each link
 * before following it. IsPlayerFree builds on the vehicle query.
 */
#include "game/gameplay/manager/GManagerGameWorld.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/camera/public/ICameras.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/services/GamePause.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/gameplay/missions/GMissionStatus.h"
#include "game/render/public/IRenderer.h"

void GManagerGameWorld::Install()
{
    // Static storage keeps the object alive after Install returns, since the manager is handed its
    // address; a second call passes the same object.
    static GManagerGameWorld world;
    if (GManager* manager = GManager::Get())
        manager->SetWorld(&world);
}

bool GManagerGameWorld::IsEventRunning() { return GameStatusMode() == 1; }

GPursuitSample GManagerGameWorld::GetPursuit()
{
    GPursuitSample out;
    IPlayer* player = FirstLocalPlayer();
    ISimable* simable = player != nullptr ? player->GetSimable() : nullptr;
    IVehicle* vehicle = simable != nullptr ? FindSibling<IVehicle>(simable) : nullptr;
    IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
    const IPursuit* pursuit = ai != nullptr ? ai->GetPursuit() : nullptr;
    // A break anywhere in the chain, from no player to no pursuit, ends here, and the sample keeps
    // its default values.
    if (pursuit == nullptr)
        return out;
    out.hasPursuit = true;
    out.bounty = pursuit->GetStatistics().bounty;
    out.state = int32_t(pursuit->GetState());
    out.costToState = pursuit->CostToState();
    return out;
}

// Tests only that a mission status object exists, not whether an event is running.
bool GManagerGameWorld::KeepPursuitFlagsInEvent() { return GMissionStatus::Get() != nullptr; }

void GManagerGameWorld::SetVisualTreatmentEvading(bool evading)
{
    Seam<IRenderer>::Get().SetVisualTreatmentEvading(evading);
}

int GManagerGameWorld::GameFlowState() { return GameFlowState::GetPhase(); }

bool GManagerGameWorld::InGameCinematicExists() { return Seam<ICameras>::Get().CinematicExists(); }

bool GManagerGameWorld::IsPlayerFree()
{
    if (GamePause::IsPaused() || InGameCinematicExists())
        return false;
    const PlayerVehicle vehicle = GetPlayerVehicle();
    // A car without an AI still counts as free, because aiInPursuit is then false.
    return vehicle.exists && !vehicle.aiInPursuit;
}

GManagerWorld::PlayerVehicle GManagerGameWorld::GetPlayerVehicle()
{
    PlayerVehicle out;
    IPlayer* player = FirstLocalPlayer();
    ISimable* simable = player != nullptr ? player->GetSimable() : nullptr;
    IVehicle* vehicle = simable != nullptr ? FindSibling<IVehicle>(simable) : nullptr;
    if (vehicle == nullptr)
        return out;
    out.exists = true;
    // The animating flag is the vehicle's simple-physics flag (a scene moves the car).
    out.animating = vehicle->IsSimplePhysics();
    out.held = vehicle->IsHeld();
    out.loading = vehicle->IsLoading();
    IVehicleAI* ai = vehicle->GetVehicleAI();
    // Kept apart from aiInPursuit, which is false both without an AI and with an AI that has no
    // pursuit.
    out.hasAI = ai != nullptr;
    out.aiInPursuit = ai != nullptr && ai->GetPursuit() != nullptr;
    return out;
}
