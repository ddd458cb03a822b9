// The cops-and-robbers observer on one machine: the round's roles, the bust meter, the carry
// timer, the scoring, leavers and the request forwarding.
#include "tests/game/gameplay/CopsAndRobbersTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using CnrTestObserver = CopsAndRobbersObserver;
using CnrObserverFixture = cnrtest::CopsAndRobbersFixture;
namespace CnrTestMsg = cnrtest::Msg;
constexpr uint32_t kCnrTestGameplayPort = cnrtest::kGameplayPort;
constexpr uint32_t kCnrTestAdapterPort = cnrtest::kAdapterPort;
constexpr uint32_t kCnrTestFrontendPort = cnrtest::kFrontendPort;
HSIMABLE CnrTestVehicle(uint32_t key) { return cnrtest::VehicleOf(key); }
CopsAndRobbersConstants CnrTestConstants() { return cnrtest::TestConstants(); }

TEST_F(CnrObserverFixture, RolesAlternateFromRoundToRound)
{
    MakeStandardTable(3);
    struct Case {
        int round, cops, robbers;
    };
    // A third round keeps alternating rather than naming a team nobody belongs to.
    const Case cases[] = {{0, 1, 2}, {1, 2, 1}, {2, 1, 2}};
    for (const Case& c : cases) {
        event->SetRound(c.round);
        observer.reset();
        Start();
        EXPECT_EQ(observer->GetCopTeam(), c.cops) << c.round;
        EXPECT_EQ(observer->GetRobberTeam(), c.robbers) << c.round;
        EXPECT_EQ(observer->GetCopsLeft(), 2);
        EXPECT_EQ(observer->GetRobbersLeft(), 2);
        EXPECT_EQ(observer->GetState(), CnrTestObserver::kWaiting);
        EXPECT_TRUE(observer->IsCop(c.cops == 1 ? 1u : 3u));
        EXPECT_FALSE(observer->IsCop(c.cops == 1 ? 3u : 1u));
    }
    EXPECT_EQ(obs.camera.front(), true);
}

TEST_F(CnrObserverFixture, TwoCloseCopsRaiseTheMeterBySixAndBustOnTheSeventhUpdate)
{
    MakeStandardTable(3);
    Start();
    PickUp(3);
    ASSERT_EQ(observer->GetState(), CnrTestObserver::kCarrying);
    PlaceVehicle(3, 0.0f);
    PlaceVehicle(1, 5.0f);
    PlaceVehicle(2, -10.0f);
    for (int update = 1; update <= 6; ++update) {
        Frame(1.0f + 0.1f * float(update));
        EXPECT_FLOAT_EQ(observer->GetBustMeter(), 6.0f * float(update));
        EXPECT_EQ(observer->GetState(), CnrTestObserver::kCarrying);
    }
    EXPECT_TRUE(obs.Of(MNotifyPlayerBusted::kType, kCnrTestAdapterPort).empty());
    Frame(1.7f);
    EXPECT_FLOAT_EQ(observer->GetBustMeter(), 42.0f);
    const auto busted = obs.Of(MNotifyPlayerBusted::kType, kCnrTestAdapterPort);
    ASSERT_EQ(busted.size(), 1u);
    EXPECT_EQ(busted[0].As<MNotifyPlayerBusted>().fRacerKey, 3u);
    EXPECT_EQ(busted[0].As<MNotifyPlayerBusted>().fBusted, 0);
    EXPECT_EQ(observer->GetState(), CnrTestObserver::kPending);
    // The bust broadcast carries both cops' pending shares.
    ASSERT_FALSE(obs.pursuits.empty());
    EXPECT_EQ(obs.pursuits.back().entries[0].racerKey, 1);
    EXPECT_EQ(obs.pursuits.back().entries[1].racerKey, 2);
    EXPECT_EQ(obs.pursuits.back().entries[2].racerKey, -1);
}

TEST_F(CnrObserverFixture, AnUnchasedMeterFallsByTwoToZeroAndTheZeroIsBroadcastOnce)
{
    MakeStandardTable(3);
    CopsAndRobbersConstants c = CnrTestConstants();
    c.BustThreshold1 = 100.0f;
    c.CloseCopBonus = 3.0f;
    c.PursuitUpdateInterval = 0.0f;
    Start(c);
    PickUp(3);
    PlaceVehicle(3, 0.0f);
    PlaceVehicle(1, 5.0f);
    Frame(2.0f);
    ASSERT_FLOAT_EQ(observer->GetBustMeter(), 5.0f);
    obs.bodies.erase(CnrTestVehicle(1));
    const float expected[] = {3.0f, 1.0f, -1.0f, 0.0f, 0.0f};
    const size_t broadcasts[] = {2, 3, 3, 4, 4};
    for (int i = 0; i < 5; ++i) {
        Frame(3.0f + float(i));
        EXPECT_FLOAT_EQ(observer->GetBustMeter(), expected[i]) << i;
        EXPECT_EQ(obs.pursuits.size(), broadcasts[i]) << i;
    }
    EXPECT_FLOAT_EQ(obs.pursuits.back().total, 0.0f);
    EXPECT_EQ(obs.pursuits.back().entries[0].racerKey, -1);
}

TEST_F(CnrObserverFixture, BustPointsAreSharedByContributionAndTheRemainderGoesToTheFirstCop)
{
    MakeStandardTable(1); // this machine is cop 1's
    obs.texts[0xAD711731u] = "+%d POINTS";
    Start();
    PickUp(3);
    MNotifyPursuitData data;
    data.keys[0] = 1;
    data.contributions[0] = 3.0f;
    data.keys[1] = 2;
    data.contributions[1] = 1.0f;
    data.fraction = 0.5f;
    Deliver(data);
    EXPECT_FLOAT_EQ(observer->GetPursuitTotal(), 4.0f);
    EXPECT_FLOAT_EQ(observer->GetMeterFraction(), 0.5f);
    MNotifyPlayerBusted bust(3, false);
    Deliver(bust);
    // 10 × 3/4 = 7.5 → 7, 10 × 1/4 = 2.5 → 2; the remaining point goes to cop 1.
    EXPECT_FLOAT_EQ(Record(1)->GetPoints(), 8.0f);
    EXPECT_FLOAT_EQ(Record(2)->GetPoints(), 2.0f);
    EXPECT_EQ(Record(1)->GetScoreCount(), 1);
    EXPECT_EQ(Record(2)->GetScoreCount(), 1);
    EXPECT_FLOAT_EQ(event->GetRoundValue(1, 0), 8.0f);
    EXPECT_FLOAT_EQ(event->GetRoundValue(2, 0), 2.0f);
    EXPECT_FLOAT_EQ(event->GetTeamValue(1, 0), 10.0f);
    EXPECT_FLOAT_EQ(event->GetTeamValue(2, 0), 0.0f);
    EXPECT_EQ(Record(3)->GetBustedCount(), 1);
    EXPECT_FALSE(obs.Of(MNotifyPointsChanged::kType, kCnrTestFrontendPort).empty());
    ASSERT_FALSE(obs.flashes.empty());
    EXPECT_EQ(obs.flashes.back().text, "+8 POINTS");
    EXPECT_EQ(obs.flashes.back().icon, 0x9847B3E3u);
    EXPECT_EQ(obs.flashes.back().priority, 3u); // not once
    EXPECT_EQ(observer->GetState(), CnrTestObserver::kWaiting);
    EXPECT_EQ(observer->GetCarrier(), CnrTestObserver::kNoKey);
    EXPECT_FLOAT_EQ(Record(1)->GetContribution(), 0.0f);
}

TEST_F(CnrObserverFixture, ACarryStartsTheHurryUpAtFiftySecondsAndTimesOutAtSixty)
{
    MakeStandardTable(3);
    obs.now = 1.0f;
    Start();
    PickUp(3); // carry start 1.0
    Frame(50.9f);
    EXPECT_TRUE(obs.Of(CnrTestMsg::MStartHurryUpTimer::kType).empty());
    Frame(51.0f);
    const auto hurry = obs.Of(CnrTestMsg::MStartHurryUpTimer::kType, kCnrTestGameplayPort);
    ASSERT_FALSE(hurry.empty());
    EXPECT_FLOAT_EQ(hurry[0].As<CnrTestMsg::MStartHurryUpTimer>().fCountdownTime, 10.0f);
    EXPECT_FALSE(hurry[0].As<CnrTestMsg::MStartHurryUpTimer>().fIsFinishTimer);
    Frame(60.9f);
    EXPECT_TRUE(obs.Of(MNotifyPlayerBusted::kType, kCnrTestAdapterPort).empty());
    Frame(61.0f);
    const auto timeout = obs.Of(MNotifyPlayerBusted::kType, kCnrTestAdapterPort);
    ASSERT_EQ(timeout.size(), 1u);
    EXPECT_EQ(timeout[0].As<MNotifyPlayerBusted>().fBusted, 1);
    Frame(62.0f);
    EXPECT_EQ(obs.Of(MNotifyPlayerBusted::kType, kCnrTestAdapterPort).size(), 1u);
    // The answer: nobody scores.
    MNotifyPlayerBusted lost(3, true);
    Deliver(lost);
    for (uint32_t key = 1; key <= 4; ++key)
        EXPECT_FLOAT_EQ(Record(key)->GetPoints(), 0.0f);
    EXPECT_EQ(Record(3)->GetBustedCount(), 1);
    EXPECT_EQ(observer->GetState(), CnrTestObserver::kWaiting);
    EXPECT_TRUE(obs.HasFlash(0x3055FA06u));
}

TEST_F(CnrObserverFixture, ADropOffScoresTheCarrierAndItsTeam)
{
    MakeStandardTable(3);
    obs.pickUps = {11, 12};
    obs.dropOffs = {21, 22};
    Start();
    PickUp(3, 1);
    EXPECT_EQ(Record(3)->GetPickUpCount(), 1);
    EXPECT_TRUE(Record(3)->IsCarrying());
    EXPECT_EQ(obs.pursuitBits[CnrTestVehicle(1)], true);
    EXPECT_NE(std::find(obs.toggles.begin(), obs.toggles.end(), "toggle 22 icon"), obs.toggles.end());
    obs.now = 30.0f;
    CnrTestMsg::MNotifyDropOff drop;
    drop.fOpponentId = 3;
    DeliverRecord(drop);
    EXPECT_FLOAT_EQ(Record(3)->GetPoints(), 5.0f);
    EXPECT_EQ(Record(3)->GetScoreCount(), 1);
    EXPECT_FLOAT_EQ(event->GetRoundValue(3, 0), 5.0f);
    EXPECT_FLOAT_EQ(event->GetTeamValue(2, 0), 5.0f);
    EXPECT_EQ(obs.Of(MNotifyPointsChanged::kType, kCnrTestFrontendPort).size(), 1u);
    EXPECT_EQ(observer->GetState(), CnrTestObserver::kWaiting);
    EXPECT_FLOAT_EQ(observer->GetPickUpWaitStart(), 30.0f);
    EXPECT_FALSE(Record(3)->IsCarrying());
    EXPECT_EQ(obs.pursuitBits[CnrTestVehicle(1)], false);
    EXPECT_EQ(obs.sounds.back(), "ONLINE_HUD_SCORE_TEAM");
}

TEST_F(CnrObserverFixture, ThePickUpDrawEndsWhenEveryPointIsOccupied)
{
    MakeStandardTable(1);
    obs.pickUps = {11, 12, 13};
    for (uint32_t key : obs.pickUps)
        obs.triggers[key] = bVector3{0.0f, 0.0f, 0.0f};
    obs.draws = std::vector<int>(1000, 1);
    PlaceVehicle(3, 10.0f); // a robber within 20 m of every point
    obs.now = 1.0f;
    Start();
    Frame(7.0f);
    EXPECT_TRUE(obs.Of(CnrTestMsg::MRequestPickUpPoint::kType).empty());
    EXPECT_LE(obs.nextDraw, 100u);
    EXPECT_FLOAT_EQ(observer->GetPickUpWaitStart(), 7.0f);
    // The robber drives off: the next draw after the delay succeeds and is forwarded.
    PlaceVehicle(3, 25.0f);
    Frame(10.0f);
    EXPECT_TRUE(obs.Of(CnrTestMsg::MRequestPickUpPoint::kType).empty());
    Frame(12.5f);
    const auto requests = obs.Of(CnrTestMsg::MRequestPickUpPoint::kType, kCnrTestAdapterPort);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].As<CnrTestMsg::MRequestPickUpPoint>().fPointIndex, 1);
    EXPECT_EQ(observer->GetState(), CnrTestObserver::kPending);
    EXPECT_TRUE(obs.HasFlash(0x4AB1FB23u)); // told to a cop

    // An event without pick-up points never draws.
    obs.pickUps.clear();
    observer.reset();
    Start();
    Frame(20.0f);
    EXPECT_EQ(observer->GetState(), CnrTestObserver::kWaiting);
}

TEST_F(CnrObserverFixture, FivePursuersUseTheFourthThreshold)
{
    MakeOpponents({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 2}}, 6);
    Start();
    PickUp(6);
    PlaceVehicle(6, 0.0f);
    for (uint32_t cop = 1; cop <= 5; ++cop)
        PlaceVehicle(cop, float(cop));
    Frame(2.0f);
    EXPECT_EQ(observer->GetTrackedCount(), 5);
    // 2^5 + 5 close cops; the fourth threshold is 80.
    EXPECT_FLOAT_EQ(observer->GetBustMeter(), 37.0f);
    EXPECT_TRUE(std::isfinite(observer->GetMeterFraction()));
    EXPECT_FLOAT_EQ(observer->GetMeterFraction(), 37.0f / 80.0f);
    EXPECT_EQ(observer->GetState(), CnrTestObserver::kCarrying);
}

TEST_F(CnrObserverFixture, ACopThatKeepsUpFromFurtherAwayChasesToo)
{
    MakeStandardTable(3);
    Start();
    PickUp(3);
    PlaceVehicle(3, 0.0f, 30.0f);
    PlaceVehicle(1, 40.0f, 27.0f); // within the chase radius and keeping up (0.9 × 30)
    PlaceVehicle(2, 40.0f, 20.0f); // too slow
    Frame(2.0f);
    EXPECT_EQ(observer->GetTrackedCount(), 1);
    EXPECT_EQ(observer->GetTracked(0), 1u);
    EXPECT_FLOAT_EQ(observer->GetBustMeter(), 2.0f); // no close cop, no bonus
}

TEST_F(CnrObserverFixture, PursuitDataOfUnknownOpponentsIsSkipped)
{
    MakeStandardTable(1);
    Start();
    PickUp(3);
    MNotifyPursuitData data;
    data.keys[0] = 1;
    data.contributions[0] = 1.0f;
    data.keys[1] = 77;
    data.contributions[1] = 5.0f;
    data.keys[2] = 2;
    data.contributions[2] = 1.0f;
    Deliver(data);
    EXPECT_EQ(observer->GetTrackedCount(), 2);
    EXPECT_FLOAT_EQ(observer->GetPursuitTotal(), 2.0f);
    // Ignored outside a carry.
    MNotifyPlayerBusted lost(3, true);
    Deliver(lost);
    Deliver(data);
    EXPECT_FLOAT_EQ(observer->GetPursuitTotal(), 0.0f);
}

TEST_F(CnrObserverFixture, TheLastCopLeavingForfeitsTheCopTeamsRounds)
{
    MakeStandardTable(3);
    Start();
    event->SetRoundValue(1, 0, 4.0f);
    event->SetRoundValue(2, 1, 3.0f);
    event->SetRoundValue(3, 0, 6.0f);
    CnrTestMsg::MNotifyRacerFinished stranger;
    stranger.fRacer = 999;
    stranger.fReason = CnrTestObserver::kLeftCode;
    DeliverRecord(stranger);
    EXPECT_EQ(observer->GetCopsLeft(), 2);
    CnrTestMsg::MNotifyRacerFinished left;
    left.fRacer = CnrTestVehicle(1);
    left.fReason = CnrTestObserver::kLeftCode;
    DeliverRecord(left);
    EXPECT_EQ(observer->GetCopsLeft(), 1);
    EXPECT_EQ(observer->GetState(), CnrTestObserver::kWaiting);
    left.fRacer = CnrTestVehicle(2);
    DeliverRecord(left);
    EXPECT_EQ(observer->GetCopsLeft(), 0);
    EXPECT_FLOAT_EQ(event->GetRoundValue(1, 0), 0.0f);
    EXPECT_FLOAT_EQ(event->GetRoundValue(2, 1), 0.0f);
    EXPECT_FLOAT_EQ(event->GetRoundValue(3, 0), 6.0f);
    EXPECT_TRUE(event->IsDecided());
    const auto finished = obs.Of(CnrTestMsg::MNotifyRacerFinished::kType, kCnrTestGameplayPort);
    ASSERT_FALSE(finished.empty());
    EXPECT_EQ(finished.back().As<CnrTestMsg::MNotifyRacerFinished>().fRacer, CnrTestVehicle(3));
    EXPECT_EQ(finished.back().As<CnrTestMsg::MNotifyRacerFinished>().fReason, CnrTestObserver::kForfeitCode);
    EXPECT_EQ(observer->GetState(), CnrTestObserver::kPending);
}

TEST_F(CnrObserverFixture, TheCarrierLeavingLosesTheMoney)
{
    MakeStandardTable(1);
    Start();
    PickUp(4);
    CnrTestMsg::MNotifyRacerFinished left;
    left.fRacer = CnrTestVehicle(4);
    left.fReason = CnrTestObserver::kLeftCode;
    DeliverRecord(left);
    const auto busted = obs.Of(MNotifyPlayerBusted::kType, kCnrTestAdapterPort);
    ASSERT_EQ(busted.size(), 1u);
    EXPECT_EQ(busted[0].As<MNotifyPlayerBusted>().fRacerKey, 4u);
    EXPECT_EQ(busted[0].As<MNotifyPlayerBusted>().fBusted, 1);
    EXPECT_EQ(observer->GetRobbersLeft(), 1);
}

TEST_F(CnrObserverFixture, RequestsAreForwardedOnlyFromTheRightPlayerAndState)
{
    MakeStandardTable(3);
    Start();
    CnrTestMsg::MRequestPickUp pick;
    pick.fElement = CnrTestVehicle(1); // not this machine's vehicle
    DeliverRecord(pick);
    EXPECT_TRUE(obs.Of(CnrTestMsg::MRequestPickUp::kType, kCnrTestAdapterPort).empty());
    pick.fElement = CnrTestVehicle(3);
    DeliverRecord(pick);
    EXPECT_EQ(obs.Of(CnrTestMsg::MRequestPickUp::kType, kCnrTestAdapterPort).size(), 1u);
    EXPECT_EQ(observer->GetState(), CnrTestObserver::kPending);
    // Not waiting: the point request stays here.
    CnrTestMsg::MRequestPickUpPoint point;
    point.fPointIndex = 0;
    DeliverRecord(point);
    EXPECT_TRUE(obs.Of(CnrTestMsg::MRequestPickUpPoint::kType, kCnrTestAdapterPort).empty());
    // Only the carrier may drop off.
    PickUp(4);
    CnrTestMsg::MRequestDropOff drop;
    drop.fElement = CnrTestVehicle(3);
    DeliverRecord(drop);
    EXPECT_TRUE(obs.Of(CnrTestMsg::MRequestDropOff::kType, kCnrTestAdapterPort).empty());
    MNotifyPlayerBusted lost(4, true);
    Deliver(lost);
    PickUp(3);
    DeliverRecord(drop);
    EXPECT_EQ(obs.Of(CnrTestMsg::MRequestDropOff::kType, kCnrTestAdapterPort).size(), 1u);
    // A cop's pick-up request is refused.
    observer.reset();
    obs.posts.clear();
    obs.localVehicle = CnrTestVehicle(1);
    Start();
    pick.fElement = CnrTestVehicle(1);
    DeliverRecord(pick);
    EXPECT_TRUE(obs.Of(CnrTestMsg::MRequestPickUp::kType, kCnrTestAdapterPort).empty());
}

// Once this machine's racer has finished its race (the round goes on for the others), it asks
// for nothing more: a pick-up, a drop-off, a bust or a carry out of time asked for then would be
// answered here alone (the room no longer hears this machine's asks) and score a second time
// what the room counted once.
TEST_F(CnrObserverFixture, AFinishedLocalRacerAsksForNoPickUpDropOffOrBust)
{
    MakeStandardTable(3);
    Start();
    PickUp(3);
    ASSERT_TRUE(observer->IsCarrying());
    Record(3)->AddFlags(kRacerFinished);
    // A cop close behind and the carry long past its limit: no bust and no time-out.
    PlaceVehicle(3, 0.0f, 10.0f);
    PlaceVehicle(1, 5.0f, 10.0f);
    for (int frame = 0; frame < 20; ++frame)
        Frame(100.0f + float(frame));
    EXPECT_TRUE(observer->IsCarrying());
    // Its car drives on through the points: nothing is asked of the adapter.
    CnrTestMsg::MRequestDropOff drop;
    drop.fElement = CnrTestVehicle(3);
    DeliverRecord(drop);
    CnrTestMsg::MRequestPickUp pick;
    pick.fElement = CnrTestVehicle(3);
    DeliverRecord(pick);
    EXPECT_TRUE(obs.Of(CnrTestMsg::MRequestDropOff::kType, kCnrTestAdapterPort).empty());
    EXPECT_TRUE(obs.Of(CnrTestMsg::MRequestPickUp::kType, kCnrTestAdapterPort).empty());
    EXPECT_TRUE(obs.Of(MNotifyPlayerBusted::kType, kCnrTestAdapterPort).empty());
    EXPECT_FLOAT_EQ(Record(3)->GetPoints(), 0.0f);
    // The room's own word still counts here: its drop-off scores once.
    CnrTestMsg::MNotifyDropOff dropped;
    dropped.fOpponentId = 3;
    DeliverRecord(dropped);
    EXPECT_FLOAT_EQ(Record(3)->GetPoints(), 5.0f);
}

// A carrier whose race is over does not keep the money to the end of the race: as its race ends
// (while this machine still agrees its asks with the peers) the money is lost, as when a carrier
// leaves: the bust ask with the time-out flag goes to the adapter at once, once; the peers'
// answer resets the round with nobody scoring, and a new pick-up point follows after the delay.
// A racer that carries nothing hands nothing over.
TEST_F(CnrObserverFixture, ACarrierWhoseRaceIsOverHandsTheMoneyOverAsLost)
{
    MakeStandardTable(3);
    Start();
    Record(3)->AddFlags(kRacerFinished);
    EXPECT_FALSE(observer->HandOverFinishedCarrier()) << "no carrier yet";
    EXPECT_TRUE(obs.Of(MNotifyPlayerBusted::kType, kCnrTestAdapterPort).empty());
    PickUp(3);
    ASSERT_TRUE(observer->IsCarrying());
    EXPECT_TRUE(observer->HandOverFinishedCarrier());
    EXPECT_FALSE(observer->HandOverFinishedCarrier()) << "asked once";
    const auto asked = obs.Of(MNotifyPlayerBusted::kType, kCnrTestAdapterPort);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].As<MNotifyPlayerBusted>().fRacerKey, 3u);
    EXPECT_EQ(asked[0].As<MNotifyPlayerBusted>().fBusted, 1) << "lost, not caught";
    EXPECT_EQ(observer->GetState(), CnrTestObserver::kPending);
    // The peers' answer: the money is gone, nobody scores, and the round goes on.
    Frame(30.0f);
    MNotifyPlayerBusted lost(3, true);
    Deliver(lost);
    EXPECT_FALSE(observer->IsCarrying());
    EXPECT_EQ(observer->GetCarrier(), CnrTestObserver::kNoKey);
    EXPECT_EQ(observer->GetState(), CnrTestObserver::kWaiting);
    EXPECT_FALSE(Record(3)->IsCarrying());
    for (uint32_t key : {1u, 2u, 3u})
        EXPECT_FLOAT_EQ(Record(key)->GetPoints(), 0.0f) << key;
    EXPECT_FLOAT_EQ(observer->GetPickUpWaitStart(), 30.0f) << "a new point after the delay";
    // With the money gone nothing more is handed over.
    EXPECT_FALSE(observer->HandOverFinishedCarrier());
    EXPECT_EQ(obs.Of(MNotifyPlayerBusted::kType, kCnrTestAdapterPort).size(), 1u);
}

TEST_F(CnrObserverFixture, TheRaceFinishingEndsTheRoundAndTheRaceDoneGoesIdle)
{
    MakeStandardTable(3);
    Start();
    PickUp(3);
    CnrTestMsg::MNotifyRaceFinished finished;
    DeliverRecord(finished);
    EXPECT_EQ(observer->GetState(), CnrTestObserver::kPending);
    EXPECT_EQ(observer->GetCarrier(), CnrTestObserver::kNoKey);
    observer->OnRaceDone();
    EXPECT_EQ(observer->GetState(), CnrTestObserver::kIdle);
    observer.reset();
    EXPECT_EQ(obs.camera.back(), false);
    // The handlers are gone with the observer.
    CnrTestMsg::MNotifyPickUp late;
    late.fOpponentId = 3;
    DeliverRecord(late);
}

} // namespace

#include "game/camera/public/ICameras.h"
#include "game/gameplay/observers/GObserverServices.h"
#include "tests/game/engine/ScopedSeam.h"

namespace {

struct CnrCameraRecorder final : ICameras {
    void SetCopsAndRobbersCamera(bool on) override { modes.push_back(on); }
    std::vector<bool> modes;
};

} // namespace

// The observer's camera mode (on at the race's start, off when it goes) is the cameras'
// cops-and-robbers camera in the program's own services.
TEST(CnrObserverCamera, TheGamesServicesSwitchTheCamerasCopsAndRobbersCamera)
{
    CnrCameraRecorder cameras;
    ScopedSeam<ICameras> installed{&cameras};
    GObserverServices& services = GObserverServices::Get();
    services.SetPlayerCameraMode(true);
    services.SetPlayerCameraMode(false);
    EXPECT_EQ(cameras.modes, (std::vector<bool>{true, false}));
}
