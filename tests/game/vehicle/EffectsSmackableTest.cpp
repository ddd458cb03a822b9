// A prop's effects: the hit that breaks an anchored prop away plays the prop's own hit rows with the
// other body's surface; other contacts, and a breaking hit with nothing to play, take the common
// rows.
#include "game/vehicle/EffectsSmackable.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/engine/TestAttributeDatabase.h"
#include "game/engine/sim/SimTask.h"
#include "game/engine/sim/SurfaceData.h"
#include "game/physics/PhysicsObject.h"

namespace {

// The two keys must match the classes SetUp registers: EffectRow writes kSmackableEffectClass into
// its rows, and the owner collection that holds those rows is added under kSmackableOwnerClass.
constexpr uint32_t kSmackableOwnerClass = 0x5152;
constexpr uint32_t kSmackableEffectClass = 0xEBCEE74C;
constexpr uint32_t kConcrete = 0xC0C0;
constexpr uint32_t kMetal = 0xD0D0;

class Prop : public PhysicsObject {
public:
    explicit Prop(Attrib::Collection* attributes) : PhysicsObject(attributes, kSimableSmackable, 0, 8) {}
    void Update(float) override {}
};

// Records the attribute key of each effect packet in the order sent. The handler is a static
// function, so the object passes itself as the user pointer; it must stay at one address and
// unregister with the same three values it registered.
struct SmackableOneShots {
    SmackableOneShots() { Sim::RegisterPacketHandler(WorldConn::Pkt_Effect_Send::kConnectionKey, &Take, this); }
    ~SmackableOneShots() { Sim::UnregisterPacketHandler(WorldConn::Pkt_Effect_Send::kConnectionKey, &Take, this); }
    static int32_t Take(const Sim::Packet& p, void* user)
    {
        const auto& e = static_cast<const WorldConn::Pkt_Effect_Send&>(p);
        static_cast<SmackableOneShots*>(user)->sent.push_back(Attrib::Collection::GetKey(e.attributes));
        return 1;
    }
    std::vector<uint32_t> sent;
};

// One row of an effect table: the surface, the two effect collections and wide ranges.
std::vector<float> EffectRow(uint32_t surface, uint32_t a, uint32_t b)
{
    // Word 1 is the surface, words 3 and 4 the class and key of the first effect, words 6 and 7
    // those of the second, and the last four words two ranges from 0 to 100.
    const uint32_t w[13] = {0, surface, 0, kSmackableEffectClass, a, 0, kSmackableEffectClass, b, 0,
                            std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(100.0f),
                            std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(100.0f)};
    std::vector<float> out;
    // The bits are copied, not converted: a float holds 24 significant bits, so converting a key
    // such as 0xEBCEE74C by value would round it and the lookup would miss.
    for (uint32_t x : w)
        out.push_back(std::bit_cast<float>(x));
    return out;
}

class EffectsSmackableFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestAttributeDatabase>();
        // The two row arrays sit at 0 and 64, the positions the tests pass to SetArray, with the
        // 13 floats an element that EffectRow builds.
        db->AddClass(kSmackableOwnerClass, {{EffectsSmackable::kSmackableHit, 0, 13}, {Effects::kObjectImpact, 64, 13}});
        db->AddClass(kSmackableEffectClass, {{0x77, 0}});
        db->AddClass(SurfaceData::kClassKey, {{0x78, 0}});
        owner = db->AddCollection(kSmackableOwnerClass, 0x2000);
        // The rows refer to effects by these keys, so the keys Take records can be compared
        // directly with 1 to 4.
        for (uint32_t k : {1u, 2u, 3u, 4u})
            db->AddCollection(kSmackableEffectClass, k);
        db->AddCollection(SurfaceData::kClassKey, kConcrete);
        db->AddCollection(SurfaceData::kClassKey, kMetal);
        prop = new Prop(owner);
        other = new Prop(owner);
    }
    void TearDown() override
    {
        // The behaviour was built on prop, so it goes before the prop. The database goes last,
        // because both props were built on its owner collection.
        effects.reset();
        prop->Kill();
        other->Kill();
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        db.reset();
    }
    // The fixture keeps ownership and the caller borrows the pointer, which the next Make or
    // TearDown ends. The result is null when the made behaviour is not an Effects.
    Effects* Make(const char* name)
    {
        static const BehaviorCustomParams custom{};
        const uint32_t implementation = UCrc32::HashString(name);
        effects.reset(Behavior::Factory::CreateInstance(
            implementation, BehaviorParams{custom, prop, implementation, GetBehaviorMechanics().effects}));
        return dynamic_cast<Effects*>(effects.get());
    }
    // An object contact between the prop and the other prop, the prop first or second.
    Sim::Collision::Info Contact(bool propFirst, uint32_t flags, float speed)
    {
        // In both orders the prop is concrete and the other body metal: with the prop second,
        // metal goes into contactPad and concrete into rest[4]. A row chosen by the other body's
        // surface therefore has to be the metal one.
        Sim::Collision::Info c{};
        c.kindFlags = 1 | flags;
        c.body1 = propFirst ? prop->GetHandle() : other->GetHandle();
        c.body2 = propFirst ? other->GetHandle() : prop->GetHandle();
        c.contactPad = propFirst ? kConcrete : kMetal; // the first body's surface
        c.rest[4] = propFirst ? kMetal : kConcrete;    // the second body's
        c.normal = bVector3{0, 1, 0};
        c.unread0[0] = std::bit_cast<uint32_t>(speed);
        c.velocityPad = std::bit_cast<uint32_t>(50.0f);
        c.rest[0] = std::bit_cast<uint32_t>(50.0f);
        return c;
    }

    std::unique_ptr<TestAttributeDatabase> db;
    Attrib::Collection* owner = nullptr;
    Prop* prop = nullptr;
    Prop* other = nullptr;
    std::unique_ptr<Behavior> effects;
    SmackableOneShots oneShots;
};

} // namespace

TEST_F(EffectsSmackableFixture, ABreakingAwayHitPlaysThePropsHitRowsWithTheOtherBodysSurface)
{
    // Hit rows: metal plays 1 and 2, the default 3 and 4; the common object rows play 3 and 4.
    std::vector<float> hit = EffectRow(kMetal, 1, 2);
    TestAttributeDatabase::SetArray(owner, 0, hit);
    TestAttributeDatabase::SetArray(owner, 64, EffectRow(Attrib::kDefaultCollectionKey, 3, 4));
    Effects* e = Make("EffectsSmackable");
    ASSERT_NE(dynamic_cast<EffectsSmackable*>(e), nullptr);
    struct Case {
        const char* what;
        bool propFirst;
        uint32_t flags;
        std::vector<uint32_t> sent;
    } cases[] = {
        {"prop first broke away: the second body's surface (metal)", true, EffectsSmackable::kFirstBrokeAway, {1, 2}},
        {"prop second broke away: the first body's surface (metal)", false, EffectsSmackable::kSecondBrokeAway, {1, 2}},
        {"the other side broke away: common rows", true, EffectsSmackable::kSecondBrokeAway, {3, 4}},
        {"nothing broke away: common rows", false, 0, {3, 4}},
    };
    for (const Case& c : cases) {
        // Take only appends, so without this clear the keys of an earlier contact would count
        // against the next case.
        oneShots.sent.clear();
        e->OnCollision(Contact(c.propFirst, c.flags, 5.0f));
        EXPECT_EQ(oneShots.sent, c.sent) << c.what;
    }
}

TEST_F(EffectsSmackableFixture, ABreakingHitWithNothingToPlayFallsBackToTheCommonRows)
{
    // No hit row for concrete and no default hit row.
    TestAttributeDatabase::SetArray(owner, 0, EffectRow(kMetal, 1, 2));
    TestAttributeDatabase::SetArray(owner, 64, EffectRow(Attrib::kDefaultCollectionKey, 3, 4));
    Effects* e = Make("EffectsSmackable");
    ASSERT_NE(e, nullptr);
    // The prop is second and broke away; the first body's surface is concrete.
    Sim::Collision::Info c = Contact(false, EffectsSmackable::kSecondBrokeAway, 5.0f);
    // Contact put metal here for the first body. Left so, the metal row would match and play 1 and
    // 2; with concrete neither a matching nor a default hit row exists.
    c.contactPad = kConcrete;
    e->OnCollision(c);
    EXPECT_EQ(oneShots.sent, (std::vector<uint32_t>{3, 4}));
}

// The contact is the one that makes EffectsSmackable play 1 and 2: the prop is first, broke away
// and met metal. EffectsFragment must still send 3 and 4.
TEST_F(EffectsSmackableFixture, AFragmentTakesTheCommonRowsOnlyAndStartsWhite)
{
    TestAttributeDatabase::SetArray(owner, 0, EffectRow(kMetal, 1, 2));
    TestAttributeDatabase::SetArray(owner, 64, EffectRow(Attrib::kDefaultCollectionKey, 3, 4));
    Effects* e = Make("EffectsFragment");
    ASSERT_NE(dynamic_cast<EffectsFragment*>(e), nullptr);
    EXPECT_FLOAT_EQ(e->GetTint().x, 1.0f);
    EXPECT_FLOAT_EQ(e->GetTint().w, 1.0f);
    e->OnCollision(Contact(true, EffectsSmackable::kFirstBrokeAway, 5.0f));
    EXPECT_EQ(oneShots.sent, (std::vector<uint32_t>{3, 4}));
}
