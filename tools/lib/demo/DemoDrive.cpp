#include "demo/DemoDrive.h"

#include <algorithm>
#include <string>

namespace nrtools {

std::string DemoDriveScript(const DemoDrivePlan& plan)
{
    auto key = [](int step, int code, bool down) {
        return "at " + std::to_string(step) + " key " + std::to_string(code) + (down ? " down\n" : " up\n");
    };
    std::string text = "# The demo drive: throttle, left, right, brake (arrow keys of the default layout).\n"
                       "keyboard demo keyboard\n"
                       "clock game\n"
                       "mouse demo mouse\n";
    text += key(plan.gas, kDemoGasKey, true);
    text += key(plan.steerLeft, kDemoLeftKey, true);
    text += key(plan.steerRight, kDemoLeftKey, false);
    text += key(plan.steerRight, kDemoRightKey, true);
    text += key(plan.brake, kDemoRightKey, false);
    text += key(plan.brake, kDemoGasKey, false);
    text += key(plan.brake, kDemoBrakeKey, true);
    text += key(plan.end, kDemoBrakeKey, false);
    return text;
}

std::string DemoPursuitScript(DemoPursuitDrive drive)
{
    const bool escape = drive == DemoPursuitDrive::kEscape;
    const bool arrest = drive == DemoPursuitDrive::kArrest;
    std::string text =
        escape ? "# The pursuit drive that escapes: the throttle down at the start; the run steers the car round the city's "
                 "loop, away west at speed and round the city until the police lose it.\n"
        : drive == DemoPursuitDrive::kWitness
            ? "# The witness's drive: the throttle down at the start; the run steers the car round two corners of the "
              "city's loop and down its east street, and at the traffic it places there.\n"
        : arrest
            ? "# The pursuit drive that is arrested: the throttle down at the start; the run steers the car round the "
              "city's loop, down to the highway and east along it to a stop.\n"
            : "# The pursuit drive into a road block: the throttle down at the start; the run steers the car round the "
              "city's loop, down to the highway and at the road block.\n";
    text += "keyboard demo keyboard\n"
            "clock game\n"
            "mouse demo mouse\n";
    // The keys held from a step of the game clock (60 a second) on, until the next entry: bit 1 the
    // throttle, 2 the brake, 4 left, 8 right.
    struct Held {
        int step, keys;
    };
    // Each script only puts the throttle down: the run steers the car round the city's loop
    // itself, in the streets' lanes and by the traffic on them.
    constexpr Held kThrottle = {60, 1};
    // Where the traffic and the police stand as the car comes by, and what they do then, follows
    // the game's random stream, which the traffic, the police and every car's tyre smoke draw
    // from, so a drive's every step matters to what its run shows: each drive waits its own number
    // of steps at the start before its throttle goes down (everything the run drives comes that
    // much later), and these are the waits with which the escape's police see it and keep up with
    // it long enough for its heat to rise, the arrest is boxed in and the road-block drive meets
    // its block (the witness's drive needs no wait of its own: the run itself drives it at the
    // traffic it places).
    constexpr int kEscapeWait = 215, kArrestWait = 40, kRoadBlockWait = 107, kWitnessWait = 0;
    const int wait = escape                                 ? kEscapeWait
                     : drive == DemoPursuitDrive::kArrest  ? kArrestWait
                     : drive == DemoPursuitDrive::kWitness ? kWitnessWait
                                                            : kRoadBlockWait;
    constexpr int kCodes[] = {kDemoGasKey, kDemoBrakeKey, kDemoLeftKey, kDemoRightKey};
    constexpr int kOrder[] = {0, 2, 3, 1}; // the keys by scan code, as each step's changes are listed
    int held = 0;
    auto change = [&](const Held& h) {
        for (bool down : {false, true})
            for (int i : kOrder) {
                const int bit = 1 << i;
                if (((held & bit) != 0) != ((h.keys & bit) != 0) && ((h.keys & bit) != 0) == down)
                    text += "at " + std::to_string(h.step + wait) + " key " + std::to_string(kCodes[i]) + (down ? " down\n" : " up\n");
            }
        held = h.keys;
    };
    change(kThrottle);
    return text;
}

} // namespace nrtools
