#pragma once
// The demo's AI tuning data, written into the global vault "db":
//   class "ai_tuning": four fixed floats in its layout (the second the maximum speed in km/h, the
//     fourth the acceleration factor), the per-goal array 0x489212DA of {goal name key, reference
//     to a collision-response record} and the default collision-response reference 0x75A2BCD7;
//     collections "ai_tuning_traffic", "ai_tuning_racer" and "ai_tuning_cop".
//   the collision-response class (key 0xB32682F1, its 68-byte layout of four zones {push, height
//     offset, length offset, mass scale} and the player-ram flag, read by position) with
//     "ai_collision_default", "ai_collision_ram" and the stunned car's record (key 0xCE2D1CC5).
//   the performance-matching class (key 0x89A35868) with its "default" collection: six Curve
//     attributes (speedScale, simpleTurnRelief, nitrousCurve, gripRise, accelSkillScale,
//     accelSurplusScale) over the adjusted skill or the surplus, 0..1.
// The vehicle records name their AI tuning by the reference 0x22515733 and may carry the integer
// 0x247E0956: the player's car "ptn_901_tur_06" and the opponents' racing cars (DemoCars.h) use the
// racer tuning, the traffic car "trf_car_stw_83" the traffic tuning, the tractor unit the traffic
// tuning with steering kind 1, the police cars and the helicopter (DemoCars.h) the cop tuning.
#include "formats/VaultWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

constexpr const char* kDemoAITuningClass = "ai_tuning";
constexpr const char* kDemoAITuningTraffic = "ai_tuning_traffic";
constexpr const char* kDemoAITuningRacer = "ai_tuning_racer";
constexpr const char* kDemoAITuningCop = "ai_tuning_cop";
constexpr const char* kDemoCollisionDefault = "ai_collision_default";
constexpr const char* kDemoCollisionRam = "ai_collision_ram";
constexpr uint32_t kDemoCollisionResponseClass = 0xB32682F1u;
constexpr uint16_t kDemoCollisionResponseSize = 68;
// The collision response a stunned car's body takes (the collection is known by its key alone).
constexpr uint32_t kDemoCollisionStunnedKey = 0xCE2D1CC5u;

// The performance-matching curves: the class, its collection "default" and the curves.
constexpr uint32_t kDemoPerformanceClass = 0x89A35868u;
constexpr const char* kDemoPerformanceDefault = "default";
struct DemoPerformanceCurve {
    const char* name;
    std::vector<float> points; // (input, value) pairs
};
const std::vector<DemoPerformanceCurve>& DemoPerformanceCurves();

// The database type of a per-goal entry (16 bytes).
constexpr const char* kDemoAIGoalSettingsType = "AIGoalSettings";
constexpr uint32_t kDemoAIGoalSettingsSize = 16;
std::vector<std::pair<std::string, uint32_t>> DemoAITuningTypes();

// What AddDemoAITuning adds.
constexpr uint32_t kDemoAITuningClasses = 3;
constexpr uint32_t kDemoAITuningCollections = 7;

// One tuning collection as the demo writes it.
struct DemoAITuningSpec {
    const char* name;
    float fixed[4]; // [1] maximum speed (km/h), [3] acceleration factor
    std::vector<std::pair<const char*, const char*>> goals; // goal class name, collision record
    const char* defaultResponse;
};
const std::vector<DemoAITuningSpec>& DemoAITunings();

// The classes and collections above. Needs the database types of DemoAITuningTypes.
void AddDemoAITuning(VaultWriter& w);

// The pvehicle class's definitions of the AI tuning reference and the steering kind.
std::vector<VaultDefinition> DemoAIVehicleDefinitions();
// The AI nodes of the vehicle collection `vehicle` (none for a vehicle the demo gives no AI
// tuning of its own): its tuning reference and its steering kind.
void AddDemoAIVehicleNodes(VaultWriter& w, VaultCollection& c, const char* vehicle);
// The AI tuning collection and steering kind the demo gives a vehicle (null and 0 when none).
struct DemoAIVehicle {
    const char* vehicle;
    const char* tuning;
    int32_t steeringKind;
};
const std::vector<DemoAIVehicle>& DemoAIVehicles();

} // namespace nrtools
