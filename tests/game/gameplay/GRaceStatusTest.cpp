// The race status: its racers list and the state checks, the index checks of script-reachable
// operations, the race-state messages, lookups, the skill draw, the singleton and the time limit.
#include "game/gameplay/Gameplay.h"
#include "game/script/ScriptMessages.h"
#include "tests/game/gameplay/GRaceStatusTestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace Msg = GameCore::Lua::Messages;
using rstest::RaceStatusFixture;
using rstest::TestRacerObject;

// An empty subclass gives these tests a suite name of their own, since gtest names a suite after
// its fixture class. The race, the recording services and the Event and Advance helpers are
// inherited.
class RaceStatusRacers : public RaceStatusFixture {};

TEST_F(RaceStatusRacers, WithNoRacersAllChecksHoldAndAnyAndFirstFail)
{
    ASSERT_EQ(race->GetRacerCount(), 0);
    // With nobody to test, the all-racers checks hold for whatever state is asked. A caller that
    // waits for everyone must look at the racer count itself if an empty race should not pass.
    for (int s : {0, 1, 5}) {
        EXPECT_TRUE(race->StateCheckAll(s));
        EXPECT_FALSE(race->StateCheckAny(s));
        EXPECT_FALSE(race->StateCheckFirst(s));
        EXPECT_TRUE(race->StateCheck(s, IRaceStatus::kFilterHuman));
        EXPECT_FALSE(race->StateCheckAny(s, IRaceStatus::kFilterNonHuman));
        EXPECT_FALSE(race->StateRangeCheckAny(0, 10, IRaceStatus::kFilterHuman));
    }
}

TEST_F(RaceStatusRacers, FilterOtherThanOneOrTwoSelectsNobody)
{
    race->AddRacer(0x10u);
    race->AddRacer(0x11u);
    race->StateOverrideAll(3);
    // State 9 is held by nobody and state 3 by both racers, so the passing StateCheck and the
    // failing any, first and range checks can only come from the filter leaving no racer to test.
    for (int filter : {0, 3, -1}) {
        EXPECT_TRUE(race->StateCheck(9, filter)) << filter;
        EXPECT_FALSE(race->StateCheckAny(3, filter)) << filter;
        EXPECT_FALSE(race->StateCheckFirst(3, filter)) << filter;
        EXPECT_FALSE(race->StateRangeCheckAny(0, 9, filter)) << filter;
    }
    // Filter 2 selects both (neither has a human opponent); filter 1 none.
    EXPECT_TRUE(race->StateCheckAny(3, IRaceStatus::kFilterNonHuman));
    // Both racers share state 3, and the first check wants exactly one racer there.
    EXPECT_FALSE(race->StateCheckFirst(3, IRaceStatus::kFilterNonHuman));
    EXPECT_FALSE(race->StateCheckAny(3, IRaceStatus::kFilterHuman));
}

TEST_F(RaceStatusRacers, StateChecksCountRacers)
{
    race->AddRacer(1u);
    race->AddRacer(2u);
    race->AddRacer(3u);
    // Whether a racer is human is looked up through its opponent key: key 77 ties racer 0 to a
    // human record, while racers 1 and 2 have no key and count as non-human.
    race->GetRacerInfoByIndex(0)->SetOpponentKey(77);
    services.opponents[77].human = true;
    race->GetRacerInfoByIndex(0)->SetState(4);
    race->GetRacerInfoByIndex(1)->SetState(2);
    EXPECT_FALSE(race->StateCheckAll(2)); // racer 2 is still in state 1
    // The all check passes racers at or beyond the asked state: 4, 2 and 1 are each at least 1,
    // but the last is short of 2.
    EXPECT_TRUE(race->StateCheckAll(1));
    EXPECT_TRUE(race->StateCheckFirst(4));
    EXPECT_TRUE(race->StateCheck(4, IRaceStatus::kFilterHuman));
    EXPECT_FALSE(race->StateCheck(2, IRaceStatus::kFilterNonHuman));
    // Racer 1 in state 2 lies in the range 2 to 3, so the lower bound is included. The human in
    // state 4 is above it and fails the next check.
    EXPECT_TRUE(race->StateRangeCheckAny(2, 3, IRaceStatus::kFilterNonHuman));
    EXPECT_FALSE(race->StateRangeCheckAny(2, 3, IRaceStatus::kFilterHuman));
    // The catch-up lifts the racer still in state 1 to 2, so the states become 4, 2 and 2.
    race->StateCatchupAll(1, 2);
    EXPECT_FALSE(race->StateCheckFirst(2)); // two racers now in 2
    EXPECT_TRUE(race->StateCheckAny(2));
    EXPECT_EQ(race->GetNumHumanRacers(), 1);
}

TEST_F(RaceStatusRacers, NinthRacerIsRefused)
{
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(race->AddRacer(uint32_t(100 + i)), i);
    // A full list is reported as -1 here and as null by the opponent route below; in both cases
    // the count stays at eight.
    EXPECT_EQ(race->AddRacer(200u), -1);
    TestRacerObject car;
    EXPECT_EQ(race->AddRacerFromOpponent(&car), nullptr);
    EXPECT_EQ(race->GetRacerCount(), 8);
    EXPECT_EQ(race->GetRacerInfoByIndex(7)->GetRacerKey(), 107u);
    EXPECT_EQ(race->GetGridSpread(), 35.0f);
    // After ClearRacers the records are handed out again from 0.
    race->ClearRacers();
    EXPECT_EQ(race->GetRacerCount(), 0);
    EXPECT_EQ(race->AddRacer(300u), 0);
    EXPECT_EQ(race->GetGridSpread(), 0.0f);
    EXPECT_EQ(race->GetRacerInfoByIndex(0)->GetRacerKey(), 300u);
}

TEST_F(RaceStatusRacers, ScriptIndexesAreCheckedBeforeWriting)
{
    race->AddRacer(1u);
    race->AddRacer(2u);
    // These two valid entries are written first, so that a bad index that slips through and lands
    // on them is noticed at the end.
    race->SetLapTime(0, 1, 30.0f);
    race->SetSplitTime(0, 3, 1, 12.0f);
    struct Case {
        int lap, checkpoint, racer;
    };
    // Laps outside 0..9, checkpoints outside 0..31, racers outside the two in the race.
    const Case bad[] = {{10, 1, 0}, {-1, 1, 0}, {0, 32, 0}, {0, -1, 0}, {0, 1, 2}, {0, 1, 8}, {0, 1, -1}, {1000, 1000, 1000}};
    for (const Case& c : bad) {
        const bool lapBad = c.lap < 0 || c.lap > 9 || c.racer < 0 || c.racer > 1;
        // A lap time has no checkpoint, so the two cases where only the checkpoint is bad name a
        // valid lap and racer. Writing 99 for them would change a real entry and spoil the sweep
        // below.
        if (lapBad) {
            race->SetLapTime(c.lap, c.racer, 99.0f);
            EXPECT_EQ(race->GetLapTime(c.lap, c.racer, false), 0.0f);
        }
        race->SetSplitTime(c.lap, c.checkpoint, c.racer, 99.0f);
        EXPECT_EQ(race->GetSplitTime(c.lap, c.checkpoint, c.racer, false), 0.0f);
    }
    // The sweep reads all 20 entries of the two racers, so a refused write that still landed
    // elsewhere in their lap times would show up as 99.
    for (int lap = 0; lap < 10; ++lap)
        for (int racer = 0; racer < 2; ++racer)
            EXPECT_EQ(race->GetLapTime(lap, racer, false), lap == 0 && racer == 1 ? 30.0f : 0.0f);
    // Racer 0 has no time for lap 0, and its 0 does not rank ahead of racer 1's 30 seconds.
    EXPECT_EQ(race->GetLapPlace(0, 1, false), 1);
    EXPECT_EQ(race->GetLapPlace(0, 5, false), 0);
    // The good entries are untouched.
    EXPECT_EQ(race->GetLapTime(0, 1, false), 30.0f);
    EXPECT_EQ(race->GetSplitTime(0, 3, 1, false), 12.0f);
    EXPECT_EQ(race->GetRacerInfoByIndex(2), nullptr);
    EXPECT_EQ(race->GetRacerInfoByIndex(-1), nullptr);
    EXPECT_EQ(race->GetRacer(8), nullptr);
    // The fallbacks differ: a first index of 16 answers -1, but a racer outside the race answers
    // 0. A caller testing for just one of them misses the other.
    EXPECT_EQ(race->GetSpeedTrapPlace(16, 0), -1);
    EXPECT_EQ(race->GetSpeedTrapPlace(0, 5), 0);
    EXPECT_EQ(race->GetTimeRemainingAtBonus(16, 0), 0.0f);
    EXPECT_EQ(race->GetTimeRemainingAtBonus(0, 9), 0.0f);
    EXPECT_EQ(race->GetBestLapTime(9), 0.0f);
    EXPECT_EQ(race->GetRaceTimeGap(-3), 0.0f);
    EXPECT_FALSE(race->IsRacerAIActive(12));
    EXPECT_EQ(race->GetCheckpoint(0), nullptr);
    EXPECT_EQ(race->GetCheckpoint(-1), nullptr);
}

TEST_F(RaceStatusRacers, RaceStateMessagesMarkFirstInAndLastOut)
{
    race->AddRacer(1u);
    race->AddRacer(2u);
    GRacerInfo* a = race->GetRacerInfoByIndex(0);
    GRacerInfo* b = race->GetRacerInfoByIndex(1);
    // A change from a state to itself posts nothing, neither exit nor enter.
    race->RacerStateChanged(3, 3);
    EXPECT_TRUE(services.posted.empty());

    a->SetState(3); // a leaves 1 (b is still there) and is alone in 3
    EXPECT_TRUE(services.Of(Msg::MRaceStateExit::kType).empty());
    ASSERT_EQ(services.Of(Msg::MRaceStateEnter::kType).size(), 1u);
    EXPECT_EQ(services.Of(Msg::MRaceStateEnter::kType)[0].word0, 3u);

    // The recorded messages are dropped so that the counts below belong to the second racer's move
    // alone.
    services.posted.clear();
    b->SetState(3); // b was the last in 1; 3 now holds two
    ASSERT_EQ(services.Of(Msg::MRaceStateExit::kType).size(), 1u);
    EXPECT_EQ(services.Of(Msg::MRaceStateExit::kType)[0].word0, 1u);
    EXPECT_TRUE(services.Of(Msg::MRaceStateEnter::kType).empty());
}

TEST_F(RaceStatusRacers, LookupsByObjectKeyAndIndex)
{
    TestRacerObject car, other;
    GRacerInfo* r = race->AddRacerFromOpponent(&car);
    ASSERT_NE(r, nullptr);
    r->SetOpponentKey(0x55u);
    race->AddRacer(9u);
    EXPECT_EQ(race->FindRacerIndex(nullptr), -1);
    EXPECT_EQ(race->FindRacerIndex(&other), -1);
    EXPECT_EQ(race->FindRacerIndex(&car), 0);
    EXPECT_EQ(race->GetRacerInfo(&car), r);
    EXPECT_EQ(race->GetRacerInfo(nullptr), nullptr);
    EXPECT_EQ(race->GetRacerInfoByOpponentKey(0xFFFFFFFFu), nullptr); // racer 1 has no opponent
    EXPECT_EQ(race->GetRacerInfoByOpponentKey(0x55u), r);
    EXPECT_EQ(race->GetRacerInfoByOpponentKey(0x56u), nullptr);
    EXPECT_EQ(r->GetIndex(), 0);
    EXPECT_EQ(r->GetSimable(), &car);
}

TEST_F(RaceStatusRacers, SkillIsDrawnInTheRangeAndClampedToOne)
{
    GRaceSettings* settings = race->GetRaceSettingsBlock();
    settings->skillLow = 0.8f;
    settings->skillHigh = 1.4f;
    // The skill is low + draw * (high - low), cut off at 1. A draw of 0.25 gives 0.8 + 0.25 * 0.6
    // = 0.95, while 0.5 gives 1.1 and becomes 1.
    services.draws = {0.0f, 0.25f, 0.5f, 0.999f};
    const float expected[] = {0.8f, 0.95f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        const int index = race->AddRacer(uint32_t(i + 1));
        const float skill = race->GetRacerInfoByIndex(index)->GetSkill();
        EXPECT_NEAR(skill, expected[i], 1e-5f) << i;
        EXPECT_GE(skill, 0.8f);
        EXPECT_LE(skill, 1.0f);
    }
}

TEST_F(RaceStatusRacers, OnlyOneRaceStatusIsReachedThroughTheGameplaySeam)
{
    EXPECT_EQ(GRaceStatus::Get(), race.get());
    Gameplay gameplay;
    EXPECT_EQ(gameplay.RaceStatus(), race.get());
    // Destroying the race also clears the shared instance, so both routes answer null afterwards
    // instead of a dangling pointer.
    race.reset();
    EXPECT_EQ(GRaceStatus::Get(), nullptr);
    EXPECT_EQ(gameplay.RaceStatus(), nullptr);
}

TEST_F(RaceStatusRacers, WinnerOnlyFinishedWithoutFailureInRaceKinds)
{
    TestRacerObject player(true), rival;
    race->SetEventValues(Event(0));
    GRacerInfo* p = race->AddRacerFromOpponent(&player);
    GRacerInfo* q = race->AddRacerFromOpponent(&rival);
    p->SetPlace(1);
    q->SetPlace(2);
    // First place alone does not make a winner; the racer must have finished too.
    EXPECT_EQ(race->GetWinner(), nullptr);
    p->AddFlags(kRacerFinished | kRacerFailed);
    EXPECT_EQ(race->GetWinner(), nullptr);
    // AddFlags only adds, so the failed flag has to be cleared by a reset before the clean finish
    // can be tried. The place is set again after it.
    p->ResetStats();
    p->SetPlace(1);
    p->AddFlags(kRacerFinished | kRacerCompleted);
    EXPECT_EQ(race->GetWinner(), p);
    EXPECT_TRUE(race->LocalPlayerWon());
    // Place and flags stay as they were and only the event kind changes, so the missing winner is
    // due to the kind.
    GRaceEventValues other = Event(0);
    other.eventKind = 3;
    race->SetEventValues(other);
    EXPECT_EQ(race->GetWinner(), nullptr);
    EXPECT_FALSE(race->LocalPlayerWon());
    // Knocked-out racers are never first place.
    int index = -1;
    // This lookup does not depend on the event kind, which is still 3 here.
    EXPECT_EQ(race->GetFirstPlaceRacer(&index), p);
    EXPECT_EQ(index, 0);
    p->AddFlags(kRacerFailed | kRacerKnockedOut);
    EXPECT_EQ(race->GetFirstPlaceRacer(&index), nullptr);
    // The rival in place 2 does not move up. The index comes back as 2, the racer count and not a
    // valid index, so test the returned pointer before using it.
    EXPECT_EQ(index, 2);
    EXPECT_EQ(race->GetLeaderLap(), -1);
}

TEST_F(RaceStatusRacers, EliminationCounts)
{
    race->AddRacer(1u);
    race->AddRacer(2u);
    race->AddRacer(3u);
    race->GetRacerInfoByIndex(1)->AddFlags(kRacerFinished | kRacerFailed | kRacerEliminated);
    race->GetRacerInfoByIndex(2)->AddFlags(kRacerFinished);
    // One of the three is eliminated, leaving two. The racer that merely finished counts among
    // them but is no longer racing, which leaves one.
    EXPECT_EQ(race->GetNumRacersNotEliminated(), 2);
    EXPECT_EQ(race->GetNumRacersStillRacing(), 1);
    // The eliminated flag alone is not enough; this query answers only to SetEliminatedShown.
    EXPECT_FALSE(race->AnyEliminatedRacerFlagged());
    race->GetRacerInfoByIndex(1)->SetEliminatedShown(true);
    EXPECT_TRUE(race->AnyEliminatedRacerFlagged());
}

TEST_F(RaceStatusRacers, TimeUpFinishesHumansOnceAndEndsTheRace)
{
    TestRacerObject player(true), rival;
    race->SetEventValues(Event(0, 10.0f));
    GRacerInfo* p = race->AddRacerFromOpponent(&player);
    race->AddRacerFromOpponent(&rival);
    race->StartMasterTimer();
    Advance(5.0f);
    race->Update(0.016f);
    EXPECT_TRUE(services.Of(Msg::MNotifyRacerFinished::kType).empty());
    EXPECT_EQ(services.Of(Msg::MNotifyRaceTime::kType).size(), 1u);
    EXPECT_EQ(services.Of(Msg::MNotifyRaceTimeSecTick::kType).size(), 1u); // second 5

    // The clock now stands at 5 + 6 = 11 seconds, past the limit of 10.
    Advance(6.0f);
    race->Update(0.016f);
    const auto finished = services.Of(Msg::MNotifyRacerFinished::kType);
    ASSERT_EQ(finished.size(), 1u); // only the human racer
    EXPECT_EQ(finished[0].word0, p->GetHandle());
    EXPECT_EQ(int(finished[0].word1), kFinishReasonFailed);
    ASSERT_EQ(services.Of(Msg::MNotifyRaceFinished::kType).size(), 1u);
    EXPECT_EQ(services.Of(Msg::MNotifyRaceFinished::kType)[0].word0, 0u);
    // Handled once.
    race->Update(0.016f);
    // The messages are not cleared between updates, so a total of one means that the second update
    // added nothing.
    EXPECT_EQ(services.Of(Msg::MNotifyRaceFinished::kType).size(), 1u);
    EXPECT_EQ(services.Of(Msg::MNotifyRacerFinished::kType).size(), 1u);
}

TEST_F(RaceStatusRacers, BonusTimeIsLoggedForEveryRacerAndTheLogHoldsSixteen)
{
    race->SetEventValues(Event(2, 60.0f));
    race->AddRacer(1u);
    race->AddRacer(2u);
    race->StartMasterTimer();
    Advance(10.0f);
    race->AwardBonusTime(5.0f);
    // The log keeps the time left before the bonus is added: 60 - 10 = 50. The race itself then
    // has 55.
    EXPECT_NEAR(race->GetTimeRemainingAtBonus(0, 0), 50.0f, 1e-3f);
    EXPECT_NEAR(race->GetTimeRemainingAtBonus(0, 1), 50.0f, 1e-3f);
    EXPECT_NEAR(race->GetTimeRemaining(), 55.0f, 1e-3f);
    for (int i = 1; i < 20; ++i)
        race->AwardBonusTime(1.0f);
    EXPECT_EQ(race->GetRacerInfoByIndex(0)->GetBonusCount(), 16);
    // Entry 15 belongs to the sixteenth award, logged after the 5 seconds and fourteen awards of
    // 1: 69 in all. The last four awards find the log full and do not overwrite earlier entries.
    EXPECT_NEAR(race->GetTimeRemainingAtBonus(15, 0), 50.0f + 5.0f + 14.0f, 1e-3f);
}

TEST_F(RaceStatusRacers, ShortcutQueriesAnswerDefaultsFrom32)
{
    // An index past the table counts as revealed, unlike the other yes-or-no queries, which answer
    // false. The value 255 stands for no shortcut.
    EXPECT_TRUE(race->IsShortcutRevealed(40));
    EXPECT_FALSE(race->IsShortcutBehindFork(40));
    EXPECT_EQ(race->GetLinkedShortcut(40), 255);
    EXPECT_EQ(race->FindShortcut(-1), 255);
    EXPECT_EQ(race->GetShortcutForRoad(-1), 255);
    // Writes past the table are ignored, so the mark cannot be read back.
    race->RevealShortcut(40);
    race->MarkShortcut(40);
    EXPECT_FALSE(race->IsShortcutMarked(40));
}

TEST_F(RaceStatusRacers, WithoutParametersTheEventQueriesAnswerNeutrally)
{
    EXPECT_EQ(race->GetRaceType(), -1);
    EXPECT_EQ(race->GetRaceTime(), 0.0f);
    EXPECT_FALSE(race->HasTimeLimit());
    EXPECT_EQ(race->GetTimeRemaining(), 0.0f);
    EXPECT_EQ(race->GetPlayMode(), IRaceStatus::kCareerPlayMode);
    EXPECT_TRUE(race->IsCareerMode());
    EXPECT_EQ(race->GetEventParameters(), nullptr);
    EXPECT_EQ(race->GetRaceParameters(), nullptr);
    race->AddRacer(1u);
    // Place 5 is impossible with one racer, so any ranking pass would change it. That it stays
    // shows that none ran.
    race->GetRacerInfoByIndex(0)->SetPlace(5);
    race->CalculateRankings(); // nothing without parameters
    EXPECT_EQ(race->GetRacerInfoByIndex(0)->GetPlace(), 5);
    EXPECT_EQ(race->NotifyRaceBonus(1, nullptr), 0);
    EXPECT_EQ(race->GetRaceBonusValue(), 0.0f);
}

TEST_F(RaceStatusRacers, RepairReachesOnlyLocalComputerOpponents)
{
    TestRacerObject a, b;
    race->AddRacerFromOpponent(&a)->SetOpponentKey(1);
    race->AddRacerFromOpponent(&b)->SetOpponentKey(2);
    // The opponent records are filled in after the racers were added, so the repair has to look
    // them up when it is called.
    services.opponents[1].localAI = true;
    services.opponents[2].human = true;
    race->RepairAllLocalAI();
    // The log holds only call names, so it is the single entry that shows the human's car was
    // passed over.
    EXPECT_EQ(services.calls, (std::vector<std::string>{"Repair"}));
}

} // namespace
