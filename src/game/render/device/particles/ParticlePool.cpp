/*
 * Steps particles cloud by cloud and sets up and tears down the storage they live in. Add appends
 * a record and widens the cloud's box; each update then tests that box against the force fields,
 * moves the particles, packs the survivors to the front and rebuilds the box from their new
 * positions. The two public update functions share one worker and differ only in whether impact
 * lives are honoured. CreateParticlePools must run before the pool accessors return anything but
 * null, and DestroyParticlePools undoes it so that the pools can be created again.
 */
#include "game/render/device/particles/ParticlePool.h"

#include "game/core/memory/SlotPool.h"
#include "game/render/device/particles/AcidEffectManager.h"
#include "game/render/device/particles/AcidEmitter.h"
#include "game/render/device/particles/ParticleEffect.h"
#include "game/render/device/particles/ParticleGroundHit.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

SlotPool* gEmitterPool = nullptr;
SlotPool* gEffectPool = nullptr;
SlotPool* gCloudPool = nullptr;
// Keeps the address of each constructed cloud, so that teardown can reach them all whichever
// manager list they are on.
ParticleCloud* gClouds[kCloudPoolSlots] = {};

// Larger than any expected coordinate yet still a finite float, so the first point grown into a
// reset box replaces both of its ends.
constexpr float kEmptyBound = 3.0e38f;

void Grow(bVector3& lo, bVector3& hi, const float* p)
{
    lo.x = std::min(lo.x, p[0]);
    lo.y = std::min(lo.y, p[1]);
    lo.z = std::min(lo.z, p[2]);
    hi.x = std::max(hi.x, p[0]);
    hi.y = std::max(hi.y, p[1]);
    hi.z = std::max(hi.z, p[2]);
}

// Packs a corner as 16-bit fractions, u in the high half. Values outside 0..1 are clamped rather
// than wrapped, which keeps u from spilling over and v from reaching into u's bits; u = 0.5, v = 1
// gives 0x7FFFFFFF.
uint32_t PackUV(float u, float v)
{
    auto channel = [](float c) {
        c = std::clamp(c, 0.0f, 1.0f);
        return uint32_t(c * 65535.0f);
    };
    return channel(u) << 16 | channel(v);
}

} // namespace

// Leaves the box inside out (min above max), which marks it as holding no point; the first Grow
// then makes it exactly that point.
void ParticleCloud::ResetBounds()
{
    boundsMin = {kEmptyBound, kEmptyBound, kEmptyBound};
    boundsMax = {-kEmptyBound, -kEmptyBound, -kEmptyBound};
}

bool ParticleCloud::Add(const ParticleRecord& particle)
{
    if (count >= kCloudCapacity)
        return false;
    particles[count++] = particle;
    // The box covers particle centres only; the size of the drawn quad is not added.
    Grow(boundsMin, boundsMax, particle.position);
    return true;
}

namespace {

// The batch update; with `groundHits` a particle whose remaining life has come down to its impact
// life lies where its fall met the ground: the step that reaches the impact takes it only that
// far along its path, and from then on it no longer moves.
void UpdateBatch(ParticleCloud& cloud, float dt, IAcidForceField* const* fields, int fieldCount, bool groundHits)
{
    if (cloud.count <= 0 || !cloud.data)
        return;
    const EmitterData& e = *cloud.data;

    // The fields that overlap the cloud's bounds as they were before this step.
    IAcidForceField* active[16];
    int activeCount = 0;
    // At most 16 overlapping fields take part, in list order; later ones are left out for this
    // step.
    for (int i = 0; i < fieldCount && activeCount < 16; ++i)
        if (fields[i] && fields[i]->Overlaps(cloud.boundsMin, cloud.boundsMax))
            active[activeCount++] = fields[i];

    // Must follow the overlap test above, which needs the old box; from here the box is rebuilt
    // from the survivors.
    cloud.ResetBounds();
    // Life counts in 1/1024 s and the fraction is cut off: dt = 1/60 gives 17.07, so 17 units.
    const int step = int(dt * 1024.0f);
    const float lifeScale = e.lifetime > 0 ? 1.0f / (e.lifetime * 1024.0f) : 0.0f;
    // An end spin of 0 means no change over life, so the particle keeps its start spin instead of
    // slowing to a stop.
    const float spinRange = e.endSpin != 0 ? e.endSpin - e.startSpin : 0.0f;
    const float pageU0 = e.textureRect[0], pageV0 = e.textureRect[1];
    const float pageW = e.textureRect[2] - e.textureRect[0], pageH = e.textureRect[3] - e.textureRect[1];

    int kept = 0;
    for (int i = 0; i < cloud.count; ++i) {
        ParticleRecord p = cloud.particles[i];
        // Compared before subtracting, so a life of 17 with a step of 17 is dropped and the
        // unsigned life cannot wrap round.
        if (int(p.life) <= step)
            continue;
        if (e.animation != 0) {
            // The animation runs `rate` frames a second over a row of `animation` frames.
            const uint32_t frames = e.animation;
            // The whole row spans 65536 phase units, so the 16-bit wrap loops the animation. With
            // 4 frames at 8 a second and dt = 0.25 the advance is 32768, which is two frames on.
            const uint32_t advance = uint32_t(float(e.animationRate) * dt * 65536.0f / float(frames));
            p.phase = uint16_t(p.phase + advance);
            const uint32_t frame = (uint32_t(p.phase) * frames) >> 16;
            const float w = pageW / float(frames);
            const float u0 = pageU0 + w * float(frame);
            p.uv[0] = PackUV(u0, pageV0);
            p.uv[1] = PackUV(u0 + w, pageV0 + pageH);
        }
        float newLife = float(int(p.life) - step);
        int16_t spare = p.pathState;
        // Tests the life from before this step, so it catches only particles that reached their
        // impact in an earlier one. They skip fields, motion and spin, while the texture animation
        // above still runs.
        const bool landed = groundHits && p.hitLife != kParticleNoGroundHit && int(p.life) <= int(p.hitLife);
        if (landed) {
            // On the ground: only its life runs on.
            p.life = uint16_t(newLife);
            cloud.particles[kept++] = p;
            Grow(cloud.boundsMin, cloud.boundsMax, p.position);
            continue;
        }
        bVector3 pos{p.position[0], p.position[1], p.position[2]};
        bVector3 vel{p.velocity[0], p.velocity[1], p.velocity[2]};
        bVector3 drift{p.drift[0], p.drift[1], p.drift[2]};
        // Fields act one after another, each seeing what the previous one left. `newLife` is
        // already reduced by the step, so a field that raises it prolongs the particle.
        for (int f = 0; f < activeCount; ++f)
            active[f]->Apply(e, pos, vel, drift, newLife, spare, dt);
        // Taken after the fields but before drag and gravity, so those two affect the position
        // only from the next step on.
        const bVector3 vStart = vel;
        const bVector3 aStart = drift;
        if (e.drag > 0) {
            const float speed = std::sqrt(vel.x * vel.x + vel.y * vel.y + vel.z * vel.z);
            // Drag grows with the square of the speed. The limit of -1 lets it stop a particle but
            // not reverse it: dt 0.1, drag 0.5 and speed 30 give -1.5, held at -1.
            const float f = std::max(-dt * e.drag * speed, -1.0f);
            vel = vel * (1.0f + f);
        }
        vel.z -= e.gravity * dt;
        pos = pos + (vStart + aStart * dt) * dt;
        if (groundHits && p.hitLife != kParticleNoGroundHit && newLife <= float(p.hitLife)) {
            // This step reaches the impact: the part of the step before it, then it lies still.
            const float before = float(int(p.life) - int(p.hitLife));
            // The share of the step spent before the impact. Life 100, impact life 90 and a step
            // of 17 give 10 / 17, so the particle covers about 59% of its path and then stops.
            const float f = float(int(p.life)) > newLife ? before / (float(int(p.life)) - newLife) : 1.0f;
            const bVector3 from{p.position[0], p.position[1], p.position[2]};
            pos = from + (pos - from) * std::clamp(f, 0.0f, 1.0f);
            vel = bVector3{0.0f, 0.0f, 0.0f};
            drift = bVector3{0.0f, 0.0f, 0.0f};
        }

        const float u = 1.0f - float(p.life) * lifeScale;
        const float rate = e.startSpin + u * spinRange;
        // Undoes the x 63.75 packing of the spin scale, so the byte's 0..255 stands for a factor
        // of 0..4.
        float delta = (float(p.ThirdScale()) * 0.015686275f) * dt * rate;
        if (p.packed & 1)
            delta = -delta;
        const float degrees = float(p.angle) * 0.0054931640625f + delta;
        // Back to 65536 units a turn. Going through a signed integer first lets negative angles
        // wrap: -90 degrees ends up close to 49152, three quarters of a turn.
        p.angle = uint16_t(int32_t(degrees * 182.04444f));

        p.velocity[0] = vel.x, p.velocity[1] = vel.y, p.velocity[2] = vel.z;
        p.drift[0] = drift.x, p.drift[1] = drift.y, p.drift[2] = drift.z;
        p.position[0] = pos.x, p.position[1] = pos.y, p.position[2] = pos.z;
        // Fields may have pushed the life out of range, and converting an out-of-range float to 16
        // bits is undefined; the cap is about 64 s.
        p.life = uint16_t(std::clamp(newLife, 0.0f, 65535.0f));
        p.pathState = spare;
        cloud.particles[kept++] = p;
        Grow(cloud.boundsMin, cloud.boundsMax, p.position);
    }
    cloud.count = kept;
}

} // namespace

void UpdateParticleBatch(ParticleCloud& cloud, float dt, IAcidForceField* const* fields, int fieldCount)
{
    UpdateBatch(cloud, dt, fields, fieldCount, false);
}

void UpdateParticleBatchWithGroundHits(ParticleCloud& cloud, float dt, IAcidForceField* const* fields,
                                       int fieldCount)
{
    UpdateBatch(cloud, dt, fields, fieldCount, true);
}

SlotPool* eEmitterSlotPool() { return gEmitterPool; }
SlotPool* eAcidEffectSlotPool() { return gEffectPool; }
SlotPool* eParticleCloudSlotPool() { return gCloudPool; }

void CreateParticlePools()
{
    // The cloud pool is made last, so its pointer stands for all three; a second call changes
    // nothing.
    if (gCloudPool)
        return;
    constexpr uint32_t kNoGrowth = 0;
    gEmitterPool = bNewSlotPool(int(sizeof(AcidEmitter)), kEmitterPoolSlots, "EmitterSlotPool", 0, 0);
    gEmitterPool->flags = kNoGrowth;
    gEffectPool = bNewSlotPool(int(sizeof(AcidEffect)), kEffectPoolSlots, "AcidEffectSlotPool", 0, 0);
    gEffectPool->flags = kNoGrowth;
    gCloudPool = bNewSlotPool(int(sizeof(ParticleCloud)), kCloudPoolSlots, "ParticleCloudSlotPool", 0, 0);
    gCloudPool->flags = kNoGrowth;
    // The pool hands out raw memory, so each cloud is constructed in place, which also gives it an
    // empty box.
    for (int i = 0; i < kCloudPoolSlots; ++i)
        gClouds[i] = new (gCloudPool->Malloc()) ParticleCloud();
    AcidEffectManager::Get().InitClouds(gClouds, kCloudPoolSlots);
}

void DestroyParticlePools()
{
    // The manager lets go of its effects and clouds first, while the pool memory behind them still
    // exists. These calls run even when no pools were made.
    AcidEffectManager& manager = AcidEffectManager::Get();
    manager.DestroyAll();
    manager.ResetForTests();
    manager.ForgetClouds();
    if (!gCloudPool)
        return;
    for (ParticleCloud*& cloud : gClouds) {
        // Placement new has no matching delete, so the destructor is called by hand before the
        // slot goes back.
        cloud->~ParticleCloud();
        gCloudPool->Free(cloud);
        cloud = nullptr;
    }
    bDeleteSlotPool(gCloudPool);
    bDeleteSlotPool(gEffectPool);
    bDeleteSlotPool(gEmitterPool);
    gCloudPool = gEffectPool = gEmitterPool = nullptr;
}
