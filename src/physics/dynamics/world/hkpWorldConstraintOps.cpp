// Constraint records: the internal record a constraint gets in its master entity while it is in
// a world, with its share of the island's size accounts and its runtime block.
#include <cstring>

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/system/hkError.h"
#include "physics/dynamics/constraint/breakable/hkpBreakableConstraintData.h"
#include "physics/dynamics/constraint/hkpConstraintData.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

namespace {
// Reads the leading 16 bits of the atom block as its type. The copy through memcpy puts no
// alignment demand on the pointer, and a null block gives 0.
uint16_t firstAtomType(const void* atoms)
{
    uint16_t t = 0;
    if (atoms) {
        std::memcpy(&t, atoms, sizeof(t));
    }
    return t;
}

// Sort key of a master record: priority, then the uid of entity A, then of entity B.
bool keyGreater(const hkpConstraintInternal& r, const hkpConstraintInternal& n)
{
    // The comparison is strict: for equal keys it returns false in both directions, so the
    // insertion loop in addConstraintInternal steps past equal records and a new one lands behind
    // them.
    if (r.m_priority != n.m_priority) {
        return r.m_priority > n.m_priority;
    }
    // Among equal priorities the uids decide, so the order of a master's records does not depend
    // on the order of adding, except between constraints with the same two entities in the same
    // roles.
    const uint32_t ra = r.m_entities[0]->m_uid, na = n.m_entities[0]->m_uid;
    if (ra != na) {
        return ra > na;
    }
    return r.m_entities[1]->m_uid > n.m_entities[1]->m_uid;
}

// Constraints point straight at their element of the master array, so each insertion that moves
// elements must be followed by this call for the elements that moved. The caller passes 0 when the
// whole buffer has moved.
void rewriteInternals(hkArray<hkpConstraintInternal>& masters, int from)
{
    for (int i = from; i < masters.getSize(); ++i) {
        masters[i].m_constraint->m_internal = &masters[i];
    }
}

// Makes room for a runtime block of size bytes for the record at index, right after the last
// block of an earlier record, and points every record's runtime at its (moved) block.
void insertRuntimeBlock(hkpEntity* master, int index, int size)
{
    hkArray<hkpConstraintInternal>& masters = master->m_constraintsMaster;
    hkArray<uint8_t>& storage = master->m_constraintRuntime;
    // The records still hold addresses in the old buffer while the storage grows, so its base is
    // kept to turn those addresses into offsets.
    uint8_t* oldBase = storage.begin();
    int at = 0;
    // Blocks lie in the storage in the order of their records, and records without a runtime take
    // no space. The last earlier block therefore fixes the place: with blocks of 32 and 16 bytes
    // before it, the new one starts at offset 48. With none before it, it starts at 0.
    for (int i = 0; i < index; ++i) {
        if (masters[i].m_runtime) {
            at = int(static_cast<uint8_t*>(masters[i].m_runtime) - oldBase) + masters[i].m_runtimeSize;
        }
    }
    const int oldSize = storage.getSize();
    if (storage.getCapacity() < oldSize + size) {
        storage.reserve(oldSize + size);
    }
    storage.setSize(oldSize + size);
    uint8_t* base = storage.begin();
    // Opens the gap by moving the tail up. Source and destination overlap whenever the tail is
    // longer than the gap, hence memmove.
    std::memmove(base + at + size, base + at, size_t(oldSize - at));
    for (int i = 0; i < masters.getSize(); ++i) {
        hkpConstraintInternal& r = masters[i];
        if (i == index || !r.m_runtime) {
            continue;
        }
        // Blocks of later records have moved up by size, while earlier ones only follow the base.
        // With size 32, a later block at offset 48 is now at 80. The new record is skipped because
        // it gets its address last.
        const ptrdiff_t off = static_cast<uint8_t*>(r.m_runtime) - oldBase;
        r.m_runtime = base + off + (i > index ? size : 0);
    }
    masters[index].m_runtime = base + at;
}
} // namespace

namespace hkpWorldOps {

// Builds the record on the stack, charges the island, then copies the record into the master's
// sorted array, gives it runtime space and registers the constraint with the slave. The reference
// taken first belongs to the world membership and is dropped by removeConstraintInternal.
void addConstraintInternal(hkpWorld* world, hkpConstraintInstance* constraint)
{
    constraint->addReference();
    hkpConstraintData* data = constraint->m_data;
    if (data->getType() == hkpConstraintData::CONSTRAINT_TYPE_BREAKABLE) {
        // A loaded breakable wrapper learns its wrapped data's runtime figures here.
        auto* breakable = static_cast<hkpBreakableConstraintData*>(data);
        if (breakable->m_childRuntimeSize == 0) {
            breakable->updateChildRuntimeInfo();
        }
    }
    hkpConstraintData::ConstraintInfo info;
    data->getConstraintInfo(info);

    hkpConstraintInternal rec{};
    rec.m_constraint = constraint;
    rec.m_entities[0] = constraint->m_entities[0];
    rec.m_entities[1] = constraint->m_entities[1];
    rec.m_atoms = info.m_atoms;
    rec.m_atomsSize = uint16_t(info.m_sizeOfAllAtoms);
    rec.m_priority = constraint->m_priority;
    // With modifiers the record starts at the outermost one. The data's own atoms are then reached
    // through the m_child links at the end of the chain.
    const auto* modifiers = static_cast<const hkpModifierConstraintAtom*>(constraint->m_constraintModifiers);
    if (modifiers) {
        rec.m_atoms = modifiers;
        rec.m_atomsSize = modifiers->m_modifierAtomSize;
    }

    hkpEntity* a = rec.m_entities[0];
    hkpEntity* b = rec.m_entities[1];
    // Two movable entities joined by a constraint must share an island. The merge comes before the
    // owner is read below, since it can change the island of either entity. A fixed entity joins
    // nothing, so it causes no merge.
    if (!a->isFixed() && !b->isFixed() && a->m_simulationIsland != b->m_simulationIsland) {
        mergeIslandsOfEntities(world, a, b);
    }
    // Entity 0 is the master unless it is fixed, in which case entity 1 takes the role. The owning
    // island is the master's, so a constraint between a fixed and a movable body is counted in the
    // movable body's island.
    rec.m_whoIsMaster = a->isFixed() ? 1 : 0;
    hkpEntity* master = rec.m_entities[rec.m_whoIsMaster];
    hkpEntity* slave = rec.m_entities[1 - rec.m_whoIsMaster];

    hkpSimulationIsland* owner = master->m_simulationIsland;
    constraint->m_owner = owner;
    owner->m_numConstraints += 1;

    rec.m_callbackRequest = 0;
    rec.m_isNormalType = 1;
    // The type is taken from the data's own atoms and not from rec.m_atoms, which may already
    // point at a modifier.
    const uint16_t first = firstAtomType(info.m_atoms);
    if (first == hkpConstraintAtom::TYPE_BRIDGE) {
        rec.m_callbackRequest = hkpConstraintAtom::CALLBACK_REQUEST_SETUP_PPU_ONLY;
        if (data->requiresSetupCallback()) {
            rec.m_callbackRequest |= hkpConstraintAtom::CALLBACK_REQUEST_SETUP_CALLBACK;
        }
        rec.m_isNormalType = constraint->getType() == hkpConstraintInstance::TYPE_NORMAL ? 1 : 0;
    } else if (first == hkpConstraintAtom::TYPE_PULLEY) {
        rec.m_callbackRequest = hkpConstraintAtom::CALLBACK_REQUEST_SETUP_PPU_ONLY;
    }
    if (modifiers) {
        // The chain adds its own needs to info and returns its request flags, so this must run
        // before the island is charged with info.
        rec.m_callbackRequest |= uint8_t(hkpModifierConstraintAtom::addChainToConstraintInfo(modifiers, info));
    }

    // The island's totals and the record's share of them.
    rec.m_sizeOfSchemas = rec.m_numSolverResults = rec.m_numSolverElemTemps = 0;
    // The accounting reaches the record through the constraint, so m_internal points at the stack
    // record for now. It must not stay that way: rewriteInternals below redirects it to the array
    // element.
    constraint->m_internal = &rec;
    owner->addConstraintInfo(constraint, info);

    hkArray<hkpConstraintInternal>& masters = master->m_constraintsMaster;
    int index = 0;
    // Finds the first record with a greater key. With priorities 1, 1, 3 in the array, a new
    // record of priority 1 and the same entities goes to index 2.
    while (index < masters.getSize() && !keyGreater(masters[index], rec)) {
        ++index;
    }
    const hkpConstraintInternal* before = masters.begin();
    // Doubles a full array, but asks for at least one more element: a capacity of 4 becomes 8, and
    // a capacity of 0 becomes 1.
    if (masters.getSize() == masters.getCapacity()) {
        const int grown = masters.getCapacity() * 2;
        masters.reserve(grown > masters.getSize() + 1 ? grown : masters.getSize() + 1);
    }
    masters.insertAt(index, &rec, 1);
    // If the buffer stayed in place, only the elements from index on have moved. If it was
    // reallocated, the back pointer of every record is stale.
    rewriteInternals(masters, masters.begin() == before ? index : 0);

    hkpConstraintData::RuntimeInfo rt;
    data->getRuntimeInfo(constraint->m_wantRuntime, rt);
    // Rounds the size up to a multiple of 16, which keeps later blocks at multiples of 16 from the
    // start of the storage: 20 becomes 32, 16 stays 16 and 0 stays 0.
    const int runtimeSize = (rt.m_sizeOfExternalRuntime + 15) & ~15;
    hkpConstraintInternal& stored = masters[index];
    stored.m_runtimeSize = uint16_t(runtimeSize);
    stored.m_runtime = nullptr;
    // A constraint without external runtime keeps a null pointer, and initRuntime is still called
    // with null and size 0.
    if (runtimeSize > 0) {
        insertRuntimeBlock(master, index, runtimeSize);
    }
    data->initRuntime(constraint, stored.m_runtime, runtimeSize);

    // The slot in the slave's list is remembered so that removal can find it without a search.
    stored.m_slaveIndex = uint16_t(slave->m_constraintsSlave.getSize());
    slave->m_constraintsSlave.pushBack(constraint);
}

// Undoes addConstraintInternal. The constraint must have an owner, since m_owner is used without a
// test. Dropping the world's reference is the last act on each path because it may delete the
// constraint.
void removeConstraintInternal(hkpConstraintInstance* constraint)
{
    hkpSimulationIsland* owner = constraint->m_owner;
    // The constraint may have been the only link between two parts of the island, so a split check
    // is requested.
    owner->m_splitCheckRequested = 1;
    hkpConstraintInternal* rec = constraint->m_internal;
    if (rec) {
        // The island gives back exactly the share noted in the record, not figures asked anew from
        // the data, which could have changed since the constraint was added.
        hkpConstraintInfo share;
        share.m_sizeOfSchemas = rec->m_sizeOfSchemas;
        share.m_numSolverResults = rec->m_numSolverResults;
        share.m_numSolverElemTemps = rec->m_numSolverElemTemps;
        owner->subtractConstraintInfo(constraint, share);
    }
    owner->m_numConstraints -= 1;
    constraint->m_owner = nullptr;
    // Without a record there is nothing to take out of the entities, so only the count, the owner
    // and the reference are undone.
    if (!rec) {
        constraint->removeReference();
        return;
    }

    hkpEntity* master = rec->getMasterEntity();
    hkpEntity* slave = rec->getSlaveEntity();
    hkArray<hkpConstraintInstance*>& slaves = slave->m_constraintsSlave;
    const int si = rec->m_slaveIndex;
    if (si < slaves.getSize() && slaves[si] == constraint) {
        // The last entry fills the hole and its record learns the new slot: removing slot 0 of
        // three moves slot 2 to 0. If the removed entry was itself the last, si equals the new
        // size and nothing needs correcting.
        slaves[si] = slaves.back();
        slaves.popBack();
        if (si < slaves.getSize()) {
            slaves[si]->m_internal->m_slaveIndex = uint16_t(si);
        }
    }

    hkArray<hkpConstraintInternal>& masters = master->m_constraintsMaster;
    hkArray<uint8_t>& storage = master->m_constraintRuntime;
    // Closing the gap in the runtime storage moves the blocks behind it down by the size of the
    // removed one. Since blocks follow record order, these belong to the later records, which the
    // loop below adjusts by shift. Without a block, shift stays 0.
    ptrdiff_t shift = 0;
    if (rec->m_runtime) {
        uint8_t* block = static_cast<uint8_t*>(rec->m_runtime);
        const int size = rec->m_runtimeSize;
        uint8_t* end = storage.begin() + storage.getSize();
        std::memmove(block, block + size, size_t(end - (block + size)));
        storage.setSize(storage.getSize() - size);
        shift = -ptrdiff_t(size);
    }
    constraint->m_internal = nullptr;
    const int index = int(rec - masters.begin());
    // The records close up one by one instead of swapping in the last, which would break both the
    // priority order and the match between record order and block order. Each moved record's
    // constraint gets its new address.
    for (int i = index + 1; i < masters.getSize(); ++i) {
        masters[i - 1] = masters[i];
        hkpConstraintInternal& moved = masters[i - 1];
        moved.m_constraint->m_internal = &moved;
        if (moved.m_runtime) {
            moved.m_runtime = static_cast<uint8_t*>(moved.m_runtime) + shift;
        }
    }
    masters.popBack();
    constraint->removeReference();
}

// Takes no lock of its own and always notifies. The listeners are called when the record, the
// runtime and the slave entry are all in place.
void addConstraintToIsland(hkpWorld* world, hkpConstraintInstance* constraint)
{
    addConstraintInternal(world, constraint);
    world->fireConstraintAdded(constraint);
}

void addConstraintLocked(hkpWorld* world, hkpConstraintInstance* constraint, bool fireCallbacks)
{
    world->lockCriticalOperations();
    addConstraintInternal(world, constraint);
    // Listeners are called while critical operations are still locked, so structural changes they
    // request wait for the unlock.
    if (fireCallbacks) {
        world->fireConstraintAdded(constraint);
    }
    world->unlockCriticalOperations();
}

void removeConstraintFromIsland(hkpWorld* world, hkpConstraintInstance* constraint)
{
    // Listeners are told first, while the constraint still has its owner and its record.
    if (world->m_constraintListeners.getSize() > 0) {
        world->fireConstraintRemoved(constraint);
    }
    removeConstraintInternal(constraint);
}

void removeConstraintLocked(hkpWorld* world, hkpConstraintInstance* constraint, bool fireCallbacks)
{
    constraint->m_owner->m_splitCheckRequested = 1;
    // Takes the lock only if nobody holds it, so a call made inside a locked section leaves the
    // unlocking to the outer holder.
    const bool lockHere = !world->areCriticalOperationsLocked();
    if (lockHere) {
        world->lockCriticalOperations();
    }
    if (fireCallbacks && world->m_constraintListeners.getSize() > 0) {
        world->fireConstraintRemoved(constraint);
    }
    removeConstraintInternal(constraint);
    if (lockHere) {
        world->unlockCriticalOperations();
    }
}

// A record is kept only by its master, so both entities' master arrays are searched. With several
// constraints between the pair, the first one in a's array wins, then the first in b's. Returns
// null if there is none.
hkpConstraintInstance* findConstraintBetween(const hkpEntity* a, const hkpEntity* b)
{
    for (const hkpConstraintInternal& r : a->m_constraintsMaster) {
        if (r.getOtherEntity(a) == b) {
            return r.m_constraint;
        }
    }
    for (const hkpConstraintInternal& r : b->m_constraintsMaster) {
        if (r.getOtherEntity(b) == a) {
            return r.m_constraint;
        }
    }
    return nullptr;
}

namespace {
// Returns null for a null atom and for an ordinary one. That ends the chain walks below, because
// the innermost modifier's child is the data's own atom block.
hkpModifierConstraintAtom* asModifier(hkpConstraintAtom* atom)
{
    return atom && atom->isModifierType() ? reinterpret_cast<hkpModifierConstraintAtom*>(atom) : nullptr;
}

// Puts the modifier between `after` and its child.
void linkAfter(hkpModifierConstraintAtom* after, hkpModifierConstraintAtom* modifier)
{
    // The old child must be passed on before it is overwritten, or the modifier would become its
    // own child. The child's size travels with the pointer.
    modifier->m_child = after->m_child;
    modifier->m_childSize = after->m_childSize;
    after->m_child = reinterpret_cast<hkpConstraintAtom*>(modifier);
    after->m_childSize = modifier->m_modifierAtomSize;
}
} // namespace

// Searches from the outermost modifier inwards and returns the first one of the type, or null.
hkpModifierConstraintAtom* findModifier(const hkpConstraintInstance* constraint, int type)
{
    auto* m = static_cast<hkpModifierConstraintAtom*>(constraint->m_constraintModifiers);
    while (m && reinterpret_cast<hkpConstraintAtom*>(m)->isModifierType()) {
        if (m->m_type == type) {
            return m;
        }
        m = asModifier(m->m_child);
    }
    return nullptr;
}

// Gives the innermost modifier, whose child is no longer a modifier, or null for a constraint that
// wears none.
hkpModifierConstraintAtom* findLastModifier(const hkpConstraintInstance* constraint)
{
    auto* m = static_cast<hkpModifierConstraintAtom*>(constraint->m_constraintModifiers);
    if (!m) {
        return nullptr;
    }
    while (hkpModifierConstraintAtom* next = asModifier(m->m_child)) {
        m = next;
    }
    return m;
}

void replaceConstraintAtom(hkpConstraintInstance* constraint, const void* oldAtom, void* newAtom, int newSize)
{
    hkpConstraintInternal* rec = constraint->m_internal;
    auto* outermost = static_cast<hkpModifierConstraintAtom*>(constraint->m_constraintModifiers);
    // The head of the chain is what the record refers to, so replacing it updates the record too.
    // With no modifiers the record takes newAtom directly, and m_constraintModifiers stays null.
    if (!outermost || constraint->m_constraintModifiers == oldAtom) {
        if (outermost) {
            constraint->m_constraintModifiers = newAtom;
        }
        if (rec) {
            rec->m_atoms = newAtom;
            rec->m_atomsSize = uint16_t(newSize);
        }
        return;
    }
    // Any other atom is the child of some modifier, so only that parent's link changes and the
    // record keeps its head. If no parent matches, nothing is changed.
    for (hkpModifierConstraintAtom* m = outermost; m; m = asModifier(m->m_child)) {
        if (static_cast<const void*>(m->m_child) == oldAtom) {
            m->m_child = static_cast<hkpConstraintAtom*>(newAtom);
            m->m_childSize = uint16_t(newSize);
            return;
        }
    }
}

void addModifier(hkpConstraintInstance* constraint, hkpSimulationIsland* owner, hkpModifierConstraintAtom* modifier)
{
    auto* outermost = static_cast<hkpModifierConstraintAtom*>(constraint->m_constraintModifiers);
    hkpConstraintInternal* rec = constraint->m_internal;
    hkpModifierConstraintAtom* last = findLastModifier(constraint);
    // Chooses the place in the chain. A moving surface modifier goes innermost if others exist, an
    // ignore-constraint modifier that is outermost stays so and takes the new one directly below
    // it, and otherwise the new modifier becomes the head.
    if (modifier->m_type == hkpConstraintAtom::TYPE_MODIFIER_MOVING_SURFACE && last) {
        linkAfter(last, modifier);
    } else if (outermost && outermost->m_type == hkpConstraintAtom::TYPE_MODIFIER_IGNORE_CONSTRAINT) {
        linkAfter(outermost, modifier);
    } else {
        constraint->m_constraintModifiers = modifier;
        if (rec) {
            // In a world the record already refers to the current head, be it a modifier or the
            // data's own atoms, so taking that as the child keeps the whole chain.
            modifier->m_child = static_cast<hkpConstraintAtom*>(const_cast<void*>(rec->m_atoms));
            modifier->m_childSize = rec->m_atomsSize;
            rec->m_atoms = modifier;
            rec->m_atomsSize = modifier->m_modifierAtomSize;
        } else if (outermost) {
            // Outside a world the chain goes on below the new modifier (taking the data's own
            // atoms as its child would lose the modifiers already worn, and their blocks).
            modifier->m_child = reinterpret_cast<hkpConstraintAtom*>(outermost);
            modifier->m_childSize = outermost->m_modifierAtomSize;
            return;
        } else {
            hkpConstraintData::ConstraintInfo own;
            constraint->m_data->getConstraintInfo(own);
            modifier->m_child = static_cast<hkpConstraintAtom*>(const_cast<void*>(own.m_atoms));
            modifier->m_childSize = uint16_t(own.m_sizeOfAllAtoms);
            return;
        }
    }
    // The constraint is already counted in its island, so the new modifier's needs are added at
    // once. For a constraint outside a world, addConstraintInternal counts the whole chain later.
    if (rec && owner) {
        hkpConstraintInfo share;
        const int request = modifier->addToConstraintInfo(share);
        owner->addConstraintInfo(constraint, share);
        rec->m_callbackRequest |= uint8_t(request);
    }
}

// Removes the first modifier of the type, counted from the outermost, and frees its block. Without
// such a modifier nothing happens.
void removeModifier(hkpConstraintInstance* constraint, hkpSimulationIsland* owner, int type)
{
    auto* outermost = static_cast<hkpModifierConstraintAtom*>(constraint->m_constraintModifiers);
    if (!outermost) {
        return;
    }
    hkpConstraintInternal* rec = constraint->m_internal;
    hkpModifierConstraintAtom* removed = nullptr;
    if (outermost->m_type == type) {
        removed = outermost;
        if (rec) {
            rec->m_atoms = outermost->m_child;
            rec->m_atomsSize = outermost->m_childSize;
        }
        // Becomes null when the child is the data's own atom block, which marks the constraint as
        // having no modifiers.
        constraint->m_constraintModifiers = asModifier(outermost->m_child);
    } else {
        hkpModifierConstraintAtom* previous = outermost;
        // Walks with the parent at hand, because unlinking means giving the parent the removed
        // modifier's child and child size.
        while (hkpModifierConstraintAtom* m = asModifier(previous->m_child)) {
            if (m->m_type == type) {
                previous->m_child = m->m_child;
                previous->m_childSize = m->m_childSize;
                removed = m;
                break;
            }
            previous = m;
        }
        if (!removed) {
            return;
        }
    }
    if (rec && owner) {
        // The modifier is asked for its figures again, so the island gives back what the same call
        // added in addModifier. This must come before the block is freed.
        hkpConstraintInfo share;
        removed->addToConstraintInfo(share);
        owner->subtractConstraintInfo(constraint, share);
    }
    // The size is read from the modifier itself, so its block must have been allocated with
    // exactly m_modifierAtomSize bytes.
    hkThreadMemory::getInstance().deallocateBlock(removed, removed->m_modifierAtomSize, 44);
}

} // namespace hkpWorldOps
