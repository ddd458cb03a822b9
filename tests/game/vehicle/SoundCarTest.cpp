/*
 * Drives the car sound behaviours against hand-written car parts and checks the packets and
 * messages they hand to the sound side. The fixture builds a car, attaches vehicle, engine,
 * gearbox, control and wheel interfaces to its UCOM object, then creates a sound behaviour by name
 * through the behaviour factory. Creating it opens a recorded connection, and asking its service
 * to fill a packet shows how the car's current state is translated. Interfaces added after
 * creation need a behaviour-change notice before their effect is checked. The last test goes
 * through the event system instead and records what reaches the car's sound object.
 */
#include "game/vehicle/SoundCar.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "CarTuningFixture.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/audio/public/IAudio.h"
#include "game/core/UCrc32.h"
#include "game/damage/public/DamageMessages.h"
#include "game/damage/public/IDamageModel.h"
#include "game/engine/events/EventTestSupport.h"
#include "game/engine/events/PellianSystem.h"
#include "game/vehicle/VehicleSoundMessages.h"
#include "game/engine/sim/SimTask.h"
#include "game/vehicle/public/INISCarControl.h"

namespace {

using CarTuningFixture::TestCar;

// The sound side as a recording stand-in: every car sound connection keeps its open packet.
struct RecordingSoundConn : Sim::Connection {
    // The open packet is copied into the connection, so a test can read it long after the caller's
    // packet has gone. The cast is unchecked: openPacket must point at a Pkt_Car_Open, which
    // Create ensures by accepting the car sound domain alone.
    explicit RecordingSoundConn(const Sim::ConnectionData& d)
        : Sim::Connection(d), open(*static_cast<SoundConn::Pkt_Car_Open*>(d.openPacket))
    {
        opened.push_back(this);
    }
    // Removing itself here keeps the list equal to the live connections, so an empty list proves
    // that the behaviour closed its own.
    ~RecordingSoundConn() override { std::erase(opened, this); }
    static Sim::Connection* Create(const Sim::ConnectionData& d)
    {
        return d.domain == Sim::kDomainCarSound ? new RecordingSoundConn(d) : nullptr;
    }
    SoundConn::Pkt_Car_Open open;
    // Shared by all tests in the process and holds pointers without owning them; the newest
    // connection is at the back.
    static inline std::vector<RecordingSoundConn*> opened;
};

// Building this on the car's UCOM object is what lets the sound behaviour find it, since the
// behaviour is handed the car and not this object. The public fields can be changed between fills.
struct SoundVehicle : IVehicle {
    explicit SoundVehicle(UCOM::Object* o) : IVehicle(o) {}
    ISimable* GetSimable() override { return simable; }
    uint32_t GetVehicleClass() const override { return vehicleClass; }
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return speed; }
    void SetSpeed(float s) override { speed = s; }
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    int GetDriverClass() const override { return driverClass; }
    bool HasVehicleFlag11() const override { return true; }
    float GetSlipAngle() const override { return 0.25f; }
    bool TestLightFlags(uint32_t mask) const override { return (lights & mask) != 0; }
    // Borrowed pointer to the car this vehicle belongs to; the fixture sets it before any sound is
    // loaded.
    ISimable* simable = nullptr;
    uint32_t vehicleClass = 0;
    int driverClass = 3;
    float speed = 10.0f;
    uint32_t lights = 0;
};

struct SoundEngine : IEngine {
    explicit SoundEngine(UCOM::Object* o) : IEngine(o) {}
    void MatchSpeed(float) override {}
    float GetNitrousLevel() const override { return 0.5f; }
    bool HasNitrous() const override { return true; }
    float GetRPM() const override { return rpm; }
    float GetIdleRPM() const override { return 1000.0f; }
    float GetRedLineRPM() const override { return 7000.0f; }
    float GetMaxRPM() const override { return maxRpm; }
    float GetThrottle() const override { return 0.4f; }
    float rpm = 1000.0f;
    // With 600 taken off, 7600 gives 7000, the same as the red line, so the default range runs
    // from 1000 to 7000 with either kind of gearbox.
    float maxRpm = 7600.0f;
};

struct SoundGearbox : ITransmission {
    explicit SoundGearbox(UCOM::Object* o) : ITransmission(o) {}
    int GetGear() const override { return 4; }
    float GetTopSpeed() const override { return 80.0f; }
    // Zero sends all the drive to the rear, which the wheel test reads back as entry 0 undriven
    // and entry 2 driven.
    float GetTorqueSplit() const override { return 0.0f; }
};

struct Controls : IVehicleInput {
    explicit Controls(UCOM::Object* o) : IVehicleInput(o) {}
    void SetControlSteering(float) override {}
    void SetControlGas(float) override {}
    void SetControlBrake(float) override {}
    void SetControlHandBrake(float) override {}
    void SetControlNOS(bool) override {}
    float GetControlGas() const override { return 0.9f; }
    // Brake and steering lie outside the normal range on purpose, so the packet shows whether they
    // are clamped: 1.5 should arrive as 1 and -3 as -1.
    float GetControlBrake() const override { return 1.5f; }
    float GetControlHandBrake() const override { return 0.2f; }
    float GetControlSteering() const override { return -3.0f; }
    bool IsAutomaticShift() const override { return automatic; }
    bool automatic = false;
};

// Each wheel answers values that name it: wheel i's load is 1000 + i and so on.
struct SoundWheels : IChassis {
    explicit SoundWheels(UCOM::Object* o) : IChassis(o) {}
    const bVector3* GetWheelPosition(int) const override { return nullptr; }
    void MatchSpeed(float, bool) override {}
    // The lowest-numbered wheels touch first: with onGround at 2, wheels 0 and 1 are down and
    // wheels 2 and 3 are in the air.
    bool IsWheelOnGround(int i) const override { return onGround > i; }
    int GetNumWheelsOnGround() const override { return onGround; }
    float GetWheelLoad(int i) const override { return 1000.0f + float(i); }
    float GetWheelSlip(int i) const override { return 10.0f + float(i); }
    float GetWheelLateralSpeed(int i) const override { return 20.0f + float(i); }
    float GetWheelCompression(int i) const override { return 0.1f * float(i); }
    float GetWheelAngularVelocity(int i) const override { return 30.0f + float(i); }
    int onGround = 4;
};

struct SoundCinematic : INISCarControl {
    explicit SoundCinematic(UCOM::Object* o) : INISCarControl(o) {}
};

struct Spikes : ISpikeable {
    explicit Spikes(UCOM::Object* o) : ISpikeable(o) {}
    // Wheels 1 and 2 return different non-zero states, so a mix-up between wheels shows in the
    // packet.
    int GetTireState(int wheel) const override { return wheel == 2 ? 2 : wheel == 1 ? 1 : 0; }
};

class SoundFixture : public ::testing::Test {
protected:
    // The car comes first because the interfaces are built on its UCOM object. No sound is created
    // here, so a test can still add interfaces or change values before calling Load.
    void SetUp() override
    {
        car = new TestCar;
        // Casting by way of Sim::Object names which base path leads to UCOM::Object, and the
        // interfaces are attached to that subobject.
        table = static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car));
        vehicle = std::make_unique<SoundVehicle>(table);
        vehicle->simable = car;
        engine = std::make_unique<SoundEngine>(table);
        gearbox = std::make_unique<SoundGearbox>(table);
        controls = std::make_unique<Controls>(table);
        wheels = std::make_unique<SoundWheels>(table);
    }
    // Order matters: the sound goes first because it uses the interfaces, and they go before the
    // car whose object they were built on. The car is a raw pointer that is killed rather than
    // deleted here, and the global task and handle state is cleared last for the next test.
    void TearDown() override
    {
        sound.reset();
        wheels.reset();
        controls.reset();
        gearbox.reset();
        engine.reset();
        vehicle.reset();
        car->Kill();
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
    }
    // Returns a borrowed pointer that dies at the next Load or sound.reset(). It is null when the
    // factory gives nothing or something that is not a SoundCar; in the latter case the fixture
    // still owns the object.
    SoundCar* Load(const char* name)
    {
        static const BehaviorCustomParams custom{};
        // The old behaviour must go before the new one is built. Resetting with the new pointer
        // alone would leave both alive during construction, with two connections open at once.
        sound.reset();
        Behavior* b = Behavior::Factory::CreateInstance(UCrc32::HashString(name),
                                                BehaviorParams{custom, car, implementation, GetBehaviorMechanics().audio});
        sound.reset(b);
        return dynamic_cast<SoundCar*>(b);
    }
    // Needs at least one open connection, because back() on an empty vector is undefined. The
    // reference lasts as long as that connection.
    const SoundConn::Pkt_Car_Open& LastOpen() const { return RecordingSoundConn::opened.back()->open; }
    // Starts from a fresh packet and goes through the service, so the values reflect the car at
    // the moment of the call. It expects Send to succeed, so the paused case calls Send itself.
    SoundConn::Pkt_Car_Service Fill(SoundCar* s)
    {
        SoundConn::Pkt_Car_Service packet;
        EXPECT_TRUE(s->GetService()->Send(&packet));
        return packet;
    }

    // Routes connections made under this name to the recorder, so it has to exist before the first
    // Load.
    Sim::ConnectionRegistration registration{"CarSoundConn", &RecordingSoundConn::Create};
    const uint32_t implementation = 0;
    TestCar* car = nullptr;
    UCOM::Object* table = nullptr;
    std::unique_ptr<SoundVehicle> vehicle;
    std::unique_ptr<SoundEngine> engine;
    std::unique_ptr<SoundGearbox> gearbox;
    std::unique_ptr<Controls> controls;
    std::unique_ptr<SoundWheels> wheels;
    std::unique_ptr<Behavior> sound;
};

} // namespace

TEST_F(SoundFixture, EachKindOpensItsSoundKind)
{
    struct Case {
        const char* implementation;
        const char* vehicleClass;
        int driverClass;
        int32_t kind;
    };
    // For traffic the vehicle class picks the kind, as TRACTOR, TRAILER and CAR give 5, 6 and 3
    // with the same driver. For a racer the driver class picks it: 0 gives 0 and 3 gives 1.
    const Case cases[] = {
        {"SoundTraffic", "TRACTOR", 1, 5}, {"SoundTraffic", "TRAILER", 1, 6}, {"SoundTraffic", "CAR", 1, 3},
        {"SoundRacer", "CAR", 0, 0},       {"SoundRacer", "CAR", 3, 1},       {"SoundCop", "CAR", 2, 2},
        {"SoundHelicopter", "CHOPPER", 2, 7},
    };
    for (const Case& c : cases) {
        // Both classes are set before Load because the open packet, which carries the sound kind,
        // is sent while the behaviour is being created.
        vehicle->vehicleClass = UCrc32::HashString(c.vehicleClass);
        vehicle->driverClass = c.driverClass;
        SoundCar* s = Load(c.implementation);
        ASSERT_NE(s, nullptr) << c.implementation;
        // Each name builds its own class, not a shared base.
        const std::map<std::string, std::type_index> classes{{"SoundTraffic", typeid(SoundTraffic)},
                                                             {"SoundRacer", typeid(SoundRacer)},
                                                             {"SoundCop", typeid(SoundCop)},
                                                             {"SoundHelicopter", typeid(SoundHelicopter)}};
        EXPECT_EQ(std::type_index(typeid(*s)), classes.at(c.implementation)) << c.implementation;
        ASSERT_FALSE(RecordingSoundConn::opened.empty());
        EXPECT_EQ(LastOpen().soundKind, c.kind) << c.implementation << " " << c.vehicleClass;
        EXPECT_EQ(LastOpen().handle, car->GetHandle());
        EXPECT_EQ(LastOpen().worldId, car->GetWorldID());
        EXPECT_EQ(LastOpen().flag1, 0);
        EXPECT_EQ(LastOpen().flag11, 1);
        EXPECT_TRUE(s->IsSoundReady());
        // The service packet must repeat the kind that was announced when the connection opened.
        EXPECT_EQ(Fill(s).soundKind, c.kind);
    }
    sound.reset();
    EXPECT_TRUE(RecordingSoundConn::opened.empty()); // closed with the behaviour
}

TEST_F(SoundFixture, EngineSpeedIsNormalisedAndCappedInTheAir)
{
    SoundCar* s = Load("SoundCop");
    engine->rpm = 7000.0f; // top = max - 600 = 7000
    EXPECT_EQ(Fill(s).engineSpeed, 1.0f);
    wheels->onGround = 0;
    // Same 7000 rpm as before, but with no wheel on the ground the result stops at 0.98 instead of
    // 1.
    EXPECT_EQ(Fill(s).engineSpeed, 0.98f);
    wheels->onGround = 2;
    engine->rpm = 1000.0f;
    EXPECT_EQ(Fill(s).engineSpeed, 0.0f);
    engine->rpm = 4000.0f;
    // Halfway up the range: (4000 - 1000) / (7000 - 1000) = 0.5.
    EXPECT_FLOAT_EQ(Fill(s).engineSpeed, 0.5f);
    SoundConn::Pkt_Car_Service packet;
    // The packet carries input as well as output. It is filled directly here because Fill makes
    // its own packet, which would lose this factor; 0.5 gives a limit of 1000 + 0.5 * 6000 = 4000.
    packet.rangeFactor = 0.5f;
    s->FillServicePacket(packet);
    EXPECT_FLOAT_EQ(s->GetAudioRpmLimit(), 4000.0f);
    // An automatic gearbox ends the range at the red line.
    controls->automatic = true;
    engine->rpm = 7000.0f;
    EXPECT_EQ(Fill(s).engineSpeed, 1.0f);
    engine->rpm = 4000.0f;
    EXPECT_FLOAT_EQ(Fill(s).engineSpeed, 0.5f);
    // No span at all.
    controls->automatic = false;
    // 1600 - 600 equals the idle speed of 1000, so the range is empty and the result must be 0
    // rather than a division by zero, even at 4000 rpm.
    engine->maxRpm = 1600.0f;
    // Tells the sound that the engine changed, so that the new maximum counts in the next fill.
    s->OnBehaviorChange(GetBehaviorMechanics().engine);
    EXPECT_EQ(Fill(s).engineSpeed, 0.0f);
}

TEST_F(SoundFixture, WheelsGoToTheirEntriesAndDriverValuesAreClamped)
{
    SoundCar* s = Load("SoundCop");
    const SoundConn::Pkt_Car_Service p = Fill(s);
    // The packet swaps the last two wheels: wheel 2 goes to entry 3 and wheel 3 to entry 2. Wheel
    // 2's load of 1002 is therefore expected in wheelLoad[3].
    const int entryOf[4] = {0, 1, 3, 2};
    for (int i = 0; i < 4; ++i) {
        const int e = entryOf[i];
        EXPECT_EQ(p.wheelLoad[e], 1000.0f + float(i)) << i;
        EXPECT_EQ(p.wheelSlip[e].slipSpeed, 10.0f + float(i)) << i;
        // Lateral speed changes sign on its way into the packet, so wheel 1's 21 arrives as -21.
        EXPECT_EQ(p.wheelSlip[e].lateralSpeed, -20.0f - float(i)) << i;
        EXPECT_EQ(p.wheelAngularVelocity[e], 30.0f + float(i)) << i;
        EXPECT_EQ(p.wheelOnGround[e], 1);
    }
    EXPECT_EQ(p.brake, 1.0f);
    // The control stands at 0.2, yet the packet reports a full 1: a partly pulled handbrake is not
    // passed on as a fraction.
    EXPECT_EQ(p.handBrake, 1.0f);
    EXPECT_EQ(p.steering, -1.0f);
    EXPECT_EQ(p.throttle, 0.4f); // the engine's throttle below top speed
    EXPECT_EQ(p.gear, 4);
    // The vehicle gives the angle in turns and the packet wants radians: a quarter turn becomes
    // about 1.571.
    EXPECT_FLOAT_EQ(p.slipAngle, 0.25f * 6.2831855f);
    EXPECT_EQ(p.wheelDriven[0], 0); // all to the rear
    EXPECT_EQ(p.wheelDriven[2], 1);
    vehicle->speed = 79.5f; // within 1 m/s of top speed: the pedal
    EXPECT_FLOAT_EQ(Fill(s).throttle, 0.9f);
}

TEST_F(SoundFixture, ControlIsCinematicWhateverTheDriver)
{
    SoundCar* s = Load("SoundCop");
    vehicle->driverClass = 6;
    EXPECT_EQ(Fill(s).control, 4);
    SoundCinematic cinematic(table);
    // The cinematic interface was added after Load, so this notice comes before it is expected to
    // count. Control then goes from 4 to 3 although the driver class is still 6.
    s->OnBehaviorChange(GetBehaviorMechanics().suspension);
    EXPECT_EQ(Fill(s).control, 3);
}

TEST_F(SoundFixture, APausedSoundLeavesThePacketUntouched)
{
    SoundCar* s = Load("SoundCop");
    s->SetPausedFlag(true);
    SoundConn::Pkt_Car_Service packet;
    // An unlikely gear value makes any write visible. The sound kind serves the same purpose,
    // since a cop would have written 2 over the 0.
    packet.gear = -7;
    EXPECT_FALSE(s->GetService()->Send(&packet));
    EXPECT_EQ(packet.gear, -7);
    EXPECT_EQ(packet.soundKind, 0);
}

TEST_F(SoundFixture, RacerReportsTyresLightsAndHealth)
{
    struct EngineDamage : IEngineDamage {
        explicit EngineDamage(UCOM::Object* o) : IEngineDamage(o) {}
        bool IsBlown() const override { return blown; }
        bool Blow() override { return false; }
        bool IsFailing() const override { return failing; }
        bool blown = true, failing = false;
    };
    // Attached before Load, so the new sound finds it without a notice; the spikes below come
    // later and need one.
    EngineDamage engineDamage(table);
    vehicle->driverClass = 3;
    SoundCar* s = Load("SoundRacer");
    EXPECT_EQ(Fill(s).engineFailure, 1);
    // The engine is now both blown and failing, and the packet has room for one state: failing, 2,
    // takes precedence over blown, 1.
    engineDamage.failing = true;
    EXPECT_EQ(Fill(s).engineFailure, 2); // sputtering wins
    Spikes spikes(table);
    s->OnBehaviorChange(GetBehaviorMechanics().damage);
    vehicle->lights = 0x1000;
    const SoundConn::Pkt_Car_Service p = Fill(s);
    EXPECT_EQ(p.tireFlags[0], 0);
    EXPECT_EQ(p.tireFlags[1], 1);
    EXPECT_EQ(p.tireFlags[3], 2); // wheel 2 is entry 3
    EXPECT_EQ(p.copLights, 1);
    EXPECT_EQ(p.health, 0.0f); // no damage behaviour
    EXPECT_EQ(p.soundKind, 1);
    // No reload and no notice here: a racer's kind follows the driver class at each fill, so it
    // can differ from the one sent at opening.
    vehicle->driverClass = 0;
    EXPECT_EQ(Fill(s).soundKind, 0);
}

TEST_F(SoundFixture, TrafficLearnsItsTrailerOnARigidBodyChange)
{
    struct Towing : IArticulatedVehicle {
        explicit Towing(UCOM::Object* o) : IArticulatedVehicle(o) {}
        ISimable* GetTractor() override { return nullptr; }
        IVehicle* GetTrailer() override { return trailer; }
        IVehicle* trailer = nullptr;
    };
    auto* other = new TestCar;
    // The trailer needs a car of its own, because its handle is what the towing car's sound has to
    // report.
    SoundVehicle trailerVehicle(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(other)));
    trailerVehicle.simable = other;
    vehicle->vehicleClass = UCrc32::HashString("TRACTOR");
    auto* s = static_cast<SoundTraffic*>(Load("SoundTraffic"));
    Towing towing(table);
    EXPECT_EQ(s->GetTrailerHandle(), 0u);
    towing.trailer = &trailerVehicle;
    // Still 0, meaning no trailer: the handle is remembered rather than looked up on each call,
    // and it is refreshed by the rigid body notice below.
    EXPECT_EQ(s->GetTrailerHandle(), 0u);
    s->OnBehaviorChange(GetBehaviorMechanics().rigidBody);
    EXPECT_EQ(s->GetTrailerHandle(), other->GetHandle());
    // TearDown kills the fixture's own car, so the test must kill this second one itself.
    other->Kill();
}

TEST_F(SoundFixture, ACopOnPatrolAndAnAIsLoadFlagReachTheSoundSide)
{
    struct AI : IVehicleAI {
        explicit AI(UCOM::Object* o) : IVehicleAI(o) {}
        void SetLostPart(bool stop) override { stopOnLoss = stop; }
        bool HasLostPart() const override { return stopOnLoss; }
        bool IsAction(uint32_t key) const override { return key == action; }
        bool stopOnLoss = false;
        uint32_t action = 0;
    };
    struct Case {
        const char* implementation;
        const char* action;
        bool stopOnLoss;
        uint8_t patrol;
        uint8_t aiFlag;
    };
    const Case cases[] = {
        {"SoundCop", "AIActionTraffic", false, 1, 0},
        {"SoundCop", "AIActionInvestigate", true, 1, 1},
        {"SoundCop", "AIActionPursuit", false, 0, 0},
        // Only a cop reports a patrol; every car reports the load flag.
        {"SoundTraffic", "AIActionTraffic", true, 0, 1},
    };
    // Built before the loop so that every sound loaded in it finds the AI from the start.
    AI ai(table);
    for (const Case& c : cases) {
        ai.action = UCrc32::HashString(c.action);
        ai.SetLostPart(c.stopOnLoss);
        SoundCar* s = Load(c.implementation);
        ASSERT_NE(s, nullptr);
        const SoundConn::Pkt_Car_Service p = Fill(s);
        EXPECT_EQ(p.patrol, c.patrol) << c.implementation << " " << c.action;
        EXPECT_EQ(p.aiFlag, c.aiFlag) << c.implementation << " " << c.action;
    }
}

namespace {

// The sound side's car sound objects, found by simable handle, with what the handlers gave them.
struct CarSounds : IAudio {
    struct Car : ICarSound {
        void SetEmptyNitrous() override {}
        void SetOverallDamage(float v) override { damage.push_back(v); }
        void SetAIAction(uint32_t a) override { actions.push_back(a); }
        std::vector<float> damage;
        std::vector<uint32_t> actions;
    };
    CarSounds() { Seam<IAudio>::Install(this); }
    ~CarSounds() override { Seam<IAudio>::Install(nullptr); }
    // The installed pointer is this object's address, and destroying a copy would uninstall the
    // original, so copying is ruled out.
    CarSounds(const CarSounds&) = delete;
    CarSounds& operator=(const CarSounds&) = delete;
    // Knows one car at a time. Until a test sets known to the car's handle, the lookup fails and
    // messages for that car have nowhere to go.
    ICarSound* FindCarSoundByHandle(uint32_t handle) override { return handle == known ? &car : nullptr; }
    uint32_t known = 0;
    Car car;
};

struct DamageSystem : IAttachmentSystem {
    float GetRenderValue() const override { return value; }
    float value = 0.0f;
};

struct SoundDamage : IDamageable {
    explicit SoundDamage(UCOM::Object* o) : IDamageable(o) {}
    void Destroy() override {}
    IAttachmentSystem* GetDamageSystem() const override { return system; }
    IAttachmentSystem* system = nullptr;
};

} // namespace

TEST_F(SoundFixture, DamageRepairAndAIActionMessagesReachTheNamedCarsSoundObject)
{
    // The event system is given this allocator's address, so it is declared outside the inner
    // block and stays alive past Shutdown.
    eventtest::CheckingAllocator allocator;
    EventSys::Config config;
    config.allocator = &allocator;
    config.queueSize[0] = 4096;
    config.queueSize[1] = config.queueSize[2] = config.queueSize[3] = 512;
    config.postOffice = 1;
    ASSERT_TRUE(EventSys::Init(config));
    EventSys::ChainGameQueues();
    {
        // The inner block ends before the event system shuts down, and the sound is reset inside
        // it, so handlers are removed while the system is still running.
        CarSounds sounds;
        DamageSystem system;
        system.value = 0.6f;
        SoundDamage damage(table);
        const uint32_t handle = car->GetHandle();
        SoundCar* racer = Load("SoundRacer");
        ASSERT_NE(racer, nullptr);
        // SendNow delivers before it returns, which is why results can be checked straight after a
        // call without pumping the queues.
        auto damaged = [&](uint32_t vehicle) {
            MNotifyCarDamage m;
            m.fVehicle = vehicle;
            Pellian::PortMessage::SendNow(&m, kDamageMessagePort);
        };
        auto repaired = [&](uint32_t vehicle) {
            MNotifyCarRepaired m(vehicle);
            Pellian::PortMessage::SendNow(&m, kDamageMessagePort);
        };
        // The car has no sound object yet, then no damage system: nothing is stored.
        damaged(handle);
        sounds.known = handle;
        // The sound object can now be found, but the damage interface still returns a null system,
        // so both handlers must stop without storing a value.
        damaged(handle);
        repaired(handle);
        EXPECT_TRUE(sounds.car.damage.empty());
        // Set after Load without a notice: the handlers ask for the damage system when a message
        // arrives. With 0.6 in it, damage stores 0.6 and repair stores 0.2.
        damage.system = &system;
        damaged(handle);
        repaired(handle);
        damaged(handle + 1); // another car, unknown to the sound side
        ASSERT_EQ(sounds.car.damage.size(), 2u);
        EXPECT_FLOAT_EQ(sounds.car.damage[0], 0.6f);
        EXPECT_FLOAT_EQ(sounds.car.damage[1], 0.2f);
        // A racer does not hear AI actions; a traffic car does, and its handlers go with it.
        MNotifyAIVehicleAction action(handle, 7);
        Pellian::PortMessage::SendNow(&action, kAIActionTrafficPort);
        EXPECT_TRUE(sounds.car.actions.empty());
        ASSERT_NE(Load("SoundTraffic"), nullptr);
        damaged(handle);
        // The count stays at 2, which also shows that the traffic car adds no damage handler of
        // its own.
        EXPECT_EQ(sounds.car.damage.size(), 2u); // the racer's handlers left with it
        Pellian::PortMessage::SendNow(&action, kAIActionTrafficPort);
        // The handle in the message decides whose sound object is used, so action 9 for another
        // car must not be recorded next to 7.
        MNotifyAIVehicleAction other(handle + 1, 9);
        Pellian::PortMessage::SendNow(&other, kAIActionTrafficPort);
        EXPECT_EQ(sounds.car.actions, std::vector<uint32_t>{7});
        // The sound object can still be found after this, so an unchanged count shows that the
        // handler left with the behaviour.
        sound.reset();
        Pellian::PortMessage::SendNow(&action, kAIActionTrafficPort);
        EXPECT_EQ(sounds.car.actions.size(), 1u);
    }
    // Pumps until nothing is reported as left, so the queues are drained before shutdown.
    while (EventSys::Pump(3)) {
    }
    EventSys::Shutdown();
}
