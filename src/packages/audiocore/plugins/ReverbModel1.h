#pragma once
// ReverbModel1: a Schroeder-Moorer reverberator. Six parallel combs with a one-pole low-pass in
// each loop (prime lengths from the space size and the speed of sound) feed one to three
// all-passes that differ per output channel. A reverberation time of 0 outputs silence. All
// memory growth happens in the instance's per-frame request, outside the mix.
#include "packages/audiocore/PlugIn.h"
#include "packages/audiocore/Request.h"
#include "packages/audiocore/plugins/DelayLine.h"

namespace zt::audio::core {

namespace ReverbModel1 {
enum ConstructorParam { CONSTRUCTORPARAM_MAXSPACESIZE = 0 };
enum Attribute { ATTRIBUTE_SETREVERBTIME = 0, ATTRIBUTE_SETSPACESIZE = 1, ATTRIBUTE_SETBRIGHTNESS = 2 };
constexpr float kSpeedOfSound = 344.8f;
constexpr float kMinSpace = 2.0f;
constexpr float kMaxSpace = 83.3f;

// The six path lengths for a space size (clamped into [2, 83.3] m first; the clamped size is
// returned through `space`).
void ComputePathLengths(float* space, float paths[6]);
// The six comb lengths: distinct increasing primes above each path's delay in samples.
void ComputeCombLengths(const float paths[6], float sampleRate, uint32_t lengths[6]);
// The damping coefficients interpolated from the tables by rate and path length.
void ComputeDamping(float sampleRate, const float paths[6], float damping[6]);
} // namespace ReverbModel1

extern PlugInDescriptor gReverbModel1Descriptor;

struct ReverbModel1PlugIn {
    static PlugInDescriptor* GetDescriptor() { return &gReverbModel1Descriptor; }
};

} // namespace zt::audio::core
