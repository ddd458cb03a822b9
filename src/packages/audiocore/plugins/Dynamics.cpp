/*
 * Computes a gain curve per channel from a smoothed level and multiplies the signal by it, for
 * both a compressor and a limiter. Each frame the plug-in's process function compares its
 * attributes with the values last applied and calls DynamicsEngine::Init only when one differs.
 * DynamicsEngine::Process then builds the gains in the context's other buffer, multiplies them
 * with the current signal there and swaps the buffers. Envelope and exponent persist per channel
 * between frames and are cleared when the effect turns off. A plain and a four-lane path share
 * that state but compute the power differently, so their results are close rather than identical.
 */
#include "packages/audiocore/plugins/Dynamics.h"

#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace zt::audio::core {

namespace {
constexpr float kAttack = 0.003000021f; // 1 - 0.997 in single precision
constexpr float kDecay = 0.997f;
// Keeps the envelope from decaying into denormal numbers: in silence it settles near 1e-18 /
// 0.003, about 3.3e-16. It also keeps the base of the power above zero, for which PolynomialPower
// would return 0 even with exponent 0.
constexpr float kTiny = 1e-18f;
} // namespace

void DynamicsEngine::Init(DynamicsEngine* e, float on, float off, float target, int32_t attack, int32_t release,
                          bool grouped)
{
    e->onThreshold = on;
    e->offThreshold = off;
    e->target = target;
    e->attack = attack;
    e->release = release;
    // `attack` and `release` are sample counts of at least 1, and `target` is negative, so both
    // steps are negative too. Ratio 4 gives target -0.75, and an attack of 4800 samples gives a
    // step of -0.00015625. The channel states are left alone, so changed settings take over
    // without a restart of the envelope.
    e->attackStep = target / float(attack);
    e->releaseStep = target / float(release);
    e->grouped = grouped ? 1 : 0;
}

void DynamicsEngine::Clear(DynamicsEngine* e)
{
    for (ChannelState& s : e->states)
        s = ChannelState{0.0f, 0.0f};
}

// Splits `a` into exponent and mantissa for log2, multiplies by t, then rebuilds the power from a
// whole part n and a remainder. Example: a = 4, t = -0.5 gives log2a = 2 and y = -1; n becomes 0
// and r 0.693, the polynomial yields e^-r = 0.5, and the result is 0.5. For t = 0 the result is
// exactly 1 unless a is 0. A negative base is raised by magnitude and gets its sign back.
float DynamicsEngine::PolynomialPower(float a, float t)
{
    if (a == 0.0f)
        return 0.0f;
    const bool negative = a < 0.0f;
    const uint32_t bits = std::bit_cast<uint32_t>(std::fabs(a));
    const float exponent = float(int((bits >> 23) & 0xFF) - 127);
    // Putting the exponent bits of 1.0 over the mantissa gives a number in [1, 2), so m lies in
    // [0, 1), where the polynomial approximates log2(1 + m).
    const float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u) - 1.0f;
    const float m2 = m * m;
    const float log2a = exponent + m * (1.4426899f + m * (-0.72116589f + m * 0.47868481f)) +
                        m2 * m2 * (-0.34730548f + m * (0.2418737f + m * (-0.13753124f + m * (0.05206469f - 0.009310496f * m))));
    const float y = t * log2a;
    const float n = std::nearbyint(y < 0.0f ? y + 0.99999994f : y);
    const float r = (n - y) * 0.69314718f;
    const float r2 = r * r;
    const float poly = 1.0f - r + r2 * (0.49999991f - 0.1666653f * r) +
                       r2 * r2 * (0.041657347f - 0.0083013596f * r + 0.0013298820f * r2 - 0.00014131609f * r2 * r);
    float result;
    const int ni = int(n);
    // Only -126 to 127 fit the exponent field of a normal float. Beyond that the shifted bits
    // would form a wrong number, so the result becomes 0 or infinity.
    if (ni < -126)
        result = 0.0f;
    else if (ni > 127)
        result = INFINITY;
    else
        result = std::bit_cast<float>(uint32_t(ni + 127) << 23) * poly;
    return negative ? -result : result;
}

namespace {

// One step of the exponent's control law for an envelope value.
inline float StepExponent(const DynamicsEngine* e, float envelope, float t)
{
    // Between the two thresholds the exponent holds still, which stops it from flickering when the
    // level hovers around the threshold. The attack may pass the target by less than one step.
    if (envelope > e->onThreshold) {
        if (t > e->target)
            t += e->attackStep;
    } else if (envelope < e->offThreshold) {
        // Subtracting the negative step moves t up towards 0. The last step snaps to exactly 0,
        // the value GainsPlain tests for to skip the power.
        if (t < e->releaseStep)
            t -= e->releaseStep;
        else
            t = 0.0f;
    }
    return t;
}

void GainsPlain(DynamicsEngine* e, DynamicsEngine::ChannelState& s, const float* in, float* gains)
{
    const float inverse = 1.0f / e->onThreshold;
    float env = s.envelope, t = s.exponent;
    for (int i = 0; i < kFrameSamples; i += 4) {
        float envs[4], ts[4];
        for (int j = 0; j < 4; ++j) {
            env = kAttack * std::fabs(in[i + j]) + kDecay * env + kTiny;
            t = StepExponent(e, env, t);
            envs[j] = env;
            ts[j] = t;
        }
        // With four zero exponents the gain is exactly 1 and the costly pow calls are saved. This
        // is the usual case while the level stays below the threshold.
        if (ts[0] == 0.0f && ts[1] == 0.0f && ts[2] == 0.0f && ts[3] == 0.0f) {
            gains[i] = gains[i + 1] = gains[i + 2] = gains[i + 3] = 1.0f;
            continue;
        }
        // Example: an envelope at 4 times the threshold with exponent -0.75 gives 4^-0.75, about
        // 0.354. The level comes out at 1.41 times the threshold, which is 4^0.25, as a 4:1 ratio
        // demands.
        for (int j = 0; j < 4; ++j)
            gains[i + j] = float(std::pow(double(envs[j] * inverse), double(ts[j])));
    }
    s.envelope = env;
    s.exponent = t;
}

void GainsFourLane(DynamicsEngine* e, DynamicsEngine::ChannelState& s, const float* in, float* gains)
{
    const float inverse = 1.0f / e->onThreshold;
    // The envelope input for the whole frame first.
    alignas(16) float drive[kFrameSamples];
    const __m128 k = _mm_set1_ps(kAttack), tiny = _mm_set1_ps(kTiny);
    const __m128 mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    // Clearing the sign bit takes the absolute value. Here kTiny is added before the sign goes, in
    // GainsPlain after it, so the envelopes can differ by a tiny amount.
    for (int i = 0; i < kFrameSamples; i += 4)
        _mm_store_ps(drive + i, _mm_and_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(in + i), k), tiny), mask));
    float env = s.envelope, t = s.exponent;
    for (int block = 0; block < kFrameSamples; block += 32) {
        float envs[32], ts[32];
        // Every envelope value depends on the one before, so this part stays scalar; only its
        // input could be prepared four samples at a time. The blocks of 32 need a frame length
        // divisible by 32.
        for (int j = 0; j < 32; ++j) {
            env = drive[block + j] + kDecay * env;
            t = StepExponent(e, env, t);
            envs[j] = env;
            ts[j] = t;
        }
        for (int j = 0; j < 32; ++j)
            gains[block + j] = DynamicsEngine::PolynomialPower(envs[j] * inverse, ts[j]);
    }
    s.envelope = env;
    s.exponent = t;
}

// `out` may be the same array as `gains`, since each element is read before it is overwritten.
// Process depends on this. The unaligned loads accept buffers of any alignment.
void Multiply(float* out, const float* in, const float* gains, bool fourLane)
{
    if (fourLane) {
        for (int i = 0; i < kFrameSamples; i += 4)
            _mm_storeu_ps(out + i, _mm_mul_ps(_mm_loadu_ps(in + i), _mm_loadu_ps(gains + i)));
        return;
    }
    for (int i = 0; i < kFrameSamples; ++i)
        out[i] = in[i] * gains[i];
}

} // namespace

void DynamicsEngine::Process(DynamicsEngine* e, MixContext* c, int channels)
{
    if (channels > kMaxChannels)
        channels = kMaxChannels;
    const int compressed = channels < kChannels ? channels : kChannels;
    const bool fourLane = UseSse();
    float own[kFrameSamples];
    for (int ch = 0; ch < compressed; ++ch) {
        const float* in = c->current->Channel(ch);
        // Independent channels keep their gains in their own output channel, so no extra memory is
        // needed. In grouped mode channel 0 collects the shared gains and later channels use `own`
        // until they are merged.
        float* gains = e->grouped && ch > 0 ? own : c->other->Channel(e->grouped ? 0 : ch);
        if (fourLane)
            GainsFourLane(e, e->states[ch], in, gains);
        else
            GainsPlain(e, e->states[ch], in, gains);
        if (e->grouped && ch > 0) {
            float* stored = c->other->Channel(0);
            // Keeping the smaller gain per sample lets the channel that needs the most reduction
            // decide for all, which preserves the balance between channels.
            for (int i = 0; i < kFrameSamples; ++i)
                if (own[i] < stored[i])
                    stored[i] = own[i];
        }
    }
    if (e->grouped) {
        // Channel 0 holds the gains: it is multiplied last.
        for (int ch = compressed - 1; ch >= 0; --ch)
            Multiply(c->other->Channel(ch), c->current->Channel(ch), c->other->Channel(0), fourLane);
    } else {
        for (int ch = 0; ch < compressed; ++ch)
            Multiply(c->other->Channel(ch), c->current->Channel(ch), c->other->Channel(ch), fourLane);
    }
    // The engine keeps six channel states; further channels pass unchanged.
    for (int ch = compressed; ch < channels; ++ch)
        std::memcpy(c->other->Channel(ch), c->current->Channel(ch), sizeof(float) * kFrameSamples);
    c->SwapBuffers();
}

namespace {

float Rate(const PlugIn* p, const MixContext* c) { return c->mixInfo ? c->mixInfo->sampleRate : p->system->sampleRate; }

int32_t Samples(float seconds, float rate)
{
    // Never returns less than 1, because DynamicsEngine::Init divides by the count. 0.1 s at 48000
    // Hz gives 4800, and 0 s gives 1.
    const int32_t n = int32_t(std::lrint(double(seconds) * double(rate)));
    return n <= 0 ? 1 : n;
}

// The negated comparison sends NaN to `lo`.
float Clamp(float v, float lo, float hi) { return !(v >= lo) ? lo : v > hi ? hi : v; }

// `header` must stay the first member, since instances are reached by casting a PlugIn pointer.
// `attributes` holds the live values, while the floats after the engine hold the ones last
// applied.
struct CompressorInstance {
    PlugIn header;
    Value attributes[5];
    DynamicsEngine engine;
    float threshold, ratio, attack, release, mode, rate;
    uint32_t active;
};

struct LimiterInstance {
    PlugIn header;
    Value attributes[3];
    DynamicsEngine engine;
    float threshold, release, mode, rate;
    uint32_t active;
};

uint32_t CompressorSize(const PlugInSpec*) { return sizeof(CompressorInstance); }
uint32_t LimiterSize(const PlugInSpec*) { return sizeof(LimiterInstance); }

bool ConstructCompressor(PlugIn* p, const Value*)
{
    auto* s = reinterpret_cast<CompressorInstance*>(p);
    p->methods = &kDefaultPlugInMethods;
    DynamicsEngine::Clear(&s->engine);
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    s->threshold = s->attributes[0].LowFloat();
    s->ratio = s->attributes[1].LowFloat();
    s->attack = s->attributes[2].LowFloat();
    s->release = s->attributes[3].LowFloat();
    s->mode = s->attributes[4].LowFloat();
    // No real sample rate equals 0, so the first active frame finds a difference and sets up the
    // engine. Until then its thresholds and steps are unset, as Clear resets only the channel
    // states.
    s->rate = 0.0f;
    s->active = 0;
    return true;
}

bool ConstructLimiter(PlugIn* p, const Value*)
{
    auto* s = reinterpret_cast<LimiterInstance*>(p);
    p->methods = &kDefaultPlugInMethods;
    DynamicsEngine::Clear(&s->engine);
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    s->threshold = s->attributes[0].LowFloat();
    s->release = s->attributes[1].LowFloat();
    s->mode = s->attributes[2].LowFloat();
    s->rate = 0.0f;
    s->active = 0;
    return true;
}

int ProcessCompressor(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<CompressorInstance*>(p);
    using namespace Compressor1;
    float threshold = s->attributes[ATTRIBUTE_SETTHRESHOLD].LowFloat();
    const float ratio = s->attributes[ATTRIBUTE_SETRATIO].LowFloat();
    // Written as a negation so that NaN in either value also bypasses. The states are cleared
    // once, on the change from active to inactive. Storing the bypass values makes the first frame
    // after re-enabling differ from them and run Init again.
    if (!(threshold < 20.0f && ratio > 1.0f)) {
        if (s->active) {
            DynamicsEngine::Clear(&s->engine);
            s->active = 0;
        }
        s->threshold = threshold;
        s->ratio = ratio;
        return 1;
    }
    s->active = 1;
    const float attack = s->attributes[ATTRIBUTE_SETATTACKTIME].LowFloat();
    const float release = s->attributes[ATTRIBUTE_SETRELEASETIME].LowFloat();
    const float mode = s->attributes[ATTRIBUTE_SETCHANNELMODE].LowFloat();
    const float rate = Rate(p, c);
    if (threshold != s->threshold || ratio != s->ratio || attack != s->attack || release != s->release ||
        mode != s->mode || rate != s->rate) {
        if (threshold < -500.0f) {
            threshold = -500.0f;
            // The limited value is written back so that next frame's comparison sees -500 on both
            // sides. Otherwise a setting of -600 would differ from the stored -500 and rerun Init
            // every frame.
            s->attributes[ATTRIBUTE_SETTHRESHOLD] = Value::Float(threshold);
        }
        // Decibels to linear: -20 gives 0.1, with the release threshold at 0.095.
        const float on = float(std::pow(10.0, double(threshold) / 20.0));
        DynamicsEngine::Init(&s->engine, on, 0.95f * on, 1.0f / ratio - 1.0f, Samples(Clamp(attack, 0.0f, 10.0f), rate),
                             Samples(Clamp(release, 0.0f, 30.0f), rate), mode == 1.0f);
        s->threshold = threshold;
        s->ratio = ratio;
        // The raw attribute values are stored, not the clamped ones, because the comparison above
        // also reads raw values.
        s->attack = attack;
        s->release = release;
        s->mode = mode;
        s->rate = rate;
    }
    DynamicsEngine::Process(&s->engine, c, p->outputChannels);
    return 1;
}

int ProcessLimiter(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<LimiterInstance*>(p);
    using namespace Limiter1;
    const float threshold = s->attributes[ATTRIBUTE_SETTHRESHOLD].LowFloat();
    if (!(threshold < 20.0f)) {
        if (s->active) {
            DynamicsEngine::Clear(&s->engine);
            s->active = 0;
        }
        s->threshold = threshold;
        return 1;
    }
    s->active = 1;
    const float release = s->attributes[ATTRIBUTE_SETRELEASETIME].LowFloat();
    const float mode = s->attributes[ATTRIBUTE_SETCHANNELMODE].LowFloat();
    const float rate = Rate(p, c);
    if (threshold != s->threshold || release != s->release || mode != s->mode || rate != s->rate) {
        const float on = float(std::pow(10.0, double(threshold) / 20.0));
        // The target -0.9 is 1/10 - 1. At 48000 Hz the attack is 2400 samples, a step of -0.000375
        // per sample.
        DynamicsEngine::Init(&s->engine, on, 0.95f * on, -0.9f, Samples(0.05f, rate),
                             Samples(Clamp(release, 0.0f, 10.0f), rate), mode == 1.0f);
        s->threshold = threshold;
        s->release = release;
        s->mode = mode;
        s->rate = rate;
    }
    DynamicsEngine::Process(&s->engine, c, p->outputChannels);
    return 1;
}

// The order must follow the Compressor1 attribute indices. The defaults, threshold 20 and ratio 1,
// both meet the bypass test in ProcessCompressor.
ValueDef gCompressorDefs[] = {
    MakeDef(kValueInput, kValueFloat, 20.0, -500.0, 20.0), MakeDef(kValueInput, kValueFloat, 1.0, 1.0, 100.0),
    MakeDef(kValueInput, kValueFloat, 0.1, 0.0, 10.0),     MakeDef(kValueInput, kValueFloat, 0.5, 0.0, 30.0),
    MakeDef(kValueInput, kValueEnum, 1.0, 0.0, 1.0),
};
ValueDef gLimiterDefs[] = {
    MakeDef(kValueInput, kValueFloat, 20.0, -500.0, 20.0),
    MakeDef(kValueInput, kValueFloat, 0.1, 0.0, 10.0),
    MakeDef(kValueInput, kValueEnum, 1.0, 0.0, 1.0),
};
const int8_t kChannels[] = {kChannelsAny, kChannelsSameAsInput, kChannelsEnd};

} // namespace

// The attribute count 5 has to agree with gCompressorDefs and with the size of
// CompressorInstance::attributes.
PlugInDescriptor gCompressor1Descriptor = {
    "Compressor1", &CompressorSize, &ConstructCompressor, nullptr, &ProcessCompressor, kChannels, gCompressorDefs,
    nullptr, FourCc("Co10"), PLUGINTYPE_STANDARD, 0, 5, 0, {0, 0}, 0,
};
PlugInDescriptor gLimiter1Descriptor = {
    "Limiter1", &LimiterSize, &ConstructLimiter, nullptr, &ProcessLimiter, kChannels, gLimiterDefs,
    nullptr, FourCc("Li10"), PLUGINTYPE_STANDARD, 0, 3, 0, {0, 0}, 0,
};

const DynamicsEngine* DynamicsPlugIn::GetEngine(const PlugIn* instance)
{
    // The engine lies at different offsets in the two instance types, as their attribute arrays
    // differ in size. Any descriptor other than the limiter's is taken for a compressor, so other
    // plug-ins must not be passed.
    if (instance->descriptor == &gLimiter1Descriptor)
        return &reinterpret_cast<const LimiterInstance*>(instance)->engine;
    return &reinterpret_cast<const CompressorInstance*>(instance)->engine;
}

} // namespace zt::audio::core
