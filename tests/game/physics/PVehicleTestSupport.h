/*
 * Runs real vehicles on replaced surroundings. The factory prototypes in StandIns turn an
 * implementation hash back into a name through the shared Names table and build a recorder, which
 * writes to one common log and may attach a body, chassis or engine interface to the vehicle.
 * VehicleFixture ties this together: SetUp fills the table, clears shared state, installs the
 * seams and builds the database, and has to finish before AddVehicle and Make are used. A test
 * then changes the vehicle, calls Tick where an override has to be committed, and reads Serving,
 * ListsOf or the log.
 */
#pragma once
// Vehicles for tests: an attribute database with a pvehicle class, recording stand-ins under the
// behaviour factory names a vehicle loads (rigid bodies with a collision body, chassis with
// assists, an engine with traction control, and plain ones for the other mechanics), car types,
// a world that knows car type records and ground, and an audio seam whose sound switch is on.
#include <gtest/gtest.h>

#include "game/audio/public/IAudio.h"
#include "game/core/UCrc32.h"
#include "game/engine/TestAttributeDatabase.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/sim/SimTask.h"
#include "game/engine/services/ComponentRegistries.h"
#include "game/physics/PVehicle.h"
#include "game/physics/UpgradeChain.h"
#include "game/render/public/ICarRender.h"
#include "game/vehicle/RigidBodySystem.h"
#include "game/world/public/IWorld.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pvehicle_test {

// One log for the whole program, as the static of an inline function is shared by the files that
// include it. SetUp empties it, and a test clears it again to drop the load entries of a
// construction.
inline std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

inline uint32_t Impl(const char* name) { return UCrc32::HashString(name); }

inline UCOM::Object* OwnerObject(const BehaviorParams& p) { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(p.owner)); }

class RecBehavior : public Behavior {
public:
    RecBehavior(const BehaviorParams& p, std::string name) : Behavior(p, 0), fName(std::move(name)) { Log().push_back("load " + fName); }
    ~RecBehavior() override { Log().push_back("unload " + fName); }
    void Reset() override {}
    std::string fName;
};

// One object behind two interfaces, so both see the same position and velocity. Nothing is
// simulated: a pushing force is only recorded, and the position changes through SetPosition or
// Warp alone.
struct RecBody final : IRigidBody, ICollisionBody {
    explicit RecBody(UCOM::Object* owner) : IRigidBody(owner), ICollisionBody(owner) {}
    float GetMass() const override { return mass; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{1.0f, 0.5f, 2.0f}; }
    void SetLinearVelocity(const bVector3& v) override
    {
        velocity = v;
        Log().push_back("body velocity");
    }
    void SetAngularVelocity(const bVector3&) override { Log().push_back("body spin"); }
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    // Fixed, whatever orientation a warp has set. The velocity test counts on this facing of +z.
    void GetForwardVector(bVector3* out) const override { *out = bVector3{0.0f, 0.0f, 1.0f}; }
    void SuspendModeling() override { Log().push_back("body removed"); }
    void ResumeModeling() override { Log().push_back("body restored"); }
    void SetGeometryFlag(uint32_t, bool) override {}
    // Has to agree with GetDimensions and with typeRecord in the fixture; the placing tests expect
    // the half height of 0.5 from whichever is used.
    void GetHalfExtents(bVector3* out) const override { *out = bVector3{1.0f, 0.5f, 2.0f}; }
    void SetSimplePhysics(bool on) override { simple = on; }
    void Warp(const bMatrix4& m, const bVector3& p) override
    {
        position = p;
        orientation = m;
        Log().push_back("warp " + std::to_string(p.y));
    }
    float GetGravity() const override { return -9.81f; }
    void GetPointVelocity(const bVector3&, bVector3* out) const override { *out = velocity; }
    void AddForceAtPoint(const bVector3& f, const bVector3& p) override
    {
        force = f;
        forcePoint = p;
        ++pushes;
    }
    float mass = 1000.0f;
    bVector3 force{0.0f, 0.0f, 0.0f};
    bVector3 forcePoint{0.0f, 0.0f, 0.0f};
    int pushes = 0;
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 velocity{0.0f, 0.0f, 0.0f};
    bMatrix4 orientation{};
    bool simple = false;
};

// The mass and inertia the last rigid body was loaded with.
struct LoadedBody {
    // -1 stands for nothing recorded, a value no real mass has; a body loaded without an inertia
    // tensor gets the same -1 for all three axes.
    float mass = -1.0f;
    bVector3 inertia{-1.0f, -1.0f, -1.0f};
};
inline LoadedBody& LastBody()
{
    static LoadedBody body;
    return body;
}

class RBStandIn final : public RecBehavior {
public:
    RBStandIn(const BehaviorParams& p, std::string name) : RecBehavior(p, std::move(name)), fBody(OwnerObject(p))
    {
        // The data pointer is untyped, so the key has to confirm its type before the cast.
        // Otherwise LastBody keeps what it held.
        if (p.custom.typeKey == UCrc32::HashString("RBComplexParams") && p.custom.data != nullptr) {
            const auto* params = static_cast<const RBComplexParams*>(p.custom.data);
            LastBody().mass = params->mass;
            LastBody().inertia = params->inertia != nullptr ? *params->inertia : bVector3{-1.0f, -1.0f, -1.0f};
        }
    }
    RecBody fBody;
};

struct RecChassis final : IChassis {
    explicit RecChassis(UCOM::Object* owner) : IChassis(owner) {}
    const bVector3* GetWheelPosition(int) const override { return nullptr; }
    void MatchSpeed(float, bool) override {}
    // Setting 0 is not the chassis's but the engine's, and 8 is offered by neither.
    bool IsAssistAvailable(int setting) const override { return setting >= 1 && setting <= 7; }
    int GetAssistLevel(int setting) const override { return levels[size_t(setting)]; }
    void SetAssistLevel(int setting, int level) override { levels[size_t(setting)] = level; }
    std::array<int, 9> levels{};
};

class ChassisStandIn final : public RecBehavior {
public:
    ChassisStandIn(const BehaviorParams& p, std::string name) : RecBehavior(p, std::move(name)), fChassis(OwnerObject(p)) {}
    RecChassis fChassis;
};

struct RecEngine final : IEngine {
    explicit RecEngine(UCOM::Object* owner) : IEngine(owner) {}
    void MatchSpeed(float) override {}
    float GetNitrousLevel() const override { return 0.5f; }
    bool HasNitrous() const override { return true; }
    bool IsTractionControlAvailable() const override { return true; }
    int GetTractionControl() const override { return traction; }
    void SetTractionControl(int level) override { traction = level; }
    int traction = 0;
};

class EngineStandIn final : public RecBehavior {
public:
    EngineStandIn(const BehaviorParams& p, std::string name) : RecBehavior(p, std::move(name)), fEngine(OwnerObject(p)) {}
    RecEngine fEngine;
};

// Every implementation name a vehicle may load, registered with a stand-in.
class StandIns {
public:
    // The three kinds differ in the interface they bring. A name registered as a plain
    // RecBehavior, such as DrawCar, gives no IChassis when it is put in place of a suspension.
    StandIns()
    {
        for (const char* n : {"RBVehicle", "RBGhost", "RBRemote"})
            Add<RBStandIn>(n);
        for (const char* n : {"ChassisSimple", "ChassisHuman"})
            Add<ChassisStandIn>(n);
        Add<EngineStandIn>("Engine");
        for (const char* n : {"DamageVehicle", "DrawCar", "SoundCar", "EffectsCar", "EffectsPlayer", "ResetCar", "StyleMan",
                              "PhysicsBlending", "AIVehicleEmpty", "AIVehicleTraffic", "AIVehicleRacecar",
                              "AIVehicleHelicopter", "AIVehicleCopCar", "AIVehicleHuman", "AIVehicleGhost"})
            Add<RecBehavior>(n);
    }

private:
    template <class B>
    void Add(const char* name)
    {
        // The prototype is given a bare pointer to the text. Holding each string in its own
        // allocation keeps that pointer valid while the vector grows; short strings stored
        // directly in the vector could move.
        fNames.push_back(std::make_unique<std::string>(name));
        fPrototypes.push_back(std::make_unique<Behavior::Factory::Prototype>(
            fNames.back()->c_str(), &Make<B>));
    }
    template <class B>
    static Behavior* Make(const BehaviorParams& p)
    {
        for (const auto& [key, name] : Names())
            if (key == p.implementation)
                return new B(p, name);
        return nullptr;
    }

public:
    static std::map<uint32_t, std::string>& Names()
    {
        static std::map<uint32_t, std::string> names;
        return names;
    }

private:
    // Declared before the prototypes and so destroyed after them: no prototype is left pointing at
    // freed text.
    std::vector<std::unique_ptr<std::string>> fNames;
    std::vector<std::unique_ptr<Behavior::Factory::Prototype>> fPrototypes;
};

struct SoundOn final : IAudio {
    bool IsSoundSwitchOn() override { return on; }
    bool on = true;
};

struct TestWorld final : IWorld {
    const VehicleTypeRecord* FindVehicleTypeRecord(uint32_t key) override
    {
        auto found = records.find(key);
        return found != records.end() ? &found->second : nullptr;
    }
    bool FindGround(const bVector3&, float* height, bVector3* normal) override
    {
        *height = ground;
        *normal = bVector3{0.0f, 1.0f, 0.0f};
        return hasGround;
    }
    std::map<uint32_t, VehicleTypeRecord> records;
    float ground = 3.0f;
    bool hasGround = true;
};

struct CarTypes final : ICarRender {
    // 0 means no such car type, so tests number their types from 1.
    uint32_t GetCarTypeFromHash(uint32_t hash) override
    {
        auto found = ids.find(hash);
        return found != ids.end() ? found->second : 0;
    }
    bool FindCarTypeInfo(uint32_t carType, CarTypeInfo* out) override
    {
        auto found = info.find(carType);
        if (found == info.end())
            return false;
        *out = found->second;
        return true;
    }
    // Ride infos: made from a customisation (a fake address), their physics view, destroyed.
    RideInfo* CreateRideInfo(uint32_t, const CarCustomisation* customisation) override
    {
        lastCustomisation = customisation;
        ++ridesMade;
        // The address of a counter serves as a non-null token: it can be passed around and
        // compared, but not read as a RideInfo.
        return makesRides ? reinterpret_cast<RideInfo*>(&ridesMade) : nullptr;
    }
    // A customisation's own parts on the vehicle: recorded, answered as set.
    bool PrepareHandling(const CarCustomisation* customisation, Attrib::Instance& vehicleAttributes) override
    {
        preparedCustomisation = customisation;
        preparedVehicleKey = vehicleAttributes.GetCollectionKey();
        ++handlingsPrepared;
        return handlingPrepares;
    }
    bool makesRides = true, handlingPrepares = true;
    const CarCustomisation* preparedCustomisation = nullptr;
    uint32_t preparedVehicleKey = 0;
    int handlingsPrepared = 0;
    void DestroyRideInfo(RideInfo*) override { ++ridesDestroyed; }
    const Physics::Upgrades::IUpgradeRideInfo* GetRideUpgrades(const RideInfo* ride) override
    {
        lastRide = ride;
        ++upgradesAsked;
        return rideUpgrades;
    }
    const Physics::Upgrades::IUpgradeRideInfo* rideUpgrades = nullptr;
    const RideInfo* lastRide = nullptr;
    const CarCustomisation* lastCustomisation = nullptr;
    int ridesMade = 0, ridesDestroyed = 0, upgradesAsked = 0;
    bool GetTerrainHeight(const bVector3&, float* height) override
    {
        *height = terrain;
        return hasTerrain;
    }
    std::map<uint32_t, uint32_t> ids;
    std::map<uint32_t, CarTypeInfo> info;
    bool hasTerrain = false;
    float terrain = 0.0f;
};

// The implementation keys of the behaviour mechanics.
inline const BehaviorMechanics& M() { return GetBehaviorMechanics(); }

// A vehicle cache client that asks for nothing.
struct Requester final : IVehicleCache {
    explicit Requester(UCOM::Object* owner) : IVehicleCache(owner) {}
};

// A ride info with no parts installed, at tier 0.
struct NoParts final : Physics::Upgrades::IUpgradeRideInfo {
    bool GetInstalledPart(int, Physics::Upgrades::InstalledPart&) const override { return false; }
    uint32_t GetUpgradeTier() const override { return 0; }
    float GetSliderPosition(int) const override { return 0.0f; }
};

// The pvehicle class: CLASS, the model name's address (two words), the car_tuning reference
// (three words), the mechanics' implementations and BEHAVIOR_ORDER.
class VehicleFixture : public ::testing::Test {
protected:
    // Byte offsets into the layout: the class at 0, an 8-byte model pointer from 4 to 11, three
    // words of reference from 12 to 23, then four bytes for each mechanic, so index 3 (damage) is
    // at 24 + 4 * 3 = 36.
    static constexpr uint16_t kClassAt = 0, kModelAt = 4, kTuningAt = 12, kMechanicsAt = 24;
    static constexpr uint16_t kTuningMassAt = 4, kTuningScaleAt = 8;
    void SetUp() override
    {
        // Has to hold every name that StandIns registers. Without its entry, Make would return
        // null for that implementation.
        for (const char* n : {"RBVehicle", "RBGhost", "RBRemote", "ChassisSimple", "ChassisHuman", "Engine", "DamageVehicle",
                              "DrawCar", "SoundCar", "EffectsCar", "EffectsPlayer", "ResetCar", "StyleMan", "PhysicsBlending",
                              "AIVehicleEmpty", "AIVehicleTraffic", "AIVehicleRacecar", "AIVehicleHelicopter",
                              "AIVehicleCopCar", "AIVehicleHuman", "AIVehicleGhost"})
            StandIns::Names()[Impl(n)] = n;
        Log().clear();
        VehicleList::Clear();
        VehicleBudget::ResetHeldUnits();
        Seam<IAudio>::Install(&audio);
        Seam<IWorld>::Install(&world);
        Seam<ICarRender>::Install(&types);
        db = std::make_unique<TestAttributeDatabase>();
        const auto& m = GetBehaviorMechanics();
        // The order is shared with the implementation names in AddVehicle, which are paired with
        // these keys by index. AI and driving style are missing: no collection here names them,
        // and the vehicle chooses them itself.
        mechanics = {m.rigidBody, m.suspension, m.engine, m.damage, m.draw, m.audio, m.effects, m.reset};
        std::vector<TestAttributeDatabase::Field> fields{{0x0EF6DDF2, kClassAt},
                                                         {Attrib::StringToKey("MODEL"), kModelAt, 0, false, true},
                                                         {Attrib::StringToKey("car_tuning"), kTuningAt, 0, true}};
        for (size_t i = 0; i < mechanics.size(); ++i)
            fields.push_back({mechanics[i], uint16_t(kMechanicsAt + 4 * i)});
        db->AddClass(VehicleParams::PVehicleClassKey(), fields);
        // car_tuning: a spare word, the mass and the three-element tensor scale.
        db->AddClass(Attrib::StringToKey("car_tuning"), {{0x7F000010, 0},
                                                         {Attrib::StringToKey("mass"), kTuningMassAt},
                                                         {Attrib::StringToKey("tensor_scale"), kTuningScaleAt, 3}});
        // 0x7777 is the key that AddVehicle writes into the second word of the reference, so
        // vehicles with tuning share this one collection.
        tuning = db->AddCollection(Attrib::StringToKey("car_tuning"), 0x7777);
    }
    void TearDown() override
    {
        // Vehicles waiting for destruction go first, while the seams, the lists and the database
        // their destructors may use still exist. The gate and the exemption switch further down
        // are static, so without the reset they would reach into the next test.
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        VehicleList::Clear();
        db.reset();
        Seam<IAudio>::Install(nullptr);
        Seam<IWorld>::Install(nullptr);
        Seam<ICarRender>::Install(nullptr);
        VehicleBudget::ResetHeldUnits();
        PVehicle::SetRigidBodySlotGate(nullptr);
        PVehicle::SetBudgetExemptionSwitch(false);
        Log().clear();
    }
    // A pvehicle collection of a class with a model name and the usual implementations.
    Attrib::Collection* AddVehicle(uint32_t key, const char* vehicleClass, const char* model, bool withTuning = true)
    {
        Attrib::Collection* c = db->AddCollection(VehicleParams::PVehicleClassKey(), key);
        TestAttributeDatabase::SetValue(c, kClassAt, UCrc32::HashString(vehicleClass));
        // Stores the pointer, not the text, so model has to outlive the collection, as a string
        // literal does. The copy goes through memcpy because offset 4 is not aligned for an 8-byte
        // pointer.
        std::memcpy(static_cast<uint8_t*>(c->GetLayout()) + kModelAt, &model, sizeof(model));
        if (withTuning) {
            TestAttributeDatabase::SetValue(c, kTuningAt, Attrib::StringToKey("car_tuning"));
            TestAttributeDatabase::SetValue(c, kTuningAt + 4, uint32_t(0x7777));
        }
        const char* impl[] = {"RBVehicle", "ChassisHuman", "Engine", "DamageVehicle", "DrawCar", "SoundCar", "EffectsCar", "ResetCar"};
        for (size_t i = 0; i < mechanics.size(); ++i)
            TestAttributeDatabase::SetValue(c, uint16_t(kMechanicsAt + 4 * i), Impl(impl[i]));
        return c;
    }
    // Calls the constructor directly, past the factory, so no requester is involved and no result
    // flags are reported. The vehicle is given the address of the fixture's typeRecord, and the
    // caller has to delete the vehicle.
    PVehicle* Make(int driverClass, Attrib::Collection* c, uint32_t flags = 0x1, uint32_t cost = 100, uint32_t carType = 1)
    {
        const Attrib::Instance attributes(c, nullptr);
        return new PVehicle(driverClass, attributes, 0, bVector3{0, 0, 1}, bVector3{0, 0, 0}, &typeRecord, nullptr,
                            VehicleCost{cost, flags, carType}, 0);
    }
    // The implementation name serving a mechanic, "-" for none.
    static std::string Serving(const PVehicle* v, uint32_t mechanic)
    {
        const Behavior* b = v->FindBehavior(mechanic);
        // Maps the hash back to its name; the table has to know the implementation, as operator[]
        // adds an empty name otherwise.
        return b != nullptr ? StandIns::Names()[b->GetImplementation()] : "-";
    }
    static std::vector<int> ListsOf(IVehicle* v)
    {
        std::vector<int> lists;
        for (int l = 0; l < PVehicle::kNumLists; ++l)
            if (VehicleList::Contains(l, v))
                lists.push_back(l);
        return lists;
    }
    // One step of 1/60 second over the physics task phase; overrides set since the last one are
    // committed here.
    static void Tick() { Sim::RunTaskList(PhysicsObject::kTaskPhase, 1.0f / 60.0f, 0.0f); }

    // Declared first, so the prototypes are there before the other members and are destroyed after
    // them.
    StandIns standIns;
    SoundOn audio;
    TestWorld world;
    CarTypes types;
    VehicleTypeRecord typeRecord{true, bVector3{1.0f, 0.5f, 2.0f}};
    std::unique_ptr<TestAttributeDatabase> db;
    std::vector<uint32_t> mechanics;
    Attrib::Collection* tuning = nullptr;
};

} // namespace pvehicle_test
