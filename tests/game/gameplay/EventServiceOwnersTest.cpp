// What the race event flow and the game status ask of their neighbours, with the game's own
// services: the police manager's busy answer and a track streamer that still loads hold the race's
// load-complete report, an encounter
// whose vehicle still loads keeps the game status's loading screen up, the race's cleanup flushes
// the gameplay garbage and resets the online game's race state, and the motion seat is fed from
// the player's car.
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/IEncounterMgr.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/services/ComponentRegistries.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/gameplay/status/GGameStatus.h"
#include "game/gameplay/status/GGameStatusServices.h"
#include "game/gameplay/status/GRaceEventServices.h"
#include "game/online/public/IOnline.h"
#include "game/render/public/IRenderWorld.h"
#include "game/script/ScriptMessages.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "tests/game/gameplay/GRaceStatusTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

namespace EsoMsg = GameCore::Lua::Messages;

// The police manager's busy answer, installed for the scope.
struct EsoCops : ICopMgr {
    EsoCops() { ICopMgr::SetInstance(this); }
    ~EsoCops() override { ICopMgr::SetInstance(nullptr); }
    bool IsBusy() override { return busy; }
    bool busy = false;
};

// An encounter manager whose immediate encounter's vehicle may still be loading.
struct EsoEncounters : IEncounterMgr {
    EsoEncounters() { IEncounterMgr::SetInstance(this); }
    ~EsoEncounters() override { IEncounterMgr::SetInstance(nullptr); }
    bool CreateEncounter(const char*, uint32_t, int32_t, uint32_t, const bVector3&, const bVector3&, ISimable*,
                         bool) override
    {
        return false;
    }
    bool SetEncounterGoal(uint32_t, uint32_t) override { return false; }
    bool SetEncounterTargetPosition(uint32_t, const bVector3&) override { return false; }
    bool SetEncounterTarget(uint32_t, ISimable*) override { return false; }
    bool SetEncounterTargetEncounter(uint32_t, uint32_t) override { return false; }
    bool SetEncounterDespawn(uint32_t, bool) override { return false; }
    const char* GetEncounterName(IVehicle*) const override { return nullptr; }
    IVehicle* GetEncounterVehicle(uint32_t) const override { return nullptr; }
    bool IsImmediateEncounterLoading() const override { return loading; }
    bool ClearEncounterWaypoints(uint32_t) override { return false; }
    bool AddEncounterWaypoint(uint32_t, const bVector3&) override { return false; }
    bool loading = false;
};

// The online layer: its per-race reset puts its game's race state back (8 racing, 2 between races).
struct EsoOnline : IOnline {
    void ResetRaceState() override { raceState = 2; }
    int raceState = 8;
};

// A track streamer with `pending` rounds of section loads: each wait services one round.
struct EsoStreamer : IRenderWorld {
    bool IsStreamerLoading() override { return pending > 0; }
    bool WaitForStreamerLoading() override
    {
        if (pending == 0)
            return false;
        --pending;
        return true;
    }
    int pending = 0;
};

// A node the gameplay garbage collector deletes; it says so.
struct EsoGarbage : UTL::GarbageNode {
    explicit EsoGarbage(bool* gone) : mGone(gone) {}
    ~EsoGarbage() override { *mGone = true; }
    bool* mGone;
};

// The player's car as the motion seat reads it: an engine, a gearbox, four loaded wheels and a
// body, each answering figures of its own.
struct EsoCar : UCOM::Object {
    struct Simable : simtest::QuietSimable {
        explicit Simable(EsoCar* car) : simtest::QuietSimable(car), car(car) {}
        HSIMABLE GetHandle() const override { return car->handle; }
        IRigidBody* GetRigidBody() override { return &car->body; }
        bool IsPlayer() const override { return true; }
        EsoCar* car;
    };
    struct Body : IRigidBody {
        using IRigidBody::IRigidBody;
        float GetMass() const override { return 1400.0f; }
        const bVector3* GetPosition() const override { return &position; }
        void SetPosition(const bVector3& p) override { position = p; }
        const bVector3* GetLinearVelocity() const override { return &velocity; }
        void GetDimensions(bVector3* out) const override { *out = bVector3{1, 1, 1}; }
        void SetLinearVelocity(const bVector3& v) override { velocity = v; }
        void SetAngularVelocity(const bVector3&) override {}
        void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
        void AddForce(const bVector3&) override {}
        void LocalToWorld(bVector3*, bool) const override {}
        bVector3 position{12.5f, -0.25f, -70.0f};
        bVector3 velocity{0, 0, 0};
    };
    struct Engine : IEngine {
        using IEngine::IEngine;
        void MatchSpeed(float) override {}
        float GetNitrousLevel() const override { return 0.0f; }
        bool HasNitrous() const override { return false; }
        float GetRPM() const override { return 5123.75f; }
        float GetPower() const override { return 180.0f; }
    };
    struct Gearbox : ITransmission {
        using ITransmission::ITransmission;
        int GetGear() const override { return 4; }
    };
    struct Chassis : IChassis {
        using IChassis::IChassis;
        const bVector3* GetWheelPosition(int) const override { return &origin; }
        void MatchSpeed(float, bool) override {}
        float GetWheelLoad(int wheel) const override { return 3000.0f + 100.0f * float(wheel); }
        bVector3 origin{0, 0, 0};
    };
    EsoCar() : UCOM::Object(6), simable(this), body(this), vehicle(this, &simable), engine(this), gearbox(this), chassis(this)
    {
        handle = UCOM::RegisterSimable(&simable);
    }
    ~EsoCar() { UCOM::UnregisterSimable(handle); }
    HSIMABLE handle = 0;
    Simable simable;
    Body body;
    simtest::QuietVehicle vehicle;
    Engine engine;
    Gearbox gearbox;
    Chassis chassis;
};

// The first local player, driving the car given.
struct EsoPlayer : simtest::QuietPlayer {
    explicit EsoPlayer(ISimable* car) : simtest::QuietPlayer(nullptr), car(car) { PlayerList::Add(PLAYER_LOCAL, this); }
    ~EsoPlayer() override { PlayerList::RemoveEverywhere(this); }
    ISimable* GetSimable() override { return car; }
    ISimable* car;
};

class EventServiceOwners : public ::testing::Test {
protected:
    void SetUp() override
    {
        rstest::ClockNow() = 1000000;
        GRaceTimer::SetClock(&rstest::TestClock);
        GRaceServices::Install(&services);
        GRaceEventServices::Install(nullptr);
        GGameStatusServices::Install(nullptr);
    }
    void TearDown() override
    {
        GRaceServices::Install(nullptr);
        GRaceTimer::SetClock(nullptr);
    }
    rstest::RecordingRaceServices services;
};

} // namespace

TEST_F(EventServiceOwners, TheLoadCompleteReportWaitsWhileThePoliceManagerIsBusy)
{
    EsoCops cops;
    cops.busy = true;
    GRaceStatus race;
    race.BeginLoadWait();
    for (int frame = 0; frame < 3; ++frame)
        race.Update(0.016f);
    EXPECT_TRUE(services.Of(EsoMsg::MLoadingComplete::kType).empty());
    EXPECT_TRUE(race.IsLoadCompletePending());
    // The game status's roaming step asks the same manager.
    GGameStatusServices status;
    EXPECT_TRUE(status.IsCopManagerBusy());

    cops.busy = false;
    race.Update(0.016f);
    EXPECT_EQ(services.Of(EsoMsg::MLoadingComplete::kType).size(), 1u);
    EXPECT_FALSE(race.IsLoadCompletePending());
    EXPECT_FALSE(status.IsCopManagerBusy());
}

// A wait that had to service sections, with the streamer still loading after it, waits once more;
// when that second wait had to service sections too, the report waits for a later update.
TEST_F(EventServiceOwners, TheLoadCompleteReportWaitsWhileTheStreamerStillLoads)
{
    EsoStreamer streamer;
    ScopedSeam<IRenderWorld> seam(&streamer);
    GRaceStatus race;
    streamer.pending = 2;
    race.BeginLoadWait();
    EXPECT_EQ(streamer.pending, 0) << "the streamer still loading after the first wait is waited for again";
    streamer.pending = 3;
    race.Update(0.016f);
    EXPECT_TRUE(services.Of(EsoMsg::MLoadingComplete::kType).empty()) << "sections still loaded";
    EXPECT_TRUE(race.IsLoadCompletePending());
    EXPECT_EQ(streamer.pending, 1);
    race.Update(0.016f);
    EXPECT_EQ(services.Of(EsoMsg::MLoadingComplete::kType).size(), 1u) << "one wait was enough";
    EXPECT_FALSE(race.IsLoadCompletePending());
}

TEST_F(EventServiceOwners, TheLoadingScreenStaysUpWhileAnImmediateEncounterLoads)
{
    EsoEncounters encounters;
    GGameStatus status;
    EXPECT_EQ(status.GetLoadingScreen(), 0u);
    encounters.loading = true;
    EXPECT_EQ(status.GetLoadingScreen(), 0xE469857Cu);
    encounters.loading = false;
    EXPECT_EQ(status.GetLoadingScreen(), 0u);
}

TEST_F(EventServiceOwners, TheRacesCleanupFlushesTheGarbageAndResetsTheOnlineRace)
{
    EsoOnline online;
    ScopedSeam<IOnline> seam(&online);
    bool gone = false;
    new EsoGarbage(&gone); // left to the collector
    GRaceStatus race;
    race.Cleanup();
    EXPECT_TRUE(gone);
    EXPECT_EQ(online.raceState, 8) << "no event runs online";

    // With an online event running, the online game's race state goes back for the next race.
    services.eventActive = true;
    services.online = true;
    race.Cleanup();
    EXPECT_EQ(online.raceState, 2);
}

TEST_F(EventServiceOwners, TheMotionSeatIsFedFromThePlayersCar)
{
    GGameStatusServices status;
    GSeatReadings readings;
    EXPECT_FALSE(status.GetSeatReadings(&readings)) << "no player";
    EsoCar car;
    EsoPlayer player(&car.simable);
    ASSERT_TRUE(status.GetSeatReadings(&readings));
    float level = -1.0f;
    const kinet::CarStateRecord record = GGameStatus::MakeSeatRecord(readings, &level);
    EXPECT_EQ(record.engine, 5123);
    EXPECT_FLOAT_EQ(record.power, 180.0f * 0.7457f * 1000.0f);
    EXPECT_EQ(record.gear, 4);
    for (int w = 0; w < 4; ++w)
        EXPECT_FLOAT_EQ(record.wheel[0][w], (3000.0f + 100.0f * float(w)) / (1400.0f * 0.25f * 9.81f)) << w;
    EXPECT_FLOAT_EQ(record.position[0], 12.5f);
    EXPECT_FLOAT_EQ(record.position[1], -0.25f);
    EXPECT_FLOAT_EQ(record.position[2], -70.0f);
    EXPECT_EQ(level, 0.0f) << "no boost";
}
