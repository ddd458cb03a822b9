#pragma once
// The vehicle factory: the simulation activity that fills the dealers' orders, one delivery per
// tick unless an order asks to be filled at once, and keeps returned vehicles in a process-wide
// cache from which later orders are served before a new vehicle is built.
#include "game/engine/sim/IVehicleCache.h"
#include "game/engine/sim/SimActivity.h"
#include "game/engine/sim/SimTask.h"
#include "game/world/VehicleDealer.h"

#include <cstdint>
#include <list>
#include <vector>

class IVehicle;

// The process-wide cache of returned vehicles; it outlives a factory. New entries go to the tail;
// searches run from the head (the oldest matching vehicle is reused first).
struct VehicleCache {
    static std::list<VehicleOrder>& Entries();
};

class VehicleFactory final : public Sim::Activity, public IVehicleCache, public IVehicleFactory {
public:
    static constexpr int32_t kTaskPhase = 9;

    VehicleFactory();
    ~VehicleFactory() override;

    // Whether a mission-status object exists (gameplay installs the question; none: no mission).
    using MissionCheck = bool (*)();
    static void SetMissionCheck(MissionCheck check);

    // IVehicleFactory
    void AddDealer(VehicleDealer* dealer) override;
    void RemoveDealer(VehicleDealer* dealer) override;
    void ReturnOrder(VehicleOrder& order) override;
    bool QueueOrder(const VehicleOrder& order) override;
    bool ProcessOrder(VehicleOrder& order) override;
    void Update() override;

    // IVehicleCache
    const char* GetName() const override { return "VehicleFactory"; }
    // 1 when the factory does not need the vehicle.
    int CanReleaseVehicle(const UCOM::IUnknown* vehicle) override;
    void OnVehicleRemoved(const UCOM::IUnknown* vehicle) override;

    bool OnTask(int32_t task, float dt) override;

    // IAttachable: an attached vehicle joins the factory's list; a detached one leaves it and its
    // cache entry, if any.
    void OnAttached(IAttachable* other) override;
    void OnDetached(IAttachable* other) override;

    // The flush message's handling (flag word).
    void Flush(uint32_t flags);

    const std::list<VehicleOrder>& Pending() const { return fPending; }
    const std::vector<IVehicle*>& Vehicles() const { return fVehicles; }
    unsigned DeliveriesThisTick() const { return fDeliveries; }

private:
    bool Obtain(VehicleOrder& order);
    bool SearchCache(VehicleOrder& order);

    int32_t fTask = 0;
    unsigned fDeliveries = 0;
    std::vector<IVehicle*> fVehicles;
    std::list<VehicleOrder> fPending;
    std::list<VehicleDealer*> fDealers;
    uint32_t fFlushHandler = 0;
};
