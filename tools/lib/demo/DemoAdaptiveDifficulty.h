#pragma once
// The demo's adaptive-difficulty tuning: the attribute class "adaptivedifficulty" with one
// collection per race type that adapts ("sprint", "circuit", "outrun", "highwaybattle"), each
// giving the race bonus its win, loss, elimination and restart amounts and the distances and
// times over which they ramp.
#include "formats/VaultWriter.h"

#include <cstdint>
#include <vector>

namespace nrtools {

inline constexpr const char* kDemoAdaptiveClass = "adaptivedifficulty";
// The user-data row of the adaptive value (data value 6000) in the game database; a new profile
// starts with 0.
inline constexpr uint32_t kDemoAdaptiveValueUserKey = 3837109759u;

// The amounts of the sprint's collection (the circuit's are the same): a win by at least
// kDemoAdaptiveWinDistMax metres over the nearest rival still racing adds the whole win bonus, a
// closer win the share the lead is of that distance.
inline constexpr float kDemoAdaptiveWinBonus = 0.2f;
inline constexpr float kDemoAdaptiveWinDistMin = 0.0f;
inline constexpr float kDemoAdaptiveWinDistMax = 200.0f;

// The class and its four collections.
inline constexpr uint32_t kDemoAdaptiveClasses = 1;
inline constexpr uint32_t kDemoAdaptiveCollections = 4;

// The class's five curves in their block order, in the stored form: the AI's difficulty factor by
// a racer's skill for a positive value (0.5 at skill 0 down to 0.2 at 1) and for a value of 0 or
// below (0.2 up to 0.5); the career set-up's catch-up by the adaptive value (-0.1 at -1 up to 0.1
// at 1); the share of a rise (1 for a new career down to 0.5 for a finished one) and of a fall
// (always 1) that is applied, by career progress.
std::vector<VaultWriter::CurveData> DemoAdaptiveCurves();

void AddDemoAdaptiveDifficulty(VaultWriter& w);

} // namespace nrtools
