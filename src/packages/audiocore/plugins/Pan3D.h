#pragma once
// Pan3D: places a mono source in a 5.1 field from path settings that a 3D audio layer computes:
// one direct path and up to 32 reflected paths, each with a delay (read back from a delay line
// with linear interpolation while it changes, which gives the Doppler shift), an azimuth, a gain
// and a low-pass cut-off; the direct path also has a low shelf for proximity. Settings arrive as
// whole records through an event and ramp in over their update interval; until two records have
// arrived the input goes to the centre channel.
#include "packages/audiocore/PlugIn.h"

#include <cstddef>
#include <cstdint>

namespace zt::audio::core {

namespace Pan3D {
enum ConstructorParam { CONSTRUCTORPARAM_MAXDELAY = 0, CONSTRUCTORPARAM_MAXREFLECTIONS = 1 };
enum Attribute { ATTRIBUTE_SETMASTERLEVEL = 0 };
enum Event { EVENT_APPLYDSPSETTINGS = 0, EVENT_STOP = 1 };
enum ApplyParam { APPLYDSPSETTINGSPARAM_DSPSETTINGS = 0 };
constexpr int kMaxReflections = 32;
constexpr int kSpeakers = 5;
enum Speaker { kFrontLeft = 0, kCentre = 1, kFrontRight = 2, kRearLeft = 3, kRearRight = 4 };
enum PathFlags : uint8_t { kFlagReset = 1, kFlagUpdate = 2 };

// The settings record: 203 little-endian 32-bit words, floats except the flag words (whose first
// byte holds the flags).
struct DSPSettings {
    static constexpr int kWords = 203;
    static constexpr int kInterval = 1;
    static constexpr int kDirect = 2; // centre share, azimuth, gain, cut-off, delay, rate, flags, focus, proximity
    static constexpr int kReflections = 11; // per path: azimuth, gain, cut-off, delay, rate, flags
    alignas(16) uint32_t words[kWords];
};
static_assert(sizeof(DSPSettings) == 816 && offsetof(DSPSettings, words) == 0);
constexpr uint32_t kSettingsBytes = 812;

// Speaker gains (FL, C, FR, RL, RR) of the direct path and of a reflected path.
void DirectPan(float focus, float azimuth, float gain, float centreShare, float out[kSpeakers]);
void ReflectionPan(float azimuth, float gain, float out[kSpeakers]);
} // namespace Pan3D

extern PlugInDescriptor gPan3DDescriptor;

struct Pan3DPlugIn {
    static PlugInDescriptor* GetDescriptor() { return &gPan3DDescriptor; }
    // Read-outs for tests and tools.
    static int GetReflectionCount(const PlugIn* instance);
    static int GetRenderState(const PlugIn* instance);
    static uint32_t GetLineLength(const PlugIn* instance);
    // The current direct record's current delay, target delay and delay rate.
    static void GetDirectDelay(const PlugIn* instance, float* delay, float* target, float* rate);
};

} // namespace zt::audio::core
