#pragma once
// TimeStretch: lengthens or shortens a source voice's signal without changing its pitch. It cuts
// the signal into analysis windows of W samples, finds in each pair of windows the lag at which
// the signal best repeats itself (between W/2 and W - 1), and repeats one such period (ratio
// above 1) or skips one (ratio below 1), joined by linear cross-fades of W samples. A correction
// carries the length error from window to window so the output length follows the ratio. At a
// ratio of exactly 1.0 it passes its input through. It asks for more or fewer input samples than
// it outputs, so it sits in a source section, and reports what it holds as tail.
#include "packages/audiocore/PlugIn.h"

#include <cstdint>

namespace zt::audio::core {

namespace TimeStretch {
enum ConstructorParam {
    CONSTRUCTORPARAM_WINDOWSIZE = 0,
    CONSTRUCTORPARAM_MULTICHANNELMODE = 1,
    CONSTRUCTORPARAM_EFFICIENCY = 2,
};
enum Attribute { ATTRIBUTE_STRETCHRATIO = 0 };
enum MultiChannelMode { MULTICHANNELMODE_INDEPENDENT_CHANNELS = 0, MULTICHANNELMODE_COMBINED_CHANNELS = 1 };
enum Efficiency {
    EFFICIENCY_1 = 1,
    EFFICIENCY_2 = 2,
    EFFICIENCY_3 = 4,
    EFFICIENCY_4 = 8,
    EFFICIENCY_5 = 12,
    EFFICIENCY_6 = 16,
    EFFICIENCY_7 = 20,
    EFFICIENCY_8 = 24,
    EFFICIENCY_9 = 28,
    EFFICIENCY_10 = 32,
};
enum Mode : uint32_t { kPassThrough = 0, kStretching = 1, kEnding = 2, kDraining = 3 };

// Window length in samples: rate x milliseconds / 1000 truncated, then to a multiple of 8
// (remainders 5 to 7 round up, 1 to 4 down).
int WindowLength(float sampleRate, float milliseconds);

// The lag in [W/2, W - 1] at which x (2W samples) best repeats itself: a coarse search in steps
// of `step` from W/2, then a refinement by single samples up, else down.
int FindLag(const float* x, int w, int step);
// The normalised correlation of lag k as the search scores it (0 when the energy is 0).
float Score(const float* x, int w, int k);

// The decision for one window pair: +k repeat, -k cut, 0 no change; updates the correction.
int Decide(int lag, float ratio, int w, float* correction);
} // namespace TimeStretch

extern PlugInDescriptor gTimeStretchDescriptor;

struct TimeStretchPlugIn {
    static PlugInDescriptor* GetDescriptor() { return &gTimeStretchDescriptor; }
    // Read-outs for tests and tools: the mode, the ratio in use and W.
    static uint32_t GetMode(const PlugIn* instance);
    static float GetRatio(const PlugIn* instance);
    static int GetWindow(const PlugIn* instance);
};

} // namespace zt::audio::core
