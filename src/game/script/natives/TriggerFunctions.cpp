// Script functions about the open world's triggers, markers and activities: what the gameplay
// manager allows, where free roaming starts, activities reporting their end, milestone tracking.
#include "game/engine/events/PellianSystem.h"
#include "game/gameplay/GameplayInterfaces.h"
#include "game/script/IScriptGameplay.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"
#include "game/script/ScriptNatives.h"

namespace GameCore::Lua::Natives {

void NotifyActivityFinished(GRuntimeInstance* activity)
{
    if (activity == nullptr)
        return;
    Messages::MNotifyFinished message;
    message.fSender = activity->GetKey();
    Pellian::PortMessage::Send(&message.header, PostOffice::kGameplayPort, 0);
}

bool AllowEngageEvents() { return ScriptGameplay().AllowEngageEvents(); }
bool AllowMenuGates() { return ScriptGameplay().AllowMenuGates(); }
bool AllowEngageSafehouse() { return ScriptGameplay().AllowEngageSafehouse(); }

void SetFreeRoamStartMarker(GRuntimeInstance* marker)
{
    if (marker != nullptr)
        ScriptGameplay().SetFreeRoamStartMarker(marker->GetKey());
}

void WarpToMarkerWhenRoaming(GRuntimeInstance* marker)
{
    IScriptGameStatus* game = ScriptGameplay().GameStatus();
    if (marker != nullptr && game != nullptr)
        game->SetRoamingWarpMarker(marker->GetKey());
}

void ResetMilestoneTrackingInfo() { ScriptGameplay().ResetMilestoneTracking(); }

} // namespace GameCore::Lua::Natives
