/*
 * Builds the solver records for three kinds of constraint chain: stiff springs, ball sockets, and
 * ball sockets with angular motors. Each buildJacobian writes a header, has chainFor check the
 * instance, points a copy of the build input at one link's two bodies after another to fill that
 * link's rows, and finally hands the whole record to the chain builder. That last call must come
 * after the loop, because it works on the rows already in place. The powered chain also keeps
 * motor states and last targets in the runtime block, so one build depends on what the previous
 * one stored.
 */
#include "physics/dynamics/constraint/chain/hkpConstraintChainData.h"

#include <cstring>
#include <vector>

#include "physics/base/math/hkMatrix3.h"
#include "physics/base/system/hkError.h"
#include "physics/dynamics/constraint/bilateral/hkpBilateralSetup.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainInstance.h"
#include "physics/dynamics/constraint/motor/hkpConstraintMotor.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/motion/hkpMotion.h"
#include "physics/solver/hkpCalcMotorData.h"
#include "physics/solver/hkpChainSchema.h"
#include "physics/solver/hkpJacobianBuilder.h"
#include "physics/solver/hkpPoweredChain.h"

namespace {

constexpr int ERROR_ID_CHAIN_REFUSED = 0x3b2c1a31;
constexpr float kDefaultCfm = 1.1920929e-8f;

// One link's view of the chain: the build input pointed at the link's two bodies, addressed
// relative to the chain's first accumulator.
struct ChainBodies {
    const uint8_t* base;  // the island's accumulator array
    // Byte offsets from base, one per body, handed as they are to the chain builders.
    std::vector<uint32_t> offsets;
    std::vector<const hkTransform*> transforms;

    ChainBodies(const hkpJacobianBuildInput& in, const hkpConstraintChainInstance& chain)
    {
        // Steps back from body A's accumulator to the start of the array, at 128 bytes each: index
        // 3 means 384 bytes back. m_solverData is a byte offset in the same array, so a body at
        // 384 gets index 384 / 128 = 3 in pointAtLink.
        base = reinterpret_cast<const uint8_t*>(in.m_accumulatorA) - size_t(in.m_accumulatorIndexA) * 128u;
        const hkArray<hkpEntity*>& bodies = chain.m_chainedEntities;
        for (int k = 0; k < bodies.getSize(); ++k) {
            hkpEntity* e = bodies[k];
            offsets.push_back(e->m_solverData);
            // Points into the body's motion state without copying, so a ChainBodies must not
            // outlive the build that made it.
            transforms.push_back(&e->getMotion()->getMotionState()->m_transform);
        }
    }

    const hkpBodyAccumulator* accumulator(int k) const
    {
        return reinterpret_cast<const hkpBodyAccumulator*>(base + offsets[size_t(k)]);
    }

    // Reads entries i and i + 1, so n links need n + 1 bodies; chainFor has checked that before a
    // ChainBodies is made. The fields set here are the per-link ones, and the rest of linkIn
    // carries over between links.
    void pointAtLink(hkpJacobianBuildInput& linkIn, int i) const
    {
        linkIn.m_accumulatorA = accumulator(i);
        linkIn.m_accumulatorB = accumulator(i + 1);
        linkIn.m_transformA = transforms[size_t(i)];
        linkIn.m_transformB = transforms[size_t(i) + 1];
        linkIn.m_accumulatorIndexA = offsets[size_t(i)] / 128u;
        linkIn.m_accumulatorIndexB = offsets[size_t(i) + 1] / 128u;
    }
};

// Every link row is built with the substep's full correction and no extra damping.
hkpJacobianBuildInput linkInput(const hkpJacobianBuildInput& in)
{
    hkpJacobianBuildInput copy = in;
    copy.m_rhsFactor = in.m_substepInvDeltaTime;
    copy.m_damping = 1.0f;
    return copy;
}

hkVector4 transformed(const hkTransform& t, const hkVector4& p)
{
    hkVector4 out;
    out.setTransformedPos(t, p);
    return out;
}

} // namespace

hkpConstraintChainData::hkpConstraintChainData()
{
    m_atoms.init(this);
}

hkpConstraintChainData::hkpConstraintChainData(hkFinishLoadedObjectFlag f) : hkpConstraintData(f)
{
    m_atoms.init(this);
}

// schemaBytes has to cover everything the matching buildJacobian writes for the same link count.
// The result count also serves as the number of solver temporaries.
void hkpConstraintChainData::fillInfo(hkpConstraintData::ConstraintInfo& info, int schemaBytes, int results) const
{
    info.m_atoms = &m_atoms;
    info.m_sizeOfAllAtoms = int(sizeof(m_atoms));
    info.m_maxSizeOfSchema = 0;
    info.m_sizeOfSchemas = schemaBytes;
    info.m_numSolverResults = results;
    info.m_numSolverElemTemps = results;
}

const hkpConstraintChainInstance* hkpConstraintChainData::chainFor(const hkpJacobianBuildInput& in) const
{
    const auto* instance = in.m_constraintInstance;
    // The type is tested before the static_cast below, which checks nothing itself.
    if (instance == nullptr || instance->getType() != hkpConstraintInstance::TYPE_CHAIN) {
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_CHAIN_REFUSED,
                        "chain data used without a chain instance: not solved", __FILE__, __LINE__);
        return nullptr;
    }
    const auto* chain = static_cast<const hkpConstraintChainInstance*>(instance);
    const int links = getNumConstraintInfos();
    // Three links need exactly four bodies. A chain without links is refused as well, so the
    // builders get n of at least 1.
    if (links < 1 || chain->m_chainedEntities.getSize() != links + 1) {
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_CHAIN_REFUSED,
                        "chain's body count is not one more than its link count: not solved", __FILE__, __LINE__);
        return nullptr;
    }
    return chain;
}

// --- stiff-spring chain ---

hkpStiffSpringChainData::hkpStiffSpringChainData() : m_tau(0.6f), m_damping(1.0f), m_cfm(kDefaultCfm) {}

hkpStiffSpringChainData::hkpStiffSpringChainData(hkFinishLoadedObjectFlag f) : hkpConstraintChainData(f), m_infos(f) {}

// Links are joined to bodies by index, so a link added here needs one more body in the instance,
// or chainFor refuses the chain at the next build.
void hkpStiffSpringChainData::addLink(const hkVector4& pivotInA, const hkVector4& pivotInB, float springLength)
{
    ConstraintInfo link;
    link.m_pivotInA = pivotInA;
    link.m_pivotInB = pivotInB;
    link.m_springLength = springLength;
    m_infos.pushBack(link);
}

void hkpStiffSpringChainData::getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const
{
    const int n = m_infos.getSize();
    // One row per link, so one 8-byte result each.
    hkpBilateralSetup::runtimeOnRequest(wantRuntime, info, n, 8 * n);
}

void hkpStiffSpringChainData::getConstraintInfo(hkpConstraintData::ConstraintInfo& info) const
{
    const int n = m_infos.getSize();
    // Grows by 80 bytes per link over a fixed 64: three links take 304.
    fillInfo(info, 80 * n + 64, n);
}

void hkpStiffSpringChainData::buildJacobian(const hkpJacobianBuildInput& in, uint8_t** schemaOut)
{
    // A reference to the caller's cursor, so any advance made by the helpers reaches the caller.
    uint8_t*& cursor = *schemaOut;
    // Written before the instance is checked, so a refused chain still leaves a header in the
    // stream, with no rows after it.
    hkpJacobianBuilder::writeHeader(in, in.m_runtime, 8, cursor);
    const hkpConstraintChainInstance* chain = chainFor(in);
    if (chain == nullptr) {
        return;
    }
    const int n = m_infos.getSize();
    const ChainBodies bodies(in, *chain);
    hkpJacobianBuildInput linkIn = linkInput(in);
    auto* rows = reinterpret_cast<hkpJacobianSchema::LinearRow*>(cursor + hkpChainSchema::StiffSpring::rows(n));
    for (int i = 0; i < n; ++i) {
        const ConstraintInfo& link = m_infos[i];
        bodies.pointAtLink(linkIn, i);
        const hkVector4 pA = transformed(*linkIn.m_transformA, link.m_pivotInA);
        const hkVector4 pB = transformed(*linkIn.m_transformB, link.m_pivotInB);
        hkVector4 d;
        d.setSub4(pA, pB);
        float length = d.length3();
        hkVector4 direction;
        // Coincident pivots have no direction, and dividing by their distance would put NaN into
        // the row, so the x axis stands in. A NaN length fails this test too and is replaced by 0.
        if (length > 0.0f) {
            direction.set(d.v[0] / length, d.v[1] / length, d.v[2] / length, 0.0f);
        } else {
            direction.set(1.0f, 0.0f, 0.0f, 0.0f);
            length = 0.0f;
        }
        // The direction runs from B's pivot to A's, and the error is rest length minus distance: a
        // spring of length 2 stretched to 2.5 gives -0.5.
        hkpJacobianBuilder::build1dBilateralRow(pA, pB, direction, link.m_springLength - length, linkIn, rows[i]);
    }
    hkpJacobianBuilder::buildStiffSpringChain(n, m_tau, m_damping, m_cfm, bodies.offsets.data(), bodies.base, cursor);
}

// --- ball-socket chain ---

hkpBallSocketChainData::hkpBallSocketChainData()
    : m_tau(0.6f), m_damping(1.0f), m_cfm(kDefaultCfm), m_maxErrorDistance(0.1f)
{
}

hkpBallSocketChainData::hkpBallSocketChainData(hkFinishLoadedObjectFlag f) : hkpConstraintChainData(f), m_infos(f) {}

void hkpBallSocketChainData::addLink(const hkVector4& pivotInA, const hkVector4& pivotInB)
{
    ConstraintInfo link;
    link.m_pivotInA = pivotInA;
    link.m_pivotInB = pivotInB;
    m_infos.pushBack(link);
}

void hkpBallSocketChainData::getRuntimeInfo(bool wantRuntime, RuntimeInfo& info) const
{
    const int n = m_infos.getSize();
    // A ball socket holds three directions, so a link has three results of 8 bytes, 24 in all.
    hkpBilateralSetup::runtimeOnRequest(wantRuntime, info, 3 * n, 24 * n);
}

void hkpBallSocketChainData::getConstraintInfo(hkpConstraintData::ConstraintInfo& info) const
{
    const int n = m_infos.getSize();
    // Rounds to a multiple of 16 and adds 16 more. For two links, 616 + 51 = 667 is cut to 656,
    // and the total is 672.
    fillInfo(info, ((308 * n + 51) & ~15) + 16, 3 * n);
}

void hkpBallSocketChainData::buildJacobian(const hkpJacobianBuildInput& in, uint8_t** schemaOut)
{
    uint8_t*& cursor = *schemaOut;
    hkpJacobianBuilder::writeHeader(in, in.m_runtime, 8, cursor);
    const hkpConstraintChainInstance* chain = chainFor(in);
    if (chain == nullptr) {
        return;
    }
    const int n = m_infos.getSize();
    const ChainBodies bodies(in, *chain);
    hkpJacobianBuildInput linkIn = linkInput(in);
    auto* rows = reinterpret_cast<hkpJacobianSchema::LinearRow*>(cursor + hkpChainSchema::BallSocket::rows(n));
    for (int i = 0; i < n; ++i) {
        const ConstraintInfo& link = m_infos[i];
        bodies.pointAtLink(linkIn, i);
        const hkVector4 pA = transformed(*linkIn.m_transformA, link.m_pivotInA);
        const hkVector4 pB = transformed(*linkIn.m_transformB, link.m_pivotInB);
        // Three rows per link, packed in link order: link 2 starts at row 6. The
        // buildBallSocketChain call below finds them by that spacing.
        hkpJacobianBuilder::buildStableBallSocketRows(pA, pB, m_maxErrorDistance, linkIn, rows + 3 * i);
    }
    hkpJacobianBuilder::buildBallSocketChain(n, m_tau, m_damping, m_cfm, bodies.offsets.data(), bodies.base, cursor);
}

// --- powered chain ---

namespace {

constexpr int ERROR_ID_MOTOR_STATE = 0x3b2c1a32;

// The rotation taking b onto a, as twice the vector part seen from b's frame; the shorter way
// round when the two quaternions lie in opposite hemispheres.
hkVector4 rotationError(const hkQuaternion& a, const hkQuaternion& b)
{
    const hkVector4& av = a.m_vec;
    const hkVector4& bv = b.m_vec;
    hkVector4 c;
    c.setCross(bv, av);
    float e[3];
    for (int k = 0; k < 3; ++k) {
        // The sign follows b as seen from a. With b the identity and a turned 0.2 rad about x,
        // e[0] is 2 * (0 - sin 0.1), about -0.2; for small angles the result is close to the angle
        // itself.
        e[k] = 2.0f * (c.v[k] + av.v[3] * bv.v[k] - bv.v[3] * av.v[k]);
    }
    // A quaternion and its negative are the same rotation. A negative dot product means the pair
    // describes the long way round, and flipping the sign gives the short one.
    const float dot = av.v[0] * bv.v[0] + av.v[1] * bv.v[1] + av.v[2] * bv.v[2] + av.v[3] * bv.v[3];
    const float s = dot < 0.0f ? -1.0f : 1.0f;
    return hkVector4(s * e[0], s * e[1], s * e[2], 0.0f);
}

hkQuaternion orientationOf(const hkTransform& t)
{
    hkQuaternion q;
    q.set(t.m_rotation);
    return q;
}

// No rotation has four zero components, so buildJacobian can take such a slot as holding no target
// yet.
bool isZero(const hkQuaternion& q)
{
    return q.m_vec.v[0] == 0.0f && q.m_vec.v[1] == 0.0f && q.m_vec.v[2] == 0.0f && q.m_vec.v[3] == 0.0f;
}

}  // namespace

hkpPoweredChainData::hkpPoweredChainData()
    : m_tau(0.6f),
      m_damping(1.0f),
      m_cfmLinAdd(kDefaultCfm),
      m_cfmLinMul(1.0f),
      m_cfmAngAdd(kDefaultCfm),
      m_cfmAngMul(1.0f),
      m_maxErrorDistance(0.1f)
{
}

hkpPoweredChainData::hkpPoweredChainData(hkFinishLoadedObjectFlag f) : hkpConstraintChainData(f), m_infos(f) {}

// Gives back the references taken in addLink. This is done by hand because the links hold plain
// pointers, which the array would drop without releasing.
hkpPoweredChainData::~hkpPoweredChainData()
{
    for (int i = 0; i < m_infos.getSize(); ++i) {
        for (hkpConstraintMotor*& motor : m_infos[i].m_motors) {
            if (motor) {
                motor->removeReference();
                motor = nullptr;
            }
        }
    }
    m_infos.clearAndDeallocate();
}

// Takes a reference on each motor given; a null motor is allowed and leaves its slot empty. aTc
// becomes the motors' target, while the frame in B starts as the identity, so B's own axes are the
// constraint frame.
void hkpPoweredChainData::addLink(const hkVector4& pivotInA, const hkVector4& pivotInB, const hkQuaternion& aTc,
                                  hkpConstraintMotor* motor0, hkpConstraintMotor* motor1, hkpConstraintMotor* motor2)
{
    ConstraintInfo link;
    link.m_pivotInA = pivotInA;
    link.m_pivotInB = pivotInB;
    link.m_aTc = aTc;
    link.m_bTc.setIdentity();
    link.m_motors[0] = motor0;
    link.m_motors[1] = motor1;
    link.m_motors[2] = motor2;
    link.m_switchBodies = false;
    for (hkpConstraintMotor* motor : link.m_motors) {
        if (motor) {
            motor->addReference();
        }
    }
    m_infos.pushBack(link);
}

void hkpPoweredChainData::setMotorState(hkpConstraintChainInstance* instance, int link, int axis, int state)
{
    const hkpConstraintInternal* internal = instance ? instance->m_internal : nullptr;
    // The cast is unchecked: the instance must belong to a powered chain, since its link count
    // fixes where the state bytes lie.
    const auto* data = instance ? static_cast<const hkpPoweredChainData*>(instance->getData()) : nullptr;
    if (internal == nullptr || internal->m_runtime == nullptr || data == nullptr || link < 0 ||
        link >= data->m_infos.getSize() || axis < 0 || axis > 2) {
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_MOTOR_STATE,
                        "motor axis of a chain not in a world, or past its links: nothing changed", __FILE__,
                        __LINE__);
        return;
    }
    const int n = data->m_infos.getSize();
    uint8_t& byte = static_cast<uint8_t*>(internal->m_runtime)[runtimeStateBytes(n) + link];
    // Replaces the two bits of one axis and keeps the other axes. Axis 1 with state 2 clears mask
    // 0x0C and sets 0x08. The state must fit in two bits, or it would spill into the next axis.
    byte = uint8_t((byte & ~(3u << (2 * axis))) | (unsigned(state) << (2 * axis)));
}

void hkpPoweredChainData::enableMotor(hkpConstraintChainInstance* instance, int link, int axis)
{
    // Writing 0 also discards any state the solver had left in these bits. The next build picks it
    // up when it copies the state bytes into the motor records.
    setMotorState(instance, link, axis, 0);
}

void hkpPoweredChainData::disableMotor(hkpConstraintChainInstance* instance, int link, int axis)
{
    setMotorState(instance, link, axis, 2);
}

// Ignores the request flag, since motor states and last targets need a block in any case. Three
// links take 144 bytes of results, 3 state bytes padded to 4, and 48 bytes of targets: 196, the
// same as 64 * 3 + 4. This must agree with runtimeStateBytes and runtimeTargets.
void hkpPoweredChainData::getRuntimeInfo(bool, RuntimeInfo& info) const
{
    const int n = m_infos.getSize();
    info.m_numSolverResults = 6 * n;
    info.m_sizeOfExternalRuntime = 64 * n + ((n + 3) & ~3);
}

void hkpPoweredChainData::getConstraintInfo(hkpConstraintData::ConstraintInfo& info) const
{
    const int n = m_infos.getSize();
    // For one link, 1332 + 83 = 1415 is cut to 1408, and the total is 1424. Six results per link:
    // three for the ball socket and three for the motors.
    fillInfo(info, ((1332 * n + 83) & ~15) + 16, 6 * n);
}

void hkpPoweredChainData::buildJacobian(const hkpJacobianBuildInput& in, uint8_t** schemaOut)
{
    namespace L = hkpPoweredChainLayout;
    uint8_t*& cursor = *schemaOut;
    hkpJacobianBuilder::writeHeader(in, in.m_runtime, 8, cursor);
    const hkpConstraintChainInstance* chain = chainFor(in);
    if (chain == nullptr) {
        return;
    }
    const int n = m_infos.getSize();
    const ChainBodies bodies(in, *chain);
    hkpJacobianBuildInput linkIn = linkInput(in);
    // Start of the chain record: the linear and motor rows are placed at fixed offsets from here,
    // and buildPoweredChain completes the record at the end.
    uint8_t* record = cursor;
    auto* runtime = static_cast<uint8_t*>(in.m_runtime);
    std::vector<hkpPoweredChainMotorRecord> motors(static_cast<size_t>(n));

    for (int i = 0; i < n; ++i) {
        const ConstraintInfo& link = m_infos[i];
        bodies.pointAtLink(linkIn, i);
        const hkVector4 pA = transformed(*linkIn.m_transformA, link.m_pivotInA);
        const hkVector4 pB = transformed(*linkIn.m_transformB, link.m_pivotInB);
        hkpJacobianBuilder::buildStableBallSocketRows(
            pA, pB, m_maxErrorDistance, linkIn, reinterpret_cast<hkpJacobianSchema::LinearRow*>(record + L::rows(i)));

        hkQuaternion qA = orientationOf(*linkIn.m_transformA);
        hkQuaternion qB = orientationOf(*linkIn.m_transformB);
        // Swaps the orientations only; linkIn keeps its bodies. The errors below therefore come
        // out with the opposite sense and are negated before the motors see them.
        if (link.m_switchBodies) {
            const hkQuaternion t = qA;
            qA = qB;
            qB = t;
        }
        hkQuaternion frame;
        frame.setMul(qB, link.m_bTc);
        // The runtime block is only 4-byte aligned past its results: the stored target is copied.
        hkQuaternion stored = link.m_aTc;
        uint8_t* storedSlot = runtime ? runtime + runtimeTargets(n) + 16 * i : nullptr;
        if (storedSlot) {
            hkQuaternion s;
            std::memcpy(&s.m_vec, storedSlot, 16);
            // On the first build the link's own target stands in, so previous equals current and
            // the target shows no jump.
            if (!isZero(s)) {
                stored = s;
            }
        }
        hkQuaternion current, previous;
        current.setMul(qA, link.m_aTc);
        previous.setMul(qA, stored);
        // Stored after the old target has been read above; this build's target becomes the next
        // build's previous one.
        if (storedSlot) {
            std::memcpy(storedSlot, &link.m_aTc.m_vec, 16);
        }
        const hkVector4 ePrev = rotationError(previous, frame);
        hkVector4 x;
        // Splits the error in two: y is the error against the last target, x the part added by
        // moving the target since then. If the error was 0.05 against the old target and is 0.15
        // against the new one, x is 0.10 and y is 0.05.
        x.setSub4(rotationError(current, frame), ePrev);
        hkVector4 y = ePrev;
        if (link.m_switchBodies) {
            for (int k = 0; k < 3; ++k) {
                x.v[k] = -x.v[k];
                y.v[k] = -y.v[k];
            }
        }

        hkRotation axes;
        // The columns of this rotation are the constraint frame's axes in world space, and motor k
        // turns about column k.
        axes.set(frame);
        for (int k = 0; k < 3; ++k) {
            uint8_t* row = record + L::motorRows(n, i) + 32 * k;
            const float effMass = hkpJacobianBuilder::build1dAngularMotorJacobian(axes.getColumn(k), linkIn, row);
            hkpSolverResult previousResult{0.0f, 0.0f};
            if (runtime) {
                // The motor results follow the 24 bytes of the link's three linear ones: link 1,
                // axis 2 is at 48 + 24 + 16 = 88. Without a runtime the motor starts from zero
                // impulse and residual.
                std::memcpy(&previousResult, runtime + 48 * i + 24 + 8 * k, sizeof(previousResult));
            }
            const hkpMotorInput input{effMass, &linkIn, previousResult.m_impulse, previousResult.m_residual,
                                      x.v[k], y.v[k]};
            hkpMotorOutput out{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
            hkpCalcMotorData(link.m_motors[k], input, out);
            auto& axis = motors[size_t(i)].m_axes[k];
            // The motor gives forces, while the record wants impulses per microstep: a maximum
            // force of 120 over 1/240 s allows 0.5.
            axis.m_maxImpulse = out.m_maxForce * in.m_microstepDeltaTime;
            axis.m_minImpulse = out.m_minForce * in.m_microstepDeltaTime;
            axis.m_targetVelocity = out.m_targetVelocity;
            axis.m_tau = out.m_tau;
            axis.m_damping = out.m_damping;
            // Set after the row has been built, so this value is the one that stays in the fourth
            // component. Multiplying by the inverse substep time turns the position term into a
            // velocity.
            reinterpret_cast<hkpJacobianSchema::AngularRow*>(row)->m_angularB.v[3] =
                out.m_positionTerm * in.m_substepInvDeltaTime;
        }
    }
    for (int i = 0; i < n; ++i) {
        // Without a runtime, state 0 leaves all three axes of the link active.
        motors[size_t(i)].m_state = runtime ? runtime[runtimeStateBytes(n) + i] : 0u;
    }

    hkpPoweredChainBuildInput build{};
    build.m_numLinks = n;
    build.m_tau = m_tau;
    build.m_damping = m_damping;
    build.m_cfmLinAdd = m_cfmLinAdd;
    build.m_cfmLinMul = m_cfmLinMul;
    build.m_cfmAngAdd = m_cfmAngAdd;
    build.m_cfmAngMul = m_cfmAngMul;
    // These pointers lead into local vectors, so they hold only until this method returns.
    build.m_accumulatorOffsets = bodies.offsets.data();
    build.m_accumulatorBase = bodies.base;
    build.m_motorRecords = motors.data();
    build.m_userFloat = 0.0f;
    // The record carries the state array: the export hands the solver's axis states back there.
    build.m_runtime = runtime ? runtime + runtimeStateBytes(n) : nullptr;
    // Takes the original input, not linkIn, which still points at the last link's bodies.
    hkpJacobianBuilder::buildPoweredChain(build, in, cursor);
}
