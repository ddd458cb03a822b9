#pragma once
// The names the demo's opponents race under: each opponent's character names its racer by a
// string key ("RacerName"), and the language pack holds the name shown over its car.
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

// The string key of the racer driving that car type ("DEMO_RACER_" and the car type's name in
// capitals).
std::string DemoRacerNameKey(const char* carType);
// Every opponent's {string key, name}, for the language pack.
std::vector<std::pair<std::string, std::string>> DemoRacerNameTexts();

} // namespace nrtools
