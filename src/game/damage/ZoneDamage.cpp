#include "game/damage/ZoneDamage.h"

#include <algorithm>
#include <cmath>

namespace {
float Length(const float v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
} // namespace

uint32_t ClassifyImpact(const float relativeVelocity[3], const float impulseA[3], const float impulseB[3])
{
    const float v = Length(relativeVelocity);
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
    share = std::max(m, 0.0f);
    if (level < 3.0f) {
        l = std::clamp(int(std::floor(level)), 0, 2);
        const float span = t[l + 1] - t[l];
        float f = span > 0.0f ? (share + accumulated - t[l]) / span : 0.0f;
        f = std::clamp(f, 0.0f, 0.99f);
        level = std::floor(level) + f;
    }
}
