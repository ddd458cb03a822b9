/*
 * Moves vehicle orders between dealers and the factory until each is filled, cached or destroyed.
 * A dealer's order is copied into the pending list by CollectOrders, worked on by ProcessOrder,
 * and copied back to the dealer once finished. Obtain looks in the shared cache first and builds a
 * vehicle when that fails. AcquireVehicle skips the queue and runs ProcessOrder directly.
 * Attachment callbacks keep the factory's vehicle list and the cache in step with vehicles that
 * come and go.
 */
#include "game/world/WVehicleFactory.h"

#include "game/ai/public/AIInterfaces.h"

#include "game/core/UCrc32.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/public/IPhysics.h"
#include "game/physics/PhysicsObject.h"

#include <algorithm>

namespace {

// Incremented before use, so the first order gets 1. Copies of an order keep their serial, which
// is how a dealer recognises an order that has been through the pending list and back.
int gSerial = 0;
VehicleFactory::MissionCheck gMissionCheck = nullptr;

bool IsChopper(const IVehicle* v) { return v != nullptr && v->GetVehicleClass() == UCrc32::HashString("CHOPPER"); }

void KillVehicle(IVehicle* vehicle)
{
    ISimable* simable = nullptr;
    if (vehicle != nullptr && UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(vehicle), &simable))
        simable->Kill();
}

// The order's driver class matches an entry's own or the one its car type implies.
bool DriverMatches(const VehicleOrder& order, const VehicleOrder& entry)
{
    // An entry stored with class 5 whose parameters imply class 2 serves orders for 5 and for 2.
    const uint32_t want = order.params.driverClass;
    return want == entry.params.driverClass || want == entry.params.GetDriverClass();
}

const Sim::ActivityFactory::Prototype gPrototype("VehicleFactory", [](Sim::Param) -> Sim::IActivity* {
    if (!Sim::Activity::CanCreate())
        return nullptr;
    return new VehicleFactory;
});

} // namespace

// ---- orders ----

VehicleOrder::VehicleOrder(const VehicleParams& p, VehicleDealer* d, uint32_t g)
    : params(p), serial(++gSerial), dealer(d), goal(g)
{
}

int VehicleOrder::LastSerial() { return gSerial; }

std::list<VehicleOrder>& VehicleCache::Entries()
{
    // Built on the first call, so it can be used whatever order other statics are initialised in.
    static std::list<VehicleOrder> entries;
    return entries;
}

// ---- dealers ----

VehicleDealer::VehicleDealer(IVehicleCache* owner) : fOwner(owner)
{
    // Registration depends on a factory existing at this moment. Update collects from registered
    // dealers, so without it requests stay in the dealer's own list.
    if (IVehicleFactory* f = IVehicleFactory::Get())
        f->AddDealer(this);
}

VehicleDealer::~VehicleDealer()
{
    // Update walks the factory's raw dealer pointers, so this one must leave the list before the
    // dealer is gone.
    if (IVehicleFactory* f = IVehicleFactory::Get())
        f->RemoveDealer(this);
    // Drops the records without handing vehicles back; ReleaseAll is the call that returns them.
    fOrders.clear();
}

// Nothing is built here: the order waits for the next collection. The returned serial is what
// TakeDeliveredVehicle needs later.
int VehicleDealer::RequestVehicle(uint32_t vehicleKey, uint32_t driverClass, uint32_t flags, uint32_t goal)
{
    VehicleParams p(fOwner, driverClass, flags, vehicleKey, nullptr);
    p.direction = bVector3{0.0f, 0.0f, 0.0f};
    fOrders.emplace_back(p, this, goal);
    return fOrders.back().serial;
}

IVehicle* VehicleDealer::AcquireVehicle(VehicleOrder& order)
{
    IVehicleFactory* f = IVehicleFactory::Get();
    if (f == nullptr)
        return nullptr;
    order.params.creationFlags |= VehicleOrder::kFillAtOnce;
    order.status = VehicleOrder::kFillingNow;
    order.state = VehicleOrder::kRequested;
    f->ProcessOrder(order);
    // Overrides whatever ProcessOrder left, so the vehicle may still be loading when the caller
    // receives it. The finished state makes HoldsVehicle accept it and lets ReturnOrder send it to
    // the cache. A failed order is not stored, and the caller sees null.
    order.status = VehicleOrder::kFilledNow;
    order.state = VehicleOrder::kFinished;
    if (order.vehicle != nullptr)
        fOrders.push_back(order);
    return order.vehicle;
}

IVehicle* VehicleDealer::AcquireVehicle(uint32_t vehicleKey, uint32_t driverClass, uint32_t flags)
{
    VehicleOrder order(VehicleParams(fOwner, driverClass, flags, vehicleKey, nullptr), this, VehicleOrder::kNoGoal);
    return AcquireVehicle(order);
}

IVehicle* VehicleDealer::AcquireVehicle(const VehicleParams& params)
{
    VehicleOrder order(params, this, VehicleOrder::kNoGoal);
    return AcquireVehicle(order);
}

bool VehicleDealer::HoldsVehicle(const IVehicle* vehicle) const
{
    for (const VehicleOrder& o : fOrders)
        if (o.vehicle == vehicle)
            return o.state == VehicleOrder::kFinished || o.state == VehicleOrder::kReturning;
    return false;
}

IVehicle* VehicleDealer::TakeDeliveredVehicle(int serial, uint32_t* errorBits)
{
    for (VehicleOrder& o : fOrders) {
        if (o.serial != serial)
            continue;
        // Null has several meanings: an unknown serial, an order still with the factory, or a
        // failed one. The error bits are written just for a finished order, so callers should
        // initialise them.
        if (o.state != VehicleOrder::kFinished)
            return nullptr;
        if (errorBits != nullptr)
            *errorBits = o.params.resultFlags;
        // The failure bits can be read once, since a second call stops at the state test above.
        // After collection, ProcessOrder drops the order because it has no vehicle.
        if (o.vehicle == nullptr) {
            // A failed request goes back to the factory with the next collection.
            o.status = VehicleOrder::kReturnForDestroy;
            o.state = VehicleOrder::kReturning;
        }
        return o.vehicle;
    }
    return nullptr;
}

void VehicleDealer::ReleaseVehicle(IVehicle* vehicle)
{
    IVehicleFactory* f = IVehicleFactory::Get();
    if (f == nullptr)
        return;
    auto it = std::find_if(fOrders.begin(), fOrders.end(), [&](const VehicleOrder& o) { return o.vehicle == vehicle; });
    if (it == fOrders.end())
        return;
    it->status = IsChopper(vehicle) ? VehicleOrder::kReturnForDestroy : VehicleOrder::kReturnForCache;
    it->state = VehicleOrder::kReturning;
    // ProcessOrder copies the order into the cache when the vehicle is kept, so the record must
    // stay valid until it returns and is erased afterwards.
    f->ProcessOrder(*it);
    fOrders.erase(it);
}

void VehicleDealer::ReleaseAll()
{
    IVehicleFactory* f = IVehicleFactory::Get();
    if (f == nullptr)
        return;
    for (VehicleOrder& o : fOrders)
        f->ReturnOrder(o);
    fOrders.clear();
}

// Drops the record without killing or caching the vehicle, unlike ReleaseVehicle.
void VehicleDealer::ForgetVehicle(const IVehicle* vehicle)
{
    if (IVehicleFactory::Get() == nullptr)
        return;
    auto it = std::find_if(fOrders.begin(), fOrders.end(), [&](const VehicleOrder& o) { return o.vehicle == vehicle; });
    if (it != fOrders.end())
        fOrders.erase(it);
}

void VehicleDealer::CollectOrders()
{
    IVehicleFactory* f = IVehicleFactory::Get();
    if (f == nullptr)
        return;
    // QueueOrder answers true once it has stored a copy, and the dealer then drops its own, so the
    // order is not held twice. With requested, finished and returning orders in the list, the
    // finished one stays.
    for (auto it = fOrders.begin(); it != fOrders.end();)
        it = f->QueueOrder(*it) ? fOrders.erase(it) : std::next(it);
}

// ---- the factory ----

void VehicleFactory::SetMissionCheck(MissionCheck check) { gMissionCheck = check; }

VehicleFactory::VehicleFactory() : Sim::Activity(3), IVehicleCache(AsObject())
{
    sInstance = this;
    // Entries left from an earlier factory are forgotten (their vehicles are not touched).
    VehicleCache::Entries().clear();
    // Room for thirty avoids early reallocation; it is not a limit, as OnAttached can grow the
    // list further.
    fVehicles.reserve(30);
    fTask = AddTask(kTaskPhase, 1.0f, 0.5f, Sim::TASK_PER_FRAME);
    fFlushHandler = Pellian::Handler::Register(
        Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void* user) {
                // The size test comes before the cast so that a message too short to hold the flag
                // word is ignored.
                if (m.size >= sizeof(MFlushVehicles))
                    static_cast<VehicleFactory*>(user)->Flush(reinterpret_cast<const MFlushVehicles&>(m).fFlags);
            },
            this, MFlushVehicles::kType, 0, true),
        UCrc32::Constant("VehicleCache"));
}

VehicleFactory::~VehicleFactory()
{
    // The task and the message handler both lead back into this object, so they are removed before
    // its lists are emptied.
    Sim::RemoveTask(fTask);
    Pellian::Handler::Unregister(&fFlushHandler);
    fDealers.clear();
    fPending.clear();
    fVehicles.clear();
    // If a newer factory has taken over the instance pointer, destroying this one must leave it
    // alone.
    if (sInstance == this)
        sInstance = nullptr;
}

void VehicleFactory::AddDealer(VehicleDealer* dealer) { fDealers.push_back(dealer); }

void VehicleFactory::RemoveDealer(VehicleDealer* dealer) { fDealers.remove(dealer); }

bool VehicleFactory::OnTask(int32_t task, float dt)
{
    (void)dt;
    if (task != fTask)
        return false;
    Update();
    return true;
}

void VehicleFactory::Update()
{
    fDeliveries = 0;
    // Walks a copy, so a dealer joining or leaving during collection cannot invalidate the
    // iteration.
    for (VehicleDealer* d : std::vector<VehicleDealer*>(fDealers.begin(), fDealers.end()))
        d->CollectOrders();
    // False means the order is done with and leaves the list; true keeps it for the pass below or
    // for a later tick.
    for (auto it = fPending.begin(); it != fPending.end();)
        it = ProcessOrder(*it) ? std::next(it) : fPending.erase(it);
    for (auto it = fPending.begin(); it != fPending.end();) {
        if (it->state != VehicleOrder::kFinished) {
            ++it;
            continue;
        }
        // The factory lets go of the vehicle before the dealer gets the order. A vehicle served
        // from the cache has already lost its entry in SearchCache, so detaching costs the dealer
        // nothing.
        if (it->vehicle != nullptr)
            Detach(it->vehicle);
        if (it->dealer != nullptr)
            it->dealer->Orders().push_back(*it);
        it = fPending.erase(it);
    }
}

bool VehicleFactory::QueueOrder(const VehicleOrder& order)
{
    if (order.state != VehicleOrder::kReturning && order.state != VehicleOrder::kRequested)
        return false;
    fPending.push_back(order);
    return true;
}

// The state decides the vehicle's fate. A delivered order has not yet been seen to finish loading,
// so its vehicle is destroyed; a finished one is cached; a returning one keeps the status chosen
// earlier. A finished order that failed has no vehicle, and ProcessOrder ignores it.
void VehicleFactory::ReturnOrder(VehicleOrder& order)
{
    switch (order.state) {
    case VehicleOrder::kDelivered:
        order.status = VehicleOrder::kReturnForDestroy;
        order.state = VehicleOrder::kReturning;
        ProcessOrder(order);
        break;
    case VehicleOrder::kReturning:
        ProcessOrder(order);
        break;
    case VehicleOrder::kFinished:
        order.status = VehicleOrder::kReturnForCache;
        order.state = VehicleOrder::kReturning;
        ProcessOrder(order);
        break;
    default:
        break; // a request not yet collected is dropped by its dealer
    }
}

bool VehicleFactory::ProcessOrder(VehicleOrder& order)
{
    if (order.state == VehicleOrder::kReturning) {
        if (order.vehicle == nullptr)
            return false;
        if (order.status == VehicleOrder::kReturnForDestroy) {
            KillVehicle(order.vehicle);
            return false;
        }
        // Status and owner are set before the push because the cache stores a copy.
        order.status = VehicleOrder::kCached;
        order.params.owner = this;
        VehicleCache::Entries().push_back(order);
        Attach(order.vehicle);
        return false;
    }
    if (order.state == VehicleOrder::kRequested) {
        // With three ordinary requests pending, the first success raises the count to 1 and the
        // other two wait for later ticks. A failure leaves the count at 0, so the next request is
        // still tried in the same tick.
        if ((order.params.creationFlags & VehicleOrder::kFillAtOnce) == 0 && fDeliveries > 0)
            return true;
        if (Obtain(order)) {
            order.status = VehicleOrder::kLoading;
            order.state = VehicleOrder::kDelivered;
            Attach(order.vehicle);
            ++fDeliveries;
        } else {
            order.status = VehicleOrder::kFailed;
            order.state = VehicleOrder::kFinished;
        }
    }
    // Also reached by an order delivered just above, so a vehicle that is not loading finishes in
    // the same call. Orders delivered in earlier ticks come straight here until loading ends.
    if (order.status == VehicleOrder::kLoading && order.vehicle != nullptr && !order.vehicle->IsLoading()) {
        order.state = VehicleOrder::kFinished;
        // After a loose cache match, modelKey is the cached entry's key, not the one first
        // requested.
        order.status = order.vehicle->GetAttributes().GetCollectionKey() == order.params.modelKey
                           ? VehicleOrder::kReady
                           : VehicleOrder::kReadyOtherKey;
    }
    return true;
}

bool VehicleFactory::Obtain(VehicleOrder& order)
{
    if (!order.params.ResolvePresetRide())
        return false;
    if (SearchCache(order))
        return true;
    if ((order.params.creationFlags & VehicleOrder::kCacheOnly) != 0) {
        order.params.SetFlags(VehicleOrder::kNotCached);
        return false;
    }
    ISimable* made = Seam<IPhysics>::Get().CreatePhysicsObject(VehicleParams::kVehicleClass, &order.params);
    if (made == nullptr) {
        order.params.SetFlags(VehicleOrder::kNothingBuilt);
        return false;
    }
    IVehicle* vehicle = nullptr;
    if (!UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(made), &vehicle)) {
        order.params.SetFlags(VehicleOrder::kNoVehicle);
        // The object exists but is no vehicle, so it is killed here; no order would keep track of
        // it.
        made->Kill();
        return false;
    }
    order.vehicle = vehicle;
    // A new vehicle's AI starts without a goal, or with the one the order names. (A cached vehicle
    // keeps its AI as it was.)
    if (IVehicleAI* ai = vehicle->GetVehicleAI()) {
        ai->SetGoal(0);
        if (order.goal != VehicleOrder::kNoGoal)
            ai->SetGoal(order.goal);
    }
    return true;
}

bool VehicleFactory::SearchCache(VehicleOrder& order)
{
    auto& cache = VehicleCache::Entries();
    const VehicleParams& want = order.params;
    // Exact pass. Creation flags are compared by exclusive or: 5 against 1 leaves 4, which rejects
    // the entry only if that bit is in kExactMatchBits. Other differing bits are ignored.
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        const VehicleParams& have = it->params;
        if (have.garageRideSource == want.garageRideSource && have.customisation == want.customisation &&
            have.presetRideKey == want.presetRideKey && have.modelKey == want.modelKey && DriverMatches(order, *it) &&
            have.constructed == want.constructed &&
            ((have.creationFlags ^ want.creationFlags) & VehicleOrder::kExactMatchBits) == 0) {
            it->vehicle->SetDriverClass(int(want.driverClass));
            order.vehicle = it->vehicle;
            cache.erase(it);
            return true;
        }
    }
    // The looser pass needs an order that asks for a loose match or refuses a new build.
    if ((want.creationFlags & (VehicleOrder::kLooseMatch | VehicleOrder::kCacheOnly)) == 0)
        return false;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (IsChopper(it->vehicle) || !DriverMatches(order, *it))
            continue;
        if ((want.creationFlags & VehicleOrder::kSameParent) != 0 &&
            it->params.vehicleAttributes.GetParentKey() != want.vehicleAttributes.GetParentKey())
            continue;
        // The order takes on the entry's description so that it fits the vehicle supplied, which
        // matters when it is cached and matched again. Both p and want refer to order.params, so
        // tests on want must come before these writes, and the entry may be erased only after
        // them.
        VehicleParams& p = order.params;
        const VehicleParams& have = it->params;
        order.vehicle = it->vehicle;
        p.garageRideSource = have.garageRideSource;
        p.customisation = have.customisation;
        p.presetRideKey = have.presetRideKey;
        p.modelKey = have.modelKey;
        p.vehicleAttributes = have.vehicleAttributes;
        p.constructed = have.constructed;
        p.budget = have.budget;
        order.vehicle->SetDriverClass(int(p.driverClass));
        cache.erase(it);
        return true;
    }
    return false;
}

int VehicleFactory::CanReleaseVehicle(const UCOM::IUnknown* vehicle)
{
    // Compared as IUnknown pointers, because the IVehicle pointer of the same object may hold a
    // different address.
    auto held = std::find_if(fVehicles.begin(), fVehicles.end(),
                             [&](IVehicle* v) { return static_cast<const UCOM::IUnknown*>(v) == vehicle; });
    if (held == fVehicles.end())
        return 1;
    if ((*held)->IsLoading())
        return 0;
    // A vehicle in a pending order is still needed. One that merely sits in the cache may be
    // released, and OnVehicleRemoved then clears its entry.
    for (const VehicleOrder& o : fPending)
        if (o.vehicle == *held)
            return 0;
    return 1;
}

void VehicleFactory::OnVehicleRemoved(const UCOM::IUnknown* vehicle)
{
    const auto same = [vehicle](const IVehicle* v) {
        // Failed orders carry a null vehicle; the test keeps them from matching a null argument.
        return v != nullptr && static_cast<const UCOM::IUnknown*>(v) == vehicle;
    };
    auto it = std::find_if(fPending.begin(), fPending.end(), [&](const VehicleOrder& o) { return same(o.vehicle); });
    if (it != fPending.end())
        fPending.erase(it);
    // A cached or held vehicle destroyed by someone else goes from the cache now: by the time
    // its attachments let go of the factory it no longer answers as a vehicle, and an entry left
    // behind would point at freed memory (the next flush reads it).
    fVehicles.erase(std::remove_if(fVehicles.begin(), fVehicles.end(), same), fVehicles.end());
    VehicleCache::Entries().remove_if([&](const VehicleOrder& o) { return same(o.vehicle); });
}

void VehicleFactory::OnAttached(IAttachable* other)
{
    IVehicle* vehicle = nullptr;
    // A vehicle can be attached when cached and again when reissued, so the list is searched first
    // to avoid duplicates.
    if (UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(other), &vehicle) &&
        std::find(fVehicles.begin(), fVehicles.end(), vehicle) == fVehicles.end())
        fVehicles.push_back(vehicle);
}

void VehicleFactory::OnDetached(IAttachable* other)
{
    IVehicle* vehicle = nullptr;
    if (!UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(other), &vehicle))
        return;
    fVehicles.erase(std::remove(fVehicles.begin(), fVehicles.end(), vehicle), fVehicles.end());
    auto& cache = VehicleCache::Entries();
    auto it = std::find_if(cache.begin(), cache.end(), [&](const VehicleOrder& o) { return o.vehicle == vehicle; });
    if (it != cache.end())
        cache.erase(it);
}

void VehicleFactory::Flush(uint32_t flags)
{
    const bool mission = gMissionCheck != nullptr && gMissionCheck();
    // Bit 0x100 flushes regardless; 0x20 needs a mission. Without one, 0x20 returns here while
    // 0x120 goes on.
    if ((flags & 0x100) == 0 && !((flags & 0x20) != 0 && mission))
        return;
    auto& cache = VehicleCache::Entries();
    for (auto it = cache.begin(); it != cache.end();) {
        if (it->vehicle != nullptr && it->vehicle->GetDriverClass() == 3) {
            IVehicle* v = it->vehicle;
            // The entry goes before the kill: if killing leads to OnDetached or OnVehicleRemoved,
            // they find nothing to erase and the iterator stays valid.
            it = cache.erase(it);
            KillVehicle(v);
        } else {
            ++it;
        }
    }
    // The killed vehicles are deleted before the handler returns.
    PhysicsObject::Garbage().Flush();
}
