/*
 * Delays each channel by a settable time and feeds the delayed signal back into the delay memory.
 * Process works out the wanted delay in samples, steps a small state machine, and has the
 * DelayLine run the kernel over the frame. The request callback OnRequest does the growing of the
 * line, so Process never allocates and instead waits until the line can serve a longer delay. Both
 * work on the same Instance: OnRequest raises the capacity and can force the state to off, and
 * Process picks up from there.
 */
#include "packages/audiocore/plugins/Delay.h"

#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"

#include <cmath>
#include <cstring>

namespace zt::audio::core {

namespace {

void KernelProcess(DelayLineKernel* self, int count, bool accumulate, int, const DelayLineCall* c)
{
    // The cast needs base to be the first member of DelayKernel.
    auto* k = reinterpret_cast<DelayKernel*>(self);
    const float g = k->feedback;
    if (!c->oldTap) {
        for (int i = 0; i < count; ++i) {
            const float tap = c->newTap[i];
            c->write[i] = c->input[i] + g * tap;
            c->output[i] = accumulate ? c->output[i] + tap : tap;
        }
        return;
    }
    // During a change of delay the ramp weights the old tap and its complement the new one. With r
    // 0.25, a new tap of 0.4 and an old tap of 0.8, the output is 0.3 + 0.2 = 0.5. Each part feeds
    // back with its own gain, so a feedback change fades along with the tap.
    const float gOld = k->previousFeedback;
    for (int i = 0; i < count; ++i) {
        const float r = c->ramp[i];
        const float fresh = (1.0f - r) * c->newTap[i];
        const float old = r * c->oldTap[i];
        const float out = fresh + old;
        c->write[i] = c->input[i] + g * fresh + gOld * old;
        c->output[i] = accumulate ? c->output[i] + out : out;
    }
}

void KernelReset(DelayLineKernel* self)
{
    auto* k = reinterpret_cast<DelayKernel*>(self);
    k->feedback = 0.0f;
    k->previousFeedback = 0.0f;
}

} // namespace

void DelayKernel::Init()
{
    base.process = &KernelProcess;
    base.reset = &KernelReset;
    base.width = 1;
    feedback = previousFeedback = 0.0f;
}

void DelayKernel::SetFeedback(float g)
{
    // The gain being replaced is kept for the old tap of a crossfade. The limit of 0.99 makes
    // repeats decay, since a gain of 1 or more would never die out.
    previousFeedback = feedback;
    feedback = g > 0.99f ? 0.99f : g < -0.99f ? -0.99f : g;
}

namespace {

enum RunState : uint32_t { kOff = 0, kRunning = 1, kWaiting = 2 };

struct Instance {
    // Must stay first, because the plug-in methods cast PlugIn pointers straight to Instance.
    PlugIn header;
    Value attributes[2];
    uint32_t state;
    float sizedRate;
    float maxDelay;
    DelayKernel kernel;
    DelayLine line;
    Request request;
    uint8_t submitted;
};

// The capacity in samples for a delay time: rounded up, so that the largest delay (a nearest
// integer) always fits and a switch to it can complete.
uint32_t CapacityFor(float seconds, float rate)
{
    const double samples = std::ceil(double(seconds) * double(rate));
    return samples > 0.0 ? uint32_t(samples) : 0u;
}

float DelayTime(const Instance* s) { return s->attributes[Delay::ATTRIBUTE_SETDELAYTIME].LowFloat(); }

void OnRequest(void* data, float)
{
    auto* s = static_cast<Instance*>(data);
    const float time = DelayTime(s);
    // The maximum only rises, so shortening the delay never shrinks the line. Built for 0.5 s at
    // 48000 Hz, a setting of 0.75 s lifts the need from 24000 to 36000 samples.
    if (time > s->maxDelay)
        s->maxDelay = time;
    const float rate = s->header.system->sampleRate;
    if (rate != s->sizedRate) {
        s->sizedRate = rate;
        // Samples stored at the old rate would play back at the wrong pitch, so off makes the next
        // Process restart the line.
        s->state = kOff;
    }
    const uint32_t needed = CapacityFor(s->maxDelay, rate);
    if (s->line.capacity < needed)
        s->line.Grow(needed); // a failure leaves the line as it was; the next frame retries
}

void UpdateLatencyAndTail(Instance* s)
{
    PlugIn* p = &s->header;
    float latency = 0.0f, tail = 0.0f;
    if (s->state == kRunning) {
        const float d = float(s->line.delay);
        const float g = std::fabs(s->kernel.feedback);
        latency = d;
        // Counts the delay itself plus the repeats until they fall to 0.00001 of the input (-100
        // dB). A gain of 0.1 takes 5 repeats, giving 6 delays. Zero gain is handled apart because
        // its logarithm is infinite.
        tail = g != 0.0f ? d * (1.0f - 5.0f / std::log10(g)) : d;
    }
    p->latency = latency;
    if (tail != p->tailLength)
        p->SetTailLength(tail);
}

void Release(PlugIn* p)
{
    auto* s = reinterpret_cast<Instance*>(p);
    s->line.Release();
    // Construct sets the flag only once the request is accepted, so a request that was never
    // submitted is not cancelled.
    if (s->submitted) {
        p->system->CancelRequest(&s->request);
        s->submitted = 0;
    }
}

void IgnoreEvent(PlugIn*, int, Value*) {}

uint32_t GetRequestTicks(PlugIn* p) { return reinterpret_cast<Instance*>(p)->request.lastServiceTicks; }

void Destroy(PlugIn* p, uint32_t flags)
{
    reinterpret_cast<Instance*>(p)->line.Release();
    kDefaultPlugInMethods.Destroy(p, flags);
}

const PlugInMethods kMethods = {&Release, &IgnoreEvent, &GetRequestTicks, &Destroy};

uint32_t GetSize(const PlugInSpec*) { return sizeof(Instance); }

bool Construct(PlugIn* p, const Value* values)
{
    auto* s = reinterpret_cast<Instance*>(p);
    p->methods = &kMethods;
    s->kernel.Init();
    s->line.Clear(p->system, p->outputChannels, 1);
    s->request.Init();
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    s->submitted = 0;
    s->sizedRate = p->system->sampleRate;
    s->maxDelay = values ? float(values[Delay::CONSTRUCTORPARAM_MAXDELAY].Number()) : 0.0f;
    // Written as a negated test so that NaN also becomes 0.
    if (!(s->maxDelay >= 0.0f))
        s->maxDelay = 0.0f;
    s->state = kOff;
    // The line is set up before the request is submitted, so the callback finds it ready.
    if (!s->line.Init(p->outputChannels, CapacityFor(s->maxDelay, s->sizedRate), 1))
        return false;
    if (p->system->SubmitRequest(&s->request, &OnRequest, s, "Delay", 1, 1) != 0)
        return false;
    s->submitted = 1;
    return true;
}

int Process(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<Instance*>(p);
    const float fs = c->signalSampleRate > 0.0f ? c->signalSampleRate : p->system->sampleRate;
    const double wantedSamples = std::nearbyint(double(fs) * double(DelayTime(s)));
    // The cap keeps the conversion within 32 bits, as casting a larger double is undefined.
    const uint32_t n = wantedSamples > 0.0 ? (wantedSamples > 4.0e9 ? 4000000000u : uint32_t(wantedSamples)) : 0u;
    const float feedback = s->attributes[Delay::ATTRIBUTE_SETFEEDBACK].LowFloat();
    switch (s->state) {
    case kOff:
        if (n > 0) {
            s->kernel.base.reset(&s->kernel.base);
            s->kernel.SetFeedback(feedback);
            s->line.Restart(n);
            s->state = kRunning;
        }
        break;
    case kRunning:
        if (n == 0)
            s->state = kOff;
        else if (s->line.Available() < n)
            s->state = kWaiting;
        else {
            s->kernel.SetFeedback(feedback);
            s->line.SetDelay(n);
        }
        break;
    default:
        if (n == 0)
            s->state = kOff;
        else if (s->line.Available() >= n) {
            s->kernel.SetFeedback(feedback);
            s->line.SetDelay(n);
            s->state = kRunning;
        }
        break;
    }
    if (s->state != kOff) {
        uint8_t* top = c->scratch.Top();
        auto* area = static_cast<float*>(c->scratch.Take(uint32_t(sizeof(float) * DelayLine::kScratchSamples)));
        s->line.kernel = &s->kernel.base;
        s->line.SetScratch(area, area ? DelayLine::kScratchSamples : 0);
        const int channels = p->outputChannels < kMaxChannels ? p->outputChannels : kMaxChannels;
        const BufferDesc* in = c->current;
        BufferDesc* out = c->other;
        const uint32_t stride = in->stride;
        const bool done = uint32_t(channels) == s->line.channels && out->stride == stride &&
                    s->line.Process(kFrameSamples, in->Channel(0), out->Channel(0), stride, false);
        if (!done) // no scratch: silence rather than the undelayed signal
            for (int k = 0; k < channels; ++k)
                ClearSamples(out->Channel(k), kFrameSamples);
        // The scratch area goes back to the context on the next line, so the delay line must not
        // keep a pointer to it.
        s->line.SetScratch(nullptr, 0);
        c->scratch.Restore(top);
        // Swapping makes the delayed signal current. In the off state this is skipped, and the
        // input passes through untouched.
        c->SwapBuffers();
    }
    UpdateLatencyAndTail(s);
    return 1;
}

ValueDef gDefs[] = {MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 20.0), MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 20.0),
                    MakeDef(kValueInput, kValueFloat, 0.0, -0.99, 0.99)};
const int8_t kChannels[] = {kChannelsAny, kChannelsSameAsInput, kChannelsEnd};

} // namespace

PlugInDescriptor gDelayDescriptor = {
    "Delay", &GetSize, &Construct, nullptr, &Process, kChannels, gDefs, nullptr,
    FourCc("Del0"), PLUGINTYPE_STANDARD, 1, 2, 0, {0, 0}, 0,
};

} // namespace zt::audio::core
