#pragma once
// The demo content's scripted drive: the input-device script (the host's scripted device source,
// `nightrun --input-script`) that `make run` plays. It declares the keyboard and mouse and, on the
// keys of the default keyboard layout (arrow keys), holds the throttle, steers left and then right,
// and brakes, then lets the car roll on. The script runs on the game clock: step s is the simulation's tick s, so
// the drive is the same however many frames the loading took.
#include <string>

namespace nrtools {

// File name of the script inside the demo content.
inline constexpr const char* kDemoDriveScriptPath = "drive.txt";

// Scan codes of the keys it presses (set 1, extended keys as 128 + code).
inline constexpr int kDemoGasKey = 200;   // up arrow: throttle
inline constexpr int kDemoBrakeKey = 208; // down arrow: brake
inline constexpr int kDemoLeftKey = 203;  // left arrow
inline constexpr int kDemoRightKey = 205; // right arrow

// The steps at which the drive's phases begin, and the step the script's last change is made.
struct DemoDrivePlan {
    int gas = 60;         // throttle held from here ...
    int steerLeft = 200;  // ... steering left ...
    int steerRight = 260; // ... then right ...
    int brake = 320;      // ... throttle released, brake held ...
    int end = 420;        // ... brake released
};

std::string DemoDriveScript(const DemoDrivePlan& plan = DemoDrivePlan{});

// The pursuit drives of `nightrun --pursuit MODE`, on the same keys and the game clock, each set
// off after a wait of its own at the start: "escape", "arrest" and "roadblock" only put the
// throttle down at the start, and the program drives the car round the city's loop in its lanes
// (north up the west street, east along the north street, south down the east street and back
// west along the south street, past the patrol car the run places there), the escape then on west
// onto the open ground and round the city until the police lose it, the arrest down the link
// street and east along the highway to a stop for the police to box it in, the road-block drive
// down the link street to the highway and at the police's road block; "witness" goes round the first two corners and takes the throttle on
// down the east street, where the program places traffic ahead of the car and drives it at that
// traffic (the script ends there).
inline constexpr const char* kDemoPursuitEscapePath = "pursuit_escape.txt";
inline constexpr const char* kDemoPursuitArrestPath = "pursuit_arrest.txt";
inline constexpr const char* kDemoPursuitRoadBlockPath = "pursuit_roadblock.txt";
inline constexpr const char* kDemoPursuitWitnessPath = "pursuit_witness.txt";
enum class DemoPursuitDrive { kEscape, kArrest, kRoadBlock, kWitness };
std::string DemoPursuitScript(DemoPursuitDrive drive);

} // namespace nrtools
