// Script functions about the open world's triggers, markers and activities: what the gameplay
// manager allows, where free roaming starts, activities reporting their end, milestone tracking.
#include "game/engine/events/PellianSystem.h"
#include "game/gameplay/GameplayInterfaces.h"
#include "game/gameplay/IGameplay.h"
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

bool AllowEngageEvents() { return Seam<IGameplay>::Get().AllowEngageEvents(); }
bool AllowMenuGates() { return Seam<IGameplay>::Get().AllowMenuGates(); }
bool AllowEngageSafehouse() { return Seam<IGameplay>::Get().AllowEngageSafehouse(); }

void SetFreeRoamStartMarker(GRuntimeInstance* marker)
{
    if (marker != nullptr)
        Seam<IGameplay>::Get().SetFreeRoamStartMarker(marker->GetKey());
}

void WarpToMarkerWhenRoaming(GRuntimeInstance* marker)
{
    IGameStatus* game = Seam<IGameplay>::Get().GameStatus();
    if (marker != nullptr && game != nullptr)
        game->SetRoamingWarpMarker(marker->GetKey());
}

void ResetMilestoneTrackingInfo() { Seam<IGameplay>::Get().ResetMilestoneTracking(); }

} // namespace GameCore::Lua::Natives
