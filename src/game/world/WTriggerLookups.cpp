#include "game/world/WTriggerLookups.h"

#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/ICollidableOwner.h"

namespace WTriggerLookups {

namespace {
constexpr uint32_t kEveryObject = 0xFFFFFFFFu;
} // namespace

bool ByOwner(ICollidableOwner* owner, WTriggerObject* out)
{
    if (owner == nullptr || owner->GetOwnerKind() != ICollidableOwner::kRigidBody)
        return false;
    IRigidBody* body = owner->GetOwnerBody();
    ISimable* simable = body != nullptr ? FindSibling<ISimable>(body) : nullptr;
    if (simable == nullptr || simable->GetHandle() == 0)
        return false;
    *out = WTriggerObject{simable->GetHandle(), body, kEveryObject};
    return true;
}

bool ByKey(uint32_t key, WTriggerObject* out)
{
    ISimable* simable = UCOM::FindObjectByHandle(key);
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    if (body == nullptr)
        return false;
    *out = WTriggerObject{key, body, kEveryObject};
    return true;
}

void Install() { WTriggerSet::SetLookups(&ByOwner, &ByKey); }

} // namespace WTriggerLookups
