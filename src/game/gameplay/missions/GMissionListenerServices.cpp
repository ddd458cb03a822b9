/*
 * Answers the mission listeners' questions by resolving object handles to live interfaces and
 * copying plain values out. A handle is resolved again on each query and no pointer is kept
 * between calls. The player, the clock and the stimuli go through GMissionStatus::Services(),
 * while the helicopter search reads the AI vehicle list directly. Handle 0 means "no object" in
 * both directions.
 */
#include "game/gameplay/missions/GMissionListenerServices.h"

#include "game/ai/public/IEncounterMgr.h"
#include "game/core/UCrc32.h"
#include "game/damage/public/IDamageModel.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/missions/GMissionStatus.h"
#include "game/gameplay/missions/GMissionStatusServices.h"

namespace {

// The vehicle class of the police helicopter.
constexpr uint32_t kChopperClassKey = UCrc32::Constant("CHOPPER");

HSIMABLE HandleOf(IVehicle* vehicle)
{
    // A vehicle without a simulation object gives 0, the same answer as no vehicle.
    ISimable* object = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    return object != nullptr ? object->GetHandle() : 0;
}

ISimable* ObjectOf(HSIMABLE handle) { return handle != 0 ? UCOM::FindObjectByHandle(handle) : nullptr; }

} // namespace

HSIMABLE GMissionListenerServices::GetPlayerObject()
{
    ISimable* object = GMissionStatus::Services().GetPlayerObject();
    return object != nullptr ? object->GetHandle() : 0;
}

HSIMABLE GMissionListenerServices::GetPlayerVehicle() { return GMissionStatus::Services().GetFirstPlayerVehicle(); }

HSIMABLE GMissionListenerServices::GetCopHelicopter()
{
    const int count = VehicleList::Count(VEHICLE_LIST_AI);
    // The first match in list order wins, and empty entries are skipped.
    for (int i = 0; i < count; ++i) {
        IVehicle* vehicle = VehicleList::At(VEHICLE_LIST_AI, i);
        if (vehicle != nullptr && vehicle->GetVehicleClass() == kChopperClassKey)
            return HandleOf(vehicle);
    }
    return 0;
}

HSIMABLE GMissionListenerServices::FindEncounterVehicle(uint32_t nameHash)
{
    if (nameHash == 0)
        return 0;
    HSIMABLE handle = 0;
    // A successful look-up that yields handle 0 counts as a miss, so the encounter manager is
    // still asked.
    if (GMissionStatus::Services().FindEncounterVehicle(nameHash, &handle) && handle != 0)
        return handle;
    IEncounterMgr* encounters = IEncounterMgr::Instance();
    return encounters != nullptr ? HandleOf(encounters->GetEncounterVehicle(nameHash)) : 0;
}

bool GMissionListenerServices::GetPosition(HSIMABLE object, bVector3* position)
{
    ISimable* simable = ObjectOf(object);
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    const bVector3* p = body != nullptr ? body->GetPosition() : nullptr;
    // The object, its body and the body's position may each be absent. In all three cases
    // *position keeps the caller's value.
    if (p == nullptr)
        return false;
    *position = *p;
    return true;
}

bool GMissionListenerServices::GetSpeed(HSIMABLE vehicle, float* metresPerSecond)
{
    ISimable* simable = ObjectOf(vehicle);
    IVehicle* v = simable != nullptr ? FindSibling<IVehicle>(simable) : nullptr;
    if (v == nullptr)
        return false;
    *metresPerSecond = v->GetSpeed();
    return true;
}

bool GMissionListenerServices::GetCarDamage(HSIMABLE car, float* damage)
{
    ISimable* simable = ObjectOf(car);
    // Only a handle without an object is a failure. An object without a damage system succeeds
    // with 0, so callers can tell "undamaged" from "gone".
    if (simable == nullptr)
        return false;
    IDamageable* damageable = FindSibling<IDamageable>(simable);
    IAttachmentSystem* system = damageable != nullptr ? damageable->GetDamageSystem() : nullptr;
    *damage = system != nullptr ? system->GetRenderValue() : 0.0f;
    return true;
}

float GMissionListenerServices::GetSimTime() { return GMissionStatus::Services().GetSimTime(); }

void GMissionListenerServices::ProcessStimulus(GRuntimeInstance* activity, uint32_t stimulus, float time, int kind)
{
    GMissionStatus::Services().ProcessStimulus(activity, stimulus, time, kind);
}
