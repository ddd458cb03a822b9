/*
 * Turns measured performance values into normalised ones and weighted combined ratings, using a
 * low and a high limit kept per class and index. Build derives the class 0 limits from a set of
 * measured tables, while ReadPerformanceRanges loads a class's limits from attribute data. Either
 * has to come before NormaliseTable, whose results GetPerformanceBars then turns into a tier or a
 * bar length. The match functions work towards upgrades instead, from a target's normalised values
 * to a fraction per category. The switches, the boot pass with its count and one shared
 * PerformanceRanges are process-wide state.
 */
#include "game/physics/PerformanceRating.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Instance.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace Physics {
namespace Info {
namespace {

// Direction of each measured value: true where a higher value is better.
constexpr bool kHigher[kMeasuredValues] = {
    false, false, false, false, false, false, false, false, true,  false, // 0-9
    true,  true,  true,  true,  false, true,  false, true,  true,  true,  // 10-19
    true,  true,  true,  true,  true,  false, true,  true,  true,  true,  // 20-29
    true,  true,  true,  true,  false, false,                             // 30-35
};

// A NaN fails both comparisons and comes back unchanged.
float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

} // namespace

bool HigherIsBetter(int index)
{
    // The combined ratings follow the measured values and have no entry in kHigher, so they are
    // answered before the table is read.
    if (index >= kMeasuredValues && index < kPerformanceValues)
        return true;
    return index >= 0 && index < kMeasuredValues && kHigher[index];
}

// Weighted average, so the weights need not add up to one: weight 2 on 0.5 and weight 1 on an
// inverted 0.2 give (1.0 + 0.8) / 3 = 0.6. An empty list, or weights that sum to zero, gives 0.
float CombinedRating(const std::vector<RatingWeight>& weights, const std::array<float, kPerformanceValues>& n)
{
    double sum = 0.0, total = 0.0;
    for (const RatingWeight& w : weights) {
        // A skipped entry adds nothing to the total either, so it does not pull the average down.
        if (w.index < 0 || w.index >= kPerformanceValues)
            continue;
        const double value = w.invert ? 1.0 - double(n[w.index]) : double(n[w.index]);
        sum += double(w.weight) * value;
        total += double(w.weight);
    }
    return total != 0.0 ? float(sum / total) : 0.0f;
}

ValueRange PerformanceRanges::Get(int cls, int index) const
{
    const auto it = mRanges.find({cls, index});
    return it != mRanges.end() ? it->second : ValueRange{};
}

// Maps the better end of the range to 1 and the worse end to 0. With limits 4 and 12, x = 6 gives
// 0.25 where higher is better and 0.75 where lower is. Values outside the limits are not clamped
// here: 14 gives 1.25 in the first case.
float PerformanceRanges::Normalise(float x, int index, int cls) const
{
    const ValueRange r = Get(cls, index);
    // A range without width would divide by zero below.
    if (r.low == r.high)
        return 0.0f;
    const float span = r.high - r.low;
    return HigherIsBetter(index) ? (x - r.low) / span : (r.high - x) / span;
}

void PerformanceRanges::NormaliseTable(PerformanceTable& t, const RatingWeights& weights, bool clamp) const
{
    // The measured values go first because the combined ratings are averages of the normalised
    // entries, not of the raw ones.
    for (int i = 0; i < kMeasuredValues; ++i)
        t.n[i] = Normalise(t.v[i], i, t.cls);
    for (int r = 0; r < kCombinedRatings; ++r) {
        const int index = kMeasuredValues + r;
        t.v[index] = CombinedRating(weights[r], t.n);
        t.n[index] = Normalise(t.v[index], index, t.cls);
    }
    // Clamping comes last, so the combined ratings above are worked out from unclamped values.
    if (clamp)
        for (float& x : t.n)
            x = Clamp01(x);
}

float PerformanceRanges::GetPerformanceBars(const PerformanceTable& t, int index) const
{
    // The first combined rating is answered as a tier number: the first stored tier whose
    // threshold lies strictly above the value. With thresholds 0.3 and 0.6 for tiers 0 and 1, a
    // value of 0.3 or 0.4 gives 1. A value that reaches the last threshold, or a class without
    // tiers, gives 2.
    if (index == kMeasuredValues) {
        const auto it = mTiers.find(t.cls);
        if (it != mTiers.end())
            for (const auto& [tier, threshold] : it->second)
                if (threshold > t.n[index])
                    return float(tier);
        return 2.0f;
    }
    if (index < 0 || index >= kPerformanceValues)
        return 0.0f;
    // Other indices give a bar length below 3: 0.5 becomes 1.5, and anything from 0.99 up stops at
    // 2.97.
    const float x = t.n[index];
    return x > 0.0f ? 3.0f * std::min(x, 0.99f) : 0.0f;
}

const std::vector<std::pair<int, float>>* PerformanceRanges::GetTierThresholds(int cls) const
{
    const auto it = mTiers.find(cls);
    return it != mTiers.end() ? &it->second : nullptr;
}

void PerformanceRanges::Build(const std::vector<PerformanceTable>& measured, const RatingWeights& weights)
{
    mRated.clear();
    // With nothing measured, the ranges already held stay as they are and still count as ready.
    if (measured.empty()) {
        mReady = true;
        return;
    }
    for (int i = 0; i < kMeasuredValues; ++i) {
        ValueRange r{measured[0].v[i], measured[0].v[i]};
        for (const PerformanceTable& t : measured) {
            r.low = std::min(r.low, t.v[i]);
            r.high = std::max(r.high, t.v[i]);
        }
        // Stored before the second pass below, where Normalise looks these limits up.
        Set(0, i, r);
    }
    std::array<ValueRange, kCombinedRatings> combined{};
    bool first = true;
    mRated.reserve(measured.size());
    // Each table is taken by value, so the caller's stay untouched, and is moved to class 0, the
    // class whose limits are built here.
    for (PerformanceTable t : measured) {
        t.cls = 0;
        for (int i = 0; i < kMeasuredValues; ++i)
            t.n[i] = Normalise(t.v[i], i, 0);
        for (int r = 0; r < kCombinedRatings; ++r) {
            const int index = kMeasuredValues + r;
            t.v[index] = CombinedRating(weights[r], t.n);
            // Stays 0 unless the switch tested after the loop is on.
            t.n[index] = 0.0f;
            // The first table seeds the limits; starting from a fixed value such as 0 could
            // stretch the range past what was measured.
            if (first)
                combined[r] = {t.v[index], t.v[index]};
            combined[r].low = std::min(combined[r].low, t.v[index]);
            combined[r].high = std::max(combined[r].high, t.v[index]);
        }
        mRated.push_back(t);
        first = false;
    }
    for (int r = 0; r < kCombinedRatings; ++r)
        Set(0, kMeasuredValues + r, combined[r]);
    // The combined values can only be normalised once every table has given its ratings.
    if (GetNormaliseRatedCombined())
        for (PerformanceTable& t : mRated)
            for (int index = kMeasuredValues; index < kPerformanceValues; ++index)
                t.n[index] = Normalise(t.v[index], index, 0);
    mReady = true;
}

std::array<float, kPerformanceValues> MatchFractions(const PerformanceTable& target, const PerformanceTable& low,
                                                     const PerformanceTable& high)
{
    std::array<float, kPerformanceValues> f{};
    for (int i = 0; i < kPerformanceValues; ++i) {
        const float span = high.n[i] - low.n[i];
        f[i] = span > 1e-6f ? Clamp01((target.n[i] - low.n[i]) / span) : 0.0f;
    }
    return f;
}

// Just entries 1, 5 and 10 drive the categories, singly or averaged. With 0.3, 0.6 and 0.9 there,
// overall is 0.6, a is 0.75 and b is 0.6. Fractions within 0 to 1 stay within it.
std::vector<CategoryFraction> MatchCategoryFractions(const std::array<float, kPerformanceValues>& f)
{
    const float overall = (f[1] + f[5] + f[10]) / 3.0f;
    const float a = (f[10] + f[5]) / 2.0f;
    const float b = (f[10] + f[1]) / 2.0f;
    return {{0xBCDEF531u, f[5]}, {0xBD38D1CAu, overall}, {0x1F7B74D8u, f[10]}, {0x13B3877Eu, b},
            {0xB3ED1642u, a},    {0xF1F5FBC7u, b},       {0xFFA02101u, f[1]},  {0x07A7A3E5u, b}};
}

uint32_t RatingDataKeys::WeightClass() { return Attrib::StringToKey("performance_rating"); }
// Lists are numbered by value index, not by r: with 36 measured values, r = 0 names rating_36.
uint32_t RatingDataKeys::WeightList(int r)
{
    const std::string name = "rating_" + std::to_string(kMeasuredValues + r);
    return Attrib::StringToKey(name.c_str());
}
uint32_t RatingDataKeys::Weights() { return Attrib::StringToKey("weights"); }
uint32_t RatingDataKeys::TierClass() { return Attrib::StringToKey("performance_tier"); }
uint32_t RatingDataKeys::TierList(int cls)
{
    const std::string name = "class_" + std::to_string(cls);
    return Attrib::StringToKey(name.c_str());
}
uint32_t RatingDataKeys::Thresholds() { return Attrib::StringToKey("thresholds"); }

int ReadRatingWeights(RatingWeights& out)
{
    int entries = 0;
    for (int r = 0; r < kCombinedRatings; ++r) {
        // Cleared before the lookup, so a rating without usable data ends up empty and
        // CombinedRating gives 0 for it.
        out[r].clear();
        const Attrib::Instance list(
            Attrib::FindCollection(RatingDataKeys::WeightClass(), RatingDataKeys::WeightList(r)), nullptr);
        const Attrib::Attribute a = list.Get(RatingDataKeys::Weights());
        if (!a.IsValid() || a.GetTypeDesc().GetSize() < RatingDataKeys::kWeightSize)
            continue;
        for (uint32_t i = 0, n = a.GetLength(); i < n; ++i) {
            const auto* e = static_cast<const uint8_t*>(a.GetElementPointer(i));
            if (!e)
                continue;
            uint32_t index;
            RatingWeight w;
            // An element holds the index at byte 0, the invert flag at byte 4 and the weight at
            // byte 8; memcpy avoids relying on the data's alignment.
            std::memcpy(&index, e, 4);
            std::memcpy(&w.weight, e + 8, 4);
            // Compared unsigned, so a negative index stored in the data is refused too, before the
            // cast to int.
            if (index >= uint32_t(kPerformanceValues))
                continue;
            w.index = int(index);
            w.invert = e[4] != 0;
            out[r].push_back(w);
            ++entries;
        }
    }
    return entries;
}

uint32_t RangeDataKeys::RangeClass() { return Attrib::StringToKey("performance_range"); }
uint32_t RangeDataKeys::Ranges() { return Attrib::StringToKey("ranges"); }

int ReadPerformanceRanges(int cls, PerformanceRanges& out)
{
    // Range collections share the class_N names of the tier lists but sit in a class of their own.
    const Attrib::Instance list(Attrib::FindCollection(RangeDataKeys::RangeClass(), RatingDataKeys::TierList(cls)),
                                nullptr);
    const Attrib::Attribute a = list.Get(RangeDataKeys::Ranges());
    // Returning here leaves the ranges already in out unchanged.
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < RangeDataKeys::kRangeSize)
        return 0;
    int set = 0;
    for (uint32_t i = 0, n = a.GetLength(); i < n; ++i) {
        const auto* e = static_cast<const uint8_t*>(a.GetElementPointer(i));
        uint32_t index;
        ValueRange r;
        if (!e)
            continue;
        std::memcpy(&index, e, 4);
        std::memcpy(&r.low, e + 4, 4);
        std::memcpy(&r.high, e + 8, 4);
        if (index >= uint32_t(kPerformanceValues))
            continue;
        out.Set(cls, int(index), r);
        ++set;
    }
    return set;
}

namespace {
bool gMeasureRanges = true;
// Read by Build; while off, the combined entries of the rated tables' n stay 0.
bool gNormaliseRatedCombined = false;
} // namespace

void SetMeasureRangesAtBoot(bool on) { gMeasureRanges = on; }
bool GetMeasureRangesAtBoot() { return gMeasureRanges; }
void SetNormaliseRatedCombined(bool on) { gNormaliseRatedCombined = on; }
bool GetNormaliseRatedCombined() { return gNormaliseRatedCombined; }

bool ReadTierThresholds(int cls, std::vector<std::pair<int, float>>& out)
{
    out.clear();
    const Attrib::Instance list(Attrib::FindCollection(RatingDataKeys::TierClass(), RatingDataKeys::TierList(cls)),
                                nullptr);
    const Attrib::Attribute a = list.Get(RatingDataKeys::Thresholds());
    if (!a.IsValid() || a.GetTypeDesc().GetSize() != 4)
        return false;
    // The tier number is the element's position, so an element without data leaves a gap and does
    // not renumber those after it.
    for (uint32_t t = 0, n = a.GetLength(); t < n; ++t)
        if (const void* p = a.GetElementPointer(t)) {
            float threshold;
            std::memcpy(&threshold, p, 4);
            out.emplace_back(int(t), threshold);
        }
    return !out.empty();
}

namespace {
BootRatingPass gBootRatingPass = nullptr;
// -1 means no pass was run; RunBootRatingPass stores 0 when none is registered, and
// DescribeBootRating tells the two apart.
int gBootRatingCount = -1;
} // namespace

PerformanceRanges& GlobalPerformanceRanges()
{
    // Constructed on the first call, so other static initialisers can use it whatever their order.
    static PerformanceRanges ranges;
    return ranges;
}

void SetBootRatingPass(BootRatingPass pass) { gBootRatingPass = pass; }

int RunBootRatingPass()
{
    gBootRatingCount = gBootRatingPass ? gBootRatingPass() : 0;
    return gBootRatingCount;
}

int GetBootRatingCount() { return gBootRatingCount; }

std::string DescribeBootRating()
{
    if (gBootRatingCount < 0)
        return "ratings: no boot pass ran";
    const PerformanceRanges& ranges = GlobalPerformanceRanges();
    size_t weights = 0;
    for (const auto& list : ranges.GetWeights())
        weights += list.size();
    char line[200];
    int at = std::snprintf(line, sizeof line, "ratings: %d car level(s) rated, %zu rating weight(s)", gBootRatingCount,
                           weights);
    // snprintf returns the length the full text would need, so at can pass the end of the buffer.
    // Testing it before each append keeps the remaining size from wrapping round; text that does
    // not fit is cut off.
    if (const auto* tiers = ranges.GetTierThresholds(0); tiers && at > 0 && size_t(at) < sizeof line) {
        at += std::snprintf(line + at, sizeof line - size_t(at), ", class 0 tiers at");
        for (const auto& [tier, threshold] : *tiers)
            if (at > 0 && size_t(at) < sizeof line)
                at += std::snprintf(line + at, sizeof line - size_t(at), " %.2f", double(threshold));
    } else if (at > 0 && size_t(at) < sizeof line) {
        std::snprintf(line + at, sizeof line - size_t(at), ", no class tiers");
    }
    return line;
}

} // namespace Info
} // namespace Physics
