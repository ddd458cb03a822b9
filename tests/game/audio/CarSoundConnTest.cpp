// Car sound connections and car states: opening, the refresh from the service packet, the lists'
// bounds, the lookups, the commit and the distance order.
#include "CarSoundSupport.h"

#include "game/audio/public/IAudio.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"

#include <cmath>

using namespace carsoundtest;

namespace {

// Adds nothing to the shared fixture; the separate type only gives these tests their own suite
// name.
class CarSoundConnTest : public CarSoundFixture {};

constexpr float kCarConnPi = 3.14159265358979f;

TEST_F(CarSoundConnTest, GearFactorsFollowTheGearTable)
{
    struct Case {
        int32_t gear;
        float factor;
    };
    // Only gears 1 to 5 differ from 1.0; the cases 9 and -3 check that gears beyond the listed
    // ones fall back to 1.0 too.
    const Case cases[] = {{0, 1.0f}, {1, 2.0f}, {2, 1.5f}, {3, 1.3f}, {4, 1.2f}, {5, 1.1f}, {6, 1.0f}, {9, 1.0f}, {-3, 1.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CarEngineGearFactor(c.gear), c.factor) << c.gear;

    // The load uses the car state's gear before the packet's gear is taken: neutral from rest.
    ScriptedCar car;
    car.fill = [](SoundConn::Pkt_Car_Service& p) {
        p.throttle = 1.0f;
        p.gear = 9;
    };
    CarSoundConn* c = Live(1, 11, {0, 0, 0}, &car);
    ASSERT_NE(c, nullptr);
    c->ApplyService(0.1f, {});
    // The target is 2.0 * 3.0 * 0.33 = 1.98, with the factor 2.0 of gear 1. Moving 0.3 of the way
    // from 0.5 gives 0.944, and the last factor halves that to 0.472. Gear 9 from the packet would
    // have used 1.0 instead.
    EXPECT_NEAR(c->CarState->EngineLoad, ((2.0f * 3.0f * 0.33f - 0.5f) * 0.3f + 0.5f) * 0.5f, 1e-6f);
    EXPECT_EQ(c->CarState->Gear, 9);
    EXPECT_EQ(c->CarState->GearChanged, 1);
    // Saved by value, since the next call overwrites the load it starts from: (0.99 - 0.472) * 0.3
    // + 0.472 is about 0.627.
    const float before = c->CarState->EngineLoad;
    c->ApplyService(0.1f, {}); // gear 9 now loads with gear 6's factor
    EXPECT_NEAR(c->CarState->EngineLoad, ((1.0f * 3.0f * 0.33f - before) * 0.3f + before) * 1.0f, 1e-6f);
    EXPECT_EQ(c->CarState->GearChanged, 0);
}

TEST_F(CarSoundConnTest, ServiceCopiesSmoothsAndFoldsTheWheels)
{
    ScriptedCar car;
    float angle[4] = {2.0f, -2.0f, 1.5f, 2.5f};
    car.fill = [&angle](SoundConn::Pkt_Car_Service& p) {
        p.engineSpeed = 1.0f;
        p.brake = 0.25f;
        p.steering = -0.5f;
        p.tractionUse = 7.0f; // clamped to 3: no load target
        p.shiftDuration = 0.3f;
        p.clutchState = 2;
        p.health = 0.75f;
        p.copLights = 3;
        p.patrol = 1;
        for (int i = 0; i < 4; ++i) {
            // Only wheel 3 is in the air, so it shows which values are kept and which are cleared.
            p.wheelOnGround[i] = i != 3;
            p.wheelSlipAngle[i] = angle[i];
            p.wheelSlip[i] = {1.0f + float(i), -2.0f};
            p.wheelSlipRatio[i] = 0.5f;
            p.wheelCompression[i] = 0.1f * float(i);
            p.wheelAngularVelocity[i] = 99.0f;
            p.tireFlags[i] = uint8_t(i == 0 ? 2 : i == 1 ? 1 : 0);
        }
    };
    CarSoundConn* c = Live(1, 12, {0, 0, 0}, &car);
    ASSERT_NE(c, nullptr);
    // A value that neither clearing (0) nor folding this wheel's angle of 2.5 (about 0.64) would
    // produce, so the check below proves it was left alone.
    c->CarState->Wheels[3].WheelAngleFolded = 0.7f;
    c->ApplyService(0.1f, {3.0f, 4.0f, 0.0f});
    const QvX_CarState& s = *c->CarState;
    EXPECT_EQ(car.receivedRangeFactor, 0.0f); // the one value the sound side sends: always 0
    EXPECT_EQ(car.receivedGear, 1);
    EXPECT_EQ(car.receivedKind, 1);
    // Half of the packet's 1.0 after one call. The second call must reach 1.0 exactly; halving the
    // remaining gap each time would give 0.75 there.
    EXPECT_FLOAT_EQ(s.EngineSpeed, 0.5f);
    EXPECT_FLOAT_EQ(s.Speed, 5.0f);
    EXPECT_FLOAT_EQ(s.Brake, 0.25f);
    EXPECT_FLOAT_EQ(s.Steering, -0.5f);
    EXPECT_FLOAT_EQ(s.ShiftTime, 0.3f);
    EXPECT_EQ(s.ShiftState, 2);
    EXPECT_FLOAT_EQ(s.Health, 0.75f);
    EXPECT_EQ(s.StatusFlags, 3);
    EXPECT_TRUE(s.Patrolling);
    // Angles beyond a quarter turn are mirrored back and keep their sign: 2.0 becomes pi - 2.0,
    // about 1.14, and -2.0 becomes about -1.14. The 1.5 of wheel 2 is just under pi / 2 and stays.
    EXPECT_FLOAT_EQ(s.Wheels[0].WheelAngleFolded, kCarConnPi - 2.0f);
    EXPECT_FLOAT_EQ(s.Wheels[1].WheelAngleFolded, -(kCarConnPi - 2.0f));
    EXPECT_FLOAT_EQ(s.Wheels[2].WheelAngleFolded, 1.5f);
    EXPECT_FLOAT_EQ(s.Wheels[3].WheelAngleFolded, 0.7f); // off the ground: kept
    EXPECT_FLOAT_EQ(s.Wheels[1].WheelValueA, 2.0f);
    // The packet does carry slip for this wheel, but being off the ground makes it zero.
    EXPECT_FLOAT_EQ(s.Wheels[3].WheelValueA, 0.0f);
    EXPECT_EQ(s.Wheels[3].OnGround, 0);
    EXPECT_FLOAT_EQ(s.Wheels[2].WheelValueE, 0.2f); // the compression, not the angular velocity
    // Flag value 2 raises the high event and 1 the low one, and only when the flag is newly set.
    EXPECT_EQ(s.Wheels[0].WheelEventHigh, 1);
    EXPECT_EQ(s.Wheels[0].WheelEventLow, 0);
    EXPECT_EQ(s.Wheels[1].WheelEventLow, 1);
    // The same flags again raise no event; the engine speed reaches the packet value.
    c->ApplyService(0.1f, {3.0f, 4.0f, 0.0f});
    EXPECT_EQ(c->CarState->Wheels[0].WheelEventHigh, 0);
    EXPECT_EQ(c->CarState->Wheels[1].WheelEventLow, 0);
    EXPECT_FLOAT_EQ(c->CarState->EngineSpeed, 1.0f);
}

TEST_F(CarSoundConnTest, ZeroFrameTimeKeepsTheAccelerationFinite)
{
    ScriptedCar car;
    CarSoundConn* c = Live(1, 13, {0, 0, 0}, &car);
    ASSERT_NE(c, nullptr);
    // From rest to 1.0 in 0.5 s gives an acceleration of 2.0.
    c->ApplyService(0.5f, {1.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(c->CarState->Acceleration.x, 2.0f);
    // With no time passed, (5 - 1) / 0 would be infinite. The velocities still move on, but the
    // acceleration keeps its last value of 2.0.
    c->ApplyService(0.0f, {5.0f, 0.0f, 0.0f});
    EXPECT_TRUE(std::isfinite(c->CarState->Acceleration.x));
    EXPECT_FLOAT_EQ(c->CarState->Acceleration.x, 2.0f);
    EXPECT_FLOAT_EQ(c->CarState->Velocity.x, 5.0f);
    EXPECT_FLOAT_EQ(c->CarState->PrevVelocity.x, 1.0f);
}

TEST_F(CarSoundConnTest, FailedServiceZeroesMotionAndWheels)
{
    ScriptedCar car;
    // Wheel 0 is lifted first, so that its return to the reset value 1 can be seen after the
    // failure.
    car.fill = [](SoundConn::Pkt_Car_Service& p) { p.wheelOnGround[0] = 0; p.throttle = 1.0f; };
    CarSoundConn* c = Live(1, 14, {0, 0, 0}, &car);
    ASSERT_NE(c, nullptr);
    c->ApplyService(0.5f, {4.0f, 0.0f, 0.0f});
    // Remembered instead of written as a literal, so the check holds whatever the first service
    // made of the packet's throttle.
    const float throttle = c->CarState->Throttle;
    EXPECT_EQ(c->CarState->Wheels[0].OnGround, 0);
    car.fail = true;
    // The velocity of 9 passed in must not get through: a failed service zeroes the current and
    // the previous velocity alike.
    c->ApplyService(0.5f, {9.0f, 0.0f, 0.0f});
    const QvX_CarState& s = *c->CarState;
    EXPECT_FALSE(s.Serviced);
    EXPECT_EQ(s.Speed, 0.0f);
    EXPECT_EQ(s.Velocity.x, 0.0f);
    EXPECT_EQ(s.PrevVelocity.x, 0.0f);
    EXPECT_EQ(s.Acceleration.x, 0.0f);
    EXPECT_EQ(s.Wheels[0].OnGround, 1); // reset value
    EXPECT_FLOAT_EQ(s.Throttle, throttle); // nothing else changes
}

TEST_F(CarSoundConnTest, RefreshWaitsForOpenReadyAndABody)
{
    ScriptedCar car;
    CarSoundConn* c = Open(1, 15, &car);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->Opened);
    EXPECT_FALSE(c->IsReady());
    CarSounds::UpdateCarRenderSounds(0.1f);
    CarSounds::NotifyCarSoundsReady(); // not opened: not ready
    EXPECT_FALSE(c->CarState->AssetsReady);
    // Opening has to precede the ready notice, because a notice sent to an unopened connection is
    // dropped and must be sent again.
    CarSounds::ResetVehicleSoundFlags();
    EXPECT_TRUE(c->Opened);
    CarSounds::NotifyCarSoundsReady();
    EXPECT_TRUE(c->IsReady());
    // No world body under the key: still no refresh.
    CarSounds::UpdateCarRenderSounds(0.1f);
    // The count of service calls stays 0 although the connection is opened and ready; the missing
    // body alone holds the refresh back.
    EXPECT_EQ(car.services, 0);
}

TEST_F(CarSoundConnTest, OpeningPostsOneCommitUnlessSkipped)
{
    EventSys::EventAllocator allocator;
    EventSys::Config config = EventSys::GameConfig(&allocator);
    config.postOffice = 0;
    config.sequencerCapacity = 0;
    ASSERT_TRUE(EventSys::Init(config));
    const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
    ASSERT_NE(q, nullptr);
    // The checks compare with this count, so messages already queued do not matter.
    const int32_t before = q->count;
    Open(1, 21); // SkipCommit
    EXPECT_EQ(q->count, before);
    // Opened by hand, because the fixture's Open asks to skip the commit; with the packet's
    // default one message is queued.
    SoundConn::Pkt_Car_Open open;
    open.worldId = 22;
    open.soundKind = 1;
    Sim::Connection* c = Sim::OpenConnection(Sim::kDomainCarSound, &idle, &open);
    ASSERT_NE(c, nullptr);
    // Open was bypassed, so the connection is entered in the fixture's list here.
    connections.push_back(c);
    EXPECT_EQ(q->count, before + 1);
    // The configuration points to the local allocator, so the event system has to stop before the
    // allocator goes out of scope.
    EventSys::Shutdown();
}

TEST_F(CarSoundConnTest, ThirtyFirstConnectionIsRefusedAndLookupsFindCars)
{
    for (int i = 0; i < CarSoundConn::kMaxConnections; ++i)
        ASSERT_NE(Open(1, 100 + uint32_t(i), nullptr, 500 + uint32_t(i)), nullptr) << i;
    EXPECT_EQ(CarSoundLists::ConnectionCount(), 30);
    EXPECT_EQ(CarSoundLists::CarCount(), 30);
    EXPECT_EQ(Open(1, 999), nullptr);
    EXPECT_EQ(CarSoundLists::ConnectionCount(), 30);
    ASSERT_NE(CarSounds::FindCarByKey(117), nullptr);
    EXPECT_EQ(CarSounds::FindCarByKey(117)->Owner, 517u);
    EXPECT_EQ(CarSounds::FindCarByOwner(503), CarSounds::FindCarByKey(103));
    EXPECT_EQ(CarSounds::FindCarByKey(4242), nullptr);
    EXPECT_EQ(CarSounds::FindCarByOwner(4242), nullptr);
    // Closing one makes room again.
    Close(dynamic_cast<CarSoundConn*>(connections.front()));
    EXPECT_EQ(CarSounds::FindCarByKey(100), nullptr);
    EXPECT_NE(Open(1, 998), nullptr);
}

TEST_F(CarSoundConnTest, ConnectionsSortNearestTheFirstPlayersCarFirst)
{
    CarSoundConn* far = Live(3, 31, {50, 0, 0});
    CarSoundConn* near = Live(3, 32, {5, 0, 0});
    // Placed along y on purpose: judged by x alone this car would be at distance 0 and sort first,
    // while its true distance of 20 puts it between 5 and 50.
    CarSoundConn* mid = Live(3, 33, {0, 20, 0});
    PlacePlayerListener({0, 0, 0});
    // The update does the sorting; until then the list is in opening order: far, near, mid.
    CarSounds::UpdateCarRenderSounds(0.1f);
    ASSERT_EQ(CarSoundLists::ConnectionCount(), 3);
    EXPECT_EQ(CarSoundLists::Connection(0), near);
    EXPECT_EQ(CarSoundLists::Connection(1), mid);
    EXPECT_EQ(CarSoundLists::Connection(2), far);
}

TEST_F(CarSoundConnTest, ClosingDetachesTheBoundStatesAndPurgeRequestFollowsTheKey)
{
    PlacePlayerListener({0, 0, 0});
    // Kind 2 is bound by both the AI and the traffic manager, so one closing has two states to
    // detach.
    CarSoundConn* cop = Live(2, 41, {5, 0, 0});
    gSoundGlobals.stateManagers[SM_AI_CAR]->Update(0.1f);
    gSoundGlobals.stateManagers[SM_TRAFFIC_CAR]->Update(0.1f);
    // Fetched before closing and still read afterwards: the states outlive the connection and only
    // lose their car.
    CSTATE_Base* ai = StateOf(SM_AI_CAR, cop);
    CSTATE_Base* traffic = StateOf(SM_TRAFFIC_CAR, cop);
    ASSERT_NE(ai, nullptr);
    ASSERT_NE(traffic, nullptr);
    CarSounds::OnPlayerTriggeredNOS(41);
    EXPECT_TRUE(cop->CarState->PurgeRequest);
    Close(cop);
    EXPECT_FALSE(ai->attached);
    EXPECT_FALSE(traffic->attached);
    EXPECT_EQ(static_cast<QvXCar*>(ai)->Car, nullptr);
}

TEST_F(CarSoundConnTest, TheGameReachesCarStatesAsCarSoundObjects)
{
    CarSoundConn* c = Open(2, 51, nullptr, 7051);
    ASSERT_NE(c, nullptr);
    IAudio& audio = Seam<IAudio>::Get();
    EXPECT_EQ(audio.FindCarSound(52), nullptr);
    EXPECT_EQ(audio.FindCarSoundByHandle(7052), nullptr);
    ICarSound* byKey = audio.FindCarSound(51);
    // The cast matters: the lookup returns the interface part of the car state, so both sides are
    // compared as ICarSound pointers.
    ASSERT_EQ(byKey, static_cast<ICarSound*>(c->CarState));
    EXPECT_EQ(c->CarState->TrafficAction, -1);
    byKey->SetEmptyNitrous();
    EXPECT_TRUE(c->CarState->PurgeRequest);
    ICarSound* byHandle = audio.FindCarSoundByHandle(7051);
    ASSERT_EQ(byHandle, byKey);
    // Written through the handle lookup and read back from the connection's own car state, which
    // shows that both lookups reach the same object and not a copy.
    byHandle->SetOverallDamage(0.25f);
    byHandle->SetAIAction(0xC0FFEEu);
    EXPECT_FLOAT_EQ(c->CarState->Damage, 0.25f);
    EXPECT_EQ(c->CarState->TrafficAction, 0xC0FFEE);
}

} // namespace
