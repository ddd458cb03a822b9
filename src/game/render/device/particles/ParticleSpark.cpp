/*
 * Ages, bounces and spawns sparks in one packed array, then hands the live ones to the installed
 * streak builder. Requests and elapsed time gather during the frame through Queue and AddTime, and
 * Update consumes both. A spark's start and velocity stay fixed while it ages, its position being
 * worked out from its age when the streaks are built; only Bounce rewrites them.
 */
#include "game/render/device/particles/ParticleSpark.h"

#include "game/core/math/bRandom.h"
#include "game/render/device/particles/ParticleEffect.h"

#include <algorithm>
#include <cmath>

namespace {

// A zero range returns exactly 0 without drawing a number, so the seed does not move on.
float Rand(float range, uint32_t* seed) { return range != 0 ? bRandomFloatWithSeed(range, seed) : 0.0f; }

uint8_t Byte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); }

} // namespace

SparkPool& SparkPool::Get()
{
    static SparkPool pool;
    return pool;
}

// The request is copied, but its owner flags are read through the pointer in Update, so they must
// stay valid until then.
void SparkPool::Queue(const SparkSpawnRequest& request) { queue_.push_back(request); }

// The seed and the installed builder are kept.
void SparkPool::Clear()
{
    count_ = 0;
    accumulated_ = 0;
    queue_.clear();
}

// Moves the start along its path by dt, mirrors the velocity in the plane of the normal and scales
// it by the restitution. Falling at -4 on an upward normal with restitution 127 gives +4 x 0.498,
// about 1.99.
bool SparkPool::Bounce(SparkRecord& s, float dt) const
{
    const float g = s.gravity;
    s.start[0] += s.velocity[0] * dt;
    s.start[1] += s.velocity[1] * dt;
    s.start[2] += s.velocity[2] * dt + g * dt * dt;
    // The path uses gravity x t squared without a half, so its slope, the velocity, changes by
    // twice gravity x t.
    s.velocity[2] += 2.0f * g * dt;
    const float* n = s.normal;
    const float d = s.velocity[0] * n[0] + s.velocity[1] * n[1] + s.velocity[2] * n[2];
    const float k = float(s.restitution) / 255.0f;
    for (int i = 0; i < 3; ++i)
        s.velocity[i] = (s.velocity[i] - 2.0f * d * n[i]) * k;
    const float speed2 = s.velocity[0] * s.velocity[0] + s.velocity[1] * s.velocity[1] + s.velocity[2] * s.velocity[2];
    // Written as a negated test so that a speed that is not a number also ends the spark.
    if (!(speed2 > 1e-6f))
        return false; // the spark has come to rest
    return true;
}

void SparkPool::Update()
{
    const float dt = accumulated_;
    accumulated_ = 0;
    int kept = 0;
    for (int i = 0; i < count_; ++i) {
        SparkRecord s = sparks_[i];
        s.age += dt;
        if (s.age > s.lifetime) {
            if (!(s.flags & kSparkBounces))
                continue;
            // The timer starts at the lifetime and runs down only once that has passed, which
            // bounds how long bouncing can prolong a spark.
            s.bounceTimer -= dt;
            if (s.bounceTimer <= 0 || !Bounce(s, dt))
                continue;
        }
        sparks_[kept++] = s;
    }
    count_ = kept;
    // Spawning follows ageing, so new sparks are not aged twice. A request whose owner is inactive
    // by now is dropped with the queue, not held over.
    for (const SparkSpawnRequest& r : queue_)
        if (!r.ownerFlags || (*r.ownerFlags & 0x10))
            SpawnFrom(r, dt);
    queue_.clear();
    if (count_ > 0 && builder_)
        builder_(sparks_, count_);
}

int SparkPool::SpawnFrom(const SparkSpawnRequest& request, float dt)
{
    const AcidEffectData* effect = eGetAcidEffectData(request.effectKey);
    if (!effect)
        return 0;
    constexpr float kToRadians = 3.14159265358979f / 180.0f;
    const float* m = request.matrix;
    // A request with an owner ignores its own rate and spawns at full rate.
    const float rate = request.ownerFlags ? 1.0f : request.rate;
    int made = 0;
    for (uint32_t key : effect->emitters) {
        const EmitterData* e = eGetEmitterData(key);
        // An emitter without a spark lifetime (an effect's smoke or debris beside its sparks)
        // throws no sparks: a spark of no life is never seen.
        if (!e || !(e->lifeMax > 0.0f))
            continue;
        const float want = rate * e->rate * dt;
        int n = int(want);
        // The fraction becomes a chance of one more spark: 1.6 wanted gives 1, and 2 in about 60%
        // of cases, so low rates still average out.
        if (Rand(1.0f, &seed) < want - float(n))
            ++n;
        for (int i = 0; i < n; ++i) {
            if (count_ >= kSparkPoolSize)
                return made; // full: no more sparks this frame
            SparkRecord s{};
            float local[3];
            // Extents are full widths centred on the offset: extent 2 at offset 5 gives 4 to 6.
            for (int a = 0; a < 3; ++a)
                local[a] = Rand(e->extents[a], &seed) - e->extents[a] * 0.5f + e->offset[a];
            for (int a = 0; a < 3; ++a)
                s.start[a] = m[a] * local[0] + m[4 + a] * local[1] + m[8 + a] * local[2] + m[12 + a];
            // 16-bit angles, as the streaks are drawn.
            const int yaw16 = int((-e->spread * 0.5f + Rand(e->spread, &seed)) * 182.04445f);
            const int pitch16 = int((-180.0f + Rand(360.0f, &seed)) * 182.04445f);
            const float yaw = float(int16_t(yaw16)) / 182.04445f * kToRadians;
            const float pitch = float(int16_t(pitch16)) / 182.04445f * kToRadians;
            const float speed = e->speedMin + Rand(e->speedMax - e->speedMin, &seed);
            const float lx = std::cos(pitch) * std::cos(yaw), ly = std::cos(pitch) * std::sin(yaw), lz = std::sin(pitch);
            // Only the rotation part of the matrix applies to a direction; its translation is left
            // out, but any scale in it also scales the speed.
            for (int a = 0; a < 3; ++a)
                s.velocity[a] = (m[a] * lx + m[4 + a] * ly + m[8 + a] * lz) * speed;
            // At a rate of exactly 1 the emitter's own alpha is used; any other rate gives a faint
            // spark, 21 at rate 0.5 and never above 42.
            const uint32_t alpha = rate == 1.0f ? Byte(e->colour[3]) : uint32_t(std::min(42.0f * rate, 42.0f));
            s.colour = alpha << 24 | uint32_t(Byte(e->colour[0])) << 16 | uint32_t(Byte(e->colour[1])) << 8 | Byte(e->colour[2]);
            s.gravity = e->sparkGravity;
            s.normal[2] = 1.0f;
            s.lifetime = e->lifeMin + Rand(e->lifeMax - e->lifeMin, &seed);
            s.bounceTimer = s.lifetime;
            // Spreads the births over the elapsed time so that they do not move as one clump: 3
            // sparks in 0.03 s start at ages 0, 0.01 and 0.02.
            s.age = n > 0 ? dt * float(i) / float(n) : 0.0f;
            s.restitution = e->restitution;
            s.flags = e->bounces ? kSparkBounces : 0u;
            s.height = e->streakHeight;
            s.length = uint8_t(std::min(e->sizeMin + Rand(e->sizeMax - e->sizeMin, &seed), 255.0f));
            for (int c = 0; c < 4; ++c)
                s.tint[c] = Byte(e->tint[c]);
            sparks_[count_++] = s;
            ++made;
        }
    }
    return made;
}
