/*
 * Ranks racers and projects their finish times, working on plain values the caller passes in and
 * keeping no state between calls. IsBehind compares two racers through a ladder of rules in which
 * the first that separates them decides. Rank applies it to pairs, then turns the resulting order
 * into places. The other functions work directly on arrays of numbers, and the caller supplies the
 * random draws, so equal input gives equal results.
 */
#include "game/gameplay/racestatus/GRaceRankings.h"

#include <algorithm>
#include <utility>

namespace GRaceRankings {

namespace {
constexpr uint32_t kFinishedBit = 0x02;
constexpr uint32_t kCompletedBit = 0x04;
constexpr uint32_t kFailedBit = 0x08;

bool FailedFinish(const GRaceRankKey& k) { return (k.flags & (kFinishedBit | kFailedBit)) == (kFinishedBit | kFailedBit); }
bool NormalFinish(const GRaceRankKey& k)
{
    return (k.flags & (kFinishedBit | kCompletedBit)) == (kFinishedBit | kCompletedBit);
}
} // namespace

bool IsBehind(const GRaceRankKey& a, const GRaceRankKey& b, const GRaceRankRules& rules)
{
    // Scores decide only when the pair's sum exceeds 1; scores of 0 and 1 fall through to the
    // rules below.
    if (rules.rankByScore && a.score + b.score > 1.0f)
        return a.score < b.score;
    const bool af = FailedFinish(a), bf = FailedFinish(b);
    // A failed finisher ranks behind everyone else, even racers still driving.
    if (af != bf)
        return af;
    if (af)
        return b.racePercent > a.racePercent;
    if (rules.battle)
        return b.battleValue > a.battleValue;
    const bool an = NormalFinish(a), bn = NormalFinish(b);
    if (an != bn)
        return bn;
    if (an)
        return a.raceTime > b.raceTime;
    if (a.lap != b.lap)
        return a.lap < b.lap;
    // Distance from the start counts only while both percents are 0; the car farther away then
    // ranks behind.
    if (a.racePercent != 0.0f || b.racePercent != 0.0f) {
        if (a.racePercent == b.racePercent)
            return a.index > b.index;
        return b.racePercent > a.racePercent;
    }
    if (a.distanceFromStart == b.distanceFromStart)
        return a.index > b.index;
    return a.distanceFromStart > b.distanceFromStart;
}

void Rank(const GRaceRankKey* keys, int count, const GRaceRankRules& rules, int* order, int* place, int* aiPlace)
{
    for (int i = 0; i < count; ++i)
        order[i] = i;
    // Each pass leaves the hindmost of the first k + 1 entries at order[k], so places settle from
    // last to first.
    for (int k = count - 1; k >= 1; --k)
        for (int j = 0; j < k; ++j)
            if (IsBehind(keys[order[j]], keys[order[k]], rules))
                std::swap(order[j], order[k]);
    int aiCount = 0;
    for (int p = 0; p < count; ++p) {
        const int i = order[p];
        place[i] = p + 1;
        aiPlace[i] = keys[i].human ? 0 : ++aiCount;
    }
}

bool SortRunningOrder(int* positions, int count, const float* raceDistance)
{
    bool moved = false;
    // Percent times length makes 2 m equal 200 whatever the race length: in a 4000 m race, 2 m is
    // 0.05 percent, and 0.05 * 4000 = 200.
    for (int i = 0; i + 1 < count; ++i) {
        // 2 m of hysteresis, in percent-metres.
        const float d = raceDistance[positions[i]] + 200.0f;
        for (int j = i + 1; j < count; ++j) {
            if (raceDistance[positions[j]] > d) {
                std::swap(positions[i], positions[j]);
                moved = true;
            }
        }
    }
    return moved;
}

void RankByValue(const float* values, int count, int* place)
{
    int order[64];
    // Entries past the 64th get no place written.
    count = std::min(count, 64);
    for (int i = 0; i < count; ++i)
        order[i] = i;
    for (int k = count - 1; k >= 1; --k)
        for (int j = 0; j < k; ++j)
            if (values[order[j]] < values[order[k]])
                std::swap(order[j], order[k]);
    for (int p = 0; p < count; ++p)
        place[order[p]] = p + 1;
}

float AverageProgress(const float* racePercent, const bool* human, const bool* present, int count)
{
    int others = 0;
    for (int i = 0; i < count; ++i)
        if (present[i] && !human[i])
            ++others;
    // One human at 50 against three others at 10, 20 and 30 weighs 3: (150 + 60) / 6 = 35.
    const float humanWeight = float(std::max(others, 1));
    float sum = 0.0f, divisor = 0.0f;
    for (int i = 0; i < count; ++i) {
        if (!present[i])
            continue;
        const float w = human[i] ? humanWeight : 1.0f;
        sum += racePercent[i] * w;
        divisor += w;
    }
    return sum / std::max(divisor, 1.0f);
}

float ExtrapolateFinishTime(float raceTime, float racePercent, float playerTime, float u1, float u2)
{
    float t = raceTime;
    float e = 5.0f;
    // At 50 percent after 60 s, t is 120, e is 5 and f is 6, so the finish falls from 117 up to
    // 123. Up to 10 percent, the elapsed time itself is the base.
    if (racePercent > 10.0f) {
        t = raceTime / (racePercent * 0.01f);
        e = std::min(100.0f - racePercent, 5.0f);
    }
    const float f = t * e / 100.0f;
    float finish = t + u1 * f - f / 2.0f;
    // An unfinished racer may not be projected ahead of the player's finish; it lands up to f / 2
    // after it.
    if (playerTime > finish)
        finish = playerTime + u2 * (f / 2.0f);
    return finish;
}

} // namespace GRaceRankings
