#pragma once
// Pan2D1: places a source's channels (1, 2, 4, 5 or 6) as points in the horizontal plane around
// the listener (direction, distance, size, twist) and mixes them to 2, 4, 5 or 6 speakers: a
// distance law inside the speaker circle plus pair-wise vector panning by angle, normalised per
// input channel. Gain changes ramp over 64 samples; a sixth output channel is a low-frequency send.
#include "packages/audiocore/PlugIn.h"

namespace zt::audio::core {

struct Pan2D1 {
    enum Constructor {
        CONSTRUCTORPARAM_FRONTANGLE = 0,
        CONSTRUCTORPARAM_REARANGLE = 1,
        CONSTRUCTORPARAM_NORMALIZATIONMODE = 2,
    };
    enum NormalizationMode {
        NORMALIZATIONMODE_UNIT = 0,
        NORMALIZATIONMODE_NUM_INPUT_CHANNELS = 1,
        NORMALIZATIONMODE_SQRT_NUM_INPUT_CHANNELS = 2,
    };
    enum Attribute {
        ATTRIBUTE_SETPANANGLE = 0,
        ATTRIBUTE_SETPANDISTANCE = 1,
        ATTRIBUTE_SETPANSIZE = 2,
        ATTRIBUTE_SETPANTWIST = 3,
        ATTRIBUTE_SETCENTERLEVEL = 4,
        ATTRIBUTE_SETMAINLEVEL = 5,
        ATTRIBUTE_SETLFELEVEL = 6,
        ATTRIBUTE_SETSOURCEFRONTANGLE = 7,
        ATTRIBUTE_SETSOURCEREARANGLE = 8,
    };
};

extern PlugInDescriptor gPan2D1Descriptor;

} // namespace zt::audio::core
