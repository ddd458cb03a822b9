/*
 * Plays a recording divided into grains so that its cycle follows a speed attribute. Bind checks
 * the image and the tables that map speed to sample position and position to grain, and everything
 * else relies on those checks. GetInputSamples stores the frame size, then Process reads it, so
 * they must run in that order. About every 10 ms of stream time Process compares the read position
 * with the place for the current speed, cross-fades to a new place if needed, and fills the frame
 * by resampling grains to the wanted cycle length. Play and stop reach it through queued commands.
 */
#include "packages/audiolibs/granular/MorvanePlayer.h"

#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/decoders/XasDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace zt::audio::core {
namespace {

// Copying the bytes allows reads at unaligned addresses; the value is taken in the machine's own
// byte order.
uint32_t U32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

float F32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// Rounded to the nearest integer, halves away from zero.
int64_t RoundHalfAway(double x) { return int64_t(std::llround(x)); }

// The resampling scratch is one channel area: inputs + 1 floats must fit.
constexpr int kMaxScratchInputs = kFrameSamples - 1;
// Process looks the grain length up again for each chunk, so this bounds how many recorded samples
// are read at one length.
constexpr int kMaxFillInputs = 64;

} // namespace

// The image holds a 0x20-byte header, m + 1 speed entries, n + 1 grain entries and then the sample
// blocks. Only pointers into it are kept, so it must outlive this object. The object is reset
// first, so a failed call leaves no earlier binding behind.
bool MorvaneSynthData::Bind(const uint8_t* image, size_t size)
{
    *this = MorvaneSynthData{};
    if (image == nullptr || size < 0x20 || std::memcmp(image, "Mrvn2", 5) != 0)
        return false;
    const float low = F32(image + 0x08);
    const float high = F32(image + 0x0C);
    // The counts are widened to 64 bits so the size sums below cannot wrap.
    const uint64_t m = U32(image + 0x10);
    const uint64_t n = U32(image + 0x14);
    const uint64_t s = U32(image + 0x18);
    const uint32_t rate = U32(image + 0x1C);
    // GrainLength reads entries 2 and n - 2, so fewer than two grains cannot be used.
    if (!std::isfinite(low) || !std::isfinite(high) || rate == 0 || n < 2)
        return false;
    // With m = 10 and n = 100 the blocks start at 32 + 44 + 404 = 480. The sample count is then
    // rounded up to whole blocks, and the tables are read only once all this is known to fit in
    // the image.
    const uint64_t blocks = 0x20 + 4 * (m + 1) + 4 * (n + 1);
    const uint64_t end = blocks + kBlockBytes * ((s + kBlockSamples - 1) / kBlockSamples);
    if (end > size)
        return false;
    // Every grain holds at least one sample: grain lengths divide.
    const uint8_t* grains = image + 0x20 + 4 * (m + 1);
    for (uint64_t k = 0; k < n; ++k)
        if (U32(grains + 4 * (k + 1)) <= U32(grains + 4 * k))
            return false;
    m_image = image;
    m_blocks = image + blocks;
    m_low = low;
    m_high = high;
    m_speedSteps = uint32_t(m);
    m_grains = uint32_t(n);
    m_samples = uint32_t(s);
    m_rate = rate;
    return true;
}

uint32_t MorvaneSynthData::SpeedEntry(uint32_t k) const { return U32(m_image + 0x20 + 4 * size_t(k)); }

uint32_t MorvaneSynthData::GrainEntry(uint32_t k) const
{
    return U32(m_image + 0x20 + 4 * (size_t(m_speedSteps) + 1) + 4 * size_t(k));
}

// Interpolates between speed entries spread evenly from low to high. With low 1000, high 5000 and
// m = 4, a speed of 2500 gives f = 1.5, halfway between entries 1 and 2. NaN takes the first
// entry.
int64_t MorvaneSynthData::SpeedToPosition(float rpm) const
{
    const uint32_t m = m_speedSteps;
    if (m < 1)
        return 0;
    if (!(rpm > m_low))
        return SpeedEntry(0);
    if (rpm >= m_high)
        return SpeedEntry(m);
    // Past the two range checks low < rpm < high holds, so the divisor is positive.
    const double f = (double(rpm) - m_low) * m / (double(m_high) - m_low);
    const double k = std::floor(f);
    if (k >= m) // rounding just below the highest speed
        return SpeedEntry(m);
    const uint32_t i = uint32_t(k);
    const double a = SpeedEntry(i);
    const double b = SpeedEntry(i + 1);
    return RoundHalfAway(a + (f - k) * (b - a));
}

int64_t MorvaneSynthData::GrainToPosition(double g) const
{
    const uint32_t n = m_grains;
    if (n < 1 || !(g > 0.0))
        return GrainEntry(0);
    if (g >= n)
        return GrainEntry(n);
    const double k = std::floor(g);
    const uint32_t i = uint32_t(k);
    const double a = GrainEntry(i);
    const double b = GrainEntry(i + 1);
    return RoundHalfAway(a + (g - k) * (b - a));
}

// Inverse of GrainToPosition up to rounding: 225 in a grain from 200 to 300 numbered 2 gives 2.25.
// The division relies on the strictly rising entries that Bind demands.
double MorvaneSynthData::PositionToGrain(int64_t p) const
{
    const uint32_t n = m_grains;
    if (n < 1 || p <= GrainEntry(0))
        return 0.0;
    if (p >= GrainEntry(n))
        return n;
    // Grain starts increase: the grain k with entry k <= p < entry k + 1.
    uint32_t low = 0;
    uint32_t high = n;
    while (high - low > 1) {
        const uint32_t mid = low + (high - low) / 2;
        if (GrainEntry(mid) <= p)
            low = mid;
        else
            high = mid;
    }
    const double a = GrainEntry(low);
    const double b = GrainEntry(low + 1);
    return low + (double(p) - a) / (b - a);
}

// Gives a length that changes smoothly with g instead of jumping at grain borders. At a whole
// number k it is the mean of grains k - 1 and k, and in between it is interpolated. With entries
// 0, 100, 220 and 360, g = 1.5 lies between 110 and 130 and gives 120.
double MorvaneSynthData::GrainLength(double g) const
{
    const int64_t n = m_grains;
    if (!(g == g))
        g = 0.0;
    // Clamping before the conversion keeps huge values within integer range; the branches below
    // then treat them as lying beyond either end.
    const double kf = std::floor(std::clamp(g, -1.0, double(n) + 1.0));
    const int64_t k = int64_t(kf);
    auto e = [&](int64_t i) { return double(GrainEntry(uint32_t(i))); };
    // The first grain has no left neighbour, so its own length stands at 0. The last branch does
    // the same at n.
    if (k < 1) {
        const double d0 = e(1) - e(0);
        const double d1 = (e(2) - e(0)) / 2.0;
        const double frac = k < 0 ? 0.0 : g - kf;
        return d0 + (d1 - d0) * frac;
    }
    if (k < n - 1) {
        const double d0 = (e(k + 1) - e(k - 1)) / 2.0;
        const double d1 = (e(k + 2) - e(k)) / 2.0;
        return d0 + (d1 - d0) * (g - kf);
    }
    const double d0 = (e(n) - e(n - 2)) / 2.0;
    const double d1 = e(n) - e(n - 1);
    const double frac = k < n ? g - kf : 1.0;
    return d0 + (d1 - d0) * frac;
}

// Keeps a single decoded block. The block number is not checked here; GetSamples checks the sample
// range before it gets this far.
void MorvaneSynthData::Decode(int64_t block)
{
    const uint8_t* b = m_blocks + size_t(block) * kBlockBytes;
    XasDecoder::DecodeSubBlock(b, b + 4, 1, m_decoded);
    m_decodedBlock = block;
}

// Turns `inputs` recorded samples into `outputs` samples by linear interpolation, or copies them
// if the counts match. On failure `out` is not written, so callers fill in silence themselves. The
// scratch area must hold inputs + 1 floats.
bool MorvaneSynthData::GetSamples(int64_t start, int inputs, int outputs, float* out, float* scratch)
{
    if (start < 0 || start + inputs - 1 >= int64_t(m_samples)) {
        std::printf("MorvaneSynthData::GetSamples FAILED! Startsample=%d numInputSamples=%d mSampleCount=%d\n",
                    int(start), inputs, int(m_samples));
        std::fflush(stdout);
        return false;
    }
    if (outputs <= 0 || inputs < 0)
        return true;
    int64_t position = start;
    auto next = [&]() {
        const int64_t block = position / kBlockSamples;
        if (block != m_decodedBlock)
            Decode(block);
        return m_decoded[position++ % kBlockSamples];
    };
    if (inputs == outputs) {
        for (int i = 0; i < inputs; ++i)
            out[i] = next();
        m_lastDelivered = out[inputs - 1];
        return true;
    }
    // Starting from the last sample of the previous call joins consecutive chunks without a step.
    scratch[0] = m_lastDelivered;
    for (int i = 0; i < inputs; ++i)
        scratch[1 + i] = next();
    // 16.16 fixed point: 3 inputs to 4 outputs give a step of 49152, so the outputs lie at 0.75,
    // 1.5, 2.25 and 3. The step is rounded down, so scratch[at + 1] never passes index `inputs`;
    // the final output is set exactly instead of relying on the sum.
    const uint32_t step = uint32_t(inputs) * 65536u / uint32_t(outputs);
    for (int i = 0; i < outputs - 1; ++i) {
        const uint32_t phase = uint32_t(i + 1) * step;
        const uint32_t at = phase >> 16;
        out[i] = scratch[at] + float(phase & 0xFFFF) / 65536.0f * (scratch[at + 1] - scratch[at]);
    }
    out[outputs - 1] = scratch[inputs];
    m_lastDelivered = scratch[inputs];
    return true;
}

// Returns a value from 0 up to but not including x, for positive x, taken from the state before it
// advances: state 0x40000000 and x = 4 give 2. The state advances even when x is 0.
double MorvanePlayer::Random(uint32_t* state, double x)
{
    const uint32_t s = *state;
    const double r = x * std::ldexp(1.0, -31) * double(s % 0x7FFFFFFFu);
    const uint32_t b = s ^ 0x1D872B41u;
    const uint32_t t = (b >> 5) ^ b;
    *state = (t << 27) ^ t ^ b;
    return r;
}

namespace {

// The header must come first, because Of() casts the PlugIn pointer directly.
struct Instance {
    PlugIn header;
    Value attributes[5];
    uint8_t playing;
    int32_t requested;
    MorvaneSynthData data;
    float announcedRate;
    double nextDecision;
    int64_t readPosition;
    uint32_t random;
};

Instance* Of(PlugIn* p) { return reinterpret_cast<Instance*>(p); }

struct PlayingCommand {
    CommandHandler handler;
    Instance* player;
};

uint32_t ExecutePlay(void* record)
{
    static_cast<PlayingCommand*>(record)->player->playing = 1;
    return sizeof(PlayingCommand);
}

uint32_t ExecuteStop(void* record)
{
    static_cast<PlayingCommand*>(record)->player->playing = 0;
    return sizeof(PlayingCommand);
}

void Release(PlugIn*) {}

// The flag is not changed here but when the queued command executes, so a play or stop takes
// effect only then.
void HandleEvent(PlugIn* p, int eventIndex, Value*)
{
    if (eventIndex != MorvanePlayer::EVENT_PLAY && eventIndex != MorvanePlayer::EVENT_STOP)
        return;
    PlayingCommand record{eventIndex == MorvanePlayer::EVENT_PLAY ? &ExecutePlay : &ExecuteStop, Of(p)};
    p->system->AppendCommand(&record, sizeof record);
}

uint32_t GetRequestTicks(PlugIn*) { return 0; }

const PlugInMethods kMethods = {&Release, &HandleEvent, &GetRequestTicks, kDefaultPlugInMethods.Destroy};

uint32_t GetSize(const PlugInSpec*) { return sizeof(Instance); }

bool Construct(PlugIn* p, const Value* values)
{
    Instance* s = Of(p);
    p->methods = &kMethods;
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    s->playing = 0;
    s->requested = 0;
    // The surrounding memory is reached by a cast, so this member has to be constructed in place
    // before Bind assigns to it.
    new (&s->data) MorvaneSynthData();
    s->nextDecision = 0.0;
    s->readPosition = 0;
    // A fixed seed: instances given the same inputs make the same series of choices.
    s->random = 0x12345678u;
    if (values == nullptr)
        return false;
    const auto* image = static_cast<const uint8_t*>(values[MorvanePlayer::CONSTRUCTORPARAM_DATA].AsPointer());
    const double size = values[MorvanePlayer::CONSTRUCTORPARAM_DATASIZE].Number();
    // The negated comparison also rejects NaN, and the upper bound keeps the conversion within a
    // 64-bit size_t.
    if (!(size > 0.0) || !s->data.Bind(image, size_t(std::min(size, 1e15))))
        return false;
    s->attributes[MorvanePlayer::ATTRIBUTE_SAMPLERATE] = Value::Float(float(s->data.SampleRate()));
    s->attributes[MorvanePlayer::ATTRIBUTE_MINRPM] = Value::Float(s->data.Low());
    s->attributes[MorvanePlayer::ATTRIBUTE_MAXRPM] = Value::Float(s->data.High());
    // Without a system the value is 0, which Bind rules out as a recorded rate, so Process is
    // certain to announce its rate first.
    s->announcedRate = p->system ? p->system->sampleRate : 0.0f;
    return true;
}

int GetInputSamples(PlugIn* p, MixContext*, bool, int wanted)
{
    Of(p)->requested = wanted;
    return 0;
}

// Samples of output for `inputs` recorded ones: within the scratch area.
int ScratchInputs(double inputs) { return inputs > kMaxScratchInputs ? kMaxScratchInputs : (inputs > 0 ? int(inputs) : 0); }

int Process(PlugIn* p, MixContext* c, bool)
{
    Instance* s = Of(p);
    if (!s->playing)
        return 0;
    MorvaneSynthData& d = s->data;
    const float rate = float(d.SampleRate());
    const int channels = std::min<int>(p->outputChannels, kMaxChannels);
    // A rate other than the announced one is published in a frame with no samples; sound starts
    // with the following call.
    if (rate != s->announcedRate) {
        c->passSamples = 0;
        c->channelCount = uint8_t(channels);
        c->signalSampleRate = rate;
        s->announcedRate = rate;
        return 1;
    }
    const int total = std::clamp(s->requested, 0, kFrameSamples);
    int requested = total;
    c->passSamples = requested;
    c->channelCount = uint8_t(channels);
    c->signalSampleRate = rate;
    float rpm = 0.0f;
    float spreadAttribute = 0.0f;
    p->GetAttributeFloat(MorvanePlayer::ATTRIBUTE_RPM, &rpm);
    p->GetAttributeFloat(MorvanePlayer::ATTRIBUTE_GRAINSPREAD, &spreadAttribute);
    const double spread = std::clamp(double(spreadAttribute), 0.0, double(d.Grains() - 1));
    const int fade = int(rate * 0.0005);
    // Channels 2 and 3 of the output serve as work areas, so they must not be needed any more when
    // the finished signal is copied over them at the end.
    float* out = c->other->Channel(0);
    float* temp = c->other->Channel(2);
    float* scratch = c->other->Channel(3);
    int written = 0;
    int64_t& read = s->readPosition;

    // Speed 0 has no cycle to read: silence, the position kept.
    if (rpm > 0.0f) {
        // A grain is made to last 120 / rpm seconds, two revolutions: 1920 samples at 48000 Hz and
        // 3000 rpm.
        const double cycle = double(rate) * 120.0 / rpm;
        // A frame shorter than the fade postpones the decision, so a fade never crosses a frame
        // border.
        if (s->nextDecision <= c->streamTime && requested >= fade) {
            const double j = d.PositionToGrain(read);
            const double target = d.PositionToGrain(d.SpeedToPosition(rpm));
            double base = target - spread * 0.5;
            base = std::max(base, 0.0);
            // Keeps the choice two grains short of the end. With 100 grains, spread 4 and target
            // 99, base drops from 97 to 94 and v falls between 94 and 98. Base may turn negative
            // at a very wide spread, which GrainToPosition maps to the start.
            base = std::min(base, double(d.Grains()) - spread - 2.0);
            const double v = base + MorvanePlayer::Random(&s->random, spread);
            const int64_t x = d.GrainToPosition(v);
            int64_t moved = read;
            // Jumps cover whole grains, so the place within the cycle is kept: from 10.3 towards
            // 7.8 the move is 2 grains, to 8.3. Forward jumps happen only if the goal is more than
            // one grain length ahead; anything nearer is reached by reading on.
            if (x < read) {
                const double t = std::trunc(j - v);
                if (t > 0.0)
                    moved = d.GrainToPosition(j - t);
            } else if (double(read) + std::trunc(d.GrainLength(j)) < double(x)) {
                moved = d.GrainToPosition(j + std::trunc(v - j));
            }
            s->nextDecision = c->streamTime + 0.01;
            if (moved != read) {
                // No cross-fade before the first frame has cached blocks.
                const int n = d.HasCache() ? fade : 0;
                if (n > 0) {
                    // The same length-to-cycle scaling as in the fill loop: a grain of 960 samples
                    // at a cycle of 1920 needs 12 recorded samples for 24 outputs.
                    const int in = ScratchInputs(std::trunc(d.GrainLength(j) * n / cycle));
                    if (!d.GetSamples(read, in, n, temp, scratch))
                        std::fill(temp, temp + n, 0.0f);
                    for (int i = 0; i < n; ++i)
                        out[i] = temp[i] * (1.0f - float(i) / float(n));
                }
                // Outside the fade test on purpose: without a fade the position still has to move.
                read = moved;
                if (n > 0) {
                    const int k = ScratchInputs(std::trunc(n * d.GrainLength(d.PositionToGrain(moved)) / cycle));
                    if (!d.GetSamples(moved, k, n, temp, scratch))
                        std::fill(temp, temp + n, 0.0f);
                    for (int i = 0; i < n; ++i)
                        out[i] += temp[i] * (float(i) / float(n));
                    requested -= n;
                    written = n;
                    // Only the samples read at the new place count; those faded out at the old one
                    // are left behind.
                    read += k;
                }
            }
        }
        while (requested > 0) {
            const double length = d.GrainLength(d.PositionToGrain(read));
            int q = requested;
            double inputs = std::trunc(length * q / cycle);
            // Shrinks the output chunk to match 64 inputs. With length 960, cycle 1920 and q =
            // 256, 128 inputs would be needed, so q becomes 128 and the loop goes round again.
            if (inputs > kMaxFillInputs) {
                const double fit = std::trunc(cycle * kMaxFillInputs / length);
                q = fit < q ? int(fit) : q;
                inputs = kMaxFillInputs;
            }
            // A cycle under 1/64 of the grain gives chunks of no output: nothing can be read.
            if (q <= 0)
                break;
            // A read beyond the recording yields silence, but position and count still advance, so
            // the loop ends.
            if (!d.GetSamples(read, int(inputs), q, out + written, scratch))
                std::fill(out + written, out + written + q, 0.0f);
            requested -= q;
            written += q;
            read += int64_t(inputs);
        }
    }
    // Covers speed 0 and a loop that stopped early, so no old buffer content is heard.
    std::fill(out + written, out + total, 0.0f);
    for (int k = 1; k < channels; ++k)
        std::copy(out, out + total, c->other->Channel(k));
    d.SetCache(read / MorvaneSynthData::kBlockSamples);
    c->SwapBuffers();
    return 1;
}

// Two constructor parameters, then five attributes: speed and spread as inputs, then the three
// outputs Construct fills in. The counts 2, 5 and 2 in the descriptor must match this table and
// kEvents.
ValueDef gDefs[] = {
    MakeDef(kValueInput, kValuePointer, 0.0, 0.0, 0.0),
    MakeDef(kValueInput, kValueInteger, 0.0, 0.0, 4294967295.0),
    MakeDef(kValueInput, kValueFloat, 1000.0, 0.0, 20000.0),
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 20000.0),
    MakeDef(kValueOutput, kValueFloat, 1000.0, 0.0, 196000.0),
    MakeDef(kValueOutput, kValueFloat, 1000.0, 0.0, 20000.0),
    MakeDef(kValueOutput, kValueFloat, 10000.0, 0.0, 20000.0),
};
const EventDef kEvents[] = {{0, 0}, {0, 0}};
const int8_t kChannels[] = {0, 1, kChannelsEnd};

} // namespace

PlugInDescriptor gMorvanePlayerDescriptor = {
    "MorvanePlayer", &GetSize, &Construct, &GetInputSamples, &Process, kChannels, gDefs, kEvents,
    FourCc("Mrv0"), PLUGINTYPE_INPUT_SOURCE, 2, 5, 2, {0, 0}, 0,
};

PlugInDescriptor* MorvanePlayer::GetDescriptor() { return &gMorvanePlayerDescriptor; }

} // namespace zt::audio::core
