#pragma once
// The demo world's look: its one visual style "default" (class 0x7734C2F0), which the world render
// blends every frame and from which the sun state takes the sun: the midday sun, 75 degrees above
// the horizon, ahead of the sprint's start (which sets off along +x) and a little to its south,
// white; the light opposite it the sky's blue-grey.
#include "formats/VaultWriter.h"
#include "formats/WorldLookWriter.h"

#include <cstdint>
#include <utility>
#include <string>
#include <vector>

namespace nrtools {

// The sun's azimuth (degrees from +x towards +y) and its angle from the vertical.
constexpr float kDemoSunAzimuth = 350.0f;
constexpr float kDemoSunPolar = 15.0f;
constexpr float kDemoSunColour[3] = {1.0f, 1.0f, 0.98f};
constexpr float kDemoFillColour[3] = {0.31f, 0.34f, 0.42f};

// The style's keyed values: the first light's angle from the vertical (0xB1CE58F1), the second
// light's (0x0D1F88D6), the first light's colour (0xDAE25361) and intensity (0x6083E82D), the
// second colour (0x52194D72).
VisualStyleSpec DemoVisualStyle();

// The types the style's values use, added to the vault's database when missing.
void AddDemoWorldLookTypes(std::vector<std::pair<std::string, uint32_t>>& types);
// What AddDemoWorldLook adds: the visual style class and its collection "default".
constexpr uint32_t kDemoWorldLookClasses = 1;
constexpr uint32_t kDemoWorldLookCollections = 1;
void AddDemoWorldLook(VaultWriter& w);

} // namespace nrtools
