/*
 * Turns a collidable's owner, or an object key, into one kind of record: handle, rigid body and
 * collision type flags. Install registers both lookups with the trigger set.
 */
#include "game/world/WTriggerLookups.h"

#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/ICollidableOwner.h"

namespace WTriggerLookups {

bool ByOwner(ICollidableOwner* owner, WTriggerObject* out)
{
    if (owner == nullptr || owner->GetOwnerKind() != ICollidableOwner::kRigidBody)
        return false;
    IRigidBody* body = owner->GetOwnerBody();
    ISimable* simable = body != nullptr ? FindSibling<ISimable>(body) : nullptr;
    // Zero counts as no handle here, so such an object yields no record.
    if (simable == nullptr || simable->GetHandle() == 0)
        return false;
    // A trigger admits the body when its object mask shares a bit with the body's collision types.
    *out = WTriggerObject{simable->GetHandle(), body, body->GetCollisionTypeFlags()};
    return true;
}

bool ByKey(uint32_t key, WTriggerObject* out)
{
    // A key that finds no object, or one without a rigid body, gives false and leaves out
    // untouched.
    ISimable* simable = UCOM::FindObjectByHandle(key);
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    if (body == nullptr)
        return false;
    *out = WTriggerObject{key, body, body->GetCollisionTypeFlags()};
    return true;
}

void Install() { WTriggerSet::SetLookups(&ByOwner, &ByKey); }

} // namespace WTriggerLookups
