// The pursuit run's switch: its three modes name their content scripts, anything else stops the
// program before it starts, and it cannot share a run with a race.
#include "game/shell/PursuitRun.h"
#include "game/shell/RunSwitches.h"
#include "game/shell/ArgumentList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each row is a whole command line, program name first, parsed from scratch; the script names are
// then checked directly, without parsing.
TEST(PursuitRunSwitch, NamesTheScriptOfItsModeAndRefusesTheRest)
{
    struct PursuitSwitchCase {
        std::vector<std::string> words;
        bool ok;
        std::string mode;
        // Matched as a substring, so the wording around it may change; accepted rows leave it
        // empty because it is not read for them.
        std::string said; // part of the error when refused
    } cases[] = {
        {{"nightrun", "--pursuit", "escape", "--fixed-frames"}, true, "escape", ""},
        {{"nightrun", "--pursuit", "arrest"}, true, "arrest", ""},
        {{"nightrun", "--pursuit", "witness"}, true, "witness", ""},
        {{"nightrun", "--pursuit"}, false, "", "--pursuit needs \"escape\", \"arrest\", \"roadblock\" or \"witness\""},
        {{"nightrun", "--pursuit", "flee"}, false, "", "--pursuit needs \"escape\", \"arrest\", \"roadblock\" or \"witness\""},
        {{"nightrun", "--pursuit", "escape", "--race", "demo_sprint"}, false, "", "cannot be used together"},
    };
    for (const PursuitSwitchCase& c : cases) {
        shelltest::Args args(c.words);
        // Fresh for each row, so a mode parsed from one row cannot make the next one pass.
        RunSwitches s;
        std::string error;
        EXPECT_EQ(ParseRunSwitches(args.Count(), args.Values(), &s, &error), c.ok) << c.words.size();
        if (c.ok)
            EXPECT_EQ(s.pursuit, c.mode);
        else
            EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
    EXPECT_EQ(PursuitRun::ScriptFileOf("escape"), "pursuit_escape.txt");
    EXPECT_EQ(PursuitRun::ScriptFileOf("arrest"), "pursuit_arrest.txt");
    EXPECT_EQ(PursuitRun::ScriptFileOf("witness"), "pursuit_witness.txt");
    EXPECT_EQ(PursuitRun::ScriptFileOf("roadblock"), "pursuit_roadblock.txt");
    // A word that is no mode yields an empty name instead of being pasted into one such as
    // "pursuit_../escape.txt".
    EXPECT_EQ(PursuitRun::ScriptFileOf("../escape"), "");
}

TEST(PursuitRunSwitch, NothingIsReportedWithoutAPursuitRun)
{
    // The run's state is shared by the whole process, so a request left by an earlier test would
    // give DescribeRun something to say.
    PursuitRun::Reset();
    PursuitRun::Update();
    EXPECT_EQ(PursuitRun::DescribeRun(), "");
    PursuitRun::Request("escape");
    EXPECT_TRUE(PursuitRun::GetOutcome().requested);
    // Update is not called after the request, so the report must say that free roam was never
    // reached.
    EXPECT_NE(PursuitRun::DescribeRun().find("never reached free roam; no pursuit of the player ran"), std::string::npos)
        << PursuitRun::DescribeRun();
    PursuitRun::Reset();
}
