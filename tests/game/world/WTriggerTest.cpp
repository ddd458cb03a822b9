// World triggers: the shape tests, the per-tick pass over the proxies' overlaps and the pairs,
// firing rules, proxy upkeep in the physics world, and the brute-force comparison on a seeded
// street of moving bodies.
#include "game/core/UCrc32.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/EventTypeRegistry.h"
#include "game/engine/events/records/DynamicData.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/ICollidableOwner.h"
#include "game/physics/PhysicsTick.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/world/ModelCollisionProxy.h"
#include "game/world/WCollisionAssets.h"
#include "game/world/public/WTrigger.h"
#include "game/world/WTriggerRudarProxy.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

namespace {

// The type table, the event block and the HasEventType checks share this one key, so a trigger
// holding kEventBlock ends up in RecordFire.
constexpr uint32_t kTestEventKey = UCrc32::Constant("ETriggerTestEvent");

// One recorded firing, taken from the event context: key is the activator and pass is the world
// value, 1 for a hit and 2 for an exit.
struct Fired {
    const WTrigger* trigger;
    uint32_t key;
    uint32_t pass;
    // Sorting by this order lets two lists be compared whatever order the events came in. Triggers
    // compare by address, so the order holds within one run and means nothing beyond it.
    bool operator<(const Fired& o) const { return std::tie(key, trigger, pass) < std::tie(o.key, o.trigger, o.pass); }
    bool operator==(const Fired& o) const { return key == o.key && trigger == o.trigger && pass == o.pass; }
};
std::vector<Fired> gFired;

// Stands in for the event's create function. It notes who fired and returns null, so no event
// object is produced and a test reads the result from gFired.
EventSys::Event* RecordFire(const void*, const EventSys::DynamicData* context)
{
    gFired.push_back(Fired{context->trigger, context->activator, context->worldValue});
    return nullptr;
}

const EventSys::EventTypeDescriptor kTriggerTestType[] = {
    {kTestEventKey, "ETriggerTestEvent", EventSys::kEventHasCreate, &RecordFire, 0, nullptr, 4},
};
// A block of one key. It is static and shared by the test triggers, so it must not be freed along
// with one of them.
const uint32_t kEventBlock[1] = {kTestEventKey};

// A body whose state the test sets (or reads from a physics entity).
class Body final : public UCOM::Object, public IRigidBody {
public:
    // UCOM::Object is the first base, so it is constructed before IRigidBody receives this.
    Body() : IRigidBody(this) {}
    float GetMass() const override { return 1.0f; }
    // With an entity attached, the physics world decides the position and the field is ignored.
    // The converted vector lives in cached, so the returned pointer changes its contents on the
    // next call.
    const bVector3* GetPosition() const override
    {
        if (entity != nullptr) {
            const hkVector4& p = entity->getPosition();
            cached = bVector3{p.v[0], p.v[1], p.v[2]};
            return &cached;
        }
        return &position;
    }
    // Sets the field alone; while an entity is attached, GetPosition does not show the change.
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = half; }
    void SetLinearVelocity(const bVector3& v) override { velocity = v; }
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    float GetRadius() const override { return radius; }
    bool IsSimpleBody() const override { return simple; }

    bVector3 position{0, 0, 0};
    bVector3 velocity{0, 0, 0};
    bVector3 half{0.5f, 0.5f, 0.5f};
    float radius = 0.5f;
    bool simple = false;
    hkpRigidBody* entity = nullptr;
    // Mutable because the const GetPosition has to store its converted result somewhere that
    // outlives the call.
    mutable bVector3 cached{};
};

// The collidable owner of a physics body, kind 0, naming a test object.
struct KeyedOwner final : ICollidableOwner {
    uint32_t GetSurface(uint32_t) const override { return 0; }
    void* GetPart() override { return this; }
    int GetOwnerKind() const override { return kRigidBody; }
    uint32_t key = 0;
};

// Object lookup takes two steps: gOwners maps an owner's address to a key, and gObjects maps the
// key to the object. Erasing a key here makes the object unknown to both lookups.
std::map<uint32_t, WTriggerObject> gObjects;
std::map<const ICollidableOwner*, uint32_t> gOwners;

// Fails if either step finds nothing, and then leaves out untouched.
bool ByOwner(ICollidableOwner* owner, WTriggerObject* out)
{
    auto it = gOwners.find(owner);
    if (it == gOwners.end())
        return false;
    auto o = gObjects.find(it->second);
    if (o == gObjects.end())
        return false;
    *out = o->second;
    return true;
}

bool ByKey(uint32_t key, WTriggerObject* out)
{
    auto o = gObjects.find(key);
    if (o == gObjects.end())
        return false;
    *out = o->second;
    return true;
}

// A trigger of the shape at the position, enabled, object mask bit 0.
std::unique_ptr<WTrigger> MakeTrigger(uint32_t shape, bVector3 at, float size, uint32_t extra = 0)
{
    auto t = std::make_unique<WTrigger>();
    // The shape number sits from bit 4 up, and the object mask starts at bit 16, so 1 << 16 admits
    // objects whose mask has bit 0. kNotOwned marks the trigger as the test's, so unregistering
    // does not free it.
    t->flags = (shape << 4) | WTrigger::kEnabled | WTrigger::kNotOwned | (1u << 8 << 8) | extra;
    t->position = at;
    t->width = t->height = t->depth = size;
    // The radius must enclose the volume. For a box that is half the cube's diagonal: size 2 gives
    // sqrt(3), about 1.73, while the other shapes get 1.
    t->radius = shape == WTrigger::kBox ? std::sqrt(3.0f) * size * 0.5f : size * 0.5f;
    if (shape != WTrigger::kBox)
        t->height = size;
    t->eventType = kEventBlock;
    return t;
}

class TriggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This runs before each test, so registering the same table again within one process has
        // to succeed too.
        ASSERT_TRUE(EventSys::RegisterEventTypes(kTriggerTestType, 1));
        WTriggerSet::Create();
        WTriggerSet::SetLookups(&ByOwner, &ByKey);
        gFired.clear();
        gObjects.clear();
        gOwners.clear();
    }
    void TearDown() override
    {
        // The set is null if a test shut world collision down and did not create it again. Pairs
        // are cleared because the triggers they name were often locals of the test body, which are
        // gone by now.
        if (WTriggerSet::Get() != nullptr)
            WTriggerSet::Get()->ClearPairs();
        WTriggerSet::SetLookups(nullptr, nullptr);
        gObjects.clear();
        gOwners.clear();
    }
    // Adding a known key replaces its object. The map stores a pointer to the body, so the body
    // must outlive the lookups that use it.
    WTriggerObject Add(uint32_t key, Body& body, uint32_t mask = 1)
    {
        WTriggerObject o{key, &body, mask};
        gObjects[key] = o;
        return o;
    }
    WTriggerSet& set() { return *WTriggerSet::Get(); }
};

TEST_F(TriggerTest, ShapesHitAsTheirGeometrySays)
{
    // With size 2 the volumes reach 1 from the centre and the body adds 0.5, so the limit at rest
    // is 1.5: 1.4 hits and 1.6 misses. The same sum holds for the cylinder's top.
    struct Case {
        const char* name;
        uint32_t shape;
        bVector3 body;
        bVector3 velocity;
        uint32_t extra;
        bool hit;
    } cases[] = {
        {"sphere: touching", WTrigger::kSphere, {1.4f, 0, 0}, {0, 0, 0}, 0, true},
        {"sphere: beyond reach", WTrigger::kSphere, {1.6f, 0, 0}, {0, 0, 0}, 0, false},
        {"sphere: moving in reaches", WTrigger::kSphere, {2.0f, 0, 0}, {-1, 0, 0}, 0, true},
        {"cylinder: above the top", WTrigger::kCylinder, {0, 1.6f, 0}, {0, 0, 0}, 0, false},
        {"cylinder: top edge", WTrigger::kCylinder, {0, 1.4f, 0}, {0, 0, 0}, 0, true},
        {"box: inside", WTrigger::kBox, {0.5f, 0, 0.5f}, {0, 0, 0}, 0, true},
        {"box: corner gap", WTrigger::kBox, {1.6f, 0, 1.6f}, {0, 0, 0}, 0, false},
        {"box: swept through", WTrigger::kBox, {-4.0f, 0, 0}, {6, 0, 0}, 0, true},
        {"box: ends beside it, unswept", WTrigger::kBox, {2.0f, 0, 0}, {0, 0, 0}, 0, false},
        {"one-sided: against z", WTrigger::kSphere, {0, 0, 0}, {0, 0, -1}, WTrigger::kOneSided, false},
        {"one-sided: along z", WTrigger::kSphere, {0, 0, 0}, {0, 0, 1}, WTrigger::kOneSided, true},
        {"unknown shape never hits", 5, {0, 0, 0}, {0, 0, 0}, 0, false},
    };
    for (const Case& c : cases) {
        auto t = MakeTrigger(c.shape, {0, 0, 0}, 2.0f, c.extra);
        Body b;
        b.position = c.body;
        b.velocity = c.velocity;
        // The velocity is passed directly as the displacement of the test, with no time step. The
        // sweep runs forward from the body's position: the swept box case goes from x = -4 to 2
        // and crosses the box on the way.
        bVector3 d{c.velocity.x, c.velocity.y, c.velocity.z};
        EXPECT_EQ(WTriggerSet::TestPoint(WTriggerObject{1, &b, 1}, *t, d), c.hit) << c.name;
    }
}

TEST_F(TriggerTest, SimpleBodiesUseTheSweptSphere)
{
    auto box = MakeTrigger(WTrigger::kBox, {0, 0, 0}, 2.0f);
    Body b;
    b.simple = true;
    b.radius = 0.5f;
    b.position = {1.4f, 0, 0};
    // The box's face is at 1 and the radius is 0.5, so the sphere touches up to x = 1.5.
    EXPECT_TRUE(WTriggerSet::TestBody(WTriggerObject{1, &b, 1}, *box, 0.0f));
    b.position = {1.6f, 0, 0};
    EXPECT_FALSE(WTriggerSet::TestBody(WTriggerObject{1, &b, 1}, *box, 0.0f));
    // The corner: a sphere off the corner diagonal misses though its box would not.
    b.position = {1.4f, 0, 1.4f};
    // The nearest point of the box is its corner at (1, 1). The distance is sqrt(0.4 * 0.4 * 2),
    // about 0.57, which is more than the radius of 0.5.
    EXPECT_FALSE(WTriggerSet::TestBody(WTriggerObject{1, &b, 1}, *box, 0.0f));
    // One second at this velocity carries the sphere to (0.4, 0.4), inside the box, so the sweep
    // hits although the start does not.
    b.velocity = {-1, 0, -1};
    EXPECT_TRUE(WTriggerSet::TestBody(WTriggerObject{1, &b, 1}, *box, 1.0f));
}

TEST_F(TriggerTest, TiltedBoxUsesZCrossXAsItsYAxis)
{
    auto t = MakeTrigger(WTrigger::kBox, {0, 0, 0}, 2.0f);
    // Completes a unit vector with 0.9: s is sqrt(0.19), about 0.44, which keeps the rows of the
    // matrix orthonormal.
    const float s = std::sqrt(1.0f - 0.81f);
    bMatrix4 m{{1, 0, 0, 0}, {0, 0.9f, s, 0}, {0, -s, 0.9f, 0}, {0, 0, 0, 1}};
    t->SetTransform(m, bVector3{1, 1, 1});
    EXPECT_TRUE(t->IsOriented());
    // With x = (1, 0, 0) and z = (0, -s, 0.9), z cross x is (0, 0.9, s). The opposite order of the
    // product would flip both signs.
    bVector3 y = t->YAxis();
    EXPECT_NEAR(y.y, 0.9f, 1e-5f);
    EXPECT_NEAR(y.z, s, 1e-5f);
    // Turning the box does not change its enclosing radius, which stays half the diagonal of a
    // cube of side 2.
    EXPECT_NEAR(t->radius, std::sqrt(3.0f), 1e-5f);
    // A point just outside the upright box's top but inside the tilted one.
    Body b;
    b.half = {0.05f, 0.05f, 0.05f};
    b.radius = 0.05f;
    // Along the tilted axes this point lies at about y = 0.84 and z = -0.91, both within 1.
    // Upright, its height of 1.15 is beyond the top at 1 plus the body's 0.05.
    b.position = {0, 1.15f, -0.45f};
    EXPECT_TRUE(WTriggerSet::TestPoint(WTriggerObject{1, &b, 1}, *t, bVector3{0, 0, 0}));
    // Put the y and z rows back upright. The same point must now miss, which shows that the
    // earlier hit came from the tilt.
    m.v1 = {0, 1, 0, 0};
    m.v2 = {0, 0, 1, 0};
    t->SetTransform(m, bVector3{1, 1, 1});
    EXPECT_FALSE(t->IsOriented());
    EXPECT_FALSE(WTriggerSet::TestPoint(WTriggerObject{1, &b, 1}, *t, bVector3{0, 0, 0}));
    // A null position takes the trigger's proxy away, if it has one.
    t->UpdateProxy(nullptr);
}

TEST_F(TriggerTest, FiringRulesOfOneHit)
{
    struct Case {
        const char* name;
        uint32_t extra;
        size_t fired;
        bool paired;
        bool stillEnabled;
    } cases[] = {
        {"plain fires once", 0, 1, false, true},
        {"one-shot fires and disables", WTrigger::kOneShot, 1, false, false},
        {"exit mode only pairs", WTrigger::kExitMode, 0, true, true},
        {"exit mode and every hit", WTrigger::kExitMode | WTrigger::kFireEveryHit, 1, true, true},
    };
    for (const Case& c : cases) {
        gFired.clear();
        set().ClearPairs();
        // A new trigger per case, because a one-shot clears its own enabled flag. Its pairs are
        // removed at the end of the pass, before the trigger is destroyed.
        auto t = MakeTrigger(WTrigger::kSphere, {0, 0, 0}, 2.0f, c.extra);
        Body b;
        // The key has to be known to the lookups: an exit-mode hit by an unknown object fires at
        // once instead of pairing.
        WTriggerObject o = Add(7, b);
        // The result tells whether the object hit, not whether an event fired: the case that only
        // pairs returns true as well.
        EXPECT_TRUE(set().TestObject(o, bVector3{0, 0, 0}, t.get())) << c.name;
        EXPECT_EQ(gFired.size(), c.fired) << c.name;
        EXPECT_EQ(set().HasPair(t.get(), 7), c.paired) << c.name;
        EXPECT_EQ((t->flags & WTrigger::kEnabled) != 0, c.stillEnabled) << c.name;
        set().RemovePairsOf(t.get());
    }
}

TEST_F(TriggerTest, MasksAndTheSetsEnabledFlagGateTheTest)
{
    auto t = MakeTrigger(WTrigger::kSphere, {0, 0, 0}, 2.0f, WTrigger::kNeedsSetEnabled);
    Body b;
    // Object mask 2 shares no bit with the trigger's mask of 1, so the test fails although the
    // body sits at the centre.
    EXPECT_FALSE(set().TestObject(WTriggerObject{7, &b, 2}, bVector3{0, 0, 0}, t.get()));
    set().enabled = false;
    // The set's flag matters here because the trigger carries kNeedsSetEnabled.
    EXPECT_FALSE(set().TestObject(WTriggerObject{7, &b, 1}, bVector3{0, 0, 0}, t.get()));
    set().enabled = true;
    EXPECT_TRUE(set().TestObject(WTriggerObject{7, &b, 1}, bVector3{0, 0, 0}, t.get()));
    // The trigger's own enabled flag gates the test as well, even with a matching mask and an
    // enabled set.
    t->flags &= ~WTrigger::kEnabled;
    EXPECT_FALSE(set().TestObject(WTriggerObject{7, &b, 1}, bVector3{0, 0, 0}, t.get()));
}

TEST_F(TriggerTest, ExitModeOfAnUnknownObjectFiresAtOnce)
{
    auto t = MakeTrigger(WTrigger::kSphere, {0, 0, 0}, 2.0f, WTrigger::kExitMode);
    Body b;
    // Key 99 is not in gObjects, so a later tick could not look it up to notice its exit. The
    // event therefore fires now and no pair is kept.
    EXPECT_TRUE(set().TestObject(WTriggerObject{99, &b, 1}, bVector3{0, 0, 0}, t.get()));
    EXPECT_EQ(gFired.size(), 1u);
    EXPECT_EQ(set().PairCount(), 0u);
}

TEST_F(TriggerTest, PairsVanishWithTheirObjectOrTriggerWithoutAnEvent)
{
    auto t = MakeTrigger(WTrigger::kSphere, {0, 0, 0}, 2.0f, WTrigger::kExitMode);
    Body b;
    set().TestObject(Add(7, b), bVector3{0, 0, 0}, t.get());
    set().TestObject(Add(8, b), bVector3{0, 0, 0}, t.get());
    ASSERT_EQ(set().PairCount(), 2u);
    // The key lookup now fails for 7, so the update drops that pair silently. Object 8 still rests
    // at the centre and keeps its pair.
    gObjects.erase(7);
    set().Update(1.0f / 60);
    EXPECT_EQ(set().PairCount(), 1u);
    // Releasing the trigger removes the remaining pair. Neither way of losing a pair counts as an
    // exit, so gFired stays empty.
    t->Release();
    EXPECT_EQ(set().PairCount(), 0u);
    EXPECT_TRUE(gFired.empty());
}

TEST_F(TriggerTest, FiredEventCarriesTriggerObjectAndPass)
{
    auto t = MakeTrigger(WTrigger::kSphere, {1, 2, 3}, 2.0f);
    const uint32_t* block = nullptr;
    EXPECT_TRUE(t->HasEventType(kTestEventKey, &block));
    // The caller gets the trigger's own block, not a copy; the comparison is by address.
    EXPECT_EQ(block, kEventBlock);
    EXPECT_FALSE(t->HasEventType(kTestEventKey + 1, &block));
    // Fire skips the shape and mask tests and takes the key as given; no object 42 exists here.
    t->Fire(42);
    ASSERT_EQ(gFired.size(), 1u);
    EXPECT_EQ(gFired[0].trigger, t.get());
    EXPECT_EQ(gFired[0].key, 42u);
    // Without an event block nothing is recorded, yet a one-shot still disarms.
    t->eventType = nullptr;
    t->flags |= WTrigger::kOneShot;
    t->Fire(42);
    EXPECT_EQ(gFired.size(), 1u);
    EXPECT_EQ(t->flags & WTrigger::kEnabled, 0u);
}

TEST_F(TriggerTest, UnregisteringKeepsGameplaysPairsAndFreesTheRegistrysOwnTriggers)
{
    WCollisionAssets* registry = WCollisionAssets::Create();
    auto gameplay = MakeTrigger(WTrigger::kSphere, {0, 0, 0}, 2.0f, WTrigger::kExitMode);
    Body b;
    set().TestObject(Add(7, b), bVector3{0, 0, 0}, gameplay.get());
    registry->RegisterTrigger(gameplay.get());
    // Registering the same trigger twice must leave a single entry.
    registry->RegisterTrigger(gameplay.get());
    EXPECT_EQ(registry->Triggers().size(), 1u);
    EXPECT_EQ(gameplay->proxy, nullptr) << "no grid built yet";
    // The trigger is flagged kNotOwned, so unregistering takes it off the list but neither frees
    // it nor drops its pairs.
    registry->UnregisterTrigger(gameplay.get());
    EXPECT_TRUE(set().HasPair(gameplay.get(), 7)) << "kept until gameplay releases it";
    gameplay->Release();
    EXPECT_FALSE(set().HasPair(gameplay.get(), 7));

    // Without kNotOwned the registry takes ownership, so the trigger comes from new and gets a
    // heap block of its own instead of the shared static one. The pointer must not be used after
    // UnregisterTrigger.
    auto* owned = new WTrigger;
    owned->flags = (WTrigger::kSphere << 4) | WTrigger::kEnabled | WTrigger::kExitMode; // the registry owns it
    owned->radius = 1.0f;
    owned->eventType = new uint32_t[1]{kTestEventKey};
    set().TestObject(gObjects[7], bVector3{0, 0, 0}, owned);
    registry->RegisterTrigger(owned);
    registry->UnregisterTrigger(owned); // released and freed
    EXPECT_EQ(set().PairCount(), 0u);
    EXPECT_TRUE(registry->Triggers().empty());
    // Shutting down world collision destroys the trigger set too. It is created again so that the
    // gameplay trigger's destruction and TearDown run with a set in place.
    WorldCollision::Shutdown();
    EXPECT_EQ(WTriggerSet::Get(), nullptr);
    WTriggerSet::Create();
}

// With a physics world: proxies see the bodies through the broadphase.
class TriggerWorldTest : public TriggerTest {
protected:
    void SetUp() override
    {
        // The base sets up the event type, the trigger set and the lookups first. The physics
        // world and tick state are global, so they are reset before a new world is made.
        TriggerTest::SetUp();
        ASSERT_TRUE(InitPhysicsSystem());
        ResetPhysicsWorldForTest();
        ResetPhysicsTickForTest();
        ASSERT_TRUE(CreatePhysicsWorld());
        world = GetPhysicsWorld();
        // Half extents of 0.5 match Body::half, so the broadphase and the trigger tests see bodies
        // of the same size. The fixture holds this reference until TearDown.
        shape = hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
    }
    void TearDown() override
    {
        // Proxies leave the physics world while it still exists; then the triggers go, then the
        // world, and the fixture's shape reference after that.
        for (auto& t : triggers)
            t->UpdateProxy(nullptr);
        triggers.clear();
        ResetPhysicsWorldForTest();
        ResetPhysicsTickForTest();
        shape->removeReference();
        TriggerTest::TearDown();
    }
    // A keyframed physics body with its test object (key) moving at the velocity.
    Body& AddMoving(uint32_t key, hkVector4 at, hkVector4 v, bool simple = false)
    {
        // Bodies and owners are held by pointer, so the returned reference and the address in the
        // user data stay valid when the vectors grow.
        auto& body = bodies.emplace_back(std::make_unique<Body>());
        auto& owner = owners.emplace_back(std::make_unique<KeyedOwner>());
        owner->key = key;
        hkpRigidBodyCinfo info;
        info.m_shape = shape;
        info.m_position = at;
        info.m_linearVelocity = v;
        info.m_mass = 1.0f;
        // A keyframed body keeps its velocity whatever it runs into, so its path is a straight
        // line and its velocity stays equal to the copy in Body.
        info.m_motionType = hkpMotion::MOTION_KEYFRAMED;
        hkpRigidBody* e = hkCreateObject<hkpRigidBody>(info);
        // The cast to the interface comes before the conversion to an integer, so the address read
        // back as an ICollidableOwner is the one gOwners is keyed by.
        e->m_userData = uint64_t(uintptr_t(static_cast<ICollidableOwner*>(owner.get())));
        EXPECT_TRUE(world->AddEntity(e));
        body->entity = e;
        body->velocity = bVector3{v.v[0], v.v[1], v.v[2]};
        body->simple = simple;
        gOwners[owner.get()] = key;
        Add(key, *body);
        return *body;
    }
    WTrigger* AddTrigger(std::unique_ptr<WTrigger> t)
    {
        // Puts the trigger's proxy into the physics world at the trigger's position. The fixture
        // keeps the trigger, and the caller gets a plain pointer that lasts until TearDown.
        t->UpdateProxy(&t->position);
        triggers.push_back(std::move(t));
        return triggers.back().get();
    }
    hkSKDPhysicsWorld* world = nullptr;
    hkpBoxShape* shape = nullptr;
    std::vector<std::unique_ptr<Body>> bodies;
    std::vector<std::unique_ptr<KeyedOwner>> owners;
    std::vector<std::unique_ptr<WTrigger>> triggers;
};

TEST_F(TriggerWorldTest, RestingBodyFiresEveryTickAndOnceMoreWhenItLeaves)
{
    // Gameplay's flags: exit mode and fire on every hit.
    WTrigger* t = AddTrigger(MakeTrigger(WTrigger::kBox, {0, 0, 0}, 4.0f, WTrigger::kExitMode | WTrigger::kFireEveryHit));
    Body& b = AddMoving(5, hkVector4(0, 0, 0), hkVector4(0, 0, 0));
    // The step lets the broadphase report the overlap; without it the proxy would not yet know the
    // body.
    world->Step();
    ASSERT_NE(t->proxy, nullptr);
    EXPECT_TRUE(t->proxy->IsActive());
    // Three updates without a step give three pass-1 events. Pass 2 finds the body still inside
    // and adds nothing.
    for (int tick = 0; tick < 3; ++tick)
        set().Update(1.0f / 60);
    ASSERT_EQ(gFired.size(), 3u);
    for (const Fired& f : gFired)
        EXPECT_EQ(f.pass, 1u);
    // Teleport away: the proxy loses the body, pass 2 finds it outside and fires the exit.
    b.entity->setPosition(hkVector4(30, 0, 0));
    // Setting the position is not enough: the proxy loses the body in the step. At x = 30 the body
    // is far beyond the box, which reaches 2.
    world->Step();
    EXPECT_FALSE(t->proxy->IsActive());
    set().Update(1.0f / 60);
    ASSERT_EQ(gFired.size(), 4u);
    EXPECT_EQ(gFired[3].pass, 2u);
    EXPECT_EQ(gFired[3].key, 5u);
    set().Update(1.0f / 60);
    // The exit removed the pair, so a further update fires nothing.
    EXPECT_EQ(gFired.size(), 4u);
}

TEST_F(TriggerWorldTest, ProxyBoxCoversTheVolumeWithTheMargin)
{
    WTrigger* t = AddTrigger(MakeTrigger(WTrigger::kCylinder, {10, 5, -3}, 2.0f));
    const hkAabb& box = t->proxy->getAabb();
    const float m = WTrigger::kProxyMargin;
    EXPECT_NEAR(m, 4.47f, 0.01f);
    // Sideways the margin is added to the radius: 10 - (1 + 4.47) is about 4.53.
    EXPECT_FLOAT_EQ(box.m_min.v[0], 10 - (1 + m));
    // Vertically the margin is added to the full height before halving, so each side gains only
    // half of it: 5 + (2 + 4.47) / 2 is about 8.24.
    EXPECT_FLOAT_EQ(box.m_max.v[1], 5 + (2 + m) / 2);
    EXPECT_EQ(t->proxy->getWorld(), world->GetWorld());
    std::vector<WTrigger*> near;
    set().FindTriggersNear(bVector3{10, 5, 15}, 20.0f, &near);
    // The trigger is 18 away along z, within the range of 20. The second query is 43 away, too far
    // even with the margin.
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0], t);
    near.clear();
    set().FindTriggersNear(bVector3{10, 5, 40}, 20.0f, &near);
    EXPECT_TRUE(near.empty());
    t->UpdateProxy(nullptr);
    EXPECT_EQ(t->proxy, nullptr);
}

// The decisive comparison: a seeded street of triggers of every kind and moving bodies (simple and
// SDK). Each tick the events equal a brute-force test of every trigger against every body.
TEST_F(TriggerWorldTest, EventsMatchBruteForceOverEveryTriggerAndBody)
{
    // The fixed seed makes a failure repeatable. Adding or moving a draw changes the values that
    // follow, and so the street that the counts at the end are checked against.
    std::mt19937 rng(53);
    std::uniform_real_distribution<float> along(-40.0f, 40.0f), across(-6.0f, 6.0f), speed(-8.0f, 8.0f);
    // (One-shot triggers fire for whichever body the broadphase lists first; they are covered on
    // their own.)
    const uint32_t kinds[] = {0, WTrigger::kFireEveryHit, WTrigger::kExitMode | WTrigger::kFireEveryHit,
                              WTrigger::kExitMode};
    for (int i = 0; i < 40; ++i) {
        // Shapes repeat every 3 triggers and kinds every 4, so the 12 pairings each occur at least
        // three times among 40. Size repeats with the kind, from 2 to 5.
        uint32_t shape = 1 + i % 3;
        auto t = MakeTrigger(shape, bVector3{along(rng), 0, across(rng)}, 2.0f + float(i % 4), kinds[i % 4]);
        AddTrigger(std::move(t));
    }
    for (uint32_t k = 1; k <= 24; ++k)
        AddMoving(k, hkVector4(along(rng), 0, across(rng)), hkVector4(speed(rng), 0, speed(rng) * 0.2f), k % 2 == 0);
    // The props' smack triggers (one-shot boxes that fire on every hit): each fires at most once,
    // for one of the bodies that hit it that tick. Their events are recorded like the others'.
    std::vector<std::unique_ptr<ModelCollisionProxy>> props;
    for (int i = 0; i < 8; ++i) {
        const bMatrix4 at{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {along(rng), 0, across(rng), 1}};
        props.push_back(std::make_unique<ModelCollisionProxy>(100 + i, at, bVector3{1.0f, 1.0f, 1.5f}));
        // Point the prop's own trigger at the recorded event; the 4 bytes are the size of the
        // one-key block.
        props.back()->Trigger().eventType = kEventBlock;
        props.back()->Trigger().eventBytes = 4;
    }
    // The smack triggers are kept apart because their firing body depends on broadphase order, so
    // they cannot go through the exact comparison.
    std::set<const WTrigger*> smack;
    for (auto& p : props)
        smack.insert(&p->Trigger());
    size_t smacked = 0;

    const float dt = 1.0f / 30;
    // The step, the update and the sweeps below must use the same dt, or the expected
    // displacements would not match.
    world->SetTimeStep(dt);
    size_t total = 0;
    long exits = 0;
    for (int tick = 0; tick < 90; ++tick) {
        // Step before computing the expectation: body positions are read from the entities, so the
        // brute force and the update see the same places.
        world->Step();
        // Expected: the pairs held before this tick re-tested in pass 2, and pass-1 hits of every
        // admitted trigger against every body, by the same rules on a copy of the state.
        std::vector<Fired> expected;
        // The brute force may clear enabled flags as it goes. The whole flag words are saved here
        // and put back before the real update, which must start from the same state.
        std::vector<uint32_t> enabledBefore;
        for (auto& t : triggers)
            enabledBefore.push_back(t->flags);
        // Each tick starts from the pairs the set really holds, so the model checks one tick's
        // change and carries no state of its own.
        std::set<std::pair<uint32_t, WTrigger*>> pairs;
        for (auto& t : triggers)
            for (uint32_t k = 1; k <= 24; ++k)
                if (set().HasPair(t.get(), k))
                    pairs.emplace(k, t.get());
        for (size_t i = 0; i < triggers.size(); ++i) {
            WTrigger* t = triggers[i].get();
            for (uint32_t k = 1; k <= 24; ++k) {
                WTriggerObject o = gObjects[k];
                // Checked again for each body, because a one-shot hit by an earlier body has
                // disarmed the trigger.
                if ((t->flags & WTrigger::kEnabled) == 0)
                    break;
                bVector3 d{o.body->GetLinearVelocity()->x * dt, o.body->GetLinearVelocity()->y * dt,
                           o.body->GetLinearVelocity()->z * dt};
                // Pass 1 uses TestPoint for simple bodies as well; the swept sphere comes in with
                // pass 2.
                if (!WTriggerSet::TestPoint(o, *t, d))
                    continue;
                if (t->flags & WTrigger::kExitMode)
                    pairs.emplace(k, t);
                // The one combination that stays silent is exit mode without fire-every-hit, which
                // just records the pair.
                if ((t->flags & WTrigger::kFireEveryHit) || !(t->flags & WTrigger::kExitMode))
                    expected.push_back(Fired{t, k, 1});
                if (t->flags & WTrigger::kOneShot)
                    t->flags &= ~WTrigger::kEnabled;
            }
        }
        // Pass 2 also re-tests the pairs added just now, so one body can give both a hit and an
        // exit in the same tick.
        for (auto it = pairs.begin(); it != pairs.end();) {
            WTriggerObject o = gObjects[it->first];
            bool inside = o.body->IsSimpleBody() ? WTriggerSet::TestBody(o, *it->second, dt)
                                                 : WTriggerSet::TestPoint(o, *it->second,
                                                                          bVector3{o.body->GetLinearVelocity()->x * dt,
                                                                                   o.body->GetLinearVelocity()->y * dt,
                                                                                   o.body->GetLinearVelocity()->z * dt});
            if (!inside)
                expected.push_back(Fired{it->second, it->first, 2});
            // erase returns the next pair, which keeps the iteration valid while pairs are
            // dropped.
            it = inside ? std::next(it) : pairs.erase(it);
        }
        for (size_t i = 0; i < triggers.size(); ++i)
            triggers[i]->flags = enabledBefore[i];

        // The smack triggers: the bodies that hit each enabled one this tick.
        std::map<const WTrigger*, std::set<uint32_t>> hits;
        for (auto& p : props) {
            WTrigger& t = p->Trigger();
            for (uint32_t k = 1; k <= 24 && (t.flags & WTrigger::kEnabled) != 0; ++k) {
                WTriggerObject o = gObjects[k];
                bVector3 d{o.body->GetLinearVelocity()->x * dt, o.body->GetLinearVelocity()->y * dt,
                           o.body->GetLinearVelocity()->z * dt};
                // An entry is made only on a hit, so a disarmed prop has none and an event from it
                // is caught below.
                if (WTriggerSet::TestPoint(o, t, d))
                    hits[&t].insert(k);
            }
        }

        // Drop the previous tick's events so that the comparison covers this update alone.
        gFired.clear();
        set().Update(dt);
        std::vector<Fired> got;
        std::map<const WTrigger*, int> smackEvents;
        for (const Fired& f : gFired) {
            if (smack.count(f.trigger) == 0) {
                got.push_back(f);
                continue;
            }
            ++smackEvents[f.trigger];
            EXPECT_EQ(f.pass, 1u);
            // Indexing adds an empty entry if the trigger fired without a hit, which is why the
            // loop below also handles empty sets.
            EXPECT_EQ(hits[f.trigger].count(f.key), 1u) << "tick " << tick << ": a body that hit it";
        }
        for (auto& [t, bodies] : hits) {
            EXPECT_EQ(smackEvents[t], bodies.empty() ? 0 : 1) << "tick " << tick;
            smacked += bodies.empty() ? 0 : 1;
            EXPECT_EQ((t->flags & WTrigger::kEnabled) != 0, bodies.empty()) << "a fired smack trigger disarms";
        }
        for (auto& [t, n] : smackEvents)
            EXPECT_TRUE(hits.count(t) != 0 && !hits[t].empty()) << "tick " << tick << ": fired without a hit";
        // The update fires in broadphase order and the brute force in trigger order, so both lists
        // are sorted. They stay vectors, so an event fired twice still shows as a difference.
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(got, expected) << "tick " << tick;
        total += got.size();
        exits += std::count_if(got.begin(), got.end(), [](const Fired& f) { return f.pass == 2; });
    }
    // The street really exercises both passes, and bodies smack props.
    EXPECT_GT(total, 50u);
    EXPECT_GT(exits, 3);
    EXPECT_GT(smacked, 2u);
    // The props go before the shutdown, while the collision world they belong to still stands. The
    // shutdown takes the set and its lookups with it, so both are set up again for TearDown.
    props.clear();
    WorldCollision::Shutdown();
    WTriggerSet::Create();
    WTriggerSet::SetLookups(&ByOwner, &ByKey);
}

} // namespace

// The program's lookups: a body owner's rigid body and its simulated object's handle.
#include "game/engine/events/targets/SimHandles.h"
#include "game/world/WTriggerLookups.h"
#include "tests/game/engine/events/SimableStandIn.h"

namespace {

// A body that is also a registered simulated object. Registration gives it the handle the lookups
// use as key; UCOM::Object is constructed first, as the other two bases receive this.
struct SimBody final : UCOM::Object, simtest::RegisteredSimable, IRigidBody {
    SimBody() : simtest::RegisteredSimable(this), IRigidBody(this) {}
    IRigidBody* GetRigidBody() override { return this; }
    float GetMass() const override { return 1.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &position; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{1, 1, 1}; }
    void SetLinearVelocity(const bVector3&) override {}
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    uint32_t GetCollisionTypeFlags() const override { return types; }
    bVector3 position{0, 0, 0};
    // Can be changed between lookups, to show that the trigger mask follows the body's current
    // value.
    uint32_t types = 104; // a car that is not the player's
};

// An owner whose body and kind the test sets freely, to try one reason for refusal at a time.
struct PartOwner final : ICollidableOwner {
    uint32_t GetSurface(uint32_t) const override { return 0; }
    void* GetPart() override { return body; }
    int GetOwnerKind() const override { return kind; }
    IRigidBody* GetOwnerBody() override { return body; }
    IRigidBody* body = nullptr;
    int kind = kRigidBody;
};

TEST(WTriggerLookupsTest, BodiesAreFoundThroughTheirSimulatedObjects)
{
    SimBody car;
    ASSERT_NE(car.handle, 0u);
    PartOwner owner;
    owner.body = &car;
    WTriggerObject o;
    ASSERT_TRUE(WTriggerLookups::ByOwner(&owner, &o));
    EXPECT_EQ(o.key, car.handle);
    // The car has several bases, so the cast picks the IRigidBody part, whose address is the one
    // to compare.
    EXPECT_EQ(o.body, static_cast<IRigidBody*>(&car));
    EXPECT_EQ(o.triggerMask, 104u) << "the body's collision types are its trigger mask";
    car.types = 0;
    // The same object is found from its handle alone. The mask is now 0, so it was read again
    // rather than kept from the first lookup.
    ASSERT_TRUE(WTriggerLookups::ByKey(car.handle, &o));
    EXPECT_EQ(o.body, static_cast<IRigidBody*>(&car));
    EXPECT_EQ(o.triggerMask, 0u);
    // The body is still set, so the refusal comes from the kind alone.
    owner.kind = ICollidableOwner::kWorld;
    EXPECT_FALSE(WTriggerLookups::ByOwner(&owner, &o)) << "the static world is no object";
    // The opposite case: an acceptable kind, but no body to find an object through.
    PartOwner bodiless;
    EXPECT_FALSE(WTriggerLookups::ByOwner(&bodiless, &o));
    EXPECT_FALSE(WTriggerLookups::ByKey(car.handle + 1000, &o));
}

} // namespace
