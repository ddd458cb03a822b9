// The decisive comparison: a seeded street of gameplay triggers of every shape, switched on by an
// activity, registered with the world's trigger set, and cars moving through them in a physics
// world. The world's passes raise EGTriggerInternal; each tick the triggers' occupant lists and
// their "MTriggerInside", "MTriggerEnter" and "MTriggerExit" messages equal a brute-force model
// that tests every trigger against every car by the world's own shape tests.
#include "tests/game/gameplay/GTriggerTestSupport.h"

#include "game/engine/events/catalogue/EventCatalogue.h"
#include "game/physics/ICollidableOwner.h"
#include "game/physics/PhysicsTick.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/world/WCollisionAssets.h"
#include "game/world/WTriggerLookups.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

using namespace gttest;

namespace {

// The world's trigger system as the world simulation offers it: the collision registry and the
// trigger set.
struct StreetWorld final : IWorld {
    bool RegisterTrigger(WTrigger* t) override
    {
        WCollisionAssets* registry = WCollisionAssets::Get();
        if (registry == nullptr)
            return false;
        registry->RegisterTrigger(t);
        return true;
    }
    void UnregisterTrigger(WTrigger* t) override
    {
        if (WCollisionAssets* registry = WCollisionAssets::Get())
            registry->UnregisterTrigger(t);
    }
    void MoveTrigger(WTrigger* t) override
    {
        if (t->proxy != nullptr)
            t->UpdateProxy(&t->position);
    }
    void ReleaseTrigger(WTrigger* t) override { t->Release(); }
    bool IsPointInTrigger(const WTrigger& t, IRigidBody* body, uint32_t handle, const bVector3& d) override
    {
        return body != nullptr && WTriggerSet::TestPoint(WTriggerObject{handle, body, body->GetCollisionTypeFlags()}, t, d);
    }
};

// A car: a simulated object whose rigid body is a keyframed physics entity.
struct StreetCar final : UCOM::Object, simtest::RegisteredSimable, IRigidBody, ICollidableOwner {
    StreetCar() : UCOM::Object(3), simtest::RegisteredSimable(this), IRigidBody(this) {}
    IRigidBody* GetRigidBody() override { return this; }
    float GetMass() const override { return 1000.0f; }
    const bVector3* GetPosition() const override
    {
        const hkVector4& p = entity->getPosition();
        cached = bVector3{p.v[0], p.v[1], p.v[2]};
        return &cached;
    }
    void SetPosition(const bVector3&) override {}
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{0.9f, 0.7f, 2.2f}; }
    void SetLinearVelocity(const bVector3&) override {}
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    float GetRadius() const override { return 1.2f; }
    bool IsSimpleBody() const override { return simple; }
    uint32_t GetCollisionTypeFlags() const override { return 0x8; }
    // The collidable owner of the physics entity.
    uint32_t GetSurface(uint32_t) const override { return 0; }
    void* GetPart() override { return this; }
    int GetOwnerKind() const override { return kRigidBody; }
    IRigidBody* GetOwnerBody() override { return this; }

    hkpRigidBody* entity = nullptr;
    bVector3 velocity{0, 0, 0};
    bool simple = false;
    mutable bVector3 cached{};
};

struct StreetTrigger {
    GTrigger* trigger = nullptr;
    bool connected = true;
    bool exitMessage = false;
    bool enterMessage = false;
};

class GTriggerStreetTest : public GtFixture {
protected:
    void SetUp() override
    {
        GtFixture::SetUp();
        ASSERT_TRUE(EventSys::RegisterEventCatalogue());
        mPreviousStreet = Seam<IWorld>::Install(&street);
        ASSERT_TRUE(InitPhysicsSystem());
        ResetPhysicsWorldForTest();
        ResetPhysicsTickForTest();
        ASSERT_TRUE(CreatePhysicsWorld());
        physics = GetPhysicsWorld();
        WCollisionAssets::Create();
        WTriggerSet::Create();
        WTriggerLookups::Install();
        shape = hkCreateObject<hkpBoxShape>(hkVector4(0.9f, 0.7f, 2.2f), 0.0f);
    }
    void TearDown() override
    {
        while (!mInstances.empty()) {
            delete mInstances.back();
            mInstances.pop_back();
        }
        cars.clear();
        ResetPhysicsWorldForTest();
        ResetPhysicsTickForTest();
        shape->removeReference();
        WorldCollision::Shutdown();
        WTriggerSet::SetLookups(nullptr, nullptr);
        Seam<IWorld>::Install(mPreviousStreet);
        GtFixture::TearDown();
    }

    StreetWorld street;
    IWorld* mPreviousStreet = nullptr;
    hkSKDPhysicsWorld* physics = nullptr;
    hkpBoxShape* shape = nullptr;
    std::vector<std::unique_ptr<StreetCar>> cars;
};

TEST_F(GTriggerStreetTest, OccupantsAndMessagesEqualABruteForceModel)
{
    std::mt19937 rng(109);
    std::uniform_real_distribution<float> along(-60.0f, 60.0f), across(-7.0f, 7.0f), turn(0.0f, 360.0f);
    std::uniform_real_distribution<float> size(2.0f, 7.0f), speed(4.0f, 14.0f);

    // The street: plain triggers, finish lines, speed traps and checkpoints, as cylinders (Radius),
    // lines (Width) and boxes (Dimensions), turned at random; some send the exit or an entry
    // message. Two checkpoints are connected to no activity and stay out of the world.
    std::vector<nrtools::GameplayRecord> records;
    const char* parents[] = {"trigger", "finishline", "0xB05871D3", "0x76720F56"};
    std::vector<StreetTrigger> plan;
    nrtools::GameplayRecord activity = Record("street/activity", "activity", 1);
    records.push_back(activity);
    for (int i = 0; i < 36; ++i) {
        const float wx = along(rng), wz = across(rng);
        // World (x, y, z) is authored (z, -x, y).
        nrtools::GameplayRecord r = GtTriggerRecord("street/t" + std::to_string(i), parents[i % 4], {wz, -wx, 0.0f});
        r.floats.push_back({"Rotation", std::floor(turn(rng))});
        switch (i % 3) {
        case 0:
            r.floats.push_back({"Radius", size(rng) * 0.5f});
            break;
        case 1:
            r.floats.push_back({"Width", size(rng)});
            break;
        default:
            r.vectors.push_back({"Dimensions", {size(rng), size(rng), 3.0f}});
            break;
        }
        StreetTrigger s;
        s.exitMessage = (i % 5) != 1;
        s.enterMessage = (i % 4) == 0;
        s.connected = !(i == 3 || i == 7);
        if (s.exitMessage)
            r.bools.push_back({"0xB2AC32C7", true});
        if (s.enterMessage)
            r.texts.push_back({"EnterMessage", "MTriggerEnter"});
        records.push_back(r);
        plan.push_back(s);
    }
    ASSERT_TRUE(Boot(records)) << Attrib::GetLastVaultError();

    GActivity* driver = Make<GActivity>(gbtest::Key("street/activity"));
    std::vector<GConnection> connections(plan.size());
    driver->SetConnectionStorage(connections.data(), uint32_t(connections.size()));
    for (size_t i = 0; i < plan.size(); ++i) {
        plan[i].trigger = MakeTrigger("street/t" + std::to_string(i));
        if (plan[i].connected) {
            ASSERT_TRUE(driver->AppendConnection(uint32_t(i + 1) << 8, plan[i].trigger));
        }
    }
    driver->Start();
    // The grid is built: every registered volume gets its proxy in the physics world.
    for (StreetTrigger& s : plan) {
        EXPECT_EQ(s.trigger->IsInWorld(), s.connected);
        EXPECT_EQ(WCollisionAssets::Get()->Triggers().count(&s.trigger->GetWorldTrigger()), s.connected ? 1u : 0u);
    }
    for (WTrigger* t : WCollisionAssets::Get()->Triggers())
        t->UpdateProxy(&t->position);

    for (int k = 0; k < 22; ++k) {
        auto car = std::make_unique<StreetCar>();
        const float dir = (k % 2 == 0) ? 1.0f : -1.0f;
        const float vx = dir * speed(rng), vz = across(rng) * 0.15f;
        hkpRigidBodyCinfo info;
        info.m_shape = shape;
        info.m_position = hkVector4(along(rng), 0.0f, across(rng));
        info.m_linearVelocity = hkVector4(vx, 0.0f, vz);
        info.m_mass = 1000.0f;
        info.m_motionType = hkpMotion::MOTION_KEYFRAMED;
        car->entity = hkCreateObject<hkpRigidBody>(info);
        car->entity->m_userData = uint64_t(uintptr_t(static_cast<ICollidableOwner*>(car.get())));
        ASSERT_TRUE(physics->AddEntity(car->entity));
        car->velocity = bVector3{vx, 0.0f, vz};
        car->simple = k % 3 == 0;
        cars.push_back(std::move(car));
    }

    // The model: each trigger's occupants (handle, tick of entry) and the world's exit pairs.
    std::map<const GTrigger*, std::vector<std::pair<uint32_t, int>>> occupants;
    std::set<std::pair<uint32_t, const StreetTrigger*>> pairs;
    auto objectOf = [&](const StreetCar& c) { return WTriggerObject{c.handle, const_cast<StreetCar*>(&c), 0x8}; };

    const float dt = 1.0f / 30.0f;
    physics->SetTimeStep(dt);
    size_t insides = 0, exits = 0, enters = 0;
    std::set<const GTrigger*> visited;
    for (int tick = 0; tick < 120; ++tick) {
        physics->Step();
        std::vector<GtMessage> expected;
        auto entry = [&](const StreetTrigger& s, const StreetCar& c) {
            auto& list = occupants[s.trigger];
            const bool inside = std::any_of(list.begin(), list.end(), [&](auto& o) { return o.first == c.handle; });
            if (!inside) {
                list.push_back({c.handle, tick});
                if (s.enterMessage)
                    expected.push_back({"MTriggerEnter", s.trigger->GetKey(), c.handle});
            }
            expected.push_back({"MTriggerInside", s.trigger->GetKey(), c.handle});
        };
        auto exit = [&](const StreetTrigger& s, const StreetCar& c) {
            auto& list = occupants[s.trigger];
            list.erase(std::remove_if(list.begin(), list.end(), [&](auto& o) { return o.first == c.handle; }), list.end());
            if (s.exitMessage)
                expected.push_back({"MTriggerExit", s.trigger->GetKey(), c.handle});
        };
        // Pass 1: every switched-on volume against every car; every hit is an entry report and
        // leaves a pair. Pass 2: every pair re-tested; a car no longer inside exits.
        for (const StreetTrigger& s : plan) {
            const WTrigger& w = s.trigger->GetWorldTrigger();
            if (!s.trigger->IsInWorld() || (w.flags & WTrigger::kEnabled) == 0)
                continue;
            for (const auto& c : cars) {
                const bVector3 d{c->velocity.x * dt, c->velocity.y * dt, c->velocity.z * dt};
                if (!WTriggerSet::TestPoint(objectOf(*c), w, d))
                    continue;
                pairs.insert({c->handle, &s});
                entry(s, *c);
            }
        }
        for (auto it = pairs.begin(); it != pairs.end();) {
            const StreetCar* c = nullptr;
            for (const auto& car : cars)
                if (car->handle == it->first)
                    c = car.get();
            const WTrigger& w = it->second->trigger->GetWorldTrigger();
            const bVector3 d{c->velocity.x * dt, c->velocity.y * dt, c->velocity.z * dt};
            const bool inside = c->simple ? WTriggerSet::TestBody(objectOf(*c), w, dt) : WTriggerSet::TestPoint(objectOf(*c), w, d);
            if (inside) {
                ++it;
                continue;
            }
            exit(*it->second, *c);
            it = pairs.erase(it);
        }

        WTriggerSet::Get()->Update(dt);
        Drain();
        std::vector<GtMessage> got = recorder.Take();
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(got, expected) << "tick " << tick;
        for (const GtMessage& m : got) {
            insides += m.type == "MTriggerInside";
            exits += m.type == "MTriggerExit";
            enters += m.type == "MTriggerEnter";
        }

        // Occupants: the same cars, in order of entry (cars that entered in one tick in either order).
        for (const StreetTrigger& s : plan) {
            const std::vector<HSIMABLE>& real = s.trigger->GetOccupants();
            const auto& model = occupants[s.trigger];
            ASSERT_EQ(real.size(), model.size()) << "tick " << tick << " trigger " << s.trigger->GetKey();
            int lastTick = -1;
            for (HSIMABLE o : real) {
                auto at = std::find_if(model.begin(), model.end(), [&](auto& m) { return m.first == o; });
                ASSERT_NE(at, model.end()) << "tick " << tick;
                EXPECT_GE(at->second, lastTick) << "tick " << tick << ": entry order";
                lastTick = at->second;
            }
            if (!real.empty())
                visited.insert(s.trigger);
        }
        for (const auto& [handle, s] : pairs)
            EXPECT_TRUE(WTriggerSet::Get()->HasPair(&s->trigger->GetWorldTrigger(), handle)) << "tick " << tick;
    }
    // The street was really driven: many reports, exits and entry messages, most triggers visited,
    // and never one of the triggers left out of the world.
    EXPECT_GT(insides, 300u);
    EXPECT_GT(exits, 20u);
    EXPECT_GT(enters, 5u);
    EXPECT_GT(visited.size(), 15u);
    EXPECT_EQ(visited.count(plan[3].trigger) + visited.count(plan[7].trigger), 0u);
    driver->Stop();
    for (const StreetTrigger& s : plan)
        EXPECT_FALSE(s.trigger->IsInWorld());
    EXPECT_TRUE(WCollisionAssets::Get()->Triggers().empty());
}

} // namespace
