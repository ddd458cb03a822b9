#include "game/render/device/particles/ParticleEffectFrame.h"
#include "game/render/device/sprites/TemplateInstancedMesh.h"

#include "game/render/device/particles/AcidEffectManager.h"
#include "game/render/device/particles/ParticleCloudDraw.h"
#include "game/render/device/particles/ParticleChunk.h"
#include "game/render/device/particles/ParticleEffect.h"
#include "game/render/device/particles/ParticleEffectScript.h"
#include "game/render/device/particles/ParticleGroundHit.h"
#include "game/render/device/particles/ParticlePool.h"
#include "game/render/device/particles/ParticleSpark.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

uint32_t gFrames = 0;
int gCollections = 0;
int gPeakParticles = 0;
int gPeakSparks = 0;
int gPeakEffects = 0;

} // namespace

void eInstallParticles()
{
    // The pools are made by the first frame or the first particle chunk (nothing is allocated
    // while the program is being set up).
    eRegisterParticleChunkLoaders();
    // Particles of emitters with ground hits cast their fall against the world.
    eSetParticleGroundRay(&eWorldParticleGroundRay);
    // Until the car and world effects exist, their stand-in drives the particles by script.
    eRegisterStandInEffects();
    std::string error;
    if (!eGetParticleEffectScript().Parse(eStandInEffectsScript(), &error))
        std::fprintf(stderr, "%s\n", error.c_str());
}

ParticleEffectScript& eGetParticleEffectScript()
{
    static ParticleEffectScript script;
    return script;
}

void eUpdateParticlesFrame(float dt)
{
    CreateParticlePools();
    // The attribute database is in by the first frame: its emitter and effect collections join
    // the caches (the stand-in's data stays where content gives none).
    if (gFrames == 0)
        gCollections = eLoadParticleCollections();
    eGetParticleEffectScript().RunFrame(gFrames);
    AcidEffectManager& m = AcidEffectManager::Get();
    m.ResetEmitterLights();
    m.Update(dt);
    SparkPool& sparks = SparkPool::Get();
    sparks.AddTime(dt);
    sparks.Update();
    ++gFrames;
    gPeakParticles = std::max(gPeakParticles, m.liveParticles);
    gPeakSparks = std::max(gPeakSparks, sparks.Count());
    gPeakEffects = std::max(gPeakEffects, m.effectCount);
}

uint32_t eParticleFrames() { return gFrames; }

std::string eDescribeParticles()
{
    const AcidEffectManager& m = AcidEffectManager::Get();
    const ParticleChunkStats c = eGetParticleChunkStats();
    const eParticlePassStats pass = eLastParticlePass();
    // The global meshes' draws that took the instance stream (their shared instance arrays) and
    // those that took the constant array.
    uint32_t hardware = 0, constant = 0;
    for (int i = 0; i < kTemplateGlobalMeshes; ++i)
        if (const TemplateInstancedMesh* mesh = TemplateInstancedMesh::Global(i))
            hardware += mesh->HardwareDraws(), constant += mesh->ConstantDraws();
    char text[700];
    std::snprintf(text, sizeof text,
                  "particles: %u frame(s) updated, %u scripted effect(s) started, at most %d effect(s), %d "
                  "particle(s) and %d spark(s) live, %d of %d cloud(s) free (%u request(s) refused); %u particle "
                  "chunk(s) loaded (%u refused), %u placement(s), %d attribute collection(s); %zu smoke-ball "
                  "mesh(es), %u smoke-ball draw(s) recorded (%u of the curl, %u of the puff), %u device draw(s) "
                  "from the shared instance arrays and %u from the constant arrays",
                  gFrames, eGetParticleEffectScript().Started(), gPeakEffects, gPeakParticles, gPeakSparks,
                  m.FreeCloudCount(), kCloudPoolSlots, m.RefusedCloudCount(), c.loaded, c.refused, c.placements,
                  gCollections, m.InstancedMeshCount(), pass.instancedMeshDraws, pass.curlMeshDraws, pass.puffMeshDraws,
                  hardware, constant);
    return text;
}
