/*
 * Builds the option lists a quick race offers and turns the chosen texts back into integers in the
 * data layer. QuickRaceOptionList picks the option ids for an event kind, and MakeOption gives
 * each one its name, value texts and starting position. UpdateQuickRaceOption goes the other way,
 * through a table keyed by option name. The two directions are tied by texts and not by positions,
 * so a list can be reordered or shortened without changing the stored integers, but a renamed text
 * has to change on both sides.
 */
#include "game/frontend/worldmap/QuickRaceOptions.h"

#include "game/data/public/IData.h"

#include <cstring>

namespace FE {

namespace {

constexpr int32_t kMaxLaps = 7;
constexpr int32_t kMaxOpponents = 7;

std::vector<std::string> YesNo() { return {"~COMMON_YES", "~COMMON_NO"}; }

// Leaving out the first entry moves the rest down one position: low is at 1 in the full list and
// at 0 in the highway battle's. QuickRaceTrafficDefault makes the same shift, so the two must
// change together.
std::vector<std::string> TrafficList(bool highwayBattle)
{
    std::vector<std::string> list;
    if (!highwayBattle)
        list.emplace_back("~COMMON_NONE");
    for (const char* text : {"~COMMON_LOW", "~COMMON_MEDIUM", "~COMMON_HIGH"})
        list.emplace_back(text);
    return list;
}

std::vector<std::string> Numbers(int32_t first, int32_t last)
{
    std::vector<std::string> list;
    for (int32_t n = first; n <= last; ++n)
        list.push_back(std::to_string(n));
    return list;
}

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

enum OptionId { kCompetitive, kLaps, kOpponents, kTraffic, kDifficulty, kN2O };

QuickRaceOption MakeOption(OptionId id, int32_t index, int32_t eventKind, int32_t laps, int32_t trafficLevel)
{
    QuickRaceOption option;
    option.index = index;
    const bool highway = eventKind == kQuickRaceHighwayBattle;
    switch (id) {
    case kCompetitive:
        option.optionName = "~MENU_QUICKRACE_OPTIONS_COMPETITIVE";
        // The default stays at position 0, which is yes in this list although yes is stored as 1.
        option.values = YesNo();
        break;
    case kLaps:
        option.optionName = "~COMMON_LAPS";
        // The list starts at 1, so a position is the lap count less one: 3 laps give position 2,
        // whose text is "3".
        option.values = Numbers(1, kMaxLaps);
        // A lap count outside 1..7 would point past the list: it is kept inside.
        option.defaultVal = Clamp(laps - 1, 0, kMaxLaps - 1);
        break;
    case kOpponents:
        option.optionName = "~MENU_QUICKRACE_OPTIONS_AI_OPPONENTS";
        option.values = Numbers(0, kMaxOpponents);
        // This list starts at 0, so position and count agree and 7 is its last entry.
        option.defaultVal = 7;
        break;
    case kTraffic:
        option.optionName = "~COMMON_TRAFFIC";
        option.values = TrafficList(highway);
        option.defaultVal = QuickRaceTrafficDefault(trafficLevel, highway);
        break;
    case kDifficulty:
        option.optionName = "~WM_INFO_HEADER_RACE_DIFFICULTY";
        option.values = {"~WM_INFO_DATA_RACE_DIFFICULTY_EASY", "~WM_INFO_DATA_RACE_DIFFICULTY_NORMAL",
                         "~WM_INFO_DATA_RACE_DIFFICULTY_HARD"};
        option.defaultVal = 1;
        break;
    case kN2O:
        option.optionName = "~COMMON_N2O";
        option.values = YesNo();
        break;
    }
    return option;
}

struct TextValue {
    const char* text;
    int32_t value;
};
// These texts lack the leading "~" that the lists carry. The comparison is exact, so a text passed
// in with the "~" finds no match.
constexpr TextValue kYesNoValues[] = {{"COMMON_NO", 0}, {"COMMON_YES", 1}};
constexpr TextValue kTrafficValues[] = {{"COMMON_NONE", 0}, {"COMMON_LOW", 1}, {"COMMON_MEDIUM", 2}, {"COMMON_HIGH", 3}};
constexpr TextValue kDifficultyValues[] = {{"WM_INFO_DATA_RACE_DIFFICULTY_EASY", 0},
                                           {"WM_INFO_DATA_RACE_DIFFICULTY_NORMAL", 1},
                                           {"WM_INFO_DATA_RACE_DIFFICULTY_HARD", 2}};

struct OptionTarget {
    const char* name;
    int32_t dataValue;
    const TextValue* texts; // null: the value text is a number
    size_t textCount;
};
// Each name appears once, so the first match decides. The count at the end of a row must equal the
// length of its text table, since the search trusts it as the bound.
constexpr OptionTarget kTargets[] = {
    {"MENU_QUICKRACE_OPTIONS_COMPETITIVE", kValueQuickRaceCompetitive, kYesNoValues, 2},
    {"COMMON_LAPS", kValueQuickRaceLaps, nullptr, 0},
    {"MENU_QUICKRACE_OPTIONS_AI_OPPONENTS", kValueQuickRaceOpponents, nullptr, 0},
    {"COMMON_TRAFFIC", kValueQuickRaceTraffic, kTrafficValues, 4},
    {"WM_INFO_HEADER_RACE_DIFFICULTY", kValueQuickRaceDifficulty, kDifficultyValues, 3},
    {"MENU_QUICKRACE_OPTIONS_CATCH_UP", kValueQuickRaceCatchUp, kYesNoValues, 2},
    {"COMMON_N2O", kValueQuickRaceN2O, kYesNoValues, 2},
};

// A plain decimal number of at most six digits (the lists hold 0 to 7).
bool ParseCount(const char* text, int32_t* out)
{
    if (text == nullptr || text[0] == '\0')
        return false;
    int32_t value = 0;
    int digits = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        // Signs, spaces and points are refused along with letters. The digit limit keeps the value
        // at 999999 or less, so the multiplication below cannot overflow.
        if (*p < '0' || *p > '9' || ++digits > 6)
            return false;
        value = value * 10 + (*p - '0');
    }
    *out = value;
    return true;
}

} // namespace

int32_t QuickRaceTrafficDefault(int32_t trafficLevel, bool highwayBattle)
{
    int32_t position = 0;
    if (trafficLevel > 70)
        position = 3;
    else if (trafficLevel > 40)
        position = 2;
    else if (trafficLevel > 15)
        position = 1;
    // Level 50 gives position 2, then 1 in the highway battle's list, and both read medium. Level
    // 10 gives 0, then -1, which the clamp lifts to 0, so the highway battle starts at low.
    if (highwayBattle)
        position -= 1;
    // The highway battle's list is one shorter; a low level would fall before its first value.
    return Clamp(position, 0, highwayBattle ? 2 : 3);
}

std::vector<QuickRaceOption> QuickRaceOptionList(int32_t eventKind, int32_t laps, int32_t trafficLevel)
{
    // The order of the ids is the order of the options, and each option's index is taken from it.
    // A kind without a case leaves the list empty.
    std::vector<OptionId> ids;
    switch (eventKind) {
    case kQuickRaceSprint: ids = {kCompetitive, kOpponents, kTraffic, kDifficulty, kN2O}; break;
    case kQuickRaceCircuit: ids = {kCompetitive, kLaps, kOpponents, kTraffic, kDifficulty, kN2O}; break;
    case kQuickRaceCheckpoint: ids = {kCompetitive, kTraffic, kN2O}; break;
    case kQuickRaceOutrun:
    case kQuickRaceHighwayBattle:
    case kQuickRaceCostToState:
    case kQuickRaceCopTakeout:
    case kQuickRaceEscape: ids = {kCompetitive, kTraffic, kDifficulty, kN2O}; break;
    default: break;
    }
    std::vector<QuickRaceOption> options;
    options.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        options.push_back(MakeOption(ids[i], int32_t(i), eventKind, laps, trafficLevel));
    return options;
}

bool UpdateQuickRaceOption(const char* name, const char* value)
{
    if (name == nullptr || value == nullptr)
        return false;
    for (const OptionTarget& target : kTargets) {
        if (std::strcmp(name, target.name) != 0)
            continue;
        int32_t mapped = 0;
        bool found = false;
        if (target.texts == nullptr) {
            found = ParseCount(value, &mapped);
        } else {
            for (size_t i = 0; i < target.textCount && !found; ++i)
                if (std::strcmp(value, target.texts[i].text) == 0) {
                    mapped = target.texts[i].value;
                    found = true;
                }
        }
        // A known name with an unknown text ends here, before the data layer is touched, so the
        // earlier value stays.
        if (!found)
            return false;
        Seam<IData>::Get().SetInt(target.dataValue, mapped);
        return true;
    }
    return false;
}

} // namespace FE
