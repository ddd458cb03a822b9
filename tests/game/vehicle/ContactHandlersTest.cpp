#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/physics/hkSKDCollisionModifier.h"
#include "game/vehicle/ContactHandlers.h"
#include "game/vehicle/ContactListener.h"

#include <bit>

namespace rb_test {
namespace {

class ContactHandlersTest : public WorldFixture {
protected:
    void TearDown() override
    {
        DiscardQueuedCollisionModifiers();
        WorldFixture::TearDown();
    }
    RigidBodySystem* Body(float mass, const bVector3& at, const bVector3& velocity)
    {
        creations.push_back(std::make_unique<Creation>());
        Creation& c = *creations.back();
        c.block.mass = mass;
        c.position = at;
        c.linearVelocity = velocity;
        return Make(c, RigidBodySpecs{});
    }
    std::vector<Sim::Collision::Info> Events()
    {
        std::vector<Sim::Collision::Info> events(8);
        events.resize(size_t(CopyQueuedCollisionEvents(events.data(), 8)));
        return events;
    }
    std::vector<std::unique_ptr<Creation>> creations;
};

float Word(uint32_t w) { return std::bit_cast<float>(w); }

// Impulse estimates, velocity changes and kind bits of object contacts (normal +x toward A; A
// moves at -10 m/s along x into B, B at `vB` along x: toward A when positive, away when negative,
// so the closing speed is 10 + vB and the impulse follows the difference of the two normal speeds).
TEST_F(ContactHandlersTest, ObjectContactImpulseVelocityChangesAndKind)
{
    struct Case {
        float massA, massB;
        bool anchoredA, anchoredB, brokeA;
        float vB;
        float impulse, changeA, changeB;
        uint32_t kind;
    } cases[] = {
        {1000, 3000, false, false, false, 0, 7500, 7.5f, 2.5f, 0x81},
        {1000, 3000, false, false, false, 5, 11250, 11.25f, 3.75f, 0x81},  // head on: 15 m/s closing
        {1000, 3000, false, false, false, -4, 4500, 4.5f, 1.5f, 0x81},     // B ahead, slower: 6 m/s
        {1000, 3000, false, true, false, 0, 10000, 10, 10000.0f / 3000, 0xA1},
        {1000, 3000, true, false, false, 0, 0, 0, 0, 0x89},  // B stands still: no impulse of its own
        {1000, 3000, true, true, false, 0, 0, 0, 0, 0xA9},
        {1000, 3000, true, false, true, 0, 7500, 7.5f, 2.5f, 0x91}, // A broke away: a free body
        {1000, 3000, true, false, true, -4, 4500, 4.5f, 1.5f, 0x91},
        {0, 3000, false, false, false, 0, 0, 0, 0, 0x81},           // no mass: no division by zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " vB " << c.vB);
        DiscardQueuedCollisionModifiers();
        RigidBodySystem* a = Body(c.massA, {1, 0, 0}, {-10, 0, 0});
        RigidBodySystem* b = Body(c.massB, {-1, 0, 0}, {c.vB, 0, 0});
        if (c.anchoredA)
            a->SetAnchored(true, 1e9f);
        if (c.anchoredB)
            b->SetAnchored(true, 1e9f);
        ContactRecord record;
        record.normal = {1, 0, 0};
        record.position = {0, 0, 0};
        record.partA = a->GetMainPart();
        record.partB = b->GetMainPart();
        record.surfaceA = 11;
        record.surfaceB = 22;
        record.brokeAwayA = c.brokeA ? 1 : 0;
        ASSERT_TRUE(HandleObjectContact(record));
        EXPECT_TRUE(a->HasObjectContact());
        EXPECT_TRUE(b->HasObjectContact());
        const std::vector<Sim::Collision::Info> events = Events();
        ASSERT_EQ(events.size(), 1u);
        const Sim::Collision::Info& e = events[0];
        EXPECT_EQ(e.kindFlags, c.kind);
        EXPECT_FLOAT_EQ(e.impact, c.impulse);
        EXPECT_FLOAT_EQ(Word(e.velocityPad), c.changeA);
        EXPECT_FLOAT_EQ(Word(e.rest[0]), c.changeB);
        EXPECT_FLOAT_EQ(Word(e.unread0[0]), 10.0f + c.vB); // closing velocity a·n − b·n
        EXPECT_EQ(e.contactPad, 11u);
        EXPECT_EQ(e.rest[4], 22u);
        ExpectNear(e.contact1, {-1, 0, 0});
        ExpectNear(e.contact2, {1, 0, 0});
        EXPECT_EQ(a->IsAnchored(), c.anchoredA && !c.brokeA);
        // A second report of the pair within the same physics step posts nothing.
        ASSERT_TRUE(HandleObjectContact(record));
        EXPECT_EQ(Events().size(), 1u);
    }
}

// A pair touching at several points has a record per point; the pair posts one event per physics
// step (whichever record reports first), against another body or against the barriers, and a new
// step posts again.
TEST_F(ContactHandlersTest, APairTouchingAtSeveralPointsPostsOneEventPerStep)
{
    RigidBodySystem* a = Body(1000, {1, 0, 0}, {-10, 0, 0});
    RigidBodySystem* b = Body(3000, {-1, 0, 0}, {0, 0, 0});
    RigidBodySystem* c = Body(500, {1, 0, 3}, {0, 0, -5});
    auto record = [](RigidBodySystem* x, RigidBodySystem* y, const bVector3& n, const bVector3& at) {
        ContactRecord r;
        r.normal = n;
        r.position = at;
        r.partA = x->GetMainPart();
        r.partB = y != nullptr ? y->GetMainPart() : nullptr;
        return r;
    };
    // Four corners of A's face against B, one point of C against A (the pair in the other order
    // is the same pair), and two points of A against the barriers.
    std::vector<ContactRecord> ab, ca, wall;
    for (float y : {-0.5f, 0.5f})
        for (float z : {-0.5f, 0.5f})
            ab.push_back(record(a, b, {1, 0, 0}, {0, y, z}));
    ca.push_back(record(c, a, {0, 0, 1}, {1, 0, 2}));
    ca.push_back(record(a, c, {0, 0, -1}, {1, 0, 2}));
    wall.push_back(record(a, nullptr, {0, 0, 1}, {1, 0, -1}));
    wall.push_back(record(a, nullptr, {0, 0, 1}, {1, 1, -1}));
    const ContactEventCounts countsBefore = CurrentContactEventCounts();
    for (int pass = 0; pass < 2; ++pass) {
        for (ContactRecord& r : ab)
            ASSERT_TRUE(HandleObjectContact(r));
        for (ContactRecord& r : ca)
            ASSERT_TRUE(HandleObjectContact(r));
        for (ContactRecord& r : wall)
            ASSERT_TRUE(HandleBarrierContact(r));
    }
    std::vector<Sim::Collision::Info> events = Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kindFlags & 7u, 1u);
    EXPECT_FLOAT_EQ(events[0].impact, 7500.0f); // the first record's estimate
    EXPECT_EQ(events[1].kindFlags & 7u, 1u);
    EXPECT_EQ(events[2].kindFlags & 7u, 2u);
    EXPECT_EQ(CurrentContactEventCounts().object - countsBefore.object, 2);
    EXPECT_EQ(CurrentContactEventCounts().barrier - countsBefore.barrier, 1);
    // Every record still reached its handler: both systems of each pair are marked.
    EXPECT_TRUE(c->HasObjectContact());
    EXPECT_TRUE(a->HasBarrierContact());

    // The next physics step: each pair posts once more.
    DiscardQueuedCollisionModifiers();
    RunPhysicsTask(kDt);
    DiscardQueuedCollisionModifiers();
    for (ContactRecord& r : ab)
        ASSERT_TRUE(HandleObjectContact(r));
    for (ContactRecord& r : wall)
        ASSERT_TRUE(HandleBarrierContact(r));
    EXPECT_EQ(Events().size(), 2u);
}

TEST_F(ContactHandlersTest, BarrierContactReportsTheBodysImpulseOnce)
{
    RigidBodySystem* a = Body(1200, {0, 0, 0}, {3, 0, -4});
    ContactRecord record;
    record.normal = {0, 0, 1};
    record.position = {0, 0, -1};
    record.partA = a->GetMainPart();
    ASSERT_TRUE(HandleBarrierContact(record));
    ASSERT_TRUE(HandleBarrierContact(record));
    EXPECT_TRUE(a->HasBarrierContact());
    const std::vector<Sim::Collision::Info> events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kindFlags, 0xA2u);
    EXPECT_FLOAT_EQ(events[0].impact, 4800.0f);
    EXPECT_FLOAT_EQ(Word(events[0].velocityPad), 4.0f);
    EXPECT_EQ(events[0].body2, 0u);
    // The sliding velocity is the velocity along the barrier: (3, 0, −4) without its normal part.
    EXPECT_FLOAT_EQ(Word(events[0].rest[1]), 3.0f);
    EXPECT_FLOAT_EQ(Word(events[0].rest[2]), 0.0f);
    EXPECT_FLOAT_EQ(Word(events[0].rest[3]), 0.0f);
    // A record without a body is refused.
    ContactRecord empty;
    EXPECT_FALSE(HandleBarrierContact(empty));
    EXPECT_FALSE(HandleObjectContact(empty));
}

} // namespace
} // namespace rb_test
