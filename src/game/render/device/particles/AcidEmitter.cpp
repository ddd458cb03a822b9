/*
 * Turns elapsed time into particles for one emitter. Update runs the emission timer each frame
 * and, while emission is due and visible, either queues a spark request for the whole effect or
 * calls Spawn, which builds particle records and adds them to the emitter's current cloud. The
 * timer and Spawn draw from the same private seed, so the order of the draws decides what each
 * particle looks like. Init must run first; it leaves the active flag clear, and Update does
 * nothing until that flag is set and data is present.
 */
#include "game/render/device/particles/AcidEmitter.h"

#include "game/core/math/bRandom.h"
#include "game/render/device/particles/AcidEffect.h"
#include "game/render/device/particles/AcidEffectManager.h"
#include "game/render/device/particles/ParticleEffect.h"
#include "game/render/device/particles/ParticleGroundHit.h"
#include "game/render/device/particles/ParticlePool.h"
#include "game/render/device/particles/ParticleSpark.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSpawnCallLimit = 10000;

// A zero range draws nothing and leaves the seed as it was, so giving a field a range it did not
// have shifts the random values that follow it.
float RandomWith(float range, uint32_t* seed) { return range != 0 ? bRandomFloatWithSeed(range, seed) : 0.0f; }

uint32_t PackChannel(float c)
{
    // Clamped before the cast because converting a negative float to an unsigned integer is
    // undefined. 1.0 gives 65535 and 0.5 gives 32767, which fits half of a 32-bit word.
    c = std::clamp(c, 0.0f, 1.0f);
    return uint32_t(c * 65535.0f);
}

uint32_t PackScale(float s)
{
    s = std::clamp(s, 0.0f, 4.0f);
    // 63.75 maps the top scale 4 to 255, so a neutral scale of 1 packs as 63. The result stays
    // within 8 bits and cannot spill into the neighbouring fields of the packed word.
    return std::min<uint32_t>(uint32_t(s * 63.75f), 255u);
}

bVector3 Transform(const float m[16], float x, float y, float z)
{
    // The matrix holds its axes in elements 0-2, 4-6 and 8-10 and its translation in 12-14.
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

// A random direction from the emitter's seed: inside the cone of the spread angle around the
// matrix's z axis when the spread is not 0, else any direction.
bVector3 SampleDirection(const float m[16], float spreadDegrees, uint32_t* seed)
{
    constexpr float kPi = 3.14159265358979f;
    const float yaw = RandomWith(2.0f * kPi, seed);
    float cosPitch;
    if (spreadDegrees != 0) {
        const float half = std::min(spreadDegrees, 360.0f) * 0.5f * kPi / 180.0f;
        const float cosHalf = std::cos(half);
        // Drawing the cosine evenly, not the angle, spreads directions evenly over the cone's cap.
        // A spread of 90 gives a half angle of 45 degrees and a cosine between about 0.707 and 1;
        // 360 covers the whole sphere.
        cosPitch = 1.0f - RandomWith(1.0f - cosHalf, seed);
    } else {
        cosPitch = 1.0f - RandomWith(2.0f, seed);
    }
    // Rounding can push the squared cosine slightly above 1, and the max keeps the square root
    // from returning NaN.
    const float sinPitch = std::sqrt(std::max(0.0f, 1.0f - cosPitch * cosPitch));
    const float lx = sinPitch * std::cos(yaw), ly = sinPitch * std::sin(yaw), lz = cosPitch;
    // The translation is left out because this is a direction; it has unit length as long as the
    // matrix axes do.
    return {m[0] * lx + m[4] * ly + m[8] * lz, m[1] * lx + m[5] * ly + m[9] * lz, m[2] * lx + m[6] * ly + m[10] * lz};
}

} // namespace

bool EmitterTimer::Advance(float dt, AcidEmitter& emitter, float* t0)
{
    *t0 = 0;
    // Leaving here changes neither state nor time left, so the timer stands still while particles
    // are disabled or the emitter is inactive.
    const AcidEffectManager& manager = AcidEffectManager::Get();
    if (!manager.particlesEnabled || !emitter.IsActive() || !emitter.data)
        return false;
    const EmitterData& e = *emitter.data;
    uint32_t* seed = &emitter.seed;
    const float onB = e.emitBase, onR = e.emitRange, offB = e.pauseBase, offR = e.pauseRange;
    const bool oneShot = e.oneShot != 0 || (emitter.flags & AcidEmitter::kFlagOneShot) != 0;
    const bool hasOn = onB != 0 || onR != 0;
    const bool hasOff = offB != 0 || offR != 0;
    // A one-shot needs just an on time, a repeating emitter needs both an on and an off time. With
    // an on time of 2 and no pause, a repeating emitter goes to kForever.
    const bool cycles = oneShot ? hasOn : (hasOn && hasOff);
    switch (state) {
    case kStart: {
        const float d = e.randomiseFirstDelay ? RandomWith(e.firstDelay, seed) : e.firstDelay;
        if (d != 0) {
            state = kFirstDelay;
            left = d - dt;
            return false;
        }
        if (cycles) {
            state = kEmitting;
            // The current frame already counts against the on time: 0.5 seconds with a dt of 0.1
            // leaves 0.4.
            left = std::max(0.0f, onB + RandomWith(onR, seed) - dt);
            return true;
        }
        state = kForever;
        left = 0;
        return true;
    }
    case kFirstDelay:
        left -= dt;
        if (left > 0)
            return false;
        *t0 = left;
        if (cycles) {
            state = kEmitting;
            // left is zero or negative here, so adding it takes the overshoot out of the new
            // period. An on time of 2 entered 0.01 seconds late lasts 1.99, which keeps the cycle
            // from drifting.
            left = onB + RandomWith(onR, seed) + left;
            return true;
        }
        state = kForever;
        left = 0;
        return true;
    case kEmitting:
        left -= dt;
        if (left > 0)
            return true;
        *t0 = left + dt;
        // A one-shot still reports emission for the call in which its time runs out. From the next
        // call kFinished takes the default case, and Init is what starts the timer again.
        if (oneShot) {
            state = kFinished;
            left = 0;
            return true;
        }
        state = kPausing;
        left = offB + RandomWith(offR, seed) + left;
        return true;
    case kPausing:
        left -= dt;
        if (left > 0)
            return false;
        *t0 = left;
        state = kEmitting;
        left = onB + RandomWith(onR, seed) + left;
        return true;
    case kForever:
        return true;
    default:
        return false;
    }
}

namespace {
// The world effects' own random sequence of emitter seeds, in [0, 2^31).
uint32_t NextWorldEffectSeed()
{
    // Kept apart from the shared generator, so creating world effects does not disturb the numbers
    // other callers draw. The mask applies to the returned value, while the state keeps all its
    // bits.
    static uint32_t state = 0x1F2E3D4Cu;
    state = bRandomNextSeed(state);
    return state & 0x7FFFFFFFu;
}

} // namespace

void AcidEmitter::Init(const EmitterData* emitterData, AcidEffect* effect)
{
    // Links and cloud are overwritten without unlinking or lowering the cloud's user count, so an
    // emitter being reused has to leave its list and call DetachCloud beforehand.
    next = prev = nullptr;
    timer = EmitterTimer{};
    fraction = 0;
    emitted = 0;
    for (float& v : velocity)
        v = 0;
    data = emitterData;
    owner = effect;
    cloud = nullptr;
    seed = effect != nullptr && effect->ownSeeds ? NextWorldEffectSeed()
                                                                             : uint32_t(bRandomFloat(2147483648.0f));
    // Keeps the upper half of the effect's flags: the one-shot bit 0x400000 is inherited, while
    // the active bit 0x10 and finishing bit 0x1 start clear.
    flags = effect ? (effect->flags & 0xFFFF0000u) : 0;
    windowMin = 0;
    windowMax = 1;
    for (int i = 0; i < 4; ++i)
        colours[i] = emitterData ? emitterData->keyColours[i] : bVector4{1, 1, 1, 1};
}

void AcidEmitter::DetachCloud()
{
    // Drops the user count without putting the cloud on a free list. Clearing the pointer makes a
    // second call harmless.
    if (cloud) {
        if (cloud->users > 0)
            --cloud->users;
        cloud = nullptr;
    }
}

namespace {
// The effect's first emitter that throws sparks.
const AcidEmitter* FirstSparkEmitterOf(const AcidEffect& effect)
{
    // The walk is bounded by the emitter count as well as by the null link, so it ends even if the
    // list is longer than the count says.
    int left = effect.emitterCount;
    for (const AcidEmitter* e = effect.emitterHead; e != nullptr && left-- > 0; e = e->next)
        if (e->data != nullptr && e->data->renderType == kParticleSparkRenderType)
            return e;
    return nullptr;
}
} // namespace

void AcidEmitter::Update(float dt, bool visible, float intensity, const float matrix[16], const EmitterMotion& motion)
{
    AcidEffectManager& manager = AcidEffectManager::Get();
    if (!manager.particlesEnabled || !IsActive() || !data)
        return;
    float offset = 0;
    // Advanced before visibility is looked at, so a hidden emitter keeps its place in the on and
    // off cycle.
    const bool due = timer.Advance(dt, *this, &offset);
    if (data->renderType == kParticleSparkRenderType) {
        // Sparks go to the spark pool, one request a frame for the whole effect (the pool spawns
        // for every emitter of the effect): the effect's first spark emitter asks while it is due.
        if (due && visible && intensity > 0 && intensity >= windowMin && intensity <= windowMax && owner != nullptr &&
            owner->data != nullptr && FirstSparkEmitterOf(*owner) == this) {
            SparkSpawnRequest r;
            r.rate = 1.0f;
            std::copy(matrix, matrix + 16, r.matrix);
            r.effectKey = owner->data->key;
            SparkPool::Get().Queue(r);
        }
        return;
    }
    if (due && visible && offset + dt > 0)
        Spawn(offset + dt, intensity, matrix, motion);
    // The head of a linked trail follows the emitter.
    if (data->drawnAsInstancedMeshes && cloud && cloud->count > 0) {
        // The last record is the trail's newest end. It is moved on frames without a spawn too, so
        // the trail stays attached to the emitter between particles.
        float* p = cloud->particles[cloud->count - 1].position;
        p[0] = matrix[12], p[1] = matrix[13], p[2] = matrix[14];
    }
}

int AcidEmitter::Spawn(float t, float k, const float W[16], const EmitterMotion& motion)
{
    AcidEffectManager& manager = AcidEffectManager::Get();
    const EmitterData& e = *data;
    // Budgeted emitters share one allowance per frame through spawnedThisFrame. With an allowance
    // of 300 and 280 already spawned, this call is limited to 20.
    const bool budgeted = e.meshKey != 0 && !e.budgetExempt;
    int limit = kSpawnCallLimit;
    if (budgeted)
        limit = std::max(0, (manager.videoOption26 > 2 ? 750 : 300) - manager.spawnedThisFrame);
    // Written as a negated comparison so that a NaN intensity is rejected too.
    if (!(k > 0) || k < windowMin || k > windowMax)
        return 0;

    // A burst without burst times emits as much as the shortest possible particle life would: a
    // lifetime of 2 with variance 0.25 counts as 1.5 seconds, whatever t is.
    float tPrime = t;
    if ((flags & kFlagBurst) != 0 && e.burstA == 0 && e.burstB == 0)
        tPrime = e.lifetime * (1.0f - e.lifetimeVariance);
    float count = tPrime * (e.rate * k) * (1.0f - e.rateReduction);
    count = std::min(count, float(limit));
    // A moving emitter keeps a minimum number of particles per unit of path. With a length of 2, a
    // density of 3 and a count of 4, the count rises to 6. The small constant avoids dividing by
    // zero when the emitter stands still.
    const float d = motion.length;
    if (e.minDensity > 0 && count / (d + 0.0001f) < e.minDensity)
        count = d * e.minDensity;
    int n = int(count);
    // Counts below one are saved up across calls: 0.4 a call gives 0.4, 0.8, then 1.2, which
    // spawns one particle and keeps 0.2.
    if (n == 0) {
        fraction += count;
        if (fraction > 1.0f) {
            fraction -= 1.0f;
            n = 1;
        }
    }
    if (n <= 0)
        return 0;
    // The density rule can raise the count past the earlier limit, so the number per call is
    // capped again.
    n = std::min(n, kSpawnCallLimit);

    // Spreads the particles back along the path travelled: length 5 and 10 particles give steps of
    // 0.5, the first one step behind the emitter and the last at its previous position.
    const bVector3 step = motion.direction * (d / float(n));
    float Wp[16];
    // The moving emission point needs its own copy, as W is still used unmoved for directions and
    // for the light records.
    std::copy(W, W + 16, Wp);
    uint32_t s = seed;
    int spawned = 0;
    for (int i = 0; i < n; ++i) {
        // 1. The cloud.
        if (!cloud || cloud->IsFull()) {
            // The new cloud is acquired before the old one is let go. If none is to be had, the
            // emitter keeps its full cloud and asks again on the next spawn.
            ParticleCloud* old = cloud;
            // An emitter going on from its full cloud asks strictly: the pool keeps its last free
            // cloud back for such emitters, away from those that start a cloud.
            ParticleCloud* fresh = manager.AcquireCloud(data, old != nullptr);
            if (!fresh)
                break;
            if (old) {
                if (old->users > 0)
                    --old->users;
                if (e.drawnAsInstancedMeshes && old->count > 0) {
                    // A trail drawn as linked meshes must carry on across the change of cloud, so
                    // the new cloud starts with the old one's last point. A second copy, moved
                    // 0.001 along the last segment, gives the first link a direction.
                    ParticleRecord last = old->particles[old->count - 1];
                    fresh->Add(last);
                    if (old->count > 1) {
                        const float* a = old->particles[old->count - 2].position;
                        const float* b = last.position;
                        float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
                        const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
                        if (len > 0)
                            dx /= len, dy /= len, dz /= len;
                        last.position[0] += dx * 0.001f;
                        last.position[1] += dy * 0.001f;
                        last.position[2] += dz * 0.001f;
                    }
                    fresh->Add(last);
                }
            }
            cloud = fresh; // the acquisition counted this emitter among its users
        }
        // 2. The emission point.
        Wp[12] += step.x, Wp[13] += step.y, Wp[14] += step.z;

        // Zeroed because not every branch fills every field; the cone branch, for instance, leaves
        // the drift at zero.
        ParticleRecord p{};
        // 3. Velocity and drift.
        const float sMin = e.speed * (1.0f - e.speedVariance);
        const float speed = sMin + RandomWith(e.speed * e.speedVariance, &s);
        // The minimum speed picks the branch: above zero, a direction is drawn in the cone. A
        // speed of 10 with variance 0.2 gives 8 to 10.
        if (sMin != 0) {
            const bVector3 dir = SampleDirection(W, e.spread, &s);
            p.velocity[0] = dir.x * speed, p.velocity[1] = dir.y * speed, p.velocity[2] = dir.z * speed;
        } else if (!e.localAxes) {
            float c[3];
            // Drawn z first, then y and x; changing the order changes the result for a given seed.
            // A base of 1 with spread 0.5 covers 0.5 to 1.5.
            for (int axis = 2; axis >= 0; --axis)
                c[axis] = e.velocityBase[axis] - e.velocitySpread[axis] + 2.0f * RandomWith(e.velocitySpread[axis], &s);
            for (int j = 0; j < 3; ++j)
                p.velocity[j] = W[0 + j] * c[0] + W[4 + j] * c[1] + W[8 + j] * c[2];
            for (int axis = 0; axis < 3; ++axis)
                p.drift[axis] = e.driftBase[axis] - e.driftSpread[axis] + 2.0f * RandomWith(e.driftSpread[axis], &s);
        } else {
            // Here the values are used without turning them by the matrix, and the spread reaches
            // upwards from the base instead of to both sides.
            for (int axis = 0; axis < 3; ++axis)
                p.velocity[axis] = e.velocityBase[axis] + RandomWith(e.velocitySpread[axis], &s);
            for (int axis = 0; axis < 3; ++axis)
                p.drift[axis] = e.driftBase[axis] + RandomWith(e.driftSpread[axis], &s);
        }
        // 4. Position.
        float local[3];
        // The box is centred on the offset: an extent of 2 with offset 1 covers 0 to 2.
        for (int axis = 0; axis < 3; ++axis)
            local[axis] = RandomWith(e.extents[axis], &s) - e.extents[axis] * 0.5f + e.offset[axis];
        const bVector3 pos = Transform(Wp, local[0], local[1], local[2]);
        p.position[0] = pos.x, p.position[1] = pos.y, p.position[2] = pos.z;
        // 5. Life and angle.
        float life = std::max(0.0f, e.lifetime * (1.0f - e.lifetimeVariance) + RandomWith(e.lifetime * e.lifetimeVariance, &s));
        life = std::min(life, kMaxParticleLifeSeconds);
        // Life is stored in 1024ths of a second, so 1.5 seconds becomes 1536.
        p.life = uint16_t(std::min(life * 1024.0f, 65535.0f));
        const float angleDegrees = -e.spread * 0.5f + RandomWith(e.spread, &s);
        // A full turn is 65536 steps. The signed cast lets negative angles wrap: -45 degrees is
        // -8192, stored as 57344. The mask clears the lowest bit.
        p.angle = uint16_t(int32_t(angleDegrees * 65536.0f / 360.0f)) & 0xFFFEu;
        // 6. Inherited velocity.
        const float iMin = e.inherit * (1.0f - e.inheritVariance);
        if (iMin != 0) {
            // Drawn even when noInherit is set, so that flag does not shift the later random
            // values.
            const float factor = std::clamp(iMin + RandomWith(e.inherit * e.inheritVariance, &s), 0.0f, 1.0f);
            if (!e.noInherit)
                for (int axis = 0; axis < 3; ++axis)
                    p.velocity[axis] += velocity[axis] * factor;
        }
        // 7. The packed word.
        ++emitted;
        // Bit 0 is the random bit, bits 1 to 3 a small random number, and three 8-bit scales
        // follow from bits 4, 12 and 20.
        uint32_t packed = e.randomBit ? (s & 1u) : 0u;
        packed |= uint32_t(bRandomWithSeed(8, &s)) << 1;
        // Uses the shared generator, so these scales do not follow from the emitter's seed. A
        // variance of 0.25 gives 0.75 to 1.25.
        auto scale = [](float v) { return 1.0f + bRandomFloat(2.0f * v) - v; };
        packed |= PackScale(e.sizeVariance != 0 ? scale(e.sizeVariance) : 1.0f) << 4;
        packed |= PackScale(e.brightnessVariance != 0 ? scale(e.brightnessVariance) : 1.0f) << 12;
        packed |= PackScale(e.thirdVariance != 0 ? scale(e.thirdVariance) : 1.0f) << 20;
        p.packed = packed;
        // 8. The texture frame.
        const float* r = e.textureRect;
        if (e.frameGrid > 1) {
            // Frames are numbered row by row. In a grid of 4, frame 5 is column 1, row 1, and its
            // phase is 5/15 of 65535, or 21845.
            const uint32_t grid = e.frameGrid;
            const uint32_t last = grid * grid - 1;
            const uint32_t frame = e.frameRandomStart ? uint32_t(bRandomWithSeed(int(last), &s)) : 0u;
            p.phase = uint16_t(float(frame) / float(last) * 65535.0f);
            const float w = (r[2] - r[0]) / float(grid), h = (r[3] - r[1]) / float(grid);
            const float u0 = r[0] + w * float(frame % grid), v0 = r[1] + h * float(frame / grid);
            // Each word holds u in the upper half and v in the lower; the first is the frame's
            // starting corner, the second the opposite one.
            p.uv[0] = PackChannel(u0) << 16 | PackChannel(v0);
            p.uv[1] = PackChannel(u0 + w) << 16 | PackChannel(v0 + h);
        } else {
            p.uv[0] = PackChannel(r[0]) << 16 | PackChannel(r[1]);
            p.uv[1] = PackChannel(r[2]) << 16 | PackChannel(r[3]);
        }
        // Marks the particle as not yet captured, the state a wheel-well force field requires
        // before it takes a particle in.
        p.pathState = -1;
        // 9. Into the cloud, with its ground hit when the emitter asks for it.
        if (e.groundHit)
            eStoreParticleGroundHit(p, e.gravity);
        cloud->Add(p);
        ++spawned;
    }
    // Written back after the loop, also when it stopped early, so the next call goes on with the
    // sequence instead of repeating it.
    seed = s;
    if (budgeted)
        manager.spawnedThisFrame += n;
    if (manager.videoOption12 != 0)
        for (uint32_t light : e.lights) {
            EmitterLight record;
            record.owner = owner;
            record.collection = light;
            std::copy(velocity, velocity + 4, record.velocity);
            std::copy(W, W + 16, record.matrix);
            manager.AddEmitterLight(record);
        }
    // Lower than n when no cloud could be acquired partway through.
    return spawned;
}
