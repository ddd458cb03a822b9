// Racer records: state changes and their messages, finishing (once), the score, the timers at the
// start of a race and a lap, checkpoints, staging and the vehicle-side operations.
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"
#include "tests/game/gameplay/GRaceStatusTestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace Msg = GameCore::Lua::Messages;
using rstest::RaceStatusFixture;
using rstest::TestRacerObject;

// FinishRace posts its finished notice to this port; KnockOut and the three Notify calls in the
// table further down use the gameplay port instead.
constexpr uint32_t kAdapterPortKey = 0x353D9A44u;

// GoogleTest builds a new fixture object for each test, and the tests read results from two logs
// in services: posted holds messages and calls holds vehicle operations. Both logs grow across
// calls within a test, so counts are totals unless the test clears them.
class RacerRecord : public RaceStatusFixture {
protected:
    // The car is listed as a vehicle before the racer is made from it. With withVehicle false the
    // racer still exists, but its vehicle operations have nothing to act on. Only the address of
    // the car goes into the list, so the caller's object has to outlive its use.
    GRacerInfo* AddCar(TestRacerObject& car, bool withVehicle = true)
    {
        if (withVehicle)
            services.vehicles.push_back(&car);
        return race->AddRacerFromOpponent(&car);
    }
};

TEST_F(RacerRecord, SecondFinishKeepsTheFirstReasonAndPostsNothing)
{
    TestRacerObject car;
    GRacerInfo* r = AddCar(car);
    r->FinishRace(kFinishReasonFailed);
    auto finished = services.Of(Msg::MNotifyRacerFinished::kType);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].port, kAdapterPortKey);
    EXPECT_EQ(finished[0].word0, car.handle);
    EXPECT_EQ(int(finished[0].word1), kFinishReasonFailed);
    EXPECT_EQ(r->GetFlags(), uint32_t(kFinishReasonFailed));

    // A different reason is passed on purpose, so that an overwritten or merged flag would show in
    // GetFlags.
    r->FinishRace(kFinishReasonCompleted);
    EXPECT_EQ(services.Of(Msg::MNotifyRacerFinished::kType).size(), 1u);
    EXPECT_EQ(r->GetFlags(), uint32_t(kFinishReasonFailed)); // 0x04 not added
    EXPECT_TRUE(r->HasFinishReason());
    // Step 3 still runs: reason 6 sets the race percent to 100.
    EXPECT_EQ(r->GetRacePercent(), 100.0f);
}

TEST_F(RacerRecord, FinishStopsTheRaceTimerAndKeepsTheFinishSpeed)
{
    TestRacerObject car;
    GRacerInfo* r = AddCar(car);
    services.velocity[&car] = bVector3{3.0f, 0.0f, 4.0f};
    // The two speeds disagree so that their sources can be told apart: the finish speed is the
    // length of the velocity, sqrt(9 + 16) = 5, while the negative forward speed goes with a
    // finish sign of true.
    services.forwardSpeed[&car] = -1.0f;
    r->StartRace();
    Advance(12.5f);
    r->FinishRace(kFinishReasonRetired);
    // Time goes on after the finish; a timer still running would read 15.5 instead of 12.5.
    Advance(3.0f);
    EXPECT_NEAR(r->RaceTimer().GetSeconds(), 12.5f, 1e-3f);
    EXPECT_FALSE(r->RaceTimer().IsRunning());
    EXPECT_FLOAT_EQ(r->GetSpeedAtFinish(), 5.0f);
    EXPECT_TRUE(r->GetFinishSign());
    EXPECT_EQ(services.calls, (std::vector<std::string>{"ForceControl 1"})); // reason 138 stops the car
}

TEST_F(RacerRecord, SetStateToTheSameStatePostsNothing)
{
    TestRacerObject car;
    GRacerInfo* r = AddCar(car);
    // A new record is already in state 1, so this call changes nothing.
    r->SetState(1);
    EXPECT_TRUE(services.posted.empty());
    r->SetState(4);
    // The race status's messages come between the racer's own: the only racer left state 1 and
    // is alone in state 4.
    ASSERT_EQ(services.posted.size(), 4u);
    EXPECT_EQ(services.posted[0].type, Msg::MPlayerStateExit::kType);
    EXPECT_EQ(services.posted[0].word0, car.handle);
    EXPECT_EQ(services.posted[0].word1, 1u);
    EXPECT_EQ(services.posted[1].type, Msg::MRaceStateExit::kType);
    EXPECT_EQ(services.posted[1].word0, 1u);
    EXPECT_EQ(services.posted[2].type, Msg::MRaceStateEnter::kType);
    EXPECT_EQ(services.posted[2].word0, 4u);
    EXPECT_EQ(services.posted[3].type, Msg::MPlayerStateEnter::kType);
    EXPECT_EQ(services.posted[3].word1, 4u);
    EXPECT_EQ(r->GetState(), 4);
}

TEST_F(RacerRecord, ScoreNeverFallsBelowZero)
{
    race->AddRacer(1u);
    GRacerInfo* r = race->GetRacerInfoByIndex(0);
    r->AddScore(5.0f);
    // 5 - 12 would be -7. The stored score itself is held at 0, which the next addition proves: it
    // gives 2.5, not -4.5.
    r->AddScore(-12.0f);
    EXPECT_EQ(r->GetScore(), 0.0f);
    r->AddScore(2.5f);
    EXPECT_EQ(r->GetScore(), 2.5f);
}

TEST_F(RacerRecord, StartRaceUsesTheTimeRemainingWhileAnEventIsInProgress)
{
    GRaceEventValues v = Event(0, 90.0f);
    v.startTime = 4.0f;
    race->SetEventValues(v);
    race->AddRacer(1u);
    GRacerInfo* r = race->GetRacerInfoByIndex(0);
    r->StartRace();
    EXPECT_NEAR(r->RaceTimer().GetSeconds(), 4.0f, 1e-4f);
    EXPECT_EQ(r->GetLap(), 0);
    EXPECT_TRUE(r->LapTimer().IsRunning());

    // With an event active, the same call takes the 90 seconds remaining instead of the start time
    // of 4, and it does so for the race, lap and split timers alike.
    services.eventActive = true;
    r->StartRace();
    EXPECT_NEAR(r->RaceTimer().GetSeconds(), 90.0f, 1e-4f); // the master clock has not run
    EXPECT_NEAR(r->LapTimer().GetSeconds(), 90.0f, 1e-4f);
    EXPECT_NEAR(r->SplitTimer().GetSeconds(), 90.0f, 1e-4f);
}

TEST_F(RacerRecord, CheckpointOffTheNextLegStoresTheSplitButKeepsTheLeg)
{
    race->AddRacer(1u);
    GRacerInfo* r = race->GetRacerInfoByIndex(0);
    r->StartLap(1);
    Advance(10.0f);
    r->CheckpointReached(1);
    EXPECT_EQ(r->GetLegIndex(), 1);
    EXPECT_NEAR(race->GetSplitTime(0, 1, 0, false), 10.0f, 1e-3f);
    Advance(7.0f);
    // The racer is on leg 1, so checkpoint 3 skips one and the leg stays. The split is still
    // stored and the split timer restarts, which is why it reads 7 seconds since the last
    // checkpoint and not 17 since the lap began.
    r->CheckpointReached(3);
    EXPECT_EQ(r->GetLegIndex(), 1);
    EXPECT_NEAR(race->GetSplitTime(0, 3, 0, false), 7.0f, 1e-3f);
    EXPECT_NEAR(r->SplitTimer().GetSeconds(), 0.0f, 1e-4f);
    // A checkpoint index from a script beyond the table is not written.
    r->CheckpointReached(40);
    // The look-up has to tolerate the index too: it answers 0 for an entry outside the table.
    EXPECT_EQ(race->GetSplitTime(0, 40, 0, false), 0.0f);
}

TEST_F(RacerRecord, StagingOfARollingStartPlacesTheCarAndNeverHoldsIt)
{
    TestRacerObject car;
    GRacerInfo* r = AddCar(car);
    r->SetStartState(GRacerStartState{{0, 0, 0}, {0, 0, 1}, 22.0f, 0.0f});
    r->SetStaging(true); // no rolling start
    GRaceEventValues v = Event(0);
    v.rollingStart = true;
    race->SetEventValues(v);
    r->SetStaging(true);
    // The hold comes from the first SetStaging call. The second adds only the placing and the
    // speed of 22 taken from the start state, with no further hold.
    EXPECT_EQ(services.calls, (std::vector<std::string>{"SetHold 1", "PlaceOnGround", "SetSpeed 22"}));
}

TEST_F(RacerRecord, OperationsWithoutAVehicleDoNothing)
{
    TestRacerObject car;
    GRacerInfo* r = AddCar(car, false);
    r->RaceOver();
    r->SetStaging(true);
    r->EnableDamage(false);
    r->ForceStop();
    r->RestoreStartPosition();
    EXPECT_TRUE(services.calls.empty());
    EXPECT_FALSE(r->GetIsAnimating());
    EXPECT_FALSE(r->IsRacerReady());

    TestRacerObject other;
    // The first racer left the call log empty, so both entries checked below come from this
    // racer's RaceOver.
    GRacerInfo* v = AddCar(other);
    services.online = true;
    v->RaceOver();
    EXPECT_EQ(services.calls, (std::vector<std::string>{"ForceControl 4", "SetDamageDisabled 1"}));
}

TEST_F(RacerRecord, OutOfTheRaceReasonsArePostedOnceToGameplay)
{
    struct Case {
        // The four operations share one signature, so a member pointer lets the same body run for
        // each.
        void (GRacerInfo::*op)();
        int reason;
    };
    const Case cases[] = {{&GRacerInfo::KnockOut, kFinishReasonKnockedOut},
                          {&GRacerInfo::NotifyDestroyed, kFinishReasonDestroyed},
                          {&GRacerInfo::NotifyEngineBlown, kFinishReasonEngineBlown},
                          {&GRacerInfo::NotifyRetired, kFinishReasonRetired}};
    for (const Case& c : cases) {
        services.posted.clear();
        // Each case needs a new racer at index 0: the finished flag set at the end of the previous
        // case would otherwise silence this one.
        race->ClearRacers();
        race->AddRacer(1u);
        GRacerInfo* r = race->GetRacerInfoByIndex(0);
        // The timers must be running first, or the checks that the operation stopped them would
        // prove nothing.
        r->StartRace();
        (r->*c.op)();
        auto posted = services.Of(Msg::MNotifyRacerFinished::kType);
        ASSERT_EQ(posted.size(), 1u) << c.reason;
        EXPECT_EQ(posted[0].port, GameCore::Lua::PostOffice::kGameplayPort);
        EXPECT_EQ(int(posted[0].word1), c.reason);
        EXPECT_FALSE(r->RaceTimer().IsRunning());
        EXPECT_FALSE(r->LapTimer().IsRunning());
        // A finished racer posts nothing.
        r->AddFlags(kRacerFinished);
        (r->*c.op)();
        EXPECT_EQ(services.Of(Msg::MNotifyRacerFinished::kType).size(), 1u);
    }
}

TEST_F(RacerRecord, ResetClearsTheRecordForANewRacer)
{
    race->AddRacer(1u);
    GRacerInfo* r = race->GetRacerInfoByIndex(0);
    r->SetName("Rival");
    r->SetOpponentKey(4);
    r->SetSpeedTrapValue(3, 40.0f);
    r->AddFlags(kRacerFinished);
    r->SetSpeedTrapValue(16, 1.0f); // outside: ignored
    r->Reset();
    // Cleared does not mean zero everywhere: the opponent key becomes all ones, the index and the
    // speed trap places become -1, and the state returns to 1.
    EXPECT_EQ(r->GetOpponentKey(), 0xFFFFFFFFu);
    EXPECT_EQ(r->GetIndex(), -1);
    EXPECT_STREQ(r->GetName(), "");
    EXPECT_EQ(r->GetFlags(), 0u);
    EXPECT_EQ(r->GetState(), 1);
    EXPECT_EQ(r->GetSpeedTrapValue(3), 0.0f);
    EXPECT_EQ(r->GetSpeedTrapPlace(3), -1);
    // Long names are cut to 31 characters.
    r->SetName("a name much longer than thirty-one characters");
    EXPECT_EQ(std::strlen(r->GetName()), 31u);
}

TEST_F(RacerRecord, ExtrapolatedFinishOnlyForLocalRacersThatHaveNotFinished)
{
    race->SetEventValues(Event(0));
    race->AddRacer(1u);
    GRacerInfo* r = race->GetRacerInfoByIndex(0);
    r->ExtrapolateFinish(); // not local
    EXPECT_FALSE(r->HasFinishReason());
    // The key ties the racer to opponent entry 8, whose local flag then lets the extrapolation go
    // ahead.
    r->SetOpponentKey(8);
    services.opponents[8].local = true;
    // Fixed draws keep the extrapolated time repeatable.
    services.draws = {0.5f, 0.0f};
    r->StartRace();
    r->SetPercents(50.0f, 50.0f);
    Advance(60.0f);
    r->ExtrapolateFinish();
    EXPECT_TRUE(r->HasFlags(kFinishReasonCompleted));
    // Half the race took 60 seconds, so the whole is estimated at 60 / 0.5 = 120, with 3 seconds
    // of tolerance.
    EXPECT_NEAR(r->RaceTimer().GetSeconds(), 120.0f, 3.0f);
    const auto posted = services.Of(Msg::MNotifyRacerFinished::kType);
    ASSERT_EQ(posted.size(), 2u); // to the adapter and to the gameplay port
    EXPECT_EQ(posted[1].port, GameCore::Lua::PostOffice::kGameplayPort);
}

} // namespace
