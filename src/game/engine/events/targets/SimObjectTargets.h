#pragma once
// Operations on simulation objects, cars and props that the damage, scene and world-object events
// call beside the interfaces of SimInterfaces.h, VehicleInterfaces.h and AIInterfaces.h. Each is a
// UCOM interface found on the object's owner like the others.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/TargetInstance.h"
#include "game/engine/events/targets/UcomInterface.h"

#include <cstdint>

namespace Attrib {
class Collection;
}
class ISimable;

// On every simulation object.
class ISimObjectControl : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ISimObjectControl)
    // ISimable::GetCause: the object's collision cause, 0 for none.
    virtual HCAUSE GetCause() const = 0;
    // ISimable::GetAttachments: up to `capacity` attached objects into `out`; the number written.
    virtual int GetAttachments(ISimable** out, int capacity) = 0;
    // ISimable::ProcessStimulus: hands a data-defined stimulus key to the object's stimulus handler.
    virtual void ProcessStimulus(uint32_t stimulus) = 0;
    // ISimable::GetSimableType: 1 for vehicles.
    virtual int GetSimableType() const = 0;
    // ISimable::GetAttributeRef: the object's attribute reference (the value effects carry).
    virtual const uint32_t* GetAttributeRef() const = 0;
    // ISimable::Kill.
    virtual void Kill() = 0;
};

// On every car.
class IVehicleControl : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IVehicleControl)
    // IVehicle::GetVehicleClass: the name key of the vehicle's class ("CHOPPER", "TRAILER", ...).
    virtual uint32_t GetVehicleClass() const = 0;
    // IVehicle::SetLightBits / ClearLightBits.
    virtual void SetLightBits(uint32_t bits) = 0;
    virtual void ClearLightBits(uint32_t bits) = 0;
    // IVehicle::SetNISControlled: whether the in-game scene drives the car.
    virtual void SetNISControlled(bool controlled) = 0;
    // IVehicle::SetFlashPattern: the headlight flash pattern (a collection of class 0x05079AA6).
    virtual void SetFlashPattern(const Attrib::Collection* pattern) = 0;
    // IVehicle::Wake.
    virtual void Wake() = 0;
    // The collection that the car's attribute `attributeKey` names (IVehicle::GetAttributes, then
    // that attribute), or null.
    virtual const Attrib::Collection* GetAttributeCollection(uint32_t attributeKey) const = 0;
};

// On AI-driven cars, beside IVehicleAI.
class IVehicleAIControl : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IVehicleAIControl)
    // IVehicleAI::SetStopOnLoss.
    virtual void SetStopOnLoss(bool stop) = 0;
    // The pursuit tracker's one-time recruitment: up to three attempts to add a unit.
    virtual void RecruitOnce() = 0;
};

// The scenery interface of a prop model.
class ISceneryModel : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ISceneryModel)
    virtual void Wake() = 0;
    virtual bool GetSmackFlag() const = 0;
    virtual uint32_t GetSmackValue() const = 0;
    virtual bool GetSmackFlag2() const = 0;
};

// The object made for a breakable part of a model (IModel::CreatePartObject).
class IPartObject : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IPartObject)
    // The part's placement relative to its model.
    struct TransformRecord {
        bVector4 rotation; // quaternion
        bVector3 position;
    };
    virtual const TransformRecord* GetTransformRecord() const = 0;
    virtual uint32_t GetWorldID() const = 0;
    // Gives the part object up.
    virtual void Release() = 0;
};

namespace CollisionGeometry {
// Objects with collision bounds (joints attach at their named joint points).
class IBoundable : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IBoundable)
};
} // namespace CollisionGeometry

// Walking the collections of an attribute class (for random picks).
class IAttributeCollections : public Targets::GlobalInstance<IAttributeCollections> {
public:
    virtual ~IAttributeCollections() = default;
    // The number of collections of the class.
    virtual uint32_t CollectionCount(uint32_t classKey) = 0;
    // The collection `steps` steps from the class's first collection, or null.
    virtual const Attrib::Collection* CollectionAt(uint32_t classKey, uint32_t steps) = 0;
};
