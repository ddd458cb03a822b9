#pragma once
// Applying a ride info's parts, upgrade tier and slider positions to a vehicle: element 0 of the
// vehicle's `car_tuning` array ends up naming one private collection with the blended, altered,
// modified and (when asked) tuned physics.
#include "game/physics/CarUpgrades.h"
#include "game/physics/TuningSliders.h"

namespace Physics {
namespace Upgrades {

constexpr int kMaxRideInfoSliders = 32;

class IUpgradeRideInfo : public IUpgradeParts {
public:
    virtual uint32_t GetUpgradeTier() const = 0;
    // The stored position of the slider listed at index (0 to 31) of the slider list.
    virtual float GetSliderPosition(int index) const = 0;
};

// The tuning ranges a ride's installed parts unlock, with each listed slider's position taken from
// the ride (at most the slider list's first 32): what the chain tunes the car by, and what the
// garage's tuning screen shows as each slider's lowest and highest value.
void GetRideTuningMap(const IUpgradeRideInfo& rideInfo, const UpgradePartMap& parts, TuningMap& out);
void GetRideTuningMap(const IUpgradeRideInfo& rideInfo, TuningMap& out);

// Runs the whole chain on the vehicle's pvehicle instance. False when the vehicle has no physics
// levels at all; true (with nothing applied) when it lacks the levels of the ride info's tier.
bool ApplyRideInfo(Attrib::Instance& vehicle, const IUpgradeRideInfo& rideInfo, bool tune);

// The first step of the chain alone: the tier's base and target levels blended by the installed
// parts' upgrade powers into one private collection, which element 0 of the vehicle's levels then
// names. False, with nothing written, when the tier's target level is not in the vehicle's list
// (a vehicle with one level or none has no pair to blend).
bool BlendTierLevels(Attrib::Instance& vehicle, const IUpgradeParts& parts, uint32_t tier);

// Whether the vehicle's pvehicle instance lists any physics level.
bool HasPhysicsLevels(Attrib::Instance& vehicle);

} // namespace Upgrades
} // namespace Physics
