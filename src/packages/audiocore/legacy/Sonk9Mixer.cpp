// The legacy mixer: each playing voice's chain of stages renders mono samples that are added
// into the six outputs with per-output gains. Gain changes ramp over 16 samples and a stopped
// voice leaves a 16-sample tail of its last sample, so neither clicks.
#include "packages/audiocore/legacy/Sonk9Internal.h"
#include "packages/audiocore/System.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace Sonk9 {

namespace {

// Renders voices by pulling: MixBlock calls the head stage of a playing voice, each filter stage
// asks its next stage for input, and the result is added to the output buffers and scaled. Filters
// swap the scratch and output arguments as they call down, so two shared buffers serve the whole
// chain. MixerInit has to succeed first, since the voice setters and MixBlock do nothing without a
// mixer. When a chain reports its end, StopMixerVoice frees it and leaves a residual that the next
// MixBlock fades out.
constexpr uint32_t kPingPongBytes = 4284;
// About 1/32768, taking the 16-bit scale to roughly 1: 32767 becomes 0.9994.
constexpr float kOutputScale = 0.0000305f;

struct Mixer {
    bool exists = false;
    MixerConfig config{};
    uint8_t resampleQuality = 25;
    float* pingPong[2] = {};
    float* output[kOutputs] = {};
    float residual[kOutputs] = {};
    MixerVoice* voices = nullptr;
    void (*mixAdd)(float* dst, const float* src, float gain, int n) = nullptr;
};

Mixer g_mixer;

void MixAddPlain(float* dst, const float* src, float gain, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] += gain * src[i];
}

// From the end: single samples until the rest is a multiple of 16, then 16 at a time when both
// arrays are 16-byte aligned.
void MixAddSimd(float* dst, const float* src, float gain, int n)
{
    while (n % 16 != 0) {
        --n;
        dst[n] += gain * src[n];
    }
    // Peeling the remainder off the end leaves blocks that start at multiples of 16, so aligned
    // array starts make each load aligned; n = 20 does 19 to 16 singly, then 0 to 15.
    bool aligned = (reinterpret_cast<uintptr_t>(dst) % 16) == 0 && (reinterpret_cast<uintptr_t>(src) % 16) == 0;
    if (!aligned) {
        while (n > 0) {
            --n;
            dst[n] += gain * src[n];
        }
        return;
    }
    __m128 g = _mm_set1_ps(gain);
    while (n > 0) {
        n -= 16;
        for (int k = 0; k < 16; k += 4) {
            __m128 s = _mm_load_ps(src + n + k);
            __m128 d = _mm_load_ps(dst + n + k);
            _mm_store_ps(dst + n + k, _mm_add_ps(d, _mm_mul_ps(s, g)));
        }
    }
}

// ---- low-pass ----

struct Lowpass {
    // Has to stay the first member, because the chain holds Stage pointers that are cast to this
    // type.
    Stage header;
    float y;
    float a;
    float b;
};

// One-pole smoother, y = a*y + b*x. The next stage is told to write into this stage's scratch,
// which then is the input; a result of 0 or less passes up with y untouched. With a = b = 0.5 and
// y = 0, inputs 100, 100 give 50, 75.
int LowpassProcess(Stage* stage, int count, float* scratch, float* output, int member)
{
    auto* s = reinterpret_cast<Lowpass*>(stage);
    int n = stage->next->process(stage->next, count, output, scratch, member);
    if (n <= 0)
        return n;
    float y = s->y;
    for (int i = 0; i < n; ++i) {
        y = s->a * y + s->b * scratch[i];
        output[i] = y;
    }
    s->y = y;
    return n;
}

// ---- high-pass ----

struct Highpass {
    Stage header;
    // One half of a symmetric nine-tap filter: c[0] weighs the centre sample x[n-4] and c[4] the
    // two ends, so the output lags the input by four samples.
    float c[5];
    float history[8]; // x[n-8] … x[n-1]
};

int HighpassProcess(Stage* stage, int count, float* scratch, float* output, int member)
{
    auto* s = reinterpret_cast<Highpass*>(stage);
    int n = stage->next->process(stage->next, count, output, scratch, member);
    if (n <= 0)
        return n;
    // Eight earlier samples go before the new ones so that the filter runs across block borders; n
    // may be at most kMaxBlock.
    float x[kMaxBlock + 8];
    std::memcpy(x, s->history, sizeof(s->history));
    std::memcpy(x + 8, scratch, sizeof(float) * static_cast<size_t>(n));
    const float* c = s->c;
    for (int i = 0; i < n; ++i) {
        const float* w = x + i; // w[8] is x[n], w[0] is x[n-8]
        output[i] = c[0] * w[4] + c[1] * (w[5] + w[3]) + c[2] * (w[6] + w[2]) + c[3] * (w[7] + w[1]) +
                    c[4] * (w[8] + w[0]);
    }
    std::memcpy(s->history, x + n, sizeof(s->history));
    return n;
}

// ---- resampler ----

struct Resample {
    Stage header;
    // Source samples per output sample in 16.16 fixed point: 0x18000 advances by 1.5.
    uint32_t step;
    uint32_t fraction;
    bool fourPoint;
    bool primed;
    int history;
    // The last four input samples pulled; those from held[history] on lie at or after the read
    // position.
    float held[4];
};

float KernelLinear(const float* x, uint32_t fraction)
{
    // The fraction is below 0x10000, so the shift fits 32 bits; 0x8000 gives 0.5, and samples 10,
    // 20 then yield 15.
    float f = static_cast<float>(fraction << 16) * (1.0f / 4294967296.0f);
    return x[0] + (x[1] - x[0]) * f;
}

// Catmull-Rom cubic between x0 and x1: fraction 0 returns x0. It reads x[-1] to x[2], so one
// earlier and two later samples have to be there.
float KernelFourPoint(const float* x, uint32_t fraction)
{
    float f = static_cast<float>(fraction) * 0.000015258f;
    float xm = x[-1], x0 = x[0], x1 = x[1], x2 = x[2];
    return x0 + f * (x1 - xm) * 0.5f + f * f * (xm + 2.0f * x1 - (x2 + 5.0f * x0) * 0.5f) +
           f * f * f * (3.0f * (x0 - x1) - xm + x2) * 0.5f;
}

int ResampleProcess(Stage* stage, int count, float* scratch, float* output, int member)
{
    auto* s = reinterpret_cast<Resample*>(stage);
    Stage* next = stage->next;
    const int h = s->history;
    // At exactly 1.0 samples pass straight through, but 4 - h are pulled ahead so that a later
    // change of step finds its look-ahead in held. With count 16 and h = 1, the first call pulls
    // 19, delivers 0 to 15 and holds 15 to 18.
    if (s->step == 0x10000) {
        int lead = 4 - h;
        int n;
        if (!s->primed) {
            n = next->process(next, count + lead, scratch, output, member);
        } else {
            std::memcpy(output, s->held + h, sizeof(float) * static_cast<size_t>(lead));
            n = next->process(next, count, scratch, output + lead, member);
        }
        s->primed = true;
        if (n <= 0) {
            std::memset(s->held, 0, sizeof(s->held));
            return n;
        }
        std::memcpy(s->held, output + count - h, sizeof(s->held));
        return count;
    }
    // e is how many whole source samples this block moves past: 16 outputs at 0x18000 from
    // fraction 0 give 24. The scratch then has e + 4 samples, of which the last four are held.
    uint64_t total = static_cast<uint64_t>(count) * s->step + s->fraction;
    int e = static_cast<int>(total >> 16);
    int available;
    // Stays 1 when e is 0, so that a slow step that needs no new input is not taken for an end.
    int n = 1;
    if (!s->primed) {
        for (int i = 0; i < h; ++i)
            scratch[i] = 0.0f;
        n = next->process(next, e + 4 - h, output, scratch + h, member);
        available = e + 4;
    } else {
        std::memcpy(scratch, s->held, sizeof(s->held));
        if (e > 0)
            n = next->process(next, e, output, scratch + 4, member);
        available = e + 4;
    }
    s->primed = true;
    if (n <= 0) {
        std::memset(s->held, 0, sizeof(s->held));
        return n;
    }
    const float* x = scratch + h;
    uint32_t position = 0;
    uint32_t fraction = s->fraction;
    uint32_t whole = s->step >> 16;
    uint32_t part = s->step & 0xFFFF;
    for (int i = 0; i < count; ++i) {
        output[i] = s->fourPoint ? KernelFourPoint(x + position, fraction) : KernelLinear(x + position, fraction);
        position += whole;
        fraction += part;
        // Both terms are below 0x10000, so a single carry is enough.
        if (fraction >= 0x10000) {
            fraction -= 0x10000;
            position += 1;
        }
    }
    s->fraction = fraction;
    std::memcpy(s->held, scratch + available - 4, sizeof(s->held));
    return count;
}

MixerVoice* VoiceOrNull(int voice)
{
    if (!g_mixer.exists || voice < 0 || voice >= g_mixer.config.voices)
        return nullptr;
    return &g_mixer.voices[voice];
}

void RemoveAndFree(MixerVoice* v, Stage** slot)
{
    if (!*slot)
        return;
    RemoveStage(&v->head, *slot);
    if ((*slot)->destroy)
        (*slot)->destroy(*slot);
    FreeStage(*slot);
    *slot = nullptr;
}

// The voice's stage in `slot`, created (zero-filled, inserted) when missing.
Stage* EnsureStage(MixerVoice* v, Stage** slot, uint32_t size, const char* name, uint16_t order,
                   StageProcess process)
{
    if (*slot)
        return *slot;
    auto* stage = static_cast<Stage*>(AllocStage(size, name));
    if (!stage)
        return nullptr;
    // New filters rely on this for silent state, an unprimed resampler and a null destroy.
    std::memset(stage, 0, size);
    stage->process = process;
    stage->order = order;
    if (v->source)
        stage->member = v->source->member;
    InsertStage(&v->head, stage);
    *slot = stage;
    return stage;
}

// The ramp block of a voice whose gains changed: 16 samples mixed with gains stepping from the
// current to the target ones. Yields 16, or 0 when the chain gave nothing.
int RampBlock(MixerVoice* v)
{
    float* out = g_mixer.pingPong[1];
    int n = v->head->process(v->head, 16, g_mixer.pingPong[0], out, 0);
    // Without samples the new gains take hold at once; 0 is returned even for an end, so MixBlock
    // goes on to pull the full count.
    if (n <= 0) {
        std::memcpy(v->currentGains, v->targetGains, sizeof(v->currentGains));
        return 0;
    }
    v->lastSample = out[15];
    for (int o = 0; o < g_mixer.config.outputs; ++o) {
        float a = v->currentGains[o];
        float b = v->targetGains[o];
        float* dst = g_mixer.output[o];
        if (a != b) {
            // One seventeenth of the change per sample: from 0 to 17 the gains run 1 to 16, and
            // the sample after the ramp has the full 17.
            float d = (b - a) * 0.05882353f;
            for (int k = 0; k < 16; ++k)
                dst[k] += (a + d * static_cast<float>(k + 1)) * out[k];
            v->currentGains[o] = b;
        } else if (a != 0.0f) {
            g_mixer.mixAdd(dst, out, a, 16);
        }
    }
    return 16;
}

} // namespace

float Sin(float x)
{
    // Only values above two pi are reduced, so x should not be negative. The rest is the Taylor
    // series up to x^13, evaluated from the highest term.
    while (x > 6.2831855f)
        x -= 6.2831855f;
    float x2 = x * x;
    float p = 0.00000000016059f;
    p = p * x2 - 0.000000025052108f;
    p = p * x2 + 0.0000027557319f;
    p = p * x2 - 0.0001984127f;
    p = p * x2 + 0.00833333f;
    p = p * x2 - 0.16666667f;
    p = p * x2 + 1.0f;
    return p * x;
}

float Cos(float x)
{
    while (x > 6.2831855f)
        x -= 6.2831855f;
    float x2 = x * x;
    float p = 0.0000000020876758f;
    p = p * x2 - 0.0000002755732f;
    p = p * x2 + 0.000024801588f;
    p = p * x2 - 0.0013888889f;
    p = p * x2 + 0.041666668f;
    p = p * x2 - 0.5f;
    p = p * x2 + 1.0f;
    return p;
}

void* AllocStage(uint32_t size, const char* name)
{
    return CoreAlloc(size, name, 16);
}

void FreeStage(void* block)
{
    CoreFree(block);
}

int MixerInit(const MixerConfig& config)
{
    // Comes before the config is replaced, because MixerFree walks the old voice count.
    MixerFree();
    Mixer& m = g_mixer;
    m.config = config;
    if (m.config.outputs > kOutputs)
        m.config.outputs = kOutputs;
    CoreLock();
    bool ok = true;
    for (float*& p : m.pingPong) {
        p = static_cast<float*>(CoreAlloc(kPingPongBytes, "Mixer Ping Pong Temp Buf", 64));
        // Carrying on after a failure gives each pointer a fresh value, so the cleanup below does
        // not free stale ones.
        ok = ok && p;
    }
    for (int o = 0; o < kOutputs; ++o) {
        m.output[o] = static_cast<float*>(CoreAlloc(kMaxBlock * sizeof(float), "Mixer Output Buffer", 64));
        ok = ok && m.output[o];
    }
    uint32_t voiceBytes = sizeof(MixerVoice) * (config.voices ? config.voices : 1u);
    m.voices = static_cast<MixerVoice*>(CoreAlloc(voiceBytes, "Mixer Voice State", 16));
    ok = ok && m.voices;
    if (!ok) {
        for (float*& p : m.pingPong)
            CoreFree(p), p = nullptr;
        for (float*& p : m.output)
            CoreFree(p), p = nullptr;
        CoreFree(m.voices);
        m.voices = nullptr;
        CoreUnlock();
        return kErrNoSlot;
    }
    std::memset(m.voices, 0, voiceBytes);
    for (int o = 0; o < kOutputs; ++o) {
        std::memset(m.output[o], 0, kMaxBlock * sizeof(float));
        m.residual[o] = 0.0f;
    }
    std::memset(m.pingPong[0], 0, kPingPongBytes);
    std::memset(m.pingPong[1], 0, kPingPongBytes);
    FillBuiltInSources(State().sources);
    m.mixAdd = (State().cpuFeatures & 2) ? &MixAddSimd : &MixAddPlain;
    m.exists = true;
    CoreUnlock();
    return 0;
}

void MixerFree()
{
    Mixer& m = g_mixer;
    if (!m.exists)
        return;
    CoreLock();
    // Chains still built belong to the mixer's voices: free their stages with them.
    for (int v = 0; v < m.config.voices; ++v) {
        MixerVoice* voice = &m.voices[v];
        Stage* s = voice->head;
        while (s) {
            Stage* next = s->next;
            if (s->destroy)
                s->destroy(s);
            FreeStage(s);
            s = next;
        }
    }
    CoreFree(m.voices);
    m.voices = nullptr;
    for (float*& p : m.pingPong)
        CoreFree(p), p = nullptr;
    for (float*& p : m.output)
        CoreFree(p), p = nullptr;
    m.exists = false;
    CoreUnlock();
}

bool MixerExists()
{
    return g_mixer.exists;
}

void SetResampleQuality(uint8_t quality)
{
    g_mixer.resampleQuality = quality;
}

MixerVoice* GetMixerVoice(int voice)
{
    return VoiceOrNull(voice);
}

float OutputResidual(int output)
{
    return (output >= 0 && output < kOutputs) ? g_mixer.residual[output] : 0.0f;
}

void MixChunks(float* const outputs[kOutputs], int count)
{
    float* out[kOutputs];
    for (int o = 0; o < kOutputs; ++o)
        out[o] = outputs[o];
    while (count > 0) {
        MixBlock(out, count < kMaxBlock ? count : kMaxBlock);
        count -= kMaxBlock;
        for (float*& p : out)
            p += kMaxBlock;
    }
}

void MixBlock(float* const outputs[kOutputs], int count)
{
    Mixer& m = g_mixer;
    if (!m.exists || count <= 0)
        return;
    if (count > kMaxBlock)
        count = kMaxBlock;
    const int outputCount = m.config.outputs;
    for (int o = 0; o < outputCount; ++o) {
        float* buf = m.output[o];
        std::memset(buf, 0, sizeof(float) * static_cast<size_t>(count));
        float r = m.residual[o];
        if (r != 0.0f) {
            // Falls from 16/17 to 1/17 of the residual: 17 gives 16, 15, down to 1.
            for (int k = 0; k < 16 && k < count; ++k)
                buf[k] += r * static_cast<float>(16 - k) / 17.0f;
            m.residual[o] = 0.0f;
        }
    }
    for (int i = 0; i < m.config.voices; ++i) {
        MixerVoice* v = &m.voices[i];
        // A chain without a source (a codec the library cannot decode) plays nothing.
        if (v->state != kMixerPlaying || !v->head || !v->source)
            continue;
        int done = 0;
        if (v->gainsChanged) {
            done = RampBlock(v);
            v->gainsChanged = 0;
        }
        if (count - done <= 0)
            continue;
        int n = v->head->process(v->head, count - done, m.pingPong[0], m.pingPong[1], 0);
        // Negative means the source is finished, while 0 only skips the voice this time. The voice
        // is stopped first, so the callback sees it idle.
        if (n < 0) {
            StopMixerVoice(i);
            if (m.config.voiceFinished)
                m.config.voiceFinished(i);
            continue;
        }
        if (n == 0)
            continue;
        if (n > count - done)
            n = count - done;
        v->lastSample = m.pingPong[1][n - 1];
        for (int o = 0; o < outputCount; ++o) {
            // Target gains are used directly, so whoever changes them has to set gainsChanged or
            // the level jumps.
            float g = v->targetGains[o];
            if (g != 0.0f)
                m.mixAdd(m.output[o] + done, m.pingPong[1], g, n);
        }
    }
    for (int o = 0; o < kOutputs; ++o) {
        if (!outputs[o])
            continue;
        float* dst = outputs[o];
        if (o >= outputCount) {
            std::memset(dst, 0, sizeof(float) * static_cast<size_t>(count));
            continue;
        }
        const float* src = m.output[o];
        for (int k = 0; k < count; ++k)
            dst[k] = static_cast<float>(static_cast<double>(src[k]) * static_cast<double>(kOutputScale));
    }
}

void StartMixerVoice(int voice)
{
    MixerVoice* v = VoiceOrNull(voice);
    if (!v)
        return;
    v->gainsChanged = 0;
    v->lastSample = 0.0f;
    // Starts at the target gains without a ramp, so they should be set before this call.
    std::memcpy(v->currentGains, v->targetGains, sizeof(v->currentGains));
    v->state = kMixerPlaying;
}

void StopMixerVoice(int voice)
{
    MixerVoice* v = VoiceOrNull(voice);
    if (!v)
        return;
    // Added up because several voices can stop before the next block; currentGains are those the
    // last sample was mixed with.
    for (int o = 0; o < g_mixer.config.outputs; ++o)
        g_mixer.residual[o] += v->lastSample * v->currentGains[o];
    Stage* s = v->head;
    while (s) {
        Stage* next = s->next;
        if (s->destroy)
            s->destroy(s);
        FreeStage(s);
        s = next;
    }
    v->head = nullptr;
    v->source = v->timeStretch = v->resampler = v->lowpass = v->highpass = nullptr;
    v->positionQuery = nullptr;
    v->state = kMixerIdle;
}

void InsertStage(Stage** head, Stage* stage)
{
    Stage* previous = nullptr;
    Stage* at = *head;
    // Lower orders sit nearer the head and so work on the samples last, since each stage pulls
    // from its next. Among equal orders the new stage goes first.
    while (at && at->order < stage->order) {
        previous = at;
        at = at->next;
    }
    stage->previous = previous;
    stage->next = at;
    if (at)
        at->previous = stage;
    if (previous)
        previous->next = stage;
    else
        *head = stage;
}

void RemoveStage(Stage** head, Stage* stage)
{
    for (Stage* at = *head; at; at = at->next) {
        if (at != stage)
            continue;
        if (at->previous)
            at->previous->next = at->next;
        else
            *head = at->next;
        if (at->next)
            at->next->previous = at->previous;
        at->next = at->previous = nullptr;
        return;
    }
}

void SetMixerLowpass(int voice, float x)
{
    MixerVoice* v = VoiceOrNull(voice);
    if (!v)
        return;
    if (x >= 1.0f) {
        RemoveAndFree(v, &v->lowpass);
        return;
    }
    auto* s = reinterpret_cast<Lowpass*>(
        EnsureStage(v, &v->lowpass, sizeof(Lowpass), "Mixer Lowpass Filter State", kOrderLowpass, &LowpassProcess));
    if (!s)
        return;
    float sr = static_cast<float>(g_mixer.config.sampleRate);
    float rx = std::nearbyint(sr * x);
    float rsr = std::nearbyint(sr);
    // The factors cancel, leaving b = x to the nearest hertz: 48000 and 0.25 give b = 0.25, a =
    // 0.75. As a + b = 1, a steady signal keeps its level.
    s->b = rsr > 0.0f ? (rx * 128.0f * 2.0f) / (rsr * 256.0f) : 1.0f;
    s->a = 1.0f - s->b;
}

void SetMixerHighpass(int voice, float hz)
{
    MixerVoice* v = VoiceOrNull(voice);
    if (!v)
        return;
    if (!(hz > 0.0f)) {
        RemoveAndFree(v, &v->highpass);
        return;
    }
    bool fresh = v->highpass == nullptr;
    auto* s = reinterpret_cast<Highpass*>(
        EnsureStage(v, &v->highpass, sizeof(Highpass), "Highpass Filter State", kOrderHighpass, &HighpassProcess));
    if (!s)
        return;
    if (fresh)
        std::memset(s->history, 0, sizeof(s->history));
    float rsr = std::nearbyint(static_cast<float>(g_mixer.config.sampleRate));
    // Cutoff as a share of half the sample rate, at most 0.8: 2400 Hz at 48000 gives 0.1.
    float w = rsr > 0.0f ? (hz * 2.0f) / rsr : 0.8f;
    if (w > 0.8f)
        w = 0.8f;
    const float pi = 3.1415927f;
    float c[5];
    c[0] = w;
    for (int k = 1; k <= 4; ++k)
        c[k] = Sin(static_cast<float>(k) * pi * w) / (static_cast<float>(k) * pi);
    // A Hamming window from 1 at the centre to 0.08 at the ends. Negating the taps and adding 1 to
    // the centre turns the low-pass into a high-pass.
    for (int k = 4; k >= 0; --k)
        c[k] = -c[k] * (0.54f - 0.46f * Cos(static_cast<float>(4 - k) * pi / 4.0f));
    c[0] += 1.0f;
    // The filter's gain at half the sample rate; dividing by it makes the highest frequency pass
    // at level 1.
    float d = std::fabs(c[0] + 2.0f * (c[4] - c[3] + c[2] - c[1]));
    for (int k = 0; k < 5; ++k)
        s->c[k] = d > 0.0f ? c[k] / d : c[k];
}

void SetResampleStep(int voice, uint32_t step)
{
    MixerVoice* v = VoiceOrNull(voice);
    if (!v)
        return;
    // Limits the rate to 4.0: the resampler pulls about four source samples per output sample at
    // most, into a scratch buffer of fixed size, 4284 bytes or 1071 floats.
    if (step > 0x40000)
        step = 0x40000;
    bool fresh = v->resampler == nullptr;
    auto* s = reinterpret_cast<Resample*>(
        EnsureStage(v, &v->resampler, sizeof(Resample), "Resample Filter State", kOrderResample, &ResampleProcess));
    if (!s)
        return;
    // The kernel is chosen when the stage is created, so a later quality change leaves this
    // resampler alone. A new step keeps fraction and held, so the pitch changes without a break.
    if (fresh) {
        s->fourPoint = g_mixer.resampleQuality >= 50;
        s->history = s->fourPoint ? 1 : 0;
    }
    s->step = step;
}

} // namespace Sonk9
