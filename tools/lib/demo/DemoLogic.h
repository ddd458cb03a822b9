#pragma once
// The demo's career logic graph: two triggers in the resident pack. "career_logic/opening" is
// enabled from the start and holds an and, an or with an and below it, and a not (its conditions
// hold, so it fires on the first logic pass); "career_logic/later" starts inactive.
#include "formats/GameplayPackWriter.h"

#include <vector>

namespace nrtools {

void AddDemoLogicRecords(std::vector<GameplayRecord>& resident);

} // namespace nrtools
