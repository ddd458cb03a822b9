#pragma once
// The placement tests the spawning code runs before it puts an AI vehicle into the world (cop cars,
// support cars around a suspect, traffic): far enough from the camera but not too far, outside the
// no-spawn zones, and clear of the vehicles already there. Plain functions without state; they only
// read the vehicles, their bodies and their navigators.
//
// Boxes lie on the ground plane: a centre (x, z), a direction (x, z) along which the length runs, a
// width and a length. bVector2 carries the ground-plane pair as (x, y) = (world x, world z).
#include "game/core/math/bVector.h"

#include <cstdint>

class IVehicle;

// Test flags of IsSpawnPointClear; callers combine them.
enum SpawnTestFlags : uint32_t {
    SPAWN_TEST_ZONES = 1,           // the point lies in no no-spawn world zone (type 13)
    SPAWN_TEST_LANE = 2,            // lane followers: 15 m in the same lane and direction, else 5 m
    SPAWN_TEST_RADIUS = 4,          // the vehicle's body radius plus the clearance
    SPAWN_TEST_SIMULATED_ONLY = 8,  // only vehicles in simulation mode 1 count
    SPAWN_TEST_CAMERA_BAND = 16,    // 150 to 400 m from the camera, horizontally
};

// The limits the tests use.
namespace AISpawnLimits {
constexpr float kCameraBandNear = 150.0f;
constexpr float kCameraBandFar = 400.0f;
constexpr float kSameLaneGap = 15.0f;  // same lane and direction, or a destroyed lane follower
constexpr float kOtherLaneGap = 5.0f;
constexpr float kDefaultGap = 40.0f;   // neither the lane nor the radius rule chosen
constexpr float kBoxGrowth = 0.2f;     // added to a box's width and length (0.1 m on every side)
} // namespace AISpawnLimits

// The active camera's position in the simulation frame; the origin when no camera is active.
bVector3 GetCameraPosition();

// The composite test: the camera band (bit 16), the no-spawn zones (bit 1), then every vehicle of
// the global list in order until one is not clear. `lane` and `direction` are those of the caller's
// road navigator at the point (0, 0 without one); `clearance` serves bit 4.
// `placing`, when given, is the vehicle being put at the point: it never blocks its own place. A car
// is built active, in full physics, with its AI and drive-to navigator, so it counts among the
// vehicles tested; by the time its place is checked it has been moved there and lies no distance
// from it, and counting it would turn every freshly built car away.
bool IsSpawnPointClear(const bVector3& point, int8_t lane, int8_t direction, float clearance, uint32_t flags,
                       const IVehicle* placing = nullptr);

// The test against one vehicle; a vehicle that is not active, not simulated while bit 8 asks for it,
// or lacks a simable, a vehicle AI or a drive-to navigator does not count (true).
bool IsClearOfVehicle(const bVector3& point, IVehicle* vehicle, int8_t lane, int8_t direction, float clearance,
                      uint32_t flags);

// True when the box overlaps the box of no vehicle of the global list but `placing` (the vehicle
// being put there, when given).
bool IsBoxClearOfVehicles(const bVector2& centre, const bVector2& direction, float width, float length,
                          const IVehicle* placing = nullptr);

// The test against one vehicle (null, inactive, unsimulated or AI-less vehicles do not count). The
// vehicle's box is centred on its body, along its forward vector, with the body's half width and half
// length as width and length.
bool IsBoxClearOfVehicle(const bVector2& centre, const bVector2& direction, float width, float length,
                         IVehicle* vehicle);

// Whether two boxes, each grown by 0.1 m on every side, overlap; touching counts as overlapping.
bool DoBoxesOverlap(const bVector2& centreA, const bVector2& directionA, float widthA, float lengthA,
                    const bVector2& centreB, const bVector2& directionB, float widthB, float lengthB);
