#pragma once
// Interfaces of the world's prop models as the props, the physics objects made from them and the
// events reach them. A prop model is a simulation model (IModel) that also answers, on the same
// object: IBody (matrix, velocities, half extents, smackable attributes, world id),
// ISmackableModel, ITriggerableModel and IAvoidableAI; ISceneryModel when the track placed it,
// IPlaceableScenery when the game created it by name.
#include "game/core/math/bMatrix.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/UcomInterface.h"

#include <cstdint>

namespace Attrib {
class Collection;
}
struct scgBounds;

// A prop placed by the track data.
class ISceneryModel : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ISceneryModel)
    // The placement's world matrix (the collision model's centre offset turned by the placement);
    // false without a collision model.
    virtual bool GetWorldMatrix(bMatrix4* out) const = 0;
    // Takes a prop back into the scenery model and returns the model to its placed state: parts,
    // effects, render connection and attached object gone, placement shown, smack trigger armed
    // (unless the attributes forbid smacking).
    virtual void Reset() = 0;
    // The placement's animation key; 0xFFFFFFFF without a placement.
    virtual uint32_t GetAnimationKey() const = 0;
    // Smacks the prop without anything touching it (only when intact and awake).
    virtual void Wake() = 0;
    // Times the prop was smacked since the last Reset.
    virtual int32_t GetSmackCount() const = 0;
    // The placement's smack value (0 without a placement), handed to the smackable object.
    virtual int32_t GetSmackValue() const = 0;
    virtual bool HasSmackValue() const = 0;
};

// A prop's static model that can hand its simulation to a simulated object and take it back: its
// smack trigger (a one-shot box the size of the collision model that smacks the prop when a body
// enters it) is built or moved to the world matrix, then armed or disarmed.
class ITriggerableModel : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ITriggerableModel)
    virtual void UpdateSmackTrigger(const bMatrix4& matrix, bool arm) = 0;
};

// A prop the game creates by name and places at run time (road-block pieces). Placing it builds a
// "Smackable" physics object at once, so a placed placeable is always a live physics prop.
class IPlaceableScenery : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IPlaceableScenery)
    // Takes the prop out of the simulation; the model stays for its owner.
    virtual void Unplace() = 0;
    // Unplaces, then places at the matrix (with snap: its box's centre half its height above the
    // ground below the matrix position); false when no ground or no physics object.
    virtual bool Place(const bMatrix4& matrix, bool snapToGround) = 0;
    // The owner lets go: the model is handed to the garbage list.
    virtual void Release() = 0;
};

// What a smackable prop asks of the world model it comes from, beside the model's IModel.
class ISmackableModel : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ISmackableModel)
    // The model's collision bounds (the node the prop's body is built from), or null.
    virtual const scgBounds* GetCollisionBounds() const = 0;
    // The model's collection of the attribute class "smackable", or null.
    virtual Attrib::Collection* GetSmackableAttributes() const = 0;
    // The bones of the model that the prop's body simulates (-1: every bone).
    virtual void SetBoneMask(int32_t mask) = 0;
};

// The world's event keys: the key of variant `index` (0-6) of an event key, 0 when the event has no
// such variant. Until the world installs its table only variant 0, the key itself, exists.
class IEventKeyVariants {
public:
    static constexpr const char* kSubsystem = "world event variants";
    virtual ~IEventKeyVariants() = default;
    virtual uint32_t EventKeyVariant(uint32_t key, int index) { return index == 0 ? key : 0; }
};

inline uint32_t EventKeyVariant(uint32_t key, int index)
{
    return Seam<IEventKeyVariants>::Get().EventKeyVariant(key, index);
}
