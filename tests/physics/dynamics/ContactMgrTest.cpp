/*
 * Drives contact managers with the calls a collision agent makes: add a point, refresh it through
 * a process call, remove it, and hand over a time of impact. The fixture sets up two spheres on
 * one island and gets a manager from the world's factory; the tests then read its constraint data,
 * its atom list and the island's totals directly. Points are named by id but stored in list order,
 * so a table from id to index has to follow every removal. Listeners live on the stack of a test
 * and are unregistered before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "physics/dynamics/collide/hkpDynamicsContactMgr.h"
#include "physics/dynamics/common/hkUFloat8.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

// Keeps events as strings in arrival order, so a single comparison of the log checks the kind, the
// id and the order of the events together.
struct Listener : hkpCollisionListener {
    std::vector<std::string> log;
    bool reject = false;
    uint16_t nextDelay = 0;
    uint8_t restitution = 0xFF; // 0xFF: leave the point's restitution alone
    void contactPointAddedCallback(hkpContactAddedEvent& e) override
    {
        log.push_back("added:" + std::to_string(e.m_pointId));
        if (reject) {
            // Rejecting is a field written on the event. The manager acts on it after the
            // callback: the add returns HK_INVALID_CONTACT_POINT and a removed event follows for
            // the id just announced.
            e.m_acceptance = hkpContactAddedEvent::CONTACT_REJECT;
        }
        e.m_nextProcessDelay = nextDelay;
        if (restitution != 0xFF && e.m_properties) {
            e.m_properties->m_restitution = restitution;
        }
    }
    void contactPointRemovedCallback(hkpContactRemovedEvent& e) override
    {
        // The suffix makes a missing properties record visible. A test that expects plain
        // "removed:0" therefore also proves that the record was still there when the event fired.
        log.push_back("removed:" + std::to_string(e.m_pointId) + (e.m_properties ? "" : ":noprops"));
    }
    void contactProcessCallback(hkpContactProcessedEvent&) override { log.push_back("process"); }
};

// Two spheres in the world and a simple-constraint manager made for them by the world's factory,
// driven the way an agent drives it.
struct ContactMgrFixture {
    // Declared first, so it is constructed before the shape and the world are created and
    // destroyed after the destructor body has released them.
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world = new hkpWorld(discreteInfo());
    hkpRigidBody* a;
    hkpRigidBody* b;
    hkpSimpleConstraintContactMgr* mgr = nullptr;
    hkpProcessCollisionOutput* output = new hkpProcessCollisionOutput();

    explicit ContactMgrFixture(int userDatasA = 0, int userDatasB = 0, float restitution = 0.0f)
    {
        a = body(userDatasA, restitution);
        b = body(userDatasB, restitution);
        // The agent's pair: one island, as the broadphase listener makes it.
        hkpWorldOps::mergeIslandsOfEntities(world, a, b);
        // Read after the merge, because the two bodies start on islands of their own and only the
        // merged one holds both. Points added through this output put the constraint into that
        // island.
        output->m_constraintOwner = a->m_simulationIsland;
        // The cast is unchecked. The fixture depends on the factory registered for (1, 1) making
        // simple-constraint managers.
        mgr = static_cast<hkpSimpleConstraintContactMgr*>(world->m_collisionDispatcher->getContactMgrFactory(1, 1)->createContactMgr(
            a->m_collidable, b->m_collidable, *world->m_collisionInput));
    }
    // The manager goes first, while the bodies and the island its constraint may still be in
    // exist. The shape reference is the one from creation and is given up last, after the bodies
    // that use it.
    ~ContactMgrFixture()
    {
        if (mgr) {
            mgr->cleanup();
        }
        delete output;
        delete world;
        shape->removeReference();
    }
    hkpRigidBody* body(int userDatas, float restitution)
    {
        hkpRigidBodyCinfo info;
        info.m_shape = shape;
        info.m_position = nextGridPosition();
        info.m_numUserDatasInContactPointProperties = uint8_t(userDatas);
        info.m_restitution = restitution;
        hkpRigidBody* r = hkCreateObject<hkpRigidBody>(info);
        world->addEntity(r);
        // From here on the world's reference keeps the body alive, so the returned pointer is good
        // for as long as the body stays in the world.
        r->removeReference();
        return r;
    }
    // Returns the new point's id, not its index, or HK_INVALID_CONTACT_POINT. The tag is stored as
    // the x coordinate, which lets a test recognise the point after the list has been reordered or
    // moved. Normal (0, 1, 0) and distance -0.01 are the same for every point added here.
    int add(float tag)
    {
        hkContactPoint p;
        p.setPositionNormalAndDistance(hkVector4(tag, 0, 0), hkVector4(0, 1, 0), -0.01f);
        return mgr->addContactPoint(a->m_collidable, b->m_collidable, *world->m_collisionInput, *output, nullptr, p);
    }
    void remove(int id) { mgr->removeContactPoint(hkContactPointId(id), output->m_constraintOwner); }
    hkpSimpleContactConstraintData& data() { return mgr->m_contactData; }
    // Asks for the atom anew on each call. Growing or shrinking the list can replace it, so a
    // pointer kept across an add or a remove may be stale.
    hkpSimpleContactConstraintAtom* list() { return mgr->m_contactData.m_atom; }
};

TEST(ContactMgr, WithoutUserDatasTheStrideIs20AndAtMost255PointsFit)
{
    ContactMgrFixture f;
    EXPECT_EQ(f.list()->m_contactPointPropertiesStriding, 20);
    // The capacities expected in this and the next test all equal 5120 divided by the stride,
    // rounded down: 5120 / 20 = 256, 5120 / 32 = 160 and 5120 / 252 = 20.
    EXPECT_EQ(f.list()->m_maxNumContactPoints, 256);
    EXPECT_EQ(f.list()->m_numReservedContactPoints, 1);
    EXPECT_EQ(f.list()->m_info.m_index, 3);
    for (int i = 0; i < 255; ++i) {
        ASSERT_NE(f.add(float(i)), HK_INVALID_CONTACT_POINT) << i;
    }
    // The capacity is 256 but the 256th add is refused, and the count stays at 255. A reservation
    // for one more point is then answered with 1.
    EXPECT_EQ(f.add(255.0f), HK_INVALID_CONTACT_POINT);
    EXPECT_EQ(f.data().getNumContactPoints(), 255);
    EXPECT_EQ(f.mgr->reserveContactPoints(1), 1);
}

TEST(ContactMgr, UserDataCountsAreCappedSoTheStrideFitsItsByte)
{
    struct Case {
        int nA, nB, stride, maxPoints;
    };
    // The stride is 20 + 4 x (nA + nB). Counts 2 and 1 give 32. Counts 40 and 40 would give 340,
    // more than a byte holds, so the sum is cut to 58: 20 + 4 x 58 = 252. The last case sits
    // exactly on that cap, since one more value would make 256.
    const Case cases[] = {{2, 1, 32, 160}, {40, 40, 252, 20}, {58, 0, 252, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nA * 100 + c.nB);
        ContactMgrFixture f(c.nA, c.nB);
        EXPECT_EQ(f.list()->m_contactPointPropertiesStriding, c.stride);
        // Checks the sum alone, so how the cut is shared between the two bodies is left open.
        EXPECT_EQ(f.list()->m_numUserDatasForBodyA + f.list()->m_numUserDatasForBodyB, (c.stride - 20) / 4);
        EXPECT_EQ(f.list()->m_maxNumContactPoints, c.maxPoints);
    }
}

TEST(ContactMgr, PairingBitsGrowthAndTheIdTableFollowAddsAndRemoves)
{
    ContactMgrFixture f;
    const int id0 = f.add(0), id1 = f.add(1), id2 = f.add(2), id3 = f.add(3);
    // Takes a list index, not an id, and looks the record up at the time of the call because
    // removals shift the indices.
    auto flags = [&](int i) { return f.data().getProperties(i)->m_contactFlags; };
    using P = hkpContactProperties;
    EXPECT_EQ(flags(0), P::CONTACT_IS_NEW);
    EXPECT_EQ(flags(1), P::CONTACT_IS_NEW | P::CONTACT_PAIRED);
    EXPECT_EQ(flags(2), P::CONTACT_IS_NEW);
    EXPECT_EQ(flags(3), P::CONTACT_IS_NEW | P::CONTACT_PAIRED);
    // Four points were reached by doubling from the single reserved slot: 1, 2, 4.
    EXPECT_EQ(f.list()->m_numReservedContactPoints, 4);
    // Three points remain. 2 x (3 + 1) = 8 is above the 4 reserved, so the list keeps its size.
    f.remove(id3);
    // Removing point 0 of three: the former point 1 comes first and loses its pairing; the id
    // table entries above 0 drop by one.
    f.remove(id0);
    EXPECT_EQ(f.data().getNumContactPoints(), 2);
    EXPECT_EQ(f.data().indexOf(id1), 0);
    EXPECT_EQ(f.data().indexOf(id2), 1);
    EXPECT_EQ(flags(0), P::CONTACT_IS_NEW);
    // The tag of id1, which shows that the contact points moved down together with their
    // properties.
    EXPECT_EQ(f.data().getContactPoints()[0].m_position.v[0], 1.0f);
    f.remove(id2);
    EXPECT_EQ(f.list()->m_numReservedContactPoints, 2); // halved: 2 x (1 + 1) <= 4
    // A list reserved for two grows to four with its third point.
    f.add(5);
    EXPECT_EQ(f.list()->m_numReservedContactPoints, 2);
    f.add(6);
    EXPECT_EQ(f.list()->m_numReservedContactPoints, 4);
    // Worked out: 52 x 4 + 63 = 271, and clearing the low four bits gives 256, so the size stays a
    // multiple of 16.
    EXPECT_EQ(f.list()->m_sizeOfAllAtoms, ((20 + 32) * 4 + 63) & ~15);
}

TEST(ContactMgr, TheConstraintIsInTheIslandExactlyWhileItHasPoints)
{
    ContactMgrFixture f;
    Listener l;
    f.world->addCollisionListener(&l);
    hkpConstraintInstance* c = f.mgr->getContactConstraint();
    EXPECT_EQ(c->m_owner, nullptr);
    const int id = f.add(0);
    EXPECT_EQ(c->m_owner, f.a->m_simulationIsland);
    ASSERT_NE(c->m_internal, nullptr);
    // The solver's record points straight at the atom list, so every reallocation has to update
    // both its pointer and its size. The second and third points below force two of them (1 to 2,
    // 2 to 4).
    EXPECT_EQ(c->m_internal->m_atoms, f.list());
    f.add(1);
    f.add(2); // grows the list: the record follows it
    EXPECT_EQ(c->m_internal->m_atoms, f.list());
    EXPECT_EQ(c->m_internal->m_atomsSize, f.list()->m_sizeOfAllAtoms);
    // The literals are ids. This relies on a fresh manager handing out 0, 1 and 2 in order.
    f.remove(1);
    f.remove(2);
    // Drops the added and removed events so far, leaving the last removal alone in the log.
    l.log.clear();
    f.remove(id);
    EXPECT_EQ(l.log, (std::vector<std::string>{"removed:" + std::to_string(id)}));
    EXPECT_EQ(c->m_owner, nullptr);
    EXPECT_EQ(f.a->m_simulationIsland->m_numConstraints, 0);
    // The list has grown and shrunk since it was entered, so the total returns to zero only if
    // each resize also corrected the island's account.
    EXPECT_EQ(f.a->m_simulationIsland->m_constraintInfo.m_sizeOfSchemas, 0);
    f.world->removeCollisionListener(&l);
}

TEST(ContactMgr, AListenerRejectStillFiresTheRemovedEvent)
{
    ContactMgrFixture f;
    Listener l;
    l.reject = true;
    f.a->addEntityCollisionListener(&l);
    // The event names id 0, so the point already had its id when the listener was asked. Rejecting
    // has to undo all of it: the count, the id and the constraint's place in the island.
    EXPECT_EQ(f.add(0), HK_INVALID_CONTACT_POINT);
    EXPECT_EQ(l.log, (std::vector<std::string>{"added:0", "removed:0"}));
    EXPECT_EQ(f.data().getNumContactPoints(), 0);
    EXPECT_EQ(f.mgr->getContactConstraint()->m_owner, nullptr);
    f.a->removeEntityCollisionListener(&l);
}

// A new point is either finished inside addContactPoint, with impulse and separating distance
// filled in, or the constraint requests a new-contact callback and the solve does it later.
// Restitution or a listener on one of the entities selects the second way.
TEST(ContactMgr, NewPointsAreFinishedAtOnceOrLeftForTheSolveByRestitutionAndListeners)
{
    struct Case {
        const char* what;
        float restitution;
        bool entityListener;
        bool request;
    };
    const Case cases[] = {{"plain", 0.0f, false, false},
                          {"bouncy", 0.5f, false, true},
                          {"listened", 0.0f, true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ContactMgrFixture f(0, 0, k.restitution);
        Listener l;
        if (k.entityListener) {
            f.b->addEntityCollisionListener(&l);
        }
        // Has to come before the add, because the impulse of a point finished at once is computed
        // from the velocities at that moment.
        f.a->getMotion()->setLinearVelocity(hkVector4(0, -3.0f, 0));
        const int id = f.add(0);
        const hkpContactProperties* p = f.data().findProperties(id);
        // The internal record exists here because the first point has just put the constraint into
        // the island.
        const uint8_t request = f.mgr->getContactConstraint()->m_internal->m_callbackRequest;
        EXPECT_EQ((request & hkpConstraintAtom::CALLBACK_REQUEST_NEW_CONTACT_POINT) != 0, k.request);
        const float invMasses = f.a->getMotion()->getMassInv() + f.b->getMotion()->getMassInv();
        // The factor is -0.2 / (sum of inverse masses + 1e-10). With inverse masses adding up to
        // 2, a velocity of -3 gives an impulse of 0.3. The tiny addend keeps the divisor above
        // zero when neither body can move.
        if (!k.request) {
            // v = normal . (vA - vB) = -3
            EXPECT_FLOAT_EQ(p->m_appliedImpulse, -3.0f * (-0.2f / (invMasses + 1e-10f)));
            EXPECT_FLOAT_EQ(p->m_separatingDistance, -0.01f);
        } else {
            // Still zero, since nothing has been solved yet.
            EXPECT_EQ(p->m_appliedImpulse, 0.0f);
        }
        if (k.entityListener) {
            f.b->removeEntityCollisionListener(&l);
        }
    }
}

TEST(ContactMgr, ProcessEventsAreThinnedByTheSmallerDelayAndRefreshThePoints)
{
    struct Case {
        uint16_t delayA, delayB;
        int fired; // of six process calls
    };
    // The smaller delay d of the two bodies counts, and one call in d + 1 fires, starting with the
    // first after a new point. Of six calls, d = 0 fires all, d = 2 fires the first and the
    // fourth, and d = 0xFFFF fires just the first.
    const Case cases[] = {{3, 0, 6}, {2, 5, 2}, {0xFFFF, 0xFFFF, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.delayA) + "," + std::to_string(k.delayB));
        ContactMgrFixture f;
        f.a->m_processContactCallbackDelay = k.delayA;
        f.b->m_processContactCallbackDelay = k.delayB;
        Listener l;
        f.world->addCollisionListener(&l);
        const int id = f.add(0);
        f.output->reset();
        // Points are handed over the way an agent does it: take the slot at the free pointer and
        // advance it. The reset before this rewinds the pointer.
        hkpProcessCdPoint* p = f.output->m_firstFreeContactPoint++;
        p->m_contactPointId = hkContactPointId(id);
        p->m_contact.setPositionNormalAndDistance(hkVector4(7, 0, 0), hkVector4(0, 1, 0), 0.25f);
        l.log.clear();
        for (int i = 0; i < 6; ++i) {
            f.mgr->processContact(f.a->m_collidable, f.b->m_collidable, *f.world->m_collisionInput, *f.output);
        }
        EXPECT_EQ(int(l.log.size()), k.fired);
        // Position 7 and distance 0.25 have replaced the 0 and -0.01 that the point was added
        // with, found through its id.
        EXPECT_EQ(f.data().findPoint(id)->m_position.v[0], 7.0f);
        EXPECT_EQ(f.data().findPoint(id)->getDistance(), 0.25f);
        f.world->removeCollisionListener(&l);
    }
}

// A process event names, for each point the agent hands over, that point's properties record in
// the manager's list, and none for an id whose point is gone.
TEST(ContactMgr, ProcessEventsCarryEachPointsPropertiesAndNoneForAGonePoint)
{
    struct PropertiesListener : hkpCollisionListener {
        std::vector<std::vector<const hkpContactProperties*>> seen;
        void contactProcessCallback(hkpContactProcessedEvent& e) override
        {
            // The pointers are copied out during the callback, because the event's own array does
            // not outlive the call.
            std::vector<const hkpContactProperties*> props;
            for (int i = 0; i < e.m_collisionData->getNumContactPoints(); ++i)
                props.push_back(e.m_pointProperties[i]);
            seen.push_back(props);
        }
    };
    ContactMgrFixture f;
    f.a->m_processContactCallbackDelay = 0; // every process call fires
    f.b->m_processContactCallbackDelay = 0;
    PropertiesListener l;
    f.world->addCollisionListener(&l);
    // Elements of a braced list are evaluated left to right, so the ids belong to the points in
    // list order.
    const int ids[4] = {f.add(0), f.add(1), f.add(2), f.add(3)};
    // The removed id stays in both orders below, once in second and once in third place. A record
    // filled for the wrong slot would show up there.
    f.remove(ids[1]);
    // Two rounds: the second event reuses the stack space of the first.
    const int orders[2][4] = {{ids[3], ids[1], ids[0], ids[2]}, {ids[2], ids[0], ids[1], ids[3]}};
    for (const auto& order : orders) {
        f.output->reset();
        for (int id : order) {
            hkpProcessCdPoint* p = f.output->m_firstFreeContactPoint++;
            p->m_contactPointId = hkContactPointId(id);
            p->m_contact.setPositionNormalAndDistance(hkVector4(float(id), 0, 0), hkVector4(0, 1, 0), 0.0f);
        }
        f.mgr->processContact(f.a->m_collidable, f.b->m_collidable, *f.world->m_collisionInput, *f.output);
        std::vector<const hkpContactProperties*> expected;
        for (int id : order)
            expected.push_back(id == ids[1] ? nullptr : f.data().findProperties(id));
        ASSERT_FALSE(l.seen.empty());
        EXPECT_EQ(l.seen.back(), expected);
        // Three points are left, so any pointer that is not null has to be one of the first three
        // records in the list.
        for (const hkpContactProperties* p : l.seen.back())
            EXPECT_TRUE(p == nullptr || p == f.data().getProperties(0) || p == f.data().getProperties(1) ||
                        p == f.data().getProperties(2));
    }
    EXPECT_EQ(l.seen.size(), 2u);
    f.world->removeCollisionListener(&l);
}

TEST(ContactMgr, FrictionRestitutionAndShapeKeysOfANewPoint)
{
    ContactMgrFixture f(2, 1, 0.25f);
    // Both bodies get the same friction, so the combined value expected below is again 0.5. It is
    // set after the bodies were added but before the point, when it is read.
    f.a->m_material.m_friction = 0.5f;
    f.b->m_material.m_friction = 0.5f;
    // Body A is a child of the collidable (shape key 9), body B the collidable itself.
    hkpCdBody child(f.shape, f.a->m_collidable.m_motion);
    child.m_parent = &f.a->m_collidable;
    child.m_shapeKey = 9;
    hkContactPoint cp;
    cp.setPositionNormalAndDistance(hkVector4(0, 0, 0), hkVector4(0, 1, 0), 0.0f);
    const int id = f.mgr->addContactPoint(child, f.b->m_collidable, *f.world->m_collisionInput, *f.output, nullptr, cp);
    hkpContactProperties* p = f.data().findProperties(id);
    EXPECT_EQ(p->m_friction, UFloat8Encode(0.5f));
    EXPECT_EQ(p->m_restitution, 32); // sqrt(0.25 * 0.25) * 128
    // Body A's two values come first, then body B's one. For A the keys run from the child
    // upwards: 9, then the key of the parent collidable.
    const uint32_t* keys = p->getUserDatas();
    EXPECT_EQ(keys[0], 9u);
    EXPECT_EQ(keys[1], f.a->m_collidable.m_shapeKey);
    EXPECT_EQ(keys[2], f.b->m_collidable.m_shapeKey);
}

// The decisive test: an agent script adds, refreshes and removes random points over many steps.
// After every step the list, the id table, the pairing bits and both size accounts equal a
// model and the list's own figures; ids come back only after they were freed; the constraint is
// in its island exactly while it has points.
TEST(ContactMgr, ScriptedAgentKeepsListIdsPairingAndAccountsLikeAModel)
{
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        ContactMgrFixture f;
        std::mt19937 rng(seed);
        struct ModelPoint {
            int id;
            float tag;
            uint8_t flags;
        };
        // Kept in the same order as the manager's list, so index i means the same point in both.
        std::vector<ModelPoint> model;
        std::vector<bool> live(256, false);
        hkpSimulationIsland* island = f.a->m_simulationIsland;
        hkpConstraintInstance* c = f.mgr->getContactConstraint();
        float nextTag = 1.0f;
        for (int step = 0; step < 400; ++step) {
            // Values 0 to 4 add a point, 5 to 7 remove one, 8 and 9 refresh. An add drawn with 40
            // points in place falls through to a removal, and anything but an add does nothing
            // while the model is empty.
            const int op = int(rng() % 10);
            if (op < 5 && model.size() < 40) {
                const float tag = nextTag++;
                const int id = f.add(tag);
                ASSERT_NE(id, HK_INVALID_CONTACT_POINT);
                ASSERT_FALSE(live[size_t(id)]) << "id handed out twice";
                live[size_t(id)] = true;
                uint8_t flags = hkpContactProperties::CONTACT_IS_NEW;
                // A point pairs with the one before it if that one is not already the second of a
                // pair.
                if (!model.empty() && !(model.back().flags & hkpContactProperties::CONTACT_PAIRED)) {
                    flags |= hkpContactProperties::CONTACT_PAIRED;
                }
                model.push_back({id, tag, flags});
            } else if (op < 8 && !model.empty()) {
                const size_t i = rng() % model.size();
                f.remove(model[i].id);
                live[size_t(model[i].id)] = false;
                model.erase(model.begin() + long(i));
                // The point that moves into the gap loses its pairing and those behind it keep
                // theirs. Removing the first of new, paired, new, paired leaves new, new, paired.
                if (i < model.size()) {
                    model[i].flags &= uint8_t(~hkpContactProperties::CONTACT_PAIRED);
                }
            } else if (!model.empty()) {
                // The agent refreshes some points.
                f.output->reset();
                // About half of the points are refreshed; the position check below also proves
                // that the others kept their old values.
                for (ModelPoint& m : model) {
                    if (rng() % 2) {
                        m.tag = nextTag++;
                        hkpProcessCdPoint* p = f.output->m_firstFreeContactPoint++;
                        p->m_contactPointId = hkContactPointId(m.id);
                        p->m_contact.setPositionNormalAndDistance(hkVector4(m.tag, 0, 0), hkVector4(0, 1, 0), 0.0f);
                    }
                }
                f.mgr->processContact(f.a->m_collidable, f.b->m_collidable, *f.world->m_collisionInput, *f.output);
            }

            const int n = int(model.size());
            ASSERT_EQ(f.data().getNumContactPoints(), n);
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(f.data().indexOf(model[size_t(i)].id), i);
                ASSERT_EQ(f.data().getContactPoints()[i].m_position.v[0], model[size_t(i)].tag);
                ASSERT_EQ(f.data().getProperties(i)->m_contactFlags, model[size_t(i)].flags);
            }
            int liveIds = 0;
            // Freed ids stay in the table as FREE_ID entries, so its size may exceed the number of
            // points.
            for (int k = 0; k < f.data().m_pointIds.getSize(); ++k) {
                liveIds += f.data().m_pointIds[k] != hkpSimpleContactConstraintData::FREE_ID;
            }
            ASSERT_EQ(liveIds, n);
            const int reserved = f.list()->m_numReservedContactPoints;
            ASSERT_GE(reserved, n);
            // The shrink rule: once 2 x (n + 1) no longer exceeds the reserved count, the list
            // must have been halved. One point with four reserved would fail, as 4 is not above 4.
            // Lists reserved for two or fewer are exempt, as is an empty one.
            ASSERT_TRUE(n == 0 || 2 * (n + 1) > reserved || reserved <= 2);
            ASSERT_EQ(c->m_owner != nullptr, n > 0);
            ASSERT_EQ(island->m_numConstraints, n > 0 ? 1 : 0);
            if (n > 0) {
                // Recounted from the atoms themselves, so an error that crept into the running
                // figures over many resizes cannot hide.
                hkpConstraintAtomListInfo figures;
                hkpCollectAtomInfo(f.list(), f.list()->m_sizeOfAllAtoms, figures);
                ASSERT_EQ(c->m_internal->m_sizeOfSchemas, figures.m_sizeOfSchemas);
                ASSERT_EQ(c->m_internal->m_numSolverResults, figures.m_numSolverResults);
                ASSERT_EQ(c->m_internal->m_numSolverElemTemps, figures.m_numSolverElemTemps);
                // This constraint is the only one in the island, so the island's sums have to
                // equal its own figures. The maximum is checked as a lower bound, which lets it
                // stay at an earlier, larger size.
                ASSERT_EQ(island->m_constraintInfo.m_sizeOfSchemas, figures.m_sizeOfSchemas);
                ASSERT_EQ(island->m_constraintInfo.m_numSolverResults, figures.m_numSolverResults);
                ASSERT_EQ(island->m_constraintInfo.m_numSolverElemTemps, figures.m_numSolverElemTemps);
                ASSERT_GE(island->m_constraintInfo.m_maxSizeOfSchema, figures.m_sizeOfSchemas);
                ASSERT_EQ(c->m_internal->m_atoms, f.list());
            } else {
                ASSERT_EQ(island->m_constraintInfo.m_sizeOfSchemas, 0);
                ASSERT_EQ(island->m_constraintInfo.m_numSolverResults, 0);
                ASSERT_EQ(island->m_constraintInfo.m_numSolverElemTemps, 0);
            }
        }
    }
}

} // namespace

namespace {

struct VelocityListener : hkpCollisionListener {
    std::vector<std::string> log;
    float projected = 0.0f;
    bool reject = false;
    void contactPointAddedCallback(hkpContactAddedEvent& e) override
    {
        projected = e.m_projectedVelocity;
        log.push_back(std::string(e.m_eventType == hkpContactAddedEvent::EVENT_TOI ? "toi" : "added") +
                      (e.m_properties ? "" : ":noprops"));
        if (reject) {
            e.m_acceptance = hkpContactAddedEvent::CONTACT_REJECT;
        }
    }
    void contactPointRemovedCallback(hkpContactRemovedEvent& e) override
    {
        log.push_back("removed:" + std::to_string(e.m_pointId));
    }
    void contactProcessCallback(hkpContactProcessedEvent&) override { log.push_back("process"); }
};

TEST(ContactMgr, ReportPairsOnlyTellTheirListeners)
{
    ContactMgrFixture f;
    // The smaller delay, 1, counts, so calls one and three of the four below fire.
    f.a->m_processContactCallbackDelay = 1;
    f.b->m_processContactCallbackDelay = 4;
    auto* report = static_cast<hkpDynamicsContactMgr*>(
        f.world->m_collisionDispatcher->getContactMgrFactory(hkpMaterial::RESPONSE_REPORTING, 1)
            ->createContactMgr(f.a->m_collidable, f.b->m_collidable, *f.world->m_collisionInput));
    ASSERT_EQ(report->getType(), hkpDynamicsContactMgr::CONTACT_MGR_REPORT);
    VelocityListener l;
    f.world->addCollisionListener(&l);
    f.a->getMotion()->setLinearVelocity(hkVector4(0, -2.0f, 0));
    hkContactPoint p;
    p.setPositionNormalAndDistance(hkVector4(0, 0, 0), hkVector4(0, 1, 0), 0.0f);
    // Id 0, no properties, and the velocity of B relative to A along the normal.
    EXPECT_EQ(report->addContactPoint(f.a->m_collidable, f.b->m_collidable, *f.world->m_collisionInput, *f.output,
                                      nullptr, p),
              0);
    EXPECT_FLOAT_EQ(l.projected, 2.0f);
    EXPECT_EQ(report->getContactConstraint(), nullptr);
    // The fixture's own manager has no points, so any constraint found here would come from the
    // report manager.
    EXPECT_EQ(f.a->m_simulationIsland->m_numConstraints, 0);
    // Process events: the first call after a new point fires, then one in every two (delay 1).
    for (int i = 0; i < 4; ++i) {
        report->processContact(f.a->m_collidable, f.b->m_collidable, *f.world->m_collisionInput, *f.output);
    }
    l.reject = true;
    EXPECT_EQ(report->addContactPoint(f.a->m_collidable, f.b->m_collidable, *f.world->m_collisionInput, *f.output,
                                      nullptr, p),
              HK_INVALID_CONTACT_POINT);
    hkpContactPointProperties toiProps;
    float v = -1.0f;
    // The listener still rejects, so the answer is 1. The removed event for an impact carries the
    // invalid id, logged as 65535, since such a point never gets an id of its own.
    EXPECT_EQ(report->addToi(f.a->m_collidable, f.b->m_collidable, *f.world->m_collisionInput, *f.output, 0.5f, p,
                             nullptr, v, toiProps),
              1);
    EXPECT_EQ(l.log, (std::vector<std::string>{"added:noprops", "process", "process", "added:noprops", "removed:0",
                                               "toi:noprops", "removed:65535"}));
    // The fixture cleans up just the manager it made itself, so this one is cleaned up here, while
    // the world and the bodies exist.
    report->cleanup();
    f.world->removeCollisionListener(&l);
}

} // namespace
