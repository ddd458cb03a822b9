/*
 * Keeps world operations requested while the world is locked and carries them out later.
 * Enqueueing stores a copy of the record and takes the references and array copies it needs to
 * outlive the caller; replaying checks that the request still makes sense, calls the world or the
 * object directly, then gives back what the record held. The two switches are therefore a pair:
 * whatever a kind acquires on entry must be released under the same kind on replay. Merges
 * requested in step mode wait in a list of their own and are sorted to the front of the next
 * replay.
 */
#include "physics/dynamics/world/hkpWorldOperationQueue.h"
#include "physics/dynamics/world/hkpWorldObjectOperation.h"

#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/system/hkError.h"
#include "physics/base/thread/hkCriticalSection.h"
#include "physics/collide/shape/hkpShape.h"
#include "physics/dynamics/action/hkpAction.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/phantom/hkpPhantom.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"

namespace {
constexpr int ERROR_ID_QUEUE = 0x6D2F10A3;

// The pointer comes from a void*, so the cast applies no base offset. The same stored address is
// read as hkReferencedObject, hkpEntity or hkpRigidBody, which relies on those bases starting
// where the object starts.
hkReferencedObject* objectOf(const hkpWorldOperation& op)
{
    return static_cast<hkReferencedObject*>(op.m_object);
}
hkpEntity* entityOf(const hkpWorldOperation& op)
{
    return static_cast<hkpEntity*>(op.m_object);
}
hkpRigidBody* bodyOf(const hkpWorldOperation& op)
{
    return static_cast<hkpRigidBody*>(op.m_object);
}
// The record stores three floats only, so the fourth component is always filled with zero.
hkVector4 vectorOf(const hkpWorldOperation& op)
{
    return hkVector4(op.m_vec[0], op.m_vec[1], op.m_vec[2], 0.0f);
}
// Releases the block of two hkVector4 that pose and point impulse records carry in m_object2. The
// size and class must match those the requester allocated it with.
void freeBlock(void* block)
{
    hkThreadMemory::getInstance().deallocateBlock(block, 32, 4);
}
} // namespace

hkpPendingOperationQueue::hkpPendingOperationQueue(hkpWorld* world) : m_world(world)
{
    m_lock = new hkCriticalSection(4000);
}

hkpPendingOperationQueue::~hkpPendingOperationQueue()
{
    delete m_lock;
}

// Takes one reference for each object the record names, so the object survives until replay even
// if everyone else lets go of it. Other blocks in m_object2, such as boxes and vector pairs, are
// not copied: their ownership passes to the record as they are.
void hkpPendingOperationQueue::enqueue(const hkpWorldOperation& op)
{
    // Held to the end of the function, because stored points into the array and a push from
    // another thread could move it. Replaying does not take this lock, so it relies on nobody
    // queueing from another thread meanwhile.
    hkCriticalSectionLock guard(*m_lock);
    m_records.pushBack(op);
    // Counted before the kind is known; kinds that finish on the spot take the count back, while
    // held merges stay counted.
    ++m_world->m_pendingOperationsCount;
    hkpWorldOperation& stored = m_records.back();
    switch (stored.m_type) {
    case hkpWorldOperation::OPERATION_ID_ANY:
    case hkpWorldOperation::UPDATE_FILTER_WORLD:
    // This is ACTIVATE_REGION: it names no object, only a box in m_object2, so there is nothing to
    // reference.
    case 31:
        break;
    case hkpWorldOperation::SET_SHAPE:
        objectOf(stored)->addReference();
        // A null shape is a valid request, and the replay makes the same test before releasing.
        if (stored.m_object2) {
            static_cast<hkpShape*>(stored.m_object2)->addReference();
        }
        break;
    case hkpWorldOperation::MERGE_ISLANDS:
        entityOf(stored)->addReference();
        static_cast<hkpEntity*>(stored.m_object2)->addReference();
        // The references are taken before the record is copied to the held list, so they travel
        // with it and the pop drops only the duplicate.
        if (m_stepMode) {
            m_heldMerges.pushBack(stored);
            m_records.popBack();
        }
        break;
    case hkpWorldOperation::ADD_ENTITY_BATCH:
    case hkpWorldOperation::REMOVE_ENTITY_BATCH:
    case hkpWorldOperation::REINTEGRATE_AND_RECOLLIDE_ENTITIES: {
        // The caller's array is copied (native pointers) and every entity held.
        const int n = stored.m_count;
        hkpEntity* const* src = static_cast<hkpEntity* const*>(stored.m_object2);
        // An empty batch gets a null copy, which replay recognises and does not free. The count
        // comes from a 16-bit field, so a batch holds at most 65535 entries.
        hkpEntity** copy = n > 0 ? static_cast<hkpEntity**>(hkThreadMemory::getInstance().allocateBlock(
                                       n * int(sizeof(hkpEntity*)), 4))
                                 : nullptr;
        for (int i = 0; i < n; ++i) {
            copy[i] = src[i];
            // Null slots are kept in the copy, so indexes match the caller's array and every later
            // loop has to test for them.
            if (copy[i]) {
                copy[i]->addReference();
            }
        }
        stored.m_object2 = copy;
        break;
    }
    case hkpWorldOperation::ADD_PHANTOM_BATCH:
    // Same scheme as the entity batch, with phantoms: a private copy of the array and a reference
    // for each slot that is not null.
    case hkpWorldOperation::REMOVE_PHANTOM_BATCH: {
        const int n = stored.m_count;
        hkpPhantom* const* src = static_cast<hkpPhantom* const*>(stored.m_object2);
        hkpPhantom** copy = n > 0 ? static_cast<hkpPhantom**>(hkThreadMemory::getInstance().allocateBlock(
                                        n * int(sizeof(hkpPhantom*)), 4))
                                  : nullptr;
        for (int i = 0; i < n; ++i) {
            copy[i] = src[i];
            if (copy[i]) {
                copy[i]->addReference();
            }
        }
        stored.m_object2 = copy;
        break;
    }
    // Needs no waiting, so it takes effect at once and leaves no record behind.
    case hkpWorldOperation::ADD_REFERENCE:
        objectOf(stored)->addReference();
        m_records.popBack();
        --m_world->m_pendingOperationsCount;
        break;
    case hkpWorldOperation::REMOVE_REFERENCE: {
        // The object is read out first, since the pop ends the life of stored. The release comes
        // last because it may destroy the object, and by then the queue and the count are already
        // consistent.
        hkReferencedObject* o = objectOf(stored);
        m_records.popBack();
        --m_world->m_pendingOperationsCount;
        o->removeReference();
        break;
    }
    default:
        // The remaining kinds need just their main object held. Values above 34 take no reference,
        // and replay ignores them likewise.
        if (stored.m_type <= 34 && stored.m_object) {
            objectOf(stored)->addReference();
        }
        break;
    }
}

void hkpPendingOperationQueue::replayAll()
{
    if (m_heldMerges.getSize() > 0) {
        // Merges held back during a step run first, ordered by the islands' storage indexes.
        hkArray<hkpWorldOperation> held;
        held.swap(m_heldMerges);
        // Looks up the storage index of the island that one side of the merge is in at this
        // moment, before any record of this round has moved islands about.
        auto key = [](const hkpWorldOperation& o, int which) -> unsigned {
            const hkpEntity* e = static_cast<const hkpEntity*>(which == 0 ? o.m_object : o.m_object2);
            return e->m_simulationIsland ? e->m_simulationIsland->m_storageIndex : hkpSimulationIsland::NO_INDEX;
        };
        // Insertion sort by the first entity's island, then the second's. Pairs with indexes
        // (4,1), (2,7), (2,3) come out as (2,3), (2,7), (4,1); equal pairs keep their arrival
        // order.
        for (int i = 1; i < held.getSize(); ++i) {
            for (int j = i; j > 0; --j) {
                const unsigned a0 = key(held[j - 1], 0), b0 = key(held[j], 0);
                if (a0 > b0 || (a0 == b0 && key(held[j - 1], 1) > key(held[j], 1))) {
                    const hkpWorldOperation t = held[j - 1];
                    held[j - 1] = held[j];
                    held[j] = t;
                } else {
                    break;
                }
            }
        }
        m_records.insertAt(0, held.begin(), held.getSize());
    }
    hkArray<hkpWorldOperation> local;
    // Moving the records out leaves m_records empty, so requests made during replay collect there
    // without disturbing the array being walked or the record in use.
    local.swap(m_records);
    ++m_world->m_pendingOperationQueueCount;
    for (int i = 0; i < local.getSize(); ++i) {
        replayOne(local[i]);
        // The nested call drains new requests before the walk goes on: with A and B waiting, if
        // A's replay queues C, the order is A, C, B.
        if (m_records.getSize() > 0) {
            m_world->m_pendingOperationsCount = 0;
            replayAll();
        }
    }
    // Give the records array its storage back for the next round.
    local.clear();
    // Swapped only when nothing waits; otherwise waiting records would end up in the local array
    // and be lost with it.
    if (m_records.getSize() == 0) {
        local.swap(m_records);
    }
    --m_world->m_pendingOperationQueueCount;
}

// Carries out one record. The state seen at request time may have changed, so many kinds test it
// again and skip the work, but the references are released either way. That release comes last in
// each case, as it may destroy the object.
void hkpPendingOperationQueue::replayOne(hkpWorldOperation& op)
{
    hkpWorld* world = m_world;
    switch (op.m_type) {
    case hkpWorldOperation::ADD_ENTITY:
        // If the same entity was queued for adding twice, the second record finds it in a world
        // and only drops its reference.
        if (!entityOf(op)->m_world) {
            world->addEntity(entityOf(op), hkpEntityActivation(op.m_byte0));
        }
        entityOf(op)->removeReference();
        break;
    case hkpWorldOperation::REMOVE_ENTITY:
        if (entityOf(op)->m_world == world) {
            world->removeEntity(entityOf(op));
        }
        entityOf(op)->removeReference();
        break;
    case hkpWorldOperation::ADD_ENTITY_BATCH:
    case hkpWorldOperation::REMOVE_ENTITY_BATCH:
    case hkpWorldOperation::REINTEGRATE_AND_RECOLLIDE_ENTITIES: {
        hkpEntity** copy = static_cast<hkpEntity**>(op.m_object2);
        const int n = op.m_count;
        if (op.m_type == hkpWorldOperation::ADD_ENTITY_BATCH) {
            world->addEntityBatch(copy, n, hkpEntityActivation(op.m_byte0));
        } else if (op.m_type == hkpWorldOperation::REMOVE_ENTITY_BATCH) {
            world->removeEntityBatch(copy, n);
        } else {
            // Only the entities still in this world are moved and collided again; one that
            // left meanwhile has no broadphase entry or agents to work on (skipped quietly: the
            // request was sound when it was made).
            hkArray<hkpEntity*> here;
            // Null slots are filtered out here too, so the world gets a dense list; the full copy
            // is still walked below to release every reference.
            here.reserve(n);
            for (int i = 0; i < n; ++i) {
                if (copy[i] && copy[i]->m_world == world) {
                    here.pushBack(copy[i]);
                }
            }
            if (here.getSize() > 0) {
                world->reintegrateAndRecollideEntities(here.begin(), here.getSize(), op.m_byte0);
            }
        }
        for (int i = 0; i < n; ++i) {
            if (copy[i]) {
                copy[i]->removeReference();
            }
        }
        if (copy) {
            // The size is rebuilt from the record's count, so m_count must not change between
            // enqueueing and this point.
            hkThreadMemory::getInstance().deallocateBlock(copy, n * int(sizeof(hkpEntity*)), 4);
        }
        break;
    }
    case hkpWorldOperation::ADD_PHANTOM: {
        hkpPhantom* p = static_cast<hkpPhantom*>(op.m_object);
        if (!p->m_world) {
            world->addPhantom(p);
        }
        p->removeReference();
        break;
    }
    case hkpWorldOperation::REMOVE_PHANTOM: {
        hkpPhantom* p = static_cast<hkpPhantom*>(op.m_object);
        if (p->m_world == world) {
            world->removePhantom(p);
        }
        p->removeReference();
        break;
    }
    case hkpWorldOperation::ADD_PHANTOM_BATCH:
    case hkpWorldOperation::REMOVE_PHANTOM_BATCH: {
        hkpPhantom** copy = static_cast<hkpPhantom**>(op.m_object2);
        const int n = op.m_count;
        if (op.m_type == hkpWorldOperation::ADD_PHANTOM_BATCH) {
            world->addPhantomBatch(copy, n);
        } else {
            world->removePhantomBatch(copy, n);
        }
        for (int i = 0; i < n; ++i) {
            if (copy[i]) {
                copy[i]->removeReference();
            }
        }
        if (copy) {
            hkThreadMemory::getInstance().deallocateBlock(copy, n * int(sizeof(hkpPhantom*)), 4);
        }
        break;
    }
    case hkpWorldOperation::UPDATE_PHANTOM_BROADPHASE: {
        hkpPhantom* p = static_cast<hkpPhantom*>(op.m_object);
        hkAabb* box = static_cast<hkAabb*>(op.m_object2);
        // The box is a heap block owned by the record, so it is read before being freed, and the
        // phantom is released after its last use.
        p->updateBroadPhaseAabb(*box);
        hkThreadMemory::getInstance().deallocateBlock(box, int(sizeof(hkAabb)), 4);
        p->removeReference();
        break;
    }
    case hkpWorldOperation::ACTIVATE_REGION: {
        hkAabb* box = static_cast<hkAabb*>(op.m_object2);
        world->activateRegion(*box);
        hkThreadMemory::getInstance().deallocateBlock(box, int(sizeof(hkAabb)), 4);
        break;
    }
    case hkpWorldOperation::ADD_CONSTRAINT: {
        // Added when it is in no world and each of its entities is in this one (a null entity
        // stands for the world's fixed body).
        hkpConstraintInstance* c = static_cast<hkpConstraintInstance*>(op.m_object);
        // The owner is the island holding the constraint, so a non-null owner means it has already
        // been added.
        bool ok = !c->m_owner;
        for (hkpEntity* e : c->m_entities) {
            ok = ok && (!e || e->m_world == world);
        }
        if (ok) {
            world->addConstraint(c);
        }
        c->removeReference();
        break;
    }
    case hkpWorldOperation::REMOVE_CONSTRAINT: {
        hkpConstraintInstance* c = static_cast<hkpConstraintInstance*>(op.m_object);
        if (c->m_owner) {
            world->removeConstraint(c);
        }
        c->removeReference();
        break;
    }
    case hkpWorldOperation::ADD_ACTION: {
        hkpAction* action = static_cast<hkpAction*>(op.m_object);
        bool ok = !action->m_world;
        // Ten entities fit in the array's own buffer; an action with more makes it grow onto the
        // heap.
        hkInplaceArray<hkpEntity*, 10> entities;
        action->collectEntities(entities);
        for (hkpEntity* e : entities) {
            ok = ok && (!e || e->m_world == world); // an empty slot is no reason to drop the action
        }
        if (ok) {
            world->addAction(action);
        }
        action->removeReference();
        break;
    }
    case hkpWorldOperation::REMOVE_ACTION: {
        hkpAction* action = static_cast<hkpAction*>(op.m_object);
        if (action->m_island) {
            world->removeAction(action);
        }
        action->removeReference();
        break;
    }
    case hkpWorldOperation::UPDATE_ENTITY_BROADPHASE:
        if (entityOf(op)->m_world == world) {
            hkpWorldOps::updateEntityBroadPhase(world, entityOf(op));
        }
        entityOf(op)->removeReference();
        break;
    case hkpWorldOperation::SET_SHAPE:
        // Bodies and shape phantoms alike: the shape change is a world object's operation.
        static_cast<hkpWorldObject*>(op.m_object)->setShape(static_cast<const hkpShape*>(op.m_object2));
        objectOf(op)->removeReference();
        if (op.m_object2) {
            static_cast<hkpShape*>(op.m_object2)->removeReference();
        }
        break;
    case hkpWorldOperation::MERGE_ISLANDS: {
        hkpEntity* a = entityOf(op);
        hkpEntity* b = static_cast<hkpEntity*>(op.m_object2);
        // Earlier merges may have done the work already: after (A,B) and (B,C), a queued (A,C)
        // finds one common island and is skipped. Fixed entities are left out because they live in
        // the world's fixed island, which must not be merged away.
        if (a->m_world == world && b->m_world == world && !a->isFixed() && !b->isFixed() &&
            a->m_simulationIsland != b->m_simulationIsland) {
            hkpWorldOps::mergeIslandsOfEntities(world, a, b);
        }
        a->removeReference();
        b->removeReference();
        break;
    }
    case hkpWorldOperation::SET_MOTION_TYPE:
        bodyOf(op)->setMotionType(op.m_byte0, op.m_byte1, op.m_byte2);
        entityOf(op)->removeReference();
        break;
    case hkpWorldOperation::UPDATE_AFTER_TRANSFORM_CHANGE:
        bodyOf(op)->updateAfterTransformChange();
        entityOf(op)->removeReference();
        break;
    case hkpWorldOperation::SET_POSITION_AND_ROTATION: {
        const hkVector4* block = static_cast<const hkVector4*>(op.m_object2);
        hkQuaternion q;
        // The block holds the position first and the rotation second, the latter as the
        // quaternion's raw four components.
        q.m_vec = block[1];
        bodyOf(op)->setPositionAndRotation(block[0], q);
        freeBlock(op.m_object2);
        entityOf(op)->removeReference();
        break;
    }
    case hkpWorldOperation::SET_LINEAR_VELOCITY:
        // Activation comes before the change: an island about to sleep has its bodies' velocities
        // zeroed by deactivateIsland, which would wipe out the new value. The impulse kinds below
        // keep the same order.
        entityOf(op)->activate();
        entityOf(op)->getMotion()->setLinearVelocity(vectorOf(op));
        entityOf(op)->removeReference();
        break;
    case hkpWorldOperation::SET_ANGULAR_VELOCITY:
        entityOf(op)->activate();
        entityOf(op)->getMotion()->setAngularVelocity(vectorOf(op));
        entityOf(op)->removeReference();
        break;
    case hkpWorldOperation::APPLY_LINEAR_IMPULSE:
        entityOf(op)->activate();
        entityOf(op)->getMotion()->applyLinearImpulse(vectorOf(op));
        entityOf(op)->removeReference();
        break;
    case hkpWorldOperation::APPLY_POINT_IMPULSE: {
        const hkVector4* block = static_cast<const hkVector4*>(op.m_object2);
        entityOf(op)->activate();
        // The block's second vector is passed first and its first vector second, so whoever fills
        // the block must keep to that layout.
        entityOf(op)->getMotion()->applyPointImpulse(block[1], block[0]);
        freeBlock(op.m_object2);
        entityOf(op)->removeReference();
        break;
    }
    case hkpWorldOperation::APPLY_ANGULAR_IMPULSE:
        entityOf(op)->activate();
        entityOf(op)->getMotion()->applyAngularImpulse(vectorOf(op));
        entityOf(op)->removeReference();
        break;
    case hkpWorldOperation::ACTIVATE_ENTITY:
        entityOf(op)->activate();
        entityOf(op)->removeReference();
        break;
    case hkpWorldOperation::DEACTIVATE_ENTITY:
        if (entityOf(op)->m_world == world) {
            entityOf(op)->requestDeactivation();
        }
        entityOf(op)->removeReference();
        break;
    case hkpWorldOperation::CALL_OBJECT_OPERATION: {
        // Called whatever the object's state; the queue's reference is dropped afterwards.
        hkpWorldObjectOperation* o = static_cast<hkpWorldObjectOperation*>(op.m_object);
        // Here m_object2 carries a plain integer in pointer form; it is never dereferenced,
        // referenced or freed.
        o->worldOperationCallback(reinterpret_cast<uintptr_t>(op.m_object2));
        o->removeReference();
        break;
    }
    case hkpWorldOperation::UPDATE_FILTER_ENTITY:
        world->updateCollisionFilterOnEntity(entityOf(op), op.m_byte0, op.m_byte1);
        entityOf(op)->removeReference();
        break;
    case hkpWorldOperation::UPDATE_FILTER_PHANTOM:
        world->updateCollisionFilterOnPhantom(static_cast<hkpPhantom*>(op.m_object), op.m_byte0);
        objectOf(op)->removeReference();
        break;
    case hkpWorldOperation::UPDATE_FILTER_WORLD:
        world->updateCollisionFilterOnWorld(op.m_byte0, op.m_byte1);
        break;
    case hkpWorldOperation::OPERATION_ID_ANY:
        break;
    default:
        // The same bound as in enqueue: a kind above 34 was given no reference there, so none may
        // be dropped here.
        if (op.m_type <= 34) {
            // Kinds whose operations this world does not carry yet: dropped with a report, and
            // the queue's reference is released all the same.
            hkError::report(hkError::MESSAGE_WARNING, ERROR_ID_QUEUE,
                            "Pending world operation of a kind this world cannot carry out; dropped",
                            "dynamics/world", 0);
            if (op.m_object) {
                objectOf(op)->removeReference();
            }
        }
        break;
    }
}
