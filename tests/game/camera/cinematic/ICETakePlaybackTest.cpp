// Take playback: segment search, Hermite curves, cuts, integer rounding, sub-takes, and random
// takes checked code for code and against a direct Hermite reference.
#include "ICETestSupport.h"

#include "game/camera/cinematic/ICEElementManager.h"
#include "game/camera/cinematic/ICETake.h"

#include <algorithm>
#include <cmath>
#include <random>

using namespace icetest;

namespace {

using ICEPlayback = IceFixture;

ICETakeData* PlaybackFirstTake(uint32_t key)
{
    // Looks in context number 10, where takes loaded under kCtxGeneric end up. Index 0 gives the
    // master if the group has one, otherwise its first plain take.
    ICEGroup* g = ICEContextList::FindGroup(10, key);
    return g != nullptr ? g->GetTake(0) : nullptr;
}

// A random plain or master take: every channel may have segments, cuts between them, random
// codes of every element kind.
struct PlaybackRandomTake {
    nrtools::TakeSpec spec;
    // For each channel, the key at which segment s begins; the segment ends at the key after it.
    // The reference reads this list instead of working the keys out from the block.
    std::vector<int> keys[ICE::kChannelCount]; // k(s)
};

PlaybackRandomTake PlaybackMakeRandom(std::mt19937& rng, bool master)
{
    PlaybackRandomTake r;
    r.spec.length = 1.0f + float(rng() % 100) / 10.0f;
    for (int c = 0; c < ICE::kChannelCount; ++c) {
        // Assembly segments are what make a take a master, so a plain take must have none.
        if (c == ICE::kChAssembly && !master)
            continue;
        if (rng() % 4 == 0)
            continue;
        const int a = 1 + int(rng() % 7);
        std::vector<int>& ks = r.keys[c];
        ks.push_back(0);
        // A step of 1 makes the segment start on the key where the previous one ended. A step of 2
        // leaves that key behind and gives a cut. Starts 0, 1, 3 mean segments 0-1, 1-2 and 3-4,
        // with a cut before the last.
        for (int s = 1; s < a; ++s)
            ks.push_back(ks.back() + 1 + (rng() % 3 == 0 ? 1 : 0)); // some cuts
        nrtools::TakeChannelSpec& ch = r.spec.channels[c];
        ch.segmentCount = uint16_t(a);
        // The last segment starts at ks.back() and needs the key after it. For starts 0, 1, 3 that
        // is key 4, hence five keys.
        ch.keyCount = uint16_t(ks.back() + 2);
        // Only the inner segments store a start key. The first begins at key 0 and the last at the
        // key count less 2, so both are implied.
        for (int s = 1; s + 1 < a; ++s)
            ch.keyIndices.push_back(uint16_t(ks[s]));
        std::vector<uint16_t> starts;
        while (int(starts.size()) < a - 1) {
            // Starts lie in 1 to 65533 and repeats are thrown away, so no segment has zero length.
            const uint16_t v = uint16_t(1 + rng() % 65533);
            if (std::find(starts.begin(), starts.end(), v) == starts.end())
                starts.push_back(v);
        }
        // The segment search walks forward through the starts and needs them in ascending order.
        std::sort(starts.begin(), starts.end());
        ch.segmentStarts = starts;
    }
    std::uniform_real_distribution<float> pos(-50.0f, 50.0f);
    for (int e = 0; e < 96; ++e) {
        const ICE::ElementRow& row = ICE::kElementRows[e];
        const nrtools::TakeChannelSpec& ch = r.spec.channels[row.channel];
        const uint32_t count = ch.segmentCount == 0 ? 0 : (row.isState ? ch.segmentCount : ch.keyCount);
        const uint32_t bits = row.type == 4 ? 32u : uint32_t(row.bits);
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t code;
            if (row.type == 4) {
                // Random bits could form a NaN, an infinity or a huge number, so raw floats are
                // drawn from a small range and stored by their bit pattern.
                const float v = pos(rng);
                std::memcpy(&code, &v, 4);
            } else {
                // Full-width integers stay below 10000, small enough for a float to hold exactly.
                // Narrower fields use their whole code range.
                code = bits == 32 ? uint32_t(rng() % 10000) : uint32_t(rng()) & ((1u << bits) - 1);
            }
            r.spec.codes[e].push_back(code);
        }
    }
    if (master) // every sub-take reference names the group's first plain take
        r.spec.codes[ICE::kTakeNumber].assign(r.spec.codes[ICE::kTakeNumber].size(), 0);
    return r;
}

double PlaybackDecoded(int e, uint32_t code)
{
    // Turns a stored code into the number the playback should see. Quantised codes go through the
    // element's own Dequantise, so the comparison checks the curve and not the quantisation.
    const ICEElementDesc& d = ICEElementManager::Get().Desc(e);
    switch (d.type) {
    // Sign-extends narrow signed fields. With 6 bits, code 0x3F has its top bit set, gets all
    // higher bits filled in and becomes -1. Full-width codes need only the cast.
    case 0: return double(int32_t(d.bits < 32 && (code >> (d.bits - 1)) ? code | ~((1u << d.bits) - 1) : code));
    case 3: return double(d.Dequantise(code));
    case 4: {
        float f;
        std::memcpy(&f, &code, 4);
        return double(f);
    }
    default: return double(code);
    }
}

// The value of element e at t by the Hermite rule, computed here independently of the playback code.
double PlaybackReference(const PlaybackRandomTake& r, int e, float t)
{
    const ICE::ElementRow& row = ICE::kElementRows[e];
    const nrtools::TakeChannelSpec& ch = r.spec.channels[row.channel];
    const int a = ch.segmentCount;
    if (a == 0)
        return double(row.defaultValue);
    // Segment boundaries in units of 1/65535 of the take. The block stores the starts of segments
    // 1 to a - 1; 0 and 65535 close the two ends.
    auto T = [&](int s) -> double { return s <= 0 ? 0.0 : (s >= a ? 65535.0 : double(ch.segmentStarts[s - 1])); };
    // The segment is picked with time rounded to 16 bits, while the position inside it uses the
    // unrounded t. At t = 0.5, q is 32768, so a segment starting at 32768 is already current
    // although t lies a hair before it.
    const double q = std::floor(double(std::clamp(t, 0.0f, 1.0f)) * 65535.0 + 0.5);
    int s = 0;
    // A time right on a boundary belongs to the later segment. The limit a - 1 keeps t = 1 in the
    // last one.
    while (s < a - 1 && q >= T(s + 1))
        ++s;
    const std::vector<int>& ks = r.keys[row.channel];
    auto val = [&](int elem, int k) { return PlaybackDecoded(elem, r.spec.codes[elem][size_t(k)]); };
    const double p0 = val(e, ks[size_t(s)]), p1 = val(e, ks[size_t(s)] + 1), chord = p1 - p0;
    auto dur = [&](int seg) { return (T(seg + 1) - T(seg)) / 65535.0; };
    auto tangent = [&](bool end) {
        // With no switch or the switch off, both tangents equal the chord, c3 and c2 become zero
        // and the curve is a straight line.
        if (row.cubicSwitch == ICE::kNoElement || r.spec.codes[row.cubicSwitch][size_t(s)] == 0)
            return chord;
        const int n = end ? s + 1 : s - 1;
        double m = chord;
        // The neighbour counts only if it exists and shares the key in question. Across a cut or
        // at either end of the take, the tangent stays the plain chord.
        if (n >= 0 && n < a && (end ? ks[size_t(s)] + 1 == ks[size_t(n)] : ks[size_t(n)] + 1 == ks[size_t(s)])) {
            const double dn = val(e, ks[size_t(n)] + 1) - val(e, ks[size_t(n)]);
            const double ds = dur(s), dnt = dur(n);
            // Weights each chord by the other segment's duration, and rescales the neighbour's
            // chord from its own duration to this one's. Equal durations give 0.5 and 0.5; ds =
            // 0.25 with dnt = 0.75 gives 0.75 and about 0.083. The small limits avoid dividing by
            // almost nothing.
            double w = 1.0, wn = 0.0;
            if (ds + dnt > 0.00001) {
                w = dnt / (ds + dnt);
                wn = dnt > 0.00001 ? (1.0 - w) * ds / dnt : 1.0 - w;
            }
            m = w * chord + wn * dn;
        }
        // The scale is read at the key the tangent belongs to and multiplies the finished tangent,
        // including one that is a plain chord.
        if (row.tangentScale != ICE::kNoElement)
            m *= val(row.tangentScale, ks[size_t(s)] + (end ? 1 : 0));
        return m;
    };
    const double m0 = tangent(false), m1 = tangent(true);
    const double span = (T(s + 1) - T(s)) / 65535.0;
    // An empty segment has no position to divide out, so f = 1 is used, which makes the cubic
    // yield its end key p1.
    const double f = span > 0 ? (double(t) - T(s) / 65535.0) / span : 1.0;
    // Hermite coefficients for a curve that leaves p0 with slope m0 and reaches p1 with slope m1.
    // At f = 1 the terms add up to the chord, whatever the tangents are.
    const double c3 = m0 + m1 - 2 * chord, c2 = 3 * chord - m1 - 2 * m0;
    return ((c3 * f + c2) * f + m0) * f + p0;
}

} // namespace

TEST_F(ICEPlayback, RandomTakesRoundTripCodeForCodeAndMatchHermite)
{
    std::mt19937 rng(20261220);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // Rounds 3, 7, 11 and so on use a master take, which is 10 of the 40.
        const bool master = round % 4 == 3;
        PlaybackRandomTake r = PlaybackMakeRandom(rng, master);
        std::vector<nrtools::TakeSpec> takes = {r.spec};
        PlaybackRandomTake sub;
        if (master) {
            // The companion take is plain, so the reference 0 written into the master resolves to
            // it.
            sub = PlaybackMakeRandom(rng, false);
            takes.push_back(sub.spec);
        }
        // Groups from earlier rounds stay loaded until TearDown, so each round needs a key of its
        // own.
        const uint32_t key = 1000u + uint32_t(round);
        ASSERT_EQ(Load(kCtxGeneric, key, takes), int(takes.size()));
        ICETake take;
        take.Attach(PlaybackFirstTake(key), false);
        take.SetTime(0.0f, true, true);
        // Code for code: every stored value reads back as written.
        for (int e = 0; e < 96; ++e) {
            const ICEElementDesc& d = ICEElementManager::Get().Desc(e);
            for (size_t i = 0; i < r.spec.codes[e].size(); ++i) {
                const uint32_t code = r.spec.codes[e][i];
                // A quantised value is checked by encoding it again: the float may carry rounding
                // error but must still fall on the same code. Raw floats are compared bit by bit,
                // integers after sign extension.
                if (d.type == 3)
                    ASSERT_EQ(d.Quantise(take.GetKeyValue(e, int(i))), code) << d.name;
                else if (d.type == 4)
                    ASSERT_EQ(ICEFloatBits(take.GetKeyValue(e, int(i))), code) << d.name;
                else
                    ASSERT_EQ(double(take.GetKeyValueInt(e, int(i))), PlaybackDecoded(e, code)) << d.name;
            }
        }
        if (master) {
            // A master take plays its sub-take's channels: still every value from the data.
            take.SetTime(0.5f, true, false);
            // Either a sub-take is attached or the current assembly segment says that it contains
            // none.
            EXPECT_TRUE(take.GetSubData() != nullptr || take.GetInt(ICE::kContainsSubtake) == 0);
            continue;
        }
        std::uniform_real_distribution<float> when(0.0f, 1.0f);
        for (int k = 0; k < 25; ++k) {
            // The first sample is pinned to t = 1, the end of the last segment, which random times
            // would hardly ever hit.
            const float t = k == 0 ? 1.0f : when(rng);
            take.SetTime(t, false, false);
            for (int e = 0; e < ICE::kValueElementCount; ++e) {
                const double expected = PlaybackReference(r, e, t);
                // Floats get a relative tolerance of 1e-3, absolute for values below 1. Integers
                // may differ by one, because a tiny error near a half can tip the rounding either
                // way.
                const ICEElementDesc& d = ICEElementManager::Get().Desc(e);
                if (d.IsFloat())
                    ASSERT_NEAR(double(take.GetFloat(e)), expected, 1e-3 * std::max(1.0, std::fabs(expected)))
                        << d.name << " at " << t;
                else
                    ASSERT_NEAR(double(take.GetInt(e)), std::floor(expected + 0.5), 1.0) << d.name << " at " << t;
            }
        }
    }
}

TEST_F(ICEPlayback, TimeIsClampedAndRepeatsDoNothing)
{
    nrtools::TakeSpec spec = OneChannelTake(2.0f, ICE::kChMain, 1, 2);
    spec.codes[ICE::kEyeX] = {nrtools::TakeCodeOf(ICE::kEyeX, 0.0f), nrtools::TakeCodeOf(ICE::kEyeX, 10.0f)};
    // With the cubic switch off the value is linear in time, so t = 0.25 gives 2.5.
    spec.codes[ICE::kCubicEye] = {0};
    ASSERT_EQ(Load(kCtxGeneric, 1, {spec}), 1);
    ICETake take;
    take.Attach(PlaybackFirstTake(1), false);
    take.SetTime(0.0f, true, false);
    take.SetTime(-0.5f);
    EXPECT_EQ(take.GetTime(), 0.0f);
    EXPECT_EQ(take.GetFloat(ICE::kEyeX), 0.0f);
    take.SetTime(1.5f);
    EXPECT_EQ(take.GetTime(), 1.0f);
    EXPECT_FLOAT_EQ(take.GetFloat(ICE::kEyeX), 10.0f); // t = 1 is the last key
    // The 1.5 before was clamped to 1, so this asks for the time already set and reports no
    // change.
    EXPECT_FALSE(take.SetTime(1.0f));
    take.SetTime(0.25f);
    EXPECT_FLOAT_EQ(take.GetFloat(ICE::kEyeX), 2.5f);
}

TEST_F(ICEPlayback, CutNeverBlendsAcrossAndItsTangentsAreChords)
{
    // Segment 0 runs over keys 0 and 1 and segment 1 over keys 2 and 3. No key is shared, which
    // makes the boundary a cut.
    nrtools::TakeSpec spec = OneChannelTake(4.0f, ICE::kChMain, 2, 4); // k(0) = 0, k(1) = B - 2 = 2
    spec.channels[ICE::kChMain].segmentStarts = {32768};
    spec.codes[ICE::kEyeX] = {nrtools::TakeCodeOf(ICE::kEyeX, 0.0f), nrtools::TakeCodeOf(ICE::kEyeX, 10.0f),
                              nrtools::TakeCodeOf(ICE::kEyeX, 100.0f), nrtools::TakeCodeOf(ICE::kEyeX, 110.0f)};
    // The cubic switch is on in both segments, so it is the cut, not the switch, that must keep
    // the tangents from blending.
    spec.codes[ICE::kCubicEye] = {1, 1};
    ASSERT_EQ(Load(kCtxGeneric, 2, {spec}), 1);
    ICETake take;
    take.Attach(PlaybackFirstTake(2), false);
    take.SetTime(0.0f, true, false);
    EXPECT_TRUE(take.IsCut(ICE::kChMain, 0, true));
    EXPECT_TRUE(take.IsCut(ICE::kChMain, 0, false));
    // 1/64 is exact in binary, so the loop meets 0.5 and 1 precisely. At 0.5 the reference rule
    // gives segment 1 a position of about -0.000015, hence a value near 99.99985, which the lower
    // bound of 99.999 allows for.
    for (float t = 0.0f; t <= 1.0f; t += 1.0f / 64.0f) {
        take.SetTime(t);
        const float v = take.GetFloat(ICE::kEyeX);
        if (take.CurrentSegment(ICE::kChMain) == 0)
            EXPECT_TRUE(v >= -1e-3f && v <= 10.001f) << t;
        else
            EXPECT_TRUE(v >= 99.999f && v <= 110.001f) << t;
    }
    take.SetTime(0.25f);
    // Segment 0 is 32768/65535 long, a little over half, so the exact value is about 4.99992 and
    // not 5.
    EXPECT_NEAR(take.GetFloat(ICE::kEyeX), 5.0f, 1e-3f); // chord tangents: linear
}

TEST_F(ICEPlayback, IntegerValueElementRoundsHalvesUp)
{
    nrtools::TakeSpec spec = OneChannelTake(1.0f, ICE::kChTime, 1, 2);
    spec.codes[ICE::kTimeScale] = {99, 100};
    ASSERT_EQ(Load(kCtxGeneric, 3, {spec}), 1);
    ICETake take;
    take.Attach(PlaybackFirstTake(3), false);
    take.SetTime(0.5f, true, false);
    // Halfway from 99 to 100 is 99.5, which rounds up to 100. The float getter returns the rounded
    // number too.
    EXPECT_EQ(take.GetInt(ICE::kTimeScale), 100);
    EXPECT_EQ(take.GetFloat(ICE::kTimeScale), 100.0f);
}

TEST_F(ICEPlayback, CubicSwitchOffIsLinearWhateverTheTangentScale)
{
    nrtools::TakeSpec spec = OneChannelTake(3.0f, ICE::kChMain, 3, 4);
    // 21845 is a third of 65535, so the three segments last equally long.
    spec.channels[ICE::kChMain].segmentStarts = {21845, 43690};
    spec.codes[ICE::kEyeX] = {nrtools::TakeCodeOf(ICE::kEyeX, 0.0f), nrtools::TakeCodeOf(ICE::kEyeX, 3.0f),
                              nrtools::TakeCodeOf(ICE::kEyeX, 9.0f), nrtools::TakeCodeOf(ICE::kEyeX, 10.0f)};
    spec.codes[ICE::kTangentEye].assign(4, nrtools::TakeCodeOf(ICE::kTangentEye, 4.0f));
    spec.codes[ICE::kCubicEye] = {0, 0, 0};
    ASSERT_EQ(Load(kCtxGeneric, 4, {spec}), 1);
    ICETake take;
    take.Attach(PlaybackFirstTake(4), false);
    take.SetTime(0.0f, true, false);
    take.SetTime(0.5f); // middle of segment 1 (3 -> 9)
    // The expected 6 tells the two rules apart. With blending and a scale of 4, the tangents would
    // be 18 and 14 and the middle would come out at 6.5.
    EXPECT_NEAR(take.GetFloat(ICE::kEyeX), 6.0f, 1e-3f);
}

TEST_F(ICEPlayback, ChannelWithoutDataGivesDefaults)
{
    ASSERT_EQ(Load(kCtxGeneric, 5, {OneChannelTake(1.0f, ICE::kChTime, 1, 2)}), 1);
    ICETake take;
    take.Attach(PlaybackFirstTake(5), false);
    // The take has data in the time channel alone, so everything read below must come from the
    // element table's defaults.
    take.SetTime(0.3f, true, false);
    EXPECT_EQ(take.GetInt(ICE::kCubicEye), 1);
    EXPECT_FLOAT_EQ(take.GetFloat(ICE::kEyeX), -4.7f);
    EXPECT_FLOAT_EQ(take.GetFloat(ICE::kLensLength), 24.0f);
    EXPECT_EQ(take.GetInt(ICE::kAperture), 37);
}

TEST_F(ICEPlayback, MasterSegmentWithoutSubtakeSilencesShakeOnly)
{
    nrtools::TakeSpec master = OneChannelTake(4.0f, ICE::kChAssembly, 2, 0);
    master.channels[ICE::kChAssembly].segmentStarts = {32768};
    // The first half of the master plays a sub-take and the second half has none. The take number
    // 0 refers to the group's first plain take, not to the master at index 0.
    master.codes[ICE::kContainsSubtake] = {1, 0};
    master.codes[ICE::kTakeNumber] = {0, 0};
    nrtools::TakeSpec sub = OneChannelTake(2.0f, ICE::kChShake, 1, 2);
    // Both keys hold the same value, here and for the eye below, so the checks do not depend on
    // how master time maps to sub-take time.
    sub.codes[ICE::kShakeAmplitude] = {nrtools::TakeCodeOf(ICE::kShakeAmplitude, 1.0f),
                                       nrtools::TakeCodeOf(ICE::kShakeAmplitude, 1.0f)};
    sub.channels[ICE::kChMain].segmentCount = 1;
    sub.channels[ICE::kChMain].keyCount = 2;
    sub.codes[ICE::kEyeX] = {nrtools::TakeCodeOf(ICE::kEyeX, 5.0f), nrtools::TakeCodeOf(ICE::kEyeX, 5.0f)};
    ASSERT_EQ(Load(kCtxGeneric, 6, {master, sub}), 2);
    ICETake take;
    take.Attach(PlaybackFirstTake(6), false);
    take.SetTime(0.0f, true, false);
    EXPECT_NE(take.GetSubData(), nullptr);
    EXPECT_FLOAT_EQ(take.GetFloat(ICE::kShakeAmplitude), 1.0f);
    EXPECT_FLOAT_EQ(take.GetFloat(ICE::kEyeX), 5.0f);
    EXPECT_TRUE(take.SetTime(0.75f)); // the assembly segment changed
    // Without a sub-take the shake must stop, so its amplitude and frequency read zero, while the
    // eye keeps its last value so that the camera does not jump.
    EXPECT_EQ(take.GetFloat(ICE::kShakeAmplitude), 0.0f);
    EXPECT_EQ(take.GetFloat(ICE::kShakeFrequency), 0.0f);
    EXPECT_FLOAT_EQ(take.GetFloat(ICE::kEyeX), 5.0f); // left where it was
}
