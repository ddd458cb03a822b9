#pragma once
// Compressor1 and Limiter1: a one-pole envelope of each channel's magnitude drives a gain exponent
// that ramps towards 1/ratio - 1 while the envelope is above the threshold and back to 0 once it
// is below 0.95 of it; the gain is (envelope / threshold) to that exponent. In grouped mode every
// channel gets the smallest gain of all channels. The limiter fixes the ratio at 10:1 and the
// attack at 50 ms. With their defaults both leave the signal untouched.
#include "packages/audiocore/PlugIn.h"

#include <cstdint>

namespace zt::audio::core {

struct MixContext;

struct DynamicsEngine {
    static constexpr int kChannels = 6;
    struct ChannelState {
        float envelope;
        float exponent;
    };
    ChannelState states[kChannels];
    float onThreshold;
    float offThreshold;
    float target; // 1/ratio - 1
    int32_t attack;
    int32_t release;
    float attackStep;
    float releaseStep;
    uint8_t grouped;

    static void Init(DynamicsEngine* e, float on, float off, float target, int32_t attack, int32_t release, bool grouped);
    static void Clear(DynamicsEngine* e);
    // One frame of `channels` channels (at most six are compressed; later ones pass unchanged)
    // from the current signal into the other buffer, then swaps the two.
    static void Process(DynamicsEngine* e, MixContext* c, int channels);
    // The four-lane path's power: a^t as 2^(t log2 a) by polynomials.
    static float PolynomialPower(float a, float t);
};

namespace Compressor1 {
enum Attribute {
    ATTRIBUTE_SETTHRESHOLD = 0,
    ATTRIBUTE_SETRATIO = 1,
    ATTRIBUTE_SETATTACKTIME = 2,
    ATTRIBUTE_SETRELEASETIME = 3,
    ATTRIBUTE_SETCHANNELMODE = 4,
};
}
namespace Limiter1 {
enum Attribute { ATTRIBUTE_SETTHRESHOLD = 0, ATTRIBUTE_SETRELEASETIME = 1, ATTRIBUTE_SETCHANNELMODE = 2 };
}
enum ChannelMode { CHANNELMODE_INDEPENDENT = 0, CHANNELMODE_GROUPED = 1 };

extern PlugInDescriptor gCompressor1Descriptor;
extern PlugInDescriptor gLimiter1Descriptor;

struct DynamicsPlugIn {
    // The engine of a Compressor1 or Limiter1 instance (tests and tools).
    static const DynamicsEngine* GetEngine(const PlugIn* instance);
};

} // namespace zt::audio::core
