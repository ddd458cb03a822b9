/*
 * Checks what box and shape phantoms list as overlapping, who is told about it, and what rays,
 * casts and distance queries against that list return. A test puts fixed bodies and phantoms into
 * a fixture's world, then moves, removes or queries them and compares the result with a layout
 * worked out by hand or by brute force. Small listeners and collectors write to a shared log or
 * count calls, so call order can be compared too. Changes made under the critical operations lock
 * take effect at the unlock, and the tests concerned look on both sides of it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "physics/agents/agent/hkpCdPointCollector.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/broadphase/hkpBroadPhase.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/shape/hkpShapeRayCastInput.h"
#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/dynamics/world/hkpRayCastOutput.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

hkAabb box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    hkAabb b;
    b.m_min = hkVector4(x0, y0, z0, 0.0f);
    b.m_max = hkVector4(x1, y1, z1, 0.0f);
    return b;
}

// Holds a world and one box shape with half extents 0.2, so a body at 1 spans 0.8 to 1.2 on each
// axis. The member env is declared first, so it is built before the world and destroyed after the
// destructor body has deleted it.
struct PhantomFixture {
    Env env;
    hkpWorld* world;
    hkpBoxShape* shape;
    PhantomFixture()
    {
        hkpWorldCinfo info = discreteInfo();
        world = new hkpWorld(info);
        shape = hkCreateObject<hkpBoxShape>(hkVector4(0.2f, 0.2f, 0.2f, 0.0f), 0.0f);
    }
    ~PhantomFixture()
    {
        delete world;
        shape->removeReference();
    }
    // The world ends up as the only owner, because the creation reference is dropped once
    // addEntity has taken its own. The returned pointer is borrowed: a test that removes the body
    // and still needs it must call addReference first. The same holds for phantom().
    hkpRigidBody* bodyAt(float x, float y, float z)
    {
        hkpRigidBody* b = makeBody(shape, hkpMotion::MOTION_FIXED);
        b->setPosition(hkVector4(x, y, z, 0.0f));
        world->addEntity(b);
        b->removeReference();
        return b;
    }
    hkpAabbPhantom* phantom(const hkAabb& b)
    {
        hkpAabbPhantom* p = hkCreateObject<hkpAabbPhantom>(b);
        world->addPhantom(p);
        p->removeReference();
        return p;
    }
};

// Logs every call with its own name; may veto one collidable.
struct LogOverlap : hkpPhantomOverlapListener {
    std::string name;
    std::vector<std::string>* log;
    const hkpCollidable* veto = nullptr;
    std::vector<bool> removedWasAdded;
    // The verdict as it stood on entry, before this listener's own veto. A listener called after
    // the vetoing one therefore records REJECT, while the vetoing one records what it was handed;
    // -1 means no call yet.
    int verdictSeen = -1;
    LogOverlap(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    void onOverlapAdded(hkpOverlapAddedEvent& e) override
    {
        log->push_back(name + "+");
        verdictSeen = e.m_verdict;
        if (e.m_collidable == veto) {
            e.m_verdict = hkpOverlapAddedEvent::REJECT;
        }
    }
    void onOverlapRemoved(hkpOverlapRemovedEvent& e) override
    {
        log->push_back(name + "-");
        removedWasAdded.push_back(e.m_wasAdded);
    }
};

struct LogPhantom : hkpPhantomListener {
    std::string name;
    std::vector<std::string>* log;
    LogPhantom(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    void onPhantomAdded(hkpPhantom*) override { log->push_back(name + " added"); }
    void onPhantomRemoved(hkpPhantom*) override { log->push_back(name + " removed"); }
    void onPhantomDeleted(hkpPhantom*) override { log->push_back(name + " deleted"); }
};

TEST(Phantom, ListsTheCollidablesItsBoxOverlapsAndForgetsThemWhenTheyGo)
{
    PhantomFixture f;
    hkpRigidBody* inside = f.bodyAt(1, 1, 1);
    f.bodyAt(5, 5, 5);
    hkpAabbPhantom* p = f.phantom(box(0, 0, 0, 2, 2, 2));
    ASSERT_EQ(p->getOverlappingCollidables().getSize(), 1);
    EXPECT_EQ(p->getOverlappingCollidables()[0], inside->getCollidable());
    EXPECT_TRUE(p->hasOverlap(inside->getCollidable()));

    hkpRigidBody* later = f.bodyAt(1.5f, 1, 1);
    EXPECT_TRUE(p->hasOverlap(later->getCollidable()));
    f.world->removeEntity(inside);
    ASSERT_EQ(p->getOverlappingCollidables().getSize(), 1);
    EXPECT_EQ(p->getOverlappingCollidables()[0], later->getCollidable());

    p->assignAabb(box(4, 4, 4, 6, 6, 6));
    ASSERT_EQ(p->getOverlappingCollidables().getSize(), 1);
    EXPECT_NE(p->getOverlappingCollidables()[0], later->getCollidable());

    // Leaving the world lets go of every overlap.
    p->addReference();
    f.world->removePhantom(p);
    EXPECT_EQ(p->getOverlappingCollidables().getSize(), 0);
    EXPECT_EQ(p->getWorld(), nullptr);
    EXPECT_EQ(f.world->getPhantoms().getSize(), 0);
    p->removeReference();
}

TEST(Phantom, OverlapListenersAreCalledLastAddedFirstAndAVetoKeepsTheCollidableOut)
{
    std::vector<std::string> log;
    // The log and the listeners are declared before the fixture, so they are destroyed after it:
    // the world's teardown can still call them.
    LogOverlap l1("L1", &log), l2("L2", &log), l3("L3", &log);
    PhantomFixture f;
    hkpAabbPhantom* p = hkCreateObject<hkpAabbPhantom>(box(0, 0, 0, 2, 2, 2));
    p->attachOverlapListener(&l1);
    p->attachOverlapListener(&l2);
    p->attachOverlapListener(&l3);
    f.world->addPhantom(p);
    p->removeReference();

    hkpRigidBody* a = f.bodyAt(1, 1, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"L3+", "L2+", "L1+"}));

    // L2 vetoes b: L1, called after L2, sees the reject.
    hkpRigidBody* probe = makeBody(f.shape, hkpMotion::MOTION_FIXED);
    probe->setPosition(hkVector4(1.5f, 1, 1, 0));
    // Set before addEntity because the overlap event fires inside that call. L3 runs first, L2
    // writes REJECT, and L1 then finds it in verdictSeen.
    l2.veto = probe->getCollidable();
    f.world->addEntity(probe);
    EXPECT_EQ(l1.verdictSeen, hkpOverlapAddedEvent::REJECT);
    EXPECT_FALSE(p->hasOverlap(probe->getCollidable()));
    ASSERT_EQ(p->getOverlappingCollidables().getSize(), 1);

    log.clear();
    // The rejected body still produces a removal call for each of the three listeners; only
    // m_wasAdded tells them that it was not listed. A listener that pairs additions with removals
    // must look at that flag.
    f.world->removeEntity(probe);
    probe->removeReference();
    EXPECT_EQ(log, (std::vector<std::string>{"L3-", "L2-", "L1-"}));
    ASSERT_EQ(l1.removedWasAdded.size(), 1u);
    EXPECT_FALSE(l1.removedWasAdded[0]);

    f.world->removeEntity(a);
    ASSERT_EQ(l1.removedWasAdded.size(), 2u);
    EXPECT_TRUE(l1.removedWasAdded[1]);

    // Detaching keeps the order of the others; an unattached listener changes nothing.
    p->detachOverlapListener(&l2);
    ASSERT_EQ(p->m_overlapListeners.getSize(), 2);
    EXPECT_EQ(p->m_overlapListeners[0], &l1);
    EXPECT_EQ(p->m_overlapListeners[1], &l3);
    const size_t before = f.env.errors.reports.size();
    p->detachOverlapListener(&l2);
    EXPECT_EQ(p->m_overlapListeners.getSize(), 2);
    EXPECT_EQ(f.env.errors.reports.size(), before + 1);
}

TEST(Phantom, RemovingACollidableMovesTheLastListedIntoItsSlot)
{
    PhantomFixture f;
    hkpAabbPhantom* p = f.phantom(box(0, 0, 0, 4, 2, 2));
    hkpRigidBody* a = f.bodyAt(1, 1, 1);
    hkpRigidBody* b = f.bodyAt(2, 1, 1);
    hkpRigidBody* c = f.bodyAt(3, 1, 1);
    ASSERT_EQ(p->getOverlappingCollidables().getSize(), 3);
    // The list goes from a, b, c to c, b: slot 0 is refilled with the last entry instead of
    // shifting the rest down. Code that removes while walking the list by index must allow for
    // this, and no caller can rely on the order of entry.
    f.world->removeEntity(a);
    ASSERT_EQ(p->getOverlappingCollidables().getSize(), 2);
    EXPECT_EQ(p->getOverlappingCollidables()[0], c->getCollidable());
    EXPECT_EQ(p->getOverlappingCollidables()[1], b->getCollidable());
}

TEST(Phantom, MovesWhileTheWorldIsLockedWaitForTheUnlock)
{
    PhantomFixture f;
    hkpRigidBody* a = f.bodyAt(1, 1, 1);
    hkpAabbPhantom* p = f.phantom(box(4, 4, 4, 6, 6, 6));
    EXPECT_EQ(p->getOverlappingCollidables().getSize(), 0);
    // While the lock is held the move becomes one pending operation and the old list stays
    // readable. Unlocking runs the queue, and only then does the body at 1 appear.
    f.world->lockCriticalOperations();
    p->assignAabb(box(0, 0, 0, 2, 2, 2));
    EXPECT_EQ(p->getOverlappingCollidables().getSize(), 0);
    EXPECT_EQ(f.world->m_pendingOperationsCount, 1);
    f.world->unlockCriticalOperations();
    ASSERT_EQ(p->getOverlappingCollidables().getSize(), 1);
    EXPECT_EQ(p->getOverlappingCollidables()[0], a->getCollidable());

    // Actions may move phantoms while the world is otherwise locked; the phantom count alone
    // also defers.
    f.world->m_criticalOperationsLockCountForPhantoms = 1;
    p->assignAabb(box(4, 4, 4, 6, 6, 6));
    EXPECT_EQ(p->getOverlappingCollidables().getSize(), 1);
    f.world->m_criticalOperationsLockCountForPhantoms = 0;
    // Clearing the count by hand does not run the queue as unlockCriticalOperations does, so the
    // pending move has to be executed explicitly.
    f.world->executePendingOperations();
    EXPECT_EQ(p->getOverlappingCollidables().getSize(), 0);

    // Adding and removing phantoms are queued as well.
    hkpAabbPhantom* q = hkCreateObject<hkpAabbPhantom>(box(0, 0, 0, 2, 2, 2));
    f.world->lockCriticalOperations();
    // The null result means queued, not failed. q keeps its creation reference through both queued
    // calls, so its world pointer can still be read after the removal has been carried out.
    EXPECT_EQ(f.world->addPhantom(q), nullptr);
    EXPECT_EQ(q->getWorld(), nullptr);
    f.world->unlockCriticalOperations();
    EXPECT_EQ(q->getWorld(), f.world);
    EXPECT_TRUE(q->hasOverlap(a->getCollidable()));
    f.world->lockCriticalOperations();
    f.world->removePhantom(q);
    EXPECT_EQ(q->getWorld(), f.world);
    f.world->unlockCriticalOperations();
    EXPECT_EQ(q->getWorld(), nullptr);
    q->removeReference();
}

TEST(Phantom, WorldAndOwnPhantomListenersHearAddRemoveAndDeletion)
{
    std::vector<std::string> log;
    LogPhantom w1("W1", &log), w2("W2", &log), o1("O1", &log), o2("O2", &log);
    PhantomFixture f;
    f.world->addPhantomListener(&w1);
    f.world->addPhantomListener(&w2);
    hkpAabbPhantom* p = hkCreateObject<hkpAabbPhantom>(box(0, 0, 0, 1, 1, 1));
    p->attachPhantomListener(&o1);
    p->attachPhantomListener(&o2);
    f.world->addPhantom(p);
    // Two orders combine here: the world's listeners run before the phantom's own, and within each
    // group the last added runs first.
    EXPECT_EQ(log, (std::vector<std::string>{"W2 added", "W1 added", "O2 added", "O1 added"}));
    log.clear();
    f.world->removePhantom(p);
    EXPECT_EQ(log, (std::vector<std::string>{"W2 removed", "W1 removed", "O2 removed", "O1 removed"}));
    log.clear();

    // Removing a phantom that is not in the world changes nothing and reports.
    const size_t before = f.env.errors.reports.size();
    f.world->removePhantom(p);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(f.env.errors.reports.size(), before + 1);

    // A clone copies the listeners and the box, not the overlaps.
    hkpPhantom* c = p->clonePhantom();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->getPhantomType(), PHANTOM_AABB);
    EXPECT_EQ(c->m_phantomListeners.getSize(), 2);
    hkAabb cb;
    c->computeAabb(cb);
    EXPECT_EQ(cb.m_max.v[0], 1.0f);
    // Drops the last reference, so the phantom is destroyed and its own listeners hear it; the
    // world listeners stay silent because p has left the world. The clone carries the same two
    // listeners and would add two more lines, so the log is compared before c is released.
    p->removeReference();
    EXPECT_EQ(log, (std::vector<std::string>{"O2 deleted", "O1 deleted"}));
    c->removeReference();
}

TEST(Phantom, BatchesAddAndRemoveManyPhantomsAndSkipThoseThatDoNotFit)
{
    std::vector<std::string> log;
    LogPhantom w("W", &log);
    PhantomFixture f;
    f.world->addPhantomListener(&w);
    hkpRigidBody* a = f.bodyAt(1, 1, 1);
    hkpAabbPhantom* p[3];
    for (int i = 0; i < 3; ++i) {
        p[i] = hkCreateObject<hkpAabbPhantom>(box(0, 0, 0, 2 + float(i), 2, 2));
    }
    hkpAabbPhantom* outsider = f.phantom(box(50, 50, 50, 51, 51, 51));
    const int objects = f.world->m_broadPhase->getObjectCount();

    hkpPhantom* batch[4] = {p[0], nullptr, p[1], p[2]};
    f.world->lockCriticalOperations();
    f.world->addPhantomBatch(batch, 4);
    EXPECT_EQ(p[0]->getWorld(), nullptr);
    f.world->unlockCriticalOperations();
    EXPECT_EQ(f.world->m_broadPhase->getObjectCount(), objects + 3);
    EXPECT_EQ(log.size(), 4u); // the outsider and the three of the batch
    // Three entries each: the body a and the two other batch members. The phantom itself is not in
    // its own list.
    for (hkpAabbPhantom* q : p) {
        EXPECT_EQ(q->getWorld(), f.world);
        EXPECT_TRUE(q->hasOverlap(a->getCollidable()));
        // The batch members see each other as well.
        EXPECT_EQ(q->getOverlappingCollidables().getSize(), 3);
    }

    // A phantom that is not in the world (here: one removed meanwhile) is reported and skipped;
    // the others leave.
    outsider->addReference();
    f.world->removePhantom(outsider);
    const size_t before = f.env.errors.reports.size();
    hkpPhantom* leaving[3] = {p[0], outsider, p[2]};
    f.world->removePhantomBatch(leaving, 3);
    EXPECT_EQ(f.env.errors.reports.size(), before + 1);
    EXPECT_EQ(p[0]->getWorld(), nullptr);
    EXPECT_EQ(p[2]->getWorld(), nullptr);
    ASSERT_EQ(f.world->getPhantoms().getSize(), 1);
    EXPECT_EQ(f.world->getPhantoms()[0], p[1]);
    EXPECT_EQ(p[1]->getOverlappingCollidables().getSize(), 1);
    EXPECT_EQ(p[0]->getOverlappingCollidables().getSize(), 0);
    for (hkpAabbPhantom* q : p) {
        q->removeReference();
    }
    outsider->removeReference();
}

TEST(Phantom, OverlapListsEqualBruteForceBoxOverlapsAfterRandomMoves)
{
    // Bodies at whole coordinates with half extent 0.2; phantom boxes run from i + 0.4 to j + 0.6.
    // A body at c overlaps a phantom span on an axis when i < c <= j, two spans overlap when
    // i1 <= j2 and i2 <= j1: no case lies near a boundary.
    PhantomFixture f;
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> coord(0, 9), len(0, 4);
    struct Body {
        hkpRigidBody* body;
        int c[3];
    };
    std::vector<Body> bodies;
    for (int i = 0; i < 60; ++i) {
        Body b;
        for (int& k : b.c) k = coord(rng);
        b.body = f.bodyAt(float(b.c[0]), float(b.c[1]), float(b.c[2]));
        bodies.push_back(b);
    }
    // The model side of a phantom, in whole numbers. On one axis, lo = 2 and hi = 4 give a box
    // from 2.4 to 4.6: it meets bodies at 3 (2.8 to 3.2) and 4 (3.8 to 4.2), but not 2 (ends at
    // 2.2) or 5 (starts at 4.8). With lo equal to hi no body can overlap, and only other phantoms
    // can be listed.
    struct Ph {
        hkpAabbPhantom* p;
        int lo[3], hi[3];
    };
    // Draws new numbers into the model and returns the box built from those same numbers, so the
    // model and the phantom change together. A box that is drawn but not assigned would break the
    // comparison.
    auto place = [&](Ph& ph) {
        for (int k = 0; k < 3; ++k) {
            ph.lo[k] = coord(rng);
            ph.hi[k] = ph.lo[k] + len(rng);
        }
        return box(ph.lo[0] + 0.4f, ph.lo[1] + 0.4f, ph.lo[2] + 0.4f, ph.hi[0] + 0.6f, ph.hi[1] + 0.6f,
                   ph.hi[2] + 0.6f);
    };
    std::vector<Ph> phantoms(8);
    for (Ph& ph : phantoms) {
        ph.p = f.phantom(place(ph));
    }
    size_t seen = 0, seenPhantoms = 0;
    for (int round = 0; round < 200; ++round) {
        Ph& moved = phantoms[rng() % phantoms.size()];
        moved.p->assignAabb(place(moved));
        if (round % 10 == 0) {
            // A body leaves and comes back somewhere else.
            Body& b = bodies[rng() % bodies.size()];
            b.body->addReference();
            f.world->removeEntity(b.body);
            for (int& k : b.c) k = coord(rng);
            b.body->setPosition(hkVector4(float(b.c[0]), float(b.c[1]), float(b.c[2]), 0.0f));
            f.world->addEntity(b.body);
            b.body->removeReference();
        }
        // All phantoms are checked in every round, not just the moved one, because a move also
        // changes the lists of the phantoms it enters or leaves.
        for (const Ph& ph : phantoms) {
            std::vector<const hkpCollidable*> expected;
            for (const Body& b : bodies) {
                bool in = true;
                for (int k = 0; k < 3; ++k) in = in && ph.lo[k] < b.c[k] && b.c[k] <= ph.hi[k];
                if (in) expected.push_back(b.body->getCollidable());
            }
            for (const Ph& other : phantoms) {
                if (&other == &ph) continue;
                bool in = true;
                for (int k = 0; k < 3; ++k) in = in && ph.lo[k] <= other.hi[k] && other.lo[k] <= ph.hi[k];
                if (in) expected.push_back(other.p->getCollidable());
            }
            std::vector<const hkpCollidable*> got(ph.p->getOverlappingCollidables().begin(),
                                                  ph.p->getOverlappingCollidables().end());
            seen += expected.size();
            for (const hkpCollidable* c : expected) {
                seenPhantoms += c->m_broadPhaseHandle.m_type == hkpWorldObject::BROAD_PHASE_PHANTOM;
            }
            // Sorted because the engine's order depends on the sequence of additions and slot
            // refills. Comparing whole vectors also catches a collidable listed twice.
            std::sort(expected.begin(), expected.end());
            std::sort(got.begin(), got.end());
            ASSERT_EQ(got, expected) << "round " << round;
        }
    }
    // Guards against an empty pass: if the drawn boxes met almost nothing, got and expected would
    // agree with both lists empty. The sums run over 200 rounds with 8 phantoms each.
    EXPECT_GT(seen, 400u);
    EXPECT_GT(seenPhantoms, 50u);
}

hkTransform at(float x, float y, float z)
{
    hkTransform t;
    t.m_rotation.setIdentity();
    t.m_translation = hkVector4(x, y, z, 0.0f);
    return t;
}

// Adds a sphere of radius 1 and registers the collision agents with the dispatcher, before any
// query or cast needs one for a pair of shapes.
struct ShapeFixture : PhantomFixture {
    hkpSphereShape* sphere;
    ShapeFixture()
    {
        hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        sphere = hkCreateObject<hkpSphereShape>(1.0f);
    }
    ~ShapeFixture() { sphere->removeReference(); }
    hkpShapePhantom* shapePhantom(const hkTransform& t, int kind = PHANTOM_SIMPLE_SHAPE)
    {
        hkpShapePhantom* p = kind == PHANTOM_SIMPLE_SHAPE
                                 ? static_cast<hkpShapePhantom*>(hkCreateObject<hkpSimpleShapePhantom>(sphere, t))
                                 : hkCreateObject<hkpCachingShapePhantom>(sphere, t);
        world->addPhantom(p);
        p->removeReference();
        return p;
    }
};

struct CountingPairs : hkpCdBodyPairCollector {
    int calls = 0;
    bool stopAtFirst;
    explicit CountingPairs(bool stop) : stopAtFirst(stop) {}
    void addCdBodyPair(const hkpCdBody&, const hkpCdBody&) override
    {
        ++calls;
        m_earlyOut = stopAtFirst;
    }
};

TEST(ShapePhantom, ListsOnlyCollidablesWithAShapeWhileBoxPhantomsListEveryOverlap)
{
    std::vector<std::string> log;
    LogOverlap l("S", &log);
    ShapeFixture f;
    hkpAabbPhantom* boxPhantom = f.phantom(box(-2, -2, -2, 2, 2, 2));
    hkpSimpleShapePhantom* s = hkCreateObject<hkpSimpleShapePhantom>(f.sphere, at(0, 0, 0));
    // Attached before addPhantom, so an event for the box phantom already in the world would show
    // up in the log.
    s->attachOverlapListener(&l);
    f.world->addPhantom(s);
    s->removeReference();
    EXPECT_EQ(s->getMotionStatePtr(), s->getCollidable()->m_motion);
    EXPECT_TRUE(log.empty()); // the box phantom has no shape
    EXPECT_FALSE(s->hasOverlap(boxPhantom->getCollidable()));
    EXPECT_TRUE(boxPhantom->hasOverlap(s->getCollidable()));

    hkpRigidBody* b = f.bodyAt(0.5f, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"S+"}));
    ASSERT_EQ(s->getNumDetails(), 1);
    EXPECT_EQ(s->getDetailCollidable(0), b->getCollidable());

    // Moving away drops the body; the shape phantom's removal reports it as listed.
    s->assignPosition(hkVector4(0, 50, 0, 0), 0.0f);
    EXPECT_EQ(s->getNumDetails(), 0);
    // One entry only: the phantom left the box phantom's region in the same move, but a collidable
    // that raised no added event raises no removed event either.
    ASSERT_EQ(l.removedWasAdded.size(), 1u);
    EXPECT_TRUE(l.removedWasAdded[0]);
    EXPECT_FALSE(boxPhantom->hasOverlap(s->getCollidable()));
    s->assignTransform(at(0.4f, 0, 0));
    EXPECT_TRUE(s->hasOverlap(b->getCollidable()));
}

TEST(ShapePhantom, QueriesVisitEveryOverlapAndPenetrationsStopAtTheCollectorsEarlyOut)
{
    for (int kind : {PHANTOM_SIMPLE_SHAPE, PHANTOM_CACHING_SHAPE}) {
        SCOPED_TRACE(kind);
        ShapeFixture f;
        hkpRigidBody* nearBody = f.bodyAt(1.1f, 0, 0);    // face at 0.9: 0.1 inside the sphere
        f.bodyAt(0, -1.25f, 0);                           // face at -1.05: 0.05 outside
        hkpShapePhantom* s = f.shapePhantom(at(0, 0, 0), kind);
        // The lower body is 0.05 away from the sphere yet counted: the list comes from broad phase
        // boxes, which reach beyond the shapes, and not from exact contact.
        ASSERT_EQ(s->getNumDetails(), 2);

        hkpClosestCdPointCollector closest;
        s->queryClosestPoints(closest);
        ASSERT_TRUE(closest.hasHit());
        EXPECT_EQ(closest.m_hitPoint.m_rootCollidableB, nearBody->getCollidable());
        EXPECT_NEAR(closest.m_hitPoint.m_contact.getDistance(), -0.1f, 1e-3f);

        // A second body 0.1 deep, with its face at 0.9 on y. Three are now listed but only two
        // penetrate, so the counter that lets the query run on ends at 2.
        f.bodyAt(0, 1.1f, 0);
        ASSERT_EQ(s->getNumDetails(), 3);
        CountingPairs all(false), first(true);
        s->queryPenetrations(all);
        EXPECT_EQ(all.calls, 2);
        s->queryPenetrations(first);
        EXPECT_EQ(first.calls, 1);
    }
}

TEST(ShapePhantom, MoveAndCastSweepsTheOverlapListAndFindsTheFirstHit)
{
    for (int kind : {PHANTOM_SIMPLE_SHAPE, PHANTOM_CACHING_SHAPE}) {
        SCOPED_TRACE(kind);
        ShapeFixture f;
        hkpRigidBody* wall = f.bodyAt(3.2f, 0, 0); // face at 3.0
        hkpShapePhantom* s = f.shapePhantom(at(0, 0, 0), kind);
        EXPECT_EQ(s->getNumDetails(), 0);

        // Casting to the current position still widens the box by the start tolerance.
        hkpLinearCastRequest still;
        still.m_to = hkVector4(0, 0, 0, 0);
        // The sphere's front is at 1 and the tolerance adds 2.5, so the box reaches at least 3.5
        // and takes in the wall at 3.0. Listing is not hitting: with no travel, the collector
        // stays empty.
        still.m_startTolerance = 2.5f;
        hkpClosestCdPointCollector none;
        s->moveAndCast(hkVector4(0, 0, 0, 0), still, none, nullptr);
        EXPECT_TRUE(s->hasOverlap(wall->getCollidable()));
        EXPECT_FALSE(none.hasHit());

        hkpLinearCastRequest go;
        go.m_to = hkVector4(10, 0, 0, 0);
        hkpClosestCdPointCollector hit;
        // The phantom is put at x = -10 and its list then covers the whole way to 10, so the wall
        // is listed although it is far from the start.
        s->moveAndCast(hkVector4(-10, 0, 0, 0), go, hit, nullptr);
        EXPECT_TRUE(s->hasOverlap(wall->getCollidable()));
        // For a cast, getDistance carries the fraction of the path travelled, not a signed length
        // as it does for queryClosestPoints.
        ASSERT_TRUE(hit.hasHit());
        // The sphere's front reaches x = 3 when its centre is at 2: fraction 12 / 20.
        EXPECT_NEAR(hit.m_hitPoint.m_contact.getDistance(), 0.6f, 0.01f);
    }
}

struct RayHits : hkpRayHitCollector {
    std::vector<std::pair<const hkpCdBody*, float>> hits;
    // The hit names a leaf, which for a nested shape is a child body; walking up m_parent ends at
    // the root collidable, the level at which the test compares. Nothing here asks the ray to stop
    // after a hit.
    void addRayHit(const hkpCdBody& leaf, const hkpShapeRayCastOutput& out) override
    {
        const hkpCdBody* root = &leaf;
        while (root->m_parent) root = root->m_parent;
        hits.push_back({root, out.m_hitFraction});
    }
};

TEST(AabbPhantomQueries, RaysAndLinearCastsMeetOnlyTheListedCollidables)
{
    ShapeFixture f;
    hkpRigidBody* outside = f.bodyAt(-3, 1, 1);
    hkpRigidBody* a = f.bodyAt(1, 1, 1);
    hkpRigidBody* b = f.bodyAt(3, 1, 1);
    hkpAabbPhantom* p = f.phantom(box(0, 0, 0, 4, 2, 2));
    ASSERT_EQ(p->getOverlappingCollidables().getSize(), 2);

    hkpWorldRayCastInput ray;
    ray.m_from = hkVector4(-5, 1, 1, 0);
    ray.m_to = hkVector4(5, 1, 1, 0);
    RayHits hits;
    // The ray has length 10 and starts at -5. The face at 0.8 gives (0.8 + 5) / 10 = 0.58 and the
    // one at 2.8 gives 0.78; the body at -3 would come first at 0.18 if the whole world were
    // tested. The loop matches hits by body, so their order does not matter.
    p->castRay(ray, hits);
    ASSERT_EQ(hits.hits.size(), 2u); // the body before the box is not listed
    for (const auto& h : hits.hits) {
        EXPECT_NE(h.first, outside->getCollidable());
        const float face = h.first == a->getCollidable() ? 0.8f : 2.8f;
        EXPECT_NEAR(h.second, (face + 5.0f) / 10.0f, 1e-4f);
    }

    // The closest form keeps the nearer box and turns its normal into world space: the second
    // box is rotated a quarter turn about z, and a ray from +x meets its +x face.
    hkpRayCastOutput out;
    p->castRayClosest(ray, out);
    ASSERT_TRUE(out.hasHit());
    EXPECT_EQ(out.m_rootCollidable, a->getCollidable());
    EXPECT_NEAR(out.m_hitFraction, 0.58f, 1e-4f);
    // After the turn the face pointing to world +x is the body's local -y face. An unrotated
    // normal would read (0, -1, 0), so the checks on both components tell the two apart. The box
    // is as deep as it is wide, which keeps the face at 3.2.
    b->setRotation(hkQuaternion(hkVector4(0, 0, 1, 0), 1.5707964f));
    hkpWorldRayCastInput back;
    back.m_from = hkVector4(5, 1.05f, 1, 0);
    back.m_to = hkVector4(-5, 1.05f, 1, 0);
    hkpRayCastOutput outBack;
    p->castRayClosest(back, outBack);
    ASSERT_EQ(outBack.m_rootCollidable, b->getCollidable());
    EXPECT_NEAR(outBack.m_hitFraction, (5.0f - 3.2f) / 10.0f, 1e-4f);
    EXPECT_NEAR(outBack.m_normal.v[0], 1.0f, 1e-5f);
    EXPECT_NEAR(outBack.m_normal.v[1], 0.0f, 1e-5f);

    // A sphere of radius 1 cast from x = -3 to 5: its front meets the first box's face at 0.8.
    hkpRigidBody* ball = makeBody(f.sphere, hkpMotion::MOTION_KEYFRAMED);
    // The ball starts on the spot of the body at -3, which overlaps it from the outset. That body
    // is not in the phantom's list, so the first hit is a: the centre stops at -0.2, after 2.8 of
    // 8 units.
    ball->setPosition(hkVector4(-3, 1, 1, 0));
    hkpLinearCastRequest req;
    req.m_to = hkVector4(5, 1, 1, 0);
    hkpClosestCdPointCollector closest;
    p->linearCast(ball->getCollidable(), req, closest, nullptr);
    // The ball is in no world: the phantom's world supplies the input.
    ASSERT_TRUE(closest.hasHit());
    EXPECT_EQ(closest.m_hitPoint.m_rootCollidableB, a->getCollidable());
    EXPECT_NEAR(closest.m_hitPoint.m_contact.getDistance(), 2.8f / 8.0f, 0.01f);
    ball->removeReference();
}

TEST(ShapePhantom, ShapeChangesAreQueuedWhileLockedAndRefreshTheOverlaps)
{
    std::vector<std::string> log;
    LogPhantom own("O", &log);
    ShapeFixture f;
    f.bodyAt(2.5f, 0, 0);
    hkpShapePhantom* s = f.shapePhantom(at(0, 0, 0));
    s->attachPhantomListener(&own);
    EXPECT_EQ(s->getNumDetails(), 0);
    hkpSphereShape* big = hkCreateObject<hkpSphereShape>(3.0f);
    f.world->lockCriticalOperations();
    // False means the change was queued; getShape answers with the old sphere until the unlock.
    // The new radius of 3 then reaches the body at 2.5, which begins at 2.3. The test's own
    // reference to big is held past the unlock, so the shape is alive when the queue runs.
    EXPECT_FALSE(s->setShape(big));
    EXPECT_EQ(s->getShape(), f.sphere);
    f.world->unlockCriticalOperations();
    EXPECT_EQ(s->getShape(), big);
    EXPECT_EQ(s->getNumDetails(), 1);
    // The default shape-change call reads as a removal and an addition.
    EXPECT_EQ(log, (std::vector<std::string>{"O removed", "O added"}));
    big->removeReference();
}

} // namespace
