#pragma once
// The encounter manager (AIEncounterManager) as mission events, scripts and gameplay reach it:
// named encounter vehicles asked for, given goals, targets and waypoints while they run, and let
// go. Encounters are found by the name hash (UCrc32::HashString) of their name; the empty key (0)
// never matches, and active encounters are searched before requests that have not spawned yet.
// At most one manager lives; Instance is null without one.
#include "game/core/math/bVector.h"

#include <cstdint>

class ISimable;
class IVehicle;

class IEncounterMgr {
public:
    virtual ~IEncounterMgr() = default;
    // 1: queues an encounter named `name` driving the vehicle model `vehicleKey` with the goal
    // `goalKey`, placed at `position` facing `direction` (the zero position: on the road network
    // near the player), targeting `target`; `immediate` borrows and places the vehicle during the
    // call when it can. False (nothing kept) without a player car.
    virtual bool CreateEncounter(const char* name, uint32_t goalKey, int32_t driverSubclass, uint32_t vehicleKey,
                                 const bVector3& position, const bVector3& direction, ISimable* target,
                                 bool immediate) = 0;
    // 2: the active encounter's AI takes the goal; a request keeps it for its placement.
    virtual bool SetEncounterGoal(uint32_t key, uint32_t goalKey) = 0;
    // 3: active encounters only: the AI aims at the position.
    virtual bool SetEncounterTargetPosition(uint32_t key, const bVector3& position) = 0;
    // 4: the active encounter's AI targets the object; a request keeps it.
    virtual bool SetEncounterTarget(uint32_t key, ISimable* target) = 0;
    // 5: the other encounter (which must be active) becomes the target of `key`.
    virtual bool SetEncounterTargetEncounter(uint32_t key, uint32_t otherKey) = 0;
    // 6: marks the encounter to be let go once its vehicle is out of sight and far away.
    virtual bool SetEncounterDespawn(uint32_t key, bool despawn) = 0;
    // 7: the name of the active encounter driving the vehicle, or null.
    virtual const char* GetEncounterName(IVehicle* vehicle) const = 0;
    // 8: the active encounter's vehicle, or null.
    virtual IVehicle* GetEncounterVehicle(uint32_t key) const = 0;
    // 9: an immediate request holds a vehicle that is still loading.
    virtual bool IsImmediateEncounterLoading() const = 0;
    // 10 and 11: the encounter's waypoints (on its AI when active, else kept for its placement).
    virtual bool ClearEncounterWaypoints(uint32_t key) = 0;
    virtual bool AddEncounterWaypoint(uint32_t key, const bVector3& point) = 0;

    static IEncounterMgr* Instance() { return Slot(); }
    // The manager that answers from now on (null: none).
    static void SetInstance(IEncounterMgr* manager) { Slot() = manager; }

private:
    static IEncounterMgr*& Slot()
    {
        static IEncounterMgr* manager = nullptr;
        return manager;
    }
};
