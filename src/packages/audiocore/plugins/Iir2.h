#pragma once
// Second-order IIR filter plug-ins: one biquad section per channel with cookbook coefficients
// (band-pass, high-pass, low-pass, high shelf, low shelf, peaking). Coefficients are recomputed
// only when a parameter changes; every default is transparent (the filter is bypassed and the
// signal passes bit for bit).
#include "packages/audiocore/PlugIn.h"

namespace zt::audio::core {

struct BiquadCoefficients {
    float a1, a2, b0, b1, b2;
};

struct Biquad {
    float x1, x2, y1, y2;

    // Filters 256 samples; input and output may be the same buffer.
    static void Process(Biquad* section, float* output, const float* input, const BiquadCoefficients* c);
    static void Reset(Biquad* section);
};

namespace Iir2 {
enum Attribute { ATTRIBUTE_SETFREQUENCY = 0, ATTRIBUTE_SETBANDWIDTH = 1, ATTRIBUTE_SETGAIN = 1, ATTRIBUTE_SETQ = 2 };
constexpr float kTwoPi = 6.2831855f;
constexpr float kOmegaMin = 0.003141593f;
constexpr float kOmegaMax = 3.138451f;
} // namespace Iir2

extern PlugInDescriptor gBandPassIir2Descriptor;
extern PlugInDescriptor gHighPassIir2Descriptor;
extern PlugInDescriptor gLowPassIir2Descriptor;
extern PlugInDescriptor gHighShelfIir2Descriptor;
extern PlugInDescriptor gLowShelfIir2Descriptor;
extern PlugInDescriptor gPeakingIir2Descriptor;

struct HighPassIir2 {
    static PlugInDescriptor* GetDescriptor() { return &gHighPassIir2Descriptor; }
};
struct LowPassIir2 {
    static PlugInDescriptor* GetDescriptor() { return &gLowPassIir2Descriptor; }
};
struct PeakingIir2 {
    static PlugInDescriptor* GetDescriptor() { return &gPeakingIir2Descriptor; }
};

} // namespace zt::audio::core
