#pragma once
// The demo's mission, as gameplay records: "demo_rival" (record gpcore/missions/demo_rival) puts
// the player's car on the loop's south street facing east and brings a rival into the world
// through the encounter manager: the character "Rival" (its car kDemoMissionRivalCar, its goal the
// racer's, its start a marker 40 m ahead of the player's, facing east too), which races off east
// and round the loop's south-east corner. Both starts and the corner lie in the city's
// "loop_east" section, where the camera's shot of a rival is allowed from the player's camera.
// The mission's script, in the states of its own template:
//   "initial"  MStateEnter: the mission status is made (Game.SetMissionActivity), the mission
//              started (Game.StartMission: the player's car goes to the mission's start) and the
//              rival asked for (ESpawnAIVehicle). MNotifySimTick: kDemoMissionShotAfter seconds
//              later, state "shot".
//   "shot"     MStateEnter: the camera is asked to track the rival (ECameraTrackCar) for
//              kDemoMissionShotSeconds. MNotifySimTick: kDemoMissionShotSeconds +
//              kDemoMissionAfterShot seconds later, state "finished".
//   "finished" MStateEnter: the rival is let go (EDespawnAIVehicle) and the game roams again.
#include "formats/GameplayPackWriter.h"

#include <vector>

namespace nrtools {

constexpr const char* kDemoMissionName = "gpcore/missions/demo_rival";
constexpr const char* kDemoMissionEventId = "demo_rival";
// The mission character's name (what the mission's events name it by) and car.
constexpr const char* kDemoMissionRival = "Rival";
constexpr const char* kDemoMissionRivalCar = "dge_chr_srt_06";
// Seconds from the mission's start to the camera's shot of the rival, the shot's length, and the
// seconds the mission goes on after it.
constexpr float kDemoMissionShotAfter = 3.0f;
constexpr float kDemoMissionShotSeconds = 4.0f;
constexpr float kDemoMissionAfterShot = 1.0f;
// Where the player's car starts and the rival's car is placed (world x east, z north, metres).
constexpr float kDemoMissionStartX = 160.0f;
constexpr float kDemoMissionRivalX = 200.0f;
constexpr float kDemoMissionStreetZ = 0.0f;

// Adds the mission, its markers, its character and its template's states and handlers.
void AddDemoMissionRecords(std::vector<GameplayRecord>& resident);

} // namespace nrtools
