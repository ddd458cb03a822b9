#pragma once
// The demo content's mix map ("SOUND\MixMaps\MAPOUTPUTCIRCUIT.mxb"): the player car's and AI
// cars' engine volume through their 3-D position controllers, engine pitch from the engine
// controller's input, a gear-shift dip on the drivetrain, the traffic engines' 3-D volume, and
// the main network's low-frequency channel summing the engine levels of every player-car state.
// The moment manager's slot has no network.
#include "formats/MixMapWriter.h"

namespace nrtools {

inline constexpr const char* kDemoMixMapPath = "SOUND/MixMaps/MAPOUTPUTCIRCUIT.mxb";

MixMapDesc DemoMixMap();

} // namespace nrtools
