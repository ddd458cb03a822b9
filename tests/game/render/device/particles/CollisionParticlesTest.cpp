// The demo's collision effects as the renderer plays them for the world: a one-shot of the impact
// effect thrown at a hit just above a flat road, and the continuous shower of a scrape.
#include "demo/DemoCollisionEffects.h"
#include "game/core/math/bMatrix.h"
#include "game/core/math/bRandom.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/eView.h"
#include "game/render/device/particles/ParticleCloudDraw.h"
#include "game/render/device/particles/ParticleGroundHit.h"
#include "game/render/device/particles/RendererParticleEffect.h"
#include "tests/game/render/device/particles/AcidEffectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The road: flat at z = 0.
bool CollisionRoad(const bVector3& from, const bVector3& to, bVector3* point, bVector3* normal)
{
    if (from.z < 0.0f || to.z >= 0.0f)
        return false;
    const float f = from.z / (from.z - to.z);
    *point = bVector3{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f, 0.0f};
    *normal = bVector3{0.0f, 0.0f, 1.0f};
    return true;
}

// The streaks the spark pool hands to its drawing, frame by frame.
std::vector<std::vector<SparkRecord>> gCollisionStreaks;
void CollisionStreaks(const SparkRecord* sparks, int count)
{
    gCollisionStreaks.emplace_back(sparks, sparks + count);
}

// The quads the particle pass draws of the clouds of emitter sprites.
std::vector<eParticleQuad> gCollisionQuads;
bool CollisionQuad(const eParticleQuad& q)
{
    gCollisionQuads.push_back(q);
    return true;
}

class CollisionParticles : public AcidParticleFixture {
protected:
    void SetUp() override
    {
        AcidParticleFixture::SetUp();
        std::vector<EmitterData> emitters;
        std::vector<AcidEffectData> effects;
        nrtools::AddDemoCollisionParticles(emitters, effects);
        for (const EmitterData& e : emitters)
            eRegisterEmitterData(e);
        for (const AcidEffectData& d : effects)
            eRegisterAcidEffectData(d);
        mRay = eParticleGroundRay();
        eSetParticleGroundRay(&CollisionRoad);
        SparkPool::Get().SetStreakBuilder(&CollisionStreaks);
        gCollisionStreaks.clear();
        eParticleBatcher::Get().BeginFrame();
        eParticleBatcher::Get().SetSink(&CollisionQuad);
    }
    void TearDown() override
    {
        eParticleBatcher::Get().SetSink(nullptr);
        eParticleBatcher::Get().BeginFrame();
        eSetParticleGroundRay(mRay);
        AcidParticleFixture::TearDown();
    }
    // One frame of the particle system at 60 frames a second, as the program's particle frame
    // runs it: the effects and their clouds, then the spark pool.
    static void Frame()
    {
        constexpr float dt = 1.0f / 60.0f;
        AcidEffectManager::Get().Update(dt);
        SparkPool::Get().AddTime(dt);
        SparkPool::Get().Update();
    }
    // The quads the particle pass draws of every cloud of emitter sprites now.
    static std::vector<eParticleQuad> DrawnQuads()
    {
        gCollisionQuads.clear();
        eParticleBatcher::Get().BeginFrame();
        eView view(1);
        const AcidEffectManager& m = AcidEffectManager::Get();
        int left = m.UsedCloudCount(kParticleQuads);
        for (ParticleCloud* c = m.UsedClouds(kParticleQuads); c != nullptr && left-- > 0; c = c->next)
            c->Draw(view);
        return gCollisionQuads;
    }
    static bMatrix4 At(float x, float y, float z)
    {
        bMatrix4 m{};
        m.v0 = bVector4{1, 0, 0, 0}, m.v1 = bVector4{0, 1, 0, 0}, m.v2 = bVector4{0, 0, 1, 0};
        m.v3 = bVector4{x, y, z, 1};
        return m;
    }
    ParticleGroundRay mRay = nullptr;
};

} // namespace

// A hit 1 m above the road at (10, 20): the first frames draw streaks of sparks flying from the
// hit, and the effect's debris flies out, falls and comes to rest on the road, where it is drawn
// lying still while it lasts. The one-shot ends by itself once it has thrown them (its holder
// let go of it at once), and its sparks and debris live on after it.
TEST_F(CollisionParticles, AnImpactThrowsSparksFromTheHitAndDebrisThatComesToRestOnTheRoad)
{
    IParticleEffect* fx = eCreateRendererParticleEffect(bStringHashConst(nrtools::kDemoImpactSparksEffect), 0x400000);
    ASSERT_NE(fx, nullptr);
    fx->SetIntensity(1.0f);
    fx->EnableAllEmitters();
    fx->Place(At(10.0f, 20.0f, 1.0f), false);
    fx->Release();

    for (int frame = 0; frame < 6; ++frame)
        Frame();
    // Streaks drawn in the first tenth of a second, from the hit (they fly at most 9 m/s).
    size_t streaks = 0;
    for (const std::vector<SparkRecord>& drawn : gCollisionStreaks)
        for (const SparkRecord& s : drawn) {
            ++streaks;
            EXPECT_NEAR(s.start[0], 10.0f, 0.5f);
            EXPECT_NEAR(s.start[1], 20.0f, 0.5f);
            EXPECT_NEAR(s.start[2], 1.0f, 0.5f);
            EXPECT_GT(s.lifetime, 0.0f);
        }
    EXPECT_GE(streaks, 20u);

    // 1.5 s on (the bits live 2 s and more): the debris lies on the road round the hit.
    for (int frame = 0; frame < 84; ++frame)
        Frame();
    EXPECT_EQ(AcidEffectManager::Get().effectCount, 0) << "the one-shot ended";
    const std::vector<eParticleQuad> resting = DrawnQuads();
    ASSERT_GE(resting.size(), 10u);
    std::vector<bVector3> places;
    for (const eParticleQuad& q : resting) {
        const float* p = q.particle->position;
        EXPECT_NEAR(p[2], 0.0f, 0.1f) << "a bit of debris drawn off the road";
        EXPECT_LT(std::hypot(p[0] - 10.0f, p[1] - 20.0f), 12.0f);
        places.push_back(bVector3{p[0], p[1], p[2]});
    }
    // A fifth of a second later the same bits are drawn in the same places.
    for (int frame = 0; frame < 12; ++frame)
        Frame();
    const std::vector<eParticleQuad> later = DrawnQuads();
    ASSERT_EQ(later.size(), places.size());
    for (size_t i = 0; i < later.size(); ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_FLOAT_EQ(later[i].particle->position[a], (&places[i].x)[a]) << i;
}

// A scrape's shower of sparks runs while the world holds it and is placed along the scrape; once
// the holder lets go (the scrape ended) no spark is thrown any more, and those thrown die out.
TEST_F(CollisionParticles, AScrapesShowerRunsWhileHeldAndEndsWithItsHolder)
{
    IParticleEffect* fx = eCreateRendererParticleEffect(bStringHashConst(nrtools::kDemoScrapeSparksEffect), 0x800000);
    ASSERT_NE(fx, nullptr);
    fx->Start();
    fx->Place(At(0.0f, 0.0f, 0.5f), false);
    fx->SetIntensity(0.5f);
    for (int frame = 0; frame < 60; ++frame) {
        fx->Place(At(0.1f * float(frame), 0.0f, 0.5f), true);
        Frame();
    }
    ASSERT_FALSE(gCollisionStreaks.empty());
    // Each frame throws its sparks where the scrape is then.
    const std::vector<SparkRecord>& last = gCollisionStreaks.back();
    ASSERT_FALSE(last.empty());
    float newest = 0.0f;
    for (const SparkRecord& s : last)
        newest = std::max(newest, s.start[0]);
    EXPECT_NEAR(newest, 5.9f, 0.3f);
    EXPECT_EQ(AcidEffectManager::Get().effectCount, 1);
    fx->Release();
    EXPECT_EQ(AcidEffectManager::Get().effectCount, 0);
    for (int frame = 0; frame < 120; ++frame)
        Frame();
    EXPECT_EQ(SparkPool::Get().Count(), 0);
}

// An effect the manager ends while the world holds it (a kill, an eviction) tells its holder's
// owner, which forgets the holder; released before, it tells nobody.
TEST_F(CollisionParticles, AHeldEffectThatTheManagerEndsTellsItsOwner)
{
    for (bool released : {false, true}) {
        SCOPED_TRACE(released);
        IParticleEffect* fx = eCreateRendererParticleEffect(bStringHashConst(nrtools::kDemoScrapeSparksEffect), 0x800000);
        ASSERT_NE(fx, nullptr);
        IParticleEffect* held = fx;
        fx->SetDestroyCallback([](void* user) { *static_cast<IParticleEffect**>(user) = nullptr; }, &held);
        if (released) {
            fx->SetDestroyCallback(nullptr, nullptr);
            fx->Release();
            EXPECT_EQ(AcidEffectManager::Get().ActiveHead(), nullptr) << "a released continuous effect goes at once";
            continue;
        }
        AcidEffect* effect = AcidEffectManager::Get().ActiveHead();
        ASSERT_NE(effect, nullptr);
        effect->flags |= AcidEffect::kKillRequest;
        Frame();
        EXPECT_EQ(held, nullptr);
        EXPECT_EQ(AcidEffectManager::Get().ActiveHead(), nullptr);
    }
}

// Which effects move the random sequence the simulation draws from: the world's effects never do,
// while an effect made by the car's own rendering (its tyres' smoke, made with its own creation
// flags, 0x40000000 among them) still seeds its emitters from it as it always has, so that adding
// the world's effects leaves every drive's simulation as it was. The next number the sequence
// gives after each creation is compared with the one it gives with no effect made at all.
TEST_F(CollisionParticles, OnlyTheWorldsEffectsKeepOutOfTheSimulationsRandomSequence)
{
    constexpr uint32_t kSeed = 0x2468ACE1u;
    const auto nextDraw = [&](auto make) {
        bSetRandomSeed(kSeed);
        make();
        return bRandomFloat(1.0f);
    };
    const float untouched = nextDraw([] {});
    const uint32_t key = bStringHashConst(nrtools::kDemoImpactSparksEffect);
    const struct {
        const char* what;
        uint32_t flags;
        bool world;
    } cases[] = {{"a world effect", 0u, true},
                 {"a world effect made with the car effects' flag", 0x40000000u, true},
                 {"a car effect", 0u, false},
                 {"a car effect made with its own creation flag", 0x40000000u, false}};
    for (const auto& c : cases) {
        const float after = nextDraw([&] {
            if (c.world) {
                IParticleEffect* fx = eCreateRendererParticleEffect(key, c.flags);
                ASSERT_NE(fx, nullptr) << c.what;
                fx->Release();
            } else {
                ASSERT_NE(AcidEffectManager::Get().CreateByKey(key, c.flags), nullptr) << c.what;
            }
        });
        if (c.world)
            EXPECT_EQ(after, untouched) << c.what << " moved the simulation's random sequence";
        else
            EXPECT_NE(after, untouched) << c.what << " no longer seeds its emitters from the shared sequence";
        AcidEffectManager::Get().DestroyAll();
    }
}
