#include "demo/DemoRacerNames.h"

#include "demo/DemoAttributes.h"
#include "demo/DemoCars.h"

#include <cctype>
#include <string_view>

namespace nrtools {

namespace {

// Given in the order of the racing cars, the player's car left out; further cars reuse them.
constexpr const char* kDemoRacerNames[] = {"Kenji", "Mara", "Dutch", "Sonny", "Vic", "Izzy", "Bull", "Rook"};

} // namespace

std::string DemoRacerNameKey(const char* carType)
{
    std::string key = "DEMO_RACER_";
    for (const char* c = carType; c != nullptr && *c != '\0'; ++c)
        key.push_back(char(std::toupper(static_cast<unsigned char>(*c))));
    return key;
}

std::vector<std::pair<std::string, std::string>> DemoRacerNameTexts()
{
    std::vector<std::pair<std::string, std::string>> texts;
    size_t i = 0;
    for (const DemoCarType* car : DemoRacingCars()) {
        if (std::string_view(car->name) == kDemoPlayerCar)
            continue;
        texts.push_back({DemoRacerNameKey(car->name), kDemoRacerNames[i++ % std::size(kDemoRacerNames)]});
    }
    return texts;
}

} // namespace nrtools
