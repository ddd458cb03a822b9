// The outrun and highway-battle observers over a real race status, with recording observer
// services: a straight road along +x, racers placed by their bodies and AI poses.
#include "game/core/UCrc32.h"
#include "game/gameplay/Gameplay.h"
#include "game/gameplay/observers/GRaceObserverRegistry.h"
#include "game/gameplay/observers/OutRunObserver.h"
#include "game/gameplay/status/GRaceEventServices.h"
#include "game/script/ScriptMessages.h"
#include "tests/game/gameplay/GRaceStatusTestSupport.h"
#include "tests/game/gameplay/ObserverTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

namespace OutRunTestMsg = GameCore::Lua::Messages;

// Every obs table is keyed by vehicle handle, and handles follow the racer index, so racer i is
// addressed as 100 + i throughout the tests. obs is a member, which gives each test empty
// recordings and default world values.
class OutRunObserverFixture : public rstest::RaceStatusFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first because race, used two steps below, is inherited from it.
        rstest::RaceStatusFixture::SetUp();
        GObserverServices::Install(&obs);
        race->SetActivelyRacing(true);
    }
    void TearDown() override
    {
        // obs dies with the fixture, so it is withdrawn as the installed services before anything
        // is torn down.
        GObserverServices::Install(nullptr);
        rstest::RaceStatusFixture::TearDown();
    }
    // A racer with handle 100 + index at x, facing +x, with an AI (the player's too).
    int AddRacer(float x, bool human)
    {
        // The key is taken from the count before the racer is added: the first racer gets key 10
        // and handle 100, the second 11 and 101. The two ranges differ, so a test that mixes up
        // key and handle finds nothing.
        const uint32_t key = 10u + uint32_t(race->GetRacerCount());
        const int index = race->AddRacer(key);
        GRacerInfo* r = race->GetRacerInfoByIndex(index);
        const HSIMABLE handle = 100u + uint32_t(index);
        r->SetHandle(handle);
        r->SetOpponentKey(key);
        services.opponents[key].human = human;
        // A fresh pose also puts the heading back to +x when a handle is used again after
        // ClearRacers.
        obs.ais[handle] = obstest::AIPose{};
        Place(index, x);
        if (human)
            obs.localVehicle = handle;
        return index;
    }
    // Moves a racer without touching its heading. The body and the AI pose are separate tables
    // served by separate calls, so both are written to keep them in agreement. Writing through the
    // index operator also creates a missing AI entry, so placing a racer whose AI was erased gives
    // it one again.
    void Place(int index, float x)
    {
        const HSIMABLE handle = 100u + uint32_t(index);
        GObserverBody body;
        body.position = bVector3{x, 0.0f, 0.0f};
        obs.bodies[handle] = body;
        obs.ais[handle].position = body.position;
    }
    // Copies of the finish messages on every port since the test began. The list is never emptied,
    // so counts add up from update to update.
    std::vector<obstest::Posted> Finishes() const { return obs.Of(OutRunTestMsg::MNotifyRacerFinished::kType); }

    obstest::RecordingObserverServices obs;
};

// Pins the confirmation count: it rises by one for each update with the rival in front, drops to 0
// as soon as the order reverts, and the lead moves on the fourth update in a row.
TEST_F(OutRunObserverFixture, TheRivalMustBeAheadOnFourConsecutiveUpdatesBeforeTheLeadChanges)
{
    AddRacer(100.0f, true);  // racer 0: the player
    AddRacer(110.0f, false); // racer 1: ahead at the start
    obs.closeRatio = 1.0f;   // no closeness stimuli in this race
    OutRunObserver observer;
    observer.OnRaceStart();
    ASSERT_EQ(observer.GetLeader(), 1);
    // Drops whatever the start itself recorded, so the checks below see only stimuli sent by
    // updates.
    obs.stimuli.clear();

    Place(0, 120.0f); // the player passes
    for (int i = 0; i < 3; ++i)
        observer.Update(0.1f);
    EXPECT_EQ(observer.GetConfirmationCount(), 3);
    Place(0, 105.0f); // one update behind again restarts the count
    observer.Update(0.1f);
    EXPECT_EQ(observer.GetConfirmationCount(), 0);
    Place(0, 120.0f);
    // Three updates after the restart are still one short. Had the count carried on from 3, the
    // first of these would already have changed the leader.
    for (int i = 0; i < 3; ++i)
        observer.Update(0.1f);
    EXPECT_EQ(observer.GetLeader(), 1);
    EXPECT_TRUE(obs.stimuli.empty());
    observer.Update(0.1f);
    EXPECT_EQ(observer.GetLeader(), 0);
    EXPECT_EQ(observer.GetConfirmationCount(), 0);
    ASSERT_EQ(obs.stimuli.size(), 1u);
    EXPECT_EQ(obs.stimuli[0], "PlayerPassingRival");
    ASSERT_EQ(obs.flashes.size(), 1u);
    // texts is empty here, so the recorder localises a key to its own eight hex digits, and that
    // is the text to expect.
    EXPECT_EQ(obs.flashes[0].text, "1C69B56B");
    EXPECT_EQ(obs.flashes[0].icon, 0x775E35E4u);
    EXPECT_EQ(obs.flashes[0].priority, 4u);
    // The rival now chases the player.
    EXPECT_EQ(obs.targets[101], 100u);
    EXPECT_EQ(obs.goals[101], UCrc32::Constant("AIGoalLead"));
}

// The lead change must be confirmed by four updates before the limit restarts, so this also
// depends on the counting checked in the test before.
TEST_F(OutRunObserverFixture, ALeadChangeRestartsTheTimeLimitOfAnOutrunThatHasOne)
{
    // 4 is the race type for which the registry creates an outrun observer, and 60 is the time
    // limit in seconds.
    race->SetEventValues(Event(4, 60.0f));
    race->SetActivelyRacing(true);
    AddRacer(100.0f, true);
    AddRacer(110.0f, false);
    obs.closeRatio = 1.0f;
    OutRunObserver observer;
    observer.OnRaceStart();
    race->StartMasterTimer();
    ASSERT_TRUE(race->HasTimeLimit());
    // The race clock moves by Advance: 60 - 20 leaves 40. After the lead change the remaining time
    // is back at the full 60 instead of running on from 40.
    Advance(20.0f);
    EXPECT_NEAR(race->GetTimeRemaining(), 40.0f, 0.01f);
    Place(0, 120.0f);
    for (int i = 0; i < 4; ++i)
        observer.Update(0.1f);
    ASSERT_EQ(observer.GetLeader(), 0);
    EXPECT_NEAR(race->GetTimeRemaining(), 60.0f, 0.01f);
}

// The standings are the signed distance between the two cars, so a lead of 5 m reads 5 for the
// leader and -5 for the other, far below the gap of 300.
TEST_F(OutRunObserverFixture, TheRaceIsDecidedWhenTheLeadExceedsTheWinningGap)
{
    AddRacer(0.0f, true);
    AddRacer(5.0f, false);
    obs.winningGap = 300.0f;
    OutRunObserver observer;
    observer.OnRaceStart();
    ASSERT_EQ(observer.GetLeader(), 1);
    observer.Update(0.1f);
    EXPECT_FLOAT_EQ(race->GetRacerInfoByIndex(1)->GetBattleValue(), 5.0f);
    EXPECT_FLOAT_EQ(race->GetRacerInfoByIndex(0)->GetBattleValue(), -5.0f);
    EXPECT_TRUE(Finishes().empty());

    // Just over the gap of 300. One update is enough here, because racer 1 already leads and no
    // lead change has to be confirmed.
    Place(1, 300.1f);
    observer.Update(0.1f);
    const auto finishes = Finishes();
    ASSERT_EQ(finishes.size(), 2u);
    for (const obstest::Posted& p : finishes) {
        const auto& m = p.As<OutRunTestMsg::MNotifyRacerFinished>();
        EXPECT_EQ(p.port, UCrc32::Constant("Gameplay"));
        // Both racers are told, with different reasons: the leader, handle 101, gets 0x102 and the
        // trailing player gets 0xA.
        EXPECT_EQ(m.fReason, m.fRacer == 101u ? 0x102 : 0xA);
    }
    // Repeated while the lead holds.
    observer.Update(0.1f);
    // Two messages from the deciding update plus two from this one, as the recording is
    // cumulative.
    EXPECT_EQ(Finishes().size(), 4u);
}

// The vehicle AI's catch-up reads a racer's gap to its opponent in an outrun or a highway battle:
// the standing the observer keeps, positive for the leader, the rival's distance behind it as a
// negative value (it read a results slot nothing wrote, so a rival trailing the player by 100 m
// was never pulled up).
TEST_F(OutRunObserverFixture, ARacersGapToItsOpponentIsItsStanding)
{
    AddRacer(0.0f, true);
    AddRacer(40.0f, false);
    OutRunObserver observer;
    observer.OnRaceStart();
    ASSERT_EQ(observer.GetLeader(), 1);
    observer.Update(0.1f);
    EXPECT_FLOAT_EQ(race->GetRacerInfoByIndex(1)->GetOpponentGap(), 40.0f);
    EXPECT_FLOAT_EQ(race->GetRacerInfoByIndex(0)->GetOpponentGap(), -40.0f);
    // Standings are worked out afresh on each update, so moving the leader from 40 to 100 takes
    // the trailing racer from -40 to -100.
    Place(1, 100.0f);
    observer.Update(0.1f);
    EXPECT_FLOAT_EQ(race->GetRacerInfoByIndex(0)->GetOpponentGap(), -100.0f);
}

// The threshold is 200 * 0.75 = 150. Of the leads below, 151 crosses it upwards and sends the
// first stimulus, 160 and 170 stay above and send nothing, 140 crosses back and sends the second,
// and 120 stays below.
TEST_F(OutRunObserverFixture, CloseToWinStimuliAreSentOncePerCrossing)
{
    AddRacer(0.0f, true);
    AddRacer(100.0f, false);
    obs.winningGap = 200.0f;
    obs.closeRatio = 0.75f;
    OutRunObserver observer;
    observer.OnRaceStart();
    obs.stimuli.clear();
    const float leads[] = {100.0f, 151.0f, 160.0f, 170.0f, 140.0f, 120.0f};
    for (float lead : leads) {
        Place(1, lead);
        observer.Update(0.1f);
    }
    ASSERT_EQ(obs.stimuli.size(), 2u);
    // The names are seen from the player's side: it is the rival that leads, so nearing the gap
    // means the player is close to losing.
    EXPECT_EQ(obs.stimuli[0], "PlayerCloseToLose");
    EXPECT_EQ(obs.stimuli[1], "PlayerCatchingUp");
}

// The start picks the car furthest ahead of racer 0. Racer 0 itself is not picked even when it is
// in front, as in the first case, where the others stand at -5 and -20 and racer 1 still becomes
// leader.
TEST_F(OutRunObserverFixture, NoCarAheadOfRacerZeroMakesRacerOneTheInitialLeader)
{
    struct Case {
        float x[3];
        int leader;
    };
    const Case cases[] = {
        {{0.0f, -5.0f, -20.0f}, 1},
        {{0.0f, 5.0f, 20.0f}, 2},
        {{0.0f, 30.0f, 20.0f}, 1},
    };
    for (const Case& c : cases) {
        // Emptying the list makes the indices, and with them the handles 100 to 102, start over
        // for each case.
        race->ClearRacers();
        for (float x : c.x)
            AddRacer(x, false);
        OutRunObserver observer;
        observer.OnRaceStart();
        EXPECT_EQ(observer.GetLeader(), c.leader);
        EXPECT_EQ(obs.goals[100u + uint32_t(c.leader)], UCrc32::Constant("AIGoalOutrun"));
        EXPECT_EQ(obs.targets[100u + uint32_t(c.leader)], 0u);
    }
}

// Guidance is switched on changes, not on each update: nothing at 5 m, one engage for the two
// updates at 15 m, and one disengage, recorded as 0, at 8 m.
TEST_F(OutRunObserverFixture, GuidancePointsAtAComputerLeaderBeyondTenMetres)
{
    AddRacer(0.0f, true);
    AddRacer(5.0f, false);
    OutRunObserver observer;
    observer.OnRaceStart();
    observer.Update(0.1f);
    EXPECT_TRUE(obs.gps.empty());
    Place(1, 15.0f);
    observer.Update(0.1f);
    observer.Update(0.1f);
    Place(1, 8.0f);
    observer.Update(0.1f);
    EXPECT_EQ(obs.gps, (std::vector<HSIMABLE>{101u, 0u}));
}

// Pairing is set on each vehicle separately, so the test checks both handles as well as the
// observer's own flag. A flag on one navigator is enough to release both.
TEST_F(OutRunObserverFixture, TheTwoNavigatorsArePairedUntilOneReachesAFlaggedSegment)
{
    AddRacer(0.0f, true);
    AddRacer(5.0f, false);
    OutRunObserver observer;
    observer.OnRaceStart();
    EXPECT_TRUE(observer.IsPaired());
    EXPECT_TRUE(obs.paired[100] && obs.paired[101]);
    observer.Update(0.1f);
    EXPECT_TRUE(observer.IsPaired());
    obs.flaggedNav[101] = true;
    observer.Update(0.1f);
    EXPECT_FALSE(observer.IsPaired());
    EXPECT_FALSE(obs.paired[100] || obs.paired[101]);

    // One exempt AI prevents the pairing at the start, so the new observer never becomes paired.
    obs.exempt[100] = true;
    OutRunObserver exempted;
    exempted.OnRaceStart();
    EXPECT_FALSE(exempted.IsPaired());
}

// IsAhead(a, b) asks whether a is in front of b. Each refusal below is set up with the previous
// one undone, so just one condition fails at a time.
TEST_F(OutRunObserverFixture, PassingIsJudgedOnlyOnTheRoadAndInTheSameDirection)
{
    AddRacer(100.0f, true);
    AddRacer(110.0f, false);
    OutRunObserver observer;
    observer.OnRaceStart();
    EXPECT_TRUE(observer.IsAhead(1, 0));
    EXPECT_FALSE(observer.IsAhead(0, 1));
    // Facing the other way along the road, the order turns round.
    obs.ais[100].heading = obs.ais[101].heading = bVector3{-1.0f, 0.0f, 0.0f};
    // With both cars facing -x, the one at 100 is further along than the one at 110.
    EXPECT_TRUE(observer.IsAhead(0, 1));
    // Opposite headings, a car off the curve, no segment, no AI: never ahead.
    obs.ais[100].heading = bVector3{1.0f, 0.0f, 0.0f};
    EXPECT_FALSE(observer.IsAhead(1, 0));
    obs.ais[101].heading = bVector3{1.0f, 0.0f, 0.0f};
    // The recorder still returns the segment for any position, so the refusal must come from the
    // car's 60 m distance to the curve.
    obs.ais[101].position.z = 60.0f;
    EXPECT_FALSE(observer.IsAhead(1, 0));
    obs.ais[101].position.z = 0.0f;
    obs.onRoad = false;
    EXPECT_FALSE(observer.IsAhead(1, 0));
    obs.onRoad = true;
    obs.ais.erase(100);
    EXPECT_FALSE(observer.IsAhead(1, 0));
}

// The sample counts match the length in metres rounded up: 6554 units are just over 100 m and take
// 101 samples, and 30 units are about 0.46 m and take one.
TEST_F(OutRunObserverFixture, TheRoadCurveIsSampledAboutOncePerMetre)
{
    struct Case {
        uint16_t length;
        int samples;
    };
    // 65535 units are 1000 m; a segment shorter than a metre is sampled once.
    const Case cases[] = {{65535, 1000}, {6554, 101}, {30, 1}};
    for (const Case& c : cases) {
        // The recorder evaluates the curve with its own segmentLength, so it has to equal the
        // length in the segment passed in.
        obs.segmentLength = c.length;
        obs.evaluations = 0;
        OutRunObserver::ClosestPoint best;
        GObserverRoadSegment segment{7, c.length};
        // With samples about a metre apart, 0.4 is nearer to the one at 0 than to the next, so t
        // is 0 and the distance is the root of 0.16 + 9, about 3.03.
        ASSERT_TRUE(OutRunObserver::ClosestPointOnRoadSegment(segment, bVector3{0.4f, 0.0f, 3.0f}, &best));
        EXPECT_EQ(obs.evaluations, c.samples) << c.length;
        EXPECT_FLOAT_EQ(best.t, 0.0f);
        EXPECT_NEAR(best.distance, std::sqrt(0.4f * 0.4f + 9.0f), 1e-4);
    }
    // The recorder evaluates segment 7 and no other, so id 3 yields no point and the search
    // reports failure.
    GObserverRoadSegment unknown{3, 100};
    OutRunObserver::ClosestPoint none;
    EXPECT_FALSE(OutRunObserver::ClosestPointOnRoadSegment(unknown, bVector3{0.0f, 0.0f, 0.0f}, &none));
}

// Here the order comes from the route distance left, where less is better, and a single update
// moves the lead, unlike the four an outrun needs.
TEST_F(OutRunObserverFixture, HighwayBattleLeadPassesOnRouteDistanceAtOnce)
{
    for (int i = 0; i < 3; ++i)
        AddRacer(0.0f, i == 0);
    obs.bodies.clear(); // no bodies: racer 1 leads at the start
    race->GetRacerInfoByIndex(0)->SetRouteDistanceLeft(600.0f);
    race->GetRacerInfoByIndex(1)->SetRouteDistanceLeft(500.0f);
    race->GetRacerInfoByIndex(2)->SetRouteDistanceLeft(520.0f);
    HighwayBattleObserver observer;
    observer.OnRaceStart();
    ASSERT_EQ(observer.GetLeader(), 1);
    observer.Update(0.1f);
    EXPECT_EQ(observer.GetLeader(), 1);
    // The leader is measured against the nearest pursuer, 520 - 500 = 20, while a trailing racer
    // is measured against the leader, 500 - 600 = -100.
    EXPECT_FLOAT_EQ(race->GetRacerInfoByIndex(1)->GetBattleValue(), 20.0f);
    EXPECT_FLOAT_EQ(race->GetRacerInfoByIndex(0)->GetBattleValue(), -100.0f);

    race->GetRacerInfoByIndex(2)->SetRouteDistanceLeft(450.0f);
    observer.Update(0.1f);
    EXPECT_EQ(observer.GetLeader(), 2);
    EXPECT_FLOAT_EQ(race->GetRacerInfoByIndex(2)->GetBattleValue(), 50.0f);
    EXPECT_FLOAT_EQ(race->GetRacerInfoByIndex(1)->GetBattleValue(), -50.0f);
    // Looked up by name, since the list was not cleared after the start and may hold other
    // stimuli.
    EXPECT_NE(std::find(obs.stimuli.begin(), obs.stimuli.end(), "RivalPassingPlayer"), obs.stimuli.end());
    EXPECT_EQ(obs.goals[102], UCrc32::Constant("AIGoalRacerHighway"));
    EXPECT_EQ(obs.targets[101], 102u);
}

// The lead of 400 is beyond the default gap of 300 and would decide the race, so the inactive flag
// alone accounts for the silence.
TEST_F(OutRunObserverFixture, NothingHappensWhileTheRaceIsNotActivelyRaced)
{
    AddRacer(0.0f, true);
    AddRacer(400.0f, false);
    OutRunObserver observer;
    observer.OnRaceStart();
    race->SetActivelyRacing(false);
    observer.Update(0.1f);
    EXPECT_TRUE(Finishes().empty());
    EXPECT_FLOAT_EQ(race->GetRacerInfoByIndex(1)->GetBattleValue(), 0.0f);
}

// ---- the registry ----

class ObserverRegistryFixture : public OutRunObserverFixture {
protected:
    void SetUp() override
    {
        OutRunObserverFixture::SetUp();
        // Clears any registry left from before, so Create begins with no observers.
        GRaceObserverRegistry::DestroyForTests();
        registry = GRaceObserverRegistry::Create();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the observers go while the race and the recording
        // services are still in place.
        GRaceObserverRegistry::DestroyForTests();
        OutRunObserverFixture::TearDown();
    }
    GRaceObserverRegistry* registry = nullptr;
};

// Type 1 has no observer. Types 4, 5 and 3 add one each, and beginning type 4 twice keeps the same
// object, hence a count of 3.
TEST_F(ObserverRegistryFixture, AnEventCreatesTheObserverOfItsRaceTypeOnce)
{
    registry->BeginEvent(1);
    EXPECT_EQ(registry->GetCount(), 0u);
    registry->BeginEvent(4);
    IRaceObserver* outrun = registry->GetOutRun();
    ASSERT_NE(outrun, nullptr);
    registry->BeginEvent(4);
    EXPECT_EQ(registry->GetOutRun(), outrun);
    registry->BeginEvent(5);
    registry->BeginEvent(3);
    EXPECT_NE(registry->GetHighwayBattle(), nullptr);
    EXPECT_NE(registry->GetCopsAndRobbers(), nullptr);
    EXPECT_EQ(registry->GetCount(), 3u);
    registry->RaceDone();
    EXPECT_EQ(registry->GetCount(), 0u);
    EXPECT_EQ(registry->GetOutRun(), nullptr);
    EXPECT_EQ(registry->GetCopsAndRobbers(), nullptr);
}

// Drives the registry only through its callers, so it checks the wiring between them. The 500 m
// lead exceeds the default gap of 300, which makes a single update produce both finish messages.
TEST_F(ObserverRegistryFixture, TheRaceFlowAndTheScriptsReachTheRegistry)
{
    AddRacer(0.0f, true);
    AddRacer(500.0f, false);
    // The race flow's services create, start and update the observers; the scripts' RaceDone
    // ends them.
    GRaceEventServices::Get().CreateObserver(4);
    ASSERT_NE(registry->GetOutRun(), nullptr);
    GRaceEventServices::Get().NotifyObserversRaceStarted();
    // The cast relies on race type 4 having created an OutRunObserver.
    EXPECT_EQ(static_cast<OutRunObserver*>(registry->GetOutRun())->GetLeader(), 1);
    GRaceEventServices::Get().UpdateObservers(0.1f);
    EXPECT_EQ(Finishes().size(), 2u);
    Gameplay gameplay;
    gameplay.FinalizeObserverScores();
    gameplay.EndObserverRace();
    EXPECT_EQ(registry->GetCount(), 0u);
}

} // namespace
