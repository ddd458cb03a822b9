/*
 * Writes a command script with CommandScriptWriter and parses it with the game's CommandScript,
 * expecting the same arguments back.
 */
#include "formats/CommandScriptWriter.h"
#include "game/core/commandscript/CommandScript.h"

#include <gtest/gtest.h>

TEST(CommandScriptWriter, ArgumentsComeBackAsWritten)
{
    // Spaces, quotes, separators, a double slash and an empty string could each split or drop an
    // argument if written bare.
    const std::vector<std::string> args = {"plain", "two words", "say \"hi\"", "a,b=c", "x//y", "", "7"};
    nrtools::CommandScriptWriter w;
    w.Comment("written by a test").Command("Outfile", args).Command("BUILDVERSION:", {"1234"});
    CommandScript s("w", w.Text().c_str(), false);
    ASSERT_STREQ(s.FindCommand("OUTFILE:"), "OUTFILE:");
    std::vector<std::string> got;
    while (s.HasArgument())
        got.push_back(s.GetNextArgument());
    EXPECT_EQ(got, args);
    EXPECT_STREQ(s.GetCommandArgument("BuildVersion:"), "1234");
}
