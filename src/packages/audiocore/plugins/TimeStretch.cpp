/*
 * Drives a variable-length time scaler as a pull plug-in: GetInputSamples picks the mode and how
 * much input to ask for, then Process takes that input and delivers the output, so the two must
 * run in that order for each frame. Input collects in a pair of windows per channel; FindLag
 * measures the pair, Decide turns the lag into a repeat, a cut or nothing, and Assemble writes the
 * result to a per-channel output buffer that Move empties. Instance holds the state they share.
 * The mode goes from pass-through to stretching, and back through ending and draining, so that
 * buffered samples are played out before the input passes straight through again.
 */
#include "packages/audiocore/plugins/TimeStretch.h"

#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

namespace zt::audio::core {

namespace TimeStretch {

// At 44100 Hz and 9 ms the product is 396.9, cut to 396; the remainder 4 is dropped and W is 392.
// At 22050 Hz it is 198 with remainder 6, which rounds up to 200. The result can be 0 for very
// short windows, which Construct catches.
int WindowLength(float sampleRate, float milliseconds)
{
    int w = int(sampleRate * milliseconds / 1000.0f);
    const int rest = w & 7;
    w -= rest;
    if (rest >= 5)
        w += 8;
    return w;
}

namespace {

// The vector path needs n to be a multiple of 4, which holds for each W the plug-in builds; other
// lengths take the scalar loop. The two paths add in a different order, so their results may
// differ in the last bits.
float Dot(const float* a, const float* b, int n)
{
    if (UseSse() && (n & 3) == 0) {
        __m128 acc = _mm_setzero_ps();
        for (int i = 0; i < n; i += 4)
            acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, acc);
        return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    }
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}

// Digital silence has zero energy; scoring it 0 avoids a division by zero.
float Ratio(float correlation, float energy) { return energy != 0.0f ? correlation / energy : 0.0f; }

} // namespace

// Computes the energy afresh, where FindLag slides it along, so the two can differ by rounding.
// Only the lagged window's energy divides the correlation, so a score may exceed 1.
float Score(const float* x, int w, int k)
{
    return Ratio(Dot(x, x + k, w), Dot(x + k, x + k, w));
}

// Reads x only below index 2W, because no lag tried exceeds W - 1. Comparisons are strict, so
// equal scores keep the lag found first: on silence each score is 0 and the result is W/2.
int FindLag(const float* x, int w, int step)
{
    const int half = w / 2;
    if (step < 1)
        step = 1;
    // The energy of the lagged window, moved along incrementally.
    float energy = Dot(x + half, x + half, w);
    int lag = half;
    float best = -1.0f;
    int bestLag = half;
    float bestEnergy = energy;
    // Rounded up so that the coarse lags cover the whole half window. With W = 432 and step 16,
    // half is 216 and 14 lags are tried, from 216 to 424; the upward refinement then has 7 steps
    // left before 431.
    const int coarse = (half + step - 1) / step;
    for (int j = 0; j < coarse; ++j) {
        const int k = half + j * step;
        // Sliding the window by one sample adds the square entering at lag + W and removes the one
        // leaving at lag, which saves a full energy sum per lag.
        for (; lag < k; ++lag)
            energy += x[lag + w] * x[lag + w] - x[lag] * x[lag];
        const float score = Ratio(Dot(x, x + k, w), energy);
        if (score > best) {
            best = score;
            bestLag = k;
            bestEnergy = energy;
        }
    }
    // Refine upwards by single samples while the score improves, up to the next coarse lag (the
    // last coarse lag up to W - 1).
    int upSteps = step - 1;
    if (upSteps > w - 1 - bestLag)
        upSteps = w - 1 - bestLag;
    int result = bestLag;
    float resultScore = best;
    // The running energy now belongs to the last coarse lag, so refinement restarts from the value
    // saved with the best one.
    energy = bestEnergy;
    for (int i = 1; i <= upSteps; ++i) {
        const int k = bestLag + i;
        energy += x[k - 1 + w] * x[k - 1 + w] - x[k - 1] * x[k - 1];
        const float score = Ratio(Dot(x, x + k, w), energy);
        if (!(score > resultScore))
            break;
        resultScore = score;
        result = k;
    }
    // Going down is tried only if going up gained nothing, and never from W/2, which is the lowest
    // lag allowed.
    if (result != bestLag || bestLag == half)
        return result;
    energy = bestEnergy;
    for (int i = 1; i <= step - 1; ++i) {
        const int k = bestLag - i;
        if (k < half)
            break;
        // Mirror of the upward slide: the window gains the sample at k and loses the one at k + W.
        energy += x[k] * x[k] - x[k + w] * x[k + w];
        const float score = Ratio(Dot(x, x + k, w), energy);
        if (!(score > resultScore))
            break;
        resultScore = score;
        result = k;
    }
    return result;
}

// The correction is the output produced so far beyond ratio times the input consumed, in samples.
// A period is repeated or cut only if that leaves the error no larger than doing nothing would.
int Decide(int lag, float ratio, int w, float* correction)
{
    const float k = float(lag);
    if (ratio < 1.0f) {
        // Below 1 a pair consumes 2W samples. With W = 432, ratio 0.75 and lag 300, t is 216;
        // cutting leaves -84, which is smaller, so the cut is made. The next pair gives t = 132,
        // where a cut would leave -168, so nothing is cut and 132 is carried on.
        const float t = *correction + 2.0f * float(w) * (1.0f - ratio);
        if (std::fabs(t - k) <= std::fabs(t)) {
            *correction = t - k;
            return -lag;
        }
        *correction = t;
        return 0;
    }
    // From 1 upwards only W samples are consumed per pair. At ratio 1.5 with W = 432, t is -216;
    // repeating a lag of 300 leaves 84.
    const float t = *correction + float(w) * (1.0f - ratio);
    if (std::fabs(k + t) <= std::fabs(t)) {
        *correction = k + t;
        return lag;
    }
    *correction = t;
    return 0;
}

} // namespace TimeStretch

namespace {

using namespace TimeStretch;

// These records lie directly behind the Instance in the same memory, where GetSize reserves room
// for them and Channels() finds them. Both pointers lead into the one block held by
// Instance::buffers and are not freed on their own.
struct ChannelRecord {
    float correction;
    float* window; // 2W samples: the current window, then the other
    float* output;
    int lag;
    int outputFill;
};

// The header must stay the first member, since the callbacks cast PlugIn pointers to Instance and
// back.
struct Instance {
    PlugIn header;
    Value attributes[1];
    void* buffers;
    float* combined; // 2W samples, combined mode only
    float ratio;
    // The attribute as it was set, before clamping. Comparing against the clamped ratio instead
    // would see a change on each call while the attribute lies out of range.
    float lastAttribute;
    float windowMs;
    int channels;
    uint32_t multiChannelMode;
    int w;
    int step;
    int fill; // samples held in the window pair
    int requested;
    int asked;
    int minimumFill;
    uint32_t mode;
    int outputCapacity;

    ChannelRecord* Channels() { return reinterpret_cast<ChannelRecord*>(this + 1); }
};
// Keeps the first ChannelRecord behind the Instance correctly aligned.
static_assert(sizeof(Instance) % alignof(ChannelRecord) == 0);

size_t Align16(size_t n) { return (n + 15) & ~size_t(15); }

int ChannelCount(const PlugIn* p) { return p->outputChannels < kMaxChannels ? p->outputChannels : kMaxChannels; }

uint32_t GetSize(const PlugInSpec* spec)
{
    return uint32_t(sizeof(Instance) + sizeof(ChannelRecord) * spec->outputChannels);
}

// One block backs all windows and outputs, so a single Free releases them. Clearing the pointer
// makes a repeated call do nothing.
void Release(PlugIn* p)
{
    auto* s = reinterpret_cast<Instance*>(p);
    if (s->buffers) {
        p->system->Free(s->buffers);
        s->buffers = nullptr;
    }
}

void IgnoreEvent(PlugIn*, int, Value*) {}
uint32_t NoTicks(PlugIn*) { return 0; }

const PlugInMethods kMethods = {&Release, &IgnoreEvent, &NoTicks, kDefaultPlugInMethods.Destroy};

// The sample memory is left as it is: with the fill counts at 0 nothing reads the old content
// before it is overwritten.
void ClearState(Instance* s)
{
    for (int k = 0; k < s->channels; ++k) {
        ChannelRecord& ch = s->Channels()[k];
        ch.correction = 0.0f;
        ch.outputFill = 0;
        ch.lag = 0;
    }
    s->fill = 0;
}

bool Construct(PlugIn* p, const Value* values)
{
    auto* s = reinterpret_cast<Instance*>(p);
    p->methods = &kMethods;
    // Set before anything can fail, so that Release finds null when the allocation did not
    // succeed.
    s->buffers = nullptr;
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    double ms = 9.0, mode = 0.0, efficiency = 16.0;
    if (values) {
        ms = values[CONSTRUCTORPARAM_WINDOWSIZE].Number();
        mode = values[CONSTRUCTORPARAM_MULTICHANNELMODE].Number();
        efficiency = values[CONSTRUCTORPARAM_EFFICIENCY].Number();
    }
    // Written as a negated test so that NaN also becomes 1.0.
    if (!(ms >= 1.0))
        ms = 1.0;
    if (ms > 15.0)
        ms = 15.0;
    s->windowMs = float(ms);
    s->multiChannelMode = RoundToInt(mode) == MULTICHANNELMODE_COMBINED_CHANNELS ? MULTICHANNELMODE_COMBINED_CHANNELS
                                                                                  : MULTICHANNELMODE_INDEPENDENT_CHANNELS;
    int step = (efficiency >= 1.0 && efficiency <= 32.0) ? RoundToInt(efficiency) : 16;
    s->step = step < 1 ? 1 : step;
    s->channels = ChannelCount(p);
    int w = WindowLength(p->system->sampleRate, s->windowMs);
    // A very short window can round down to 0; at least 8 samples keep W/2 and the cross-fade step
    // 1/W meaningful.
    s->w = w < 8 ? 8 : w;
    // Channels may hold up to about 2W more than each other between analyses (their corrections
    // differ by at most that), and an analysis adds up to 2W.
    s->outputCapacity = 5 * s->w + kFrameSamples;

    // Sizes are rounded up to 16 bytes so each area starts aligned. The block holds window then
    // output for each channel in turn, with the combined window last if that mode is on.
    const size_t window = Align16(sizeof(float) * 2 * size_t(s->w));
    const size_t output = Align16(sizeof(float) * size_t(s->outputCapacity));
    size_t bytes = (window + output) * size_t(s->channels);
    if (s->multiChannelMode == MULTICHANNELMODE_COMBINED_CHANNELS)
        bytes += window;
    if (bytes == 0)
        bytes = 16;
    auto* block = static_cast<uint8_t*>(p->system->Alloc(bytes, "zt::audio::core::TimeStretch - Samples Buffers", 16));
    if (!block)
        return false;
    std::memset(block, 0, bytes);
    s->buffers = block;
    for (int k = 0; k < s->channels; ++k) {
        ChannelRecord& ch = s->Channels()[k];
        ch.window = reinterpret_cast<float*>(block);
        block += window;
        ch.output = reinterpret_cast<float*>(block);
        block += output;
    }
    // After the loop the pointer stands just past the last channel's output, which is where the
    // extra window was reserved.
    s->combined = s->multiChannelMode == MULTICHANNELMODE_COMBINED_CHANNELS ? reinterpret_cast<float*>(block) : nullptr;
    s->ratio = 1.0f;
    s->lastAttribute = 1.0f;
    s->mode = kPassThrough;
    s->requested = s->asked = s->minimumFill = 0;
    ClearState(s);
    return true;
}

// Channels working independently may repeat or cut at different times and so hold different
// amounts; only what the shortest one holds can leave for all of them together.
int MinimumFill(Instance* s)
{
    if (s->channels == 0)
        return 0;
    int d = s->Channels()[0].outputFill;
    for (int k = 1; k < s->channels; ++k)
        if (s->Channels()[k].outputFill < d)
            d = s->Channels()[k].outputFill;
    return d;
}

int GetInputSamples(PlugIn* p, MixContext*, bool, int n)
{
    auto* s = reinterpret_cast<Instance*>(p);
    const float attribute = s->attributes[ATTRIBUTE_STRETCHRATIO].LowFloat();
    // Leaving 1.0 starts from cleared state, as the ratio is exactly 1 only while not stretching.
    // Samples still buffered from an ending that had not finished are discarded then. A change
    // between two ratios other than 1 keeps the buffers and corrections.
    if (attribute != s->lastAttribute) {
        if (attribute == 1.0f) {
            s->mode = kEnding;
        } else if (s->ratio == 1.0f) {
            ClearState(s);
            s->mode = kStretching;
        }
        float r = attribute;
        if (!(r >= 0.5f))
            r = 0.5f;
        if (r > 2.0f)
            r = 2.0f;
        // Several independent channels get a narrower range: an attribute of 2.0 runs at 1.5 here,
        // but at 2.0 with one channel or combined channels.
        if (s->channels > 1 && s->multiChannelMode == MULTICHANNELMODE_INDEPENDENT_CHANNELS)
            r = r < 0.75f ? 0.75f : r > 1.5f ? 1.5f : r;
        s->ratio = r;
        s->lastAttribute = attribute;
    }
    if (s->mode == kPassThrough)
        return n;
    s->requested = n < 0 ? 0 : n;
    s->minimumFill = MinimumFill(s);
    int ask;
    // Stretching tops the window pair up to 2W whatever the frame needs. Ending and draining ask
    // only for what is missing: with 100 requested, 30 in the shortest output and 20 in the
    // window, the ask is 50, so the buffers can run empty.
    if (s->mode == kStretching)
        ask = 2 * s->w - s->fill;
    else
        ask = s->requested - (s->minimumFill + s->fill);
    s->asked = ask > 0 ? ask : 0;
    return s->asked;
}

// Appends n samples to a channel's output buffer; what would not fit is dropped.
void Append(Instance* s, ChannelRecord& ch, const float* from, int n)
{
    if (n > s->outputCapacity - ch.outputFill)
        n = s->outputCapacity - ch.outputFill;
    if (n <= 0)
        return;
    std::memcpy(ch.output + ch.outputFill, from, sizeof(float) * size_t(n));
    ch.outputFill += n;
}

// Appends the assembly of one window pair x (2W samples) for the decision (+k repeat, -k cut).
void Assemble(Instance* s, ChannelRecord& ch, const float* x, int decision)
{
    const int w = s->w;
    const float step = 1.0f / float(w);
    // Repeating writes k + W samples while W are consumed. The first k are copied, then the fade
    // starts at x[k], the direct successor, and glides back to the signal k samples earlier. It
    // ends near x[W - 1], so the next pair, starting at x[W], follows on smoothly.
    if (s->ratio >= 1.0f) {
        if (decision == 0) {
            Append(s, ch, x, w);
            return;
        }
        const int k = decision;
        Append(s, ch, x, k);
        int room = s->outputCapacity - ch.outputFill;
        float* out = ch.output + ch.outputFill;
        float g = 1.0f;
        const int n = w < room ? w : room;
        for (int j = 0; j < n; ++j) {
            out[j] = x[j] * (1.0f - g) + g * x[j + k];
            g -= step;
        }
        ch.outputFill += n > 0 ? n : 0;
        return;
    }
    if (decision == 0) {
        Append(s, ch, x, 2 * w);
        return;
    }
    // Cutting turns 2W samples into 2W - k: W of cross-fade from x[j] to x[j + k], then the W - k
    // samples left after it. With W = 432 and k = 300, 864 samples become 564.
    const int k = -decision;
    int room = s->outputCapacity - ch.outputFill;
    float* out = ch.output + ch.outputFill;
    float g = 0.0f;
    const int n = w < room ? w : room;
    for (int j = 0; j < n; ++j) {
        out[j] = x[j] * (1.0f - g) + g * x[j + k];
        g += step;
    }
    ch.outputFill += n > 0 ? n : 0;
    Append(s, ch, x + w + k, w - k);
}

// Moves n samples of every channel's buffered output to the context's output at `offset`.
void Move(Instance* s, MixContext* c, int offset, int n)
{
    if (n <= 0)
        return;
    for (int k = 0; k < s->channels; ++k) {
        ChannelRecord& ch = s->Channels()[k];
        std::memcpy(c->other->Channel(k) + offset, ch.output, sizeof(float) * size_t(n));
        // Source and destination overlap, hence memmove. Callers pass at most MinimumFill, so the
        // remaining count cannot go negative.
        std::memmove(ch.output, ch.output + n, sizeof(float) * size_t(ch.outputFill - n));
        ch.outputFill -= n;
    }
}

int Process(PlugIn* p, MixContext* c, bool)
{
    auto* s = reinterpret_cast<Instance*>(p);
    if (s->mode == kPassThrough)
        return 1;
    const int w = s->w;
    // 1. The input joins the window pair.
    int input = c->passSamples > 0 ? c->passSamples : 0;
    // Input beyond the room left in the pair is not taken, which keeps the copies inside the 2W
    // windows.
    if (input > 2 * w - s->fill)
        input = 2 * w - s->fill;
    for (int k = 0; k < s->channels; ++k)
        std::memcpy(s->Channels()[k].window + s->fill, c->current->Channel(k), sizeof(float) * size_t(input));
    if (s->combined) {
        // The channels are summed without dividing by their number: scaling the signal changes
        // correlation and energy alike, so the scores stay the same.
        float* sum = s->combined + s->fill;
        std::memcpy(sum, c->current->Channel(0), sizeof(float) * size_t(input));
        for (int k = 1; k < s->channels; ++k) {
            const float* in = c->current->Channel(k);
            for (int i = 0; i < input; ++i)
                sum[i] += in[i];
        }
    }
    s->fill += input;

    // 2. Analysis is due when the output runs short (and, stretching, a whole pair is there).
    const int requested = s->requested > kFrameSamples ? kFrameSamples : s->requested;
    const int shortest = MinimumFill(s);
    const bool due = shortest < requested && (s->mode != kStretching || s->fill >= 2 * w);
    int moved = shortest < requested ? shortest : requested;
    // Delivering the old output first makes room for what the analysis is about to append.
    Move(s, c, 0, moved);

    if (due) {
        int consumed = 0;
        if (s->mode == kStretching) {
            // In combined mode the channels share lag and ratio, and their corrections start
            // equal, so they all take the same decision and stay in step.
            const int shared = s->combined ? FindLag(s->combined, w, s->step) : 0;
            for (int k = 0; k < s->channels; ++k) {
                ChannelRecord& ch = s->Channels()[k];
                ch.lag = s->combined ? shared : FindLag(ch.window, w, s->step);
                Assemble(s, ch, ch.window, Decide(ch.lag, s->ratio, w, &ch.correction));
            }
            // When lengthening, the second window becomes the first of the next pair; when
            // shortening, the whole pair is used up.
            consumed = s->ratio >= 1.0f ? w : 2 * w;
        } else if (s->mode == kEnding) {
            // Join the stretched output to the live signal: what a channel holds beyond the
            // shortest channel fades into the window over at most 16 samples, so every channel
            // continues from the same input sample.
            const int base = MinimumFill(s);
            for (int k = 0; k < s->channels; ++k) {
                ChannelRecord& ch = s->Channels()[k];
                int x = ch.outputFill - base;
                if (x > 16)
                    x = 16;
                if (x > s->fill)
                    x = s->fill;
                float* out = ch.output + base;
                for (int j = 0; j < x; ++j) {
                    // The weights leave out 0 and 1: for x = 3 they are 0.25, 0.5 and 0.75.
                    const float g = float(j + 1) / float(x + 1);
                    out[j] = out[j] * (1.0f - g) + ch.window[j] * g;
                }
                // Whatever a channel held beyond the fade is dropped here. With the rest of the
                // window appended, the channels then hold equal amounts.
                ch.outputFill = base + x;
                Append(s, ch, ch.window + x, s->fill - x);
            }
            consumed = s->fill;
            // The join must happen once only; from here on the window is copied to the output
            // unchanged.
            s->mode = kDraining;
        } else {
            for (int k = 0; k < s->channels; ++k)
                Append(s, s->Channels()[k], s->Channels()[k].window, s->fill);
            consumed = s->fill;
        }
        if (consumed > s->fill)
            consumed = s->fill;
        const int rest = s->fill - consumed;
        for (int k = 0; k < s->channels; ++k)
            std::memmove(s->Channels()[k].window, s->Channels()[k].window + consumed, sizeof(float) * size_t(rest));
        if (s->combined)
            std::memmove(s->combined, s->combined + consumed, sizeof(float) * size_t(rest));
        s->fill = rest;
    }

    // Tops the frame up from the new output. With 100 requested and 40 delivered before the
    // analysis, up to 60 more go behind them.
    int more = MinimumFill(s);
    if (more > requested - moved)
        more = requested - moved;
    Move(s, c, moved, more);
    moved += more > 0 ? more : 0;

    // Checking channel 0 is enough, because the join left the channels equally full and Move takes
    // the same number from each.
    if (s->mode == kDraining && s->fill == 0 && (s->channels == 0 || s->Channels()[0].outputFill == 0))
        s->mode = kPassThrough;
    p->SetTailLength(float(2 * s->fill));
    c->SwapBuffers();
    // May be less than requested, for instance while the first window pair is still filling.
    c->passSamples = moved;
    return 1;
}

// The first three entries follow the ConstructorParam order and the last is the stretch ratio,
// matching the counts 3 and 1 in the descriptor.
ValueDef gDefs[] = {
    MakeDef(kValueInput, kValueFloat, 9.0, 1.0, 15.0),
    MakeDef(kValueInput, kValueEnum, 0.0, 0.0, 1.0),
    MakeDef(kValueInput, kValueEnum, 16.0, 1.0, 32.0),
    MakeDef(kValueInput, kValueFloat, 1.0, 0.5, 2.0),
};
const int8_t kChannels[] = {kChannelsAny, kChannelsSameAsInput, kChannelsEnd};

} // namespace

PlugInDescriptor gTimeStretchDescriptor = {
    "TimeStretch", &GetSize, &Construct, &GetInputSamples, &Process, kChannels, gDefs, nullptr,
    FourCc("TSt0"), PLUGINTYPE_INPUT_PROCESS, 3, 1, 0, {0, 0}, 0,
};

// The cast is unchecked, so these read-outs need an instance built by this plug-in's Construct.
uint32_t TimeStretchPlugIn::GetMode(const PlugIn* instance)
{
    return reinterpret_cast<const Instance*>(instance)->mode;
}

float TimeStretchPlugIn::GetRatio(const PlugIn* instance) { return reinterpret_cast<const Instance*>(instance)->ratio; }

int TimeStretchPlugIn::GetWindow(const PlugIn* instance) { return reinterpret_cast<const Instance*>(instance)->w; }

} // namespace zt::audio::core
