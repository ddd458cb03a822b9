/*
 * Constraint adds and removes requested during a job are queued as commands, while row-count
 * changes to constraints that already have a record go into that record at once and are summed as
 * a delta for the island. Nothing here touches the island until apply() runs, either through
 * commit() or on results handed out by takeResults(). Until then a constraint's m_owner still
 * shows its state before the job, so both the queue and m_owner must be consulted to know where it
 * will end up.
 */
#include "physics/dynamics/world/hkpDeferredConstraintOwner.h"

#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"

// Returns an index that holds only until m_commands next changes, or -1 if there is no match. The
// add and remove paths keep at most one command per constraint.
int hkpDeferredConstraintOwner::findCommand(hkpConstraintInstance* constraint, uint32_t type) const
{
    // Searched from the back: a job's commands are few and the latest ones matter.
    for (int i = m_commands.getSize() - 1; i >= 0; --i) {
        if (m_commands[i].m_constraint == constraint && m_commands[i].m_type == type) {
            return i;
        }
    }
    return -1;
}

void hkpDeferredConstraintOwner::addConstraintToOwner(hkpConstraintInstance* constraint)
{
    m_numConstraints += 1;
    m_lastConstraint = constraint;
    // The pending remove must be looked for before m_owner is tested. A constraint waiting to
    // leave still has its owner set, so the test below would return early and let the removal go
    // ahead.
    const int pending = findCommand(constraint, hkpConstraintOwnerCommand::REMOVE_CONSTRAINT);
    if (pending >= 0) {
        m_commands.removeAtAndCopy(pending);
        return;
    }
    if (constraint->m_owner || findCommand(constraint, hkpConstraintOwnerCommand::ADD_CONSTRAINT) >= 0) {
        return; // already in an island or about to be
    }
    m_commands.pushBack({hkpConstraintOwnerCommand::ADD_CONSTRAINT, 0, constraint});
}

void hkpDeferredConstraintOwner::removeConstraintFromOwner(hkpConstraintInstance* constraint)
{
    m_numConstraints -= 1;
    m_lastConstraint = constraint;
    // A constraint waiting to be added has no owner yet, so testing m_owner first would return and
    // leave the add queued. Dropping the command also drops the callback bits gathered in it.
    const int pending = findCommand(constraint, hkpConstraintOwnerCommand::ADD_CONSTRAINT);
    if (pending >= 0) {
        m_commands.removeAtAndCopy(pending);
        return;
    }
    if (!constraint->m_owner || findCommand(constraint, hkpConstraintOwnerCommand::REMOVE_CONSTRAINT) >= 0) {
        return; // not in an island, or already leaving it
    }
    m_commands.pushBack({hkpConstraintOwnerCommand::REMOVE_CONSTRAINT, 0, constraint});
}

void hkpDeferredConstraintOwner::addCallbackRequest(hkpConstraintInstance* constraint, uint8_t request)
{
    const int pending = findCommand(constraint, hkpConstraintOwnerCommand::ADD_CONSTRAINT);
    if (pending >= 0) {
        m_commands[pending].m_callbackRequest |= request;
    } else if (constraint->m_internal) {
        constraint->m_internal->m_callbackRequest |= request;
    } else {
        // These bits are merged without noting which constraint asked for them.
        m_pendingCallbackRequests |= request;
    }
}

void hkpDeferredConstraintOwner::addConstraintInfo(hkpConstraintInstance* constraint, const hkpConstraintInfo& info)
{
    hkpConstraintInternal* internal = constraint->m_internal;
    if (!internal) {
        return;
    }
    // The maximum must cover the constraint's whole record, not just the added part. With a stored
    // maximum of 0, a record of 96 and an info with size 48 and maximum 32, m goes from 32 to 48
    // and then to 144, while the island's size delta grows by only 48.
    hkpConstraintInfo& d = m_constraintInfo;
    int m = d.m_maxSizeOfSchema;
    if (info.m_maxSizeOfSchema > m) m = info.m_maxSizeOfSchema;
    if (info.m_sizeOfSchemas > m) m = info.m_sizeOfSchemas;
    d.m_sizeOfSchemas += info.m_sizeOfSchemas;
    d.m_numSolverResults += info.m_numSolverResults;
    d.m_numSolverElemTemps += info.m_numSolverElemTemps;
    internal->m_sizeOfSchemas = uint16_t(internal->m_sizeOfSchemas + info.m_sizeOfSchemas);
    internal->m_numSolverResults = uint16_t(internal->m_numSolverResults + info.m_numSolverResults);
    internal->m_numSolverElemTemps = uint16_t(internal->m_numSolverElemTemps + info.m_numSolverElemTemps);
    if (internal->m_sizeOfSchemas > m) m = internal->m_sizeOfSchemas;
    d.m_maxSizeOfSchema = m;
}

void hkpDeferredConstraintOwner::subtractConstraintInfo(hkpConstraintInstance* constraint,
                                                        const hkpConstraintInfo& info)
{
    hkpConstraintInternal* internal = constraint->m_internal;
    if (!internal) {
        return;
    }
    // The maximum is left alone, since a subtraction cannot tell what the next largest value was.
    // It stays as an upper bound.
    m_constraintInfo.m_sizeOfSchemas -= info.m_sizeOfSchemas;
    m_constraintInfo.m_numSolverResults -= info.m_numSolverResults;
    m_constraintInfo.m_numSolverElemTemps -= info.m_numSolverElemTemps;
    internal->m_sizeOfSchemas = uint16_t(internal->m_sizeOfSchemas - info.m_sizeOfSchemas);
    internal->m_numSolverResults = uint16_t(internal->m_numSolverResults - info.m_numSolverResults);
    internal->m_numSolverElemTemps = uint16_t(internal->m_numSolverElemTemps - info.m_numSolverElemTemps);
}

void hkpDeferredConstraintOwner::apply(hkpSimulationIsland* island, const hkpConstraintInfo& deltas,
                                       const hkpConstraintOwnerCommand* commands, int numCommands)
{
    hkpConstraintInfo& info = island->m_constraintInfo;
    if (deltas.m_maxSizeOfSchema > info.m_maxSizeOfSchema) {
        info.m_maxSizeOfSchema = deltas.m_maxSizeOfSchema;
    }
    info.m_sizeOfSchemas += deltas.m_sizeOfSchemas;
    info.m_numSolverResults += deltas.m_numSolverResults;
    info.m_numSolverElemTemps += deltas.m_numSolverElemTemps;
    for (int i = 0; i < numCommands; ++i) {
        const hkpConstraintOwnerCommand& c = commands[i];
        hkpConstraintInstance* constraint = c.m_constraint;
        if (c.m_type == hkpConstraintOwnerCommand::ADD_CONSTRAINT) {
            // Ownership is tested again because it may have changed since the command was
            // recorded.
            if (!constraint->m_owner) {
                island->addConstraintToOwner(constraint);
            }
            // The bits are merged after the add, as the constraint may have had no record before
            // it.
            if (c.m_callbackRequest != 0 && constraint->m_internal) {
                constraint->m_internal->m_callbackRequest |= uint8_t(c.m_callbackRequest);
            }
        } else if (constraint->m_owner) {
            // The removal goes to the constraint's current owner rather than to the island
            // parameter.
            constraint->m_owner->removeConstraintFromOwner(constraint);
        }
    }
}

void hkpDeferredConstraintOwner::commit()
{
    apply(m_island, m_constraintInfo, m_commands.begin(), m_commands.getSize());
    // Emptying the queue and deltas keeps a second commit from counting the same changes twice.
    m_commands.clear();
    m_constraintInfo = hkpConstraintInfo{};
    m_numConstraints = 0;
}

void hkpDeferredConstraintOwner::takeResults(hkpConstraintInfo& deltasOut,
                                             hkArray<hkpConstraintOwnerCommand>& commandsOut)
{
    deltasOut = m_constraintInfo;
    // Earlier contents of the output are replaced, not appended to. The island is not part of the
    // results, so the caller has to supply it to apply().
    commandsOut.clear();
    for (int i = 0; i < m_commands.getSize(); ++i) {
        commandsOut.pushBack(m_commands[i]);
    }
    m_commands.clear();
    m_constraintInfo = hkpConstraintInfo{};
    m_numConstraints = 0;
}
