/*
 * Reverberates channel 0 of the input: Process sums six recirculating combs into one channel and
 * fans that sum out to the outputs through the all-passes. Settings pass through a small state
 * machine. Process notices a changed attribute or sample rate, and Configure derives lengths and
 * gains from it at the end of a block. OnRequest, the instance's request, then grows the rings and
 * loads the kernels, and the next Process publishes the new tail length. Construct sizes the comb
 * rings for the largest space asked for, so smaller spaces fit them at the same rate.
 */
#include "packages/audiocore/plugins/ReverbModel1.h"

#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace zt::audio::core {

namespace {

constexpr int kCombs = 6;
constexpr int kMaxAllPasses = 3;
constexpr uint32_t kScratchSamples = 768;

// The primes from 2 to 13999 (1652 of them).
struct PrimeTable {
    float p[1652];
    int count = 0;
    // Sieve of Eratosthenes. Crossing out starts at i * i because smaller multiples have a smaller
    // factor and are gone already; for i = 13999 that square is 195972001, which still fits an
    // int.
    PrimeTable()
    {
        std::vector<bool> composite(14000, false);
        for (int i = 2; i < 14000; ++i) {
            if (composite[size_t(i)])
                continue;
            if (count < 1652)
                p[count++] = float(i);
            for (int j = i * i; j < 14000; j += i)
                composite[size_t(j)] = true;
        }
    }
};
// Built on the first call and shared afterwards. Construct makes that call, so the sieve and its
// temporary vector do not run inside the mix.
const PrimeTable& Primes()
{
    static const PrimeTable table;
    return table;
}

// Rows belong to sample rates of 10000, 25000 and 50000 Hz, columns to path lengths of 0, 12.5, 25
// and so on up to 100 m. ComputeDamping interpolates along both.
constexpr float kDamping[3][9] = {
    {0, 0.03f, 0.07f, 0.11f, 0.14f, 0.16f, 0.18f, 0.22f, 0.24f},
    {0, 0.12f, 0.23f, 0.30f, 0.35f, 0.40f, 0.43f, 0.46f, 0.5f},
    {0, 0.31f, 0.45f, 0.53f, 0.57f, 0.61f, 0.64f, 0.67f, 0.7f},
};

// The base must stay the first member, because CombProcess and CombReset cast the DelayLineKernel
// pointer back to this type. The coefficients are stored negated, and CombProcess turns their
// signs round again.
struct CombKernel {
    DelayLineKernel base;
    float minusV, minusG, minusV2, scale;
    float state; // the last sample written into the ring
};

struct AllPassKernel {
    DelayLineKernel base;
    float gain;
    float scale;
};

// Runs w[n] = x[n] + v w[n-1] + g w[n-L] and outputs scale (w[n-L] - v w[n-L-1]): a comb of delay
// L whose feedback g passes through the low-pass 1 / (1 - v z^-1). The line's delay is L + 1, so
// newTap[0] is the older sample and the loop reads count + 1 samples from newTap.
void CombProcess(DelayLineKernel* self, int count, bool accumulate, int, const DelayLineCall* c)
{
    auto* k = reinterpret_cast<CombKernel*>(self);
    const float v = -k->minusV, g = -k->minusG, scale = k->scale;
    float w1 = k->state;
    for (int i = 0; i < count; ++i) {
        const float older = c->newTap[i];    // w[n - L - 1]
        const float delayed = c->newTap[i + 1]; // w[n - L]
        const float w = c->input[i] + v * w1 + g * delayed;
        c->write[i] = w;
        w1 = w;
        const float out = scale * (delayed - v * older);
        c->output[i] = accumulate ? c->output[i] + out : out;
    }
    k->state = w1;
}

void CombReset(DelayLineKernel* self) { reinterpret_cast<CombKernel*>(self)->state = 0.0f; }

// The addition swallows anything far below 1e-18, so a decaying ring ends in true zeros and not in
// denormals, while 0.5 comes back unchanged. The volatile store keeps the compiler from cancelling
// the two constants.
float Flush(float x)
{
    volatile float t = x + 1e-18f; // tiny values become exactly zero
    return t - 1e-18f;
}

// With s = w[n-L], the two lines give the response (g + z^-L) / (1 + g z^-L), whose magnitude is 1
// at all frequencies before scale is applied.
void AllPassProcess(DelayLineKernel* self, int count, bool accumulate, int, const DelayLineCall* c)
{
    auto* k = reinterpret_cast<AllPassKernel*>(self);
    const float g = k->gain, scale = k->scale;
    for (int i = 0; i < count; ++i) {
        const float s = Flush(c->newTap[i]);
        const float w = Flush(c->input[i] - g * s);
        c->write[i] = w;
        const float out = scale * (g * w + s);
        c->output[i] = accumulate ? c->output[i] + out : out;
    }
}

// Nothing to clear: this kernel keeps its history in the ring alone.
void AllPassReset(DelayLineKernel*) {}

// Process raises kChanged, Configure answers with kConfigured, OnRequest with kLinesSetUp and the
// next Process with kRunning. A reverberation time of 0 puts the state back to kOff.
enum ConfigState : uint32_t { kOff = 0, kChanged = 1, kConfigured = 2, kLinesSetUp = 3, kRunning = 4 };

// The header must come first, as the plug-in methods cast PlugIn pointers to this type. The
// remembered values are those of the last Configure, and Process finds changes by comparing the
// live attributes and rate with them.
struct Instance {
    PlugIn header;
    Value attributes[3];
    AllPassKernel allPassKernels[kMaxAllPasses];
    DelayLine allPassLines[kMaxAllPasses];
    Request request;
    float rememberedRate, rememberedTime, rememberedSpace, rememberedBrightness;
    float paths[kCombs];
    uint32_t combLengths[kCombs];
    float damping[kCombs];
    float combGains[kCombs];
    CombKernel combKernels[kCombs];
    DelayLine combLines[kCombs];
    float allPassGains[kMaxAllPasses];
    uint32_t allPassLengths[kMaxAllPasses];
    float allPassScale;
    uint8_t allPassesSetUp;
    uint8_t allPassCount;
    uint8_t submitted;
    uint32_t state;
    const PrimeTable* primes;
    float outputRate;
    uint8_t configuredOnce;
};

float Time(const Instance* s) { return s->attributes[ReverbModel1::ATTRIBUTE_SETREVERBTIME].LowFloat(); }
float Space(const Instance* s) { return s->attributes[ReverbModel1::ATTRIBUTE_SETSPACESIZE].LowFloat(); }
float Brightness(const Instance* s) { return s->attributes[ReverbModel1::ATTRIBUTE_SETBRIGHTNESS].LowFloat(); }

int AllPassCountFor(int channels) { return channels == 1 ? 1 : channels == 2 || channels == 4 ? 2 : 3; }

} // namespace

// Spreads six paths evenly from size / 1.25 to 1.5 times that. A size of 15 gives 12, 13.2, 14.4,
// 15.6, 16.8 and 18.
void ReverbModel1::ComputePathLengths(float* space, float paths[6])
{
    // The negated test also sends a NaN to the minimum.
    float size = *space;
    if (!(size >= kMinSpace))
        size = kMinSpace;
    if (size > kMaxSpace)
        size = kMaxSpace;
    *space = size;
    const float lo = size / 1.25f;
    const float hi = 1.5f * lo;
    const float d = (hi - lo) / 5.0f;
    paths[0] = lo;
    for (int i = 1; i < 5; ++i)
        paths[i] = paths[i - 1] + d;
    paths[5] = hi;
}

// Takes the first prime above each path's delay and steps past it, so no two combs share a length.
// At 48000 Hz a 12 m path is 1670.5 samples and gets 1693. The largest space needs 13915.5, which
// the table still covers.
void ReverbModel1::ComputeCombLengths(const float paths[6], float fs, uint32_t lengths[6])
{
    const PrimeTable& primes = Primes();
    const float rate = std::min(fs, 48000.0f);
    int next = 0;
    for (int i = 0; i < kCombs; ++i) {
        const float target = (paths[i] / kSpeedOfSound) * rate;
        while (next < primes.count - 1 && !(primes.p[next] > target))
            ++next;
        lengths[i] = uint32_t(primes.p[next]);
        if (next < primes.count - 1)
            ++next;
        // The table ends near the longest delay at 48000 Hz, so higher rates scale the prime found
        // there: 1693 becomes 3386 at 96000 Hz, and the lengths are no longer prime.
        if (fs > 48000.0f)
            lengths[i] = uint32_t(float(lengths[i]) * (fs / 48000.0f));
    }
}

// Blends two table rows by rate, then two columns by path. At 48000 Hz the weight of the last row
// is 0.92, so y[1] is 0.2948, and a 12 m path (t = 0.04) gets 0.96 of it, about 0.283.
void ReverbModel1::ComputeDamping(float fs, const float paths[6], float damping[6])
{
    float y[9];
    for (int j = 0; j < 9; ++j) {
        if (fs <= 10000.0f)
            y[j] = kDamping[0][j];
        else if (fs <= 25000.0f)
            y[j] = kDamping[0][j] + (fs - 10000.0f) / 15000.0f * (kDamping[1][j] - kDamping[0][j]);
        else if (fs < 50000.0f)
            y[j] = kDamping[1][j] + (fs - 25000.0f) / 25000.0f * (kDamping[2][j] - kDamping[1][j]);
        else
            y[j] = kDamping[2][j];
    }
    for (int i = 0; i < kCombs; ++i) {
        int j = 0;
        // Stopping at 7 keeps y[j + 1] inside the nine columns.
        while (j < 7 && 12.5f * float(j + 1) < paths[i])
            ++j;
        const float t = (12.5f * float(j + 1) - paths[i]) / 12.5f;
        damping[i] = y[j + 1] * (1.0f - t) + y[j] * t;
    }
}

namespace {

// Damping with the brightness applied; a brightness change also clears the comb states and
// restarts every comb line that keeps its size. Brightness is applied on every damping
// computation, so a new space size or rate keeps the brightness in force.
void Damp(Instance* s, float fs)
{
    ReverbModel1::ComputeDamping(fs, s->paths, s->damping);
    const float b = Brightness(s);
    // The last path is the longest and has the largest damping, so this lower bound keeps all six
    // quotients below 1 even at brightness 0. A brightness of 1 leaves the table values as they
    // are.
    const float divisor = std::max(b, s->damping[5] + 0.001f);
    for (float& v : s->damping)
        v /= divisor;
    if (b != s->rememberedBrightness)
        for (int i = 0; i < kCombs; ++i) {
            s->combKernels[i].state = 0.0f;
            // Rings still too small for the new length are left to SetUpLines, which grows them
            // from the request.
            if (s->combLines[i].capacity >= s->combLengths[i] + 3 && s->combLines[i].buffer)
                s->combLines[i].Restart(s->combLengths[i] + 1);
        }
}

void Configure(Instance* s)
{
    if (s->state != kChanged)
        return;
    const float fs = s->header.system->sampleRate;
    float space = Space(s);
    const bool spaceChanged = !s->configuredOnce || space != s->rememberedSpace;
    if (!spaceChanged) {
        if (fs != s->rememberedRate) {
            ReverbModel1::ComputeCombLengths(s->paths, fs, s->combLengths);
            Damp(s, fs);
            // All-pass lengths depend on the rate, so they are derived again below and their lines
            // set up again by the request.
            s->allPassesSetUp = 0;
        } else if (Brightness(s) != s->rememberedBrightness) {
            Damp(s, fs);
        }
    } else {
        ReverbModel1::ComputePathLengths(&space, s->paths);
        // Written on the output thread while the game may read the attribute.
        Value::StoreShared(s->attributes[ReverbModel1::ATTRIBUTE_SETSPACESIZE], Value::Float(space));
        ReverbModel1::ComputeCombLengths(s->paths, fs, s->combLengths);
        Damp(s, fs);
    }
    // The loop gain at zero frequency is combGain / (1 - damping) = 1 - 0.366 / t, which stays
    // below 1, so the combs decay. A time of 2 gives 0.817; times up to 0.366 give 0, a single
    // echo.
    const float t = std::max(Time(s), 0.366f);
    for (int i = 0; i < kCombs; ++i)
        s->combGains[i] = (1.0f - 0.366f / t) * (1.0f - s->damping[i]);
    // One all-pass takes the middle entry, two take the outer ones, three take all. At 48000 Hz
    // the table's delays are 320, 288 and 259 samples.
    if (!s->allPassesSetUp) {
        static const float kGain[3] = {0.63f, 0.7f, 0.7777778f};
        static const float kSeconds[3] = {0.0066666669f, 0.006f, 0.0054f};
        int order[3];
        const int n = s->allPassCount;
        if (n == 1)
            order[0] = 1;
        else if (n == 2)
            order[0] = 0, order[1] = 2;
        else
            order[0] = 0, order[1] = 1, order[2] = 2;
        for (int j = 0; j < n; ++j) {
            s->allPassGains[j] = kGain[order[j]];
            s->allPassLengths[j] = uint32_t(std::nearbyint(kSeconds[order[j]] * fs));
        }
    } else if (spaceChanged) {
        for (int j = 0; j < s->allPassCount; ++j)
            s->allPassLines[j].Restart(s->allPassLengths[j]);
    }
    // From here the request may set the lines up. The values remembered next are what Process
    // compares against, so they must be the ones used above.
    s->state = kConfigured;
    s->configuredOnce = 1;
    s->rememberedTime = Time(s);
    s->rememberedSpace = Space(s);
    s->rememberedBrightness = Brightness(s);
    s->rememberedRate = fs;
}

void SetUpLines(Instance* s)
{
    for (int i = 0; i < kCombs; ++i) {
        CombKernel& k = s->combKernels[i];
        k.minusV = -s->damping[i];
        k.minusG = -s->combGains[i];
        k.minusV2 = -s->damping[i];
        k.scale = 1.0f / 6.0f;
        DelayLine& line = s->combLines[i];
        // The comb kernel needs one sample beyond its length L, hence a delay of L + 1. A line
        // that already has it keeps its contents, so a change of time alone does not cut the tail.
        if (line.delay != s->combLengths[i] + 1) {
            if (!line.Grow(s->combLengths[i] + 3))
                return;
            line.Restart(s->combLengths[i] + 1);
        }
    }
    if (!s->allPassesSetUp) {
        for (int j = 0; j < s->allPassCount; ++j) {
            s->allPassKernels[j].gain = s->allPassGains[j];
            s->allPassKernels[j].scale = s->allPassScale;
            if (!s->allPassLines[j].Grow(s->allPassLengths[j] + 2))
                return;
            s->allPassLines[j].Restart(s->allPassLengths[j]);
        }
        // Set only after all the lines have grown. A failed Grow leaves it clear, so the next
        // configuration tries them again.
        s->allPassesSetUp = 1;
    }
}

void UpdateTail(Instance* s)
{
    uint32_t mMax = 0;
    float gMax = 0.0f;
    for (int j = 0; j < s->allPassCount; ++j) {
        mMax = std::max(mMax, s->allPassLengths[j]);
        gMax = std::max(gMax, s->allPassGains[j]);
    }
    const float g0 = s->combGains[0];
    float tail = float(s->combLengths[5]) * (g0 > 0.0f ? 1.0f - 10.0f / std::log10(g0) : 1.0f);
    tail += float(mMax) * (gMax > 0.0f ? 1.0f - 10.0f / std::log10(gMax) : 1.0f);
    s->header.SetTailLength(tail);
}

void OnRequest(void* data, float)
{
    auto* s = static_cast<Instance*>(data);
    s->outputRate = s->header.system->sampleRate;
    if (Time(s) > 0.0f && s->state == kConfigured) {
        SetUpLines(s);
        s->state = kLinesSetUp;
    } else if (Time(s) <= 0.0f && s->rememberedTime > 0.0f) {
        // While the time is 0 the lines are kept empty. A time set back to its remembered value
        // passes the comparison in Process and plays on these lines at once, so no old tail may
        // remain in them.
        for (int i = 0; i < kCombs; ++i) {
            s->combKernels[i].state = 0.0f;
            if (s->combLines[i].buffer && s->combLines[i].length >= s->combLengths[i] + 1)
                s->combLines[i].Restart(s->combLengths[i] + 1);
        }
        for (int j = 0; j < s->allPassCount; ++j)
            if (s->allPassLines[j].buffer && s->allPassLines[j].length >= s->allPassLengths[j])
                s->allPassLines[j].Restart(s->allPassLengths[j]);
    }
}

void ReleaseLines(Instance* s)
{
    for (DelayLine& l : s->combLines)
        l.Release();
    for (DelayLine& l : s->allPassLines)
        l.Release();
}

void Release(PlugIn* p)
{
    auto* s = reinterpret_cast<Instance*>(p);
    ReleaseLines(s);
    if (s->submitted) {
        p->system->CancelRequest(&s->request);
        s->submitted = 0;
    }
}

void IgnoreEvent(PlugIn*, int, Value*) {}

uint32_t GetRequestTicks(PlugIn* p) { return reinterpret_cast<Instance*>(p)->request.lastServiceTicks; }

void Destroy(PlugIn* p, uint32_t flags)
{
    ReleaseLines(reinterpret_cast<Instance*>(p));
    kDefaultPlugInMethods.Destroy(p, flags);
}

const PlugInMethods kMethods = {&Release, &IgnoreEvent, &GetRequestTicks, &Destroy};

uint32_t GetSize(const PlugInSpec*) { return sizeof(Instance); }

bool Construct(PlugIn* p, const Value* values)
{
    auto* s = reinterpret_cast<Instance*>(p);
    p->methods = &kMethods;
    s->submitted = 0;
    // Kernels and lines get a defined state before the first step that can fail, since Release and
    // Destroy walk all of them.
    for (int j = 0; j < kMaxAllPasses; ++j) {
        s->allPassKernels[j] = AllPassKernel{{&AllPassProcess, &AllPassReset, 1}, 0.0f, 0.0f};
        s->allPassLines[j].Clear(p->system, 1, 1);
    }
    for (int i = 0; i < kCombs; ++i) {
        s->combKernels[i] = CombKernel{{&CombProcess, &CombReset, 2}, 0.0f, 0.0f, 0.0f, 1.0f / 6.0f, 0.0f};
        s->combLines[i].Clear(p->system, 1, 2);
    }
    s->request.Init();
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    s->outputRate = p->system->sampleRate;
    const int channels = p->outputChannels;
    s->allPassCount = uint8_t(AllPassCountFor(channels));
    s->allPassesSetUp = 0;
    s->state = kOff;
    s->rememberedRate = 0.0f;
    s->rememberedTime = 0.0f;
    s->rememberedSpace = 0.0f;
    s->rememberedBrightness = 1.0f;
    s->configuredOnce = 0;
    s->primes = &Primes();
    std::memset(s->paths, 0, sizeof s->paths);
    std::memset(s->combLengths, 0, sizeof s->combLengths);
    std::memset(s->damping, 0, sizeof s->damping);
    std::memset(s->combGains, 0, sizeof s->combGains);
    std::memset(s->allPassGains, 0, sizeof s->allPassGains);
    std::memset(s->allPassLengths, 0, sizeof s->allPassLengths);
    uint32_t capacities[kCombs] = {};
    // Room for the largest space at the present rate; the 3 extra samples match what SetUpLines
    // asks of Grow.
    if (values) {
        float maxSpace = float(values[ReverbModel1::CONSTRUCTORPARAM_MAXSPACESIZE].Number());
        float paths[kCombs];
        ReverbModel1::ComputePathLengths(&maxSpace, paths);
        ReverbModel1::ComputeCombLengths(paths, s->outputRate, capacities);
        for (uint32_t& c : capacities)
            c += 3;
    }
    for (int i = 0; i < kCombs; ++i)
        if (!s->combLines[i].Init(1, capacities[i], 2))
            return false;
    for (int j = 0; j < s->allPassCount; ++j)
        if (!s->allPassLines[j].Init(1, 0, 1))
            return false;
    // Gives 2 for mono, 1 for stereo, 0.5 for four channels and 0.4 for six.
    s->allPassScale = channels <= 4 ? 2.0f / float(channels > 0 ? channels : 1) : 2.0f / float(channels - 1);
    if (p->system->SubmitRequest(&s->request, &OnRequest, s, "ReverbModel1", 1, 1) != 0)
        return false;
    s->submitted = 1;
    return true;
}

void ZeroChannels(BufferDesc* b, int channels)
{
    for (int k = 0; k < channels && k < kMaxChannels; ++k)
        ClearSamples(b->Channel(k), kFrameSamples);
}

int Process(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<Instance*>(p);
    const int channels = p->outputChannels < kMaxChannels ? p->outputChannels : kMaxChannels;
    if (s->state == kLinesSetUp) {
        UpdateTail(s);
        s->state = kRunning;
    }
    if (Time(s) <= 0.0f) {
        ZeroChannels(c->current, channels);
        s->state = kOff;
        return 1;
    }
    const float fs = p->system->sampleRate;
    if (Time(s) != s->rememberedTime || Space(s) != s->rememberedSpace || Brightness(s) != s->rememberedBrightness ||
        fs != s->rememberedRate) {
        // Coming from silence there is nothing to play yet: this block stays silent and is used to
        // configure. A running reverb instead plays the block with its old settings and is
        // configured at the end.
        if (s->state == kOff) {
            ZeroChannels(c->current, channels);
            s->state = kChanged;
            Configure(s);
            return 1;
        }
        s->state = kChanged;
    }
    uint8_t* top = c->scratch.Top();
    auto* area = static_cast<float*>(c->scratch.Take(uint32_t(sizeof(float) * kScratchSamples)));
    bool ok = area != nullptr;
    // The combs: the first writes scratch channel 0, the others add to it.
    float* sum = c->other->Channel(0);
    const float* input = c->current->Channel(0);
    for (int i = 0; i < kCombs && ok; ++i) {
        DelayLine& line = s->combLines[i];
        line.kernel = &s->combKernels[i].base;
        line.SetScratch(area, kScratchSamples);
        const bool ran = line.Process(kFrameSamples, input, sum, 0, i > 0);
        // The other combs add to this channel, so it must not keep stale samples when the first
        // comb did not run.
        if (!ran && i == 0)
            ClearSamples(sum, kFrameSamples);
        line.SetScratch(nullptr, 0);
    }
    if (!ok)
        ClearSamples(sum, kFrameSamples);
    // Makes the comb sum the current buffer and frees the other one for the all-pass outputs.
    c->SwapBuffers();
    // The all-passes fan the sum out; each writes scratch channel 0 and is copied right after.
    const float* combSum = c->current->Channel(0);
    BufferDesc* out = c->other;
    auto runAllPass = [&](int j) {
        DelayLine& line = s->allPassLines[j];
        line.kernel = &s->allPassKernels[j].base;
        line.SetScratch(area, area ? kScratchSamples : 0);
        if (!(ok && line.Process(kFrameSamples, combSum, out->Channel(0), 0, false)))
            ClearSamples(out->Channel(0), kFrameSamples);
        line.SetScratch(nullptr, 0);
    };
    auto copy = [&](int to) {
        if (to < channels)
            std::memcpy(out->Channel(to), out->Channel(0), sizeof(float) * kFrameSamples);
    };
    // All-passes write channel 0 and are copied from there, so the one that belongs to channel 0
    // must run last. With four channels, the second feeds 1 and 3, the first 0 and 2. With six,
    // the third feeds 2 and 4, the second 1, the first 0 and 3, and channel 5 is silent.
    if (s->allPassCount == 1) {
        runAllPass(0);
    } else if (channels == 2 || channels == 4) {
        runAllPass(1);
        copy(1);
        copy(3);
        runAllPass(0);
        copy(2);
    } else {
        runAllPass(2);
        copy(2);
        copy(4);
        runAllPass(1);
        copy(1);
        runAllPass(0);
        copy(3);
        for (int k = 5; k < channels; ++k)
            ClearSamples(out->Channel(k), kFrameSamples);
    }
    c->SwapBuffers();
    c->scratch.Restore(top);
    // Runs after the lines were used, so lengths and gains do not change in the middle of a block.
    Configure(s);
    return 1;
}

// The constructor's largest space comes first, then the three attributes in the order of the
// Attribute enum.
ValueDef gDefs[] = {MakeDef(kValueInput, kValueFloat, 2.0, 2.0, 80.0), MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 100.0),
                    MakeDef(kValueInput, kValueFloat, 15.0, 2.0, 80.0),
                    MakeDef(kValueInput, kValueFloat, 1.0, 0.0, 100.0)};
const int8_t kChannels[] = {kChannelsAny, 1, kChannelsAny, 2, kChannelsAny, 4, kChannelsAny, 6, kChannelsEnd};

} // namespace

PlugInDescriptor gReverbModel1Descriptor = {
    "ReverbModel1", &GetSize, &Construct, nullptr, &Process, kChannels, gDefs, nullptr,
    FourCc("RM10"), PLUGINTYPE_STANDARD, 1, 3, 0, {0, 0}, 0,
};

} // namespace zt::audio::core
