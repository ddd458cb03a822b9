// A seeded scene of boxes of car and prop sizes thrown at each other and at the ground through the
// real physics step: every collision event the listener and the contact response post agrees
// with the closed-form model of the impulse estimate, the velocity changes and the kind bits,
// computed from the velocities and normal the event itself carries and the bodies' masses.
#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include "game/engine/events/EventSys.h"
#include "tests/game/engine/events/EventTestSupport.h"
#include "game/engine/events/catalogue/DamageEvents.h"
#include "game/vehicle/ContactHandlers.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/dynamics/motion/hkpMotion.h"

#include <bit>
#include <cmath>
#include <map>
#include <random>

namespace rb_test {
namespace {

class Thing : public PhysicsObject {
public:
    Thing() : PhysicsObject(nullptr, 2, 0, 4) {}
    void Update(float) override {}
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
        systems.clear();
        things.clear();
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

    eventtest::SharedEvents events;
    hkpRigidBody* groundBody = nullptr;
    std::vector<std::unique_ptr<Thing>> things;
    std::vector<std::unique_ptr<Creation>> creations;
    std::map<HSIMABLE, float> massOf;
    std::map<HSIMABLE, RigidBodySystem*> anchoredOf;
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
    int objectEvents = 0, groundEvents = 0;
    for (int tick = 0; tick < 120; ++tick) {
        Tick();
        for (const Sim::Collision::Info& e : Events()) {
            const bVector3 n = e.normal;
            const float mA = massOf[e.body1];
            const float speedA = -Dot(n, e.velocity1);
            const float changeA = std::bit_cast<float>(e.velocityPad);
            ASSERT_EQ(e.kindFlags & kContactKindMark, kContactKindMark);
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
            const float mB = massOf[e.body2];
            const float speedB = -Dot(n, e.velocity2);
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
