/*
 * Checks how a physics context keeps its list of worlds and tells others about changes. Worlds
 * that come and go are reported to registered listeners, while bodies and constraints are reported
 * to the visual debugger that owns the context. The tests also cover repeated calls, a change of
 * owner and a viewer that is given no physics context.
 */
#include <gtest/gtest.h>

#include <vector>

#include "physics/debugger/hkVisualDebugger.h"
#include "physics/debugger/hkpPhysicsContext.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"

namespace {

// Stores the pointers without holding references. One of them belongs to a world that has been
// deleted by the end, so only the counts are used.
class PcRecordingListener : public hkpPhysicsContextWorldListener {
public:
    std::vector<hkpWorld*> added;
    std::vector<hkpWorld*> removed;
    void worldAddedCallback(hkpWorld* w) override { added.push_back(w); }
    void worldRemovedCallback(hkpWorld* w) override { removed.push_back(w); }
};

// Adds just what is needed to create a viewer, so that the base class can be looked at by itself.
class PcViewer : public hkpWorldViewerBase {
public:
    explicit PcViewer(const hkArray<hkProcessContext*>& contexts) : hkpWorldViewerBase(contexts) {}
    int getProcessTag() override { return 0; }
};

// A context of another type, which the viewer base has to pass over when it looks for its physics
// context.
class PcOtherContext : public hkProcessContext {
public:
    const char* getType() override { return "Other"; }
};

TEST(PhysicsContext, AddingAWorldTwiceTellsListenersOnce)
{
    dynamics_test::Env env;
    hkpWorld* world = new hkpWorld(dynamics_test::discreteInfo());
    hkpPhysicsContext* context = hkCreateObject<hkpPhysicsContext>();
    PcRecordingListener listener;
    context->addWorldAddedListener(&listener);
    context->addWorldAddedListener(&listener);
    context->addWorld(world);
    context->addWorld(world);
    // One call in spite of two registrations and two adds: neither a listener nor a world is
    // entered twice.
    EXPECT_EQ(listener.added.size(), 1u);
    EXPECT_EQ(context->findWorld(world), 0);
    context->removeWorld(world);
    context->removeWorld(world);
    // The second removal finds no such world and tells nobody; a missing world has index -1.
    EXPECT_EQ(listener.removed.size(), 1u);
    EXPECT_EQ(context->findWorld(world), -1);
    // A deleted world leaves the context by itself.
    context->addWorld(world);
    delete world;
    EXPECT_EQ(context->getNumWorlds(), 0);
    // One removal was asked for, the other came from deleting the world.
    EXPECT_EQ(listener.removed.size(), 2u);
    // The listener lives on the stack, so it is taken out before the context is released.
    context->removeWorldAddedListener(&listener);
    context->removeReference();
}

TEST(PhysicsContext, OwnedContextReportsBodiesAndNonContactConstraints)
{
    dynamics_test::Env env;
    hkpWorld* world = new hkpWorld(dynamics_test::discreteInfo());
    hkpBoxShape box(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
    hkpRigidBody* a = dynamics_test::addBodyAt(world, &box, hkVector4(0, 0, 0));
    hkpRigidBody* b = dynamics_test::addBodyAt(world, &box, hkVector4(3, 0, 0));
    auto* data = hkCreateObject<hkpBallAndSocketConstraintData>();
    data->setInWorldSpace(a->getTransform(), b->getTransform(), hkVector4(1.5f, 0, 0));
    hkpConstraintInstance* c = hkCreateObject<hkpConstraintInstance>(a, b, data);
    world->addConstraint(c);

    hkpPhysicsContext* context = hkCreateObject<hkpPhysicsContext>();
    context->addWorld(world);
    hkArray<hkProcessContext*> contexts;
    contexts.pushBack(context);
    hkVisualDebugger* vdb = hkCreateObject<hkVisualDebugger>(contexts);
    // A reference to the debugger's own list, so the sizes read later show its current state.
    const hkArray<hkVisualDebugger::TrackedObject>& tracked = vdb->getTrackedObjects();
    auto has = [&](const void* p) {
        for (const auto& t : tracked) {
            if (t.m_object == p) {
                return true;
            }
        }
        return false;
    };
    // The world brings objects of its own as well, so the count is remembered and not written as a
    // fixed number.
    const int baseline = tracked.getSize();
    EXPECT_TRUE(has(a) && has(b) && has(c));
    // Unowned: nothing is reported; owned again: everything is reported again.
    context->setOwner(nullptr);
    // Giving up the owner takes back everything that was reported to it.
    EXPECT_EQ(tracked.getSize(), 0);
    context->setOwner(vdb);
    EXPECT_EQ(tracked.getSize(), baseline);
    // Objects added later arrive through the listeners.
    hkpRigidBody* late = dynamics_test::addBodyAt(world, &box, hkVector4(6, 0, 0));
    EXPECT_TRUE(has(late));
    context->removeWorld(world);
    // Removing the world takes back its objects, the late body included.
    EXPECT_EQ(tracked.getSize(), 0);

    vdb->removeReference();
    context->removeReference();
    c->removeReference();
    data->removeReference();
    delete world;
}

TEST(PhysicsContext, ViewerWithoutPhysicsContextHearsNothing)
{
    dynamics_test::Env env;
    PcOtherContext other;
    hkArray<hkProcessContext*> contexts;
    contexts.pushBack(&other);
    PcViewer viewer(contexts);
    // No context in the array is a physics context, so the pointer stays null and the viewer has
    // no worlds to listen to.
    EXPECT_EQ(viewer.m_context, nullptr);
    EXPECT_TRUE(viewer.m_selectable);
}

} // namespace
