// The game status as a UCOM object: it enters the vehicle-cache list, the loading monitor's list and
// the pause list while it lives; the cache answers by who asks; the loading request shows the warp
// screen while the load is requested; the pause list pauses the motion seat.
#include "game/engine/services/LoadingMonitor.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/status/GGameStatus.h"
#include "game/physics/VehicleBudget.h"
#include "tests/game/gameplay/GGameStatusTestSupport.h"
#include "tests/game/gameplay/GOpponentTestSupport.h"
#include "tests/game/gameplay/GRaceStatusTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The seat's pause answers recorded.
class GsoSeatServices : public gstest::RecordingGameStatusServices {
public:
    std::vector<bool> pauses;
    void SetSeatPaused(bool paused) override { pauses.push_back(paused); }
};

struct GsoCacheHolder {
    UCOM::Object object{1};
};
// A cache that asks for vehicles under a name.
struct GsoRequester : GsoCacheHolder, IVehicleCache {
    explicit GsoRequester(const char* name) : IVehicleCache(&object), name(name) {}
    const char* GetName() const override { return name; }
    const char* name;
};

class GameStatusObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rstest::ClockNow() = 1000000;
        GRaceTimer::SetClock(&rstest::TestClock);
        GRaceServices::Install(&race);
        GGameStatusServices::Install(&services);
        GRaceEventServices::Install(&events);
    }
    void TearDown() override
    {
        status.reset();
        GRaceEventServices::Install(nullptr);
        GGameStatusServices::Install(nullptr);
        GRaceServices::Install(nullptr);
        GRaceTimer::SetClock(nullptr);
    }

    rstest::RecordingRaceServices race;
    GsoSeatServices services;
    gstest::RecordingRaceEventServices events;
    std::unique_ptr<GGameStatus> status;
};

TEST_F(GameStatusObjectTest, ItJoinsTheCacheLoadingAndPauseListsAndLeavesThemWhenDeleted)
{
    const int caches = IVehicleCache::Count();
    const uint32_t requests = LoadingMonitor::RequestCount();
    const int32_t pauseables = Sim::IPauseable::Count();
    status = std::make_unique<GGameStatus>();

    ASSERT_EQ(IVehicleCache::Count(), caches + 1);
    EXPECT_EQ(IVehicleCache::At(caches), static_cast<IVehicleCache*>(status.get()));
    EXPECT_STREQ(IVehicleCache::At(caches)->GetName(), "GGameStatus");
    // The cache interface is found on the game status's own object.
    IVehicleCache* found = nullptr;
    EXPECT_TRUE(UCOM::QueryInterface(static_cast<const UCOM::Object*>(status.get()), &found));
    EXPECT_EQ(found, static_cast<IVehicleCache*>(status.get()));

    ASSERT_EQ(LoadingMonitor::RequestCount(), requests + 1);
    LoadingMonitor::IRequest* request = LoadingMonitor::RequestAt(requests);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request, &status->GetLoadingRequest());
    EXPECT_STREQ(request->GetName(), "GGameStatus");

    EXPECT_EQ(Sim::IPauseable::Count(), pauseables + 1);
    EXPECT_TRUE(status->IsListening());

    status.reset();
    EXPECT_EQ(IVehicleCache::Count(), caches);
    EXPECT_EQ(LoadingMonitor::RequestCount(), requests);
    EXPECT_EQ(Sim::IPauseable::Count(), pauseables);
}

TEST_F(GameStatusObjectTest, TheLoadingRequestShowsTheWarpScreenWhileTheLoadIsRequested)
{
    status = std::make_unique<GGameStatus>();
    LoadingMonitor::IRequest& request = status->GetLoadingRequest();
    EXPECT_EQ(request.IsLoading(), 0u);
    status->SetLoadRequested(1);
    EXPECT_EQ(request.IsLoading(), 0xE469857Cu);
    status->SetLoadRequested(0);
    EXPECT_EQ(request.IsLoading(), 0u);
    // An event whose racer's car still renders holds the screen too.
    status->StartRaceEvent(nullptr);
    rstest::TestRacerObject car;
    ASSERT_NE(GRaceStatus::Get(), nullptr);
    ASSERT_NE(GRaceStatus::Get()->AddRacerFromOpponent(&car), nullptr);
    events.renderPending.insert(car.GetHandle());
    EXPECT_EQ(request.IsLoading(), 0xE469857Cu);
    events.renderPending.clear();
    EXPECT_EQ(request.IsLoading(), 0u);
    status->SetRoaming();
}

TEST_F(GameStatusObjectTest, TheShortWaitRequestsEnterTheLoadingMonitorOnceAndLeaveIt)
{
    // The default services hold a named request in the monitor between Add and Remove.
    GGameStatusServices defaults;
    const uint32_t before = LoadingMonitor::RequestCount();
    defaults.AddLoadingRequest("GGameStatus::Prepare");
    defaults.AddLoadingRequest("GGameStatus::Prepare");
    ASSERT_EQ(LoadingMonitor::RequestCount(), before + 1);
    LoadingMonitor::IRequest* request = LoadingMonitor::RequestAt(before);
    ASSERT_NE(request, nullptr);
    EXPECT_STREQ(request->GetName(), "GGameStatus::Prepare");
    EXPECT_EQ(request->IsLoading(), 0xE469857Cu);
    defaults.AddLoadingRequest("GGameStatus::WaitForVehicleToLoad");
    EXPECT_EQ(LoadingMonitor::RequestCount(), before + 2);
    defaults.RemoveLoadingRequest("GGameStatus::Prepare");
    defaults.RemoveLoadingRequest("GGameStatus::Prepare");
    ASSERT_EQ(LoadingMonitor::RequestCount(), before + 1);
    EXPECT_STREQ(LoadingMonitor::RequestAt(before)->GetName(), "GGameStatus::WaitForVehicleToLoad");
    defaults.RemoveLoadingRequest("GGameStatus::WaitForVehicleToLoad");
    EXPECT_EQ(LoadingMonitor::RequestCount(), before);
}

TEST_F(GameStatusObjectTest, ThePauseListPausesAndResumesAnActiveSeatOnly)
{
    status = std::make_unique<GGameStatus>();
    Sim::IPauseable* listener = status.get();
    listener->OnPause();
    listener->OnUnPause();
    EXPECT_TRUE(services.pauses.empty());
    services.seatActive = true;
    listener->OnPause();
    listener->OnUnPause();
    EXPECT_EQ(services.pauses, (std::vector<bool>{true, false}));
}

struct GsoRequesterCase {
    const char* requester; // null: nobody asks
    bool copManager;
    int expected;
};

TEST_F(GameStatusObjectTest, WhileRoamingTheCacheAnswersThePlayersCarByWhoAsks)
{
    status = std::make_unique<GGameStatus>();
    status->SetRoaming();
    optest::OpponentCar car;
    services.existing.insert(car.GetHandle());
    services.playerVehicle = car.GetHandle();
    const GsoRequesterCase cases[] = {
        {nullptr, false, 0},
        {nullptr, true, 1},
        {"AICopManager", true, 0},
        {"AICopManager", false, 0},
        {"AITrafficManager", false, 0},
        {"VehicleFactory", false, 1},
    };
    for (const GsoRequesterCase& c : cases) {
        SCOPED_TRACE(c.requester != nullptr ? c.requester : "(nobody)");
        services.copManager = c.copManager;
        std::unique_ptr<GsoRequester> requester = c.requester != nullptr ? std::make_unique<GsoRequester>(c.requester) : nullptr;
        EXPECT_EQ(status->CanReleaseVehicleTo(&car.vehicle, requester.get()), c.expected);
    }
    // A car far from the player and long out of view may go to anyone.
    services.playerVehicle = 0;
    services.copManager = false;
    GsoRequester police("AICopManager");
    EXPECT_EQ(status->CanReleaseVehicleTo(&car.vehicle, &police), 1);
    // The plain question is the one nobody asks.
    services.playerVehicle = car.GetHandle();
    EXPECT_EQ(status->CanReleaseVehicle(&car.vehicle), 0);
    // An object without simulation side is never held.
    GsoRequester other("Other");
    EXPECT_EQ(status->CanReleaseVehicleTo(&other, nullptr), 1);
}

// A vehicle of the budget: the car's vehicle interface is what the caches are asked about.
struct GsoBudgetCar : BudgetedVehicle {
    explicit GsoBudgetCar(optest::OpponentCar* car) : car(car) { cost.cost = VehicleBudget::kCapacity; }
    const VehicleCost& GetBudgetRecord() const override { return cost; }
    const UCOM::IUnknown* GetCacheIdentity() const override { return &car->vehicle; }
    VehicleCost cost;
    optest::OpponentCar* car;
};

TEST_F(GameStatusObjectTest, TheBudgetAsksTheGameStatusOnBehalfOfTheRequester)
{
    status = std::make_unique<GGameStatus>();
    status->SetRoaming();
    optest::OpponentCar car;
    services.existing.insert(car.GetHandle());
    services.playerVehicle = car.GetHandle();
    services.copManager = true; // asked without a requester, the car would go
    const int before = BudgetedVehicle::Count();
    new GsoBudgetCar(&car); // the budget deletes it when it evicts it
    ASSERT_EQ(BudgetedVehicle::Count(), before + 1);
    VehicleBudget::Request request;
    request.name = "test";
    request.units = 100;
    // The police may not take the player's car while roaming: nothing fits.
    GsoRequester police("AICopManager");
    request.requester = &police;
    EXPECT_FALSE(VehicleBudget::MakeRoom(request));
    EXPECT_EQ(BudgetedVehicle::Count(), before + 1);
    // Anyone else may.
    GsoRequester other("VehicleFactory");
    request.requester = &other;
    EXPECT_TRUE(VehicleBudget::MakeRoom(request));
    EXPECT_EQ(BudgetedVehicle::Count(), before);
}

} // namespace
