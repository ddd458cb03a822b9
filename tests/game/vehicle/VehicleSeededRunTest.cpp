// Vehicles of every driver class (0-8) built through the vehicle object from the demo content's
// records, with the real behaviours those records name, at seeded places: each gets the
// implementations its driver class selects, all run 600 ticks of the simulation's task phases and
// physics step with their places staying finite, each opens its render and sound connections once
// with its own open packets, and destroying them leaves no vehicle list entry, budget unit, live
// rigid-body system, physics object, connection or task behind.
#include "demo/DemoAttributes.h"
#include "game/core/string/bStringHash.h"
#include "game/audio/CarSoundPackets.h"
#include "game/audio/IAudio.h"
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
#include "game/render/cars/CarRenderPackets.h"
#include "game/render/cars/ICarRender.h"
#include "game/vehicle/ChassisHuman.h"
#include "game/vehicle/ChassisSimple.h"
#include "game/vehicle/DamageVehicle.h"
#include "game/vehicle/DrawVehicle.h"
#include "game/vehicle/EffectsCar.h"
#include "game/vehicle/EngineVariants.h"
#include "game/vehicle/RBVehicle.h"
#include "game/vehicle/RBVehicleKinds.h"
#include "game/vehicle/ResetCar.h"
#include "game/vehicle/RigidBodySystem.h"
#include "game/vehicle/SoundCar.h"
#include "game/world/IWorld.h"

#include <gtest/gtest.h>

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

struct FlatWorld final : IWorld {
    const VehicleTypeRecord* FindVehicleTypeRecord(uint32_t) override { return &record; }
    bool FindGround(const bVector3&, float* height, bVector3* normal) override
    {
        *height = 0.0f;
        *normal = bVector3{0.0f, 1.0f, 0.0f};
        return true;
    }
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

// The render side as a recording stand-in: each car connection keeps its open packet.
struct RecordingRenderConn : Sim::Connection {
    explicit RecordingRenderConn(const Sim::ConnectionData& d) : Sim::Connection(d)
    {
        if (d.openPacket->PacketType() == RenderConn::CarOpenPacketType())
            car = *static_cast<RenderConn::Pkt_Car_Open*>(d.openPacket);
        opened.push_back(this);
    }
    ~RecordingRenderConn() override { std::erase(opened, this); }
    static Sim::Connection* Create(const Sim::ConnectionData& d)
    {
        return d.domain == Sim::kDomainRender ? new RecordingRenderConn(d) : nullptr;
    }
    RenderConn::Pkt_Car_Open car;
    static inline std::vector<RecordingRenderConn*> opened;
};

// The sound side as a recording stand-in: every car sound connection keeps its open packet.
struct RecordingSoundConn : Sim::Connection {
    explicit RecordingSoundConn(const Sim::ConnectionData& d)
        : Sim::Connection(d), open(*static_cast<SoundConn::Pkt_Car_Open*>(d.openPacket))
    {
        opened.push_back(this);
    }
    ~RecordingSoundConn() override { std::erase(opened, this); }
    static Sim::Connection* Create(const Sim::ConnectionData& d)
    {
        return d.domain == Sim::kDomainCarSound ? new RecordingSoundConn(d) : nullptr;
    }
    SoundConn::Pkt_Car_Open open;
    static inline std::vector<RecordingSoundConn*> opened;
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
    return t.name();
}

class SeededVehicleRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        VehicleList::Clear();
        VehicleBudget::ResetHeldUnits();
        Seam<IAudio>::Install(&audio);
        Seam<IWorld>::Install(&world);
        Seam<ICarRender>::Install(&types);
        InitPhysicsSystem();
        CreatePhysicsWorld();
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
    }
    Sim::ConnectionRegistration carConn{"CarRenderConn", &RecordingRenderConn::Create};
    Sim::ConnectionRegistration soundConn{"CarSoundConn", &RecordingSoundConn::Create};
    SoundOn audio;
    FlatWorld world;
    CarTypes types;
    std::vector<uint8_t> fPack;
};

TEST_F(SeededVehicleRun, EveryDriverClassRuns600TicksAndLeavesNothingBehind)
{
    const BehaviorMechanics& m = GetBehaviorMechanics();
    const uint32_t car = Attrib::StringToKey(nrtools::kDemoPlayerCar);
    UCOM::Object requesterObject;
    Requester requester(&requesterObject);
    Sim::PurgeAllRemovedTasks();
    const int32_t tasksBefore = Sim::LiveTaskCount();
    const int32_t objectsBefore = CountPhysicsObjects();

    std::mt19937 random(45049);
    std::uniform_real_distribution<float> spread(-200.0f, 200.0f);
    std::vector<PVehicle*> made;
    for (uint32_t driverClass = 0; driverClass <= 8; ++driverClass) {
        const bVector3 at{spread(random), 1.0f, spread(random)};
        VehicleParams params(&requester, driverClass, 0, car, at, bVector3{0.0f, 0.0f, 1.0f},
                             static_cast<const RideInfo*>(nullptr), 0);
        auto* v = dynamic_cast<PVehicle*>(CreatePhysicsObject(VehicleParams::kVehicleClass, &params));
        ASSERT_NE(v, nullptr) << "driver class " << driverClass << " refused: " << params.resultFlags;
        v->Activate(); // as a spawner does once it has placed the car
        made.push_back(v);
    }
    // The implementations the driver classes select over the records' names.
    for (uint32_t c = 0; c <= 8; ++c) {
        SCOPED_TRACE("driver class " + std::to_string(c));
        const PVehicle* v = made[c];
        EXPECT_EQ(Serving(v, m.rigidBody), c == 6 || c == 7 ? "RBRemote" : c == 8 ? "RBGhost" : "RBVehicle");
        EXPECT_EQ(Serving(v, m.suspension), c >= 2 ? "ChassisSimple" : "ChassisHuman");
        EXPECT_EQ(Serving(v, m.engine), "EngineRacer");
        EXPECT_EQ(Serving(v, m.damage), c == 8 ? "-" : "DamageRacer");
        EXPECT_EQ(Serving(v, m.draw), "DrawRaceCar");
        EXPECT_EQ(Serving(v, m.audio), c == 8 ? "-" : "SoundRacer");
        EXPECT_EQ(Serving(v, m.effects), c == 0 ? "EffectsPlayer" : "EffectsCar");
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
    // name (the demo player's car's), its world id and the draw kind of its driver class.
    for (uint32_t c = 0; c <= 8; ++c) {
        SCOPED_TRACE("driver class " + std::to_string(c));
        const RecordingRenderConn* conn = nullptr;
        int opens = 0;
        for (const RecordingRenderConn* r : RecordingRenderConn::opened)
            if (r->car.worldId == made[c]->GetWorldID())
                conn = r, ++opens;
        ASSERT_EQ(opens, 1);
        EXPECT_EQ(conn->car.modelKey, bStringHash(nrtools::kDemoPlayerCar));
        EXPECT_EQ(conn->car.drawKind, c == 0 ? 0u : c == 6 ? 1u : c == 8 ? 7u : 2u);
        EXPECT_EQ(conn->car.collectionKey, Attrib::StringToKey(nrtools::kDemoPlayerCar));
        // The car sound: the local human's car kind 0, other race cars kind 1; a ghost has none.
        const RecordingSoundConn* sound = nullptr;
        int sounds = 0;
        for (const RecordingSoundConn* r : RecordingSoundConn::opened)
            if (r->open.worldId == made[c]->GetWorldID())
                sound = r, ++sounds;
        ASSERT_EQ(sounds, c == 8 ? 0 : 1);
        if (sound == nullptr)
            continue;
        EXPECT_EQ(sound->open.soundKind, c == 0 ? 0 : 1);
        EXPECT_EQ(sound->open.handle, uint32_t(made[c]->GetHandle()));
        EXPECT_EQ(sound->open.attributes, made[c]->GetAttributes().GetCollection());
    }
    EXPECT_GE(Sim::TaskRunCount() - runsBefore, 600u * made.size()) << "the vehicles' tasks ran every tick";
    for (PVehicle* v : made) {
        const bVector3 p = v->GetPosition();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }

    for (PVehicle* v : made)
        delete v;
    PhysicsObject::Garbage().DestroyAll();
    for (int list = 0; list < 12; ++list)
        EXPECT_EQ(VehicleList::Count(list), 0) << "list " << list;
    EXPECT_EQ(VehicleBudget::GetUsedUnits(), 0u);
    EXPECT_EQ(RigidBodySystem::CountLive(), 0);
    EXPECT_EQ(CountPhysicsObjects(), objectsBefore);
    EXPECT_TRUE(RecordingRenderConn::opened.empty()) << "every render connection closed with its car";
    EXPECT_TRUE(RecordingSoundConn::opened.empty()) << "every sound connection closed with its car";
    Sim::PurgeAllRemovedTasks(); // removed task nodes count until purged
    EXPECT_EQ(Sim::LiveTaskCount(), tasksBefore);
}

} // namespace
