/*
 * Designs and runs a recursive filter whose record lies in the same memory block as the plug-in
 * instance, with the histories of its channels behind it. Both plug-ins share ProcessCommon, which
 * on each frame either passes the signal through or filters it, and calls Design only when the
 * cutoff or order attribute has changed. The size functions and the constructors must agree on the
 * channel count, since Init places the histories by it. Init has to run before Reset or Process,
 * which find the histories through the offsets it stores.
 */
#include "packages/audiocore/plugins/Butterworth.h"

#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace zt::audio::core {

namespace {

constexpr uint32_t AlignUp8(uint32_t n) { return (n + 7u) & ~7u; }

// Binomial coefficients C(N, l), N = 1 to 4.
constexpr float kBinomial[5][5] = {
    {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 2, 1, 0, 0}, {1, 3, 3, 1, 0}, {1, 4, 6, 4, 1}};

// Normalised Butterworth polynomials in ascending powers of s.
constexpr float kPolynomial[5][5] = {{1, 0, 0, 0, 0},
                                     {1, 1, 0, 0, 0},
                                     {1, 1.414214f, 1, 0, 0},
                                     {1, 2, 2, 1, 0},
                                     {1, 2.613126f, 3.414214f, 2.613126f, 1}};

// kMatrix[N][l][i]: coefficient of z^-l in (1 - z^-1)^i (1 + z^-1)^(N-i).
struct MatrixTable {
    float m[5][5][5] = {};
    constexpr MatrixTable()
    {
        for (int n = 1; n <= 4; ++n)
            for (int i = 0; i <= n; ++i) {
                // Multiply out the polynomial in z^-1.
                float p[5] = {1, 0, 0, 0, 0};
                // The first i factors are (1 - z^-1), the others (1 + z^-1). The inner loop runs
                // downwards so that p[l - 1] still belongs to the previous product. For n = 2 and
                // i = 1 the row goes from 1 to 1, -1 and then to 1, 0, -1.
                for (int k = 0; k < n; ++k) {
                    const float sign = k < i ? -1.0f : 1.0f;
                    for (int l = 4; l >= 1; --l)
                        p[l] = p[l] + sign * p[l - 1];
                }
                for (int l = 0; l <= n; ++l)
                    m[n][l][i] = p[l];
            }
    }
};
constexpr MatrixTable kMatrix{};

// Added to each output sample. Without it the feedback of a silent input would decay into denormal
// floats, which are slow on many processors.
constexpr float kDenormalGuard = 1e-18f;

} // namespace

uint32_t ButterworthFilter::GetSize(uint32_t channels)
{
    // Five floats per channel, rounded up to 8 bytes: 20 becomes 24 for one channel, 40 stays 40
    // for two. Init must compute the same figure, or the output history would end outside the
    // record.
    const uint32_t history = AlignUp8(5u * sizeof(float) * channels);
    return AlignUp8(uint32_t(sizeof(ButterworthFilter))) + 2 * history;
}

void ButterworthFilter::Init(ButterworthFilter* f, uint32_t channels)
{
    std::memset(f->b, 0, sizeof f->b);
    std::memset(f->a, 0, sizeof f->a);
    // With b0 and a0 at 1 and the rest 0, the recursion hands its input on until the first design.
    f->b[0] = 1.0f;
    f->a[0] = 1.0f;
    f->channels = channels;
    const uint32_t history = AlignUp8(5u * sizeof(float) * channels);
    f->inputHistoryOffset = uint16_t(AlignUp8(uint32_t(sizeof(ButterworthFilter))));
    f->outputHistoryOffset = uint16_t(f->inputHistoryOffset + history);
    // Comes last, because Reset reaches the histories through the two offsets set above.
    Reset(f);
}

void ButterworthFilter::Reset(ButterworthFilter* f)
{
    if (f->channels == 0)
        return;
    std::memset(f->InputHistory(0), 0, sizeof(float) * 5 * f->channels);
    std::memset(f->OutputHistory(0), 0, sizeof(float) * 5 * f->channels);
}

void ButterworthFilter::Design(ButterworthFilter* f, float cutoff, int order, float fs, bool highPass)
{
    const int n = order < 1 ? 1 : order > 4 ? 4 : order;
    std::memset(f->b, 0, sizeof f->b);
    std::memset(f->a, 0, sizeof f->a);
    // Half the cutoff's angle per sample. A cutoff of 12000 at a rate of 48000 gives pi/4, whose
    // tangent is about 1, so K is about 1 for both filter kinds.
    const float theta = (cutoff * 6.2831855f / fs) * 0.5f;
    const float t = float(std::tan(double(theta)));
    const float K = highPass ? t : 1.0f / t;
    float power[5];
    power[0] = 1.0f;
    for (int i = 1; i <= 4; ++i)
        power[i] = power[i - 1] * K;
    for (int l = 0; l <= n; ++l) {
        // The high-pass is the low-pass design with K inverted and z^-1 negated, which flips the
        // sign of the odd coefficients. With order 1 and K = 1, b is 1, 1 for the low-pass and 1,
        // -1 for the high-pass, and a is 2, 0 for both.
        const float sigma = highPass && (l & 1) ? -1.0f : 1.0f;
        f->b[l] = sigma * kBinomial[n][l];
        float sum = 0.0f;
        for (int i = 0; i <= n; ++i)
            sum += kPolynomial[n][i] * kMatrix.m[n][l][i] * power[i];
        f->a[l] = sigma * sum;
    }
    // Process never reads a[0] and takes it as 1, so everything is divided by it. The order 1
    // low-pass above ends with b = 0.5, 0.5 and a = 1, 0.
    const float inverse = 1.0f / f->a[0];
    for (int l = 0; l <= n; ++l) {
        f->b[l] *= inverse;
        f->a[l] *= inverse;
    }
    // Evaluates both polynomials in the middle of the pass band: at z = 1 (zero frequency) for the
    // low-pass, at z = -1 (Nyquist) for the high-pass. Scaling b by sa / sb makes the gain there 1
    // despite the rounded table values.
    float sa = 0.0f, sb = 0.0f;
    for (int j = 0; j <= n; ++j) {
        const float s = highPass && (j & 1) ? -1.0f : 1.0f;
        sa += s * f->a[j];
        sb += s * f->b[j];
    }
    const float g = sa / sb;
    for (int j = 0; j <= n; ++j)
        f->b[j] *= g;
}

void ButterworthFilter::Process(ButterworthFilter* f, MixContext* c, int signalChannels)
{
    const float b0 = f->b[0], b1 = f->b[1], b2 = f->b[2], b3 = f->b[3], b4 = f->b[4];
    const float a1 = f->a[1], a2 = f->a[2], a3 = f->a[3], a4 = f->a[4];
    for (int ch = 0; ch < signalChannels; ++ch) {
        const float* in = c->current->Channel(ch);
        float* out = c->other->Channel(ch);
        if (uint32_t(ch) >= f->channels) {
            std::memcpy(out, in, sizeof(float) * kFrameSamples);
            continue;
        }
        float* xh = f->InputHistory(uint32_t(ch));
        float* yh = f->OutputHistory(uint32_t(ch));
        // Inputs sit in slots 0 to 3 and outputs in slots 1 to 4, newest first; slot 0 of the
        // output history is not used by the recursion. The write-back after the loop must keep
        // this layout, or the next frame would start from the wrong samples.
        float x1 = xh[0], x2 = xh[1], x3 = xh[2], x4 = xh[3];
        float y1 = yh[1], y2 = yh[2], y3 = yh[3], y4 = yh[4];
        for (int g = 0; g < kFrameSamples; g += 8) {
            float x[8];
            std::memcpy(x, in + g, sizeof x);
            for (int i = 0; i < 8; ++i) {
                const float forward = b0 * x[i] + b1 * x1 + b2 * x2 + b3 * x3 + b4 * x4;
                const float feedback = a1 * y1 + a2 * y2 + a3 * y3 + a4 * y4;
                const float y = forward - feedback + kDenormalGuard;
                xh[4] = x4; // x[n-5] as the frame ends
                x4 = x3;
                x3 = x2;
                x2 = x1;
                x1 = x[i];
                y4 = y3;
                y3 = y2;
                y2 = y1;
                y1 = y;
                out[g + i] = y;
            }
        }
        xh[0] = x1, xh[1] = x2, xh[2] = x3, xh[3] = x4;
        yh[1] = y1, yh[2] = y2, yh[3] = y3, yh[4] = y4;
    }
    c->SwapBuffers();
}

namespace {

// The filter record follows this struct in the same block, at filterOffset. The remembered values
// are those of the last frame and tell ProcessCommon whether a new design is due.
struct Instance {
    PlugIn header;
    Value attributes[2];
    Value rememberedCutoff;
    Value rememberedOrder;
    uint16_t filterOffset;

    ButterworthFilter* Filter() { return reinterpret_cast<ButterworthFilter*>(reinterpret_cast<uint8_t*>(this) + filterOffset); }
};

uint32_t ChannelsFor(const PlugInSpec* spec)
{
    // A spec that leaves the count to the input gets room for the widest signal.
    return spec && spec->outputChannels ? spec->outputChannels : uint32_t(kMaxChannels);
}

uint32_t GetSize(const PlugInSpec* spec)
{
    return AlignUp8(uint32_t(sizeof(Instance))) + ButterworthFilter::GetSize(ChannelsFor(spec));
}

bool Construct(PlugIn* p, const Value*)
{
    auto* s = reinterpret_cast<Instance*>(p);
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    s->rememberedCutoff = Value::Float(15000.0f);
    s->rememberedOrder = Value::FromBits(0); // matches no Order value: the first filtering frame designs
    s->filterOffset = uint16_t(AlignUp8(uint32_t(sizeof(Instance))));
    // Has to match ChannelsFor, by which GetSize reserved the memory.
    const uint32_t room = p->outputChannels ? p->outputChannels : uint32_t(kMaxChannels);
    ButterworthFilter::Init(s->Filter(), room);
    p->SetTailLength(450.0f);
    return true;
}

// Nearest integer, ties to the even one.
int OrderOf(float order) { return int(std::nearbyint(order)); }

int ProcessCommon(PlugIn* p, MixContext* c, bool highPass)
{
    auto* s = reinterpret_cast<Instance*>(p);
    const float fs = c->signalSampleRate > 0.0f ? c->signalSampleRate : p->system->sampleRate;
    const float nyquist = fs / 2.0f;
    const float low = nyquist / 100.0f;
    const float high = nyquist - low;
    const float f = s->attributes[Butterworth::ATTRIBUTE_SETFREQUENCY].LowFloat();
    const float remembered = s->rememberedCutoff.LowFloat();
    // The outer hundredth of the band counts as no filtering. At a rate of 48000 the limits are
    // 240 and 23760: a high-pass set below 240 or a low-pass set above 23760 leaves the signal in
    // place, without a buffer swap.
    const bool bypass = highPass ? f < low : f > high;
    if (bypass) {
        // The histories are cleared once, on the first bypassed frame after filtering, so that
        // filtering later resumes from silence and not from old samples. Storing the bypassed
        // cutoff below also makes that later frame redesign.
        const bool wasFiltering = highPass ? remembered >= low : remembered <= high;
        if (wasFiltering)
            ButterworthFilter::Reset(s->Filter());
        s->rememberedCutoff = s->attributes[Butterworth::ATTRIBUTE_SETFREQUENCY];
        return 1;
    }
    const Value order = s->attributes[Butterworth::ATTRIBUTE_SETORDER];
    if (s->attributes[0].bits != s->rememberedCutoff.bits || order.bits != s->rememberedOrder.bits) {
        // The bypass test has already dealt with one end, so just the other is clamped. This keeps
        // the tangent in Design away from its pole at Nyquist and 1 / t away from a division by
        // zero.
        const float cutoff = highPass ? (f < high ? f : high) : (f > low ? f : low);
        ButterworthFilter::Design(s->Filter(), cutoff, OrderOf(order.LowFloat()), fs, highPass);
        s->rememberedCutoff = s->attributes[0];
        s->rememberedOrder = order;
    }
    int channels = p->outputChannels;
    if (channels > kMaxChannels)
        channels = kMaxChannels;
    ButterworthFilter::Process(s->Filter(), c, channels);
    return 1;
}

int ProcessHighPass(PlugIn* p, MixContext* c, bool) { return ProcessCommon(p, c, true); }
int ProcessLowPass(PlugIn* p, MixContext* c, bool) { return ProcessCommon(p, c, false); }

// A cutoff of 0 lies below the high-pass limit and 96000 above the low-pass one, at 48000 for
// example, so a new instance passes its signal on until a cutoff is set.
ValueDef gHighPassDefs[] = {MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 96000.0),
                            MakeDef(kValueInput, kValueFloat, 4.0, 1.0, 4.0)};
ValueDef gLowPassDefs[] = {MakeDef(kValueInput, kValueFloat, 96000.0, 0.0, 96000.0),
                           MakeDef(kValueInput, kValueFloat, 4.0, 1.0, 4.0)};
const int8_t kChannels[] = {kChannelsAny, kChannelsSameAsInput, kChannelsEnd};

} // namespace

PlugInDescriptor gHighPassButterworthDescriptor = {
    "HighPassButterworth", &GetSize, &Construct, nullptr, &ProcessHighPass, kChannels, gHighPassDefs, nullptr,
    FourCc("HPB0"), PLUGINTYPE_STANDARD, 0, 2, 0, {0, 0}, 0,
};
PlugInDescriptor gLowPassButterworthDescriptor = {
    "LowPassButterworth", &GetSize, &Construct, nullptr, &ProcessLowPass, kChannels, gLowPassDefs, nullptr,
    FourCc("LPB0"), PLUGINTYPE_STANDARD, 0, 2, 0, {0, 0}, 0,
};

} // namespace zt::audio::core
