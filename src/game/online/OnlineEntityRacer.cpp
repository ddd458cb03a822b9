/*
 * Keeps the live racers in a fixed table and joins each one's state calls to the extrapolated car
 * it derives from. Create fills a free slot and the destructor empties it, so lookups see only
 * living racers. Each state call binds the racer's view to the given car and passes it on with the
 * clock narrowed to float.
 */
#include "game/online/OnlineEntityRacer.h"

#include "game/online/OnlineRaceFlowWorld.h"
#include "game/render/cars/OnlineRaceState.h"

namespace {
OnlineEntityRacer* gLiveRacers[OnlineEntityRacer::kLiveRacers] = {};
} // namespace

OnlineEntityRacer* OnlineEntityRacer::Create(ISimable* vehicle, bool broadcast)
{
    // The slot is taken by reference so that the assignment lands in the table. With every slot
    // occupied, nothing is allocated.
    for (OnlineEntityRacer*& slot : gLiveRacers)
        if (slot == nullptr) {
            slot = new OnlineEntityRacer(vehicle, broadcast);
            return slot;
        }
    return nullptr;
}

OnlineEntityRacer* OnlineEntityRacer::FindByVehicle(const ISimable* vehicle)
{
    // Without this test, null would match a racer created with a null vehicle.
    if (vehicle == nullptr)
        return nullptr;
    for (OnlineEntityRacer* racer : gLiveRacers)
        if (racer != nullptr && racer->mVehicle == vehicle)
            return racer;
    return nullptr;
}

int OnlineEntityRacer::LiveCount()
{
    int n = 0;
    for (const OnlineEntityRacer* racer : gLiveRacers)
        n += racer != nullptr ? 1 : 0;
    return n;
}

OnlineEntityRacer::OnlineEntityRacer(ISimable* vehicle, bool broadcast)
    : mVehicle(vehicle), mBroadcast(broadcast), mView(vehicle)
{
}

OnlineEntityRacer::~OnlineEntityRacer()
{
    for (OnlineEntityRacer*& slot : gLiveRacers)
        if (slot == this)
            slot = nullptr;
}

// Each racer has a single view, so a later call with another car also redirects references
// returned earlier.
OnlineCarVehicle& OnlineEntityRacer::VehicleView(ISimable* car)
{
    mView.Bind(car != nullptr ? car : const_cast<ISimable*>(mVehicle));
    return mView;
}

void OnlineEntityRacer::RecordState(ISimable* car, double clock)
{
    if (car != nullptr)
        CaptureLocal(VehicleView(car), float(clock));
}

void OnlineEntityRacer::ApplyState(ISimable* car, double clock, float dt)
{
    if (car == nullptr)
        return;
    // The world lives only for this one update.
    OnlineRaceFlowWorld world;
    Update(VehicleView(car), dt, float(clock), world, OnlineRaceState::Get().state);
}

void OnlineEntityRacer::StoreState(ISimable* car, double clock)
{
    if (car != nullptr)
        RecordHistory(VehicleView(car), float(clock));
}
