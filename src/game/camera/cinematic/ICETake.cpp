/*
 * Decodes a take's packed bytes and evaluates its channels at a time from 0 to 1. Attach points
 * the channel tables and element streams into the data without copying, and SetTime then finds
 * each channel's segment, rebuilds its curves when the segment changes and writes the results to
 * values, which GetFloat and GetInt read. A take with assembly segments acts as a playlist: its
 * assembly channel stays attached while the other channels are swapped to the chosen sub-take. Any
 * Attach must be followed by a forced evaluation, because the curves and values still belong to
 * the old data.
 */
#include "game/camera/cinematic/ICETake.h"

#include "game/camera/cinematic/ICEContext.h"
#include "game/camera/cinematic/ICEElementManager.h"

#include <cmath>
#include <cstring>

namespace {

// Low byte first, read bytewise so that the address needs no alignment: 0x34, 0x12 gives 0x1234.
uint16_t ICETakeU16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

// Halves round upwards: 2.5 gives 3 and -2.5 gives -2.
int32_t ICERoundToInt(float v)
{
    return ICE::SaturateToInt(std::floor(v + 0.5f));
}

} // namespace

ICETake::ICETake()
{
    Attach(nullptr, false);
    // Force is needed because an unchanged time would return early and leave the values without
    // their element defaults.
    SetTime(0.0f, true, false);
}

// Frees the bytes only if the data owns them. The stream pointers are not cleared, so the object
// should next be attached anew or destroyed.
void ICETake::Release()
{
    if (mainData != nullptr && mainData->owned) {
        delete[] mainData->bytes;
        mainData->bytes = nullptr;
        mainData = nullptr;
    }
}

// With keepAssembly, data becomes the sub-take and the assembly channel keeps pointing into the
// main data; otherwise data becomes the main take and any sub-take is forgotten.
void ICETake::Attach(ICETakeData* data, bool keepAssembly)
{
    const ICEElementManager& m = ICEElementManager::Get();
    if (data == nullptr) {
        for (int c = 0; c < ICE::kChannelCount; ++c) {
            if (keepAssembly && c == ICE::kChAssembly)
                continue;
            channels[c] = ChannelState{};
        }
        for (int e = 0; e < ICE::kElementCount; ++e) {
            if (keepAssembly && m.Desc(e).channel == ICE::kChAssembly)
                continue;
            values[e].u = 0;
            streams[e] = nullptr;
        }
    } else {
        const uint8_t* b = data->bytes;
        uint32_t keyArea = 0, startArea = 0;
        // After the header come the key indices of all channels, then all segment starts, then the
        // element streams. The first and last key index and the first start are implied, so 5
        // segments store 3 indices and 4 starts, 6 and 8 bytes.
        for (int c = 0; c < ICE::kChannelCount; ++c) {
            const uint32_t a = data->SegmentCount(c);
            keyArea += 2 * (a > 2 ? a - 2 : 0);
            startArea += 2 * (a > 1 ? a - 1 : 0);
        }
        uint32_t keyAt = ICE::kTakeHeaderBytes, startAt = ICE::kTakeHeaderBytes + keyArea;
        for (int c = 0; c < ICE::kChannelCount; ++c) {
            const uint16_t a = data->SegmentCount(c), k = data->KeyCount(c);
            if (!(keepAssembly && c == ICE::kChAssembly)) {
                channels[c].segmentCount = a;
                channels[c].keyCount = k;
                channels[c].keyIndices = b + keyAt;
                channels[c].segmentStarts = b + startAt;
            }
            // The offsets advance for a kept assembly channel too, since its tables still occupy
            // space in this data.
            keyAt += 2 * (a > 2 ? a - 2 : 0);
            startAt += 2 * (a > 1 ? a - 1 : 0);
        }
        // The streams begin at the next multiple of 4: an end at 70 moves to 72.
        uint32_t at = (ICE::kTakeHeaderBytes + keyArea + startArea + 3) & ~3u;
        for (int e = 0; e < ICE::kElementCount; ++e) {
            const ICEElementDesc& d = m.Desc(e);
            const uint32_t a = data->SegmentCount(d.channel);
            // State elements hold one entry per segment, the others one per key. StreamCount
            // applies the same rule and must agree with it.
            const uint32_t count = a == 0 ? 0 : (d.isState != 0 ? a : data->KeyCount(d.channel));
            if (!(keepAssembly && d.channel == ICE::kChAssembly))
                streams[e] = a == 0 ? nullptr : data->bytes + at;
            at += a == 0 ? 0 : d.StreamBytes(count);
        }
    }
    if (keepAssembly) {
        subData = data;
    } else {
        mainData = data;
        subData = nullptr;
    }
}

int ICETake::StreamCount(int element) const
{
    const ICEElementDesc& d = ICEElementManager::Get().Desc(element);
    const ChannelState& c = channels[d.channel];
    if (c.segmentCount == 0)
        return 0;
    return d.isState != 0 ? c.segmentCount : c.keyCount;
}

// Reads a stored entry without evaluating any curve. An absent stream or an index out of range
// gives the element's default.
float ICETake::GetKeyValue(int element, int i) const
{
    const ICEElementDesc& d = ICEElementManager::Get().Desc(element);
    if (streams[element] == nullptr || i < 0 || i >= StreamCount(element))
        return d.DefaultFloat();
    const uint32_t v = d.Decode(streams[element], uint32_t(i));
    if (d.IsFloat())
        return ICEBitsFloat(v);
    return d.type == ICE::kTypeSigned ? float(int32_t(v)) : float(v);
}

int ICETake::GetKeyValueInt(int element, int i) const
{
    const ICEElementDesc& d = ICEElementManager::Get().Desc(element);
    if (streams[element] == nullptr || i < 0 || i >= StreamCount(element))
        return d.IsFloat() ? ICERoundToInt(d.DefaultFloat()) : int32_t(d.defaultValue);
    const uint32_t v = d.Decode(streams[element], uint32_t(i));
    return d.IsFloat() ? ICERoundToInt(ICEBitsFloat(v)) : int32_t(v);
}

// Writes into the attached data itself, so other users of that data see the change. The curves
// keep their old values until the segment changes or an evaluation is forced.
void ICETake::SetKeyValue(int element, int i, uint32_t value)
{
    if (streams[element] == nullptr || i < 0 || i >= StreamCount(element))
        return;
    ICEElementManager::Get().Desc(element).Encode(streams[element], uint32_t(i), value);
}

float ICETake::GetFloat(int element) const
{
    const ICEElementDesc& d = ICEElementManager::Get().Desc(element);
    return d.IsFloat() ? values[element].f : float(values[element].i);
}

int ICETake::GetInt(int element) const
{
    const ICEElementDesc& d = ICEElementManager::Get().Desc(element);
    return d.IsFloat() ? ICERoundToInt(values[element].f) : values[element].i;
}

float ICETake::GetLength() const
{
    return mainData != nullptr ? mainData->GetLength() : 0.0f;
}

float ICETake::GetSubLength() const
{
    return subData != nullptr ? subData->GetLength() : 0.0f;
}

// Boundaries are 16-bit fractions of the take, with 0 and 65535 implied at the two ends. With 3
// segments, s = 1 and 2 read the two stored codes and s = 3 gives 65535.
uint32_t ICETake::BoundaryCode(int channel, int s) const
{
    const ChannelState& c = channels[channel];
    if (s <= 0)
        return 0;
    if (s >= c.segmentCount)
        return 65535;
    return ICETakeU16(c.segmentStarts + 2 * (s - 1));
}

float ICETake::GetSegmentStart(int channel, int s) const
{
    return float(BoundaryCode(channel, s)) / 65535.0f;
}

float ICETake::GetSegmentEnd(int channel, int s) const
{
    // 0xFFFF marks a channel without a current segment; unguarded, it would pass as beyond the
    // last one and give 1.0.
    if (s == 0xFFFF || s < 0)
        return 0.0f;
    return float(BoundaryCode(channel, s + 1)) / 65535.0f;
}

float ICETake::GetCurrentSegmentStart(int channel) const
{
    const int s = channels[channel].current;
    return s == 0xFFFF ? 0.0f : GetSegmentStart(channel, s);
}

// Gives the first of the two keys a segment runs between, k and k + 1. The last segment therefore
// starts at keyCount - 2: with 5 keys it runs from key 3 to key 4.
int ICETake::KeyOf(int channel, int s) const
{
    const ChannelState& c = channels[channel];
    if (s <= 0)
        return 0;
    if (s >= c.segmentCount - 1)
        return int(c.keyCount) - 2;
    return ICETakeU16(c.keyIndices + 2 * (s - 1));
}

bool ICETake::IsCut(int channel, int s, bool forward) const
{
    const int n = forward ? s + 1 : s - 1;
    if (n < 0 || n >= channels[channel].segmentCount)
        return true;
    // Neighbours that share a key have first keys one apart. A larger gap, such as keys 1-2
    // followed by 3-4, is a cut, and so is either end of the channel.
    const int d = KeyOf(channel, s) - KeyOf(channel, n);
    return d > 1 || d < -1;
}

void ICETake::FindSegment(int channel, float t, float* start, float* end, bool* changed)
{
    ChannelState& c = channels[channel];
    const int a = c.segmentCount;
    if (a == 0) {
        *changed = c.current != 0xFFFF;
        c.current = 0xFFFF;
        *start = 0.0f;
        *end = 1.0f;
        return;
    }
    const float clamped = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    // Time is rounded to the same 16-bit scale as the boundaries, so both compare exactly: 0.5
    // becomes 32768.
    const uint32_t q = uint32_t(std::floor(clamped * 65535.0f + 0.5f));
    int s = c.current;
    bool keep = false;
    if (s != 0xFFFF && s < a) {
        const uint32_t lo = BoundaryCode(channel, s), hi = BoundaryCode(channel, s + 1);
        // Segments include their start but not their end, except the last, which must also hold t
        // = 1. Checking the current segment first avoids the search on most steps of steady
        // playback.
        keep = lo <= q && (q < hi || (s == a - 1 && q <= hi));
    }
    if (!keep) {
        // Finds the first segment that ends after q. With boundaries 0, 20000 and 65535, q = 20000
        // gives segment 1.
        int lo = 0, hi = a - 1;
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (q < BoundaryCode(channel, mid + 1))
                hi = mid;
            else
                lo = mid + 1;
        }
        s = lo;
    }
    *start = float(BoundaryCode(channel, s)) / 65535.0f;
    *end = float(BoundaryCode(channel, s + 1)) / 65535.0f;
    *changed = s != c.current;
    c.current = uint16_t(s);
}

float ICETake::GetTangent(int e, int channel, int s, bool end) const
{
    const ICEElementDesc& d = ICEElementManager::Get().Desc(e);
    const Cubic& cu = curves[e];
    const float chord = cu.p1 - cu.p0;
    // With both tangents equal to the chord, the cubic and square terms cancel and the curve is a
    // straight line.
    if (d.cubicSwitch == ICE::kNoElement || GetKeyValueInt(d.cubicSwitch, s) == 0)
        return chord; // linear: the tangent scale does not apply
    float tangent = chord;
    {
        const int n = end ? s + 1 : s - 1;
        const int a = channels[channel].segmentCount;
        // Only a neighbour that shares the key at this end shapes the tangent; across a cut the
        // chord stands alone.
        const bool shared = n >= 0 && n < a &&
                            (end ? KeyOf(channel, s) + 1 == KeyOf(channel, n) : KeyOf(channel, n) + 1 == KeyOf(channel, s));
        if (shared) {
            const int kn = KeyOf(channel, n);
            const float dn = GetKeyValue(e, kn + 1) - GetKeyValue(e, kn);
            const float ds = GetSegmentDuration(channel, s);
            const float dnt = GetSegmentDuration(channel, n);
            float w = 1.0f, wn = 0.0f;
            if (ds + dnt > 0.00001f) {
                // Averages the slopes of both segments, the shorter one weighing more, and
                // expresses the result in this segment's own 0 to 1 range. With chord 6 over 0.2
                // and a neighbour's 24 over 0.4, w is 2/3 and wn 1/6, so the tangent is 4 + 4 = 8.
                // The neighbour computes the same speed, so motion stays smooth through the key.
                w = dnt / (ds + dnt);
                wn = dnt > 0.00001f ? (1.0f - w) * ds / dnt : (1.0f - w);
            }
            tangent = w * chord + wn * dn;
        }
    }
    if (d.tangentScale != ICE::kNoElement) {
        // The scale is stored per key, so the end tangent takes the one at the second key.
        const int k = KeyOf(channel, s) + (end ? 1 : 0);
        tangent *= GetKeyValue(d.tangentScale, k);
    }
    return tangent;
}

// Returns whether the segment changed, regardless of force. State values are held for the whole
// segment, while the others follow their curves on each call.
bool ICETake::EvaluateChannel(int ch, float t, bool force)
{
    const ICEElementManager& m = ICEElementManager::Get();
    const ICEChannelRecord& rec = m.Channel(ch);
    float start, end;
    bool changed;
    FindSegment(ch, t, &start, &end, &changed);
    ChannelState& c = channels[ch];
    if (changed || force) {
        if (c.segmentCount > 0) {
            const int s = c.current;
            const int k = KeyOf(ch, s);
            for (int i = 0; i < rec.valueCount; ++i) {
                const int e = rec.values[i];
                Cubic& cu = curves[e];
                // Both end values must be set before GetTangent, which reads them from the curve.
                cu.p0 = GetKeyValue(e, k);
                cu.p1 = GetKeyValue(e, k + 1);
                cu.m0 = GetTangent(e, ch, s, false);
                cu.m1 = GetTangent(e, ch, s, true);
                const float dp = cu.p1 - cu.p0;
                // Hermite form turned into polynomial coefficients. From 0 to 10 with zero
                // tangents, c3 is -20 and c2 is 30, so f = 0.5 gives -2.5 + 7.5 = 5.
                cu.c3 = cu.m0 + cu.m1 - 2.0f * dp;
                cu.c2 = 3.0f * dp - cu.m1 - 2.0f * cu.m0;
                cu.c1 = cu.m0;
                cu.c0 = cu.p0;
            }
            for (int i = 0; i < rec.stateCount; ++i) {
                const int e = rec.states[i];
                const ICEElementDesc& d = m.Desc(e);
                values[e].u = streams[e] != nullptr && s < StreamCount(e) ? d.Decode(streams[e], uint32_t(s))
                                                                          : d.defaultValue;
            }
        } else {
            for (int i = 0; i < rec.valueCount; ++i) {
                const int e = rec.values[i];
                Cubic& cu = curves[e];
                // A channel without segments becomes a constant curve at the default.
                cu = Cubic{};
                cu.p0 = cu.p1 = cu.c0 = m.Desc(e).DefaultFloat();
            }
            for (int i = 0; i < rec.stateCount; ++i)
                values[rec.states[i]].u = m.Desc(rec.states[i]).defaultValue;
        }
    }
    const float span = end - start;
    // A segment of no duration takes its end value, which also avoids dividing by zero.
    const float f = span > 0.0f ? (t - start) / span : 1.0f;
    for (int i = 0; i < rec.valueCount; ++i) {
        const int e = rec.values[i];
        const Cubic& cu = curves[e];
        const float v = ((cu.c3 * f + cu.c2) * f + cu.c1) * f + cu.c0;
        if (m.Desc(e).IsFloat())
            values[e].f = v;
        else
            values[e].i = ICERoundToInt(v);
    }
    return changed;
}

void ICETake::SelectSubtake(int number)
{
    if (mainData == nullptr || mainData->group == nullptr)
        return;
    ICETakeData* plain = mainData->group->PlainAt(number);
    // An unknown number leaves the current sub-take in place.
    if (plain == nullptr || plain == subData)
        return;
    Attach(plain, true);
}

// Returns true only when the assembly channel entered another segment, which ICEManager::Update
// treats as a cut. A take without assembly segments always gives false.
bool ICETake::SetTime(float t, bool force, bool noAssembly)
{
    if (!(t >= 0.0f))
        t = 0.0f;
    if (t > 1.0f)
        t = 1.0f;
    if (!force && t == time)
        return false;
    time = t;
    if (channels[ICE::kChAssembly].segmentCount != 0 && !noAssembly) {
        const bool changed = EvaluateChannel(ICE::kChAssembly, t, force);
        if (values[ICE::kContainsSubtake].i != 0) {
            SelectSubtake(values[ICE::kTakeNumber].i);
            float s = t;
            const float subLength = GetSubLength();
            // Converts main time to sub-take time through the ratio of lengths. With main length
            // 12, sub-take length 6, segment start 0.25, take start 0.1 and t = 0.5: 0.25 * 2 +
            // 0.1 = 0.6.
            if (subData != nullptr && subLength > 0.0f)
                s = (t - GetCurrentSegmentStart(ICE::kChAssembly)) * (GetLength() / subLength) +
                    values[ICE::kTakeStart].f;
            subTime = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
            for (int c = 0; c < ICE::kChannelCount; ++c)
                if (c != ICE::kChAssembly)
                    EvaluateChannel(c, subTime, changed || force);
            return changed;
        }
        // Between sub-takes the shake is silenced, while the other channels keep their last
        // values.
        values[ICE::kShakeAmplitude].f = 0.0f;
        values[ICE::kShakeFrequency].f = 0.0f;
        return changed;
    }
    for (int c = 0; c < ICE::kChannelCount; ++c)
        EvaluateChannel(c, t, force);
    return false;
}
