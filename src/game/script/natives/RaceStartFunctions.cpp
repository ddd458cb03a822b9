// Script functions that set a race or mission up before its start: the event's activity, start
// positions and the race's sequence engine.
#include "game/engine/events/HashedName.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/gameplay/GameplayInterfaces.h"
#include "game/gameplay/IGameplay.h"
#include "game/script/ScriptNatives.h"

namespace GameCore::Lua::Natives {

void SetRaceActivity(GRuntimeInstance* activity)
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IGameStatus* game = gameplay.GameStatus();
    if (game == nullptr)
        return;
    game->BeginRaceEvent(activity);
    IRaceStatus* race = gameplay.RaceStatus();
    GRaceParameters* parameters = race != nullptr ? race->GetRaceParameters() : nullptr;
    // A pending event of the race database that is not this race is dropped.
    GRaceParameters* pending = gameplay.PendingEventParameters();
    if (pending != nullptr && pending != parameters)
        gameplay.DropPendingEvent();
}

void SetMissionActivity(GRuntimeInstance* activity)
{
    if (IGameStatus* game = Seam<IGameplay>::Get().GameStatus())
        game->BeginMissionEvent(activity);
}

void SetPlayerStartPosition(GRuntimeInstance* instance)
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    IPlayer* player = FirstLocalPlayer();
    if (instance == nullptr || race == nullptr || player == nullptr)
        return;
    const int index = race->FindRacerIndex(player->GetSimable());
    if (index < 0 || index >= race->GetRacerCount())
        return;
    GRacerInfo* racer = race->GetRacer(index);
    if (racer == nullptr)
        return;
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
    instance->GetPosition(&position);
    instance->GetDirection(&direction);
    racer->SetStartPosition(position, direction);
}

void ResetRaceSequenceEngine()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (race != nullptr && race->HasSequenceEngine())
        race->ResetSequenceEngine(Sim::GetTime());
}

void ProcessRaceStimulus(const char* name)
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (race == nullptr || !race->HasSequenceEngine() || name == nullptr || name[0] == '\0')
        return;
    race->ProcessStimulus(Pellian::HashedName(name).key, 2);
}

} // namespace GameCore::Lua::Natives
