/*
 * Exercises the life of a physics object: construction, loading and replacing behaviours, ticking,
 * pausing, ownership, the world service, killing and collection. Objects, behaviours and
 * connections from the support header append lines to one shared log, and most tests clear it,
 * act, and compare it with the exact sequence expected. Tick runs the objects' tasks, while Kill
 * only marks an object and the collector's Flush deletes it. Tests create objects with new and
 * leave them to the collector, which the fixture empties in its teardown. One seeded test mixes
 * these operations and compares the result with a simple model after every tick.
 */
#include "game/physics/PhysicsObjectTestSupport.h"

#include <algorithm>
#include <map>
#include <random>
#include <set>

using namespace physobj_test;

namespace {

const BehaviorCustomParams kNone{};
// Arbitrary, distinct mechanic keys. Their decimal values show up in the log, so loading into M0
// reads "change 100 ...".
constexpr uint32_t M0 = 100, M1 = 200, M2 = 300, M3 = 400;

// Returns the log lines that start with the prefix. Searching backwards from position 0 can only
// match at the very start, so rfind serves as a starts-with test. The lines are copied, so the
// result survives a later clear of the log.
std::vector<std::string> Only(const std::string& prefix)
{
    std::vector<std::string> out;
    for (const std::string& line : physobj_test::Log())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

} // namespace

TEST_F(ObjectFixture, HandlesWorldIdsAndTaskAreSetAtConstruction)
{
    auto* first = new TestObject(attributes, 1);
    auto* second = new TestObject(attributes, 2);
    EXPECT_NE(first->GetHandle(), 0u);
    EXPECT_EQ(second->GetHandle(), first->GetHandle() + 1);
    // The world ID is the handle with bit 24 set, so handle 1 becomes 0x01000001.
    EXPECT_EQ(first->GetWorldID(), first->GetHandle() | 0x01000000u);
    EXPECT_EQ(UCOM::FindObjectByHandle(second->GetHandle()), static_cast<ISimable*>(second));
    EXPECT_NE(first->GetOwnTask(), 0);
    EXPECT_EQ(first->GetSimableType(), kSimableSmackable);
    // The key under which the fixture's SetUp adds the collection.
    EXPECT_EQ(*first->GetAttributeRef(), 0x5151u);
    IBody* body = nullptr;
    ASSERT_TRUE(UCOM::QueryInterface(static_cast<const UCOM::Object*>(first), &body));
    EXPECT_EQ(body->GetWorldID(), first->GetWorldID());
    EXPECT_EQ(CountPhysicsObjects(), 2);
}

TEST_F(ObjectFixture, LoadingTheSameImplementationTwiceKeepsTheBehaviourAndSendsNoNotice)
{
    auto* object = new TestObject(attributes, 1);
    Behavior* loaded = object->LoadBehavior(M0, physobj_test::Impl("A"), kNone);
    ASSERT_NE(loaded, nullptr);
    // The new behaviour is already in place when the notice goes out, so it hears about its own
    // loading.
    EXPECT_EQ(Only("change").size(), 1u);
    physobj_test::Log().clear();
    EXPECT_EQ(object->LoadBehavior(M0, physobj_test::Impl("A"), kNone), loaded);
    EXPECT_TRUE(physobj_test::Log().empty());

    // Another implementation replaces it: the old one goes with a notice, the new one comes with one.
    Behavior* other = object->LoadBehavior(M0, physobj_test::Impl("B"), kNone);
    ASSERT_NE(other, nullptr);
    // The old behaviour is destroyed before the notice is sent, so it never hears of its
    // replacement; only B does.
    EXPECT_EQ(physobj_test::Log(), (std::vector<std::string>{"gone 1 A", "change 100 1 B"}));
    EXPECT_EQ(object->FindBehavior(M0), other);
    EXPECT_EQ(other->GetMechanic(), M0);
    EXPECT_EQ(other->GetOwner(), object);
    EXPECT_EQ(other->GetOwnerSimable(), static_cast<ISimable*>(object));
}

TEST_F(ObjectFixture, TheNullKeyAndUnknownImplementationsEmptyTheMechanic)
{
    auto* object = new TestObject(attributes, 1);
    object->LoadBehavior(M0, physobj_test::Impl("A"), kNone);
    object->LoadBehavior(M1, physobj_test::Impl("B"), kNone);
    physobj_test::Log().clear();
    EXPECT_EQ(object->LoadBehavior(M0, 0, kNone), nullptr);
    // One notice, which the remaining behaviour hears.
    EXPECT_EQ(physobj_test::Log(), (std::vector<std::string>{"gone 1 A", "change 100 1 B"}));
    EXPECT_EQ(object->FindBehavior(M0), nullptr);
    physobj_test::Log().clear();
    EXPECT_EQ(object->LoadBehavior(M1, physobj_test::Impl("Nobody"), kNone), nullptr);
    // No behaviour is left on the object to hear a notice, so the log shows only the destruction.
    EXPECT_EQ(physobj_test::Log(), (std::vector<std::string>{"gone 1 B"}));
    // "Refuse" is a registered implementation whose creator returns null. It must end like an
    // unknown name, with the mechanic empty and no null entry in the behaviour list.
    EXPECT_EQ(object->LoadBehavior(M1, physobj_test::Impl("Refuse"), kNone), nullptr);
    EXPECT_TRUE(object->GetBehaviors().empty());
    EXPECT_FALSE(object->ResetBehavior(M1));
}

TEST_F(ObjectFixture, BehavioursRunInBehaviorOrderWithStableTies)
{
    // A mechanic's priority is its position in this list: M2 gets 0 and M0 gets 1. Mechanics that
    // are not listed share the list's length, 2, and so run last.
    SetOrder({M2, M0});
    auto* object = new TestObject(attributes, 1);
    // Loaded M3, M1 (both unlisted), M0, M2.
    object->LoadBehavior(M3, physobj_test::Impl("A"), kNone);
    object->LoadBehavior(M1, physobj_test::Impl("B"), kNone);
    object->LoadBehavior(M0, physobj_test::Impl("C"), kNone);
    object->LoadBehavior(M2, physobj_test::Impl("RB"), kNone);
    std::vector<uint32_t> priorities;
    for (const Behavior* b : object->GetBehaviors())
        priorities.push_back(b->GetPriority());
    EXPECT_EQ(priorities, (std::vector<uint32_t>{0, 1, 2, 2}));
    physobj_test::Log().clear();
    Tick();
    // M3 and M1 tie at priority 2 and keep their load order, A before B. The object's own Update
    // comes before any of its behaviours.
    EXPECT_EQ(physobj_test::Log(), (std::vector<std::string>{"update 1", "sim 1 RB", "sim 1 C", "sim 1 A", "sim 1 B"}));
    physobj_test::Log().clear();
    object->Reset();
    EXPECT_EQ(physobj_test::Log(), (std::vector<std::string>{"reset 1 RB", "reset 1 C", "reset 1 A", "reset 1 B"}));
}

TEST_F(ObjectFixture, PausedBehavioursSkipTheirTickAndHearPauseOnce)
{
    auto* object = new TestObject(attributes, 1);
    object->LoadBehavior(M0, physobj_test::Impl("A"), kNone);
    object->LoadBehavior(M1, physobj_test::Impl("B"), kNone);
    physobj_test::Log().clear();
    object->PauseBehavior(M0, true);
    // Only a change of state is reported, so the repeated pause adds no second line. Pausing a
    // mechanic that holds nothing is ignored.
    object->PauseBehavior(M0, true);
    object->PauseBehavior(M3, true); // empty mechanic
    Tick();
    object->PauseBehavior(M0, false);
    Tick();
    EXPECT_EQ(physobj_test::Log(), (std::vector<std::string>{"pause 1 A", "update 1", "sim 1 B", "unpause 1 A",
                                                             "update 1", "sim 1 A", "sim 1 B"}));
}

TEST_F(ObjectFixture, KillingTwiceReleasesOnceAndStopsTheTick)
{
    auto* object = new TestObject(attributes, 7);
    object->LoadBehavior(M0, physobj_test::Impl("A"), kNone);
    object->Kill();
    object->Kill();
    // The second Kill must not queue the object again, or the flush would delete it twice.
    EXPECT_EQ(PhysicsObject::Garbage().GarbageCount(), 1);
    // A killed object exists until the flush but takes no new behaviours, and the tick below runs
    // neither its Update nor its behaviours.
    EXPECT_EQ(object->LoadBehavior(M1, physobj_test::Impl("B"), kNone), nullptr);
    physobj_test::Log().clear();
    Tick();
    EXPECT_TRUE(physobj_test::Log().empty());
    PhysicsObject::Garbage().Flush();
    // The behaviours are destroyed by the base class, after the TestObject part has gone. The
    // dynamic_cast in LogBehavior::Say then fails, and the line carries -1 in place of 7.
    EXPECT_EQ(physobj_test::Log(), (std::vector<std::string>{"delete 7", "gone -1 A"})); // the object part goes first
    EXPECT_EQ(CountPhysicsObjects(), 0);
    PhysicsObject::Garbage().Flush();
    EXPECT_EQ(Only("delete").size(), 1u);
}

TEST_F(ObjectFixture, TheFirstRigidBodyOpensOneWorldService)
{
    auto* object = new TestObject(attributes, 1);
    // Without a rigid body the object still answers, with an identity transform and a position at
    // the origin.
    bMatrix4 identity;
    object->GetTransform(&identity);
    EXPECT_EQ(identity.v0.x, 1.0f);
    EXPECT_EQ(identity.v3.w, 1.0f);
    EXPECT_EQ(object->GetPosition().x, 0.0f);

    object->LoadBehavior(M0, physobj_test::Impl("A"), kNone);
    EXPECT_TRUE(WorldSide::Opens().empty());
    // RB registers an IRigidBody on its owner. Loading it under the rigid-body mechanic gives the
    // object a pose to send, and that opens the world service; A under M0 did not.
    object->LoadBehavior(GetBehaviorMechanics().rigidBody, physobj_test::Impl("RB"), kNone);
    ASSERT_EQ(WorldSide::Opens().size(), 1u);
    const WorldSide::Opened& open = WorldSide::Opens()[0];
    EXPECT_EQ(open.worldId, object->GetWorldID());
    // The test body reports its rows with a stray 7 in the fourth element. The object has to clear
    // it in the first three rows and put 1 in the last, so that the world receives a proper affine
    // matrix.
    EXPECT_EQ(open.matrix.v0.z, -1.0f);
    EXPECT_EQ(open.matrix.v0.w, 0.0f); // fourth elements of the rows cleared
    EXPECT_EQ(open.matrix.v3.x, 1.0f);
    EXPECT_EQ(open.matrix.v3.w, 1.0f);
    // Reloading the rigid body with the service open opens no second one.
    object->LoadBehavior(GetBehaviorMechanics().rigidBody, physobj_test::Impl("C"), kNone);
    object->LoadBehavior(GetBehaviorMechanics().rigidBody, physobj_test::Impl("RB"), kNone);
    EXPECT_EQ(WorldSide::Opens().size(), 1u);

    // The world asks for the pose.
    WorldConn::Pkt_Body_Service service;
    // Send passes the packet to the object, which fills in the body's current matrix and velocity
    // under the same rule for the fourth elements.
    ASSERT_TRUE(object->GetWorldService()->Send(&service));
    EXPECT_EQ(service.fMatrix.v2.x, 1.0f);
    EXPECT_EQ(service.fMatrix.v2.w, 0.0f);
    EXPECT_EQ(service.fMatrix.v3.z, 3.0f);
    EXPECT_EQ(service.fLinearVelocity.y, 5.0f);
    EXPECT_FALSE(object->OnService(nullptr, &service));

    bVector3 half;
    object->GetHalfExtents(&half);
    // GetDimensions returns 2 for z and the half extent is also 2: the body's dimensions already
    // are half extents and are not halved again.
    EXPECT_EQ(half.z, 2.0f);
    EXPECT_EQ(WorldSide::Live(), 1);
    object->Kill();
    // Kill closes the connection at once; it does not wait for the collector to delete the object.
    EXPECT_EQ(WorldSide::Live(), 0);
    EXPECT_EQ(object->GetWorldService(), nullptr);
}

TEST_F(ObjectFixture, OwnerChainsEndAtCyclesAndFindOwners)
{
    std::vector<TestObject*> objects;
    for (int i = 0; i < 4; ++i)
        objects.push_back(new TestObject(attributes, i));
    // 0 -> 1 -> 2 -> 1 (a loop), 3 owns itself.
    objects[0]->SetOwner(objects[1]);
    objects[1]->SetOwner(objects[2]);
    objects[2]->SetOwner(objects[1]);
    objects[3]->SetOwner(objects[3]);
    // An owner walk that only stopped at a null owner would never return from the loop or from the
    // self-owned object. The walk has to notice that it is going round and answer false.
    EXPECT_FALSE(objects[0]->IsOwnedByPlayer());
    EXPECT_FALSE(objects[3]->IsOwnedByPlayer());
    // Object 2 is two steps up the chain and is found before the loop closes.
    EXPECT_TRUE(objects[0]->IsOwnedBy(objects[2]));
    EXPECT_FALSE(objects[0]->IsOwnedBy(objects[3]));
    EXPECT_FALSE(objects[3]->IsOwnedBy(objects[0]));
    EXPECT_EQ(objects[0]->GetOwnerSimable(), static_cast<ISimable*>(objects[1]));
    // With this link cut the chain from 0 ends at 1, so 2 is no longer among its owners. Having no
    // owner reads as handle 0.
    objects[1]->SetOwner(nullptr);
    EXPECT_EQ(objects[1]->GetOwnerHandle(), 0u);
    EXPECT_FALSE(objects[0]->IsOwnedBy(objects[2]));
}

// Seeded loads, unloads, pauses and kills over a few hundred objects, each tick checked against a
// plain model of what every object holds and runs.
TEST_F(ObjectFixture, RandomLifecyclesMatchAPlainModel)
{
    SetOrder({M2, M0});
    const uint32_t mechanics[4] = {M0, M1, M2, M3};
    const char* impls[4] = {"A", "B", "C", nullptr};
    // Restates the order set above for the model: listed mechanics by position, the others all 2.
    auto priority = [](uint32_t m) { return m == M2 ? 0 : m == M0 ? 1 : 2; };

    // What one object should hold. The load sequence breaks ties between mechanics of equal
    // priority, as load order does in the object.
    struct Model {
        TestObject* object;
        int id;
        bool dying = false;
        // mechanic -> {implementation name, load sequence, paused}
        struct Entry {
            std::string impl;
            int sequence;
            bool paused;
        };
        std::map<uint32_t, Entry> behaviours;
    };
    std::vector<Model> models; // creation order = task order
    // The fixed seed makes each run repeat the same operations. Taking remainders of the raw
    // generator output keeps this true on every platform, which the standard distributions would
    // not guarantee.
    std::mt19937 random(4040);
    int nextId = 0, sequence = 0, created = 0;

    for (int tick = 0; tick < 400; ++tick) {
        physobj_test::Log().clear();
        const int operations = 1 + int(random() % 6);
        for (int op = 0; op < operations; ++op) {
            // Out of ten kinds, 0 creates, 1 to 4 load, 5 unloads, 6 and 7 pause or resume, and 8
            // and 9 kill.
            const int kind = int(random() % 10);
            // Rebuilt for every operation, because a killed object stays in models until the flush
            // at the end of the tick but must not be picked again.
            std::vector<size_t> live;
            for (size_t i = 0; i < models.size(); ++i)
                if (!models[i].dying)
                    live.push_back(i);
            // With nothing live there is no object to act on, so the operation becomes a creation.
            // At 100 live objects a creation is skipped, yet still uses up its turn.
            if (kind == 0 || live.empty()) {
                if (live.size() < 100) {
                    models.push_back(Model{new TestObject(attributes, nextId), nextId, false, {}});
                    ++nextId;
                    ++created;
                }
                continue;
            }
            // The reference stays valid because models only grows in the branch above, which never
            // reaches this line.
            Model& m = models[live[random() % live.size()]];
            const uint32_t mechanic = mechanics[random() % 4];
            if (kind <= 4) {
                const char* impl = impls[random() % 4];
                Behavior* result = m.object->LoadBehavior(mechanic, impl ? physobj_test::Impl(impl) : 0, kNone);
                auto held = m.behaviours.find(mechanic);
                // Loading the implementation already held changes nothing, so the model keeps its
                // sequence and its paused flag.
                const bool same = held != m.behaviours.end() && impl != nullptr && held->second.impl == impl;
                if (impl == nullptr) {
                    EXPECT_EQ(result, nullptr);
                    m.behaviours.erase(mechanic);
                } else if (!same) {
                    ASSERT_NE(result, nullptr);
                    // A replacement counts as newly loaded: it moves behind its ties and starts
                    // unpaused, even if the one before it was paused.
                    m.behaviours[mechanic] = {impl, sequence++, false};
                }
            } else if (kind == 5) {
                m.object->UnloadBehavior(mechanic);
                m.behaviours.erase(mechanic);
            } else if (kind <= 7) {
                const bool paused = (random() & 1) != 0;
                m.object->PauseBehavior(mechanic, paused);
                auto held = m.behaviours.find(mechanic);
                if (held != m.behaviours.end())
                    held->second.paused = paused;
            } else {
                m.object->Kill();
                // One kill in three is doubled; the object must still be deleted only once.
                if (random() % 3 == 0)
                    m.object->Kill();
                m.dying = true;
            }
        }
        // The lines caused by the operations themselves are dropped, so that the comparison covers
        // the tick alone.
        physobj_test::Log().clear();
        Tick();
        // What the tick must have run.
        std::vector<std::string> expected;
        for (const Model& m : models) {
            if (m.dying)
                continue;
            expected.push_back("update " + std::to_string(m.id));
            std::vector<std::pair<uint32_t, const Model::Entry*>> order;
            for (const auto& [mechanic, entry] : m.behaviours)
                order.push_back({mechanic, &entry});
            std::stable_sort(order.begin(), order.end(), [&](const auto& x, const auto& y) {
                const int px = priority(x.first), py = priority(y.first);
                return px != py ? px < py : x.second->sequence < y.second->sequence;
            });
            for (const auto& [mechanic, entry] : order)
                if (!entry->paused)
                    expected.push_back("sim " + std::to_string(m.id) + " " + entry->impl);
        }
        ASSERT_EQ(physobj_test::Log(), expected) << "tick " << tick;

        // The simulation flushes the collector: exactly the dying objects go, each once.
        physobj_test::Log().clear();
        PhysicsObject::Garbage().Flush();
        // Multisets leave the order of deletion open but still count duplicates, so an object
        // deleted twice would fail.
        std::multiset<std::string> deleted, expectedDeleted;
        for (const std::string& line : Only("delete"))
            deleted.insert(line);
        for (const Model& m : models)
            if (m.dying)
                expectedDeleted.insert("delete " + std::to_string(m.id));
        ASSERT_EQ(deleted, expectedDeleted) << "tick " << tick;
        models.erase(std::remove_if(models.begin(), models.end(), [](const Model& m) { return m.dying; }), models.end());
        ASSERT_EQ(CountPhysicsObjects(), int32_t(models.size()));
        // Checks the survivors from the object's side too: each mechanic must be filled or empty
        // as in the model, with the same implementation. This also covers paused behaviours, which
        // leave no line in the tick.
        for (const Model& m : models)
            for (uint32_t mechanic : mechanics) {
                const Behavior* b = m.object->FindBehavior(mechanic);
                auto held = m.behaviours.find(mechanic);
                ASSERT_EQ(b != nullptr, held != m.behaviours.end());
                if (b != nullptr) {
                    ASSERT_EQ(b->GetImplementation(), physobj_test::Impl(held->second.impl.c_str()));
                }
            }
    }
    // Guards against the random mix making too few objects for the test to mean much.
    EXPECT_GT(created, 200);
}

TEST_F(ObjectFixture, TheFactoryMakesObjectsFromTheirParameterRecords)
{
    struct PropParams {
        // The type key comes first in the record, and the creator below compares it before it uses
        // anything else.
        uint32_t typeKey = UCrc32::HashString("PropParams");
        const void* self = this;
        int id = 42;
    };
    // The creator has no captures, so it reaches the collection through a static. It is assigned
    // separately because a static initialiser would run only once and keep a dead pointer when the
    // test is repeated in one process.
    static Attrib::Collection* sAttributes;
    sAttributes = attributes;
    PhysicsObjectFactory::Prototype prop("TestProp", [](Sim::Param param) -> ISimable* {
        const auto* p = static_cast<const PropParams*>(param.data);
        // p may point to something other than a PropParams; the cast alone reads nothing, and p is
        // used only after this check.
        if (param.typeKey != UCrc32::HashString("PropParams"))
            return nullptr;
        return new TestObject(sAttributes, p->id);
    });
    const PropParams params;
    ISimable* made = CreatePhysicsObject(UCrc32::HashString("TestProp"), &params);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(dynamic_cast<TestObject*>(made)->fId, 42);
    EXPECT_EQ(CreatePhysicsObject(UCrc32::HashString("Nobody"), &params), nullptr);
    EXPECT_EQ(CreatePhysicsObject(UCrc32::HashString("TestProp"), nullptr), nullptr);
    // A lone number passed as a record: its first word is not the expected key, so the call must
    // give null without reading an id behind it.
    const uint32_t wrongType = 7;
    EXPECT_EQ(CreatePhysicsObject(UCrc32::HashString("TestProp"), &wrongType), nullptr);
}

TEST_F(ObjectFixture, ObjectsPastTheReservedRoomAreCollectedAndDeletedLikeTheRest)
{
    // The lists keep room for 188 objects and grow past it: the 189th object and those after it are
    // collected like the first, and a kill releases each one to the next flush.
    constexpr int kObjects = PhysicsObject::kMaxObjects + 12;
    std::vector<TestObject*> objects;
    for (int i = 0; i < kObjects; ++i)
        objects.push_back(new TestObject(attributes, i));
    EXPECT_EQ(CountPhysicsObjects(), kObjects);
    // Kills the even indices, half of the objects on both sides of the reserved limit. The last
    // one, 199, is odd and stays live for the check below.
    for (int i = 0; i < kObjects; i += 2)
        objects[i]->Kill();
    EXPECT_EQ(PhysicsObject::Garbage().GarbageCount(), kObjects / 2);
    physobj_test::Log().clear();
    PhysicsObject::Garbage().Flush();
    EXPECT_EQ(Only("delete").size(), size_t(kObjects / 2));
    EXPECT_EQ(CountPhysicsObjects(), kObjects / 2);
    // The last one made, past the reserved room, is still live and is deleted with the rest.
    EXPECT_TRUE(PhysicsObject::Garbage().IsLive(objects[kObjects - 1]));
    PhysicsObject::Garbage().DestroyAll();
    // The log was not cleared after the flush, so this counts the 100 deletions from there and the
    // 100 from DestroyAll.
    EXPECT_EQ(Only("delete").size(), size_t(kObjects));
    EXPECT_EQ(CountPhysicsObjects(), 0);
}
