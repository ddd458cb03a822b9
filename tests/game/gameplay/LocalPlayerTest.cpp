/*
 * Checks the local player entity from creation to release: its frame task and lists, the devices
 * of its port, speed breaker, speed milestones, rumble, HUD and controller settings, and what the
 * pursuit and pause views read around it. A small test car supplies speed, held state, pursuit and
 * attachment, while recording devices, gameplay, HUD systems and front ends are put into seams. A
 * typical test creates a player, attaches the car, sets a speed, runs Update or OnTask, and then
 * reads the recorded calls or the events in queue 0. Whatever a test body lends to a player must
 * be let go before that body ends.
 */
#include "game/gameplay/Gameplay.h"
#include "game/gameplay/career/GPlayerStatistics.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/LocalPlayer.h"
#include "game/gameplay/NISActivity.h"
#include "game/gameplay/OnlinePlayers.h"
#include "game/gameplay/datalink/DataLinkLiveWorld.h"
#include "game/gameplay/datalink/DataLinkPauseWorld.h"

#include "../engine/ScopedSeam.h"
#include "game/frontend/public/IFrontEnd.h"
#include "../engine/events/EventTestSupport.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/catalogue/PursuitHeatEvents.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/sim/SimSystem.h"
#include "game/engine/sim/SimTask.h"
#include "game/engine/services/GamePause.h"
#include "game/camera/public/NISInterfaces.h"
#include "game/frontend/public/IHud.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/render/device/grade/IVisualTreatment.h"
#include "game/input/InputPortTable.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Releases every live entity and deletes them.
void ReleaseAllEntities()
{
    // The pointers are copied out first, so that the releases cannot shift the list while it is
    // being read. Release alone does not delete; the garbage flush does.
    std::vector<Sim::IEntity*> live;
    for (int i = 0; i < Sim::EntityList::Count(0); ++i)
        live.push_back(Sim::EntityList::At(0, i));
    for (Sim::IEntity* entity : live)
        entity->Release();
    Sim::Entity::Garbage().Flush();
}

// One log for the pads and the device table, in call order, so a test can check that the old pad
// is reset before the new one is fetched. SetUp clears it.
std::vector<std::string> gLog;

struct Feedback : IFeedback {
    explicit Feedback(std::string name) : name(std::move(name)) {}
    void Reset() override { gLog.push_back(name + ".Reset"); }
    void ResetForces() override { gLog.push_back(name + ".ResetForces"); }
    void OnCollision(const Sim::Collision::Info& record, int side) override
    {
        gLog.push_back(name + ".OnCollision(" + std::to_string(record.Kind()) + "," + std::to_string(side) + ")");
    }
    int GetControllerClass() const override { return 5; }
    std::string name;
};

struct Devices : IPlayerDevices {
    int PortCount() override { return 2; }
    // Logged as well as answered, which lets a test see when the player did not ask at all. The
    // port must be 0 or 1, the range of pads.
    IFeedback* GetFeedback(int port) override
    {
        gLog.push_back("GetFeedback(" + std::to_string(port) + ")");
        return &pads[port];
    }
    SteeringWheelDevice* GetSteeringWheel(int) override { return nullptr; }
    // A port out of range, or one left at kNoKind, answers false and leaves *kind as it was; the
    // tests preset -1 and expect it back.
    bool GetControllerKind(int port, int* kind) override
    {
        if (port < 0 || port >= 2 || kinds[port] == kNoKind)
            return false;
        *kind = kinds[port];
        return true;
    }
    Feedback pads[2] = {Feedback("pad0"), Feedback("pad1")};
    static constexpr int kNoKind = -100;
    int kinds[2] = {kNoKind, kNoKind};
};

struct Milestones : IGameplay {
    void OnSpeedMilestones(IPlayer*, uint32_t risen) override { reported.push_back(risen); }
    std::vector<uint32_t> reported;
};

// A car: a UCOM object with the simable, vehicle and vehicle-AI interfaces.
struct Car : UCOM::Object {
    struct Simable : simtest::QuietSimable {
        using QuietSimable::QuietSimable;
        HSIMABLE GetHandle() const override { return 7; }
        bool IsPlayer() const override { return true; }
    };
    struct AI : IVehicleAI {
        using IVehicleAI::IVehicleAI;
        float GetTopSpeed() const override { return topSpeed; }
        IPursuit* GetPursuit() override { return pursuit; }
        float topSpeed = 80.0f;
        IPursuit* pursuit = nullptr;
    };
    // The vehicle reaches its siblings through the car pointer, and only when asked, so it may be
    // handed the car while that is still being built.
    struct Vehicle : IVehicle {
        Vehicle(UCOM::Object* owner, Car* car) : IVehicle(owner), car(car) {}
        ISimable* GetSimable() override { return &car->simable; }
        bool IsLoading() const override { return false; }
        void SetStopFlags(uint32_t) override {}
        void ClearStopFlags(uint32_t) override {}
        IVehicleAI* GetVehicleAI() override { return &car->ai; }
        void OverrideBehavior(uint32_t, uint32_t) override {}
        void RemoveBehaviorOverride(uint32_t) override {}
        void CommitBehaviors() override {}
        float GetSpeed() const override { return speed; }
        void SetSpeed(float s) override { speed = s; }
        void SetDriverSubclass(uint32_t) override {}
        uint32_t GetVehicleClass() const override { return 0; }
        void SetLightBits(uint32_t) override {}
        void ClearLightBits(uint32_t) override {}
        void SetNISControlled(bool) override {}
        void SetFlashPattern(const Attrib::Collection*) override {}
        void Wake() override {}
        const Attrib::Collection* GetAttributeCollection(uint32_t) const override { return nullptr; }
        bool IsHeld() const override { return held; }
        Car* car;
        float speed = 0.0f;
        bool held = false;
    };
    // The car's side of an attachment: it accepts every attach and detach.
    struct Attachable : IAttachable {
        using IAttachable::IAttachable;
        // Links are keyed by the owning object, not by the interface passed in, so a player
        // attached through one interface is found through another. insert and erase report the
        // change: a second attach of the same owner, or a detach of one not attached, answers
        // false.
        bool Attach(UCOM::IUnknown* o) override { return links.insert(o->GetOwner()).second; }
        bool Detach(UCOM::IUnknown* o) override { return links.erase(o->GetOwner()) != 0; }
        bool IsAttached(const UCOM::IUnknown* o) const override { return links.count(o->GetOwner()) != 0; }
        const Sim::Attachments* GetAttachments() const override { return nullptr; }
        std::set<const UCOM::Object*> links;
    };
    Car() : UCOM::Object(4), simable(this), ai(this), vehicle(this, this), attachable(this) {}
    Simable simable;
    AI ai;
    Vehicle vehicle;
    Attachable attachable;
};

class LocalPlayerTest : public eventtest::EventSysFixture {
protected:
    void SetUp() override
    {
        eventtest::EventSysFixture::SetUp();
        gLog.clear();
        Sim::FreeAllTasks();
    }
    // Players go first, while the seams, the car, the tasks and the event system still exist: a
    // player with an engaged speed breaker posts an event as it goes. The queue is emptied after
    // that, and only then does the base fixture shut down.
    void TearDown() override
    {
        ReleaseAllEntities();
        Sim::FreeAllTasks();
        EventSys::ResetQueue(-1);
        eventtest::EventSysFixture::TearDown();
    }
    // The speed-breaker events waiting in queue 0, as (engaged, meter).
    static std::vector<std::pair<uint32_t, float>> SpeedBreakerEvents()
    {
        std::vector<std::pair<uint32_t, float>> out;
        const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
        const uint8_t* at = q->read;
        for (int i = 0; i < q->count; ++i) {
            const auto* event = reinterpret_cast<const EventSys::Event*>(at);
            if (const auto* sb = dynamic_cast<const ESpeedBreaker*>(event))
                out.emplace_back(sb->fOn, sb->fMeter);
            at += EventSys::RoundUp16(event->GetSize());
        }
        return out;
    }
    // Goes through the entity factory by hashed class name and answers null when creation fails or
    // yields another type. The player is held by the entity lists, so a test releases it or leaves
    // it to TearDown.
    static LocalPlayer* Create()
    {
        Sim::IEntity* entity = Sim::CreateEntity(UCrc32::HashString("LocalPlayer"), Sim::Param{});
        return entity != nullptr ? dynamic_cast<LocalPlayer*>(entity) : nullptr;
    }
    Devices devices;
    // The seam is declared after the object it points at, so it is destroyed first. Members
    // outlast TearDown, so the players released there still find their devices and gameplay.
    ScopedSeam<IPlayerDevices> devicesSeam{&devices};
    Milestones milestones;
    ScopedSeam<IGameplay> milestonesSeam{&milestones};
    Car car; // outlives the players, which TearDown releases
};

TEST_F(LocalPlayerTest, CreatedByNameIntoTheListsWithItsFrameTask)
{
    LocalPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(FirstLocalPlayer(), player);
    EXPECT_EQ(PlayerList::First(PLAYER_ALL), player);
    EXPECT_EQ(Sim::EntityList::First(1), player);
    EXPECT_EQ(Sim::EntityList::First(0), player);
    EXPECT_EQ(FindSibling<IPlayer>(static_cast<Sim::IEntity*>(player)), player);
    const Sim::TaskNode* task = Sim::FindTask(player->GetTaskHandle());
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->phase, 19);
    EXPECT_EQ(task->flags & Sim::TaskNode::kModeMask, Sim::TASK_PER_FRAME);
    // -1 stands for not yet set: a new player has no index, number or port until they are
    // assigned.
    EXPECT_EQ(player->GetPlayerIndex(), -1);
    EXPECT_EQ(player->GetPlayerNumber(), -1);
    EXPECT_EQ(player->GetControllerPort(), -1);
    EXPECT_EQ(player->GetFactor(0), 1.0f);
    EXPECT_FALSE(player->IsSpeedBreakerOn());
    const int32_t handle = player->GetTaskHandle();
    player->Release();
    Sim::Entity::Garbage().Flush();
    EXPECT_EQ(FirstLocalPlayer(), nullptr);
    EXPECT_EQ(PlayerList::Count(PLAYER_ALL), 0);
    const Sim::TaskNode* gone = Sim::FindTask(handle);
    // A removed task may still sit in the table with its removed flag, so either that or a failed
    // lookup counts as gone.
    EXPECT_TRUE(gone == nullptr || (gone->flags & Sim::TaskNode::kRemoved) != 0);
}

TEST_F(LocalPlayerTest, ControllerPortBindsTheDevicesOfThePort)
{
    LocalPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    // The flag asks for a reset of the pads involved. No pad is bound yet, so only the new one is
    // reset.
    player->SetControllerPort(1, true);
    EXPECT_EQ(player->GetFeedback(), &devices.pads[1]);
    EXPECT_EQ(gLog, (std::vector<std::string>{"GetFeedback(1)", "pad1.Reset"}));

    gLog.clear();
    player->SetControllerPort(1, true); // the current port: not even a rebind
    EXPECT_TRUE(gLog.empty());

    // Two ports exist, so 5 falls back to 0. The switch resets the old pad, fetches the new one
    // and resets that, in this order; with the flag false only the fetch remains.
    player->SetControllerPort(5, true); // beyond the ports: port 0
    EXPECT_EQ(player->GetControllerPort(), 0);
    EXPECT_EQ(gLog, (std::vector<std::string>{"pad1.Reset", "GetFeedback(0)", "pad0.Reset"}));

    gLog.clear();
    player->SetControllerPort(1, false);
    EXPECT_EQ(gLog, (std::vector<std::string>{"GetFeedback(1)"}));
    player->SetControllerPort(-1, false);
    EXPECT_EQ(player->GetFeedback(), nullptr);
}

TEST_F(LocalPlayerTest, FrameUpdateRunsTheSpeedBreakerFromTheCar)
{
    LocalPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    player->SetSimable(&car.simable);
    ASSERT_EQ(player->GetSimable(), &car.simable);

    // Speed is in metres per second and 2.23699 converts it to miles per hour: 29.9 mph is about
    // 13.37 and refused, 30 mph about 13.41 and enough. The meter is filled first, so the speed
    // alone decides.
    car.vehicle.speed = 29.9f / 2.23699f;
    player->FillSpeedBreaker(true);
    EXPECT_FALSE(player->ToggleSpeedBreaker());
    car.vehicle.speed = 30.0f / 2.23699f;
    EXPECT_TRUE(player->ToggleSpeedBreaker());
    EXPECT_TRUE(player->IsSpeedBreakerOn());
    // A held car ends the speed breaker on the next frame task. The off event still carries a
    // meter of 1.0, so that frame of 0.1 seconds used nothing up.
    car.vehicle.held = true;
    EXPECT_TRUE(player->OnTask(player->GetTaskHandle(), 0.1f));
    EXPECT_FALSE(player->IsSpeedBreakerOn());
    EXPECT_FALSE(player->OnTask(player->GetTaskHandle() + 1000, 0.1f));
    using E = std::pair<uint32_t, float>;
    EXPECT_EQ(SpeedBreakerEvents(), (std::vector<E>{E{1u, 1.0f}, E{0u, 1.0f}}));
}

TEST_F(LocalPlayerTest, SpeedMilestonesAreReportedOnceAboveEachMark)
{
    LocalPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    player->SetSimable(&car.simable);
    // The first mark is 100 mph, about 44.70 m/s, so 44.71 is just above it. Traced: 44.71 reports
    // 1; 50 and 44.71 stay above and add nothing; 40 falls below and arms the mark again; 44.71
    // reports 1; 70, about 157 mph, passes 150 and reports 2 alone, not 3.
    for (float speed : {44.71f, 50.0f, 44.71f, 40.0f, 44.71f, 70.0f})
    {
        car.vehicle.speed = speed;
        player->Update(1.0f / 60.0f);
    }
    EXPECT_EQ(milestones.reported, (std::vector<uint32_t>{1u, 1u, 2u}));
}

// The infraction reports waiting in queue 0, by kind.
std::vector<uint32_t> LptInfractionEvents()
{
    std::vector<uint32_t> out;
    const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
    const uint8_t* at = q->read;
    for (int i = 0; i < q->count; ++i) {
        const auto* event = reinterpret_cast<const EventSys::Event*>(at);
        if (const auto* e = dynamic_cast<const EReportInfraction*>(event))
            out.push_back(e->fType);
        at += EventSys::RoundUp16(event->GetSize());
    }
    return out;
}

// Through the game's own gameplay, the first local player's speed reports the pursuit infractions
// as the car rises past each mark: speeding above 100 mph, racing above 150, reckless driving
// above 200, once each while the car stays above, again after it fell below and once the
// infractions were cleared.
TEST_F(LocalPlayerTest, TheFirstPlayersSpeedReportsItsInfractionsAsEachMarkIsPassed)
{
    // Takes the place of the fixture's recording gameplay for this test, so passed marks come out
    // as infraction events instead of entries in a list.
    Gameplay gameplay;
    ScopedSeam<IGameplay> gameplaySeam{&gameplay};
    // The tracker is shared by the whole process; it is reset here and again at the end so that
    // marks passed in one test do not count in another.
    InfractionTracker::Get().Reset();
    LocalPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(FirstLocalPlayer(), static_cast<IPlayer*>(player));
    player->SetSimable(&car.simable);
    struct Step {
        float speed;
        std::vector<uint32_t> reported;
    };
    // In miles per hour the speeds are about 89, 112, 134, 89, 112, 157, 213 and 213. Only a newly
    // passed mark reports: going from 112 to 157 gives 2 by itself, and the second 213 gives
    // nothing.
    const Step steps[] = {
        {40.0f, {}}, {50.0f, {1u}}, {60.0f, {}}, {40.0f, {}}, {50.0f, {1u}}, {70.0f, {2u}}, {95.0f, {4u}}, {95.0f, {}},
    };
    for (const Step& step : steps) {
        EventSys::ResetQueue(0);
        car.vehicle.speed = step.speed;
        player->Update(1.0f / 60.0f);
        EXPECT_EQ(LptInfractionEvents(), step.reported) << step.speed;
    }
    // Cleared by the pursuit code while the car is still above every mark: all three again.
    InfractionTracker::Get().Clear();
    EventSys::ResetQueue(0);
    player->Update(1.0f / 60.0f);
    // At 95 m/s all three marks are passed, so one update reports them together, in the order
    // speeding, reckless driving, racing rather than by rising value.
    EXPECT_EQ(LptInfractionEvents(), (std::vector<uint32_t>{1u, 4u, 2u}));
    InfractionTracker::Get().Reset();
}

struct Pursuit : IPursuit {
    bool IsActive() const override { return active; }
    void EndPursuit() override {}
    float GetMeasure() const override { return measure; }
    bool active = false;
    float measure = 0.0f;
};

// An active pursuit, or one whose measure is 25.0 or more, holds the milestones back; once it lets
// go, a car still above a mark reports it then.
TEST_F(LocalPlayerTest, APursuitHoldsTheSpeedMilestonesBack)
{
    struct Case {
        bool active;
        float measure;
        bool held;
    };
    // The limit on the measure is inclusive: 24.99 lets the report through and 25.0 holds it.
    // Either condition is enough by itself, as the first and third rows show.
    const Case cases[] = {{true, 0.0f, true}, {false, 24.99f, false}, {false, 25.0f, true}, {true, 30.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "active " << c.active << " measure " << c.measure);
        // Each round needs a new player, since one that had already passed the mark would not
        // report it again.
        LocalPlayer* player = Create();
        ASSERT_NE(player, nullptr);
        player->SetSimable(&car.simable);
        Pursuit pursuit;
        pursuit.active = c.active;
        pursuit.measure = c.measure;
        car.ai.pursuit = &pursuit;
        milestones.reported.clear();
        car.vehicle.speed = 50.0f;
        player->Update(1.0f / 60.0f);
        EXPECT_EQ(milestones.reported, c.held ? std::vector<uint32_t>{} : std::vector<uint32_t>{1u});
        // Cleared before the local pursuit goes out of scope. The next update reports a mark that
        // was held back, while a mark already reported is not repeated, so both kinds of case end
        // with a single 1.
        car.ai.pursuit = nullptr;
        player->Update(1.0f / 60.0f);
        EXPECT_EQ(milestones.reported, std::vector<uint32_t>{1u});
        player->SetSimable(nullptr);
        player->Release();
        Sim::Entity::Garbage().Flush();
    }
}

// A scene turns an engaged speed breaker off as it starts, and no speed breaker engages while the
// scene lives.
TEST_F(LocalPlayerTest, AScriptedSceneTurnsTheSpeedBreakerOffAndKeepsItOff)
{
    // Answers every scene lookup with a blank record, so the activity can start with no scene data
    // loaded.
    struct Scenes : ICameras {
        bool FindScene(uint32_t, NISSceneRecord* out) override
        {
            *out = NISSceneRecord{};
            return true;
        }
        bool LoadAnimationData(uint32_t) override { return true; }
    } scenes;
    ScopedSeam<ICameras> scenesSeam{&scenes};
    LocalPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    player->SetSimable(&car.simable);
    car.vehicle.speed = 40.0f;
    player->FillSpeedBreaker(true);
    ASSERT_TRUE(player->ToggleSpeedBreaker());
    // Drops the engage event, so the list below holds just the one the scene causes.
    EventSys::ResetQueue(0);

    auto* scene = dynamic_cast<NISActivity*>(Sim::CreateActivity(UCrc32::HashString("NISActivity"), Sim::Param{}));
    ASSERT_NE(scene, nullptr);
    scene->Start("Intro", 0, 0, -1);
    EXPECT_FALSE(player->IsSpeedBreakerOn());
    using E = std::pair<uint32_t, float>;
    EXPECT_EQ(SpeedBreakerEvents(), (std::vector<E>{E{0u, 1.0f}}));
    EXPECT_FALSE(player->ToggleSpeedBreaker());
    // Neither the car's speed nor the meter has changed, so deleting the scene is what lets the
    // speed breaker engage again.
    delete scene;
    EXPECT_TRUE(player->ToggleSpeedBreaker());
    player->SetSimable(nullptr);
}

TEST_F(LocalPlayerTest, RumbleMessagesReachTheChannelsAndRunDownEachFrame)
{
    LocalPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    MNotifyCloseCall first(9.0f, 100.0f, 35.0f);
    Pellian::PortMessage::SendNow(&first, kControllerRumblePort);
    player->Update(0.1f);
    MNotifyCloseCall second(15.0f, 150.0f, 70.0f);
    Pellian::PortMessage::SendNow(&second, kControllerRumblePort);
    EXPECT_FLOAT_EQ(player->Rumble().ChannelA().intensity1, 0.5f);
    EXPECT_FLOAT_EQ(player->Rumble().ChannelA().remaining, 0.4f);
    // The message type picks the channel: the close calls above landed on A, while a near miss
    // lands on B and leaves A's time running.
    MNotifyNearMiss miss(3.0f, 0.0f, 140.0f);
    Pellian::PortMessage::SendNow(&miss, kControllerRumblePort);
    EXPECT_FLOAT_EQ(player->Rumble().ChannelB().remaining, 0.15f);
    // A has 0.4 seconds left and B 0.15, so one update of 0.4 runs both out.
    player->Update(0.4f);
    EXPECT_FALSE(player->Rumble().IsActive());

    // Once the player is gone its handlers are too.
    player->Release();
    Sim::Entity::Garbage().Flush();
    // There is no result to compare here: the send has only to return without reaching a handler
    // of the deleted player.
    MNotifyCloseCall late(9.0f, 100.0f, 35.0f);
    Pellian::PortMessage::SendNow(&late, kControllerRumblePort);
}

TEST_F(LocalPlayerTest, DetachingTheCarTurnsTheSpeedBreakerOff)
{
    LocalPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    player->SetSimable(&car.simable);
    ASSERT_TRUE(car.attachable.IsAttached(static_cast<Sim::IEntity*>(player)));
    car.vehicle.speed = 40.0f;
    player->AddSpeedBreaker(0.5f);
    ASSERT_TRUE(player->ToggleSpeedBreaker());
    player->ClearSimable();
    EXPECT_FALSE(player->IsSpeedBreakerOn());
    EXPECT_EQ(player->GetSimable(), nullptr);
    // With no car left a second clear does nothing, which the event list confirms: one on and one
    // off, no second off.
    player->ClearSimable();
    using E = std::pair<uint32_t, float>;
    EXPECT_EQ(SpeedBreakerEvents(), (std::vector<E>{E{1u, 0.5f}, E{0u, 0.5f}}));
}

TEST_F(LocalPlayerTest, AnEngagedSpeedBreakerTurnsOffWhenThePlayerGoes)
{
    LocalPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    player->SetSimable(&car.simable);
    car.vehicle.speed = 40.0f;
    player->AddSpeedBreaker(0.5f);
    ASSERT_TRUE(player->ToggleSpeedBreaker());
    // There is no ClearSimable first: the release itself must post the off event, with the meter
    // as it stood, so that listeners are not left with a speed breaker that is still on.
    player->Release();
    Sim::Entity::Garbage().Flush();
    using E = std::pair<uint32_t, float>;
    EXPECT_EQ(SpeedBreakerEvents(), (std::vector<E>{E{1u, 0.5f}, E{0u, 0.5f}}));
}

} // namespace

// A HUD system that makes one UCOM object per HUD and records what it was asked.
struct HudMaker : IHudSystem {
    UCOM::Object* CreatePlayerHud(int type, const char* package, IPlayer* player, int index) override
    {
        made.push_back(std::to_string(type) + ":" + package + ":" + std::to_string(index));
        players.push_back(player);
        ++live;
        return new UCOM::Object(1);
    }
    void DestroyPlayerHud(UCOM::Object* hud) override
    {
        --live;
        delete hud;
    }
    std::vector<std::string> made;
    std::vector<IPlayer*> players;
    // HUDs made and not yet destroyed. A count of 1 after a replacement shows that the old one was
    // destroyed, and 0 that none is left.
    int live = 0;
};

TEST_F(LocalPlayerTest, HudTypeChoosesThePackageAndReplacesTheHud)
{
    HudMaker huds;
    ScopedSeam<IHudSystem> hudSeam(&huds);
    LocalPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    // Without a player index no HUD is made, but the type is kept.
    player->SetHudType(1);
    EXPECT_EQ(player->GetHud(), nullptr);
    EXPECT_EQ(player->GetHudType(), 1);
    player->SetPlayerIndex(2);
    // Types 3 and 4 have packages of their own; 1 and the unlisted 7 share the single race one.
    // The index is passed on but does not choose the package: type 3 with index 2 gives
    // 3:HUD_Player1.fng:2.
    const struct {
        int type;
        const char* package;
    } cases[] = {{3, "HUD_Player1.fng"}, {4, "HUD_Player2.fng"}, {1, "HUD_SingleRace.fng"}, {7, "HUD_SingleRace.fng"}};
    for (const auto& c : cases) {
        player->SetHudType(c.type);
        ASSERT_NE(player->GetHud(), nullptr) << c.type;
        EXPECT_EQ(huds.made.back(), std::to_string(c.type) + ":" + c.package + ":2");
        EXPECT_EQ(huds.players.back(), player);
        EXPECT_EQ(huds.live, 1) << "the old HUD goes before the new one is made";
    }
    player->SetHudType(0);
    EXPECT_EQ(player->GetHud(), nullptr);
    EXPECT_EQ(huds.live, 0);
    player->SetHudType(3);
    // Released here and not left to TearDown, because huds ends with the test body and the player
    // destroys its HUD through it.
    player->Release();
    Sim::Entity::Garbage().Flush();
    EXPECT_EQ(huds.live, 0) << "the player's HUD goes with the player";
}

TEST_F(LocalPlayerTest, AMissingHudIsMadeAgainOnlyWhileNothingHoldsTheGame)
{
    HudMaker huds;
    ScopedSeam<IHudSystem> hudSeam(&huds);
    LocalPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    player->SetHudType(1); // no index yet: nothing made
    player->SetPlayerIndex(0);
    GamePause::Reset();
    // A counter of 1 means something holds the game, and Update then makes no HUD though type and
    // index are both set. GamePause is shared state, so it is reset before and after.
    GamePause::GetState().counter = 1;
    player->Update(1.0f / 60.0f);
    EXPECT_TRUE(huds.made.empty());
    GamePause::GetState().counter = 0;
    player->Update(1.0f / 60.0f);
    ASSERT_EQ(huds.made.size(), 1u);
    EXPECT_EQ(huds.made[0], "1:HUD_SingleRace.fng:0");
    player->Update(1.0f / 60.0f);
    EXPECT_EQ(huds.made.size(), 1u) << "a HUD that exists is kept";
    player->ReleaseHud();
    player->Update(1.0f / 60.0f);
    EXPECT_EQ(huds.made.size(), 2u);
    // The HUD system leaves with this test, before the fixture releases the player.
    player->ReleaseHud();
    EXPECT_EQ(huds.live, 0);
    GamePause::Reset();
}

// What other parts of the game ask of a player through IPlayer: the local player answers with its
// own state, a remote player as a player without devices or speed breaker.
TEST_F(LocalPlayerTest, PlayersAnswerThroughTheInterface)
{
    LocalPlayer* local = Create();
    ASSERT_NE(local, nullptr);
    Sim::IEntity* entity = Sim::CreateEntity(UCrc32::HashString("OnlineRemotePlayer"), Sim::Param{});
    IPlayer* remote = entity != nullptr ? FindSibling<IPlayer>(entity) : nullptr;
    ASSERT_NE(remote, nullptr);
    local->SetSimable(&car.simable);
    car.vehicle.speed = 40.0f;
    local->SetControllerPort(1, false);

    IPlayer* players[2] = {local, remote};
    // Both players get the same calls, so the rows below show which of them keeps the values. For
    // the local meter, filled to 1.0 and then less 0.25 gives 0.75; the capacity of 2 does not
    // change that fraction.
    for (IPlayer* p : players) {
        p->SetNosRechargeModifier(0.5f);
        p->SetNosTorqueModifier(0.25f);
        p->SetNosThirdModifier(2.0f);
        p->SetNoBrakes(1);
        p->SetSpeedBreakerCapacity(2.0f);
        p->FillSpeedBreaker(true);
        p->AddSpeedBreaker(-0.25f);
    }
    struct Row {
        const char* what;
        float local, remote;
        float (*ask)(IPlayer*);
    };
    const Row rows[] = {
        {"controller port", 1, -1, [](IPlayer* p) { return float(p->GetControllerPort()); }},
        {"factor 1", 0.5f, 1, [](IPlayer* p) { return p->GetNosRechargeModifier(); }},
        {"factor 2", 0.25f, 1, [](IPlayer* p) { return p->GetNosTorqueModifier(); }},
        {"factor 3", 2, 1, [](IPlayer* p) { return p->GetNosThirdModifier(); }},
        {"player flag", 1, 0, [](IPlayer* p) { return float(p->GetNoBrakes()); }},
        {"meter", 0.75f, 0, [](IPlayer* p) { return p->GetSpeedBreakerMeter(); }},
        {"idle", 1, 1, [](IPlayer* p) { return float(p->IsSpeedBreakerIdle()); }},
        {"has feedback", 1, 0, [](IPlayer* p) { return float(p->GetFeedback() != nullptr); }},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.ask(local), row.local) << row.what;
        EXPECT_EQ(row.ask(remote), row.remote) << row.what;
    }

    // Engaged, the local player is no longer idle; emptying the meter turns it off again.
    ASSERT_TRUE(local->ToggleSpeedBreaker());
    EXPECT_FALSE(static_cast<IPlayer*>(local)->IsSpeedBreakerIdle());
    static_cast<IPlayer*>(local)->FillSpeedBreaker(false);
    EXPECT_TRUE(static_cast<IPlayer*>(local)->IsSpeedBreakerIdle());
    EXPECT_EQ(static_cast<IPlayer*>(local)->GetSpeedBreakerMeter(), 0.0f);
    static_cast<IPlayer*>(local)->AddSpeedBreaker(5.0f);
    EXPECT_EQ(static_cast<IPlayer*>(local)->GetSpeedBreakerMeter(), 1.0f) << "kept within 0..1";

    // Without a body, the position is zero for both.
    for (IPlayer* p : players) {
        const bVector3 at = p->GetPosition();
        EXPECT_EQ(at.x, 0.0f);
        EXPECT_EQ(at.y, 0.0f);
        EXPECT_EQ(at.z, 0.0f);
    }
}

// The front end's controller settings, one record per player index.
struct ProfileFrontEnd : IFrontEnd {
    // Only index 1 has a record. Each question is logged, so a test can tell an index that was not
    // asked about from one answered with null.
    const ControllerSettings* GetControllerSettings(int playerIndex) override
    {
        asked.push_back(playerIndex);
        return playerIndex == 1 ? record : nullptr;
    }
    const ControllerSettings* record = nullptr;
    std::vector<int> asked;
};

// The local player hands out the front end's controller settings of its index (none for a
// negative index, without asking); a remote player has none. Every player answers the reserved
// query false.
TEST_F(LocalPlayerTest, TheProfileRecordIsTheFrontEndsControllerSettingsOfThePlayersIndex)
{
    static const int kRecordStandIn = 0;
    ProfileFrontEnd frontEnd;
    frontEnd.record = reinterpret_cast<const ControllerSettings*>(&kRecordStandIn);
    ScopedSeam<IFrontEnd> installed(&frontEnd);
    LocalPlayer* local = Create();
    ASSERT_NE(local, nullptr);
    Sim::IEntity* entity = Sim::CreateEntity(UCrc32::HashString("OnlineRemotePlayer"), Sim::Param{});
    IPlayer* remote = entity != nullptr ? FindSibling<IPlayer>(entity) : nullptr;
    ASSERT_NE(remote, nullptr);
    IPlayer* player = local;
    EXPECT_EQ(player->GetProfileRecord(), nullptr); // index -1
    EXPECT_TRUE(frontEnd.asked.empty());
    player->SetPlayerIndex(1);
    EXPECT_EQ(player->GetProfileRecord(), frontEnd.record);
    // Index 0 is asked about and answered with null, unlike -1, which stops before the front end.
    player->SetPlayerIndex(0);
    EXPECT_EQ(player->GetProfileRecord(), nullptr);
    EXPECT_EQ(frontEnd.asked, (std::vector<int>{1, 0}));
    remote->SetPlayerIndex(1);
    EXPECT_EQ(remote->GetProfileRecord(), nullptr);
    EXPECT_FALSE(player->ReservedQuery());
    EXPECT_FALSE(remote->ReservedQuery());
}

// Blocking the game's input stops the forces and the rumble of each local player's device.
TEST_F(LocalPlayerTest, BlockingInputResetsThePlayersFeedbackDevice)
{
    LocalPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    player->SetControllerPort(1, false);
    InstallInputBlocking();
    // Binding the port logged its own fetch; that is cleared so that the two resets stand alone.
    gLog.clear();
    Seam<Sim::IInputBlocking>::Get().ResetFeedback(player);
    Seam<Sim::IInputBlocking>::Install(nullptr);
    EXPECT_EQ(gLog, (std::vector<std::string>{"pad1.ResetForces", "pad1.Reset"}));
}

TEST_F(LocalPlayerTest, TheInputDeviceReportsTheKindOfTheControllerOnThePlayersPort)
{
    LocalPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetInputDevice(), nullptr); // no port yet
    IPlayer* asPlayer = player;

    struct Case {
        const char* what;
        int port;
        int deviceKind; // what the port's device answers (kNoKind: nothing)
        bool reported;
        int kind;
    } cases[] = {
        {"steering wheel", 1, 2, true, 2},
        {"analogue stick", 0, 3, true, 3},
        {"keyboard only", 0, 0, true, 0},
        {"linear", 1, 1, true, 1},
        {"no controller that drives", 1, Devices::kNoKind, false, -1},
        {"a kind the steering does not know", 0, 7, false, -1},
    };
    for (const Case& c : cases) {
        // The second and third rows share port 0, where setting the current port again does
        // nothing, so the new kind is seen only because the device asks for it at each call.
        devices.kinds[c.port] = c.deviceKind;
        player->SetControllerPort(c.port, false);
        const IPlayerInputDevice* device = asPlayer->GetInputDevice();
        ASSERT_NE(device, nullptr) << c.what;
        // Kinds 0 to 3 are passed on. For 7 the call answers false and kind must keep this -1,
        // even though the device table had given a value.
        int kind = -1;
        EXPECT_EQ(device->GetControllerKind(&kind), c.reported) << c.what;
        EXPECT_EQ(kind, c.kind) << c.what;
    }

    // Asked afresh: a wheel plugged into the bound port is reported at once.
    player->SetControllerPort(1, false);
    devices.kinds[1] = 2;
    int kind = -1;
    ASSERT_TRUE(player->GetInputDevice()->GetControllerKind(&kind));
    EXPECT_EQ(kind, 2);

    // The built port table answers nothing for a port it has no device on.
    IPlayerDevices built;
    kind = -1;
    EXPECT_FALSE(built.GetControllerKind(InputPortTable::kMaxPorts, &kind));
    EXPECT_EQ(kind, -1);
}

// The data layer sees the player's pursuit through the car's vehicle AI: the meter, the cooldown
// (its length is the attribute minus 7), the cost and the counters; nothing without a pursuit.
TEST(DataLinkPursuitView, ThePlayersPursuitReachesTheDataLayerThroughTheVehicleAI)
{
    struct Chase : IPursuit {
        bool IsActive() const override { return true; }
        void EndPursuit() override {}
        float GetMeterValue() const override { return -0.4f; }
        float GetCooldownLength() const override { return 10.0f; }
        float GetCooldownTimeLeft() const override { return 2.5f; }
        int32_t CostToState() const override { return -5; }
        Statistics GetStatistics() const override
        {
            Statistics s;
            s.copsDeployed = 4;
            s.copsDisabled = 3;
            s.roadBlocksDodged = 2;
            s.spikeStripsDodged = 1;
            s.bounty = 900;
            return s;
        }
    } chase;
    Car car;
    DataLinkVehicle view;
    view.Bind(&car.vehicle);
    EXPECT_TRUE(view.Has(DALLiveVehicle::kIVehicle | DALLiveVehicle::kIVehicleAI));
    EXPECT_EQ(view.Pursuit(), nullptr);
    EXPECT_FALSE(view.AIPursuitState());
    // The view was bound before this, so it must look up the pursuit through the AI at each
    // question instead of keeping what it found when bound.
    car.ai.pursuit = &chase;
    const DALPursuitView* pursuit = view.Pursuit();
    ASSERT_NE(pursuit, nullptr);
    EXPECT_TRUE(view.AIPursuitState());
    EXPECT_FLOAT_EQ(pursuit->MeterValue(), -0.4f);
    // The attribute carries the offset on top of the length: 10 becomes 17, and taking 7 off gives
    // 10 again.
    EXPECT_FLOAT_EQ(pursuit->CooldownAttribute() - DataLinkPursuit::kCooldownAttributeOffset, 10.0f);
    EXPECT_FLOAT_EQ(pursuit->CooldownTimer(), 2.5f);
    EXPECT_EQ(pursuit->CostToState(), 0u); // a negative total is no cost
    // Counters 1 to 5 follow the statistics: deployed 4, disabled 3, road blocks 2, spike strips
    // 1, bounty 900. 0 and 6 lie just outside that range and answer 0.
    const int32_t counters[] = {0, 4, 3, 2, 1, 900, 0};
    for (int n = 0; n <= 6; ++n)
        EXPECT_EQ(pursuit->Counter(n), counters[n]) << n;
}

// The pause tests' view of the game: a published scene blocks pausing until it has finished and
// plays while it plays; the first local player's HUD blocks it while its fade plays; the screen
// effects are the first visual treatment's amounts.
TEST_F(LocalPlayerTest, PauseWorldReadsTheSceneTheHudFadeAndTheScreenEffects)
{
    struct Scene : INIS {
        bool MayEnd() const override { return true; }
        void End() override {}
        void SetPreMovie(const char*) override {}
        void SetPostMovie(const char*) override {}
        void Start(const char*, int32_t, uint32_t, int32_t) override {}
        NISCarList* GetCarList() override { return nullptr; }
        void SetPixelation(int) override {}
        void ShowHud(bool) override {}
        void GetSceneMatrix(bMatrix4* out) const override { bIdentityMatrix(out); }
        bool IsCameraTakeRunning() const override { return false; }
        NISSceneObject* GetSceneObject() override { return nullptr; }
        bool IsPlaying() const override { return playing; }
        bool IsFinished() const override { return finished; }
        // Neither playing nor finished is the state of a scene still loading, which blocks pausing
        // although nothing plays yet.
        bool playing = false, finished = false;
    } scene;
    DataLinkPauseWorld world;
    EXPECT_FALSE(world.SceneBlocksPause());
    EXPECT_FALSE(world.ScenePlaying());
    INIS::Publish(&scene);
    EXPECT_TRUE(world.SceneBlocksPause()) << "a scene still loading blocks pausing";
    EXPECT_FALSE(world.ScenePlaying());
    scene.playing = true;
    EXPECT_TRUE(world.ScenePlaying());
    scene.playing = false;
    scene.finished = true;
    EXPECT_FALSE(world.SceneBlocksPause());
    // Withdrawn because scene is a local object and the published pointer would outlive it.
    INIS::Publish(nullptr);

    struct FadeHud : UCOM::Object {
        struct Fade : IFadeToBlack {
            using IFadeToBlack::IFadeToBlack;
            void FadeIn() override {}
            void FadeOut() override {}
            bool IsFading() const override { return fading; }
            bool fading = false;
        };
        FadeHud() : UCOM::Object(1), fade(this) {}
        Fade fade;
    };
    struct FadeHuds : IHudSystem {
        UCOM::Object* CreatePlayerHud(int, const char*, IPlayer*, int) override { return last = new FadeHud; }
        void DestroyPlayerHud(UCOM::Object* hud) override { delete hud; }
        FadeHud* last = nullptr;
    } huds;
    ScopedSeam<IHudSystem> hudSeam(&huds);
    EXPECT_FALSE(world.PlayerFading());
    LocalPlayer* player = Create();
    ASSERT_NE(player, nullptr);
    // The index comes first, because setting a type on a player without one makes no HUD.
    player->SetPlayerIndex(0);
    player->SetHudType(1);
    ASSERT_NE(huds.last, nullptr);
    EXPECT_FALSE(world.PlayerFading());
    huds.last->fade.fading = true;
    EXPECT_TRUE(world.PlayerFading());
    player->Release();
    Sim::Entity::Garbage().Flush();

    float amount = -1.0f;
    GetVisualTreatment(1)->effects[3].amount = 0.5f;
    EXPECT_TRUE(world.ScreenEffectAmount(3, &amount));
    EXPECT_EQ(amount, 0.5f);
    // The treatment is shared, so the amount is not left at 0.5 for later tests.
    GetVisualTreatment(1)->effects[3].amount = 0.0f;
    // kEffectCount is one past the last effect, so there is no amount to read and the answer is
    // false.
    EXPECT_FALSE(world.ScreenEffectAmount(IVisualTreatment::kEffectCount, &amount));
}
