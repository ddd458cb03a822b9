#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/physics/hkSKDCollisionModifier.h"
#include "game/vehicle/ContactHandlers.h"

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
// moves at -10 m/s along x into B).
TEST_F(ContactHandlersTest, ObjectContactImpulseVelocityChangesAndKind)
{
    struct Case {
        float massA, massB;
        bool anchoredA, anchoredB, brokeA;
        float impulse, changeA, changeB;
        uint32_t kind;
    } cases[] = {
        {1000, 3000, false, false, false, 7500, 7.5f, 2.5f, 0x81},
        {1000, 3000, false, true, false, 10000, 10, 10000.0f / 3000, 0xA1},
        {1000, 3000, true, false, false, 0, 0, 0, 0x89},  // B stands still: no impulse of its own
        {1000, 3000, true, true, false, 0, 0, 0, 0xA9},
        {1000, 3000, true, false, true, 7500, 7.5f, 2.5f, 0x91}, // A broke away: a free body
        {0, 3000, false, false, false, 0, 0, 0, 0x81},           // no mass: no division by zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        DiscardQueuedCollisionModifiers();
        RigidBodySystem* a = Body(c.massA, {1, 0, 0}, {-10, 0, 0});
        RigidBodySystem* b = Body(c.massB, {-1, 0, 0}, {0, 0, 0});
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
        EXPECT_FLOAT_EQ(Word(e.unread0[0]), 10.0f); // closing velocity a·n − b·n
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
