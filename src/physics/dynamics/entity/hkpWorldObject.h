#pragma once
// Everything that can be placed in the physics world: a collidable (shape, broadphase entry,
// cached bounds, collision entries), the world it is in, a user value, a name and keyed
// properties. Entities and phantoms derive from it.
#include <cstddef>
#include <cstdint>

#include "physics/base/container/hkArray.h"
#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/thread/hkMultiThreadCheck.h"
#include "physics/agents/nn/hkpAgentNnTrack.h"

class hkpWorld;
class hkpShape;

struct hkpProperty {
    uint32_t m_key;
    uint32_t m_alignmentPadding;
    uint64_t m_value;
};

class hkpWorldObject : public hkReferencedObject {
public:
    enum BroadPhaseType : int8_t {
        BROAD_PHASE_INVALID = 0,
        BROAD_PHASE_ENTITY = 1,
        BROAD_PHASE_PHANTOM = 2,
        BROAD_PHASE_BORDER = 3,
        BROAD_PHASE_MAX_ID = 4,
    };

    // Reference count 1, no world; takes a reference on the shape (which may be null).
    hkpWorldObject(const hkpShape* shape, BroadPhaseType type);
    // Finishing an object loaded in place: the class tables; the stored members are put back
    // and the runtime ones completed by hkpDynamicsFinishHooks (see there).
    explicit hkpWorldObject(hkFinishLoadedObjectFlag flag);
    ~hkpWorldObject() override;

    // The shape change of the object; the plain world object accepts and does nothing.
    virtual bool setShape(const hkpShape* shape);
    virtual hkMotionState* getMotionState() = 0;

    hkpWorld* getWorld() const { return m_world; }
    const hkpShape* getShape() const { return m_collidable.m_shape; }
    hkpLinkedCollidable* getCollidableRw() { return &m_collidable; }
    const hkpLinkedCollidable* getCollidable() const { return &m_collidable; }
    const char* getName() const { return m_name; }
    void setName(const char* name) { m_name = name; }

    // Keyed 64-bit properties; keys are unique within the object.
    void addProperty(uint32_t key, uint64_t value);
    uint64_t removeProperty(uint32_t key);
    void editProperty(uint32_t key, uint64_t value);
    bool hasProperty(uint32_t key) const;
    uint64_t getProperty(uint32_t key) const;
    // Makes this object's properties a copy of the source's.
    void copyProperties(const hkpWorldObject& source);
    // Serialise property access through the world's property lock when it has one.
    void lockProperty(uint32_t key);
    void unlockProperty(uint32_t key);

    // While the world is locked the change is queued; otherwise it happens at once.
    void addReferenceAsCriticalOperation();
    void removeReferenceAsCriticalOperation();

    // The world object that owns a collidable (through the collidable's owner offset).
    static hkpWorldObject* fromCollidable(const hkpCollidable* collidable)
    {
        return reinterpret_cast<hkpWorldObject*>(const_cast<char*>(reinterpret_cast<const char*>(collidable)) +
                                                 collidable->m_ownerOffset);
    }
    // The world object whose own collidable this is, found from the collidable's place in every
    // world object: the same object, without loading the owner offset, which walks over many
    // objects' fields would otherwise read from a cache line of its own.
    static hkpWorldObject* fromOwnCollidable(const hkpCollidable* collidable)
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
        constexpr ptrdiff_t offset = ptrdiff_t(offsetof(hkpWorldObject, m_collidable));
#pragma GCC diagnostic pop
        return reinterpret_cast<hkpWorldObject*>(const_cast<char*>(reinterpret_cast<const char*>(collidable)) - offset);
    }

    hkpWorld* m_world;
    uint64_t m_userData;
    hkpLinkedCollidable m_collidable;
    hkMultiThreadCheck m_multiThreadCheck;
    const char* m_name;
    hkArray<hkpProperty> m_properties;

protected:
    // After the stored members are back: the two owner offsets, an empty bounds cache (its
    // child boxes were the writer's), no collision entries and an unmarked thread check.
    void completeLoadedWorldObject();
};
