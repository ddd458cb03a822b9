/*
 * Builds the state shared by behaviours: owner, its simable view, the two keys and a priority. The
 * priority is worked out once during construction, so a later change to the owner's order list
 * does not move an existing behaviour. The vehicle variant completes that construction first and
 * then asks the owner for its vehicle interface.
 */
#include "game/physics/Behavior.h"

#include "game/core/UCrc32.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/PhysicsObject.h"

const BehaviorMechanics& GetBehaviorMechanics()
{
    static const BehaviorMechanics sKeys{
        UCrc32::HashString("BEHAVIOR_MECHANIC_AI"),         UCrc32::HashString("BEHAVIOR_MECHANIC_RIGIDBODY"),
        UCrc32::HashString("BEHAVIOR_MECHANIC_INPUT"),      UCrc32::HashString("BEHAVIOR_MECHANIC_SUSPENSION"),
        UCrc32::HashString("BEHAVIOR_MECHANIC_ENGINE"),     UCrc32::HashString("BEHAVIOR_MECHANIC_DAMAGE"),
        UCrc32::HashString("BEHAVIOR_MECHANIC_DRAW"),       UCrc32::HashString("BEHAVIOR_MECHANIC_AUDIO"),
        UCrc32::HashString("BEHAVIOR_MECHANIC_EFFECTS"),    UCrc32::HashString("BEHAVIOR_MECHANIC_RESET"),
        UCrc32::HashString("BEHAVIOR_MECHANIC_STYLEMAN"),   UCrc32::HashString("BEHAVIOR_MECHANIC_DYNOMETER"),
    };
    return sKeys;
}

namespace {

uint32_t PriorityOf(const PhysicsObject* owner, uint32_t mechanic)
{
    if (owner == nullptr)
        return 0;
    const Attrib::Attribute order = owner->GetAttributes().Get(kBehaviorOrderKey);
    // An absent list counts as empty, which gives priority 0. With three listed keys, a match on
    // the second gives 1 and an unlisted mechanic gives 3.
    const uint32_t length = order.IsValid() ? order.GetLength() : 0;
    for (uint32_t i = 0; i < length; ++i) {
        // Declared inside the loop so that a failed read cannot leave the previous element's key
        // behind.
        uint32_t key = 0; // a missing or too short element reads as the null key
        order.ReadElement(i, &key);
        if (key == mechanic)
            return i;
    }
    return length;
}

} // namespace

Behavior::Behavior(const BehaviorParams& params, size_t interfaceCount)
    : Sim::Object(interfaceCount + 1), fOwner(params.owner),
      fOwnerSimable(params.owner != nullptr ? static_cast<ISimable*>(params.owner) : nullptr),
      fMechanic(params.mechanic), fImplementation(params.implementation)
{
    fPriority = PriorityOf(params.owner, params.mechanic);
}

Behavior::~Behavior() = default;

VehicleBehavior::VehicleBehavior(const BehaviorParams& params, size_t interfaceCount) : Behavior(params, interfaceCount)
{
    // Without an owner the query is skipped and fVehicle keeps its null initializer.
    if (params.owner != nullptr)
        UCOM::QueryInterface(static_cast<const UCOM::Object*>(params.owner), &fVehicle);
}
