#pragma once
// The race options the quick-race customisation offers for an event's kind (competitive, laps,
// opponents, traffic, difficulty, N2O), each with its list of value texts and default position,
// and the mapping of the movie's chosen value texts back to the data layer's option values
// (5067 laps, 5068 opponents, 5069 traffic, 5070 difficulty, 5071 competitive, 5072 catch-up,
// 5073 N2O), which the quick race that follows reads.
#include <cstdint>
#include <string>
#include <vector>

namespace FE {

// Data-layer values the options land in.
inline constexpr int32_t kValueQuickRaceLaps = 5067;
inline constexpr int32_t kValueQuickRaceOpponents = 5068;
inline constexpr int32_t kValueQuickRaceTraffic = 5069;
inline constexpr int32_t kValueQuickRaceDifficulty = 5070;
inline constexpr int32_t kValueQuickRaceCompetitive = 5071;
inline constexpr int32_t kValueQuickRaceCatchUp = 5072;
inline constexpr int32_t kValueQuickRaceN2O = 5073;

// Event kinds as the world map's icons give them.
enum QuickRaceEventKind : int32_t {
    kQuickRaceSprint = 0,
    kQuickRaceCircuit = 1,
    kQuickRaceCheckpoint = 2,
    kQuickRaceOutrun = 4,
    kQuickRaceHighwayBattle = 5,
    kQuickRaceCostToState = 7,
    kQuickRaceCopTakeout = 8,
    kQuickRaceEscape = 9,
    kQuickRaceStory = 10,
};

struct QuickRaceOption {
    int32_t index = 0;           // the option's position in the list
    std::string optionName;      // "~COMMON_LAPS", ...
    std::vector<std::string> values; // the value texts; a value's id and group are its position
    int32_t defaultVal = 0;      // always a valid position in `values`
};

// The options of an event kind; `laps` and `trafficLevel` are the event's race parameters (lap
// count, traffic level 0-100). Kinds without options (story events, unknown kinds) give none.
std::vector<QuickRaceOption> QuickRaceOptionList(int32_t eventKind, int32_t laps, int32_t trafficLevel);

// The traffic list's default position for a traffic level, kept inside the list (a highway
// battle's list has no "none").
int32_t QuickRaceTrafficDefault(int32_t trafficLevel, bool highwayBattle);

// The movie's choice of an option by name ("COMMON_LAPS", "3"): writes the mapped integer to the
// option's data-layer value. False (nothing written) for an unknown name or value text.
bool UpdateQuickRaceOption(const char* name, const char* value);

} // namespace FE
