#pragma once
// Plug-ins that change or fix a voice's channel layout: Rechannel folds or spreads between the
// standard layouts (1, 2, 4, 6), MapChannels picks input channels per output, MatrixPanner spreads
// a mono signal with one gain per speaker; HwPan2D and HwFxReturn serve hardware voices, which
// this platform does not have, and produce nothing beyond their construction.
#include "packages/audiocore/PlugIn.h"

namespace zt::audio::core {

extern PlugInDescriptor gRechannelDescriptor;
extern PlugInDescriptor gMapChannelsDescriptor;
extern PlugInDescriptor gMatrixPannerDescriptor;
extern PlugInDescriptor gHwPan2DDescriptor;
extern PlugInDescriptor gHwFxReturnDescriptor;

enum MatrixPannerAttribute {
    ATTRIBUTE_SETGAIN_FRONTLEFT = 0,
    ATTRIBUTE_SETGAIN_CENTER = 1,
    ATTRIBUTE_SETGAIN_FRONTRIGHT = 2,
    ATTRIBUTE_SETGAIN_REARLEFT = 3,
    ATTRIBUTE_SETGAIN_REARRIGHT = 4,
    ATTRIBUTE_SETGAIN_LFE = 5,
};

// The routes of Rechannel's fold-down and spread between two standard layouts, for tools and the
// tests' reference mix: each route adds input channel `in` times `gain` into output `out`.
struct ChannelRoute {
    uint8_t out;
    uint8_t in;
    float gain;
};
// The routes for (inputs, outputs), or an empty list when either is not 1, 2, 4 or 6 or when
// both are equal.
int RechannelRoutes(int inputs, int outputs, const ChannelRoute** routes);

} // namespace zt::audio::core
