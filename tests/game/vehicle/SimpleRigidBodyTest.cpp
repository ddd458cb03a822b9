#include "tests/game/vehicle/RigidBodyTestSupport.h"
#include "tests/game/vehicle/SimpleBodyLoad.h"

#include "game/vehicle/SimpleRigidBody.h"

#include <cmath>
#include <set>

namespace rb_test {
namespace {

class SimpleBodyTest : public WorldFixture {
protected:
    void TearDown() override
    {
        bodies.clear();
        WorldFixture::TearDown();
    }
    SimpleRigidBody* MakeSimple(const bVector3& position, float radius, float mass = 1.0f,
                                const bVector3& velocity = {0, 0, 0}, PhysicsObject* owner = nullptr)
    {
        RBSimpleParams block;
        block.typeKey = RBSimpleParams::TypeKey();
        block.data = &block;
        block.position = &position;
        block.linearVelocity = &velocity;
        block.radius = radius;
        block.mass = mass;
        const BehaviorCustomParams custom{RBSimpleParams::TypeKey(), &block};
        const uint32_t implementation = UCrc32::HashString("SimpleRigidBody");
        const BehaviorParams params{custom, owner, implementation, GetBehaviorMechanics().rigidBody};
        std::unique_ptr<Behavior> made(Behavior::Factory::CreateInstance(implementation, params));
        auto* body = dynamic_cast<SimpleRigidBody*>(made.get());
        if (body != nullptr)
            bodies.emplace_back(static_cast<SimpleRigidBody*>(made.release()));
        return body;
    }
    // The set bits of a body's proximity row.
    static std::set<int> Bits(const SimpleRigidBody* body)
    {
        return ProximityRowBits(body);
    }
    std::vector<std::unique_ptr<SimpleRigidBody>> bodies;
    std::vector<std::unique_ptr<Creation>> creations;
};

TEST_F(SimpleBodyTest, IntegrationDampsMovesAndTurns)
{
    SimpleRigidBody* body = MakeSimple({0, 0, 0}, 0.5f, 2.0f, {10, 0, 0});
    ASSERT_NE(body, nullptr);
    body->SetFlags(0, SimpleRigidBody::kDamping | SimpleRigidBody::kMoves);
    RunSimpleBodyPass(kDt);
    ExpectNear(*body->GetLinearVelocity(), {9.9f, 0, 0}, 1e-6f);
    ExpectNear(*body->GetPosition(), {9.9f / 60.0f, 0, 0}, 1e-6f);
    const bVector3 moved = *body->GetPosition();

    // Turning at 1 rad/s about y for one second of small steps turns the forward axis by 1 rad.
    body->SetFlags(0xFFFF, SimpleRigidBody::kRotates);
    body->SetAngularVelocity({0, 1, 0});
    for (int i = 0; i < 600; ++i)
        body->PreUpdate(1.0f / 600.0f);
    bVector3 forward;
    body->GetForwardVector(&forward);
    EXPECT_NEAR(std::atan2(forward.x, forward.z), 1.0f, 1e-3f);
    EXPECT_NEAR(forward.y, 0.0f, 1e-5f);
    ExpectNear(*body->GetPosition(), moved, 0.0f); // not moving without 0x8

    // An externally driven body is left alone.
    body->SetFlags(0, SimpleRigidBody::kMoves);
    body->SetExternallyDriven();
    body->PreUpdate(1.0f);
    ExpectNear(*body->GetPosition(), moved, 0.0f);
}

TEST_F(SimpleBodyTest, SetFlagsClearsThenSets)
{
    SimpleRigidBody* body = MakeSimple({0, 0, 0}, 0.5f);
    struct Case {
        uint16_t before, clear, set, after;
    } cases[] = {{0x0208, 0x020B, 0x8001, 0x8001}, {0x0208, 0x0000, 0x0001, 0x0209}, {0xFFFF, 0x0100, 0x0000, 0xFEFF}};
    for (const Case& c : cases) {
        body->SetFlags(0xFFFF, c.before);
        body->SetFlags(c.clear, c.set);
        EXPECT_EQ(body->GetFlags(), c.after) << std::hex << c.before;
    }
    body->SetFlags(0xFFFF, 0x0003);
    EXPECT_FALSE(body->TestsSimpleBodies());
    EXPECT_FALSE(body->TestsSystems());
    EXPECT_FALSE(body->HasCollisionTypes());
    EXPECT_EQ(body->GetCollisionTypeFlags(), 0u);
    body->SetFlags(0, 0x0100);
    EXPECT_EQ(body->GetCollisionTypeFlags(), 64u);
}

// Forces change only the velocity, only of a moving body, and never divide by a zero mass.
TEST_F(SimpleBodyTest, ForcesOnlyChangeTheVelocityOfAMovingBody)
{
    struct Case {
        float mass;
        uint16_t flags;
        bVector3 velocity;
    } cases[] = {{2.0f, SimpleRigidBody::kMoves, {60 * kDt / 2.0f, 0, 0}},
                 {2.0f, 0, {0, 0, 0}},
                 {0.0f, SimpleRigidBody::kMoves, {0, 0, 0}}};
    for (const Case& c : cases) {
        SimpleRigidBody* body = MakeSimple({1, 2, 3}, 0.4f, c.mass);
        body->SetFlags(0, c.flags);
        body->AddForceAtPoint({60, 0, 0}, {5, 5, 5});
        body->AddTorque({100, 100, 100});
        ExpectNear(*body->GetLinearVelocity(), c.velocity, 1e-6f);
        bVector3 w;
        body->GetAngularVelocity(&w);
        ExpectNear(w, {0, 0, 0}, 0.0f);
        ExpectNear(*body->GetPosition(), {1, 2, 3}, 0.0f);
        bVector3 d;
        body->GetDimensions(&d);
        ExpectNear(d, {0.4f, 0.4f, 0.4f}, 0.0f);
    }
}

TEST_F(SimpleBodyTest, PairsOverlapWithRadiiRaisedToAQuarterMetre)
{
    struct Case {
        float distance;
        uint16_t flagsA, flagsB;
        bool overlap;
    } cases[] = {
        {0.45f, 0, 0, true},
        {0.55f, 0, 0, false},
        {0.45f, SimpleRigidBody::kNotSameOwnerType, 0, false}, // both have no owner: the same type
        {0.45f, SimpleRigidBody::kNoSimpleTests, 0, false},
    };
    for (const Case& c : cases) {
        bodies.clear();
        SimpleRigidBody* a = MakeSimple({0, 0, 0}, 0.1f);
        SimpleRigidBody* b = MakeSimple({c.distance, 0, 0}, 0.1f);
        a->SetFlags(0, c.flagsA | SimpleRigidBody::kNoSystemTests);
        b->SetFlags(0, c.flagsB | SimpleRigidBody::kNoSystemTests);
        RunSimpleBodyPass(kDt);
        const std::set<int> none;
        EXPECT_EQ(Bits(a), c.overlap ? std::set<int>{92 + b->GetIndex()} : none) << c.distance;
        EXPECT_EQ(Bits(b), c.overlap ? std::set<int>{92 + a->GetIndex()} : none) << c.distance;
    }
}

// The 97th body has no slot: it is integrated, has no row, and sets no bit in anyone's row.
TEST_F(SimpleBodyTest, ABodyWithoutASlotIsIntegratedButSetsNoBit)
{
    for (int i = 0; i < SimpleRigidBody::kSlots; ++i)
        MakeSimple({float(i) * 10.0f, 0, 0}, 0.5f)->SetFlags(0, SimpleRigidBody::kNoSystemTests);
    EXPECT_EQ(SimpleRigidBody::CountLive(), 96);
    SimpleRigidBody* extra = MakeSimple({0.3f, 0, 0}, 0.5f, 1.0f, {6, 0, 0});
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->GetIndex(), -1);
    EXPECT_EQ(extra->GetProximityRow(), nullptr);
    extra->SetFlags(0, SimpleRigidBody::kMoves);
    Creation box;
    box.position = {0.3f, 0, 0};
    Make(box, RigidBodySpecs{});
    RunSimpleBodyPass(kDt);
    ExpectNear(*extra->GetPosition(), {0.4f, 0, 0}, 1e-6f);
    EXPECT_TRUE(Bits(bodies[0].get()).empty()); // overlaps the slotless body only
    for (int s = 0; s < SimpleRigidBody::kSlots; ++s)
        EXPECT_EQ(SimpleRigidBody::GetByIndex(s), bodies[size_t(s)].get());
    EXPECT_EQ(SimpleRigidBody::GetByIndex(96), nullptr);
    EXPECT_EQ(SimpleRigidBody::GetByIndex(255), nullptr);
    // A freed slot is taken again by the next body.
    bodies.erase(bodies.begin() + 5);
    EXPECT_EQ(MakeSimple({0, 50, 0}, 0.5f)->GetIndex(), 5);
}

// Tests against systems: within reach of a system in the world its slot's bit is set; a removed
// system, or one out of reach, sets none; a precise sphere must touch the system's box.
TEST_F(SimpleBodyTest, SystemsWithinReachSetTheirSlotsBit)
{
    Creation near, removed, far;
    near.position = {0, 0, 0};
    removed.position = {0.5f, 0, 0};
    far.position = {30, 0, 0};
    RigidBodySystem* a = Make(near, RigidBodySpecs{});
    RigidBodySystem* b = Make(removed, RigidBodySpecs{});
    RigidBodySystem* c = Make(far, RigidBodySpecs{});
    b->Remove();
    // The boxes have half extents (1, 0.5, 2): bounding radius about 2.29.
    struct Case {
        bVector3 at;
        uint16_t flags;
        std::set<int> bits;
    } cases[] = {
        {{2.4f, 0, 0}, 0, {a->GetSlot()}},
        {{2.4f, 0, 0}, SimpleRigidBody::kSpherePrimitive, {}}, // the sphere misses the box's side at 1.0
        {{1.1f, 0, 0}, SimpleRigidBody::kSpherePrimitive, {a->GetSlot()}},
        {{1.1f, 0, 0}, SimpleRigidBody::kBoxPrimitive, {a->GetSlot()}},
        {{29.0f, 0, 0}, 0, {c->GetSlot()}},
        {{15.0f, 0, 0}, 0, {}},
    };
    for (const Case& k : cases) {
        bodies.clear();
        SimpleRigidBody* body = MakeSimple(k.at, 0.1f);
        body->SetFlags(0, k.flags);
        RunSimpleBodyPass(kDt);
        EXPECT_EQ(Bits(body), k.bits) << k.at.x << " " << k.flags;
    }
}

} // namespace
} // namespace rb_test

#include <random>

namespace rb_test {
namespace {

// A seeded crowd of simple bodies (more than the slots hold) moving among rigid-body systems: each
// tick every row equals a brute-force evaluation of the overlap rules over the bodies' positions.
TEST_F(SimpleBodyTest, SeededCrowdRowsEqualABruteForceEvaluation)
{
    std::mt19937 random(4242);
    std::uniform_real_distribution<float> place(-6.0f, 6.0f), speed(-3.0f, 3.0f), size(0.0f, 0.6f);
    std::vector<RigidBodySystem*> systems;
    for (int i = 0; i < 8; ++i) {
        creations.push_back(std::make_unique<Creation>());
        Creation& c = *creations.back();
        c.position = {place(random), place(random), place(random)};
        c.dimension = {0.5f, 0.5f, 0.5f};
        systems.push_back(Make(c, RigidBodySpecs{}));
    }
    systems[3]->Remove();
    const uint16_t choices[] = {0, 0, SimpleRigidBody::kNoSimpleTests, SimpleRigidBody::kNoSystemTests,
                                SimpleRigidBody::kNotSameOwnerType, SimpleRigidBody::kDamping};
    std::vector<SimpleRigidBody*> crowd;
    for (int i = 0; i < 100; ++i) {
        SimpleRigidBody* body = MakeSimple({place(random), place(random), place(random)}, size(random), 1.0f,
                                           {speed(random), speed(random), speed(random)});
        body->SetFlags(0, uint16_t(SimpleRigidBody::kMoves | choices[random() % 6]));
        crowd.push_back(body);
    }
    size_t systemBits = 0, pairBits = 0;
    for (int tick = 0; tick < 30; ++tick) {
        RunSimpleBodyPass(kDt);
        for (SimpleRigidBody* p : crowd) {
            if (p->GetIndex() < 0) {
                EXPECT_EQ(p->GetProximityRow(), nullptr);
                continue;
            }
            std::set<int> expected;
            const float rhoP = std::max(p->GetRadius(), 0.25f);
            if (p->TestsSystems())
                for (RigidBodySystem* s : systems) {
                    const float reach = s->GetRadius() + rhoP;
                    const bVector3 d = *p->GetPosition() - *s->GetMainPart()->GetPosition();
                    if (s->IsInWorld() && reach * reach > d.x * d.x + d.y * d.y + d.z * d.z)
                        expected.insert(s->GetSlot());
                }
            for (SimpleRigidBody* q : crowd) {
                if (q == p || q->GetIndex() < 0 || !p->TestsSimpleBodies() || !q->TestsSimpleBodies())
                    continue;
                if ((p->GetFlags() | q->GetFlags()) & SimpleRigidBody::kNotSameOwnerType)
                    continue; // no owners: all of one type
                const float r = rhoP + std::max(q->GetRadius(), 0.25f);
                const bVector3 d = *p->GetPosition() - *q->GetPosition();
                if (r * r > d.x * d.x + d.y * d.y + d.z * d.z)
                    expected.insert(SimpleRigidBody::kSimpleBit + q->GetIndex());
            }
            ASSERT_EQ(Bits(p), expected) << "tick " << tick << " slot " << p->GetIndex();
            for (int bit : expected)
                ++(bit < SimpleRigidBody::kSimpleBit ? systemBits : pairBits);
        }
    }
    // The crowd is dense enough that both kinds of overlap occur.
    EXPECT_GT(systemBits, 0u);
    EXPECT_GT(pairBits, 0u);
}

} // namespace
} // namespace rb_test

namespace rb_test {
namespace {

// With 0x80 on both, overlapping spheres must also have overlapping boxes, each stretched along
// its forward axis (z here) by its speed.
TEST_F(SimpleBodyTest, OrientedBoxesConfirmPairsWhenBothAskForThem)
{
    struct Case {
        bVector3 offset;
        float speed;
        uint16_t flagsB;
        bool overlap;
    } cases[] = {
        {{0, 0, 0.45f}, 0.2f, SimpleRigidBody::kOrientedPairs, false}, // boxes 0.05 deep along z
        {{0, 0, 0.45f}, 2.0f, SimpleRigidBody::kOrientedPairs, true},  // 0.5 deep
        {{0, 0, 0.45f}, 0.2f, 0, true},                                  // only one asks: spheres
        {{0.45f, 0, 0}, 0.2f, SimpleRigidBody::kOrientedPairs, true},  // side by side
    };
    for (const Case& c : cases) {
        bodies.clear();
        SimpleRigidBody* a = MakeSimple({0, 0, 0}, 0.1f, 1.0f, {0, 0, c.speed});
        SimpleRigidBody* b = MakeSimple(c.offset, 0.1f, 1.0f, {0, 0, c.speed});
        a->SetFlags(0, SimpleRigidBody::kOrientedPairs | SimpleRigidBody::kNoSystemTests);
        b->SetFlags(0, uint16_t(c.flagsB | SimpleRigidBody::kNoSystemTests));
        RunSimpleBodyPass(kDt);
        EXPECT_EQ(!Bits(a).empty(), c.overlap) << c.offset.x << " " << c.offset.z << " " << c.speed;
    }
}

} // namespace
} // namespace rb_test
