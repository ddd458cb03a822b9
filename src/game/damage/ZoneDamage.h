#pragma once
// How an impact is classified and how a zone's damage level rises. A zone's level L runs 0..3;
// its integer part rises only when one impact alone reaches the next threshold, while smaller
// hits accumulate up to 0.001 below it.
#include <cstdint>

enum ImpactBits : uint32_t {
    kImpactLight = 1,   // v > 2 or |impulse| > 100
    kImpactDamage = 2,  // v > 2 or |impulse| > 5
    kImpactHeavy = 4,   // v > 5 or |impulse| > 10
};

// Bits of an impact from the relative velocity and the two sides' impulse vectors.
uint32_t ClassifyImpact(const float relativeVelocity[3], const float impulseA[3], const float impulseB[3]);

// One zone's update from an impact share `share` (in/out: the share the zone keeps), the zone's
// accumulated damage `accumulated`, its thresholds {T1, T1, T2, T3} and a cap on the level the
// hit may reach. `level` is the zone's level (in/out).
void UpdateZoneLevel(float& level, float& share, float accumulated, const float thresholds[4], float cap);

constexpr int kDamageZoneCount = 25;

// The zone levels and impact shares of one car, and each zone's thresholds {T1, T1, T2, T3}
// from the damage collection in use (a zone above 13 carries its mirror's values).
struct ZoneLevels {
    float level[kDamageZoneCount] = {};
    float share[kDamageZoneCount] = {};
    float thresholds[kDamageZoneCount][4] = {};
};

// The overall level from the zones, given the root part's accumulated damage per zone. A car on
// its roof is totalled (3); `capBelowTotal` keeps the level from zones at 2.99 at most. A
// totalled car stays totalled.
void UpdateOverallDamage(ZoneLevels& zones, const float accumulated[kDamageZoneCount], float& overall,
                         bool upsideDown, bool capBelowTotal, bool& totalled);

// After the zone shares of an impact are known: an off-centre hit cancels the common part of the
// pairs of zones beside the front centre (2, 16) and (6, 19); a centred hit moves the front
// centre zone's share to the two zones beside it by the hit's offset, unless that changes the
// integer part of the overall level.
void BalanceFrontImpact(ZoneLevels& zones, const float accumulated[kDamageZoneCount], float overall, bool centred,
                        float offset);

// The value render and sound read: overall level / 3, so a totalled car gives 1.
inline float DamageFraction(float overall) { return overall / 3.0f; }

// The lights and windows a zone hit damages, as bit masks. Lights past the first threshold are
// damaged and past the second broken (a broken light 16 also breaks 128, light 8 also 64);
// windows past the third crack and past the fourth shatter, except window 1, which only cracks.
struct LightGlassDamage {
    uint32_t lightsDamaged = 0;
    uint32_t lightsBroken = 0;
    uint32_t windowsCracked = 0;
    uint32_t windowsShattered = 0;
};
// `thresholds` are the zone's four light and glass thresholds (of its mirror for zones above 13);
// `accumulated` the part's accumulated damage of the zone.
LightGlassDamage ZoneLightAndGlassDamage(int zone, float accumulated, const float thresholds[4]);
