// Script functions that set a race or mission up before its start: the event's activity, start
// positions and the race's sequence engine.
#include "game/engine/events/HashedName.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/gameplay/GameplayInterfaces.h"
#include "game/script/IScriptGameplay.h"
#include "game/script/ScriptNatives.h"

namespace GameCore::Lua::Natives {

void SetRaceActivity(GRuntimeInstance* activity)
{
    IScriptGameplay& gameplay = ScriptGameplay();
    IScriptGameStatus* game = gameplay.GameStatus();
    if (game == nullptr)
        return;
    game->BeginRaceEvent(activity);
    IScriptRaceStatus* race = gameplay.RaceStatus();
    IScriptRaceParameters* parameters = race != nullptr ? race->GetRaceParameters() : nullptr;
    // A pending event of the race database that is not this race is dropped.
    IScriptRaceParameters* pending = gameplay.PendingEventParameters();
    if (pending != nullptr && pending != parameters)
        gameplay.DropPendingEvent();
}

void SetMissionActivity(GRuntimeInstance* activity)
{
    if (IScriptGameStatus* game = ScriptGameplay().GameStatus())
        game->BeginMissionEvent(activity);
}

void SetPlayerStartPosition(GRuntimeInstance* instance)
{
    IScriptRaceStatus* race = ScriptGameplay().RaceStatus();
    IPlayer* player = FirstLocalPlayer();
    if (instance == nullptr || race == nullptr || player == nullptr)
        return;
    const int index = race->FindRacerIndex(player->GetSimable());
    if (index < 0 || index >= race->GetRacerCount())
        return;
    IScriptRacerInfo* racer = race->GetRacer(index);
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
    IScriptRaceStatus* race = ScriptGameplay().RaceStatus();
    if (race != nullptr && race->HasSequenceEngine())
        race->ResetSequenceEngine(Sim::GetTime());
}

void ProcessRaceStimulus(const char* name)
{
    IScriptRaceStatus* race = ScriptGameplay().RaceStatus();
    if (race == nullptr || !race->HasSequenceEngine() || name == nullptr || name[0] == '\0')
        return;
    race->ProcessStimulus(Pellian::HashedName(name).key, 2);
}

} // namespace GameCore::Lua::Natives
