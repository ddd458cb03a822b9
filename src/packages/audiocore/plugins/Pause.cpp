/*
 * Fades a signal out and in with a small state machine that two calls drive on each pass.
 * GetInputSamples reads the pause control, arms the ramp and decides how much input to ask for;
 * Process then applies the gain, moves the state on and counts the trailing silence. Process
 * relies on the count and ramp length that GetInputSamples left in the instance, so the request
 * must come first. A service request registered by Construct keeps the silence length up to date.
 */
#include "packages/audiocore/plugins/Pause.h"

#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"

#include <cstring>

namespace zt::audio::core {
namespace {

enum State : uint8_t { kPaused = 0, kRampingDown = 1, kPlaying = 2, kRampingUp = 3 };

struct Instance {
    PlugIn header;
    Value attributes[1];
    // Gain reached at the end of the last ramp pass; a ramp reversed halfway continues from here,
    // so the level does not jump.
    float gain;
    Request service;
    uint32_t silenceLength;
    uint32_t silenceCounter;
    uint16_t requestedCount;
    uint8_t rampRemaining;
    uint8_t state;
    uint8_t reevaluate;
    uint8_t serviceRegistered;
};

// Every frame: the silence after a ramp down lasts the voice's tail plus one sample.
void Service(void* data, float)
{
    auto* s = static_cast<Instance*>(data);
    const float rate = s->header.system->sampleRate;
    const float tail = s->header.voice ? s->header.voice->tail : 0.0f;
    const float length = rate > 0.0f ? tail / rate * rate + 1.0f : 1.0f;
    s->silenceLength = length > 0.0f ? uint32_t(length) : 0u;
}

void Release(PlugIn* p)
{
    auto* s = reinterpret_cast<Instance*>(p);
    if (s->serviceRegistered) {
        p->system->CancelRequest(&s->service);
        s->serviceRegistered = 0;
    }
}

void IgnoreEvent(PlugIn*, int, Value*) {}

uint32_t GetRequestTicks(PlugIn* p) { return reinterpret_cast<Instance*>(p)->service.lastServiceTicks; }

const PlugInMethods kMethods = {&Release, &IgnoreEvent, &GetRequestTicks, kDefaultPlugInMethods.Destroy};

uint32_t GetSize(const PlugInSpec*) { return sizeof(Instance); }

bool Construct(PlugIn* p, const Value*)
{
    auto* s = reinterpret_cast<Instance*>(p);
    p->methods = &kMethods;
    s->service.Init();
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    s->gain = 1.0f;
    s->state = kPlaying;
    s->reevaluate = 0;
    s->serviceRegistered = 0;
    s->silenceLength = 0;
    s->silenceCounter = 0;
    s->requestedCount = 0;
    s->rampRemaining = 0;
    if (p->system->SubmitRequest(&s->service, &Service, s, "Pause", 1, 1) != 0)
        return false;
    // Set only once the request is accepted, so Release never cancels one that was not.
    s->serviceRegistered = 1;
    return true;
}

bool Paused(const Instance* s) { return s->attributes[Pause::ATTRIBUTE_SETPAUSECONTROL].LowFloat() != 0.0f; }

int GetInputSamples(PlugIn* p, MixContext*, bool restart, int n)
{
    auto* s = reinterpret_cast<Instance*>(p);
    s->requestedCount = uint16_t(n);
    if (restart || s->reevaluate) {
        // A voice that starts paused is silent at once: no ramp, no trailing silence.
        s->reevaluate = 1;
        if (s->attributes[0].LowFloat() == 1.0f) {
            s->state = kPaused;
            s->silenceCounter = s->silenceLength;
        } else if (s->attributes[0].LowFloat() == 0.0f) {
            s->state = kPlaying;
        }
        s->rampRemaining = 0;
    }
    if (!Paused(s)) {
        if (s->state == kPaused || s->state == kRampingDown)
            s->rampRemaining = Pause::kRampSamples;
        return n;
    }
    switch (s->state) {
    case kPlaying:
    case kRampingUp:
        s->rampRemaining = Pause::kRampSamples;
        [[fallthrough]];
    case kRampingDown:
        // Asks for no more than the ramp still needs, so the source stops where the fade ends:
        // with n = 256 and 64 samples left, 64 are pulled.
        if (n > s->rampRemaining)
            s->requestedCount = s->rampRemaining;
        return s->requestedCount;
    // Nothing is pulled while paused, but requestedCount still holds n, which sizes the silence
    // Process writes.
    default: return 0;
    }
}

int Process(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<Instance*>(p);
    const bool paused = Paused(s);
    if (paused && s->state == kPaused) {
        // Silence goes out in whole passes: a length of 1 with 256 samples requested gives one
        // silent pass, then no output.
        if (s->silenceCounter >= s->silenceLength)
            return 0;
        const int count = s->requestedCount;
        for (int k = 0; k < p->outputChannels && k < kMaxChannels; ++k)
            ClearSamples(c->current->Channel(k), count);
        c->passSamples = count;
        s->silenceCounter += uint32_t(count);
        return 1;
    }
    // A voice that starts paused returns above with this flag still set, so unpausing it goes
    // straight to kPlaying and passes the input unchanged, with no ramp.
    s->reevaluate = 0;
    if (!paused && s->state == kPlaying)
        return 1;

    const int r = s->rampRemaining;
    const int m = c->passSamples;
    int d = r;
    float step;
    if (paused) {
        // A pass shorter than the ramp leaves the rest for the next one: from gain 1 with r = 64
        // and m = 40, the step is -1/64, the gain ends at 0.375 and 24 samples remain, whose step
        // is again -0.375 / 24 = -1/64.
        if (m < d) {
            s->state = kRampingDown;
            d = m;
        } else {
            s->state = kPaused;
            s->silenceCounter = 0;
        }
        step = r > 0 ? -s->gain / float(r) : 0.0f;
    } else {
        s->state = kPlaying;
        if (m < d) {
            s->state = kRampingUp;
            d = m;
        }
        step = r > 0 ? (1.0f - s->gain) / float(r) : 0.0f;
    }
    if (d < 0)
        d = 0;
    float g = s->gain;
    const int channels = c->channelCount < kMaxChannels ? c->channelCount : kMaxChannels;
    for (int k = 0; k < channels; ++k) {
        const float* in = c->current->Channel(k);
        float* out = c->other->Channel(k);
        // Each channel replays the same ramp from the stored gain.
        g = s->gain;
        for (int i = 0; i < d; ++i) {
            out[i] = in[i] * g;
            g += step;
        }
        if (m > d)
            std::memcpy(out + d, in + d, sizeof(float) * size_t(m - d));
    }
    if (channels == 0)
        g = s->gain + step * float(d);
    s->rampRemaining = uint8_t(r - d);
    // A finished ramp snaps to exactly 1 or 0, so rounding in the repeated additions does not
    // carry over.
    s->gain = s->state == kPlaying ? 1.0f : s->state == kPaused ? 0.0f : g;
    c->SwapBuffers();
    return 1;
}

ValueDef gDefs[] = {MakeDef(kValueInput, kValueEnum, 0.0, 0.0, 1.0)};
const int8_t kChannels[] = {kChannelsAny, kChannelsSameAsInput, kChannelsEnd};

} // namespace

PlugInDescriptor gPauseDescriptor = {
    "Pause", &GetSize, &Construct, &GetInputSamples, &Process, kChannels, gDefs, nullptr,
    FourCc("Pau0"), PLUGINTYPE_INPUT_PROCESS, 0, 1, 0, {0, 0}, 0,
};

} // namespace zt::audio::core
