/*
 * Resolves which vehicle a creation record means, prices it and asks the budget for room.
 * ResolvePresetRide settles the model key and loads the vehicle attributes; GetDriverClass and
 * ReserveBudget read those attributes, so it has to run first. Both reach the car type the same
 * way: the MODEL string is hashed, and the hash is looked up in the render side's car type table.
 * The helpers at the top read and write single attributes and give null or 0 when one is absent.
 */
#include "game/physics/VehicleParams.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/engine/Seam.h"
#include "game/frontend/public/IGarage.h"
#include "game/physics/VehicleBudget.h"
#include "game/render/public/ICarRender.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kMinCost = 33;

uint32_t Key(const char* name) { return Attrib::StringToKey(name); }

} // namespace

// ---- the vehicle attributes ----

namespace VehicleAttributes {

const char* NameString(const Attrib::Instance& attributes, uint32_t key)
{
    return attributes.ValueOr<const char*>(key, nullptr);
}

uint32_t Word(const Attrib::Instance& attributes, uint32_t key)
{
    // A missing attribute and a stored 0 look the same to the caller.
    return attributes.ValueOr<uint32_t>(key, 0);
}

Attrib::Collection* Reference(const Attrib::Instance& attributes, uint32_t key)
{
    const auto* ref =
        static_cast<const Attrib::RefSpec*>(attributes.GetAttributePointerOfSize(key, 0, sizeof(Attrib::RefSpec)));
    if (ref == nullptr)
        return nullptr;
    // Resolved through a copy, so the attribute data keeps no cached reference.
    const Attrib::RefSpec copy(ref->GetClassKey(), ref->GetCollectionKey());
    return copy.GetCollection();
}

uint32_t ReferenceKey(const Attrib::Instance& attributes, uint32_t key)
{
    const auto* ref =
        static_cast<const Attrib::RefSpec*>(attributes.GetAttributePointerOfSize(key, 0, sizeof(Attrib::RefSpec)));
    // Returns the stored key without resolving it, so a nonzero result does not prove that the
    // collection exists.
    return ref != nullptr ? ref->GetCollectionKey() : 0;
}

bool SetReference(Attrib::Collection* collection, uint32_t key, uint32_t targetClass, uint32_t target)
{
    if (collection == nullptr)
        return false;
    // An attribute of the class's layout needs no node of its own.
    if (collection->FindOwnNode(key) == nullptr)
        collection->Add(key, 1);
    Attrib::Instance instance(collection, nullptr);
    const Attrib::Attribute references = instance.Get(key);
    // The size check protects the cast below from an attribute that holds something other than
    // references.
    if (!references.IsValid() || references.GetTypeDesc().GetSize() != sizeof(Attrib::RefSpec))
        return false;
    // Element 0 must exist before its pointer is taken, so an empty array is first given one
    // element.
    if (references.GetLength() == 0)
        const_cast<Attrib::Attribute&>(references).SetLength(1);
    auto* reference = static_cast<Attrib::RefSpec*>(collection->GetAttributePointer(key, 0));
    if (reference == nullptr)
        return false;
    reference->SetKeys(targetClass, target);
    return true;
}

const char* ModelName(const Attrib::Instance& attributes) { return NameString(attributes, Key("MODEL")); }

// Multiplies by 33 and adds each byte, modulo 2^32. "A" gives 0xFFFFFFFF * 33 + 65, which wraps to
// 32, and "AB" then gives 32 * 33 + 66 = 1122. A null or empty name gives 0xFFFFFFFF. The cast to
// uint8_t keeps bytes above 127 from being sign-extended, so the hash is the same whether char is
// signed or not.
uint32_t ModelNameHash(const char* name)
{
    uint32_t h = 0xFFFFFFFFu;
    for (const char* p = name != nullptr ? name : ""; *p != '\0'; ++p)
        h = h * 33u + uint8_t(*p);
    return h;
}

} // namespace VehicleAttributes

// ---- the record ----

bool VehicleParams::ResolvePresetRide()
{
    // The paint screen's ride state is not a ride to build a vehicle from.
    if (garageRideSource != nullptr && garageRideSource == Seam<IGarage>::Get().GetPaintStateManager())
        garageRideSource = nullptr;
    // Runs only when no preset was given. A preset ride with the model's own key wins; otherwise
    // the attributes already held by the record may name a default one. If neither exists, the
    // model key is used directly.
    if (modelKey != 0 && presetRideKey == 0) {
        if (Attrib::FindCollection(PresetRideClassKey(), modelKey) != nullptr) {
            presetRideKey = modelKey;
        } else if (vehicleAttributes.GetCollection() != nullptr) {
            const char* preset = VehicleAttributes::NameString(vehicleAttributes, Key("DefaultPresetRide"));
            if (preset != nullptr && preset[0] != '\0')
                presetRideKey = Attrib::StringToKey(preset);
        }
    }
    if (presetRideKey != 0) {
        Attrib::Collection* preset = Attrib::FindCollection(PresetRideClassKey(), presetRideKey);
        if (preset == nullptr) {
            // Fails before the vehicle attributes are replaced, and the flag tells this case apart
            // from a missing vehicle collection.
            SetFlags(kNoPresetRide);
            return false;
        }
        const Attrib::Instance ride(preset, nullptr);
        // The preset's car type overrides any model key the caller supplied.
        modelKey = VehicleAttributes::ReferenceKey(ride, Key("CarType"));
    }
    vehicleAttributes.SetCollection(Attrib::FindCollection(PVehicleClassKey(), modelKey));
    if (vehicleAttributes.GetCollection() != nullptr)
        return true;
    SetFlags(kNoVehicleCollection);
    return false;
}

uint32_t VehicleParams::GetDriverClass() const
{
    if (vehicleAttributes.GetCollection() == nullptr)
        return driverClass;
    ICarRender& parts = Seam<ICarRender>::Get();
    const uint32_t carType = parts.GetCarTypeFromHash(VehicleAttributes::ModelNameHash(VehicleAttributes::ModelName(vehicleAttributes)));
    CarTypeInfo info;
    // A car type of 0 means the hash was not recognised. The record's own driver class then
    // stands, as it does for categories above 2.
    if (carType == 0 || !parts.FindCarTypeInfo(carType, &info))
        return driverClass;
    switch (info.category) {
    case 0: return 3;
    case 1: return 2;
    case 2: return 1;
    default: return driverClass;
    }
}

VehicleCost VehicleParams::GetVehicleCostOfModel(const char* modelName, uint32_t creationFlags)
{
    VehicleCost cost;
    cost.flags = creationFlags;
    ICarRender& parts = Seam<ICarRender>::Get();
    cost.carType = parts.GetCarTypeFromHash(VehicleAttributes::ModelNameHash(modelName));
    CarTypeInfo info;
    // The short-circuit matters: info is filled only when the lookup succeeds, so later uses
    // depend on this flag.
    const bool known = cost.carType != 0 && parts.FindCarTypeInfo(cost.carType, &info);
    if (known && info.flagD9102C65)
        cost.flags |= VehicleCost::kCarTypeFlag;
    // A known type is clamped to 33 to 1000, so a table value of 0 becomes 33 and 1500 becomes
    // 1000. The result is 0 only for an unknown type, which returns below without kCarTypeKnown;
    // ReserveBudget takes that as failure.
    const uint32_t budget = known ? uint32_t(std::clamp<int32_t>(info.budget, int32_t(kMinCost), int32_t(VehicleBudget::kCapacity))) : 0;
    if (budget == 0)
        return cost;
    cost.flags |= VehicleCost::kCarTypeKnown;
    if ((creationFlags & VehicleCost::kBudgetExempt) == 0)
        cost.cost = budget;
    // Applies to exempt vehicles too: the table budget is not copied for them, yet their record
    // still shows at least the minimum.
    cost.cost = std::max(cost.cost, kMinCost);
    return cost;
}

VehicleCost VehicleParams::GetVehicleCost(const Attrib::Instance& vehicle, uint32_t, const CarCustomisation*,
                                          uint32_t creationFlags)
{
    // Driver class and customisation do not affect the price; only the model name and the creation
    // flags do.
    return GetVehicleCostOfModel(VehicleAttributes::ModelName(vehicle), creationFlags);
}

bool VehicleParams::ReserveBudget()
{
    budget = GetVehicleCost(vehicleAttributes, driverClass, customisation, creationFlags);
    if ((budget.flags & VehicleCost::kCarTypeKnown) == 0)
        return false;
    // Exempt vehicles succeed here, before the trailer is priced and without needing an owner.
    if ((creationFlags & kExemptFromBudget) != 0)
        return true;
    std::vector<VehicleCost> costs{budget};
    // The trailer goes into the same request, so room is found for both or neither: a car of 300
    // with a trailer of 120 asks for 420 units.
    if (Attrib::Collection* trailer = VehicleAttributes::Reference(vehicleAttributes, Key("Trailer")))
        costs.push_back(GetVehicleCost(Attrib::Instance(trailer, nullptr), driverClass, nullptr, creationFlags));
    // Must come before MakeRoom, which counts every vehicle still listed and could otherwise evict
    // one to make up for units about to be freed.
    VehicleBudget::FlushReleasedVehicles();
    uint32_t units = 0;
    for (const VehicleCost& cost : costs)
        units += cost.cost;
    if (owner == nullptr)
        return false;
    VehicleBudget::Request request;
    const char* name = VehicleAttributes::ModelName(vehicleAttributes);
    request.name = name != nullptr ? name : "";
    request.units = units;
    // Points into the local vector, so the request is valid only for the duration of this call.
    request.costs = costs.data();
    request.costCount = costs.size();
    request.requester = owner;
    // Success only means there is room now; nothing is held. The units start to count when the new
    // vehicle joins the budget's list on construction.
    return VehicleBudget::MakeRoom(request);
}
