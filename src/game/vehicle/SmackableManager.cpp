/*
 * Caps the number of full rigid-body props by turning listed ones into simple bodies. A repeating
 * task sorts the list and simplifies at most one prop per run; a request for one more full prop
 * can simplify another in between, using the order the last run left. Props are held as raw
 * pointers, so a prop has to be unregistered before it is destroyed.
 */
#include "game/vehicle/SmackableManager.h"

#include "game/engine/Seam.h"
#include "game/online/public/IOnline.h"
#include "game/physics/PVehicle.h"
#include "game/vehicle/RBSmackable.h"
#include "game/vehicle/SimpleRigidBody.h"

#include <algorithm>
#include <memory>

namespace {

SmackableManager*& Instance()
{
    static SmackableManager* manager = nullptr;
    return manager;
}

} // namespace

SmackableCaps GetSmackableCaps(bool online, int vehicles)
{
    if (!online || vehicles <= 1)
        return {50, 16};
    // With 3 vehicles the periodic work starts simplifying at 9 full props, as 13 < 5 + 9, and
    // rests at 8.
    if (vehicles <= 3)
        return {13, 5};
    if (vehicles <= 6)
        return {12, 5};
    return {10, 4};
}

SmackableManager& SmackableManager::Get()
{
    if (Instance() == nullptr)
        Instance() = new SmackableManager();
    return *Instance();
}

bool SmackableManager::Exists() { return Instance() != nullptr; }

void SmackableManager::Destroy()
{
    delete Instance();
    Instance() = nullptr;
}

SmackableManager::SmackableManager() : Sim::Object(1) { fTask = AddTask(kTaskPhase, kTaskRate, 0.0f, Sim::TASK_PER_TICK); }

SmackableManager::~SmackableManager() { RemoveTask(fTask); }

bool SmackableManager::Register(ISmackableProp* prop)
{
    if (prop == nullptr || int(fProps.size()) >= kMaxProps)
        return false;
    // A prop already listed is not added twice, yet the call still succeeds.
    if (std::find(fProps.begin(), fProps.end(), prop) == fProps.end())
        fProps.push_back(prop);
    return true;
}

void SmackableManager::Unregister(ISmackableProp* prop)
{
    fProps.erase(std::remove(fProps.begin(), fProps.end(), prop), fProps.end());
}

int SmackableManager::CountFullProps() { return RBSmackable::CountLive(); }

SmackableCaps SmackableManager::CurrentCaps()
{
    return GetSmackableCaps(Seam<IOnline>::Get().IsClockSynced(), PVehicle::CountLive());
}

bool SmackableManager::SimplifyOne()
{
    for (ISmackableProp* prop : fProps) {
        if (!prop->CanBecomeSimple())
            continue;
        // A simple body needs a slot on the urgent limit.
        if (SimpleRigidBody::CountLive() >= SimpleRigidBody::kSlots)
            return false;
        // A prop that fails to convert is passed over and the next one is tried.
        if (prop->MakeSimple())
            return true;
    }
    return false;
}

// The order matters: SimplifyOne changes a prop, so it runs only once the cap is reached.
bool SmackableManager::MayAddFullProp() { return CountFullProps() < CurrentCaps().cap || SimplifyOne(); }

void SmackableManager::Update()
{
    std::stable_sort(fProps.begin(), fProps.end(), [](const ISmackableProp* a, const ISmackableProp* b) {
        const float pa = a->GetDisposalPriority(), pb = b->GetDisposalPriority();
        if (pa != pb)
            return pa > pb;
        // Handles break ties, so equal priorities do not depend on registration order.
        return a->GetPropHandle() < b->GetPropHandle();
    });
    const SmackableCaps caps = CurrentCaps();
    if (caps.cap < caps.margin + CountFullProps())
        SimplifyOne();
}

bool SmackableManager::OnTask(int32_t task, float)
{
    if (task != fTask)
        return false;
    Update();
    return true;
}
