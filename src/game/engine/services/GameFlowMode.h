#pragma once
// The game-flow mode the engine loop reads: 3 while in the front end, 6 once a game's gameplay has
// loaded (the game-flow stages set it); 0 before either.
#include <cstdint>

constexpr int32_t kGameFlowModeFrontEnd = 3;
constexpr int32_t kGameFlowModeGameplay = 6;

int32_t GetGameFlowMode();
void SetGameFlowMode(int32_t mode);
