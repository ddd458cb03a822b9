#pragma once
// The demo's pursuit and catch-up data, written into the global vault "db":
//   class "heat" (key 0x0DE179B5), collection "default" (0xEEC2271A): the maximum heat level and
//     the seconds of cool-down per heat level (integers), the offence-check interval in seconds
//     (float) and three float arrays indexed by heat level (element heat - 1), chances in percent:
//     the sighting, speeding and cooldown rolls.
//   class "cost_to_state" (key 0xDCFC0710): the collections "perp_hit_cop_direct",
//     "perp_hit_cop_indirect" and "perp_hit_cop_explosion", each an integer cost.
//   the catch-up class (key 0x883B51BD), collection "default": the curve pairs distanceScale and
//     gain (low and high strength, over the progress through the event, as an array of two curves)
//     and the curves boostBySkill, brakeBySkill and surplusBySkill (over the skill).
// The keys of the fields are the data's own numbers.
#include "formats/VaultWriter.h"

#include <cstdint>
#include <vector>

namespace nrtools {

// ---- heat ----
constexpr const char* kDemoHeatClass = "heat";
constexpr uint32_t kDemoHeatClassKey = 0x0DE179B5u;
constexpr const char* kDemoHeatDefault = "default";
constexpr uint32_t kDemoHeatDefaultKey = 0xEEC2271Au;
constexpr uint32_t kDemoMaxHeatLevelKey = 0x69A0AE94u;       // int32
constexpr uint32_t kDemoSecondsPerHeatLevelKey = 0xAB0C8EFEu; // int32
constexpr uint32_t kDemoOffenceCheckIntervalKey = 0x76824269u; // float, seconds
constexpr uint32_t kDemoSightingChanceKey = 0xFBCB42B2u;     // float array, percent
constexpr uint32_t kDemoSpeedingChanceKey = 0x00E24801u;     // float array, percent
constexpr uint32_t kDemoCooldownChanceKey = 0xA60BC171u;     // float array, percent

struct DemoHeatSpec {
    int32_t maxHeatLevel;
    int32_t secondsPerHeatLevel;
    float offenceCheckInterval;
    std::vector<float> sighting, speeding, cooldown; // one chance per heat level, from level 1
};
const DemoHeatSpec& DemoHeat();
// The class "heat" with its collection "default" holding `spec`.
void AddDemoHeat(VaultWriter& w, const DemoHeatSpec& spec = DemoHeat());

// ---- cost to the state ----
constexpr const char* kDemoCostToStateClass = "cost_to_state";
constexpr uint32_t kDemoCostToStateClassKey = 0xDCFC0710u;
constexpr uint32_t kDemoCostKey = 0xC7D49CBAu; // int32
constexpr const char* kDemoHitCopDirect = "perp_hit_cop_direct";
constexpr const char* kDemoHitCopIndirect = "perp_hit_cop_indirect";
constexpr const char* kDemoHitCopExplosion = "perp_hit_cop_explosion";

struct DemoCostToState {
    const char* name;
    int32_t cost;
};
const std::vector<DemoCostToState>& DemoCostsToState();
void AddDemoCostToState(VaultWriter& w, const std::vector<DemoCostToState>& costs = DemoCostsToState());

// ---- catch-up ----
constexpr uint32_t kDemoCatchUpClassKey = 0x883B51BDu;
constexpr const char* kDemoCatchUpDefault = "default";
constexpr uint32_t kDemoDistanceScaleKey = 0x121996FBu;
constexpr uint32_t kDemoGainKey = 0x6CA11AEFu;
constexpr uint32_t kDemoBoostBySkillKey = 0xB0DBD53Eu;
constexpr uint32_t kDemoBrakeBySkillKey = 0xD2449C9Au;
constexpr uint32_t kDemoSurplusBySkillKey = 0x0B584B33u;

// One catch-up collection: each curve as (input, value) pairs; a pair's [0] is the low-strength
// curve, [1] the high-strength one. An empty curve leaves the attribute out.
struct DemoCatchUpSpec {
    const char* name;
    std::vector<float> distanceScale[2];
    std::vector<float> gain[2];
    std::vector<float> boostBySkill, brakeBySkill, surplusBySkill;
};
const std::vector<DemoCatchUpSpec>& DemoCatchUps();
// The catch-up class with the collections of `specs`.
void AddDemoCatchUp(VaultWriter& w, const std::vector<DemoCatchUpSpec>& specs = DemoCatchUps());

// What AddDemoPursuitData adds: three classes; the heat's "default", three costs and the
// catch-up's "default".
constexpr uint32_t kDemoPursuitClasses = 3;
constexpr uint32_t kDemoPursuitCollections = 5;

// All of the above with the demo's values.
void AddDemoPursuitData(VaultWriter& w);

} // namespace nrtools
