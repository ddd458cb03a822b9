#pragma once
// The vehicle budget: a pool of 1000 units that the live vehicles and some large resource loads
// ("Hold" requests of the cut-scene loader) share. Each vehicle counts its budget record's cost from
// construction to destruction unless it is exempt (flag 0x200). When a request does not fit, the
// vehicles that every vehicle cache agrees to give up are chosen by cost and destroyed at once.
#include "game/physics/VehicleParams.h"

#include <cstddef>
#include <cstdint>

class IVehicleCache;
namespace UCOM {
class IUnknown;
}

// A member of the list of every vehicle object, which the budget walks. Joining happens at
// construction and leaving at destruction, so an evicted vehicle leaves the list as it is deleted.
class BudgetedVehicle {
public:
    BudgetedVehicle();
    virtual ~BudgetedVehicle();
    BudgetedVehicle(const BudgetedVehicle&) = delete;
    BudgetedVehicle& operator=(const BudgetedVehicle&) = delete;

    virtual const VehicleCost& GetBudgetRecord() const = 0;
    // What the vehicle caches are asked about and told of (the vehicle's IVehicle).
    virtual const UCOM::IUnknown* GetCacheIdentity() const = 0;
    // Tells every vehicle cache that this vehicle is being removed, once (the budget's eviction
    // and the vehicle's own destruction both ask).
    void TellCachesOfRemoval();

    static int Count();
    // The vehicle at `index` in list order, or null.
    static BudgetedVehicle* At(int index);

private:
    bool mCachesTold = false;
};

namespace VehicleBudget {

constexpr uint32_t kCapacity = 1000;

// A make-room request: its name, the units it needs, the budget records it covers and the cache
// that asks (may be null for "Hold").
struct Request {
    const char* name = "";
    uint32_t units = 0;
    const VehicleCost* costs = nullptr;
    size_t costCount = 0;
    IVehicleCache* requester = nullptr;
};

struct EvictionCandidate {
    BudgetedVehicle* vehicle = nullptr;
    uint32_t sameTypeCount = 0;
    uint32_t cost = 0;
    uint32_t flags = 0;
    uint32_t carType = 0;
};

// Held units plus the cost of every listed vehicle that is not exempt.
uint32_t GetUsedUnits();
uint32_t GetFreeUnits();
// True when the units fit, or when removable vehicles whose costs reach the shortfall were found
// and destroyed; false (nothing removed) otherwise.
bool MakeRoom(const Request& request);
// Candidate a goes before b: equal costs, the car type with more vehicles first; else a cost equal
// to the shortfall first; else the larger cost first.
bool CompareEvictionCandidates(const EvictionCandidate& a, const EvictionCandidate& b, uint32_t shortfall);
// Reserves units for a resource load ("Hold"); ReleaseHold gives them back.
bool Hold(uint32_t units, IVehicleCache* requester);
void ReleaseHold(uint32_t units);
int32_t GetHeldUnits();
// Tests: no units held.
void ResetHeldUnits();
// Flushes the physics objects' collector, so released vehicles stop counting.
void FlushReleasedVehicles();

} // namespace VehicleBudget
