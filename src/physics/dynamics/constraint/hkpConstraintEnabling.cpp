/*
 * Switches a constraint off by adding an ignore modifier and on by removing it, with a timer
 * around each operation. Both work through the modifier helpers of the world operations.
 */
#include "physics/dynamics/constraint/hkpConstraintEnabling.h"

#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

namespace hkpWorldOps {

void disableConstraint(hkpConstraintInstance* constraint, hkpSimulationIsland* island)
{
    hkMonitorStream::timerBegin("TtDsblConstr");
    if (findModifier(constraint, hkpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT) == nullptr) {
        // The instance's destructor frees modifiers with tag 44 and the size kept in
        // m_modifierAtomSize, so both must match this allocation.
        void* mem = hkThreadMemory::getInstance().allocateBlock(int(sizeof(hkpIgnoreModifierConstraintAtom)), 44);
        std::memset(mem, 0, sizeof(hkpIgnoreModifierConstraintAtom));
        auto* ignore = static_cast<hkpIgnoreModifierConstraintAtom*>(mem);
        ignore->m_type = hkpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT;
        ignore->m_modifierAtomSize = uint16_t(sizeof(hkpIgnoreModifierConstraintAtom));
        addModifier(constraint, island, ignore);
    }
    hkMonitorStream::timerEnd("Et");
}

void enableConstraint(hkpConstraintInstance* constraint, hkpSimulationIsland* island)
{
    hkMonitorStream::timerBegin("TtEnblConstr");
    removeModifier(constraint, island, hkpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT);
    hkpConstraintInternal* rec = constraint->m_internal;
    if (rec && rec->m_runtime && constraint->m_data) {
        hkpConstraintData::RuntimeInfo info;
        constraint->m_data->getRuntimeInfo(true, info);
        // A solver result takes 8 bytes, and the clear is capped at the block's size: 6 results
        // ask for 48 bytes, but a 32-byte block has only 32 cleared. Results from before the
        // switch-off are thus not carried on.
        const int bytes = info.m_numSolverResults * 8;
        std::memset(rec->m_runtime, 0, size_t(bytes < rec->m_runtimeSize ? bytes : rec->m_runtimeSize));
    }
    hkMonitorStream::timerEnd("Et");
}

} // namespace hkpWorldOps
