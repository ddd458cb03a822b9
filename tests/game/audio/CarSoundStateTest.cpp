// Car sound states and their managers: nearest-first binding and recycling, release rules, the
// pass-by checks, the commit's engine list and the player-car binding.
#include "CarAudioRecordSupport.h"
#include "CarSoundSupport.h"

#include "game/audio/public/IAudio.h"
#include "game/audio/car/Engine.h"
#include "game/audio/objects/CSTATE_Base.h"
#include "game/engine/Seam.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"

#include <cstring>
#include <vector>

using namespace carsoundtest;

namespace {

class CarSoundStateTest : public CarSoundFixture {};

// A drive-by manager that records the requests it is handed and binds one state per request.
class CarStateRecordingDriveBy : public CSTATEMGR_Base {
public:
    // The manager is handed the drive-by form of the pass-by; the pass-by itself is the last one
    // the car states made.
    CSTATE_Base* GetFreeState(void* owner) override
    {
        if (owner != nullptr && CarSoundStates::LastDriveByRequest() != nullptr)
            requests.push_back(*CarSoundStates::LastDriveByRequest());
        return nullptr;
    }
    std::vector<CarDriveByRequest> requests;
};

TEST_F(CarSoundStateTest, SeventhTrafficCarNearerThanAllTakesTheFarthestsState)
{
    PlacePlayerListener({0, 0, 0});
    std::vector<CarSoundConn*> cars;
    for (int i = 0; i < 6; ++i)
        cars.push_back(Live(3, 200 + uint32_t(i), {float(10 + 10 * i), 0, 0}));
    CSTATEMGR_CarState* traffic = Manager(SM_TRAFFIC_CAR);
    traffic->Update(0.1f);
    for (CarSoundConn* c : cars)
        ASSERT_NE(StateOf(SM_TRAFFIC_CAR, c), nullptr);
    CSTATE_Base* farthestState = StateOf(SM_TRAFFIC_CAR, cars[5]);

    // A seventh car farther than all gets none, and a car after it in the list is not considered.
    CarSoundConn* farther = Live(3, 206, {100, 0, 0});
    CarSoundConn* later = Live(3, 207, {5, 0, 0});
    traffic->Update(0.1f);
    EXPECT_EQ(StateOf(SM_TRAFFIC_CAR, farther), nullptr);
    EXPECT_EQ(StateOf(SM_TRAFFIC_CAR, later), nullptr);

    // Sorted nearest first, the near car comes before the far ones and takes the farthest's state.
    CarSounds::UpdateCarRenderSounds(0.0f);
    traffic->Update(0.1f);
    EXPECT_EQ(StateOf(SM_TRAFFIC_CAR, later), farthestState);
    EXPECT_EQ(StateOf(SM_TRAFFIC_CAR, cars[5]), nullptr);
    EXPECT_EQ(static_cast<CSTATE_TrafficCar*>(farthestState)->Car, later->CarState);
}

TEST_F(CarSoundStateTest, BusyAssetQueueHandsOutOnlyFreeStates)
{
    PlacePlayerListener({0, 0, 0});
    for (int i = 0; i < 6; ++i)
        Live(3, 300 + uint32_t(i), {float(10 + 10 * i), 0, 0});
    Manager(SM_TRAFFIC_CAR)->Update(0.1f);
    neighbours.busy = true;
    CarSoundConn* near = Live(3, 306, {1, 0, 0});
    CarSounds::UpdateCarRenderSounds(0.0f);
    Manager(SM_TRAFFIC_CAR)->Update(0.1f);
    EXPECT_EQ(StateOf(SM_TRAFFIC_CAR, near), nullptr);
    neighbours.busy = false;
    Manager(SM_TRAFFIC_CAR)->Update(0.1f);
    EXPECT_NE(StateOf(SM_TRAFFIC_CAR, near), nullptr);
}

TEST_F(CarSoundStateTest, KindsChooseTheirManagers)
{
    PlacePlayerListener({0, 0, 0});
    struct Case {
        int32_t kind;
        bool ai, traffic, helicopter;
    };
    const Case cases[] = {{1, true, false, false}, {2, true, true, false}, {3, false, true, false},
                          {5, false, true, false}, {6, false, false, false}, {7, false, false, true},
                          {0, false, false, false}};
    std::vector<CarSoundConn*> cars;
    for (const Case& c : cases)
        cars.push_back(Live(c.kind, 400 + uint32_t(c.kind), {1, 0, 0}));
    for (int slot : {SM_AI_CAR, SM_TRAFFIC_CAR, SM_HELICOPTER})
        Manager(slot)->Update(0.1f);
    for (size_t i = 0; i < cars.size(); ++i) {
        EXPECT_EQ(StateOf(SM_AI_CAR, cars[i]) != nullptr, cases[i].ai) << cases[i].kind;
        EXPECT_EQ(StateOf(SM_TRAFFIC_CAR, cars[i]) != nullptr, cases[i].traffic) << cases[i].kind;
        EXPECT_EQ(StateOf(SM_HELICOPTER, cars[i]) != nullptr, cases[i].helicopter) << cases[i].kind;
    }
    // AI states carry the two car position controllers, the AI one in the rear slot.
    CSTATE_Base* ai = StateOf(SM_AI_CAR, cars[0]);
    ASSERT_NE(ai, nullptr);
    ASSERT_NE(ai->FindControllerByIndex(3), nullptr);
    ASSERT_NE(ai->FindControllerByIndex(4), nullptr);
    EXPECT_STREQ(ai->FindControllerByIndex(3)->GetClassName(), "SFXCTL_3DCarPos");
    EXPECT_STREQ(ai->FindControllerByIndex(4)->GetClassName(), "SFXCTL_3DAIRearPos");
}

TEST_F(CarSoundStateTest, UnservicedOrFarAboveCarsAreReleased)
{
    PlacePlayerListener({0, 0, 0});
    CarSoundConn* player = Live(0, 500, {0, 0, 0});
    ASSERT_EQ(CarSoundStates::BindPlayerCars(1), 1);
    CarSoundConn* above = Live(3, 501, {3, 0, 6});
    CarSoundConn* level = Live(3, 502, {3, 0, 4.5f});
    CarSoundConn* dead = Live(3, 503, {3, 0, 0});
    dead->CarState->Serviced = false;
    Manager(SM_TRAFFIC_CAR)->Update(0.1f);
    EXPECT_EQ(StateOf(SM_TRAFFIC_CAR, above), nullptr);
    EXPECT_NE(StateOf(SM_TRAFFIC_CAR, level), nullptr);
    EXPECT_EQ(StateOf(SM_TRAFFIC_CAR, dead), nullptr);
    // The scene keeps an unserviced car; the height rule still applies.
    neighbours.scene = true;
    Manager(SM_TRAFFIC_CAR)->Update(0.1f);
    EXPECT_NE(StateOf(SM_TRAFFIC_CAR, dead), nullptr);
    EXPECT_EQ(StateOf(SM_TRAFFIC_CAR, above), nullptr);
    // A bound car that rises is released.
    Place(level, {3, 0, 5.5f});
    Manager(SM_TRAFFIC_CAR)->Update(0.1f);
    EXPECT_EQ(StateOf(SM_TRAFFIC_CAR, level), nullptr);
    (void)player;
}

TEST_F(CarSoundStateTest, AIPassByRaisesADriveByFromFifteenAndCopsSendBlewByCop)
{
    EventSys::EventAllocator allocator;
    EventSys::Config config = EventSys::GameConfig(&allocator);
    config.sequencerCapacity = 0;
    ASSERT_TRUE(EventSys::Init(config));
    struct Inbox {
        std::vector<uint32_t> objects;
    } inbox;
    uint32_t id = Pellian::Handler::Register(
        Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void* user) {
                if (m.size >= sizeof(MGamePlayMoment))
                    static_cast<Inbox*>(user)->objects.push_back(reinterpret_cast<const MGamePlayMoment&>(m).fObject);
            },
            &inbox, MGamePlayMoment::kType, 0, true),
        UCrc32::HashString("BlewByCop"));

    auto* recording = new ("test drive-by", false) CarStateRecordingDriveBy();
    delete gSoundGlobals.stateManagers[SM_DRIVE_BY];
    gSoundGlobals.stateManagers[SM_DRIVE_BY] = recording;

    PlacePlayerListener({0, 0, 0});
    CarSoundConn* player = Live(0, 600, {0, 0, 0});
    ASSERT_EQ(CarSoundStates::BindPlayerCars(1), 1);
    player->CarState->Velocity = {0, 0, 0};
    struct Case {
        int32_t kind;
        float speed;
        bool raises;
    };
    const Case cases[] = {{1, 14.9f, false}, {1, 15.0f, true}, {2, 15.0f, true}};
    uint32_t key = 601;
    for (const Case& c : cases) {
        recording->requests.clear();
        inbox.objects.clear();
        CarSoundConn* ai = Live(c.kind, key++, {5, 5, 0});
        ai->CarState->Velocity = {c.speed, 0, 0};
        Manager(SM_AI_CAR)->Update(0.1f);
        ASSERT_NE(StateOf(SM_AI_CAR, ai), nullptr);
        ASSERT_EQ(recording->requests.size(), c.raises ? 1u : 0u) << c.speed;
        if (c.raises) {
            EXPECT_EQ(recording->requests[0].type, 8);
            EXPECT_EQ(recording->requests[0].state, StateOf(SM_AI_CAR, ai));
            EXPECT_FLOAT_EQ(recording->requests[0].relativeSpeed, c.speed);
        }
        EXPECT_EQ(inbox.objects, c.kind == 2 ? std::vector<uint32_t>{ai->CarState->Key} : std::vector<uint32_t>{});
        Close(ai);
    }
    // Outside the 12-unit box nothing is raised.
    recording->requests.clear();
    CarSoundConn* away = Live(1, 700, {12.5f, 0, 0});
    away->CarState->Velocity = {40, 0, 0};
    Manager(SM_AI_CAR)->Update(0.1f);
    EXPECT_TRUE(recording->requests.empty());
    Pellian::Handler::Unregister(&id);
    EventSys::Shutdown();
}

TEST_F(CarSoundStateTest, TrafficPassByNeedsThreeSecondsBetweenDriveBys)
{
    auto* recording = new ("test drive-by", false) CarStateRecordingDriveBy();
    delete gSoundGlobals.stateManagers[SM_DRIVE_BY];
    gSoundGlobals.stateManagers[SM_DRIVE_BY] = recording;
    PlacePlayerListener({0, 0, 0});
    Live(0, 800, {0, 0, 0});
    ASSERT_EQ(CarSoundStates::BindPlayerCars(1), 1);
    CarSoundConn* traffic = Live(3, 801, {6, 0, 1});
    traffic->CarState->Velocity = {0, 11, 0};
    CSTATEMGR_CarState* m = Manager(SM_TRAFFIC_CAR);
    int frames = 0;
    for (; frames < 70; ++frames)
        m->Update(0.1f);
    // At 0.1 s a frame the first request comes once 3 s have run, the next 3 s later.
    ASSERT_EQ(recording->requests.size(), 2u);
    EXPECT_EQ(recording->requests[0].type, 2);
    EXPECT_FLOAT_EQ(recording->requests[0].relativeSpeed, 11.0f);
    EXPECT_EQ(recording->requests[0].playerState, CarSoundStates::PlayerCarState(0));
    EXPECT_GT(recording->requests[1].requestNumber, recording->requests[0].requestNumber);
    // Too slow, or 2 units of height apart: nothing.
    recording->requests.clear();
    traffic->CarState->Velocity = {0, 10, 0};
    for (int i = 0; i < 40; ++i)
        m->Update(0.1f);
    EXPECT_TRUE(recording->requests.empty());
    traffic->CarState->Velocity = {0, 20, 0};
    Place(traffic, {6, 0, 2});
    for (int i = 0; i < 40; ++i)
        m->Update(0.1f);
    EXPECT_TRUE(recording->requests.empty());
}

std::vector<int> gCarStateForceLoads;
void CarStateRecordForceLoad(const CarSoundStates::EnginePair*, int count) { gCarStateForceLoads.push_back(count); }

TEST_F(CarSoundStateTest, CommitCollectsAtMostTwentyFourWaitingEngines)
{
    CarSoundStates::SetForceLoadHook(&CarStateRecordForceLoad);
    gCarStateForceLoads.clear();
    static const int kEngineTag = 0;
    const auto* engine = reinterpret_cast<const Attrib::Collection*>(&kEngineTag);
    std::vector<CarSoundConn*> cars;
    for (int i = 0; i < 26; ++i) {
        cars.push_back(Open(i % 2 == 0 ? 1 : 2, 900 + uint32_t(i)));
        ASSERT_NE(cars.back(), nullptr);
        cars.back()->CarState->EngineRecord = engine;
    }
    Open(3, 990)->CarState->EngineRecord = engine; // traffic: not collected
    CarSounds::ResetVehicleSoundFlags();
    EXPECT_EQ(CarSoundStates::EnginePairCount(), 24);
    EXPECT_TRUE(gCarStateForceLoads.empty()); // 9 or more: no force-load
    EXPECT_EQ(CarSoundStates::EnginePairAt(23).car, cars[23]->CarState);
    for (CarSoundConn* c : cars)
        EXPECT_TRUE(c->Opened);

    // Three new ones waiting (the opened ones no longer count): force-loaded.
    for (int i = 0; i < 3; ++i)
        Open(1, 950 + uint32_t(i))->CarState->EngineRecord = engine;
    CarSounds::ResetVehicleSoundFlags();
    EXPECT_EQ(CarSoundStates::EnginePairCount(), 3);
    EXPECT_EQ(gCarStateForceLoads, std::vector<int>{3});
    // Closing a car drops its pair.
    Close(dynamic_cast<CarSoundConn*>(connections.back()));
    EXPECT_EQ(CarSoundStates::EnginePairCount(), 2);
    CarSoundStates::SetForceLoadHook(nullptr);
}

TEST_F(CarSoundStateTest, PlayerCarsBindAtCommitAndTunerNotesAreKept)
{
    // A real (empty) record: the player car's engine object reads it when the state attaches.
    CarAudioTestRecords records;
    float noEngine[5] = {-1, -1, -1, -1, -1};
    EXPECT_FALSE(Seam<IAudio>::Get().GetPlayerEngineAudioState(noEngine)) << "no player car bound yet";
    EXPECT_FLOAT_EQ(noEngine[0], -1.0f);
    CarSoundConn* player = Open(0, 1000);
    ASSERT_NE(player, nullptr);
    player->CarState->EngineRecord = records.Add(0x1000);
    ASSERT_NE(player->CarState->EngineRecord, nullptr);
    CarSounds::ResetVehicleSoundFlags();
    QvXCar* state = CarSoundStates::PlayerCarState(0);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->Car, player->CarState);
    EXPECT_EQ(state->EngineRecord, player->CarState->EngineRecord);
    EXPECT_EQ(CarSoundStates::BindPlayerCars(1), 1); // already bound: nothing more

    auto* tuner = dynamic_cast<QvXTunerCar*>(state);
    ASSERT_NE(tuner, nullptr);
    EXPECT_EQ(tuner->OnNotify(5, 0x1234, 0), 0);
    EXPECT_EQ(tuner->Note5Value, 0x12);
    const float half = 0.5f;
    int32_t bits;
    std::memcpy(&bits, &half, sizeof(bits));
    tuner->OnNotify(6, bits, 0);
    EXPECT_TRUE(tuner->Note6Received);
    EXPECT_FLOAT_EQ(tuner->Note6Value, 0.5f);

    // The game reads the first player's engine sound through the audio seam (what the car
    // recorder keeps): rpm, trend, transmission value, load and throttle of its engine controller.
    float engineState[5] = {-1, -1, -1, -1, -1};
    SFXCTL_Engine* engine = nullptr;
    for (SndBase* c = state->controllers; c != nullptr && engine == nullptr; c = c->next)
        engine = dynamic_cast<SFXCTL_Engine*>(c);
    ASSERT_NE(engine, nullptr);
    engine->Rpm = 0.5f, engine->RpmTrend = 0.25f, engine->TransValue = 1.0f;
    engine->Load = 0.75f, engine->Throttle = 0.125f;
    ASSERT_TRUE(Seam<IAudio>::Get().GetPlayerEngineAudioState(engineState));
    EXPECT_EQ(std::vector<float>(engineState, engineState + 5), (std::vector<float>{0.5f, 0.25f, 1.0f, 0.75f, 0.125f}));

    // The driving camera view is polled while the state updates.
    cameras.has[0] = true;
    cameras.moverType = 1;
    cameras.moverView = 1;
    tuner->Update(0.1f);
    EXPECT_FALSE(tuner->FirstUpdate);
    EXPECT_TRUE(tuner->DrivingCameraActive);
    EXPECT_EQ(tuner->DrivingCameraView, 1);
    cameras.moverType = 2;
    tuner->Update(0.1f);
    EXPECT_EQ(tuner->DrivingCameraView, 9);
}

} // namespace
