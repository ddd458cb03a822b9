/*
 * Writes a mono input into a circular delay line and mixes taps of it, one direct path and a
 * number of reflections, to the speakers. HandleEvent queues settings records, ExecuteApply copies
 * them into a three-slot ring, and Parse, called from Render when the previous interval has run
 * out, turns the oldest into ramps of delay and gain plus filter coefficients. Each path has two
 * records, so a reset can fade one out while the other fades in. Rendering starts after two
 * applied records; before that, Process sends the input undelayed to the centre. Process must
 * write a frame to the line before Render reads it.
 */
#include "packages/audiocore/plugins/Pan3D.h"

#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"
#include "packages/audiocore/plugins/Iir2.h"

#include <cmath>
#include <cstring>

namespace zt::audio::core {

namespace Pan3D {

namespace {
constexpr float kPi = 3.1415927f;
} // namespace

// Pans between the two speakers around the direction with cosine and sine gains, which keeps the
// power constant. Azimuth is in degrees clockwise from the front; a is its counter-clockwise form
// in radians.
void DirectPan(float focus, float azimuth, float gain, float centreShare, float out[kSpeakers])
{
    for (int k = 0; k < kSpeakers; ++k)
        out[k] = 0.0f;
    // One fold is enough for azimuths from 0 to 360. Azimuth 90 becomes 270 and then -90 degrees,
    // which selects front right and rear right with t = 45 degrees, so 0.707 each.
    float a = (360.0f - azimuth) * kPi / 180.0f;
    if (a > kPi)
        a -= 6.2831855f;
    int p, q;
    float t;
    bool front = false;
    if (a <= -2.3561945f) {
        p = kRearRight, q = kRearLeft, t = -2.3561945f - a;
    } else if (a <= -0.7853982f) {
        p = kFrontRight, q = kRearRight, t = -0.7853982f - a;
    } else if (a <= 0.7853982f) {
        p = kFrontLeft, q = kFrontRight, t = 0.7853982f - a;
        front = true;
    } else if (a <= 2.3561945f) {
        p = kRearLeft, q = kFrontLeft, t = 2.3561945f - a;
    } else {
        // The rear sector straddles the wrap at 180 degrees. Here t lies between -315 and -270
        // degrees, one full turn below the 45 to 90 degrees meant, so cosine and sine are still
        // right.
        p = kRearRight, q = kRearLeft, t = -2.3561945f - a;
    }
    float nearShare = 1.0f, farShare = 0.0f;
    // Focus 1 or more keeps all the gain on the near pair, 0 splits it evenly with the diagonally
    // opposite speakers, and -1 moves it all across.
    if (!(focus > 1.0f)) {
        nearShare = (focus + 1.0f) / 2.0f;
        farShare = (1.0f - focus) / 2.0f;
    }
    auto opposite = [](int s) {
        switch (s) {
        case kFrontLeft: return int(kRearRight);
        case kFrontRight: return int(kRearLeft);
        case kRearLeft: return int(kFrontRight);
        default: return int(kFrontLeft);
        }
    };
    const float c = std::cos(t), s = std::sin(t);
    out[p] += c * nearShare * gain;
    out[q] += s * nearShare * gain;
    out[opposite(p)] += c * farShare * gain;
    out[opposite(q)] += s * farShare * gain;
    if (front && centreShare > 1e-10f) {
        // Only the part common to both front speakers moves to the centre. Straight ahead with
        // gain, focus and share all 1, both 0.707 gains drop to 0 and the centre gets 0.707 x
        // 1.414, about 1.
        const float m = out[kFrontLeft] < out[kFrontRight] ? out[kFrontLeft] : out[kFrontRight];
        const float k = centreShare * m;
        out[kFrontLeft] -= k;
        out[kFrontRight] -= k;
        out[kCentre] = k * std::cos(a) * 1.414f;
    }
}

// Uses the same sectors as DirectPan, without focus or centre share.
void ReflectionPan(float azimuth, float gain, float out[kSpeakers])
{
    for (int k = 0; k < kSpeakers; ++k)
        out[k] = 0.0f;
    float a = (360.0f - azimuth) * kPi / 180.0f;
    if (a > kPi)
        a -= 6.2831855f;
    int p, q;
    float t;
    if (a <= -2.3561945f)
        p = kRearRight, q = kRearLeft, t = -2.3561945f - a;
    else if (a <= -0.7853982f)
        p = kFrontRight, q = kRearRight, t = -0.7853982f - a;
    else if (a <= 0.7853982f)
        p = kFrontLeft, q = kFrontRight, t = 0.7853982f - a;
    else if (a <= 2.3561945f)
        p = kRearLeft, q = kFrontLeft, t = 2.3561945f - a;
    else
        p = kRearRight, q = kRearLeft, t = -2.3561945f - a;
    // The absolute value removes tiny negative results at sector edges, where rounding can push a
    // sine or cosine just below zero.
    out[p] = std::fabs(std::cos(t)) * gain;
    out[q] = std::fabs(std::sin(t)) * gain;
}

} // namespace Pan3D

namespace {

using namespace Pan3D;

constexpr int kWorkSamples = 772;
constexpr int kMaxInterval = 1800;
// The read point advances by 1 - rate per sample, so a rate below 1 keeps it moving forwards.
constexpr float kMaxRate = 0.99f;
// Just under 1/65536; it turns the low 16 bits of a fixed-point position into an interpolation
// weight below 1.
constexpr float kFractionScale = 1.5257999621098861e-05f;

// A fading path or speaker still sounds while its gain ramps down, and is switched off when the
// ramp ends.
enum PathState : uint8_t { kOff = 0, kOn = 1, kFading = 2 };
// The numeric order matters: Process renders from kStarting upwards. ExecuteApply moves the state
// forward as records arrive, and Render moves it to kRunning or kStarved.
enum RenderState : uint32_t {
    kStopped = 0,
    kOneRecord = 1,
    kStarting = 2,
    kRunning = 3,
    kStarved = 4,
    kOneWhileStarved = 5,
    kRestarting = 6,
};

// One playing instance of a path. The ramp counters hold the samples left; rate is the change of
// delay per sample and increment the change of gain per sample.
struct PathRecord {
    Biquad lowPass;
    BiquadCoefficients lowPassCoefficients;
    float increment[kSpeakers];
    float gain[kSpeakers];
    int32_t gainRamp;
    float targetDelay;
    float delay;
    float rate;
    int32_t delayRamp;
    uint8_t speakerState[kSpeakers];
    uint8_t state;
    // Used by the direct path's records only.
    Biquad shelf;
    BiquadCoefficients shelfCoefficients;
};

struct Instance {
    PlugIn header;
    Value attributes[1];
    float rate;
    float parseRate;
    float inverseRate;
    float maxDelaySeconds;
    uint32_t maxDelay; // n, samples
    int reflections;  // R
    uint32_t lineLength; // L
    uint32_t writePosition;
    uint32_t renderState;
    // Samples until the next settings record takes effect; it also serves as the ramp length for
    // continuous updates.
    int32_t untilDue;
    uint8_t* slots;
    // Set when a slot is filled and cleared by Parse once the record is used.
    uint8_t ready[3];
    uint8_t writeIndex;
    uint8_t readIndex;
    // Picks which of the two direct records is current; the other may still be fading out.
    uint8_t directSelector;
    void* block;
    float* work;
    float* line;
    PathRecord* direct;      // 2 records
    PathRecord* reflected;   // 2R records: i and R + i
    // One selector byte per reflection lies directly behind the structure, in the extra bytes that
    // GetSize adds.
    uint8_t* ReflectionSelectors() { return reinterpret_cast<uint8_t*>(this + 1); }
};

struct ApplyCommand {
    CommandHandler handler;
    Instance* instance;
    const void* settings;
};
struct StopCommand {
    CommandHandler handler;
    Instance* instance;
};

// The alignment must be a power of two: 3088 bytes aligned to 128 become 3200.
size_t AlignUp(size_t n, size_t a) { return (n + a - 1) & ~(a - 1); }

// GetSize and Construct both call this, and they must agree, since the count sets the number of
// selector bytes behind the instance. The negated comparison also turns NaN into 0.
int ReflectionCount(const Value* values)
{
    if (!values)
        return kMaxReflections;
    const double r = values[CONSTRUCTORPARAM_MAXREFLECTIONS].Number();
    if (!(r > 0.0))
        return 0;
    // The settings record holds 32 reflected paths: more cannot be served.
    if (r >= double(kMaxReflections))
        return kMaxReflections;
    return RoundToInt(r);
}

uint32_t GetSize(const PlugInSpec* spec)
{
    const int r = ReflectionCount(static_cast<const Value*>(spec->constructorValues));
    return uint32_t(AlignUp(sizeof(Instance) + size_t(r), 16));
}

// A float of the settings record; values that are not finite read as 0 (a silent, centred,
// undelayed path) so that one bad word cannot fill the mix with NaNs.
float Word(const uint8_t* slot, int index)
{
    float f;
    std::memcpy(&f, slot + 4 * index, 4);
    return std::isfinite(f) ? f : 0.0f;
}
uint8_t Flags(const uint8_t* slot, int index) { return slot[4 * index]; }

// Clearing the pointer makes a second call harmless, and a failed allocation leaves it null as
// well.
void Release(PlugIn* p)
{
    auto* s = reinterpret_cast<Instance*>(p);
    if (s->block) {
        p->system->Free(s->block);
        s->block = nullptr;
    }
}

// Null settings stop the rendering. Otherwise two records are needed to leave the stopped or
// starved state, so that a following record is already waiting when the first one is parsed.
uint32_t ExecuteApply(void* record)
{
    auto* r = static_cast<ApplyCommand*>(record);
    Instance* s = r->instance;
    if (!r->settings) {
        s->renderState = kStopped;
        return sizeof(ApplyCommand);
    }
    switch (s->renderState) {
    case kStopped: s->renderState = kOneRecord; break;
    case kOneRecord: s->renderState = kStarting; break;
    case kStarved: s->renderState = kOneWhileStarved; break;
    case kOneWhileStarved: s->renderState = kRestarting; break;
    default: break;
    }
    std::memcpy(s->slots + size_t(s->writeIndex) * kSettingsBytes, r->settings, kSettingsBytes);
    s->ready[s->writeIndex] = 1;
    const uint8_t next = uint8_t((s->writeIndex + 1) % 3);
    // A full ring keeps writing into its newest slot.
    if (!(next == s->readIndex && s->ready[next]))
        s->writeIndex = next;
    return sizeof(ApplyCommand);
}

uint32_t ExecuteStop(void* record)
{
    static_cast<StopCommand*>(record)->instance->renderState = kStopped;
    return sizeof(StopCommand);
}

void HandleEvent(PlugIn* p, int eventIndex, Value* params)
{
    auto* s = reinterpret_cast<Instance*>(p);
    if (eventIndex == EVENT_APPLYDSPSETTINGS) {
        // Only the pointer is queued. The settings are copied when the command executes, so the
        // caller's buffer must stay valid until then.
        ApplyCommand record{&ExecuteApply, s, params ? params[APPLYDSPSETTINGSPARAM_DSPSETTINGS].AsPointer() : nullptr};
        p->system->AppendCommand(&record, sizeof record);
        return;
    }
    StopCommand record{&ExecuteStop, s};
    p->system->AppendCommand(&record, sizeof record);
}

uint32_t NoTicks(PlugIn*) { return 0; }

const PlugInMethods kMethods = {&Release, &HandleEvent, &NoTicks, kDefaultPlugInMethods.Destroy};

void ClearRecord(PathRecord* r) { std::memset(r, 0, sizeof *r); }

bool Construct(PlugIn* p, const Value* values)
{
    auto* s = reinterpret_cast<Instance*>(p);
    p->methods = &kMethods;
    s->block = nullptr;
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    double maxDelay = values ? values[CONSTRUCTORPARAM_MAXDELAY].Number() : 1.0;
    // The negated comparison sends NaN to 0 along with negative values.
    if (!(maxDelay >= 0.0))
        maxDelay = 0.0;
    if (maxDelay > 10.0)
        maxDelay = 10.0;
    s->maxDelaySeconds = float(maxDelay);
    s->reflections = ReflectionCount(values);
    s->rate = p->system->sampleRate;
    s->parseRate = 0.0f;
    s->inverseRate = 0.0f;
    const double n = std::nearbyint(double(s->rate) * maxDelay);
    s->maxDelay = n > 0.0 ? uint32_t(n) : 0u;
    // A multiple of 256 with room for the longest delay plus the frame being written. At 48000 Hz
    // and 0.2 seconds, 9600 samples round up to 9728 and the line is 10240 long.
    s->lineLength = uint32_t(AlignUp(s->maxDelay, 256)) + 512;
    std::memset(s->ReflectionSelectors(), 0, size_t(s->reflections));

    // One allocation holds all five areas in this order, and the pointers below must add up the
    // same sizes. The reflected records come last, as their number varies.
    const size_t work = AlignUp(sizeof(float) * kWorkSamples, 128);
    const size_t line = AlignUp(sizeof(float) * s->lineLength, 128);
    const size_t slots = AlignUp(3 * kSettingsBytes, 128);
    const size_t direct = AlignUp(2 * sizeof(PathRecord), 128);
    const size_t reflected = 2 * size_t(s->reflections) * sizeof(PathRecord);
    const size_t bytes = work + line + slots + direct + reflected;
    auto* block = static_cast<uint8_t*>(
        p->system->Alloc(bytes, "zt::audio::core::Pan3D::Delay line, internal buffer and DSPSettingsLocal", 128));
    if (!block)
        return false;
    // Zeroed records are in state kOff, so no path sounds until Parse sets it up.
    std::memset(block, 0, bytes);
    s->block = block;
    s->work = reinterpret_cast<float*>(block);
    s->line = reinterpret_cast<float*>(block + work);
    s->slots = block + work + line;
    s->direct = reinterpret_cast<PathRecord*>(block + work + line + slots);
    s->reflected = reinterpret_cast<PathRecord*>(block + work + line + slots + direct);
    s->writePosition = 0;
    s->renderState = kStopped;
    s->untilDue = 0;
    s->ready[0] = s->ready[1] = s->ready[2] = 0;
    s->writeIndex = s->readIndex = 0;
    s->directSelector = 0;
    // The tail is the full line length in samples, because input can still sound that long after
    // it was written.
    p->SetTailLength(float(s->lineLength));
    return true;
}

// Drops queued settings as well as path state, so two new records must be applied before Render
// runs again.
void Reset(Instance* s)
{
    ClearRecord(&s->direct[0]);
    ClearRecord(&s->direct[1]);
    for (int i = 0; i < 2 * s->reflections; ++i)
        ClearRecord(&s->reflected[i]);
    s->directSelector = 0;
    std::memset(s->ReflectionSelectors(), 0, size_t(s->reflections));
    s->untilDue = 0;
    s->renderState = kStopped;
    s->ready[0] = s->ready[1] = s->ready[2] = 0;
    s->writeIndex = s->readIndex = 0;
}

// ---- filters ----

void SetLowPass(PathRecord* r, float x)
{
    BiquadCoefficients& c = r->lowPassCoefficients;
    // A cut-off below a thousandth of the sample rate, or NaN, sets every coefficient to zero,
    // which silences the path.
    if (!(x >= 0.001f)) {
        c = BiquadCoefficients{0, 0, 0, 0, 0};
        return;
    }
    const float k = std::tan(3.1415927f * x);
    const float k2 = k * k;
    const float h = 1.0f / (1.0f + 1.414f * k + k2);
    c.b0 = k2 * h;
    c.b1 = 2.0f * k2 * h;
    c.b2 = k2 * h;
    c.a1 = 2.0f * (k2 - 1.0f) * h;
    c.a2 = (1.0f - 1.414f * k + k2) * h;
}

// Boosts by the linear factor g at 0 Hz and leaves the highest frequencies at gain 1.
void SetLowShelf(PathRecord* r, float x, float g)
{
    BiquadCoefficients& c = r->shelfCoefficients;
    // Gains up to about 1 pass the signal unchanged, so this filter boosts but does not cut.
    if (!(g >= 1.001f)) {
        c = BiquadCoefficients{0, 0, 1, 0, 0};
        return;
    }
    const float k = std::tan(3.1415927f * x);
    const float k2 = k * k;
    const float v = std::sqrt(2.0f * g) * k;
    const float h = 1.0f / (1.0f + 1.414f * k + k2);
    c.b0 = (1.0f + v + g * k2) * h;
    c.b1 = 2.0f * (g * k2 - 1.0f) * h;
    c.b2 = (1.0f - v + g * k2) * h;
    c.a1 = 2.0f * (k2 - 1.0f) * h;
    c.a2 = (1.0f - 1.414f * k + k2) * h;
}

// Filters in place for any length, since ramps split a frame into pieces. The state must carry
// over between pieces to avoid clicks.
void BiquadRun(Biquad* f, const BiquadCoefficients& c, float* x, int n)
{
    float x1 = f->x1, x2 = f->x2, y1 = f->y1, y2 = f->y2;
    for (int i = 0; i < n; ++i) {
        const float in = x[i];
        // The tiny constant keeps the feedback from decaying into denormal numbers, which many
        // processors handle slowly.
        const float y = c.b0 * in + c.b1 * x1 + c.b2 * x2 + 1e-18f - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = y;
        x[i] = y;
    }
    f->x1 = x1;
    f->x2 = x2;
    f->y1 = y1;
    f->y2 = y2;
}

// ---- parsing ----

float DelaySamples(const Instance* s, float seconds)
{
    float d;
    if (seconds < s->maxDelaySeconds)
        d = std::floor(seconds * s->rate);
    else
        d = float(s->maxDelay);
    // The rate can differ from the one the line was sized for. Built at 48000 Hz for 0.2 seconds,
    // the limit is 9600 samples, so 0.15 seconds at 96000 Hz, which is 14400, is cut to 9600.
    if (d > float(s->maxDelay))
        d = float(s->maxDelay);
    // Applied last, so the minimum holds even when the maximum delay is smaller than 256; the line
    // has at least 512 samples for that case.
    if (!(d >= 256.0f))
        d = 256.0f;
    return d;
}

float ClampRate(float r)
{
    if (!(r == r))
        return 0.0f;
    return r > kMaxRate ? kMaxRate : r < -kMaxRate ? -kMaxRate : r;
}

// Ramps every audible speaker to zero over 256 samples and freezes the delay, so the old sound
// ends without a change of pitch.
void FadeOut(PathRecord* r)
{
    r->gainRamp = 256;
    for (int k = 0; k < kSpeakers; ++k) {
        if (r->gain[k] <= 0.0f) {
            r->speakerState[k] = kOff;
            r->gain[k] = 0.0f;
            r->increment[k] = 0.0f;
        } else {
            r->speakerState[k] = kFading;
            r->increment[k] = -r->gain[k] / 256.0f;
        }
    }
    r->targetDelay = r->delay;
    r->rate = 0.0f;
    r->delayRamp = 256;
    r->state = kFading;
}

// Needs untilDue to be set already, and must run before SetGainRamps, which divides by the
// gainRamp chosen here.
void SetUpDelay(const Instance* s, PathRecord* r, float target, float rate, bool reset)
{
    r->targetDelay = target;
    const int32_t due = s->untilDue;
    if (reset) {
        // A reset's Doppler rate is held to the range continuous updates allow, so the read point
        // always moves forwards.
        rate = ClampRate(rate);
        // Works back from the target so that the delay arrives there when the next record is due.
        // Target 1000, 480 samples and rate 0.1 give a start of 952. A start outside the line's
        // range falls back to a constant delay.
        const float start = target - float(due) * rate;
        if (rate != 0.0f && start >= 256.0f && start <= float(s->maxDelay)) {
            r->rate = rate;
            r->delayRamp = due;
            r->delay = start;
        } else {
            r->rate = 0.0f;
            r->delayRamp = 256;
            r->delay = target;
        }
        r->gainRamp = 256;
        // The new record fades in from silence while its twin fades out over the same 256 samples.
        for (int k = 0; k < kSpeakers; ++k)
            r->gain[k] = 0.0f;
        Biquad::Reset(&r->lowPass);
        return;
    }
    r->delayRamp = due;
    r->gainRamp = due;
    // The delay glides from wherever it is now: 1000 to 1240 over 480 samples is a rate of 0.5. If
    // the clamp acts, the target is not reached, and the next update continues from the actual
    // delay.
    r->rate = due > 0 ? ClampRate((target - r->delay) / float(due)) : 0.0f;
}

// A speaker whose target is zero fades only if it was sounding; one that is already off is
// skipped.
void SetGainRamps(PathRecord* r, const float gains[kSpeakers])
{
    const int32_t m = r->gainRamp;
    for (int k = 0; k < kSpeakers; ++k) {
        const float g = gains[k];
        if (g > 0.0f)
            r->speakerState[k] = kOn;
        else if (r->speakerState[k] != kOff)
            r->speakerState[k] = kFading;
        else
            continue;
        r->increment[k] = m > 0 ? (g - r->gain[k]) / float(m) : 0.0f;
    }
}

float ClampCutOff(const Instance* s, float cutOff)
{
    // Kept just under half the sample rate, where the tangent in SetLowPass would grow without
    // bound.
    const float top = 0.99f * s->rate / 2.0f;
    return cutOff > top ? top : cutOff;
}

// Consumes the slot at readIndex. The direct path comes first because its target delay is the
// lower limit for the reflections.
void Parse(Instance* s)
{
    const bool restarting = s->renderState != kRunning;
    if (s->rate != s->parseRate) {
        s->parseRate = s->rate;
        s->inverseRate = s->rate > 0.0f ? 1.0f / s->rate : 0.0f;
    }
    const uint8_t* slot = s->slots + size_t(s->readIndex) * kSettingsBytes;
    float interval = Word(slot, DSPSettings::kInterval);
    const int nextIndex = (s->readIndex + 1) % 3;
    // On a start two records are normally waiting, and the shorter interval is used so that the
    // second is not taken late.
    if (restarting && s->ready[nextIndex]) {
        const float next = Word(s->slots + size_t(nextIndex) * kSettingsBytes, DSPSettings::kInterval);
        if (next < interval)
            interval = next;
    }
    // Adding a half before rounding makes fractions round up: 480.3 becomes 480.8 and then 481.
    float due = std::nearbyint(interval * s->rate + 0.5f);
    if (!(due >= 0.0f))
        due = 0.0f;
    s->untilDue = due > float(kMaxInterval) ? kMaxInterval : int32_t(due);

    // The direct path.
    {
        const int w = DSPSettings::kDirect;
        const uint8_t f = Flags(slot, w + 6);
        PathRecord* current = &s->direct[s->directSelector];
        // A reset of a sounding path switches to the twin record, so the jump becomes a
        // cross-fade. A path that is off is reused in place.
        if (((f & kFlagReset) && current->state != kOff) || restarting) {
            FadeOut(current);
            s->directSelector ^= 1;
            current = &s->direct[s->directSelector];
        }
        if (f & kFlagUpdate) {
            const float cutOff = ClampCutOff(s, Word(slot, w + 3));
            SetLowPass(current, cutOff * s->inverseRate);
            SetLowShelf(current, 1000.0f * s->inverseRate, Word(slot, w + 8));
            if (f & kFlagReset)
                Biquad::Reset(&current->shelf);
            SetUpDelay(s, current, DelaySamples(s, Word(slot, w + 4)), Word(slot, w + 5), (f & kFlagReset) || restarting);
            float gains[kSpeakers];
            DirectPan(Word(slot, w + 7), Word(slot, w + 1), Word(slot, w + 2), Word(slot, w + 0), gains);
            SetGainRamps(current, gains);
            // With zero gain the path is marked as fading, so MixSpeakers lets the ramp finish and
            // then switches it off.
            current->state = Word(slot, w + 2) > 0.0f ? kOn : kFading;
        }
    }
    const float directTarget = s->direct[s->directSelector].targetDelay;
    for (int i = 0; i < s->reflections; ++i) {
        const int w = DSPSettings::kReflections + 6 * i;
        const uint8_t f = Flags(slot, w + 5);
        uint8_t& selector = s->ReflectionSelectors()[i];
        // Record i and record R + i form the pair for reflection i.
        PathRecord* current = &s->reflected[selector ? s->reflections + i : i];
        if (((f & kFlagReset) && current->state != kOff) || restarting) {
            FadeOut(current);
            selector ^= 1;
            current = &s->reflected[selector ? s->reflections + i : i];
        }
        if (f & kFlagUpdate) {
            SetLowPass(current, ClampCutOff(s, Word(slot, w + 2)) * s->inverseRate);
            float target = DelaySamples(s, Word(slot, w + 3));
            // A reflection cannot arrive before the direct sound: with the direct target at 1200,
            // a reflection at 900 is moved to 1200.
            if (target < directTarget)
                target = directTarget;
            SetUpDelay(s, current, target, Word(slot, w + 4), (f & kFlagReset) || restarting);
            float gains[kSpeakers];
            ReflectionPan(Word(slot, w + 0), Word(slot, w + 1), gains);
            SetGainRamps(current, gains);
            current->state = Word(slot, w + 1) > 0.0f ? kOn : kFading;
        }
    }
    s->ready[s->readIndex] = 0;
    s->readIndex = uint8_t((s->readIndex + 1) % 3);
    const int after = (s->writeIndex + 1) % 3;
    // If the ring was full, the write index still points at the newest filled slot. Moving it on
    // now keeps the next record from overwriting settings that have not been read.
    if (s->ready[s->writeIndex] && !s->ready[after])
        s->writeIndex = uint8_t(after);
}

// ---- rendering ----

// Reads m samples of the path's tap for frame positions p onwards into `out`.
void Read(Instance* s, PathRecord* r, double p, int m, float* out)
{
    // Positions count samples along the line. The tap starts the path's delay behind p and
    // advances 1 - rate per output sample.
    const double start = p - double(r->delay);
    const double end = start + double(m) - double(m) * double(r->rate);
    const int64_t first = int64_t(std::floor(start));
    // Covers the last position read, its right neighbour for interpolation, and a spare. A start
    // of 211.5 with 256 samples at rate 0 ends at 467.5 and gives 259.
    int count = int(int64_t(std::floor(end)) + 1 - first + 1) + 1;
    if (count > kWorkSamples)
        count = kWorkSamples;
    const int64_t length = s->lineLength;
    int64_t at = first % length;
    // The remainder of a negative number is negative in C++: first = -300 in a line of 10240 must
    // become 9940.
    if (at < 0)
        at += length;
    int copied = 0;
    // Copies the stretch into the work buffer, in two pieces if it crosses the line's end, so that
    // interpolation needs no wrap checks.
    while (copied < count) {
        int piece = int(length - at);
        if (piece > count - copied)
            piece = count - copied;
        std::memcpy(s->work + copied, s->line + at, sizeof(float) * size_t(piece));
        copied += piece;
        at = 0;
    }
    // Position and step are fixed-point with 16 fraction bits; a rate of 0.5 gives a step of
    // 32768, half a sample.
    uint32_t position = uint32_t(std::lrint((start - double(first)) * 65536.0));
    const uint32_t step = uint32_t(std::lrint((1.0 - double(r->rate)) * 65536.0));
    float delay = r->delay;
    for (int j = 0; j < m; ++j) {
        uint32_t k = position >> 16;
        // Rounding of the step can add up over the piece, so the index is held where k + 1 is
        // still inside the copied samples.
        if (int(k) > count - 2)
            k = uint32_t(count - 2);
        const float w = float(position & 0xFFFF) * kFractionScale;
        out[j] = (1.0f - w) * s->work[k] + w * s->work[k + 1];
        position += step;
        delay += r->rate;
    }
    r->delay = delay;
}

// Splits the samples where the gain ramp ends: ramped gains before that point, constant gains
// after it. It adds to the outputs, because several paths share them.
void MixSpeakers(PathRecord* r, const float* samples, int n, float* outputs[kSpeakers])
{
    int done = 0;
    while (done < n) {
        int piece;
        if (r->gainRamp > 0) {
            piece = n - done < r->gainRamp ? n - done : r->gainRamp;
            r->gainRamp -= piece;
        } else {
            // The ramp has run out, so a fading path is finished. MixPath sees kOff and skips the
            // rest of its samples.
            if (r->state == kFading) {
                r->state = kOff;
                for (int k = 0; k < kSpeakers; ++k) {
                    r->gain[k] = r->increment[k] = 0.0f;
                    r->speakerState[k] = kOff;
                }
                return;
            }
            for (int k = 0; k < kSpeakers; ++k)
                r->increment[k] = 0.0f;
            piece = n - done;
        }
        for (int k = 0; k < kSpeakers; ++k) {
            if (r->speakerState[k] == kOff)
                continue;
            float* out = outputs[k] + done;
            float g = r->gain[k];
            const float inc = r->increment[k];
            for (int i = 0; i < piece; ++i) {
                out[i] += g * samples[done + i];
                g += inc;
                // One more step would take the gain to or below zero, so the speaker is switched
                // off here and the rest of the piece stays silent.
                if (r->speakerState[k] == kFading && g < std::fabs(inc)) {
                    r->speakerState[k] = kOff;
                    g = 0.0f;
                    break;
                }
            }
            r->gain[k] = g;
        }
        done += piece;
    }
}

// Splits the stretch where the delay ramp ends, because Read works with a single rate per call.
// The pieces must run in order, as the filters and the delay carry state from one to the next.
void MixPath(Instance* s, PathRecord* r, bool direct, int frameStart, int offset, int n, float* outputs[kSpeakers])
{
    float samples[kFrameSamples];
    int done = 0;
    while (done < n) {
        int piece;
        if (r->delayRamp > 0) {
            piece = n - done < r->delayRamp ? n - done : r->delayRamp;
            r->delayRamp -= piece;
        } else {
            r->rate = 0.0f;
            piece = n - done;
        }
        Read(s, r, double(frameStart + offset + done), piece, samples);
        BiquadRun(&r->lowPass, r->lowPassCoefficients, samples, piece);
        if (direct)
            BiquadRun(&r->shelf, r->shelfCoefficients, samples, piece);
        float* at[kSpeakers];
        for (int k = 0; k < kSpeakers; ++k)
            at[k] = outputs[k] + offset + done;
        MixSpeakers(r, samples, piece, at);
        if (r->state == kOff)
            return;
        done += piece;
    }
}

// Works through the frame in chunks that end where the next settings record is due, so new
// settings take effect at their exact sample.
void Render(Instance* s, MixContext* c, int frameStart)
{
    float* outputs[kSpeakers];
    for (int k = 0; k < kSpeakers; ++k) {
        outputs[k] = c->other->Channel(k);
        ClearSamples(outputs[k], kFrameSamples);
    }
    int o = 0;
    while (o < kFrameSamples) {
        if (s->untilDue <= 0) {
            if (s->renderState == kStarting || s->renderState == kRestarting) {
                Parse(s);
                s->renderState = kRunning;
            } else if (s->renderState == kRunning && s->ready[s->readIndex]) {
                Parse(s);
            } else {
                // No record arrived in time. The active paths keep playing with their last
                // settings for the rest of the frame, and two new records are needed to resume.
                if (s->renderState == kRunning)
                    s->renderState = kStarved;
                s->untilDue = kFrameSamples - o;
            }
        }
        const int chunk = s->untilDue < kFrameSamples - o ? s->untilDue : kFrameSamples - o;
        // A record with a zero interval leaves nothing to render, so the loop goes back for the
        // next one. Each Parse frees a slot, which keeps this from repeating endlessly.
        if (chunk <= 0)
            continue;
        // Both records of each pair are rendered, since the one not selected may still be fading
        // out.
        for (int d = 0; d < 2; ++d)
            if (s->direct[d].state != kOff)
                MixPath(s, &s->direct[d], true, frameStart, o, chunk, outputs);
        for (int i = 0; i < 2 * s->reflections; ++i)
            if (s->reflected[i].state != kOff)
                MixPath(s, &s->reflected[i], false, frameStart, o, chunk, outputs);
        s->untilDue -= chunk;
        o += chunk;
    }
    // No path feeds the sixth channel, so it is cleared to remove old buffer contents.
    ClearSamples(c->other->Channel(5), kFrameSamples);
}

int Process(PlugIn* p, MixContext* c, bool restart)
{
    auto* s = reinterpret_cast<Instance*>(p);
    s->rate = c->mixInfo ? c->mixInfo->sampleRate : p->system->sampleRate;
    const float level = s->attributes[ATTRIBUTE_SETMASTERLEVEL].LowFloat();
    // After the last frame of the line the position equals the line length, so it is wrapped
    // before the next write. Each frame is copied in one run, which relies on the line holding
    // whole frames.
    while (s->writePosition >= s->lineLength)
        s->writePosition -= s->lineLength;
    // The level is applied on the way in, so a change is heard on each path only after that path's
    // delay.
    ScaledCopy(s->line + s->writePosition, c->current->Channel(0), level, kFrameSamples);
    s->writePosition += kFrameSamples;
    const int frameStart = int(s->writePosition) - kFrameSamples;
    if (restart)
        Reset(s);
    if (s->renderState >= kStarting) {
        Render(s, c, frameStart);
    } else {
        for (int k = 0; k < 6; ++k)
            ClearSamples(c->other->Channel(k), kFrameSamples);
        // Before enough settings have arrived, the input plays undelayed from the centre rather
        // than being silent.
        ScaledCopy(c->other->Channel(kCentre), c->current->Channel(0), level, kFrameSamples);
    }
    c->SwapBuffers();
    c->channelCount = 6;
    return 1;
}

// Constructor values come first, then the attribute, then the pointer passed with the apply event.
ValueDef gDefs[] = {
    MakeDef(kValueInput, kValueFloat, 0.2, 0.0, 10.0),
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 32.0),
    MakeDef(kValueInput, kValueFloat, 1.0, -100000.0, 100000.0),
    MakeDef(kValueInput, kValuePointer, 0.0, 0.0, 0.0),
};
const EventDef gEvents[2] = {{1, 0}, {0, 0}};
const int8_t kChannels[] = {1, 6, kChannelsEnd};

} // namespace

PlugInDescriptor gPan3DDescriptor = {
    "Pan3D", &GetSize, &Construct, nullptr, &Process, kChannels, gDefs, gEvents,
    FourCc("Pn30"), PLUGINTYPE_STANDARD, 2, 1, 2, {0, 0}, 0,
};

int Pan3DPlugIn::GetReflectionCount(const PlugIn* instance)
{
    return reinterpret_cast<const Instance*>(instance)->reflections;
}

int Pan3DPlugIn::GetRenderState(const PlugIn* instance)
{
    return int(reinterpret_cast<const Instance*>(instance)->renderState);
}

uint32_t Pan3DPlugIn::GetLineLength(const PlugIn* instance)
{
    return reinterpret_cast<const Instance*>(instance)->lineLength;
}

// Reports the selected direct record only, not a twin that is fading out. Delay and target are in
// samples, and rate is the change of delay per sample.
void Pan3DPlugIn::GetDirectDelay(const PlugIn* instance, float* delay, float* target, float* rate)
{
    const auto* s = reinterpret_cast<const Instance*>(instance);
    const PathRecord& r = s->direct[s->directSelector];
    *delay = r.delay;
    *target = r.targetDelay;
    *rate = r.rate;
}

} // namespace zt::audio::core
