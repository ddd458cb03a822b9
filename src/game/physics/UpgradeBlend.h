#pragma once
// Upgrade blending: the powers of installed parts summed per attribute into an upgrade map, and
// working copies whose listed attributes move from a base level towards a target level by their
// power.
#include "game/physics/CarUpgrades.h"
#include "game/core/attrib/CurveTypes.h"

#include <map>
#include <utility>

namespace Physics {
namespace Upgrades {

// (class key, attribute key) -> blending power in [0, 1].
using UpgradeMap = std::map<std::pair<uint32_t, uint32_t>, float>;

constexpr uint32_t kUpgradeDescriptionSize = 16;
constexpr uint32_t kPhysicsUpgradeSize = 12;
constexpr uint32_t kNitrousUpgradeSet = 0xB1669F64u;

struct BlendKeys {
    static uint32_t PhysicsUpgrades(); // attribute of physics_upgrade_set
    static uint32_t Vector4Type();
    static uint32_t AxlePairType();
    static uint32_t CurveType();
    static uint32_t AxlePairCurveType();
    static uint32_t RefSpecType();
};

void AccumulatePartUpgrade(UpgradeMap& map, uint32_t partPhysicsKey);
void GetUpgradeMapFromUpgradeParts(const UpgradePartMap& parts, UpgradeMap& out, float curveStrength);
// x^(1 - x s), clamped to [0, 1].
float ApplyPowerCurve(float power, float curveStrength);
// Element count of a blend of a elements towards b by power p.
uint32_t BlendedCount(uint32_t a, uint32_t b, float p);

// A curve blended from A (weight 1 - p) and B (weight p), x ranges, value ranges and samples alike,
// resampled at max(count A, count B) points; out gets arrays of its own. False, with out left as it
// is, when either curve has no samples.
bool BlendCurve(const Curve& a, const Curve& b, float p, Curve& out);

// Blends element i of A towards B by p into D[i] (written only when D is writable).
void BlendAttributeElement(const Attrib::Attribute& a, const Attrib::Attribute& b, uint32_t i, float p,
                           const Attrib::Attribute& d);

Attrib::Instance DynamicCarFromUpgrading(const Attrib::Instance& start, const Attrib::Instance& base,
                                         const Attrib::Instance& target, const UpgradeMap& map);
Attrib::Instance UpgradeCar(const Attrib::Instance& base, const Attrib::Instance& target, const UpgradeMap& map);
Attrib::Instance DynamicCollectionFromUpgrading(const Attrib::Instance& from, const Attrib::Instance& to, float p,
                                                uint32_t setKey);
Attrib::Instance DynamicCollectionFromUpgradingKeepRefs(const Attrib::Instance& templ, const Attrib::Instance& from,
                                                        const Attrib::Instance& to, float p, uint32_t setKey);

// Partial upgrades of a live vehicle (its pvehicle instance): element 0 of `car_tuning` is
// replaced by the blend of the current physics.
bool UpgradePartial(Attrib::Instance& vehicle, const Attrib::Instance& base, const Attrib::Instance& target,
                    const UpgradeMap& map);
bool UpgradePartialForTier(Attrib::Instance& vehicle, uint32_t tier, const UpgradeMap& map);
bool UpgradePartialFromSet(Attrib::Instance& vehicle, uint32_t tier, float p, const Attrib::Instance& set);
bool UpgradePartialFromSetKey(Attrib::Instance& vehicle, uint32_t tier, float p, uint32_t setKey);

} // namespace Upgrades
} // namespace Physics
