#pragma once
// The scripts that run the demo's races and its free roaming, as gameplay records: the states and
// Lua message handlers of each race activity (set-up and grid, countdown, racing with checkpoints
// taken in order and laps counted at the finish line, the finish and the return to free roaming),
// the checkpoint and finish-line triggers of each race on its track layout's markers, the
// free-roam activity's start (it starts by itself and puts the game into free roaming), and the
// quick-race hub a race named on the command line is started from.
//
// The race flow, in the race activity's states:
//   "initial"  MStateEnter: the race status is made (Game.SetRaceActivity), its checkpoints listed,
//              the opponents picked (GEvent:Prepare) and spawned (RaceStatus:Prepare), the grid
//              placed at the start marker, the racers staged, the race started (Game.StartRace)
//              and the countdown begun: offline, once the race has loaded (MLoadingComplete) and
//              the player's HUD is ready (the loading screen gone); in an online game, once the
//              room's start time comes (MPreRaceSynch); either at most `kDemoOnlineHoldLimit`
//              seconds later. The race's countdown is the HUD's 3-2-1, the cars held on the grid.
//              MCountdownComplete: the cars launch, the master timer starts, state "racing".
//   "racing"   MCheckpointEnter: a racer entering its next checkpoint (in the race's order) records
//              it; MTriggerEnter on the finish line after every checkpoint: a lap (circuits) or the
//              racer's finish. When every racer is done, or a racer finished and the others had
//              `kDemoFinishGrace` seconds a lap more, state "finished". MNotifyRacerFinished: a
//              racer put out of the race (its car totalled, its engine blown, retired) or a lead
//              race's decided finish; once no player is left racing, `kDemoOutHold` seconds later
//              state "finished".
//   "finished" MStateEnter: the race is finished and its statistics made final, the opponents
//              released, and the game goes back to free roaming.
#include "formats/GameplayPackWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nrtools {

// Seconds a lap the racers still on the road have after the first finisher before the race ends
// (a circuit racer that missed a checkpoint drives a lap more).
constexpr float kDemoFinishGrace = 45.0f;
// Seconds the race goes on after its last player still racing was put out (a crash that totalled
// the car, whose crash camera shot lasts 3.5 s from the crash and the car's removal comes 3 s after
// it): the shot ends before the results show.
constexpr float kDemoOutHold = 1.5f;
// Seconds a race waits on its grid for its load (offline) or the room's start time (online) at most.
constexpr float kDemoOnlineHoldLimit = 20.0f;
// The race triggers' boxes: metres along the road and across it.
constexpr float kDemoTriggerDepth = 12.0f;
constexpr float kDemoTriggerWidth = 24.0f;
// The record name of the quick-race hub (GameMode 3).
constexpr const char* kDemoQuickRaceHub = "gpcore/hubs/quick_race";
// The record name of the online hub (GameMode 2): the online layer makes it current once the
// online clock is synced, and the online race starts from it.
constexpr const char* kDemoOnlineHub = "gpcore/hubs/online";
// The record name of the skip-front-end hub (GameMode 1): gameplay begins in it when the program
// starts without the front end (a benchmark run); its event list is empty, so it enters free roam.
constexpr const char* kDemoSkipFEHub = "gpcore/hubs/skip_front_end";
// The record names of the career's two hubs: its beginning (GameMode 5), where gameplay starts,
// and the career itself (GameMode 0), which the beginning hands over to.
constexpr const char* kDemoCareerStartHub = "gpcore/hubs/career_start";
constexpr const char* kDemoCareerHub = "gpcore/hubs/career";

// One race's flow: its activity record (the race record, by name in `resident`), the markers of its
// start, of its checkpoints in order and of its finish line (in `eventPack`, by name).
struct DemoRaceFlowSpec {
    std::string race;
    std::string startMarker;
    std::vector<std::string> checkpointMarkers;
    std::string finishMarker;
    int32_t trafficLevel = 0; // the race's traffic density (0: none)
    bool copsInRace = false;  // the police take part from the start
    int32_t rounds = 1;       // the rounds of its event (the race is run once a round)
    float triggerWidth = kDemoTriggerWidth; // across the road, of its checkpoints and finish line
    // A marker (in `eventPack`, by name) where a police patrol car (kDemoRacePatrolCar) is placed,
    // facing the marker's way, once the player takes the race's first checkpoint ("": none). The
    // race must let police take part ("PursuitRace"), or the cop manager places nothing.
    std::string patrolMarker{};
    // The traffic pattern the race's traffic comes from while it runs ("TrafficPattern"; "": the
    // one the place asks for, as in free roaming).
    std::string trafficPattern{};
};
// The police car a race's patrol is placed in.
constexpr const char* kDemoRacePatrolCar = "cop_car_med";

// Adds the flow of every race, the trigger templates ("checkpoint", "finishline"), the quick-race
// hub, and the free-roam activity's start to the records. Races or markers not found are skipped.
void AddDemoRaceFlow(std::vector<GameplayRecord>& resident, std::vector<GameplayRecord>& eventPack,
                     const std::vector<DemoRaceFlowSpec>& races, const std::string& freeRoamActivity,
                     const std::string& freeRoamInitialState);

// The career's hubs, the skip-front-end hub and their scripts. Each is an activity of its own (the
// hub's collection) that starts when its hub becomes current; their "initial" state belongs to the
// hub template ("hub"), and only these three hubs hold handlers in it:
//   career start  MStateEnter: the player is free to drive: GHub:OnEnterHubSelect, which hands the
//                 game over to the career (the demo has no opening event, so its career begins
//                 with the opening event completed).
//   career        MStateEnter: GHub:OnEnterHubSelect (free roam: the hub lists the career's
//                 available events and takes start requests). MHubEventStart (an event chosen on
//                 the career's world map, passed on by the message adapter): the hub leaves its
//                 selection, prepares the event at the message's index of its list and starts it.
//   skip front end  MStateEnter: GHub:OnEnterHubSelect (its list is empty, so the hub tells the
//                 vehicle cache the game is in free roam; the race comes from the start-up's own
//                 race set-up).
// The quick-race hub keeps no activity: the world map and the command line start its races.
void AddDemoCareerHubs(std::vector<GameplayRecord>& resident);

// A state of an activity template (its "Name", its owner the template) and a Lua message handler
// of that state for the owner: its chunk defines h_<its record key>(instance, message, t) with
// `body`, where `t` is the running activity's own table. A body that does not compile throws.
GameplayRecord DemoScriptState(const std::string& name, const std::string& stateName, const std::string& owner);
GameplayRecord DemoScriptHandler(const std::string& name, const std::string& state, const std::string& owner,
                                 const std::string& messageType, const std::string& body);

// Faults written into the demo's races on purpose, for the tests of bad content: the sprint's
// first opponent names a car type no vehicle record holds; the sprint's last checkpoint stands
// far off every road.
struct DemoRaceFaults {
    bool missingCarType = false;
    bool unreachableCheckpoint = false;
};
// Applied by AddDemoRaceFlow from then on (call before the gameplay packs are first made).
void SetDemoRaceFaults(const DemoRaceFaults& faults);
constexpr const char* kDemoMissingCarType = "no_such_car";

} // namespace nrtools
