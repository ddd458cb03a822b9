#pragma once
// SinePlayer: a source plug-in that writes a sine of the frequency attribute on every output
// channel, from a sample-accurate start time (absolute stream time; 0 as soon as possible).
// The phase runs on before the start time too, so a start inside a frame continues the wave
// where it would have been. Not registered by the core; available by its descriptor.
#include "packages/audiocore/PlugIn.h"

namespace zt::audio::core {

struct SinePlayer {
    enum Attribute { ATTRIBUTE_SETFREQUENCY = 0 };
    enum Event { EVENT_PLAY = 0, EVENT_STOP = 1 };
#pragma pack(push, 4)
    struct PlayParams {
        double startTime = 0.0;
    };
#pragma pack(pop)
    static PlugInDescriptor* GetDescriptor();
};

extern PlugInDescriptor gSinePlayerDescriptor;

} // namespace zt::audio::core
