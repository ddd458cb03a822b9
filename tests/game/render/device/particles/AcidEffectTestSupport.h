#pragma once
// Test support for the particle system: a fixture that creates the pools once, and puts the
// manager, the data caches, the chunk loaders and the spark pool back after every test.
#include "game/render/device/particles/AcidEffectManager.h"
#include "game/render/device/particles/ParticleChunk.h"
#include "game/render/device/particles/ParticleEffect.h"
#include "game/render/device/particles/ParticlePool.h"
#include "game/render/device/particles/ParticleSpark.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class AcidParticleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateParticlePools();
        Clean();
    }
    void TearDown() override { Clean(); }
    static void Clean()
    {
        eResetParticleChunksForTests();
        AcidEffectManager::Get().ResetForTests();
        SparkPool::Get().Clear();
        SparkPool::Get().SetStreakBuilder(nullptr);
        eClearParticleData();
    }

    // An emitter that emits for ever at `rate` particles a second (no timing values).
    static EmitterData ForeverEmitter(uint32_t key, float rate, float lifetime = 1.0f)
    {
        EmitterData e;
        e.key = key;
        e.rate = rate;
        e.lifetime = lifetime;
        return e;
    }
    // Registers an effect with `emitters` emitters (keys key*100+i, each a forever emitter).
    static const AcidEffectData* RegisterEffect(uint32_t key, int emitters, float rate = 0.0f, float lifetime = 1.0f)
    {
        AcidEffectData d;
        d.key = key;
        for (int i = 0; i < emitters; ++i) {
            const uint32_t ek = key * 100u + uint32_t(i);
            eRegisterEmitterData(ForeverEmitter(ek, rate, lifetime));
            d.emitters.push_back(ek);
        }
        eRegisterAcidEffectData(d);
        return eGetAcidEffectData(key);
    }
};
