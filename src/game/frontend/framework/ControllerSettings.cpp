/*
 * Keeps one static settings record per player and returns its address after a range check.
 */
#include "game/frontend/framework/ControllerSettings.h"

namespace {
ControllerSettings gSettings[ControllerSettings::kPlayers];
} // namespace

ControllerSettings* FEGetControllerSettings(int player)
{
    return player >= 0 && player < ControllerSettings::kPlayers ? &gSettings[player] : nullptr;
}
