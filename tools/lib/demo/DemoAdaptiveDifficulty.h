#pragma once
// The demo's adaptive-difficulty tuning: the attribute class "adaptivedifficulty" with one
// collection per race type that adapts ("sprint", "circuit", "outrun", "highwaybattle"), each
// giving the race bonus its win, loss, elimination and restart amounts and the distances and
// times over which they ramp.
#include "formats/VaultWriter.h"

#include <cstdint>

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

void AddDemoAdaptiveDifficulty(VaultWriter& w);

} // namespace nrtools
