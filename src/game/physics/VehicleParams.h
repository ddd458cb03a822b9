#pragma once
// "VehicleParams": what the physics object factory makes a "PVehicle" from, and the budget record
// (cost, flags, car type) computed for it.
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/math/bVector.h"

#include <cstdint>

class IVehicleCache;
class RideInfo;
struct CarCustomisation;
namespace Physics::Info {
struct PerformanceTable;
}

// A vehicle's share of the vehicle budget: its cost in units, its vehicle flags (the creation flags
// plus kCarTypeKnown and kCarTypeFlag) and its car type id.
struct VehicleCost {
    static constexpr uint32_t kCarTypeKnown = 0x1;
    static constexpr uint32_t kFlag1 = 0x2;
    static constexpr uint32_t kCarTypeFlag = 0x20;  // the car type's boolean attribute 0xd9102c65
    static constexpr uint32_t kBudgetExempt = 0x200;
    static constexpr uint32_t kFlag11 = 0x800;
    uint32_t cost = 0;
    uint32_t flags = 0;
    uint32_t carType = 0;
};
static_assert(sizeof(VehicleCost) == 12);

// The vehicle classes a vehicle record's CLASS attribute names, each the name hash of its text, made
// once. The behaviours test CAR, CHOPPER, TRAILER and TRACTOR; the others are kept for data that
// names them.
struct VehicleClassKeys {
    uint32_t car = UCrc32::HashString("CAR");
    uint32_t submarine = UCrc32::HashString("SUBMARINE");
    uint32_t chopper = UCrc32::HashString("CHOPPER");
    uint32_t bike = UCrc32::HashString("BIKE");
    uint32_t boat = UCrc32::HashString("BOAT");
    uint32_t snowmobile = UCrc32::HashString("SNOWMOBILE");
    uint32_t hover = UCrc32::HashString("HOVER");
    uint32_t plane = UCrc32::HashString("PLANE");
    uint32_t tank = UCrc32::HashString("TANK");
    uint32_t trailer = UCrc32::HashString("TRAILER");
    uint32_t train = UCrc32::HashString("TRAIN");
    uint32_t transport = UCrc32::HashString("TRANSPORT");
    uint32_t rc = UCrc32::HashString("RC");
    uint32_t tractor = UCrc32::HashString("TRACTOR");
};
inline const VehicleClassKeys& GetVehicleClassKeys()
{
    static const VehicleClassKeys keys;
    return keys;
}

struct VehicleParams {
    static constexpr uint32_t kTypeKey = UCrc32::Constant("VehicleParams");
    static uint32_t TypeKey() { return kTypeKey; }
    // The factory's class name for vehicles.
    static constexpr uint32_t kVehicleClass = UCrc32::Constant("PVehicle");
    // The attribute classes the record binds.
    static uint32_t PVehicleClassKey();
    static uint32_t PresetRideClassKey();
    // The vehicle collection a vehicle falls back to when its own car type is not loaded.
    static constexpr const char* kDefaultVehicleName = "trf_car_stw_83";
    static uint32_t DefaultVehicleKey();

    // Result flags written by the preset-ride resolution and the vehicle factory.
    enum Result : uint32_t {
        kNoVehicleCollection = 0x1,
        kNoPresetRide = 0x4,
        kBudgetRefused = 0x08,
        kNoCarTypeRecord = 0x20,
        kNoRigidBodySlot = 0x80,
        kPartsNotApplied = 0x200,
        kPerformanceNotMatched = 0x400,
        kNoTuning = 0x800,
    };
    // Creation flags given by the creator.
    enum Creation : uint32_t {
        kNitrousFull = 0x08,
        kNitrousEmpty = 0x10,
        kExemptFromBudget = 0x200,
        kPlaceOnGround = 0x400,
    };

    uint32_t typeKey = kTypeKey;
    const void* self = this;
    uint32_t resultFlags = 0;
    uint32_t creationFlags = 0;
    uint32_t driverClass = 0;
    IVehicleCache* owner = nullptr;           // the requesting cache: asked first when room is made
    const void* garageRideSource = nullptr;   // the front end's ride state, or null
    uint32_t presetRideKey = 0;
    uint32_t modelKey = 0;                    // the vehicle key: a pvehicle key or a preset ride key
    Attrib::Instance vehicleAttributes;       // bound to the vehicle key
    uint32_t constructed = 1;
    VehicleCost budget;
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 1.0f};
    const RideInfo* rideInfo = nullptr;       // null: the factory builds the car's own
    const CarCustomisation* customisation = nullptr;
    union {
        int32_t extraInt = 0;                 // racer slot or spawner argument
        float extraFloat;                     // the performance to match
    };
    const void* selfAgain = this;
    // A performance request: the target rating (normalised values and class) the vehicle's upgrades
    // are blended to reach at creation; null for none. The creator keeps it for the creation.
    const Physics::Info::PerformanceTable* performanceTarget = nullptr;

    VehicleParams() = default;
    // Plain: at the origin facing +z.
    VehicleParams(IVehicleCache* requester, uint32_t driver, uint32_t flags, uint32_t vehicleKey, const RideInfo* ride);
    // With a place (spawners, trailers, fragments).
    VehicleParams(IVehicleCache* requester, uint32_t driver, uint32_t flags, uint32_t vehicleKey, const bVector3& at,
                  const bVector3& facing, const RideInfo* ride, int32_t extra);
    // With a place and a customisation.
    VehicleParams(IVehicleCache* requester, uint32_t driver, uint32_t flags, uint32_t vehicleKey, const bVector3& at,
                  const bVector3& facing, const CarCustomisation* custom, float extra);
    // With a place, ride info and a customisation.
    VehicleParams(IVehicleCache* requester, uint32_t driver, uint32_t flags, uint32_t vehicleKey, const bVector3& at,
                  const bVector3& facing, const RideInfo* ride, const CarCustomisation* custom, int32_t extra);
    // The record points at itself: a copy points at its own storage.
    VehicleParams(const VehicleParams& other) { *this = other; }
    VehicleParams& operator=(const VehicleParams& other);

    void SetFlags(uint32_t bits) { resultFlags |= bits; }
    // Binds the vehicle attributes, through a preset ride when the key names one; false (with
    // kNoPresetRide or kNoVehicleCollection) when it cannot.
    bool ResolvePresetRide();
    // The driver class the car type implies (category 0 racer, 1 police, 2 traffic), else the
    // stored one.
    uint32_t GetDriverClass() const;
    // The budget record of a vehicle: its car type's `Budget` clamped to [33, 1000] (an exempt
    // vehicle records 33 but never counts); cost 0 and kCarTypeKnown clear for an unknown type.
    static VehicleCost GetVehicleCost(const Attrib::Instance& vehicle, uint32_t driverClass,
                                      const CarCustomisation* customisation, uint32_t creationFlags);
    static VehicleCost GetVehicleCostOfModel(const char* modelName, uint32_t creationFlags);
    // Fills the budget record and makes room for the vehicle (and its trailer) in the vehicle
    // budget; false for an unknown car type, no requesting cache, or no room.
    bool ReserveBudget();

private:
    void Init(IVehicleCache* requester, uint32_t driver, uint32_t flags, uint32_t vehicleKey);
};

// ---- the record (header-only: creators need no physics library) ----

inline uint32_t VehicleParams::PVehicleClassKey() { return Attrib::StringToKey("pvehicle"); }
inline uint32_t VehicleParams::PresetRideClassKey() { return Attrib::StringToKey("presetride"); }
inline uint32_t VehicleParams::DefaultVehicleKey()
{
    static const uint32_t key = Attrib::StringToKey(kDefaultVehicleName);
    return key;
}

inline void VehicleParams::Init(IVehicleCache* requester, uint32_t driver, uint32_t flags, uint32_t vehicleKey)
{
    owner = requester;
    driverClass = driver;
    creationFlags = flags;
    modelKey = vehicleKey;
    vehicleAttributes.SetCollection(Attrib::FindCollection(PVehicleClassKey(), vehicleKey));
    constructed = 1;
    budget = VehicleCost{};
    resultFlags = 0;
}

inline VehicleParams::VehicleParams(IVehicleCache* requester, uint32_t driver, uint32_t flags, uint32_t vehicleKey,
                             const RideInfo* ride)
{
    Init(requester, driver, flags, vehicleKey);
    rideInfo = ride;
}

inline VehicleParams::VehicleParams(IVehicleCache* requester, uint32_t driver, uint32_t flags, uint32_t vehicleKey,
                             const bVector3& at, const bVector3& facing, const RideInfo* ride, int32_t extra)
{
    Init(requester, driver, flags, vehicleKey);
    position = at;
    direction = facing;
    rideInfo = ride;
    extraInt = extra;
}

inline VehicleParams::VehicleParams(IVehicleCache* requester, uint32_t driver, uint32_t flags, uint32_t vehicleKey,
                             const bVector3& at, const bVector3& facing, const CarCustomisation* custom, float extra)
{
    Init(requester, driver, flags, vehicleKey);
    position = at;
    direction = facing;
    customisation = custom;
    extraFloat = extra;
}

inline VehicleParams::VehicleParams(IVehicleCache* requester, uint32_t driver, uint32_t flags, uint32_t vehicleKey,
                             const bVector3& at, const bVector3& facing, const RideInfo* ride,
                             const CarCustomisation* custom, int32_t extra)
{
    Init(requester, driver, flags, vehicleKey);
    position = at;
    direction = facing;
    rideInfo = ride;
    customisation = custom;
    extraInt = extra;
}

inline VehicleParams& VehicleParams::operator=(const VehicleParams& other)
{
    if (this == &other)
        return *this;
    typeKey = other.typeKey;
    resultFlags = other.resultFlags;
    creationFlags = other.creationFlags;
    driverClass = other.driverClass;
    owner = other.owner;
    garageRideSource = other.garageRideSource;
    presetRideKey = other.presetRideKey;
    modelKey = other.modelKey;
    vehicleAttributes = other.vehicleAttributes;
    constructed = other.constructed;
    budget = other.budget;
    position = other.position;
    direction = other.direction;
    rideInfo = other.rideInfo;
    customisation = other.customisation;
    extraInt = other.extraInt;
    performanceTarget = other.performanceTarget;
    self = this;
    selfAgain = this;
    return *this;
}

// The texts the vehicle attributes keep: a name-string attribute holds the address of its text.
namespace VehicleAttributes {
// The text of the name-string attribute `key`, or null.
const char* NameString(const Attrib::Instance& attributes, uint32_t key);
// The first 32-bit element of attribute `key` (a key or a reference's collection key), or 0.
uint32_t Word(const Attrib::Instance& attributes, uint32_t key);
// The collection a reference attribute names (null when it does not bind), and its key.
Attrib::Collection* Reference(const Attrib::Instance& attributes, uint32_t key);
uint32_t ReferenceKey(const Attrib::Instance& attributes, uint32_t key);
// Points element 0 of `collection`'s own reference attribute `key` at collection `target` of class
// `targetClass` (the attribute is added with one element where the collection lacks it); false
// when the collection has no such attribute or it is not a reference.
bool SetReference(Attrib::Collection* collection, uint32_t key, uint32_t targetClass, uint32_t target);
// The model name ("MODEL").
const char* ModelName(const Attrib::Instance& attributes);
// The car part database's hash of a model name: h = h * 33 + byte from 0xFFFFFFFF; null hashes as
// the empty text.
uint32_t ModelNameHash(const char* name);
} // namespace VehicleAttributes
