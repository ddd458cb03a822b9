#pragma once
// The demo's speed trap: the "speedtrap" template, the "speedtraps" collection that lists the
// traps, and one trap trigger (a 100 km/h threshold) near the career start that the free-roam
// activity switches on.
#include "formats/GameplayPackWriter.h"

#include <vector>

namespace nrtools {

// Appends the records to the resident pack and connects the trap to the free-roam activity
// ("gpcore/activities/freeroam", when the pack has it).
void AddDemoTrapRecords(std::vector<GameplayRecord>& resident);

} // namespace nrtools
