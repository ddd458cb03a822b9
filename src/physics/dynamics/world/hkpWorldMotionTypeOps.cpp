// Switching a body between dynamic, keyframed and fixed motions. The motion lives inside the
// entity, so a switch rebuilds it in place; a dynamic motion that gives way is kept as the new
// motion's saved motion so it can come back unchanged. Moving between fixed and not fixed also
// moves the body between the fixed island and the dynamic islands, with its constraints,
// actions and collision agents.
#include <new>

#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/dynamics/action/hkpAction.h"
#include "physics/dynamics/common/hkUFloat8.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/entity/hkpEntity.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

namespace {
hkpEntity* ownerOf(const hkpLinkedCollidable* c)
{
    return static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(c));
}

// The island stores its own position in the list, and NO_INDEX means it is not listed, so repeated
// calls add it only once.
void putOnDirtyList(hkpWorld* world, hkpSimulationIsland* island)
{
    if (island->m_dirtyListIndex == hkpSimulationIsland::NO_INDEX) {
        island->m_dirtyListIndex = uint32_t(world->m_dirtySimulationIslands.getSize());
        world->m_dirtySimulationIslands.pushBack(island);
    }
}

// Builds the kind of the type into the entity's motion slot. The slot's object header (the
// embedded object's memory size and count) is kept as it was.
hkpMotion* constructInSlot(hkpEntity* entity, int type, const hkVector4& position, const hkQuaternion& rotation)
{
    hkpMotion* old = entity->getMotion();
    // Read before the placement new below overwrites the header along with the rest of the slot.
    const uint16_t memSize = old->memSizeAndFlags;
    const int32_t count = old->getReferenceCount();
    hkpMotion* m;
    // Every type other than fixed gives a keyframed motion, so callers must not ask for a dynamic
    // kind here. replaceMotion only calls this when the new type is not dynamic.
    if (type == hkpMotion::MOTION_FIXED) {
        m = new (entity->getMotionStorage()) hkpFixedRigidMotion(position, rotation);
    } else {
        m = new (entity->getMotionStorage()) hkpKeyframedRigidMotion(position, rotation);
    }
    m->memSizeAndFlags = memSize;
    m->setReferenceCount(count);
    return m;
}
} // namespace

namespace hkpWorldOps {

// Takes all constraints of the entity out of the world and hands them over in out, each with a
// reference that keeps it alive until the caller has added it back and released it. Listeners are
// not called, since for them the constraints never leave.
void detachConstraints(hkpEntity* entity, hkArray<hkpConstraintInstance*>& out)
{
    hkpWorld* world = entity->m_world;
    // Runs from the end because each removal shrinks the array being walked. The entries not yet
    // visited keep their places.
    for (int i = entity->m_constraintsMaster.getSize() - 1; i >= 0; --i) {
        hkpConstraintInstance* c = entity->m_constraintsMaster[i].m_constraint;
        c->addReference();
        removeConstraintLocked(world, c, false);
        out.pushBack(c);
    }
    for (int i = entity->m_constraintsSlave.getSize() - 1; i >= 0; --i) {
        hkpConstraintInstance* c = entity->m_constraintsSlave[i];
        c->addReference();
        removeConstraintLocked(world, c, false);
        out.pushBack(c);
    }
}

// Used when a body stops being fixed. Only actions held by the fixed island are taken, while those
// in a dynamic partner's island stay there. Each one in out carries a reference that
// reattachActions releases.
void detachFixedIslandActions(hkpWorld* world, hkpEntity* entity, hkArray<hkpAction*>& out)
{
    hkpSimulationIsland* fixedIsland = world->m_fixedIsland;
    for (hkpAction* a : entity->m_actions) {
        if (a && a->getSimulationIsland() == fixedIsland) {
            a->addReference();
            out.pushBack(a);
            fixedIsland->removeAction(a);
            fixedIsland->m_actionListCleanupNeeded = 1;
            putOnDirtyList(world, fixedIsland);
        }
    }
}

// Used when a body becomes fixed. An action goes along only if no other entity of it can move: one
// between this body and a fixed one is taken, while one with a movable partner stays in that
// partner's island.
void detachActionsWithFixedPartners(hkpWorld* world, hkpEntity* entity, hkArray<hkpAction*>& out)
{
    for (hkpAction* a : entity->m_actions) {
        if (!a) {
            continue;
        }
        hkInplaceArray<hkpEntity*, 16> entities;
        a->collectEntities(entities);
        bool othersFixed = true;
        for (hkpEntity* e : entities) {
            if (e && e != entity && !e->isFixed()) {
                othersFixed = false;
                break;
            }
        }
        if (!othersFixed) {
            continue;
        }
        hkpSimulationIsland* island = a->getSimulationIsland();
        a->addReference();
        out.pushBack(a);
        // An action that has no island is still collected, and gets one in reattachActions.
        if (island) {
            island->removeAction(a);
            island->m_actionListCleanupNeeded = 1;
            putOnDirtyList(world, island);
        }
    }
}

// Must run after the entity has joined its new island, because that island receives the actions.
// The reference taken while detaching is dropped once the island has the action.
void reattachActions(hkpWorld* world, hkpEntity* entity, const hkArray<hkpAction*>& actions)
{
    hkpSimulationIsland* island = entity->m_simulationIsland;
    for (hkpAction* a : actions) {
        island->addAction(a);
        a->removeReference();
        // Nothing can pull the fixed island into a merge, so the partners are only looked at for a
        // movable body.
        if (island == world->m_fixedIsland) {
            continue;
        }
        hkInplaceArray<hkpEntity*, 16> entities;
        a->collectEntities(entities);
        // All movable entities of an action have to be in one island, so partners found in another
        // are merged with the entity's.
        for (hkpEntity* e : entities) {
            if (e && !e->isFixed() && e != entity && e->m_simulationIsland != entity->m_simulationIsland) {
                mergeIslandsOfEntities(e->m_world, e, entity);
            }
        }
    }
}

// Sorts the entity's collision agents before it changes islands. Those with a fixed partner go to
// destination, a temporary track that setMotionType appends to the entity's new island.
void moveAgentsOfEntity(hkpAgentNnTrack& source, hkpEntity* entity, hkpAgentNnTrack& destination, int newType)
{
    hkpLinkedCollidable& c = entity->m_collidable;
    for (int i = 0; i < c.m_collisionEntries.getSize(); ++i) {
        hkpAgentNnEntry* entry = c.m_collisionEntries[i].m_agentEntry;
        hkpEntity* partner = ownerOf(c.m_collisionEntries[i].m_partner);
        if (partner->isFixed()) {
            // The agent between this body and a fixed one follows this body, whichever way its
            // type changes.
            moveAgentEntry(source, entry, destination);
        } else if (newType == hkpMotion::MOTION_FIXED) {
            hkpSimulationIsland* own = entity->m_simulationIsland;
            // A body that becomes fixed cannot keep agents it shares with movable partners, so the
            // ones its island holds pass to the partner's island. When the body becomes movable
            // instead, such agents stay where they are and setMotionType merges the islands.
            if (findIslandOfAgent(entry, own, partner->m_simulationIsland) == own) {
                moveAgentEntry(source, entry, partner->m_simulationIsland->m_agentTrack);
            }
        }
    }
}

// Rebuilds the motion in the entity's slot. From not dynamic to dynamic the saved motion is
// restored, from dynamic to not dynamic the old one is saved, and between fixed and keyframed the
// saved one is passed on. A restored or existing dynamic motion of the wrong kind is then rebuilt
// as the wanted kind. Coming back to dynamic needs a saved motion, which setMotionType checks
// beforehand.
void replaceMotion(hkpEntity* entity, int newType, bool newDynamic, bool oldDynamic, hkpWorld* world)
{
    hkpMotion* motion = entity->getMotion();
    if (newDynamic) {
        if (!oldDynamic) {
            // Restore the saved dynamic motion with the pose, velocities and class the body has
            // now.
            hkpMotion* saved = motion->m_savedMotion;
            motion->getMotionStateAndVelocitiesAndDeactivationType(saved);
            // The counts of inactive frames start over, so frames counted before the switch do not
            // bring the body closer to deactivation.
            saved->m_deactivationNumInactiveFrames[0] = 0;
            saved->m_deactivationNumInactiveFrames[1] = 0;
            entity->m_collidable.m_broadPhaseHandle.m_objectQualityType =
                decltype(entity->m_collidable.m_broadPhaseHandle.m_objectQualityType)(motion->m_savedQualityTypeIndex);
            // The header belongs to the slot inside the entity and not to the motion in it, so it
            // is carried across the rebuild.
            const uint16_t memSize = motion->memSizeAndFlags;
            const int32_t count = motion->getReferenceCount();
            // The keyframed or fixed motion gives up its saved motion without releasing it here.
            motion->m_savedMotion = nullptr;
            motion = hkpMotion::constructKind(saved->m_type, entity->getMotionStorage());
            motion->copyMotionData(*saved);
            motion->m_savedMotion = nullptr;
            motion->memSizeAndFlags = memSize;
            motion->setReferenceCount(count);
            // The slot now holds a full copy, so the saved motion's reference can go. Releasing it
            // earlier would endanger the copy's source.
            saved->removeReference();
            entity->updateChildShapeAabbCache(world, entity->getShape());
        }
        // MOTION_DYNAMIC accepts whichever dynamic kind is already there. Only a request for
        // another specific kind that differs from the present one leads to a rebuild.
        if (motion->m_type != newType && newType != hkpMotion::MOTION_DYNAMIC) {
            // Rebuild as the wanted dynamic kind with the same mass properties.
            hkpMaxSizeMotion copy(hkVector4(0, 0, 0, 0), hkQuaternion(0, 0, 0, 1));
            // createMotion below writes into the storage the present motion occupies, so
            // everything needed later is copied out first.
            copy.copyMotionData(*motion);
            copy.m_savedMotion = nullptr;
            hkMatrix3 inertia;
            motion->getInertiaLocal(inertia);
            // The speed limits are kept in a packed 8-bit float form and have to be decoded for
            // createMotion.
            const float maxLin = hkUFloat8::decode(motion->m_motionState.m_maxLinearVelocity);
            const float maxAng = hkUFloat8::decode(motion->m_motionState.m_maxAngularVelocity);
            const float mass = motion->getMass();
            const uint16_t memSize = motion->memSizeAndFlags;
            const int32_t count = motion->getReferenceCount();
            const hkVector4 position = motion->getPosition();
            const hkQuaternion rotation = motion->getRotation();
            const hkVector4 com = motion->getCenterOfMassLocal();
            motion = hkpMotion::createMotion(newType, position, rotation, mass, inertia, com, maxLin, maxAng,
                                             entity->getMotionStorage());
            // Puts back the complete former state, sweep included, over what createMotion set up
            // from position and rotation alone.
            motion->m_motionState = copy.m_motionState;
            motion->m_motionState.m_linearDamping = copy.m_motionState.m_linearDamping;
            motion->m_motionState.m_angularDamping = copy.m_motionState.m_angularDamping;
            motion->memSizeAndFlags = memSize;
            motion->setReferenceCount(count);
        }
    } else {
        // The old motion is copied aside because constructInSlot overwrites it.
        hkpMaxSizeMotion temp(hkVector4(0, 0, 0, 0), hkQuaternion(0, 0, 0, 1));
        temp.copyMotionData(*motion);
        const hkVector4 position = motion->getPosition();
        const hkQuaternion rotation = motion->getRotation();
        hkpMotion* m = constructInSlot(entity, newType, position, rotation);
        m->m_motionState = temp.m_motionState;
        if (newType == hkpMotion::MOTION_FIXED) {
            m->m_deactivationIntegrateCounter = temp.m_deactivationIntegrateCounter;
            const hkSweptTransform& st = m->m_motionState.m_sweptTransform;
            // A fixed body has no sweep, so its state is collapsed to one moment: the world's
            // current time, or the end of the sweep when there is no world. A base time of 33.0
            // with an inverse delta of 2 gives 33.5. An inverse delta of 0 means there is no sweep
            // to collapse, and the test also keeps the division from being by zero.
            if (st.getInvDeltaTime() != 0.0f) {
                const float t = world ? world->getCurrentTime() : st.getBaseTime() + 1.0f / st.getInvDeltaTime();
                hkSweptTransformUtil::warpToTime(t, m->m_motionState);
            }
        }
        if (oldDynamic) {
            // The dynamic motion is kept aside, as it was.
            temp.m_savedMotion = nullptr;
            m->m_savedMotion = hkpCreateStoredMotionCopy(temp);
            m->m_savedQualityTypeIndex = uint16_t(entity->m_collidable.m_broadPhaseHandle.m_objectQualityType);
            entity->updateChildShapeAabbCache(world, entity->getShape());
        } else {
            // Between fixed and keyframed the saved dynamic motion moves along with its quality
            // type. A body going from dynamic to keyframed to fixed can thus still return to its
            // dynamic motion.
            m->m_savedMotion = temp.m_savedMotion;
            m->m_savedQualityTypeIndex = temp.m_savedQualityTypeIndex;
        }
        // The new motion is now the holder of the saved one, so the temporary lets go of it before
        // it is destroyed.
        temp.m_savedMotion = nullptr;
        entity->m_solverData = 0;
        entity->m_collidable.m_broadPhaseHandle.m_objectQualityType = newType == hkpMotion::MOTION_FIXED ? 1 : 2;
        motion = m;
    }
    // The rebuild may have replaced the object in the slot, so the collidable is pointed at the
    // present motion state.
    entity->m_collidable.m_motion = motion->getMotionState();
    // The deactivation stamps have to match the world's current solver values, which a restored or
    // new motion does not have.
    if (world) {
        const hkpSolverInfo& si = world->m_dynamicsStepInfo.m_solverInfo;
        motion->setDeactivationStamps(si.m_deactivationNumInactiveFramesSelectFlag[0],
                                      si.m_deactivationNumInactiveFramesSelectFlag[1],
                                      si.m_deactivationIntegrateCounter);
    }
}

// Returns 1 only if the entity was deleted at the end, after which the caller must not use it. A
// request for the present type, or for a dynamic type with nothing saved, changes nothing and
// returns 0.
int setMotionType(hkpEntity* entity, int newType, int activation, int filterUpdateMode)
{
    (void)filterUpdateMode;
    hkpMotion* motion = entity->getMotion();
    const int oldType = motion->m_type;
    if (oldType == newType) {
        return 0;
    }
    auto isDynamic = [](int t) { return t != hkpMotion::MOTION_FIXED && t != hkpMotion::MOTION_KEYFRAMED; };
    const bool newDynamic = isDynamic(newType);
    const bool oldDynamic = isDynamic(oldType);
    if (newDynamic && !oldDynamic && !motion->m_savedMotion) {
        return 0; // no dynamic motion to restore
    }
    // Leaving the island could drop the last reference, so one is held until the work is done.
    entity->addReference();
    hkpWorld* world = entity->m_world;
    // Only a change to or from fixed moves the body between islands. A switch between keyframed
    // and dynamic takes the short path at the end and replaces the motion where it is.
    const bool fixedChanges = (oldType == hkpMotion::MOTION_FIXED) != (newType == hkpMotion::MOTION_FIXED);
    if (world && fixedChanges) {
        // While the body is between islands, detaching its constraints locks and unlocks the
        // world. The block keeps pending operations from running on this half-finished state.
        world->m_criticalOperationsAllowed = false;
        world->m_blockExecutingPendingOperations = true;

        hkInplaceArray<hkpConstraintInstance*, 16> constraints;
        // Constraints, actions and agents are detached while the body is still in its old island,
        // since each of these steps looks them up through that island.
        detachConstraints(entity, constraints);
        hkInplaceArray<hkpAction*, 16> actions;
        if (newType == hkpMotion::MOTION_FIXED) {
            detachActionsWithFixedPartners(world, entity, actions);
        } else {
            detachFixedIslandActions(world, entity, actions);
        }
        hkpAgentNnTrack agents;
        moveAgentsOfEntity(entity->m_simulationIsland->m_agentTrack, entity, agents, newType);
        // Taking one body out of an island of two leaves a single body, which cannot fall apart.
        // With three or more, the leaving body may have been the link between the others.
        if (oldType != hkpMotion::MOTION_FIXED && entity->m_simulationIsland->m_entities.getSize() > 2) {
            entity->m_simulationIsland->m_splitCheckRequested = 1;
        }
        // The motion is replaced between leaving and joining, so the removal sees the old type and
        // the addition sees the new one.
        removeEntityFromIsland(world, entity);
        replaceMotion(entity, newType, newDynamic, oldDynamic, world);
        addEntityToIsland(world, entity, activation);
        reattachActions(world, entity, actions);

        world->m_criticalOperationsAllowed = true;
        // The body has its new island and motion here, so each constraint picks its master and
        // owner anew, and the reference from detachConstraints is released.
        for (hkpConstraintInstance* c : constraints) {
            addConstraintLocked(world, c, false);
            c->removeReference();
        }
        if (newType != hkpMotion::MOTION_FIXED) {
            hkpLinkedCollidable& col = entity->m_collidable;
            // Agents shared with movable partners stayed in the partners' islands, so a body that
            // has become movable must be merged with each of them.
            for (int i = 0; i < col.m_collisionEntries.getSize(); ++i) {
                hkpEntity* partner = ownerOf(col.m_collisionEntries[i].m_partner);
                if (!partner->isFixed() && partner->m_simulationIsland != entity->m_simulationIsland) {
                    mergeIslandsOfEntities(partner->m_world, entity, partner);
                }
            }
            // Actions that stayed with a dynamic partner while the entity was fixed join it
            // again too: an action's movable entities must share one island.
            for (hkpAction* a : entity->m_actions) {
                if (!a) {
                    continue;
                }
                hkInplaceArray<hkpEntity*, 16> entities;
                a->collectEntities(entities);
                for (hkpEntity* e : entities) {
                    if (e && e != entity && !e->isFixed() && e->m_world == world &&
                        e->m_simulationIsland != entity->m_simulationIsland) {
                        mergeIslandsOfEntities(world, entity, e);
                    }
                }
            }
        }
        // the moved entries' records have no owner-index guesses to move
        hkAgentNnMachine::appendTrack(entity->m_simulationIsland->m_agentTrack, agents, 0);
        if (newType == hkpMotion::MOTION_FIXED) {
            hkpMotion* m = entity->getMotion();
            // A body that has just become fixed is placed at the start time of the step. Its
            // collision information and broad phase entry are then renewed for that pose, under
            // the lock, before listeners are told that it moved.
            hkSweptTransformUtil::warpToTime(world->m_dynamicsStepInfo.m_stepInfo.m_startTime, m->m_motionState);
            world->lockCriticalOperations();
            hkpEntity* one[1] = {entity};
            world->m_simulation->resetCollisionInformationForEntities(one, 1, world, false);
            updateBroadPhaseEntryLocked(world, entity, true);
            world->fireEntityMovedWhileInactive(entity);
            world->unlockCriticalOperations();
        }
        world->m_blockExecutingPendingOperations = false;
        // Operations held back above run now, but only if no outer caller still holds the lock.
        if (world->m_criticalOperationsLockCount == 0 && world->m_pendingOperationsCount > 0) {
            world->executePendingOperations();
        }
    } else {
        replaceMotion(entity, newType, newDynamic, oldDynamic, world);
    }
    // 1 when dropping the temporary reference deleted the entity.
    const int result = entity->memSizeAndFlags != 0 && entity->getReferenceCount() == 1 ? 1 : 0;
    entity->removeReference();
    return result;
}

} // namespace hkpWorldOps
