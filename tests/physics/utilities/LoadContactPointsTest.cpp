/*
 * Saves the contact points of a settled source world and checks that loading them gives a second
 * world the same contacts. The fixture builds both worlds from shared shapes, steps only the
 * source, copies its poses and velocities to the target and saves its contacts with entity ids.
 * Loading turns those ids back into bodies through a global that names the world being filled, so
 * that global must be set before any load by id. The tests then alter the records, the options or
 * the route, such as a whole physics data object or a snapshot stream, and compare points, agent
 * bytes, events or later motion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/collide/hkpDynamicsContactMgr.h"
#include "physics/dynamics/system/hkpPhysicsSystem.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorldCinfo.h"
#include "physics/base/serialize/hkPackfileData.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/utilities/serialize/hkpPhysicsSystemWithContacts.h"
#include "physics/utilities/serialize/hkpRudarSnapshot.h"
#include "physics/utilities/serialize/hkpSaveContactPointsEndianUtil.h"
#include "physics/utilities/serialize/hkpSaveContactPointsUtil.h"
#include "physics/utilities/serialize/hkpSerializedAgentNnEntry.h"

namespace {

// A floor, a box and a list of two boxes; the world either lets them settle or starts them at
// given poses and velocities without stepping (no contact found yet).
struct LoadPairsWorld {
    // The shapes are borrowed: the destructor deletes only the world, and the fixture that created
    // the shapes releases them afterwards.
    hkpBoxShape* box = nullptr;
    hkpBoxShape* floorShape = nullptr;
    hkpListShape* list = nullptr;
    hkpWorld* world = nullptr;
    // The index of a body is also its user data and the base of its saved id, so the order here
    // must agree with the id functions below.
    hkpRigidBody* bodies[3] = {}; // floor, cube, list

    // The agents are registered before the first body is added, so that the pairs formed from then
    // on find them. Leaving the convex radius aside, the floor's top is at -0.5 + 0.5 = 0 and the
    // cube's underside at 0.5 - 0.5 = 0, so the bodies start at rest height. Their centres are 10
    // apart in x, which leaves floor-cube and floor-list as the only touching pairs.
    LoadPairsWorld(hkpBoxShape* boxShape, hkpBoxShape* floorBox, hkpListShape* listShape)
        : box(boxShape), floorShape(floorBox), list(listShape)
    {
        hkpWorldCinfo info = dynamics_test::discreteInfo();
        info.m_gravity.set(0, -9.8f, 0);
        world = new hkpWorld(info);
        hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        bodies[0] = dynamics_test::addBodyAt(world, floorShape, hkVector4(0, -0.5f, 0), hkpMotion::MOTION_FIXED);
        bodies[1] = dynamics_test::addBodyAt(world, box, hkVector4(-5.0f, 0.5f, 0));
        bodies[2] = dynamics_test::addBodyAt(world, list, hkVector4(5.0f, 0.5f, 0));
        for (int i = 0; i < 3; ++i) {
            bodies[i]->m_userData = uint64_t(i);
        }
    }
    ~LoadPairsWorld() { delete world; }

    void step(int n)
    {
        for (int i = 0; i < n; ++i) {
            world->stepDeltaTime(dynamics_test::kDt);
        }
    }
    // The moving bodies put where the other world's are, with its velocities.
    void copyStateOf(const LoadPairsWorld& other)
    {
        // Starts at 1 because the floor is fixed and was created at the same place in both worlds.
        for (int i = 1; i < 3; ++i) {
            bodies[i]->setTransform(other.bodies[i]->getTransform());
            bodies[i]->setLinearVelocity(other.bodies[i]->getLinearVelocity());
            bodies[i]->setAngularVelocity(other.bodies[i]->getAngularVelocity());
        }
    }
    hkpAgentNnEntry* entry(int a, int b) const
    {
        return hkAgentNnMachine::findAgent(*bodies[a]->getCollidable(), *bodies[b]->getCollidable());
    }
    // Null means either that the pair has no agent entry or that its manager is of another type;
    // callers that need to tell the two apart ask entry() first.
    hkpSimpleConstraintContactMgr* mgr(int a, int b) const
    {
        hkpAgentNnEntry* e = entry(a, b);
        return e ? dynamic_cast<hkpSimpleConstraintContactMgr*>(e->m_contactMgr) : nullptr;
    }
};

// The id callback receives nothing but the id, so the world in which it looks up bodies has to
// come from here. A test that loads into another world redirects it first and puts it back before
// that world goes away.
LoadPairsWorld* g_loadTarget = nullptr;

// Maps floor, cube and list to 100, 101 and 102. The result depends only on the user data, so a
// body and its counterpart in another world share an id; that is what lets a record cross worlds.
unsigned long loadTestToId(const hkpEntity* e)
{
    return static_cast<unsigned long>(e->m_userData) + 100ul;
}

// Inverse of loadTestToId within the current target world: 101 gives bodies[1], while 99 or 103
// gives null. The range check comes first, so an unknown id never indexes the array.
hkpEntity* loadTestFromId(unsigned long id)
{
    return id >= 100ul && id < 103ul ? g_loadTarget->bodies[id - 100ul] : nullptr;
}

// Stands in for a lookup that recognises no id at all.
hkpEntity* loadTestNoEntity(unsigned long)
{
    return nullptr;
}

struct LoadContactFixture : ::testing::Test {
    // Members are built in declaration order and destroyed in reverse, so this exists before the
    // shapes below are created and outlasts their release in TearDown.
    dynamics_test::Env env;
    hkpBoxShape* box = hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 0.5f, 0.5f), 0.05f);
    hkpBoxShape* floorShape = hkCreateObject<hkpBoxShape>(hkVector4(20.0f, 0.5f, 20.0f), 0.05f);
    hkpListShape* list = nullptr;
    LoadPairsWorld* source = nullptr;
    LoadPairsWorld* target = nullptr;
    hkpPhysicsSystemWithContacts* saved = nullptr;

    void SetUp() override
    {
        // Both children are the same box without an offset, so the list's two boxes coincide and
        // it rests at the same height as the single cube.
        const hkpShape* children[2] = {box, box};
        list = hkCreateObject<hkpListShape>(children, 2);
        source = new LoadPairsWorld(box, floorShape, list);
        // Only the source is stepped. The target gets the resulting poses but no step, so its
        // pairs exist without contact points and whatever appears there after a load came from the
        // records.
        source->step(20);
        target = new LoadPairsWorld(box, floorShape, list);
        target->copyStateOf(*source);
        g_loadTarget = target;
        hkpSaveContactPointsOptions options;
        // The records must name bodies by id here, since direct pointers would lead back to the
        // source world instead of the target.
        options.m_useEntityIds = true;
        options.m_entityToId = loadTestToId;
        saved = hkCreateObject<hkpPhysicsSystemWithContacts>();
        hkpSaveContactPointsUtil::saveContactPoints(options, source->world, saved);
    }
    void TearDown() override
    {
        // The saved records and both worlds go before the fixture drops its own references to the
        // shapes they were built from.
        saved->removeReference();
        delete target;
        delete source;
        g_loadTarget = nullptr;
        list->removeReference();
        box->removeReference();
        floorShape->removeReference();
    }
    // Leaves everything but the id lookup at its default, which includes removing records whose
    // restore fails.
    hkpLoadContactPointsOptions idOptions() const
    {
        hkpLoadContactPointsOptions o;
        o.m_idToEntity = loadTestFromId;
        return o;
    }
};

// Compares bytes rather than values, so even a rounding difference in a point or a property counts
// as a mismatch. The ASSERT macros return from this helper only; the calling test carries on after
// a failure here.
void expectSameContacts(const hkpSimpleConstraintContactMgr* a, const hkpSimpleConstraintContactMgr* b)
{
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const hkpSimpleContactConstraintData& x = a->m_contactData;
    const hkpSimpleContactConstraintData& y = b->m_contactData;
    ASSERT_EQ(x.getNumContactPoints(), y.getNumContactPoints());
    // Without this, two empty managers would compare as equal and the check would prove nothing.
    ASSERT_GT(x.getNumContactPoints(), 0);
    const int n = x.getNumContactPoints();
    EXPECT_EQ(std::memcmp(x.getContactPoints(), y.getContactPoints(), sizeof(hkContactPoint) * n), 0);
    // The properties of one point take a whole stride, so n points cover n * stride bytes starting
    // at the first record.
    EXPECT_EQ(std::memcmp(x.getProperties(0), y.getProperties(0), size_t(n * x.getStride())), 0);
    ASSERT_EQ(x.m_pointIds.getSize(), y.m_pointIds.getSize());
    EXPECT_EQ(std::memcmp(x.m_pointIds.begin(), y.m_pointIds.begin(), size_t(x.m_pointIds.getSize())), 0);
    EXPECT_NE(b->m_constraint.m_owner, nullptr) << "the restored contact constraint is in an island";
}

TEST_F(LoadContactFixture, RestoredWorldHoldsTheSavedContactsAndStepsAsTheOriginal)
{
    ASSERT_EQ(saved->getContacts().getSize(), 2);
    // Establishes the starting point: both pairs already have an entry in the target, and neither
    // has a point. The load therefore fills existing entries.
    for (int k = 1; k < 3; ++k) {
        ASSERT_NE(target->entry(0, k), nullptr);
        EXPECT_EQ(target->mgr(0, k)->m_contactData.getNumContactPoints(), 0);
    }
    hkpSaveContactPointsUtil::loadContactPoints(idOptions(), saved, target->world);
    EXPECT_EQ(saved->getContacts().getSize(), 2);
    for (int k = 1; k < 3; ++k) {
        SCOPED_TRACE(k);
        expectSameContacts(source->mgr(0, k), target->mgr(0, k));
        const auto* s = reinterpret_cast<const uint8_t*>(source->entry(0, k));
        const auto* t = reinterpret_cast<const uint8_t*>(target->entry(0, k));
        // Bytes before 40 are left out, apart from the one checked after the loop. The cube's
        // entry is compared from there to its end, the list's only from 16 bytes past the start of
        // its agent data.
        for (int b = 40; b < int(sizeof(hkpAgentNnEntry)); ++b) {
            if (k == 1 || b >= hkpAgentNnEntry::DATA_OFFSET + 16) {
                EXPECT_EQ(s[b], t[b]) << "agent byte " << b; // the list's track record is native pointers
            }
        }
        EXPECT_EQ(s[2], t[2]);
    }
    // the list agent's child track is rebuilt in fresh sectors holding the saved bytes
    const auto* srcTrack = static_cast<const hkpAgent1nTrack*>(source->entry(0, 2)->getAgentData());
    // The agent data may be read as a track only for pair (0, 2), whose second body is a list.
    const auto* dstTrack = static_cast<const hkpAgent1nTrack*>(target->entry(0, 2)->getAgentData());
    ASSERT_EQ(srcTrack->m_sectors.getSize(), dstTrack->m_sectors.getSize());
    for (int s = 0; s < srcTrack->m_sectors.getSize(); ++s) {
        // Distinct addresses matter as much as equal contents: with a shared sector the comparison
        // below would hold trivially, and stepping one world would change the other's collision
        // data.
        EXPECT_NE(srcTrack->m_sectors[s], dstTrack->m_sectors[s]);
        EXPECT_EQ(std::memcmp(srcTrack->m_sectors[s], dstTrack->m_sectors[s], sizeof(hkpAgent1nSector)), 0);
    }

    // Both worlds continue alike, step after step.
    for (int step = 0; step < 5; ++step) {
        source->step(1);
        target->step(1);
        for (int k = 1; k < 3; ++k) {
            const hkVector4& p = source->bodies[k]->getPosition();
            const hkVector4& q = target->bodies[k]->getPosition();
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(p.v[c], q.v[c], 1e-5f) << "step " << step << " body " << k;
            }
        }
    }
}

TEST_F(LoadContactFixture, RecordInTheOtherBodyOrderRestoresThePairSwapped)
{
    for (hkpSerializedAgentNnEntry* r : saved->m_contacts) {
        // Only the ids trade places; the points and agent data stay as saved. The load has to
        // reconcile a record in (cube, floor) order with an entry in (floor, cube) order, or the
        // reverse.
        std::swap(r->m_bodyAId, r->m_bodyBId);
    }
    const hkpAgentNnEntry* before = target->entry(0, 1);
    // Taken before the load because the entry is rewritten in place: afterwards the same entry
    // pointer shows the new order.
    const hkpLinkedCollidable* firstBefore = before->m_collidable[0];
    hkpSaveContactPointsUtil::loadContactPoints(idOptions(), saved, target->world);
    hkpAgentNnEntry* after = target->entry(0, 1);
    ASSERT_EQ(after, before);
    EXPECT_NE(after->m_collidable[0], firstBefore);
    hkpSimpleConstraintContactMgr* mgr = target->mgr(0, 1);
    // The constraint keeps its own copy of the pair, which has to turn round together with the
    // entry; otherwise the contact would be applied to the wrong bodies.
    EXPECT_EQ(mgr->m_constraint.m_entities[0], hkpWorldObject::fromCollidable(after->m_collidable[0]));
    EXPECT_EQ(mgr->m_contactData.getNumContactPoints(), source->mgr(0, 1)->m_contactData.getNumContactPoints());
    // the list agent reads its second body as the list: that pair is not turned round
    EXPECT_EQ(target->mgr(0, 2)->m_contactData.getNumContactPoints(), 0);
    EXPECT_EQ(hkpWorldObject::fromCollidable(target->entry(0, 2)->m_collidable[1]), target->bodies[2]);
    // each collidable's list still finds the entry at its recorded position
    for (int side = 0; side < 2; ++side) {
        // Each collidable stores its entries in an array and the entry remembers its index there,
        // one per side. When the sides are exchanged these indices must be exchanged too, or each
        // would point into the other body's array.
        EXPECT_EQ(after->m_collidable[side]->m_collisionEntries[after->m_agentIndexOnCollidable[side]].m_agentEntry,
                  after);
    }
    // and the track's record of the entry's slot names the pair in its new order
    hkpEntity* first = static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(after->m_collidable[0]));
    hkpEntity* second = static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(after->m_collidable[1]));
    // The track is reached through the island of the moving body. Either side may be the fixed
    // floor once the pair has been turned, so the choice cannot rely on position.
    const hkpAgentNnTrack& track = (first->isFixed() ? second : first)->m_simulationIsland->m_agentTrack;
    ASSERT_LT(int(after->m_trackIndex), track.m_slotCollidables.getSize());
    EXPECT_EQ(track.m_slotCollidables[int(after->m_trackIndex)].m_collidable[0], after->m_collidable[0]);
    EXPECT_EQ(track.m_slotCollidables[int(after->m_trackIndex)].m_collidable[1], after->m_collidable[1]);
}

// The target pair already touches: its own points give way to the saved ones, and the contact
// constraint's solver record names the pair in the same order as the constraint.
TEST_F(LoadContactFixture, SwappedRecordReplacesLivePointsAndKeepsTheSolverRecordInOrder)
{
    // Gives the target points of its own, so the load has to replace contacts and not merely fill
    // an empty manager.
    target->step(20);
    ASSERT_GT(target->mgr(0, 1)->m_contactData.getNumContactPoints(), 0);
    for (hkpSerializedAgentNnEntry* r : saved->m_contacts) {
        std::swap(r->m_bodyAId, r->m_bodyBId);
    }
    const hkpAgentNnEntry* entry = target->entry(0, 1);
    const hkpWorldObject* firstBefore = hkpWorldObject::fromCollidable(entry->m_collidable[0]);
    hkpSaveContactPointsUtil::loadContactPoints(idOptions(), saved, target->world);
    const hkpSimpleConstraintContactMgr* mgr = target->mgr(0, 1);
    ASSERT_NE(mgr, nullptr);
    // Read through the entry pointer fetched before the load, which relies on the entry being
    // turned in place and not replaced.
    const hkpWorldObject* firstAfter = hkpWorldObject::fromCollidable(entry->m_collidable[0]);
    EXPECT_NE(firstAfter, firstBefore);
    EXPECT_EQ(mgr->m_constraint.m_entities[0], firstAfter);
    EXPECT_EQ(std::memcmp(mgr->m_contactData.getContactPoints(), source->mgr(0, 1)->m_contactData.getContactPoints(),
                          sizeof(hkContactPoint) * size_t(mgr->m_contactData.getNumContactPoints())),
              0);
    const hkpConstraintInternal* internal = mgr->m_constraint.m_internal;
    ASSERT_NE(internal, nullptr);
    // The solver's record holds a second copy of the two entities. It exists already because the
    // pair was touching, so turning the constraint alone would leave the two in different orders.
    EXPECT_EQ(internal->m_entities[0], mgr->m_constraint.m_entities[0]);
    EXPECT_EQ(internal->m_entities[1], mgr->m_constraint.m_entities[1]);
    EXPECT_FALSE(internal->getMasterEntity()->isFixed()) << "the moving body masters the contact";
    target->step(3); // and the world steps on with the pair turned round
    EXPECT_GT(target->mgr(0, 1)->m_contactData.getNumContactPoints(), 0);
}

// Counts the restore's events and remembers whether they named the collidables.
class RestoreEventCounter : public hkpCollisionListener {
public:
    void contactPointAddedCallback(hkpContactAddedEvent& event) override
    {
        ++added;
        // Counts an event only if both bodies are named, so comparing this with the total shows
        // whether every event or none carried them.
        addedWithBodies += event.m_bodyA && event.m_bodyB ? 1 : 0;
        validPoints += event.m_contactPoint && event.m_properties ? 1 : 0;
    }
    void contactPointConfirmedCallback(hkpContactConfirmedEvent& event) override
    {
        ++confirmed;
        confirmedWithBodies += event.m_collidableA && event.m_collidableB ? 1 : 0;
    }
    int added = 0, addedWithBodies = 0, validPoints = 0, confirmed = 0, confirmedWithBodies = 0;
};

TEST_F(LoadContactFixture, RestoredPointsAreAnnouncedWhenAsked)
{
    for (const bool passCollidables : {false, true}) {
        SCOPED_TRACE(passCollidables);
        // A new world for each pass keeps the restored points and events of the first out of the
        // second. It lives on the stack, so the global is pointed back at the fixture's target
        // before the pass ends.
        LoadPairsWorld fresh(box, floorShape, list);
        fresh.copyStateOf(*source);
        g_loadTarget = &fresh;
        RestoreEventCounter counter;
        fresh.world->addCollisionListener(&counter);
        hkpLoadContactPointsOptions options = idOptions();
        // The same saved system serves both passes, so no record may be dropped from it by the
        // first.
        options.m_removeFailedEntries = false;
        options.m_fireContactPointAdded = true;
        options.m_fireContactPointConfirmed = true;
        options.m_passCollidables = passCollidables;
        hkpSaveContactPointsUtil::loadContactPoints(options, saved, fresh.world);
        int points = 0, settled = 0;
        for (int k = 1; k < 3; ++k) {
            const hkpSimpleContactConstraintData& data = fresh.mgr(0, k)->m_contactData;
            points += data.getNumContactPoints();
            for (int i = 0; i < data.getNumContactPoints(); ++i) {
                // A point counts as settled when its new flag is clear. If 8 points were restored
                // and 2 still had the flag, 8 added and 6 confirmed events would be expected.
                settled += (data.getProperties(i)->m_contactFlags & hkpContactProperties::CONTACT_IS_NEW) ? 0 : 1;
            }
        }
        ASSERT_GT(points, 0);
        EXPECT_GT(settled, 0) << "points that lasted a step are no longer new";
        EXPECT_EQ(counter.added, points);
        EXPECT_EQ(counter.validPoints, points);
        EXPECT_EQ(counter.confirmed, settled);
        EXPECT_EQ(counter.addedWithBodies, passCollidables ? points : 0);
        EXPECT_EQ(counter.confirmedWithBodies, passCollidables ? settled : 0);
        // The counter is declared after the world and so is destroyed before it; the world must
        // not keep a listener that is already gone.
        fresh.world->removeCollisionListener(&counter);
        g_loadTarget = target;
    }
}

TEST_F(LoadContactFixture, RecordsOutsideTheWorldOrWithUnknownIdsChangeNothing)
{
    // Three kinds of record are skipped in turn: ids the lookup does not know, ids with no lookup
    // function set, and direct references to bodies of another world. Each load uses the same
    // target, so the check at the end covers all of them together.
    hkpLoadContactPointsOptions none = idOptions();
    none.m_idToEntity = loadTestNoEntity;
    hkpSaveContactPointsUtil::loadContactPoints(none, saved, target->world);
    hkpLoadContactPointsOptions noFunction;
    hkpSaveContactPointsUtil::loadContactPoints(noFunction, saved, target->world);
    // records naming the source world's bodies do not reach into the target
    hkpPhysicsSystemWithContacts* direct = hkCreateObject<hkpPhysicsSystemWithContacts>();
    hkpSaveContactPointsUtil::saveContactPoints(hkpSaveContactPointsOptions{}, source->world, direct);
    hkpSaveContactPointsUtil::loadContactPoints(hkpLoadContactPointsOptions{}, direct, target->world);
    for (int k = 1; k < 3; ++k) {
        EXPECT_EQ(target->mgr(0, k)->m_contactData.getNumContactPoints(), 0);
    }
    EXPECT_EQ(saved->getContacts().getSize(), 2) << "skipped records are not failures";
    EXPECT_EQ(direct->getContacts().getSize(), 2);
    direct->removeReference();
}

TEST_F(LoadContactFixture, FailedRestoresAreRemovedOnlyWhenAsked)
{
    for (hkpSerializedAgentNnEntry* r : saved->m_contacts) {
        // Claims an agent type that differs from that of the pairs in the target. The bodies are
        // still found, so the restore gets as far as the pair and then fails, unlike the skipped
        // records of the previous test.
        r->m_agentType = int8_t(hkpSerializedAgentType::CAPSULE_TRIANGLE_AGENT3);
    }
    hkpLoadContactPointsOptions keep = idOptions();
    keep.m_removeFailedEntries = false;
    // The load that keeps failures has to run first: it leaves both records in place, so the
    // second load has the same two failures to remove.
    hkpSaveContactPointsUtil::loadContactPoints(keep, saved, target->world);
    EXPECT_EQ(saved->getContacts().getSize(), 2);
    hkpSaveContactPointsUtil::loadContactPoints(idOptions(), saved, target->world);
    EXPECT_EQ(saved->getContacts().getSize(), 0);
    for (int k = 1; k < 3; ++k) {
        EXPECT_EQ(target->mgr(0, k)->m_contactData.getNumContactPoints(), 0);
    }
}

TEST_F(LoadContactFixture, RecordsOfTheOtherByteOrderAreConvertedBeforeRestoring)
{
    for (hkpSerializedAgentNnEntry* r : saved->m_contacts) {
        ASSERT_TRUE(hkpSaveContactPointsEndianUtil::swapEndianType(*source->world->m_collisionDispatcher, *r));
        // Read with the most significant byte first this is 1 * 256 + 3 = 259, whereas a
        // little-endian host would store 3, 1, 0, 0. The marker tells the loader that the record
        // needs converting, so it has to match the swapped contents.
        const uint8_t bigEndian259[4] = {0, 0, 1, 3};
        std::memcpy(r->m_endianCheckBuffer, bigEndian259, 4);
    }
    // Naming the cube alone is enough to restore the floor-cube record; both bodies of a pair need
    // not be listed. The floor-list record involves no listed body and stays unused.
    hkpEntity* listed[1] = {target->bodies[1]};
    hkpSaveContactPointsUtil::loadContactPointsOfEntities(idOptions(), saved, listed, 1);
    expectSameContacts(source->mgr(0, 1), target->mgr(0, 1));
    EXPECT_EQ(target->mgr(0, 2)->m_contactData.getNumContactPoints(), 0) << "the list body was not selected";
}

TEST_F(LoadContactFixture, PhysicsDataCarriesContactsIntoTheWorldItCreates)
{
    hkpPhysicsData* data = hkCreateObject<hkpPhysicsData>();
    data->populateFromWorld(source->world, true);
    const hkArray<hkpPhysicsSystem*>& systems = data->getPhysicsSystems();
    ASSERT_GE(systems.getSize(), 2);
    // The contacts travel in a system of their own at the end of the list, after the one or more
    // systems that hold the bodies. The cast below is valid only once hasContacts() has confirmed
    // the kind.
    const hkpPhysicsSystem* last = systems[systems.getSize() - 1];
    ASSERT_TRUE(last->hasContacts());
    EXPECT_FALSE(last->isActive());
    EXPECT_EQ(static_cast<const hkpPhysicsSystemWithContacts*>(last)->getContacts().getSize(), 2);
    // Must be read now, since taking the bodies out of the source world ends the pair that owns
    // these points.
    int savedPoints = source->mgr(0, 1)->m_contactData.getNumContactPoints();

    // The bodies move into a new world, which gets the contacts back.
    for (hkpRigidBody* b : source->bodies) {
        source->world->removeEntity(b);
    }
    hkpWorld* rebuilt = data->createWorld(true);
    ASSERT_NE(rebuilt, nullptr);
    hkpAgentNnEntry* e =
        hkAgentNnMachine::findAgent(*source->bodies[0]->getCollidable(), *source->bodies[1]->getCollidable());
    ASSERT_NE(e, nullptr);
    auto* mgr = dynamic_cast<hkpSimpleConstraintContactMgr*>(e->m_contactMgr);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(mgr->m_contactData.getNumContactPoints(), savedPoints);
    EXPECT_EQ(static_cast<const hkpPhysicsSystemWithContacts*>(last)->getContacts().getSize(), 2);
    rebuilt->removeReference();
    data->removeReference();
}

TEST_F(LoadContactFixture, SnapshotWithContactPointsCarriesTheSavedSystem)
{
    // the list body's collidable keeps a cache of child boxes that snapshots do not carry
    source->world->removeEntity(source->bodies[2]);
    hkArray<char> bytes;
    // The writer borrows the array and the reader below borrows its memory, so bytes must outlive
    // both and must not change while it is being read.
    hkArrayStreamWriter out(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    ASSERT_TRUE(hkpRudarSnapshot::saveWorld(source->world, &out, true, nullptr, true));
    hkMemoryStreamReader in(bytes.begin(), bytes.getSize(), hkMemoryStreamReader::BUFFER_BORROW);
    hkResource* resource = nullptr;
    hkpPhysicsData* loaded = hkpRudarSnapshot::load(&in, &resource);
    ASSERT_NE(loaded, nullptr);
    const hkArray<hkpPhysicsSystem*>& systems = loaded->getPhysicsSystems();
    ASSERT_GE(systems.getSize(), 2);
    const hkpPhysicsSystem* last = systems[systems.getSize() - 1];
    ASSERT_TRUE(last->hasContacts());
    const auto* withContacts = static_cast<const hkpPhysicsSystemWithContacts*>(last);
    ASSERT_EQ(withContacts->getContacts().getSize(), 1);
    for (const hkpSerializedAgentNnEntry* r : withContacts->getContacts()) {
        // A loaded record must be usable as it stands: native byte order, body references resolved
        // to real objects, and one full stride of properties for each point, so 4 points with a
        // stride of 8 would need 32 bytes.
        EXPECT_TRUE(r->isNativeByteOrder());
        EXPECT_NE(r->m_bodyA, nullptr);
        EXPECT_GT(r->m_contactPoints.getSize(), 0);
        EXPECT_EQ(r->m_propertiesStream.getSize(), r->m_contactPoints.getSize() * r->m_atom.m_contactPointPropertiesStriding);
    }
    // The loaded data is released through the resource that came with it, not through a reference
    // of its own, so nothing obtained from it may be used after this.
    resource->removeReference();
}

} // namespace
