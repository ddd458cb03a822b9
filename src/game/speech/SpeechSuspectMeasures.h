#pragma once
// What the suspect monitor measures of the player's car besides its motion: the direction code of
// its travel along the road it is on, and the zone of the off-road map under it. The game's side
// of the pursuit radio fills the radio's view of the player with them before each task.
#include <cstdint>

namespace Speech {

// The off-road map and the zone attribute whose first value is the zone number.
inline constexpr const char* kOffRoadMapName = "maps/audio_offroad_map1";
inline constexpr uint32_t kOffRoadZoneAttribute = 0x8c75094e;
// The least alignment of the car's heading with its road segment for a direction to be told.
inline constexpr float kTravelAlignment = 0.92f;

// The heading of a ground-plane direction (x, z) as the radio measures it: degrees from 0 to 360,
// 0 along -x, 90 along +z, 180 along +x and 270 along -z.
float HeadingDegrees(float x, float z);

// The direction code of a car on a road segment whose direction is (segmentX, segmentZ), heading
// (forwardX, forwardZ) with horizontal velocity (velocityX, velocityZ): 1, 2, 4 or 8 while the
// heading lines up with the segment (either way along it) and the car moves along the heading's
// quarter (1 along -x, 2 along +x, 4 along +z, 8 along -z, the larger velocity part deciding);
// 0 otherwise.
int TravelDirectionCode(float segmentX, float segmentZ, float forwardX, float forwardZ, float velocityX,
                        float velocityZ);

// The off-road zone under a point of the simulation (its y axis up): the first value of the zone
// attribute of the off-road map's zone containing the point, 0 outside every zone, without the
// map or when the zone has no such value.
int32_t OffRoadZoneAt(const float position[3]);

} // namespace Speech
