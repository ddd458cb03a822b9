/*
 * Runs the contact, midphase, broadphase, island and mass viewers on small worlds and checks what
 * reaches a RecordingHandler. CpvWorld supplies a stepped scene with one contact pair, its context
 * and the context array the viewers are built from. A viewer needs its display handler set before
 * a step or a direct callback makes it draw, and it has to die before the world does. Expected
 * arrows are read back from the simulation's own contact managers. The last test compares the
 * timer names that the viewers leave in the thread's monitor stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "physics/agents/agent/hkpCollisionInput.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/shape/hkAabb.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/debugger/DebuggerTestSupport.h"
#include "physics/debugger/hkpBoxViewers.h"
#include "physics/debugger/hkpContactPointViewers.h"
#include "physics/debugger/hkpPhysicsContext.h"
#include "physics/debugger/hkpRigidBodyMassViewers.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/collide/hkpDynamicsContactMgr.h"

namespace {

// A box resting on a fixed box, in a context.
struct CpvWorld {
    dynamics_test::Env env;
    hkpBoxShape box{hkVector4(0.5f, 0.5f, 0.5f), 0.0f};
    hkpWorld* world = new hkpWorld(dynamics_test::discreteInfo());
    hkpRigidBody* moving;
    hkpRigidBody* ground;
    hkpPhysicsContext* context = hkCreateObject<hkpPhysicsContext>();
    hkArray<hkProcessContext*> contexts;
    CpvWorld()
    {
        // The agents are registered before the bodies go in, so the dispatcher already knows them
        // when the pair meets.
        hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        ground = dynamics_test::addBodyAt(world, &box, hkVector4(0, -1.0f, 0), hkpMotion::MOTION_FIXED);
        // The ground's top face is at y = -0.5 and this box's lower face at 0.01 - 0.5 = -0.49, so
        // the bodies start 0.01 apart and are in contact range from the first steps.
        moving = dynamics_test::addBodyAt(world, &box, hkVector4(0, 0.01f, 0));
        context->addWorld(world);
        contexts.pushBack(context);
    }
    ~CpvWorld()
    {
        // The context is released while its world still exists. The shape and env are members, so
        // they outlast both.
        context->removeReference();
        delete world;
    }
};

bool cpvNear(const hkVector4& a, const hkVector4& b, float eps)
{
    // Compares x, y and z alone; w is ignored. A difference equal to eps still passes, which lets
    // callers ask for an exact match with eps 0.
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(a.v[i] - b.v[i]) > eps) {
            return false;
        }
    }
    return true;
}

// An arrow direction and the end points of its two head lines, for an arrow that starts at the
// origin.
struct CpvArrowCase {
    hkVector4 direction;
    hkVector4 headA;
    hkVector4 headB;
};

TEST(ContactPointArrow, HeadLinesLieInOnePlaneAtPublishedPoints)
{
    // The head lines end 85% of the way along the arrow and 0.15 of its length to either side.
    const float h = 1.0f - 0.85f;
    const CpvArrowCase cases[] = {
        {hkVector4(0, 0, 1), hkVector4(0, h, 0.85f), hkVector4(0, -h, 0.85f)},
        {hkVector4(1, 0, 0), hkVector4(0.85f, 0, -h), hkVector4(0.85f, 0, h)},
    };
    for (const CpvArrowCase& c : cases) {
        debugger_test::RecordingHandler handler;
        hkpContactArrow::drawContactArrow(&handler, hkVector4(0, 0, 0), c.direction, 0xFF0000FFu, 7);
        ASSERT_EQ(handler.lines.size(), 3u);
        EXPECT_TRUE(cpvNear(handler.lines[0].a, hkVector4(0, 0, 0), 1e-7f));
        EXPECT_TRUE(cpvNear(handler.lines[0].b, c.direction, 1e-7f));
        EXPECT_TRUE(cpvNear(handler.lines[1].a, c.direction, 1e-7f));
        EXPECT_TRUE(cpvNear(handler.lines[1].b, c.headA, 1e-6f));
        EXPECT_TRUE(cpvNear(handler.lines[2].b, c.headB, 1e-6f));
        for (const debugger_test::Line& l : handler.lines) {
            EXPECT_EQ(l.color, 0xFF0000FFu);
            EXPECT_EQ(l.tag, 7);
        }
    }
    // The head scales with the arrow and moves with its start.
    debugger_test::RecordingHandler handler;
    hkpContactArrow::drawContactArrow(&handler, hkVector4(1, 2, 3), hkVector4(0, 0, 2), 1, 1);
    ASSERT_EQ(handler.lines.size(), 3u);
    // With length 2 the head ends lie 2 * 0.85 = 1.7 along z and 2 * 0.15 = 0.3 to the side, so
    // this one is at (1, 2.3, 4.7).
    EXPECT_TRUE(cpvNear(handler.lines[1].b, hkVector4(1, 2 + 2 * h, 3 + 1.7f), 1e-5f));
}

TEST(ContactPointArrow, ThresholdDiffersBetweenContactAndToiArrows)
{
    // A direction whose squared length is exactly the threshold.
    const float t = 1.1920929e-7f;
    const float q = 1.0f / 4096.0f; // 2 q^2 = 2^-23 exactly
    const hkVector4 edge(q, q, 0);
    // q is 2^-12, so both squares and their sum are exact in float. The equality holds without a
    // tolerance, and the next checks really sit on the boundary.
    ASSERT_EQ(edge.lengthSquared3(), t);
    debugger_test::RecordingHandler contact;
    hkpContactArrow::drawContactArrow(&contact, hkVector4(0, 0, 0), edge, 1, 1);
    // At exact equality the contact arrow is drawn and the TOI arrow is not. Swapping a strict for
    // a non-strict comparison in either function would fail here.
    EXPECT_EQ(contact.lines.size(), 3u);
    debugger_test::RecordingHandler toi;
    hkpContactArrow::drawToiArrow(&toi, hkVector4(0, 0, 0), edge, 1, 1);
    EXPECT_TRUE(toi.lines.empty());
    debugger_test::RecordingHandler zero;
    hkpContactArrow::drawContactArrow(&zero, hkVector4(0, 0, 0), hkVector4(0, 0, 0), 1, 1);
    hkpContactArrow::drawToiArrow(&zero, hkVector4(0, 0, 0), hkVector4(0, 0, 0), 1, 1);
    EXPECT_TRUE(zero.lines.empty());
}

TEST(ContactPointViewers, ActiveViewerDrawsEveryKeptPointAfterTheStep)
{
    CpvWorld w;
    debugger_test::RecordingHandler handler;
    {
        // The viewers live in an inner scope so that they are destroyed while the world goes on;
        // the step after the scope depends on that.
        hkpActiveContactPointViewer active(w.contexts);
        hkpInactiveContactPointViewer inactive(w.contexts);
        active.m_displayHandler = &handler;
        inactive.m_displayHandler = &handler;
        active.init();
        inactive.init();
        w.world->stepDeltaTime(dynamics_test::kDt);
        w.world->stepDeltaTime(dynamics_test::kDt);
        // Two steps let the contact settle in. The clear then leaves room for the arrows of the
        // next step alone, which can be matched with the state the managers hold after it.
        handler.lines.clear();
        w.world->stepDeltaTime(dynamics_test::kDt);
        // What the managers of the active islands hold now, in island, entry and id order.
        std::vector<hkContactPoint> points;
        for (const hkpSimulationIsland* island : w.world->getActiveSimulationIslands()) {
            const hkpAgentNnTrack& track = island->m_agentTrack;
            for (int i = 0; i < track.getNumEntries(); ++i) {
                auto* mgr = dynamic_cast<hkpDynamicsContactMgr*>(track.getEntry(i)->m_contactMgr);
                // The cast gives null for a manager of another class. The type check then leaves
                // out those that keep no points, as the viewer must do too.
                if (mgr && mgr->getType() == hkpDynamicsContactMgr::CONTACT_MGR_SIMPLE_CONSTRAINT) {
                    hkArray<hkContactPointId> ids;
                    mgr->collectPointIds(ids);
                    for (hkContactPointId id : ids) {
                        // The points are copied by value, so the comparison does not depend on the
                        // manager's storage.
                        points.push_back(*mgr->findPoint(id));
                    }
                }
            }
        }
        ASSERT_FALSE(points.empty());
        // One blue, tagged arrow per point: the shaft from the point along its normal.
        ASSERT_EQ(handler.lines.size(), 3 * points.size());
        for (const debugger_test::Line& l : handler.lines) {
            EXPECT_EQ(l.color, hkpActiveContactPointViewer::COLOR);
            EXPECT_EQ(l.tag, hkpActiveContactPointViewer::m_tag);
        }
        for (size_t i = 0; i < points.size(); ++i) {
            // Each arrow is three lines with the shaft first, so arrow i begins at 3 * i. This
            // pairing also requires the viewer to visit islands, entries and ids in the same order
            // as the loop above.
            const debugger_test::Line& shaft = handler.lines[3 * i];
            hkVector4 d;
            d.setSub4(shaft.b, shaft.a);
            EXPECT_TRUE(cpvNear(shaft.a, points[i].getPosition(), 1e-6f));
            // The shaft equals the unit normal, so contact arrows have length 1 whatever the
            // distance or impulse.
            EXPECT_TRUE(cpvNear(d, points[i].getNormal(), 1e-6f));
            EXPECT_NEAR(std::fabs(d.v[1]), 1.0f, 1e-3f) << "the ground's normal is vertical";
        }
    }
    // Deleted viewers listen no more.
    handler.lines.clear();
    w.world->stepDeltaTime(dynamics_test::kDt);
    EXPECT_TRUE(handler.lines.empty());
}

TEST(ContactPointViewers, InactiveViewerDrawsOnlySleepingIslands)
{
    CpvWorld w;
    debugger_test::RecordingHandler handler;
    // Declared after w, so both viewers are destroyed before the context and the world they listen
    // to.
    hkpActiveContactPointViewer active(w.contexts);
    hkpInactiveContactPointViewer inactive(w.contexts);
    active.m_displayHandler = &handler;
    inactive.m_displayHandler = &handler;
    active.init();
    inactive.init();
    w.world->stepDeltaTime(dynamics_test::kDt);
    w.world->stepDeltaTime(dynamics_test::kDt);
    // Awake: only blue arrows.
    ASSERT_FALSE(handler.lines.empty());
    for (const debugger_test::Line& l : handler.lines) {
        // The inactive viewer is attached to the same handler, so an arrow it drew for an awake
        // island would show up here with the wrong colour.
        EXPECT_EQ(l.color, hkpActiveContactPointViewer::COLOR);
    }
    // Asleep: the same points, now green.
    w.moving->requestDeactivation();
    // The request takes effect during a step, and what that step draws depends on when the island
    // changes state. The lines are therefore cleared and one more step taken before colours are
    // checked.
    w.world->stepDeltaTime(dynamics_test::kDt);
    ASSERT_TRUE(w.world->getActiveSimulationIslands().isEmpty());
    ASSERT_FALSE(w.world->getInactiveSimulationIslands().isEmpty());
    handler.lines.clear();
    w.world->stepDeltaTime(dynamics_test::kDt);
    ASSERT_FALSE(handler.lines.empty());
    for (const debugger_test::Line& l : handler.lines) {
        EXPECT_EQ(l.color, hkpInactiveContactPointViewer::COLOR);
        EXPECT_EQ(l.tag, hkpInactiveContactPointViewer::m_tag);
    }
}

TEST(ContactPointViewers, ReportOnlyContactManagersDrawNothing)
{
    dynamics_test::Env env;
    hkpBoxShape box(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
    hkpWorld* world = new hkpWorld(dynamics_test::discreteInfo());
    hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
    dynamics_test::addBodyAt(world, &box, hkVector4(0, -1.0f, 0), hkpMotion::MOTION_FIXED);
    hkpRigidBodyCinfo info;
    info.m_shape = &box;
    info.m_position = hkVector4(0, 0.01f, 0);
    info.m_mass = 1.0f;
    hkpRigidBody* reporting = hkCreateObject<hkpRigidBody>(info);
    // Set before the body enters the world, so the contact manager for the pair is chosen with
    // this response type.
    reporting->getMaterial().m_responseType = hkpMaterial::RESPONSE_REPORTING;
    world->addEntity(reporting);
    // Gives up the creation reference; from here the world keeps the body alive.
    reporting->removeReference();
    hkpPhysicsContext* context = hkCreateObject<hkpPhysicsContext>();
    context->addWorld(world);
    hkArray<hkProcessContext*> contexts;
    contexts.pushBack(context);
    debugger_test::RecordingHandler handler;
    {
        // The inner scope ends the viewer before the context is released and the world deleted.
        hkpActiveContactPointViewer viewer(contexts);
        viewer.m_displayHandler = &handler;
        viewer.init();
        world->stepDeltaTime(dynamics_test::kDt);
        world->stepDeltaTime(dynamics_test::kDt);
        // The pair exists, with a manager that keeps no points.
        int reportManagers = 0;
        for (const hkpSimulationIsland* island : world->getActiveSimulationIslands()) {
            for (int i = 0; i < island->m_agentTrack.getNumEntries(); ++i) {
                auto* mgr = dynamic_cast<hkpDynamicsContactMgr*>(island->m_agentTrack.getEntry(i)->m_contactMgr);
                // Adds 1 when the manager exists and is of the report kind, otherwise 0.
                reportManagers += mgr && mgr->getType() == hkpDynamicsContactMgr::CONTACT_MGR_REPORT;
            }
        }
        // Without this check the test would also pass if the two bodies had never formed a pair.
        EXPECT_GT(reportManagers, 0);
        EXPECT_TRUE(handler.lines.empty());
    }
    context->removeReference();
    delete world;
}

TEST(ContactPointViewers, ToiViewerDrawsOnlyImpacts)
{
    CpvWorld w;
    debugger_test::RecordingHandler handler;
    // The callback is called by hand with a prepared event, so no step is needed and the impact
    // time is fully under the test's control.
    hkpToiContactPointViewer viewer(w.contexts);
    viewer.m_displayHandler = &handler;
    auto output = std::make_unique<hkpProcessCollisionOutput>();
    hkpContactProcessedEvent event;
    // The event holds a plain pointer; output stays the owner and outlives both calls.
    event.m_collisionData = output.get();
    // The contact point is complete before the first call, so the time alone decides whether an
    // arrow appears.
    output->m_toi.m_contactPoint.setPositionNormalAndDistance(hkVector4(1, 2, 3), hkVector4(0, 0, 1), 0.0f);
    // reset leaves "no impact".
    viewer.contactProcessCallback(event);
    EXPECT_TRUE(handler.lines.empty());
    output->m_toi.m_time = 0.25f;
    viewer.contactProcessCallback(event);
    ASSERT_EQ(handler.lines.size(), 3u);
    EXPECT_EQ(handler.lines[0].color, 0xFFFF0000u);
    EXPECT_EQ(handler.lines[0].tag, hkpToiContactPointViewer::m_tag);
    EXPECT_TRUE(cpvNear(handler.lines[0].b, hkVector4(1, 2, 4), 1e-6f));
    // init attaches it to the world's collision listeners; deletion detaches it.
    viewer.init();
    // indexOf gives a negative result for a listener that is not in the list, so 0 or more means
    // attached.
    EXPECT_GE(w.world->m_collisionListeners.indexOf(&viewer), 0);
    // Called directly to test detaching; the world itself stays in the context.
    viewer.worldRemovedCallback(w.world);
    EXPECT_LT(w.world->m_collisionListeners.indexOf(&viewer), 0);
}

TEST(MidphaseViewer, ChildBoxesMapThroughScaleAndOffset)
{
    hkpAabb32Info info{};
    info.m_bitScale = hkVector4(2.0f, 4.0f, 8.0f);
    info.m_bitOffsetLow = hkVector4(10.0f, 20.0f, 30.0f);
    hkAabbUint32 box{};
    box.m_min[0] = 100;
    box.m_min[1] = 200;
    box.m_min[2] = 400;
    box.m_max[0] = 300;
    box.m_max[1] = 600;
    box.m_max[2] = 800;
    hkVector4 mn;
    hkVector4 mx;
    hkpMidphaseViewer::childBoxToWorld(box, info, mn, mx);
    // Each bound is the integer divided by the scale, minus the offset: 100 / 2 - 10 = 40, 200 / 4
    // - 20 = 30, 400 / 8 - 30 = 20. These values are exact in float, hence the zero tolerance.
    EXPECT_TRUE(cpvNear(mn, hkVector4(40.0f, 30.0f, 20.0f), 0.0f));
    EXPECT_TRUE(cpvNear(mx, hkVector4(140.0f, 130.0f, 70.0f), 0.0f));
    // An expansion of 1 with shift 4 moves a bound by 16 integer units.
    box.m_expansionShift = 4;
    box.m_expansionMin[0] = 1;
    box.m_expansionMax[2] = 1;
    hkpMidphaseViewer::childBoxToWorld(box, info, mn, mx);
    // The minimum moves down by 1 << 4 = 16, giving 84 / 2 - 10 = 32, and the maximum in z moves
    // up by 16, giving 816 / 8 - 30 = 72.
    EXPECT_FLOAT_EQ(mn.v[0], (100.0f - 16.0f) / 2.0f - 10.0f);
    EXPECT_FLOAT_EQ(mx.v[2], (800.0f + 16.0f) / 8.0f - 30.0f);
    // Unsigned arithmetic: a minimum below zero wraps, as the integer space does.
    box.m_min[0] = 0;
    hkpMidphaseViewer::childBoxToWorld(box, info, mn, mx);
    // 0 - 16 becomes 4294967280, so the result is about 2.1e9. Signed or float arithmetic would
    // give -18 instead.
    EXPECT_FLOAT_EQ(mn.v[0], float(uint32_t(0) - 16u) / 2.0f - 10.0f);
}

TEST(MidphaseViewer, SendsOneListPerStepAndSkipsTheFixedIsland)
{
    CpvWorld w;
    // Child boxes on the fixed body are never drawn; two on the moving body are.
    hkAabbUint32 boxes[2] = {};
    boxes[0].m_max[0] = 1000;
    boxes[1].m_max[1] = 1000;
    hkpCollidableBoundingVolumeData& moving = w.moving->getCollidableRw()->m_boundingVolumeData;
    hkpCollidableBoundingVolumeData& fixed = w.ground->getCollidableRw()->m_boundingVolumeData;
    // Bodies with a single box shape have no child boxes, so the test can plant its own and later
    // restore null without losing anything.
    ASSERT_EQ(moving.m_childShapeAabbs, nullptr);
    ASSERT_EQ(fixed.m_childShapeAabbs, nullptr);
    debugger_test::RecordingHandler handler;
    {
        // This viewer draws without a call to init, unlike the contact viewers above, which are
        // initialised first.
        hkpMidphaseViewer viewer(w.contexts);
        viewer.m_displayHandler = &handler;
        w.world->stepDeltaTime(dynamics_test::kDt);
        ASSERT_EQ(handler.shown.size(), 1u);
        // A list goes out even when there is nothing to draw. That lets a display replace the
        // boxes of the step before with an empty set.
        EXPECT_TRUE(handler.shown[0].types.empty());
        EXPECT_EQ(handler.shown[0].color, hkpMidphaseViewer::COLOR);
        moving.m_childShapeAabbs = boxes;
        moving.m_numChildShapeAabbs = 2;
        // The fixed body gets the same two boxes, so drawing its island as well would give four
        // entries instead of two.
        fixed.m_childShapeAabbs = boxes;
        fixed.m_numChildShapeAabbs = 2;
        // Called directly instead of through a step, so the simulation never works with the
        // planted boxes and exactly one more list is sent.
        viewer.postSimulationCallback(w.world);
        ASSERT_EQ(handler.shown.size(), 2u);
        EXPECT_EQ(handler.shown[1].types, (std::vector<int>{int(HK_DISPLAY_AABB), int(HK_DISPLAY_AABB)}));
        EXPECT_EQ(handler.shown[1].tag, hkpMidphaseViewer::m_tag);
        // The array is on this test's stack and goes away before w does, so both bodies must drop
        // their pointers to it here.
        moving.m_childShapeAabbs = nullptr;
        moving.m_numChildShapeAabbs = 0;
        fixed.m_childShapeAabbs = nullptr;
        fixed.m_numChildShapeAabbs = 0;
    }
}

TEST(MidphaseViewer, CompoundBodyShowsABoxAroundEachChild)
{
    dynamics_test::Env env;
    hkpBoxShape* cube = hkCreateObject<hkpBoxShape>(hkVector4(0.3f, 0.3f, 0.3f), 0.0f);
    hkpConvexTranslateShape* right = hkCreateObject<hkpConvexTranslateShape>(cube, hkVector4(2, 0, 0));
    hkpConvexTranslateShape* left = hkCreateObject<hkpConvexTranslateShape>(cube, hkVector4(-2, 0, 0));
    // The order matters: right is child 0 and left child 1, which is the order of centres below.
    const hkpShape* children[] = {right, left};
    hkpListShape* list = hkCreateObject<hkpListShape>(children, 2);
    hkpWorld* world = new hkpWorld(dynamics_test::discreteInfo());
    hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
    hkpRigidBody* body = dynamics_test::addBodyAt(world, list, hkVector4(0, 0, 0));
    hkpPhysicsContext* context = hkCreateObject<hkpPhysicsContext>();
    context->addWorld(world);
    hkArray<hkProcessContext*> contexts;
    contexts.pushBack(context);
    debugger_test::RecordingHandler handler;
    {
        hkpMidphaseViewer viewer(contexts);
        viewer.m_displayHandler = &handler;
        world->stepDeltaTime(dynamics_test::kDt);
        // The child count and the number of display boxes are asserted before the loop indexes
        // them.
        ASSERT_EQ(body->getCollidable()->m_boundingVolumeData.m_numChildShapeAabbs, 2);
        ASSERT_EQ(viewer.m_displayBoxes.getSize(), 2);
        const float centres[2] = {2.0f, -2.0f};
        for (int c = 0; c < 2; ++c) {
            const hkDisplayAABB* b = viewer.m_displayBoxes[c];
            // Read after the step, since the body may have moved; the bounds are taken relative to
            // where it is now.
            const hkVector4 p = body->getPosition();
            // The box must cover the cube's full width of 0.3 to either side but may be larger, as
            // bounding boxes carry some margin.
            EXPECT_LE(b->m_min.v[0], p.v[0] + centres[c] - 0.3f) << c;
            EXPECT_GE(b->m_max.v[0], p.v[0] + centres[c] + 0.3f) << c;
            // Only its own child: the box stays well clear of the other one.
            EXPECT_GT(b->m_min.v[0], p.v[0] + centres[c] - 1.0f) << c;
            EXPECT_LT(b->m_max.v[0], p.v[0] + centres[c] + 1.0f) << c;
            EXPECT_LE(b->m_min.v[1], p.v[1] - 0.3f) << c;
            EXPECT_GE(b->m_max.v[1], p.v[1] + 0.3f) << c;
        }
        ASSERT_FALSE(handler.shown.empty());
        EXPECT_EQ(handler.shown.back().types.size(), 2u);
    }
    context->removeReference();
    delete world;
    // The world goes first because its body uses the list. Each shape created here then gives up
    // its own creation reference.
    list->removeReference();
    right->removeReference();
    left->removeReference();
    cube->removeReference();
}

// The timer names a call leaves in the calling thread's monitor stream, in order.
template <class F>
std::vector<std::string> cpvTimersOf(F&& call)
{
    // The stream belongs to the thread, so it has to be set up on this thread before its instance
    // is fetched.
    hkMonitorStream::initThread();
    hkMonitorStream* stream = hkMonitorStream::getInstancePtr();
    std::vector<char> buffer(1 << 16);
    // The stream writes into this local buffer from now on. It must be detached again before the
    // function returns, or later timers would write to freed memory.
    stream->setStaticBuffer(buffer.data(), int(buffer.size()));
    call();
    std::vector<std::string> names;
    // Walks the recorded bytes in steps of one TimerCommand and stops when no whole record is
    // left. It relies on the traced call writing no records of another size.
    for (const char* p = stream->start; p + sizeof(hkMonitorStream::TimerCommand) <= stream->pos;
         p += sizeof(hkMonitorStream::TimerCommand)) {
        hkMonitorStream::TimerCommand c;
        // Copying the bytes out avoids reading a TimerCommand through a char buffer, which has no
        // object of that type at p.
        std::memcpy(&c, p, sizeof(c));
        names.emplace_back(c.string);
    }
    stream->setStaticBuffer(nullptr, 0);
    return names;
}

TEST(ViewerTimers, EachViewerBracketsItsStepAndNestsItsInnerTimers)
{
    CpvWorld w;
    w.world->stepDeltaTime(dynamics_test::kDt);
    w.world->stepDeltaTime(dynamics_test::kDt);
    debugger_test::RecordingHandler handler;
    hkpMidphaseViewer midphase(w.contexts);
    hkpBroadphaseViewer broadphase(w.contexts);
    hkpSimulationIslandViewer islands(w.contexts);
    // The list type is spelled out because three different pointer types give no common element
    // type to deduce.
    for (hkpWorldViewerBase* v : std::initializer_list<hkpWorldViewerBase*>{&midphase, &broadphase, &islands}) {
        v->m_displayHandler = &handler;
    }
    using Names = std::vector<std::string>;
    // The callbacks are invoked one by one, so each recorded list holds the timers of a single
    // viewer.
    EXPECT_EQ(cpvTimersOf([&] { midphase.postSimulationCallback(w.world); }), (Names{"TthkpMidphaseViewer", "Et"}));
    EXPECT_EQ(cpvTimersOf([&] { broadphase.postSimulationCallback(w.world); }),
              (Names{"TthkpBroadphaseViewer", "Et"}));
    EXPECT_EQ(cpvTimersOf([&] { islands.postSimulationCallback(w.world); }),
              (Names{"TthkpSimulationIslandViewer", "Et"}));

    // The contact viewer: one island timer per island, one arrow timer per point, all nested.
    hkpActiveContactPointViewer contacts(w.contexts);
    contacts.m_displayHandler = &handler;
    const Names got = cpvTimersOf([&] { contacts.postSimulationCallback(w.world); });
    // The smallest nested result is the outer timer, an island timer and their two ends. The check
    // also protects the access to got[1].
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got.front(), "TthkpActiveContactPointViewer::postSimulationCallback");
    EXPECT_EQ(got[1], "TthkpContactPointViewer::drawAllContactPointsInIsland");
    EXPECT_EQ(got.back(), "Et");
    int depth = 0;
    int arrows = 0;
    for (const std::string& n : got) {
        // "Et" closes a timer and any other name opens one. A depth that never drops below 0 and
        // ends at 0 means that the timers are balanced.
        depth += n == "Et" ? -1 : 1;
        EXPECT_GE(depth, 0);
        arrows += n == "TthkContactPointViewer_displayArrow";
    }
    EXPECT_EQ(depth, 0);
    EXPECT_GT(arrows, 0);
    // The handler was never cleared, so this also shows that the three viewers run before sent no
    // lines of their own.
    EXPECT_EQ(size_t(arrows) * 3, handler.lines.size());

    // The mass viewers time their two phases inside their own timer.
    hkpRigidBodyInertiaViewer inertia(w.contexts);
    hkpRigidBodyCentreOfMassViewer com(w.contexts);
    inertia.m_displayHandler = &handler;
    com.m_displayHandler = &handler;
    inertia.init();
    com.init();
    EXPECT_EQ(cpvTimersOf([&] { inertia.postSimulationCallback(w.world); }),
              (Names{"TthkpRigidBodyInertiaViewer", "TtgetProps", "Et", "TtsendProps", "Et", "Et"}));
    const Names centre = cpvTimersOf([&] { com.postSimulationCallback(w.world); });
    Names expected{"TthkpRigidBodyCentreOfMassViewer"};
    // The expected names follow the viewer's own entity list, so the test does not assume an order
    // for the two bodies.
    for (const hkpEntity* e : com.m_entities) {
        expected.insert(expected.end(), {"TtgetMassAndLines", "Et"});
        // The moving body alone gets its three lines drawn. With both bodies in the list the
        // result has 1 + 2 + 4 + 1 = 8 names.
        if (e == w.moving) {
            expected.insert(expected.end(), {"Ttdisplay3lines", "Et"});
        }
    }
    expected.push_back("Et");
    EXPECT_EQ(centre, expected);

    // A TOI arrow opens its timer only when it draws.
    EXPECT_TRUE(cpvTimersOf([&] {
                    hkpContactArrow::drawToiArrow(&handler, hkVector4(0, 0, 0), hkVector4(0, 0, 0), 1, 1);
                }).empty());
    EXPECT_EQ(cpvTimersOf([&] {
                  hkpContactArrow::drawToiArrow(&handler, hkVector4(0, 0, 0), hkVector4(0, 1, 0), 1, 1);
              }),
              (Names{"TtToiDisplayArrow", "Et"}));
}

} // namespace
