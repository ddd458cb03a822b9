/*
 * Builds physics worlds from construction records and checks what arrives in their parts:
 * simulation, filters, broadphase, dispatcher, solver info and islands. A typical test fills an
 * hkpWorldCinfo, passes it to hkpWorld, reads public members back and deletes the world by hand.
 * Two tests need no world and call the record or the solver info directly. Where a world is built,
 * an Env is made first and outlives it, and its errors list collects the reports that bad input
 * causes. Several values are replaced or derived on the way in, so a changed default or formula
 * shows up as a changed number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/collide/broadphase/hkpBroadPhase.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/filter/hkpGroupFilter.h"
#include "physics/dynamics/world/hkpBroadPhaseBorder.h"
#include "physics/dynamics/collide/hkpDynamicsContactMgr.h"
#include "physics/dynamics/world/hkpContactMgrFactories.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

TEST(World, DefaultRecordBuildsTheDocumentedWorld)
{
    Env env;
    hkpWorldCinfo info;
    hkpWorld* world = new hkpWorld(info);
    // ASSERT ends the test at once, while EXPECT would carry on and dereference a null pointer on
    // the next line.
    ASSERT_NE(world->m_simulation, nullptr);
    EXPECT_EQ(world->m_simulation->getSimulationType(), hkpSimulation::SIMULATION_TYPE_CONTINUOUS);
    EXPECT_EQ(world->m_collisionFilter->getType(), hkpCollisionFilter::HK_FILTER_NULL);
    EXPECT_NE(dynamic_cast<hkpDefaultConvexListFilter*>(world->m_convexListFilter), nullptr);
    ASSERT_NE(world->m_broadPhaseBorder, nullptr);
    EXPECT_EQ(world->m_broadPhaseBorder->m_type, hkpWorldCinfo::BROADPHASE_BORDER_ASSERT);
    hkVector4 mn, mx;
    world->m_broadPhase->getWorldExtents(mn, mx);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(mn.v[i], -500.0f);
        EXPECT_FLOAT_EQ(mx.v[i], 500.0f);
    }
    EXPECT_EQ(world->m_dynamicsStepInfo.m_solverInfo.m_numSteps, 4);
    EXPECT_FLOAT_EQ(world->m_dynamicsStepInfo.m_solverInfo.m_invNumSteps, 0.25f);
    EXPECT_EQ(world->m_minDesiredIslandSize, 0u); // kept only by the multithreaded simulation
    EXPECT_TRUE(world->m_wantDeactivation);
    // The step times and the clock.
    EXPECT_FLOAT_EQ(world->m_dynamicsStepInfo.m_stepInfo.m_endTime, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(world->m_dynamicsStepInfo.m_stepInfo.m_invDeltaTime, 60.0f);
    // The clock starts at 33, not at zero, and both times start equal. Code that takes zero for
    // the first moment would be wrong.
    EXPECT_EQ(world->m_simulation->m_currentTime, 33.0f);
    EXPECT_EQ(world->m_simulation->m_currentPsiTime, 33.0f);
    // The fixed body is the first entity: uid 0, in the fixed island, outside both arrays.
    ASSERT_NE(world->m_fixedRigidBody, nullptr);
    EXPECT_EQ(world->m_fixedRigidBody->m_uid, 0u);
    EXPECT_EQ(world->m_fixedRigidBody->m_simulationIsland, world->m_fixedIsland);
    EXPECT_EQ(world->m_fixedIsland->m_storageIndex, hkpSimulationIsland::NO_INDEX);
    // With islands enabled and no movable body added there is no active island yet. A world
    // without islands has one from the start.
    EXPECT_EQ(world->m_activeSimulationIslands.getSize(), 0);
    // Factories by response type.
    hkpCollisionDispatcher* d = world->m_collisionDispatcher;
    // The factory depends on the pair of response types. In the mixed pairs here the higher number
    // decides: (2, 1) gives the report factory and (3, 2) the null one.
    EXPECT_NE(dynamic_cast<hkpSimpleConstraintContactMgr::Factory*>(d->getContactMgrFactory(1, 1)), nullptr);
    EXPECT_NE(dynamic_cast<hkpReportContactMgr::Factory*>(d->getContactMgrFactory(2, 1)), nullptr);
    EXPECT_NE(dynamic_cast<hkpNullContactMgrFactory*>(d->getContactMgrFactory(3, 2)), nullptr);
    EXPECT_TRUE(env.errors.reports.empty());
    delete world;
}

// The nine presets are three iteration counts, 2, 4 and 8, each with three pairs of tau and
// damping. Type 5 is the middle pair of the second group: 4 iterations, tau 0.6, damping 1.0.
TEST(World, SolverPresetsSetIterationsTauAndDampingOnly)
{
    struct Row {
        int type;
        int iterations;
        float tau, damp;
    } rows[] = {
        {1, 2, 0.3f, 0.9f}, {2, 2, 0.6f, 1.0f}, {3, 2, 0.9f, 1.1f}, {4, 4, 0.3f, 0.9f}, {5, 4, 0.6f, 1.0f},
        {6, 4, 0.9f, 1.1f}, {7, 8, 0.3f, 0.9f}, {8, 8, 0.6f, 1.0f}, {9, 8, 0.9f, 1.1f},
    };
    for (const Row& r : rows) {
        hkpWorldCinfo info;
        // Set before the preset is applied, so that a preset which resets the microsteps would be
        // caught.
        info.m_solverMicrosteps = 3;
        info.setSolverType(r.type);
        EXPECT_EQ(info.m_solverIterations, r.iterations) << r.type;
        EXPECT_FLOAT_EQ(info.m_solverTau, r.tau);
        EXPECT_FLOAT_EQ(info.m_solverDamp, r.damp);
        EXPECT_EQ(info.m_solverMicrosteps, 3);
    }
    // Types outside 1 to 9 end with the same values as a fresh record, so this cannot tell whether
    // the setter writes them or leaves the record alone.
    for (int bad : {0, 10, -1, 42}) {
        hkpWorldCinfo info;
        info.setSolverType(bad);
        EXPECT_EQ(info.m_solverIterations, 4);
        EXPECT_FLOAT_EQ(info.m_solverTau, 0.6f);
    }
}

TEST(World, HardEightIterationPresetReachesTheSolverInfo)
{
    Env env;
    hkpWorldCinfo info = discreteInfo();
    info.setSolverType(hkpWorldCinfo::SOLVER_TYPE_8ITERS_HARD);
    hkpWorld* world = new hkpWorld(info);
    const hkpSolverInfo& si = world->m_dynamicsStepInfo.m_solverInfo;
    EXPECT_EQ(si.m_numSteps, 8);
    EXPECT_FLOAT_EQ(si.m_tau, 0.9f);
    EXPECT_FLOAT_EQ(si.m_damping, 1.1f);
    // Friction tau is half of tau: 0.9 / 2 = 0.45. The last quotient below divides by this value
    // and not by tau, giving about 2.44.
    EXPECT_FLOAT_EQ(si.m_frictionTau, 0.45f);
    EXPECT_FLOAT_EQ(si.m_tauDivDamp.v[3], 0.9f / 1.1f);
    EXPECT_FLOAT_EQ(si.m_dampDivFrictionTau, 1.1f / 0.45f);
    delete world;
}

// The second constructor argument is the version the caller was built with. A mismatch is reported
// as an error but does not stop construction, so the world must still be complete and deletable.
TEST(World, VersionMismatchIsReportedAndTheWorldStillBuilds)
{
    Env env;
    hkpWorld* good = new hkpWorld(discreteInfo(), 50500);
    EXPECT_FALSE(env.errors.has(hkpWorld::ERROR_ID_VERSION));
    delete good;
    hkpWorld* other = new hkpWorld(discreteInfo(), 50400);
    ASSERT_TRUE(env.errors.has(int(0x53C94B42)));
    EXPECT_EQ(env.errors.reports.back().text,
              "** Rudar libs built with version [50500], used with code built with [50400]. **");
    EXPECT_EQ(env.errors.reports.back().kind, hkError::MESSAGE_ERROR);
    EXPECT_NE(other->m_fixedRigidBody, nullptr);
    EXPECT_NE(other->m_simulation, nullptr);
    delete other;
}

// Four fields get one unusable value each: a zero and a negative count, a zero tau and a damping
// that is not a number. Construction replaces each one and files a report for it, hence exactly
// four.
TEST(World, LoadedRecordWithUnusableSolverValuesIsReportedAndTakesDefaults)
{
    Env env;
    hkpWorldCinfo info = discreteInfo();
    info.m_solverIterations = 0;
    info.m_solverMicrosteps = -2;
    info.m_solverTau = 0.0f;
    // A NaN compares false with any number, so a plain test such as damp <= 0 would let it
    // through.
    info.m_solverDamp = std::nanf("");
    hkpWorld* world = new hkpWorld(info);
    EXPECT_EQ(env.errors.reports.size(), 4u);
    const hkpSolverInfo& si = world->m_dynamicsStepInfo.m_solverInfo;
    EXPECT_EQ(si.m_numSteps, 4);
    EXPECT_EQ(si.m_numMicroSteps, 1);
    EXPECT_FLOAT_EQ(si.m_invNumMicroSteps, 1.0f);
    EXPECT_FLOAT_EQ(si.m_tau, 0.6f);
    EXPECT_FLOAT_EQ(si.m_damping, 1.0f);
    // Damping over tau is 1.0 / 0.6, about 1.67. Had the zero tau been kept, this quotient would
    // not be finite.
    EXPECT_TRUE(hkMath::isFinite(si.m_dampDivTauScalar));
    delete world;

    // The same check runs when a record is finished after loading in place.
    alignas(16) unsigned char bytes[sizeof(hkpWorldCinfo)];
    hkpWorldCinfo* loaded = new (bytes) hkpWorldCinfo();
    loaded->m_solverIterations = -1;
    loaded->m_contactRestingVelocity = 0.0f;
    loaded->~hkpWorldCinfo();
    loaded = new (bytes) hkpWorldCinfo(hkFinishLoadedObjectFlag{});
    EXPECT_EQ(loaded->m_solverIterations, 4);
    // A resting velocity of zero is replaced too. Comparing bits pins the exact float, where
    // EXPECT_FLOAT_EQ would accept neighbours up to four steps away.
    EXPECT_EQ(hkMath::floatBits(loaded->m_contactRestingVelocity), 0x7F7FFFEEu);
    EXPECT_EQ(loaded->getReferenceCount(), 1);
    // The object lives in a stack buffer, so its destructor is called directly; delete would try
    // to free memory that no allocator gave out.
    loaded->~hkpWorldCinfo();
}

// The thresholds scale with the strength of gravity, so a weightless world would get zero speeds
// and infinite inverses. It derives them from 9.81 instead, and the two worlds must then agree
// byte for byte.
TEST(World, ZeroGravityGivesTheThresholdsAndQualitiesOf981)
{
    Env env;
    hkpWorldCinfo a = discreteInfo();
    a.m_gravity.set(0, 0, 0, 0);
    hkpWorldCinfo b = discreteInfo();
    b.m_gravity.set(0, -9.81f, 0, 0);
    hkpWorld* wa = new hkpWorld(a);
    hkpWorld* wb = new hkpWorld(b);
    EXPECT_EQ(std::memcmp(wa->m_dynamicsStepInfo.m_solverInfo.m_deactivationInfo,
                          wb->m_dynamicsStepInfo.m_solverInfo.m_deactivationInfo,
                          sizeof(wa->m_dynamicsStepInfo.m_solverInfo.m_deactivationInfo)),
              0);
    EXPECT_EQ(std::memcmp(wa->m_collisionDispatcher->m_qualityInfo, wb->m_collisionDispatcher->m_qualityInfo,
                          sizeof(wa->m_collisionDispatcher->m_qualityInfo)),
              0);
    // The 9.81 serves the derived values only; the world's own gravity stays zero.
    EXPECT_EQ(wa->getGravity().v[1], 0.0f);
    // Class 2 of g = 9.81, d = 0.02: L = 0.0981.
    const hkpDeactivationThresholds& t = wa->m_dynamicsStepInfo.m_solverInfo.m_deactivationInfo[2];
    EXPECT_FLOAT_EQ(t.m_invLinearVelocityThreshold, 1.0f / (0.01f * 9.81f));
    // Distances are stored squared: 0.02 gives 0.0004, and the second slot uses four times the
    // distance, 0.08, which gives 0.0064.
    EXPECT_FLOAT_EQ(t.m_maxDistanceSquared[0], 0.02f * 0.02f);
    EXPECT_FLOAT_EQ(t.m_maxDistanceSquared[1], 0.08f * 0.08f);
    // half(half(0.04)^2): both halves truncate, 0.0397949... squared, truncated to 7 mantissa bits.
    EXPECT_EQ(t.getMaxRotationSquared(0), 0.00157928466796875f);
    // A half here is the upper 16 bits of a float: the sign, eight exponent bits and seven
    // mantissa bits. Shifting the expected float right by 16 gives the stored form.
    EXPECT_EQ(t.m_maxRotationSquared[0], hkMath::floatBits(0.00157928466796875f) >> 16);
    EXPECT_EQ(wa->m_dynamicsStepInfo.m_solverInfo.m_deactivationInfo[0].m_restThreshold, 2.1267625e37f);
    delete wa;
    delete wb;
}

// With islands off the world makes one island at construction and puts both bodies into it,
// whatever their motion type or activation request.
TEST(World, WithoutIslandsEveryMovableEntityShareOneIsland)
{
    Env env;
    hkpSphereShape& s = *hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorldCinfo info = discreteInfo();
    info.m_enableSimulationIslands = false;
    info.m_enableDeactivation = true;
    hkpWorld* world = new hkpWorld(info);
    // Deactivation was asked for but is dropped, since it is kept only together with islands. The
    // record read back below says so too.
    EXPECT_FALSE(world->m_wantDeactivation);
    ASSERT_EQ(world->m_activeSimulationIslands.getSize(), 1);
    hkpSimulationIsland* single = world->m_activeSimulationIslands[0];
    EXPECT_EQ(single->m_entities.getSize(), 0);
    hkpRigidBody* a = addBody(world, &s, hkpMotion::MOTION_DYNAMIC);
    hkpRigidBody* b = addBody(world, &s, hkpMotion::MOTION_KEYFRAMED, HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
    EXPECT_EQ(a->m_simulationIsland, single);
    EXPECT_EQ(b->m_simulationIsland, single);
    world->removeEntity(a);
    world->removeEntity(b);
    // The bodies are gone, yet the empty island must survive as the same object, because a later
    // movable body would have to go there.
    ASSERT_EQ(world->m_activeSimulationIslands.getSize(), 1);
    EXPECT_EQ(world->m_activeSimulationIslands[0], single);
    hkpWorldCinfo back;
    world->getCinfo(back);
    EXPECT_FALSE(back.m_enableDeactivation);
    EXPECT_FALSE(back.m_enableSimulationIslands);
    delete world;
    // A count of one means that only the test's own reference is left; a leaked body would still
    // hold its shape.
    EXPECT_EQ(s.getReferenceCount(), 1);
    s.removeReference();
}

// A random record goes into a world and comes back through getCinfo. Equality is exact because the
// values are to be kept and not recomputed. Two fields may differ by rule: the deactivation flag
// and the desired island size.
TEST(World, GetCinfoReturnsEveryKeptMemberOfRandomRecords)
{
    Env env;
    // The fixed seed repeats the same engine sequence on each run, so a failing round can be
    // reproduced.
    std::mt19937 rng(20261217);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Both filters are shared by the forty rounds. The references held here keep them alive when a
    // round's world and records go.
    hkpNullCollisionFilter* filter = hkCreateObject<hkpNullCollisionFilter>();
    hkpDefaultConvexListFilter* convex = hkCreateObject<hkpDefaultConvexListFilter>();
    for (int round = 0; round < 40; ++round) {
        hkpWorldCinfo r;
        r.m_gravity.set(uni(-20, 20), uni(-20, 20), uni(-20, 20), 0);
        r.m_broadPhaseQuerySize = pick(2, 5000);
        // The range starts above zero because a resting velocity of zero is replaced, which would
        // break the comparison.
        r.m_contactRestingVelocity = uni(0.1f, 10);
        r.m_broadPhaseBorderBehaviour = int8_t(pick(0, 3));
        // The lower corner stays near or below -100 and the upper near or above 100, so the box
        // cannot be inverted or empty.
        r.m_broadPhaseWorldAabb.m_min.set(uni(-900, -100), uni(-900, -100), uni(-900, -100), 0);
        r.m_broadPhaseWorldAabb.m_max.set(uni(100, 900), uni(100, 900), uni(100, 900), 0);
        r.m_collisionTolerance = uni(0.01f, 0.5f);
        r.m_collisionFilter = filter;
        r.m_convexListFilter = convex;
        r.m_expectedMaxLinearVelocity = uni(10, 500);
        r.m_sizeOfToiEventQueue = pick(1, 1000);
        r.m_expectedMinPsiDeltaTime = uni(0.001f, 0.1f);
        r.m_broadPhaseNumMarkers = 0;
        r.m_contactPointGeneration = int8_t(pick(0, 2));
        // Tau, damping, iterations and microsteps are drawn from usable ranges; a zero tau or
        // count would be reported and replaced by its default.
        r.m_solverTau = uni(0.1f, 1);
        r.m_solverDamp = uni(0.5f, 1.5f);
        r.m_solverIterations = pick(1, 16);
        r.m_solverMicrosteps = pick(1, 8);
        r.m_forceCoherentConstraintOrderingInSolver = pick(0, 1);
        r.m_snapCollisionToConvexEdgeThreshold = uni(0, 1);
        r.m_snapCollisionToConcaveEdgeThreshold = uni(0, 1);
        r.m_enableToiWeldRejection = pick(0, 1);
        r.m_enableDeprecatedWelding = pick(0, 1);
        r.m_iterativeLinearCastEarlyOutDistance = uni(0.001f, 0.1f);
        r.m_iterativeLinearCastMaxIterations = pick(1, 50);
        r.m_deactivationNumInactiveFramesSelectFlag0 = uint8_t(pick(0, 3));
        r.m_deactivationNumInactiveFramesSelectFlag1 = uint8_t(pick(0, 1));
        r.m_deactivationIntegrateCounter = uint8_t(pick(0, 15));
        r.m_shouldActivateOnRigidBodyTransformChange = pick(0, 1);
        r.m_deactivationReferenceDistance = uni(0.001f, 0.1f);
        r.m_toiCollisionResponseRotateNormal = uni(0, 1);
        r.m_maxSectorsPerCollideTask = pick(1, 16);
        r.m_processToisMultithreaded = pick(0, 1);
        r.m_maxEntriesPerToiCollideTask = pick(1, 16);
        r.m_enableDeactivation = pick(0, 1);
        r.m_simulationType = int8_t(pick(1, 3));
        r.m_enableSimulationIslands = pick(0, 1);
        r.m_minDesiredIslandSize = uint32_t(pick(0, 200));
        r.m_processActionsInSingleThread = pick(0, 1);
        r.m_frameMarkerPsiSnap = uni(0.00001f, 0.001f);

        hkpWorld* world = new hkpWorld(r);
        hkpWorldCinfo b;
        world->getCinfo(b);
        // Deleted before the comparison, so the returned record has to stand without its world.
        delete world;

        SCOPED_TRACE(round);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(b.m_gravity.v[i], r.m_gravity.v[i]);
            EXPECT_EQ(b.m_broadPhaseWorldAabb.m_min.v[i], r.m_broadPhaseWorldAabb.m_min.v[i]);
            EXPECT_EQ(b.m_broadPhaseWorldAabb.m_max.v[i], r.m_broadPhaseWorldAabb.m_max.v[i]);
        }
        EXPECT_EQ(b.m_broadPhaseQuerySize, r.m_broadPhaseQuerySize);
        EXPECT_EQ(b.m_contactRestingVelocity, r.m_contactRestingVelocity);
        EXPECT_EQ(b.m_broadPhaseBorderBehaviour, r.m_broadPhaseBorderBehaviour);
        EXPECT_EQ(b.m_collisionTolerance, r.m_collisionTolerance);
        EXPECT_EQ(b.m_collisionFilter, filter);
        EXPECT_EQ(b.m_convexListFilter, convex);
        EXPECT_EQ(b.m_expectedMaxLinearVelocity, r.m_expectedMaxLinearVelocity);
        EXPECT_EQ(b.m_sizeOfToiEventQueue, r.m_sizeOfToiEventQueue);
        EXPECT_EQ(b.m_expectedMinPsiDeltaTime, r.m_expectedMinPsiDeltaTime);
        EXPECT_EQ(b.m_memoryWatchDog, nullptr);
        EXPECT_EQ(b.m_broadPhaseNumMarkers, r.m_broadPhaseNumMarkers);
        EXPECT_EQ(b.m_contactPointGeneration, r.m_contactPointGeneration);
        EXPECT_EQ(b.m_solverTau, r.m_solverTau);
        EXPECT_EQ(b.m_solverDamp, r.m_solverDamp);
        EXPECT_EQ(b.m_solverIterations, r.m_solverIterations);
        EXPECT_EQ(b.m_solverMicrosteps, r.m_solverMicrosteps);
        EXPECT_EQ(b.m_forceCoherentConstraintOrderingInSolver, r.m_forceCoherentConstraintOrderingInSolver);
        EXPECT_EQ(b.m_snapCollisionToConvexEdgeThreshold, r.m_snapCollisionToConvexEdgeThreshold);
        EXPECT_EQ(b.m_snapCollisionToConcaveEdgeThreshold, r.m_snapCollisionToConcaveEdgeThreshold);
        EXPECT_EQ(b.m_enableToiWeldRejection, r.m_enableToiWeldRejection);
        EXPECT_EQ(b.m_enableDeprecatedWelding, r.m_enableDeprecatedWelding);
        EXPECT_EQ(b.m_iterativeLinearCastEarlyOutDistance, r.m_iterativeLinearCastEarlyOutDistance);
        EXPECT_EQ(b.m_iterativeLinearCastMaxIterations, r.m_iterativeLinearCastMaxIterations);
        EXPECT_EQ(b.m_deactivationNumInactiveFramesSelectFlag0, r.m_deactivationNumInactiveFramesSelectFlag0);
        EXPECT_EQ(b.m_deactivationNumInactiveFramesSelectFlag1, r.m_deactivationNumInactiveFramesSelectFlag1);
        EXPECT_EQ(b.m_deactivationIntegrateCounter, r.m_deactivationIntegrateCounter);
        EXPECT_EQ(b.m_shouldActivateOnRigidBodyTransformChange, r.m_shouldActivateOnRigidBodyTransformChange);
        EXPECT_EQ(b.m_deactivationReferenceDistance, r.m_deactivationReferenceDistance);
        EXPECT_EQ(b.m_toiCollisionResponseRotateNormal, r.m_toiCollisionResponseRotateNormal);
        EXPECT_EQ(b.m_maxSectorsPerCollideTask, r.m_maxSectorsPerCollideTask);
        EXPECT_EQ(b.m_processToisMultithreaded, r.m_processToisMultithreaded);
        EXPECT_EQ(b.m_maxEntriesPerToiCollideTask, r.m_maxEntriesPerToiCollideTask);
        EXPECT_EQ(b.m_enableDeactivation, r.m_enableDeactivation && r.m_enableSimulationIslands);
        EXPECT_EQ(b.m_simulationType, r.m_simulationType);
        EXPECT_EQ(b.m_enableSimulationIslands, r.m_enableSimulationIslands);
        // The multithreaded simulation keeps this size and the others drop it: a drawn 120 returns
        // as 120 there and as 0 elsewhere.
        EXPECT_EQ(b.m_minDesiredIslandSize,
                  r.m_simulationType == hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED ? r.m_minDesiredIslandSize : 0u);
        EXPECT_EQ(b.m_processActionsInSingleThread, r.m_processActionsInSingleThread);
        EXPECT_EQ(b.m_frameMarkerPsiSnap, r.m_frameMarkerPsiSnap);
    }
    // Forty worlds and eighty records have come and gone; a count above one would mean that a
    // reference was not given back.
    EXPECT_EQ(filter->getReferenceCount(), 1);
    EXPECT_EQ(convex->getReferenceCount(), 1);
    filter->removeReference();
    convex->removeReference();
}

// Boxes are converted to integers by adding an offset and multiplying by a scale. The uneven
// extents make a mixed-up axis or corner visible.
TEST(World, BoxConversionSpansTheBroadphaseRange)
{
    Env env;
    hkpWorldCinfo info = discreteInfo();
    info.m_broadPhaseWorldAabb.m_min.set(-5000, -200, -7000, 0);
    info.m_broadPhaseWorldAabb.m_max.set(3600, 1100, 5300, 0);
    hkpWorld* world = new hkpWorld(info);
    const hkpAabb32Info& c = world->m_collisionInput->m_aabb32Info;
    EXPECT_EQ(c.m_bitOffsetLow.v[0], 5000.0f);
    EXPECT_EQ(c.m_bitOffsetLow.v[3], 0.0f);
    // The y extent is 1100 + 200 = 1300, spread over 2147352576 integer steps, or about 1.65
    // million per unit.
    EXPECT_FLOAT_EQ(c.m_bitScale.v[1], 2147352576.0f / 1300.0f);
    EXPECT_EQ(c.m_bitScale.v[3], 0.0f);
    // The high offset adds about one integer step: 12300 * 4.656897e-10 is about 5.7e-6. Floats
    // near 7000 lie about 4.9e-4 apart, so the sum rounds to 7000 itself.
    EXPECT_FLOAT_EQ(c.m_bitOffsetHigh.v[2], 7000.0f + 12300.0f * 4.656897e-10f);
    delete world;
}

// Sixteen updates take the counter once round its range. Flag 0 runs through 0, 1, 3, 2 and back
// to 0, changing one bit at every fourth step, while flag 1 flips once, when the counter wraps.
TEST(SolverInfo, CounterFlipsTheSelectFlagsOverSixteenSteps)
{
    hkpWorldCinfo info;
    hkpSolverInfo si;
    si.setFromCinfo(info);
    const hkpStepTimes step{0.0f, 1.0f / 60.0f, 1.0f / 60.0f, 60.0f};
    const hkVector4 g(0, -10, 0);
    // Seventeen slots let the index be the step number, 1 to 16; slot 0 is not set and not read.
    uint8_t flag0[17], flag1[17], counter[17];
    for (int k = 1; k <= 16; ++k) {
        si.updateForStep(step, g);
        flag0[k] = si.m_deactivationNumInactiveFramesSelectFlag[0];
        flag1[k] = si.m_deactivationNumInactiveFramesSelectFlag[1];
        counter[k] = si.m_deactivationIntegrateCounter;
    }
    EXPECT_EQ(flag0[3], 0);
    EXPECT_EQ(flag0[4], 1);  // bit 0 at 4
    EXPECT_EQ(flag0[8], 3);  // bit 1 at 8
    EXPECT_EQ(flag0[12], 2); // bit 0 again at 12
    EXPECT_EQ(flag0[16], 0); // bit 1 again at 16
    EXPECT_EQ(flag1[15], 0);
    EXPECT_EQ(flag1[16], 1);
    EXPECT_EQ(counter[15], 15);
    EXPECT_EQ(counter[16], 0);
    // A solver step is a quarter of the frame at the default four iterations: 1/60 / 4 = 1/240.
    // The gravity increment below covers the whole frame: -10 / 60, about -0.167.
    EXPECT_FLOAT_EQ(si.m_deltaTime, 1.0f / 240.0f);
    EXPECT_FLOAT_EQ(si.m_invDeltaTime, 240.0f);
    EXPECT_FLOAT_EQ(si.m_globalAccelerationPerStep.v[1], -10.0f / 60.0f);
}

} // namespace
