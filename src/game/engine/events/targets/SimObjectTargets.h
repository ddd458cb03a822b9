#pragma once
// Interfaces of props, breakable parts and collision bounds that the damage, scene and world-object
// events reach (cars and simulation objects are in VehicleInterfaces.h and SimInterfaces.h).
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/ListableSet.h"
#include "game/engine/events/targets/PropInterfaces.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/UcomInterface.h"

#include <cstdint>

namespace Attrib {
class Collection;
}
class ISimable;
struct scgBounds;

// A physical object that may be removed to keep within the body budgets, unless it is protected.
// Disposable objects list themselves in DisposableList while they live.
class IDisposable : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IDisposable)
    virtual bool IsProtected() const = 0;
};
enum eDisposableList { DISPOSABLE_ALL = 0 };
using DisposableList = UTL::ListableSet<IDisposable, 188, eDisposableList, 1>;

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
    // The root of the object's collision model (its bounds tree), null without one.
    virtual const scgBounds* GetCollisionModel() const { return nullptr; }
};
} // namespace CollisionGeometry
