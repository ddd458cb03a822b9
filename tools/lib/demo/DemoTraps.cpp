/*
 * Adds the speed trap to the resident pack as three records (a template, a trap whose parent is
 * that template, and a list with the trap as its child), then links the trap into the free-roam
 * activity's triggers.
 */
#include "demo/DemoTraps.h"

namespace nrtools {

void AddDemoTrapRecords(std::vector<GameplayRecord>& resident)
{
    constexpr const char* kTrapName = "gpcore/traps/demo_trap";
    GameplayRecord templ;
    templ.name = "0xB05871D3"; // "speedtrap"
    templ.parent = "trigger";
    templ.isTemplate = true;
    resident.push_back(templ);

    GameplayRecord trap;
    trap.name = kTrapName;
    trap.parent = templ.name;
    trap.kind = 6;
    trap.vectors.push_back({"Position", {60.0f, 0.0f, 0.0f}});
    trap.floats.push_back({"Radius", 6.0f});
    trap.floats.push_back({"0xC3710777", 100.0f}); // threshold, km/h
    trap.ints.push_back({"0x6CE23062", 1});        // group
    trap.ints.push_back({"0x52DC742C", 1});        // value
    trap.bools.push_back({"0x1BB16F14", true});    // the plain speed-trap icon
    trap.bools.push_back({"0xB2AC32C7", true});    // exit messages
    resident.push_back(trap);

    GameplayRecord list;
    list.name = "0x49511906"; // "speedtraps"
    list.children = {kTrapName};
    resident.push_back(list);

    // The free-roam record must already be in `resident` at this point. If it is absent, or has no
    // "Triggers" link, the three records are still added but the trap stays unconnected.
    for (GameplayRecord& r : resident) {
        if (r.name != "gpcore/activities/freeroam")
            continue;
        for (GameplayRecord::KeyLink& link : r.keyLinks)
            if (link.attribute == "Triggers")
                link.targets.push_back(kTrapName);
    }
}

} // namespace nrtools
