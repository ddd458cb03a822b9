// The online racers of the online entities and the game vehicle behind them: a racer is made for
// every online entity's vehicle through the gameplay services and dropped with it, the world's
// racers reach their cars through it (the sender packs the local human's recorded state, a remote
// racer's car takes the states received and drives its vehicle), the vehicle view reads and
// drives a vehicle's parts, the race start of the simulation starts the online race, a load event
// readies the racers in the hub, and the race flow's world lists the players' cars.
#include "../engine/SimTestGameState.h"
#include "game/core/UCrc32.h"
#include "game/data/commands/CarData.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/frame/MainEventActions.h"
#include "game/engine/services/OnlineClock.h"
#include "game/engine/sim/SimActivity.h"
#include "game/gameplay/OnlinePlayers.h"
#include "game/gameplay/opponents/GOpponent.h"
#include "game/gameplay/opponents/GOpponentManager.h"
#include "game/gameplay/opponents/GOpponentServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/online/public/IOnline.h"
#include "game/online/OnlineActiveGame.h"
#include "game/online/OnlineCarStates.h"
#include "game/online/OnlineCarVehicle.h"
#include "game/online/OnlineClockSync.h"
#include "game/online/OnlineEntityRacer.h"
#include "game/online/OnlineGameRoom.h"
#include "game/online/OnlineMessageHandlers.h"
#include "game/online/OnlineMessagePool.h"
#include "game/online/OnlineMessages.h"
#include "game/online/OnlineRaceFlowWorld.h"
#include "game/online/OnlineRacers.h"
#include "game/online/OnlineTransport.h"
#include "game/render/cars/OnlineRaceState.h"
#include "game/script/ScriptMessages.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/events/SimableStandIn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// ---- a game vehicle: simulation object, vehicle, body, input, gearbox, chassis, rigid-body vehicle ----

struct OerCar;

struct OerSimable : simtest::RegisteredSimable {
    OerSimable(UCOM::Object* owner, OerCar* car) : simtest::RegisteredSimable(owner), car(car) {}
    IRigidBody* GetRigidBody() override;
    UCOM::Object* GetEntity() override;
    uint32_t GetWorldID() const override { return 0x5150u; }
    OerCar* car;
};

struct OerVehicle : simtest::QuietVehicle {
    using simtest::QuietVehicle::QuietVehicle;
    bool IsActive() const override { return active; }
    void Activate() override { active = true; }
    void Deactivate() override { active = false; }
    int GetDriverClass() const override { return 6; }
    void SetPhysicsMode(int m) override { mode = m; }
    int GetPhysicsMode() const override { return mode; }
    bool active = true;
    int mode = 2;
};

struct OerBody : IRigidBody {
    explicit OerBody(UCOM::Object* owner) : IRigidBody(owner) {}
    float GetMass() const override { return 1200.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override
    {
        position = p;
        ++placed;
    }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{2.0f, 1.5f, 4.5f}; }
    void SetLinearVelocity(const bVector3& v) override { velocity = v; }
    void SetAngularVelocity(const bVector3& w) override { angular = w; }
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    void GetAngularVelocity(bVector3* out) const override { *out = angular; }
    void GetOrientation(bVector4* out) const override { *out = orientation; }
    void SetOrientation(const bVector4& q) override { orientation = q; }
    void GetForwardVector(bVector3* out) const override { *out = bVector3{0.0f, 0.0f, 1.0f}; }
    bVector3 position{0.0f, 0.0f, 0.0f}, velocity{0.0f, 0.0f, 0.0f}, angular{0.0f, 0.0f, 0.0f};
    bVector4 orientation{0.0f, 0.0f, 0.0f, 1.0f};
    int placed = 0;
};

struct OerInput : IVehicleInput {
    explicit OerInput(UCOM::Object* owner) : IVehicleInput(owner) {}
    void SetControlSteering(float v) override { steering = v; }
    void SetControlGas(float v) override { gas = v; }
    void SetControlBrake(float v) override { brake = v; }
    void SetControlHandBrake(float v) override { handBrake = v; }
    void SetControlNOS(bool on) override { nos = on; }
    float GetControlSteering() const override { return steering; }
    float GetControlGas() const override { return gas; }
    float GetControlBrake() const override { return brake; }
    float GetControlHandBrake() const override { return handBrake; }
    bool GetControlNOS() const override { return nos; }
    float steering = 0.0f, gas = 0.0f, brake = 0.0f, handBrake = 0.0f;
    bool nos = false;
};

struct OerGearbox : ITransmission {
    explicit OerGearbox(UCOM::Object* owner) : ITransmission(owner) {}
    int GetGear() const override { return gear; }
    bool Shift(int g, bool force) override
    {
        if (!force)
            return false;
        gear = g;
        ++shifts;
        return true;
    }
    int gear = 1;
    int shifts = 0;
};

struct OerChassis : IChassis {
    explicit OerChassis(UCOM::Object* owner) : IChassis(owner) {}
    const bVector3* GetWheelPosition(int) const override { return nullptr; }
    void MatchSpeed(float, bool) override {}
    bool IsWheelOnGround(int wheel) const override { return wheel < grounded; }
    int grounded = 4;
};

struct OerRBVehicle : IRBVehicle {
    explicit OerRBVehicle(UCOM::Object* owner) : IRBVehicle(owner) {}
    void SetSpeedBreakerMass(float) override {}
    void EnableObjectCollisions(bool) override {}
    bool ObjectCollisionsEnabled() const override { return true; }
    void SetTimedMode(int, float) override {}
    void SetSpeedBreakerImmunity(bool) override {}
    void SetVelocityOffset(const bVector3& v) override { offset = v; }
    void SetYawRateOffset(float r) override { yawRate = r; }
    bVector3 offset{0.0f, 0.0f, 0.0f};
    float yawRate = 0.0f;
};

struct OerCarHolder {
    UCOM::Object object{8};
};

struct OerCar : OerCarHolder {
    OerCar()
        : sim(&object, this), vehicle(&object, &sim), body(&object), input(&object), gearbox(&object),
          chassis(&object), rb(&object)
    {
    }
    OerSimable sim;
    OerVehicle vehicle;
    OerBody body;
    OerInput input;
    OerGearbox gearbox;
    OerChassis chassis;
    OerRBVehicle rb;
    UCOM::Object* entity = nullptr;
};

IRigidBody* OerSimable::GetRigidBody() { return &car->body; }
UCOM::Object* OerSimable::GetEntity() { return car->entity; }

// A simulation object with no parts at all.
struct OerBareCar {
    UCOM::Object object{2};
    simtest::RegisteredSimable sim{&object};
};

// ---- an online entity: the entity and its online player ----

struct OerEntityIface : Sim::IEntity {
    explicit OerEntityIface(UCOM::Object* owner) : Sim::IEntity(owner) {}
    void SetSimable(UCOM::IUnknown* object) override { simable = FindSibling<ISimable>(object); }
    void ClearSimable() override { simable = nullptr; }
    ISimable* GetSimable() const override { return simable; }
    const bVector3* GetPosition() const override { return nullptr; }
    void Release() override { ++released; }
    bool AttachSimable(UCOM::IUnknown*) override { return false; }
    bool DetachSimable(UCOM::IUnknown*) override { return false; }
    const Sim::Attachments* GetAttachments() const override { return nullptr; }
    ISimable* simable = nullptr;
    int released = 0;
};

struct OerOnlinePlayer : IOnlinePlayer {
    explicit OerOnlinePlayer(UCOM::Object* owner) : IOnlinePlayer(owner) {}
    void SetOnlineRacer(OnlineRacer* r) override { racer = r; }
    OnlineRacer* GetOnlineRacer() override { return racer; }
    void SampleNow() override {}
    void BumpSequence() override {}
    OnlineRacer* racer = nullptr;
};

struct OerEntityHolder {
    UCOM::Object object{3};
};

struct OerEntity : OerEntityHolder {
    OerEntity() : iface(&object), online(&object) {}
    ~OerEntity() { delete online.racer; }
    OerEntityIface iface;
    OerOnlinePlayer online;
};

// An entity without an online player.
struct OerPlainEntity {
    UCOM::Object object{2};
    OerEntityIface iface{&object};
};

// Opponents whose vehicles and entities are the test's; the racers come from the gameplay's own
// GiveOnlineRacer and DropOnlineRacer.
struct OerServices : GOpponentServices {
    bool IsOnlineMode() override { return true; }
    bool IsInOnlineGame(int32_t) override { return true; }
    bool FindOnlineUserId(const char*, int32_t*) override { return false; }
    ISimable* CreateVehicle(const GOpponentVehicleRequest&) override
    {
        if (cars.empty())
            return nullptr;
        OerCar* car = cars.front();
        cars.pop_front();
        return &car->sim;
    }
    Sim::IEntity* CreateEntity(const char*) override
    {
        if (entities.empty())
            return nullptr;
        OerEntity* entity = entities.front();
        entities.pop_front();
        return &entity->iface;
    }
    void AttachEntity(Sim::IEntity* entity, ISimable* vehicle) override
    {
        GOpponentServices::AttachEntity(entity, vehicle);
        auto* sim = static_cast<OerSimable*>(vehicle);
        if (entity != nullptr && sim != nullptr)
            sim->car->entity = entity->GetOwner();
    }
    void SetModeWord(ISimable*, int) override {}
    void SetCollides(ISimable*, bool) override {}
    std::deque<OerCar*> cars;
    std::deque<OerEntity*> entities;
};

struct OerPeers : IOnlinePeerGame {
    std::vector<std::vector<uint8_t>> sent;
    void SendToAll(const uint8_t* bytes, int32_t count, bool, int32_t) override
    {
        sent.emplace_back(bytes, bytes + count);
    }
    int32_t PlayerCount() override { return 2; }
    int32_t PlayerAt(int32_t index) override { return index == 0 ? 1 : (index == 1 ? 7 : -1); }
    int32_t LocalPlayer() override { return 1; }
    const char* PlayerName(int32_t playerId) override
    {
        return playerId == 1 ? "me" : (playerId == 7 ? "rival" : nullptr);
    }
};

// What the transport hands on while a test looks at the car states itself.
struct OerSeen {
    uint32_t racerId = 0;
    ExtrapolatedCar car;
    bool taken = false;
};
OerSeen* gOerSeen = nullptr;
void OerCatchCarState(IOnlineMessage& message, int32_t)
{
    if (gOerSeen == nullptr || message.GetTypeId() != OLMSGType_CarState)
        return;
    auto& state = static_cast<OLMSG_CarState&>(message);
    gOerSeen->racerId = state.racerId;
    gOerSeen->taken = OnlineUnpackCarState(state, gOerSeen->car, nullptr, 100.0f, false, 0.0f);
}

class OerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        config.allocator = &allocator;
        config.queueSize[0] = 0x1000;
        config.queueSize[1] = 256;
        config.queueSize[2] = 256;
        config.queueSize[3] = 256;
        config.postOffice = 1;
        ASSERT_TRUE(EventSys::Init(config));
        simtest::StartSimulation();
        GOpponentServices::Install(&services);
        GOpponentManager::DestroyForTests();
        manager = GOpponentManager::Create();
        InitOnlineMessagePool();
        InstallOnlineMessageHandlers();
        OnlineClearRacerCars();
        GetOnlineActiveGameState() = OnlineActiveGameState{};
        OnlineRaceState::Get().Init();
    }
    void TearDown() override
    {
        OnlineClearRacerCars();
        if (OnlineActiveGameManager::Get() != nullptr) {
            OnlineActiveGameManager::Get()->OnGameLeft();
            OnlineActiveGameManager::Destroy();
        }
        ClearAllOnlineMessages();
        SetOnlinePeerGame(nullptr);
        SetOnlineMessageHandler(nullptr);
        GetOnlineActiveGameState() = OnlineActiveGameState{};
        GOpponentManager::DestroyForTests();
        GOpponentServices::Install(nullptr);
        simtest::StopSimulation();
        EventSys::Shutdown();
    }
    ActiveGame* Join()
    {
        if (!OnlineActiveGameManager::Create())
            return nullptr;
        OnlineActiveGameManager::Get()->OnGameJoined(&peers, 0);
        return GetActiveGame();
    }
    void Pump()
    {
        while (EventSys::Pump(0)) {
        }
    }
    EventSys::EventAllocator allocator;
    EventSys::Config config;
    OerServices services;
    OerPeers peers;
    GOpponentManager* manager = nullptr;
};

TEST_F(OerFixture, AnOnlineEntityGetsARacerForItsVehicleAndDropsItWithIt)
{
    OerCar car;
    OerEntity entity;
    ASSERT_EQ(OnlineEntityRacer::LiveCount(), 0);
    GOpponentServices& gameplay = services; // the gameplay's own operations, not overridden
    ASSERT_TRUE(gameplay.GiveOnlineRacer(&entity.iface, &car.sim, false));
    ASSERT_NE(entity.online.racer, nullptr);
    OnlineEntityRacer* first = OnlineEntityRacer::FindByVehicle(&car.sim);
    EXPECT_EQ(static_cast<OnlineRacer*>(first), entity.online.racer);
    EXPECT_EQ(OnlineEntityRacer::LiveCount(), 1);

    // A second racer replaces (and deletes) the first.
    ASSERT_TRUE(gameplay.GiveOnlineRacer(&entity.iface, &car.sim, true));
    EXPECT_EQ(OnlineEntityRacer::LiveCount(), 1);
    ASSERT_NE(OnlineEntityRacer::FindByVehicle(&car.sim), nullptr);
    EXPECT_TRUE(OnlineEntityRacer::FindByVehicle(&car.sim)->Broadcast());

    gameplay.DropOnlineRacer(&entity.iface);
    EXPECT_EQ(entity.online.racer, nullptr);
    EXPECT_EQ(OnlineEntityRacer::LiveCount(), 0);
    EXPECT_EQ(OnlineEntityRacer::FindByVehicle(&car.sim), nullptr);

    // An entity without an online player gets none, and nothing is made for it.
    OerPlainEntity plain;
    EXPECT_FALSE(gameplay.GiveOnlineRacer(&plain.iface, &car.sim, false));
    EXPECT_FALSE(gameplay.GiveOnlineRacer(nullptr, &car.sim, false));
    EXPECT_EQ(OnlineEntityRacer::LiveCount(), 0);
}

TEST_F(OerFixture, AtMostThirtyRacersLiveAtOnce)
{
    std::vector<OnlineRacer*> made;
    for (int i = 0; i < OnlineEntityRacer::kLiveRacers; ++i)
        made.push_back(Seam<IOnline>::Get().CreateOnlineRacer(nullptr, false));
    for (OnlineRacer* racer : made)
        EXPECT_NE(racer, nullptr);
    EXPECT_EQ(Seam<IOnline>::Get().CreateOnlineRacer(nullptr, false), nullptr);
    delete made.back();
    made.pop_back();
    OnlineRacer* again = Seam<IOnline>::Get().CreateOnlineRacer(nullptr, false);
    EXPECT_NE(again, nullptr) << "a deleted racer frees its place";
    made.push_back(again);
    for (OnlineRacer* racer : made)
        delete racer;
    EXPECT_EQ(OnlineEntityRacer::LiveCount(), 0);
}

TEST_F(OerFixture, TheVehicleViewReadsAndDrivesTheVehiclesParts)
{
    OerCar car;
    car.body.position = bVector3{1.0f, 2.0f, 3.0f};
    car.body.velocity = bVector3{4.0f, 0.0f, -3.0f};
    car.body.angular = bVector3{0.0f, 0.5f, 0.0f};
    car.body.orientation = bVector4{0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f)};
    car.input.steering = -0.5f;
    car.input.gas = 1.0f;
    car.input.brake = 0.25f;
    car.input.nos = true;
    car.gearbox.gear = 3;
    car.chassis.grounded = 2;
    OnlineCarVehicle view(&car.sim);

    const OnlineVehicleBody body = view.Body();
    EXPECT_EQ(body.position[0], 1.0f);
    EXPECT_EQ(body.position[2], 3.0f);
    EXPECT_EQ(body.velocity[0], 4.0f);
    EXPECT_EQ(body.angularVelocity[1], 0.5f);
    EXPECT_FLOAT_EQ(body.orientation[1], std::sqrt(0.5f));
    EXPECT_EQ(view.WorldId(), 0x5150u);
    EXPECT_EQ(view.DriverClass(), 6);
    EXPECT_TRUE(view.IsActive());
    EXPECT_EQ(view.WheelCount(), 4);
    EXPECT_EQ(view.WheelsOnGround(), 2);
    EXPECT_FLOAT_EQ(view.BoundingRadius(), 2.25f);
    const OnlineVehicleControls controls = view.Controls();
    EXPECT_EQ(controls.steering, -0.5f);
    EXPECT_EQ(controls.control1, 1.0f);
    EXPECT_EQ(controls.control2, 0.25f);
    EXPECT_TRUE(controls.powerRequest);
    EXPECT_EQ(view.Gear(), 3);

    const float p[3] = {9.0f, 8.0f, 7.0f};
    const float v[3] = {1.0f, 1.0f, 1.0f};
    const float q[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    view.SetPosition(p);
    view.SetVelocity(v);
    view.SetOrientation(q);
    EXPECT_EQ(car.body.position.x, 9.0f);
    EXPECT_EQ(car.body.velocity.z, 1.0f);
    EXPECT_EQ(car.body.orientation.w, 1.0f);
    OnlineVehicleControls drive;
    drive.steering = 0.75f;
    drive.control3 = 1.0f;
    view.SetControls(drive);
    EXPECT_EQ(car.input.steering, 0.75f);
    EXPECT_EQ(car.input.handBrake, 1.0f);
    EXPECT_FALSE(car.input.nos);
    view.SetGear(3);
    EXPECT_EQ(car.gearbox.shifts, 0) << "the gear it is in already";
    view.SetGear(5);
    EXPECT_EQ(car.gearbox.gear, 5);
    view.SetControlMode(1);
    EXPECT_EQ(car.vehicle.mode, 1);
    EXPECT_EQ(view.ControlMode(), 1);
    EXPECT_TRUE(view.HasRigidBodyVehicle());
    const float correction[3] = {0.5f, 0.0f, -0.5f};
    view.NotifyVelocityCorrection(correction);
    view.NotifyAngularCorrection(0.25f);
    EXPECT_EQ(car.rb.offset.z, -0.5f);
    EXPECT_EQ(car.rb.yawRate, 0.25f);
    EXPECT_FALSE(view.HasRacerHandle()) << "no race status";
    EXPECT_FALSE(view.HasFinished());
    view.Deactivate();
    EXPECT_FALSE(car.vehicle.active);

    // A simulation object without parts answers as a car without them; nothing is touched.
    OerBareCar bare;
    OnlineCarVehicle none(&bare.sim);
    EXPECT_FALSE(none.IsActive());
    EXPECT_EQ(none.Body().position[0], 0.0f);
    EXPECT_EQ(none.Body().orientation[3], 1.0f);
    EXPECT_EQ(none.WheelCount(), 0);
    EXPECT_EQ(none.Gear(), 0);
    EXPECT_EQ(none.DriverClass(), -1);
    EXPECT_FALSE(none.HasRigidBodyVehicle());
    none.SetPosition(p);
    none.SetControls(drive);
    none.SetGear(2);
    OnlineCarVehicle unbound;
    EXPECT_EQ(unbound.WorldId(), 0u);
    EXPECT_EQ(unbound.Controls().control1, 0.0f);
}

// The whole way: the remote racer spawned for a peer and the local human each drive a car with an
// online racer; the local car's recorded state goes out in the race, the peer's state drives the
// remote car.
TEST_F(OerFixture, TheWorldsRacersSendAndTakeCarStatesThroughTheirVehiclesRacers)
{
    ActiveGame* game = Join();
    ASSERT_NE(game, nullptr);
    OerCar myCar, rivalCar;
    OerEntity myEntity, rivalEntity;
    GIOpponent* me = manager->CreateLocalHuman("me", 42);
    GIOpponent* rival = manager->CreateRemoteHuman("rival", 55);
    ASSERT_TRUE(me != nullptr && rival != nullptr);
    services.cars.push_back(&rivalCar);
    services.entities.push_back(&rivalEntity);
    rival->SpawnVehicle(bVector3{}, bVector3{});
    ASSERT_EQ(rival->GetSimable(), &rivalCar.sim);
    ASSERT_NE(rivalEntity.online.racer, nullptr) << "the spawned remote car carries an online racer";
    EXPECT_EQ(OnlineRacerCar(55), static_cast<ExtrapolatedCar*>(OnlineEntityRacer::FindByVehicle(&rivalCar.sim)));

    OpponentInterface<GILocalHumanOpponent>(me)->SetPlayerEntity(&myEntity.iface);
    services.AttachEntity(&myEntity.iface, &myCar.sim);
    EXPECT_EQ(myEntity.online.racer, nullptr);
    EXPECT_EQ(OnlineRacerCar(42), nullptr);

    // Before the race neither side moves states; the race start gives the local car its racer.
    EXPECT_FALSE(Seam<IOnline>::Get().IsSendingStates());
    EXPECT_FALSE(Seam<IOnline>::Get().IsReceivingStates());
    GameCore::Lua::Messages::MNotifyRaceStarted started;
    Pellian::PortMessage::Send(&started.header, 0x20D60DBFu, 0);
    Pump();
    EXPECT_TRUE(GetOnlineActiveGameState().raceRunning) << "the simulation's race start";
    EXPECT_TRUE(Seam<IOnline>::Get().IsSendingStates());
    EXPECT_TRUE(Seam<IOnline>::Get().IsReceivingStates());
    ASSERT_NE(myEntity.online.racer, nullptr);
    OnlineRacer* mine = myEntity.online.racer;
    ASSERT_NE(OnlineRacerCar(42), nullptr);
    ASSERT_NE(OnlineRacerVehicle(42), nullptr);
    EXPECT_EQ(OnlineRacerVehicle(42)->WorldId(), 0x5150u);
    EXPECT_EQ(OnlineAttachLocalRacers(), 0) << "a car with a racer keeps it";
    EXPECT_EQ(myEntity.online.racer, mine);

    // The local car as the player's entity records it.
    myCar.body.position = bVector3{120.0f, 4.0f, -30.0f};
    myCar.body.velocity = bVector3{10.0f, 0.0f, 0.0f};
    myCar.gearbox.gear = 3;
    myCar.input.gas = 1.0f;
    myEntity.online.racer->RecordState(&myCar.sim, 5.0);
    OerSeen seen;
    {
        GRaceStatus status;
        status.AddRacer(1u);
        status.AddRacer(2u);
        status.GetRacerInfoByIndex(0)->SetOpponentKey(42);
        status.GetRacerInfoByIndex(1)->SetOpponentKey(55);
        EXPECT_EQ(OnlineSendCarStates(*game), 1) << "the local human's car only";
        PumpOutgoingOnlineMessages();
        ASSERT_EQ(peers.sent.size(), 1u);
        gOerSeen = &seen;
        SetOnlineMessageHandler(&OerCatchCarState);
        ReceiveOnlineMessage(7, peers.sent[0].data(), int32_t(peers.sent[0].size()));
        ProcessIncomingOnlineMessages();
        gOerSeen = nullptr;
        InstallOnlineMessageHandlers();
    }
    ASSERT_TRUE(seen.taken);
    EXPECT_EQ(seen.racerId, 42u);
    EXPECT_NEAR(seen.car.current.position[0], 120.0f, 0.05f);
    EXPECT_NEAR(seen.car.current.position[2], -30.0f, 0.05f);
    EXPECT_NEAR(seen.car.current.velocity[0], 10.0f, 0.1f);
    EXPECT_EQ(int(seen.car.current.gear), 3);
    EXPECT_NEAR(seen.car.current.control1, 1.0f, 0.01f);

    // Before any state of the rival came its car's driver puts the car to rest; the first state
    // taken brings it back, to be driven from it.
    rivalEntity.online.racer->ApplyState(&rivalCar.sim, 0.5, 1.0f / 60.0f);
    EXPECT_FALSE(rivalCar.vehicle.active) << "no state yet: the car rests";

    // The peer's state reaches the rival's racer and, applied, its vehicle.
    ExtrapolatedCar sender;
    sender.ring[0].position[0] = 50.0f;
    sender.ring[0].position[1] = 1.0f;
    sender.ring[0].position[2] = 5.0f;
    sender.ring[0].velocity[2] = 12.0f;
    sender.ring[0].gear = 4;
    sender.ring[0].time = 1.0f;
    OLMSG_CarState m;
    m.racerId = 55;
    OnlinePackCarState(m, sender);
    PacketBitBuffer bytes;
    m.Serialize(bytes);
    ReceiveOnlineMessage(7, bytes.Data(), bytes.ByteSize());
    ProcessIncomingOnlineMessages();
    ExtrapolatedCar* rivalState = OnlineRacerCar(55);
    ASSERT_NE(rivalState, nullptr);
    EXPECT_EQ(rivalState->writeIndex, 1);
    EXPECT_NEAR(rivalState->current.position[0], 50.0f, 0.05f);
    EXPECT_TRUE(rivalCar.vehicle.active) << "the state taken woke the car";
    const int placedBefore = rivalCar.body.placed;
    rivalEntity.online.racer->ApplyState(&rivalCar.sim, 1.0, 1.0f / 60.0f);
    EXPECT_GT(rivalCar.body.placed, placedBefore) << "the remote car's body follows the received state";
    EXPECT_NEAR(rivalCar.body.position.x, 50.0f, 1.0f);
    EXPECT_EQ(rivalCar.gearbox.gear, 4);

    // A released remote car drops its racer: nothing is found for the id any more.
    GOpponentServices& gameplay = services;
    gameplay.DropOnlineRacer(&rivalEntity.iface);
    EXPECT_EQ(OnlineRacerCar(55), nullptr);
    EXPECT_EQ(OnlineRacerVehicle(55), nullptr);
}

// A remote human's released vehicle takes its racer with it: the racer's place among the live
// ones is free again, and a new spawn gets a new racer.
TEST_F(OerFixture, AReleasedRemoteCarGivesItsRacerPlaceBack)
{
    OerCar first, second;
    OerEntity firstEntity, secondEntity;
    GIOpponent* rival = manager->CreateRemoteHuman("rival", 56);
    ASSERT_NE(rival, nullptr);
    services.cars = {&first, &second};
    services.entities = {&firstEntity, &secondEntity};
    rival->SpawnVehicle(bVector3{}, bVector3{});
    ASSERT_NE(firstEntity.online.racer, nullptr);
    EXPECT_EQ(OnlineEntityRacer::LiveCount(), 1);
    rival->ReleaseVehicle();
    EXPECT_EQ(firstEntity.online.racer, nullptr);
    EXPECT_EQ(OnlineEntityRacer::LiveCount(), 0);
    EXPECT_EQ(OnlineEntityRacer::FindByVehicle(&first.sim), nullptr);
    EXPECT_EQ(firstEntity.iface.released, 1) << "the entity goes with the vehicle";
    rival->SpawnVehicle(bVector3{}, bVector3{});
    ASSERT_NE(secondEntity.online.racer, nullptr);
    EXPECT_EQ(OnlineEntityRacer::LiveCount(), 1);
    rival->ReleaseVehicle();
    EXPECT_EQ(OnlineEntityRacer::LiveCount(), 0);
}

TEST_F(OerFixture, ALoadEventReadiesTheRacersInTheHubAndRestartsTheRaceTimer)
{
    GIOpponent* inHub = manager->CreateRemoteHuman("a", 11);
    GIOpponent* created = manager->CreateRemoteHuman("b", 12);
    ASSERT_TRUE(inHub != nullptr && created != nullptr);
    inHub->SetStateInHub();
    OLMSG_LoadEvent load;
    load.count = 3;
    load.entries[0] = {11, 2};
    load.entries[1] = {12, 1};
    load.entries[2] = {99, 1};
    EXPECT_EQ(OnlineLoadEventRacers(load), 1);
    EXPECT_EQ(inHub->GetState(), kOpponentInEvent);
    EXPECT_EQ(inHub->GetTeam(), 2) << "the load value is the racer's team";
    EXPECT_EQ(created->GetState(), kOpponentCreated) << "only racers in the hub";
    EXPECT_EQ(created->GetTeam(), 0);
    load.count = 200; // a count beyond the entries reads no further than they go
    EXPECT_EQ(OnlineLoadEventRacers(load), 0);

    // Handled: the flow loads the event with its timer started over, and gameplay hears of it.
    OnlineRaceState& flow = OnlineRaceState::Get();
    flow.deadline = 0.0f;
    OLMSG_LoadEvent empty;
    PacketBitBuffer bytes;
    empty.Serialize(bytes);
    ReceiveOnlineMessage(7, bytes.Data(), bytes.ByteSize());
    ProcessIncomingOnlineMessages();
    EXPECT_EQ(flow.state, 3);
    EXPECT_GT(flow.deadline, 0.0f) << "the timer restarted";
}

TEST_F(OerFixture, TheRaceStartAndTheRoundLoadedNoticeMarkTheActiveGame)
{
    OnlineRaceStarted();
    EXPECT_FALSE(GetOnlineActiveGameState().raceRunning) << "no active game";
    ActiveGame* game = Join();
    ASSERT_NE(game, nullptr);
    OnlineGameRoom* room = OnlineGameRoom::Create();
    ASSERT_NE(room, nullptr);
    room->roundLoading = true;
    OnlineRaceStarted();
    EXPECT_TRUE(GetOnlineActiveGameState().raceRunning);
    EXPECT_TRUE(GetOnlineActiveGameState().remoteCarsReady);
    EXPECT_FALSE(room->roundLoading);
    OnlineGameRoom::Destroy();

    EXPECT_FALSE(game->roundLoaded);
    SendRoundLoaded();
    EXPECT_TRUE(game->roundLoaded);
    game->ResetRaceState();
    EXPECT_FALSE(game->roundLoaded);
}

uint32_t gOerTicks = 0;
uint32_t OerTicks() { return gOerTicks; }

// An answered clock sample of the room's relay: sent at `sentAt` session milliseconds with the
// relay's clock at `clock` seconds, arriving now.
void OerAnswerClockSample(uint32_t sentAt, float clock)
{
    OLMSG_ClockSync answer;
    answer.sendTime = sentAt;
    answer.clockValue = clock;
    PacketBitBuffer bytes;
    answer.Serialize(bytes);
    ReceiveOnlineMessage(-1, bytes.Data(), bytes.ByteSize());
    ProcessIncomingOnlineMessages();
}

// The peer's car state for racer 55: the car at x along the road, going 12 m/s, stamped at `time`
// on the online clock.
void OerReceiveRivalState(float x, float time)
{
    ExtrapolatedCar sender;
    sender.ring[0].position[0] = x;
    sender.ring[0].position[1] = 1.0f;
    sender.ring[0].position[2] = 5.0f;
    sender.ring[0].velocity[0] = 12.0f;
    sender.ring[0].gear = 3;
    sender.ring[0].time = time;
    OLMSG_CarState m;
    m.racerId = 55;
    OnlinePackCarState(m, sender);
    PacketBitBuffer bytes;
    m.Serialize(bytes);
    ReceiveOnlineMessage(7, bytes.Data(), bytes.ByteSize());
    ProcessIncomingOnlineMessages();
}

// Which comes first after a round's race start: the clock's new setting or the room's start of
// the round.
enum class OerRoundOrder { ClockThenRoundStart, RoundStartThenClock };

class OerRoundOrderTest : public OerFixture, public ::testing::WithParamInterface<OerRoundOrder> {
protected:
    // The room starts the round (every machine has loaded it).
    static void StartTheRound()
    {
        OLMSG_StartRound round;
        PacketBitBuffer roundBytes;
        round.Serialize(roundBytes);
        ReceiveOnlineMessage(-1, roundBytes.Data(), roundBytes.ByteSize());
        ProcessIncomingOnlineMessages();
    }
};

// A round after a race: the race's clean-up empties the clock's samples, the round's race starts
// with the event's load straight after it (car states go and come), and the clock's next answered
// sample finds the samples empty and sets the clock again, which stops the car states. The room
// starts the round either after that setting or before it (the sample answered late); either
// way, once both have come the peer's car is driven by its states (brought back from its rest and
// following them down the road) and this car's states go out.
TEST_P(OerRoundOrderTest, AfterTheRoundsRaceStartTheClocksNewSyncAndTheRoomsRoundStartLetTheCarStatesFlow)
{
    const bool clockFirst = GetParam() == OerRoundOrder::ClockThenRoundStart;
    SetOnlineTickSource(&OerTicks);
    gOerTicks = 5000;
    StartOnlineSession();
    ActiveGame* game = Join();
    ASSERT_NE(game, nullptr);
    OerCar myCar, rivalCar;
    OerEntity myEntity, rivalEntity;
    GIOpponent* me = manager->CreateLocalHuman("me", 42);
    GIOpponent* rival = manager->CreateRemoteHuman("rival", 55);
    ASSERT_TRUE(me != nullptr && rival != nullptr);
    services.cars.push_back(&rivalCar);
    services.entities.push_back(&rivalEntity);
    rival->SpawnVehicle(bVector3{}, bVector3{});
    ASSERT_NE(rivalEntity.online.racer, nullptr);
    OpponentInterface<GILocalHumanOpponent>(me)->SetPlayerEntity(&myEntity.iface);
    services.AttachEntity(&myEntity.iface, &myCar.sim);

    // The clock set at the session's start: the relay's clock a second ahead of the simulation's.
    gOerTicks = 5020;
    OerAnswerClockSample(0, 1.0f);
    ASSERT_TRUE(GetOnlineClockSync().IsSynced());
    // The race before the round: this car's states went out until it stopped at its end; the car
    // then stands on the round's grid.
    GameCore::Lua::Messages::MNotifyRaceStarted started;
    Pellian::PortMessage::Send(&started.header, 0x20D60DBFu, 0);
    Pump();
    ASSERT_NE(myEntity.online.racer, nullptr);
    myCar.body.position = bVector3{120.0f, 4.0f, -30.0f};
    myEntity.online.racer->RecordState(&myCar.sim, 1.01);
    myCar.body.position = bVector3{150.0f, 0.0f, 203.0f};
    // The race is cleaned up; the round's race starts at once.
    game->ResetRaceState();
    Pellian::PortMessage::Send(&started.header, 0x20D60DBFu, 0);
    Pump();
    ASSERT_TRUE(GetOnlineActiveGameState().raceRunning);
    if (!clockFirst) {
        StartTheRound();
        ASSERT_FALSE(GetOnlineClockSync().HasSamples()) << "the clock is not set anew yet";
    }
    // The next answered sample sets the clock again (its samples were emptied).
    gOerTicks = 5120;
    OerAnswerClockSample(100, 1.1f);
    ASSERT_TRUE(GetOnlineClockSync().HasSamples());
    if (clockFirst) {
        EXPECT_FALSE(GetOnlineActiveGameState().remoteCarsReady) << "a new sync stops the car states";
        StartTheRound();
    }
    EXPECT_TRUE(Seam<IOnline>::Get().IsSendingStates());
    EXPECT_TRUE(Seam<IOnline>::Get().IsReceivingStates());

    // The rival's car rests until its first state; the states then drive it along the road.
    rivalEntity.online.racer->ApplyState(&rivalCar.sim, 1.2, 1.0f / 60.0f);
    EXPECT_FALSE(rivalCar.vehicle.active) << "no state yet: the car rests";
    OerReceiveRivalState(50.0f, 1.3f);
    EXPECT_TRUE(rivalCar.vehicle.active) << "the state taken woke the car";
    rivalEntity.online.racer->ApplyState(&rivalCar.sim, 1.3, 1.0f / 60.0f);
    EXPECT_TRUE(rivalCar.vehicle.active);
    EXPECT_NEAR(rivalCar.body.position.x, 50.0f, 1.0f);
    OerReceiveRivalState(56.0f, 1.8f);
    rivalEntity.online.racer->ApplyState(&rivalCar.sim, 1.8, 1.0f / 60.0f);
    EXPECT_TRUE(rivalCar.vehicle.active) << "driven on by its states";
    EXPECT_GT(rivalCar.body.position.x, 53.0f) << "the car moved down the road with its states";
    EXPECT_LT(rivalCar.body.position.x, 57.0f);

    // This car's state goes out to the peers: the car where it stands on the grid, not where the
    // last race's states left it.
    GRaceStatus status;
    status.AddRacer(1u);
    status.GetRacerInfoByIndex(0)->SetOpponentKey(42);
    peers.sent.clear();
    EXPECT_EQ(OnlineSendCarStates(*game), 1);
    PumpOutgoingOnlineMessages();
    int mine = 0;
    for (const std::vector<uint8_t>& datagram : peers.sent) {
        PacketBitBuffer b;
        b.SetData(datagram.data(), datagram.size());
        OLMSG_CarState state;
        if (!state.Deserialize(b) || state.racerId != 42u)
            continue;
        ++mine;
        ExtrapolatedCar seen;
        ASSERT_TRUE(OnlineUnpackCarState(state, seen, nullptr, OnlineRaceFlowWorld().OnlineClockSeconds(), false, 0.0f));
        EXPECT_NEAR(seen.current.position[0], 150.0f, 0.05f);
        EXPECT_NEAR(seen.current.position[2], 203.0f, 0.05f);
    }
    EXPECT_EQ(mine, 1) << peers.sent.size() << " datagram(s) sent";
    SetOnlineTickSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, OerRoundOrderTest,
                         ::testing::Values(OerRoundOrder::ClockThenRoundStart, OerRoundOrder::RoundStartThenClock),
                         [](const ::testing::TestParamInfo<OerRoundOrder>& info) {
                             return std::string(info.param == OerRoundOrder::ClockThenRoundStart ? "ClockThenRoundStart"
                                                                                                 : "RoundStartThenClock");
                         });

// From the last race's clean-up to the round's race start (its car then on the round's grid), in
// either order of the clock's new setting and that race start (the host's relay answers its
// samples at once, so its clock is set first; on a joiner the race start comes first and the room's
// start of the round follows the setting).
class OerCleanUpTest : public OerRoundOrderTest {
protected:
    // Where a car state of racer 42 has the car (x, z along the ground).
    struct Place {
        float x, z;
    };
    // The car states due since the last call go out; where those of racer 42 have the car.
    std::vector<Place> SendMine(ActiveGame& game)
    {
        gOerTicks += 30; // past the car states' interval
        peers.sent.clear();
        OnlineSendCarStates(game);
        PumpOutgoingOnlineMessages();
        std::vector<Place> mine;
        for (const std::vector<uint8_t>& datagram : peers.sent) {
            PacketBitBuffer b;
            b.SetData(datagram.data(), datagram.size());
            OLMSG_CarState state;
            if (!state.Deserialize(b) || state.racerId != 42u)
                continue;
            ExtrapolatedCar seen;
            if (OnlineUnpackCarState(state, seen, nullptr, OnlineRaceFlowWorld().OnlineClockSeconds() + 0.1f, false, 0.0f))
                mine.push_back(Place{seen.current.position[0], seen.current.position[2]});
        }
        return mine;
    }
};

// No car state goes out from the last race's clean-up until the round's race start: the states
// sent show this car on the round's grid, never where the last race left it.
TEST_P(OerCleanUpTest, NoCarStateGoesOutFromTheRacesCleanUpUntilTheCarIsOnTheRoundsGrid)
{
    const bool clockFirst = GetParam() == OerRoundOrder::ClockThenRoundStart;
    SetOnlineTickSource(&OerTicks);
    gOerTicks = 5000;
    StartOnlineSession();
    ActiveGame* game = Join();
    ASSERT_NE(game, nullptr);
    OerCar myCar;
    OerEntity myEntity;
    GIOpponent* me = manager->CreateLocalHuman("me", 42);
    ASSERT_NE(me, nullptr);
    OpponentInterface<GILocalHumanOpponent>(me)->SetPlayerEntity(&myEntity.iface);
    services.AttachEntity(&myEntity.iface, &myCar.sim);
    GRaceStatus status;
    status.AddRacer(1u);
    status.GetRacerInfoByIndex(0)->SetOpponentKey(42);

    // The race: its states go out, the car where it drives.
    gOerTicks = 5020;
    OerAnswerClockSample(0, 1.0f);
    GameCore::Lua::Messages::MNotifyRaceStarted started;
    Pellian::PortMessage::Send(&started.header, 0x20D60DBFu, 0);
    Pump();
    ASSERT_NE(myEntity.online.racer, nullptr);
    myCar.body.position = bVector3{47.0f, 0.0f, 199.0f};
    myEntity.online.racer->RecordState(&myCar.sim, OnlineRaceFlowWorld().OnlineClockSeconds());
    std::vector<Place> sent = SendMine(*game);
    ASSERT_EQ(sent.size(), 1u) << "the race's state goes out";
    EXPECT_NEAR(sent[0].x, 47.0f, 0.05f);

    // The race is cleaned up: the car still stands where the race left it, the race still running
    // here until the clock is set again (the round's race status there before its grid is placed).
    game->ResetRaceState();
    sent = SendMine(*game);
    EXPECT_TRUE(sent.empty()) << "a state of the last race went out after its clean-up, the car at ("
                              << sent[0].x << ", " << sent[0].z << ")";
    if (clockFirst) {
        gOerTicks += 10;
        OerAnswerClockSample(OnlineSessionMilliseconds() - 10, 1.0f + float(OnlineSessionMilliseconds() - 10) / 1000.0f);
        EXPECT_TRUE(SendMine(*game).empty());
    }
    // The round's race places the car on its grid and starts.
    myCar.body.position = bVector3{150.0f, 0.0f, 203.0f};
    EXPECT_TRUE(SendMine(*game).empty()) << "placed, but its race not started";
    Pellian::PortMessage::Send(&started.header, 0x20D60DBFu, 0);
    Pump();
    std::vector<Place> after = SendMine(*game);
    if (!clockFirst) {
        gOerTicks += 10;
        OerAnswerClockSample(OnlineSessionMilliseconds() - 10, 1.0f + float(OnlineSessionMilliseconds() - 10) / 1000.0f);
        const std::vector<Place> set = SendMine(*game);
        after.insert(after.end(), set.begin(), set.end());
        StartTheRound();
    }
    const std::vector<Place> round = SendMine(*game);
    after.insert(after.end(), round.begin(), round.end());
    ASSERT_FALSE(round.empty()) << "the round's states go out";
    for (const Place& state : after) {
        EXPECT_NEAR(state.x, 150.0f, 0.05f) << "on the round's grid";
        EXPECT_NEAR(state.z, 203.0f, 0.05f) << "on the round's grid";
    }
    SetOnlineTickSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, OerCleanUpTest,
                         ::testing::Values(OerRoundOrder::ClockThenRoundStart, OerRoundOrder::RoundStartThenClock),
                         [](const ::testing::TestParamInfo<OerRoundOrder>& info) {
                             return std::string(info.param == OerRoundOrder::ClockThenRoundStart ? "ClockThenRace"
                                                                                                 : "RaceThenClock");
                         });

// A round after a race whose clock was set again after the race's clean-up, and this machine then
// stalled (a loading's long frames: the session's time went on, the simulation's did not) before
// the room started the round, for as many milliseconds as the parameter says. The peers' clocks
// ran on meanwhile.
class OerRoundStallTest : public OerFixture, public ::testing::WithParamInterface<uint32_t> {};

// However long this machine stalled while the round was not yet running, once the room starts the
// round its clock reads as the peers' do: the peer's car states, timed by the peer's clock, are
// taken (its car woken and placed on them) and this car's states go out timed so that the peers
// take them as fresh.
TEST_P(OerRoundStallTest, AfterAStallBeforeTheRoundStartsTheClockReadsAsThePeersClocksDo)
{
    const uint32_t stallMs = GetParam();
    SetOnlineTickSource(&OerTicks);
    gOerTicks = 5000;
    StartOnlineSession();
    ActiveGame* game = Join();
    ASSERT_NE(game, nullptr);
    OerCar myCar, rivalCar;
    OerEntity myEntity, rivalEntity;
    GIOpponent* me = manager->CreateLocalHuman("me", 42);
    GIOpponent* rival = manager->CreateRemoteHuman("rival", 55);
    ASSERT_TRUE(me != nullptr && rival != nullptr);
    services.cars.push_back(&rivalCar);
    services.entities.push_back(&rivalEntity);
    rival->SpawnVehicle(bVector3{}, bVector3{});
    ASSERT_NE(rivalEntity.online.racer, nullptr);
    OpponentInterface<GILocalHumanOpponent>(me)->SetPlayerEntity(&myEntity.iface);
    services.AttachEntity(&myEntity.iface, &myCar.sim);
    myCar.body.position = bVector3{150.0f, 0.0f, 203.0f};

    // The race: the clock set and running.
    gOerTicks = 5020;
    OerAnswerClockSample(0, 1.0f);
    GameCore::Lua::Messages::MNotifyRaceStarted started;
    Pellian::PortMessage::Send(&started.header, 0x20D60DBFu, 0);
    Pump();
    // The race is cleaned up, the round's race starts and the clock is set again (the relay's
    // clock at 1.1 s on a sample answered at once).
    game->ResetRaceState();
    Pellian::PortMessage::Send(&started.header, 0x20D60DBFu, 0);
    Pump();
    gOerTicks = 5120;
    OerAnswerClockSample(100, 1.1f);
    const float before = OnlineRaceFlowWorld().OnlineClockSeconds();
    // The stall; then the room starts the round.
    gOerTicks += stallMs;
    OLMSG_StartRound round;
    PacketBitBuffer roundBytes;
    round.Serialize(roundBytes);
    ReceiveOnlineMessage(-1, roundBytes.Data(), roundBytes.ByteSize());
    ProcessIncomingOnlineMessages();
    ASSERT_TRUE(Seam<IOnline>::Get().IsReceivingStates());
    // The peers' clocks went on with the session.
    const float peerClock = before + float(stallMs) / 1000.0f;

    // The peer's state, timed by its clock, puts its car on the grid.
    OerReceiveRivalState(50.0f, peerClock);
    rivalEntity.online.racer->ApplyState(&rivalCar.sim, OnlineRaceFlowWorld().OnlineClockSeconds(), 1.0f / 60.0f);
    EXPECT_TRUE(rivalCar.vehicle.active) << "the peer's state was taken";
    EXPECT_NEAR(rivalCar.body.position.x, 50.0f, 1.0f);

    // This car's state goes out timed by the peers' clock.
    GRaceStatus status;
    status.AddRacer(1u);
    status.GetRacerInfoByIndex(0)->SetOpponentKey(42);
    peers.sent.clear();
    EXPECT_EQ(OnlineSendCarStates(*game), 1);
    PumpOutgoingOnlineMessages();
    int mine = 0;
    for (const std::vector<uint8_t>& datagram : peers.sent) {
        PacketBitBuffer b;
        b.SetData(datagram.data(), datagram.size());
        OLMSG_CarState state;
        if (!state.Deserialize(b) || state.racerId != 42u)
            continue;
        ++mine;
        ExtrapolatedCar seen;
        ASSERT_TRUE(OnlineUnpackCarState(state, seen, nullptr, peerClock + 0.1f, false, 0.0f));
        EXPECT_NEAR(seen.current.time, peerClock, 0.05f) << "timed as the peers' clocks time their states";
        EXPECT_NEAR(seen.current.position[0], 150.0f, 0.05f);
    }
    EXPECT_EQ(mine, 1);
    SetOnlineTickSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Stalls, OerRoundStallTest, ::testing::Values(0u, 3000u, 10000u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "For" + std::to_string(info.param) + "ms";
                         });

// A round whose race start came straight after the last race's clean-up, the clock running again
// from it, and this machine then stalled (a loading's long frame, the simulation not running, so
// the main simulation event moved the frame's time into the pending catch-up and no loop took it
// up) for as many milliseconds as the parameter says, before the clock's new setting. The peers'
// clocks ran on meanwhile.
class OerRunningStallTest : public OerFixture, public ::testing::WithParamInterface<uint32_t> {};

// The time the clock still owed when it was set again is not lost: once the room starts the round
// this machine's clock reads as the peers' do, the peer's car states are taken and this car's go
// out timed so that the peers take them as fresh.
TEST_P(OerRunningStallTest, TheCatchUpOwedWhenTheClockIsSetAgainIsTakenUpWhenTheRoundStarts)
{
    const uint32_t stallMs = GetParam();
    SetOnlineTickSource(&OerTicks);
    gOerTicks = 5000;
    StartOnlineSession();
    GetOnlineClock() = OnlineClock{};
    ActiveGame* game = Join();
    ASSERT_NE(game, nullptr);
    OerCar myCar, rivalCar;
    OerEntity myEntity, rivalEntity;
    GIOpponent* me = manager->CreateLocalHuman("me", 42);
    GIOpponent* rival = manager->CreateRemoteHuman("rival", 55);
    ASSERT_TRUE(me != nullptr && rival != nullptr);
    services.cars.push_back(&rivalCar);
    services.entities.push_back(&rivalEntity);
    rival->SpawnVehicle(bVector3{}, bVector3{});
    ASSERT_NE(rivalEntity.online.racer, nullptr);
    OpponentInterface<GILocalHumanOpponent>(me)->SetPlayerEntity(&myEntity.iface);
    services.AttachEntity(&myEntity.iface, &myCar.sim);
    myCar.body.position = bVector3{150.0f, 0.0f, 203.0f};

    // The race: the clock set and running.
    gOerTicks = 5020;
    OerAnswerClockSample(0, 1.0f);
    GameCore::Lua::Messages::MNotifyRaceStarted started;
    Pellian::PortMessage::Send(&started.header, 0x20D60DBFu, 0);
    Pump();
    // The race is cleaned up and the round's race starts: the clock runs on.
    game->ResetRaceState();
    Pellian::PortMessage::Send(&started.header, 0x20D60DBFu, 0);
    Pump();
    ASSERT_TRUE(IsOnlineClockRunning());
    // Two frames (the main simulation event's statistics brought up to a 16 ms frame; the frames
    // the loop would simulate are not run here), then the stall's frame as the round loads: the
    // simulation is not running, so no loop takes up what the frame moved into the catch-up.
    gOerTicks = 5100;
    RunMainSimulation();
    EventSys::ResetQueue(-1);
    gOerTicks = 5116;
    RunMainSimulation();
    EventSys::ResetQueue(-1);
    const float before = OnlineRaceFlowWorld().OnlineClockSeconds();
    const uint32_t beforeMs = OnlineSessionMilliseconds();
    simtest::SetState(Sim::kStateLoading);
    gOerTicks += stallMs;
    RunMainSimulation();
    EventSys::ResetQueue(-1);
    // The clock is set again (the relay's clock at the session's + 1 s, on a sample answered at
    // once) and the room starts the round; the simulation runs again.
    gOerTicks += 20;
    OerAnswerClockSample(OnlineSessionMilliseconds() - 20, float(OnlineSessionMilliseconds() - 20) / 1000.0f + 1.0f);
    simtest::SetState(Sim::kStateRunning);
    OLMSG_StartRound round;
    PacketBitBuffer roundBytes;
    round.Serialize(roundBytes);
    ReceiveOnlineMessage(-1, roundBytes.Data(), roundBytes.ByteSize());
    ProcessIncomingOnlineMessages();
    ASSERT_TRUE(Seam<IOnline>::Get().IsReceivingStates());
    // The peers' clocks went on with the session.
    const float peerClock = before + float(OnlineSessionMilliseconds() - beforeMs) / 1000.0f;
    EXPECT_NEAR(OnlineRaceFlowWorld().OnlineClockSeconds(), peerClock, 0.05f);

    // The peer's state, timed by its clock, puts its car on the grid.
    OerReceiveRivalState(50.0f, peerClock);
    rivalEntity.online.racer->ApplyState(&rivalCar.sim, OnlineRaceFlowWorld().OnlineClockSeconds(), 1.0f / 60.0f);
    EXPECT_TRUE(rivalCar.vehicle.active) << "the peer's state was taken";
    EXPECT_NEAR(rivalCar.body.position.x, 50.0f, 1.0f);

    // This car's state goes out timed by the peers' clock.
    GRaceStatus status;
    status.AddRacer(1u);
    status.GetRacerInfoByIndex(0)->SetOpponentKey(42);
    peers.sent.clear();
    EXPECT_EQ(OnlineSendCarStates(*game), 1);
    PumpOutgoingOnlineMessages();
    int mine = 0;
    for (const std::vector<uint8_t>& datagram : peers.sent) {
        PacketBitBuffer b;
        b.SetData(datagram.data(), datagram.size());
        OLMSG_CarState state;
        if (!state.Deserialize(b) || state.racerId != 42u)
            continue;
        ++mine;
        ExtrapolatedCar seen;
        ASSERT_TRUE(OnlineUnpackCarState(state, seen, nullptr, peerClock + 0.1f, false, 0.0f));
        EXPECT_NEAR(seen.current.time, peerClock, 0.05f) << "timed as the peers' clocks time their states";
    }
    EXPECT_EQ(mine, 1);
    GetOnlineClock() = OnlineClock{};
    SetOnlineTickSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Stalls, OerRunningStallTest, ::testing::Values(0u, 3000u, 10000u),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "For" + std::to_string(info.param) + "ms";
                         });

// A remote car whose states stopped (the peer's race over, the room's next round still loading)
// starts again from its next state, placed on it: not pulled there from where its old states,
// carried forward over the gap, would have put it.
TEST_F(OerFixture, ARemoteCarWhoseStatesStoppedStartsAgainFromItsNextState)
{
    SetOnlineTickSource(&OerTicks);
    gOerTicks = 5000;
    StartOnlineSession();
    ActiveGame* game = Join();
    ASSERT_NE(game, nullptr);
    OerCar rivalCar;
    OerEntity rivalEntity;
    GIOpponent* rival = manager->CreateRemoteHuman("rival", 55);
    ASSERT_NE(rival, nullptr);
    services.cars.push_back(&rivalCar);
    services.entities.push_back(&rivalEntity);
    rival->SpawnVehicle(bVector3{}, bVector3{});
    ASSERT_NE(rivalEntity.online.racer, nullptr);
    gOerTicks = 5020;
    OerAnswerClockSample(0, 1.0f);
    GameCore::Lua::Messages::MNotifyRaceStarted started;
    Pellian::PortMessage::Send(&started.header, 0x20D60DBFu, 0);
    Pump();

    // The race: the rival's car at 300 m along the road, going 12 m/s.
    OerReceiveRivalState(300.0f, 1.2f);
    rivalEntity.online.racer->ApplyState(&rivalCar.sim, 1.2, 1.0f / 60.0f);
    ASSERT_NEAR(rivalCar.body.position.x, 300.0f, 1.0f);

    // Ten seconds without a state; the round's race then goes through the room (the clock set
    // again after the race's clean-up) and the rival's first state puts it on the grid.
    game->ResetRaceState();
    gOerTicks = 5120;
    OerAnswerClockSample(100, 11.1f);
    OLMSG_StartRound round;
    PacketBitBuffer roundBytes;
    round.Serialize(roundBytes);
    ReceiveOnlineMessage(-1, roundBytes.Data(), roundBytes.ByteSize());
    ProcessIncomingOnlineMessages();
    ASSERT_TRUE(Seam<IOnline>::Get().IsReceivingStates());
    const float now = OnlineRaceFlowWorld().OnlineClockSeconds();
    ASSERT_GT(now, 10.0f);
    OerReceiveRivalState(50.0f, now);
    rivalEntity.online.racer->ApplyState(&rivalCar.sim, now, 1.0f / 60.0f);
    EXPECT_TRUE(rivalCar.vehicle.active);
    EXPECT_NEAR(rivalCar.body.position.x, 50.0f, 1.0f) << "placed on the new state";
    EXPECT_NEAR(rivalCar.body.position.y, 1.0f, 0.5f);
    EXPECT_NEAR(rivalCar.body.position.z, 5.0f, 0.5f);
    SetOnlineTickSource(nullptr);
}

struct OerCutHeard {
    std::vector<uint32_t> worldIds;
    void OnMessage(const Pellian::Message& message)
    {
        worldIds.push_back(reinterpret_cast<const MJumpCut&>(message).fWorldID);
    }
};

// How the rival's next state follows its last one (at 300 m along the road, going 12 m/s, at 1.2
// s on the online clock).
struct OerNextState {
    const char* name;
    // The states stop and the clock is set again some ten seconds on (the round after a race).
    bool afterGap;
    // Through the gap the car's driver runs each frame (its states still taken here), carrying the
    // state it follows forward.
    bool driverRuns;
    // Where the next state has the car, 0.1 s after the last one when there is no gap.
    float x;
    // The car is placed on it (a camera cut with it) rather than followed on to it.
    bool placed;
};

class OerNextStateTest : public OerFixture, public ::testing::WithParamInterface<OerNextState> {};

// A remote car starts again from a state that comes after its states had stopped, however its
// driver spent the gap, or that has it far from where its last state has it (its own side placed
// it on the next round's grid while its states went on): it is placed on the state, its old ones
// forgotten. A state that follows on from the last is followed, the car not placed.
TEST_P(OerNextStateTest, ARemoteCarIsPlacedOnAStateAfterAGapOrAJumpAndFollowsOneThatFollowsOn)
{
    const OerNextState& next = GetParam();
    SetOnlineTickSource(&OerTicks);
    gOerTicks = 5000;
    StartOnlineSession();
    ActiveGame* game = Join();
    ASSERT_NE(game, nullptr);
    OerCar rivalCar;
    OerEntity rivalEntity;
    GIOpponent* rival = manager->CreateRemoteHuman("rival", 55);
    ASSERT_NE(rival, nullptr);
    services.cars.push_back(&rivalCar);
    services.entities.push_back(&rivalEntity);
    rival->SpawnVehicle(bVector3{}, bVector3{});
    ASSERT_NE(rivalEntity.online.racer, nullptr);
    gOerTicks = 5020;
    OerAnswerClockSample(0, 1.0f);
    GameCore::Lua::Messages::MNotifyRaceStarted started;
    Pellian::PortMessage::Send(&started.header, 0x20D60DBFu, 0);
    Pump();
    // The car's first state wakes it, and the next frame puts it in the remote mode (placing it).
    OerReceiveRivalState(300.0f, 1.2f);
    rivalEntity.online.racer->ApplyState(&rivalCar.sim, 1.2, 1.0f / 60.0f);
    rivalEntity.online.racer->ApplyState(&rivalCar.sim, 1.2, 1.0f / 60.0f);
    ASSERT_NEAR(rivalCar.body.position.x, 300.0f, 1.0f);

    float at = 1.3f;
    if (next.afterGap) {
        game->ResetRaceState();
        gOerTicks = 5120;
        OerAnswerClockSample(100, 11.1f);
        OLMSG_StartRound round;
        PacketBitBuffer roundBytes;
        round.Serialize(roundBytes);
        ReceiveOnlineMessage(-1, roundBytes.Data(), roundBytes.ByteSize());
        ProcessIncomingOnlineMessages();
        ASSERT_TRUE(Seam<IOnline>::Get().IsReceivingStates());
        at = OnlineRaceFlowWorld().OnlineClockSeconds();
        ASSERT_GT(at, 10.0f);
        if (next.driverRuns)
            for (int frame = 1; 1.2 + frame * 0.05 < at; ++frame)
                rivalEntity.online.racer->ApplyState(&rivalCar.sim, 1.2 + frame * 0.05, 0.05f);
    }
    OerCutHeard cuts;
    uint32_t id = Pellian::Handler::Register(
        Pellian::Handler::ForMember(&cuts, &OerCutHeard::OnMessage, MJumpCut::kType, 0, true),
        UCrc32::Constant("CameraMessagePort"));
    OerReceiveRivalState(next.x, at);
    rivalEntity.online.racer->ApplyState(&rivalCar.sim, at, 1.0f / 60.0f);
    Pellian::Handler::Unregister(&id);
    EXPECT_TRUE(rivalCar.vehicle.active);
    if (next.placed) {
        EXPECT_NEAR(rivalCar.body.position.x, next.x, 1.0f) << "placed on the new state";
        EXPECT_NEAR(rivalCar.body.position.z, 5.0f, 0.5f);
        EXPECT_EQ(cuts.worldIds.size(), 1u) << "the cameras cut to the placed car";
    } else {
        EXPECT_NEAR(rivalCar.body.position.x, next.x, 1.5f) << "followed on to the new state";
        EXPECT_TRUE(cuts.worldIds.empty()) << "a car that drives on is not placed";
    }
    SetOnlineTickSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    NextStates, OerNextStateTest,
    ::testing::Values(OerNextState{"AfterAGapWithTheDriverResting", true, false, 50.0f, true},
                      OerNextState{"AfterAGapWithTheDriverRunning", true, true, 50.0f, true},
                      OerNextState{"PlacedOnTheGridWithoutAGap", false, false, 50.0f, true},
                      OerNextState{"FarWithoutAGap", false, false, 330.0f, true},
                      OerNextState{"DrivingOn", false, false, 301.2f, false}),
    [](const ::testing::TestParamInfo<OerNextState>& info) { return std::string(info.param.name); });

TEST_F(OerFixture, TheRaceFlowsWorldListsThePlayersCarsAndMakesTheirRacers)
{
    OnlineRaceFlowWorld world;
    EXPECT_EQ(world.OnlinePlayerCount(), 0);
    EXPECT_EQ(world.OnlinePlayerCar(0), nullptr);
    ActiveGame* game = Join();
    ASSERT_NE(game, nullptr);
    ASSERT_EQ(world.OnlinePlayerCount(), 2);
    OnlineGamePlayer* rivalRecord = game->FindPlayerById(7);
    ASSERT_NE(rivalRecord, nullptr);
    EXPECT_EQ(world.OnlinePlayerCar(1), nullptr) << "no racer id yet";
    rivalRecord->racerId = 55;
    world.RegisterOpponent(1);
    GIOpponent* rival = manager->FindByKey(55);
    ASSERT_NE(rival, nullptr);
    EXPECT_STREQ(rival->GetName(), "rival");
    ExtrapolatedCar rivalCar;
    ASSERT_TRUE(OnlineSetRacerCar(55, &rivalCar));
    EXPECT_EQ(world.OnlinePlayerCar(1), &rivalCar);
    EXPECT_EQ(world.OnlinePlayerCar(5), nullptr);
    float position[3] = {};
    EXPECT_FALSE(world.LocalCarPosition(position)) << "no local player";
    float height = 7.0f;
    EXPECT_FALSE(world.GroundHeightNear(position, height)) << "no world grid";
    EXPECT_EQ(height, 7.0f);

    // A snapped car's camera cut reaches the cameras at once.
    OerCutHeard cuts;
    uint32_t id = Pellian::Handler::Register(
        Pellian::Handler::ForMember(&cuts, &OerCutHeard::OnMessage, MJumpCut::kType, 0, true),
        UCrc32::Constant("CameraMessagePort"));
    world.PostCameraCut(0x5150u);
    EXPECT_EQ(cuts.worldIds, (std::vector<uint32_t>{0x5150u}));
    Pellian::Handler::Unregister(&id);
}

struct OerCarHeard {
    std::vector<int32_t> cars;
    void OnMessage(const Pellian::Message& message)
    {
        cars.push_back(int32_t(reinterpret_cast<const GameCore::Lua::Messages::MHubCarChanged&>(message).fCarHandle));
    }
};

// Without a car database nothing fits the tier: the racer gets no car (-1) and the default
// customisation, the HUD and gameplay hear of it, and the car counts as chosen.
TEST_F(OerFixture, EventSettingsChooseTheLocalRacersCarForTheTier)
{
    ActiveGame* game = Join();
    ASSERT_NE(game, nullptr);
    OerCarHeard hud, gameplay;
    uint32_t hudId = Pellian::Handler::Register(
        Pellian::Handler::ForMember(&hud, &OerCarHeard::OnMessage, GameCore::Lua::Messages::MHubCarChanged::kType, 0,
                                    true),
        0x4B505784u);
    uint32_t gameplayId = Pellian::Handler::Register(
        Pellian::Handler::ForMember(&gameplay, &OerCarHeard::OnMessage,
                                    GameCore::Lua::Messages::MHubCarChanged::kType, 0, true),
        0x20D60DBFu);
    game->OnEventSettings(2, -1);
    Pump();
    EXPECT_FALSE(game->carChosen) << "no local racer yet";
    EXPECT_TRUE(hud.cars.empty());

    GIOpponent* me = manager->CreateLocalHuman("me", 42);
    ASSERT_NE(me, nullptr);
    GOpponentCustomization painted{};
    painted.bytes[0] = 0x5A;
    OpponentInterface<GILocalHumanOpponent>(me)->SetCustomization(painted);
    game->localRacerId = 42;
    game->OnEventSettings(2, -1);
    Pump();
    EXPECT_TRUE(game->carChosen);
    EXPECT_EQ(hud.cars, (std::vector<int32_t>{-1}));
    EXPECT_EQ(gameplay.cars, (std::vector<int32_t>{-1}));
    EXPECT_EQ(OpponentInterface<GILocalHumanOpponent>(me)->GetCarHandle(), -1);
    EXPECT_EQ(static_cast<GIHumanOpponent*>(OpponentInterface<GIHumanOpponent>(me))->GetCustomization()->bytes[0], 0)
        << "the default record";
    game->ResetRaceState();
    EXPECT_FALSE(game->carChosen);
    Pellian::Handler::Unregister(&hudId);
    Pellian::Handler::Unregister(&gameplayId);
}

// The car data the online car choice asks for a car's tier.
struct OerCarTiers final : IDALCarData {
    std::map<uint32_t, int32_t> tiers; // by vehicle key
    int32_t Tier(const FECarRecord& car) override
    {
        const auto it = tiers.find(car.vehicleKey);
        return it != tiers.end() ? it->second : 0;
    }
};

// The car the player picks in the room's car choice: one of the room's tier becomes the racer's
// (told to the HUD and gameplay); one of another tier, or a car the garage does not hold, changes
// nothing.
TEST_F(OerFixture, TheRoomsCarChoiceGivesTheRacerACarOfTheRoomsTier)
{
    DALManager::Get().Init(); // as the game's boot does: the car's tier is read through it
    auto db = std::make_unique<FEPlayerCarDB>();
    db->Reset();
    FEPlayerCarDB* previousDb = SetPlayerCarDB(db.get());
    OerCarTiers tiers;
    tiers.tiers = {{0x501, 2}, {0x502, 3}};
    ScopedSeam<IDALCarData> carData{&tiers};
    for (const auto& [handle, key] : {std::pair<int32_t, uint32_t>{501, 0x501}, {502, 0x502}}) {
        FECarRecord* car = db->FirstFreeCar();
        ASSERT_NE(car, nullptr);
        car->handle = handle;
        car->vehicleKey = key;
        car->flags = 0x10000u | FECarRecord::kFlagCustomizable;
    }
    ActiveGame* game = Join();
    ASSERT_NE(game, nullptr);
    OerCarHeard hud;
    uint32_t hudId = Pellian::Handler::Register(
        Pellian::Handler::ForMember(&hud, &OerCarHeard::OnMessage, GameCore::Lua::Messages::MHubCarChanged::kType, 0,
                                    true),
        0x4B505784u);
    EXPECT_FALSE(game->ChooseCar(2, 501)) << "no local racer yet";
    GIOpponent* me = manager->CreateLocalHuman("me", 42);
    ASSERT_NE(me, nullptr);
    game->localRacerId = 42;
    auto* human = OpponentInterface<GILocalHumanOpponent>(me);
    human->SetCarHandle(-1);

    EXPECT_FALSE(game->ChooseCar(2, 502)) << "a car of tier 3 in a tier-2 room";
    EXPECT_FALSE(game->ChooseCar(2, 777)) << "a car the garage does not hold";
    Pump();
    EXPECT_TRUE(hud.cars.empty());
    EXPECT_EQ(human->GetCarHandle(), -1);

    EXPECT_TRUE(game->ChooseCar(2, 501));
    Pump();
    EXPECT_EQ(hud.cars, (std::vector<int32_t>{501}));
    EXPECT_EQ(human->GetCarHandle(), 501);
    EXPECT_TRUE(game->carChosen);
    // The same car again is no news.
    EXPECT_TRUE(game->ChooseCar(2, 501));
    Pump();
    EXPECT_EQ(hud.cars.size(), 1u);
    Pellian::Handler::Unregister(&hudId);
    SetPlayerCarDB(previousDb);
}

struct OerRoomHeard {
    std::vector<std::vector<int32_t>> loads;
    void OnMessage(const Pellian::Message& message)
    {
        const auto& m = reinterpret_cast<const GameCore::Lua::Messages::MHubLoadRoom&>(message);
        loads.push_back({int32_t(m.fGameRoomIndex), int32_t(m.fRaceType), int32_t(m.fServerCarId)});
    }
};

// The room set-up asks gameplay to load the room with the two room values and the racer id.
TEST_F(OerFixture, TheRoomSetUpAsksGameplayToLoadTheRoom)
{
    ASSERT_NE(Join(), nullptr);
    OerRoomHeard heard;
    uint32_t id = Pellian::Handler::Register(
        Pellian::Handler::ForMember(&heard, &OerRoomHeard::OnMessage, GameCore::Lua::Messages::MHubLoadRoom::kType, 0,
                                    true),
        0x20D60DBFu);
    OLMSG_GameRoomInitInfo init;
    init.fingerprint = GetOnlineBuildFingerprint();
    init.racerId = 2;
    init.roomLoadValue = 6;
    init.roomLoadValue2 = 1;
    PacketBitBuffer bytes;
    init.Serialize(bytes);
    ReceiveOnlineMessage(7, bytes.Data(), bytes.ByteSize());
    ProcessIncomingOnlineMessages();
    Pump();
    EXPECT_EQ(heard.loads, (std::vector<std::vector<int32_t>>{{6, 1, 2}}));
    EXPECT_EQ(GetOnlineActiveGameState().raceState, 5);
    Pellian::Handler::Unregister(&id);
}

TEST_F(OerFixture, TheActiveGameMovesToTheNewPeerGameOfItsHost)
{
    ActiveGame* game = Join();
    ASSERT_NE(game, nullptr);
    OerPeers newHost;
    game->SetPeerGame(nullptr);
    EXPECT_EQ(game->PeerGame(), &peers);
    game->SetPeerGame(&newHost);
    EXPECT_EQ(game->PeerGame(), &newHost);
    EXPECT_EQ(game->PlayerCount(), 2) << "the records stay";
    QueueOutgoingOnlineMessage(NewOnlineMessage<OLMSG_RoundLoaded>());
    PumpOutgoingOnlineMessages();
    EXPECT_EQ(peers.sent.size(), 0u);
    EXPECT_EQ(newHost.sent.size(), 1u);
    game->Shutdown();
    game->SetPeerGame(&peers);
    EXPECT_EQ(game->PeerGame(), nullptr) << "a game shut down stays without one";
}

} // namespace
