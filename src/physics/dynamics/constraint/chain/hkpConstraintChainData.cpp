#include "physics/dynamics/constraint/chain/hkpConstraintChainData.h"

#include <vector>

#include "physics/base/system/hkError.h"
#include "physics/dynamics/constraint/bilateral/hkpBilateralSetup.h"
#include "physics/dynamics/constraint/chain/hkpConstraintChainInstance.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/motion/hkpMotion.h"
#include "physics/solver/hkpChainSchema.h"
#include "physics/solver/hkpJacobianBuilder.h"

namespace {

constexpr int ERROR_ID_CHAIN_REFUSED = 0x3b2c1a31;
constexpr float kDefaultCfm = 1.1920929e-8f;

// One link's view of the chain: the build input pointed at the link's two bodies, addressed
// relative to the chain's first accumulator.
struct ChainBodies {
    const uint8_t* base;  // the island's accumulator array
    std::vector<uint32_t> offsets;
    std::vector<const hkTransform*> transforms;

    ChainBodies(const hkpJacobianBuildInput& in, const hkpConstraintChainInstance& chain)
    {
        base = reinterpret_cast<const uint8_t*>(in.m_accumulatorA) - size_t(in.m_accumulatorIndexA) * 128u;
        const hkArray<hkpEntity*>& bodies = chain.m_chainedEntities;
        for (int k = 0; k < bodies.getSize(); ++k) {
            hkpEntity* e = bodies[k];
            offsets.push_back(e->m_solverData);
            transforms.push_back(&e->getMotion()->getMotionState()->m_transform);
        }
    }

    const hkpBodyAccumulator* accumulator(int k) const
    {
        return reinterpret_cast<const hkpBodyAccumulator*>(base + offsets[size_t(k)]);
    }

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
    if (instance == nullptr || instance->getType() != hkpConstraintInstance::TYPE_CHAIN) {
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_CHAIN_REFUSED,
                        "chain data used without a chain instance: not solved", __FILE__, __LINE__);
        return nullptr;
    }
    const auto* chain = static_cast<const hkpConstraintChainInstance*>(instance);
    const int links = getNumConstraintInfos();
    if (links < 1 || chain->m_chainedEntities.getSize() != links + 1) {
        hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_CHAIN_REFUSED,
                        "chain's body count is not one more than its link count: not solved", __FILE__, __LINE__);
        return nullptr;
    }
    return chain;
}

// --- stiff-spring chain ---

hkpStiffSpringChainData::hkpStiffSpringChainData() : m_tau(0.6f), m_damping(1.0f), m_cfm(kDefaultCfm) {}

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
    hkpBilateralSetup::runtimeOnRequest(wantRuntime, info, n, 8 * n);
}

void hkpStiffSpringChainData::getConstraintInfo(hkpConstraintData::ConstraintInfo& info) const
{
    const int n = m_infos.getSize();
    fillInfo(info, 80 * n + 64, n);
}

void hkpStiffSpringChainData::buildJacobian(const hkpJacobianBuildInput& in, uint8_t** schemaOut)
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
        if (length > 0.0f) {
            direction.set(d.v[0] / length, d.v[1] / length, d.v[2] / length, 0.0f);
        } else {
            direction.set(1.0f, 0.0f, 0.0f, 0.0f);
            length = 0.0f;
        }
        hkpJacobianBuilder::build1dBilateralRow(pA, pB, direction, link.m_springLength - length, linkIn, rows[i]);
    }
    hkpJacobianBuilder::buildStiffSpringChain(n, m_tau, m_damping, m_cfm, bodies.offsets.data(), bodies.base, cursor);
}

// --- ball-socket chain ---

hkpBallSocketChainData::hkpBallSocketChainData()
    : m_tau(0.6f), m_damping(1.0f), m_cfm(kDefaultCfm), m_maxErrorDistance(0.1f)
{
}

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
    hkpBilateralSetup::runtimeOnRequest(wantRuntime, info, 3 * n, 24 * n);
}

void hkpBallSocketChainData::getConstraintInfo(hkpConstraintData::ConstraintInfo& info) const
{
    const int n = m_infos.getSize();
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
        hkpJacobianBuilder::buildStableBallSocketRows(pA, pB, m_maxErrorDistance, linkIn, rows + 3 * i);
    }
    hkpJacobianBuilder::buildBallSocketChain(n, m_tau, m_damping, m_cfm, bodies.offsets.data(), bodies.base, cursor);
}
