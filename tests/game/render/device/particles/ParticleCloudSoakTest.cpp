// The particle system end to end: a seeded run of a few hundred frames with random effect starts,
// stops, tints, kills, moves, force fields, sparks and chunk loads and unloads, drawn every frame
// through the particle pass. Every frame the live counts are checked against a plain model of what
// the run created and what it was told was destroyed, every cloud an emitter or a draw touches
// must be on a used list, and at the end every pool slot and every cloud is back.
#include "game/core/chunk/bChunk.h"
#include "game/core/memory/SlotPool.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eMatrixHelpers.h"
#include "game/render/device/eView.h"
#include "game/render/device/materials/eLocalLight.h"
#include "game/render/device/particles/AcidEmitter.h"
#include "game/render/device/particles/ForceField.h"
#include "game/render/device/particles/ParticleCloudDraw.h"
#include "game/render/device/particles/ParticleModel.h"
#include "tests/game/render/device/particles/AcidEffectTestSupport.h"

#include "formats/ChunkWriter.h"
#include "formats/ParticleChunkWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

// The clouds on the used lists at the time of the frame's draw; a quad or model of any other
// cloud would be a use after release.
std::set<const ParticleCloud*> gSoakUsedClouds;
uint32_t gSoakStrayDraws = 0;
uint32_t gSoakQuads = 0, gSoakModels = 0;

const ParticleCloud* SoakOwnerOf(const void* particle)
{
    for (const ParticleCloud* c : gSoakUsedClouds) {
        const auto* first = reinterpret_cast<const uint8_t*>(c->particles);
        const auto* p = static_cast<const uint8_t*>(particle);
        if (p >= first && p < first + sizeof(c->particles))
            return c;
    }
    return nullptr;
}

bool SoakQuadSink(const eParticleQuad& q)
{
    const ParticleCloud* owner = SoakOwnerOf(q.particle);
    if (owner == nullptr || q.particle - owner->particles >= owner->count)
        ++gSoakStrayDraws;
    ++gSoakQuads;
    return true;
}

void SoakModelSink(eView&, eModel*, const bMatrix4* world, const eLocalLight* light, uint32_t)
{
    if (world == nullptr || light == nullptr || light->kind != 2)
        ++gSoakStrayDraws;
    ++gSoakModels;
}

// A small deterministic generator (the run is the same on every machine).
struct SoakRandom {
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int Below(int n) { return int(Next() % uint32_t(n)); }
    float Unit() { return float(Next() & 0xFFFF) / 65536.0f; }
};

struct SoakImage {
    explicit SoakImage(const std::vector<uint8_t>& bytes) : size(bytes.size())
    {
        data.reset(static_cast<uint8_t*>(std::aligned_alloc(16, (bytes.size() + 15) / 16 * 16)));
        std::memcpy(data.get(), bytes.data(), bytes.size());
    }
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> data;
    size_t size;
};

class ParticleCloudSoak : public AcidParticleFixture {
protected:
    void SetUp() override
    {
        AcidParticleFixture::SetUp();
        eRegisterParticleChunkLoaders();
        eFrameMallocBuffer::Init(1 << 22, 0);
        eParticleBatcher::Get().SetSink(&SoakQuadSink);
        eResetParticleModelsForTests();
        eSetParticleModelSubmit(&SoakModelSink);
        gSoakStrayDraws = gSoakQuads = gSoakModels = 0;
    }
    void TearDown() override
    {
        eParticleBatcher::Get().SetSink(nullptr);
        eResetParticleModelsForTests();
        AcidEffectManager::Get().RemoveForceField(&field);
        eFrameMallocBuffer::Free();
        AcidParticleFixture::TearDown();
    }

    // The plain model: the effects the run created and has not been told were destroyed.
    static void Gone(void* user, AcidEffect* effect)
    {
        auto* self = static_cast<ParticleCloudSoak*>(user);
        EXPECT_EQ(self->live.erase(effect), 1u) << "an effect was destroyed twice or was never made";
        ++self->destroyed;
    }

    void RegisterSoakEffects()
    {
        for (uint32_t k = 1; k <= kEffects; ++k) {
            AcidEffectData d;
            d.key = k;
            const int emitters = 1 + int(k % 3);
            for (int i = 0; i < emitters; ++i) {
                EmitterData e;
                e.key = k * 100u + uint32_t(i);
                e.rate = 20.0f + 15.0f * float((k + uint32_t(i)) % 5);
                e.lifetime = 0.3f + 0.2f * float((k * 7 + uint32_t(i)) % 8);
                e.speed = 2.0f;
                e.spread = 30.0f;
                e.sizeVariance = 0.3f, e.brightnessVariance = 0.3f;
                e.renderType = int((k + uint32_t(i)) % 3);
                e.orientation = int((k + uint32_t(i)) % 6);
                e.tintable = uint8_t(k & 1);
                e.gravity = 9.8f * float(k % 2);
                e.drag = 0.1f;
                e.fade[3] = 0.1f; // faint: the force field may steer them
                if (k % 4 == 0) {  // bursts that end: the emitters finish and leave their effect
                    e.emitBase = 0.2f;
                    e.oneShot = 1;
                }
                e.lifeMin = 0.1f, e.lifeMax = 0.4f, e.speedMin = 1, e.speedMax = 5, e.sizeMin = 10, e.sizeMax = 40;
                eRegisterEmitterData(e);
                d.emitters.push_back(e.key);
            }
            eRegisterAcidEffectData(d);
        }
    }

    AcidEffect* Start(uint32_t key, const bVector3& at)
    {
        AcidEffect* e = AcidEffectManager::Get().Create(eGetAcidEffectData(key), rng.Below(3) == 0 ? uint32_t(AcidEffect::kEvictable) : 0u);
        if (e == nullptr)
            return nullptr;
        e->user = this;
        e->destroyCallback = &Gone;
        e->SetPosition(at);
        e->previousPosition = at;
        live.insert(e);
        ++created;
        return e;
    }

    AcidEffect* Pick()
    {
        if (live.empty())
            return nullptr;
        auto it = live.begin();
        std::advance(it, rng.Below(int(live.size())));
        return *it;
    }

    // Every count of the manager against the model and against walks of its lists.
    void CheckCounts(int frame)
    {
        AcidEffectManager& m = AcidEffectManager::Get();
        int emitters = 0, effects = 0;
        std::map<const ParticleCloud*, int> users;
        for (AcidEffect* e = m.ActiveHead(); e != nullptr && effects <= kEffectPoolSlots; e = e->next, ++effects) {
            int n = 0;
            for (AcidEmitter* em = e->emitterHead; em != nullptr && n <= kEmitterPoolSlots; em = em->next, ++n)
                if (em->cloud != nullptr)
                    ++users[em->cloud];
            EXPECT_EQ(n, e->emitterCount) << "frame " << frame;
            emitters += n;
        }
        // The effects the model knows are exactly those of the active list (placement effects
        // made by the chunk are counted apart).
        ASSERT_EQ(effects, int(live.size()) + PlacementEffects()) << "frame " << frame;
        EXPECT_EQ(m.effectCount, effects) << "frame " << frame;
        EXPECT_EQ(m.totalEmitters, emitters) << "frame " << frame;
        EXPECT_EQ(eAcidEffectSlotPool()->inUse, effects) << "frame " << frame;
        EXPECT_EQ(eEmitterSlotPool()->inUse, emitters) << "frame " << frame;
        // Clouds: free + used = 81; every cloud an emitter holds is on a used list with that many users.
        int clouds = 0, particles = 0;
        std::set<const ParticleCloud*> used;
        for (int kind = 0; kind < kParticleRenderKinds; ++kind) {
            int n = 0;
            for (ParticleCloud* c = m.UsedClouds(kind); c != nullptr && n <= kCloudPoolSlots; c = c->next, ++n) {
                EXPECT_EQ(c->list, kind);
                EXPECT_LE(c->count, kCloudCapacity);
                EXPECT_GE(c->count, 0);
                particles += c->count;
                used.insert(c);
            }
            EXPECT_EQ(n, m.UsedCloudCount(kind)) << "frame " << frame;
            clouds += n;
        }
        int free = 0;
        for (ParticleCloud* c = m.FreeClouds(); c != nullptr && free <= kCloudPoolSlots; c = c->next, ++free)
            EXPECT_EQ(c->list, InstanceBatchPool::kFirstFree);
        EXPECT_EQ(free, m.FreeCloudCount());
        EXPECT_EQ(clouds + free, kCloudPoolSlots) << "frame " << frame;
        EXPECT_EQ(m.LiveParticleCount(), particles) << "frame " << frame;
        for (const auto& [cloud, n] : users) {
            EXPECT_EQ(used.count(cloud), 1u) << "frame " << frame << ": an emitter holds a released cloud";
            EXPECT_EQ(cloud->users, n) << "frame " << frame;
        }
        EXPECT_LE(SparkPool::Get().Count(), kSparkPoolSize);
    }

    int PlacementEffects() const
    {
        int n = 0;
        for (const AcidPlacement* p : AcidEffectManager::Get().Placements())
            if (p->live != nullptr && live.count(p->live) == 0)
                ++n;
        return n;
    }

    void DrawFrame(eView& view)
    {
        gSoakUsedClouds.clear();
        for (int kind = 0; kind < kParticleRenderKinds; ++kind)
            for (ParticleCloud* c = AcidEffectManager::Get().UsedClouds(kind); c != nullptr; c = c->next)
                gSoakUsedClouds.insert(c);
        eParticleBatcher::Get().BeginFrame();
        for (int kind = 0; kind < kParticleRenderKinds; ++kind)
            eDrawEmitterType(view, kind);
        eFrameMallocBuffer::Swap();
    }

    static constexpr uint32_t kEffects = 16;
    SoakRandom rng{0x5EEDu};
    std::set<AcidEffect*> live;
    uint32_t created = 0, destroyed = 0;
    WheelWellForceField field{8, 0.13f};
};

} // namespace

TEST_F(ParticleCloudSoak, SeededRunGivesEverySlotBackAndCountsMatchTheModel)
{
    RegisterSoakEffects();
    AcidEffectManager& m = AcidEffectManager::Get();
    m.AddForceField(&field);
    eView view(1);
    bMatrix4 look;
    const bVector3 eye{-20, 0, 5}, at{0, 0, 0}, up{0, 0, 1};
    eLookAtMatrix(&look, &eye, &at, &up);
    view.BuildMatrices(look, 16384, 1.0f, 1000.0f, 1.0f, 4.0f / 3.0f);

    // A chunk of placements (one created at load) loaded and unloaded from time to time.
    nrtools::ChunkWriter w;
    nrtools::ParticlePlacementDesc atLoad;
    atLoad.effectKey = 3;
    atLoad.kind = 2600;
    nrtools::ParticlePlacementDesc placed;
    placed.effectKey = 5;
    placed.kind = 1;
    nrtools::WriteParticlePlacementChunk(w, {atLoad, placed});
    SoakImage image(w.Bytes());
    ASSERT_TRUE(bChunkStreamIsValid(image.data.get(), image.size));
    bool loaded = false;

    const float dt = 1.0f / 30.0f;
    constexpr int kFrames = 400;
    int maxParticles = 0, maxSparks = 0, sparkRequests = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        const int ops = rng.Below(4);
        for (int op = 0; op < ops; ++op) {
            const bVector3 p{rng.Unit() * 20 - 10, rng.Unit() * 20 - 10, rng.Unit() * 2};
            switch (rng.Below(9)) {
            case 0:
            case 1: Start(uint32_t(1 + rng.Below(int(kEffects))), p); break;
            case 2:
                if (AcidEffect* e = Pick())
                    e->Stop();
                break;
            case 3:
                if (AcidEffect* e = Pick())
                    e->SetTint(bVector4{rng.Unit(), rng.Unit(), rng.Unit(), 1});
                break;
            case 4:
                if (AcidEffect* e = Pick())
                    e->flags |= AcidEffect::kKillRequest;
                break;
            case 5:
                if (AcidEffect* e = Pick())
                    e->SetPosition(p);
                break;
            case 6: {
                SparkSpawnRequest r;
                r.rate = 1.0f + rng.Unit() * 3;
                r.matrix[12] = p.x, r.matrix[13] = p.y, r.matrix[14] = p.z;
                r.effectKey = uint32_t(1 + rng.Below(int(kEffects)));
                SparkPool::Get().Queue(r);
                ++sparkRequests;
                break;
            }
            case 7:
                if (!loaded)
                    bLoadChunks(image.data.get(), image.size, "soak");
                else
                    bUnloadChunks(image.data.get(), image.size, "soak", false);
                loaded = !loaded;
                break;
            default:
                if (AcidEffect* e = Pick()) {
                    e->Start();
                    e->SetVelocity(bVector3{rng.Unit(), rng.Unit(), 0});
                }
                break;
            }
        }
        // The force field follows a wheel well that moves about; its strength switches on and off.
        field.ResetBounds();
        for (int i = 0; i < 8; ++i)
            field.SetPoint(i, bVector3{float(frame % 20) - 10 + 0.1f * float(i), 0.2f * float(i % 3), 0.3f});
        field.strength = (frame / 25) % 2 == 0 ? 3.0f : 0.0f;

        m.Update(dt);
        SparkPool::Get().AddTime(dt);
        SparkPool::Get().Update();
        CheckCounts(frame);
        if (HasFatalFailure() || ::testing::Test::HasFailure())
            return;
        DrawFrame(view);
        maxParticles = std::max(maxParticles, m.LiveParticleCount());
        maxSparks = std::max(maxSparks, SparkPool::Get().Count());
    }
    // The run did real work.
    EXPECT_GT(created, 40u);
    EXPECT_GT(destroyed, 10u);
    EXPECT_GT(maxParticles, 500);
    EXPECT_GT(gSoakQuads, 1000u);
    EXPECT_GT(gSoakModels, 1000u);
    EXPECT_GT(sparkRequests, 10);
    EXPECT_GT(maxSparks, 0);
    EXPECT_EQ(gSoakStrayDraws, 0u);

    // Wind down: unload the chunk, stop and kill everything, let the particles expire.
    if (loaded)
        bUnloadChunks(image.data.get(), image.size, "soak", false);
    for (AcidEffect* e : std::set<AcidEffect*>(live)) {
        e->Stop();
        e->flags |= AcidEffect::kKillRequest;
    }
    for (int frame = 0; frame < 150; ++frame) {
        m.Update(dt);
        SparkPool::Get().AddTime(dt);
        SparkPool::Get().Update();
        CheckCounts(kFrames + frame);
        DrawFrame(view);
    }
    EXPECT_TRUE(live.empty());
    EXPECT_EQ(created, destroyed);
    EXPECT_EQ(m.effectCount, 0);
    EXPECT_EQ(m.totalEmitters, 0);
    EXPECT_EQ(eAcidEffectSlotPool()->inUse, 0);
    EXPECT_EQ(eEmitterSlotPool()->inUse, 0);
    EXPECT_EQ(m.LiveParticleCount(), 0);
    EXPECT_EQ(m.FreeCloudCount(), kCloudPoolSlots);
    EXPECT_EQ(SparkPool::Get().Count(), 0);
    EXPECT_EQ(gSoakStrayDraws, 0u);
}
