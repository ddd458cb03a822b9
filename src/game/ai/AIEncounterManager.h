#pragma once
// AIEncounterManager: the one simulation activity (class name "AIEncounterManager", made by the
// activity factory) that places named encounter vehicles into the open world when mission events
// ask for them, drives them through named AI goals, lets events retarget them and give them
// waypoints, and gives them back to the vehicle factory once they are no longer wanted.
//
// A request waits for its vehicle (borrowed at once, or ordered from the factory through the
// dealer), for the vehicle to load and for a place (given, or 220 m along the road network from
// the player, facing back towards him); it then becomes an active encounter. The update task
// serves the requests and lets go of finished encounters (despawn asked for, out of view for
// more than 10 s and more than 300 m from the focus, or off the loaded world). While it lives the
// manager is the IEncounterMgr instance and the vehicle cache named "AIEncounterManager".
// Main simulation thread only.
#include "game/ai/public/IEncounterMgr.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/engine/sim/SimActivity.h"
#include "game/world/VehicleDealer.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

class IVehicle;

// One requested encounter, until its vehicle is placed.
struct EncounterRequest {
    static constexpr int32_t kNoDealerRequest = 0; // the dealer's serials start at 1

    std::string name;
    uint32_t nameKey = 0;  // UCrc32::HashString(name)
    uint32_t goalKey = 0;  // name hash of the goal class to run
    int32_t driverSubclass = 0;
    ISimable* target = nullptr;
    IVehicle* vehicle = nullptr; // null until delivered
    uint32_t vehicleKey = 0;     // vehicle model collection to borrow
    int32_t dealerHandle = kNoDealerRequest;
    bVector3 position{0.0f, 0.0f, 0.0f}; // zero: the manager chooses a place near the player
    bVector3 direction{0.0f, 0.0f, 0.0f};
    bool despawn = false;
    bool immediate = false;
    std::vector<bVector3> waypoints;
};

// One placed encounter vehicle.
struct ActiveEncounter {
    std::string name;
    uint32_t nameKey = 0;
    IVehicle* vehicle = nullptr;
    bool despawn = false;
};

class AIEncounterManager final : public Sim::Activity,
                                 public IEncounterMgr,
                                 public IVehicleCache,
                                 public VehicleDealer {
public:
    static constexpr const char* kClassName = "AIEncounterManager";
    static constexpr int32_t kTaskPhase = 15;
    // The distance along the road network of a place chosen near the player.
    static constexpr float kRoadPlacementDistance = 220.0f;
    // A finished encounter is let go after this long out of view, beyond this distance.
    static constexpr float kReleaseHiddenTime = 10.0f;
    static constexpr float kReleaseDistance = 300.0f;
    // The "MFlushVehicles" flag bit the manager answers.
    static constexpr uint32_t kFlushEncounters = 0x10;
    // The police lights and siren of a "cop_car_mid_05" that sits an encounter out.
    static constexpr uint32_t kLightsAndSiren = 0xF000;

    // TrySpawn's answer.
    enum class SpawnResult { NotYet, Finished };

    // A new manager through the activity factory's path: null, with a diagnostic, when a manager
    // lives already, the activity table is full or no task is free.
    static AIEncounterManager* Create();
    ~AIEncounterManager() override;
    // The live manager, or null.
    static AIEncounterManager* Get();

    // ---- the activity ----
    bool OnTask(int32_t task, float dt) override;
    void OnAttached(IAttachable* other) override;
    void OnDetached(IAttachable* other) override;

    // ---- IEncounterMgr ----
    bool CreateEncounter(const char* name, uint32_t goalKey, int32_t driverSubclass, uint32_t vehicleKey,
                         const bVector3& position, const bVector3& direction, ISimable* target,
                         bool immediate) override;
    bool SetEncounterGoal(uint32_t key, uint32_t goalKey) override;
    bool SetEncounterTargetPosition(uint32_t key, const bVector3& position) override;
    bool SetEncounterTarget(uint32_t key, ISimable* target) override;
    bool SetEncounterTargetEncounter(uint32_t key, uint32_t otherKey) override;
    bool SetEncounterDespawn(uint32_t key, bool despawn) override;
    const char* GetEncounterName(IVehicle* vehicle) const override;
    IVehicle* GetEncounterVehicle(uint32_t key) const override;
    bool IsImmediateEncounterLoading() const override;
    bool ClearEncounterWaypoints(uint32_t key) override;
    bool AddEncounterWaypoint(uint32_t key, const bVector3& point) override;

    // ---- IVehicleCache ----
    const char* GetName() const override { return kClassName; }
    const char* GetCacheName() const { return kClassName; }
    int CanReleaseVehicle(const UCOM::IUnknown* vehicle) override;
    void OnVehicleRemoved(const UCOM::IUnknown* vehicle) override;
    bool CanReleaseVehicle(IVehicle* vehicle, IVehicleCache* asking) override;
    void OnVehicleRemoved(IVehicle* vehicle) override;
    // Whether the vehicle factory may take the vehicle (the requester is not asked about), and
    // the notice that it took one.
    bool MayTakeVehicle(IVehicle* vehicle, const void* requester) const;
    void OnVehicleTaken(IVehicle* vehicle);

    // ---- the update's steps (tests call them directly) ----
    void ServiceRequests();
    SpawnResult TrySpawn(EncounterRequest& request);
    void ReleaseFinished();
    bool ShouldKeep(IVehicle* vehicle) const;
    void OnFlushVehicles(const Pellian::Message& m);
    void Flush(uint32_t flags);

    // ---- read-outs ----
    const std::list<EncounterRequest>& Requests() const { return mRequests; }
    const std::list<ActiveEncounter>& Active() const { return mActive; }
    const std::vector<IVehicle*>& Attached() const { return mAttached; }
    int32_t GetTask() const { return mTask; }
    // What the manager did since it was made (the run's report).
    uint32_t EncountersPlaced() const { return mPlaced; }
    uint32_t EncountersReleased() const { return mReleased; }

private:
    AIEncounterManager();
    ActiveEncounter* FindActive(uint32_t key);
    const ActiveEncounter* FindActive(uint32_t key) const;
    EncounterRequest* FindRequest(uint32_t key);
    // Places the delivered, loaded vehicle; false when no place was found this time.
    bool Place(EncounterRequest& request, bool* onRoadNetwork);
    // Every outstanding order of the dealer is dropped (a delivery still under way comes back to
    // no request and is returned at once).
    void CancelAllRequests();
    // Vehicles the factory delivered for orders no request holds any more go back at once.
    void ReturnUnclaimedVehicles();
    void RemoveAttached(IVehicle* vehicle);

    int32_t mTask = 0;
    std::vector<IVehicle*> mAttached;
    std::list<ActiveEncounter> mActive;
    std::list<EncounterRequest> mRequests;
    uint32_t mFlushHandler = 0;
    uint32_t mPlaced = 0, mReleased = 0;
};
