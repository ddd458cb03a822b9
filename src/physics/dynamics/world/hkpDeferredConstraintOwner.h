#pragma once
// The constraint owner handed to contact managers while a collision job of the multithreaded
// simulation processes an island's agents. Adding a contact constraint to an island touches
// records other threads may be using at the same time (a fixed body's constraint list, the
// world's listeners), so the owner only records what the managers asked for: 16-byte commands
// (add or remove a constraint, with the callback requests made while an add was pending). The
// job commits them to the island afterwards under the world's constraint-update lock.
//
// An add and a remove of the same constraint within one job cancel each other, so a contact
// constraint whose points come and go inside one job never reaches the island.
#include <cstdint>

#include "physics/agents/agent/hkpContactMgr.h"
#include "physics/base/container/hkArray.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"

class hkpSimulationIsland;
class hkpConstraintInstance;

// One deferred change of the island's constraints.
struct hkpConstraintOwnerCommand {
    enum Type : uint32_t { ADD_CONSTRAINT = 1, REMOVE_CONSTRAINT = 2 };
    uint32_t m_type;
    // For an add: callback request bits to OR into the constraint's record once it has one.
    uint32_t m_callbackRequest;
    hkpConstraintInstance* m_constraint;
};
static_assert(sizeof(hkpConstraintOwnerCommand) == 16, "deferred commands are 16 bytes");

// What one piece of a cut narrow-phase job leaves for the post-collide job.
struct hkpCollidePieceResult {
    hkpConstraintInfo m_deltas{};
    hkArray<hkpConstraintOwnerCommand> m_commands;
};

class hkpDeferredConstraintOwner : public hkpConstraintOwner {
public:
    enum : int { INLINE_COMMANDS = 256 };

    explicit hkpDeferredConstraintOwner(hkpSimulationIsland* island) : m_island(island) {}

    // Records an add (or cancels a pending remove of the same constraint).
    void addConstraintToOwner(hkpConstraintInstance* constraint) override;
    // Records a remove (or cancels a pending add of the same constraint).
    void removeConstraintFromOwner(hkpConstraintInstance* constraint) override;
    // ORs the bits into the constraint's record when it has one, into its pending add when
    // there is one, else into m_pendingCallbackRequests.
    void addCallbackRequest(hkpConstraintInstance* constraint, uint8_t request) override;
    void checkWriteAccess() override {}
    hkpDeferredConstraintOwner* asDeferredOwner() override { return this; }

    // A contact constraint already in the island gained or lost rows: its record is updated at
    // once (only this job touches it) and the island's share is kept here as a delta, since
    // other jobs of the same island may be running.
    void addConstraintInfo(hkpConstraintInstance* constraint, const hkpConstraintInfo& info);
    void subtractConstraintInfo(hkpConstraintInstance* constraint, const hkpConstraintInfo& info);

    // Applies the deltas and the recorded commands to the island in order and empties both. The
    // caller holds the world's constraint-update lock (or is the only thread touching the world).
    void commit();
    // The same for deltas and commands kept apart (a piece of a collision job cut into pieces).
    static void apply(hkpSimulationIsland* island, const hkpConstraintInfo& deltas,
                      const hkpConstraintOwnerCommand* commands, int numCommands);
    // Moves the deltas and commands out (to be applied later) and empties the owner.
    void takeResults(hkpConstraintInfo& deltasOut, hkArray<hkpConstraintOwnerCommand>& commandsOut);

    int getNumCommands() const { return m_commands.getSize(); }
    const hkpConstraintOwnerCommand& getCommand(int i) const { return m_commands[i]; }

    hkpSimulationIsland* m_island;
    // What the island's constraint info must gain: maxSizeOfSchema by maximum, the others added.
    hkpConstraintInfo m_constraintInfo{};
    // Net number of constraints added through this owner since the last commit.
    int m_numConstraints = 0;
    // The constraint last added or removed.
    hkpConstraintInstance* m_lastConstraint = nullptr;
    // Requests for constraints that neither have a record nor a pending add.
    int m_pendingCallbackRequests = 0;

private:
    int findCommand(hkpConstraintInstance* constraint, uint32_t type) const;

    hkInplaceArray<hkpConstraintOwnerCommand, INLINE_COMMANDS> m_commands;
};
