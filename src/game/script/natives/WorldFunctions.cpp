// Script functions of the player's senses and the world: the simulation clock.
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/script/ScriptNatives.h"

namespace GameCore::Lua::Natives {

float GetSimTime() { return Sim::GetTime(); }

} // namespace GameCore::Lua::Natives
