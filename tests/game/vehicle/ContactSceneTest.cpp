// A seeded scene of boxes of car and prop sizes thrown at each other and at the ground through the
// real physics step, with a crowd of simple bodies among them and an explosion in the middle:
// every collision event the listener and the contact response post agrees with the closed-form
// model of the impulse estimate, the velocity changes and the kind bits, computed from the
// velocities and normal the event carries and the scene's own masses, anchoring and body poses
// (which name the sides); every tick each simple body's proximity row equals a brute-force
// evaluation of the overlap tests.
#include "tests/game/vehicle/RigidBodyTestSupport.h"
#include "tests/game/vehicle/SimpleBodyLoad.h"

#include "game/engine/events/EventSys.h"
#include "tests/game/engine/events/EventTestSupport.h"
#include "game/engine/events/catalogue/DamageEvents.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/physics/public/IPhysics.h"
#include "game/physics/PhysicsIntegration.h"
#include "game/physics/PhysicsTick.h"
#include "game/vehicle/ContactHandlers.h"
#include "game/vehicle/Explosion.h"
#include "game/vehicle/SimpleRigidBody.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/dynamics/motion/hkpMotion.h"

#include <bit>
#include <cmath>
#include <map>
#include <random>
#include <set>

namespace rb_test {
namespace {

// A box of the scene; an explosion's push speeds its body along the push (and is counted).
class Thing : public PhysicsObject {
public:
    Thing() : PhysicsObject(nullptr, 2, 0, 4), push(Table()) {}
    void Update(float) override {}
    UCOM::Object* Table() { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)); }
    struct Push : IExplodeable {
        using IExplodeable::IExplodeable;
        bool OnExplosion(const bVector3& direction, const bVector3&, float, IExplosion*) override
        {
            if (system == nullptr)
                return false;
            const bVector3 v = *system->GetMainPart()->GetLinearVelocity();
            system->GetMainPart()->SetLinearVelocity(
                bVector3{v.x + 4.0f * direction.x, v.y + 4.0f * direction.y, v.z + 4.0f * direction.z});
            ++count;
            return true;
        }
        RigidBodySystem* system = nullptr;
        int count = 0;
    } push;
};

float Dot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

class ContactSceneTest : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        ASSERT_TRUE(events.Start(0x40000));
        hkpRigidBodyCinfo info;
        info.m_shape = hkCreateObject<hkpBoxShape>(hkVector4(40.0f, 1.0f, 40.0f), 0.0f);
        info.m_position = hkVector4(0.0f, -1.0f, 0.0f);
        info.m_mass = 0.0f;
        info.m_motionType = hkpMotion::MOTION_FIXED;
        info.m_collisionFilterInfo = 6u; // the world's layer, system field 0: ground
        groundBody = hkCreateObject<hkpRigidBody>(info);
        ASSERT_TRUE(world->AddEntity(groundBody));
    }
    void TearDown() override
    {
        crowd.clear();
        systems.clear();
        things.clear();
        PhysicsObject::Garbage().DestroyAll();
        world->RemoveEntity(groundBody);
        events.Stop();
        WorldFixture::TearDown();
    }
    RigidBodySystem* Add(const bVector3& at, const bVector3& velocity, float mass, const bVector3& half,
                         float groundRestitution = 0.0f)
    {
        things.push_back(std::make_unique<Thing>());
        creations.push_back(std::make_unique<Creation>());
        Creation& c = *creations.back();
        c.position = at;
        c.linearVelocity = velocity;
        c.dimension = half;
        c.block.mass = mass;
        const BehaviorCustomParams custom{RBComplexParams::TypeKey(), &c.Block()};
        const BehaviorParams params{custom, things.back().get(), kImplementation, GetBehaviorMechanics().rigidBody};
        RigidBodySpecs specs;
        specs.gravity = -9.81f;
        specs.groundRestitution = groundRestitution;
        systems.push_back(std::make_unique<RigidBodySystem>(params, c.Block(), &specs));
        things.back()->push.system = systems.back().get();
        massOf[things.back()->GetHandle()] = mass;
        anchoredOf[things.back()->GetHandle()] = systems.back().get();
        return systems.back().get();
    }
    // The collision events waiting in queue 0.
    std::vector<Sim::Collision::Info> Events()
    {
        std::vector<Sim::Collision::Info> out;
        const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
        const uint8_t* at = q->read;
        for (int i = 0; i < q->count; ++i) {
            const auto* event = reinterpret_cast<const EventSys::Event*>(at);
            if (std::string(event->GetName()) == "ECollision")
                out.push_back(static_cast<const ECollision*>(event)->fCollision);
            at += event->GetSize();
        }
        return out;
    }

    SimpleRigidBody* AddSimple(const bVector3& at, const bVector3& velocity, float radius)
    {
        RBSimpleParams block;
        block.typeKey = RBSimpleParams::TypeKey();
        block.data = &block;
        block.position = &at;
        block.linearVelocity = &velocity;
        block.radius = radius;
        block.mass = 1.0f;
        const BehaviorCustomParams custom{RBSimpleParams::TypeKey(), &block};
        const uint32_t implementation = UCrc32::HashString("SimpleRigidBody");
        const BehaviorParams params{custom, nullptr, implementation, GetBehaviorMechanics().rigidBody};
        std::unique_ptr<Behavior> made(Behavior::Factory::CreateInstance(implementation, params));
        auto* body = dynamic_cast<SimpleRigidBody*>(made.get());
        if (body != nullptr)
            crowd.emplace_back(static_cast<SimpleRigidBody*>(made.release()));
        return body;
    }
    // A simple body's proximity row as the scene's brute force finds it: the systems within reach
    // (the system's radius plus the body's, raised to a quarter metre) and the other simple bodies
    // whose raised radii overlap.
    std::set<int> ExpectedRow(const SimpleRigidBody* p) const
    {
        std::set<int> expected;
        const float rhoP = std::max(p->GetRadius(), 0.25f);
        for (const auto& s : systems) {
            const float reach = s->GetRadius() + rhoP;
            const bVector3 d = *p->GetPosition() - *s->GetMainPart()->GetPosition();
            if (p->TestsSystems() && s->IsInWorld() && s->GetSlot() >= 0 && reach * reach > Dot(d, d))
                expected.insert(s->GetSlot());
        }
        // Every simple body of the scene: the crowd and the explosion's sphere (whose owner is of
        // another type than the crowd's, which has none).
        for (int n = 0; n < SimpleRigidBody::kSlots; ++n) {
            const SimpleRigidBody* q = SimpleRigidBody::GetByIndex(n);
            if (q == nullptr || q == p || !p->TestsSimpleBodies() || !q->TestsSimpleBodies())
                continue;
            const float r = rhoP + std::max(q->GetRadius(), 0.25f);
            const bVector3 d = *p->GetPosition() - *q->GetPosition();
            if (r * r > Dot(d, d))
                expected.insert(SimpleRigidBody::kSimpleBit + q->GetIndex());
        }
        return expected;
    }
    static std::set<int> RowBits(const SimpleRigidBody* body)
    {
        return ProximityRowBits(body);
    }

    eventtest::SharedEvents events;
    hkpRigidBody* groundBody = nullptr;
    std::vector<std::unique_ptr<Thing>> things;
    std::vector<std::unique_ptr<Creation>> creations;
    std::map<HSIMABLE, float> massOf;
    std::map<HSIMABLE, RigidBodySystem*> anchoredOf;
    std::vector<std::unique_ptr<SimpleRigidBody>> crowd;
};

TEST_F(ContactSceneTest, SeededEventRecordsMatchTheClosedFormModel)
{
    std::mt19937 random(4242);
    std::uniform_real_distribution<float> spread(-6.0f, 6.0f), speed(-8.0f, 8.0f), unit(0.0f, 1.0f);
    for (int i = 0; i < 16; ++i) {
        const bool car = i < 6;
        const bVector3 at{spread(random), car ? 0.8f : 1.5f + unit(random) * 3.0f, spread(random)};
        // Everything is thrown toward the middle, fast enough to hit.
        const bVector3 v{-at.x * 0.8f + speed(random) * 0.2f, speed(random) * 0.3f, -at.z * 0.8f};
        RigidBodySystem* s = Add(at, v, car ? 1400.0f : 40.0f + unit(random) * 200.0f,
                                 car ? bVector3{0.9f, 0.6f, 2.2f} : bVector3{0.3f, 0.3f, 0.3f});
        // Two props stay anchored (never giving): they meet hits as immovable.
        if (i == 7 || i == 9)
            s->SetAnchored(true, 0.0f);
    }
    // A crowd of simple bodies drifting through the middle.
    for (int i = 0; i < 24; ++i) {
        const bVector3 at{spread(random), 0.5f + unit(random) * 3.0f, spread(random)};
        const bVector3 v{speed(random) * 0.3f, 0.0f, speed(random) * 0.3f};
        SimpleRigidBody* body = AddSimple(at, v, unit(random) * 0.6f);
        ASSERT_NE(body, nullptr);
        body->SetFlags(0, uint16_t(SimpleRigidBody::kMoves));
    }
    InstallPhysicsIntegration();
    Explosion* blast = nullptr;
    int objectEvents = 0, groundEvents = 0;
    size_t systemBits = 0, pairBits = 0;
    for (int tick = 0; tick < 120; ++tick) {
        if (tick == 40) {
            // The explosion in the middle of the scene, growing 20 m/s up to 8 m.
            static const bVector3 centre{0.0f, 1.0f, 0.0f};
            Sim::ExplosionParams params{};
            params.typeKey = UCrc32::Constant("ExplosionParams");
            params.self = &params;
            params.position = &centre;
            params.speed = 20.0f;
            params.radius = 8.0f;
            params.startRadius = 0.5f;
            params.affectedKinds = 3;
            blast = dynamic_cast<Explosion*>(
                Seam<IPhysics>::Get().CreatePhysicsObject(UCrc32::HashString("Explosion"), &params));
            ASSERT_NE(blast, nullptr);
        }
        RunSimpleBodyPass(kDt);
        for (const auto& p : crowd) {
            if (p->GetIndex() < 0)
                continue;
            const std::set<int> expected = ExpectedRow(p.get());
            ASSERT_EQ(RowBits(p.get()), expected) << "tick " << tick << " slot " << p->GetIndex();
            for (int bit : expected)
                ++(bit < SimpleRigidBody::kSimpleBit ? systemBits : pairBits);
        }
        if (blast != nullptr && tick < 60)
            blast->ApplyBlast(kDt);
        Tick();
        for (const Sim::Collision::Info& e : Events()) {
            const bVector3 n = e.normal;
            const float mA = massOf[e.body1];
            const float speedA = -Dot(n, e.velocity1);
            const float changeA = std::bit_cast<float>(e.velocityPad);
            ASSERT_EQ(e.kindFlags & kContactKindMark, kContactKindMark);
            // Side A is the body the record names first: its point, taken back from that body's
            // own frame after the step, is the contact (within what a body moves in one step; the
            // other body's frame would put it at least the two bodies' half sizes away).
            ASSERT_EQ(anchoredOf.count(e.body1), 1u);
            bVector3 pointA = e.contact1;
            anchoredOf[e.body1]->GetMainPart()->LocalToWorld(&pointA, true);
            ExpectNear(pointA, e.contactPoint, 0.25f);
            if (e.Kind() == kContactKindGround) {
                ++groundEvents;
                // J = m (-(n . v)), posted only above 10.
                EXPECT_NEAR(e.impact, mA * speedA, 1e-3f * std::max(1.0f, e.impact));
                EXPECT_GT(e.impact, 10.0f);
                EXPECT_NEAR(changeA, e.impact / mA, 1e-4f * std::max(1.0f, changeA));
                continue;
            }
            ASSERT_EQ(e.Kind(), kContactKindObject);
            ++objectEvents;
            ASSERT_EQ(anchoredOf.count(e.body2), 1u);
            const float mB = massOf[e.body2];
            const float speedB = -Dot(n, e.velocity2);
            bVector3 pointB = e.contact2;
            anchoredOf[e.body2]->GetMainPart()->LocalToWorld(&pointB, true);
            ExpectNear(pointB, e.contactPoint, 0.25f);
            // The closing velocity the record carries is the normal speeds' difference along n.
            const float closing[3] = {std::bit_cast<float>(e.unread0[0]), std::bit_cast<float>(e.unread0[1]),
                                      std::bit_cast<float>(e.unread0[2])};
            EXPECT_NEAR(closing[0], n.x * (speedA - speedB), 1e-3f);
            EXPECT_NEAR(closing[1], n.y * (speedA - speedB), 1e-3f);
            EXPECT_NEAR(closing[2], n.z * (speedA - speedB), 1e-3f);
            const bool immovableA = anchoredOf[e.body1]->IsAnchored();
            const bool immovableB = anchoredOf[e.body2]->IsAnchored();
            EXPECT_EQ((e.kindFlags & kContactAImmovable) != 0, immovableA);
            EXPECT_EQ((e.kindFlags & kContactBImmovable) != 0, immovableB);
            float j;
            if (!immovableA && !immovableB)
                j = std::fabs(mA * mB / (mA + mB) * (speedA - speedB));
            else if (!immovableA)
                j = std::fabs(mA * speedA);
            else if (!immovableB)
                j = std::fabs(mB * speedB);
            else
                j = 0.0f;
            EXPECT_NEAR(e.impact, j, 1e-3f * std::max(1.0f, j));
            EXPECT_NEAR(changeA, e.impact / mA, 1e-4f * std::max(1.0f, changeA));
            EXPECT_NEAR(std::bit_cast<float>(e.rest[0]), e.impact / mB, 1e-4f * std::max(1.0f, e.impact / mB));
        }
        EventSys::ResetQueue(-1);
    }
    EXPECT_GT(objectEvents, 0);
    EXPECT_GT(groundEvents, 0);
    EXPECT_GT(systemBits, 0u);
    EXPECT_GT(pairBits, 0u);
    int pushed = 0;
    for (const auto& t : things)
        pushed += t->push.count;
    EXPECT_GT(pushed, 0) << "the explosion reached the boxes";
}

// A body falling fast onto the ground meets it between two steps (a time-of-impact contact): the
// impact is processed when it is answered, so the physics answer it with the body's own ground
// material (its restitution bounces it back) and the landing posts its ground event.
TEST_F(ContactSceneTest, AnImpactBetweenStepsIsAnsweredWithTheBodysGroundMaterial)
{
    struct Case {
        float restitution;
        float minUp, maxUp; // the fastest upward speed in the ticks after the landing
    };
    for (const Case& c : {Case{0.0f, 0.0f, 10.0f}, Case{0.8f, 20.0f, 40.0f}}) {
        SCOPED_TRACE(c.restitution);
        RigidBodySystem* body = Add({float(things.size()) * 6.0f, 1.5f, 0}, {0, -40, 0}, 1000.0f,
                                    {0.9f, 0.6f, 2.2f}, c.restitution);
        float hardest = 0.0f, up = 0.0f;
        for (int tick = 0; tick < 6; ++tick) {
            Tick();
            for (const Sim::Collision::Info& e : Events())
                if (e.Kind() == kContactKindGround)
                    hardest = std::max(hardest, e.impact);
            EventSys::ResetQueue(-1);
            up = std::max(up, body->GetMainPart()->GetLinearVelocity()->y);
        }
        EXPECT_GT(hardest, 1000.0f * 35.0f);
        EXPECT_GE(up, c.minUp);
        EXPECT_LT(up, c.maxUp);
        systems.clear();
    }
}

} // namespace
} // namespace rb_test
