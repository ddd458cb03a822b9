// Script functions that steer the police and traffic. Most send typed messages to the cop
// manager's port or post events, so the AI reacts when queue 0 is next pumped after the script
// returns.
#include "game/ai/IAISystem.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/HashedName.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/NoActionEvents.h"
#include "game/gameplay/IGameplay.h"
#include "game/script/ScriptMessages.h"
#include "game/script/ScriptNatives.h"

namespace GameCore::Lua::Natives {

namespace {

uint32_t CopManagerPort() { return Pellian::HashedName("AICopManager").key; }

} // namespace

void SetCopsEnabled(bool on)
{
    Messages::MSetCopsEnabled message;
    message.fCopsEnabled = on;
    Pellian::PortMessage::Send(&message.header, CopManagerPort(), 0);
}

void NoNewPursuitsOrCops()
{
    IAISystem& ai = Seam<IAISystem>::Get();
    if (ai.HasCopManager())
        ai.SetAllowNewPursuits(false);
}

void ForcePursuitStart(int heat)
{
    if (!Seam<IAISystem>::Get().HasCopManager())
        return;
    Messages::MForcePursuitStart message;
    message.fMinHeatLevel = heat;
    message.fNoCops = 0;
    Pellian::PortMessage::Send(&message.header, CopManagerPort(), 0);
}

void ToggleAllowPursuitCooldown(bool on)
{
    if (IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus())
        race->SetAllowPursuitCooldown(on);
}

void SetTrafficPattern(float value, const char* name) { EventSys::Post<ESetTrafficPattern>(0, value, name); }

} // namespace GameCore::Lua::Natives
