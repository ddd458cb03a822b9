#pragma once
// Resample: changes a source's rate to the core's output rate times a pitch factor, by linear
// interpolation with a 16.16 fixed-point read position (ratios above 4 play at 4). It sits in the
// source section after the player, asks its input for as many samples as the ratio needs, and
// multiplies the context's accumulated rate factor by its ratio.
#include "packages/audiocore/PlugIn.h"

namespace zt::audio::core {

struct Resample {
    enum Attribute { ATTRIBUTE_SETPITCH = 0 };
    static constexpr uint32_t kMaxStep = 0x40000;
    static constexpr int kHistory = 6;
    // The interpolation's fraction scale, 4194087 * 2^-38 (slightly below 2^-16).
    static constexpr float kFractionScale = 1.5257999621098861e-05f;
};

extern PlugInDescriptor gResampleDescriptor;

} // namespace zt::audio::core
