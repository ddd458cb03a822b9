// The PlayNow options text: tokens and comments, the header and blocks, the messages with their
// positions, the printed text, and printing then parsing random options back equal.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "VornTestSupport.h"
#include "packages/vorn/playnow/PlayNowOptions.h"
#include "vorn/VornFuzzSeeds.h"

using vorntest::VornRuntime;
using Vorn::PlayNowOptions;
using Vorn::PlayNowSessionType;

namespace {

const char* const kPntHeader = "PlayNowOptionsVersion = 1\n"
                               "SessionType = AssignHost\n"
                               "GameProtocolVersion = nr-1\n"
                               "DebugThreshold = off\n"
                               "HostSetupTimeoutSeconds = 45\n"
                               "PoolPlayer_TimeoutSeconds = 20\n"
                               "PoolPlayer_MaxPlayers = 4\n"
                               "PoolPlayer_PlayerCountThresholds = 0:4, 10:2\n";

bool PntParse(PlayNowOptions& o, const std::string& text) { return o.InitFromString(text.data(), text.size()); }

bool PntLogHas(VornRuntime& rt, const std::string& text) { return rt.log.text.find(text) != std::string::npos; }

std::string PntPrint(const PlayNowOptions& o)
{
    Vorn::PlayNowText t;
    EXPECT_TRUE(o.PrintText(t));
    return std::string(t.c_str());
}

} // namespace

TEST(VornPlayNowText, HeaderReadsEveryField)
{
    VornRuntime rt;
    PlayNowOptions o(PlayNowSessionType::FindServer, "", 1);
    ASSERT_TRUE(PntParse(o, kPntHeader)) << rt.log.text;
    EXPECT_EQ(o.GetVersion(), 1);
    EXPECT_EQ(o.GetSessionType(), PlayNowSessionType::AssignHost);
    EXPECT_STREQ(o.GetGameProtocolVersion(), "nr-1");
    EXPECT_EQ(o.GetHostSetupTimeout(), 45u);
    EXPECT_EQ(o.GetPoolTimeout(), 20);
    EXPECT_EQ(o.GetPoolMaxPlayers(), 4u);
    ASSERT_EQ(o.PoolPlayerCountThresholds().Count(), 2u);
    EXPECT_EQ(o.PoolPlayerCountThresholds().At(1).GetTime(), 10u);
    EXPECT_EQ(o.PoolPlayerCountThresholds().At(1).GetValue(), 2u);
    // Keys, keywords and enumerated words ignore case.
    std::string lower = "playnowoptionsversion = 1\nsessiontype = listservers\ngameprotocolversion = x\n"
                        "debugthreshold = HIGH\nlistservers_countserversavailableforreset = TRUE\n"
                        "listservers_maxcount = 7\npoolplayer_timeoutseconds = no_pool_timeout\n"
                        "poolplayer_maxplayers = 1\npoolplayer_playercountthresholds = 0:1\n";
    ASSERT_TRUE(PntParse(o, lower)) << rt.log.text;
    EXPECT_EQ(o.GetSessionType(), PlayNowSessionType::ListServers);
    EXPECT_EQ(o.GetDebugLevel(), Vorn::PlayNowDebugLevel::High);
    EXPECT_TRUE(o.GetCountServersAvailableForReset());
    EXPECT_EQ(o.GetListServersMaxCount(), 7u);
    EXPECT_EQ(o.GetPoolTimeout(), 2147483647);
    EXPECT_NE(PntPrint(o).find("PoolPlayer_TimeoutSeconds = NO_POOL_TIMEOUT\n"), std::string::npos);
}

TEST(VornPlayNowText, FaultsAndTheirMessages)
{
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        const char* message; // a part of the log
    } cases[] = {
        {"max players 4x", std::string(kPntHeader).replace(std::string(kPntHeader).find("= 4\n"), 3, "= 4x"), false,
         "syntax error (line 7, char 27): \n\tExpected unsigned integer assignment statement for PoolPlayer_MaxPlayers..."},
        {"max players -1", std::string(kPntHeader).replace(std::string(kPntHeader).find("= 4\n"), 3, "= -1"), false,
         "Expected unsigned integer assignment statement for PoolPlayer_MaxPlayers..."},
        {"version 1 with fit thresholds", std::string(kPntHeader) + "PoolPlayer_PlayerFitThresholds = 0:0\n", false,
         "syntax error (line 9, char 31): \n\tExpected a Filter or Preference definition..."},
        {"no version needs fit thresholds",
         std::string(kPntHeader).substr(std::strlen("PlayNowOptionsVersion = 1\n")), false,
         "Expected assignment statement ('PoolPlayer_PlayerFitThresholds =')..."},
        {"no version warns", std::string(kPntHeader).substr(std::strlen("PlayNowOptionsVersion = 1\n")) +
                                 "PoolPlayer_PlayerFitThresholds = 0:0\n",
         true, "Warning (line 1, char 1): \n\tPlayNowOptionsVersion not found; setting version to zero."},
        {"unknown session", "SessionType = Bogus\n", false,
         "SessionType must be one of: FindServer, AssignHost, ResetServer, or ListServers..."},
        {"value on the next line", "PlayNowOptionsVersion = 1\nSessionType =\nAssignHost\n", false,
         "Expected string assignment statement for SessionType (cannot leave rhs empty)..."},
        {"value after a line comment",
         "PlayNowOptionsVersion = 1\nSessionType = // next\nAssignHost\nGameProtocolVersion = g\n"
         "DebugThreshold = off\nHostSetupTimeoutSeconds = 1\nPoolPlayer_TimeoutSeconds = 1\n"
         "PoolPlayer_MaxPlayers = 1\nPoolPlayer_PlayerCountThresholds = 0:1\n",
         true, nullptr},
        {"empty debug threshold",
         "PlayNowOptionsVersion = 1\nSessionType = FindServer\nGameProtocolVersion = g\nDebugThreshold =\n"
         "PoolPlayer_TimeoutSeconds = 1\n",
         false, "Expected assignment statement ('PoolPlayer_TimeoutSeconds =')..."},
        {"bad debug threshold", "PlayNowOptionsVersion = 1\nSessionType = FindServer\nGameProtocolVersion = g\n"
                                "DebugThreshold = loud\n",
         false, "DebugThreshold must be one of: off, high, med, low."},
        {"unterminated comment", "PlayNowOptionsVersion = 1\n  /* never closed\n", false,
         "syntax error (line 2, char 3): \n\tMulti-line comment not terminated."},
        {"bad pool timeout", std::string(kPntHeader).replace(std::string(kPntHeader).find("= 20"), 4, "= soon"), false,
         " RightHandSide of PoolPlayer_TimeoutSeconds should be either NO_POOL_TIMEOUT, or an unsigned integer..."},
        {"lone slash", std::string(kPntHeader) + "/\n", false, "Expected a Filter or Preference definition..."},
        {"thresholds without comma",
         std::string(kPntHeader).replace(std::string(kPntHeader).find("0:4, 10:2"), 9, "0:4\n10:2"), false,
         "Expected a Filter or Preference definition..."},
        {"thresholds comma on next line",
         std::string(kPntHeader).replace(std::string(kPntHeader).find("0:4, 10:2"), 9, "0:4\n, 10:2"), true, nullptr},
        {"block without brace", std::string(kPntHeader) + "Filter Name = x\n", false,
         "Expected '{' to follow Filter..."},
        {"unknown block", std::string(kPntHeader) + "Rule {\n", false, "Expected a Filter or Preference definition..."},
    };
    for (const Case& c : cases) {
        VornRuntime rt;
        PlayNowOptions o(PlayNowSessionType::FindServer, "", 1);
        EXPECT_EQ(PntParse(o, c.text), c.ok) << c.name << "\n" << rt.log.text;
        if (c.message != nullptr) {
            EXPECT_TRUE(PntLogHas(rt, c.message)) << c.name << "\n" << rt.log.text;
        }
        if (std::strcmp(c.name, "thresholds comma on next line") == 0) {
            EXPECT_EQ(o.PoolPlayerCountThresholds().Count(), 2u);
        }
        if (std::strcmp(c.name, "value after a line comment") == 0) {
            EXPECT_EQ(o.GetSessionType(), PlayNowSessionType::AssignHost);
        }
    }
}

TEST(VornPlayNowText, CommentsAndCreateFromString)
{
    VornRuntime rt;
    Vorn::PlayNowLogf("start\n");
    const size_t blocksAtStart = rt.LiveBlocks();
    // "/*/" is a whole comment (else the header would lie inside it); a '/' inside a word belongs
    // to the word.
    const std::string text = std::string("/*/\n") + kPntHeader;
    PlayNowOptions* o = PlayNowOptions::CreateFromString(text.data(), text.size());
    ASSERT_NE(o, nullptr) << rt.log.text;
    EXPECT_EQ(o->GetVersion(), 1);
    PlayNowOptions::Destroy(o);
    const std::string slash = std::string(kPntHeader).replace(std::string(kPntHeader).find("nr-1"), 4, "nr/1");
    o = PlayNowOptions::CreateFromString(slash.data(), slash.size());
    ASSERT_NE(o, nullptr);
    EXPECT_STREQ(o->GetGameProtocolVersion(), "nr/1");
    PlayNowOptions::Destroy(o);
    EXPECT_EQ(PlayNowOptions::CreateFromString("SessionType = x", 15), nullptr);
    EXPECT_EQ(PlayNowOptions::CreateFromString(nullptr, 0), nullptr);
    // The length bounds the text even without a terminator.
    EXPECT_EQ(PlayNowOptions::CreateFromString(kPntHeader, 20), nullptr);
    EXPECT_EQ(rt.LiveBlocks(), blocksAtStart);
}

TEST(VornPlayNowText, BlocksAndPreferenceValues)
{
    VornRuntime rt;
    const std::string text = std::string(kPntHeader) +
                             "Filter {\n Name = mode\n MatchingGameAttrib =\n PossibleValues = a, b\n , c\n"
                             " DefaultValue =\n}\n"
                             "IntegerPreference {\n Name = skill\n MatchingGameAttrib = skill\n Weight = 500\n"
                             " Scale = 100\n DefaultValue = -3\n FitThresholds = 0:250\n}\n"
                             "StringPreference {\n Name = loc\n MatchingGameAttrib = loc\n MatchingOption = MatchUnusedServer\n"
                             " VotingMethod = plurality\n Weight = 1000\n Labels = a, b\n"
                             " FitTable_My_a = 1, -0.5\n FitTable_My_b = -0.5, 1\n DefaultValue = b\n"
                             " FitThresholds = 0:500, 20:100\n}\n";
    PlayNowOptions o(PlayNowSessionType::FindServer, "", 1);
    ASSERT_TRUE(PntParse(o, text)) << rt.log.text;
    Vorn::PlayNowFilter* f = o.GetFilter("mode");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetMatchingGameAttrib(), "");
    EXPECT_EQ(f->PossibleValues().Count(), 3u);
    EXPECT_EQ(f->Values().Count(), 0u);
    EXPECT_TRUE(PntLogHas(rt, "Filter is Empty. (Filters must have at least 1 value.)")); // Validate still ran
    EXPECT_TRUE(PntLogHas(rt, "MatchingOption omitted; using 'Normal' as the value."));
    Vorn::PlayNowIntegerPreference* i = o.GetIntegerPreference("skill");
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->GetValue(), -3);
    EXPECT_EQ(i->GetScale(), 100u);
    EXPECT_EQ(i->GetFitThresholds().Count(), 1u);
    Vorn::PlayNowStringPreference* s = o.GetStringPreference("loc");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetVotingMethod(), Vorn::PlayNowVotingMethod::Plurality);
    EXPECT_EQ(s->GetMatchingOption(), Vorn::PlayNowMatchingOption::MatchUnusedServer);
    EXPECT_EQ(s->GetFitValue("a", "b"), -0.5f);
    EXPECT_TRUE(s->IsValueSet("b"));
    EXPECT_EQ(s->GetFitThresholds().Count(), 2u);

    // A fit-table row of the wrong length, and a refused default value (no syntax error).
    struct Case {
        const char* row;
        const char* defaults;
        const char* message;
    } cases[] = {
        {" FitTable_My_a = 1\n FitTable_My_b = 0, 1\n", "a", "FitTable_My_a has invalid fitTable values (expected 2 fit values, but found 1)..."},
        {" FitTable_My_a = 1, x\n", "a", "Expected a float value for FitTable_My_a..."},
        {"", "c", "Invalid Value: \"c\" doesn't exist in this preference's label array!"},
    };
    for (const Case& c : cases) {
        rt.log.Clear();
        const std::string bad = std::string(kPntHeader) + "StringPreference {\n Name = loc\n MatchingGameAttrib = loc\n"
                                " VotingMethod = Lottery\n Weight = 10\n Labels = a, b\n" + c.row +
                                " DefaultValue = " + c.defaults + "\n}\n";
        EXPECT_FALSE(PntParse(o, bad)) << c.message;
        EXPECT_TRUE(PntLogHas(rt, c.message)) << rt.log.text;
    }
    rt.log.Clear();
    const std::string ended = std::string(kPntHeader) + "StringPreference {\n Name = loc\n MatchingGameAttrib = loc\n"
                              " VotingMethod = Lottery\n Weight = 10\n Labels = a, b\n";
    EXPECT_FALSE(PntParse(o, ended));
    EXPECT_TRUE(PntLogHas(rt, "Error: Expected either FitTable defn or DefaultValue..."));
}

TEST(VornPlayNowText, PrintedText)
{
    VornRuntime rt;
    PlayNowOptions o(PlayNowSessionType::FindServer, "nr-1", 1);
    o.AddPoolPlayerCountThreshold(0, 1);
    const char* labels[] = {"a", "b"};
    const float table[] = {1, 0, 0, 1};
    Vorn::PlayNowStringPreference* s = o.AddStringPreference("loc", 1000, labels, 2, table, 4, "location",
                                                             Vorn::PlayNowMatchingOption::Normal,
                                                             Vorn::PlayNowVotingMethod::Lottery);
    ASSERT_NE(s, nullptr);
    s->AddValue("a");
    s->AddFitThreshold(0, 3500);
    const std::string expected = "PlayNowOptionsVersion = 1\n"
                                 "SessionType = FindServer\n"
                                 "GameProtocolVersion = nr-1\n"
                                 "DebugThreshold = off\n"
                                 "\n/* //ListServer_* is only valid for ListServers sessionType...\n"
                                 "ListServers_CountServersAvailableForReset = false\n"
                                 "ListServers_MaxCount = 20\n"
                                 "*/\n\n"
                                 "\n/* //HostSetupTimeoutSeconds is only valid for ResetServer or AssignHost session Types...\n"
                                 "HostSetupTimeoutSeconds = 60\n"
                                 "*/\n\n"
                                 "PoolPlayer_TimeoutSeconds = 30\n"
                                 "PoolPlayer_MaxPlayers = 1\n"
                                 "PoolPlayer_PlayerCountThresholds = 0:1\n"
                                 "\nStringPreference {\n"
                                 "\tName = loc\n"
                                 "\tMatchingGameAttrib = location\n"
                                 "\tMatchingOption = Normal\n"
                                 "\tVotingMethod = Lottery\n"
                                 "\tWeight = 1000\n"
                                 "\tLabels = a, b\n"
                                 "\n\tFitTable_My_a =   1.000,  0.000"
                                 "\n\tFitTable_My_b =   0.000,  1.000"
                                 "\n\n"
                                 "\tDefaultValue = a\n"
                                 "\tFitThresholds = 0:3500\n"
                                 "}\n";
    const std::string& want = expected;
    EXPECT_EQ(PntPrint(o), want);
    EXPECT_EQ(o.GetStringLength(), want.size() + 1);
    std::vector<char> buffer(want.size() + 1);
    EXPECT_TRUE(o.WriteToString(buffer.data(), buffer.size()));
    EXPECT_STREQ(buffer.data(), want.c_str());
    EXPECT_FALSE(o.WriteToString(buffer.data(), want.size()));
    EXPECT_FALSE(o.WriteToString(nullptr, 100));
    // The printed text parses back.
    PlayNowOptions back(PlayNowSessionType::AssignHost, "", 0);
    ASSERT_TRUE(PntParse(back, want)) << rt.log.text;
    EXPECT_EQ(PntPrint(back), want);
}

namespace {

std::string PntWord(std::mt19937& rng, const char* prefix)
{
    std::uniform_int_distribution<int> len(1, 6), letter(0, 25);
    std::string w = prefix;
    const int n = len(rng);
    for (int i = 0; i < n; ++i)
        w.push_back(char('a' + letter(rng)));
    return w;
}

} // namespace

// Random options whose names, attributes, labels and values are single words print and parse
// back to the same options (compared through every field the text carries).
TEST(VornPlayNowText, RandomOptionsRoundTrip)
{
    VornRuntime rt;
    Vorn::PlayNowLogf("start\n");
    const size_t blocksAtStart = rt.LiveBlocks();
    std::mt19937 rng(2501);
    for (int round = 0; round < 200; ++round) {
        std::uniform_int_distribution<int> pick(0, 3), small(0, 4), big(1, 100000), coin(0, 1);
        const int sessionPick = pick(rng);
        const auto session = PlayNowSessionType(sessionPick);
        const int version = coin(rng);
        PlayNowOptions o(session, PntWord(rng, "v").c_str(), version);
        const int debug = pick(rng);
        o.SetDebugLevel(Vorn::PlayNowDebugLevel(debug));
        // Fields of other session types stand in comments and are not read back.
        if (session == PlayNowSessionType::AssignHost || session == PlayNowSessionType::ResetServer) {
            const int hostTimeout = big(rng);
            o.SetHostSetupTimeout(uint32_t(hostTimeout));
        }
        if (session == PlayNowSessionType::ListServers) {
            const int listMax = big(rng);
            o.SetListServersMaxCount(uint32_t(listMax));
            o.SetCountServersAvailableForReset(coin(rng) == 1);
        }
        const int timeout = coin(rng) == 1 ? PlayNowOptions::kNoPoolTimeout : big(rng);
        o.SetPoolTimeout(timeout);
        const int players = big(rng);
        o.SetPoolMaxPlayers(uint32_t(players));
        if (session != PlayNowSessionType::ListServers) {
            const int pairs = 1 + small(rng);
            for (int i = 0; i < pairs; ++i) {
                const int t = big(rng);
                const int v = big(rng);
                o.AddPoolPlayerCountThreshold(uint32_t(t), uint32_t(v));
            }
        }
        if (version == 0) {
            const int t = big(rng);
            const int v = big(rng);
            o.AddPoolPlayerFitThreshold(uint32_t(t), uint32_t(v));
        }
        const int filters = small(rng);
        for (int i = 0; i < filters; ++i) {
            std::vector<std::string> values;
            const int n = 2 + small(rng);
            for (int k = 0; k < n; ++k)
                values.push_back(PntWord(rng, "p"));
            std::vector<const char*> ptrs;
            for (const auto& v : values)
                ptrs.push_back(v.c_str());
            const std::string attribute = coin(rng) == 1 ? PntWord(rng, "a") : std::string();
            Vorn::PlayNowFilter* f = o.AddFilter(PntWord(rng, "f").c_str(), ptrs.data(), ptrs.size(), attribute.c_str());
            if (f != nullptr && coin(rng) == 1)
                f->AddValue(ptrs[0]);
        }
        const int ints = small(rng);
        for (int i = 0; i < ints; ++i) {
            const int w = big(rng);
            const int s = big(rng);
            Vorn::PlayNowIntegerPreference* p = o.AddIntegerPreference(
                PntWord(rng, "i").c_str(), uint32_t(w), uint32_t(s), PntWord(rng, "a").c_str(),
                Vorn::PlayNowMatchingOption(coin(rng)));
            if (p == nullptr)
                continue;
            const int value = big(rng) - 50000;
            p->SetValue(value);
            if (version == 1) {
                const int t = big(rng);
                const int v = big(rng);
                p->AddFitThreshold(uint32_t(t), uint32_t(v));
            }
        }
        const int strings = small(rng);
        for (int i = 0; i < strings; ++i) {
            std::vector<std::string> labels;
            const int n = 2 + small(rng);
            for (int k = 0; k < n; ++k)
                labels.push_back(PntWord(rng, "l") + std::to_string(k));
            std::vector<const char*> ptrs;
            for (const auto& v : labels)
                ptrs.push_back(v.c_str());
            const int w = big(rng);
            Vorn::PlayNowStringPreference* p = o.AddStringPreference(
                PntWord(rng, "s").c_str(), uint32_t(w), ptrs.data(), ptrs.size(), nullptr, 0,
                PntWord(rng, "a").c_str(), Vorn::PlayNowMatchingOption(coin(rng)), Vorn::PlayNowVotingMethod(coin(rng)));
            if (p == nullptr)
                continue;
            std::uniform_int_distribution<int> milli(-1000, 1000);
            for (int a = 0; a < n; ++a)
                for (int b = 0; b < n; ++b) {
                    const int m = milli(rng);
                    p->SetFitValue(ptrs[a], ptrs[b], float(m) / 1000.0f, false);
                }
            p->AddValue(ptrs[size_t(n - 1)]);
            if (version == 1) {
                const int t = big(rng);
                const int v = big(rng);
                p->AddFitThreshold(uint32_t(t), uint32_t(v));
            }
        }
        const std::string text = PntPrint(o);
        PlayNowOptions back(PlayNowSessionType::FindServer, "", 1);
        ASSERT_TRUE(PntParse(back, text)) << text << rt.log.text;
        // Printing covers every field the text carries; compare the details the print rounds.
        EXPECT_EQ(PntPrint(back), text) << round;
        EXPECT_EQ(back.GetVersion(), o.GetVersion());
        EXPECT_EQ(back.GetSessionType(), o.GetSessionType());
        EXPECT_EQ(back.GetPoolTimeout(), o.GetPoolTimeout());
        EXPECT_TRUE(back.PoolPlayerCountThresholds() == o.PoolPlayerCountThresholds());
        if (version == 0) {
            EXPECT_TRUE(back.PoolPlayerFitThresholds() == o.PoolPlayerFitThresholds());
        }
        ASSERT_EQ(back.FilterCount(), o.FilterCount());
        for (size_t i = 0; i < o.FilterCount(); ++i) {
            EXPECT_STREQ(back.FilterAt(i).GetName(), o.FilterAt(i).GetName());
            EXPECT_TRUE(back.FilterAt(i).PossibleValues() == o.FilterAt(i).PossibleValues());
            EXPECT_TRUE(back.FilterAt(i).Values() == o.FilterAt(i).Values());
        }
        ASSERT_EQ(back.StringPreferenceCount(), o.StringPreferenceCount());
        for (size_t i = 0; i < o.StringPreferenceCount(); ++i) {
            const auto& a = o.StringPreferenceAt(i);
            const auto& b = back.StringPreferenceAt(i);
            ASSERT_EQ(a.LabelCount(), b.LabelCount());
            for (size_t r = 0; r < a.LabelCount(); ++r)
                for (size_t c = 0; c < a.LabelCount(); ++c)
                    EXPECT_EQ(a.FitAt(r, c), b.FitAt(r, c));
            EXPECT_EQ(a.GetVotingMethod(), b.GetVotingMethod());
            EXPECT_TRUE(a.Values() == b.Values());
        }
        ASSERT_EQ(back.IntegerPreferenceCount(), o.IntegerPreferenceCount());
        for (size_t i = 0; i < o.IntegerPreferenceCount(); ++i)
            EXPECT_EQ(back.IntegerPreferenceAt(i).GetValue(), o.IntegerPreferenceAt(i).GetValue());
    }
    EXPECT_EQ(rt.LiveBlocks(), blocksAtStart);
}

// The fuzz seeds are texts of the grammar: the complete ones parse.
TEST(VornPlayNowText, FuzzSeedsParse)
{
    VornRuntime rt;
    for (const auto& [name, bytes] : vornfmt::PlayNowTextSeeds()) {
        PlayNowOptions o(PlayNowSessionType::FindServer, "", 1);
        const bool ok = o.InitFromString(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const bool complete = name == "host.txt" || name == "list.txt" || name == "comments.txt";
        EXPECT_EQ(ok, complete) << name << "\n" << rt.log.text;
    }
}
