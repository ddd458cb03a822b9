// The cop-list upkeep, the suspect monitor, the strategy flow and the road-block flow.
#include "SpeechFlowTestSupport.h"

#include "game/speech/SpeechFlowRoadblock.h"
#include "game/speech/SpeechFlowStrategy.h"
#include "game/speech/SpeechPursuitFlow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using SpeechRadioTest::Rig;

// Units of voice types 9 and 10 count as federal and type 3 does not, so the three actors give a
// count of 2. The pairs are ordered by vehicle id, whatever the order of the inserts.
TEST(SpeechCopListTest, PairsStaySortedAndFederalUnitsAreCounted)
{
    Speech::SpeechEventQueues queues;
    Speech::VoiceLineContext context;
    // The actors live on the stack and the list is given plain pointers to them, so Remove has to
    // hand the actor back and leave its destruction to the caller.
    Speech::CopVoiceActor a(queues, context, 3), b(queues, context, 9), c(queues, context, 10);
    Speech::CopList list;
    list.Insert(30, &a);
    list.Insert(10, &b);
    list.Insert(20, &c);
    ASSERT_EQ(list.Size(), 3);
    EXPECT_EQ(list.Pairs()[0].vehicle, 10u);
    EXPECT_EQ(list.Pairs()[2].vehicle, 30u);
    EXPECT_EQ(list.FederalCount(), 2);
    // Replace gives an actor a new vehicle id and must restore the order: the ids 10, 20, 30
    // become 20, 30, 40, so b moves from index 0 to index 2.
    list.Replace(10, 40);
    EXPECT_EQ(list.Pairs()[2].actor, &b);
    EXPECT_EQ(list.Find(40), &b);
    EXPECT_EQ(list.Remove(40), &b);
    EXPECT_EQ(list.FederalCount(), 1);
    // Removing an id that is not in the list returns null instead of failing.
    EXPECT_EQ(list.Remove(99), nullptr);
}

TEST(SpeechCopListTest, RoadIdsSplitIntoAreasAndBits)
{
    // Each area has its own value, a single bit, and counts its roads from 0. The cases are the
    // two ends of each range: 1-23 give area 1, 24-43 area 2, 44-73 area 4 and 74-80 area 8. Road
    // 43 is therefore bit 43 - 24 = 19 of area 2.
    struct Case {
        int road, area, bit;
    } cases[] = {{1, 1, 0}, {23, 1, 22}, {24, 2, 0}, {43, 2, 19}, {44, 4, 0}, {73, 4, 29}, {74, 8, 0}, {80, 8, 6}};
    for (const Case& c : cases) {
        int area = 0, bit = 0;
        ASSERT_TRUE(Speech::SplitRoadId(c.road, &area, &bit)) << c.road;
        EXPECT_EQ(area, c.area) << c.road;
        EXPECT_EQ(bit, c.bit) << c.road;
    }
    // Ids outside 1-80 are refused. The null outputs also require that nothing is written on a
    // refusal.
    for (int road : {0, 81, -5, 200})
        EXPECT_FALSE(Speech::SplitRoadId(road, nullptr, nullptr)) << road;
}

// Two cops that must stay without a voice come first, one for its model and one for its road, so
// that the empty list and the pool's count of 0 can be checked before the valid units join.
TEST(SpeechCopListTest, ModelsAndRoadsDecideTheVoice)
{
    Rig rig;
    rig.AddCop(100, 20.0f).model = "cop_car_suv_04";
    // Road 81 is one past the last id SplitRoadId accepts, so no area can be found for this unit.
    rig.AddCop(101, 30.0f).roadId = 81;
    // Several updates are run so that a refused cop is also seen to stay refused when it is looked
    // at again.
    for (int i = 0; i < 5; ++i)
        rig.Task();
    EXPECT_TRUE(rig.sound->Cops().Empty());
    EXPECT_EQ(rig.pool.made, 0);
    rig.AddCop(102, 30.0f).model = "cop_car_ptn_06";
    rig.AddCop(103, 35.0f).roadBlockUnit = true;
    rig.Task();
    const Speech::CopVoiceActor* fed = rig.sound->Cops().Find(102);
    const Speech::CopVoiceActor* block = rig.sound->Cops().Find(103);
    ASSERT_TRUE(fed && block);
    // The ptn_06 model leads to a federal voice, 9 or 10, while a unit of a road block gets one of
    // 6 to 8. Only the first of them raises the federal count.
    EXPECT_TRUE(Speech::VoiceTypeIn(fed->GetVoiceType(), 9, 10));
    EXPECT_TRUE(Speech::VoiceTypeIn(block->GetVoiceType(), 6, 8));
    EXPECT_EQ(rig.sound->Cops().FederalCount(), 1);
    EXPECT_EQ(fed->AreaCode(), 1); // road 5
    EXPECT_TRUE(fed->UnitNumber() == 1 || fed->UnitNumber() == 2 || fed->UnitNumber() == 4);
}

TEST(SpeechCopListTest, AFullActorPoolMakesNoActorAndRemovalDestroysOnlyItsOwn)
{
    Rig rig;
    // With room for one actor, the second cop gets as far as drawing a voice and is then refused
    // an actor. Its voice has to go back, or each further attempt would drain the pool.
    rig.pool.capacity = 1;
    rig.AddCop(100, 20.0f);
    rig.AddCop(101, 30.0f);
    rig.Task();
    EXPECT_EQ(rig.sound->Cops().Size(), 1);
    EXPECT_EQ(rig.pool.made, 1);
    // VoicePool holds the free voices only: 7 are left while the one live actor holds the eighth.
    const size_t freeVoices = rig.sound->VoicePool().size();
    EXPECT_EQ(freeVoices, 7u); // the refused cop's voice went back
    rig.Task(); // the unit is measured engaged
    // The engaged cop with the voice leaves: its actor alone is destroyed, and the other gets one.
    rig.world.cops.erase(rig.world.cops.begin());
    // This update destroys the actor of the cop that left, which frees the only place in the pool.
    // The other cop's actor is checked after one more update.
    rig.Task();
    EXPECT_EQ(rig.pool.destroyed, 1);
    rig.Task();
    EXPECT_EQ(rig.pool.made, 2);
    EXPECT_NE(rig.sound->Cops().Find(101), nullptr);
    // Two made and one destroyed leave one live actor, so the pool never went over its capacity of
    // 1.
    EXPECT_EQ(rig.pool.live, 1);
}

// The cops stand at 50, 60, 70, 80, 90 and 100 m, so a newcomer at 10 m is nearer than all of them
// and one at 500 m is nearer than none.
TEST(SpeechCopListTest, WithEveryVoiceTakenAFartherCopLendsItsVoice)
{
    Rig rig;
    for (uint32_t v = 100; v < 106; ++v)
        rig.AddCop(v, 50.0f + float(v - 100) * 10.0f); // six cops take voices 3 to 8
    rig.Task();
    ASSERT_EQ(rig.sound->Cops().Size(), 6);
    std::vector<int> types;
    for (const auto& p : rig.sound->Cops().Pairs())
        types.push_back(p.actor->GetVoiceType());
    // The pairs are ordered by vehicle and not by voice, so the types are sorted before they are
    // compared. The test relies on the set of voices only, not on which cop drew which.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<int>{3, 4, 5, 6, 7, 8}));
    // A nearer newcomer takes the voice of the first farther unit, which loses it.
    rig.AddCop(110, 10.0f);
    // AddCop is called directly instead of through an update, so that only the hand-over of the
    // voice takes place between the checks.
    rig.sound->AddCop(rig.world, rig.world.cops.back());
    EXPECT_NE(rig.sound->Cops().Find(110), nullptr);
    // The unit that loses its voice is 100 at 50 m, the first found to be farther than the
    // newcomer, and not 105, the farthest at 100 m.
    EXPECT_EQ(rig.sound->Cops().Find(100), nullptr);
    EXPECT_EQ(rig.sound->Cops().Size(), 6);
    // The count of actors made stays at 6: the newcomer takes over an existing actor and none is
    // made for it.
    EXPECT_EQ(rig.pool.made, 6);
    // A newcomer farther than every unit gets no voice.
    rig.AddCop(111, 500.0f);
    rig.sound->AddCop(rig.world, rig.world.cops.back());
    EXPECT_EQ(rig.sound->Cops().Find(111), nullptr);
}

TEST(SpeechCopListTest, NearFlagSetThenClearedGivesOneFocusChange)
{
    Rig rig;
    // The near flag follows the render distance, 10 here, and not the cop's distance of 20.
    rig.AddCop(100, 20.0f).renderDistance = 10.0f;
    rig.Task();
    rig.Task();
    EXPECT_TRUE(rig.sound->HasFlag(Speech::kFlagNear));
    rig.world.cops[0].renderDistance = 100.0f;
    // The flag is given several updates to clear. The single FocusChange shows that neither
    // setting the flag nor the further updates add a second line.
    for (int i = 0; i < 5; ++i)
        rig.Task();
    EXPECT_FALSE(rig.sound->HasFlag(Speech::kFlagNear));
    EXPECT_EQ(rig.radio.Count("FocusChange"), 1);
}

TEST(SpeechCopListTest, DuplicateEngagedVoicesLoseTheFartherUnit)
{
    Rig rig;
    rig.AddCop(100, 20.0f);
    rig.AddCop(101, 80.0f);
    // It takes two updates to reach an engaged unit: the first makes the actors, the second
    // measures them as engaged. Tests that need engaged cops rely on this pair.
    rig.Task();
    rig.Task();
    ASSERT_EQ(rig.sound->Cops().Size(), 2);
    Speech::CopVoiceActor* near = rig.sound->Cops().Find(100);
    Speech::CopVoiceActor* far = rig.sound->Cops().Find(101);
    // The voice pool deals out different voices, so the duplicate has to be made by hand.
    far->SetVoiceType(near->GetVoiceType());
    rig.sound->DedupeVoices();
    EXPECT_EQ(rig.sound->Cops().Size(), 1);
    EXPECT_NE(rig.sound->Cops().Find(100), nullptr);
    // The lead unit must be one that is still in the list. Here that is the nearer cop, at 20 m
    // against 80 m.
    EXPECT_EQ(rig.sound->LeadUnit(), rig.sound->Cops().Find(100));
}

// Being engaged counts for more than being near: in the shared case unit 101 at 30 m gives way to
// unit 102 at 40 m, because 101 is idle. In the other case it keeps its place, so being idle is no
// reason for removal by itself.
TEST(SpeechCopListTest, AnIdleUnitSharingAnEngagedUnitsVoiceGoesAndOneWithItsOwnStays)
{
    for (const bool shared : {true, false}) {
        Rig rig;
        rig.AddCop(100, 20.0f);
        rig.AddCop(101, 30.0f);
        rig.AddCop(102, 40.0f);
        rig.Task();
        rig.Task();
        ASSERT_EQ(rig.sound->Cops().Size(), 3);
        rig.sound->OnUnspawnCop(101, 3); // disengages the unit
        Speech::CopVoiceActor* idle = rig.sound->Cops().Find(101);
        ASSERT_FALSE(idle->IsEngaged());
        if (shared)
            idle->SetVoiceType(rig.sound->Cops().Find(102)->GetVoiceType());
        rig.sound->DedupeVoices();
        EXPECT_EQ(rig.sound->Cops().Find(101) == nullptr, shared) << (shared ? "shared" : "own voice");
        EXPECT_NE(rig.sound->Cops().Find(100), nullptr);
        EXPECT_NE(rig.sound->Cops().Find(102), nullptr);
    }
}

// The reason code decides what happens: 3 leaves the unit in the list but disengaged, -666 has it
// reported as disabled, and 2 takes it out. The final size of 1 is unit 100, which is still listed
// although it is disengaged.
TEST(SpeechCopListTest, UnspawnReasonsDisengageReportOrRemove)
{
    Rig rig;
    rig.AddCop(100, 20.0f);
    rig.AddCop(101, 30.0f);
    rig.Task();
    rig.Task();
    rig.sound->OnUnspawnCop(100, 3);
    EXPECT_FALSE(rig.sound->Cops().Find(100)->IsEngaged());
    rig.sound->OnUnspawnCop(101, -666);
    const SpeechRadioTest::Line* l = rig.radio.Last("UnitDisabled");
    ASSERT_NE(l, nullptr);
    rig.sound->OnUnspawnCop(101, 2);
    EXPECT_EQ(rig.sound->Cops().Find(101), nullptr);
    rig.sound->OnUnspawnCop(555, 2); // unknown: nothing
    EXPECT_EQ(rig.sound->Cops().Size(), 1);
}

TEST(SpeechSuspectMonitorTest, HeatJumpsOncePerThresholdForTheWholeRun)
{
    // The highest announced heat is static and shared by all rigs, so it is set to 1 before the
    // test and put back after it. Otherwise the result would depend on the tests that ran before.
    Speech::PursuitRadio::HighestAnnouncedHeat() = 1.0f;
    Rig rig;
    rig.AddPursuit();
    rig.AddCop(100, 20.0f);
    rig.Task();
    rig.Task();
    rig.sound->SetMode(Speech::kModeStrategy);
    rig.radio.Advance(6.0f);
    // A line comes only when the heat reaches a new whole level, and its parameter is one bit for
    // each level: 2 gives 1, 3 gives 2, 5 gives 8. The rise from 3.0 to 5.5 passes level 4 but
    // makes one line, for the level reached.
    struct Step {
        float heat;
        int said;
        uint32_t parameter;
    } steps[] = {{2.0f, 1, 1}, {2.5f, 1, 1}, {3.0f, 2, 2}, {3.0f, 2, 2}, {5.5f, 3, 8}};
    for (const Step& s : steps) {
        rig.world.player.heat = s.heat;
        rig.Task();
        // The mode is set again after every update, so that each step starts in the strategy mode
        // whatever the update before it did.
        rig.sound->SetMode(Speech::kModeStrategy);
        EXPECT_EQ(rig.radio.Count("HeatJump"), s.said) << s.heat;
        ASSERT_NE(rig.radio.Last("HeatJump"), nullptr);
        EXPECT_EQ(rig.radio.Last("HeatJump")->words, std::vector<uint32_t>{s.parameter}) << s.heat;
    }
    // A new pursuit in the same run does not repeat them.
    Rig second;
    second.AddPursuit();
    second.AddCop(100, 20.0f);
    second.Task();
    second.sound->SetMode(Speech::kModeStrategy);
    second.radio.Advance(6.0f);
    // The new rig has said nothing yet, but 5.0 lies below the 5.5 already announced through the
    // shared value, so it stays silent.
    second.world.player.heat = 5.0f;
    second.Task();
    EXPECT_EQ(second.radio.Count("HeatJump"), 0);
    Speech::PursuitRadio::HighestAnnouncedHeat() = 1.0f;
}

// After a pursuit whose level was read, with no pursuit now and the heat service active, the
// dispatcher gives a 911 report: in free roam once a behaviour counter reaches its level count
// (the second the level's 911 count, the first the level count); in an event while the service's
// timer lies between 0 and 20 s. An event kind that excludes the report, or a call already
// recorded, keeps it quiet.
TEST(SpeechSuspectMonitorTest, WithNoPursuitTheDispatcherReportsA911CallByTheLevelsCountsOrTheTimer)
{
    struct Case {
        const char* name;
        bool race;
        int first, second;
        float timer;
        bool excluded, called;
        int reports;
    } cases[] = {
        {"free roam, counters short", false, 4, 1, 0.0f, false, false, 0},
        {"free roam, second counter at the 911 count", false, 0, 2, 0.0f, false, false, 1},
        {"free roam, first counter at the level count", false, 5, 0, 0.0f, false, false, 1},
        {"event, timer inside", true, 0, 0, 10.0f, false, false, 1},
        {"event, timer past 20 s", true, 9, 9, 25.0f, false, false, 0},
        {"event, timer at 0", true, 0, 0, 0.0f, false, false, 0},
        {"excluded event kind", false, 0, 2, 0.0f, true, false, 0},
        {"call recorded already", false, 0, 2, 0.0f, false, true, 0},
    };
    // The counts are 2 for 911 calls and 5 for the level, so counters of 4 and 1 are each one
    // short. In an event the counters play no part: 9 and 9 are past both counts and still give no
    // report once the timer is over 20 s.
    for (const Case& c : cases) {
        Rig rig;
        Speech::RadioPursuit& p = rig.AddPursuit();
        p.levelBound = true;
        p.levelKey = 0x551e22b3u;
        p.level911Count = 2;
        p.levelCount = 5;
        // The level is read during this update, while the pursuit still exists. The pursuit is
        // removed only afterwards, since the report needs a level that was read and no pursuit.
        rig.Task();
        rig.world.pursuits.clear();
        rig.Task();
        ASSERT_EQ(rig.sound->SubState(), Speech::kNoPursuit) << c.name;
        rig.world.heatServiceActive = true;
        rig.world.raceRunning = c.race;
        rig.world.heatServiceTimer = c.timer;
        rig.world.eventExcludes911 = c.excluded;
        rig.sound->SetFlag(Speech::kFlag911Call, c.called);
        rig.sound->SetBehaviourCounts(c.first, c.second);
        // Lines from the two updates that set the scene are dropped, so the count covers the last
        // update only.
        rig.radio.lines.clear();
        rig.Task();
        EXPECT_EQ(rig.radio.Count("Disp911Report"), c.reports) << c.name;
    }
}

// The first update with a new code only starts the clock. After exactly 1.25 s there is still no
// direction, because the limit must be passed, and the next 0.1 s passes it. A change of code
// takes the direction back to 0 at once.
TEST(SpeechSuspectMonitorTest, AHeadingBecomesADirectionAfterMoreThanOneAndAQuarterSeconds)
{
    Rig rig;
    rig.world.player.travelCode = 4;
    rig.Task();
    EXPECT_EQ(rig.sound->Direction(), 0);
    rig.Task(1.25f);
    EXPECT_EQ(rig.sound->Direction(), 0);
    rig.Task(0.1f);
    EXPECT_EQ(rig.sound->Direction(), 4);
    rig.world.player.travelCode = 8;
    rig.Task();
    EXPECT_EQ(rig.sound->Direction(), 0);
}

TEST(SpeechSuspectMonitorTest, SpeedAndSlowTime)
{
    Rig rig;
    rig.tuning.slowSpeed = 5.0f;
    rig.world.player.speedMps = 10.0f;
    rig.Task();
    // 10 m/s times 2.23699 gives 22.3699. The tolerance is narrow enough to hold the code to that
    // factor: 2.23694 would give 22.3694 and fail.
    EXPECT_NEAR(rig.sound->SpeedMph(), 22.3699f, 1e-4f);
    EXPECT_FALSE(rig.sound->HasFlag(Speech::kFlagSlow));
    rig.world.player.speedMps = 1.0f;
    rig.Task();
    rig.Task(2.0f);
    EXPECT_TRUE(rig.sound->HasFlag(Speech::kFlagSlow));
    // The total is 2.1 s although the last update lasted 2.0 s, so the step of the slow update
    // before it is counted as well.
    EXPECT_NEAR(rig.sound->SecondsSlow(), 2.1f, 1e-3f);
    // The velocity is smoothed: 0.1 of each new value.
    Rig smooth;
    smooth.world.player.velocity[0] = 10.0f;
    smooth.Task();
    EXPECT_FLOAT_EQ(smooth.sound->SmoothedVelocity()[0], 1.0f);
    smooth.Task();
    // 0.9 of the old 1.0 plus 0.1 of the new 10.0 gives 1.9.
    EXPECT_FLOAT_EQ(smooth.sound->SmoothedVelocity()[0], 1.9f);
}

// A rig in speech mode 2 with `engaged` cops in contact and a lead unit.
void StrategyRig(Rig& rig, int engaged)
{
    rig.AddPursuit();
    // The cops stand at 20, 30, 40 m and so on, which makes unit 100 the nearest.
    for (int i = 0; i < engaged; ++i)
        rig.AddCop(100 + uint32_t(i), 20.0f + 10.0f * float(i));
    rig.Task();
    rig.Task();
    rig.sound->SetMode(Speech::kModeStrategy);
    // An ASSERT in a helper returns from the helper only. The failure is recorded, but the calling
    // test goes on.
    ASSERT_NE(rig.sound->LeadUnit(), nullptr);
}

// A lone engaged unit has nobody to announce a strategy to, so state 1 leads to the backup state 4
// in the first update. The lines are spoken in the second update, and the third returns to state
// 1, which the flow has to remember meanwhile.
TEST(SpeechStrategyFlowTest, OneEngagedCopTurnsTheAnnouncementIntoABackupRequest)
{
    Rig rig;
    StrategyRig(rig, 1);
    Speech::StrategyFlow& flow = rig.sound->Strategy();
    flow.SetState(1);
    flow.Update();
    EXPECT_EQ(flow.GetState(), 4);
    EXPECT_EQ(flow.BackupParameter(), 16);
    flow.Update(); // the first backup step
    EXPECT_EQ(rig.radio.Count("InitialCallForBU"), 1);
    ASSERT_NE(rig.radio.Last("DispBackupReply"), nullptr);
    // Granted (1), 2, the parameter, 1.
    EXPECT_EQ(rig.radio.Last("DispBackupReply")->words, (std::vector<uint32_t>{1, 2, 16, 1}));
    flow.Update(); // radio free: back to the state it came from
    EXPECT_EQ(flow.GetState(), 1);
}

// The request itself moves the flow, with no update in between. Its second argument is the denial,
// and a later request that is granted clears it again.
TEST(SpeechStrategyFlowTest, ADenialMovesAJudgingFlowToBackup)
{
    Rig rig;
    StrategyRig(rig, 2);
    Speech::StrategyFlow& flow = rig.sound->Strategy();
    flow.SetState(1000);
    flow.OnBackupRequest(8, true);
    EXPECT_EQ(flow.GetState(), 4);
    EXPECT_TRUE(flow.Denied());
    EXPECT_EQ(flow.BackupParameter(), 8);
    flow.OnBackupRequest(4, false);
    EXPECT_FALSE(flow.Denied());
}

TEST(SpeechStrategyFlowTest, TwoUnitsAnnounceAStrategyAndAZeroIdCountsAsUnchanged)
{
    Rig rig;
    StrategyRig(rig, 2);
    // The id is set before the first update, which announces it and stores it as the strategy that
    // later ids are compared with.
    rig.world.pursuits[0].strategyId = 6;
    Speech::StrategyFlow& flow = rig.sound->Strategy();
    flow.SetState(1);
    flow.Update();
    EXPECT_EQ(flow.GetState(), 333);
    EXPECT_EQ(flow.AnnouncedStrategy(), 6);
    EXPECT_EQ(rig.radio.Count("SelfStrategy"), 1); // no strategy units assigned
    // An id of 0 must not be taken for a new strategy: it makes no reset line, while the change
    // from 6 to 7 afterwards does and sends the flow back to state 1.
    rig.world.pursuits[0].strategyId = 0;
    flow.Update();
    EXPECT_EQ(rig.radio.Count("StrategyReset"), 0);
    rig.world.pursuits[0].strategyId = 7;
    flow.Update();
    EXPECT_EQ(rig.radio.Count("StrategyReset"), 1);
    EXPECT_EQ(flow.GetState(), 1);
}

TEST(SpeechStrategyFlowTest, LostVisualWithOneCopAheadOrCloseGoesBackWithoutALine)
{
    Rig rig;
    // The lone cop is 20 m away, well inside the 100 m set here, so the suspect has not pulled
    // away and state 2 ends without a line.
    rig.tuning.pullAwayDistance = 100.0f;
    StrategyRig(rig, 1);
    Speech::StrategyFlow& flow = rig.sound->Strategy();
    flow.SetState(2);
    flow.Update();
    EXPECT_EQ(flow.GetState(), 333);
    EXPECT_EQ(rig.radio.Count("SuspectOutrun"), 0);
}

// A road block of `vehicles` cars `distance` metres ahead.
void RoadBlockRig(Rig& rig, float distance, int vehicles)
{
    StrategyRig(rig, 2);
    rig.world.roadBlock.exists = true;
    rig.world.roadBlock.id = 7;
    // Only the first coordinate is set, so the distance holds as long as the player's car stays
    // where the rig puts it.
    rig.world.roadBlock.position[0] = distance;
    rig.world.roadBlock.vehicleCount = vehicles;
}

TEST(SpeechRoadblockFlowTest, ACleanPassThirtyMetresAwayCountsAsFar)
{
    // The limit is strict: 29.5 m is near enough for the line, 30.0 m is not. Both runs must still
    // end as finished with no outcome pending, so a silent outcome closes the flow too.
    for (float distance : {30.0f, 29.5f}) {
        Rig rig;
        RoadBlockRig(rig, distance, 2);
        Speech::RoadblockFlow& flow = rig.sound->Roadblock();
        // The flow has to see the block once before the dodge is reported. The outcome is then
        // told by the next run after the delay, and a wait of exactly the delay is enough.
        rig.sound->RunRoadBlockTask(rig.world);
        flow.OnDodged();
        rig.radio.Advance(rig.tuning.outcomeDelay);
        rig.sound->RunRoadBlockTask(rig.world);
        EXPECT_EQ(rig.radio.Count("ExtraRBAverted"), distance < 30.0f ? 1 : 0) << distance;
        EXPECT_EQ(rig.radio.Count("RBAverted"), 0);
        EXPECT_TRUE(flow.Flags() & Speech::RoadblockFlow::kFinished);
        EXPECT_FALSE(flow.Flags() & Speech::RoadblockFlow::kOutcomePending);
        // In the 30 m run there is no such line, and Last would give null.
        if (distance < 30.0f) {
            EXPECT_EQ(rig.radio.Last("ExtraRBAverted")->words, std::vector<uint32_t>{2});
        }
        // The outcome is said once.
        const size_t lines = rig.radio.lines.size();
        rig.radio.Advance(0.25f);
        rig.sound->RunRoadBlockTask(rig.world);
        EXPECT_EQ(rig.radio.Count("ExtraRBAverted"), distance < 30.0f ? 1 : 0);
        (void)lines;
    }
}

// The block's watch reads its own cars' view of the player's car, also when the radio lists none of
// them among the police vehicles (here no car has a voice). One in view puts the block in sight, and
// the approach is told again (the line-of-sight line by a unit in contact of voice types 6-8, or
// the approach lines between) while the player's car stays in its view; with its cars out of view
// only the first sight of the block is told.
TEST(SpeechRoadblockFlowTest, ABlockCarThatSeesThePlayersCarTellsOfTheApproach)
{
    const std::vector<std::string> approachLines = {"RBApproach", "PursuitApproaching", "RBWarning"};
    for (const bool inView : {false, true}) {
        Rig rig;
        RoadBlockRig(rig, 80.0f, 2);
        rig.world.roadBlock.vehicles = {300, 301};
        if (inView)
            rig.world.roadBlock.vehiclesInView = {301};
        ASSERT_EQ(rig.world.FindCop(301), nullptr);
        Speech::RoadblockFlow& flow = rig.sound->Roadblock();
        int told = 0;
        bool everInSight = false;
        // Only the road-block task is run, one second at a time, so the lines counted below come
        // from this flow and not from the other updates.
        for (int i = 0; i < 12; ++i) {
            rig.radio.Advance(1.0f);
            rig.sound->RunRoadBlockTask(rig.world);
            // The sight is gathered over all steps because kInSight can come and go, while kSeen
            // only tells that the block was noticed and is set in both runs.
            everInSight = everInSight || (flow.Flags() & Speech::RoadblockFlow::kInSight) != 0;
        }
        // The flow may choose any of the three lines for the approach, so they are counted
        // together.
        for (const std::string& line : approachLines)
            told += rig.radio.Count(line);
        EXPECT_TRUE(flow.Flags() & Speech::RoadblockFlow::kSeen) << inView;
        EXPECT_EQ(everInSight, inView);
        if (inView) {
            EXPECT_GE(told, 3) << "the approach is told while the block sees the player's car";
        } else {
            EXPECT_EQ(told, 1) << "only the first sight of the block is told";
        }
    }
}

// Once the block's position is told, the approach is told by the block's own unit: an engaged
// unit of voice types 6-8 whose car stands in the block now. A car that has left the block (its
// voice taken while it stood there) no longer speaks for it.
TEST(SpeechRoadblockFlowTest, TheBlocksOwnUnitTellsOfTheApproachOnceItsPositionIsKnown)
{
    Rig rig;
    RoadBlockRig(rig, 80.0f, 2);
    rig.AddCop(300, 70.0f, true, 1.0f).roadBlockUnit = true;
    rig.AddCop(301, 75.0f, true, 1.0f).roadBlockUnit = true;
    rig.world.roadBlock.vehicles = {300, 301};
    // Both cars must get their voices while they still belong to the block, since that is what
    // gives them types 6 to 8.
    rig.Task();
    rig.Task();
    const Speech::CopVoiceActor* left = rig.sound->Cops().Find(300);
    const Speech::CopVoiceActor* stays = rig.sound->Cops().Find(301);
    ASSERT_TRUE(left && stays);
    // Both cars hold a block voice, so the voice type alone cannot tell them apart. Only the
    // block's current list of vehicles can rule out car 300.
    ASSERT_TRUE(Speech::VoiceTypeIn(left->GetVoiceType(), 6, 8));
    ASSERT_TRUE(Speech::VoiceTypeIn(stays->GetVoiceType(), 6, 8));
    // The first car leaves the block and chases on.
    rig.world.cops[rig.world.cops.size() - 2].roadBlockUnit = false;
    rig.world.roadBlock.vehicles = {301};
    rig.Task();
    Speech::RoadblockFlow& flow = rig.sound->Roadblock();
    flow.OnPosition(2);
    rig.sound->RunRoadBlockTask(rig.world);
    const SpeechRadioTest::Line* said = rig.radio.Last("RBApproach");
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->voiceType, stays->GetVoiceType());
}

// Each hit adds its own flag, but the time stays that of the first one: the car hit half a second
// after the spikes leaves the stamp alone. A dodge after a hit sets kDodged without moving its
// stamp.
TEST(SpeechRoadblockFlowTest, HitsAndDodgesKeepTheFirstStamp)
{
    Rig rig;
    RoadBlockRig(rig, 50.0f, 2);
    Speech::RoadblockFlow& flow = rig.sound->Roadblock();
    flow.NoteRoadblockHit(Speech::RoadblockFlow::kSpikeHit);
    const int32_t first = flow.HitStamp();
    rig.radio.Advance(0.5f);
    flow.NoteRoadblockHit(Speech::RoadblockFlow::kCarHit);
    EXPECT_EQ(flow.HitStamp(), first);
    EXPECT_TRUE(flow.Flags() & Speech::RoadblockFlow::kSpikeHit);
    EXPECT_TRUE(flow.Flags() & Speech::RoadblockFlow::kCarHit);
    EXPECT_TRUE(flow.Flags() & Speech::RoadblockFlow::kHit);
    const int32_t dodgeBefore = flow.DodgedStamp();
    flow.OnDodged();
    EXPECT_TRUE(flow.Flags() & Speech::RoadblockFlow::kDodged);
    EXPECT_EQ(flow.DodgedStamp(), dodgeBefore);
}

TEST(SpeechRoadblockFlowTest, WithRoadBlocksRefusedTheCallIsMadeOnce)
{
    Rig rig;
    StrategyRig(rig, 2);
    Speech::RoadblockFlow& flow = rig.sound->Roadblock();
    rig.radio.history[83] = 1; // the level has been talked about
    // The flow is updated five times over 1.25 s so that a repeated call would show. A refusal has
    // to be remembered, or every update could ask again.
    for (int i = 0; i < 5; ++i) {
        rig.radio.Advance(0.25f);
        flow.UpdateWith(rig.world);
    }
    EXPECT_EQ(rig.radio.Count("CallForRB"), 1);
    EXPECT_EQ(rig.radio.Count("NegativeRBReply"), 1);
    ASSERT_NE(rig.radio.Last("DispRBReply"), nullptr);
    // The first word is 2, where the reply to a granted backup request has 1.
    EXPECT_EQ(rig.radio.Last("DispRBReply")->words, (std::vector<uint32_t>{2, 1, 2, 1}));
}

} // namespace

namespace {

TEST(SpeechSuspectMonitorTest, TravelDirectionCodes)
{
    // The heading and the larger of x and z must agree: heading 90 gives 4 with z = 5 but 0 with x
    // = 5. Each quarter includes its upper end and not its lower one, so 45 belongs to code 1 and
    // not to 4, and 315 to code 8 and not to 1. The alignment must also be high enough: 0.91 fails
    // and 0.92 passes.
    struct Case {
        float alignment, heading, x, z;
        int code;
    } cases[] = {
        {1.0f, 0.0f, -5.0f, 1.0f, 1},   {1.0f, 45.0f, -5.0f, 1.0f, 1},  {1.0f, 315.0f, -5.0f, 1.0f, 0},
        {1.0f, 360.0f, -5.0f, 1.0f, 1}, {1.0f, 180.0f, 5.0f, 1.0f, 2},  {1.0f, 135.0f, 5.0f, 1.0f, 0},
        {1.0f, 90.0f, 1.0f, 5.0f, 4},   {1.0f, 45.0f, 1.0f, 5.0f, 0},   {1.0f, 270.0f, 1.0f, -5.0f, 8},
        {1.0f, 315.0f, 1.0f, -5.0f, 8}, {0.91f, 90.0f, 1.0f, 5.0f, 0},  {0.92f, 90.0f, 1.0f, 5.0f, 4},
        {1.0f, 90.0f, 5.0f, 1.0f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Speech::TravelDirection(c.alignment, c.heading, c.x, c.z), c.code)
            << c.alignment << " " << c.heading << " " << c.x << " " << c.z;
}

TEST(SpeechSuspectMonitorTest, CarDescriptionColours)
{
    // Saturation and value are looked at first, and the paint index is used only when neither is
    // low enough for a fixed colour. With a value of 0.9, a saturation of 0.1 gives the fixed
    // colour 4, while 0.1333 already gives the index, 9. Without paint the colour is 0 whatever
    // the index. The flag is 1 for one layer and for two, so it is not a count.
    struct Case {
        bool paint;
        float s, v;
        int index, layers;
        uint32_t colour, flags;
    } cases[] = {
        {true, 0.1f, 0.9f, 7, 0, 4, 0},  {true, 0.5f, 0.1f, 7, 0, 2, 0}, {true, 0.05f, 0.5f, 7, 1, 64, 1},
        {true, 0.5f, 0.5f, 7, 0, 7, 0},  {false, 0.0f, 0.0f, 7, 2, 0, 1}, {true, 0.1333f, 0.9f, 9, 0, 9, 0},
    };
    for (const Case& c : cases) {
        Speech::RadioPlayer p;
        p.rideInfo = true;
        p.paintSet = c.paint;
        p.paintSaturation = c.s;
        p.paintValue = c.v;
        p.paintIndex = c.index;
        p.layerCount = c.layers;
        Speech::CarDescription d;
        ASSERT_TRUE(Speech::DescribeCar(p, &d));
        EXPECT_EQ(d.colour, c.colour) << c.s << " " << c.v;
        EXPECT_EQ(d.flags, c.flags);
    }
    // A player without ride info is refused before the output is touched, which is why null can be
    // passed.
    Speech::RadioPlayer none;
    EXPECT_FALSE(Speech::DescribeCar(none, nullptr));
    // The monitor rebinds when the car's collection changes; a failed fill leaves no block.
    Rig rig;
    rig.world.player.collectionKey = 5;
    rig.world.player.rideInfo = true;
    rig.Task();
    EXPECT_NE(rig.sound->Description(), nullptr);
    // Both values change: the new key starts the rebind, and the missing ride info makes the fill
    // fail. The old block must then go, or it would describe the previous car.
    rig.world.player.collectionKey = 6;
    rig.world.player.rideInfo = false;
    rig.Task();
    EXPECT_EQ(rig.sound->Description(), nullptr);
}

TEST(SpeechSearchAndRequestTest, SearchLinesThenTheEndThenTheFlowsStartOver)
{
    Rig rig;
    // Both times are the base plus an offset, 1 + 1 = 2 and 1 + 10 = 11. They are kept short so
    // that a limited number of updates covers the whole search.
    rig.tuning.searchBase = 1.0f;
    rig.tuning.searchOffsets[0] = 1.0f;  // T0 = 2
    rig.tuning.searchOffsets[1] = 10.0f; // T1 = 11
    Speech::RadioPursuit& p = rig.AddPursuit();
    rig.AddCop(100, 20.0f);
    rig.Task();
    rig.Task();
    ASSERT_EQ(rig.sound->SubState(), Speech::kEngaged);
    rig.world.cops[0].sight = 1.0f;
    p.state = 2;
    p.coolDown = 5.0f;
    rig.sound->SetMode(Speech::kModeStrategy);
    rig.radio.defaultDraw = 0.9f; // the PossibleSuspect branch at step 1
    for (int i = 0; i < 40; ++i)
        rig.Task();
    EXPECT_EQ(rig.sound->Mode(), Speech::kModeSearch);
    const int forming = rig.radio.IndexOf("QuadrentForming");
    const int possible = rig.radio.IndexOf("PossibleSuspect");
    const int wrong = rig.radio.IndexOf("WrongSuspect");
    // Only the first index is checked against 0. The two comparisons after it also fail if a line
    // is absent, as long as an absent line has a negative index.
    ASSERT_GE(forming, 0);
    EXPECT_GT(possible, forming);
    EXPECT_GT(wrong, possible);
    EXPECT_EQ(rig.sound->SearchStep(), 4);
    // The cool-down runs out: the search ends once, then after T1 the flows start over.
    rig.world.pursuits[0].coolDown = 0.25f;
    rig.radio.defaultDraw = 0.75f;
    rig.Task();
    EXPECT_EQ(rig.radio.Count("SuspectGone"), 1);
    EXPECT_TRUE(rig.sound->HasFlag(Speech::kFlagSearchDone));
    EXPECT_EQ(rig.sound->SearchStep(), 5);
    // The loop ends as soon as the search mode is left, and the limit of 100 updates turns a
    // search that never ends into a failed check instead of a hang.
    for (int i = 0; i < 100 && rig.sound->Mode() == Speech::kModeSearch; ++i)
        rig.Task();
    EXPECT_EQ(rig.sound->Mode(), Speech::kModeOpening);
    EXPECT_EQ(rig.radio.Count("SuspectGone"), 1);
    // The start over must wait for T1, so more than 11 s have passed since a unit was last
    // engaged.
    EXPECT_GT(rig.sound->SecondsSinceEngaged(), 11.0f);
}

TEST(SpeechSearchAndRequestTest, TheRequestWordTwoEndsTheOpening)
{
    Rig rig;
    rig.AddPursuit();
    rig.AddCop(100, 20.0f);
    rig.Task();
    ASSERT_EQ(rig.sound->Mode(), Speech::kModeOpening);
    rig.sound->RequestFlow(2);
    rig.Task();
    EXPECT_EQ(rig.sound->Mode(), Speech::kModeStrategy);
    // The request must also give the strategy flow a state. A change of mode alone would leave
    // nothing for the next update to continue.
    EXPECT_NE(rig.sound->Strategy().GetState(), -1);
    rig.Task(); // the word was taken: nothing repeats it
    EXPECT_EQ(rig.sound->Mode(), Speech::kModeStrategy);
}

} // namespace
