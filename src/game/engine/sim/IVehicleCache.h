#pragma once
// The vehicle-cache protocol: every owner of vehicles (the vehicle factory, game states, scenes,
// trucks with trailers) answers whether a vehicle of its may be dropped and hears when one is gone.
#include "game/core/ucom/UCOMObject.h"

constexpr int kMaxVehicleCaches = 38;

// A vehicle's cache interface. Constructing one adds it to its owner and enters it in the global
// list of vehicle caches (at most 38; one that finds the list full is not listed and says so);
// destroying it takes it out of the list (every entry equal to it) and out of its owner.
class IVehicleCache : public UCOM::IUnknown {
public:
    static const char* InterfaceId() { return "IVehicleCache"; }
    explicit IVehicleCache(UCOM::Object* owner);
    ~IVehicleCache() override;

    // The cache's name, whether the vehicle factory may take a vehicle back (1) or not (0), and the
    // notice that a vehicle was taken back.
    virtual const char* GetName() const { return ""; }
    virtual int CanReleaseVehicle(const UCOM::IUnknown* vehicle) { (void)vehicle; return 1; }
    virtual void OnVehicleRemoved(const UCOM::IUnknown* vehicle) { (void)vehicle; }
    // The same question when the cache `requester` wants the vehicle (null when nobody asks): a
    // cache whose answer depends on who asks overrides it; the others answer as above.
    virtual int CanReleaseVehicleTo(const UCOM::IUnknown* vehicle, const IVehicleCache* requester)
    {
        (void)requester;
        return CanReleaseVehicle(vehicle);
    }

    static int Count();
    // The cache at `index` in list order, or null.
    static IVehicleCache* At(int index);
};
