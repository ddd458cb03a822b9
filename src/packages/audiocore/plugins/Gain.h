#pragma once
// Plug-ins that change or measure the level of a signal, on whatever channels they receive: Gain
// scales by an attribute with a 64-sample ramp, GainFader runs scheduled fades of three curve
// shapes, DistortionClip clamps, VuMeter publishes RMS and peak levels per channel.
#include "packages/audiocore/PlugIn.h"

namespace zt::audio::core {

extern PlugInDescriptor gGainDescriptor;
extern PlugInDescriptor gGainFaderDescriptor;
extern PlugInDescriptor gDistortionClipDescriptor;
extern PlugInDescriptor gVuMeterDescriptor;

enum GainAttribute { GAIN_ATTRIBUTE_GAIN = 0 };
enum GainFaderAttribute { ATTRIBUTE_GETCURRENTGAIN = 0 };
enum GainFaderEvent { EVENT_STARTFADE = 0 };
enum FadeType { FADETYPE_LINEARAMPLITUDE = 0, FADETYPE_LINEARPOWER = 1, FADETYPE_SINAMPLITUDE = 2 };
enum DistortionClipAttribute { ATTRIBUTE_SETCLIPLEVEL = 0 };
enum VuMeterEvent { EVENT_RESET = 0 };

// VuMeter attributes: RMS, then peak, then largest peak, each for front left, centre, front
// right, rear left, rear right and low frequency.
enum VuMeterAttribute {
    ATTRIBUTE_GETRMS_FRONTLEFT = 0,
    ATTRIBUTE_GETRMS_CENTER = 1,
    ATTRIBUTE_GETRMS_FRONTRIGHT = 2,
    ATTRIBUTE_GETRMS_REARLEFT = 3,
    ATTRIBUTE_GETRMS_REARRIGHT = 4,
    ATTRIBUTE_GETRMS_LFE = 5,
    ATTRIBUTE_GETPEAK_FRONTLEFT = 6,
    ATTRIBUTE_GETLARGESTPEAK_FRONTLEFT = 12,
};

#pragma pack(push, 1)
struct StartFadeParams {
    double startTime; // seconds of system stream time; 0 = now
    float fadeTime;   // seconds
    float endGain;
    float fadeType;   // FADETYPE_...
};
#pragma pack(pop)

} // namespace zt::audio::core
