/*
 * Rates collisions and turns impact shares into per-zone damage levels, an overall level for the
 * car, and masks of broken lights and windows. UpdateZoneLevel is the core step: the overall
 * update runs it over the zones, and the front-impact balancing reruns it after moving shares
 * between zones. Nothing is kept here between calls; levels and shares live in the caller's
 * ZoneLevels and are changed in place, so shares must hold the current impact before either
 * function runs.
 */
#include "game/damage/ZoneDamage.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
} // namespace

uint32_t ClassifyImpact(const float relativeVelocity[3], const float impulseA[3], const float impulseB[3])
{
    const float v = Length(relativeVelocity);
    // The impulses are added as vectors before measuring, so opposite ones cancel.
    const float sum[3] = {impulseA[0] + impulseB[0], impulseA[1] + impulseB[1], impulseA[2] + impulseB[2]};
    const float j = Length(sum);
    uint32_t bits = 0;
    if (v > 2.0f || j > 100.0f)
        bits |= kImpactLight;
    if (v > 2.0f || j > 5.0f)
        bits |= kImpactDamage;
    if (v > 5.0f || j > 10.0f)
        bits |= kImpactHeavy;
    return bits;
}

void UpdateZoneLevel(float& level, float& share, float accumulated, const float t[4], float cap)
{
    float m = 0.0f;
    // Thresholds are indexed by the whole level: t[l] is where level l starts and t[l + 1] where
    // the next one does.
    int l = std::clamp(int(std::floor(level)), 0, 3);
    if (level < 3.0f) {
        m = share;
        while (true) {
            l = std::clamp(int(std::floor(level)), 0, 2);
            if (t[l] > m) {
                m = 0.0f; // this hit is below the zone's current threshold
                break;
            }
            if (accumulated + m < t[l + 1])
                break;
            // The sum reaches the next threshold, but this hit alone does not, or the cap forbids
            // the step. With t = {0.2, 0.2, 0.5, 0.8}, level 1, accumulated 0.3 and share 0.3, the
            // share is cut to 0.199 and the level ends at 1.99.
            if (cap <= level || m < t[l + 1]) {
                m = t[l + 1] - accumulated - 0.001f;
                break;
            }
            level = std::clamp(std::floor(level) + 1.0f, 0.0f, 3.0f);
            if (level >= 3.0f)
                break;
        }
        m = std::min(m, 1.0f);
    }
    // The trimmed share goes negative once accumulated damage is already past the threshold, hence
    // the floor at zero.
    share = std::max(m, 0.0f);
    if (level < 3.0f) {
        l = std::clamp(int(std::floor(level)), 0, 2);
        const float span = t[l + 1] - t[l];
        float f = span > 0.0f ? (share + accumulated - t[l]) / span : 0.0f;
        // Stopping at 0.99 keeps the fraction from carrying the level into the next whole number.
        f = std::clamp(f, 0.0f, 0.99f);
        level = std::floor(level) + f;
    }
}

void UpdateOverallDamage(ZoneLevels& zones, const float accumulated[kDamageZoneCount], float& overall,
                         bool upsideDown, bool capBelowTotal, bool& totalled)
{
    // The exact comparison works because the level is set or clamped to 3 itself, not summed up to
    // it.
    if (overall == 3.0f)
        return;
    if (upsideDown) {
        overall = 3.0f;
        totalled = true;
    }
    for (int z = 0; z < kDamageZoneCount; ++z) {
        UpdateZoneLevel(zones.level[z], zones.share[z], accumulated[z], zones.thresholds[z], 3.0f);
        overall = std::max(overall, zones.level[z]);
    }
    if (overall > 2.99f && capBelowTotal)
        overall = 2.99f;
}

void BalanceFrontImpact(ZoneLevels& zones, const float accumulated[kDamageZoneCount], float overall, bool centred,
                        float offset)
{
    auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    if (!centred) {
        for (auto [a, b] : {std::pair{2, 16}, std::pair{6, 19}}) {
            // Shares of 0.5 and 0.2 become 0.3 and 0, leaving the harder-hit side.
            const float common = std::min(zones.share[a], zones.share[b]);
            zones.share[a] = clamp01(zones.share[a] - common);
            zones.share[b] = clamp01(zones.share[b] - common);
        }
        return;
    }
    const float keptL2 = zones.level[2], keptL16 = zones.level[16];
    const float keptD2 = zones.share[2], keptD16 = zones.share[16], keptD3 = zones.share[3];
    const float k = zones.share[3];
    // A share of 0.4 with offset 0.25 gives 0.5 to zone 2 and 0.3 to zone 16.
    zones.share[2] = clamp01(k + k * offset);
    zones.share[16] = clamp01(k - k * offset);
    zones.share[3] = 0.0f;
    zones.level[3] = 0.0f;
    // Capping at the car's whole level stops zones 2 and 16 from climbing beyond it.
    const float cap = std::floor(overall);
    UpdateZoneLevel(zones.level[2], zones.share[2], accumulated[2], zones.thresholds[2], cap);
    UpdateZoneLevel(zones.level[16], zones.share[16], accumulated[16], zones.thresholds[16], cap);
    UpdateZoneLevel(zones.level[3], zones.share[3], accumulated[3], zones.thresholds[3], 3.0f);
    const float top = std::max({zones.level[2], zones.level[16], zones.level[3], overall});
    // As top includes overall, the two differ when a zone has reached a higher whole level than
    // the car.
    if (std::floor(top) != std::floor(overall)) {
        zones.level[2] = keptL2, zones.level[16] = keptL16;
        zones.share[2] = keptD2, zones.share[16] = keptD16, zones.share[3] = keptD3;
    }
}

namespace {
constexpr uint8_t kZoneLights[kDamageZoneCount] = {2, 2, 2, 3, 16, 16, 16, 24, 0, 0, 0, 0, 0,
                                                   0, 1, 1, 1, 8, 8, 8, 0, 0, 0, 0, 0};
constexpr uint8_t kZoneGlass[kDamageZoneCount] = {0, 1,  1,  1,  0,  32, 32, 32, 9, 8, 24, 48, 63,
                                                  24, 0, 1, 1, 0, 32, 32, 3,  2,  6, 36, 6};
} // namespace

LightGlassDamage ZoneLightAndGlassDamage(int zone, float a, const float t[4])
{
    LightGlassDamage out;
    if (zone < 0 || zone >= kDamageZoneCount)
        return out;
    const uint32_t lights = kZoneLights[zone];
    // Comparisons are strict, and a light lands in one mask or the other. Zone 3 has lights 24, so
    // breaking them gives 24 + 128 + 64 = 216.
    if (a > t[1]) {
        out.lightsBroken = lights;
        if (lights & 16)
            out.lightsBroken |= 128;
        if (lights & 8)
            out.lightsBroken |= 64;
    } else if (a > t[0]) {
        out.lightsDamaged = lights;
    }
    for (uint32_t w = 1; w <= 32; w <<= 1) {
        if (!(kZoneGlass[zone] & w))
            continue;
        // Window 1 falls through to the crack test even past t[3].
        if (a > t[3] && w != 1)
            out.windowsShattered |= w;
        else if (a > t[2])
            out.windowsCracked |= w;
    }
    return out;
}
