// The physics integration answers bodies by index from the vehicle behaviours' slots: the
// rigid-body systems' main parts, then the simple bodies.
#include "game/physics/PhysicsIntegration.h"
#include "game/vehicle/RigidBodySystem.h"
#include "game/vehicle/SimpleRigidBody.h"

namespace {

IRigidBody* SimpleSlot(int slot)
{
    return SimpleRigidBody::GetByIndex(slot);
}

[[maybe_unused]] const bool gRegistered = (SetBodySlotLookups(&RigidBodySystem::GetByIndex, &SimpleSlot), true);

} // namespace
