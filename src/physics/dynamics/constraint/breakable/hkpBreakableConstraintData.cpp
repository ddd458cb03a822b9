/*
 * Wraps another constraint data and decides, from the impulses the last solve left in the runtime
 * block, whether that constraint is still solved. setupCallback has to come first: it adds up the
 * impulses, sets the broken flag once they pass the limit, then clears them. buildJacobian reads
 * the flag and either emits a bare header or saves the bodies' velocities and builds the wrapped
 * data. The two pass state to each other through the runtime block, where m_childRuntimeSize is
 * the offset of the flag, so that figure must not change while an instance holds a block laid out
 * with it.
 */
#include "physics/dynamics/constraint/breakable/hkpBreakableConstraintData.h"

#include <cmath>
#include <cstring>

#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/solver/hkpJacobianBuilder.h"

namespace {

// The wrapper's own runtime: the broken flag's word, then the saved velocities (linear A,
// linear B, angular A, angular B; x, y, z each).
constexpr int SAVED_VELOCITIES = 4;

// Copies through memcpy because the runtime is plain bytes; reading it through a float pointer
// would break the aliasing rules and assume an alignment.
float readFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void writeFloat(uint8_t* p, float f)
{
    std::memcpy(p, &f, 4);
}

} // namespace

void hkpWrappedConstraintInfo(const hkpConstraintData* wrapped, const hkpBridgeConstraintAtom& atoms,
                              hkpConstraintData::ConstraintInfo& info)
{
    if (wrapped != nullptr) {
        wrapped->getConstraintInfo(info);
    } else {
        info = hkpConstraintData::ConstraintInfo{};
        info.m_sizeOfSchemas = 16;
    }
    // Set after the wrapped data has filled info, so its schema and result figures stay while its
    // atoms are replaced. The solver then reaches the wrapped atoms through the wrapper's own
    // build.
    info.m_atoms = &atoms;
    info.m_sizeOfAllAtoms = int(sizeof(atoms));
}

void hkpBuildWrappedConstraint(const hkpConstraintData* wrapped, const hkpJacobianBuildInput& in, uint8_t*& cursor)
{
    if (wrapped == nullptr) {
        // A loaded wrapper without its wrapped data: nothing to solve.
        hkpJacobianBuilder::writeHeader(in, nullptr, 8, cursor);
        return;
    }
    hkpConstraintData::ConstraintInfo info;
    wrapped->getConstraintInfo(info);
    const auto* first = static_cast<const hkpConstraintAtom*>(info.m_atoms);
    // The pointer and size are tested before the type is read, so an empty atom list falls through
    // to the general builder. A contact atom at the head of the list selects the contact builder
    // for the whole build.
    if (first != nullptr && info.m_sizeOfAllAtoms > 0 && first->m_type == hkpConstraintAtom::TYPE_CONTACT) {
        hkpJacobianBuilder::buildContactJacobians(reinterpret_cast<const hkpSimpleContactConstraintAtom*>(first), in,
                                                  true, cursor);
        return;
    }
    hkpJacobianBuilder::buildFromAtoms(info.m_atoms, info.m_sizeOfAllAtoms, in, cursor);
}

hkpBreakableConstraintData::hkpBreakableConstraintData(hkpConstraintData* wrapped)
    : m_constraintData(wrapped),
      m_childRuntimeSize(0),
      m_childNumSolverResults(0),
      m_solverResultLimit(10.0f),
      m_removeWhenBroken(false),
      m_revertBackVelocityOnBreak(false),
      m_listener(nullptr)
{
    // The pointer is used here without a null test, so wrapped must be a real object. This
    // reference is the one the destructor gives back.
    m_constraintData->addReference();
    updateChildRuntimeInfo();
    m_atoms.init(this);
}

hkpBreakableConstraintData::hkpBreakableConstraintData(hkFinishLoadedObjectFlag flag) : hkpConstraintData(flag)
{
    m_atoms.init(this);
    m_listener = nullptr;
}

hkpBreakableConstraintData::~hkpBreakableConstraintData()
{
    // A loaded wrapper can lack its wrapped data, so there may be no reference to release.
    if (m_constraintData != nullptr) {
        m_constraintData->removeReference();
    }
}

void hkpBreakableConstraintData::updateChildRuntimeInfo()
{
    if (m_constraintData == nullptr) {
        return;
    }
    RuntimeInfo child;
    // Asked with wantRuntime true because the break test reads the wrapped solver results from the
    // runtime, even if the wrapped data could do without one.
    m_constraintData->getRuntimeInfo(true, child);
    m_childRuntimeSize = uint16_t(child.m_sizeOfExternalRuntime);
    m_childNumSolverResults = uint16_t(child.m_numSolverResults);
}

bool hkpBreakableConstraintData::isValid() const
{
    return m_constraintData != nullptr && m_constraintData->isValid();
}

// A result takes 8 bytes, its impulse in the first 4. With a 20-byte wrapped runtime and 3 named
// results, 20 / 8 gives 2, so 2 are watched and the loops stay clear of the broken flag.
int hkpBreakableConstraintData::numChildResults() const
{
    // A loaded wrapper may name more results than its wrapped runtime holds: only those inside.
    const int inside = m_childRuntimeSize / 8;
    return m_childNumSolverResults < inside ? m_childNumSolverResults : inside;
}

// The request flag is ignored, since the broken flag and saved velocities need a block in any
// case. A wrapped runtime of 24 bytes gives 24 + 52 = 76: the flag word at 24, the velocities from
// 28 to 75.
void hkpBreakableConstraintData::getRuntimeInfo(bool, RuntimeInfo& info) const
{
    info.m_numSolverResults = numChildResults();
    info.m_sizeOfExternalRuntime = m_childRuntimeSize + OWN_RUNTIME_SIZE;
}

void hkpBreakableConstraintData::getConstraintInfo(ConstraintInfo& info) const
{
    hkpWrappedConstraintInfo(m_constraintData, m_atoms, info);
}

bool hkpBreakableConstraintData::getIsBroken(const hkpConstraintInstance* instance) const
{
    if (instance == nullptr || instance->m_internal == nullptr || instance->m_internal->m_runtime == nullptr) {
        return false;
    }
    return static_cast<const uint8_t*>(instance->m_internal->m_runtime)[m_childRuntimeSize] != 0;
}

// Compares squares, so the root is taken only on a break. With a limit of 10, impulses 6 and 8
// give 100, which is not above 100 and holds; 6, 8 and 5 give 125 and break with a magnitude of
// about 11.18.
void hkpBreakableConstraintData::setupCallback(const hkpJacobianBuildInput& in)
{
    auto* runtime = static_cast<uint8_t*>(in.m_runtime);
    if (runtime == nullptr) {
        return;
    }
    uint8_t* own = runtime + m_childRuntimeSize;
    if (own[0] == 0) {
        float s = 0.0f;
        for (int i = 0; i < numChildResults(); ++i) {
            const float impulse = readFloat(runtime + 8 * i);
            s += impulse * impulse;
        }
        if (s > m_solverResultLimit * m_solverResultLimit) {
            // Set before the listener is called, and read by the buildJacobian that follows.
            own[0] = 1;
            hkpConstraintInstance* instance = in.m_constraintInstance;
            if (instance != nullptr && instance->m_internal != nullptr) {
                // Clears just this request bit and leaves the others: a broken constraint needs no
                // further break test.
                instance->m_internal->m_callbackRequest &= uint8_t(~hkpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK);
            }
            const float magnitude = std::sqrt(s);
            if (m_listener != nullptr) {
                // The event reports the removal setting; the removal itself waits for
                // buildJacobian. The instance in it can be null.
                hkpConstraintBrokenEvent event{instance, this, magnitude, m_removeWhenBroken};
                m_listener->constraintBrokenCallback(event);
            }
            if (m_revertBackVelocityOnBreak && in.m_accumulatorA != nullptr && in.m_accumulatorB != nullptr) {
                // The accumulators belong to the solve being prepared: they are the step's to change.
                const float r = m_solverResultLimit / magnitude;
                // Same order as the array in buildJacobian; the saved floats are matched by
                // position alone.
                hkVector4* velocities[SAVED_VELOCITIES] = {
                    &const_cast<hkpBodyAccumulator*>(in.m_accumulatorA)->m_linearVelocity,
                    &const_cast<hkpBodyAccumulator*>(in.m_accumulatorB)->m_linearVelocity,
                    &const_cast<hkpBodyAccumulator*>(in.m_accumulatorA)->m_angularVelocity,
                    &const_cast<hkpBodyAccumulator*>(in.m_accumulatorB)->m_angularVelocity,
                };
                for (int v = 0; v < SAVED_VELOCITIES; ++v) {
                    hkVector4& current = *velocities[v];
                    for (int c = 0; c < 3; ++c) {
                        const float saved = readFloat(own + 4 + 12 * v + 4 * c);
                        current.v[c] = r * current.v[c] + (1.0f - r) * saved;
                    }
                    current.v[3] = r * current.v[3];
                }
            }
        }
    }
    // Runs whether or not the constraint broke, so the next test sees no impulses left from this
    // solve. The second float of each result is left as it is.
    for (int i = 0; i < numChildResults(); ++i) {
        writeFloat(runtime + 8 * i, 0.0f);
    }
}

void hkpBreakableConstraintData::buildJacobian(const hkpJacobianBuildInput& in, uint8_t** schemaOut)
{
    uint8_t*& cursor = *schemaOut;
    auto* runtime = static_cast<uint8_t*>(in.m_runtime);
    uint8_t* own = runtime ? runtime + m_childRuntimeSize : nullptr;
    if (own != nullptr && own[0] != 0) {
        hkpJacobianBuilder::writeHeader(in, nullptr, 8, cursor);
        hkpConstraintInstance* instance = in.m_constraintInstance;
        // Removal happens at a build that finds the flag set, and the world is reached through
        // entity A; without either, the constraint stays and gets its bare header.
        if (m_removeWhenBroken && instance != nullptr && instance->getEntityA() != nullptr) {
            if (hkpWorld* world = instance->getEntityA()->getWorld()) {
                world->removeConstraint(instance);
            }
        }
        return;
    }
    // Saved before the rows are solved, so a later break can blend back towards the velocities
    // from before the solve that broke it.
    if (own != nullptr && in.m_accumulatorA != nullptr && in.m_accumulatorB != nullptr) {
        const hkVector4* velocities[SAVED_VELOCITIES] = {
            &in.m_accumulatorA->m_linearVelocity, &in.m_accumulatorB->m_linearVelocity,
            &in.m_accumulatorA->m_angularVelocity, &in.m_accumulatorB->m_angularVelocity};
        for (int v = 0; v < SAVED_VELOCITIES; ++v) {
            for (int c = 0; c < 3; ++c) {
                writeFloat(own + 4 + 12 * v + 4 * c, velocities[v]->v[c]);
            }
        }
    }
    hkpBuildWrappedConstraint(m_constraintData, in, cursor);
}
