#pragma once
// The simulated world object: a surface material, an embedded motion, its place in a simulation
// island, the constraints and actions that reference it and three sets of listeners.
#include <cstdint>
#include <new>

#include "physics/base/container/hkSmallArray.h"
#include "physics/dynamics/constraint/hkpConstraintInstance.h"
#include "physics/dynamics/entity/hkpEntityListener.h"
#include "physics/dynamics/entity/hkpWorldObject.h"
#include "physics/dynamics/motion/hkpMotion.h"

class hkpAction;
class hkpSimulationIsland;

struct hkpMaterial {
    enum ResponseType : int8_t {
        RESPONSE_INVALID = 0,
        RESPONSE_SIMPLE_CONTACT = 1,
        RESPONSE_REPORTING = 2,
        RESPONSE_NONE = 3,
        RESPONSE_MAX_ID = 4,
    };
    int8_t m_responseType = RESPONSE_SIMPLE_CONTACT;
    float m_friction = 0.5f;
    float m_restitution = 0.4f;
};

struct hkpEntitySpuCollisionCallback {
    enum SpuCollisionCallbackEventFilter : uint8_t {
        SPU_SEND_NONE = 0,
        SPU_SEND_CONTACT_POINT_ADDED = 1,
        SPU_SEND_CONTACT_POINT_PROCESS = 2,
        SPU_SEND_CONTACT_POINT_ADDED_OR_PROCESS = 3,
        SPU_SEND_CONTACT_POINT_REMOVED = 4,
    };
    void* m_util = nullptr;
    uint16_t m_capacity = 0;
    uint8_t m_eventFilter = SPU_SEND_CONTACT_POINT_ADDED_OR_PROCESS;
    uint8_t m_userFilter = 1;
};

// Created on the first entity or activation listener.
struct hkpEntityExtendedListeners {
    hkSmallArray<hkpEntityActivationListener*> m_activationListeners;
    hkSmallArray<hkpEntityListener*> m_entityListeners;
};

class hkpEntity : public hkpWorldObject {
public:
    explicit hkpEntity(const hkpShape* shape);
    // Finishing an entity loaded in place: the unstored members start as in a new entity; the
    // embedded motion is left to completeLoadedEntity.
    explicit hkpEntity(hkFinishLoadedObjectFlag flag);
    ~hkpEntity() override;

    int getAllocationTag() const override { return HK_MEMORY_CLASS_ENTITY; }
    hkMotionState* getMotionState() override { return nullptr; }
    // Frees the storage of internal arrays that hold nothing.
    virtual void deallocateInternalArrays();

    hkpMotion* getMotion() { return std::launder(reinterpret_cast<hkpMotion*>(m_motionStorage)); }
    const hkpMotion* getMotion() const { return std::launder(reinterpret_cast<const hkpMotion*>(m_motionStorage)); }
    void* getMotionStorage() { return m_motionStorage; }
    hkpMotion::MotionType getMotionType() const { return getMotion()->getType(); }
    bool isFixed() const { return getMotionType() == hkpMotion::MOTION_FIXED; }
    bool isFixedOrKeyframed() const
    {
        return getMotionType() == hkpMotion::MOTION_FIXED || getMotionType() == hkpMotion::MOTION_KEYFRAMED;
    }
    hkpSimulationIsland* getSimulationIsland() const { return m_simulationIsland; }
    uint32_t getUid() const { return m_uid; }
    hkpMaterial& getMaterial() { return m_material; }

    // Listeners: a removed listener leaves a null slot; adding reuses the first null slot.
    void addEntityListener(hkpEntityListener* listener);
    void removeEntityListener(hkpEntityListener* listener);
    void addEntityActivationListener(hkpEntityActivationListener* listener);
    void removeEntityActivationListener(hkpEntityActivationListener* listener);
    void addEntityCollisionListener(hkpCollisionListener* listener);
    void removeEntityCollisionListener(hkpCollisionListener* listener);

    bool isActive() const;
    void activate();
    void activateAsCriticalOperation();
    void requestDeactivation();
    void requestDeactivationAsCriticalOperation();

    hkArray<hkpConstraintInternal>& getConstraintMasters() { return m_constraintsMaster; }
    hkArray<hkpConstraintInstance*>& getConstraintSlaves() { return m_constraintsSlave; }
    int getNumConstraints() const { return m_constraintsMaster.getSize() + m_constraintsSlave.getSize(); }
    hkpConstraintInstance* getConstraint(int i);
    // The contact manager of the collision agent between this entity and the other, or null.
    hkpContactMgr* findContactMgrTo(const hkpEntity* other) const;

    // Recomputes the cached bounds when the entity is in a world and has a shape.
    void recalcAabb();
    // Frees the per-child bounding-volume cache and, when the world's dispatcher wants one for
    // this shape, allocates a new one and invalidates the cached bounds.
    void updateChildShapeAabbCache(hkpWorld* world, const hkpShape* shape);

    hkpMaterial m_material;
    void* m_breakOffPartsUtil;
    uint32_t m_solverData;
    uint16_t m_storageIndex;
    uint16_t m_processContactCallbackDelay;
    // Native: a growable array (records are inserted and removed in place).
    hkArray<hkpConstraintInternal> m_constraintsMaster;
    hkArray<hkpConstraintInstance*> m_constraintsSlave;
    hkArray<uint8_t> m_constraintRuntime;
    hkpSimulationIsland* m_simulationIsland;
    int8_t m_autoRemoveLevel;
    uint8_t m_numUserDatasInContactPointProperties;
    uint32_t m_uid;
    hkpEntitySpuCollisionCallback m_spuCollisionCallback;
    hkpEntityExtendedListeners* m_extendedListeners;
    alignas(16) unsigned char m_motionStorage[sizeof(hkpMaxSizeMotion)];
    hkSmallArray<hkpCollisionListener*> m_collisionListeners;
    // Native: a growable array (actions leave by moving the last one into their slot).
    hkArray<hkpAction*> m_actions;

    // After the stored members are back: the world-object part, then the embedded motion built
    // as the kind its stored type names (2 to 9; any other type keeps the storage placeholder)
    // over its stored members, and the collidable pointed at its motion state.
    void completeLoadedEntity();

protected:
    hkpEntityExtendedListeners* getOrCreateExtendedListeners();
    void releaseExtendedListeners();
};

// Reports a listener or action removal that found nothing to remove.
void hkpReportNotRegistered(const char* what);
