#pragma once
// The mission the program was asked to play from its command line: once the game roams free (in
// the career, after its beginning has handed over), the current hub prepares the mission's event
// and starts it, as the world map's choice would; the mission's own scripts then run it (its
// status, its encounters, the camera shots they ask for) to its end and back to free roaming. The
// run ends two seconds after the game roams free again.
#include <string>

namespace GRunMission {

// What the run did, for the run report and tests.
struct Outcome {
    bool requested = false;
    bool started = false;  // the mission's event was started
    bool running = false;  // its mission status was made
    bool ended = false;    // the mission status went again
    bool returned = false; // the game roamed free again afterwards
    float runningAt = 0.0f, endedAt = 0.0f; // simulation seconds
    std::string failure;   // why the mission could not start ("" when it could)
};

// Asks for the mission with this event id ("demo_rival") or record name.
void Request(const std::string& name);
// Called every gameplay update: starts the mission when the game is ready and follows it.
void Update();
const Outcome& GetOutcome();
// The run report's line ("" when no mission was asked for).
std::string DescribeRun();
// Forgets the request and the outcome (tests).
void Reset();

} // namespace GRunMission
