#pragma once
// The demo's pursuit and catch-up data, written into the global vault "db":
//   class "heat" (key 0x0DE179B5), collection "default" (0xEEC2271A): the maximum heat level and
//     the seconds of cool-down per heat level (integers), the offence-check interval in seconds
//     (float) and four float arrays indexed by heat level (element heat - 1), chances in percent:
//     the sighting, speeding and cooldown rolls, and the cop manager's investigator roll.
//   class "cost_to_state" (key 0xDCFC0710): the collections "perp_hit_cop_direct",
//     "perp_hit_cop_indirect" and "perp_hit_cop_explosion", each an integer cost.
//   the catch-up class (key 0x883B51BD), collection "default": the curve pairs distanceScale and
//     gain (low and high strength, over the progress through the event, as an array of two curves)
//     and the curves boostBySkill, brakeBySkill and surplusBySkill (over the skill).
// The keys of the fields are the data's own numbers.
#include "formats/VaultWriter.h"

#include <cstdint>
#include <string>
#include <utility>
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
constexpr uint32_t kDemoInvestigatorChanceKey = 0xFA3F61A8u; // float array, percent (the cop manager's)

struct DemoHeatSpec {
    int32_t maxHeatLevel;
    int32_t secondsPerHeatLevel;
    float offenceCheckInterval;
    std::vector<float> sighting, speeding, cooldown; // one chance per heat level, from level 1
    std::vector<float> investigator; // a patrol car is sent as an investigator, by heat level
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

// ---- the pursuit's records ----
// The level class "pursuitlevels": the fixed fields at the places AIPursuitLevel.h documents (a
// 264-byte layout: the kind table's array of up to 8 16-byte entries {name slot, vehicle name
// key, wanted count, spawn weight}, then the 4-byte fields) and the keyed values (the formation
// table of 12-byte entries {index, duration, weight}, and floats and ints by key).
constexpr const char* kDemoPursuitLevelClass = "pursuitlevels";
constexpr uint16_t kDemoPursuitLevelSize = 264;
// The police radio's two keyed values of a level: the count of the suspect's behaviours after
// which a 911 call reports it in free roam (i32), and the heat the player's car takes when the
// call is made (float).
constexpr uint32_t kDemoLevel911CountKey = 0xA00DE933u;
constexpr uint32_t kDemoLevel911HeatKey = 0x0E823327u;
constexpr int32_t kDemoLevel911Count = 3;
constexpr const char* kDemoPursuitKindType = "AIPursuitKindEntry";           // 16 bytes
constexpr const char* kDemoPursuitFormationType = "AIPursuitFormationEntry"; // 12 bytes
constexpr uint32_t kDemoEscalationClassKey = 0xD6D4330Bu;
constexpr uint32_t kDemoEventSettingsClassKey = 0x784DEFC8u;
constexpr uint32_t kDemoThreatSelectClassKey = 0xBAF5FD18u;
constexpr const char* kDemoPursuitSupportClass = "pursuitsupport";
constexpr const char* kDemoThreatSelectName = "pursuit_threat_select";

struct DemoPursuitKind {
    const char* vehicle;
    int32_t count;
    float weight;
};
struct DemoPursuitFormation {
    int32_t index;
    float duration, weight;
};
// The support record of a level ("pursuit_support_<index>", class "pursuitsupport"): a 4-byte
// layout holding the pursuit length before any support or helicopter, the strategy table
// 0xEBD53935 (20-byte entries {kind, weight, duration, chance %, minimum pursuit length}), the
// road-block table 0xA73C3512 (16-byte entries {kind, weight, duration, 4 spare bytes}) and the
// helicopter's int32 array 0x3C6DBCB3 (kind 2 lets it swoop).
constexpr const char* kDemoPursuitStrategyType = "PursuitStrategyEntry";   // 20 bytes
constexpr const char* kDemoPursuitRoadBlockType = "PursuitRoadBlockEntry"; // 16 bytes
constexpr uint16_t kDemoPursuitSupportSize = 4;
constexpr uint32_t kDemoStrategyTableKey = 0xEBD53935u;
constexpr uint32_t kDemoRoadBlockTableKey = 0xA73C3512u;
constexpr uint32_t kDemoHeliSupportKey = 0x3C6DBCB3u;
struct DemoPursuitStrategy {
    int32_t kind, weight;
    float duration;
    int32_t chance;
    float minLength;
};
struct DemoPursuitRoadBlock {
    int32_t kind, weight;
    float duration;
};
struct DemoPursuitSupportSpec {
    float minimumLength = 0.0f;
    std::vector<DemoPursuitStrategy> strategies;
    std::vector<DemoPursuitRoadBlock> roadBlocks;
    std::vector<int32_t> heliKinds;
};
// One pursuit level: its collection name, the fixed fields by offset and the keyed values.
struct DemoPursuitLevelSpec {
    const char* name = nullptr; // null: "pursuit_level_<index>"
    std::vector<DemoPursuitKind> kinds;          // at most 8
    std::vector<std::pair<uint16_t, float>> floats; // fixed float fields by offset
    std::vector<std::pair<uint16_t, int32_t>> ints; // fixed int fields by offset
    std::vector<DemoPursuitFormation> formations;
    std::vector<std::pair<uint32_t, float>> keyedFloats;
    std::vector<std::pair<uint32_t, int32_t>> keyedInts;
    DemoPursuitSupportSpec support; // the level's support record
};
struct DemoPursuitSpec {
    std::vector<DemoPursuitLevelSpec> levels; // element L serves heat level L (0 too)
    // The levels of free roam and of events that allow police ("pursuit_roam_level_<index>" and
    // "pursuit_roam_support_<index>"); empty: they share `levels` with the events without police.
    std::vector<DemoPursuitLevelSpec> roamLevels;
    float heatRisePeriod = 0.0f, heatRiseLow = 0.0f, heatRiseHigh = 0.0f;
    std::vector<float> startHeatWeights, maxHeatWeights;
    std::vector<DemoCostToState> statisticCosts; // the "pursuit_..." collections of cost_to_state
};
// The records every pursuit shares (no free-roam levels of their own).
const DemoPursuitSpec& DemoPursuit();
// The demo city's records: DemoPursuit() with free-roam levels of its own, whose police deploy a
// road block with spike strips and a helicopter early in a pursuit (what the demo's pack holds).
const DemoPursuitSpec& DemoCityPursuit();
// The attribute types the pursuit's records use, for the database.
std::vector<std::pair<std::string, uint32_t>> DemoPursuitTypes();
// The level, escalation, support, event-settings and threat-select classes with `spec`'s
// collections, and the statistic costs in the class "cost_to_state" (which must exist already).
void AddDemoPursuitRecords(VaultWriter& w, const DemoPursuitSpec& spec = DemoPursuit());

// What AddDemoPursuitData adds with DemoCityPursuit(): eight classes; the heat's "default", three
// costs and the catch-up's "default"; the pursuit's levels and support records (one each per level,
// for the events without police and again for free roam), the escalation, event-settings and
// threat-select records, and eight statistic costs.
constexpr uint32_t kDemoPursuitLevels = 6;
constexpr uint32_t kDemoPursuitClasses = 3 + 5;
constexpr uint32_t kDemoPursuitCollections = 5 + 2 * 2 * kDemoPursuitLevels + 1 + 1 + 2 + 8;

// All of the above with the demo's values.
void AddDemoPursuitData(VaultWriter& w, const DemoPursuitSpec& spec = DemoPursuit());

} // namespace nrtools
