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
    std::string text = escape ? "# The pursuit drive that escapes: round three corners of the city, then away west at speed.\n"
                              : "# The pursuit drive that is arrested: round three corners of the city, then east on the highway to a stop.\n";
    text += "keyboard demo keyboard\n"
            "clock game\n"
            "mouse demo mouse\n";
    // Steps of the game clock (60 a second). Both drives speed north from the start up the city's
    // west street and go round three corners of its loop: the north street to the corner (300, 200),
    // the east street to the corner (300, 0), then west along the south street at full throttle,
    // where a patrol car placed on the street sees the car speeding past.
    auto hold = [&](int code, int from, int to) {
        text += key(from, code, true);
        text += key(to, code, false);
    };
    // Each corner is taken the same way: off the throttle, a short brake, a right turn, and full
    // throttle again down the next street.
    struct Corner {
        int throttleOff, brakeOn, brakeOff, turnOn, turnOff;
    };
    constexpr Corner kCorners[] = {
        {550, 550, 620, 600, 665},
        {1000, 1350, 1400, 1390, 1460},
        {1760, 1910, 1960, 1950, 2020},
    };
    constexpr int kStart = 60;
    constexpr int kThrottleBack = 80; // steps after the turn starts
    text += key(kStart, kDemoGasKey, true);
    for (const Corner& c : kCorners) {
        text += key(c.throttleOff, kDemoGasKey, false);
        hold(kDemoBrakeKey, c.brakeOn, c.brakeOff);
        hold(kDemoRightKey, c.turnOn, c.turnOff);
        text += key(c.turnOn + kThrottleBack, kDemoGasKey, true);
    }
    if (escape) {
        // Full throttle on west past the corner (0, 0), which pulls the car away from the police.
        constexpr int kRollOut = 2700; // the throttle's release
        constexpr int kStopFrom = 3200, kStopTo = 3950;
        constexpr int kTouchEvery = 120, kTouchSteps = 25, kTouchUntil = 7200;
        text += key(kRollOut, kDemoGasKey, false);
        // Once the police have lost sight of it, the car is braked to a crawl well short of the
        // world's western edge (x = -600) and held there by a touch of the brake every 2 s (on its
        // engine's idle it would creep on), while it waits out the cooldown.
        hold(kDemoBrakeKey, kStopFrom, kStopTo);
        for (int at = kStopTo + kTouchEvery; at <= kTouchUntil; at += kTouchEvery)
            hold(kDemoBrakeKey, at, at + kTouchSteps);
    } else {
        // Once called in: braked before the corner (0, 0) and turned left, south beside the link
        // street towards the highway, left again at the highway (z = -100) and east along its north
        // edge at full throttle, where the police put their road block on the road ahead; past the
        // block, well short of the highway's east end, the car is braked to a stop and held there
        // by a touch of the brake every 2 s, and the police box it in.
        text += key(2520, kDemoGasKey, false);
        hold(kDemoBrakeKey, 2560, 2640);
        hold(kDemoLeftKey, 2650, 2720);
        text += key(2730, kDemoGasKey, true);
        text += key(2930, kDemoGasKey, false);
        hold(kDemoBrakeKey, 2940, 2970);
        hold(kDemoLeftKey, 2965, 3030);
        text += key(3035, kDemoGasKey, true);
        constexpr int kThrottleOff = 3700, kBrakeTo = 4900;
        text += key(kThrottleOff, kDemoGasKey, false);
        hold(kDemoBrakeKey, kThrottleOff + 20, kBrakeTo);
        constexpr int kTouchEvery = 120, kTouchSteps = 25, kTouchUntil = 7800;
        for (int at = kBrakeTo + kTouchEvery; at <= kTouchUntil; at += kTouchEvery)
            hold(kDemoBrakeKey, at, at + kTouchSteps);
    }
    return text;
}

} // namespace nrtools
