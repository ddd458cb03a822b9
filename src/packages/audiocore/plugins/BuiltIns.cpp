#include "packages/audiocore/plugins/BuiltIns.h"

#include "packages/audiocore/plugins/Channels.h"
#include "packages/audiocore/plugins/Dac.h"
#include "packages/audiocore/plugins/Gain.h"
#include "packages/audiocore/plugins/Iir2.h"
#include "packages/audiocore/plugins/Pan2D1.h"
#include "packages/audiocore/plugins/Resample.h"
#include "packages/audiocore/plugins/SndPlayer1.h"
#include "packages/audiocore/plugins/SubMix.h"

namespace zt::audio::core {

// Registration order of the built-ins: Dac, Gain, HighPassIir2, LowPassIir2, Pan2D1, Rechannel,
// Resample, Send, SndPlayer1, SubMix; the list holds those the core has.
std::span<PlugInDescriptor* const> BuiltInPlugIns()
{
    static PlugInDescriptor* const kBuiltIns[] = {&gDacDescriptor, &gGainDescriptor, &gHighPassIir2Descriptor, &gLowPassIir2Descriptor, &gPan2D1Descriptor, &gRechannelDescriptor, &gResampleDescriptor, &gSendDescriptor,
                                                    &gSndPlayer1Descriptor, &gSubMixDescriptor};
    return kBuiltIns;
}

} // namespace zt::audio::core
