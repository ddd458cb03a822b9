/*
 * Steps small physics worlds and checks what the island solve leaves behind: body positions and
 * velocities, the order of constraint callbacks, breach reports, sleep, and the bookkeeping of a
 * removed contact. IntegrateFixture owns the world and the objects handed to it, and SceneFixture
 * adds a fixed ground box with its top at y = 0. The tests build a scene, step it by kDt and read
 * the motion states. Two file-level variables, g_log and g_breaches, carry data into plain
 * functions that the solver calls through pointers, so they must be set before the step that uses
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"
#include "physics/dynamics/world/hkpIslandIntegrate.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/solver/hkpJacobianSchema.h"

using namespace dynamics_test;

namespace {

// A data that builds itself through a bridge: its build and setup calls are logged by name.
std::vector<std::string>* g_log = nullptr;

// The build callback is a static function and reaches the log through g_log, which must point at a
// live vector during a step. Names come from the build input rather than from the data, so one
// object can serve several constraints and still log them apart.
struct BridgeData : hkpConstraintData {
    hkpBridgeConstraintAtom atom{};
    bool setup = true;
    static void build(hkpConstraintData*, const hkpJacobianBuildInput& in, uint8_t**)
    {
        g_log->push_back("build:" + std::string(in.m_constraintInstance->m_name));
    }
    BridgeData()
    {
        atom.m_type = hkpConstraintAtom::TYPE_BRIDGE;
        atom.m_buildJacobianFunc = build;
        // The atom holds the address of its owner, and getConstraintInfo hands out the address of
        // the atom, so an object must stay where it was created.
        atom.m_constraintData = this;
    }
    int getType() const override { return CONSTRAINT_TYPE_CUSTOM; }
    void getRuntimeInfo(bool, RuntimeInfo& info) const override { info = RuntimeInfo{}; }
    bool requiresSetupCallback() const override { return setup; }
    void setupCallback(const hkpJacobianBuildInput& in) override
    {
        g_log->push_back("setup:" + std::string(in.m_constraintInstance->m_name));
    }
    void getConstraintInfo(ConstraintInfo& info) const override
    {
        info.m_maxSizeOfSchema = 0;
        info.m_sizeOfSchemas = 16;
        info.m_numSolverResults = 0;
        info.m_numSolverElemTemps = 0;
        info.m_atoms = &atom;
        info.m_sizeOfAllAtoms = int(sizeof(atom));
    }
};

// Everything passed to keep() is released by the destructor after the world is gone. env is the
// first member, so it is destroyed last and outlives the objects created under it.
struct IntegrateFixture {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.2f);
    hkpWorld* world;
    std::vector<hkReferencedObject*> owned;
    explicit IntegrateFixture(const hkVector4& gravity = hkVector4(0, -9.8f, 0))
    {
        hkpWorldCinfo info = discreteInfo();
        info.m_gravity = gravity;
        world = new hkpWorld(info);
    }
    ~IntegrateFixture()
    {
        // The world goes first, while the constraints, data and shapes it was given are still
        // alive.
        delete world;
        for (hkReferencedObject* o : owned) {
            o->removeReference();
        }
        shape->removeReference();
    }
    hkpRigidBody* bodyAt(const hkVector4& p) { return dynamics_test::addBodyAt(world, shape, p); }
    template <class T>
    T* keep(T* o)
    {
        owned.push_back(o);
        return o;
    }
    // The fixture keeps the creating reference in owned, so the returned pointer stays valid for
    // the whole test. A null b attaches a to the world's fixed body.
    hkpConstraintInstance* join(hkpEntity* a, hkpEntity* b, hkpConstraintData* d, const char* name,
                                uint8_t priority = hkpConstraintInstance::PRIORITY_PSI)
    {
        auto* c = keep(hkCreateObject<hkpConstraintInstance>(a, b, d, hkpConstraintInstance::ConstraintPriority(priority)));
        c->m_name = name;
        world->addConstraint(c);
        return c;
    }
};

// A chain of bodies hanging from the fixed body by ball sockets, 1 unit apart along x.
std::vector<hkpRigidBody*> hangChain(IntegrateFixture& f, int n)
{
    std::vector<hkpRigidBody*> bodies;
    hkpEntity* previous = nullptr;
    for (int i = 0; i < n; ++i) {
        hkpRigidBody* b = f.bodyAt(hkVector4(float(i + 1), 0, 0));
        // The pivot is half way back to the previous link (the origin for the first).
        auto* d = f.keep(hkCreateObject<BallSocketData>(hkVector4(-1, 0, 0), hkVector4(1, 0, 0)));
        if (!previous) {
            // The first body sits at x = 1 and its own pivot of -1 puts the socket at the origin,
            // so with no previous link the other side has to be the origin too.
            d->atoms.pivots.m_translationB = hkVector4(0, 0, 0);
        }
        f.join(b, previous, d, "link");
        previous = b;
        bodies.push_back(b);
    }
    return bodies;
}

TEST(IslandIntegrate, AJointHoldsAPendulumAtItsLengthWhileItSwingsDown)
{
    IntegrateFixture f;
    std::vector<hkpRigidBody*> chain = hangChain(f, 1);
    hkpRigidBody* bob = chain[0];
    // Proves that the joint has reached the island's totals before its effect is measured.
    ASSERT_NE(bob->m_simulationIsland->m_constraintInfo.m_sizeOfSchemas, 0);
    for (int i = 0; i < 60; ++i) {
        ASSERT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
    }
    const hkVector4& p = bob->getMotion()->getMotionState()->m_transform.getTranslation();
    // The socket is at the world origin, so the length of the position is the length of the
    // pendulum. The lower bound of -1.05 on y below is that same length plus the same tolerance.
    EXPECT_NEAR(std::sqrt(p.lengthSquared3()), 1.0f, 0.05f);
    EXPECT_LT(p.v[1], -0.5f); // swung down; a free body would have fallen 4.9 units
    EXPECT_GT(p.v[1], -1.05f);
}

// The solver buffer is laid out in the stack area when it fits and spills into second blocks
// when it does not (temps alone, the schema stream split by a goto record, or everything); the
// solve is the same in every case.
TEST(IslandIntegrate, EveryBufferLayoutSolvesAlike)
{
    const int links = 6;
    std::vector<float> reference;
    for (int layout = 0; layout < 5; ++layout) {
        SCOPED_TRACE(layout);
        IntegrateFixture f;
        std::vector<hkpRigidBody*> chain = hangChain(f, links);
        const hkpConstraintInfo& info = chain[0]->m_simulationIsland->m_constraintInfo;
        // For six links this is 7 * 128 + 16 = 912 bytes. S and T are read from the island after
        // the chain is joined, so the sizes follow whatever the constraints ask for.
        const int A = (links + 1) * 128 + 16;
        const int S = info.m_sizeOfSchemas + 16;
        const int T = info.m_numSolverElemTemps * 4 + 8;
        // A cancels out, leaving the largest single schema plus 64 against the whole stream. If
        // this did not hold, layout 3 would have room for the entire stream and would split
        // nothing.
        ASSERT_LT(A + info.m_maxSizeOfSchema + 64, A + S) << "the chain must be long enough to split";
        // 0: roomy; 1: exactly A + S + T after the 16 kept back (one block); 2: temps outside;
        // 3: schemas split; 4: nothing fits.
        const int sizes[5] = {1 << 20, ((A + S + T + 15) & ~15) + 16, A + S + 16 + 16,
                              A + info.m_maxSizeOfSchema + 16 + 64 + 16, 64};
        // Static because a megabyte is too much for an ordinary call stack. The layouts share it,
        // so later ones start on bytes left by earlier ones.
        alignas(16) static uint8_t area[1 << 20];
        hkThreadMemory& tm = hkThreadMemory::getInstance();
        const hkThreadMemory::Stack saved = tm.getStack();
        tm.setStackArea(area, sizes[layout]);
        for (int i = 0; i < 30; ++i) {
            ASSERT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
        }
        // Hands the old area back from its saved position, with just the bytes that were free at
        // that moment.
        tm.setStackArea(saved.current, int(saved.end - saved.current));
        std::vector<float> now;
        for (hkpRigidBody* b : chain) {
            const hkVector4& p = b->getMotion()->getMotionState()->m_transform.getTranslation();
            now.insert(now.end(), {p.v[0], p.v[1], p.v[2]});
        }
        if (layout == 0) {
            reference = now;
        } else {
            // Exact equality on 6 * 3 = 18 floats, with no tolerance: where the buffer lies must
            // not change the arithmetic or its order. Layout 0 has to run first to supply the
            // reference.
            EXPECT_EQ(now, reference);
        }
    }
}

TEST(IslandIntegrate, TimeOfImpactPrioritiesAreBuiltAfterAllOthersAndCallbacksComeInIslandOrder)
{
    IntegrateFixture f(hkVector4(0, 0, 0));
    std::vector<std::string> log;
    g_log = &log;
    hkpRigidBody* a = f.bodyAt(hkVector4(0, 0, 0));
    hkpRigidBody* b = f.bodyAt(hkVector4(5, 0, 0));
    hkpRigidBody* c = f.bodyAt(hkVector4(10, 0, 0));
    BridgeData* d = f.keep(hkCreateObject<BridgeData>());
    // Joined before ab-psi but expected after it in the log, because a's master list goes by
    // priority and not by insertion.
    f.join(a, b, d, "ab-toi-higher", hkpConstraintInstance::PRIORITY_TOI_HIGHER);
    f.join(a, b, d, "ab-psi");
    f.join(b, c, d, "bc-forced", hkpConstraintInstance::PRIORITY_TOI_FORCED);
    f.join(c, nullptr, d, "c-psi");
    // Island order is a, b, c here; each master list is sorted by priority.
    ASSERT_EQ(a->m_simulationIsland->m_entities[0], a);
    ASSERT_EQ(a->m_simulationIsland->m_entities[2], c);
    ASSERT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
    // Setups follow the walk over a, b and c. A PSI constraint is built right after its setup,
    // while the two TOI ones are set up in place and built once the walk is over, in the order
    // they were met.
    const std::vector<std::string> expected = {"setup:ab-psi", "build:ab-psi",       "setup:ab-toi-higher",
                                               "setup:bc-forced", "setup:c-psi",     "build:c-psi",
                                               "build:ab-toi-higher", "build:bc-forced"};
    EXPECT_EQ(log, expected);
    // log is declared after f and dies before f's world, so the pointer must not outlive this
    // test.
    g_log = nullptr;
}

int g_breaches = 0;
// Takes the place of the solver's export: it puts the count in the first four bytes of the schemas
// and also returns it. The copy goes through memcpy because schemas is untyped memory.
int exportOneBreach(const hkpSolverInfo&, const float*, void* schemas, hkpBodyAccumulator*, const hkpJacobianHeaderTable*)
{
    const uint32_t n = uint32_t(g_breaches);
    std::memcpy(schemas, &n, 4);
    return g_breaches;
}

// Keeps the count alone and leaves the breach pointer unread, since exportOneBreach fills in no
// breach records.
struct BreachListener : hkpContactImpulseLimitBreachedListener {
    std::vector<int> counts;
    void contactImpulseLimitBreachedCallback(const hkpImpulseLimitBreach*, int count) override
    {
        counts.push_back(count);
    }
};

TEST(IslandIntegrate, OnlyANonZeroBreachCountReachesTheImpulseLimitListeners)
{
    IntegrateFixture f;
    hangChain(f, 1);
    BreachListener l;
    f.world->addContactImpulseLimitBreachedListener(&l);
    const hkpIslandIntegrate::ExportFunc saved = hkpIslandIntegrate::s_exportSolverResults;
    hkpIslandIntegrate::s_exportSolverResults = exportOneBreach;
    g_breaches = 0;
    f.world->stepDeltaTime(kDt);
    EXPECT_TRUE(l.counts.empty());
    g_breaches = 1;
    f.world->stepDeltaTime(kDt);
    EXPECT_EQ(l.counts, std::vector<int>{1});
    // The hook is static and shared by the tests that run later in this process, so it is put
    // back. The listener is also taken off here, because l is destroyed before f's world.
    hkpIslandIntegrate::s_exportSolverResults = saved;
    f.world->removeContactImpulseLimitBreachedListener(&l);
}

} // namespace

namespace {

// The ground has a half height of 1 and its centre at y = -1, which puts the surface at y = 0. A
// resting body's centre height is therefore its radius or half extent.
struct SceneFixture : IntegrateFixture {
    hkpBoxShape* groundShape = hkCreateObject<hkpBoxShape>(hkVector4(20, 1, 20), 0.0f);
    hkpRigidBody* ground;
    SceneFixture()
    {
        // Comes before the first entity is added, so that overlapping pairs find an agent for
        // their shapes.
        hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
        hkpRigidBodyCinfo info;
        info.m_shape = groundShape;
        info.m_position = hkVector4(0, -1, 0);
        info.m_motionType = hkpMotion::MOTION_FIXED;
        info.m_mass = 0.0f;
        ground = hkCreateObject<hkpRigidBody>(info);
        world->addEntity(ground);
        // Drops the creating reference, which leaves the world's one; ground is valid only while
        // it stays in the world. dropSphere and dropBox do the same.
        ground->removeReference();
    }
    // Runs before the base destructor deletes the world, so from here on the shape lives through
    // the ground body's own reference.
    ~SceneFixture() { groundShape->removeReference(); }
    hkpRigidBody* dropSphere(const hkVector4& p, float radius)
    {
        hkpSphereShape* s = keep(hkCreateObject<hkpSphereShape>(radius));
        hkpRigidBodyCinfo info;
        info.m_shape = s;
        info.m_position = p;
        info.m_mass = 1.0f;
        hkpRigidBody* b = hkCreateObject<hkpRigidBody>(info);
        world->addEntity(b);
        b->removeReference();
        return b;
    }
};

TEST(IslandIntegrate, ASphereComesToRestOnTheGroundAndSleeps)
{
    SceneFixture f;
    hkpRigidBody* ball = f.dropSphere(hkVector4(0, 1.0f, 0), 0.5f);
    float lowest = 10.0f;
    for (int i = 0; i < 240; ++i) {
        ASSERT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
        lowest = std::min(lowest, ball->getMotion()->getMotionState()->m_transform.getTranslation().v[1]);
    }
    const hkVector4& p = ball->getMotion()->getMotionState()->m_transform.getTranslation();
    EXPECT_NEAR(p.v[1], 0.5f, 0.05f);
    // Sampled after each step, so it allows at most 0.1 of penetration even on the landing itself.
    EXPECT_GT(lowest, 0.4f); // never sank through
    EXPECT_NEAR(ball->getLinearVelocity().length3(), 0.0f, 0.01f);
    EXPECT_FALSE(ball->m_simulationIsland->isActive());
    // The contact list was built by the contact builder (nothing refused on the way).
    EXPECT_TRUE(f.env.errors.reports.empty());
}

} // namespace

namespace {

hkpRigidBody* dropBox(SceneFixture& f, const hkVector4& p, float half)
{
    hkpBoxShape* s = f.keep(hkCreateObject<hkpBoxShape>(hkVector4(half, half, half), 0.0f));
    hkpRigidBodyCinfo info;
    info.m_shape = s;
    info.m_position = p;
    info.m_mass = 1.0f;
    // A solid cube of mass 1 and side 2h has inertia (4h² + 4h²) / 12 = h² / 1.5 about each axis;
    // for half = 0.5 that is about 0.167.
    info.m_inertiaTensor.setDiagonal(half * half / 1.5f, half * half / 1.5f, half * half / 1.5f);
    hkpRigidBody* b = hkCreateObject<hkpRigidBody>(info);
    f.world->addEntity(b);
    b->removeReference();
    return b;
}

TEST(IslandIntegrate, ABoxRestsAndSleepsOnTheGround)
{
    SceneFixture f;
    hkpRigidBody* box = dropBox(f, hkVector4(0, 0.8f, 0), 0.5f);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
    }
    const hkVector4& p = box->getMotion()->getMotionState()->m_transform.getTranslation();
    EXPECT_NEAR(p.v[1], 0.5f, 0.05f);
    EXPECT_NEAR(p.v[0], 0.0f, 0.01f);
    EXPECT_FALSE(box->m_simulationIsland->isActive());
}

} // namespace

namespace {

TEST(IslandIntegrate, ASlidingBoxIsStoppedByFriction)
{
    SceneFixture f;
    hkpRigidBody* box = dropBox(f, hkVector4(0, 0.5f, 0), 0.5f);
    for (int i = 0; i < 30; ++i) {
        f.world->stepDeltaTime(kDt); // settle
    }
    // Set after the settling steps, so friction acts through contacts that already exist.
    box->setLinearVelocity(hkVector4(3.0f, 0, 0));
    for (int i = 0; i < 120; ++i) {
        ASSERT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
    }
    const hkVector4& p = box->getMotion()->getMotionState()->m_transform.getTranslation();
    // Friction sqrt(0.5 * 0.5) decelerates it at about 4.9 m/s^2: it stops after about 0.9 m.
    EXPECT_GT(p.v[0], 0.5f);
    EXPECT_LT(p.v[0], 1.5f);
    EXPECT_NEAR(p.v[1], 0.5f, 0.05f);
    EXPECT_NEAR(box->getLinearVelocity().length3(), 0.0f, 0.05f);
}

TEST(IslandIntegrate, APileOfBoxesStaysUp)
{
    SceneFixture f;
    std::vector<hkpRigidBody*> pile;
    for (int i = 0; i < 5; ++i) {
        // Centres start at 0.6, 1.8, 3.0, 4.2 and 5.4, leaving gaps of 0.1 under the lowest box
        // and 0.2 between the others. At rest they should be at 0.5, 1.5 and so on up to 4.5.
        pile.push_back(dropBox(f, hkVector4(0, 0.6f + 1.2f * float(i), 0), 0.5f));
    }
    for (int i = 0; i < 360; ++i) {
        ASSERT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
    }
    for (int i = 0; i < 5; ++i) {
        const hkVector4& p = pile[size_t(i)]->getMotion()->getMotionState()->m_transform.getTranslation();
        EXPECT_NEAR(p.v[1], 0.5f + float(i), 0.1f) << i;
        EXPECT_NEAR(p.v[0], 0.0f, 0.1f) << i;
        EXPECT_NEAR(p.v[2], 0.0f, 0.1f) << i;
    }
}

} // namespace


namespace {

TEST(IslandIntegrate, TakingAnAgentOutLetsItsContactConstraintGo)
{
    SceneFixture f;
    hkpRigidBody* ball = f.dropSphere(hkVector4(0, 0.5f, 0), 0.5f);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(f.world->stepDeltaTime(kDt), HK_STEP_RESULT_SUCCESS);
    }
    ASSERT_EQ(ball->m_collidable.m_collisionEntries.getSize(), 1);
    hkpAgentNnEntry* entry = ball->m_collidable.m_collisionEntries[0].m_agentEntry;
    EXPECT_NE(hkpWorldOps::getAgentData(entry), nullptr);
    hkpSimulationIsland* island = ball->m_simulationIsland;
    ASSERT_EQ(island->m_numConstraints, 1);
    // Forgetting the kept separation keeps the agent and its points.
    hkpWorldOps::invalidateAgentTimes(ball, *f.world->m_collisionInput);
    // The filter still lets this pair collide, so running it again must not drop the agent.
    hkpWorldOps::updateAgentFilters(ball, *f.world->m_collisionInput);
    EXPECT_EQ(ball->m_collidable.m_collisionEntries.getSize(), 1);
    EXPECT_EQ(island->m_numConstraints, 1);

    // entry must not be used after this call. The agent has to vanish from both collidables'
    // lists, and its contact constraint from the island's count and schema total.
    hkpWorldOps::removeAgentAndToiEvents(entry);
    EXPECT_EQ(ball->m_collidable.m_collisionEntries.getSize(), 0);
    EXPECT_EQ(f.ground->m_collidable.m_collisionEntries.getSize(), 0);
    EXPECT_EQ(island->m_numConstraints, 0);
    EXPECT_EQ(island->m_constraintInfo.m_sizeOfSchemas, 0);
    // Either body may be the master of the contact, so both of the ball's lists are summed.
    EXPECT_EQ(ball->m_constraintsMaster.getSize() + ball->m_constraintsSlave.getSize(), 0);
    EXPECT_TRUE(f.env.errors.reports.empty());
}

} // namespace
