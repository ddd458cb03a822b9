/*
 * Designs and runs 65-tap symmetric filters for a low-pass, a high-pass and a band-pass plug-in.
 * Each process function turns its attributes from hertz into radians per sample, passes the signal
 * untouched when the filter would remove nothing, redesigns the coefficients when a value changed,
 * and calls Fir64::Process. Only taps 0 to 32 are stored, since tap k equals tap 64 - k. The last
 * 64 inputs of each channel live in a history placed behind the instance in the same memory block,
 * and they are cleared when filtering stops.
 */
#include "packages/audiocore/plugins/Fir64.h"

#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace zt::audio::core {

// ---- history ----

namespace {
constexpr uint32_t kHistoryHead = 8; // the head rounded up to its 8-byte boundary
} // namespace

uint32_t Fir64History::GetSize(uint32_t channels)
{
    // Room for the head and `kLength` floats per channel. Process copies 64 floats per channel in
    // and out, so `kLength` must not be smaller.
    return kHistoryHead + channels * sizeof(float) * kLength;
}

void Fir64History::Init(Fir64History* h, uint32_t channels)
{
    h->sampleOffset = uint16_t(kHistoryHead);
    h->bytesPerChannel = uint16_t(sizeof(float) * kLength);
    h->length = uint16_t(kLength);
    h->channels = uint8_t(channels);
    // Reset takes the number of bytes from `channels`, so it can run only after the fields are
    // set.
    Reset(h);
}

void Fir64History::Reset(Fir64History* h)
{
    // A single memset from channel 0 covers all channels because their samples lie one after
    // another.
    std::memset(h->Samples(0), 0, size_t(h->channels) * sizeof(float) * kLength);
}

namespace Fir64 {

// ---- design ----

namespace {

// sin(a * k) / (pi * k) with the product and the divisor in single precision, the sine in double.
float SinOver(float a, int k)
{
    // k must not be 0. The callers pass -32 to -1 and set the centre tap to the limit a / pi
    // themselves.
    return float(std::sin(double(a * float(k)))) / (kPi * float(k));
}

} // namespace

// `omega` is the cutoff in radians per sample, from 0 to pi. For pi / 2 the centre tap is 0.5 and
// its neighbour c[31] is 1 / pi, about 0.318, before the window.
void DesignLowPass(float omega, float c[kHalf])
{
    for (int i = 0; i < 32; ++i)
        c[i] = SinOver(omega, i - 32);
    c[32] = omega / kPi;
    ApplyHammingWindow(c);
}

void DesignHighPass(float omega, float c[kHalf])
{
    for (int i = 0; i < 32; ++i) {
        const int k = i - 32;
        const float pk = kPi * float(k);
        // The full band minus a low-pass at `omega`. The first sine is close to zero but not
        // exactly, since pi * k is rounded to single precision.
        c[i] = (float(std::sin(double(pk))) - float(std::sin(double(omega * float(k))))) / pk;
    }
    c[32] = 1.0f - omega / kPi;
    ApplyHammingWindow(c);
}

void DesignBandPass(float omega, float bandwidth, float c[kHalf])
{
    // The band is the difference of two low-passes, at its upper and lower edge. Edges outside 0
    // to pi are cut: centre 0.1 and width 0.4 give 0 to 0.3. A width of 0 makes all taps zero and
    // the output silent.
    float w1 = omega - bandwidth / 2.0f;
    float w2 = omega + bandwidth / 2.0f;
    if (w1 < 0.0f)
        w1 = 0.0f;
    if (w2 > kPi)
        w2 = kPi;
    for (int i = 0; i < 32; ++i) {
        const int k = i - 32;
        c[i] = (float(std::sin(double(w2 * float(k)))) - float(std::sin(double(w1 * float(k))))) / (kPi * float(k));
    }
    c[32] = (w2 - w1) / kPi;
    ApplyHammingWindow(c);
}

void ApplyHammingWindow(float c[kHalf])
{
    // The weight rises from 0.08 at the outer tap to 1 at the centre, so c[32] keeps its value.
    for (int i = 0; i <= 32; ++i)
        c[i] *= float(0.54 - 0.46 * std::cos(2.0 * 3.141592653589793 * double(i) / 64.0));
}

// ---- convolution ----

void ConvolvePlain(float* output, const float* x, const float* c, int count)
{
    // Needs 64 valid samples before x. The second sum covers taps 33 to 64 by mirroring: tap 33 +
    // m is c[31 - m]. `output` may start at x - 64, because output[n] then overwrites x[n - 64],
    // which no later output reads.
    for (int n = 0; n < count; ++n) {
        float near = 0.0f;
        for (int j = 0; j < kHalf; ++j)
            near += c[j] * x[n - j];
        float far = 0.0f;
        for (int m = 0; m < 32; ++m)
            far += c[31 - m] * x[n - 33 - m];
        output[n] = near + far;
    }
}

void ConvolveSse(float* output, const float* x, const float* c, int count)
{
    // Four rows of 68 taps: row r holds r zeros, the 65 taps and 3 - r zeros, so that one pass
    // over 68 inputs x[n - 64 .. n + 3] yields outputs n .. n + 3 (the taps are symmetric).
    alignas(16) float rows[4][68];
    for (int r = 0; r < 4; ++r) {
        for (int i = 0; i < 68; ++i)
            rows[r][i] = 0.0f;
        // Shifting by r lines the taps up with output n + r: in row 1, tap 0 sits at index 1 and
        // meets x[n - 63], which is 64 samples before n + 1.
        for (int k = 0; k < kTaps; ++k)
            rows[r][r + k] = k <= 32 ? c[k] : c[64 - k];
    }
    for (int n = 0; n + 4 <= count; n += 4) {
        const float* in = x + n - 64;
        __m128 acc[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        for (int v = 0; v < 17; ++v) {
            // An aligned load, so x - 64 must lie on a 16-byte boundary. All 68 inputs are read
            // before the four outputs are stored, which keeps the overlap used by Process valid.
            const __m128 s = _mm_load_ps(in + 4 * v);
            for (int r = 0; r < 4; ++r)
                acc[r] = _mm_add_ps(acc[r], _mm_mul_ps(s, _mm_load_ps(rows[r] + 4 * v)));
        }
        alignas(16) float lanes[4][4];
        for (int r = 0; r < 4; ++r)
            _mm_store_ps(lanes[r], acc[r]);
        for (int r = 0; r < 4; ++r)
            output[n + r] = (lanes[r][0] + lanes[r][1]) + (lanes[r][2] + lanes[r][3]);
    }
}

void Convolve(float* output, const float* x, const float* c, int count)
{
    // ConvolveSse handles whole groups of four only and would leave the last outputs of another
    // count unwritten, so such calls take the plain path.
    const bool aligned = ((reinterpret_cast<uintptr_t>(x - 64) | reinterpret_cast<uintptr_t>(c)) & 15) == 0;
    if (UseSse() && aligned && (count & 3) == 0)
        ConvolveSse(output, x, c, count);
    else
        ConvolvePlain(output, x, c, count);
}

void Process(Fir64History* history, MixContext* context, const float* c)
{
    const int channels = history->channels < kMaxChannels ? history->channels : kMaxChannels;
    // 1. Stage the history and the first 64 inputs at the start of each scratch channel.
    for (int k = 0; k < channels; ++k) {
        float* staging = context->other->Channel(k);
        std::memcpy(staging, history->Samples(uint32_t(k)), sizeof(float) * 64);
        std::memcpy(staging + 64, context->current->Channel(k), sizeof(float) * 64);
    }
    // 2. Outputs 0 to 63 from the staging copy, written over its start (each output lands after
    // every sample it needs has been read).
    for (int k = 0; k < channels; ++k) {
        float* staging = context->other->Channel(k);
        // This must finish before the next loop, whose output from index 64 on overwrites the
        // staged inputs.
        Convolve(staging, staging + 64, c, 64);
    }
    // 3. Outputs 64 to 255 straight from the signal; keep the last 64 inputs.
    for (int k = 0; k < channels; ++k) {
        const float* in = context->current->Channel(k);
        // From sample 64 on, the 64 earlier inputs are in the signal itself, so no copy is needed.
        // The history can be replaced here because its old content was already staged.
        Convolve(context->other->Channel(k) + 64, in + 64, c, 192);
        std::memcpy(history->Samples(uint32_t(k)), in + 192, sizeof(float) * 64);
    }
    context->SwapBuffers();
}

} // namespace Fir64

namespace {

using namespace Fir64;

struct Instance {
    PlugIn header;
    // The 33 stored taps are padded to 36, a multiple of four, and aligned to 16 bytes as Convolve
    // requires for its SSE path.
    alignas(16) float coefficients[36];
    Value attributes[2];
    float omega;
    float bandwidth;
    uint16_t historyOffset;

    Fir64History* History()
    {
        return reinterpret_cast<Fir64History*>(reinterpret_cast<uint8_t*>(this) + historyOffset);
    }
};

// Rounds up to a multiple of 8. GetSize and Construct both use it, so the reserved space and the
// stored offset agree.
size_t HistoryOffset() { return (sizeof(Instance) + 7) & ~size_t(7); }

uint32_t GetSize(const PlugInSpec* spec)
{
    return uint32_t(HistoryOffset() + Fir64History::GetSize(spec->outputChannels));
}

bool Construct(PlugIn* p, const Value*)
{
    auto* s = reinterpret_cast<Instance*>(p);
    p->methods = &kDefaultPlugInMethods;
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    std::memset(s->coefficients, 0, sizeof s->coefficients);
    // The raw values: the first filtering frame always designs.
    s->omega = s->attributes[0].LowFloat();
    // The low-pass and high-pass have one attribute, so the second slot is read only when the
    // descriptor declares it.
    s->bandwidth = p->descriptor->attributeCount > 1 ? s->attributes[1].LowFloat() : 0.0f;
    // The centre of the 65 taps lies 32 samples back, which is the filter's delay. The last tap
    // reaches 64 samples back, so output can continue that long after the input ends.
    p->latency = 32.0f;
    p->SetTailLength(64.0f);
    s->historyOffset = uint16_t(HistoryOffset());
    Fir64History::Init(s->History(), p->outputChannels);
    return true;
}

float SampleRate(const PlugIn* p, const MixContext* c)
{
    return c->mixInfo ? c->mixInfo->sampleRate : p->system->sampleRate;
}

// 12000 Hz at a rate of 48000 gives pi / 2. Without a valid rate the result is pi, which the
// low-pass treats as off.
float Normalise(float hz, float rate) { return rate > 0.0f ? kTwoPi * hz / rate : kPi; }

int ProcessLowPass(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<Instance*>(p);
    float w = Normalise(s->attributes[LowPassFir64::ATTRIBUTE_SETFREQUENCY].LowFloat(), SampleRate(p, c));
    // A cutoff at or above half the sample rate, or NaN, passes the signal. A stored omega below
    // pi means the previous frame filtered, so the history is cleared once; old samples would
    // otherwise sound when filtering resumes.
    if (!(w < kPi)) {
        if (s->omega < kPi)
            Fir64History::Reset(s->History());
        s->omega = w;
        return 1;
    }
    if (w < 0.0f)
        w = 0.0f;
    // A changed sample rate also changes w, so it leads to a new design without a check of its
    // own.
    if (w != s->omega) {
        DesignLowPass(w, s->coefficients);
        s->omega = w;
    }
    Fir64::Process(s->History(), c, s->coefficients);
    return 1;
}

int ProcessHighPass(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<Instance*>(p);
    float w = Normalise(s->attributes[HighPassFir64::ATTRIBUTE_SETFREQUENCY].LowFloat(), SampleRate(p, c));
    // The mirror image of the low-pass test: a cutoff of 0 or below, or NaN, removes nothing.
    if (!(w > 0.0f)) {
        if (s->omega > 0.0f)
            Fir64History::Reset(s->History());
        s->omega = w;
        return 1;
    }
    if (w > kPi)
        w = kPi;
    if (w != s->omega) {
        DesignHighPass(w, s->coefficients);
        s->omega = w;
    }
    Fir64::Process(s->History(), c, s->coefficients);
    return 1;
}

bool CoversEverything(float w, float b)
{
    // True when both band edges lie outside 0 to pi. Up to pi / 2 the upper edge is the last to
    // leave, above it the lower one. For w = 1 the width must exceed 2 * (pi - 1), about 4.28.
    return w <= 1.5707964f ? b > 2.0f * (kPi - w) : b > 2.0f * w;
}

int ProcessBandPass(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<Instance*>(p);
    const float rate = SampleRate(p, c);
    float w = Normalise(s->attributes[BandPassFir64::ATTRIBUTE_SETFREQUENCY].LowFloat(), rate);
    float b = Normalise(s->attributes[BandPassFir64::ATTRIBUTE_SETBANDWIDTH].LowFloat(), rate);
    if (!(w >= 0.0f))
        w = 0.0f;
    if (w > kPi)
        w = kPi;
    if (!(b >= 0.0f))
        b = 0.0f;
    if (CoversEverything(w, b)) {
        // Asks whether the previous pair was filtering, so the history is cleared only on the
        // change to passing through.
        if (!CoversEverything(s->omega, s->bandwidth))
            Fir64History::Reset(s->History());
        s->omega = w;
        s->bandwidth = b;
        return 1;
    }
    if (w != s->omega || b != s->bandwidth) {
        DesignBandPass(w, b, s->coefficients);
        s->omega = w;
        s->bandwidth = b;
    }
    Fir64::Process(s->History(), c, s->coefficients);
    return 1;
}

// With these defaults the band covers everything at rates below 192000 Hz. The order follows the
// BandPassFir64 attribute indices.
ValueDef gBandPassDefs[] = {
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 96000.0),
    MakeDef(kValueInput, kValueFloat, 192000.0, 0.0, 192000.0),
};
ValueDef gHighPassDefs[] = {MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 96000.0)};
ValueDef gLowPassDefs[] = {MakeDef(kValueInput, kValueFloat, 96000.0, 0.0, 96000.0)};
const int8_t kChannels[] = {kChannelsAny, kChannelsSameAsInput, kChannelsEnd};

} // namespace

PlugInDescriptor gBandPassFir64Descriptor = {
    "BandPassFir64", &GetSize, &Construct, nullptr, &ProcessBandPass, kChannels, gBandPassDefs, nullptr,
    FourCc("BF60"), PLUGINTYPE_STANDARD, 0, 2, 0, {0, 0}, 0,
};
PlugInDescriptor gHighPassFir64Descriptor = {
    "HighPassFir64", &GetSize, &Construct, nullptr, &ProcessHighPass, kChannels, gHighPassDefs, nullptr,
    FourCc("HF60"), PLUGINTYPE_STANDARD, 0, 1, 0, {0, 0}, 0,
};
PlugInDescriptor gLowPassFir64Descriptor = {
    "LowPassFir64", &GetSize, &Construct, nullptr, &ProcessLowPass, kChannels, gLowPassDefs, nullptr,
    FourCc("LF60"), PLUGINTYPE_STANDARD, 0, 1, 0, {0, 0}, 0,
};

// Returns the stored half, taps 0 to 32, followed by padding. It is all zeros until the first
// filtering frame and keeps the last design while the signal passes through.
const float* Fir64PlugIn::GetCoefficients(const PlugIn* instance)
{
    return reinterpret_cast<const Instance*>(instance)->coefficients;
}

} // namespace zt::audio::core
