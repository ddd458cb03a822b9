#pragma once
// Vehicle orders and the dealers that place them. The activities that borrow vehicles (the AI
// managers, in-game scenes) carry a dealer; the vehicle factory collects their orders once per
// tick, fills them (from its cache of returned vehicles first) and hands finished orders back.
#include "game/physics/VehicleParams.h"

#include <cstdint>
#include <list>

class IVehicle;
class IVehicleCache;
class VehicleDealer;

// The unit that travels between a dealer and the factory; lists hold copies.
struct VehicleOrder {
    // Status codes.
    enum Status : int {
        kReturnForCache = 1,
        kCached = 2,
        kReturnForDestroy = 3,
        kNew = 4,
        kFillingNow = 6,
        kLoading = 7,
        kFilledNow = 9,
        kReady = 10,
        kReadyOtherKey = 11,
        kFailed = 12,
    };
    // States.
    enum State : int { kReturning = 1, kRequested = 2, kDelivered = 3, kFinished = 4 };
    // Request flags (the parameters' creation flags) the factory reads.
    enum Flags : uint32_t {
        kExactMatchBits = 0x0A18,
        kFillAtOnce = 0x40,
        kLooseMatch = 0x80,
        kCacheOnly = 0x100,
        kSameParent = 0x2000,
    };
    // Error bits the factory writes into the parameters' result flags.
    enum Errors : uint32_t { kInvalid = 0x01, kNoPreset = 0x04, kNothingBuilt = 0x08, kNoVehicle = 0x10, kNotCached = 0x100 };

    // The AI's key for "no goal".
    static constexpr uint32_t kNoGoal = 0;

    VehicleOrder() = default;
    // A new order (status 4, state 2) with the next serial.
    VehicleOrder(const VehicleParams& params, VehicleDealer* dealer, uint32_t goal);

    VehicleParams params;
    int status = kNew;
    int state = kRequested;
    int serial = 0;
    VehicleDealer* dealer = nullptr;
    uint32_t goal = kNoGoal;
    int spare = 8;
    IVehicle* vehicle = nullptr;

    // The process-wide ticket counter's last value.
    static int LastSerial();
};

// The factory as dealers reach it: at most one, through the singleton.
class IVehicleFactory {
public:
    virtual ~IVehicleFactory() = default;
    virtual void AddDealer(VehicleDealer* dealer) = 0;
    virtual void RemoveDealer(VehicleDealer* dealer) = 0;
    virtual void ReturnOrder(VehicleOrder& order) = 0;
    // Takes a copy of an order in state 1 or 2; false for any other.
    virtual bool QueueOrder(const VehicleOrder& order) = 0;
    // Advances one order; false when it leaves the pending list.
    virtual bool ProcessOrder(VehicleOrder& order) = 0;
    virtual void Update() = 0;

    static IVehicleFactory* Get() { return sInstance; }

protected:
    static inline IVehicleFactory* sInstance = nullptr;
};

class VehicleDealer {
public:
    explicit VehicleDealer(IVehicleCache* owner);
    virtual ~VehicleDealer();
    VehicleDealer(const VehicleDealer&) = delete;
    VehicleDealer& operator=(const VehicleDealer&) = delete;

    // The owning activity's cache operations; the factory calls none of them.
    virtual void OnVehicleRemoved(IVehicle* vehicle) { (void)vehicle; }
    virtual const char* GetName() const { return "VehicleDealer"; }
    virtual bool CanReleaseVehicle(IVehicle* vehicle, IVehicleCache* asking)
    {
        (void)vehicle, (void)asking;
        return false;
    }

    // Places an order for the next factory update; answers its serial.
    int RequestVehicle(uint32_t vehicleKey, uint32_t driverClass, uint32_t flags, uint32_t goal);
    // Fills an order at once; the vehicle or null (always null without a factory).
    IVehicle* AcquireVehicle(VehicleOrder& order);
    IVehicle* AcquireVehicle(uint32_t vehicleKey, uint32_t driverClass, uint32_t flags);
    IVehicle* AcquireVehicle(const VehicleParams& params);
    // True when the first order holding the vehicle is finished (4) or returning (1).
    bool HoldsVehicle(const IVehicle* vehicle) const;
    // The finished order's vehicle (and its error bits); a failed one goes back to the factory.
    IVehicle* TakeDeliveredVehicle(int serial, uint32_t* errorBits);
    // Returns the vehicle: a helicopter to be destroyed, any other for the cache.
    void ReleaseVehicle(IVehicle* vehicle);
    void ReleaseAll();
    // Forgets the vehicle's order without telling the factory.
    void ForgetVehicle(const IVehicle* vehicle);
    // The factory's collection: every order the factory takes leaves the list.
    void CollectOrders();

    IVehicleCache* Owner() const { return fOwner; }
    std::list<VehicleOrder>& Orders() { return fOrders; }
    const std::list<VehicleOrder>& Orders() const { return fOrders; }

private:
    IVehicleCache* fOwner;
    std::list<VehicleOrder> fOrders;
};
