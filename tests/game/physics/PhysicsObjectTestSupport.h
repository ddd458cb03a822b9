#pragma once
// Physics objects for tests: a plain object whose Update is logged, behaviours that log what they
// are told, a rigid-body behaviour that registers a body on its owner, and a world body connection
// that records the services opened.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/core/UCrc32.h"
#include "game/engine/TestAttributeDatabase.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimTask.h"
#include "game/physics/PhysicsObject.h"

namespace physobj_test {

inline std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

class TestObject : public PhysicsObject {
public:
    explicit TestObject(Attrib::Collection* attributes, int id = 0)
        : PhysicsObject(attributes, kSimableSmackable, 0, 0), fId(id)
    {
    }
    ~TestObject() override { Log().push_back("delete " + std::to_string(fId)); }
    void Update(float) override { Log().push_back("update " + std::to_string(fId)); }
    int fId;
};

// A behaviour that logs its calls as "<what> <object id> <implementation name>".
class LogBehavior : public Behavior {
public:
    LogBehavior(const BehaviorParams& params, std::string name) : Behavior(params, 0), fName(std::move(name)) {}
    ~LogBehavior() override { Say("gone"); }
    void Reset() override { Say("reset"); }
    void OnTaskSimulate(float) override { Say("sim"); }
    void OnBehaviorChange(uint32_t mechanic) override { Say("change " + std::to_string(mechanic)); }
    void OnPause() override { Say("pause"); }
    void OnUnPause() override { Say("unpause"); }
    void OnOwnerAttached(IAttachable*) override { Say("attached"); }
    void Say(const std::string& what)
    {
        const auto* owner = dynamic_cast<const TestObject*>(GetOwner());
        Log().push_back(what + " " + std::to_string(owner != nullptr ? owner->fId : -1) + " " + fName);
    }
    std::string fName;
};

// The body a rigid-body behaviour registers on its owner.
struct TestRigidBody : IRigidBody {
    explicit TestRigidBody(UCOM::Object* owner) : IRigidBody(owner) {}
    float GetMass() const override { return 1.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{1.0f, 0.5f, 2.0f}; }
    void SetLinearVelocity(const bVector3& v) override { velocity = v; }
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    void GetMatrix(bMatrix4* out) const override
    {
        // A quarter turn about y, with a stray fourth element in every row.
        *out = bMatrix4{{0, 0, -1, 7}, {0, 1, 0, 7}, {1, 0, 0, 7}, {position.x, position.y, position.z, 7}};
    }
    bVector3 position{1.0f, 2.0f, 3.0f};
    bVector3 velocity{4.0f, 5.0f, 6.0f};
};

class RigidBodyBehavior : public LogBehavior {
public:
    explicit RigidBodyBehavior(const BehaviorParams& params)
        : LogBehavior(params, "RB"), fBody(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(params.owner)))
    {
    }
    TestRigidBody fBody;
};

// Implementation names A, B, C (log behaviours) and RB (the rigid body).
inline uint32_t Impl(const char* name) { return UCrc32::HashString(name); }

// The world side of body connections: every one opened and closed.
struct WorldSide {
    struct Opened {
        uint32_t worldId;
        bMatrix4 matrix;
    };
    static std::vector<Opened>& Opens()
    {
        static std::vector<Opened> opens;
        return opens;
    }
    static int& Live()
    {
        static int live = 0;
        return live;
    }
};

class TestBodyConnection : public Sim::Connection {
public:
    explicit TestBodyConnection(const Sim::ConnectionData& data) : Sim::Connection(data)
    {
        const auto* open = static_cast<const WorldConn::Pkt_Body_Open*>(data.openPacket);
        WorldSide::Opens().push_back({open->fWorldId, open->fMatrix});
        ++WorldSide::Live();
    }
    ~TestBodyConnection() override { --WorldSide::Live(); }
    static Sim::Connection* Create(const Sim::ConnectionData& data) { return new TestBodyConnection(data); }
};

// The behaviour factory's test classes, the world connection, a small attribute database with an
// object class whose collection lists BEHAVIOR_ORDER, and the task, handle and collector state
// emptied around each test.
class ObjectFixture : public ::testing::Test {
protected:
    static constexpr uint32_t kObjectClass = 0x0B1EC7;
    void SetUp() override
    {
        Log().clear();
        WorldSide::Opens().clear();
        WorldSide::Live() = 0;
        db = std::make_unique<TestAttributeDatabase>();
        db->AddClass(kObjectClass, {{kBehaviorOrderKey, 0, 8}});
        attributes = db->AddCollection(kObjectClass, 0x5151);
    }
    void TearDown() override
    {
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        db.reset();
        Log().clear();
    }
    // Writes the mechanic keys as the collection's BEHAVIOR_ORDER.
    void SetOrder(const std::vector<uint32_t>& mechanics)
    {
        auto* a = reinterpret_cast<Attrib::Array*>(static_cast<uint8_t*>(attributes->GetLayout()));
        ASSERT_TRUE(a->SetCount(uint32_t(mechanics.size())));
        std::memcpy(a->Data(), mechanics.data(), mechanics.size() * 4);
    }
    static void Tick() { Sim::RunTaskList(PhysicsObject::kTaskPhase, 1.0f / 60.0f, 0.0f); }

    std::unique_ptr<TestAttributeDatabase> db;
    Attrib::Collection* attributes = nullptr;
    Behavior::Factory::Prototype a{"A", [](const BehaviorParams& p) -> Behavior* { return new LogBehavior(p, "A"); }};
    Behavior::Factory::Prototype b{"B", [](const BehaviorParams& p) -> Behavior* { return new LogBehavior(p, "B"); }};
    Behavior::Factory::Prototype c{"C", [](const BehaviorParams& p) -> Behavior* { return new LogBehavior(p, "C"); }};
    Behavior::Factory::Prototype refuse{"Refuse", [](const BehaviorParams&) -> Behavior* { return nullptr; }};
    Behavior::Factory::Prototype rb{"RB", [](const BehaviorParams& p) -> Behavior* { return new RigidBodyBehavior(p); }};
    Sim::ConnectionRegistration world{"WorldBodyConn", &TestBodyConnection::Create};
};

} // namespace physobj_test
