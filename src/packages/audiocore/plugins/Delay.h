#pragma once
// Delay plug-in: an echo with feedback on every channel; the output is the delayed signal only.
// A delay of zero turns it off and the signal passes unchanged. The ring grows outside the mix
// (in the instance's per-frame request) when the delay time rises above the presized maximum.
#include "packages/audiocore/PlugIn.h"
#include "packages/audiocore/plugins/DelayLine.h"

namespace zt::audio::core {

namespace Delay {
enum ConstructorParam { CONSTRUCTORPARAM_MAXDELAY = 0 };
enum Attribute { ATTRIBUTE_SETDELAYTIME = 0, ATTRIBUTE_SETFEEDBACK = 1 };
} // namespace Delay

// The echo kernel: output = tap; write = input + g * tap (cross-faded between the old and new
// taps and feedbacks while a delay change fades).
struct DelayKernel {
    DelayLineKernel base;
    float feedback;
    float previousFeedback;

    void Init();
    // Moves g into g' and stores the new value, limited to +-0.99.
    void SetFeedback(float g);
};

extern PlugInDescriptor gDelayDescriptor;

struct DelayPlugIn {
    static PlugInDescriptor* GetDescriptor() { return &gDelayDescriptor; }
};

} // namespace zt::audio::core
