#pragma once
// Linear-phase FIR filters of order 64 (65 symmetric taps, Hamming-windowed ideal responses):
// BandPassFir64, HighPassFir64 and LowPassFir64. Each channel keeps its last 64 input samples so
// frames join seamlessly; the filters delay the signal by 32 samples. With their defaults, and
// whenever the band covers the whole spectrum, they leave the signal untouched.
#include "packages/audiocore/PlugIn.h"

#include <cstdint>

namespace zt::audio::core {

struct MixContext;

// The per-instance history: a head, then 64 samples per channel (oldest first) at the first
// 8-byte boundary after it.
struct Fir64History {
    static constexpr int kLength = 64;
    uint16_t sampleOffset;
    uint16_t bytesPerChannel;
    uint16_t length;
    uint8_t channels;

    static uint32_t GetSize(uint32_t channels);
    static void Init(Fir64History* h, uint32_t channels);
    static void Reset(Fir64History* h);
    float* Samples(uint32_t channel)
    {
        return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(this) + sampleOffset) + kLength * channel;
    }
};

namespace Fir64 {
constexpr int kTaps = 65;
constexpr int kHalf = 33; // c[0..32]: c[32] is the centre, c[0] the outermost tap
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

void DesignLowPass(float omega, float c[kHalf]);
void DesignHighPass(float omega, float c[kHalf]);
void DesignBandPass(float omega, float bandwidth, float c[kHalf]);
void ApplyHammingWindow(float c[kHalf]);

// count outputs (a multiple of 4) of the filter over input x: output[j] = sum of t[k] x[j - k],
// reading x[-64 .. count - 1]. The four-lane path needs x - 64 and c on 16-byte boundaries.
void Convolve(float* output, const float* x, const float* c, int count);
void ConvolvePlain(float* output, const float* x, const float* c, int count);
void ConvolveSse(float* output, const float* x, const float* c, int count);
// Filters one frame of every channel of the history from the current signal into the other
// buffer, then swaps the two.
void Process(Fir64History* history, MixContext* context, const float* c);
} // namespace Fir64

namespace BandPassFir64 {
enum Attribute { ATTRIBUTE_SETFREQUENCY = 0, ATTRIBUTE_SETBANDWIDTH = 1 };
}
namespace HighPassFir64 {
enum Attribute { ATTRIBUTE_SETFREQUENCY = 0 };
}
namespace LowPassFir64 {
enum Attribute { ATTRIBUTE_SETFREQUENCY = 0 };
}

extern PlugInDescriptor gBandPassFir64Descriptor;
extern PlugInDescriptor gHighPassFir64Descriptor;
extern PlugInDescriptor gLowPassFir64Descriptor;

struct Fir64PlugIn {
    // The instance's taps c[0..32] (for tests and tools).
    static const float* GetCoefficients(const PlugIn* instance);
};

} // namespace zt::audio::core
