#include <gtest/gtest.h>

#include <algorithm>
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
#include "physics/dynamics/world/hkpContinuousSimulation.h"

using namespace dynamics_test;

namespace {

constexpr float kDt = 1.0f / 60.0f;

// Records every event it is offered; skipping leaves the bodies alone.
struct RecordingResources : hkpToiResourceMgr {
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
        toiRemoved += e.m_pointId == HK_INVALID_CONTACT_POINT;
    }
};

struct Fixture {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world;
    RecordingResources* resources = nullptr;
    RemovedCounter removed;
    explicit Fixture(int queueSize = 250)
    {
        hkpWorldCinfo info = discreteInfo();
        info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_CONTINUOUS;
        info.m_gravity = hkVector4(0, 0, 0);
        info.m_sizeOfToiEventQueue = queueSize;
        world = new hkpWorld(info);
        world->addCollisionListener(&removed);
    }
    ~Fixture()
    {
        world->removeCollisionListener(&removed);
        delete world;
        shape->removeReference();
        // Made with plain new, the manager is not reference counted: the world never frees it.
        delete resources;
    }
    hkpContinuousSimulation* sim() { return static_cast<hkpContinuousSimulation*>(world->m_simulation); }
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
        hkpRigidBodyCinfo info;
        info.m_shape = shape;
        info.m_motionType = int8_t(type);
        info.m_position = p;
        info.m_mass = type == hkpMotion::MOTION_FIXED ? 0.0f : 1.0f;
        hkpRigidBody* b = hkCreateObject<hkpRigidBody>(info);
        world->addEntity(b);
        b->removeReference();
        return b;
    }
    // An impact at the time for the agent between the two bodies.
    void addEvent(hkpEntity* a, hkpEntity* b, float time)
    {
        hkpAgentNnEntry* entry = hkAgentNnMachine::findAgent(a->m_collidable, b->m_collidable);
        ASSERT_NE(entry, nullptr);
        hkpProcessCollisionOutput out;
        out.m_toi.m_time = time;
        out.m_toi.m_separatingVelocity = -1.0f;
        out.m_toi.m_contactPoint.setPositionNormalAndDistance(hkVector4(0, 0, 0), hkVector4(0, 1, 0), 0.0f);
        sim()->addToiEvent(out, *entry);
    }
};

TEST(ContinuousSimulation, AFullQueueWarnsOnceForTheDroppedImpactAndHandlesTheRest)
{
    Fixture f;
    f.record(true);
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkpRigidBody* b = f.sphereAt(hkVector4(0.5f, 0, 0));
    f.world->stepDeltaTime(kDt);
    const float t0 = f.world->getCurrentPsiTime() - kDt;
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
    Fixture f;
    f.record(true);
    std::vector<hkpRigidBody*> bodies;
    for (int i = 0; i < 4; ++i) {
        bodies.push_back(f.sphereAt(hkVector4(0.1f * float(i), 0, 0)));
    }
    f.world->stepDeltaTime(kDt);
    const float end = f.world->getCurrentPsiTime();
    const float times[] = {end - kDt, end - kDt * 0.5f, end - kDt * 0.25f, end, end + kDt};
    std::mt19937 rng(7);
    int before = 0;
    for (int k = 0; k < 60; ++k) {
        const int i = int(rng() % 4);
        int j = int(rng() % 3);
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
    EXPECT_EQ(f.sim()->getToiEvents().getSize(), 60 - before);
}

TEST(ContinuousSimulation, RemovedEntitiesTakeTheirEventsAlongAndWarpsMoveThem)
{
    Fixture f;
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
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times, (std::vector<float>{45.0f, 46.0f, 47.0f}));

    a->addReference();
    f.world->removeEntity(a);
    ASSERT_EQ(f.sim()->getToiEvents().getSize(), 1);
    EXPECT_EQ(f.sim()->getToiEvents()[0].m_time, 46.0f);
    EXPECT_EQ(f.removed.toiRemoved, 2); // each dropped event went back to its contact manager
    a->removeReference();
}

TEST(ContinuousSimulation, AManagerThatListsNoBodyLeavesTheEndPosesAndQueuesNothing)
{
    Fixture f;
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkpRigidBody* b = f.sphereAt(hkVector4(0.5f, 0, 0));
    a->setLinearVelocity(hkVector4(1, 0, 0));
    f.world->stepDeltaTime(kDt);
    const hkVector4 endA = a->getPosition();
    const hkVector4 endB = b->getPosition();
    f.addEvent(a, b, f.world->getCurrentPsiTime() - kDt * 0.5f);
    hkpReportContactMgr silent(f.world, a, b); // a pair without a collision response
    f.sim()->m_toiEvents[0].m_contactMgr = &silent;
    const int removedBefore = f.removed.toiRemoved;
    f.world->setFrameTimeMarker(0.0f);
    EXPECT_EQ(f.sim()->handleAllToisTill(f.world->getCurrentPsiTime()), HK_STEP_RESULT_SUCCESS);
    for (int k = 0; k < 3; ++k) {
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
        changed.pushBack(target);
    }
};

TEST(ContinuousSimulation, ChangedBodiesGoOnFromTheImpactAndTheirLaterEventsAreDropped)
{
    Fixture f;
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkpRigidBody* b = f.sphereAt(hkVector4(0.5f, 0, 0));
    hkpRigidBody* c = f.sphereAt(hkVector4(0.25f, 0.5f, 0));
    a->setLinearVelocity(hkVector4(1, 0, 0));
    f.world->stepDeltaTime(kDt);
    const float psi = f.world->getCurrentPsiTime();
    const float t = psi - kDt * 0.5f;
    const hkVector4 start = a->getMotion()->m_motionState.m_sweptTransform.m_centerOfMass0;
    const hkVector4 endB = b->getPosition();

    Deflecting deflect(f.world, a, b, a, hkVector4(0, 2, 0));
    f.addEvent(a, b, t);
    f.sim()->m_toiEvents[0].m_contactMgr = &deflect;
    f.addEvent(a, c, psi - kDt * 0.25f); // a later impact of the deflected body
    ASSERT_EQ(a->m_simulationIsland, c->m_simulationIsland);

    EXPECT_EQ(f.sim()->handleAllToisTill(psi), HK_STEP_RESULT_SUCCESS);
    // Half a step at (1, 0, 0), then half a step at (0, 2, 0).
    EXPECT_NEAR(a->getPosition().v[0], start.v[0] + 0.5f * kDt, 1e-5f);
    EXPECT_NEAR(a->getPosition().v[1], start.v[1] + 1.0f * kDt, 1e-5f);
    EXPECT_NEAR(a->getMotion()->m_motionState.m_sweptTransform.getBaseTime(), t, 1e-4f);
    // b was moved back for the impact and put back at its end pose.
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(b->getPosition().v[k], endB.v[k]);
    }
    // The later event of the deflected body is gone; re-colliding it may have found new ones.
    for (const hkpToiEvent& e : f.sim()->getToiEvents()) {
        EXPECT_FALSE(e.m_contactMgr != &deflect && e.m_time == psi - kDt * 0.25f);
    }
    EXPECT_EQ(f.sim()->m_toiCounter, 1);
    f.sim()->m_toiEvents.clear();
}

TEST(ContinuousSimulation, TheSimpleResponseStopsAFastBodyAtTheWallForTheRestOfTheStep)
{
    Fixture f;
    hkpBoxShape* wallShape = hkCreateObject<hkpBoxShape>(hkVector4(0.05f, 5.0f, 5.0f), 0.0f);
    hkpRigidBodyCinfo wi;
    wi.m_shape = wallShape;
    wi.m_motionType = hkpMotion::MOTION_FIXED;
    wi.m_mass = 0.0f;
    hkpRigidBody* wall = hkCreateObject<hkpRigidBody>(wi);
    f.world->addEntity(wall);
    wall->removeReference();
    wallShape->removeReference();
    hkpRigidBody* ball = f.sphereAt(hkVector4(-3.0f, 0, 0));
    ball->setLinearVelocity(hkVector4(150.0f, 0, 0));
    // A step of 4 units: the ball ends its sweep on the far side of the wall.
    f.world->stepDeltaTime(4.0f / 150.0f);
    const float psi = f.world->getCurrentPsiTime();
    const float t0 = psi - 4.0f / 150.0f;
    ASSERT_GT(ball->getPosition().v[0], 0.5f);
    hkpAgentNnEntry* entry = hkAgentNnMachine::findAgent(ball->m_collidable, wall->m_collidable);
    if (!entry) {
        entry = addPair(f.world, ball, wall);
    }
    ASSERT_NE(entry, nullptr);
    f.sim()->m_toiEvents.clear();
    const float tHit = t0 + 2.45f / 150.0f;
    hkpProcessCollisionOutput out;
    out.m_toi.m_time = tHit;
    const bool ballFirst = hkpWorldObject::fromCollidable(entry->m_collidable[0]) == ball;
    const float nx = ballFirst ? -1.0f : 1.0f; // from the second body towards the first
    out.m_toi.m_separatingVelocity = -150.0f;
    out.m_toi.m_contactPoint.setPositionNormalAndDistance(hkVector4(-0.05f, 0, 0), hkVector4(nx, 0, 0), 0.0f);
    // Without restitution the ball keeps only the small extra separating velocity.
    ball->setRestitution(0.0f);
    wall->setRestitution(0.0f);
    float projected = -150.0f;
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
    EXPECT_NEAR(ball->getPosition().v[0], -0.55f - 0.1f * 1.55f / 150.0f, 1e-3f);
    f.sim()->m_toiEvents.clear();
}

TEST(ContinuousSimulation, FastBodiesNeverEndAStepOnTheFarSideOfAThinWall)
{
    Fixture f;
    hkpAgentRegisterUtil::registerAllAgents(f.world->m_collisionDispatcher);
    hkpBoxShape* wallShape = hkCreateObject<hkpBoxShape>(hkVector4(0.05f, 20.0f, 20.0f), 0.0f);
    hkpBoxShape* boxShape = hkCreateObject<hkpBoxShape>(hkVector4(0.3f, 0.2f, 0.25f), 0.0f);
    hkpRigidBodyCinfo wi;
    wi.m_shape = wallShape;
    wi.m_motionType = hkpMotion::MOTION_FIXED;
    wi.m_mass = 0.0f;
    hkpRigidBody* wall = hkCreateObject<hkpRigidBody>(wi);
    f.world->addEntity(wall);
    wall->removeReference();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<hkpRigidBody*> bodies;
    for (int i = 0; i < 24; ++i) {
        hkpRigidBodyCinfo bi;
        const bool sphere = i % 2 == 0;
        bi.m_shape = sphere ? static_cast<hkpShape*>(f.shape) : boxShape;
        bi.m_motionType = sphere ? hkpMotion::MOTION_SPHERE_INERTIA : hkpMotion::MOTION_BOX_INERTIA;
        bi.m_mass = 1.0f;
        bi.m_inertiaTensor.setDiagonal(0.1f, 0.1f, 0.1f);
        bi.m_position = hkVector4(-4.0f - 2.0f * u(rng) * u(rng), 15.0f * u(rng), 15.0f * u(rng));
        bi.m_qualityType = 6; // bullet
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
    wallShape->removeReference();
    for (int step = 0; step < 30; ++step) {
        ASSERT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
        for (size_t i = 0; i < bodies.size(); ++i) {
            ASSERT_LT(bodies[i]->getPosition().v[0], 0.0f) << "body " << i << " step " << step;
        }
    }
    EXPECT_GE(f.sim()->m_toiCounter, 24);
}

TEST(ContinuousSimulation, FastBodiesNeverEndAStepBelowAMeshFloor)
{
    Fixture f;
    hkpAgentRegisterUtil::registerAllAgents(f.world->m_collisionDispatcher);
    // A 20 m square floor of triangles at heights 0 to 0.2.
    std::vector<float> vertices;
    std::vector<int> indices;
    const int n = 20;
    for (int z = 0; z <= n; ++z) {
        for (int x = 0; x <= n; ++x) {
            vertices.insert(vertices.end(), {float(x) - 10.0f, 0.05f * float((x * 7 + z * 3) % 5), float(z) - 10.0f});
        }
    }
    for (int z = 0; z < n; ++z) {
        for (int x = 0; x < n; ++x) {
            const int v = z * (n + 1) + x;
            indices.insert(indices.end(), {v, v + n + 1, v + 1, v + 1, v + n + 1, v + n + 2});
        }
    }
    hkpMeshShape mesh(0.0f, 12);
    hkpMeshShapeSubpart part;
    part.m_vertexBase = vertices.data();
    part.m_vertexStriding = 12;
    part.m_numVertices = int(vertices.size() / 3);
    part.m_indexBase = indices.data();
    part.m_stridingType = hkpMeshShapeSubpart::INDICES_INT32;
    part.m_indexStriding = 12;
    part.m_numTriangles = int(indices.size() / 3);
    mesh.addSubpart(part);
    hkpMoppCode* code = hkpBuildMoppCode(mesh);
    {
        hkpMoppBvTreeShape tree(&mesh, code);
        hkpRigidBodyCinfo fi;
        fi.m_shape = &tree;
        fi.m_motionType = hkpMotion::MOTION_FIXED;
        fi.m_mass = 0.0f;
        hkpRigidBody* floor = hkCreateObject<hkpRigidBody>(fi);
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
            bi.m_position = hkVector4(7.0f * u(rng), 4.0f + u(rng), 7.0f * u(rng));
            bi.m_qualityType = 6; // bullet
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
                ASSERT_GT(bodies[i]->getPosition().v[1], 0.0f) << "body " << i << " step " << step;
            }
        }
        EXPECT_GE(f.sim()->m_toiCounter, 16);
        f.world->removeEntity(floor);
        floor->removeReference();
    }
    code->removeReference();
}

struct Refusing : collide_test::MallocMemory {
    bool hasMemoryAvailable(int) override { return false; }
};

struct SwapThreadMemory {
    hkThreadMemory memory;
    hkThreadMemory* previous;
    explicit SwapThreadMemory(hkMemory* main) : memory(main, 16)
    {
        previous = hkThreadMemory::getInstancePtr();
        previous->addReference();
        hkThreadMemory::replaceInstance(&memory);
        memory.removeReference();
    }
    ~SwapThreadMemory()
    {
        memory.addReference();
        hkThreadMemory::replaceInstance(previous);
        previous->removeReference();
    }
};

TEST(ContinuousSimulation, MemoryRunningOutWhileHandlingStopsWithResultThree)
{
    Fixture f;
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkpRigidBody* b = f.sphereAt(hkVector4(0.5f, 0, 0));
    f.world->stepDeltaTime(kDt);
    const float psi = f.world->getCurrentPsiTime();
    f.addEvent(a, b, psi - kDt * 0.75f);
    f.addEvent(a, b, psi - kDt * 0.5f);
    f.record(true);
    Refusing refusing;
    hkpStepResult r;
    {
        SwapThreadMemory swap(&refusing);
        r = f.sim()->handleAllToisTill(psi);
    }
    EXPECT_EQ(r, HK_STEP_RESULT_MEMORY_FAILURE_DURING_TOI_SOLVE);
    EXPECT_EQ(f.sim()->m_toiCounter, 1);
    EXPECT_EQ(f.sim()->getToiEvents().getSize(), 1);
    // The next collision stage gives the unhandled event back first.
    const int removedBefore = f.removed.toiRemoved;
    f.sim()->m_previousStepResult = r;
    f.world->m_memoryOutOfMemory = false;
    f.sim()->collideInternal(hkpMakeStepTimes(f.world->getCurrentTime(), psi));
    EXPECT_GE(f.removed.toiRemoved, removedBefore + 1);
}

TEST(ContinuousSimulation, AdvancingTimeHandlesTheStepsEventsBeforeItsEnd)
{
    Fixture f;
    f.record(true);
    hkpRigidBody* a = f.sphereAt(hkVector4(0, 0, 0));
    hkpRigidBody* b = f.sphereAt(hkVector4(0.5f, 0, 0));
    f.world->stepDeltaTime(kDt);
    EXPECT_EQ(f.world->integrate(kDt), HK_STEP_RESULT_SUCCESS);
    EXPECT_EQ(f.world->collide(), HK_STEP_RESULT_SUCCESS);
    const float psi = f.world->getCurrentPsiTime();
    f.addEvent(a, b, psi - kDt * 0.5f);
    f.addEvent(a, b, psi); // at the time advanced to: waits
    EXPECT_EQ(f.world->advanceTime(), HK_STEP_RESULT_SUCCESS);
    EXPECT_EQ(f.world->getCurrentTime(), psi);
    ASSERT_EQ(f.resources->seen.size(), 1u);
    EXPECT_EQ(std::get<0>(f.resources->seen[0]), psi - kDt * 0.5f);
    ASSERT_EQ(f.sim()->getToiEvents().getSize(), 1);
    EXPECT_EQ(f.sim()->getToiEvents()[0].m_time, psi);
    f.sim()->m_toiEvents.clear();
}

} // namespace
