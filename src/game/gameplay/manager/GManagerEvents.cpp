// The gameplay manager's event operations: an event started again from the game (the scripts'
// Game.StartRaceFromInGame, the hub's StartRace) and a career race abandoned when the game leaves
// for the front end.
#include "game/gameplay/manager/GManager.h"

#include "game/engine/events/targets/SimInterfaces.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/race/GRaceDatabase.h"

int GManager::StartEventFromInGame(uint32_t eventKey)
{
    if (World().GameStatusBusy())
        return kEventRefusedBusy;
    GRaceDatabase* db = GRaceDatabase::Get();
    GRaceParameters* parameters = db != nullptr ? GRaceDatabase::AsRace(db->GetRaceParameters(eventKey)) : nullptr;
    if (parameters == nullptr)
        return kEventNotFound;
    return RestartEventInstance(parameters) ? kEventRestarted : kEventNotFound;
}

bool GManager::RestartEventInstance(GRaceParameters* parameters)
{
    if (parameters == nullptr)
        return false;
    parameters->MakeDataResident();
    GRuntimeInstance* activity = parameters->GetActivity();
    if (activity == nullptr)
        return false;
    // Started again from its first state: the stopped activity forgets its script table (and the
    // state it was in), so the start enters "initial" afresh.
    activity->StopActivity();
    activity->ResetScriptTable();
    activity->StartActivity(Sim::GetTime());
    return true;
}

bool GManager::AbandonEventOnQuit()
{
    GManagerWorld& world = World();
    if (world.GameStatusMode() != 1 || !world.IsCareerRace())
        return false;
    world.AbandonRace();
    return true;
}
