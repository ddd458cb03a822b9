// The mission run's switch: it names the mission, needs a name, and plays alone (not with a race or
// a pursuit).
#include "game/shell/ArgumentList.h"
#include "game/shell/RunSwitches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(MissionRunSwitch, NamesTheMissionAndRefusesItWithoutANameOrBesideARaceOrAPursuit)
{
    struct MissionSwitchCase {
        std::vector<std::string> words;
        bool ok;
        std::string mission;
        std::string said; // part of the error when refused
    } cases[] = {
        {{"nightrun", "--mission", "demo_rival", "--fixed-frames"}, true, "demo_rival", ""},
        {{"nightrun", "--fixed-frames"}, true, "", ""},
        {{"nightrun", "--mission"}, false, "", "--mission needs a mission name"},
        {{"nightrun", "--mission", ""}, false, "", "--mission needs a mission name"},
        {{"nightrun", "--mission", "demo_rival", "--race", "demo_sprint"}, false, "", "--mission plays one mission"},
        {{"nightrun", "--pursuit", "escape", "--mission", "demo_rival"}, false, "", "--mission plays one mission"},
    };
    for (const MissionSwitchCase& c : cases) {
        shelltest::Args args(c.words);
        RunSwitches s;
        std::string error;
        EXPECT_EQ(ParseRunSwitches(args.Count(), args.Values(), &s, &error), c.ok) << c.words.size();
        if (c.ok)
            EXPECT_EQ(s.mission, c.mission);
        else
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
}
