/*
 * Checks that a multithreaded world holds its listener lock while it reports phantom overlaps and
 * bodies reaching the broad phase border. The overlap listener and the border each pass their
 * callbacks to a probe, which starts a second thread to try the lock and counts the calls during
 * which it was taken. Both probes point at the simulation's one lock but count separately. The
 * test steps three bodies through these events, removes one by hand, then compares each probe's
 * two counts and checks that the lock has been let go.
 */
#include <gtest/gtest.h>

#include <thread>

#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/dynamics/world/hkpBroadPhaseBorder.h"
#include "physics/dynamics/world/hkpMultiThreadedSimulation.h"

namespace {

using dynamics_test::addBodyAt;
using dynamics_test::discreteInfo;
using dynamics_test::Env;
using dynamics_test::kDt;

// Counts the calls it sees and, in each, whether another thread finds the lock taken.
struct ListenerLockProbe {
    // Borrowed, and must be set before the first callback, since both methods use it unchecked.
    hkCriticalSection* lock = nullptr;
    int calls = 0;
    int heldDuringCall = 0;
    void probe()
    {
        ++calls;
        bool taken = false;
        // The try has to come from another thread: the calling thread may itself be the holder,
        // and its own try would not show whether others are kept out. A successful try is undone
        // on that same thread, and the join makes `taken` readable here.
        std::thread other([&] {
            taken = !lock->tryEnter();
            if (!taken) {
                lock->leave();
            }
        });
        other.join();
        heldDuringCall += taken;
    }
    bool freeNow() const
    {
        bool taken = false;
        std::thread other([&] {
            taken = !lock->tryEnter();
            if (!taken) {
                lock->leave();
            }
        });
        other.join();
        return !taken;
    }
};

struct ProbingOverlapListener : hkpPhantomOverlapListener {
    ListenerLockProbe* probe;
    explicit ProbingOverlapListener(ListenerLockProbe* p) : probe(p) {}
    void onOverlapAdded(hkpOverlapAddedEvent&) override { probe->probe(); }
    void onOverlapRemoved(hkpOverlapRemovedEvent&) override { probe->probe(); }
};

struct ProbingBorder : hkpBroadPhaseBorder {
    ListenerLockProbe* probe;
    std::vector<hkpEntity*> reached;
    ProbingBorder(hkpWorld* w, ListenerLockProbe* p)
        : hkpBroadPhaseBorder(w, hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING), probe(p)
    {
    }
    void onEntityAtBorder(hkpEntity* e) override
    {
        reached.push_back(e);
        probe->probe();
    }
};

TEST(MultiThreadedListenerLock, PhantomAndBorderPairsAreHandledUnderTheListenerLock)
{
    Env env;
    hkpWorldCinfo info = discreteInfo();
    info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED;
    info.m_broadPhaseWorldAabb.m_min = hkVector4(-50, -50, -50, 0);
    info.m_broadPhaseWorldAabb.m_max = hkVector4(50, 50, 50, 0);
    info.m_gravity.setZero4();
    hkpWorld* world = new hkpWorld(info);
    auto* sim = static_cast<hkpMultiThreadedSimulation*>(world->m_simulation);
    hkpBoxShape* shape = hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);

    ListenerLockProbe phantomProbe, borderProbe;
    phantomProbe.lock = borderProbe.lock = &sim->m_listenerLock;
    ProbingBorder* border = hkCreateObject<ProbingBorder>(world, &borderProbe);
    ProbingOverlapListener overlaps(&phantomProbe);
    hkAabb box;
    box.m_min = hkVector4(10, -1, -1, 0);
    box.m_max = hkVector4(12, 1, 1, 0);
    hkpAabbPhantom* phantom = hkCreateObject<hkpAabbPhantom>(box);
    phantom->attachOverlapListener(&overlaps);
    world->addPhantom(phantom);

    // One body placed in the phantom, one flying into it and one flying into the +x plate
    // during the steps.
    hkpRigidBody* placed = addBodyAt(world, shape, hkVector4(11, 0, 0));
    // Its near face starts at z = 3.5, so it covers 2.5 units to touch the phantom at z = 1 and
    // would be out the far side after 5.5. Speed, start and step count therefore belong together.
    hkpRigidBody* flyer = addBodyAt(world, shape, hkVector4(11, 0, 4));
    flyer->setLinearVelocity(hkVector4(0, 0, -60));
    // The +x face starts at 47.5, 2.5 short of the plate at 50, and y = z = 20 keeps it clear of
    // the phantom.
    hkpRigidBody* leaver = addBodyAt(world, shape, hkVector4(47, 20, 20));
    leaver->setLinearVelocity(hkVector4(60, 0, 0));
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(sim->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
    }
    EXPECT_TRUE(phantom->hasOverlap(placed->getCollidable()));
    EXPECT_TRUE(phantom->hasOverlap(flyer->getCollidable()));
    EXPECT_GE(phantomProbe.calls, 2);
    ASSERT_EQ(border->reached.size(), 1u);
    EXPECT_EQ(border->reached[0], leaver);
    // Keeps the body alive past its removal, because its collidable is still looked up afterwards.
    placed->addReference();
    world->removeEntity(placed);
    EXPECT_FALSE(phantom->hasOverlap(placed->getCollidable()));
    placed->removeReference();

    // Compared after removeEntity, so a callback made outside a step counts as well.
    EXPECT_EQ(phantomProbe.heldDuringCall, phantomProbe.calls);
    EXPECT_EQ(borderProbe.heldDuringCall, borderProbe.calls);
    EXPECT_TRUE(phantomProbe.freeNow());

    world->removePhantom(phantom);
    phantom->removeReference();
    delete world;
    border->removeReference();
    shape->removeReference();
}

} // namespace
