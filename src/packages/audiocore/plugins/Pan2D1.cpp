/*
 * Process compares the nine attributes with the cached copy behind the current gains. On a
 * difference or a restart, ComputeGains turns them into one point per input channel, and
 * PointGains turns each point into a row of the gain matrix. Mix then applies the rows, ramping
 * from the old ones unless the call is a restart. Speaker positions are set once in Construct,
 * which leaves the gains at zero until a restart or an attribute change fills them. In the plane x
 * points forwards and y to the left, so angles grow towards the left.
 */
#include "packages/audiocore/plugins/Pan2D1.h"

#include "packages/audiocore/MixPrimitives.h"
#include "packages/audiocore/System.h"
#include "packages/audiocore/Voice.h"

#include <cmath>
#include <cstring>

namespace zt::audio::core {
namespace {

constexpr float kDegrees = 0.017453292f;
constexpr float kPi = 3.14159265358979f;
constexpr int kPositions = 5;
// The order equals the channel order of a five-speaker output, which lets PositionOf pass the
// index straight through there; four-speaker output skips the centre and needs a table.
enum { kFL = 0, kC = 1, kFR = 2, kRL = 3, kRR = 4 };

struct Vec {
    float x, y;
};
// Two neighbouring speakers and the inverse of the matrix made of their direction vectors.
// Multiplying it by (cos, sin) of a direction gives the two gains whose weighted speaker vectors
// add up to that direction.
struct Pair {
    int p, q;
    float m[4]; // inverse rows: gain P = m0 cos + m1 sin, gain Q = m2 cos + m3 sin
};
struct Point {
    float x, y, r2, angle;
};

struct Panner {
    float front, rear, twoCosFront;
    Pair pairs[4]; // front (FR, FL), left (FL, RL), rear (RL, RR), right (RR, FR)
    int inputLayout, outputLayout;
    Vec speakers[kPositions];
    Point points[5];
};

// The header must stay first, because Construct and Process cast the PlugIn pointer to Instance.
struct Instance {
    PlugIn header;
    Value attributes[9];
    Panner panner;
    // Attribute values the current gains were computed from, not necessarily the latest ones set.
    float cached[9];
    float normalisation;
    // Channel counts after Layout, so a sixth channel is not counted; the header keeps the real
    // counts.
    int inputs, outputs;
    float gains[5][kPositions];
    float lfeLevel;
};

// The sixth channel is the low-frequency one, which has no position and is mixed separately at the
// end of Mix.
int Layout(int channels) { return channels == 6 ? 5 : channels; }

// With speakers at -45 and 45 degrees det is -1 and the rows are (0.707, -0.707) and (0.707,
// 0.707). Direction 0 then gives 0.707 to both, and direction 45 gives 0 to P and 1 to Q.
Pair MakePair(const Vec* s, int p, int q)
{
    const Vec P = s[p], Q = s[q];
    const float det = P.y * Q.x - P.x * Q.y;
    Pair pair{p, q, {0, 0, 0, 0}};
    // Speakers in line with the listener have no inverse; the zero rows then yield zero gains
    // instead of a division by zero.
    if (det != 0.0f) {
        pair.m[0] = -Q.y / det;
        pair.m[1] = Q.x / det;
        pair.m[2] = P.y / det;
        pair.m[3] = -P.x / det;
    }
    return pair;
}

void SetUpSpeakers(Panner* pn, float frontDegrees, float rearDegrees)
{
    const float f = frontDegrees * kDegrees;
    const float r = rearDegrees * kDegrees;
    pn->front = f;
    pn->rear = r;
    pn->speakers[kFL] = {std::cos(f), std::sin(f)};
    pn->speakers[kFR] = {std::cos(-f), std::sin(-f)};
    pn->speakers[kRL] = {std::cos(r), std::sin(r)};
    pn->speakers[kRR] = {std::cos(-r), std::sin(-r)};
    pn->speakers[kC] = {1.0f, 0.0f};
    // Equal gains g on both front speakers add up to a vector of length 2 g cos(front) straight
    // ahead, so this factor converts gain taken from the pair into centre gain with the same
    // vector.
    pn->twoCosFront = 2.0f * std::cos(f);
    pn->pairs[0] = MakePair(pn->speakers, kFR, kFL);
    pn->pairs[1] = MakePair(pn->speakers, kFL, kRL);
    pn->pairs[2] = MakePair(pn->speakers, kRL, kRR);
    pn->pairs[3] = MakePair(pn->speakers, kRR, kFR);
}

// Points outside the unit circle are pulled back onto it along their direction: (3, 4) has r2 = 25
// and becomes (0.6, 0.8) with r2 = 1. PointGains relies on r2 not exceeding 1.
Point MakePoint(float x, float y)
{
    Point p{x, y, x * x + y * y, 0.0f};
    if (p.r2 > 1.0f) {
        const float r = std::sqrt(p.r2);
        p.x /= r;
        p.y /= r;
        p.r2 = 1.0f;
    }
    p.angle = std::atan2(p.y, p.x);
    return p;
}

void ComputePoints(Panner* pn, const float* a)
{
    // Negated because a positive pan angle turns to the right while the plane's angles grow to the
    // left.
    const float h = -a[Pan2D1::ATTRIBUTE_SETPANANGLE] * kDegrees;
    const float v = -a[Pan2D1::ATTRIBUTE_SETPANTWIST] * kDegrees;
    const float d = a[Pan2D1::ATTRIBUTE_SETPANDISTANCE];
    const float size = a[Pan2D1::ATTRIBUTE_SETPANSIZE];
    const float t = d * std::cos(h), u = d * std::sin(h);
    // The channels sit on a circle of radius size around (t, u), and w is the direction that
    // circle faces, so twist turns the channels around the source's own centre.
    const float w = h + v;
    const float sfDegrees = a[Pan2D1::ATTRIBUTE_SETSOURCEFRONTANGLE];
    const float sf = sfDegrees * kDegrees;
    const float sr = a[Pan2D1::ATTRIBUTE_SETSOURCEREARANGLE] * kDegrees;
    auto at = [&](float angle) { return MakePoint(t + size * std::cos(angle), u + size * std::sin(angle)); };
    switch (pn->inputLayout) {
    case 1:
        pn->points[0] = MakePoint(t, u);
        // A negative distance puts the point behind, hence the half turn. At distance 0 the angle
        // has no effect, because r2 = 0 removes the angle part of the gains.
        pn->points[0].angle = d > 0.0f ? h : h + kPi;
        break;
    case 2:
        if (sfDegrees != 90.0f) {
            pn->points[0] = at(w + sf);
            pn->points[1] = at(w - sf);
        } else {
            // At exactly 90 degrees the two channels lie opposite each other, so one offset added
            // and subtracted places both symmetrically around the centre.
            const float cx = size * std::cos(w + kPi / 2), cy = size * std::sin(w + kPi / 2);
            pn->points[0] = MakePoint(t + cx, u + cy);
            pn->points[1] = MakePoint(t - cx, u - cy);
        }
        break;
    case 4:
        pn->points[0] = at(w + sf);
        pn->points[1] = at(w - sf);
        pn->points[2] = at(w + sr);
        pn->points[3] = at(w - sr);
        break;
    case 5:
        pn->points[0] = at(w + sf);
        pn->points[1] = at(w);
        pn->points[2] = at(w - sf);
        pn->points[3] = at(w + sr);
        pn->points[4] = at(w - sr);
        break;
    default: break; // other layouts keep their points
    }
}

float Distance(float x, float y, Vec s) { return std::sqrt((x - s.x) * (x - s.x) + (y - s.y) * (y - s.y)); }

// Returns 0 when the speakers' summed power or the wanted share is zero, which avoids a division
// by zero.
float SafeSqrtRatio(float num, float den) { return den > 0.0f && num > 0.0f ? std::sqrt(num / den) : 0.0f; }

// Gains of one input point for the five speaker positions (front left, centre, front right, rear
// left, rear right), or left and right in [0] and [1] for stereo output. E centre level, M main
// level, N the normalisation factor.
void PointGains(const Panner* pn, float x, float y, float r2, float angle, float E, float M, float N, float g[5])
{
    for (int i = 0; i < kPositions; ++i)
        g[i] = 0.0f;
    if (pn->outputLayout == 2) {
        // Only the sideways position counts for stereo: y = 1 gives all to the left, and y = 0
        // gives 0.5 each, which the scale raises to 0.707 so that the summed power stays (M x N)
        // squared.
        const float l = y * 0.5f + 0.5f;
        const float r = 1.0f - l;
        const float scale = M * N / std::sqrt(l * l + r * r);
        g[0] = l * scale;
        g[1] = r * scale;
        return;
    }
    const bool centre = pn->outputLayout >= 5;
    // Distance part.
    float q[kPositions];
    // Falls linearly from 1 at the speaker to 0 at the opposite side of the circle, a distance of
    // 2.
    for (int s = 0; s < kPositions; ++s)
        q[s] = 1.0f - Distance(x, y, pn->speakers[s]) * 0.5f;
    // m is the share of power for the front speakers and b the share for the rear ones. A point at
    // the listener with four speakers has m = b = 0.5 and q = 0.5 everywhere, which ends as a gain
    // of 0.5 on each.
    float m = x * 0.5f + 0.5f;
    float b = 1.0f - m;
    // Rounding leftovers near the front or rear edge are snapped to zero so that the far speakers
    // get no faint signal.
    if (std::fabs(m) < 0.0005f)
        m = 0.0f;
    if (std::fabs(b) < 0.0005f)
        b = 0.0f;
    if (centre) {
        q[kC] = (1.0f - Distance(x, y, Vec{1.0f, 0.0f}) * 0.5f) * E;
        const float k = SafeSqrtRatio(m, q[kFL] * q[kFL] + q[kFR] * q[kFR] + q[kC] * q[kC]);
        g[kFL] = q[kFL] * k;
        g[kFR] = q[kFR] * k;
        g[kC] = q[kC] * k;
    } else {
        const float k = SafeSqrtRatio(m, q[kFL] * q[kFL] + q[kFR] * q[kFR]);
        g[kFL] = q[kFL] * k;
        g[kFR] = q[kFR] * k;
    }
    const float kr = SafeSqrtRatio(b, q[kRL] * q[kRL] + q[kRR] * q[kRR]);
    g[kRL] = q[kRL] * kr;
    g[kRR] = q[kRR] * kr;
    // The distance part carries power 1 - r2 squared and the angle part below has length r2, so
    // the mix moves from pure distance gains at the listener to pure pair panning on the circle.
    const float inside = 1.0f - r2 * r2;
    const float fade = inside > 0.0f ? std::sqrt(inside) : 0.0f;
    for (int s = 0; s < kPositions; ++s)
        g[s] *= fade;

    // Angle part.
    const float twoPi = 2.0f * kPi;
    // Wraps the angle into the range from -front up to a full turn minus front, so the comparisons
    // below can pick the pair in order. With front at 45, -90 degrees becomes 270 and lands in the
    // right pair.
    float turns = (angle + pn->front) / twoPi;
    turns -= std::floor(turns);
    const float a = turns * twoPi - pn->front;
    int which;
    if (a < pn->front)
        which = 0;
    else if (a < pn->rear)
        which = 1;
    else if (a < twoPi - pn->rear)
        which = 2;
    else
        which = 3;
    const Pair& pair = pn->pairs[which];
    const float c = std::cos(a), sn = std::sin(a);
    float gp = pair.m[0] * c + pair.m[1] * sn;
    float gq = pair.m[2] * c + pair.m[3] * sn;
    float gc = 0.0f;
    if (which == 0 && centre) {
        // Moves the part common to both front gains, scaled by E, to the centre. Straight ahead
        // with speakers at 45 degrees and E = 1, both 0.707 gains drop to 0 and the centre gets 1.
        const float l = std::fmin(gp, gq) * E;
        gp -= l;
        gq -= l;
        gc = l * pn->twoCosFront;
    }
    const float length = std::sqrt(gp * gp + gq * gq + gc * gc);
    if (length > 0.0f) {
        const float scale = r2 / length;
        g[pair.p] += gp * scale;
        g[pair.q] += gq * scale;
        g[kC] += gc * scale;
    }
    // Normalise to M x N.
    float sum = 0.0f;
    for (int s = 0; s < kPositions; ++s)
        sum += g[s] * g[s];
    // The two parts do not add up to exact unit power, so the row is rescaled; an all-zero row
    // stays silent.
    if (sum > 0.0f) {
        const float scale = M * N / std::sqrt(sum);
        for (int s = 0; s < kPositions; ++s)
            g[s] *= scale;
    }
}

// Output channel k of a layout -> speaker position (stereo: gains 0 and 1).
int PositionOf(int outputLayout, int k)
{
    static const int kQuad[4] = {kFL, kFR, kRL, kRR};
    if (outputLayout == 2)
        return k;
    if (outputLayout == 4)
        return kQuad[k];
    return k;
}

void ComputeGains(Instance* s)
{
    Panner* pn = &s->panner;
    // Works from the cached values, so Process must update the cache before calling this.
    ComputePoints(pn, s->cached);
    const int inputs = s->inputs < 5 ? s->inputs : 5;
    for (int i = 0; i < inputs; ++i) {
        const Point& p = pn->points[i];
        PointGains(pn, p.x, p.y, p.r2, p.angle, s->cached[Pan2D1::ATTRIBUTE_SETCENTERLEVEL],
                           s->cached[Pan2D1::ATTRIBUTE_SETMAINLEVEL], s->normalisation, s->gains[i]);
    }
}

uint32_t GetSize(const PlugInSpec*) { return sizeof(Instance); }

bool Construct(PlugIn* p, const Value* values)
{
    auto* s = reinterpret_cast<Instance*>(p);
    p->attributes = s->attributes;
    PlugInDescriptor::GetAttributeDefaults(p->descriptor, s->attributes);
    float front = values ? float(values[0].Number()) : 45.0f;
    const float rear = values ? float(values[1].Number()) : 135.0f;
    const int mode = values ? RoundToInt(values[2].Number()) : 2;
    s->inputs = Layout(p->inputChannels);
    s->outputs = Layout(p->outputChannels);
    // With stereo output the source front angle becomes 90 degrees too, so a centred stereo source
    // of size 1 reaches full left and full right.
    if (p->outputChannels == 2)
        front = 90.0f;
    // Counts positioned channels only: six inputs give n = 5. Four inputs give 0.25 in the first
    // mode below and 0.5 in the second.
    const float n = float(s->inputs > 0 ? s->inputs : 1);
    s->normalisation = mode == Pan2D1::NORMALIZATIONMODE_NUM_INPUT_CHANNELS        ? 1.0f / n
                       : mode == Pan2D1::NORMALIZATIONMODE_SQRT_NUM_INPUT_CHANNELS ? 1.0f / std::sqrt(n)
                                                                                  : 1.0f;
    // The source's own angles start equal to the speaker angles, whatever defaults the attribute
    // table holds.
    s->attributes[Pan2D1::ATTRIBUTE_SETSOURCEFRONTANGLE] = Value::Float(front);
    s->attributes[Pan2D1::ATTRIBUTE_SETSOURCEREARANGLE] = Value::Float(rear);
    for (int i = 0; i < 9; ++i)
        s->cached[i] = s->attributes[i].LowFloat();
    s->lfeLevel = s->cached[Pan2D1::ATTRIBUTE_SETLFELEVEL];
    // Must come before SetUpSpeakers. It also leaves the points at the origin, where input layouts
    // that ComputePoints does not handle keep them.
    std::memset(&s->panner, 0, sizeof s->panner);
    s->panner.inputLayout = s->inputs;
    s->panner.outputLayout = s->outputs;
    SetUpSpeakers(&s->panner, front, rear);
    std::memset(s->gains, 0, sizeof s->gains);
    return true;
}

// Reads the current buffer and writes the other one, which Process swaps afterwards. Null oldGains
// means no ramp: from equals to, and the step is 0.
void Mix(Instance* s, MixContext* c, const float (*oldGains)[kPositions], float oldLfe)
{
    const int inputChannels = s->header.inputChannels;
    const int panned = s->inputs < 5 ? s->inputs : 5;
    const int outputs = s->header.outputChannels;
    const int speakers = outputs == 6 ? 5 : outputs;
    for (int k = 0; k < speakers; ++k) {
        float* out = c->other->Channel(k);
        if (s->outputs == 1 || s->outputs == 3) {
            // Layouts the panner does not compute: every input at the main level.
            const float g = s->cached[Pan2D1::ATTRIBUTE_SETMAINLEVEL] * s->normalisation;
            // The first input overwrites the output and the later ones add to it, so the old
            // buffer contents need no clearing.
            for (int i = 0; i < panned; ++i)
                (i ? ScaledAccumulate : ScaledCopy)(out, c->current->Channel(i), g, kFrameSamples);
            continue;
        }
        const int pos = PositionOf(s->outputs, k);
        for (int i = 0; i < panned; ++i) {
            const float to = s->gains[i][pos];
            const float from = oldGains ? oldGains[i][pos] : to;
            const float step = (to - from) / float(kRampSamples);
            if (i == 0)
                RampedScaledCopy(out, c->current->Channel(i), from, step, kFrameSamples);
            else
                RampedScaledAccumulate(out, c->current->Channel(i), from, step, kFrameSamples);
        }
        if (panned == 0)
            ClearSamples(out, kFrameSamples);
    }
    if (outputs == 6) {
        float* out = c->other->Channel(5);
        const float to = s->lfeLevel;
        const float from = oldGains ? oldLfe : to;
        const float step = (to - from) / float(kRampSamples);
        // A six-channel source has its own low-frequency channel; otherwise every input channel is
        // summed into the send. Neither case uses the main level or the normalisation.
        if (inputChannels == 6) {
            RampedScaledCopy(out, c->current->Channel(5), from, step, kFrameSamples);
        } else {
            ClearSamples(out, kFrameSamples);
            for (int i = 0; i < inputChannels; ++i)
                RampedScaledAccumulate(out, c->current->Channel(i), from, step, kFrameSamples);
        }
    }
}

int Process(PlugIn* p, MixContext* c, bool restart)
{
    auto* s = reinterpret_cast<Instance*>(p);
    float now[9];
    bool changed = false;
    for (int i = 0; i < 9; ++i) {
        now[i] = s->attributes[i].LowFloat();
        changed = changed || now[i] != s->cached[i];
    }
    // Unchanged attributes reuse the stored gains, and only a restart recomputes them.
    if (!changed) {
        if (restart)
            ComputeGains(s);
        Mix(s, c, nullptr, s->lfeLevel);
    } else {
        float old[5][kPositions];
        // The old gains must be saved before ComputeGains overwrites them, as they are the start
        // of the ramp.
        std::memcpy(old, s->gains, sizeof old);
        const float oldLfe = s->lfeLevel;
        std::memcpy(s->cached, now, sizeof now);
        s->lfeLevel = now[Pan2D1::ATTRIBUTE_SETLFELEVEL];
        ComputeGains(s);
        Mix(s, c, restart ? nullptr : old, oldLfe);
    }
    c->SwapBuffers();
    c->channelCount = p->outputChannels;
    c->passSamples = kFrameSamples;
    return 1;
}

// The first three entries are the constructor values and the next nine the attributes. Both groups
// must follow the enum order in Pan2D1, because the code reads values by those indices.
ValueDef gDefs[] = {
    MakeDef(kValueInput, kValueFloat, 45.0, 1.0, 89.0),
    MakeDef(kValueInput, kValueFloat, 135.0, 91.0, 179.0),
    MakeDef(kValueInput, kValueEnum, 2.0, 0.0, 2.0),
    MakeDef(kValueInput, kValueFloat, 0.0, -1e9, 1e9),
    MakeDef(kValueInput, kValueFloat, 1.0, -1e9, 1e9),
    MakeDef(kValueInput, kValueFloat, 1.0, 0.0, 1e9),
    MakeDef(kValueInput, kValueFloat, 0.0, -1e9, 1e9),
    MakeDef(kValueInput, kValueFloat, 1.0, 0.0, 1.0),
    MakeDef(kValueInput, kValueFloat, 1.0, 0.0, 1.0),
    MakeDef(kValueInput, kValueFloat, 0.0, 0.0, 1.0),
    MakeDef(kValueInput, kValueFloat, 45.0, 1.0, 89.0),
    MakeDef(kValueInput, kValueFloat, 135.0, 91.0, 179.0),
};
// Pairs of input and output counts.
const int8_t kChannels[] = {kChannelsAny, 2, kChannelsAny, 4, kChannelsAny, 5, kChannelsAny, 6, kChannelsEnd};

} // namespace

PlugInDescriptor gPan2D1Descriptor = {
    "Pan2D1", &GetSize, &Construct, nullptr, &Process, kChannels, gDefs, nullptr,
    FourCc("Pn21"), PLUGINTYPE_STANDARD, 3, 9, 0, {0, 0}, 0,
};

} // namespace zt::audio::core
