#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include "game/engine/TestAttributeDatabase.h"
#include "game/engine/sim/SurfaceData.h"

#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/physics/hkSKDCollisionModifier.h"
#include "game/vehicle/ContactListener.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/dynamics/motion/hkpMotion.h"

#include <bit>
#include <cmath>

namespace rb_test {
namespace {

TEST(ContactListenerRules, TypeFromTheHigherLayerAndItsSystemField)
{
    struct Case {
        int layer, system, type;
    } cases[] = {
        {3, 0, kContactTypeObject}, {4, 9, kContactTypeObject},  {5, 15, kContactTypeObject},
        {6, 0, kContactTypeGround}, {6, 1, kContactTypeBarrier}, {6, 2, kContactTypeNone},
        {6, 15, kContactTypeNone},  {0, 0, kContactTypeNone},    {1, 1, kContactTypeNone},
        {2, 0, kContactTypeNone},   {7, 0, kContactTypeNone},    {31, 1, kContactTypeNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContactTypeFromLayers(c.layer, c.system), c.type) << c.layer << "/" << c.system;
    EXPECT_TRUE(ContactPairSwapped(6, 3));
    EXPECT_FALSE(ContactPairSwapped(3, 6));
    EXPECT_FALSE(ContactPairSwapped(3, 3));
}

TEST(ContactListenerRules, RestitutionByteIsValueTimes128Rounded)
{
    struct Case {
        float value;
        int byte;
    } cases[] = {{1.0f, 128}, {0.0f, 0}, {0.5f, 64}, {0.3f, 38}, {0.00390625f, 0}, {0.0039063f, 1},
                 {-0.5f, 0},  {1.99f, 255}, {5.0f, 255}, {NAN, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(int(EncodeContactRestitution(c.value)), c.byte) << c.value;
}

TEST(ContactListenerRules, OneWayBarrierStopsOnlyBodiesMovingAgainstItsFace)
{
    // Winding normal (w − v) × (u − v) of this triangle is +z.
    const bVector3 u{0, 1, 0}, v{0, 0, 0}, w{1, 0, 0};
    struct Case {
        bVector3 velocity;
        bool refused;
    } cases[] = {
        {{0, 0, -5}, false}, // into the face: collides
        {{0, 0, 5}, true},   // leaving through it: passes
        {{3, 0, 0}, true},   // along it
        {{0, 0, -0.0000005f}, true},
        {{0, 0, -0.00001f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OneWayBarrierRefuses(u, v, w, c.velocity), c.refused) << c.velocity.z;
}

TEST(ContactListenerRules, GroundImpactPostsOnlyAboveTen)
{
    struct Case {
        float mass;
        bVector3 velocity;
        bool posts;
        float impulse;
    } cases[] = {
        {10, {0, -1, 0}, false, 10},  // exactly 10: no event
        {10, {0, -1.01f, 0}, true, 10.1f},
        {1000, {5, -2, 0}, true, 2000},
        {1000, {0, 2, 0}, false, -2000}, // leaving the ground
        {0, {0, -50, 0}, false, 0},
    };
    for (const Case& c : cases) {
        const GroundImpact impact = EvaluateGroundImpact({0, 1, 0}, c.velocity, c.mass);
        EXPECT_EQ(impact.posts, c.posts) << c.mass;
        EXPECT_FLOAT_EQ(impact.impulse, c.impulse);
    }
}

TEST(ContactRecordPoolTest, HandlesAreNeverPointersAndAFullPoolIsReported)
{
    ContactRecordPool pool(2);
    int owner = 0;
    const uint32_t a = pool.Allocate(&owner), b = pool.Allocate(&owner);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(pool.Allocate(&owner), 0u); // full: no record, nothing to dereference
    EXPECT_EQ(pool.Live(), 2);
    ASSERT_NE(pool.Get(a), nullptr);
    EXPECT_EQ(pool.Get(a)->contact.lastReportedStep, -1);
    EXPECT_EQ(pool.Get(0), nullptr);
    EXPECT_EQ(pool.Get(3), nullptr);
    EXPECT_EQ(pool.Get(0xFFFFFFFFu), nullptr);
    pool.Free(a);
    pool.Free(a); // twice: once
    EXPECT_EQ(pool.Live(), 1);
    EXPECT_EQ(pool.Get(a), nullptr);
    // The slot is reused from the free list under a new handle: the old one names nothing.
    const uint32_t again = pool.Allocate(&owner);
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, a);
    EXPECT_EQ(again & 0xFFFFu, a);
    EXPECT_EQ(pool.Get(a), nullptr);
    EXPECT_NE(pool.Get(again), nullptr);
}

TEST(ContactRecordPoolTest, ABodysRecordsGoWithItAndTheirWordsNameNothingAfterwards)
{
    ContactRecordPool pool(8);
    int listenerA = 0, listenerB = 0;
    RigidBodyPart* partA = reinterpret_cast<RigidBodyPart*>(uintptr_t(0x1000));
    RigidBodyPart* partB = reinterpret_cast<RigidBodyPart*>(uintptr_t(0x2000));
    // A's ground contact, A's object contact with B (A's listener handles it), B's ground contact
    // and an object contact of B with A that B's listener handles.
    const uint32_t ground = pool.Allocate(&listenerA);
    pool.Get(ground)->contact.partA = partA;
    const uint32_t object = pool.Allocate(&listenerA);
    pool.Get(object)->contact.partA = partA;
    pool.Get(object)->contact.partB = partB;
    const uint32_t groundB = pool.Allocate(&listenerB);
    pool.Get(groundB)->contact.partA = partB;
    const uint32_t objectB = pool.Allocate(&listenerB);
    pool.Get(objectB)->contact.partA = partB;
    pool.Get(objectB)->contact.partB = partA;
    pool.FreeRecordsOf(&listenerA, partA);
    EXPECT_EQ(pool.Live(), 1);
    EXPECT_EQ(pool.Get(ground), nullptr);
    EXPECT_EQ(pool.Get(object), nullptr);
    EXPECT_EQ(pool.Get(objectB), nullptr);
    ASSERT_NE(pool.Get(groundB), nullptr);
    // New contacts take the freed slots; the words the gone body's points kept stay dead.
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(pool.Allocate(&listenerB), 0u);
    EXPECT_EQ(pool.Get(ground), nullptr);
    EXPECT_EQ(pool.Get(object), nullptr);
    EXPECT_EQ(pool.Get(objectB), nullptr);
    // A listener that sees a dead word on a new point makes its own record.
    RigidBodyContactListener listener(pool);
    uint32_t word = object;
    ContactRecord filled;
    filled.partA = partB;
    EXPECT_TRUE(listener.OnContactPointAdded(word, partB, filled, kContactTypeNone, 1, 2, false, true));
    EXPECT_NE(word, object);
    ASSERT_NE(pool.Get(word), nullptr);
    EXPECT_EQ(pool.Get(word)->owner, &listener);
    EXPECT_EQ(pool.Live(), 5);
}

class ContactListenerTest : public WorldFixture {
protected:
    void TearDown() override
    {
        DiscardQueuedCollisionModifiers();
        WorldFixture::TearDown();
    }
    RigidBodySystem* Body(float mass, const bVector3& at, const bVector3& velocity, RigidBodySpecs specs = {})
    {
        creations.push_back(std::make_unique<Creation>());
        Creation& c = *creations.back();
        c.block.mass = mass;
        c.position = at;
        c.linearVelocity = velocity;
        return Make(c, specs);
    }
    int Events()
    {
        Sim::Collision::Info events[8];
        return CopyQueuedCollisionEvents(events, 8);
    }
    std::vector<std::unique_ptr<Creation>> creations;
};

TEST_F(ContactListenerTest, ObjectContactSeenByBothListenersActsOncePerStep)
{
    // Each side's response hook queues an inertia override: a second handling would show.
    RigidBodySpecs specs;
    specs.objectContactInertiaScale = {2, 2, 2};
    RigidBodySystem* a = Body(1000, {1, 0, 0}, {-10, 0, 0}, specs);
    RigidBodySystem* b = Body(3000, {-1, 0, 0}, {0, 0, 0}, specs);
    ContactRecordPool pool(16);
    RigidBodyContactListener listenerA(pool), listenerB(pool);
    ContactRecord filled;
    filled.normal = {1, 0, 0};
    filled.partA = a->GetMainPart();
    filled.partB = b->GetMainPart();
    filled.lastReportedStep = 77; // a fresh record starts unreported whatever it is given
    uint32_t word = 0;
    ASSERT_TRUE(listenerA.OnContactPointAdded(word, a->GetMainPart(), filled, kContactTypeObject, 3, 3, false, true));
    ASSERT_NE(word, 0u);
    EXPECT_EQ(pool.Live(), 1);
    // B's listener sees the point already carrying a record: accepted untouched, not taken over.
    uint32_t same = word;
    ASSERT_TRUE(listenerB.OnContactPointAdded(same, b->GetMainPart(), filled, kContactTypeObject, 3, 3, false, false));
    EXPECT_EQ(same, word);
    EXPECT_EQ(pool.Live(), 1);
    EXPECT_EQ(pool.Get(word)->owner, &listenerA);

    EXPECT_TRUE(listenerA.OnContactProcess(word, {0.5f, 0, 0}));
    EXPECT_FALSE(listenerB.OnContactProcess(word, {0.5f, 0, 0}));
    EXPECT_EQ(Events(), 1);
    EXPECT_EQ(CountQueuedCollisionModifiers(), 1 + 2 + 2); // the event, an override a side, two wake-ups
    EXPECT_FLOAT_EQ(pool.Get(word)->contact.position.x, 0.5f);
    EXPECT_EQ(pool.Get(word)->processCount, 2);

    // The other listener cannot free a record it does not own; the owner does.
    uint32_t other = word;
    listenerB.OnContactPointRemoved(other);
    EXPECT_EQ(other, word);
    EXPECT_EQ(pool.Live(), 1);
    listenerA.OnContactPointRemoved(word);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(pool.Live(), 0);
}

TEST_F(ContactListenerTest, RefusedAndUnallocatedContacts)
{
    RigidBodySystem* a = Body(1000, {0, 0, 0}, {0, 0, 0});
    ContactRecordPool pool(1);
    RigidBodyContactListener listener(pool);
    ContactRecord filled;
    filled.partA = a->GetMainPart();
    uint32_t word = 0;
    // Refused by the systems: the record goes back, the word stays empty.
    EXPECT_FALSE(listener.OnContactPointAdded(word, a->GetMainPart(), filled, kContactTypeBarrier, 3, 6, true, false));
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(pool.Live(), 0);
    // A pair of no type keeps its record without asking anyone, and is never processed.
    EXPECT_TRUE(listener.OnContactPointAdded(word, a->GetMainPart(), filled, kContactTypeNone, 1, 2, false, false));
    ASSERT_NE(word, 0u);
    EXPECT_EQ(pool.Get(word)->swapped, 0);
    EXPECT_TRUE(listener.OnContactProcess(word, {0, 0, 0}));
    EXPECT_EQ(CountQueuedCollisionModifiers(), 0);
    // The pool is full: the next contact is accepted as the physics made it, with no record.
    uint32_t next = 0;
    EXPECT_TRUE(listener.OnContactPointAdded(next, a->GetMainPart(), filled, kContactTypeBarrier, 3, 6, false, true));
    EXPECT_EQ(next, 0u);
    EXPECT_FALSE(listener.OnContactProcess(next, {0, 0, 0}));
    listener.OnContactPointConfirmed(word);
    EXPECT_EQ(pool.Get(word)->confirmed, 1);
}

TEST_F(ContactListenerTest, BarrierContactIsHandledByItsOwnerOnly)
{
    RigidBodySystem* a = Body(1200, {0, 0, 0}, {0, 0, -4});
    ContactRecordPool pool(4);
    RigidBodyContactListener owner(pool), stranger(pool);
    ContactRecord filled;
    filled.normal = {0, 0, 1};
    filled.partA = a->GetMainPart();
    uint32_t word = 0;
    ASSERT_TRUE(owner.OnContactPointAdded(word, a->GetMainPart(), filled, kContactTypeBarrier, 3, 6, true, true));
    EXPECT_EQ(pool.Get(word)->swapped, 1);
    EXPECT_FALSE(stranger.OnContactProcess(word, {0, 0, -1}));
    EXPECT_EQ(Events(), 0);
    PublishContactCounters();
    EXPECT_TRUE(owner.OnContactProcess(word, {0, 0, -1}));
    EXPECT_TRUE(owner.OnContactProcess(word, {0, 0, -1}));
    EXPECT_EQ(Events(), 1);
    EXPECT_TRUE(a->HasBarrierContact());
    // The step's counts follow the events posted and start again once published.
    EXPECT_EQ(CurrentContactEventCounts().barrier, 1);
    EXPECT_EQ(CurrentContactEventCounts().object, 0);
    PublishContactCounters();
    EXPECT_EQ(CurrentContactEventCounts().barrier, 0);
}

TEST_F(ContactListenerTest, SystemsDecideAcceptanceAndTheGroundNormalIsTheTriangles)
{
    // A triangle tilted by `degrees` about x, wound so that its cross product points down (the
    // upward normal is still taken).
    auto tilted = [](float degrees, ContactAcceptance& ask) {
        const float r = degrees * 3.14159265f / 180.0f;
        ask.hasTriangle = true;
        ask.u = {0, 0, 0};
        ask.v = {1, 0, 0};
        ask.w = {0, std::sin(r), std::cos(r)};
    };
    struct Case {
        const char* name;
        int type;
        float tilt;
        bool layer3, oneWay;
        bVector3 velocity;
        uint8_t noGround, noBarrier, noObject;
        uint32_t ignoredByB; // a handle B's system ignores
        bool accepted;
        float normalY; // the record's normal afterwards (ground on layer 3: the triangle's)
    } cases[] = {
        {"flat ground", kContactTypeGround, 0, true, false, {0, -1, 0}, 0, 0, 0, 0, true, 1.0f},
        {"20 degrees", kContactTypeGround, 20, true, false, {0, -1, 0}, 0, 0, 0, 0, true, std::cos(0.349066f)},
        {"30 degrees", kContactTypeGround, 30, true, false, {0, -1, 0}, 0, 0, 0, 0, false, 0},
        {"30 degrees, not a car", kContactTypeGround, 30, false, false, {0, -1, 0}, 0, 0, 0, 0, true, 1.0f},
        {"no ground collision", kContactTypeGround, 0, true, false, {0, -1, 0}, 1, 0, 0, 0, false, 0},
        {"barrier", kContactTypeBarrier, 90, true, false, {0, 0, 5}, 0, 0, 0, 0, true, 1.0f},
        {"no barrier collision", kContactTypeBarrier, 90, true, false, {0, 0, 5}, 0, 1, 0, 0, false, 0},
        {"one-way, moving into its face", kContactTypeBarrier, 90, true, true, {0, 0, -5}, 0, 0, 0, 0, true, 1.0f},
        {"one-way, leaving", kContactTypeBarrier, 90, true, true, {0, 0, 5}, 0, 0, 0, 0, false, 0},
        {"objects", kContactTypeObject, 0, true, false, {}, 0, 0, 0, 0, true, 1.0f},
        {"A declines objects", kContactTypeObject, 0, true, false, {}, 0, 0, 1, 0, false, 0},
        {"B ignores A's bounds", kContactTypeObject, 0, true, false, {}, 0, 0, 0, 0x1111, false, 0},
        {"no type", kContactTypeNone, 0, true, false, {}, 1, 1, 1, 0, true, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RigidBodySpecs specs;
        specs.noGroundCollision = c.noGround;
        specs.noBarrierCollision = c.noBarrier;
        specs.noObjectCollision = c.noObject;
        RigidBodySystem* a = Body(1000, {0, 1, 0}, c.velocity, specs);
        RigidBodySystem* b = Body(1000, {0, 3, 0}, {0, 0, 0});
        if (c.ignoredByB != 0)
            b->SetContactExclusion(c.ignoredByB, true);
        ContactAcceptance ask;
        ask.type = c.type;
        ask.partA = a->GetMainPart();
        ask.partB = b->GetMainPart();
        ask.layer3A = c.layer3;
        ask.boundsHashA = 0x1111;
        ask.boundsHashB = 0x2222;
        ask.oneWayBarrier = c.oneWay;
        tilted(c.tilt, ask);
        ContactRecord record;
        record.normal = {0, 1, 0};
        float distance = -0.02f;
        EXPECT_EQ(AcceptContact(ask, record, distance), c.accepted);
        if (c.accepted) {
            EXPECT_NEAR(record.normal.y, c.normalY, 1e-5f);
            EXPECT_FLOAT_EQ(distance, c.type == kContactTypeGround && c.layer3 ? 0.0f : -0.02f);
        }
    }
    // Without a system on side A nothing is accepted.
    ContactAcceptance none;
    none.type = kContactTypeGround;
    ContactRecord record;
    float distance = 0;
    EXPECT_FALSE(AcceptContact(none, record, distance));
}

// Two car bodies driven into each other by the physics: the bodies' listeners classify the
// contact, keep its record and hand it to the handlers, which mark both systems.
TEST_F(ContactListenerTest, PhysicsContactsReachTheHandlersThroughTheBodiesListeners)
{
    RigidBodySystem* a = Body(1000, {1.5f, 0, 0}, {-10, 0, 0});
    RigidBodySystem* b = Body(3000, {-1.5f, 0, 0}, {10, 0, 0});
    const int liveBefore = ContactRecordPool::Shared().Live();
    bool touched = false;
    for (int i = 0; i < 30 && !touched; ++i) {
        RunPhysicsTask(kDt);
        touched = a->HasObjectContact() && b->HasObjectContact();
    }
    ASSERT_TRUE(touched);
    EXPECT_GT(ContactRecordPool::Shared().Live(), liveBefore);
    EXPECT_FALSE(a->HasGroundContact());
}

TEST_F(ContactListenerTest, GroundEventsOnlyForHardImpactsOncePerStep)
{
    struct Case {
        const char* name;
        float mass;
        bVector3 velocity;
        int layer;
        int events; // from two contact points of one listener in one step
        float impulse;
    } cases[] = {
        {"exactly 10: no event", 10, {0, -1, 0}, 3, 0, 0},
        {"a car: each point", 10, {0, -2, 0}, 3, 2, 20},
        {"not a car: the first moving point only", 10, {0, -2, 0}, 5, 1, 20},
        {"not a car, barely moving", 1000, {0, -0.09f, 0}, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscardQueuedCollisionModifiers();
        RigidBodySystem* a = Body(c.mass, {0, 1, 0}, c.velocity);
        ContactRecordPool pool(4);
        RigidBodyContactListener listener(pool);
        ContactRecord filled;
        filled.normal = {0, 1, 0};
        filled.partA = a->GetMainPart();
        uint32_t first = 0, second = 0;
        ASSERT_TRUE(listener.OnContactPointAdded(first, a->GetMainPart(), filled, kContactTypeGround, c.layer, 6, false, true));
        ASSERT_TRUE(listener.OnContactPointAdded(second, a->GetMainPart(), filled, kContactTypeGround, c.layer, 6, false, true));
        EXPECT_TRUE(listener.OnContactProcess(first, {0, 0.5f, 0}));
        EXPECT_TRUE(listener.OnContactProcess(second, {0, 0.5f, 0}));
        EXPECT_TRUE(listener.OnContactProcess(first, {0, 0.5f, 0})); // again in the same step: nothing more
        EXPECT_TRUE(a->HasGroundContact());
        Sim::Collision::Info events[4];
        const int n = CopyQueuedCollisionEvents(events, 4);
        ASSERT_EQ(n, c.events);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(events[i].kindFlags, 0x83u);
            EXPECT_FLOAT_EQ(events[i].impact, c.impulse);
            EXPECT_FLOAT_EQ(std::bit_cast<float>(events[i].velocityPad), c.impulse / c.mass);
        }
    }
}

// A ground event's side B names the ground's surface collection; a ground whose surface has no
// collection (or that names none) gets the surface class's default collection.
TEST_F(ContactListenerTest, GroundEventsNameTheGroundsSurfaceCollectionOrTheDefault)
{
    constexpr uint32_t kAsphalt = 0x5A5A0001u, kUnknown = 0x5A5A0002u;
    TestAttributeDatabase db;
    db.AddClass(SurfaceData::kClassKey, {{0x78, 0}});
    db.AddCollection(SurfaceData::kClassKey, kAsphalt);
    db.AddCollection(SurfaceData::kClassKey, Attrib::kDefaultCollectionKey);
    for (const auto& [ground, expected] : {std::pair{kAsphalt, kAsphalt},
                                           std::pair{kUnknown, Attrib::kDefaultCollectionKey},
                                           std::pair{0u, Attrib::kDefaultCollectionKey}}) {
        SCOPED_TRACE(ground);
        DiscardQueuedCollisionModifiers();
        RigidBodySystem* a = Body(1000, {0, 1, 0}, {0, -2, 0});
        ContactRecordPool pool(2);
        RigidBodyContactListener listener(pool);
        ContactRecord filled;
        filled.normal = {0, 1, 0};
        filled.partA = a->GetMainPart();
        filled.surfaceA = 7;
        filled.surfaceB = ground;
        uint32_t word = 0;
        ASSERT_TRUE(listener.OnContactPointAdded(word, a->GetMainPart(), filled, kContactTypeGround, 3, 6, false, true));
        EXPECT_TRUE(listener.OnContactProcess(word, {0, 0.5f, 0}));
        Sim::Collision::Info events[2];
        ASSERT_EQ(CopyQueuedCollisionEvents(events, 2), 1);
        EXPECT_EQ(events[0].contactPad, 7u);
        EXPECT_EQ(events[0].rest[4], expected);
    }
}

// The world as a triangle mesh whose triangles carry their own filter words (the root's word says
// ground): a one-way barrier (a wall whose triangles face +z, their words with bit 26) stops a car
// driving into its face and lets one through that leaves by its back, a two-way one stops both,
// and ground triangles hold a car up.
TEST_F(ContactListenerTest, MeshTrianglesCarryTheirOwnWordsAndOneWayBarriers)
{
    struct Case {
        const char* name;
        uint32_t word;        // every triangle's word
        float vertices[4][3]; // a quad: triangles (0, 1, 2) and (0, 2, 3)
        bVector3 at, velocity;
        bool stopped; // the body stays on the side it came from
        bool alongZ;  // the side is z's sign, otherwise y above 0
    } cases[] = {
        {"one-way wall, driving into its face", 6u | 1u << 6 | 1u << 26,
         {{-5, 0, 0}, {5, 0, 0}, {5, 5, 0}, {-5, 5, 0}}, {0, 2.5f, 3}, {0, 0, -10}, true, true},
        {"one-way wall, leaving by its back", 6u | 1u << 6 | 1u << 26,
         {{-5, 0, 0}, {5, 0, 0}, {5, 5, 0}, {-5, 5, 0}}, {0, 2.5f, -3}, {0, 0, 10}, false, true},
        {"two-way wall, from behind", 6u | 1u << 6, {{-5, 0, 0}, {5, 0, 0}, {5, 5, 0}, {-5, 5, 0}},
         {0, 2.5f, -3}, {0, 0, 10}, true, true},
        {"flat ground", 6u, {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}}, {0, 1.5f, 0}, {0, -5, 0}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        const uint8_t materialIndices[2] = {0, 0};
        const uint32_t words[1] = {c.word};
        hkpMeshShapeSubpart part;
        part.m_vertexBase = &c.vertices[0][0];
        part.m_vertexStriding = 12;
        part.m_numVertices = 4;
        part.m_indexBase = indices;
        part.m_stridingType = hkpMeshShapeSubpart::INDICES_INT32;
        part.m_indexStriding = 12;
        part.m_numTriangles = 2;
        part.m_materialIndexBase = materialIndices;
        part.m_materialIndexStriding = 1;
        part.m_materialBase = words;
        part.m_materialStriding = 4;
        part.m_numMaterials = 1;
        hkpMeshShape* mesh = hkCreateObject<hkpMeshShape>();
        mesh->addSubpart(part);
        hkpRigidBodyCinfo info;
        info.m_shape = mesh;
        info.m_mass = 0.0f;
        info.m_motionType = hkpMotion::MOTION_FIXED;
        info.m_collisionFilterInfo = 6u; // the root's word: the triangles' own words decide
        hkpRigidBody* world = hkCreateObject<hkpRigidBody>(info);
        ASSERT_TRUE(this->world->AddEntity(world));

        RigidBodySystem* body = Body(1000, c.at, c.velocity);
        for (int tick = 0; tick < 60; ++tick) {
            Tick();
            DiscardQueuedCollisionModifiers();
        }
        const bVector3 at = *body->GetMainPart()->GetPosition();
        const float side = c.alongZ ? at.z * c.at.z : at.y;
        EXPECT_EQ(side > 0.0f, c.stopped) << at.x << " " << at.y << " " << at.z;
        if (!c.stopped) {
            // Through unhindered: the whole second's travel, neither stopped nor turned aside.
            const float travel = c.alongZ ? std::fabs(at.z - c.at.z) : std::fabs(at.y - c.at.y);
            EXPECT_GT(travel, 0.95f * bLength(&c.velocity));
        }
        systems.clear();
        this->world->RemoveEntity(world);
    }
}

TEST_F(ContactListenerTest, AHardEnoughHitBreaksAnAnchoredBodyAway)
{
    struct Case {
        float threshold;
        bool broke;
        uint32_t kind;
    } cases[] = {
        {5000, true, 0xC1},   // 1000 kg × 10 m/s beats it: B is freed and meets the hit as a free body
        {20000, false, 0xA1}, // holds
        {0, false, 0xA1},     // never gives
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        DiscardQueuedCollisionModifiers();
        RigidBodySystem* a = Body(1000, {1, 0, 0}, {-10, 0, 0});
        RigidBodySystem* b = Body(3000, {-1, 0, 0}, {0, 0, 0});
        b->SetAnchored(true, c.threshold);
        ContactRecordPool pool(2);
        RigidBodyContactListener listener(pool);
        ContactRecord filled;
        filled.normal = {1, 0, 0};
        filled.partA = a->GetMainPart();
        filled.partB = b->GetMainPart();
        uint32_t word = 0;
        ASSERT_TRUE(listener.OnContactPointAdded(word, a->GetMainPart(), filled, kContactTypeObject, 3, 3, false, true));
        EXPECT_TRUE(listener.OnContactProcess(word, {0, 0, 0}));
        EXPECT_EQ(pool.Get(word)->contact.brokeAwayB, c.broke ? 1 : 0);
        EXPECT_EQ(b->IsAnchored(), !c.broke);
        Sim::Collision::Info events[2];
        ASSERT_EQ(CopyQueuedCollisionEvents(events, 2), 1);
        EXPECT_EQ(events[0].kindFlags, c.kind);
        EXPECT_FLOAT_EQ(events[0].impact, c.broke ? 7500.0f : 10000.0f);
    }
}

} // namespace
} // namespace rb_test

namespace rb_test {
namespace {

// The object response after the immovable tests: who is seen with which inverse-mass factor, and
// when friction goes.
TEST(ContactListenerRules, ObjectResponseScalesTheImmovableSideAndCarsOnProps)
{
    struct Case {
        const char* name;
        int layerA, layerB;
        bool immovableA, immovableB, ignores, rests;
        float factorA, factorB;
        bool noFriction;
    } cases[] = {
        {"free pair", 3, 3, false, false, false, false, 1, 1, false},
        {"A immovable", 3, 5, true, false, true, true, 0, 1, false},
        {"B immovable", 3, 5, false, true, true, true, 1, 0, false},
        {"car on a prop cars do not feel", 3, 5, false, false, true, false, 0, 1, true},
        {"car resting on a prop", 3, 5, false, false, false, true, 0, 1, true},
        {"car against a prop", 3, 5, false, false, false, false, 1, 1, false},
        {"prop on prop", 5, 5, false, false, true, true, 1, 1, false},
    };
    for (const Case& c : cases) {
        const ObjectContactResponse r =
            DecideObjectContactResponse(c.layerA, c.layerB, c.immovableA, c.immovableB, c.ignores, c.rests);
        EXPECT_EQ(r.factorA, c.factorA) << c.name;
        EXPECT_EQ(r.factorB, c.factorB) << c.name;
        EXPECT_EQ(r.noFriction, c.noFriction) << c.name;
        EXPECT_EQ(r.Scaled(), c.factorA != 1 || c.factorB != 1) << c.name;
    }
}

using CarOnPropTest = WorldFixture;

// A car rests on a prop when the prop is free and no heavier, the car is above the point, near its
// surface, and that surface faces up in the car's axes.
TEST_F(CarOnPropTest, TheRestingTest)
{
    Creation carAt, propAt, heavyAt;
    carAt.position = {0, 0.6f, 0};
    propAt.position = {0, 0.2f, 3};
    heavyAt.position = {5, 0.2f, 3};
    heavyAt.block.mass = 5000.0f;
    RBVehicle* car = MakeVehicle(carAt, RigidBodySpecs{});
    RigidBodySystem* prop = Make(propAt, RigidBodySpecs{});
    RigidBodySystem* heavy = Make(heavyAt, RigidBodySpecs{});
    ASSERT_TRUE(car->UpdateSurroundings(true)); // flat ground 0.6 below
    const bVector3 below{0, 0.1f, 0}, above{0, 0.9f, 0};
    EXPECT_TRUE(CarRestsOnProp(car->GetMainPart(), prop->GetMainPart(), below));
    EXPECT_FALSE(CarRestsOnProp(car->GetMainPart(), prop->GetMainPart(), above));
    EXPECT_FALSE(CarRestsOnProp(car->GetMainPart(), heavy->GetMainPart(), below));
    prop->SetAnchored(true, 100.0f);
    EXPECT_FALSE(CarRestsOnProp(car->GetMainPart(), prop->GetMainPart(), below));
    prop->SetAnchored(false, 0.0f);
    // High above its surface (more than half its height + 0.3), the car does not rest.
    ground.height = -1.0f;
    ASSERT_TRUE(car->UpdateSurroundings(true));
    EXPECT_FALSE(CarRestsOnProp(car->GetMainPart(), prop->GetMainPart(), below));
}

} // namespace
} // namespace rb_test

namespace rb_test {
namespace {

// A car's ground contact: the record's normal, no deeper than 0.1, and frictionless when it faces
// the car's up axis.
TEST(ContactListenerRules, ACarsGroundContactKeepsTheRecordsNormalAndALimitedDepth)
{
    struct Case {
        bVector3 normal, up;
        float distance, expectedDistance;
        bool noFriction;
    } cases[] = {
        {{0, 1, 0}, {0, 1, 0}, -0.5f, -0.1f, true},
        {{0, 1, 0}, {0, 1, 0}, -0.05f, -0.05f, true},
        {{0, 1, 0}, {0, 1, 0}, 0.02f, 0.02f, true},
        {{0, 0.8f, 0.6f}, {0, 1, 0}, -0.2f, -0.1f, false}, // 0.8: tilted beyond the limit
        {{0, 1, 0}, {0, 0.7071f, 0.7071f}, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        const Layer3GroundContact g = AdjustLayer3Ground(c.normal, c.distance, c.up);
        EXPECT_EQ(g.normal, c.normal);
        EXPECT_FLOAT_EQ(g.distance, c.expectedDistance);
        EXPECT_EQ(g.noFriction, c.noFriction) << c.normal.z << " " << c.up.z;
    }
}

using CarBarrierPointTest = WorldFixture;

TEST_F(CarBarrierPointTest, ABarrierPointMovesToTheHeightOfTheCentreOfMass)
{
    Creation at;
    at.position = {2, 1.5f, 0};
    RigidBodySystem* car = Make(at, RigidBodySpecs{});
    const bVector3 com = car->GetMainPart()->GetBodyCenterOfMass();
    const bVector3 point = Layer3BarrierPoint({3, 0.2f, 4}, car->GetMainPart());
    EXPECT_EQ(point.x, 3.0f);
    EXPECT_FLOAT_EQ(point.y, 1.5f + com.y);
    EXPECT_EQ(point.z, 4.0f);
    EXPECT_EQ(Layer3BarrierPoint({3, 0.2f, 4}, nullptr), (bVector3{3, 0.2f, 4}));
}

} // namespace
} // namespace rb_test

namespace rb_test {
namespace {

// Two free cars flatten their contact; anything else does not.
TEST(ContactListenerRules, OnlyTwoFreeCarsFlattenTheirContact)
{
    EXPECT_TRUE(DecideObjectContactResponse(3, 3, false, false, false, false).flatten);
    EXPECT_FALSE(DecideObjectContactResponse(3, 3, true, false, false, false).flatten);
    EXPECT_FALSE(DecideObjectContactResponse(3, 3, false, true, false, false).flatten);
    EXPECT_FALSE(DecideObjectContactResponse(3, 5, false, false, false, false).flatten);
    EXPECT_FALSE(DecideObjectContactResponse(5, 5, false, false, false, false).flatten);
}

using FlattenTest = WorldFixture;

TEST_F(FlattenTest, TheNormalLosesMostOfItsRiseAndThePointSitsAtBodyHeight)
{
    Creation low, high;
    low.position = {0, 0.5f, 0};
    high.position = {3, 1.0f, 0};
    RigidBodySystem* a = Make(low, RigidBodySpecs{});
    RigidBodySystem* b = Make(high, RigidBodySpecs{});
    bVector3 normal{0.6f, 0.8f, 0.0f}, position{1.5f, 2.0f, 0.25f};
    FlattenCarContact(a->GetMainPart(), b->GetMainPart(), &normal, &position);
    // Both cars upright: (0.6, 0.8^3, 0) normalised.
    const float len = std::sqrt(0.36f + 0.512f * 0.512f);
    ExpectNear(normal, {0.6f / len, 0.512f / len, 0.0f}, 1e-5f);
    const float comA = a->GetMainPart()->GetBodyCenterOfMass().y, comB = b->GetMainPart()->GetBodyCenterOfMass().y;
    ExpectNear(position, {1.5f, (0.5f + comA + 1.0f + comB) * 0.5f, 0.25f}, 1e-5f);
}

} // namespace
} // namespace rb_test
