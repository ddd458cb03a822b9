/*
 * Turns a ride's installed parts, tier and slider positions into one private physics collection
 * that element 0 of the vehicle's level array refers to. Parts become an upgrade map, the map
 * blends the tier's base level towards its target level, and the result then passes through the
 * part alterations, the part modifications and, if asked, slider tuning. Each stage takes the
 * previous stage's instance, so their order matters. The vehicle instance is made dynamic before
 * its levels are read or its slot is written.
 */
#include "game/physics/UpgradeChain.h"

#include "game/physics/TuningSliders.h"
#include "game/physics/UpgradeAttribRead.h"
#include "game/physics/UpgradeBlend.h"

namespace Physics {
namespace Upgrades {
namespace {

// Points element 0 of the vehicle's levels at the collection (levels the vehicle inherits are
// first copied into its own); the resolved reference keeps the collection alive.
void SetCurrentPhysics(Attrib::Instance& vehicle, const Attrib::Instance& physics)
{
    // An empty result leaves the slot naming the physics it already had.
    if (!physics.GetCollection())
        return;
    if (Attrib::RefSpec* slot = Detail::OwnLevelSlot(vehicle, 0)) {
        slot->SetKeys(Keys::CarTuning(), physics.GetCollectionKey());
        slot->GetCollection();
    }
}

Attrib::Instance Level(const Attrib::Attribute& levels, uint32_t index)
{
    // A new reference is built from the two keys, so the stored element is only read. A missing
    // element gives an empty instance.
    const auto* ref = static_cast<const Attrib::RefSpec*>(levels.GetElementPointer(index));
    return ref ? Attrib::Instance(Attrib::RefSpec(ref->GetClassKey(), ref->GetCollectionKey()), nullptr) : Attrib::Instance();
}

uint32_t LevelCount(const Attrib::Attribute& levels)
{
    // The size check guards the casts to RefSpec: an attribute with elements of another size
    // counts as having no levels.
    return levels.IsValid() && levels.GetTypeDesc().GetSize() == sizeof(Attrib::RefSpec) ? levels.GetLength() : 0;
}

} // namespace

bool HasPhysicsLevels(Attrib::Instance& vehicle) { return LevelCount(vehicle.Get(Keys::CarTuning())) > 0; }

bool BlendTierLevels(Attrib::Instance& vehicle, const IUpgradeParts& parts, uint32_t tier)
{
    uint32_t baseIndex, targetIndex;
    GetTierLevels(tier, baseIndex, targetIndex);
    if (targetIndex >= LevelCount(vehicle.Get(Keys::CarTuning())))
        return false;
    UpgradePartMap installed;
    GetUpgradePartMap(parts, installed);
    UpgradeMap upgrades;
    // Only tier 2 bends the powers. By x^(1 - x s), a power of 0.5 becomes about 0.73 at strength
    // 1.08, while strength 0 leaves it at 0.5.
    GetUpgradeMapFromUpgradeParts(installed, upgrades, tier == 2 ? 1.08f : 0.0f);
    if (vehicle.GetCollection() && !vehicle.IsDynamic())
        vehicle.Modify(Keys::PVehicle(), vehicle.MakeUniqueKey("PhysicsFromCustomizations"), 0);
    // Fetched after Modify, so the attribute belongs to the vehicle's private collection. An
    // instance that was already dynamic keeps the collection it has.
    const Attrib::Attribute levels = vehicle.Get(Keys::CarTuning());
    SetCurrentPhysics(vehicle, UpgradeCar(Level(levels, baseIndex), Level(levels, targetIndex), upgrades));
    Attrib::CollectGarbage();
    return true;
}

void GetRideTuningMap(const IUpgradeRideInfo& rideInfo, const UpgradePartMap& parts, TuningMap& out)
{
    GetTuningMapFromUpgradeParts(parts, out);
    const Attrib::Instance list(Attrib::FindCollection(Keys::kTuningSliderList, kTuningSliderListCollection), nullptr);
    const Attrib::Attribute sliders = list.Get(TuningKeys::Sliders());
    if (!sliders.IsValid() || sliders.GetTypeDesc().GetSize() != sizeof(Attrib::RefSpec))
        return;
    // The list index is also the ride's slider index, so a null element is skipped without
    // shifting the later ones. Writing through operator[] keeps the ranges of an entry the parts
    // made and creates an entry for a slider they did not touch.
    for (uint32_t i = 0, n = sliders.GetLength(); i < n && i < uint32_t(kMaxRideInfoSliders); ++i) {
        const auto* ref = static_cast<const Attrib::RefSpec*>(sliders.GetElementPointer(i));
        if (ref)
            out[{ref->GetClassKey(), ref->GetCollectionKey()}].position = rideInfo.GetSliderPosition(int(i));
    }
}

void GetRideTuningMap(const IUpgradeRideInfo& rideInfo, TuningMap& out)
{
    UpgradePartMap parts;
    GetUpgradePartMap(rideInfo, parts);
    GetRideTuningMap(rideInfo, parts, out);
}

bool ApplyRideInfo(Attrib::Instance& vehicle, const IUpgradeRideInfo& rideInfo, bool tune)
{
    if (vehicle.GetCollection() && !vehicle.IsDynamic())
        vehicle.Modify(Keys::PVehicle(), vehicle.MakeUniqueKey("PhysicsFromRideInfo"), 0);
    UpgradePartMap parts;
    GetUpgradePartMap(rideInfo, parts);
    const uint32_t tier = rideInfo.GetUpgradeTier();
    UpgradeMap upgrades;
    GetUpgradeMapFromUpgradeParts(parts, upgrades, tier == 2 ? 1.08f : 0.0f);
    TuningMap tuning;
    GetRideTuningMap(rideInfo, parts, tuning);
    uint32_t baseIndex, targetIndex;
    GetTierLevels(tier, baseIndex, targetIndex);
    const Attrib::Attribute levels = vehicle.Get(Keys::CarTuning());
    const uint32_t count = LevelCount(levels);
    // With one level and a target index of 1 this returns true and leaves the physics alone; with
    // no levels it returns false.
    if (targetIndex >= count)
        return count > 0;
    Attrib::Instance result = UpgradeCar(Level(levels, baseIndex), Level(levels, targetIndex), upgrades);
    SetCurrentPhysics(vehicle, result);
    result = AlterFromParts(result, rideInfo);
    result = ModifyValuesFromParts(result, rideInfo);
    SetCurrentPhysics(vehicle, result);
    if (tune) {
        result = TuneFromTuningMap(result, tuning);
        SetCurrentPhysics(vehicle, result);
    }
    // Runs after the last slot update, when the slot's resolved reference already holds the final
    // collection.
    Attrib::CollectGarbage();
    return true;
}

} // namespace Upgrades
} // namespace Physics
