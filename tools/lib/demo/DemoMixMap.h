#pragma once
// The demo content's mix map ("SOUND\MixMaps\MAPOUTPUTCIRCUIT.mxb"): the player car's and AI
// cars' engine volume through their 3-D position controllers, engine pitch from the engine
// controller's input, a gear-shift dip on the drivetrain, the traffic engines' 3-D volume; the
// main network's speech gains, chirp level and radio-effect send, the music's level (ducked
// while a line plays) and filters, the front end's level and the low-frequency channel summing
// the engine levels of every player-car state; the moments', collisions', sirens' and the
// helicopter's volume, angle and pitch through their 3-D position controllers (a siren only while
// its pattern is on). The drive-by manager's slot has no network.
#include "formats/MixMapWriter.h"

namespace nrtools {

inline constexpr const char* kDemoMixMapPath = "SOUND/MixMaps/MAPOUTPUTCIRCUIT.mxb";

MixMapDesc DemoMixMap();

} // namespace nrtools
