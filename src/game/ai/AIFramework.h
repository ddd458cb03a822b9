#pragma once
// The vehicle AI's framework: the class names each of its seven factories may hold, the evenly
// sampled tuning tables it prepares at start-up, and the shared empty records the base vehicle AI
// hands out where a racer hands out its own (the skill triple and the catch-up record).
//
// Every AI object is made by the name key (UCrc32) of its class name; a name with no registration
// makes nothing, and the empty key (0) never names a class.
#include "game/ai/public/AISkill.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace AIRegistryNames {

// The vehicle behaviour factory's AI classes (the mechanic "BEHAVIOR_MECHANIC_AI"). A vehicle may
// also ask for "AIVehicleEmpty" and "AIVehicleGhost" (driver classes 4, 7 and 8); those are never
// registered, so such a vehicle has no AI behaviour. "AIVehicleRacer" is the racer's own class name;
// the behaviour table gives racers "AIVehicleRacecar", the same behaviour.
inline constexpr const char* kVehicles[] = {"AIVehicleRacecar", "AIVehicleCopCar", "AIVehicleTraffic",
                                            "AIVehicleHelicopter", "AIVehicleHuman", "AIVehicleRacer"};
inline constexpr const char* kUnregisteredVehicles[] = {"AIVehicleEmpty", "AIVehicleGhost"};

// The AI's activities in the activity factory (game states create the managers; the cop manager
// creates pursuits and road blocks).
inline constexpr const char* kActivities[] = {"AITrafficManager", "AICopManager",   "AIAvoidableManager",
                                              "AIEncounterManager", "AIGps",       "AIPursuit",
                                              "AIRoadBlock"};

inline constexpr const char* kGoals[] = {
    "AIGoalEncounterPursuit", "AIGoalFleePursuit",  "AIGoalHeadOnRam",       "AIGoalHeliExit",   "AIGoalHeliPatrol",
    "AIGoalHeliPursuit",      "AIGoalInvestigate",  "AIGoalNone",            "AIGoalPatrol",     "AIGoalPit",
    "AIGoalPullOver",         "AIGoalPursuit",      "AIGoalRacer",           "AIGoalRacerHighway", "AIGoalRam",
    "AIGoalSearch",           "AIGoalStaticRoadBlock", "AIGoalStopShort",    "AIGoalTraffic",    "AIGoalFollow",
    "AIGoalChase",            "AIGoalEvade",        "AIGoalLead",            "AIGoalBully",      "AIGoalWaypointRacer",
    "AIGoalOutrun"};

inline constexpr const char* kActions[] = {
    "AIActionAirborne",     "AIActionGetUnstuck",   "AIActionHeadOnRam",      "AIActionHeliExit",
    "AIActionHeliPatrol",   "AIActionHeliPursuit",  "AIActionNone",           "AIActionPullOver",
    "AIActionPursuitOffRoad", "AIActionFollow",     "AIActionRace",           "AIActionRaceChase",
    "AIActionRaceHighway",  "AIActionLead",         "AIActionChase",          "AIActionFlee",
    "AIActionRam",          "AIActionSearch",       "AIActionStage",          "AIActionStaticRoadBlock",
    "AIActionStopShort",    "AIActionStunned",      "AIActionTooDamaged",     "AIActionTraffic",
    "AIActionTrafficHighway", "AIActionTrafficPanic", "AIActionInvestigate",  "AIActionOutrun"};

inline constexpr const char* kFormations[] = {
    "AIFormationBoxIn",  "AIFormationFollow",    "AIFormationPit",          "AIFormationRollingBlockSmall",
    "AIFormationRollingBlockLarge", "AIChaseUpFront", "AIChaseDiagonal",    "AIChaseRightTriangle",
    "AIChaseTriangle",   "AIChaseReverseTriangle", "AIFormationRamRear",    "AIFormationRamSide",
    "AIFormationRamFront"};

inline constexpr const char* kControls[] = {"AIControlNone",     "AIControlReverse",     "AIControlSteering",
                                            "AIControlThrottle", "AIControlPidSteering", "AIControlPidThrottle"};

inline constexpr const char* kMovers[] = {"AIMoverNone", "AIMoverSimple", "AIMoverPid"};

// One registry's names.
struct List {
    const char* registry;
    const char* const* names;
    size_t count;
};
template <size_t N>
constexpr List Make(const char* registry, const char* const (&names)[N])
{
    return List{registry, names, N};
}
inline constexpr List kAll[] = {Make("vehicle behaviours", kVehicles), Make("activities", kActivities),
                                Make("goals", kGoals),                 Make("actions", kActions),
                                Make("formations", kFormations),       Make("controls", kControls),
                                Make("movers", kMovers)};

// Whether `name` is one of the list's names.
constexpr bool Contains(const List& list, std::string_view name)
{
    for (size_t i = 0; i < list.count; ++i)
        if (name == list.names[i])
            return true;
    return false;
}

} // namespace AIRegistryNames

// A constant tuning curve of evenly spaced samples: `count` samples from `lowest` to `highest`.
// The data holds count, range and samples; the inverse step (count - 1) / (highest - lowest) is
// computed once at start-up for every registered table.
struct UniformTable {
    int32_t count;
    float lowest;
    float highest;
    float inverseStep;
    const float* samples;

    // x clamped to [lowest, highest], then linear between the two neighbouring samples (the first
    // sample at or below the lowest x, the last at or above the highest). A table without samples
    // reads 0; a table whose range is empty (or not yet prepared) reads its first sample.
    float GetValue(float x) const;
    // The inverse step of the table's data; 0 for fewer than two samples or an empty range.
    static float InverseStepOf(int32_t count, float lowest, float highest);

    // Joins a table to the start-up preparation: a static Registration beside each table's
    // definition computes its inverse step before the main function; the table stays listed while
    // its registration lives.
    class Registration {
    public:
        explicit Registration(UniformTable& table);
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

        UniformTable& table;
        Registration* next;
    };
    // The registered tables, the newest first.
    static Registration* Registered();
    // Computes the inverse step of every registered table (done at start-up; repeating it changes
    // nothing).
    static void PrepareAll();
};

struct bVector3;

namespace AIFramework {

// The shared records of zeros, built at start-up.
const AISkill& EmptySkill();
const AICatchUp& EmptyCatchUp();

// World zone types the AI asks for.
constexpr int32_t kZoneHelicopterHidden = 3;
constexpr int32_t kZoneHiding = 8;
constexpr int32_t kZoneTrafficPattern = 9;
constexpr int32_t kZoneNoSpawn = 13;
constexpr int32_t kZonePursuitTrigger = 14;
constexpr int32_t kZoneHighway = 15;
// Whether a world zone of `type` contains the world position (x, y, z): the render world's zone
// lookup at the map point (z, -x).
bool IsInWorldZone(const bVector3& position, int32_t type);

} // namespace AIFramework
