/*
 * Feeds short scripts to CommandScript and checks how it splits tokens, finds commands, reads
 * numbers, follows includes and reports errors. Reading is stateful: a command is found first, and
 * the argument calls then take the tokens after it one by one. Some scripts are given as text,
 * others by file name; the latter go through FakeReader to the shared map g_files, so no disk is
 * touched. The fixture empties the map and installs the reader before each test and takes it out
 * afterwards.
 */
#include "game/core/commandscript/CommandScript.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::map<std::string, std::string> g_files;

// Names are matched exactly, letter case included, and an unknown name gives false with the
// contents left alone.
bool FakeReader(const char* name, std::string& contents)
{
    auto it = g_files.find(name);
    if (it == g_files.end())
        return false;
    contents = it->second;
    return true;
}

class CommandScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_files.clear();
        CommandScript::SetFileReader(FakeReader);
    }
    void TearDown() override { CommandScript::SetFileReader(nullptr); }
};

// Takes the remaining arguments of the current command, so a command has to be found first; it
// stops where the next command begins or the script ends.
std::vector<std::string> Arguments(CommandScript& s)
{
    std::vector<std::string> out;
    while (s.HasArgument())
        out.push_back(s.GetNextArgument());
    return out;
}

} // namespace

TEST_F(CommandScriptTest, TokensQuotesAndComments)
{
    // Inside quotes a doubled quote stands for one quote character. Commas and an equals sign
    // separate like spaces, and // opens a comment only at the start of a token, so "x//y" stays
    // whole. The last text ends at its embedded NUL, as it is passed as a C string.
    struct Case { const char* text; const char* command; std::vector<std::string> args; } cases[] = {
        {"Name: \"Big Car\" 3", "NAME:", {"Big Car", "3"}},
        {"Say: \"say \"\"hi\"\"\"", "SAY:", {"say \"hi\""}},
        {"KEY: 1, 2", "KEY:", {"1", "2"}},
        {"KEY:=1 2", "KEY:", {"1", "2"}},
        {"A: 1 // B: 2", "A:", {"1"}},
        {"a: b", "A:", {"b"}},
        {"A: x//y", "A:", {"x//y"}},
        {"A: one\0 two", "A:", {"one"}},
    };
    for (const auto& c : cases) {
        CommandScript s("test", c.text, false);
        ASSERT_STREQ(s.GetNextCommand(), c.command) << c.text;
        EXPECT_EQ(Arguments(s), c.args) << c.text;
        EXPECT_EQ(s.GetNextCommand(), nullptr) << c.text;
    }
    CommandScript b("test", "A: 1 // B: 2", false);
    EXPECT_EQ(b.FindCommand("B:"), nullptr);
    CommandScript c("test", "a:b", false);
    EXPECT_EQ(c.GetNextCommand(), nullptr);
    // The failed search has already moved past the token, so the script must go back to the start
    // before it can be read as an argument.
    c.Rewind();
    EXPECT_STREQ(c.GetNextArgument(), "a:b"); // not a command, not upper-cased
}

TEST_F(CommandScriptTest, FindCommandWalksForwardOnly)
{
    CommandScript s("t", "X: 1\nY: 2\nx: 3\n", false);
    EXPECT_STREQ(s.FindCommand("x:"), "X:");
    EXPECT_EQ(s.GetInt(), 1);
    // The search goes on from the current position, so it skips Y: and finds the second X:, which
    // was written in lower case.
    EXPECT_STREQ(s.FindCommand("X:"), "X:");
    EXPECT_EQ(s.GetInt(), 3);
    EXPECT_EQ(s.FindCommand("X:"), nullptr);
    EXPECT_STREQ(s.GetCommandArgument("Y:"), "2"); // restarts from the top
}

TEST_F(CommandScriptTest, NumbersAndTheirReports)
{
    // A number that can't be read gives 0, the same as "no" or "false", so only the error text
    // tells them apart. A leading minus is accepted, a leading plus is not.
    struct Case { const char* arg; int value; bool reported; } cases[] = {
        {"Yes", 1, false}, {"no", 0, false}, {"TRUE", 1, false}, {"false", 0, false}, {"0x10", 16, false},
        {"-5", -5, false}, {"42", 42, false}, {"+5", 0, true}, {"abc", 0, true},
    };
    for (const auto& c : cases) {
        std::string text = std::string("V: ") + c.arg;
        CommandScript s("nums", text.c_str(), false);
        s.FindCommand("V:");
        EXPECT_EQ(s.GetInt(), c.value) << c.arg;
        EXPECT_EQ(std::string(s.GetErrorText()).find("Expected a number but found") == 0, c.reported) << c.arg;
    }
    CommandScript s("shorts", "S: 65535 70000 -32768 -32769", false);
    s.FindCommand("S:");
    // 65535 passes without a report although it becomes -1 as a signed short, since it still fits
    // in 16 bits. 70000 does not: it is cut to 70000 - 65536 = 4464 and reported.
    EXPECT_EQ(s.GetShort(), int16_t(0xFFFF));
    EXPECT_STREQ(s.GetErrorText(), "");
    EXPECT_EQ(s.GetShort(), int16_t(70000 & 0xFFFF));
    EXPECT_STREQ(s.GetErrorText(), "Parameter 70000 wouldn't fit into short in line 1 in shorts\n");
    float v[3];
    CommandScript f("floats", "P: 1.5 -2 3e1", false);
    f.FindCommand("P:");
    f.GetVector3(v);
    EXPECT_FLOAT_EQ(v[0], 1.5f);
    EXPECT_FLOAT_EQ(v[1], -2.0f);
    EXPECT_FLOAT_EQ(v[2], 30.0f);
    // GetVector3 took all three arguments, so this read finds none, returns 0 and adds the report
    // checked next.
    EXPECT_EQ(f.GetInt(), 0); // missing
    EXPECT_STREQ(f.GetErrorText(), "Not enough arguments in line 1 in floats\n");
}

TEST_F(CommandScriptTest, MissingCommandIsReported)
{
    CommandScript s("settings.moo", "A: 1", false);
    EXPECT_EQ(s.GetCommandArgument("B:"), nullptr);
    EXPECT_STREQ(s.GetErrorText(), "Could not find command B: in settings.moo\n");
}

TEST_F(CommandScriptTest, IncludesReadEachFileOnce)
{
    // The two files include each other, and the second include of the child differs in letter
    // case. "CHILD.moo" is not in the map, so the count of 2 and the empty contribution of that
    // include rest on names being compared without case.
    g_files["main.moo"] = "A: 1\nINCLUDESCRIPT: child.moo\nB: 2\nINCLUDESCRIPT: CHILD.moo\n";
    g_files["child.moo"] = "C: 3\nINCLUDESCRIPT: main.moo\n";
    CommandScript s("main.moo", false);
    EXPECT_EQ(s.GetFileCount(), 2);
    std::vector<std::string> commands;
    while (const char* c = s.GetNextCommand())
        commands.push_back(c);
    // The child's commands come directly after the include that names it, and the INCLUDESCRIPT:
    // commands themselves stay in the sequence.
    EXPECT_EQ(commands, (std::vector<std::string>{"A:", "INCLUDESCRIPT:", "C:", "INCLUDESCRIPT:", "B:", "INCLUDESCRIPT:"}));
    EXPECT_STREQ(s.GetCommandArgument("C:"), "3");
    EXPECT_STREQ(s.GetLocation(), "line 1 in child.moo");
}

TEST_F(CommandScriptTest, TooManyIncludesAreReported)
{
    // Each file includes the next. The limit is 8 files, so f0 to f7 are read and the include of
    // f8 is reported.
    for (int i = 0; i < 10; ++i)
        g_files["f" + std::to_string(i)] = "INCLUDESCRIPT: f" + std::to_string(i + 1) + "\n";
    CommandScript s("f0", false);
    EXPECT_EQ(s.GetFileCount(), 8);
    EXPECT_NE(std::string(s.GetErrorText()).find("Too many nested INCLUDESCRIPT commands"), std::string::npos);
}

TEST_F(CommandScriptTest, MissingFileReadsAsEmpty)
{
    CommandScript s("nowhere.moo", false);
    EXPECT_EQ(s.GetTokenCount(), 0u);
    EXPECT_EQ(s.GetNextCommand(), nullptr);
    // With no token to point at, the location is the bare file name without a line.
    EXPECT_STREQ(s.GetLocation(), "nowhere.moo");
}

// The last constructor argument is true here, so the first error ends the process instead of only
// being kept as text. The script is built inside the statement, so all of it runs in the child
// process.
TEST(CommandScriptDeath, AbortOnErrorStops)
{
    EXPECT_EXIT(
        {
            CommandScript s("strict", "A: 1", true);
            s.GetCommandArgument("B:");
        },
        ::testing::ExitedWithCode(3), "Could not find command B: in strict");
}
