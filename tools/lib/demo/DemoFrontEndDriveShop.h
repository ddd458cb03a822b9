#pragma once
// The demo's showroom, the shop the career's district view shows: the gameplay records the career
// reads its shops from ("rk3_career/showrooms" and its child "showroom1", whose "ShopName" keys the
// career's unlock row and whose "TrackPosition" is the shop's pixel on the world map) and the
// game database's unlock row of the shop (type 3, unlocked), so the career map puts the shop's icon
// just north of the middle of the loop's north side, which the front-end script drives the cursor
// onto.
#include "formats/GameplayPackWriter.h"

#include <cstdint>
#include <vector>

namespace nrtools {

class GameDbImageWriter;

inline constexpr const char* kDemoShowroomsRecord = "rk3_career/showrooms";
inline constexpr const char* kDemoShowroomRecord = "showroom1";
inline constexpr const char* kDemoShopName = "DemoMotors";
// The shop's ground point (the world map's x east, y north).
inline constexpr float kDemoShopGroundX = 290.0f;
inline constexpr float kDemoShopGroundY = -150.0f;

// The user-data key under which the career stores its current car's handle.
inline constexpr uint32_t kDemoCurrentCarUserKey = 813535782u;
// The user-data key of the career's cash (data value 6006), and what the demo career starts with.
inline constexpr uint32_t kDemoCashUserKey = 1076877135u;
inline constexpr int32_t kDemoStartingCash = 20000;

void AddDemoShowroomRecords(std::vector<GameplayRecord>& resident);
// The shop's unlock row and the user-data rows of the career's current car and of its cash.
void AddDemoShowroomUnlocks(GameDbImageWriter& writer);

} // namespace nrtools
