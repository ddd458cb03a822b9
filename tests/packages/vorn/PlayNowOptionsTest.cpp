// PlayNow options, filters and preferences: construction checks, values, fit tables, thresholds,
// the permutation and pool checks and Validate.
#include <gtest/gtest.h>

#include <string>

#include "VornTestSupport.h"
#include "packages/vorn/base/TitleParameters.h"
#include "packages/vorn/playnow/PlayNowOptions.h"

using vorntest::VornRuntime;
using Vorn::PlayNowMatchingOption;
using Vorn::PlayNowOptions;
using Vorn::PlayNowSessionType;
using Vorn::PlayNowVotingMethod;

namespace {

// The log grows for the life of the runtime, so a match may come from an earlier call. Tests clear
// the log first where the message must belong to one particular call.
bool PnoLogHas(VornRuntime& rt, const std::string& text) { return rt.log.text.find(text) != std::string::npos; }

} // namespace

TEST(VornPlayNowOptions, ConstructionDefaults)
{
    VornRuntime rt;
    Vorn::PlayNowLogf("start\n"); // the debug object's buffer exists from here on
    // The options live in inner scopes, so their destructors have run before the count is compared
    // at the end. Any block still held by them would make the two counts differ.
    const size_t blocksAtStart = rt.LiveBlocks();
    {
        PlayNowOptions o(PlayNowSessionType::AssignHost, "proto-7", 0);
        EXPECT_EQ(o.GetVersion(), 0);
        EXPECT_EQ(o.GetSessionType(), PlayNowSessionType::AssignHost);
        EXPECT_STREQ(o.GetGameProtocolVersion(), "proto-7");
        EXPECT_EQ(o.GetHostSetupTimeout(), 60u);
        EXPECT_EQ(o.GetPoolMaxPlayers(), 1u);
        EXPECT_EQ(o.GetPoolTimeout(), 30);
        EXPECT_EQ(o.GetListServersMaxCount(), 20u);
        EXPECT_FALSE(o.GetCountServersAvailableForReset());
        // Version 0 with AssignHost starts without thresholds, while the ListServers options below
        // start with the pair 0:1.
        EXPECT_EQ(o.PoolPlayerCountThresholds().Count(), 0u);
        o.SetVersion(5); // ignored
        EXPECT_EQ(o.GetVersion(), 0);
    }
    {
        PlayNowOptions o(PlayNowSessionType::ListServers, nullptr, 7); // version 7 is not stored
        EXPECT_EQ(o.GetVersion(), 1);
        ASSERT_EQ(o.PoolPlayerCountThresholds().Count(), 1u);
        EXPECT_EQ(o.PoolPlayerCountThresholds().At(0).GetTime(), 0u);
        EXPECT_EQ(o.PoolPlayerCountThresholds().At(0).GetValue(), 1u);
        // ListServers refuses count values above 1; 0 is always refused.
        o.AddPoolPlayerCountThreshold(5, 4);
        o.AddPoolPlayerCountThreshold(6, 0);
        EXPECT_EQ(o.PoolPlayerCountThresholds().Count(), 1u);
    }
    EXPECT_EQ(rt.LiveBlocks(), blocksAtStart);
}

TEST(VornPlayNowOptions, ThresholdAddReplacesInPlace)
{
    VornRuntime rt;
    PlayNowOptions o(PlayNowSessionType::AssignHost, "", 1);
    // The time is the key of a pair. Adding 0:2, 10:3 and then 0:4 leaves 0:4 and 10:3: the later
    // value overwrites the earlier one and the pair keeps its place in the list.
    o.AddPoolPlayerCountThreshold(0, 2);
    o.AddPoolPlayerCountThreshold(10, 3);
    o.AddPoolPlayerCountThreshold(0, 4);
    Vorn::PlayNowThresholdList& list = o.GetPoolPlayerCountThresholds();
    ASSERT_EQ(list.Count(), 2u);
    // Next walks the list from a position the list itself keeps, and returns null after the last
    // pair.
    const Vorn::PlayNowThresholdPair* p = list.Next();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetTime(), 0u);
    EXPECT_EQ(p->GetValue(), 4u);
    p = list.Next();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetTime(), 10u);
    EXPECT_EQ(list.Next(), nullptr);
}

TEST(VornPlayNowOptions, FilterPossibleValues)
{
    VornRuntime rt;
    PlayNowOptions o(PlayNowSessionType::FindServer, "", 1);
    const char* aab[] = {"a", "a", "b"};
    Vorn::PlayNowFilter* f = o.AddFilter("track", aab, 3, "track");
    ASSERT_NE(f, nullptr);
    // Repeated entries are stored once, so a, a, b gives two possible values. The array a, a below
    // shrinks to one, which is under the required two, and no filter is made.
    EXPECT_EQ(f->PossibleValues().Count(), 2u);
    const char* aa[] = {"a", "a"};
    EXPECT_EQ(o.AddFilter("mode", aa, 2, ""), nullptr);
    EXPECT_TRUE(PnoLogHas(rt, "Error in PlayNowFilter named 'mode' :\n\tPossibleValues must contain at least two entries!\n"));
    // Illegal entries are skipped with a message.
    const char* bad[] = {"x", nullptr, "y|z", "", "w"};
    Vorn::PlayNowFilter* g = o.AddFilter("g", bad, 5, "g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->PossibleValues().Count(), 2u);
    EXPECT_TRUE(PnoLogHas(rt, "Ignoring entry \"NULL\"."));
    EXPECT_TRUE(PnoLogHas(rt, "Ignoring entry \"y|z\"."));
    // A null attribute, a duplicate and an empty name.
    EXPECT_EQ(o.AddFilter("h", aab, 3, nullptr), nullptr);
    EXPECT_TRUE(PnoLogHas(rt, "Cannot create a PlayNowFilter with a NULL matchingGameAttrib (use \"\" instead).\n"));
    EXPECT_EQ(o.AddFilter("track", aab, 3, "track"), nullptr);
    EXPECT_TRUE(PnoLogHas(rt, "Error: PlayNowFilter named 'track' already exists.\n"));
    EXPECT_EQ(o.AddFilter("", aab, 3, "x"), nullptr);
    EXPECT_EQ(o.FilterCount(), 2u);
    // Values: only possible values, sorted, reset iteration.
    EXPECT_FALSE(f->AddValue("c"));
    EXPECT_FALSE(f->AddValue(""));
    EXPECT_TRUE(f->AddValue("b"));
    EXPECT_TRUE(f->AddValue("a"));
    // Setting a value again succeeds but stores nothing new: the walk below gives a, then b, then
    // null, in sorted order although b was set first.
    EXPECT_TRUE(f->AddValue("a"));
    EXPECT_STREQ(f->NextValue(), "a");
    EXPECT_STREQ(f->NextValue(), "b");
    EXPECT_EQ(f->NextValue(), nullptr);
    EXPECT_TRUE(f->IsValueSet("a"));
    f->RemoveValue("a");
    EXPECT_FALSE(f->IsValueSet("a"));
    // Cleared between the two removals, so the warning can only come from the second one, when the
    // value is no longer set.
    rt.log.Clear();
    f->RemoveValue("a");
    EXPECT_TRUE(PnoLogHas(rt, "Warning in PlayNowFilter named 'track' :\n\tAttempting to remove a PlayNowFilterValue that wasn't set.\n"));
    // Name order iteration.
    o.ResetFilterIterator();
    // The walk goes by name and not by order of creation, so g comes before track although it was
    // added later.
    EXPECT_STREQ(o.NextFilter()->GetName(), "g");
    EXPECT_STREQ(o.NextFilter()->GetName(), "track");
    EXPECT_EQ(o.NextFilter(), nullptr);
    // The options own their filters, so a pointer to g must not be used after this call.
    o.RemoveFilter("g");
    EXPECT_EQ(o.GetFilter("g"), nullptr);
    EXPECT_EQ(o.GetFilter(nullptr), nullptr);
}

TEST(VornPlayNowOptions, PermutationLimit)
{
    // The count is a sum over the filters and not a product. Three filters with two set values
    // each give 6, within the limit of 8. Five give 10, which is the number in the message, where
    // a product would have been 32.
    struct Case {
        int filters;
        bool passes;
        const char* text;
    } cases[] = {
        {3, true, nullptr},
        {5, false, "Error: This PlayNowOptions object has 10 actual filterValue permutations. (You can only have 8 actual filterValue permutations.)\n"},
    };
    for (const Case& c : cases) {
        // A fresh runtime for each case gives each its own log, so a message from one case cannot
        // satisfy the check of the next.
        VornRuntime rt;
        PlayNowOptions o(PlayNowSessionType::FindServer, "v", 1);
        o.AddPoolPlayerCountThreshold(0, 1);
        const char* values[] = {"p", "q"};
        for (int i = 0; i < c.filters; ++i) {
            const std::string name = "f" + std::to_string(i);
            Vorn::PlayNowFilter* f = o.AddFilter(name.c_str(), values, 2, name.c_str());
            ASSERT_NE(f, nullptr);
            f->AddValue("p");
            f->AddValue("q");
        }
        // A preference with a fit threshold so that nothing else fails.
        const char* labels[] = {"x", "y"};
        Vorn::PlayNowStringPreference* s = o.AddStringPreference("loc", 10, labels, 2, nullptr, 0, "loc",
                                                                 PlayNowMatchingOption::Normal,
                                                                 PlayNowVotingMethod::Plurality);
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(s->AddValue("x"));
        // The value 5 stays within the preference's weight of 10, and the pair is at time 0, so
        // the permutation count alone decides the result of Validate.
        s->AddFitThreshold(0, 5);
        rt.log.Clear();
        EXPECT_EQ(o.Validate(), c.passes) << c.filters << ": " << rt.log.text;
        if (c.text != nullptr) {
            EXPECT_TRUE(PnoLogHas(rt, c.text)) << rt.log.text;
        }
        // Five filters of two possible values have 10 potential permutations: a warning.
        if (c.filters == 5) {
            EXPECT_FALSE(PnoLogHas(rt, "potential filterValue permutations"));
        }
    }
}

TEST(VornPlayNowOptions, StringPreferenceLabelsAndDefaultTable)
{
    VornRuntime rt;
    PlayNowOptions o(PlayNowSessionType::FindServer, "", 1);
    const char* xry[] = {"x", "RANDOM", "y"};
    Vorn::PlayNowStringPreference* p = o.AddStringPreference("loc", 100, xry, 3, nullptr, 0, "",
                                                             PlayNowMatchingOption::Normal,
                                                             PlayNowVotingMethod::Plurality);
    ASSERT_NE(p, nullptr);
    // The index is the label's position in the array, or -1 when the label is missing, as for
    // ABSTAIN here.
    EXPECT_EQ(p->RandomIndex(), 1);
    EXPECT_EQ(p->AbstainIndex(), -1);
    // Without a table, each label fits itself with 1 and other ordinary labels with 0. RANDOM fits
    // everything, so its row and its column are all 1.
    const float expect[3][3] = {{1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(p->FitAt(size_t(i), size_t(j)), expect[i][j]) << i << "," << j;
    const char* xr[] = {"x", "RANDOM"};
    // RANDOM does not count towards the two ordinary labels a preference needs, so x with RANDOM
    // is refused. The lower-case spelling below is ordinary, and the same pair is accepted.
    EXPECT_EQ(o.AddStringPreference("two", 100, xr, 2, nullptr, 0, "", PlayNowMatchingOption::Normal,
                                    PlayNowVotingMethod::Plurality),
              nullptr);
    // Lower-case random is an ordinary label, with the warning.
    rt.log.Clear();
    const char* xr2[] = {"x", "random"};
    Vorn::PlayNowStringPreference* q = o.AddStringPreference("lower", 5, xr2, 2, nullptr, 0, "",
                                                             PlayNowMatchingOption::Normal,
                                                             PlayNowVotingMethod::Lottery);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->RandomIndex(), -1);
    EXPECT_TRUE(PnoLogHas(rt, "Warning in PlayNowStringPreference named 'lower' :\n\tWarning: labels and values are "
                              "case-sensitive.  Found label \"random\", which is NOT the same as the special-case "
                              "\"RANDOM\" label.\n"));
    // A wrong table size, a '|' label and a name already used by an integer preference.
    const float table[3] = {1, 0, 1};
    EXPECT_EQ(o.AddStringPreference("t", 5, xr2, 2, table, 3, "", PlayNowMatchingOption::Normal,
                                    PlayNowVotingMethod::Plurality),
              nullptr);
    EXPECT_TRUE(PnoLogHas(rt, "a valid array with 4 entries. (Note: found 2 labels)."));
    // The bar separates values when a preference is sent, as in "a|b", so a label that contains
    // one could not be told apart from two labels.
    const char* bar[] = {"x", "a|b"};
    EXPECT_EQ(o.AddStringPreference("bar", 5, bar, 2, nullptr, 0, "", PlayNowMatchingOption::Normal,
                                    PlayNowVotingMethod::Plurality),
              nullptr);
    ASSERT_NE(o.AddIntegerPreference("skill", 5, 10, "skill", PlayNowMatchingOption::Normal), nullptr);
    EXPECT_EQ(o.AddStringPreference("skill", 5, xr2, 2, nullptr, 0, "", PlayNowMatchingOption::Normal,
                                    PlayNowVotingMethod::Plurality),
              nullptr);
    EXPECT_TRUE(PnoLogHas(rt, "Error: Cannot add a PlayNowPreference named \"skill\", a IntegerPreference already "
                              "exists with that name."));
    // Both kinds of preference share one set of names, and the check works in each direction: loc
    // is already a string preference, just as skill was already an integer one above.
    EXPECT_EQ(o.AddIntegerPreference("loc", 5, 10, "", PlayNowMatchingOption::Normal), nullptr);
    EXPECT_TRUE(PnoLogHas(rt, "a StringPreference already exists with that name."));
}

TEST(VornPlayNowOptions, StringPreferenceValues)
{
    VornRuntime rt;
    PlayNowOptions o(PlayNowSessionType::FindServer, "", 1);
    const char* labels[] = {"a", "b", "RANDOM", "ANY", "ABSTAIN"};
    Vorn::PlayNowStringPreference* p = o.AddStringPreference("s", 10, labels, 5, nullptr, 0, "",
                                                             PlayNowMatchingOption::Normal,
                                                             PlayNowVotingMethod::Plurality);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->AddValue("c"));
    EXPECT_FALSE(p->AddValue(nullptr));
    EXPECT_TRUE(p->AddValue("a"));
    // Unlike a filter, a preference returns false when the same value is set twice.
    EXPECT_FALSE(p->AddValue("a"));
    EXPECT_FALSE(p->AddValue("RANDOM")); // others are set
    EXPECT_TRUE(PnoLogHas(rt, "You cannot use ABSTAIN_VALUE or RANDOM_VALUE when other values are present/set!"));
    // A second ordinary value is accepted because the default table holds only 0 and 1. The
    // negative entry set further down changes that.
    EXPECT_TRUE(p->AddValue("b")); // no negative fit entry
    p->ClearValues();
    EXPECT_TRUE(p->AddValue("RANDOM"));
    // The order matters: RANDOM is refused once other values are set, but an ordinary label may
    // still follow RANDOM.
    EXPECT_TRUE(p->AddValue("a")); // an ordinary label after RANDOM
    // A negative entry refuses multiple values, RANDOM and ANY.
    p->ClearValues();
    // The last argument asks for a symmetric entry. With false only the pair a, b becomes
    // negative, and that single entry is enough to turn on the restrictions below. A first
    // ordinary value is still accepted.
    p->SetFitValue("a", "b", -0.5f, false);
    EXPECT_TRUE(p->AddValue("a"));
    EXPECT_FALSE(p->AddValue("b"));
    EXPECT_TRUE(PnoLogHas(rt, "Invalid Value: Cannot use multiple values when negative fitValues are in the fitTable!"));
    // Cleared first, so the refusals of RANDOM and ANY come from the negative entry and not from a
    // value that is already set.
    p->ClearValues();
    EXPECT_FALSE(p->AddValue("RANDOM"));
    EXPECT_FALSE(p->AddValue("ANY"));
    EXPECT_TRUE(PnoLogHas(rt, "Invalid Value: ANY_VALUE cannot be used when negative fitValues are in the fitTable!"));
    // Fit values: clamped, symmetric when asked, 0 for an unknown label.
    p->SetFitValue("a", "b", 3.0f, true);
    EXPECT_EQ(p->GetFitValue("a", "b"), 1.0f);
    EXPECT_EQ(p->GetFitValue("b", "a"), 1.0f);
    p->SetFitValue("a", "ANY", -7.0f, false);
    EXPECT_EQ(p->GetFitValue("a", "ANY"), -1.0f);
    EXPECT_EQ(p->GetFitValue("ANY", "a"), 0.0f); // ANY is no special label of the table
    EXPECT_EQ(p->GetFitValue("a", "zzz"), 0.0f);
}

TEST(VornPlayNowOptions, FitScores)
{
    VornRuntime rt;
    PlayNowOptions o(PlayNowSessionType::AssignHost, "", 1);
    // With no preferences the maximum score is 0. The result is then 1, so there is no division by
    // zero.
    EXPECT_EQ(o.NormalizeFitScore(750.0f), 1.0f);
    const char* labels[] = {"x", "y"};
    ASSERT_NE(o.AddStringPreference("loc", 1000, labels, 2, nullptr, 0, "", PlayNowMatchingOption::Normal,
                                    PlayNowVotingMethod::Plurality),
              nullptr);
    // A scale of 0 is replaced by 1 with a message, and the preference is still created.
    ASSERT_NE(o.AddIntegerPreference("skill", 500, 0, "", PlayNowMatchingOption::Normal), nullptr);
    EXPECT_TRUE(PnoLogHas(rt, "Scale must be > 0 to avoid divide by zero.  Defaulting Scale to 1."));
    EXPECT_EQ(o.GetIntegerPreference("skill")->GetScale(), 1u);
    // The maximum is the sum of the weights, 1000 + 500. A score is divided by it and held to 0 to
    // 1: 750 gives 0.5, 3000 would give 2 and becomes 1, and -5 becomes 0.
    EXPECT_EQ(o.GetMaxFitScore(), 1500.0f);
    EXPECT_EQ(o.NormalizeFitScore(750.0f), 0.5f);
    EXPECT_EQ(o.NormalizeFitScore(3000.0f), 1.0f);
    EXPECT_EQ(o.NormalizeFitScore(-5.0f), 0.0f);
}

TEST(VornPlayNowOptions, ValidateVersionOneWithoutFitThresholds)
{
    VornRuntime rt;
    PlayNowOptions o(PlayNowSessionType::AssignHost, "v", 1);
    o.SetPoolMaxPlayers(4);
    o.AddPoolPlayerCountThreshold(0, 4);
    o.AddPoolPlayerCountThreshold(20, 2);
    const char* labels[] = {"x", "y"};
    Vorn::PlayNowStringPreference* s = o.AddStringPreference("loc", 10, labels, 2, nullptr, 0, "",
                                                             PlayNowMatchingOption::Normal,
                                                             PlayNowVotingMethod::Plurality);
    ASSERT_NE(s, nullptr);
    s->AddValue("y");
    rt.log.Clear();
    EXPECT_FALSE(o.Validate());
    // The whole log is compared, not searched, so the missing fit threshold must be the only
    // complaint. The log is cleared before Validate to drop whatever the setup wrote.
    EXPECT_EQ(rt.log.text, "Warning: no preferences define a fitThreshold; each will default to 0:0, causing you to "
                           "match anybody...\n");
    // One pair at time 0 is enough to pass, as 8 does not exceed the weight of 10. The pair added
    // next has the value 11, and Validate fails again because each pair is checked, not just the
    // first.
    s->AddFitThreshold(0, 8);
    EXPECT_TRUE(o.Validate()) << rt.log.text;
    // A fit threshold above the weight fails the preference.
    s->AddFitThreshold(5, 11);
    rt.log.Clear();
    EXPECT_FALSE(o.Validate());
    EXPECT_TRUE(PnoLogHas(rt, "Warning: PlayNowOptions IntegerPref loc FitThresholds found threshold pair (5:11) with "
                              "value > maxValue ('preference weight': 10)\n"))
        << rt.log.text;
}

TEST(VornPlayNowOptions, PoolCheckAgainstTitleParameters)
{
    VornRuntime rt;
    // The parameters have to exist before Instance is used. The maximum of 8 set here is what the
    // pool sizes below are measured against.
    Vorn::TitleParameters::Create("SKU", "1", "c", 1, 0);
    Vorn::TitleParameters::Instance()->GetGameManagerParameters().SetMaxGamePlayers(8);
    struct Case {
        uint32_t players;
        bool passes;
    } cases[] = {{8, true}, {9, false}, {0, false}};
    // A pool of 8 equals the title's maximum and passes, and 9 exceeds it. A pool of 0 fails as
    // well but for another reason, so the message about the maximum must appear for 9 alone.
    for (const Case& c : cases) {
        PlayNowOptions o(PlayNowSessionType::AssignHost, "v", 0);
        o.SetPoolMaxPlayers(c.players);
        o.AddPoolPlayerCountThreshold(0, 1);
        // Version 0 has one fit threshold list for the whole pool, where version 1 keeps a list in
        // each preference.
        o.AddPoolPlayerFitThreshold(0, 0);
        rt.log.Clear();
        EXPECT_EQ(o.Validate(), c.passes) << c.players << ": " << rt.log.text;
        EXPECT_EQ(PnoLogHas(rt, "MaxPossibleGamePlayerCount"), c.players == 9);
    }
    // No pair at time 0.
    PlayNowOptions o(PlayNowSessionType::AssignHost, "v", 0);
    // The only pair starts at time 5, so no player count is defined for the beginning of the
    // search.
    o.AddPoolPlayerCountThreshold(5, 1);
    rt.log.Clear();
    EXPECT_FALSE(o.Validate());
    EXPECT_TRUE(PnoLogHas(rt, "Warning: PlayNowOptions PoolPlayerCountThresholds couldn't find a threshold defined for time 0.\n"));
}

TEST(VornPlayNowOptions, OwnedRulesAreFreed)
{
    VornRuntime rt;
    Vorn::PlayNowLogf("start\n");
    const size_t blocksAtStart = rt.LiveBlocks();
    {
        PlayNowOptions o(PlayNowSessionType::AssignHost, "v", 1);
        const char* values[] = {"p", "q", "r"};
        // The filter gets a value, and the integer preference a threshold, so that nested storage
        // has to be released too. These chained calls need the rule to be accepted, since a
        // refused one returns null.
        o.AddFilter("f", values, 3, "f")->AddValue("q");
        o.AddIntegerPreference("i", 1, 1, "", PlayNowMatchingOption::MatchUnusedServer)->AddFitThreshold(0, 1);
        o.AddStringPreference("s", 1, values, 3, nullptr, 0, "", PlayNowMatchingOption::Normal,
                              PlayNowVotingMethod::Lottery);
        // Three ways of freeing are covered: removal by name here, Reset for the remaining rules,
        // and the destructor for the filter added after Reset. That last filter also shows that
        // the options can be used again once reset.
        o.RemoveStringPreference("s");
        EXPECT_EQ(o.StringPreferenceCount(), 0u);
        o.Reset();
        EXPECT_EQ(o.FilterCount(), 0u);
        EXPECT_EQ(o.IntegerPreferenceCount(), 0u);
        o.AddFilter("f", values, 3, "f");
    }
    EXPECT_EQ(rt.LiveBlocks(), blocksAtStart);
}
