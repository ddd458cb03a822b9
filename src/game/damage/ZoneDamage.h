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
