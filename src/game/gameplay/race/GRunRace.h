#pragma once
// The race the program was asked to run from its command line, as the front end's quick race would
// start it: once the game roams free, the quick-race hub (or the current hub when there is none)
// prepares the event and starts it; the race's own activity scripts then run it to the finish and
// back to free roaming.
//
// While the race runs, one line per second of race time tells each racer's place, speed and
// distance to go; when the race is over its results (place, time, best split per racer) are
// printed and kept for the run report. With the autopilot the player's car is driven by its own
// AI from the grid to the finish, and the run ends two seconds after the game roams free again.
#include <cstdint>
#include <string>
#include <vector>

namespace GRunRace {

// One racer's line of the results.
struct Result {
    std::string name;
    int place = 0;          // 1-based; 0 for a racer that did not finish
    float time = 0.0f;      // race time at the finish, seconds (0 when not finished)
    float bestSplit = 0.0f; // the shortest time between two checkpoints, seconds (0 for none)
    bool human = false;
    bool local = false; // the player at this machine (a human racer of another machine is not)
    bool finished = false;
    bool knockedOut = false; // out of a knockout before its last lap
    int points = 0;          // the score a knocked-out player made by hitting the racers still in
    std::string out;         // why a racer put out of the race is out ("totalled", ...); empty if not
};

// What the run did, for the run report and tests.
struct Outcome {
    bool requested = false;
    bool started = false;  // the race's event was started
    bool raced = false;    // its master timer ran
    bool finished = false; // the results were taken
    bool returned = false; // the game roamed free again afterwards
    std::string failure;   // why the race could not start ("" when it could)
    std::vector<Result> results;
    uint32_t stateHash = 0; // the race-state hash at the finish
    int secondsReported = 0;
};

// Asks for the race with this event id ("demo_sprint") or record name; `autopilot` hands the
// player's car to its AI for the race. An empty name asks for no race: the autopilot then hands
// the player's car to its AI in every race the run plays.
void Request(const std::string& name, bool autopilot);
// Called every gameplay update: starts the race when the game is ready, reports while it runs,
// takes the results when it ends.
void Update();
const Outcome& GetOutcome();
// The run report's line ("" when no race was asked for).
std::string DescribeRun();
// Forgets the request and the outcome (tests).
void Reset();

} // namespace GRunRace
