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
    std::string text = escape ? "# The pursuit drive that escapes: off at speed, then a long roll out of sight.\n"
                              : "# The pursuit drive that is arrested: off at speed, then a stop.\n";
    text += "keyboard demo keyboard\n"
            "clock game\n"
            "mouse demo mouse\n";
    // Steps of the game clock (60 a second): both drives speed north from the start up the
    // city's west street past the patrol cars.
    constexpr int kStart = 60;
    const int sprint = escape ? 60 * 7 : 60 * 4;
    text += key(kStart, kDemoGasKey, true);
    text += key(kStart + sprint, kDemoGasKey, false);
    if (!escape) {
        // Braked to a stop (held longer, the brake would reverse the car), then left standing.
        constexpr int kBrakeSteps = 60 * 6;
        text += key(kStart + sprint, kDemoBrakeKey, true);
        text += key(kStart + sprint + kBrakeSteps, kDemoBrakeKey, false);
    }
    return text;
}

} // namespace nrtools
