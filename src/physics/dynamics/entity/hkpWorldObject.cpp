/*
 * Builds, finishes and tears down what everything placed in a physics world shares, and keeps its
 * keyed property list. A new object takes the shape constructor; one loaded in place takes the
 * flag constructor and later completeLoadedWorldObject(), which renews what belongs to the running
 * program. Property calls are linear scans that take no lock themselves, so callers bracket them
 * with lockProperty() and unlockProperty(). Reference changes go to the world's operation queue
 * while it is locked.
 */
#include "physics/dynamics/entity/hkpWorldObject.h"

#include <cstddef>

#include "physics/base/thread/hkCriticalSection.h"
#include "physics/collide/shape/hkpShape.h"
#include "physics/dynamics/world/hkpWorld.h"

hkpWorldObject::hkpWorldObject(const hkpShape* shape, BroadPhaseType type)
    : m_world(nullptr), m_userData(0), m_name(nullptr)
{
    m_collidable.m_shape = shape;
    m_collidable.m_shapeKey = 0xFFFFFFFFu;
    m_collidable.m_motion = nullptr;
    m_collidable.m_parent = nullptr;
    // Native owner offsets: from the collidable back to this object, and from the broadphase
    // handle back to the collidable.
    m_collidable.m_ownerOffset =
        int8_t(reinterpret_cast<char*>(this) - reinterpret_cast<char*>(&m_collidable));
    m_collidable.m_forceCollideOntoPpu = 0;
    m_collidable.m_shapeSizeOnSpu = 0;
    m_collidable.m_broadPhaseHandle.m_id = 0;
    m_collidable.m_broadPhaseHandle.m_type = type;
    m_collidable.m_broadPhaseHandle.m_ownerOffset = int8_t(reinterpret_cast<char*>(&m_collidable) -
                                                           reinterpret_cast<char*>(&m_collidable.m_broadPhaseHandle));
    m_collidable.m_broadPhaseHandle.m_objectQualityType = 0;
    m_collidable.m_broadPhaseHandle.m_collisionFilterInfo = 0;
    m_collidable.m_allowedPenetrationDepth = -1.0f;
    // No bounds yet: min above max marks the cache for recomputation.
    m_collidable.m_boundingVolumeData.m_min[0] = 1;
    m_collidable.m_boundingVolumeData.m_max[0] = 0;
    m_multiThreadCheck.m_threadId = hkMultiThreadCheck::DISABLED;
    m_multiThreadCheck.m_markCount = 0;
    // This reference is the one the destructor gives back. The cast is needed because the shape is
    // held as const.
    if (shape) {
        const_cast<hkpShape*>(shape)->addReference();
    }
}

hkpWorldObject::hkpWorldObject(hkFinishLoadedObjectFlag flag) : hkReferencedObject(flag), m_properties(flag)
{
    m_multiThreadCheck.m_threadId = hkMultiThreadCheck::DISABLED;
    m_multiThreadCheck.m_markCount = 0;
}

// Leaves the shape, name, user value and properties as they were loaded.
void hkpWorldObject::completeLoadedWorldObject()
{
    m_world = nullptr;
    // Computed again for this program's layout. An int8_t reaches down to -128, so m_collidable
    // must start within 128 bytes of the object.
    m_collidable.m_ownerOffset = int8_t(reinterpret_cast<char*>(this) - reinterpret_cast<char*>(&m_collidable));
    m_collidable.m_broadPhaseHandle.m_ownerOffset =
        int8_t(reinterpret_cast<char*>(&m_collidable) - reinterpret_cast<char*>(&m_collidable.m_broadPhaseHandle));
    m_collidable.m_broadPhaseHandle.m_id = 0;
    // The stored child boxes were the writer's memory: the cache starts again, min above max.
    m_collidable.m_boundingVolumeData = hkpCollidableBoundingVolumeData();
    m_collidable.m_boundingVolumeData.m_min[0] = 1;
    m_collidable.m_boundingVolumeData.m_max[0] = 0;
    m_collidable.m_collisionEntries.clear();
    m_multiThreadCheck.m_threadId = hkMultiThreadCheck::DISABLED;
    m_multiThreadCheck.m_markCount = 0;
}

hkpWorldObject::~hkpWorldObject()
{
    if (m_collidable.m_shape) {
        const_cast<hkpShape*>(m_collidable.m_shape)->removeReference();
        m_collidable.m_shape = nullptr;
    }
}

bool hkpWorldObject::setShape(const hkpShape*)
{
    return true;
}

// The first value wins: adding key 7 with 1 and then with 2 leaves 1. Use editProperty() to change
// it.
void hkpWorldObject::addProperty(uint32_t key, uint64_t value)
{
    if (hasProperty(key)) {
        return;
    }
    hkpProperty p{key, 0, value};
    m_properties.pushBack(p);
}

// Returns 0 for an absent key, the same as for a stored 0; hasProperty() tells them apart.
uint64_t hkpWorldObject::removeProperty(uint32_t key)
{
    for (int i = 0; i < m_properties.getSize(); ++i) {
        if (m_properties[i].m_key == key) {
            // Read before the removal, which gives up the slot.
            const uint64_t v = m_properties[i].m_value;
            m_properties.removeAtAndCopy(i);
            return v;
        }
    }
    return 0;
}

// An absent key is not added.
void hkpWorldObject::editProperty(uint32_t key, uint64_t value)
{
    for (auto& p : m_properties) {
        if (p.m_key == key) {
            p.m_value = value;
            return;
        }
    }
}

bool hkpWorldObject::hasProperty(uint32_t key) const
{
    for (const auto& p : m_properties) {
        if (p.m_key == key) {
            return true;
        }
    }
    return false;
}

uint64_t hkpWorldObject::getProperty(uint32_t key) const
{
    for (const auto& p : m_properties) {
        if (p.m_key == key) {
            return p.m_value;
        }
    }
    return 0;
}

// The source must be a different object, since clearing comes first. Keys need no check: the list
// is empty and the source's keys are unique.
void hkpWorldObject::copyProperties(const hkpWorldObject& source)
{
    m_properties.clear();
    m_properties.reserve(source.m_properties.getSize());
    for (const auto& p : source.m_properties) {
        m_properties.pushBack(p);
    }
}

// The key is ignored, as one lock serves the whole world. The object must stay in the same world
// until unlockProperty(), or a different lock is left.
void hkpWorldObject::lockProperty(uint32_t)
{
    if (m_world && m_world->m_propertyMasterLock) {
        m_world->m_propertyMasterLock->enter();
    }
}

void hkpWorldObject::unlockProperty(uint32_t)
{
    if (m_world && m_world->m_propertyMasterLock) {
        m_world->m_propertyMasterLock->leave();
    }
}

void hkpWorldObject::addReferenceAsCriticalOperation()
{
    if (m_world && m_world->areCriticalOperationsLocked()) {
        hkpWorldOperation op(hkpWorldOperation::ADD_REFERENCE, this);
        m_world->queueOperation(op);
        return;
    }
    addReference();
}

// The direct path may destroy the object, so nothing touches it after removeReference().
void hkpWorldObject::removeReferenceAsCriticalOperation()
{
    if (m_world && m_world->areCriticalOperationsLocked()) {
        hkpWorldOperation op(hkpWorldOperation::REMOVE_REFERENCE, this);
        m_world->queueOperation(op);
        return;
    }
    removeReference();
}
