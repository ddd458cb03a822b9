/*
 * Tests how a car's effects behaviour turns impacts and scrapes into effects, using a small
 * in-memory attribute database. A test writes rows into the car's collection with Table, builds
 * the behaviour with Make, then calls it directly or hands it a collision record. One-shot effects
 * leave as packets, which OneShots catches in order so that the tests can compare collections and
 * strengths. Scrapes send nothing the tests look at and are followed through AreScrapesPlaying
 * instead.
 */
#include "game/vehicle/EffectsCar.h"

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

constexpr uint32_t kOwnerClass = 0x5151;
constexpr uint32_t kEffectClass = 0xEBCEE74C;
constexpr uint32_t kAsphalt = 0xA5A5;
constexpr uint32_t kGravel = 0xB6B6;

// The least a physics object needs to own the behaviour. Update is empty because the tests drive
// the effects themselves.
class PhysicsCar : public PhysicsObject {
public:
    explicit PhysicsCar(Attrib::Collection* attributes) : PhysicsObject(attributes, kSimableVehicle, 0, 8) {}
    void Update(float) override {}
};

// The world's one-shot effect handler as a recording stand-in.
struct OneShots {
    // The handler is registered with this object's address, so the recorder must stay in place
    // until the destructor unregisters the same key, function and pointer.
    OneShots() { Sim::RegisterPacketHandler(WorldConn::Pkt_Effect_Send::kConnectionKey, &Take, this); }
    ~OneShots() { Sim::UnregisterPacketHandler(WorldConn::Pkt_Effect_Send::kConnectionKey, &Take, this); }
    static int32_t Take(const Sim::Packet& p, void* user)
    {
        const auto& e = static_cast<const WorldConn::Pkt_Effect_Send&>(p);
        // The tests pass a normal of (0, 1, 0), so the y component of the direction is the
        // effect's intensity itself.
        static_cast<OneShots*>(user)->sent.push_back({Attrib::Collection::GetKey(e.attributes), e.direction.y});
        return 1;
    }
    struct Sent {
        uint32_t collection;
        float strength;
    };
    std::vector<Sent> sent;
};

struct Row {
    uint32_t surface;
    uint32_t a, b;
    float lowA, highA, lowB, highB;
};

class EffectsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestAttributeDatabase>();
        // Room for three impact rows of 13 words each, 156 bytes, which ends before the scrape row
        // at 168. The offsets given to Table must match these.
        db->AddClass(kOwnerClass, {{Effects::kBarrierImpact, 0, 3 * 13}, {Effects::kBarrierScrape, 168, 13}});
        db->AddClass(kEffectClass, {{0x77, 0}});
        db->AddClass(SurfaceData::kClassKey, {{0x78, 0}});
        owner = db->AddCollection(kOwnerClass, 0x1000);
        // The effect collections that the rows refer to by key; a recorded key therefore tells
        // which row and which of its two effects played.
        for (uint32_t k : {1u, 2u, 3u, 4u})
            db->AddCollection(kEffectClass, k);
        db->AddCollection(SurfaceData::kClassKey, kAsphalt);
        db->AddCollection(SurfaceData::kClassKey, kGravel);
        car = new PhysicsCar(owner);
    }
    void TearDown() override
    {
        // The behaviour goes first because it was built on the car, and the database last because
        // the car still refers to a collection in it.
        effects.reset();
        car->Kill();
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        db.reset();
    }
    void Table(uint32_t key, uint16_t offset, const std::vector<Row>& rows)
    {
        std::vector<float> words;
        for (const Row& r : rows) {
            // One row as 13 raw words: the surface key, two effect references of class and
            // collection, then the low and high ends of both ranges. Keys and floats share the
            // array, so they are carried over bit by bit, not converted.
            const uint32_t w[13] = {0, r.surface, 0, kEffectClass, r.a, 0, kEffectClass, r.b, 0,
                                    std::bit_cast<uint32_t>(r.lowA), std::bit_cast<uint32_t>(r.highA),
                                    std::bit_cast<uint32_t>(r.lowB), std::bit_cast<uint32_t>(r.highB)};
            for (uint32_t x : w)
                words.push_back(std::bit_cast<float>(x));
        }
        TestAttributeDatabase::SetArray(owner, offset, words);
        (void)key;
    }
    Effects* Make()
    {
        static const BehaviorCustomParams custom{};
        effects.reset(Behavior::Factory::CreateInstance(UCrc32::HashString("EffectsCar"),
                                                        BehaviorParams{custom, car, implementation, GetBehaviorMechanics().effects}));
        // Yields null if the factory made nothing or made another type, while the fixture keeps
        // ownership either way.
        return dynamic_cast<Effects*>(effects.get());
    }
    bool Hit(Effects* e, uint32_t surface, float impulse, float speed)
    {
        // The velocity runs along x and the normal along y, so the whole speed is sliding along
        // the surface and none of it is into it.
        return e->PlayImpact(surface, impulse, bVector3{0, 0, 0}, bVector3{speed, 0, 0}, bVector3{0, 1, 0},
                             Effects::kBarrierImpact, 0);
    }

    const uint32_t implementation = 0;
    std::unique_ptr<TestAttributeDatabase> db;
    Attrib::Collection* owner = nullptr;
    PhysicsCar* car = nullptr;
    std::unique_ptr<Behavior> effects;
    // As a member it is registered before SetUp and unregistered after TearDown, so it covers the
    // behaviour's whole life.
    OneShots oneShots;
};

} // namespace

TEST_F(EffectsFixture, ImpactsNeedMoreThanOneMetrePerSecond)
{
    Table(Effects::kBarrierImpact, 0, {{Attrib::kDefaultCollectionKey, 1, 2, 0, 100, 0, 100}});
    Effects* e = Make();
    ASSERT_NE(e, nullptr);
    // Exactly 1 m/s is still too slow; the limit itself is excluded.
    EXPECT_FALSE(Hit(e, kAsphalt, 50.0f, 1.0f));
    EXPECT_TRUE(oneShots.sent.empty());
    EXPECT_TRUE(Hit(e, kAsphalt, 50.0f, 1.01f));
    ASSERT_EQ(oneShots.sent.size(), 2u);
    EXPECT_EQ(oneShots.sent[0].collection, 1u);
    // An impulse of 50 in the range 0 to 100 gives (50 - 0) / (100 - 0) = 0.5.
    EXPECT_FLOAT_EQ(oneShots.sent[0].strength, 0.5f); // the normal times the intensity
    EXPECT_EQ(oneShots.sent[1].collection, 2u);
}

TEST_F(EffectsFixture, ASurfaceRowWinsOverTheDefaultRow)
{
    // The default row stands first, so taking the first usable row would fail for gravel.
    Table(Effects::kBarrierImpact, 0,
          {{Attrib::kDefaultCollectionKey, 1, 2, 0, 100, 0, 100}, {kGravel, 3, 4, 0, 100, 0, 100}});
    Effects* e = Make();
    Hit(e, kGravel, 50.0f, 5.0f);
    Hit(e, kAsphalt, 50.0f, 5.0f);
    ASSERT_EQ(oneShots.sent.size(), 4u);
    EXPECT_EQ(oneShots.sent[0].collection, 3u);
    // Each hit sends a pair, so index 2 is the first effect of the asphalt hit, which has no row
    // of its own.
    EXPECT_EQ(oneShots.sent[2].collection, 1u);
}

TEST_F(EffectsFixture, IntensityRanges)
{
    // A zero-width range never plays; an impulse below range A but inside range B plays only B.
    Table(Effects::kBarrierImpact, 0, {{Attrib::kDefaultCollectionKey, 1, 2, 10, 10, 0, 20}});
    Effects* e = Make();
    EXPECT_TRUE(Hit(e, kAsphalt, 5.0f, 5.0f));
    ASSERT_EQ(oneShots.sent.size(), 1u);
    EXPECT_EQ(oneShots.sent[0].collection, 2u);
    // An impulse at the very bottom of range B has no intensity, so nothing plays and the call
    // reports false.
    EXPECT_FALSE(Hit(e, kAsphalt, 0.0f, 5.0f));
}

TEST_F(EffectsFixture, ScrapesStayAliveForAFifthOfASecond)
{
    Table(Effects::kBarrierScrape, 168, {{Attrib::kDefaultCollectionKey, 1, 2, 0, 10, 0, 10}});
    Effects* e = Make();
    const bVector3 zero{0, 0, 0}, up{0, 1, 0};
    e->PlayScrape(kAsphalt, zero, bVector3{1.0f, 0, 0}, up, Effects::kBarrierScrape, 0); // exactly 1 m/s: nothing
    EXPECT_FALSE(e->AreScrapesPlaying());
    e->PlayScrape(kAsphalt, zero, bVector3{5.0f, 0, 0}, up, Effects::kBarrierScrape, 0);
    EXPECT_TRUE(e->AreScrapesPlaying());
    e->OnTaskSimulate(0.15f);
    EXPECT_TRUE(e->AreScrapesPlaying());
    // The steps add up to 0.25 s, past the 0.2 s lifetime, whereas 0.15 s was still inside it.
    e->OnTaskSimulate(0.1f);
    EXPECT_FALSE(e->AreScrapesPlaying());
    // The earlier scrape has run out, so a new one is needed for the pause to have something to
    // stop.
    e->PlayScrape(kAsphalt, zero, bVector3{5.0f, 0, 0}, up, Effects::kBarrierScrape, 0);
    e->OnPause();
    EXPECT_FALSE(e->AreScrapesPlaying());
}

TEST_F(EffectsFixture, ABarrierRecordReachesTheImpact)
{
    Table(Effects::kBarrierImpact, 0, {{Attrib::kDefaultCollectionKey, 1, 2, 0, 100, 0, 100}});
    Effects* e = Make();
    Sim::Collision::Info r{};
    r.kindFlags = 2;
    r.body1 = car->GetHandle();
    r.impact = 50.0f;
    r.normal = bVector3{0, 1, 0};
    // The field is an integer word, so 3.0 is stored as its bits. It lies above the 1 m/s that an
    // impact needs.
    r.unread0[0] = std::bit_cast<uint32_t>(3.0f);
    e->OnCollision(r);
    EXPECT_EQ(oneShots.sent.size(), 2u);
    e->SetPausedFlag(true);
    e->OnCollision(r);
    // The list is not emptied in between, so a count still at two means the paused behaviour
    // ignored the same record.
    EXPECT_EQ(oneShots.sent.size(), 2u);
}
