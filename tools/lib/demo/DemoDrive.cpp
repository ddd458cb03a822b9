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

} // namespace nrtools
