// The pursuit tracker and the pursuit flow: sub-states and speech modes, the opening choice, the
// re-engagement window, the federal lines, and a scripted pursuit from the opening to the search.
#include "SpeechFlowTestSupport.h"

#include "game/speech/SpeechFlowStrategy.h"
#include "game/speech/SpeechPursuitFlow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using SpeechRadioTest::Rig;

// A speed in metres per second whose conversion gives exactly `mph`.
float MpsGiving(float mph)
{
    float mps = mph / 2.23699f;
    for (int i = 0; i < 64 && mps * 2.23699f != mph; ++i)
        mps = std::nextafter(mps, mps * 2.23699f < mph ? 1e9f : 0.0f);
    return mps;
}

// A pursuit with one cop in contact, run until the flow has chosen nothing yet but the pursuit
// has lasted its opening delay.
void EngageOneCop(Rig& rig)
{
    rig.AddPursuit();
    rig.AddCop(100, 20.0f);
    rig.tuning.openingDelay = 1.0f;
    rig.Task(); // the cop gets a voice; the pursuit starts
    rig.Task(); // engaged
    ASSERT_EQ(rig.sound->SubState(), Speech::kEngaged);
}

TEST(SpeechPursuitFlowTest, OpeningKindDecidesTheFirstState)
{
    struct Case {
        int kind;
        int state;
    } cases[] = {{6, 2}, {1, 2}, {5, 2}, {0, 5}, {2, 3}, {3, 4}, {4, 4}};
    for (const Case& c : cases) {
        Rig rig;
        EngageOneCop(rig);
        rig.radio.Advance(2.0f);
        rig.sound->TrackPursuits(rig.world);
        Speech::PursuitFlow& flow = rig.sound->Pursuit();
        flow.SetState(1);
        flow.SetOpeningKind(c.kind);
        flow.Update();
        EXPECT_EQ(flow.GetState(), c.state) << "kind " << c.kind;
    }
}

TEST(SpeechPursuitFlowTest, ResetLeavesKindSixAndStateZero)
{
    Rig rig;
    Speech::PursuitFlow& flow = rig.sound->Pursuit();
    flow.SetOpeningKind(2);
    flow.SetState(999);
    flow.Reset();
    EXPECT_EQ(flow.GetState(), 0);
    EXPECT_EQ(flow.PreviousState(), 999);
    EXPECT_EQ(flow.OpeningKind(), 6);
    EXPECT_FALSE(flow.IsIdle());
}

TEST(SpeechPursuitFlowTest, ExactlyThirtyFiveMphSatisfiesTheApproachSpeed)
{
    for (float mph : {35.0f, 34.99f}) {
        Rig rig;
        rig.world.player.speedMps = MpsGiving(mph);
        rig.AddPursuit();
        rig.AddCop(100, -10.0f); // behind the player, standing: passed
        rig.tuning.openingDelay = 0.5f;
        for (int i = 0; i < 10; ++i)
            rig.Task();
        const int first = rig.radio.IndexOf(mph == 35.0f ? "Spotter" : "AttmptVehStp");
        EXPECT_GE(first, 0) << mph;
        EXPECT_EQ(rig.sound->Pursuit().OpeningKind() == 2, mph == 35.0f) << mph;
    }
}

TEST(SpeechPursuitFlowTest, RamDuringTheOpeningRestartsTheReportOnce)
{
    Rig rig;
    EngageOneCop(rig);
    Speech::PursuitFlow& flow = rig.sound->Pursuit();
    for (int i = 0; i < 12 && flow.GetState() != 2; ++i)
        rig.Task();
    ASSERT_EQ(flow.GetState(), 2);
    rig.radio.busy = true; // the report plays
    rig.Task();
    flow.InterruptForRam();
    EXPECT_EQ(rig.radio.stops, 1);
    EXPECT_EQ(flow.OpeningKind(), 1);
    EXPECT_EQ(rig.radio.Count("AttmptVehStp"), 2);
    // The lead unit's ram report is playing: no further restart.
    rig.radio.playingId = 154;
    rig.radio.playingWords = {3, 16};
    EXPECT_FALSE(flow.AcceptRamInterrupt());
    EXPECT_TRUE(flow.RamReported());
}

// Brings the tracker into the search mode with the cop out of contact since `lostAt`.
struct SearchRig : Rig {
    int32_t lostAt = 0;
    SearchRig()
    {
        tuning.searchBase = 2.0f;
        tuning.searchOffsets[0] = 2.0f;  // T0 = 4
        tuning.searchOffsets[1] = 30.0f; // T1 = 32
        AddPursuit();
        AddCop(100, 20.0f);
        Task();
        Task();
        world.cops[0].sight = 1.0f; // contact lost after this task
        Task();
        lostAt = radio.now;
        Task();
        sound->SetMode(Speech::kModeSearch);
    }
};

TEST(SpeechPursuitTrackerTest, ReengagementNeedsAGapBelowT1)
{
    for (float gap : {32.0f, 31.9f}) {
        SearchRig rig;
        // Contact is counted one task before the tracker sees it.
        while (rig.radio.now < rig.lostAt + int32_t((gap - 0.1f) * 4000.0f + 0.5f))
            rig.Task();
        rig.world.cops[0].sight = 0.0f;
        rig.radio.now = rig.lostAt + int32_t((gap - 0.1f) * 4000.0f + 0.5f) - 400;
        rig.Task();
        const int flushes = rig.radio.flushes;
        rig.Task();
        ASSERT_EQ(rig.sound->SubState(), Speech::kEngaged);
        EXPECT_FLOAT_EQ(rig.sound->ReengagementGap(), gap);
        if (gap == 32.0f) {
            EXPECT_EQ(rig.sound->Mode(), Speech::kModeSearch);
            EXPECT_EQ(rig.radio.flushes, flushes);
        } else {
            EXPECT_EQ(rig.sound->Mode(), Speech::kModeOpening);
            EXPECT_EQ(rig.sound->SearchStep(), 5);
            EXPECT_GT(rig.radio.flushes, flushes);
            EXPECT_EQ(rig.sound->Pursuit().OpeningKind(), 3);
        }
    }
}

TEST(SpeechPursuitTrackerTest, EscapeWaitsForMoreThanT0)
{
    Rig rig;
    rig.tuning.searchBase = 1.0f;
    rig.tuning.searchOffsets[0] = 1.0f; // T0 = 2
    Speech::RadioPursuit& p = rig.AddPursuit();
    p.state = 2;
    p.coolDown = 3.0f;
    p.active = true;
    rig.AddCop(100, 20.0f, true, 1.0f); // never in contact
    rig.Task();
    rig.sound->SetMode(Speech::kModeStrategy);
    const int32_t start = rig.radio.now; // last engaged at construction of the sound side
    (void)start;
    // The last-engaged stamp is the construction time; move the clock to exactly T0 after it.
    rig.radio.now = 40000 + 8000;
    rig.sound->TrackPursuits(rig.world);
    EXPECT_EQ(rig.sound->Mode(), Speech::kModeStrategy);
    rig.radio.now += 1;
    rig.sound->TrackPursuits(rig.world);
    EXPECT_EQ(rig.sound->Mode(), Speech::kModeSearch);
    EXPECT_EQ(rig.radio.Count("DispBreakAway"), 1);
    EXPECT_EQ(rig.radio.Count("LostSuspect"), 1); // no cop is visible
}

TEST(SpeechPursuitTrackerTest, FederalCopAtExactly101MetresStaysQuiet)
{
    for (float x : {101.0f, 100.5f}) {
        Rig rig;
        rig.AddPursuit().federalLevel = 1;
        rig.AddCop(100, x).model = "cop_car_ptn_06";
        rig.AddCop(101, 30.0f);
        for (int i = 0; i < 4; ++i)
            rig.Task();
        EXPECT_EQ(rig.radio.Count("FBIEngage"), x < 101.0f ? 1 : 0) << x;
        EXPECT_EQ(rig.sound->FederalEngaged(), x < 101.0f);
        for (int i = 0; i < 4; ++i)
            rig.Task();
        EXPECT_EQ(rig.radio.Count("FBIEngage"), x < 101.0f ? 1 : 0) << "said once per pursuit";
    }
}

// A scripted pursuit: a cop engages, others join, a helicopter arrives, the heat rises, contact
// is lost and the suspect escapes into the search.
std::vector<SpeechRadioTest::Line> ScriptedPursuit()
{
    Rig rig;
    Speech::PursuitRadio::HighestAnnouncedHeat() = 1.0f;
    rig.tuning.openingDelay = 1.0f;
    rig.tuning.searchBase = 2.0f;
    rig.tuning.searchOffsets[0] = 3.0f;
    rig.tuning.searchOffsets[1] = 20.0f;
    rig.world.player.speedMps = 30.0f;
    rig.world.player.travelCode = 4;
    Speech::RadioPursuit& p = rig.AddPursuit();
    p.strategyId = 6;
    rig.AddCop(100, 25.0f);
    for (int i = 0; i < 60; ++i) {
        if (i == 20)
            rig.AddCop(101, 40.0f);
        if (i == 25) {
            rig.AddCop(102, 60.0f).helicopter = true;
            rig.world.player.heat = 2.0f;
        }
        if (i == 30) {
            rig.world.player.heat = 3.0f;
            rig.world.player.roadId = 30;
        }
        rig.Task();
    }
    // Out of contact, cooling down: the escape and the search.
    for (auto& c : rig.world.cops) {
        c.sight = 1.0f;
        c.visible = false;
    }
    rig.world.pursuits[0].state = 2;
    rig.world.pursuits[0].coolDown = 2.0f;
    for (int i = 0; i < 120; ++i)
        rig.Task();
    return rig.radio.lines;
}

TEST(SpeechPursuitTrackerTest, ScriptedPursuitRunsFromOpeningToSearchTheSameEveryTime)
{
    const auto lines = ScriptedPursuit();
    auto index = [&](const char* event) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].event == event)
                return int(i);
        return -1;
    };
    const int report = index("AttmptVehStp");
    const int lost = index("LostSuspect");
    const int breakAway = index("DispBreakAway");
    ASSERT_GE(report, 0);
    ASSERT_GE(lost, 0);
    EXPECT_LT(report, index("DispGoAhead"));
    EXPECT_GE(index("HeatJump"), 0);
    EXPECT_LT(lost, breakAway);
    EXPECT_GT(index("QuadrentForming"), breakAway);
    // The first strategy line comes after the opening.
    for (const char* strategy : {"SelfStrategy", "InitStrategy", "InitialCallForBU", "CallForBU"}) {
        if (index(strategy) >= 0) {
            EXPECT_GT(index(strategy), report) << strategy;
        }
    }
    const auto again = ScriptedPursuit();
    ASSERT_EQ(again.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(again[i].event, lines[i].event);
        EXPECT_EQ(again[i].voiceType, lines[i].voiceType);
        EXPECT_EQ(again[i].words, lines[i].words);
    }
}

} // namespace

// The opening after a ram: a unit of the cop list that rammed the suspect less than 10 s before
// makes the opening the ram report; one that rammed it 10 s before or longer ago does not.
TEST(SpeechPursuitFlowTest, ACopsRamLessThanTenSecondsAgoOpensWithTheRamReport)
{
    struct Case {
        float secondsAgo;
        bool ramReport;
    } cases[] = {{0.5f, true}, {9.9f, true}, {10.0f, false}, {30.0f, false}};
    for (const Case& c : cases) {
        Rig rig;
        EngageOneCop(rig);
        rig.radio.Advance(2.0f);
        rig.sound->TrackPursuits(rig.world);
        ASSERT_EQ(rig.sound->Cops().Pairs().size(), 1u);
        rig.sound->Cops().Pairs()[0].actor->CountRam(rig.radio.Now());
        rig.radio.Advance(c.secondsAgo);
        rig.sound->TrackPursuits(rig.world);
        Speech::PursuitFlow& flow = rig.sound->Pursuit();
        flow.SetState(1);
        flow.SetOpeningKind(3);
        flow.Update();
        EXPECT_EQ(flow.OpeningKind() == 1, c.ramReport) << c.secondsAgo << " s ago";
        EXPECT_EQ(flow.GetState() == 2, c.ramReport) << c.secondsAgo << " s ago";
    }
}
