#pragma once
// What the live values (racer, vehicle and pursuit values and the HUD commands) and the result
// commands read of the race being driven or just ended: the player's vehicles and their
// interfaces, the vehicle lists, the race status with its racer records, the game status, the
// player's pursuit and the ended event. The gameplay layer answers through Seam<IGameplay> with
// the views of GameplayDataViews.h; while it is absent every answer is neutral (no vehicle, no
// race, no pursuit).
#include "game/engine/Seam.h"
#include "game/gameplay/public/GameplayDataViews.h"
#include "game/gameplay/public/IGameplay.h"

#include <cstdint>

// The first player vehicle whose id equals `id`; null when none.
DALLiveVehicle* DALFindPlayerVehicle(int32_t id);
