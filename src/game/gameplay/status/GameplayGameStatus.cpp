// The gameplay seam's game status, and the gameplay manager's default view of it.
#include "game/gameplay/Gameplay.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/status/GGameStatus.h"
#include "game/script/ScriptNatives.h"

IGameStatus* Gameplay::GameStatus() { return GGameStatus::Get(); }

void Gameplay::CreateGameStatus()
{
    // Keeps an existing status, so repeated calls create no second one.
    if (GGameStatus::Get() == nullptr)
        new GGameStatus;
}

// Deleting null does nothing, so this may be called without a status.
void Gameplay::DeleteGameStatus() { delete GGameStatus::Get(); }

int GManagerWorld::GameStatusMode()
{
    const GGameStatus* status = GGameStatus::Get();
    // -1 stands for no game status, so callers need no null check.
    return status != nullptr ? status->GetMode() : -1;
}

bool GManagerWorld::GameStatusPreparing()
{
    const GGameStatus* status = GGameStatus::Get();
    // Without a status the answer is false, as in GameStatusBusy.
    return status != nullptr && status->IsPreparing();
}

bool GManagerWorld::GameStatusBusy()
{
    const GGameStatus* status = GGameStatus::Get();
    return status != nullptr && status->IsLoading();
}

bool GManagerWorld::IsCareerRace()
{
    const GRaceStatus* race = GRaceStatus::Get();
    // No race status counts as no career race.
    return race != nullptr && race->GetPlayMode() == IRaceStatus::kCareerPlayMode;
}

void GManagerWorld::AbandonRace() { GameCore::Lua::Natives::AbandonRace(); }

void GManagerWorld::SetRacePlayMode(int mode)
{
    // Without a race status the mode is dropped, not kept for later.
    if (GRaceStatus* race = GRaceStatus::Get())
        race->SetPlayMode(mode);
}
