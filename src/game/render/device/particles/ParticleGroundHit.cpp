/*
 * Predicts where a falling particle meets the ground and packs the answer into its record.
 * eStoreParticleGroundHit casts the straight line from the start to the end of the fall through
 * the installed ray, then solves the fall for the time it reaches the hit's height. The ray is one
 * shared pointer, null until eSetParticleGroundRay sets it. eParticleGroundHit unpacks the result,
 * so both must agree on the byte scale and the no-hit marker.
 */
#include "game/render/device/particles/ParticleGroundHit.h"

#include "game/engine/Seam.h"
#include "game/render/device/particles/ParticlePool.h"
#include "game/world/public/IWorld.h"

#include <algorithm>
#include <cmath>

namespace {

ParticleGroundRay gParticleGroundRay = nullptr;

// Clamps, then truncates into 0..254: -1 gives 0, 0 gives 127 and 1 gives 254, which
// eParticleGroundHit turns back into exactly -1, 0 and 1.
uint8_t ParticleDirectionByte(float v)
{
    const float c = std::clamp(v, -1.0f, 1.0f);
    return uint8_t((c + 1.0f) * 127.0f);
}

// The earliest time in [0, life] at which z0 + vz t - (g / 2) t^2 reaches z; -1 when none does.
float ParticleFallTime(float z0, float vz, float g, float z, float life)
{
    const float a = 0.5f * g, b = -vz, c = z - z0; // a t^2 + b t + c = 0
    float best = -1.0f;
    auto take = [&](float t) {
        if (t >= 0.0f && t <= life && (best < 0.0f || t < best))
            best = t;
    };
    // Without gravity the height changes linearly, and the quadratic formula would divide by
    // almost zero. With no vertical speed either, the result stays -1.
    if (std::fabs(a) < 1e-6f) {
        if (std::fabs(b) > 1e-6f)
            take(-c / b);
        return best;
    }
    const float d = b * b - 4.0f * a * c;
    if (d < 0.0f)
        return best;
    const float r = std::sqrt(d);
    // A particle thrown upwards can cross the height twice, and take keeps the earliest time
    // within the life. Falling from rest at height 2 to 0 with g = 9.8 gives the roots -0.64 and
    // 0.64, so 0.64 is kept if the life is that long.
    take((-b - r) / (2.0f * a));
    take((-b + r) / (2.0f * a));
    return best;
}

} // namespace

void eSetParticleGroundRay(ParticleGroundRay ray) { gParticleGroundRay = ray; }
ParticleGroundRay eParticleGroundRay() { return gParticleGroundRay; }

bool eWorldParticleGroundRay(const bVector3& from, const bVector3& to, bVector3* point, bVector3* normal)
{
    // Render axes (x, y, z) are the world's (z, -x, y).
    const bVector3 a{-from.y, from.z, from.x}, b{-to.y, to.z, to.x};
    SegmentHit hit{};
    if (!Seam<IWorld>::Get().CastSegment(3, a, b, &hit))
        return false;
    const bVector3 d{to.x - from.x, to.y - from.y, to.z - from.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Turning the axes keeps lengths, so the hit distance over the render-space length is the
    // fraction along the segment. A segment of no length gives its start point.
    const float f = length > 0.0f ? std::clamp(hit.distance / length, 0.0f, 1.0f) : 0.0f;
    *point = bVector3{from.x + d.x * f, from.y + d.y * f, from.z + d.z * f};
    *normal = bVector3{hit.normal.z, -hit.normal.x, hit.normal.y};
    return true;
}

void eStoreParticleGroundHit(ParticleRecord& p, float gravity)
{
    // The no-hit values are stored first, so both early returns below leave a complete record.
    p.hitDirection[0] = p.hitDirection[1] = ParticleDirectionByte(0.0f);
    p.hitLife = kParticleNoGroundHit;
    if (gParticleGroundRay == nullptr)
        return;
    const float life = float(p.life) / 1024.0f;
    const bVector3 from{p.position[0], p.position[1], p.position[2]};
    const bVector3 to{from.x + p.velocity[0] * life, from.y + p.velocity[1] * life,
                      from.z + p.velocity[2] * life - 0.5f * gravity * life * life};
    bVector3 point{}, normal{};
    if (!gParticleGroundRay(from, to, &point, &normal))
        return;
    float t = ParticleFallTime(from.z, p.velocity[2], gravity, point.z, life);
    if (t < 0.0f) {
        // A fall that only grazes the hit's height: the time along the straight segment.
        const bVector3 d{to.x - from.x, to.y - from.y, to.z - from.z};
        const float length2 = d.x * d.x + d.y * d.y + d.z * d.z;
        const bVector3 e{point.x - from.x, point.y - from.y, point.z - from.z};
        t = length2 > 0.0f ? std::clamp((e.x * d.x + e.y * d.y + e.z * d.z) / length2, 0.0f, 1.0f) * life : 0.0f;
    }
    p.hitDirection[0] = ParticleDirectionByte(normal.x);
    p.hitDirection[1] = ParticleDirectionByte(normal.y);
    // With life 1024 (one second) and a landing after 0.5 s, 512 units remain. The upper clamp
    // stops at 65534 because 65535 is the no-hit marker.
    const float impact = float(p.life) - t * 1024.0f;
    p.hitLife = uint16_t(std::clamp(impact, 0.0f, 65534.0f));
}

// Each output may be null, and on false none of them is written.
bool eParticleGroundHit(const ParticleRecord& p, float* normalX, float* normalY, uint16_t* impactLife)
{
    if (p.hitLife == kParticleNoGroundHit)
        return false;
    if (normalX != nullptr)
        *normalX = float(p.hitDirection[0]) / 127.0f - 1.0f;
    if (normalY != nullptr)
        *normalY = float(p.hitDirection[1]) / 127.0f - 1.0f;
    if (impactLife != nullptr)
        *impactLife = p.hitLife;
    return true;
}
