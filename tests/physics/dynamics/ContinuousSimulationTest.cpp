/*
 * Checks how the continuous simulation queues times of impact and handles them between two step
 * ends. Most tests put events into the queue through the agent entry of a body pair, often replace
 * the event's contact manager with a stub, and call handleAllToisTill. It takes the events in time
 * order, asks the resource manager for a grant, lets the contact manager respond and moves the
 * changed bodies on from the impact. Others run whole steps with real agents against thin walls
 * and a mesh floor, and the last ones look at the local solver's memory. Events refer to their
 * managers by pointer, so none may be left in the queue when a stub on the stack goes away.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <tuple>

#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/agents/toi/hkpToiResourceMgr.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "tools/mopp/MoppBuilder.h"
#include "physics/dynamics/collide/hkpDynamicsContactMgr.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/dynamics/constraint/bilateral/hkpBallAndSocketConstraintData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainData.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainInstance.h"
#include "physics/dynamics/world/hkpContinuousSimulation.h"
#include "physics/dynamics/world/hkpToiSolverMemory.h"

using namespace dynamics_test;

namespace {

// Records every event it is offered; skipping leaves the bodies alone.
struct RecordingResources : hkpToiResourceMgr {
    // Time first, then the two uids. The tuple's own comparison is then the order in which events
    // are expected to be handled.
    std::vector<std::tuple<float, uint32_t, uint32_t>> seen;
    bool skip = true;
    int released = 0;
    int setupToiResources(const hkpToiEvent& e, const hkpToiEvent*, int, ToiSolverResources&) override
    {
        seen.emplace_back(e.m_time, e.m_entities[0]->getUid(), e.m_entities[1]->getUid());
        return skip ? TOI_RESULT_SKIP : TOI_RESULT_CONTINUE;
    }
    int onUnsolvedConstraints(const hkpToiUnsolvedConstraint*, int) override { return TOI_RESULT_CONTINUE; }
    int onResourcesExhausted() override { return TOI_RESULT_CONTINUE; }
    void releaseToiResources(const hkpToiEvent&, const hkpToiEvent*, int, ToiSolverResources&) override { ++released; }
};

struct RemovedCounter : hkpCollisionListener {
    int toiRemoved = 0;
    int toiConfirmed = 0;
    float confirmedVelocity = 0.0f;
    void contactPointConfirmedCallback(hkpContactConfirmedEvent& e) override
    {
        toiConfirmed += e.m_eventType == hkpContactAddedEvent::EVENT_TOI;
        confirmedVelocity = e.m_projectedVelocity;
    }
    void contactPointRemovedCallback(hkpContactRemovedEvent& e) override
    {
        // A removed event with the invalid id stands for a time of impact given back to its
        // manager; ordinary points carry their real id.
        toiRemoved += e.m_pointId == HK_INVALID_CONTACT_POINT;
    }
};

struct ContinuousFixture {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world;
    RecordingResources* resources = nullptr;
    RemovedCounter removed;
    explicit ContinuousFixture(int queueSize = 250)
    {
        hkpWorldCinfo info = discreteInfo();
        info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_CONTINUOUS;
        // Without gravity, free bodies move in straight lines, so the end poses in the tests can
        // be worked out by hand.
        info.m_gravity = hkVector4(0, 0, 0);
        info.m_sizeOfToiEventQueue = queueSize;
        world = new hkpWorld(info);
        world->addCollisionListener(&removed);
    }
    ~ContinuousFixture()
    {
        // The listener is a member, so it is unregistered before the world is torn down and cannot
        // be called during that.
        world->removeCollisionListener(&removed);
        delete world;
        shape->removeReference();
        // Made with plain new, the manager is not reference counted: the world never frees it.
        delete resources;
    }
    hkpContinuousSimulation* sim() { return static_cast<hkpContinuousSimulation*>(world->m_simulation); }
    // The new manager is installed before the old one is deleted, so the simulation never holds a
    // pointer to a deleted one.
    void record(bool skip)
    {
        auto* next = new RecordingResources;
        next->skip = skip;
        sim()->setToiResourceMgr(next);
        delete resources;
        resources = next;
    }
    hkpRigidBody* sphereAt(const hkVector4& p, int type = hkpMotion::MOTION_SPHERE_INERTIA)
    {
        return dynamics_test::addBodyAt(world, shape, p, type);
    }
    // A fixed wall 0.1 thick across x = 0, reaching `halfSpan` along y and z.
    hkpRigidBody* wallAcrossX(float halfSpan)
    {
        hkpBoxShape* wallShape = hkCreateObject<hkpBoxShape>(hkVector4(0.05f, halfSpan, halfSpan), 0.0f);
        hkpRigidBodyCinfo wi;
        wi.m_shape = wallShape;
        wi.m_motionType = hkpMotion::MOTION_FIXED;
        wi.m_mass = 0.0f;
        hkpRigidBody* wall = hkCreateObject<hkpRigidBody>(wi);
        world->addEntity(wall);
        wall->removeReference();
        wallShape->removeReference();
        return wall;
    }
    // An impact at the time for the agent between the two bodies.
    void addEvent(hkpEntity* a, hkpEntity* b, float time)
    {
        // The pair needs an agent already, so the bodies have to be close enough to have been
        // paired. When the assertion fails it leaves just this function; the test goes on without
        // the event.
        hkpAgentNnEntry* entry = hkAgentNnMachine::findAgent(a->m_collidable, b->m_collidable);
        ASSERT_NE(entry, nullptr);
        hkpProcessCollisionOutput out;
        out.m_toi.m_time = time;
        // Negative means approaching. One test below expects this same value to reach the
        // listeners.
        out.m_toi.m_separatingVelocity = -1.0f;
        out.m_toi.m_contactPoint.setPositionNormalAndDistance(hkVector4(0, 0, 0), hkVector4(0, 1, 0), 0.0f);
        sim()->addToiEvent(out, *entry);
    }
};

TEST(ContinuousSimulation, AFullQueueWarnsOnceForTheDroppedImpactAndHandlesTheRest)
{
    ContinuousFixture f;
    // Skipping leaves the bodies where they are, so handling 250 events neither moves anything nor
    // brings in new impacts.
    f.record(true);
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkpRigidBody* b = f.sphereAt(hkVector4(0.5f, 0, 0));
    f.world->stepDeltaTime(kDt);
    // Start of the step just taken, so t0 + kDt / 2 lies inside the interval handled below.
    const float t0 = f.world->getCurrentPsiTime() - kDt;
    // One more than the queue holds. The last impact is dropped with a single report, and the 250
    // before it stay.
    for (int i = 0; i < 251; ++i) {
        f.addEvent(a, b, t0 + kDt * 0.5f);
    }
    EXPECT_EQ(f.sim()->getToiEvents().getSize(), 250);
    EXPECT_EQ(std::count_if(f.env.errors.reports.begin(), f.env.errors.reports.end(),
                            [](const IdErrors::Report& r) {
                                return r.id == hkpContinuousSimulation::ERROR_ID_TOI_QUEUE_FULL;
                            }),
              1);
    EXPECT_EQ(f.sim()->handleAllToisTill(f.world->getCurrentPsiTime()), HK_STEP_RESULT_SUCCESS);
    EXPECT_EQ(f.resources->seen.size(), 250u);
    EXPECT_EQ(f.sim()->m_toiCounter, 250);
    EXPECT_EQ(f.sim()->getToiEvents().getSize(), 0);
}

TEST(ContinuousSimulation, EventsAreHandledByTimeThenUidsAndNoneAtOrAfterTheEnd)
{
    ContinuousFixture f;
    f.record(true);
    std::vector<hkpRigidBody*> bodies;
    // Spheres of radius 0.5 set 0.1 apart all overlap, so every pair drawn below has an agent.
    for (int i = 0; i < 4; ++i) {
        bodies.push_back(f.sphereAt(hkVector4(0.1f * float(i), 0, 0)));
    }
    f.world->stepDeltaTime(kDt);
    const float end = f.world->getCurrentPsiTime();
    // Three times before the end, one exactly at it and one after it. With 60 events on five
    // times, many are equal, so the uids have to decide the order among them.
    const float times[] = {end - kDt, end - kDt * 0.5f, end - kDt * 0.25f, end, end + kDt};
    std::mt19937 rng(7);
    int before = 0;
    for (int k = 0; k < 60; ++k) {
        const int i = int(rng() % 4);
        int j = int(rng() % 3);
        // Draws a partner different from i without a retry: j comes from 0 to 2 and steps over i.
        // For i = 1, the draws 0, 1, 2 become 0, 2, 3.
        j += j >= i;
        const float t = times[rng() % 5];
        before += t < end;
        f.addEvent(bodies[size_t(i)], bodies[size_t(j)], t);
    }
    f.sim()->handleAllToisTill(end);
    const auto& seen = f.resources->seen;
    ASSERT_EQ(int(seen.size()), before);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    for (const auto& s : seen) {
        EXPECT_LT(std::get<0>(s), end);
    }
    for (const hkpToiEvent& e : f.sim()->getToiEvents()) {
        EXPECT_GE(e.m_time, end);
    }
    // Events at or after the end stay queued for a later call, so handled and waiting ones add up
    // to 60.
    EXPECT_EQ(f.sim()->getToiEvents().getSize(), 60 - before);
}

TEST(ContinuousSimulation, RemovedEntitiesTakeTheirEventsAlongAndWarpsMoveThem)
{
    ContinuousFixture f;
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkpRigidBody* b = f.sphereAt(hkVector4(0.5f, 0, 0));
    hkpRigidBody* c = f.sphereAt(hkVector4(0.25f, 0.5f, 0));
    f.addEvent(a, b, 40.0f);
    f.addEvent(b, c, 41.0f);
    f.addEvent(a, c, 42.0f);
    f.sim()->warpTime(5.0f);
    std::vector<float> times;
    for (const hkpToiEvent& e : f.sim()->getToiEvents()) {
        times.push_back(e.m_time);
    }
    // The test does not depend on the order in which the queue stores its events.
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times, (std::vector<float>{45.0f, 46.0f, 47.0f}));

    // Removing the body gives up the world's reference; this one keeps it alive until the end of
    // the test.
    a->addReference();
    f.world->removeEntity(a);
    // The body took part in two of the three events. The one left is between the other two, at 41
    // + 5 = 46.
    ASSERT_EQ(f.sim()->getToiEvents().getSize(), 1);
    EXPECT_EQ(f.sim()->getToiEvents()[0].m_time, 46.0f);
    EXPECT_EQ(f.removed.toiRemoved, 2); // each dropped event went back to its contact manager
    a->removeReference();
}

TEST(ContinuousSimulation, AManagerThatListsNoBodyLeavesTheEndPosesAndQueuesNothing)
{
    ContinuousFixture f;
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkpRigidBody* b = f.sphereAt(hkVector4(0.5f, 0, 0));
    a->setLinearVelocity(hkVector4(1, 0, 0));
    f.world->stepDeltaTime(kDt);
    const hkVector4 endA = a->getPosition();
    const hkVector4 endB = b->getPosition();
    f.addEvent(a, b, f.world->getCurrentPsiTime() - kDt * 0.5f);
    hkpReportContactMgr silent(f.world, a, b); // a pair without a collision response
    // Index 0 is the event just added only as long as the queue was empty before it.
    f.sim()->m_toiEvents[0].m_contactMgr = &silent;
    const int removedBefore = f.removed.toiRemoved;
    f.world->setFrameTimeMarker(0.0f);
    EXPECT_EQ(f.sim()->handleAllToisTill(f.world->getCurrentPsiTime()), HK_STEP_RESULT_SUCCESS);
    for (int k = 0; k < 3; ++k) {
        // The stub names no changed body, so both are put back exactly at the end poses they had
        // before the impact.
        EXPECT_FLOAT_EQ(a->getPosition().v[k], endA.v[k]);
        EXPECT_FLOAT_EQ(b->getPosition().v[k], endB.v[k]);
    }
    EXPECT_EQ(f.sim()->getToiEvents().getSize(), 0);
    EXPECT_EQ(f.sim()->m_toiCounter, 1);
    EXPECT_EQ(f.removed.toiRemoved, removedBefore + 1);
    // The pair's manager told the listeners about the impact it was handed.
    EXPECT_EQ(f.removed.toiConfirmed, 1);
    EXPECT_EQ(f.removed.confirmedVelocity, -1.0f);
}

// A contact manager whose response gives one body a new velocity at the impact.
struct Deflecting : hkpReportContactMgr {
    hkpRigidBody* target;
    hkVector4 velocity;
    Deflecting(hkpWorld* w, hkpEntity* a, hkpEntity* b, hkpRigidBody* t, const hkVector4& v)
        : hkpReportContactMgr(w, a, b), target(t), velocity(v)
    {
    }
    void onToiConfirmed(const hkpToiEvent&, float, hkArray<hkpEntity*>& changed) override
    {
        target->getMotion()->setLinearVelocity(velocity);
        // Being listed here is what makes a body go on from the impact with its new velocity. One
        // that is not listed returns to its end pose.
        changed.pushBack(target);
    }
};

TEST(ContinuousSimulation, ChangedBodiesGoOnFromTheImpactAndTheirLaterEventsAreDropped)
{
    ContinuousFixture f;
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkpRigidBody* b = f.sphereAt(hkVector4(0.5f, 0, 0));
    hkpRigidBody* c = f.sphereAt(hkVector4(0.25f, 0.5f, 0));
    a->setLinearVelocity(hkVector4(1, 0, 0));
    f.world->stepDeltaTime(kDt);
    const float psi = f.world->getCurrentPsiTime();
    const float t = psi - kDt * 0.5f;
    // The swept transform's first centre of mass is the pose at the start of the step, from which
    // the expected path is measured.
    const hkVector4 start = a->getMotion()->m_motionState.m_sweptTransform.m_centerOfMass0;
    const hkVector4 endB = b->getPosition();

    Deflecting deflect(f.world, a, b, a, hkVector4(0, 2, 0));
    f.addEvent(a, b, t);
    // Done before the second event is added, while index 0 can only mean the first.
    f.sim()->m_toiEvents[0].m_contactMgr = &deflect;
    f.addEvent(a, c, psi - kDt * 0.25f); // a later impact of the deflected body
    // A precondition for the rest: the bodies have to share an island for the later event to be
    // affected by the handling of the first.
    ASSERT_EQ(a->m_simulationIsland, c->m_simulationIsland);

    EXPECT_EQ(f.sim()->handleAllToisTill(psi), HK_STEP_RESULT_SUCCESS);
    // Half a step at (1, 0, 0), then half a step at (0, 2, 0).
    EXPECT_NEAR(a->getPosition().v[0], start.v[0] + 0.5f * kDt, 1e-5f);
    EXPECT_NEAR(a->getPosition().v[1], start.v[1] + 1.0f * kDt, 1e-5f);
    // The body's motion now starts at the impact instead of at the start of the step.
    EXPECT_NEAR(a->getMotion()->m_motionState.m_sweptTransform.getBaseTime(), t, 1e-4f);
    // b was moved back for the impact and put back at its end pose.
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(b->getPosition().v[k], endB.v[k]);
    }
    // The later event of the deflected body is gone; re-colliding it may have found new ones.
    for (const hkpToiEvent& e : f.sim()->getToiEvents()) {
        EXPECT_FALSE(e.m_contactMgr != &deflect && e.m_time == psi - kDt * 0.25f);
    }
    // The dropped event does not count; the counter covers the one that was handled.
    EXPECT_EQ(f.sim()->m_toiCounter, 1);
    // The stub is destroyed before the fixture, so nothing that could refer to it may remain in
    // the queue.
    f.sim()->m_toiEvents.clear();
}

TEST(ContinuousSimulation, TheSimpleResponseStopsAFastBodyAtTheWallForTheRestOfTheStep)
{
    ContinuousFixture f;
    hkpRigidBody* wall = f.wallAcrossX(5.0f);
    hkpRigidBody* ball = f.sphereAt(hkVector4(-3.0f, 0, 0));
    ball->setLinearVelocity(hkVector4(150.0f, 0, 0));
    // A step of 4 units: the ball ends its sweep on the far side of the wall.
    f.world->stepDeltaTime(4.0f / 150.0f);
    const float psi = f.world->getCurrentPsiTime();
    const float t0 = psi - 4.0f / 150.0f;
    // Without a handled impact the ball passes the wall: it goes from -3 to about 1.
    ASSERT_GT(ball->getPosition().v[0], 0.5f);
    hkpAgentNnEntry* entry = hkAgentNnMachine::findAgent(ball->m_collidable, wall->m_collidable);
    // The step was too coarse for the pair to be certain of an agent, so one is made if none was
    // found.
    if (!entry) {
        entry = addPair(f.world, ball, wall);
    }
    ASSERT_NE(entry, nullptr);
    // Clears whatever the step queued by itself, so that the impact set up below is the only one.
    f.sim()->m_toiEvents.clear();
    // The near face is at -0.05 and the radius is 0.5, so the ball touches with its centre at
    // -0.55, after 2.45 of the 4 units.
    const float tHit = t0 + 2.45f / 150.0f;
    hkpProcessCollisionOutput out;
    out.m_toi.m_time = tHit;
    // The agent decides which body comes first. The normal has to follow its order, so its sign
    // depends on that.
    const bool ballFirst = hkpWorldObject::fromCollidable(entry->m_collidable[0]) == ball;
    const float nx = ballFirst ? -1.0f : 1.0f; // from the second body towards the first
    out.m_toi.m_separatingVelocity = -150.0f;
    out.m_toi.m_contactPoint.setPositionNormalAndDistance(hkVector4(-0.05f, 0, 0), hkVector4(nx, 0, 0), 0.0f);
    // Without restitution the ball keeps only the small extra separating velocity.
    ball->setRestitution(0.0f);
    wall->setRestitution(0.0f);
    float projected = -150.0f;
    // The manager has to accept the impact, answering 0, before the event is queued. A refusal is
    // answered with 1.
    ASSERT_EQ(entry->m_contactMgr->addToi(*entry->m_collidable[0], *entry->m_collidable[1], *f.world->m_collisionInput,
                                          out, tHit, out.m_toi.m_contactPoint, nullptr, projected,
                                          out.m_toi.m_properties),
              0);
    f.sim()->addToiEvent(out, *entry);

    EXPECT_EQ(f.sim()->handleAllToisTill(psi), HK_STEP_RESULT_SUCCESS);
    EXPECT_EQ(f.sim()->m_toiCounter, 1);
    // Stopped at the wall, not through it: from the impact pose at 0.1 away for the rest of
    // the step.
    EXPECT_NEAR(ball->getLinearVelocity().v[0], -0.1f, 1e-3f);
    // The rest of the step lasts (4 - 2.45) / 150 s = 1.55 / 150 s, and at 0.1 per second the ball
    // backs off by about 0.001, from -0.55 to about -0.551.
    EXPECT_NEAR(ball->getPosition().v[0], -0.55f - 0.1f * 1.55f / 150.0f, 1e-3f);
    f.sim()->m_toiEvents.clear();
}

TEST(ContinuousSimulation, FastBodiesNeverEndAStepOnTheFarSideOfAThinWall)
{
    ContinuousFixture f;
    // With the full set of agents registered the steps find the impacts themselves, and no event
    // is queued by hand.
    hkpAgentRegisterUtil::registerAllAgents(f.world->m_collisionDispatcher);
    f.wallAcrossX(20.0f);
    hkpBoxShape* boxShape = hkCreateObject<hkpBoxShape>(hkVector4(0.3f, 0.2f, 0.25f), 0.0f);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<hkpRigidBody*> bodies;
    for (int i = 0; i < 24; ++i) {
        hkpRigidBodyCinfo bi;
        const bool sphere = i % 2 == 0;
        // The two shape pointers have no common type of their own, so one is cast to the base
        // class for the conditional to compile.
        bi.m_shape = sphere ? static_cast<hkpShape*>(f.shape) : boxShape;
        bi.m_motionType = sphere ? hkpMotion::MOTION_SPHERE_INERTIA : hkpMotion::MOTION_BOX_INERTIA;
        bi.m_mass = 1.0f;
        bi.m_inertiaTensor.setDiagonal(0.1f, 0.1f, 0.1f);
        // The product of two draws lies between -1 and 1, so x is between -6 and -2 and every body
        // starts in front of the wall. The wall reaches 20 along y and z, beyond the starting
        // range of 15.
        bi.m_position = hkVector4(-4.0f - 2.0f * u(rng) * u(rng), 15.0f * u(rng), 15.0f * u(rng));
        bi.m_qualityType = 6; // bullet
        // Between 100 and 200 units per second, well below the limit of 400 set further down, so
        // the speeds are not cut.
        const float speed = 100.0f + 100.0f * (0.5f + 0.5f * u(rng));
        bi.m_linearVelocity = hkVector4(speed, 5.0f * u(rng), 5.0f * u(rng));
        bi.m_angularVelocity = hkVector4(3.0f * u(rng), 3.0f * u(rng), 3.0f * u(rng));
        bi.m_maxLinearVelocity = 400.0f;
        hkpRigidBody* b = hkCreateObject<hkpRigidBody>(bi);
        f.world->addEntity(b);
        b->removeReference();
        bodies.push_back(b);
    }
    boxShape->removeReference();
    for (int step = 0; step < 30; ++step) {
        ASSERT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
        for (size_t i = 0; i < bodies.size(); ++i) {
            // The centre is tested after every step rather than once at the end, so a body that
            // passes through and comes back is caught as well.
            ASSERT_LT(bodies[i]->getPosition().v[0], 0.0f) << "body " << i << " step " << step;
        }
    }
    // At least as many impacts as bodies. Without this the test would pass even if nothing ever
    // reached the wall.
    EXPECT_GE(f.sim()->m_toiCounter, 24);
}

TEST(ContinuousSimulation, FastBodiesNeverEndAStepBelowAMeshFloor)
{
    ContinuousFixture f;
    hkpAgentRegisterUtil::registerAllAgents(f.world->m_collisionDispatcher);
    // A 20 m square floor of triangles at heights 0 to 0.2.
    std::vector<float> vertices;
    std::vector<int> indices;
    const int n = 20;
    for (int z = 0; z <= n; ++z) {
        for (int x = 0; x <= n; ++x) {
            // Heights are 0.05 times a remainder from 0 to 4, so neighbouring cells tilt
            // differently and the lowest point of the floor is at 0.
            vertices.insert(vertices.end(), {float(x) - 10.0f, 0.05f * float((x * 7 + z * 3) % 5), float(z) - 10.0f});
        }
    }
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const int v = z * (n + 1) + x;
            // Two triangles per cell. For the first cell they are 0, 21, 1 and 1, 21, 22; wound
            // this way, both normals point up.
            indices.insert(indices.end(), {v, v + n + 1, v + 1, v + 1, v + n + 1, v + n + 2});
        }
    }
    hkpMeshShape mesh(0.0f, 12);
    hkpMeshShapeSubpart part;
    // The subpart gets raw pointers into the two vectors. They are declared before the mesh, so
    // they outlive it, and they must not be resized from here on.
    part.m_vertexBase = vertices.data();
    // Twelve bytes are three floats; the index striding below is three 32-bit indices, one
    // triangle.
    part.m_vertexStriding = 12;
    part.m_numVertices = int(vertices.size() / 3);
    part.m_indexBase = indices.data();
    part.m_stridingType = hkpMeshShapeSubpart::INDICES_INT32;
    part.m_indexStriding = 12;
    part.m_numTriangles = int(indices.size() / 3);
    mesh.addSubpart(part);
    hkpMoppCode* code = hkpBuildMoppCode(mesh);
    {
        // The tree lives on the stack of this inner block and uses the code, which is released
        // after the block.
        hkpMoppBvTreeShape tree(&mesh, code);
        hkpRigidBodyCinfo fi;
        fi.m_shape = &tree;
        fi.m_motionType = hkpMotion::MOTION_FIXED;
        fi.m_mass = 0.0f;
        hkpRigidBody* floor = hkCreateObject<hkpRigidBody>(fi);
        // The creation reference is kept here, unlike for the falling bodies, because the floor is
        // taken out by hand below.
        f.world->addEntity(floor);

        hkpBoxShape* boxShape = hkCreateObject<hkpBoxShape>(hkVector4(0.3f, 0.2f, 0.25f), 0.0f);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<hkpRigidBody*> bodies;
        for (int i = 0; i < 16; ++i) {
            hkpRigidBodyCinfo bi;
            const bool sphere = i % 2 == 0;
            bi.m_shape = sphere ? static_cast<hkpShape*>(f.shape) : boxShape;
            bi.m_motionType = sphere ? hkpMotion::MOTION_SPHERE_INERTIA : hkpMotion::MOTION_BOX_INERTIA;
            bi.m_mass = 1.0f;
            bi.m_inertiaTensor.setDiagonal(0.1f, 0.1f, 0.1f);
            // Starts within 7 of the centre, over a floor that reaches 10, at heights between 3
            // and 5.
            bi.m_position = hkVector4(7.0f * u(rng), 4.0f + u(rng), 7.0f * u(rng));
            bi.m_qualityType = 6; // bullet
            // Straight down at 100 to 200 units per second, with a sideways drift of at most 3.
            bi.m_linearVelocity = hkVector4(3.0f * u(rng), -(150.0f + 50.0f * u(rng)), 3.0f * u(rng));
            bi.m_maxLinearVelocity = 400.0f;
            hkpRigidBody* b = hkCreateObject<hkpRigidBody>(bi);
            f.world->addEntity(b);
            b->removeReference();
            bodies.push_back(b);
        }
        boxShape->removeReference();
        for (int step = 0; step < 20; ++step) {
            ASSERT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
            for (size_t i = 0; i < bodies.size(); ++i) {
                // No part of the floor is below 0, so a centre at or under that height means the
                // body went through.
                ASSERT_GT(bodies[i]->getPosition().v[1], 0.0f) << "body " << i << " step " << step;
            }
        }
        EXPECT_GE(f.sim()->m_toiCounter, 16);
        // The floor refers to the tree by address, so it has to leave the world and be released
        // before the tree goes out of scope.
        f.world->removeEntity(floor);
        floor->removeReference();
    }
    code->removeReference();
}

struct AlwaysRefusing : collide_test::MallocMemory {
    // Only the answer to the question changes; allocating still works. The handling has to stop
    // because it asked, not because an allocation failed.
    bool hasMemoryAvailable(int) override { return false; }
};

// Swaps the thread's memory for the length of a scope. The memory is a member, so its reference
// count must never be what frees it.
struct InstalledThreadMemory {
    hkThreadMemory memory;
    hkThreadMemory* previous;
    explicit InstalledThreadMemory(hkMemory* main) : memory(main, 16)
    {
        previous = hkThreadMemory::getInstancePtr();
        // Keeps the displaced memory alive until it is put back.
        previous->addReference();
        hkThreadMemory::replaceInstance(&memory);
        memory.removeReference();
    }
    ~InstalledThreadMemory()
    {
        // Restores the reference given up in the constructor, so that being replaced does not drop
        // the last one and free a member.
        memory.addReference();
        hkThreadMemory::replaceInstance(previous);
        previous->removeReference();
    }
};

TEST(ContinuousSimulation, MemoryRunningOutWhileHandlingStopsWithResultThree)
{
    ContinuousFixture f;
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkpRigidBody* b = f.sphereAt(hkVector4(0.5f, 0, 0));
    f.world->stepDeltaTime(kDt);
    const float psi = f.world->getCurrentPsiTime();
    f.addEvent(a, b, psi - kDt * 0.75f);
    // Later than the first, so it is the one left over when the handling stops.
    f.addEvent(a, b, psi - kDt * 0.5f);
    f.record(true);
    AlwaysRefusing refusing;
    hkpStepResult r;
    {
        // The inner block ends the swap before the checks and the teardown, which run on the usual
        // memory again.
        InstalledThreadMemory swap(&refusing);
        r = f.sim()->handleAllToisTill(psi);
    }
    EXPECT_EQ(r, HK_STEP_RESULT_MEMORY_FAILURE_DURING_TOI_SOLVE);
    // One event was handled before the shortage was noticed, and the other is still queued.
    EXPECT_EQ(f.sim()->m_toiCounter, 1);
    EXPECT_EQ(f.sim()->getToiEvents().getSize(), 1);
    // The next collision stage gives the unhandled event back first.
    const int removedBefore = f.removed.toiRemoved;
    // handleAllToisTill was called directly, so the test itself records the failed result that the
    // next collision stage looks at, and clears the world's out-of-memory flag.
    f.sim()->m_previousStepResult = r;
    f.world->m_memoryOutOfMemory = false;
    f.sim()->collideInternal(hkpMakeStepTimes(f.world->getCurrentTime(), psi));
    EXPECT_GE(f.removed.toiRemoved, removedBefore + 1);
}

TEST(ContinuousSimulation, AdvancingTimeHandlesTheStepsEventsBeforeItsEnd)
{
    ContinuousFixture f;
    f.record(true);
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkpRigidBody* b = f.sphereAt(hkVector4(0.5f, 0, 0));
    f.world->stepDeltaTime(kDt);
    // The step is taken in its separate stages here, so that events can be queued between
    // colliding and advancing the time.
    EXPECT_EQ(f.world->integrate(kDt), HK_STEP_RESULT_SUCCESS);
    EXPECT_EQ(f.world->collide(), HK_STEP_RESULT_SUCCESS);
    const float psi = f.world->getCurrentPsiTime();
    f.addEvent(a, b, psi - kDt * 0.5f);
    f.addEvent(a, b, psi); // at the time advanced to: waits
    EXPECT_EQ(f.world->advanceTime(), HK_STEP_RESULT_SUCCESS);
    EXPECT_EQ(f.world->getCurrentTime(), psi);
    ASSERT_EQ(f.resources->seen.size(), 1u);
    // The comparison can be exact because the same expression produced both values.
    EXPECT_EQ(std::get<0>(f.resources->seen[0]), psi - kDt * 0.5f);
    ASSERT_EQ(f.sim()->getToiEvents().getSize(), 1);
    EXPECT_EQ(f.sim()->getToiEvents()[0].m_time, psi);
    f.sim()->m_toiEvents.clear();
}


// The default grant with chosen limits; records what it is told.
struct LimitingResources : hkpDefaultToiResourceMgr {
    int entityLimit = 1000;
    int finalIterations = 4;
    bool noScratch = false;
    int exhaustedAnswer = TOI_RESULT_SKIP;
    int unsolvedAnswer = TOI_RESULT_CONTINUE;
    int exhausted = 0;
    std::vector<hkpToiUnsolvedConstraint> unsolved;
    int setupToiResources(const hkpToiEvent& e, const hkpToiEvent* others, int n, ToiSolverResources& r) override
    {
        // The base class fills in the grant first; the limits then overwrite parts of it. In the
        // other order they would be lost.
        const int result = hkpDefaultToiResourceMgr::setupToiResources(e, others, n, r);
        r.m_entityLimit = entityLimit;
        r.m_finalSolverIterations = finalIterations;
        if (noScratch) {
            r.m_scratchSize = 0; // the block is still handed back on release
        }
        return result;
    }
    int onResourcesExhausted() override
    {
        ++exhausted;
        return exhaustedAnswer;
    }
    int onUnsolvedConstraints(const hkpToiUnsolvedConstraint* records, int n) override
    {
        // Copied, because the records belong to the caller and are examined after the call has
        // returned.
        unsolved.assign(records, records + n);
        return unsolvedAnswer;
    }
};

// A moving at (1, 0, 0) meets B; a ball-and-socket joint at (1, 0, 0) holds A to C (or to the
// world when C is null). The event's manager turns A to (0, 20, 0) at mid-step.
struct JointScene {
    // Declared before the fixture, so it is destroyed after the world whose simulation points to
    // it.
    std::unique_ptr<LimitingResources> manager{new LimitingResources};
    ContinuousFixture f;
    hkpRigidBody* a;
    hkpRigidBody* b;
    hkpRigidBody* c = nullptr;
    hkpConstraintInstance* joint = nullptr;
    float psi = 0.0f;
    float t = 0.0f;
    hkVector4 startA;
    hkVector4 endA;
    std::unique_ptr<Deflecting> deflect;

    JointScene(hkpConstraintInstance::ConstraintPriority priority, int partnerType, const hkVector4& worldPivot)
    {
        a = f.sphereAt(hkVector4(0, 0, 0));
        b = f.sphereAt(hkVector4(0, -0.5f, 0));
        auto* data = hkCreateObject<hkpBallAndSocketConstraintData>();
        // A negative type means no partner: C stays null and the joint ties A to the given point
        // in the world. With a partner, worldPivot is not used.
        if (partnerType >= 0) {
            c = f.sphereAt(hkVector4(2, 0, 0), partnerType);
            data->setInWorldSpace(a->getTransform(), c->getTransform(), hkVector4(1, 0, 0));
        } else {
            data->setInBodySpace(hkVector4(1, 0, 0), worldPivot);
        }
        joint = hkCreateObject<hkpConstraintInstance>(a, c, data, priority);
        f.world->addConstraint(joint);
        data->removeReference();
        f.sim()->setToiResourceMgr(manager.get());
        // Set before the step, so the impact finds A in motion, halfway between two different
        // poses.
        a->setLinearVelocity(hkVector4(1, 0, 0));
        f.world->stepDeltaTime(kDt);
        psi = f.world->getCurrentPsiTime();
        t = psi - kDt * 0.5f;
        startA = a->getMotion()->m_motionState.m_sweptTransform.m_centerOfMass0;
        endA = a->getMotion()->m_motionState.m_sweptTransform.m_centerOfMass1;
        deflect.reset(new Deflecting(f.world, a, b, a, hkVector4(0, 20, 0)));
        f.addEvent(a, b, t);
        // Index 0 has to be the event just added, so the queue must be empty after the step.
        f.sim()->m_toiEvents[0].m_contactMgr = deflect.get();
    }
    // The events go first because one may still point to the deflecting manager, then the joint
    // leaves the world while the world still exists.
    ~JointScene()
    {
        f.sim()->m_toiEvents.clear();
        f.world->removeConstraint(joint);
        joint->removeReference();
    }
    hkpStepResult handle() { return f.sim()->handleAllToisTill(psi); }
    static float baseTime(hkpEntity* e) { return e->getMotion()->m_motionState.m_sweptTransform.getBaseTime(); }
};

TEST(ToiSolve, AJointOfTimeOfImpactPriorityPullsItsPartnerAlongAndAStepJointDoesNot)
{
    for (const bool toi : {false, true}) {
        SCOPED_TRACE(toi);
        JointScene s(toi ? hkpConstraintInstance::PRIORITY_TOI : hkpConstraintInstance::PRIORITY_PSI,
                     hkpMotion::MOTION_SPHERE_INERTIA, hkVector4());
        const hkVector4 endC = s.c->getPosition();
        // The joint is what brings A and C, two units apart, onto one island.
        ASSERT_EQ(s.a->m_simulationIsland, s.c->m_simulationIsland);
        EXPECT_EQ(s.handle(), HK_STEP_RESULT_SUCCESS);
        const float va = s.a->getLinearVelocity().v[1];
        const float vc = s.c->getLinearVelocity().v[1];
        EXPECT_NEAR(JointScene::baseTime(s.a), s.t, 1e-4f);
        if (toi) {
            // The partner was solved with A and goes on from the impact; the joint's impulses
            // are equal and opposite, so the momentum A was given is shared.
            EXPECT_GT(vc, 2.0f);
            EXPECT_LT(va, 18.0f);
            // Equal masses, so the speeds along y add up to the 20 that A was given.
            EXPECT_NEAR(va + vc, 20.0f, 1e-3f);
            EXPECT_NEAR(JointScene::baseTime(s.c), s.t, 1e-4f);
        } else {
            // Exactly 20: the step joint took no part in the local solve, and C is untouched at
            // its end pose.
            EXPECT_EQ(va, 20.0f);
            EXPECT_NEAR(vc, 0.0f, 1e-6f);
            for (int k = 0; k < 3; ++k) {
                EXPECT_FLOAT_EQ(s.c->getPosition().v[k], endC.v[k]);
            }
        }
        EXPECT_EQ(s.manager->exhausted, 0);
    }
}

TEST(ToiSolve, AChainOfTimeOfImpactPriorityPullsEveryChainedBodyAlong)
{
    // A is the first of three bodies in a ball-and-socket chain (A - C - D, links 1.5 long);
    // the event's manager turns A to (0, 20, 0) at mid-step. The local solve takes the whole
    // chain: C and D go on from the impact too, and the chain's impulses share A's momentum.
    std::unique_ptr<LimitingResources> manager{new LimitingResources};
    ContinuousFixture f;
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkpRigidBody* b = f.sphereAt(hkVector4(0, -0.5f, 0));
    hkpRigidBody* c = f.sphereAt(hkVector4(1.5f, 0, 0));
    hkpRigidBody* d = f.sphereAt(hkVector4(3.0f, 0, 0));
    auto* data = hkCreateObject<hkpBallSocketChainData>();
    // Each link joins the point 0.75 ahead of one body to the point 0.75 behind the next, which
    // fits the spacing of 1.5, so the chain starts closed.
    data->addLink(hkVector4(0.75f, 0, 0), hkVector4(-0.75f, 0, 0));
    data->addLink(hkVector4(0.75f, 0, 0), hkVector4(-0.75f, 0, 0));
    auto* chain = hkCreateObject<hkpConstraintChainInstance>(data);
    data->removeReference();
    chain->setPriority(hkpConstraintInstance::PRIORITY_TOI);
    // The order matters: a link joins a body to the one added after it, so two links need three
    // bodies in sequence.
    for (hkpEntity* e : {static_cast<hkpEntity*>(a), static_cast<hkpEntity*>(c), static_cast<hkpEntity*>(d)}) {
        chain->addEntity(e);
    }
    f.world->addConstraint(chain);
    f.sim()->setToiResourceMgr(manager.get());
    f.world->stepDeltaTime(kDt);
    ASSERT_EQ(a->m_simulationIsland, d->m_simulationIsland);
    const float psi = f.world->getCurrentPsiTime();
    const float t = psi - kDt * 0.5f;
    Deflecting deflect(f.world, a, b, a, hkVector4(0, 20, 0));
    f.addEvent(a, b, t);
    f.sim()->m_toiEvents[0].m_contactMgr = &deflect;
    EXPECT_EQ(f.sim()->handleAllToisTill(psi), HK_STEP_RESULT_SUCCESS);
    const float va = a->getLinearVelocity().v[1];
    const float vc = c->getLinearVelocity().v[1];
    const float vd = d->getLinearVelocity().v[1];
    EXPECT_GT(vc, 1.0f);
    EXPECT_GT(vd, 0.1f);
    // The pull gets weaker along the chain, as D is reached only through C.
    EXPECT_GT(vc, vd);
    EXPECT_LT(va, 18.0f);
    EXPECT_NEAR(va + vc + vd, 20.0f, 1e-2f);
    for (hkpEntity* e : {static_cast<hkpEntity*>(c), static_cast<hkpEntity*>(d)}) {
        EXPECT_NEAR(e->getMotion()->m_motionState.m_sweptTransform.getBaseTime(), t, 1e-4f);
    }
    EXPECT_EQ(manager->exhausted, 0);
    // The queue is emptied while the deflecting manager, a local of this test, still exists.
    f.sim()->m_toiEvents.clear();
    f.world->removeConstraint(chain);
    chain->removeReference();
}

TEST(ToiSolve, AKeyframedPartnerHoldsTheBodyButIsNeverMoved)
{
    JointScene s(hkpConstraintInstance::PRIORITY_TOI, hkpMotion::MOTION_KEYFRAMED, hkVector4());
    const hkVector4 endC = s.c->getPosition();
    const float baseC = JointScene::baseTime(s.c);
    EXPECT_EQ(s.handle(), HK_STEP_RESULT_SUCCESS);
    // A swings about the pivot: the joint takes most of its new speed.
    EXPECT_LT(s.a->getLinearVelocity().v[1], 15.0f);
    EXPECT_EQ(s.c->getLinearVelocity().v[1], 0.0f);
    // A dynamic partner would have its base time moved to the impact; the keyframed one keeps its
    // own.
    EXPECT_EQ(JointScene::baseTime(s.c), baseC);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(s.c->getPosition().v[k], endC.v[k]);
    }
}

TEST(ToiSolve, WithOneSolvedEntityTheManagerChoosesBetweenGoingOnAndStoppingTheIsland)
{
    for (const int answer : {int(hkpToiResourceMgr::TOI_RESULT_SKIP), int(hkpToiResourceMgr::TOI_RESULT_FREEZE)}) {
        SCOPED_TRACE(answer);
        JointScene s(hkpConstraintInstance::PRIORITY_TOI, hkpMotion::MOTION_SPHERE_INERTIA, hkVector4());
        // A uses up the limit, so C cannot be taken into the solve although the joint asks for it.
        // The manager's answer then decides what happens.
        s.manager->entityLimit = 1;
        s.manager->exhaustedAnswer = answer;
        const hkVector4 endC = s.c->getPosition();
        EXPECT_EQ(s.handle(), HK_STEP_RESULT_SUCCESS);
        EXPECT_EQ(s.manager->exhausted, 1);
        if (answer == hkpToiResourceMgr::TOI_RESULT_SKIP) {
            // The listed body still goes on from the impact with its response; its neighbour
            // was left out and stays at its end pose.
            EXPECT_EQ(s.a->getLinearVelocity().v[1], 20.0f);
            // The impact is at mid-step, so x is the midpoint of the old path and stays there, as
            // the new velocity has no x part. In y, half a step at 20 adds 10 x kDt.
            EXPECT_NEAR(s.a->getPosition().v[0], 0.5f * (s.startA.v[0] + s.endA.v[0]), 1e-5f);
            EXPECT_NEAR(s.a->getPosition().v[1], s.startA.v[1] + 10.0f * kDt, 2e-4f);
            for (int k = 0; k < 3; ++k) {
                EXPECT_FLOAT_EQ(s.c->getPosition().v[k], endC.v[k]);
            }
            EXPECT_NEAR(s.c->getLinearVelocity().v[1], 0.0f, 1e-6f);
        } else {
            // The whole island stays at its impact-time pose for the rest of the step.
            for (hkpEntity* e : {static_cast<hkpEntity*>(s.a), static_cast<hkpEntity*>(s.b),
                                 static_cast<hkpEntity*>(s.c)}) {
                const hkSweptTransform& sw = e->getMotion()->m_motionState.m_sweptTransform;
                EXPECT_EQ(sw.getBaseTime(), s.t);
                // The motion now spans the remaining half of the step, hence the inverse of psi -
                // t.
                EXPECT_NEAR(sw.getInvDeltaTime(), 1.0f / (s.psi - s.t), 1.0f);
                for (int k = 0; k < 3; ++k) {
                    // Equal start and end centres mean that the body does not move for the rest of
                    // the step.
                    EXPECT_EQ(sw.m_centerOfMass0.v[k], sw.m_centerOfMass1.v[k]);
                }
            }
            EXPECT_NEAR(s.a->getPosition().v[0], 0.5f * (s.startA.v[0] + s.endA.v[0]), 1e-5f);
            EXPECT_NEAR(s.a->getPosition().v[1], 0.5f * (s.startA.v[1] + s.endA.v[1]), 1e-5f);
            EXPECT_EQ(s.f.sim()->getToiEvents().getSize(), 0);
        }
    }
}

TEST(ToiSolve, WithoutScratchTheListedBodyStillGoesOnFromTheImpact)
{
    JointScene s(hkpConstraintInstance::PRIORITY_TOI, hkpMotion::MOTION_SPHERE_INERTIA, hkVector4());
    s.manager->noScratch = true;
    const hkVector4 endC = s.c->getPosition();
    EXPECT_EQ(s.handle(), HK_STEP_RESULT_SUCCESS);
    // Without scratch memory there is no local solve at all, which is reported in the same way as
    // a reached entity limit.
    EXPECT_EQ(s.manager->exhausted, 1);
    EXPECT_EQ(s.a->getLinearVelocity().v[1], 20.0f);
    EXPECT_NEAR(s.a->getPosition().v[1], s.startA.v[1] + 10.0f * kDt, 2e-4f);
    EXPECT_NEAR(JointScene::baseTime(s.a), s.t, 1e-4f);
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(s.c->getPosition().v[k], endC.v[k]);
    }
}

TEST(ToiSolve, AForcedJointStillViolatedIsReportedAndTheManagersAnswerIsFollowed)
{
    for (const int answer : {int(hkpToiResourceMgr::TOI_RESULT_CONTINUE), int(hkpToiResourceMgr::TOI_RESULT_FREEZE)}) {
        SCOPED_TRACE(answer);
        // A joint to the world whose pivots stay four metres apart: no pass can close it.
        JointScene s(hkpConstraintInstance::PRIORITY_TOI_FORCED, -1, hkVector4(5, 0, 0));
        s.manager->unsolvedAnswer = answer;
        EXPECT_EQ(s.handle(), HK_STEP_RESULT_SUCCESS);
        // One record, for the joint. Its contact point and properties are null, as those belong to
        // contact constraints.
        ASSERT_EQ(s.manager->unsolved.size(), 1u);
        EXPECT_EQ(s.manager->unsolved[0].m_constraint, s.joint);
        EXPECT_EQ(s.manager->unsolved[0].m_contactPoint, nullptr);
        EXPECT_EQ(s.manager->unsolved[0].m_properties, nullptr);
        const hkSweptTransform& sw = s.a->getMotion()->m_motionState.m_sweptTransform;
        EXPECT_EQ(sw.getBaseTime(), s.t);
        if (answer == hkpToiResourceMgr::TOI_RESULT_FREEZE) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(sw.m_centerOfMass0.v[k], sw.m_centerOfMass1.v[k]);
            }
        } else {
            // Going on means that A still moves along y after the impact, although the joint is
            // not closed.
            EXPECT_NE(sw.m_centerOfMass0.v[1], sw.m_centerOfMass1.v[1]);
        }
    }
}

TEST(ToiSolve, FastJointedPairsNeverEndAStepOnTheFarSideOfAThinWall)
{
    ContinuousFixture f;
    hkpAgentRegisterUtil::registerAllAgents(f.world->m_collisionDispatcher);
    f.wallAcrossX(20.0f);
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<hkpRigidBody*> bodies;
    std::vector<hkpConstraintInstance*> joints;
    for (int i = 0; i < 8; ++i) {
        const hkVector4 at(-5.0f - 2.0f * u(rng) * u(rng), 15.0f * u(rng), 15.0f * u(rng));
        const float speed = 100.0f + 100.0f * (0.5f + 0.5f * u(rng));
        hkpRigidBody* pair[2];
        for (int k = 0; k < 2; ++k) {
            hkpRigidBodyCinfo bi;
            bi.m_shape = f.shape;
            bi.m_motionType = hkpMotion::MOTION_SPHERE_INERTIA;
            bi.m_mass = 1.0f;
            bi.m_inertiaTensor.setDiagonal(0.1f, 0.1f, 0.1f);
            // The second body trails the first by 1.2 and sits 0.3 higher. Their centres are about
            // 1.24 apart, more than the two radii together, so they start without touching.
            bi.m_position = hkVector4(at.v[0] - 1.2f * float(k), at.v[1] + 0.3f * float(k), at.v[2]);
            bi.m_qualityType = 6; // bullet
            // Both get the same speed towards the wall but their own sideways drift, so the joint
            // has work to do from the start.
            bi.m_linearVelocity = hkVector4(speed, 3.0f * u(rng), 3.0f * u(rng));
            bi.m_maxLinearVelocity = 400.0f;
            pair[k] = hkCreateObject<hkpRigidBody>(bi);
            f.world->addEntity(pair[k]);
            pair[k]->removeReference();
            bodies.push_back(pair[k]);
        }
        auto* data = hkCreateObject<hkpBallAndSocketConstraintData>();
        hkVector4 mid;
        for (int c = 0; c < 4; ++c) {
            mid.v[c] = 0.5f * (pair[0]->getPosition().v[c] + pair[1]->getPosition().v[c]);
        }
        // The pivot is halfway between the centres, so the joint starts without an error.
        data->setInWorldSpace(pair[0]->getTransform(), pair[1]->getTransform(), mid);
        joints.push_back(hkCreateObject<hkpConstraintInstance>(pair[0], pair[1], data,
                                                               hkpConstraintInstance::PRIORITY_TOI));
        f.world->addConstraint(joints.back());
        data->removeReference();
    }
    for (int step = 0; step < 30; ++step) {
        ASSERT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
        for (size_t i = 0; i < bodies.size(); ++i) {
            ASSERT_LT(bodies[i]->getPosition().v[0], 0.0f) << "body " << i << " step " << step;
        }
    }
    EXPECT_GE(f.sim()->m_toiCounter, 8);
    // The joints leave the world before it is destroyed, and the test then gives up its own
    // references.
    for (hkpConstraintInstance* j : joints) {
        f.world->removeConstraint(j);
        j->removeReference();
    }
}

TEST(ToiSolverMemory, RegionsSplitTheBlockAndBoundWhatFits)
{
    alignas(16) static uint8_t block[4096 + 32];
    hkpStepTimes st = hkpMakeStepTimes(0.0f, 1.0f / 60.0f);
    hkpSolverInfo si{};
    hkpJacobianBuildInput in{};
    hkpToiSolverMemory m;
    // An unaligned start: the accumulators begin at the next 16.
    m.setup(st, si, in, block + 4, 4096 + 8);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(m.getAccumulators()), block + 16);
    m.setup(st, si, in, block, 4096 + 8);
    // s = 4096: accumulators 640 bytes (with 16 kept: 3 bodies and the fixed one), normal
    // schemas 1536, forced 1024, temps 640 bytes (96 for the normal stream, 64 forced).
    EXPECT_TRUE(m.hasRoomForAccumulators(3));
    EXPECT_FALSE(m.hasRoomForAccumulators(4));
    EXPECT_EQ(m.getNormal().m_end - m.getNormal().m_start, 1536);
    EXPECT_EQ(m.getForced().m_end - m.getForced().m_start, 1024);
    // The two parts together hold 160 entries of four bytes, the 640 bytes of the temps region.
    EXPECT_EQ(m.getNormal().m_tempsEnd - m.getNormal().m_tempsStart, 96);
    EXPECT_EQ(m.getForced().m_tempsEnd - m.getForced().m_tempsStart, 64);

    struct Case {
        int priority, schemaBytes, temps;
        bool fits;
    };
    // Priorities 1 to 3 are measured against the normal stream and 4 against the forced one.
    // Schemas must leave four bytes of their region free, so 1532 of 1536 fits and 1533 does not,
    // and likewise 1020 of 1024. The temps may fill theirs completely: 96 or 64 fit, one more does
    // not.
    const Case cases[] = {
        {2, 1532, 0, true}, {2, 1533, 0, false}, {4, 1020, 0, true}, {4, 1021, 0, false},
        {1, 16, 96, true},  {3, 16, 97, false},  {4, 16, 64, true},  {4, 16, 65, false},
    };
    for (const Case& c : cases) {
        hkpConstraintInternal rec{};
        rec.m_priority = uint8_t(c.priority);
        rec.m_sizeOfSchemas = uint16_t(c.schemaBytes);
        rec.m_numSolverElemTemps = uint16_t(c.temps);
        hkpConstraintInternal* list[] = {&rec};
        EXPECT_EQ(m.hasRoomForConstraints(list, 1), c.fits) << c.priority << " " << c.schemaBytes << " " << c.temps;
    }
    // Two constraints count together.
    hkpConstraintInternal x{}, y{};
    x.m_priority = y.m_priority = 2;
    // Either one would fit alone, but 800 + 800 = 1600 is above 1532.
    x.m_sizeOfSchemas = y.m_sizeOfSchemas = 800;
    hkpConstraintInternal* both[] = {&x, &y};
    EXPECT_FALSE(m.hasRoomForConstraints(both, 2));

    // No block: nothing fits.
    hkpToiSolverMemory empty;
    empty.setup(st, si, in, nullptr, 0);
    // Even no bodies and an empty list are refused, so a caller learns of the missing block before
    // it writes anything.
    EXPECT_FALSE(empty.hasRoomForAccumulators(0));
    EXPECT_FALSE(empty.hasRoomForConstraints(both, 0));
}

TEST(ToiSolverMemory, AddedBodiesGetTheirOffsetsAfterTheFixedBodyAndKeepTheirSumsAside)
{
    ContinuousFixture f;
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkpRigidBody* b = f.sphereAt(hkVector4(3, 0, 0));
    a->setLinearVelocity(hkVector4(1, 2, 3));
    alignas(16) static uint8_t block[8192];
    hkpStepTimes st = hkpMakeStepTimes(0.0f, 1.0f / 60.0f);
    hkpSolverInfo si = f.world->m_dynamicsStepInfo.m_solverInfo;
    hkpJacobianBuildInput in{};
    in.set(si, st);
    hkpToiSolverMemory m;
    m.setup(st, si, in, block, sizeof(block));
    hkpEntity* both[] = {a, b};
    m.addEntities(both, 2);
    // A byte offset from the first accumulator. Slot 0 belongs to the fixed body, so the first two
    // bodies start at 128 and 256.
    EXPECT_EQ(a->m_solverData, 128u);
    EXPECT_EQ(b->m_solverData, 256u);
    // The count includes the fixed body but not the end marker, which sits in the slot after the
    // last body.
    EXPECT_EQ(m.getNumAccumulators(), 3);
    EXPECT_EQ(m.getAccumulators()[0].m_kind, hkpBodyAccumulator::ACCUMULATOR_INFINITE_MASS);
    EXPECT_EQ(m.getAccumulators()[3].m_kind, hkpBodyAccumulator::ACCUMULATOR_END);
    const hkpBodyAccumulator& acc = m.accumulatorOf(a);
    // Taken from the motion when the body was added, while the two sums start at zero so that the
    // solve can collect into them.
    EXPECT_EQ(acc.m_linearVelocity.v[1], 2.0f);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(acc.getSumLinearVelocity().v[k], 0.0f);
        EXPECT_EQ(acc.getSumAngularVelocity().v[k], 0.0f);
    }
}

} // namespace
