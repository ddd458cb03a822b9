#pragma once
// Sonk9Service: the plug-in through which the audio core runs the legacy library once per frame.
// Its frame request mixes the library's six outputs in segments between the library's 100 Hz
// voice updates; its Process hands them to the voice (front left, centre, front right, rear left,
// rear right, low frequency), from where a Send adds them into a SubMix.
#include "packages/audiocore/PlugIn.h"

namespace zt::audio::core {

extern PlugInDescriptor gSonk9ServiceDescriptor;

struct Voice;

class Sonk9Service {
public:
    // Starts the library once (after the core has run a frame, waited for at most `timeoutMs`)
    // and creates the "Sonk9 Service" voice sending into `target` (the master SubMix when null).
    // 0, also when already running; -10 when no frame came in time or start-up failed.
    static int Start(PlugIn* target, int timeoutMs = 2000);
    // The service voice, or null.
    static Voice* GetVoice();
    // The six output blocks of a service instance, in legacy output order.
    static const float* Block(PlugIn* instance, int legacyOutput);
    // Samples accounted and the tick counter of the service instance (for tools and tests).
    static int32_t SamplesAccounted(PlugIn* instance);
    static int32_t TickCount(PlugIn* instance);
};

} // namespace zt::audio::core
