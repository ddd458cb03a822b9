/*
 * Runs six kinds of second-order filter through one shared instance layout and one Process
 * function, told apart only by the address of their descriptor. Each frame, Process turns the
 * attributes from Hz into radians per sample and leaves the signal alone if the filter would have
 * no effect. Otherwise it recomputes the coefficients if a parameter changed, then filters up to
 * six channels, each with its own Biquad history but common coefficients. The history carries from
 * frame to frame and is cleared when filtering gives way to bypass.
 */
#include "packages/audiocore/plugins/Iir2.h"

#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"

#include <cmath>
#include <cstring>

namespace zt::audio::core {

// Computes each output from the last two inputs and outputs, kept in locals and stored back at the
// end so the next frame continues seamlessly. kFrameSamples must be a multiple of 8. Copying each
// group first lets output and input be the same buffer.
void Biquad::Process(Biquad* s, float* output, const float* input, const BiquadCoefficients* c)
{
    const float a1 = c->a1, a2 = c->a2, b0 = c->b0, b1 = c->b1, b2 = c->b2;
    float x1 = s->x1, x2 = s->x2, y1 = s->y1, y2 = s->y2;
    constexpr float kDenormalGuard = 1e-18f;
    for (int g = 0; g < kFrameSamples; g += 8) {
        float x[8];
        std::memcpy(x, input + g, sizeof x); // the group is read before it is written
        for (int i = 0; i < 8; ++i) {
            // The tiny constant keeps the feedback from decaying into denormal numbers during
            // silence, which are slow on many processors.
            const float y = b0 * x[i] + b1 * x1 + b2 * x2 + kDenormalGuard - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x[i];
            y2 = y1;
            y1 = y;
            output[g + i] = y;
        }
    }
    s->x1 = x1;
    s->x2 = x2;
    s->y1 = y1;
    s->y2 = y2;
}

void Biquad::Reset(Biquad* s) { *s = Biquad{0.0f, 0.0f, 0.0f, 0.0f}; }

namespace {

constexpr int kSections = 6;

// The order matters: kinds from kHighShelf on have a gain in attribute 1, and kTails is indexed by
// this value.
enum Kind { kBandPass, kHighPass, kLowPass, kHighShelf, kLowShelf, kPeaking };

// omega, bandwidth, gain and q are the values of the last frame, kept to detect changes. active is
// set only by the shelf and peaking kinds, whose earlier filtering can't be read from omega alone.
struct Instance {
    PlugIn header;
    Value attributes[3];
    Biquad sections[kSections];
    uint32_t active;
    BiquadCoefficients coefficients;
    float omega;
    float bandwidth;
    float gain;
    float q;
};

Kind KindOf(const PlugIn* p);

// Divides by a0 so that the recursion in Biquad::Process needs no factor on the output.
void Finish(BiquadCoefficients* c, double a0, double A1, double A2, double B0, double B1, double B2)
{
    c->a1 = float(A1 / a0);
    c->a2 = float(A2 / a0);
    c->b0 = float(B0 / a0);
    c->b1 = float(B1 / a0);
    c->b2 = float(B2 / a0);
}

void Compute(Kind kind, BiquadCoefficients* c, float omega, float bandwidth, float gain, float q)
{
    const float u = float(std::cos(double(omega)));
    const float v = float(std::sin(double(omega)));
    switch (kind) {
    case kHighPass: {
        const float alpha = v / 2.0f;
        // At omega = pi/2, u is 0 and alpha 0.5, so a0 is 1.5, b0 and b2 are 1/3 and b1 is -2/3.
        // The b terms add up to 0, which blocks a constant input.
        Finish(c, 1.0f + alpha, -2.0f * u, 1.0f - alpha, (1.0f + u) / 2.0f, -(1.0f + u), (1.0f + u) / 2.0f);
        break;
    }
    case kLowPass: {
        const float alpha = v / 2.0f;
        Finish(c, 1.0f + alpha, -2.0f * u, 1.0f - alpha, (1.0f - u) / 2.0f, 1.0f - u, (1.0f - u) / 2.0f);
        break;
    }
    case kBandPass: {
        // The caller has raised bandwidth to at least kOmegaMin. A narrow band is limited: omega
        // 0.1 with bandwidth 0.001 would give 100 and becomes 20.
        float Q = omega / bandwidth;
        if (Q > 20.0f)
            Q = 20.0f;
        const float alpha = v / (2.0f * Q);
        Finish(c, 1.0f + alpha, -2.0f * u, 1.0f - alpha, alpha, 0.0f, -alpha);
        break;
    }
    case kPeaking: {
        // A is the root because it acts twice, in numerator and denominator: the level at the
        // centre is A * A, the requested gain.
        const float A = std::sqrt(gain);
        const float alpha = v / (2.0f * q);
        Finish(c, 1.0f + alpha / A, -2.0f * u, 1.0f - alpha / A, 1.0f + alpha * A, -2.0f * u, 1.0f - alpha * A);
        break;
    }
    case kHighShelf: {
        const float A = std::sqrt(gain);
        // Far above omega the response tends to gain, far below it to 1; the low shelf is the
        // mirror image.
        const float k = 2.0f * std::sqrt(A) * v / 1.414214f;
        Finish(c, (A + 1) - (A - 1) * u + k, 2 * ((A - 1) - (A + 1) * u), (A + 1) - (A - 1) * u - k,
               A * ((A + 1) + (A - 1) * u + k), -2 * A * ((A - 1) + (A + 1) * u), A * ((A + 1) + (A - 1) * u - k));
        break;
    }
    case kLowShelf: {
        const float A = std::sqrt(gain);
        const float k = 2.0f * std::sqrt(A) * v / 1.414214f;
        Finish(c, (A + 1) + (A - 1) * u + k, -2 * ((A - 1) + (A + 1) * u), (A + 1) + (A - 1) * u - k,
               A * ((A + 1) - (A - 1) * u + k), 2 * A * ((A - 1) - (A + 1) * u), A * ((A + 1) - (A - 1) * u - k));
        break;
    }
    }
}

float Clamp(float w) { return w < Iir2::kOmegaMin ? Iir2::kOmegaMin : w > Iir2::kOmegaMax ? Iir2::kOmegaMax : w; }

// The band reaches wb / 2 to either side of w and must pass the farther end of the range 0 to pi.
// For w = 1 that end is pi, so wb has to exceed about 4.28.
bool BandCoversAll(float w, float wb)
{
    const float pi = 3.14159265f;
    return w <= pi / 2 ? wb > 2 * (pi - w) : wb > 2 * w;
}

void ResetAll(Instance* s)
{
    for (Biquad& b : s->sections)
        Biquad::Reset(&b);
}

uint32_t GetSize(const PlugInSpec*) { return sizeof(Instance); }

bool Construct(PlugIn* p, const Value*)
{
    auto* s = reinterpret_cast<Instance*>(p);
    ResetAll(s);
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    const Kind kind = KindOf(p);
    s->omega = s->attributes[0].LowFloat();
    s->bandwidth = kind == kBandPass ? s->attributes[1].LowFloat() : 0.0f;
    s->gain = kind >= kHighShelf ? s->attributes[1].LowFloat() : 1.0f;
    s->q = kind == kPeaking ? s->attributes[2].LowFloat() : 0.0f;
    s->active = 0;
    s->coefficients = BiquadCoefficients{0, 0, 1, 0, 0};
    static const float kTails[] = {1000.0f, 450.0f, 450.0f, 700.0f, 700.0f, 1500.0f};
    p->SetTailLength(kTails[kind]);
    return true;
}

int Process(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<Instance*>(p);
    const Kind kind = KindOf(p);
    const float fs = c->signalSampleRate > 0.0f ? c->signalSampleRate : p->system->sampleRate;
    // For example, 6000 Hz at a rate of 48000 gives 0.785.
    float w = Iir2::kTwoPi * s->attributes[0].LowFloat() / fs;
    float wb = kind == kBandPass ? Iir2::kTwoPi * s->attributes[1].LowFloat() / fs : 0.0f;
    const float gain = kind >= kHighShelf ? s->attributes[1].LowFloat() : 1.0f;
    const float q = kind == kPeaking ? s->attributes[2].LowFloat() : 0.0f;

    bool bypass = false;
    bool wasFiltering = false;
    // wasFiltering is judged from the stored values of the last frame, bypass from the new ones.
    // The high-pass, low-pass and shelf kinds test w for bypass first and then limit it only at
    // the opposite end.
    switch (kind) {
    case kHighPass:
        wasFiltering = s->omega > Iir2::kOmegaMin;
        bypass = w <= Iir2::kOmegaMin;
        if (w > Iir2::kOmegaMax)
            w = Iir2::kOmegaMax;
        break;
    case kLowPass:
        wasFiltering = s->omega < Iir2::kOmegaMax;
        bypass = w >= Iir2::kOmegaMax;
        if (w < Iir2::kOmegaMin)
            w = Iir2::kOmegaMin;
        break;
    case kHighShelf:
        wasFiltering = s->active != 0;
        bypass = w >= Iir2::kOmegaMax || gain == 1.0f;
        if (w < Iir2::kOmegaMin)
            w = Iir2::kOmegaMin;
        break;
    case kLowShelf:
        wasFiltering = s->active != 0;
        bypass = w <= Iir2::kOmegaMin || gain == 1.0f;
        if (w > Iir2::kOmegaMax)
            w = Iir2::kOmegaMax;
        break;
    case kPeaking:
        wasFiltering = s->active != 0;
        w = Clamp(w);
        bypass = gain == 1.0f;
        break;
    case kBandPass:
        wasFiltering = !BandCoversAll(s->omega, s->bandwidth);
        w = Clamp(w);
        if (wb < Iir2::kOmegaMin)
            wb = Iir2::kOmegaMin;
        bypass = BandCoversAll(w, wb);
        break;
    }
    // Old history would sound again when the filter returns, so it is cleared once on entering
    // bypass. Storing the values without computing coefficients works because leaving bypass takes
    // a change in at least one of them, which triggers Compute below.
    if (bypass) {
        if (wasFiltering)
            ResetAll(s);
        s->omega = w;
        s->bandwidth = wb;
        s->gain = gain;
        s->q = q;
        s->active = 0;
        return 1;
    }
    if (kind >= kHighShelf)
        s->active = 1;
    // Spares the trigonometry while nothing changes. q is compared and stored unclamped; only
    // Compute gets the limited value.
    if (w != s->omega || wb != s->bandwidth || gain != s->gain || q != s->q) {
        const float clampedQ = q < 0.2f ? 0.2f : q > 20.0f ? 20.0f : q;
        Compute(kind, &s->coefficients, w, wb, gain, clampedQ);
        s->omega = w;
        s->bandwidth = wb;
        s->gain = gain;
        s->q = q;
    }
    const int channels = p->outputChannels;
    // Channels beyond the sixth have no history and are copied, since the swap replaces the whole
    // buffer.
    for (int ch = 0; ch < channels && ch < kMaxChannels; ++ch) {
        if (ch < kSections)
            Biquad::Process(&s->sections[ch], c->other->Channel(ch), c->current->Channel(ch), &s->coefficients);
        else
            std::memcpy(c->other->Channel(ch), c->current->Channel(ch), sizeof(float) * kFrameSamples);
    }
    c->SwapBuffers();
    return 1;
}

// The defaults of all six kinds lead to bypass: a band wider than the spectrum, cut-offs at the
// far ends, or a gain of 1. The minimum gain of 0.05 keeps the division by A in Compute valid.
ValueDef gBandPassDefs[] = {MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 96000.0),
                            MakeDef(kValueInput, kValueFloat, 192000.0, 0.0, 192000.0)};
ValueDef gHighPassDefs[] = {MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 96000.0)};
ValueDef gLowPassDefs[] = {MakeDef(kValueInput, kValueFloat, 96000.0, 0.0, 96000.0)};
ValueDef gHighShelfDefs[] = {MakeDef(kValueInput, kValueFloat, 96000.0, 0.0, 96000.0),
                             MakeDef(kValueInput, kValueFloat, 1.0, 0.05, 20.0)};
ValueDef gLowShelfDefs[] = {MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 96000.0),
                            MakeDef(kValueInput, kValueFloat, 1.0, 0.05, 20.0)};
ValueDef gPeakingDefs[] = {MakeDef(kValueInput, kValueFloat, 96000.0, 0.0, 96000.0),
                           MakeDef(kValueInput, kValueFloat, 1.0, 0.05, 20.0),
                           MakeDef(kValueInput, kValueFloat, 3.0, 0.2, 20.0)};
const int8_t kChannels[] = {kChannelsAny, kChannelsSameAsInput, kChannelsEnd};

} // namespace

PlugInDescriptor gBandPassIir2Descriptor = {
    "BandPassIir2", &GetSize, &Construct, nullptr, &Process, kChannels, gBandPassDefs, nullptr,
    FourCc("BI20"), PLUGINTYPE_STANDARD, 0, 2, 0, {0, 0}, 0,
};
PlugInDescriptor gHighPassIir2Descriptor = {
    "HighPassIir2", &GetSize, &Construct, nullptr, &Process, kChannels, gHighPassDefs, nullptr,
    FourCc("HI20"), PLUGINTYPE_STANDARD, 0, 1, 0, {0, 0}, 0,
};
PlugInDescriptor gLowPassIir2Descriptor = {
    "LowPassIir2", &GetSize, &Construct, nullptr, &Process, kChannels, gLowPassDefs, nullptr,
    FourCc("LI20"), PLUGINTYPE_STANDARD, 0, 1, 0, {0, 0}, 0,
};
PlugInDescriptor gHighShelfIir2Descriptor = {
    "HighShelfIir2", &GetSize, &Construct, nullptr, &Process, kChannels, gHighShelfDefs, nullptr,
    FourCc("HS20"), PLUGINTYPE_STANDARD, 0, 2, 0, {0, 0}, 0,
};
PlugInDescriptor gLowShelfIir2Descriptor = {
    "LowShelfIir2", &GetSize, &Construct, nullptr, &Process, kChannels, gLowShelfDefs, nullptr,
    FourCc("LS20"), PLUGINTYPE_STANDARD, 0, 2, 0, {0, 0}, 0,
};
PlugInDescriptor gPeakingIir2Descriptor = {
    "PeakingIir2", &GetSize, &Construct, nullptr, &Process, kChannels, gPeakingDefs, nullptr,
    FourCc("PI20"), PLUGINTYPE_STANDARD, 0, 3, 0, {0, 0}, 0,
};

namespace {
// Defined after the descriptors because it compares their addresses. A descriptor not listed here
// is treated as band-pass, so a new kind needs its own branch.
Kind KindOf(const PlugIn* p)
{
    const PlugInDescriptor* d = p->descriptor;
    if (d == &gHighPassIir2Descriptor)
        return kHighPass;
    if (d == &gLowPassIir2Descriptor)
        return kLowPass;
    if (d == &gHighShelfIir2Descriptor)
        return kHighShelf;
    if (d == &gLowShelfIir2Descriptor)
        return kLowShelf;
    if (d == &gPeakingIir2Descriptor)
        return kPeaking;
    return kBandPass;
}
} // namespace

} // namespace zt::audio::core
