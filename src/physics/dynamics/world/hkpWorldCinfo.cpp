/*
 * Fills the settings a world is created from, offers shortcuts that change several of them
 * together, and repairs solver values that cannot be used. The default constructor assigns
 * constants, while the loading constructor works on values already in the object and finishes with
 * validate. The setters do not validate, so code that writes solver fields directly should call
 * validate itself.
 */
#include "physics/dynamics/world/hkpWorldCinfo.h"

#include "physics/base/system/hkError.h"

namespace {
constexpr int ERROR_ID_BAD_CINFO = 0x3A91C0DE;
}

hkpWorldCinfo::hkpWorldCinfo()
{
    m_gravity.set(0.0f, -9.8f, 0.0f, 0.0f);
    m_broadPhaseQuerySize = 1024;
    m_contactRestingVelocity = hkMath::bitsFloat(0x7F7FFFEEu);
    m_broadPhaseBorderBehaviour = BROADPHASE_BORDER_ASSERT;
    m_broadPhaseWorldAabb.m_min.set(-500.0f, -500.0f, -500.0f, 0.0f);
    m_broadPhaseWorldAabb.m_max.set(500.0f, 500.0f, 500.0f, 0.0f);
    m_collisionTolerance = 0.1f;
    m_collisionFilter = nullptr;
    m_convexListFilter = nullptr;
    m_expectedMaxLinearVelocity = 200.0f;
    m_sizeOfToiEventQueue = 250;
    m_expectedMinPsiDeltaTime = hkMath::bitsFloat(0x3D088889u);
    m_memoryWatchDog = nullptr;
    m_broadPhaseNumMarkers = 0;
    m_contactPointGeneration = CONTACT_POINT_REJECT_MANY;
    // Tau, damp and the iteration count below are what setSolverType gives for type 5.
    m_solverTau = 0.6f;
    m_solverDamp = 1.0f;
    m_solverIterations = 4;
    m_solverMicrosteps = 1;
    m_forceCoherentConstraintOrderingInSolver = false;
    m_snapCollisionToConvexEdgeThreshold = hkMath::bitsFloat(0x3F0624DDu);
    m_snapCollisionToConcaveEdgeThreshold = hkMath::bitsFloat(0x3F32B021u);
    m_enableToiWeldRejection = false;
    m_enableDeprecatedWelding = false;
    m_iterativeLinearCastEarlyOutDistance = 0.01f;
    m_iterativeLinearCastMaxIterations = 20;
    // Not read by anything; zeroed so that records compare and copy cleanly.
    m_highFrequencyDeactivationPeriod = 0.0f;
    m_lowFrequencyDeactivationPeriod = 0.0f;
    m_deactivationNumInactiveFramesSelectFlag0 = 0;
    m_deactivationNumInactiveFramesSelectFlag1 = 0;
    m_deactivationIntegrateCounter = 0;
    m_shouldActivateOnRigidBodyTransformChange = true;
    m_deactivationReferenceDistance = 0.02f;
    m_toiCollisionResponseRotateNormal = 0.2f;
    m_maxSectorsPerCollideTask = 4;
    m_processToisMultithreaded = true;
    m_maxEntriesPerToiCollideTask = 1;
    m_enableDeactivation = true;
    m_simulationType = SIMULATION_TYPE_CONTINUOUS;
    m_enableSimulationIslands = true;
    m_minDesiredIslandSize = 64;
    m_processActionsInSingleThread = true;
    m_frameMarkerPsiSnap = hkMath::bitsFloat(0x38D1B717u);
}

hkpWorldCinfo::hkpWorldCinfo(hkFinishLoadedObjectFlag flag) : hkReferencedObject(flag)
{
    // Reads the member before writing it, so the loaded values must already be in place. A stored
    // zero is replaced with the default constructor's value.
    if (m_contactRestingVelocity == 0.0f) {
        m_contactRestingVelocity = hkMath::bitsFloat(0x7F7FFFEEu);
    }
    validate();
}

void hkpWorldCinfo::setSolverType(int type)
{
    static const float taus[3] = {0.3f, 0.6f, 0.9f};
    static const float damps[3] = {0.9f, 1.0f, 1.1f};
    // A type outside the open range changes nothing and gives no report. The check also keeps the
    // table index below within 0 to 2.
    if (type <= SOLVER_TYPE_INVALID || type >= SOLVER_TYPE_MAX_ID) {
        return;
    }
    // Types run in groups of three: the group sets the iterations (2, 4, 8) and the place within
    // it picks tau and damp. Type 6 gives row 1 and hardness 2, so 4 iterations, tau 0.9 and damp
    // 1.1.
    const int row = (type - 1) / 3;
    const int hardness = (type - 1) % 3;
    m_solverIterations = 2 << row;
    m_solverTau = taus[hardness];
    m_solverDamp = damps[hardness];
}

void hkpWorldCinfo::setBroadPhaseWorldSize(float size)
{
    // The size is the full edge length of a cube centred on the origin: 1000 gives -500 to 500 on
    // each axis.
    const float h = size * 0.5f;
    m_broadPhaseWorldAabb.m_min.setAll(-h);
    m_broadPhaseWorldAabb.m_max.setAll(h);
}

// Each bad field is reported, counted and replaced on its own, so zero iterations and a NaN tau
// return 2. A second call then returns 0.
int hkpWorldCinfo::validate()
{
    int replaced = 0;
    auto report = [&](const char* text) {
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_BAD_CINFO, text, "dynamics/world", 0);
        ++replaced;
    };
    if (m_solverIterations <= 0) {
        report("World cinfo: solverIterations is not positive; using 4");
        m_solverIterations = 4;
    }
    if (m_solverMicrosteps <= 0) {
        report("World cinfo: solverMicrosteps is not positive; using 1");
        m_solverMicrosteps = 1;
    }
    // The negated comparison also catches NaN, for which tau > 0 is false, where tau <= 0 would
    // let it through. Positive infinity passes the comparison and is caught by isFinite.
    if (!(m_solverTau > 0.0f) || !hkMath::isFinite(m_solverTau)) {
        report("World cinfo: solverTau is not positive; using 0.6");
        m_solverTau = 0.6f;
    }
    if (!(m_solverDamp > 0.0f) || !hkMath::isFinite(m_solverDamp)) {
        report("World cinfo: solverDamp is not positive; using 1.0");
        m_solverDamp = 1.0f;
    }
    return replaced;
}
