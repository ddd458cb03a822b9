#pragma once
// Performance rating arithmetic: 36 measured quantities of a car scaled to 0..1 between the
// weakest and strongest cars of the game, four weighted combined ratings, bars and class tiers,
// and the per-index fractions that car matching blends by.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Physics {
namespace Info {

constexpr int kMeasuredValues = 36;
constexpr int kPerformanceValues = 40;
constexpr int kCombinedRatings = 4;

struct PerformanceTable {
    std::array<float, kPerformanceValues> v{}; // raw values; 36..39 combined ratings
    std::array<float, kPerformanceValues> n{}; // normalised values
    int cls = 0;
};

// Whether a higher raw value is better at the index (0..39; the combined ratings are).
bool HigherIsBetter(int index);

struct RatingWeight {
    int index = 0;
    bool invert = false;
    float weight = 0.0f;
};
using RatingWeights = std::array<std::vector<RatingWeight>, kCombinedRatings>;

// Sum of weight x (invert ? 1 - n[index] : n[index]) over sum of weights; 0 without entries.
float CombinedRating(const std::vector<RatingWeight>& weights, const std::array<float, kPerformanceValues>& n);

struct ValueRange {
    float low = 0.0f;
    float high = 0.0f;
};

// The ranges of every (class, index) and the class tier thresholds, built once at boot.
class PerformanceRanges {
public:
    void Set(int cls, int index, ValueRange r) { mRanges[{cls, index}] = r; }
    ValueRange Get(int cls, int index) const;
    // 0 for a zero range; (x - low) / span when higher is better, else (high - x) / span.
    float Normalise(float x, int index, int cls) const;
    // n[0..35] from v, then the combined ratings into v[36..39] and their normalised values.
    void NormaliseTable(PerformanceTable& t, const RatingWeights& weights, bool clamp) const;

    void SetTierThresholds(int cls, std::vector<std::pair<int, float>> tiers) { mTiers[cls] = std::move(tiers); }
    // The class's (tier, threshold) list; null when none was set.
    const std::vector<std::pair<int, float>>* GetTierThresholds(int cls) const;
    // The weights of the combined ratings the tables are normalised with.
    void SetWeights(const RatingWeights& weights) { mWeights = weights; }
    const RatingWeights& GetWeights() const { return mWeights; }
    // Index 36: the first tier of the class whose threshold exceeds n[36], else 2; other indices
    // 3 x min(n, 0.99) when positive, else 0.
    float GetPerformanceBars(const PerformanceTable& t, int index) const;

    // Ranges of class 0 from measured tables (raw values 0..35 filled): minimum and maximum of each
    // measured value, then of the combined ratings of the normalised tables. Tables without a
    // measurement must be left out by the caller. Keeps the rated tables (class 0, n[0..35] and the
    // combined ratings v[36..39]; n[36..39] only while the combined-normalising switch is on, else
    // 0). Sets the ready flag.
    void Build(const std::vector<PerformanceTable>& measured, const RatingWeights& weights);
    // The tables the last Build rated, in the order given.
    const std::vector<PerformanceTable>& GetRatedTables() const { return mRated; }
    bool IsReady() const { return mReady; }
    void SetReady() { mReady = true; }

private:
    std::map<std::pair<int, int>, ValueRange> mRanges;
    std::map<int, std::vector<std::pair<int, float>>> mTiers;
    RatingWeights mWeights;
    std::vector<PerformanceTable> mRated;
    bool mReady = false;
};

// Per-index fraction of a target between two reference tables, on normalised values (so every
// index grows with a better car): clamp((t - low) / (high - low), 0, 1), 0 when the span is at
// most 1e-6.
std::array<float, kPerformanceValues> MatchFractions(const PerformanceTable& target, const PerformanceTable& low,
                                                     const PerformanceTable& high);

// Fractions of the part categories that matching blends by, in blending order.
struct CategoryFraction {
    uint32_t category;
    float fraction;
};
std::vector<CategoryFraction> MatchCategoryFractions(const std::array<float, kPerformanceValues>& f);

// The game data of the rating. Each combined rating r (index 36 + r) has a weight list: the array
// `weights` of the collection "rating_<36 + r>" of the class `performance_rating`, elements of
// 12 bytes {u32 index, u8 invert flag, 3 unused bytes, f32 weight}. The tier thresholds of class
// c are the float array `thresholds` of the collection "class_<c>" of the class
// `performance_tier`: element t is tier t's threshold.
struct RatingDataKeys {
    static constexpr uint32_t kWeightSize = 12;
    static uint32_t WeightClass();     // "performance_rating"
    static uint32_t WeightList(int r); // "rating_36" .. "rating_39"
    static uint32_t Weights();         // "weights"
    static uint32_t TierClass();       // "performance_tier"
    static uint32_t TierList(int cls); // "class_<cls>"
    static uint32_t Thresholds();      // "thresholds"
};
// The stored ranges of a class, used instead of measuring every car when the boot pass is
// switched to game data: the array `ranges` of the collection "class_<c>" of the class
// `performance_range`, elements of 12 bytes {u32 index, f32 low, f32 high}. Elements whose index
// lies outside 0..39 are skipped. Returns the number of ranges set.
struct RangeDataKeys {
    static constexpr uint32_t kRangeSize = 12;
    static uint32_t RangeClass(); // "performance_range"
    static uint32_t Ranges();     // "ranges"
};
int ReadPerformanceRanges(int cls, PerformanceRanges& out);
// The boot pass measures every car (on, as shipped) or reads the stored ranges of classes 0 to 7.
void SetMeasureRangesAtBoot(bool on);
bool GetMeasureRangesAtBoot();
// Whether the boot pass also normalises the combined ratings of every table it rated, once their
// ranges are known (off, as shipped).
void SetNormaliseRatedCombined(bool on);
bool GetNormaliseRatedCombined();

// The four weight lists from the attribute database (a missing list stays empty). Elements whose
// index lies outside 0..39 are skipped. Returns the number of entries read.
int ReadRatingWeights(RatingWeights& out);
// The tier thresholds of a class from the attribute database; false when the class has none.
bool ReadTierThresholds(int cls, std::vector<std::pair<int, float>>& out);

// The rating ranges of the running program, built by the boot pass.
PerformanceRanges& GlobalPerformanceRanges();
// The boot pass measures the cars with the performance simulation, which the vehicle library
// owns: it registers the pass here, and the physics boot stage runs it. Returns the number of
// car levels measured (0 when no pass is registered).
using BootRatingPass = int (*)();
void SetBootRatingPass(BootRatingPass pass);
int RunBootRatingPass();
// Levels measured by the last boot pass (-1 before any ran).
int GetBootRatingCount();
// One line for the run report: what the boot pass rated and the game data it used.
std::string DescribeBootRating();

} // namespace Info
} // namespace Physics
