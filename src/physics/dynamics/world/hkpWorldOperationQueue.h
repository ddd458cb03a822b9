#pragma once
// World operation records and the queue that keeps them while the world's critical operations
// are locked. Records hold native pointers; the queue holds a reference on every object a record
// names until the record has been replayed.
#include <cstdint>

#include "physics/base/container/hkArray.h"

class hkpWorld;
class hkCriticalSection;

struct hkpWorldOperation {
    enum Type : uint8_t {
        OPERATION_ID_ANY = 0,
        ADD_ENTITY = 1,
        REMOVE_ENTITY = 2,
        UPDATE_ENTITY_BROADPHASE = 3,
        SET_MOTION_TYPE = 4,
        SET_SHAPE = 5,
        ADD_ENTITY_BATCH = 6,
        REMOVE_ENTITY_BATCH = 7,
        ADD_CONSTRAINT = 8,
        REMOVE_CONSTRAINT = 9,
        ADD_ACTION = 10,
        REMOVE_ACTION = 11,
        MERGE_ISLANDS = 12,
        ADD_PHANTOM = 13,
        REMOVE_PHANTOM = 14,
        ADD_PHANTOM_BATCH = 15,
        REMOVE_PHANTOM_BATCH = 16,
        UPDATE_PHANTOM_BROADPHASE = 17,
        UPDATE_FILTER_ENTITY = 18,
        UPDATE_FILTER_PHANTOM = 19,
        UPDATE_FILTER_WORLD = 20,
        REINTEGRATE_AND_RECOLLIDE_ENTITIES = 22,
        UPDATE_AFTER_TRANSFORM_CHANGE = 21,
        SET_POSITION_AND_ROTATION = 23,
        SET_LINEAR_VELOCITY = 24,
        SET_ANGULAR_VELOCITY = 25,
        APPLY_LINEAR_IMPULSE = 26,
        APPLY_POINT_IMPULSE = 27,
        APPLY_ANGULAR_IMPULSE = 28,
        ADD_REFERENCE = 29,
        REMOVE_REFERENCE = 30,
        ACTIVATE_REGION = 31,
        ACTIVATE_ENTITY = 32,
        DEACTIVATE_ENTITY = 33,
        CALL_OBJECT_OPERATION = 34,
    };

    hkpWorldOperation() = default;
    hkpWorldOperation(Type type, void* object) : m_type(type), m_object(object) {}

    uint8_t m_type = OPERATION_ID_ANY;
    uint8_t m_byte0 = 0; // activation, motion type, filter modes
    uint8_t m_byte1 = 0;
    uint8_t m_byte2 = 0;
    uint16_t m_count = 0;
    void* m_object = nullptr;
    void* m_object2 = nullptr; // shape, second entity, 32-byte block, copied array or argument
    float m_vec[3] = {0, 0, 0};
};

class hkpPendingOperationQueue {
public:
    explicit hkpPendingOperationQueue(hkpWorld* world);
    // Records still waiting are neither replayed nor released.
    ~hkpPendingOperationQueue();
    hkpPendingOperationQueue(const hkpPendingOperationQueue&) = delete;
    hkpPendingOperationQueue& operator=(const hkpPendingOperationQueue&) = delete;

    void enqueue(const hkpWorldOperation& op);
    // Replays every record in arrival order; requests made while a record replays run before
    // the next record.
    void replayAll();

    int getNumPending() const { return m_records.getSize() + m_heldMerges.getSize(); }

    hkArray<hkpWorldOperation> m_records;
    hkpWorld* m_world;
    hkArray<hkpWorldOperation> m_heldMerges;
    bool m_stepMode = false;
    hkCriticalSection* m_lock;

private:
    void replayOne(hkpWorldOperation& op);
};
