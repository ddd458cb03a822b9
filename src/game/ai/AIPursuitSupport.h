#pragma once
// Small helpers the pursuit's files share: the interfaces of a pursuer, its position, the
// simulation's uniform draws and the event's questions. Internal to the pursuit.
#include "game/ai/public/AIInterfaces.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/Instance.h"
#include "game/core/util/SimRandom.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"

#include <cstdint>
#include <cmath>

namespace AIPursuitSupport {

inline uint32_t ChopperClass()
{
    static const uint32_t key = UCrc32::HashString("CHOPPER");
    return key;
}

inline IPursuitAI* PursuitAIOf(const IVehicle* vehicle)
{
    IPursuitAI* ai = nullptr;
    if (vehicle != nullptr)
        UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(vehicle), &ai);
    return ai;
}

inline bool IsDestroyed(const IVehicle* vehicle)
{
    IDamageable* damage = nullptr;
    return vehicle != nullptr && UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(vehicle), &damage) &&
           damage->IsDestroyed();
}

inline bool IsHelicopter(const IVehicle* vehicle)
{
    return vehicle != nullptr && vehicle->GetVehicleClass() == ChopperClass();
}

inline bool IsSupport(const IPursuitAI* ai) { return ai != nullptr && ai->GetSupportGoal() != 0; }

// The vehicle's body position; false without a simable or body.
inline bool PositionOf(IVehicle* vehicle, bVector3* out)
{
    ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    if (body == nullptr || body->GetPosition() == nullptr)
        return false;
    *out = *body->GetPosition();
    return true;
}

inline float Distance(const bVector3& a, const bVector3& b)
{
    const bVector3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// A uniform draw in [0, range) from the simulation's generator.
inline float Uniform(float range) { return float(Sim::GetRandom().Next16()) * range / 65536.0f; }

// The event's parameters when a race status exists (null otherwise or without parameters).
inline GRaceParameters* EventParameters()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    return race != nullptr ? race->GetRaceParameters() : nullptr;
}

// A race status exists whose event is absent or keeps the police out.
inline bool RaceWithoutPolice()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (race == nullptr)
        return false;
    GRaceParameters* params = race->GetRaceParameters();
    return params == nullptr || !params->AllowsCops();
}

// The event's parameters let police take part.
inline bool EventAllowsPolice()
{
    GRaceParameters* params = EventParameters();
    return params != nullptr && params->AllowsCops();
}

// A race status exists that does not allow pursuit cooldown.
inline bool CooldownDisallowed()
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    return race != nullptr && !race->AllowsPursuitCooldown();
}

// A 32-bit scalar of an instance by key (0 when absent).
template <class T>
T InstanceValue(const Attrib::Instance& instance, uint32_t key)
{
    static_assert(sizeof(T) == 4);
    T v{};
    instance.Get(key).ReadElement(0, &v);
    return v;
}

} // namespace AIPursuitSupport
