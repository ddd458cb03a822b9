#pragma once
// The demo's cops-and-robbers event (race type 3), played online after the circuit: one lap of
// the circuit's layout and its race flow, with two pick-up points where the money waits and the
// drop-off point of each (triggers at the circuit's markers that ask for the pick-up or the
// drop-off when a car enters them while shown).
#include "demo/DemoRaceFlow.h"
#include "formats/GameplayPackWriter.h"

#include <string>
#include <vector>

namespace nrtools {

// The event's id and its record name.
constexpr const char* kDemoCopsAndRobbersId = "demo_cops_and_robbers";
constexpr const char* kDemoCopsAndRobbersRace = "gpcore/races/demo_cops_and_robbers";
// The race type of cops and robbers.
constexpr int32_t kDemoCopsAndRobbersType = 3;

// The race record (a copy of the circuit's, resident), its pick-up and drop-off triggers (resident,
// at the places of the event pack's circuit markers). Nothing is added without the circuit.
void AddDemoCopsAndRobbersRecords(std::vector<GameplayRecord>& resident, const std::vector<GameplayRecord>& eventPack,
                                  const std::string& eventPackName);
// The event's race flow: the circuit's (`circuit`) on the event's record.
DemoRaceFlowSpec DemoCopsAndRobbersFlow(const DemoRaceFlowSpec& circuit);

} // namespace nrtools
