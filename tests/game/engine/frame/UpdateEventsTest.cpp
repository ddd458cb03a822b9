#include "FrameTestSupport.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/frame/UpdateEvents.h"
#include "game/engine/services/LoadingMonitor.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

using namespace frametest;

namespace {

class UpdateEvents : public FrameFixture {};

std::vector<FrontBarrierMessage>& Barriers()
{
    static std::vector<FrontBarrierMessage> messages;
    return messages;
}

} // namespace

TEST_F(UpdateEvents, TheAudioBarrierTestCastsAheadOfFastCarsOnly)
{
    SetGameFlowMode(6);
    // A car at (x, y, z) = (1, 2, 3) facing +x in game axes: (-y, z, x) in world axes.
    AudioPlayerCar car{{1, 2, 3}, {1, 0, 0}, 0};
    struct Case {
        float speed;
        bool casts;
        float reach;
    } cases[] = {{9.0f, false, 0}, {10.0f, true, 4.0f}, {-30.0f, true, 12.0f}, {100.0f, true, 20.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        Calls().clear();
        car.speed = c.speed;
        neighbours.cars = {car};
        EventSys::Post<EAudioWorldTest>(0);
        ASSERT_TRUE(EventSys::Pump(3));
        ASSERT_EQ(ValuesOf("World.CastSegment").size(), c.casts ? 1u : 0u);
        if (c.casts) {
            EXPECT_NEAR(ValuesOf("World.CastSegment")[0], c.reach, 1e-5f);
            EXPECT_EQ(neighbours.lastCastKind, 2);
        }
    }
    // Outside gameplay nothing is tested.
    SetGameFlowMode(3);
    Calls().clear();
    EventSys::Post<EAudioWorldTest>(0);
    ASSERT_TRUE(EventSys::Pump(3));
    EXPECT_EQ(CountOf("World.CastSegment"), 0);
}

TEST_F(UpdateEvents, ABarrierFacingTheCarIsReportedToTheFrontBarrierPort)
{
    SetGameFlowMode(6);
    Pellian::Handler handler{};
    handler.id = 77;
    handler.type = FrontBarrierMessage::kTypeKey;
    handler.acceptAll = 1;
    handler.invoke = [](const Pellian::Message& m, const Pellian::Handler&) {
        Barriers().push_back(reinterpret_cast<const FrontBarrierMessage&>(m));
    };
    ASSERT_EQ(Pellian::Handler::Register(handler, UCrc32::Constant("FRONT_BARRIER")), 77u);
    Barriers().clear();
    // Two cars; forward +x in game axes is +z in world axes.
    neighbours.cars = {AudioPlayerCar{{0, 0, 0}, {1, 0, 0}, 50}, AudioPlayerCar{{0, 0, 0}, {1, 0, 0}, 50}};
    neighbours.castHits = true;
    struct Case {
        float normal[3];
        size_t reported;
    } cases[] = {{{0, 0, -1}, 2}, {{0, 0.98f, -0.199f}, 0}, {{0.6f, 0, 0.8f}, 2}};
    for (const Case& c : cases) {
        Barriers().clear();
        neighbours.castHit = SegmentHit{bVector3{c.normal[0], c.normal[1], c.normal[2]}, 7.5f};
        EventSys::Post<EAudioWorldTest>(0);
        ASSERT_TRUE(EventSys::Pump(3));
        ASSERT_EQ(Barriers().size(), c.reported);
        for (size_t i = 0; i < Barriers().size(); ++i) {
            EXPECT_EQ(Barriers()[i].header.size, 28u);
            EXPECT_EQ(int32_t(Barriers()[i].header.filter), int32_t(i));
            EXPECT_FLOAT_EQ(Barriers()[i].distance, 7.5f);
            EXPECT_EQ(Barriers()[i].flag, 0);
        }
    }
    Pellian::System::RemoveHandler(77, -1);
}

TEST_F(UpdateEvents, SoundUpdateAddsTheBarrierTestAfterTheOtherUpdates)
{
    EventSys::Post<ESoundUpdate>(0, 0.1f);
    EventSys::Post<ECrowdUpdate>(0, 0.1f);
    SetGameFlowMode(6);
    neighbours.cars = {AudioPlayerCar{{0, 0, 0}, {1, 0, 0}, 50}};
    while (EventSys::Pump(3)) {
    }
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"Audio.UpdateCarRenderSounds", "World.CastSegment"}));
}

TEST_F(UpdateEvents, TheCinematicIsUpdatedOnlyWhileItPlays)
{
    EventSys::Post<EICEUpdate>(0, 0.05f);
    while (EventSys::Pump(3)) {
    }
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"Cameras.UpdateICEManager"}));
    neighbours.cinematic = true;
    Calls().clear();
    EventSys::Post<EICEUpdate>(0, 0.05f);
    while (EventSys::Pump(3)) {
    }
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"Cameras.UpdateICEManager", "Cameras.CinematicUpdate"}));
}

TEST_F(UpdateEvents, WaitForVehicleLoadKeepsTheDefaultScreenKeyForZero)
{
    EWaitForVehicleLoad a(5, 0);
    EXPECT_EQ(a.loadingScreen, 0xE469857Cu);
    EWaitForVehicleLoad b(5, 0x1234);
    EXPECT_EQ(b.loadingScreen, 0x1234u);
    EXPECT_LE(a.GetSize(), 32u);
    a.vehicle = b.vehicle = 0; // handle 0: the actions return at once
}

TEST_F(UpdateEvents, WaitForVehicleLoadOfAnAbsentVehicleReturnsAtOnce)
{
    // An unknown handle returns at once.
    EventSys::Post<EWaitForVehicleLoad>(0, HSIMABLE(12345), 0u);
    ASSERT_TRUE(EventSys::Pump(3));
    EXPECT_TRUE(Calls().empty());
}

namespace {

// A car whose models load for a given number of checks: the vehicle answers IVehicle::IsLoading
// and counts how often it was asked.
struct LoadingCar {
    struct Simable : simtest::QuietSimable {
        using simtest::QuietSimable::QuietSimable;
        HSIMABLE GetHandle() const override { return handle; }
        HSIMABLE handle = 0;
    };
    struct Vehicle : IVehicle {
        using IVehicle::IVehicle;
        ISimable* GetSimable() override { return nullptr; }
        bool IsLoading() const override
        {
            // While loading, the request is listed with the screen key.
            if (checks >= 1 && checks <= loadingChecks) {
                EXPECT_EQ(LoadingMonitor::RequestCount(), 1u);
                EXPECT_EQ(LoadingMonitor::RequestAt(0)->IsLoading(), 0xE469857Cu);
            }
            return checks++ < loadingChecks; // the first answer is the check before the request
        }
        void SetStopFlags(uint32_t) override {}
        void ClearStopFlags(uint32_t) override {}
        IVehicleAI* GetVehicleAI() override { return nullptr; }
        void OverrideBehavior(uint32_t, uint32_t) override {}
        void RemoveBehaviorOverride(uint32_t) override {}
        void CommitBehaviors() override {}
        float GetSpeed() const override { return 0.0f; }
        void SetSpeed(float) override {}
        void SetDriverSubclass(uint32_t) override {}
        uint32_t GetVehicleClass() const override { return 0; }
        void SetLightBits(uint32_t) override {}
        void ClearLightBits(uint32_t) override {}
        void SetNISControlled(bool) override {}
        void SetFlashPattern(const Attrib::Collection*) override {}
        void Wake() override {}
        const Attrib::Collection* GetAttributeCollection(uint32_t) const override { return nullptr; }
        mutable int checks = 0;
        int loadingChecks = 0;
    };
    UCOM::Object object;
    Simable simable{&object};
    Vehicle vehicle{&object};
    explicit LoadingCar(int loadingChecks)
    {
        vehicle.loadingChecks = loadingChecks;
        simable.handle = UCOM::RegisterSimable(&simable);
    }
    ~LoadingCar() { UCOM::UnregisterSimable(simable.handle); }
};

} // namespace

// The event asks the vehicle itself (IVehicle::IsLoading) and runs one blocking frame for each
// check that still finds it loading.
TEST_F(UpdateEvents, ALoadingVehicleRunsLoadingFramesUnderItsLoadingScreen)
{
    LoadingCar car(4);
    EventSys::Post<EWaitForVehicleLoad>(0, car.simable.handle, 0u);
    ASSERT_TRUE(EventSys::Pump(3));
    EXPECT_EQ(car.vehicle.checks, 5);
    EXPECT_EQ(CountOf("Renderer.WaitForRenderThread"), 3);
    EXPECT_EQ(CountOf("Renderer.RenderFrame"), 3); // one blocking frame each
    EXPECT_EQ(CountOf("RenderWorld.ServiceTrackStreamer"), 3);
    EXPECT_EQ(LoadingMonitor::RequestCount(), 0u);

    // A vehicle that is not loading runs nothing.
    Calls().clear();
    LoadingCar loaded(0);
    EventSys::Post<EWaitForVehicleLoad>(0, loaded.simable.handle, 0u);
    ASSERT_TRUE(EventSys::Pump(3));
    EXPECT_EQ(loaded.vehicle.checks, 1);
    EXPECT_EQ(RunVehicleLoadingFrames(nullptr, 0xE469857C), 0);
    EXPECT_TRUE(Calls().empty());
}

// A vehicle whose model never loads (broken car content) is waited for a bounded number of
// loading frames: the wait gives up with an error naming the car, takes its loading request down
// and lets the game go on.
TEST_F(UpdateEvents, AVehicleThatNeverLoadsIsGivenUpWithAnError)
{
    LoadingCar car(1 << 30);
    testing::internal::CaptureStderr();
    const int frames = RunVehicleLoadingFrames(&car.vehicle, 0xE469857C, 25);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(frames, -25);
    EXPECT_EQ(CountOf("Renderer.RenderFrame"), 25);
    EXPECT_EQ(LoadingMonitor::RequestCount(), 0u);
    EXPECT_NE(err.find("still loading after 25 loading frame(s); its model never loaded"), std::string::npos) << err;

    // A car that loads within the bound is not cut short, and says nothing.
    Calls().clear();
    LoadingCar slow(26); // the first answer is the check before the request: 25 loading frames
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunVehicleLoadingFrames(&slow.vehicle, 0xE469857C, 25), 25);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(LoadingMonitor::RequestCount(), 0u);
}
