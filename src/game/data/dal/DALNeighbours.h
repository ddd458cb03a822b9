#pragma once
// What the data-access interfaces ask of their neighbours beyond the seams: the gameplay layer
// answers through Seam<IGameplay> (with the views of GameplayDataViews.h), the front end through
// Seam<IFrontEnd>; below are the data layer's own helpers of the game state they read.
#include "game/engine/Seam.h"
#include "game/gameplay/public/GameplayDataViews.h"
#include "game/gameplay/public/IGameplay.h"

#include <cstdint>

// The GameMode global (3 in the front end, 6 while driving in the world).
int32_t DALGameMode();
// FEngHashPrintf: the bStringHash of the text formatted with one string argument (256 bytes).
uint32_t DALHashPrintf(const char* format, const char* value);
// The career layer's version hook for the game database (stand-in until the career model installs
// its own): whatever version a loaded database holds, the shipped database is reloaded.
void DALCareerVersionHook(int foundVersion, int wantedVersion, bool* reload);
