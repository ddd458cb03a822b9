// Ground hits of particles: a particle's fall over its life cast against the ground, the landing
// time from the fall's quadratic, kept in the particle through its updates.
#include "game/render/device/particles/ParticleGroundHit.h"

#include "game/render/device/particles/AcidEffect.h"
#include "game/render/device/particles/AcidEmitter.h"
#include "tests/game/render/device/particles/AcidEffectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Flat ground at z = 0 whose normal leans towards +x (0.6, 0, 0.8).
bool GroundHitFlatGround(const bVector3& from, const bVector3& to, bVector3* point, bVector3* normal)
{
    if (from.z < 0.0f || to.z >= 0.0f)
        return false;
    const float f = from.z / (from.z - to.z);
    *point = bVector3{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, 0.0f};
    *normal = bVector3{0.6f, 0.0f, 0.8f};
    return true;
}

struct GroundHitRayScope {
    explicit GroundHitRayScope(ParticleGroundRay ray) : previous(eParticleGroundRay()) { eSetParticleGroundRay(ray); }
    ~GroundHitRayScope() { eSetParticleGroundRay(previous); }
    GroundHitRayScope(const GroundHitRayScope&) = delete;
    GroundHitRayScope& operator=(const GroundHitRayScope&) = delete;
    ParticleGroundRay previous;
};

TEST(ParticleGroundHit, TheFallLandsWhereItsQuadraticSays)
{
    const GroundHitRayScope ground(&GroundHitFlatGround);
    struct Case {
        const char* what;
        float z, vz, gravity;
        uint16_t life;
        bool hits;
        int impact; // remaining life at the impact, 1/1024 s
    } cases[] = {
        // 2 - 2 t^2 = 0 at t = 1 s: 2048 - 1024.
        {"dropped from 2 m", 2.0f, 0.0f, 4.0f, 2048, true, 1024},
        // 0.5 + t - t^2 = 0 at t = (1 + sqrt 3) / 2 = 1.366 s: up first, then down.
        {"thrown up from 0.5 m", 0.5f, 1.0f, 2.0f, 2048, true, 649},
        // 10 - t^2 stays above the ground for the particle's 1 s.
        {"lives out its fall in the air", 10.0f, 0.0f, 2.0f, 1024, false, 0},
        // No gravity: 1 - 2 t = 0 at t = 0.5 s.
        {"falls straight without gravity", 1.0f, -2.0f, 0.0f, 1024, true, 512},
    };
    for (const Case& c : cases) {
        ParticleRecord p{};
        p.position[2] = c.z;
        p.velocity[2] = c.vz;
        p.life = c.life;
        eStoreParticleGroundHit(p, c.gravity);
        float nx = 0, ny = 0;
        uint16_t impact = 0;
        ASSERT_EQ(eParticleGroundHit(p, &nx, &ny, &impact), c.hits) << c.what;
        if (!c.hits) {
            EXPECT_EQ(p.hitLife, kParticleNoGroundHit) << c.what;
            continue;
        }
        EXPECT_NEAR(int(impact), c.impact, 1) << c.what;
        // The normal's x and y as (n + 1) x 127.
        EXPECT_EQ(p.hitDirection[0], 203) << c.what;
        EXPECT_EQ(p.hitDirection[1], 127) << c.what;
        EXPECT_NEAR(nx, 0.6f, 0.01f) << c.what;
        EXPECT_NEAR(ny, 0.0f, 0.01f) << c.what;
    }
    // Without a world to cast against nothing is hit.
    eSetParticleGroundRay(nullptr);
    ParticleRecord p{};
    p.position[2] = 2.0f;
    p.life = 2048;
    eStoreParticleGroundHit(p, 4.0f);
    EXPECT_FALSE(eParticleGroundHit(p, nullptr, nullptr, nullptr));
}

class ParticleGroundHitEmitter : public AcidParticleFixture {};

AcidEmitter* GroundHitEmitter(const EmitterData& data)
{
    eRegisterEmitterData(data);
    AcidEffectData d;
    d.key = data.key + 1;
    d.emitters = {data.key};
    eRegisterAcidEffectData(d);
    AcidEffect* effect = AcidEffectManager::Get().CreateByKey(d.key, 0);
    return effect ? effect->emitterHead : nullptr;
}

TEST_F(ParticleGroundHitEmitter, AnEmitterWithGroundHitsGivesItsParticlesTheirLandingAndTheUpdateKeepsIt)
{
    const GroundHitRayScope ground(&GroundHitFlatGround);
    // Particles born 2 m up, living 2 s under gravity 4: they land after 1 s.
    for (bool asks : {true, false}) {
        AcidEffectManager::Get().ResetForTests();
        EmitterData data = ForeverEmitter(asks ? 900 : 910, 3.0f, 2.0f);
        data.gravity = 4.0f;
        data.groundHit = asks ? 1 : 0;
        AcidEmitter* e = GroundHitEmitter(data);
        ASSERT_NE(e, nullptr);
        float W[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 2, 1};
        EmitterMotion still;
        ASSERT_EQ(e->Spawn(1.0f, 1.0f, W, still), 3);
        ParticleCloud* cloud = e->cloud;
        ASSERT_NE(cloud, nullptr);
        for (int i = 0; i < cloud->count; ++i) {
            uint16_t impact = 0;
            if (asks) {
                EXPECT_TRUE(eParticleGroundHit(cloud->particles[i], nullptr, nullptr, &impact)) << i;
                EXPECT_NEAR(int(impact), 1024, 1) << i;
            } else {
                EXPECT_EQ(cloud->particles[i].hitLife, 0u) << i; // nothing cast, nothing written
            }
        }
        if (!asks)
            continue;
        // Half a second of updates moves the particle and keeps its landing.
        UpdateParticleBatch(*cloud, 0.25f, nullptr, 0);
        UpdateParticleBatch(*cloud, 0.25f, nullptr, 0);
        ASSERT_EQ(cloud->count, 3);
        uint16_t impact = 0;
        ASSERT_TRUE(eParticleGroundHit(cloud->particles[0], nullptr, nullptr, &impact));
        EXPECT_NEAR(int(impact), 1024, 1);
        EXPECT_LT(cloud->particles[0].position[2], 2.0f);
    }
}

// The cloud update of an emitter with ground hits stops its particles at the ground: dropped from
// 2 m they lie on the road (z = 0) once they have landed, for the rest of their life; the same
// particles of an emitter without ground hits fall on through it.
TEST_F(ParticleGroundHitEmitter, TheCloudsOfAnEmitterWithGroundHitsStopAtTheGround)
{
    const GroundHitRayScope ground(&GroundHitFlatGround);
    for (bool asks : {true, false}) {
        SCOPED_TRACE(asks);
        AcidEffectManager::Get().ResetForTests();
        EmitterData data = ForeverEmitter(asks ? 920 : 930, 3.0f, 2.0f);
        data.gravity = 4.0f;
        data.groundHit = asks ? 1 : 0;
        AcidEmitter* e = GroundHitEmitter(data);
        ASSERT_NE(e, nullptr);
        float W[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 2, 1};
        EmitterMotion still;
        ASSERT_EQ(e->Spawn(1.0f, 1.0f, W, still), 3);
        ParticleCloud* cloud = e->cloud;
        ASSERT_NE(cloud, nullptr);
        // 1.5 s of frames: they land after 1 s (2 - 2 t^2 = 0).
        for (int frame = 0; frame < 90; ++frame)
            AcidEffectManager::Get().UpdateClouds(1.0f / 60.0f);
        ASSERT_EQ(cloud->count, 3);
        for (int i = 0; i < cloud->count; ++i) {
            const float z = cloud->particles[i].position[2];
            if (asks)
                EXPECT_NEAR(z, 0.0f, 0.02f) << i;
            else
                EXPECT_LT(z, -1.0f) << i; // 2 - 2 x 1.5^2 = -2.5
        }
        if (!asks)
            continue;
        const float x = cloud->particles[0].position[0];
        for (int frame = 0; frame < 20; ++frame)
            AcidEffectManager::Get().UpdateClouds(1.0f / 60.0f);
        ASSERT_EQ(cloud->count, 3);
        EXPECT_NEAR(cloud->particles[0].position[2], 0.0f, 0.02f) << "it stays on the ground";
        EXPECT_EQ(cloud->particles[0].position[0], x);
    }
}

} // namespace
