// Rigid-body systems of car and prop sizes resting on a fixed ground box through the world's step
// for 20 s of ticks: they settle, fall asleep and stay on the box, also when a neighbour is woken
// from time to time. A sleeping body must not gather the weight added to it each tick as speed,
// or it drops through the box as soon as it wakes.
#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include "game/physics/hkSKDCollisionModifier.h"
#include "game/physics/scgTypes.h"
#include "game/vehicle/ContactListener.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/dynamics/motion/hkpMotion.h"

#include <cmath>

namespace rb_test {
namespace {

class RestingBodiesTest : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        hkpRigidBodyCinfo info;
        info.m_shape = hkCreateObject<hkpBoxShape>(hkVector4(30.0f, 1.0f, 30.0f), 0.0f);
        info.m_position = hkVector4(0.0f, -1.0f, 0.0f);
        info.m_mass = 0.0f;
        info.m_motionType = hkpMotion::MOTION_FIXED;
        info.m_collisionFilterInfo = 6u; // the world's layer, system field 0: ground
        info.m_friction = 0.6f;
        groundBody = hkCreateObject<hkpRigidBody>(info);
        ASSERT_TRUE(world->AddEntity(groundBody));
    }
    void TearDown() override
    {
        systems.clear();
        world->RemoveEntity(groundBody);
        WorldFixture::TearDown();
    }
    RigidBodySystem* Add(const bVector3& at, float mass, const bVector3& half)
    {
        creations.push_back(std::make_unique<Creation>());
        Creation& c = *creations.back();
        c.position = at;
        c.dimension = half;
        c.block.mass = mass;
        specs.gravity = -9.81f;
        specs.friction = 0.6f;
        specs.groundFriction = 0.6f;
        return Make(c, specs);
    }

    RigidBodySpecs specs;
    hkpRigidBody* groundBody = nullptr;
    std::vector<std::unique_ptr<Creation>> creations;
};

struct RestCase {
    const char* name;
    int wakeEvery; // ticks between wake-ups of the first body; 0 = never
};

class RestingBodiesCases : public RestingBodiesTest, public ::testing::WithParamInterface<RestCase> {};

TEST_P(RestingBodiesCases, StayOnTheGroundBoxFor20Seconds)
{
    const bVector3 car{0.9f, 0.6f, 2.2f}, prop{0.3f, 0.3f, 0.3f};
    std::vector<RigidBodySystem*> bodies;
    for (int i = 0; i < 3; ++i)
        bodies.push_back(Add(bVector3{float(i) * 3.0f - 3.0f, 0.7f, 0.0f}, 1400.0f, car));
    for (int i = 0; i < 3; ++i)
        bodies.push_back(Add(bVector3{float(i) * 2.0f - 2.0f, 0.4f, 5.0f}, 60.0f, prop));
    // A prop dropped on a car: a small pile (it may slide off, it must not sink).
    RigidBodySystem* onTop = Add(bVector3{0.0f, 1.6f, 0.0f}, 60.0f, prop);

    bool slept = false;
    for (int tick = 1; tick <= 20 * 60; ++tick) {
        if (GetParam().wakeEvery > 0 && tick % GetParam().wakeEvery == 0)
            bodies.front()->GetMainPart()->Wake();
        Tick();
        for (size_t i = 0; i < bodies.size(); ++i) {
            slept = slept || bodies[i]->IsAsleep();
            ASSERT_GT(bodies[i]->GetMainPart()->GetPosition()->y, 0.0f) << "tick " << tick << " body " << i;
        }
        ASSERT_GT(onTop->GetMainPart()->GetPosition()->y, 0.0f) << "tick " << tick;
    }
    EXPECT_TRUE(slept);
    for (RigidBodySystem* b : bodies) {
        bVector3 half;
        b->GetHalfExtents(&half);
        EXPECT_NEAR(b->GetMainPart()->GetPosition()->y, half.y, 0.1f);
        EXPECT_LT(std::fabs(b->GetMainPart()->GetLinearVelocity()->y), 0.5f);
    }
}

// Boxes dropped from a little height, and a pile three deep (a car-sized box, a prop on it, a
// prop on that), on the props' layer, whose contacts keep their friction: the friction of their
// flat contacts must stop them where they land. A manifold's friction carried over between steps
// once went astray, so a box dropped flat onto the ground kept sliding and spun ever faster, and
// a pile threw its bodies off the ground box.
TEST_F(RestingBodiesTest, DroppedBoxesAndAPileComeToRestWhereTheyLand)
{
    struct Drop {
        bVector3 at;
        float mass;
        bVector3 half;
    };
    const bVector3 car{0.9f, 0.6f, 2.2f}, prop{0.3f, 0.3f, 0.3f};
    const Drop drops[] = {
        {{-5.0f, 1.0f, -5.0f}, 1400.0f, car}, // 0.4 m above the ground
        {{-2.0f, 0.7f, 5.0f}, 60.0f, prop},
        {{3.0f, 1.0f, 0.0f}, 1400.0f, car}, // the pile
        {{3.0f, 2.0f, 0.5f}, 60.0f, prop},
        {{3.0f, 2.8f, 0.6f}, 60.0f, prop},
    };
    std::vector<hkpRigidBody*> bodies;
    for (const Drop& d : drops) {
        hkpRigidBodyCinfo info;
        info.m_shape = hkCreateObject<hkpBoxShape>(hkVector4(d.half.x, d.half.y, d.half.z), 0.0f);
        info.m_position = hkVector4(d.at.x, d.at.y, d.at.z);
        info.m_mass = d.mass;
        const float x2 = d.half.x * d.half.x, y2 = d.half.y * d.half.y, z2 = d.half.z * d.half.z;
        info.m_inertiaTensor.setDiagonal(d.mass / 3.0f * (y2 + z2), d.mass / 3.0f * (x2 + z2),
                                         d.mass / 3.0f * (x2 + y2));
        info.m_motionType = hkpMotion::MOTION_STABILIZED_BOX_INERTIA;
        info.m_collisionFilterInfo = 5u;
        info.m_friction = 0.6f;
        bodies.push_back(hkCreateObject<hkpRigidBody>(info));
        ASSERT_TRUE(world->AddEntity(bodies.back()));
    }
    for (int tick = 1; tick <= 20 * 60; ++tick) {
        for (size_t i = 0; i < bodies.size(); ++i)
            bodies[i]->applyLinearImpulse(hkVector4(0.0f, -9.81f * drops[i].mass * kDt, 0.0f));
        Tick();
        for (size_t i = 0; i < bodies.size(); ++i)
            ASSERT_GT(bodies[i]->getPosition().v[1], 0.0f) << "tick " << tick << " body " << i;
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(i);
        const hkVector4& at = bodies[i]->getPosition();
        const hkVector4& v = bodies[i]->getLinearVelocity();
        const hkVector4& w = bodies[i]->getAngularVelocity();
        EXPECT_LT(std::hypot(at.v[0] - drops[i].at.x, at.v[2] - drops[i].at.z), 0.5f);
        EXPECT_LT(std::sqrt(v.dot3(v)), 0.05f);
        EXPECT_LT(std::sqrt(w.dot3(w)), 0.05f);
    }
    for (hkpRigidBody* body : bodies)
        world->RemoveEntity(body);
}

// A pile of car- and prop-sized bodies stirred by kicks for 30 s: the contact records
// are those of the contact points alive at the moment (fast bodies make impacts between steps too,
// whose records go when the impact is dealt with), so their count does not grow with time, and
// when the bodies go every record of theirs goes with them.
TEST_F(RestingBodiesTest, ContactRecordsOfAStirredPileStayBoundedAndGoWithTheBodies)
{
    const int before = ContactRecordPool::Shared().Live();
    const bVector3 car{0.9f, 0.6f, 2.2f}, prop{0.3f, 0.3f, 0.3f};
    std::vector<RigidBodySystem*> bodies;
    for (int i = 0; i < 5; ++i)
        bodies.push_back(Add(bVector3{float(i) * 2.4f - 5.0f, 1.0f, 0.0f}, 1400.0f, car));
    for (int i = 0; i < 10; ++i)
        bodies.push_back(Add(bVector3{float(i % 5) * 2.0f - 4.0f, 2.5f + float(i / 5), float(i / 5) - 0.5f}, 60.0f, prop));
    int settled = 0;
    for (int tick = 1; tick <= 30 * 60; ++tick) {
        if (tick % 6 == 0) { // each body once every 1.5 s
            RigidBodyPart* kicked = bodies[size_t(tick / 6 * 7) % bodies.size()]->GetMainPart();
            bVector3 v = *kicked->GetLinearVelocity();
            v.y = 3.0f;
            kicked->SetLinearVelocity(v);
        }
        Tick();
        DiscardQueuedCollisionModifiers();
        if (tick == 10 * 60)
            settled = ContactRecordPool::Shared().Live() - before;
    }
    const int live = ContactRecordPool::Shared().Live() - before;
    EXPECT_GT(settled, 0);
    EXPECT_LT(live, 2 * settled);
    systems.clear();
    EXPECT_EQ(ContactRecordPool::Shared().Live(), before);
}

// A body built from a collision model meets the ground through the model node its touching shape
// was made from: a system told to ignore that node's name hash lets it fall through the ground,
// while the same body otherwise lands and stays.
TEST_F(RestingBodiesTest, TheGroundCheckIsAskedWithTheTouchingNodesNameHash)
{
    constexpr uint32_t kNodeHash = 0xB0D1E5u;
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored);
        hkpShape* box = hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
        scgHeader header{};
        header.fNumBounds = 1;
        scgBounds node{};
        node.fOrientation[3] = 1.0f;
        node.fType = scgBounds::kBounds_Node;
        node.fSubType = scgBounds::kBounds_Node_Heirarchy;
        node.fBoneIndex = -1;
        node.fNameHash = kNodeHash;
        node.fCollection = &header;
        node.fShape = box;
        creations.push_back(std::make_unique<Creation>());
        Creation& c = *creations.back();
        c.position = {0.0f, 1.0f, 0.0f};
        c.block.mass = 60.0f;
        c.block.buildMode = 1;
        c.block.description = &node;
        specs.gravity = -9.81f;
        RigidBodySystem* body = Make(c, specs);
        if (ignored)
            body->SetContactExclusion(kNodeHash, true);
        for (int tick = 0; tick < 60; ++tick)
            Tick();
        if (ignored)
            EXPECT_LT(body->GetMainPart()->GetPosition()->y, -0.5f);
        else
            EXPECT_NEAR(body->GetMainPart()->GetPosition()->y, 0.5f, 0.05f);
        systems.clear();
        box->removeReference();
    }
}

INSTANTIATE_TEST_SUITE_P(Rest, RestingBodiesCases,
                         ::testing::Values(RestCase{"Undisturbed", 0}, RestCase{"WokenEvery3s", 180},
                                           RestCase{"WokenEvery7s", 420}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace rb_test
