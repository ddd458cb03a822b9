// Vehicles of every driver class (0-8) built through the vehicle object from the demo content's
// records, with the real behaviours those records name, at seeded places on ground loaded as the
// world's static collision: each gets the implementations its driver class selects, all run 600
// ticks of the simulation's task phases and physics step and land on the ground, the stand-in
// AI's throttle drives the classes it drives away on their wheels while the empty and ghost cars
// rest where they landed, each opens its render and sound connections once with its own open
// packets (every field checked), and destroying them leaves no vehicle list entry, budget unit,
// live rigid-body system, physics object, connection or task behind. A helicopter and a tractor unit do the same with their own kinds' behaviours.
#include "demo/DemoAttributes.h"
#include "demo/DemoRatings.h"
#include "demo/DemoVehicleSpecs.h"
#include "game/core/string/bStringHash.h"
#include "game/audio/CarSoundPackets.h"
#include "game/audio/public/IAudio.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/engine/Seam.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/engine/sim/SimConnection.h"
#include "game/engine/sim/SimTask.h"
#include "game/physics/PVehicle.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/PhysicsTick.h"
#include "game/physics/VehicleBudget.h"
#include "game/physics/VehicleParams.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/render/public/CarRenderPackets.h"
#include "game/render/public/ICarRender.h"
#include "game/vehicle/ChassisHuman.h"
#include "game/vehicle/ChassisSimple.h"
#include "game/vehicle/ChassisTraffic.h"
#include "game/vehicle/DamageVehicle.h"
#include "game/vehicle/DrawVehicle.h"
#include "game/vehicle/EffectsCar.h"
#include "game/vehicle/EngineVariants.h"
#include "game/vehicle/RBVehicle.h"
#include "game/vehicle/RBTractor.h"
#include "game/vehicle/RBVehicleKinds.h"
#include "game/vehicle/ResetCar.h"
#include "game/vehicle/RigidBodySystem.h"
#include "game/vehicle/SimpleChopper.h"
#include "game/vehicle/SoundCar.h"
#include "game/world/public/IWorld.h"
#include "game/world/WorldSimulation.h"
#include "tests/game/world/WorldCollisionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

struct Requester final : IVehicleCache {
    explicit Requester(UCOM::Object* owner) : IVehicleCache(owner) {}
};

struct SoundOn final : IAudio {
    bool IsSoundSwitchOn() override { return true; }
};

// The program's world simulation over the loaded ground; the car type records are the test's.
struct GroundWorld final : WorldSimulation {
    const VehicleTypeRecord* FindVehicleTypeRecord(uint32_t) override { return &record; }
    VehicleTypeRecord record{true, bVector3{0.9f, 0.6f, 2.2f}};
};

struct CarTypes final : ICarRender {
    uint32_t GetCarTypeFromHash(uint32_t) override { return 7; }
    bool FindCarTypeInfo(uint32_t, CarTypeInfo* out) override
    {
        *out = CarTypeInfo{-1, 20, false};
        return true;
    }
    RideInfo* CreateRideInfo(uint32_t, const CarCustomisation*) override { return nullptr; }
    const Physics::Upgrades::IUpgradeRideInfo* GetRideUpgrades(const RideInfo*) override { return nullptr; }
};

// The vehicle AI as a recording stand-in: the five implementations it registers, each a driver
// that holds the throttle down and steers straight (as the AI does through the car's controls).
struct DriverStandIn final : Behavior, IVehicleInput {
    explicit DriverStandIn(const BehaviorParams& p)
        : Behavior(p, 1), IVehicleInput(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(p.owner))),
          implementation(p.implementation)
    {
        built.push_back(this);
    }
    ~DriverStandIn() override { std::erase(built, this); }
    void Reset() override {}
    void SetControlSteering(float) override {}
    void SetControlGas(float) override {}
    void SetControlBrake(float) override {}
    void SetControlHandBrake(float) override {}
    void SetControlNOS(bool) override {}
    float GetControlGas() const override { return 1.0f; }
    static Behavior* Create(const BehaviorParams& p) { return new DriverStandIn(p); }
    uint32_t implementation;
    static inline std::vector<DriverStandIn*> built;
};

// Ground: a 1200 m square of 50 m cells at height 0 around the origin, one collision pack as the
// track stream loads it.
world_test::MeshDescription Ground()
{
    world_test::MeshDescription m;
    constexpr int kCells = 24;
    constexpr float kCell = 50.0f, kFrom = -600.0f;
    for (int z = 0; z <= kCells; ++z)
        for (int x = 0; x <= kCells; ++x)
            m.vertices.push_back({kFrom + kCell * float(x), 0.0f, kFrom + kCell * float(z)});
    for (int z = 0; z < kCells; ++z) {
        for (int x = 0; x < kCells; ++x) {
            const int a = z * (kCells + 1) + x, b = a + 1, c = a + kCells + 1, d = c + 1;
            m.triangles.push_back({a, c, b});
            m.triangles.push_back({b, c, d});
        }
    }
    m.surfaces = {0x1111};
    return m;
}

// The render side as a recording stand-in: each car connection keeps its open packet.
struct SeededRenderConn : Sim::Connection {
    explicit SeededRenderConn(const Sim::ConnectionData& d) : Sim::Connection(d)
    {
        if (d.openPacket->PacketType() == RenderConn::CarOpenPacketType())
            car = *static_cast<RenderConn::Pkt_Car_Open*>(d.openPacket);
        if (d.openPacket->PacketType() == RenderConn::HeliOpenPacketType())
            heli = *static_cast<RenderConn::Pkt_Heli_Open*>(d.openPacket), isHeli = true;
        opened.push_back(this);
    }
    ~SeededRenderConn() override { std::erase(opened, this); }
    static Sim::Connection* Create(const Sim::ConnectionData& d)
    {
        return d.domain == Sim::kDomainRender ? new SeededRenderConn(d) : nullptr;
    }
    RenderConn::Pkt_Car_Open car;
    RenderConn::Pkt_Heli_Open heli;
    bool isHeli = false;
    static inline std::vector<SeededRenderConn*> opened;
};

// The sound side as a recording stand-in: every car sound connection keeps its open packet.
struct SeededSoundConn : Sim::Connection {
    explicit SeededSoundConn(const Sim::ConnectionData& d)
        : Sim::Connection(d), open(*static_cast<SoundConn::Pkt_Car_Open*>(d.openPacket))
    {
        opened.push_back(this);
    }
    ~SeededSoundConn() override { std::erase(opened, this); }
    static Sim::Connection* Create(const Sim::ConnectionData& d)
    {
        return d.domain == Sim::kDomainCarSound ? new SeededSoundConn(d) : nullptr;
    }
    SoundConn::Pkt_Car_Open open;
    static inline std::vector<SeededSoundConn*> opened;
};

std::string Serving(const PVehicle* v, uint32_t mechanic)
{
    const Behavior* b = v->FindBehavior(mechanic);
    if (b == nullptr)
        return "-";
    const std::type_info& t = typeid(*b);
    if (t == typeid(RBVehicle)) return "RBVehicle";
    if (t == typeid(RBRemote)) return "RBRemote";
    if (t == typeid(RBGhost)) return "RBGhost";
    if (t == typeid(RBCop)) return "RBCop";
    if (t == typeid(ChassisHuman)) return "ChassisHuman";
    if (t == typeid(ChassisSimple)) return "ChassisSimple";
    if (t == typeid(EngineRacer)) return "EngineRacer";
    if (t == typeid(DamageRacer)) return "DamageRacer";
    if (t == typeid(DrawRaceCar)) return "DrawRaceCar";
    if (t == typeid(SoundRacer)) return "SoundRacer";
    if (t == typeid(EffectsPlayer)) return "EffectsPlayer";
    if (t == typeid(EffectsCar)) return "EffectsCar";
    if (t == typeid(ResetCar)) return "ResetCar";
    if (t == typeid(RBTractor)) return "RBTractor";
    if (t == typeid(ChassisTraffic)) return "ChassisTraffic";
    if (t == typeid(EngineTraffic)) return "EngineTraffic";
    if (t == typeid(SimpleChopper)) return "SimpleChopper";
    if (t == typeid(DamageVehicle)) return "DamageVehicle";
    if (t == typeid(DamageHeli)) return "DamageHeli";
    if (t == typeid(DrawTraffic)) return "DrawTraffic";
    if (t == typeid(DrawHeli)) return "DrawHeli";
    if (t == typeid(SoundTraffic)) return "SoundTraffic";
    if (t == typeid(SoundHelicopter)) return "SoundHelicopter";
    if (const auto* driver = dynamic_cast<const DriverStandIn*>(b)) {
        for (const char* ai : {"AIVehicleRacecar", "AIVehicleCopCar", "AIVehicleTraffic", "AIVehicleHelicopter",
                               "AIVehicleHuman"})
            if (driver->implementation == UCrc32::HashString(ai))
                return ai;
    }
    return t.name();
}

class SeededVehicleRun : public ::testing::Test {
protected:
    // Destroys the vehicles a run made and checks that none of them left a vehicle-list entry,
    // budget unit, rigid-body system, physics object, connection or live task behind.
    static void DestroyAndExpectNothingLeft(const std::vector<PVehicle*>& made, int32_t objectsBefore,
                                            int32_t tasksBefore)
    {
        for (PVehicle* v : made)
            delete v;
        PhysicsObject::Garbage().DestroyAll();
        for (int list = 0; list < 12; ++list)
            EXPECT_EQ(VehicleList::Count(list), 0) << "list " << list;
        EXPECT_EQ(VehicleBudget::GetUsedUnits(), 0u);
        EXPECT_EQ(RigidBodySystem::CountLive(), 0);
        EXPECT_EQ(CountPhysicsObjects(), objectsBefore);
        EXPECT_TRUE(SeededRenderConn::opened.empty()) << "every render connection closed with its car";
        EXPECT_TRUE(SeededSoundConn::opened.empty()) << "every sound connection closed with its car";
        Sim::PurgeAllRemovedTasks(); // removed task nodes count until purged
        EXPECT_EQ(Sim::LiveTaskCount(), tasksBefore);
    }

    void SetUp() override
    {
        VehicleList::Clear();
        VehicleBudget::ResetHeldUnits();
        Seam<IAudio>::Install(&audio);
        Seam<IWorld>::Install(&world);
        Seam<ICarRender>::Install(&types);
        ASSERT_TRUE(InitPhysicsSystem());
        ResetPhysicsWorldForTest();
        ResetPhysicsTickForTest();
        WWorld::ResetForTest();
        WWorld::Create();
        ASSERT_NE(GetPhysicsWorld(), nullptr);
        ground = std::make_unique<world_test::AlignedBytes>(world_test::CollisionPack(
            1, {world_test::At(0, 0, 0, 0)}, {{0, world_test::MeshPackfile(Ground())}}));
        ASSERT_TRUE(WCollisionAssets::LoadPack(ground->Chunk()));
        fPack = nrtools::WriteDemoAttributesPack();
        ASSERT_NE(Attrib::LoadVaultPack(fPack.data(), fPack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
    }
    void TearDown() override
    {
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        VehicleList::Clear();
        if (Attrib::Vault* v = Attrib::FindVault("db.vlt")) {
            v->Clean();
            v->Unbind(0);
            Attrib::CollectGarbage();
            v->Release();
            EXPECT_TRUE(Attrib::UnregisterMemoryFile("db.bin"));
            Attrib::UnregisterVault("db.vlt");
            Attrib::CollectGarbage();
        }
        Seam<IAudio>::Install(nullptr);
        Seam<IWorld>::Install(nullptr);
        Seam<ICarRender>::Install(nullptr);
        VehicleBudget::ResetHeldUnits();
        WorldCollision::Shutdown();
        ResetWorldFixedBodiesForTest();
        WWorld::ResetForTest();
        ResetPhysicsWorldForTest();
        ResetPhysicsTickForTest();
    }
    Sim::ConnectionRegistration carConn{"CarRenderConn", &SeededRenderConn::Create};
    Sim::ConnectionRegistration heliConn{"HeliRenderConn", &SeededRenderConn::Create};
    Sim::ConnectionRegistration soundConn{"CarSoundConn", &SeededSoundConn::Create};
    Behavior::Factory::Prototype drivers[5] = {{"AIVehicleRacecar", &DriverStandIn::Create},
                                               {"AIVehicleCopCar", &DriverStandIn::Create},
                                               {"AIVehicleTraffic", &DriverStandIn::Create},
                                               {"AIVehicleHelicopter", &DriverStandIn::Create},
                                               {"AIVehicleHuman", &DriverStandIn::Create}};
    std::unique_ptr<world_test::AlignedBytes> ground;
    SoundOn audio;
    GroundWorld world;
    CarTypes types;
    std::vector<uint8_t> fPack;
};

TEST_F(SeededVehicleRun, EveryDriverClassRuns600TicksAndLeavesNothingBehind)
{
    const BehaviorMechanics& m = GetBehaviorMechanics();
    const uint32_t car = Attrib::StringToKey(nrtools::kDemoRatedCar);
    UCOM::Object requesterObject;
    Requester requester(&requesterObject);
    Sim::PurgeAllRemovedTasks();
    const int32_t tasksBefore = Sim::LiveTaskCount();
    const int32_t objectsBefore = CountPhysicsObjects();

    std::mt19937 random(45049);
    std::uniform_real_distribution<float> spread(-200.0f, 200.0f);
    std::vector<PVehicle*> made;
    std::vector<bVector3> starts; // where each car was put, 1 m above the ground
    // The racer carries the vehicle flags 1 and 11 from its creator, the traffic car is exempt from
    // the vehicle budget (and so made without damage, sound and effects).
    constexpr uint32_t kExempt = 1, kFlagged = 3;
    for (uint32_t driverClass = 0; driverClass <= 8; ++driverClass) {
        const bVector3 at{spread(random), 1.0f, spread(random)};
        const uint32_t flags = driverClass == kExempt    ? uint32_t(VehicleParams::kExemptFromBudget)
                               : driverClass == kFlagged ? VehicleCost::kFlag1 | VehicleCost::kFlag11
                                                         : 0u;
        VehicleParams params(&requester, driverClass, flags, car, at, bVector3{0.0f, 0.0f, 1.0f},
                             static_cast<const RideInfo*>(nullptr), 0);
        auto* v = dynamic_cast<PVehicle*>(CreatePhysicsObject(VehicleParams::kVehicleClass, &params));
        ASSERT_NE(v, nullptr) << "driver class " << driverClass << " refused: " << params.resultFlags;
        v->Activate(); // as a spawner does once it has placed the car
        made.push_back(v);
        starts.push_back(at);
    }
    // The implementations the driver classes select over the records' names.
    for (uint32_t c = 0; c <= 8; ++c) {
        SCOPED_TRACE("driver class " + std::to_string(c));
        const PVehicle* v = made[c];
        EXPECT_EQ(Serving(v, m.rigidBody), c == 6 || c == 7 ? "RBRemote" : c == 8 ? "RBGhost" : "RBVehicle");
        EXPECT_EQ(Serving(v, m.suspension), c >= 2 ? "ChassisSimple" : "ChassisHuman");
        EXPECT_EQ(Serving(v, m.engine), "EngineRacer");
        EXPECT_EQ(Serving(v, m.damage), c == 8 || c == kExempt ? "-" : "DamageRacer");
        EXPECT_EQ(Serving(v, m.draw), "DrawRaceCar");
        EXPECT_EQ(Serving(v, m.audio), c == 8 || c == kExempt ? "-" : "SoundRacer");
        EXPECT_EQ(Serving(v, m.effects), c == 0 ? "EffectsPlayer" : c == kExempt ? "-" : "EffectsCar");
        EXPECT_EQ(Serving(v, m.reset), "ResetCar");
    }
    EXPECT_GT(RigidBodySystem::CountLive(), 0);

    constexpr float kDt = 1.0f / 60.0f;
    const uint64_t runsBefore = Sim::TaskRunCount();
    for (int tick = 0; tick < 600; ++tick) {
        for (int32_t phase = 0; phase < Sim::kTaskPhaseCount; ++phase) {
            if (phase == 4)
                RunPhysicsTask(kDt);
            Sim::RunTaskList(phase, kDt, kDt);
        }
    }
    // Each car opened its render connection once with its own open packet: the key of its model
    // name, its world id and the draw kind of its driver class.
    for (uint32_t c = 0; c <= 8; ++c) {
        SCOPED_TRACE("driver class " + std::to_string(c));
        const SeededRenderConn* conn = nullptr;
        int opens = 0;
        for (const SeededRenderConn* r : SeededRenderConn::opened)
            if (r->car.worldId == made[c]->GetWorldID())
                conn = r, ++opens;
        ASSERT_EQ(opens, 1);
        EXPECT_EQ(conn->car.modelKey, bStringHash("default")); // the rated car's model, inherited
        EXPECT_EQ(conn->car.drawKind, c == 0 ? 0u : c == 6 ? 1u : c == 8 ? 7u : 2u);
        EXPECT_EQ(conn->car.collectionKey, car);
        // The customisation the vehicle was made with (none here), the creator's vehicle flags 1
        // and 11, the budget exemption and the damage behaviour's deformable body (none without
        // a damage behaviour).
        const UCOM::Object* object = static_cast<const Sim::Object*>(made[c]);
        EXPECT_EQ(conn->car.customisation, made[c]->GetCustomization());
        EXPECT_EQ(conn->car.customisation, nullptr);
        EXPECT_EQ(conn->car.flag1, c == kFlagged ? 1 : 0);
        EXPECT_EQ(conn->car.flag11, c == kFlagged ? 1 : 0);
        EXPECT_EQ(conn->car.budgetExempt, c == kExempt ? 1 : 0);
        IDamageable* damage = nullptr;
        UCOM::QueryInterface(object, &damage);
        EXPECT_EQ(damage != nullptr, c != 8 && c != kExempt);
        EXPECT_EQ(conn->car.damageSystem, damage != nullptr ? damage->GetDamageSystem() : nullptr);
        // The car sound: the local human's car kind 0, other race cars kind 1; a ghost has none.
        const SeededSoundConn* sound = nullptr;
        int sounds = 0;
        for (const SeededSoundConn* r : SeededSoundConn::opened)
            if (r->open.worldId == made[c]->GetWorldID())
                sound = r, ++sounds;
        ASSERT_EQ(sounds, c == 8 || c == kExempt ? 0 : 1);
        if (sound == nullptr)
            continue;
        EXPECT_EQ(sound->open.soundKind, c == 0 ? 0 : 1);
        EXPECT_EQ(sound->open.handle, uint32_t(made[c]->GetHandle()));
        EXPECT_EQ(sound->open.attributes, made[c]->GetAttributes().GetCollection());
        EXPECT_EQ(sound->open.flag1, c == kFlagged ? 1 : 0);
        EXPECT_EQ(sound->open.flag11, c == kFlagged ? 1 : 0);
    }
    EXPECT_GE(Sim::TaskRunCount() - runsBefore, 600u * made.size()) << "the vehicles' tasks ran every tick";
    // Every car fell onto the ground. The stand-in AI drives its classes straight ahead (the
    // heading +z) on all four wheels: the springs hold the body clear of the ground, above the
    // height at which its box would rest (the type's half height), and each has covered a good
    // stretch. The empty and ghost rows have no driver, so their chassis does not run: they rest
    // on the body's box where they landed.
    constexpr float kHalfHeight = 0.6f;
    for (uint32_t c = 0; c <= 8; ++c) {
        SCOPED_TRACE("driver class " + std::to_string(c));
        const bVector3 p = made[c]->GetPosition();
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        const bool driven = c != 4 && c != 7 && c != 8;
        if (driven) {
            EXPECT_GT(p.y, kHalfHeight + 0.05f) << "on its wheels, not on its body";
            EXPECT_LT(p.y, kHalfHeight + 0.3f);
            EXPECT_NEAR(p.x, starts[c].x, 0.5f) << "straight ahead";
            EXPECT_GT(p.z - starts[c].z, 10.0f) << "driven forward";
            IChassis* chassis = nullptr;
            ASSERT_TRUE(UCOM::QueryInterface(static_cast<const UCOM::Object*>(static_cast<const Sim::Object*>(made[c])),
                                             &chassis));
            EXPECT_EQ(chassis->GetNumWheelsOnGround(), 4);
        } else {
            EXPECT_NEAR(p.y, kHalfHeight, 0.02f);
            EXPECT_NEAR(p.x, starts[c].x, 0.05f);
            EXPECT_NEAR(p.z, starts[c].z, 0.05f);
        }
        const UCOM::Object* object = static_cast<const Sim::Object*>(made[c]);
        // The test's car type has no collision model, so the body was built without one.
        CollisionGeometry::IBoundable* bounds = nullptr;
        ASSERT_TRUE(UCOM::QueryInterface(object, &bounds));
        EXPECT_EQ(bounds->GetCollisionModel(), nullptr);
        // The stand-in AI holds the throttle of the classes it drives, and their engines rev above
        // idle; the empty and ghost rows leave a car without a driver, idling.
        EXPECT_EQ(std::count_if(DriverStandIn::built.begin(), DriverStandIn::built.end(),
                                [&](const DriverStandIn* d) { return d->Behavior::GetOwner() == made[c]; }),
                  driven ? 1 : 0);
        IEngine* engine = nullptr;
        ASSERT_TRUE(UCOM::QueryInterface(object, &engine));
        if (driven)
            EXPECT_GT(engine->GetRPM(), engine->GetIdleRPM());
        else
            EXPECT_FLOAT_EQ(engine->GetRPM(), engine->GetIdleRPM());
    }

    DestroyAndExpectNothingLeft(made, objectsBefore, tasksBefore);
}

TEST_F(SeededVehicleRun, AHelicopterAndATractorRun600TicksAndLeaveNothingBehind)
{
    // A police helicopter (driver class 2 with the vehicle class CHOPPER: the helicopter AI, not the
    // cop car's) and a traffic tractor unit, from the demo content's records.
    const BehaviorMechanics& m = GetBehaviorMechanics();
    UCOM::Object requesterObject;
    Requester requester(&requesterObject);
    Sim::PurgeAllRemovedTasks();
    const int32_t tasksBefore = Sim::LiveTaskCount();
    const int32_t objectsBefore = CountPhysicsObjects();
    struct Kind {
        const char* record;
        uint32_t driverClass;
        std::vector<std::string> serving; // rigid body, suspension, engine, damage, draw, audio, AI, effects, reset
        int32_t soundKind;
    } kinds[] = {
        {nrtools::kDemoChopper, 2,
         {"RBVehicle", "ChassisHuman", "SimpleChopper", "DamageHeli", "DrawHeli", "SoundHelicopter", "AIVehicleHelicopter",
          "EffectsCar", "-"}, // a helicopter is never put back on the road
         SoundConn::kSoundHelicopter},
        {nrtools::kDemoTractor, 1,
         {"RBTractor", "ChassisTraffic", "EngineTraffic", "DamageVehicle", "DrawTraffic", "SoundTraffic",
          "AIVehicleTraffic", "EffectsCar", "ResetCar"},
         SoundConn::kSoundTractor},
    };
    std::vector<PVehicle*> made;
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.record);
        VehicleParams params(&requester, k.driverClass, 0, Attrib::StringToKey(k.record),
                             bVector3{made.empty() ? -20.0f : 20.0f, 1.0f, 0.0f}, bVector3{0.0f, 0.0f, 1.0f},
                             static_cast<const RideInfo*>(nullptr), 0);
        auto* v = dynamic_cast<PVehicle*>(CreatePhysicsObject(VehicleParams::kVehicleClass, &params));
        ASSERT_NE(v, nullptr) << "refused: " << params.resultFlags;
        v->Activate();
        made.push_back(v);
        std::vector<std::string> serving;
        for (uint32_t mechanic :
             {m.rigidBody, m.suspension, m.engine, m.damage, m.draw, m.audio, m.ai, m.effects, m.reset})
            serving.push_back(Serving(v, mechanic));
        EXPECT_EQ(serving, k.serving);
    }

    constexpr float kDt = 1.0f / 60.0f;
    for (int tick = 0; tick < 600; ++tick) {
        for (int32_t phase = 0; phase < Sim::kTaskPhaseCount; ++phase) {
            if (phase == 4)
                RunPhysicsTask(kDt);
            Sim::RunTaskList(phase, kDt, kDt);
        }
    }
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(kinds[i].record);
        const uint32_t worldId = made[i]->GetWorldID();
        int opens = 0;
        for (const SeededRenderConn* r : SeededRenderConn::opened) {
            if (i == 0 && r->isHeli && r->heli.worldId == worldId) {
                // The helicopter opens with the helicopter packet: its model key and no flag 1.
                ++opens;
                EXPECT_EQ(r->heli.modelKey, bStringHash("default"));
                EXPECT_EQ(r->heli.flag1, 0);
            } else if (i == 1 && !r->isHeli && r->car.worldId == worldId) {
                // The tractor draws as traffic, with its own collection and no customisation.
                ++opens;
                EXPECT_EQ(r->car.modelKey, bStringHash("default"));
                EXPECT_EQ(r->car.drawKind, uint32_t(RenderConn::kDrawTraffic));
                EXPECT_EQ(r->car.collectionKey, Attrib::StringToKey(nrtools::kDemoTractor));
                EXPECT_EQ(r->car.customisation, nullptr);
                EXPECT_EQ(r->car.budgetExempt, 0);
            }
        }
        EXPECT_EQ(opens, 1);
        int sounds = 0;
        for (const SeededSoundConn* r : SeededSoundConn::opened) {
            if (r->open.worldId != worldId)
                continue;
            ++sounds;
            EXPECT_EQ(r->open.soundKind, kinds[i].soundKind);
            EXPECT_EQ(r->open.handle, uint32_t(made[i]->GetHandle()));
            EXPECT_EQ(r->open.attributes, made[i]->GetAttributes().GetCollection());
        }
        EXPECT_EQ(sounds, 1);
        const bVector3 p = made[i]->GetPosition();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }

    DestroyAndExpectNothingLeft(made, objectsBefore, tasksBefore);
    EXPECT_TRUE(DriverStandIn::built.empty());
}

} // namespace
