/*
 * Checks the slot pools behind the particle system and UpdateParticleBatch, which advances one
 * cloud by a time step. The update tests fill a local ParticleCloud with hand-made records, point
 * it at a local EmitterData, run one step and read the records back. Remaining life counts in
 * 1/1024 s, so a step takes the whole part of dt x 1024 from it. Force fields are passed as an
 * array of pointers with its length, or null and 0 for none.
 */
#include "game/render/device/particles/ParticlePool.h"

#include "game/core/memory/SlotPool.h"
#include "tests/game/render/device/particles/AcidEffectTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class ParticlePoolTest : public AcidParticleFixture {};

// All else starts at zero, so a particle moves only by what a test sets. Tests use x as a label to
// tell particles apart after the update.
ParticleRecord PoolParticle(float x, uint16_t life)
{
    ParticleRecord p{};
    p.position[0] = x;
    p.life = life;
    p.pathState = -1;
    return p;
}

// A field that counts its calls and pushes every particle by +1 in y.
class PoolCountingField : public IAcidForceField {
public:
    bool overlaps = true;
    int applied = 0;
    bool Overlaps(const bVector3&, const bVector3&) const override { return overlaps; }
    // Works through the references, so its changes must turn up in the stored record. Life is in
    // 1/1024 s here too, and the count rises once per particle, not once per batch.
    void Apply(const EmitterData&, bVector3& position, bVector3&, bVector3&, float& life, int16_t& state,
               float) override
    {
        ++applied;
        position.y += 1.0f;
        life += 100.0f;
        state = 3;
    }
    void DebugDraw(const eView&) override {}
};

TEST_F(ParticlePoolTest, PoolsHaveTheirNamesAndSizes)
{
    struct Row {
        SlotPool* pool;
        const char* name;
        int slots;
    } rows[] = {
        {eEmitterSlotPool(), "EmitterSlotPool", 500},
        {eAcidEffectSlotPool(), "AcidEffectSlotPool", 200},
        {eParticleCloudSlotPool(), "ParticleCloudSlotPool", 81},
    };
    for (const Row& r : rows) {
        ASSERT_NE(r.pool, nullptr) << r.name;
        EXPECT_EQ(std::string(r.pool->name), r.name);
        EXPECT_EQ(r.pool->totalSlots, r.slots);
        // Without this flag the slot count is a hard limit.
        EXPECT_EQ(r.pool->flags & SlotPool::kFlagMayGrow, 0u) << r.name;
    }
    // The slot pool counts all clouds as used because they exist, while the manager counts them as
    // free because no emitter holds one.
    EXPECT_EQ(eParticleCloudSlotPool()->inUse, 81); // every cloud made at start-up
    EXPECT_EQ(AcidEffectManager::Get().FreeCloudCount(), 81);
    CreateParticlePools(); // once only
    EXPECT_EQ(AcidEffectManager::Get().FreeCloudCount(), 81);
}

TEST_F(ParticlePoolTest, UpdateRemovesExpiredParticlesAndKeepsOrder)
{
    EmitterData e;
    e.lifetime = 1.0f;
    ParticleCloud cloud;
    cloud.data = &e;
    // A step of 0.1 s takes 102: 50 and 102 run out, 103 survives with 1 left and 500 becomes 398.
    const uint16_t lives[] = {50, 500, 102, 103, 900};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(cloud.Add(PoolParticle(float(i), lives[i])));
    UpdateParticleBatch(cloud, 0.1f, nullptr, 0); // step 102: life <= 102 goes
    ASSERT_EQ(cloud.count, 3);
    // Survivors close up in their old order 1, 3, 4; filling a gap with the last particle would
    // put 4 first.
    EXPECT_EQ(cloud.particles[0].position[0], 1.0f);
    EXPECT_EQ(cloud.particles[1].position[0], 3.0f);
    EXPECT_EQ(cloud.particles[2].position[0], 4.0f);
    EXPECT_EQ(cloud.particles[0].life, 398);
    EXPECT_EQ(cloud.particles[1].life, 1);
    // Bounds cover the survivors only, so x = 0 of the removed first particle no longer counts.
    EXPECT_EQ(cloud.boundsMin.x, 1.0f);
    EXPECT_EQ(cloud.boundsMax.x, 4.0f);
    // A full cloud takes no more.
    ParticleCloud full;
    for (int i = 0; i < kCloudCapacity; ++i)
        ASSERT_TRUE(full.Add(PoolParticle(0, 10)));
    EXPECT_FALSE(full.Add(PoolParticle(0, 10)));
    EXPECT_EQ(full.count, kCloudCapacity);
}

TEST_F(ParticlePoolTest, MotionUsesTheVelocityBeforeDragAndGravity)
{
    EmitterData e;
    e.lifetime = 10.0f;
    e.gravity = 10.0f;
    e.drag = 0.5f;
    ParticleCloud cloud;
    cloud.data = &e;
    ParticleRecord p = PoolParticle(0, 5000);
    p.velocity[0] = 4.0f;
    p.drift[2] = 2.0f;
    cloud.Add(p);
    UpdateParticleBatch(cloud, 0.5f, nullptr, 0);
    const ParticleRecord& q = cloud.particles[0];
    // Position = (vStart + aStart dt) dt.
    EXPECT_FLOAT_EQ(q.position[0], 2.0f);
    // Drift acts as an acceleration: (0 + 2 x 0.5) x 0.5 = 0.5. With gravity applied first it
    // would be -2.
    EXPECT_FLOAT_EQ(q.position[2], 0.5f);
    // Drag f = -0.5 x 0.5 x 4 = -1 (the floor): the velocity is zeroed, then gravity.
    EXPECT_FLOAT_EQ(q.velocity[0], 0.0f);
    // Gravity alone, -10 x 0.5. Drift moves the particle but is not added to its velocity, or this
    // would be -4.
    EXPECT_FLOAT_EQ(q.velocity[2], -5.0f);
    EXPECT_EQ(q.life, 5000 - 512);
}

TEST_F(ParticlePoolTest, SpinAdvancesTheAngleInDegrees)
{
    EmitterData e;
    e.lifetime = 1.0f;
    e.startSpin = 90.0f; // degrees a second, constant (end 0)
    ParticleCloud cloud;
    cloud.data = &e;
    ParticleRecord p = PoolParticle(0, 1024);
    // The spin scale sits in the byte from bit 20, above brightness.
    p.packed = uint32_t(64) << 20; // spin scale 64 x 0.015686275 = 1.004
    cloud.Add(p);
    ParticleRecord r = p;
    r.packed |= 1; // reversed
    cloud.Add(r);
    UpdateParticleBatch(cloud, 0.5f, nullptr, 0);
    // About 45.18 degrees; at 65536 / 360 = 182.04444 units a degree that is 8224.
    const float delta = 64 * 0.015686275f * 0.5f * 90.0f;
    EXPECT_EQ(cloud.particles[0].angle, uint16_t(int32_t(delta * 182.04444f)));
    // The cast goes through int32_t because turning a negative float straight into an unsigned
    // type is undefined. -8224 wraps to 57312, the same turn backwards.
    EXPECT_EQ(cloud.particles[1].angle, uint16_t(int32_t(-delta * 182.04444f)));
}

TEST_F(ParticlePoolTest, OnlyOverlappingFieldsSteerTheParticles)
{
    EmitterData e;
    e.lifetime = 1.0f;
    ParticleCloud cloud;
    cloud.data = &e;
    cloud.Add(PoolParticle(0, 1000));
    cloud.Add(PoolParticle(1, 1000));
    PoolCountingField on, off;
    off.overlaps = false;
    IAcidForceField* fields[] = {&on, &off};
    UpdateParticleBatch(cloud, 0.1f, fields, 2);
    // Two particles, one call each; the field that reports no overlap is not applied at all.
    EXPECT_EQ(on.applied, 2);
    EXPECT_EQ(off.applied, 0);
    EXPECT_EQ(cloud.particles[0].position[1], 1.0f);
    // The step's loss and the field's gain both count, giving 998.
    EXPECT_EQ(cloud.particles[0].life, 1000 - 102 + 100);
    EXPECT_EQ(cloud.particles[0].pathState, 3);
    // The bounds are taken after the field has pushed the particles.
    EXPECT_EQ(cloud.boundsMax.y, 1.0f);
    // An empty cloud is left alone.
    ParticleCloud empty;
    empty.data = &e;
    UpdateParticleBatch(empty, 0.1f, fields, 2);
    EXPECT_EQ(on.applied, 2);
}

TEST_F(ParticlePoolTest, TextureAnimationPicksTheFrameRectangle)
{
    EmitterData e;
    e.lifetime = 1.0f;
    e.animation = 4;      // 4 frames in a row
    e.animationRate = 8;  // 8 frames a second
    e.textureRect[0] = 0, e.textureRect[1] = 0, e.textureRect[2] = 1, e.textureRect[3] = 0.5f;
    ParticleCloud cloud;
    cloud.data = &e;
    cloud.Add(PoolParticle(0, 1000));
    UpdateParticleBatch(cloud, 0.125f, nullptr, 0); // one frame on
    const ParticleRecord& p = cloud.particles[0];
    // 8 frames a second x 0.125 s is one frame of four, a quarter of the 16-bit phase.
    EXPECT_EQ(p.phase, 16384);
    // Texture coordinates are stored with 65535 as 1.0. Frame 1 of 4 spans u from 0.25 to 0.5,
    // while v keeps the full height of the rectangle because the frames lie in one row.
    EXPECT_EQ(p.U0(), uint16_t(0.25f * 65535.0f));
    EXPECT_EQ(p.U1(), uint16_t(0.5f * 65535.0f));
    EXPECT_EQ(p.V0(), 0);
    EXPECT_EQ(p.V1(), uint16_t(0.5f * 65535.0f));
}

} // namespace
