#pragma once
// Pause plug-in: sits after a player and pauses everything above it without losing its place.
// Pausing ramps the signal to silence over 64 samples, stops pulling the input, outputs silence
// for the voice's tail plus one sample and then reports no output; unpausing pulls again and
// ramps back up over 64 samples.
#include "packages/audiocore/PlugIn.h"

namespace zt::audio::core {

namespace Pause {
enum Attribute { ATTRIBUTE_SETPAUSECONTROL = 0 };
enum PauseControl { PAUSECONTROL_UNPAUSED = 0, PAUSECONTROL_PAUSED = 1 };
constexpr int kRampSamples = 64;
} // namespace Pause

extern PlugInDescriptor gPauseDescriptor;

struct PausePlugIn {
    static PlugInDescriptor* GetDescriptor() { return &gPauseDescriptor; }
};

} // namespace zt::audio::core
