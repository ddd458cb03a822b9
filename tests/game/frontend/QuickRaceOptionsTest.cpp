// The quick-race options by event kind (lists, defaults kept inside their lists) and the mapping
// of the movie's chosen texts to the data layer's option values.
#include "game/data/public/IData.h"
#include "game/frontend/worldmap/QuickRaceOptions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Checks the quick-race option functions directly, with no screen or manager. The first tests
// build lists from a kind, a lap count and a traffic level, and check names, values and defaults,
// where a default is an index into the option's own values. The last test goes the other way: it
// passes chosen texts to UpdateQuickRaceOption and reads what reached this recorder through the
// IData seam.
class QuickRaceData : public IData {
public:
    void SetInt(int32_t id, int32_t value) override { written[id] = value; }
    std::map<int32_t, int32_t> written;
};

// Keeps the names in list order, so comparing the result checks the order as well as the content.
std::vector<std::string> Names(const std::vector<FE::QuickRaceOption>& options)
{
    std::vector<std::string> out;
    for (const FE::QuickRaceOption& o : options)
        out.push_back(o.optionName);
    return out;
}

} // namespace

TEST(QuickRaceOptions, EachKindOffersItsOptionsInOrder)
{
    // Names in the lists carry a leading "~", while UpdateQuickRaceOption expects them without it
    // and refuses the marked form.
    const std::string comp = "~MENU_QUICKRACE_OPTIONS_COMPETITIVE", laps = "~COMMON_LAPS",
                      opp = "~MENU_QUICKRACE_OPTIONS_AI_OPPONENTS", traffic = "~COMMON_TRAFFIC",
                      diff = "~WM_INFO_HEADER_RACE_DIFFICULTY", n2o = "~COMMON_N2O";
    struct Case {
        int32_t kind;
        std::vector<std::string> names;
    };
    // Laps are offered for kind 1 alone and opponents for kinds 0 and 1. Kinds 10, 3 and -1 give
    // an empty list, not an error.
    const Case cases[] = {
        {0, {comp, opp, traffic, diff, n2o}},
        {1, {comp, laps, opp, traffic, diff, n2o}},
        {2, {comp, traffic, n2o}},
        {4, {comp, traffic, diff, n2o}},
        {5, {comp, traffic, diff, n2o}},
        {7, {comp, traffic, diff, n2o}},
        {8, {comp, traffic, diff, n2o}},
        {9, {comp, traffic, diff, n2o}},
        {10, {}},
        {3, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        const std::vector<FE::QuickRaceOption> options = FE::QuickRaceOptionList(c.kind, 3, 50);
        EXPECT_EQ(Names(options), c.names) << c.kind;
        // Each index must match its position and each default must point inside its own list; an
        // empty list passes without a check.
        for (size_t i = 0; i < options.size(); ++i) {
            EXPECT_EQ(options[i].index, int32_t(i));
            EXPECT_GE(options[i].defaultVal, 0);
            EXPECT_LT(options[i].defaultVal, int32_t(options[i].values.size()));
        }
    }
}

TEST(QuickRaceOptions, ValueListsAndDefaults)
{
    const std::vector<FE::QuickRaceOption> circuit = FE::QuickRaceOptionList(FE::kQuickRaceCircuit, 4, 80);
    // An ASSERT, because the lines below index up to element 5 and must not run on a shorter list.
    ASSERT_EQ(circuit.size(), 6u);
    EXPECT_EQ(circuit[0].values, (std::vector<std::string>{"~COMMON_YES", "~COMMON_NO"}));
    EXPECT_EQ(circuit[0].defaultVal, 0);
    EXPECT_EQ(circuit[1].values, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
    // Lap values start at "1", so 4 laps is index 3. The opponents below start at "0", so their
    // default index 7 is the last of eight entries.
    EXPECT_EQ(circuit[1].defaultVal, 3);
    EXPECT_EQ(circuit[2].values.size(), 8u);
    EXPECT_EQ(circuit[2].values.front(), "0");
    EXPECT_EQ(circuit[2].defaultVal, 7);
    EXPECT_EQ(circuit[3].values,
              (std::vector<std::string>{"~COMMON_NONE", "~COMMON_LOW", "~COMMON_MEDIUM", "~COMMON_HIGH"}));
    EXPECT_EQ(circuit[3].defaultVal, 3);
    EXPECT_EQ(circuit[4].values.at(2), "~WM_INFO_DATA_RACE_DIFFICULTY_HARD");
    EXPECT_EQ(circuit[4].defaultVal, 1);

    const std::vector<FE::QuickRaceOption> battle = FE::QuickRaceOptionList(FE::kQuickRaceHighwayBattle, 1, 60);
    EXPECT_EQ(battle[1].values, (std::vector<std::string>{"~COMMON_LOW", "~COMMON_MEDIUM", "~COMMON_HIGH"}));
    EXPECT_EQ(battle[1].defaultVal, 1); // one less than the level's index 2
}

TEST(QuickRaceOptions, TrafficDefaultsFollowTheLevelBandsAndStayInTheirLists)
{
    struct Case {
        int32_t level, plain, highway;
    };
    // The bands end at 15, 40 and 70, and levels outside 0 to 100 fall into the nearest band. The
    // highway list has no "none", so its index is one less, but not below 0: level 41 gives 2 and
    // 1, level 15 gives 0 and 0.
    const Case cases[] = {{0, 0, 0},  {15, 0, 0},  {16, 1, 0},  {40, 1, 0}, {41, 2, 1},
                          {70, 2, 1}, {71, 3, 2},  {100, 3, 2}, {-5, 0, 0}, {500, 3, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(FE::QuickRaceTrafficDefault(c.level, false), c.plain) << c.level;
        EXPECT_EQ(FE::QuickRaceTrafficDefault(c.level, true), c.highway) << c.level;
    }
}

TEST(QuickRaceOptions, LapDefaultsOutsideTheListAreClamped)
{
    for (int32_t laps : {-3, 0, 1, 7, 8, 99}) {
        // Copies the option, because the list is a temporary that is gone after this statement.
        // Element 1 is the circuit's laps; 8 and 99 both clamp to index 6, and -3 and 0 to index
        // 0.
        const FE::QuickRaceOption o = FE::QuickRaceOptionList(FE::kQuickRaceCircuit, laps, 0)[1];
        EXPECT_EQ(o.defaultVal, laps < 1 ? 0 : (laps > 7 ? 6 : laps - 1)) << laps;
    }
}

TEST(QuickRaceOptions, ChosenTextsLandInTheirDataValues)
{
    QuickRaceData data;
    Seam<IData>::Install(&data);
    struct Case {
        const char* name;
        const char* value;
        int32_t id; // 0: nothing written
        int32_t written;
    };
    // A written 0 is a real choice, as for no opponents or no traffic, so refused input is told
    // apart by an empty map and a false result. Refused are unknown names and texts, a "~" on
    // either side, and lap texts that are empty, negative or not numeric.
    const Case cases[] = {
        {"COMMON_LAPS", "3", 5067, 3},
        {"MENU_QUICKRACE_OPTIONS_AI_OPPONENTS", "0", 5068, 0},
        {"MENU_QUICKRACE_OPTIONS_AI_OPPONENTS", "7", 5068, 7},
        {"COMMON_TRAFFIC", "COMMON_HIGH", 5069, 3},
        {"COMMON_TRAFFIC", "COMMON_NONE", 5069, 0},
        {"WM_INFO_HEADER_RACE_DIFFICULTY", "WM_INFO_DATA_RACE_DIFFICULTY_HARD", 5070, 2},
        {"MENU_QUICKRACE_OPTIONS_COMPETITIVE", "COMMON_YES", 5071, 1},
        {"MENU_QUICKRACE_OPTIONS_CATCH_UP", "COMMON_NO", 5072, 0},
        {"COMMON_N2O", "COMMON_YES", 5073, 1},
        {"COMMON_N2O", "~COMMON_YES", 0, 0},
        {"COMMON_TRAFFIC", "COMMON_MAX", 0, 0},
        {"COMMON_LAPS", "three", 0, 0},
        {"COMMON_LAPS", "", 0, 0},
        {"COMMON_LAPS", "-2", 0, 0},
        {"~COMMON_LAPS", "3", 0, 0},
        {"COMMON_SPEED", "3", 0, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty map, or an earlier write would hide one that is missing.
        data.written.clear();
        EXPECT_EQ(FE::UpdateQuickRaceOption(c.name, c.value), c.id != 0) << c.name << " " << c.value;
        if (c.id == 0) {
            EXPECT_TRUE(data.written.empty()) << c.name << " " << c.value;
        } else {
            EXPECT_EQ(data.written, (std::map<int32_t, int32_t>{{c.id, c.written}})) << c.name;
        }
    }
    // A null name or value is refused with false, not read.
    EXPECT_FALSE(FE::UpdateQuickRaceOption(nullptr, "3"));
    EXPECT_FALSE(FE::UpdateQuickRaceOption("COMMON_LAPS", nullptr));
    Seam<IData>::Install(nullptr);
}
