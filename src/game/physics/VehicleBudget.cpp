/*
 * Keeps the list of live vehicles and decides which of them to destroy when a request exceeds the
 * capacity. Usage is not stored but summed from the list and the held units on every query, so a
 * vehicle's units come free when its destructor takes it off the list. MakeRoom gathers the
 * vehicles the caches will give up, orders them, checks that they suffice and only then deletes.
 * Hold uses the same path, then adds its units to a shared counter.
 */
#include "game/physics/VehicleBudget.h"

#include "game/engine/services/ComponentRegistries.h"
#include "game/physics/PhysicsObject.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

std::vector<BudgetedVehicle*>& Vehicles()
{
    // A function-local static is built on first use, so a vehicle constructed during static
    // initialisation still finds a valid list.
    static std::vector<BudgetedVehicle*> vehicles;
    return vehicles;
}

int32_t sHeldUnits = 0;

// 1 from the requester (any answer from the others but 0) lets a vehicle go.
bool MayRemove(const BudgetedVehicle* vehicle, IVehicleCache* requester)
{
    const UCOM::IUnknown* identity = vehicle->GetCacheIdentity();
    // The requester must answer exactly 1. Without a requester this test is skipped and each
    // registered cache is asked below.
    if (requester != nullptr && requester->CanReleaseVehicle(identity) != 1)
        return false;
    const UCOM::Object* requesterOwner = requester != nullptr ? requester->GetOwner() : nullptr;
    for (int i = 0; i < IVehicleCache::Count(); ++i) {
        IVehicleCache* cache = IVehicleCache::At(i);
        // Caches with the requester's owner get no vote, since the requester has already answered
        // for that owner.
        if (cache == nullptr || cache == requester || (requester != nullptr && cache->GetOwner() == requesterOwner))
            continue;
        if (cache->CanReleaseVehicleTo(identity, requester) == 0)
            return false;
    }
    return true;
}

} // namespace

// The vehicle is listed before its derived part exists, so the list must not be walked for budget
// records until construction has finished.
BudgetedVehicle::BudgetedVehicle() { Vehicles().push_back(this); }

void BudgetedVehicle::TellCachesOfRemoval()
{
    if (mCachesTold)
        return;
    // Set before the loop, so a cache that calls back into this function does not start a second
    // round.
    mCachesTold = true;
    // GetCacheIdentity is pure virtual here, so this must run while the derived object still
    // exists; the base destructor is too late.
    const UCOM::IUnknown* identity = GetCacheIdentity();
    for (int i = 0; i < IVehicleCache::Count(); ++i)
        if (IVehicleCache* cache = IVehicleCache::At(i))
            cache->OnVehicleRemoved(identity);
}

BudgetedVehicle::~BudgetedVehicle()
{
    auto& list = Vehicles();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

int BudgetedVehicle::Count() { return int(Vehicles().size()); }

BudgetedVehicle* BudgetedVehicle::At(int index)
{
    return index >= 0 && index < Count() ? Vehicles()[size_t(index)] : nullptr;
}

namespace VehicleBudget {

uint32_t GetUsedUnits()
{
    uint32_t used = uint32_t(sHeldUnits);
    for (const BudgetedVehicle* vehicle : Vehicles()) {
        const VehicleCost& cost = vehicle->GetBudgetRecord();
        if ((cost.flags & VehicleCost::kBudgetExempt) == 0)
            used += cost.cost;
    }
    return used;
}

uint32_t GetFreeUnits() { return kCapacity - GetUsedUnits(); }

bool CompareEvictionCandidates(const EvictionCandidate& a, const EvictionCandidate& b, uint32_t shortfall)
{
    // With a shortfall of 100, costs of 50, 200 and 100 sort as 100, 200, 50: the exact fit first,
    // then the largest.
    if (a.cost == b.cost)
        return a.sameTypeCount > b.sameTypeCount;
    if (a.cost == shortfall)
        return true;
    if (b.cost == shortfall)
        return false;
    return a.cost > b.cost;
}

bool MakeRoom(const Request& request)
{
    const uint32_t used = GetUsedUnits();
    if (request.units + used <= kCapacity)
        return true;
    const uint32_t shortfall = request.units + used - kCapacity;

    // An exempt vehicle records 33 units but never counts: removing it would free nothing, so it is
    // no candidate (counting its 33 towards the shortfall would let the budget overflow).
    std::vector<EvictionCandidate> candidates;
    for (BudgetedVehicle* vehicle : Vehicles()) {
        const VehicleCost& cost = vehicle->GetBudgetRecord();
        if ((cost.flags & VehicleCost::kBudgetExempt) != 0 || !MayRemove(vehicle, request.requester))
            continue;
        candidates.push_back(EvictionCandidate{vehicle, 0, cost.cost, cost.flags, cost.carType});
    }
    if (candidates.empty())
        return false;

    std::map<uint32_t, uint32_t> perType;
    // Counts every listed vehicle, including exempt ones and those the caches refused to release.
    for (const BudgetedVehicle* vehicle : Vehicles())
        ++perType[vehicle->GetBudgetRecord().carType];
    for (EvictionCandidate& candidate : candidates)
        candidate.sameTypeCount = perType[candidate.carType];
    // The stable sort leaves full ties in list order, so the vehicle constructed earlier goes
    // first.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [shortfall](const EvictionCandidate& a, const EvictionCandidate& b) {
                         return CompareEvictionCandidates(a, b, shortfall);
                     });

    uint64_t sum = 0;
    size_t keep = 0;
    // Takes the shortest prefix that covers the shortfall. With 950 used and 120 asked the
    // shortfall is 70; sorted costs of 60, 50 and 40 stop at 110, and the third vehicle stays.
    while (keep < candidates.size() && sum < shortfall)
        sum += candidates[keep++].cost;
    if (sum < shortfall)
        return false;
    candidates.resize(keep);

    for (const EvictionCandidate& candidate : candidates) {
        // A cache told of one removal may itself let go of a later candidate: skip one that went.
        auto& list = Vehicles();
        // Compares addresses only, so a candidate that has already been deleted is never
        // dereferenced.
        if (std::find(list.begin(), list.end(), candidate.vehicle) == list.end())
            continue;
        candidate.vehicle->TellCachesOfRemoval();
        // The destructor edits the vehicle list, which is why this loop walks the separate
        // candidate vector.
        delete candidate.vehicle;
    }
    return true;
}

void FlushReleasedVehicles() { PhysicsObject::Garbage().Flush(); }

bool Hold(uint32_t units, IVehicleCache* requester)
{
    // MakeRoom does not flush by itself; without this, released vehicles awaiting collection would
    // still count as used.
    FlushReleasedVehicles();
    Request request;
    request.name = "Hold";
    request.units = units;
    request.requester = requester;
    const bool ok = MakeRoom(request);
    // A failed hold adds nothing, so only a successful one is to be paired with ReleaseHold for
    // the same number of units.
    if (ok)
        sHeldUnits += int32_t(units);
    return ok;
}

void ReleaseHold(uint32_t units) { sHeldUnits -= int32_t(units); }

int32_t GetHeldUnits() { return sHeldUnits; }

void ResetHeldUnits() { sHeldUnits = 0; }

} // namespace VehicleBudget
