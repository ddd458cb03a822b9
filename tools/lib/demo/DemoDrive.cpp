#include "demo/DemoDrive.h"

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

std::string DemoPursuitScript(bool escape)
{
    auto key = [](int step, int code, bool down) {
        return "at " + std::to_string(step) + " key " + std::to_string(code) + (down ? " down\n" : " up\n");
    };
    std::string text = escape ? "# The pursuit drive that escapes: round three corners of the city at speed, out of sight.\n"
                              : "# The pursuit drive that is arrested: off at speed, then a slow roll round the corner.\n";
    text += "keyboard demo keyboard\n"
            "clock game\n"
            "mouse demo mouse\n";
    // Steps of the game clock (60 a second). Both drives speed north from the start up the city's
    // west street past the patrol cars and keep to the streets: the west street ends at the corner
    // (0, 200), where each turns right into the north street.
    auto hold = [&](int code, int from, int to) {
        text += key(from, code, true);
        text += key(to, code, false);
    };
    constexpr int kStart = 60;
    if (escape) {
        // Each corner is taken the same way: off the throttle, a short brake, a right turn, and full
        // throttle again down the next street: the north street to the corner (300, 200), the east
        // street to the corner (300, 0), then west along the south street at full speed, which pulls
        // the car away from the police; past the corner (0, 0) it rolls on west, off the streets.
        struct Corner {
            int throttleOff, brakeOn, brakeOff, turnOn, turnOff;
        };
        constexpr Corner kCorners[] = {
            {550, 550, 620, 600, 665},
            {1000, 1350, 1400, 1390, 1460},
            {1760, 1910, 1960, 1950, 2020},
        };
        constexpr int kThrottleBack = 80; // steps after the turn starts
        constexpr int kRollOut = 2700;    // the throttle's release on the south street
        text += key(kStart, kDemoGasKey, true);
        for (const Corner& c : kCorners) {
            text += key(c.throttleOff, kDemoGasKey, false);
            hold(kDemoBrakeKey, c.brakeOn, c.brakeOff);
            hold(kDemoRightKey, c.turnOn, c.turnOff);
            text += key(c.turnOn + kThrottleBack, kDemoGasKey, true);
        }
        text += key(kRollOut, kDemoGasKey, false);
    } else {
        // Off at speed for 4 s, braked to a stop (held longer, the brake would reverse the car),
        // then left creeping up the street on the engine's idle; it turns right at the corner.
        constexpr int kSprint = 60 * 4, kBrakeSteps = 60 * 6;
        hold(kDemoGasKey, kStart, kStart + kSprint);
        hold(kDemoBrakeKey, kStart + kSprint, kStart + kSprint + kBrakeSteps);
        hold(kDemoRightKey, 1790, 1900);
    }
    return text;
}

} // namespace nrtools
