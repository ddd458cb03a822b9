#include "demo/DemoRaces.h"

#include "demo/DemoAttributes.h"
#include "demo/DemoCars.h"
#include "demo/DemoCityCollision.h"
#include "demo/DemoRacerNames.h"

#include <cstring>
#include <string_view>

namespace nrtools {
namespace {

int gCircuitLaps = kDemoCircuitLaps;

GameplayRecord Named(const std::string& name, const std::string& parent, uint8_t kind, bool isTemplate = false)
{
    GameplayRecord r;
    r.name = name;
    r.parent = parent;
    r.kind = kind;
    r.isTemplate = isTemplate;
    return r;
}

void AddFloatArray(GameplayRecord& r, const std::string& attribute, const std::vector<float>& values)
{
    GameplayRecord::TypedArray a;
    a.attribute = attribute;
    a.type = "float";
    a.bytes.resize(values.size() * 4);
    if (!values.empty())
        std::memcpy(a.bytes.data(), values.data(), a.bytes.size());
    r.arrays.push_back(std::move(a));
}

void AddFlags(GameplayRecord& r, const std::vector<std::string>& flags)
{
    for (const std::string& f : flags)
        r.bools.push_back({f, true});
}

} // namespace

std::vector<GameplayRecord> RaceTemplateRecords()
{
    return {Named("race", "activity", 0, true), Named("mission", "activity", 0, true), Named("race_bin", "", 0, true)};
}

GameplayRecord RaceMarkerRecord(const std::string& name, const float world[3], float rotation)
{
    GameplayRecord m = Named(name, "marker", 5);
    // World (x, y, z) is authored (z, -x, y): the world places authored (x, y, z) at (-y, z, x).
    m.vectors.push_back({"Position", {world[2], -world[0], world[1]}});
    m.floats.push_back({"Rotation", rotation});
    return m;
}

GameplayRecord TrackLayoutRecord(const TrackLayoutSpec& spec)
{
    GameplayRecord r = Named(spec.name, "track_layout", 8);
    if (!spec.vault.empty())
        r.texts.push_back({"gameplayvault", spec.vault});
    r.floats.push_back({"TrackLength", spec.length});
    if (!spec.start.empty())
        r.keyLinks.push_back({"RacePoint", {spec.start}, false});
    if (!spec.checkpoints.empty())
        r.keyLinks.push_back({"Checkpoint", spec.checkpoints, true});
    if (!spec.shortcuts.empty())
        r.keyLinks.push_back({"Shortcuts", spec.shortcuts, true});
    if (!spec.layoutMarkers.empty())
        r.keyLinks.push_back({"LayoutMarkers", spec.layoutMarkers, true});
    if (!spec.finish.empty())
        r.keyLinks.push_back({"racefinish", {spec.finish}, false});
    return r;
}

GameplayRecord RaceRecord(const RaceSpec& spec)
{
    GameplayRecord r = Named(spec.name, spec.parent, 1);
    r.texts.push_back({"EventID", spec.eventId});
    r.ints.push_back({"RaceType", spec.raceType});
    r.ints.push_back({"NumLaps", spec.laps});
    if (!spec.trackLayout.empty())
        r.texts.push_back({"TrackLayout", spec.trackLayout});
    if (!spec.vault.empty())
        r.texts.push_back({"gameplayvault", spec.vault});
    if (!spec.startText.empty())
        r.texts.push_back({"StartText", spec.startText});
    if (!spec.opponents.empty())
        r.keyLinks.push_back({"Opponents", spec.opponents, true});
    r.floats.push_back({"CashValue", spec.cashValue});
    r.floats.push_back({"XP", spec.xp});
    AddFloatArray(r, "TrackPosition", {spec.mapX, spec.mapY});
    r.ints.push_back({"CopDensity", spec.copDensity});
    r.ints.push_back({"DifficultyLevel", spec.difficulty});
    AddFlags(r, spec.flags);
    if (spec.crashImpactMph > 0.0f) {
        r.floats.push_back({kDemoCrashImpactSpeedAttribute, spec.crashImpactMph});
        r.floats.push_back({kDemoCrashRestSpeedAttribute, spec.crashRestMph});
    }
    return r;
}

GameplayRecord MissionRecord(const MissionSpec& spec)
{
    GameplayRecord r = Named(spec.name, "mission", 1);
    r.texts.push_back({"EventID", spec.eventId});
    r.ints.push_back({"MissionType", spec.missionType});
    if (!spec.start.empty())
        r.keyLinks.push_back({"RacePoint", {spec.start}, false});
    if (!spec.finish.empty())
        r.keyLinks.push_back({"FinishPoint", {spec.finish}, false});
    if (!spec.vault.empty())
        r.texts.push_back({"gameplayvault", spec.vault});
    r.floats.push_back({"CashValue", spec.cashValue});
    AddFlags(r, spec.flags);
    return r;
}

GameplayRecord RaceBinRecord(const std::string& name, const std::string& vault, const std::vector<std::string>& children)
{
    GameplayRecord r = Named(name, "race_bin", 0);
    if (!vault.empty())
        r.texts.push_back({"gameplayvault", vault});
    r.children = children;
    return r;
}

GameplayRecord RaceAttributeDefinitions()
{
    GameplayRecord r;
    r.name = "0x00000001";
    for (const char* t : {"EventID", "DescriptionTag", "MilestoneName", "PlayerCarType", "PresetRide", "TrafficPattern",
                          "TrafficHighwayPattern", "StartText", "AIProfileName", "gameplayvault", "TrackLayout"})
        r.texts.push_back({t, ""});
    for (const char* i : {"RaceType", "NumLaps", "NumRounds", "RoundOption", "Region", "RewardType", "NameHash",
                          "CopDensity", "DifficultyLevel", "TrafficLevel", "TrafficHighwayDifficulty",
                          "TrafficStartDensity", "KnockoutsPerLap", "ForceHeatLevel", "AIHandlingMin", "AIHandlingMax",
                          "AIAccelMin", "AIAccelMax", "AISpeedMin", "AISpeedMax", "AISkillMin", "AISkillMax",
                          "AIHandlingBias", "AIAccelBias", "AISpeedBias", "MissionType"})
        r.ints.push_back({i, 0});
    for (const char* f : {"CashValue", "CashValueDominate", "XP", "XPDominate", "Level", "DominationTime", "TimeLimit",
                          "ChallengeGoal", "TrackRecord", "RivalBestTime", "StartTime", "InitialPlayerSpeed",
                          "PlayerCarPerformance", "MaxSplitDistance", "TrackLength", "Rotation",
                          kDemoCrashImpactSpeedAttribute, kDemoCrashRestSpeedAttribute})
        r.floats.push_back({f, 0.0f});
    for (const char* b : {"UsePresetRide", "CheckpointsVisible", "CatchUp", "RollingStart", "InitiallyUnlocked",
                          "AvailableOnline", "BossRace", "MasterEvent", "StoryCritical", "StartsLocked", "PursuitRace",
                          "IsMarkerRace", "IsLoopingRace", "ListedAtStart", "KeepPlayerState", "OnlineRestricted",
                          "RankByScore", "EventFlag10", "CopsInRace", "EventFlag12", "EventFlag15", "EventFlag19",
                          "EventFlag22", "FixedOpponents"})
        r.bools.push_back({b, false});
    for (const char* k : {"RacePoint", "FinishPoint", "racefinish"})
        r.keyLinks.push_back({k, {"0x00000000"}, false});
    for (const char* k : {"Opponents", "Checkpoint", "Shortcuts", "LayoutMarkers"})
        r.keyLinks.push_back({k, {}, true});
    r.vectors.push_back({"Position", {0.0f, 0.0f, 0.0f}});
    AddFloatArray(r, "TrackPosition", {0.0f, 0.0f});
    return r;
}

const std::vector<DemoRaceMarker>& DemoRaceMarkers()
{
    // Every marker stands on the street (the city's street level).
    const float y = kDemoStreetLevel;
    static const std::vector<DemoRaceMarker> markers = {
        // The sprint: counter-clockwise nearly once round the loop, east along its south side from A,
        // north up its east side, west along its north side and south down its west side to 40 m
        // short of A, turning only at the loop's corners (920 m). The start stands 40 m from the
        // loop's south-west corner: the grid's eight places run back from it 3.5 m apart along the
        // street (24.5 m for the eighth), all on the south side; a start nearer the corner put the
        // last two round it, facing the corner across the grid.
        {"sprint_start", {40.0f, y, 0.0f}, -90.0f},
        {"sprint_cp1", {150.0f, y, 0.0f}, -90.0f},
        {"sprint_cp2", {300.0f, y, 100.0f}, 0.0f},
        {"sprint_cp3", {100.0f, y, 200.0f}, 90.0f},
        {"sprint_finish", {0.0f, y, 40.0f}, 180.0f},
        // The circuit: counter-clockwise round the loop from the middle of its north side.
        {"circuit_start", {150.0f, y, 200.0f}, 90.0f},
        {"circuit_cp1", {0.0f, y, 100.0f}, 180.0f},
        {"circuit_cp2", {150.0f, y, 0.0f}, -90.0f},
        {"circuit_cp3", {300.0f, y, 100.0f}, 0.0f},
        // The highway battle: west along the highway's westbound middle lane over its eastern part
        // (the highway zone), from 20 m short of its end to x = 320, so that the traffic its start
        // places ahead stands on the highway.
        {"highway_start", {590.0f, y, kDemoHighwayBattleLaneZ}, 90.0f},
        {"highway_cp1", {525.0f, y, kDemoHighwayMiddleZ}, 90.0f},
        {"highway_finish", {460.0f, y, kDemoHighwayMiddleZ}, 90.0f},
        // The highway sprint: from the highway battle's start west along the whole highway.
        {"highway_sprint_cp1", {200.0f, y, kDemoHighwayMiddleZ}, 90.0f},
        {"highway_sprint_finish", {-180.0f, y, kDemoHighwayMiddleZ}, 90.0f},
        // The highway patrol: where its police car is placed, westbound in the middle of the
        // highway's inner lane.
        {"highway_patrol_start", {kDemoHighwayPatrolStartX, y, kDemoHighwayPatrolLaneZ}, 90.0f},
    };
    return markers;
}

void SetDemoCircuitLaps(int laps) { gCircuitLaps = laps; }

void AddDemoRaceRecords(std::vector<GameplayRecord>& resident, std::vector<GameplayRecord>& eventPack,
                        const std::string& eventPackName)
{
    for (GameplayRecord& t : RaceTemplateRecords())
        resident.push_back(std::move(t));
    const std::string at = eventPackName + "/races/";

    for (const DemoRaceMarker& p : DemoRaceMarkers())
        eventPack.push_back(RaceMarkerRecord(at + p.name, p.world, p.rotation));
    // The opponents: one character per racing car but the player's, each driving it.
    std::vector<std::string> opponents;
    for (const DemoCarType* car : DemoRacingCars()) {
        if (std::string_view(car->name) == kDemoPlayerCar)
            continue;
        GameplayRecord c = Named(std::string(kDemoOpponentPrefix) + car->name, "character", 4);
        c.texts.push_back({"CarType", car->name});
        c.texts.push_back({"RacerName", DemoRacerNameKey(car->name)});
        opponents.push_back(c.name);
        resident.push_back(std::move(c));
    }

    TrackLayoutSpec sprintLayout;
    sprintLayout.name = at + "sprint_layout";
    sprintLayout.vault = eventPackName;
    sprintLayout.length = 920.0f;
    sprintLayout.start = at + "sprint_start";
    sprintLayout.checkpoints = {at + "sprint_cp1", at + "sprint_cp2", at + "sprint_cp3"};
    sprintLayout.finish = at + "sprint_finish";
    eventPack.push_back(TrackLayoutRecord(sprintLayout));

    TrackLayoutSpec circuitLayout;
    circuitLayout.name = at + "circuit_layout";
    circuitLayout.vault = eventPackName;
    circuitLayout.length = 1000.0f;
    circuitLayout.start = at + "circuit_start";
    circuitLayout.checkpoints = {at + "circuit_cp1", at + "circuit_cp2", at + "circuit_cp3"};
    circuitLayout.finish = at + "circuit_start";
    eventPack.push_back(TrackLayoutRecord(circuitLayout));

    TrackLayoutSpec highwayLayout;
    highwayLayout.name = at + "highway_layout";
    highwayLayout.vault = eventPackName;
    highwayLayout.length = 130.0f;
    highwayLayout.start = at + "highway_start";
    highwayLayout.checkpoints = {at + "highway_cp1"};
    highwayLayout.finish = at + "highway_finish";
    eventPack.push_back(TrackLayoutRecord(highwayLayout));

    TrackLayoutSpec highwaySprintLayout;
    highwaySprintLayout.name = at + "highway_sprint_layout";
    highwaySprintLayout.vault = eventPackName;
    highwaySprintLayout.length = 770.0f;
    highwaySprintLayout.start = at + "highway_start";
    highwaySprintLayout.checkpoints = {at + "highway_sprint_cp1"};
    highwaySprintLayout.finish = at + "highway_sprint_finish";
    eventPack.push_back(TrackLayoutRecord(highwaySprintLayout));

    RaceSpec sprintRace;
    sprintRace.name = "gpcore/races/demo_sprint";
    sprintRace.eventId = "demo_sprint";
    sprintRace.raceType = 0; // P2P
    sprintRace.laps = 1;
    sprintRace.trackLayout = sprintLayout.name;
    sprintRace.cashValue = 1500.0f;
    sprintRace.xp = 100.0f;
    sprintRace.mapX = 160.0f;
    sprintRace.mapY = 40.0f;
    sprintRace.difficulty = 50;
    sprintRace.startText = kDemoSprintStartText;
    sprintRace.flags = {"InitiallyUnlocked", "ListedAtStart", "AvailableOnline", "DoCountdown"};
    sprintRace.opponents = opponents;
    sprintRace.crashImpactMph = kDemoSprintCrashImpactMph;
    sprintRace.crashRestMph = kDemoSprintCrashRestMph;
    resident.push_back(RaceRecord(sprintRace));

    RaceSpec circuitRace;
    circuitRace.name = "gpcore/races/demo_circuit";
    circuitRace.eventId = "demo_circuit";
    circuitRace.raceType = 1; // Circuit
    circuitRace.laps = gCircuitLaps;
    circuitRace.trackLayout = circuitLayout.name;
    circuitRace.cashValue = 2500.0f;
    circuitRace.xp = 180.0f;
    circuitRace.mapX = 150.0f;
    circuitRace.mapY = 100.0f;
    circuitRace.copDensity = 20;
    circuitRace.difficulty = 70;
    circuitRace.flags = {"InitiallyUnlocked", "ListedAtStart", "IsLoopingRace", "DoCountdown"};
    circuitRace.opponents = opponents;
    resident.push_back(RaceRecord(circuitRace));

    // A checkpoint race: once round the loop from the circuit's start through its three
    // checkpoints back to the start line, on the clock.
    RaceSpec checkpointRace;
    checkpointRace.name = "gpcore/races/demo_checkpoint";
    checkpointRace.eventId = "demo_checkpoint";
    checkpointRace.raceType = 2; // Checkpoint
    checkpointRace.laps = 1;
    checkpointRace.trackLayout = circuitLayout.name;
    checkpointRace.cashValue = 1000.0f;
    checkpointRace.xp = 80.0f;
    checkpointRace.mapX = 150.0f;
    checkpointRace.mapY = 120.0f;
    checkpointRace.difficulty = 40;
    checkpointRace.flags = {"InitiallyUnlocked", "DoCountdown"};
    checkpointRace.opponents = opponents;
    resident.push_back(RaceRecord(checkpointRace));

    // A knockout: the circuit's loop, the last racers of every lap but the last knocked out.
    RaceSpec knockoutRace;
    knockoutRace.name = "gpcore/races/demo_knockout";
    knockoutRace.eventId = "demo_knockout";
    knockoutRace.raceType = 1; // Circuit
    knockoutRace.laps = kDemoKnockoutLaps;
    knockoutRace.trackLayout = circuitLayout.name;
    knockoutRace.cashValue = 3000.0f;
    knockoutRace.xp = 200.0f;
    knockoutRace.mapX = 150.0f;
    knockoutRace.mapY = 140.0f;
    knockoutRace.difficulty = 70;
    knockoutRace.flags = {"InitiallyUnlocked", "IsLoopingRace", "DoCountdown"};
    knockoutRace.opponents = opponents;
    GameplayRecord knockout = RaceRecord(knockoutRace);
    knockout.ints.push_back({"KnockoutsPerLap", kDemoKnockoutsPerLap});
    resident.push_back(std::move(knockout));

    // An outrun: one rival once round the loop; whoever leads by the winning gap wins at once,
    // else the first over the line.
    RaceSpec outrunRace;
    outrunRace.name = "gpcore/races/demo_outrun";
    outrunRace.eventId = "demo_outrun";
    outrunRace.raceType = 4; // OutRun
    outrunRace.laps = 1;
    outrunRace.trackLayout = circuitLayout.name;
    outrunRace.cashValue = 2000.0f;
    outrunRace.xp = 150.0f;
    outrunRace.mapX = 150.0f;
    outrunRace.mapY = 160.0f;
    outrunRace.difficulty = 50;
    outrunRace.flags = {"InitiallyUnlocked", "DoCountdown"};
    // The rival drives the demo's quickest racing car: a racer matched to the event never drives
    // beyond its own car's figures, and the first opponent's car tops out below the player's
    // (about 18.5 m/s against 20.6 m/s), so with it the rival could never take the lead.
    outrunRace.opponents = {std::string(kDemoOpponentPrefix) + kDemoOutrunRivalCar};
    GameplayRecord outrun = RaceRecord(outrunRace);
    outrun.floats.push_back({"MaxSplitDistance", kDemoOutrunGap});
    resident.push_back(std::move(outrun));

    // A highway battle: one rival along the highway's eastern part, in its traffic (the race's
    // start places cars ahead of the player); whoever leads by the winning gap wins at once, else
    // the first over the line.
    RaceSpec highwayRace;
    highwayRace.name = "gpcore/races/demo_highway_battle";
    highwayRace.eventId = "demo_highway_battle";
    highwayRace.raceType = 5; // HighWayBattle
    highwayRace.laps = 1;
    highwayRace.trackLayout = highwayLayout.name;
    highwayRace.cashValue = 2000.0f;
    highwayRace.xp = 150.0f;
    highwayRace.mapX = 150.0f;
    highwayRace.mapY = 180.0f;
    highwayRace.difficulty = 50;
    highwayRace.flags = {"InitiallyUnlocked", "DoCountdown"};
    highwayRace.opponents = {opponents.front()};
    GameplayRecord highway = RaceRecord(highwayRace);
    highway.floats.push_back({"MaxSplitDistance", kDemoHighwayBattleGap});
    highway.ints.push_back({"TrafficStartDensity", kDemoHighwayBattleTrafficAhead});
    resident.push_back(std::move(highway));

    // The highway sprint: the player alone in the quick car (the race names the car its player
    // drives) west along the whole highway in its traffic. It is not binned: the quick race's
    // lists do not offer it, the command line runs it.
    RaceSpec highwaySprint;
    highwaySprint.name = std::string("gpcore/races/") + kDemoHighwaySprint;
    highwaySprint.eventId = kDemoHighwaySprint;
    highwaySprint.raceType = 0; // P2P
    highwaySprint.laps = 1;
    highwaySprint.trackLayout = highwaySprintLayout.name;
    highwaySprint.cashValue = 1000.0f;
    highwaySprint.xp = 50.0f;
    highwaySprint.difficulty = 50;
    highwaySprint.flags = {"InitiallyUnlocked", "DoCountdown"};
    GameplayRecord sprintOnTheHighway = RaceRecord(highwaySprint);
    sprintOnTheHighway.texts.push_back({"PlayerCarType", kDemoQuickCar});
    resident.push_back(std::move(sprintOnTheHighway));

    // The highway patrol: the highway sprint with the police let in, and a patrol car driving
    // ahead in the lane beside the player's line (its race flow places it). Not binned either.
    RaceSpec highwayPatrol = highwaySprint;
    highwayPatrol.name = std::string("gpcore/races/") + kDemoHighwayPatrol;
    highwayPatrol.eventId = kDemoHighwayPatrol;
    highwayPatrol.flags.push_back("PursuitRace");
    GameplayRecord patrolOnTheHighway = RaceRecord(highwayPatrol);
    patrolOnTheHighway.texts.push_back({"PlayerCarType", kDemoQuickCar});
    resident.push_back(std::move(patrolOnTheHighway));

    // The events the world map shows: the map lists only E-numbered events, so the sprint and the
    // circuit are offered there again under event numbers of their own, on the same layouts.
    std::vector<std::string> binned = {sprintRace.name,  circuitRace.name, checkpointRace.name, knockoutRace.name,
                                       outrunRace.name, highwayRace.name};
    for (const DemoMapEvent& e : kDemoMapEvents) {
        RaceSpec copy = std::string_view(e.copyOf) == "demo_sprint" ? sprintRace : circuitRace;
        copy.name = std::string("gpcore/races/") + e.eventId;
        copy.eventId = e.eventId;
        DemoGroundToMap(e.groundX, e.groundY, copy.mapX, copy.mapY);
        binned.push_back(copy.name);
        GameplayRecord mapEvent = RaceRecord(copy);
        if (std::string_view(e.eventId) == kDemoSpeedLimitedEvent)
            mapEvent.floats.push_back({"PursuitSpeedLimit", kDemoPursuitSpeedLimit});
        resident.push_back(std::move(mapEvent));
    }
    resident.push_back(RaceBinRecord("gpcore/races/demo_bin", eventPackName, binned));
}

} // namespace nrtools
