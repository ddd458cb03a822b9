/*
 * Interpolates each channel between neighbouring input samples, carrying a few samples and the
 * fractional read position from one pass to the next. GetInputSamples turns rate and pitch into a
 * fixed-point step and asks for the input that step will use up; Process puts the carried samples
 * before the new ones and makes the output. Process also learns the signal's rate, which the next
 * request uses.
 */
#include "packages/audiocore/plugins/Resample.h"

#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"

#include <cmath>
#include <cstring>

namespace zt::audio::core {
namespace {

// The per-channel history lies in the same allocation after this struct, at historyOffset bytes.
// Between passes phase holds only the 16-bit fraction, as whole steps are used up within a pass.
struct Instance {
    PlugIn header;
    Value attributes[1];
    float effectiveRatio;
    float requestedRatio;
    float inputRate;
    uint32_t step;
    uint32_t phase;
    uint16_t historyOffset;
    uint16_t requestedCount;
    uint8_t kept;
    uint8_t historyLength;

    float* History(int channel)
    {
        return reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(this) + historyOffset) +
               channel * Resample::kHistory;
    }
};

size_t HistoryOffset() { return (sizeof(Instance) + 7) & ~size_t(7); }

uint32_t GetSize(const PlugInSpec* spec)
{
    return uint32_t(HistoryOffset() + sizeof(float) * Resample::kHistory * size_t(spec->outputChannels));
}

bool Construct(PlugIn* p, const Value*)
{
    auto* s = reinterpret_cast<Instance*>(p);
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    s->historyOffset = uint16_t(HistoryOffset());
    std::memset(s->History(0), 0, sizeof(float) * Resample::kHistory * p->outputChannels);
    s->step = 0;
    s->phase = 0;
    s->kept = 0;
    s->historyLength = 2;
    s->inputRate = p->system->sampleRate;
    // A pitch of 0 to 32 gives no negative ratio, so the first request always computes the step.
    s->requestedRatio = -1.0f;
    s->effectiveRatio = 1.0f;
    s->requestedCount = 0;
    p->latency = float(Resample::kHistory);
    p->SetTailLength(float(Resample::kHistory));
    return true;
}

int GetInputSamples(PlugIn* p, MixContext* c, bool, int n)
{
    auto* s = reinterpret_cast<Instance*>(p);
    const float outputRate = p->system->sampleRate;
    const float ratio = outputRate > 0.0f ? s->inputRate * s->attributes[0].LowFloat() / outputRate : 0.0f;
    if (ratio != s->requestedRatio) {
        const double scaled = std::nearbyint(double(ratio) * 65536.0);
        const uint32_t step = scaled <= 0.0 ? 0u : scaled >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(scaled);
        if (step <= Resample::kMaxStep) {
            s->step = step;
            s->effectiveRatio = ratio;
        } else {
            s->step = Resample::kMaxStep;
            s->effectiveRatio = 4.0f;
        }
        s->requestedRatio = ratio;
    }
    s->requestedCount = uint16_t(n < 0 ? 0 : n);
    c->rateFactor *= s->effectiveRatio;
    // Two samples beyond the whole steps, less those already kept: 256 outputs at step 32768
    // (ratio 0.5) from phase 0 need 128 + 2 = 130 at first, then 128 with two kept.
    const int64_t need = int64_t((uint32_t(n) * s->step + s->phase) >> 16) + 2 - s->kept;
    return need > 0 ? int(need) : 0;
}

int Process(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<Instance*>(p);
    // Stores the new rate, from which the next GetInputSamples derives its step; the samples of
    // this pass are not interpolated.
    if (c->signalSampleRate != s->inputRate) {
        s->inputRate = c->signalSampleRate;
        c->signalSampleRate = p->system->sampleRate;
        return 1;
    }
    const int input = c->passSamples > 0 ? c->passSamples : 0;
    const int total = s->kept + input;
    const int d = total - 1;
    // Limits the outputs so that the read position after the last one still has a right-hand
    // neighbour: 130 samples at step 32768 from phase 0 allow 257, cut to the 256 requested. Step
    // 0 never moves the position and must skip the division.
    uint32_t e;
    if (d <= 0)
        e = 0;
    else if (s->step == 0)
        e = 8192;
    else
        e = ((uint32_t(d) << 16) - s->phase - 1) / s->step;
    if (e > s->requestedCount)
        e = s->requestedCount;

    uint8_t* top = c->scratch.Top();
    auto* work = static_cast<float*>(c->scratch.Take(uint32_t((sizeof(float) * size_t(input + 6) + 127) & ~size_t(127))));
    const int channels = p->outputChannels < kMaxChannels ? p->outputChannels : kMaxChannels;
    int index = 0;
    uint32_t fraction = s->phase;
    for (int ch = 0; ch < channels && work; ++ch) {
        float* history = s->History(ch);
        std::memcpy(work, history, sizeof(float) * s->kept);
        std::memcpy(work + s->kept, c->current->Channel(ch), sizeof(float) * size_t(input));
        float* out = c->other->Channel(ch);
        int i = 0;
        // Every channel starts from the same phase, so index and fraction come out equal and are
        // stored once after the loop; storing the phase earlier would shift the later channels.
        uint32_t f = s->phase;
        for (uint32_t k = 0; k < e; ++k) {
            out[k] = work[i] + (work[i + 1] - work[i]) * float(f) * Resample::kFractionScale;
            const uint32_t next = f + s->step;
            i += int(next >> 16);
            f = next & 0xFFFF;
        }
        // What is left (normally two samples) is carried into the next frame.
        int keep = total - i;
        int from = i;
        if (keep > Resample::kHistory) {
            from = total - Resample::kHistory;
            keep = Resample::kHistory;
        }
        if (keep > 0)
            std::memcpy(history, work + from, sizeof(float) * size_t(keep));
        index = i;
        fraction = f;
    }
    // Without a work buffer, kept and phase stay as they were and the pass reports no samples.
    if (work) {
        int keep = total - index;
        s->kept = uint8_t(keep < 0 ? 0 : keep > Resample::kHistory ? Resample::kHistory : keep);
        s->phase = fraction;
    }
    c->SwapBuffers();
    c->passSamples = work ? int(e) : 0;
    c->signalSampleRate = p->system->sampleRate;
    c->scratch.Restore(top);
    return 1;
}

ValueDef gDefs[] = {MakeDef(kValueInput, kValueFloat, 1.0, 0.0, 32.0)};
const int8_t kChannels[] = {kChannelsAny, kChannelsSameAsInput, kChannelsEnd};

} // namespace

PlugInDescriptor gResampleDescriptor = {
    "Resample", &GetSize, &Construct, &GetInputSamples, &Process, kChannels, gDefs, nullptr,
    FourCc("Rsp0"), PLUGINTYPE_INPUT_RATE, 0, 1, 0, {0, 0}, 0,
};

} // namespace zt::audio::core
