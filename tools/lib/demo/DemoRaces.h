#pragma once
// Writer of the race vault records the race database reads: the templates that give events their
// kind ("race", "mission", "race_bin"; "track_layout" is one of the base templates), races,
// missions, track layouts, race bins and the markers they name; and the demo's two races on the
// small city's loop (a sprint and a circuit) with their track layouts and markers.
//
// Markers are given in world coordinates (x east, y up, z north) and written as the records hold
// them: world (x, y, z) is authored (z, -x, y). Collection references are written as keys
// ("GCollectionKey"); the race's TrackLayout as the layout's record name (text).
#include "formats/GameplayPackWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

// The race, mission and race-bin templates (races and missions are activities, kind 1).
std::vector<GameplayRecord> RaceTemplateRecords();

// A marker record (kind 5, parent "marker") at a world position with a heading in degrees.
GameplayRecord RaceMarkerRecord(const std::string& name, const float world[3], float rotation);

struct TrackLayoutSpec {
    std::string name;
    std::string vault; // "gameplayvault" ("" for none)
    float length = 0.0f;
    std::string start; // "RacePoint" marker
    std::vector<std::string> checkpoints;
    std::vector<std::string> shortcuts;
    std::vector<std::string> layoutMarkers;
    std::string finish; // "racefinish" marker ("" for none)
};
GameplayRecord TrackLayoutRecord(const TrackLayoutSpec& spec);

// The event attributes of the crash speeds, known by key only.
inline constexpr const char* kDemoCrashImpactSpeedAttribute = "0x6EFFE740";
inline constexpr const char* kDemoCrashRestSpeedAttribute = "0xC93F1BF3";
// The sprint's crash speeds (miles per hour): a hit at more than about 26.8 m/s (faster than the
// demo cars' cruising speed down a street; a car driven flat out reaches it) that leaves the car
// below about 13.4 m/s totals it.
constexpr float kDemoSprintCrashImpactMph = 60.0f;
constexpr float kDemoSprintCrashRestMph = 30.0f;

struct RaceSpec {
    std::string name;
    std::string parent = "race";
    std::string eventId;
    int32_t raceType = 0;
    int32_t laps = 0;
    std::string trackLayout; // record name of the track layout
    std::string vault;       // "gameplayvault"
    std::vector<std::string> opponents;
    float cashValue = 0.0f;
    float xp = 0.0f;
    float mapX = 0.0f, mapY = 0.0f;
    int32_t copDensity = 0;
    int32_t difficulty = 0;
    // The text key the race flashes on the HUD when it starts (empty: none).
    std::string startText;
    // Flags set true (attribute names: "InitiallyUnlocked", "IsLoopingRace", ...).
    std::vector<std::string> flags;
    // The crash speeds (miles per hour, 0: not written): a player's car that hits something faster
    // than the impact speed and is slower than the rest speed after it is totalled.
    float crashImpactMph = 0.0f;
    float crashRestMph = 0.0f;
};
// A race record (kind 1). Further attributes may be appended to the result.
GameplayRecord RaceRecord(const RaceSpec& spec);

struct MissionSpec {
    std::string name;
    std::string eventId;
    int32_t missionType = 0;
    std::string start;  // "RacePoint" marker
    std::string finish; // "FinishPoint" marker
    std::string vault;
    float cashValue = 0.0f;
    std::vector<std::string> flags;
};
GameplayRecord MissionRecord(const MissionSpec& spec);

// A race bin (parent "race_bin") naming its pack, with its events as Children.
GameplayRecord RaceBinRecord(const std::string& name, const std::string& vault, const std::vector<std::string>& children);

// A record that is written into no pack: every attribute of events and track layouts with its
// type, so that the gameplay class defines them all (a custom race may then add any of them).
GameplayRecord RaceAttributeDefinitions();

// The markers of the demo's races (names without their pack's prefix), in world coordinates on
// the small city's loop, with their headings in degrees.
struct DemoRaceMarker {
    const char* name;
    float world[3];
    float rotation;
};
const std::vector<DemoRaceMarker>& DemoRaceMarkers();
// The record names of the opponents' characters: the prefix, then the car type each drives.
constexpr const char* kDemoOpponentPrefix = "gpcore/characters/";

// The events the world map offers (it lists only E-numbered events): copies of the two races on
// their layouts, under event ids of their own. Open in quick race, so the quick-race hub lists them.
// Each is shown on the map at a ground point of its race's loop (a simulation point (x, z) lies at
// ground (z, -x)): E101 beside the career's start on the loop's west street, E102 on its east one.
struct DemoMapEvent {
    const char* eventId;
    const char* copyOf; // the race's event id it copies
    float groundX, groundY;
};
constexpr DemoMapEvent kDemoMapEvents[] = {{"E101", "demo_sprint", 100.0f, 0.0f},
                                           {"E102", "demo_circuit", 180.0f, -300.0f}};
// E102, the circuit's copy, lets the police in as the circuit does, and its event holds them to a
// pursuit speed limit (m/s, "PursuitSpeedLimit"): every police car made for it drives no faster,
// well below the 15 to 17 m/s its police chase the player's car at without one.
inline constexpr const char* kDemoSpeedLimitedEvent = "E102";
constexpr float kDemoPursuitSpeedLimit = 11.0f;
// The world map's pixel of a ground point (its 3072-pixel map spans 11660 units from the corner
// (-7450, 6700)): what a race's "TrackPosition" holds.
inline void DemoGroundToMap(float groundX, float groundY, float& mapX, float& mapY)
{
    mapX = float((double(groundX) + 7450.0) / 11660.0 * 3072.0);
    mapY = float((6700.0 - double(groundY)) / 11660.0 * 3072.0);
}

// The demo's races: into the resident pack the templates, the race bin and the races
// ("demo_sprint", P2P nearly once round the loop; "demo_circuit", 3 laps; "demo_checkpoint", a checkpoint race once round the
// circuit's loop; "demo_knockout", a circuit of kDemoKnockoutLaps laps that knocks out
// kDemoKnockoutsPerLap racers a lap; "demo_outrun", once round the loop against the one of them
// driving kDemoOutrunRivalCar, won by a lead of kDemoOutrunGap; "demo_highway_battle", along the
// highway's eastern part against the first of them, won by a lead of kDemoHighwayBattleGap), all against the same seven opponents (a
// character per racing car of DemoCars.h but the player's, its "CarType" the car); into `eventPack` (named `eventPackName`) the
// track layouts and their markers on the small city's loop; then the map's events above.
void AddDemoRaceRecords(std::vector<GameplayRecord>& resident, std::vector<GameplayRecord>& eventPack,
                        const std::string& eventPackName);
// The laps of "demo_circuit" (and of its map event), 3 unless set: the program tests that race it
// in real time (the online races) write content whose circuit is one lap. Applied by
// AddDemoRaceRecords from then on (call before the gameplay packs are first made).
constexpr int kDemoCircuitLaps = 3;
// "demo_knockout": laps, and racers knocked out at the end of each lap but the last.
constexpr int kDemoKnockoutLaps = 2;
constexpr int kDemoKnockoutsPerLap = 3;
// "demo_sprint" (and the map's events on its layout): the text key it flashes at its start, and
// the two lines the demo's strings give it.
inline constexpr const char* kDemoSprintStartText = "RACE_START_SPRINT";
inline constexpr const char* kDemoSprintStartLines = "SPRINT\nFIRST TO THE FINISH";
// "demo_outrun": the lead (metres) that wins it.
constexpr float kDemoOutrunGap = 120.0f;
// "demo_outrun": the car its one rival drives (an opponent's racing car, the quickest of them).
constexpr const char* kDemoOutrunRivalCar = "lmb_mrc_lp_06";
// "demo_highway_battle": the lead (metres) that wins it, the traffic cars its start places ahead
// of the player, and the westbound middle lane it races in (z, metres).
constexpr float kDemoHighwayBattleGap = 120.0f;
constexpr int kDemoHighwayBattleTrafficAhead = 3;
constexpr float kDemoHighwayBattleLaneZ = -94.75f;
// Its checkpoint and finish line stand across the whole highway (30 m wide about z = -100), so a
// racer in any lane of either way crosses them.
constexpr float kDemoHighwayMiddleZ = -100.0f;
constexpr float kDemoHighwayBattleTriggerWidth = 32.0f;
// "demo_highway_sprint": the player alone, in the quick car (DemoAttributes.h), from the highway
// battle's start west along the whole highway in its traffic, through a checkpoint at x = 200 to
// the finish at x = -180 (its checkpoint and finish across the whole highway too).
inline constexpr const char* kDemoHighwaySprint = "demo_highway_sprint";
// "demo_highway_patrol": the highway sprint with the police let in ("PursuitRace") for one patrol
// car: once the player takes its checkpoint, the patrol car is placed at x =
// kDemoHighwayPatrolStartX in the middle of the inner westbound lane (z = kDemoHighwayPatrolLaneZ),
// facing west, and no other cop joins it and no pursuit starts. The quick car, by then past
// 60 m/s, comes up behind it along its own lane's inner edge (z = -96.25) and passes it about 2 m
// beside its line: near enough for the camera's car-ahead test, clear of touching it.
inline constexpr const char* kDemoHighwayPatrol = "demo_highway_patrol";
constexpr float kDemoHighwayPatrolStartX = 40.0f;
constexpr float kDemoHighwayPatrolLaneZ = kDemoHighwayMiddleZ + 1.75f;
void SetDemoCircuitLaps(int laps);

} // namespace nrtools
