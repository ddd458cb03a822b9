#pragma once
// How racers are ranked and kept in running order: the progress comparison, the selection
// exchange that writes places, the running-order sort with its 2 m hysteresis, the speed-trap
// places, the average progress and the finish time projected for a racer that has not finished.
// The rules work on GRaceRankKey, a plain copy of what they read of a racer record, so the race
// status fills the keys from its records and writes the results back.
#include <cstdint>

struct GRaceRankKey {
    int index = 0;
    uint32_t flags = 0;
    int lap = 0;
    float racePercent = 0.0f;
    float distanceFromStart = 0.0f;
    float raceTime = 0.0f; // race-timer seconds
    float score = 0.0f;
    float battleValue = 0.0f;
    bool human = false;
};

struct GRaceRankRules {
    bool rankByScore = false;
    bool battle = false; // highway battles and outruns
};

namespace GRaceRankings {

// Whether racer a ranks behind racer b.
bool IsBehind(const GRaceRankKey& a, const GRaceRankKey& b, const GRaceRankRules& rules);
// Orders `count` keys (given in index order) by the selection exchange; order[k] receives the
// key index at place k + 1, place[i] and aiPlace[i] the place and AI place of key i (AI place 0
// for humans, else the place among the non-human racers).
void Rank(const GRaceRankKey* keys, int count, const GRaceRankRules& rules, int* order, int* place, int* aiPlace);
// The running-order sort: positions hold racer indexes; raceDistance[i] is race percent times
// race length of racer i (percent-metres). Answers whether anything moved.
bool SortRunningOrder(int* positions, int count, const float* raceDistance);
// Places 1..n by value, largest first (speed traps), over the selection exchange.
void RankByValue(const float* values, int count, int* place);
// The mean race percent, a human weighted by the number of non-human racers (at least 1); the
// entries with `present` false are left out; the divisor is at least 1.
float AverageProgress(const float* racePercent, const bool* human, const bool* present, int count);
// The projected finish time of an unfinished racer: its race time T, race percent p, the local
// player's finish time b (0 when it did not finish normally) and two random draws u1, u2 in
// [0, 1) (scaled to [0, f) and [0, f / 2)).
float ExtrapolateFinishTime(float raceTime, float racePercent, float playerTime, float u1, float u2);

} // namespace GRaceRankings
