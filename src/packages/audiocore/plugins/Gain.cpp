/*
 * Scales, fades, clamps or measures one frame of the current signal per call. The instance structs
 * begin with the PlugIn header, so the PlugIn pointer handed to each function is cast to the
 * plug-in's own state. Gain and the clipper write to the other buffer and swap, the fader
 * multiplies in place, and the meter leaves the samples alone. Fader and meter events do not
 * change that state directly: they append a command record whose handler does it. The meter also
 * runs a request that zeroes its readings when no frame was processed.
 */
#include "packages/audiocore/plugins/Gain.h"

#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/Request.h"
#include "packages/audiocore/Voice.h"

#include <cmath>
#include <cstring>

namespace zt::audio::core {
namespace {

// Falls back to the plug-in's output channels when the context reports 0, and caps the result at
// kMaxChannels to bound the channel loops.
int SignalChannels(const PlugIn* p, const MixContext* c)
{
    int channels = c->channelCount ? c->channelCount : p->outputChannels;
    return channels > kMaxChannels ? kMaxChannels : channels;
}

float SampleRateOf(const PlugIn* p, const MixContext* c)
{
    if (c->mixInfo && c->mixInfo->sampleRate > 0.0f)
        return c->mixInfo->sampleRate;
    return p->system->sampleRate;
}

// ---------------- Gain ----------------

struct GainInstance {
    // Must stay the first member, because PlugIn* and GainInstance* are cast to each other.
    PlugIn header;
    Value attributes[1];
    float previousGain;
};

uint32_t GainSize(const PlugInSpec*)
{
    return sizeof(GainInstance);
}

bool GainConstruct(PlugIn* p, const Value*)
{
    auto* g = reinterpret_cast<GainInstance*>(p);
    p->attributes = g->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, g->attributes);
    g->previousGain = g->attributes[0].LowFloat();
    return true;
}

// Ramps from the previous frame's gain to the present one, which avoids a step at the frame
// border. On a restart there is no earlier level to join, so the new gain applies from the first
// sample.
int GainProcess(PlugIn* p, MixContext* c, bool restart)
{
    auto* g = reinterpret_cast<GainInstance*>(p);
    const float gain = g->attributes[0].LowFloat();
    if (restart)
        g->previousGain = gain;
    // 0.015625 is 1/64, the ramp length in samples: going from 1.0 to 0.5 gives -0.0078125 per
    // sample.
    const float step = (gain - g->previousGain) * 0.015625f;
    const int channels = SignalChannels(p, c);
    for (int k = 0; k < channels; ++k)
        RampedScaledCopy(c->other->Channel(k), c->current->Channel(k), g->previousGain, step, kFrameSamples);
    c->SwapBuffers();
    g->previousGain = gain;
    return 1;
}

const int8_t kLevelConfigs[] = {kChannelsStandard, kChannelsSameAsInput, kChannelsEnd};
ValueDef gGainDefs[1] = {MakeDef(kValueInput, kValueFloat, 1.0, -100000.0, 100000.0)};

// ---------------- GainFader ----------------

enum FadeState : uint8_t { kFadeIdle = 0, kFadeScheduled = 1, kFadeRunning = 2 };

struct Fade {
    double startTime;
    float fadeTime;
    float endGain;
    int type;
};

// pending holds the newest timed request until FaderProcess takes it over; the active fields
// describe the fade being waited for or run. position is negative while the start still lies ahead
// within the frame.
struct FaderInstance {
    PlugIn header;
    Value attributes[1];
    Fade pending;
    double activeStart;
    float activeFadeTime;
    int32_t length;
    int32_t position;
    float startGain;
    float endGain;
    int type;
    float currentGain;
    uint8_t hasPending;
    uint8_t state;
};

struct FadeCommand {
    CommandHandler handler;
    FaderInstance* fader;
    Fade fade;
};

// A fade with start 0 and duration 0 sets the gain at once and drops a pending or running fade.
// Any other replaces the pending one, so of two timed requests between frames only the later runs.
uint32_t ExecuteFade(void* record)
{
    auto* r = static_cast<FadeCommand*>(record);
    FaderInstance* f = r->fader;
    if (r->fade.startTime == 0.0 && r->fade.fadeTime == 0.0f) {
        f->currentGain = r->fade.endGain;
        f->hasPending = 0;
        f->state = kFadeIdle;
    } else {
        f->pending = r->fade;
        f->hasPending = 1;
    }
    return sizeof(FadeCommand);
}

// Needs four values in params. Without params the defaults from gFaderDefs apply: a linear fade to
// 0 over one second, starting now.
void FaderHandleEvent(PlugIn* p, int, Value* params)
{
    Value v[4];
    if (params)
        std::memcpy(v, params, sizeof v);
    else
        PlugInDescriptor::GetEventParamDefaults(p->system, p->descriptor, EVENT_STARTFADE, v);
    FadeCommand record{&ExecuteFade, reinterpret_cast<FaderInstance*>(p),
                       Fade{v[0].Number(), float(v[1].Number()), float(v[2].Number()), RoundToInt(v[3].Number())}};
    p->system->AppendCommand(&record, sizeof record);
}

const PlugInMethods kFaderMethods = {kDefaultPlugInMethods.Release, &FaderHandleEvent,
                                     kDefaultPlugInMethods.GetRequestTicks, kDefaultPlugInMethods.Destroy};

uint32_t FaderSize(const PlugInSpec*)
{
    return sizeof(FaderInstance);
}

bool FaderConstruct(PlugIn* p, const Value*)
{
    auto* f = reinterpret_cast<FaderInstance*>(p);
    p->methods = &kFaderMethods;
    p->attributes = f->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, f->attributes);
    f->currentGain = 1.0f;
    f->hasPending = 0;
    f->state = kFadeIdle;
    f->position = 0;
    f->length = 1;
    return true;
}

// Gain at sample p of the fade. Because of the p + 1 the first sample already moves and sample
// length - 1 is exactly endGain. A linear fade from 1 to 0 over 256 samples gives 0.996 at p = 0
// and 0.5 at p = 127.
float CurveValue(const FaderInstance* f, int32_t p)
{
    if (p < 0)
        return f->startGain;
    if (p >= f->length - 1)
        return f->endGain;
    const float delta = f->endGain - f->startGain;
    const float L = float(f->length);
    // In the two curved shapes a falling fade mirrors a rising one, so a fade-out and a fade-in of
    // equal length between 0 and 1 keep the sum of their squares at 1. Halfway, both are at 0.707.
    switch (f->type) {
    case FADETYPE_LINEARPOWER:
        return delta >= 0.0f ? f->startGain + delta * std::sqrt(float(p + 1) / L)
                             : f->endGain - delta * std::sqrt(float(f->length - p - 1) / L);
    case FADETYPE_SINAMPLITUDE: {
        const float halfPi = 1.5707963267948966f;
        return delta >= 0.0f ? f->startGain + delta * std::sin(float(p + 1) * halfPi / L)
                             : f->endGain - delta * std::sin(float(f->length - p - 1) * halfPi / L);
    }
    default: return f->startGain + delta * float(p + 1) / L;
    }
}

int FaderProcess(PlugIn* p, MixContext* c, bool)
{
    auto* f = reinterpret_cast<FaderInstance*>(p);
    const float rate = SampleRateOf(p, c);
    if (f->hasPending) {
        // Starting from the gain now in force avoids a jump when a request cuts off a running
        // fade. If the new start lies in a later frame, that gain is held until then.
        f->startGain = f->currentGain;
        f->type = f->pending.type;
        f->activeStart = f->pending.startTime;
        f->activeFadeTime = f->pending.fadeTime;
        f->endGain = f->pending.endGain;
        // Single precision, as the fade time is given: 256 / 48000 s is 256 samples.
        float samples = f->activeFadeTime * rate;
        // At least one sample, so CurveValue can divide by the length. 2147483520 is the largest
        // float below 2^31, which keeps the cast within int32_t.
        f->length = samples >= 1.0f ? (samples < 2147483520.0f ? int32_t(samples) : 2147483520) : 1;
        f->state = kFadeScheduled;
        f->hasPending = 0;
    }
    if (f->state == kFadeScheduled) {
        // Samples from the start of this frame to the start of the fade, negative once that time
        // has passed.
        double offset = f->activeStart == 0.0 ? 0.0 : (f->activeStart - c->streamTime) * rate;
        if (offset >= double(kFrameSamples)) {
            // stays scheduled
        } else {
            int64_t d = int64_t(offset);
            if (-d > int64_t(f->length) - 1) {
                f->state = kFadeIdle; // the fade lies wholly in the past
            } else {
                // An offset of 96 gives position -96: samples 0 to 95 keep startGain and the curve
                // begins at sample 96. A fade late by less than its length runs its full curve
                // from the start of this frame.
                f->position = d >= 0 ? int32_t(-d) : 0;
                f->state = kFadeRunning;
            }
        }
    }
    // Channel 0 of the other buffer is scratch space for one gain per sample. The signal itself
    // stays in the current buffer, so there is no swap.
    float* row = c->other->Channel(0);
    if (f->state == kFadeRunning) {
        for (int i = 0; i < kFrameSamples; ++i)
            row[i] = CurveValue(f, f->position + i);
        f->position += kFrameSamples;
        if (f->position >= f->length)
            f->state = kFadeIdle;
    } else {
        if (f->currentGain == 1.0f)
            return 1;
        for (int i = 0; i < kFrameSamples; ++i)
            row[i] = f->currentGain;
    }
    const int channels = SignalChannels(p, c);
    for (int k = 0; k < channels; ++k) {
        float* x = c->current->Channel(k);
        for (int i = 0; i < kFrameSamples; ++i)
            x[i] *= row[i];
    }
    // The next frame holds this gain or fades on from it. After a finished fade it equals endGain,
    // which CurveValue returns for positions past the end.
    f->currentGain = row[kFrameSamples - 1];
    f->attributes[ATTRIBUTE_GETCURRENTGAIN] = Value::Float(f->currentGain);
    return 1;
}

ValueDef gFaderDefs[5] = {
    MakeDef(kValueOutput, kValueFloat, 1.0, 0.0, 100000.0), // ATTRIBUTE_GETCURRENTGAIN
    MakeDef(kValueInput, kValueDouble, 0.0, 0.0, 1e12),     // STARTFADEPARAM_STARTTIME
    MakeDef(kValueInput, kValueFloat, 1.0, 0.0, 100.0),     // STARTFADEPARAM_FADETIME
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 100000.0),  // STARTFADEPARAM_ENDGAIN
    MakeDef(kValueInput, kValueEnum, 0.0, 0.0, 2.0),        // STARTFADEPARAM_FADETYPE
};
const EventDef gFaderEvents[1] = {{4, 0}};

// ---------------- DistortionClip ----------------

struct ClipInstance {
    PlugIn header;
    Value attributes[1];
};

uint32_t ClipSize(const PlugInSpec*)
{
    return sizeof(ClipInstance);
}

bool ClipConstruct(PlugIn* p, const Value*)
{
    auto* c = reinterpret_cast<ClipInstance*>(p);
    p->attributes = c->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, c->attributes);
    return true;
}

// A level of 100 or more counts as off, and 100 is the default, so the signal passes unchanged
// until a lower level is set. At 0.5, a sample of 0.8 becomes 0.5 and -0.2 stays.
int ClipProcess(PlugIn* p, MixContext* c, bool)
{
    const float level = reinterpret_cast<ClipInstance*>(p)->attributes[0].LowFloat();
    if (level >= 100.0f)
        return 1;
    const int channels = SignalChannels(p, c);
    for (int k = 0; k < channels; ++k) {
        const float* in = c->current->Channel(k);
        float* out = c->other->Channel(k);
        for (int i = 0; i < kFrameSamples; ++i)
            out[i] = in[i] < -level ? -level : (in[i] > level ? level : in[i]);
    }
    c->SwapBuffers();
    return 1;
}

ValueDef gClipDefs[1] = {MakeDef(kValueInput, kValueFloat, 100.0, 0.0, 1000.0)};

// ---------------- VuMeter ----------------

constexpr int kVuChannels = 6;

// sum and windowPeak collect the window under way, lastRms and lastPeak keep the latest complete
// one, and largestPeak grows until a reset. VuProcess sets processed and VuRequest clears it,
// which shows whether a frame ran in between.
struct VuInstance {
    PlugIn header;
    Request request;
    Value attributes[18];
    float sum[kVuChannels];
    float windowPeak[kVuChannels];
    float lastRms[kVuChannels];
    float lastPeak[kVuChannels];
    float largestPeak[kVuChannels];
    uint16_t windowLength;
    uint16_t windowCount;
    uint8_t processed;
    uint8_t requestStarted;
};

// Samples in a 10 ms window: 48000 Hz gives 480. A rate too low for one sample gives 0, which
// turns windowing off until VuRequest finds a usable rate.
uint16_t WindowLength(float rate)
{
    float samples = rate * 0.01f;
    return samples >= 1.0f ? (samples < 65535.0f ? uint16_t(samples) : 65535) : 0;
}

void VuRequest(void* data, float)
{
    auto* v = static_cast<VuInstance*>(data);
    if (v->windowLength == 0)
        v->windowLength = WindowLength(v->header.system->sampleRate);
    if (v->processed) {
        v->processed = 0;
    } else {
        // The voice did not run this frame: the meter falls to 0; the largest peaks remain.
        for (int i = 0; i < 12; ++i)
            v->attributes[i] = Value::Float(0.0f);
    }
}

struct VuResetCommand {
    CommandHandler handler;
    VuInstance* meter;
};

// Clears the published values and their sources. sum, windowPeak and windowCount are left, so the
// window under way runs to its end.
uint32_t ExecuteVuReset(void* record)
{
    VuInstance* v = static_cast<VuResetCommand*>(record)->meter;
    for (Value& a : v->attributes)
        a = Value::Float(0.0f);
    for (int k = 0; k < kVuChannels; ++k)
        v->lastRms[k] = v->lastPeak[k] = v->largestPeak[k] = 0.0f;
    return sizeof(VuResetCommand);
}

void VuHandleEvent(PlugIn* p, int, Value*)
{
    VuResetCommand record{&ExecuteVuReset, reinterpret_cast<VuInstance*>(p)};
    p->system->AppendCommand(&record, sizeof record);
}

// The request holds a pointer to this instance, so it has to be cancelled before the memory goes.
// Clearing the flag makes a second call do nothing.
void VuRelease(PlugIn* p)
{
    auto* v = reinterpret_cast<VuInstance*>(p);
    if (v->requestStarted) {
        p->system->CancelRequest(&v->request);
        v->requestStarted = 0;
    }
}

uint32_t VuGetRequestTicks(PlugIn* p)
{
    return reinterpret_cast<VuInstance*>(p)->request.lastServiceTicks;
}

const PlugInMethods kVuMethods = {&VuRelease, &VuHandleEvent, &VuGetRequestTicks, kDefaultPlugInMethods.Destroy};

uint32_t VuSize(const PlugInSpec*)
{
    return sizeof(VuInstance);
}

bool VuConstruct(PlugIn* p, const Value*)
{
    auto* v = reinterpret_cast<VuInstance*>(p);
    p->methods = &kVuMethods;
    v->request.Init();
    v->requestStarted = 0;
    p->attributes = v->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, v->attributes);
    v->windowLength = WindowLength(p->system->sampleRate);
    v->windowCount = 0;
    v->processed = 0;
    for (int k = 0; k < kVuChannels; ++k)
        v->sum[k] = v->windowPeak[k] = v->lastRms[k] = v->lastPeak[k] = v->largestPeak[k] = 0.0f;
    // Submitted last, when the fields VuRequest uses are set. On failure requestStarted stays 0
    // and VuRelease has nothing to cancel.
    if (p->system->SubmitRequest(&v->request, &VuRequest, v, "VuMeter", 1, 1) != 0)
        return false;
    v->requestStarted = 1;
    return true;
}

// Attribute slot (channel position in front left, centre, front right, rear left, rear right,
// low frequency) of signal channel k for a signal of n channels.
int VuSlot(int channels, int k)
{
    static const int kStereo[2] = {0, 2};
    static const int kQuad[4] = {0, 2, 3, 4};
    // Mono goes to the centre slot. Stereo and four-channel signals have no centre, so their
    // second channel lands in slot 2.
    switch (channels) {
    case 1: return 1;
    case 2: return kStereo[k];
    case 4: return kQuad[k];
    default: return k;
    }
}

int VuProcess(PlugIn* p, MixContext* c, bool)
{
    auto* v = reinterpret_cast<VuInstance*>(p);
    int channels = SignalChannels(p, c);
    const int measured = channels < kVuChannels ? channels : kVuChannels;
    // Samples form the outer loop because a window can end anywhere in a frame and must end at the
    // same sample for all channels. An unfinished window carries over to the next frame.
    for (int i = 0; i < kFrameSamples; ++i) {
        for (int k = 0; k < measured; ++k) {
            float x = c->current->Channel(k)[i];
            float a = std::fabs(x);
            v->sum[k] += x * x;
            if (a > v->windowPeak[k])
                v->windowPeak[k] = a;
            if (a > v->largestPeak[k])
                v->largestPeak[k] = a;
        }
        if (v->windowLength && ++v->windowCount >= v->windowLength) {
            for (int k = 0; k < kVuChannels; ++k) {
                v->lastPeak[k] = v->windowPeak[k];
                // A steady 0.5 over 480 samples sums to 120; 120 / 480 is 0.25, whose root is 0.5.
                v->lastRms[k] = std::sqrt(v->sum[k] / float(v->windowLength));
                v->sum[k] = v->windowPeak[k] = 0.0f;
            }
            v->windowCount = 0;
        }
    }
    for (int k = 0; k < measured; ++k) {
        int slot = VuSlot(channels, k);
        // The mix runs outside the system lock while the game reads the meter.
        Value::StoreShared(v->attributes[slot], Value::Float(v->lastRms[k]));
        Value::StoreShared(v->attributes[6 + slot], Value::Float(v->lastPeak[k]));
        Value::StoreShared(v->attributes[12 + slot], Value::Float(v->largestPeak[k]));
    }
    v->processed = 1;
    return 1;
}

ValueDef gVuDefs[18] = {
#define VU MakeDef(kValueOutput, kValueFloat, 0.0, 0.0, 1000.0)
    VU, VU, VU, VU, VU, VU, VU, VU, VU, VU, VU, VU, VU, VU, VU, VU, VU, VU,
#undef VU
};
const EventDef gVuEvents[1] = {{0, 0}};

} // namespace

PlugInDescriptor gGainDescriptor = {
    "Gain", &GainSize, &GainConstruct, nullptr, &GainProcess, kLevelConfigs, gGainDefs, nullptr,
    FourCc("Gai0"), PLUGINTYPE_STANDARD, 0, 1, 0, {0, 0}, 0,
};

// Counts one attribute and one event; the other four entries of gFaderDefs are the event's
// parameters.
PlugInDescriptor gGainFaderDescriptor = {
    "GainFader", &FaderSize, &FaderConstruct, nullptr, &FaderProcess, kLevelConfigs, gFaderDefs, gFaderEvents,
    FourCc("GaF0"), PLUGINTYPE_STANDARD, 0, 1, 1, {0, 0}, 0,
};

PlugInDescriptor gDistortionClipDescriptor = {
    "DistortionClip", &ClipSize, &ClipConstruct, nullptr, &ClipProcess, kLevelConfigs, gClipDefs, nullptr,
    FourCc("DCl0"), PLUGINTYPE_STANDARD, 0, 1, 0, {0, 0}, 0,
};

PlugInDescriptor gVuMeterDescriptor = {
    "VuMeter", &VuSize, &VuConstruct, nullptr, &VuProcess, kLevelConfigs, gVuDefs, gVuEvents,
    FourCc("VuM0"), PLUGINTYPE_STANDARD, 0, 18, 1, {0, 0}, 0,
};

} // namespace zt::audio::core
