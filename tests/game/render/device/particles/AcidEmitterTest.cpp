/*
 * Checks one emitter at a time, from its timer to the particles it writes. The timer decides in
 * each step whether the emitter emits; Spawn then turns rate, distance travelled, intensity and
 * budget into a particle count and fills clouds taken from the manager. The timer tests build a
 * bare emitter and advance it directly, while the others create one through a registered effect
 * and mostly call Spawn themselves, which leaves the timer out. Clouds hold 50 particles and come
 * from a pool shared by the emitters, so a test that uses it up affects the others it has created.
 */
#include "game/render/device/particles/AcidEmitter.h"

#include "game/core/math/bRandom.h"
#include "game/render/device/particles/AcidEffect.h"
#include "tests/game/render/device/particles/AcidEffectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

class AcidEmitterTest : public AcidParticleFixture {};

// What one step must give: the return value of Advance and the state the timer is left in, which
// may already be the next one.
struct AcidTimerStep {
    bool emits;
    int state;
};

struct AcidTimerCase {
    const char* name;
    EmitterData data;
    float dt;
    std::vector<AcidTimerStep> steps;
};

// Takes the first delay, the emission time and the pause in seconds. Other fields keep their
// defaults, as the timer tests look at no particles.
EmitterData AcidTimerData(float delay, float on, float off, uint8_t oneShot)
{
    EmitterData e;
    e.firstDelay = delay;
    e.emitBase = on;
    e.pauseBase = off;
    e.oneShot = oneShot;
    return e;
}

// In the table, state 2 waits for the first delay, 3 emits, 4 pauses, 5 emits for ever and 6 is
// finished. A step that ends a period reports the state that follows. In the cycle, four steps of
// 0.5 s use up the 2 s, so the fourth still emits but leaves state 4; the sixth ends the 1 s pause
// and already emits.
TEST_F(AcidEmitterTest, TimerStatesFollowTheTable)
{
    const AcidTimerCase cases[] = {
        // A one-shot emitter with emission time 0 emits for ever (state 5).
        {"one-shot without emission time", AcidTimerData(0, 0, 0, 1), 0.5f, {{true, 5}, {true, 5}, {true, 5}}},
        // Emission time without pause time and without one-shot: for ever as well.
        {"emission without pause", AcidTimerData(0, 2, 0, 0), 0.5f, {{true, 5}, {true, 5}}},
        // Emit 2 s, pause 1 s, emit again.
        {"cycle", AcidTimerData(0, 2, 1, 0), 0.5f,
         {{true, 3}, {true, 3}, {true, 3}, {true, 4}, {false, 4}, {true, 3}, {true, 3}}},
        // A first delay of 1 s, then a one-shot emission of 1 s, then finished.
        {"delay then one-shot", AcidTimerData(1, 1, 0, 1), 0.5f,
         {{false, 2}, {true, 3}, {true, 3}, {true, 6}, {false, 6}}},
    };
    for (const AcidTimerCase& c : cases) {
        // A fresh emitter for each case starts the timer from its initial state. It points into
        // the case's data, so the table has to outlive it.
        AcidEmitter e;
        e.data = &c.data;
        e.flags = AcidEmitter::kFlagActive;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            float t0 = 0;
            EXPECT_EQ(e.timer.Advance(c.dt, e, &t0), c.steps[i].emits) << c.name << " frame " << i;
            EXPECT_EQ(e.timer.state, c.steps[i].state) << c.name << " frame " << i;
        }
    }
}

TEST_F(AcidEmitterTest, TimerCarriesTheOvershootOfEachSwitch)
{
    EmitterData data = AcidTimerData(0, 2, 1, 0);
    AcidEmitter e;
    e.data = &data;
    e.flags = AcidEmitter::kFlagActive;
    // Times built from 0.375 carry no rounding error, so the checks can use equality. After one
    // step 2 - 0.375 = 1.625 s are left, and after four more 1.625 - 1.5 = 0.125 s.
    const float dt = 0.375f; // exact in binary
    float t0 = 0;
    ASSERT_TRUE(e.timer.Advance(dt, e, &t0));
    EXPECT_EQ(e.timer.left, 1.625f);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(e.timer.Advance(dt, e, &t0));
    EXPECT_EQ(e.timer.left, 0.125f);
    EXPECT_TRUE(e.timer.Advance(dt, e, &t0)); // 0.25 past the end of the emission
    EXPECT_EQ(e.timer.state, EmitterTimer::kPausing);
    EXPECT_EQ(t0, 0.125f);                    // the part of the step still emitting
    // 0.375 - 0.125 = 0.25 s of the step fall into the pause, leaving 1 - 0.25 = 0.75 s. Dropping
    // that overshoot would make each cycle longer than its data says.
    EXPECT_EQ(e.timer.left, 0.75f);           // the pause minus the overshoot
    EXPECT_FALSE(e.timer.Advance(dt, e, &t0));
    EXPECT_TRUE(e.timer.Advance(dt, e, &t0)); // pause over: emitting again
    EXPECT_EQ(e.timer.state, EmitterTimer::kEmitting);
    EXPECT_EQ(t0, 0.0f);
    // Two steps use up the 0.75 s exactly, so nothing is carried over and the new emission has its
    // full 2 s.
    EXPECT_EQ(e.timer.left, 2.0f);
    // Inactive or globally disabled: nothing happens.
    e.flags = 0;
    // A switched-off emitter is frozen, not run on: the time left stays the same, and it can
    // resume where it was.
    EXPECT_FALSE(e.timer.Advance(dt, e, &t0));
    EXPECT_EQ(e.timer.left, 2.0f);
    e.flags = AcidEmitter::kFlagActive;
    AcidEffectManager::Get().particlesEnabled = false;
    EXPECT_FALSE(e.timer.Advance(dt, e, &t0));
    EXPECT_EQ(e.timer.left, 2.0f);
}

// One emitter in one effect, emitting for ever; returns the effect's only emitter.
AcidEmitter* AcidSingleEmitter(const EmitterData& data, uint32_t flags = 0)
{
    // The emitter data must be registered before the effect is created, since an effect naming an
    // unknown emitter is refused. The effect's key is one above the emitter's, so 700 gives effect
    // 701. A refusal comes back as null.
    eRegisterEmitterData(data);
    AcidEffectData d;
    d.key = data.key + 1;
    d.emitters = {data.key};
    eRegisterAcidEffectData(d);
    AcidEffect* effect = AcidEffectManager::Get().CreateByKey(d.key, flags);
    return effect ? effect->emitterHead : nullptr;
}

TEST_F(AcidEmitterTest, AFractionOfAParticleAFrameCarriesOver)
{
    // 4 particles a second at 0.1 s a frame: 0.4 a frame.
    AcidEmitter* e = AcidSingleEmitter(ForeverEmitter(700, 4.0f, 10.0f));
    ASSERT_NE(e, nullptr);
    AcidEffectManager& m = AcidEffectManager::Get();
    // Frame 2 reaches 1.2, emits one particle and carries 0.2 on. Five frames add up to 2.0 on
    // paper, but the count expected there is still 1, and the second particle comes one frame
    // later.
    const int expected[] = {0, 0, 1, 1, 1, 2};
    const float fractions[] = {0.4f, 0.8f, 0.2f};
    for (int frame = 0; frame < 6; ++frame) {
        m.Update(0.1f);
        EXPECT_EQ(e->emitted, expected[frame]) << "frame " << frame;
        if (frame < 3) {
            EXPECT_NEAR(e->fraction, fractions[frame], 1e-5f) << "frame " << frame;
        }
    }
}

TEST_F(AcidEmitterTest, SpawnRespectsIntensityWindowAndFrameBudget)
{
    AcidEffectManager& m = AcidEffectManager::Get();
    EmitterData data = ForeverEmitter(710, 1000.0f, 10.0f);
    data.meshKey = 0x1234; // budgeted
    AcidEmitter* e = AcidSingleEmitter(data);
    ASSERT_NE(e, nullptr);
    // An identity matrix with the translation in elements 12 to 14, so these particles start
    // around the origin.
    float W[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EmitterMotion still;
    m.videoOption26 = 2;
    m.spawnedThisFrame = 280;
    // One second at this rate asks for 1000 particles, so the frame budget is what limits the
    // count: 300 - 280 = 20, and then nothing. The budget is counted in the manager, so it is
    // shared between emitters.
    EXPECT_EQ(e->Spawn(1.0f, 1.0f, W, still), 20);
    EXPECT_EQ(m.spawnedThisFrame, 300);
    EXPECT_EQ(e->Spawn(1.0f, 1.0f, W, still), 0);
    m.spawnedThisFrame = 0;
    m.videoOption26 = 3; // 750
    m.spawnedThisFrame = 740;
    EXPECT_EQ(e->Spawn(1.0f, 1.0f, W, still), 10);
    // The budget is cleared first, so that the zeros below can only come from the intensity and
    // the window.
    m.spawnedThisFrame = 0;
    // Intensity 0 or outside the window spawns nothing.
    EXPECT_EQ(e->Spawn(1.0f, 0.0f, W, still), 0);
    // The last request, at 0.6, lies inside the window and asks for about 1000 * 0.01 = 10
    // particles.
    e->windowMin = 0.5f, e->windowMax = 0.8f;
    EXPECT_EQ(e->Spawn(0.01f, 0.9f, W, still), 0);
    EXPECT_EQ(e->Spawn(0.01f, 0.4f, W, still), 0);
    EXPECT_GT(e->Spawn(0.01f, 0.6f, W, still), 0);
}

TEST_F(AcidEmitterTest, RangeEntryWithoutWidthBecomesTheUnitWindow)
{
    eRegisterEmitterData(ForeverEmitter(720, 0));
    eRegisterEmitterData(ForeverEmitter(721, 0));
    AcidEffectData d;
    d.key = 722;
    d.emitters = {720, 721};
    // Ranges belong to the emitters by position. The second one is kept as given, so a maximum
    // above 1 is not cut down.
    d.intensityRanges = {{5.0f, 5.0f}, {0.2f, 3.0f}};
    eRegisterAcidEffectData(d);
    AcidEffect* effect = AcidEffectManager::Get().CreateByKey(722, 0);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->emitterHead->windowMin, 0.0f);
    EXPECT_EQ(effect->emitterHead->windowMax, 1.0f);
    EXPECT_EQ(effect->emitterHead->next->windowMin, 0.2f);
    EXPECT_EQ(effect->emitterHead->next->windowMax, 3.0f);
    d.key = 723;
    d.intensityRanges.clear(); // none: (0, 999999)
    eRegisterAcidEffectData(d);
    AcidEffect* wide = AcidEffectManager::Get().CreateByKey(723, 0);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->emitterHead->windowMax, 999999.0f);
}

// The rate alone gives 0.1 * 0.1 = 0.01 particles, far less than one. The density asks for 2 per
// unit over 10 units, and those 20 win.
TEST_F(AcidEmitterTest, MinimumDensityFillsThePathTravelled)
{
    EmitterData data = ForeverEmitter(730, 0.1f, 10.0f);
    data.minDensity = 2.0f;
    AcidEmitter* e = AcidSingleEmitter(data);
    ASSERT_NE(e, nullptr);
    float W[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    EmitterMotion moved;
    // The direction points back from the current position to the previous one. The particles are
    // 10 / 20 = 0.5 apart, so the first lies at 10 - 0.5 = 9.5 and the twentieth at 10 - 20 * 0.5
    // = 0.
    moved.position = {10, 0, 0};
    moved.direction = {-1, 0, 0};
    moved.length = 10.0f;
    EXPECT_EQ(e->Spawn(0.1f, 1.0f, W, moved), 20);
    // The particles fill the path: the last one starts at the previous position.
    ParticleCloud* c = e->cloud;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->count, 20);
    EXPECT_NEAR(c->particles[19].position[0], 0.0f, 1e-4f);
    EXPECT_NEAR(c->particles[0].position[0], 9.5f, 1e-4f);
}

TEST_F(AcidEmitterTest, The51stParticleGoesIntoANewCloud)
{
    AcidEffectManager& m = AcidEffectManager::Get();
    EmitterData data = ForeverEmitter(740, 51.0f, 10.0f);
    AcidEmitter* e = AcidSingleEmitter(data);
    ASSERT_NE(e, nullptr);
    float W[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EmitterMotion still;
    EXPECT_EQ(e->Spawn(1.0f, 1.0f, W, still), 51);
    EXPECT_EQ(m.UsedCloudCount(kParticleQuads), 2);
    // The emitter now points at the second cloud, which holds just the 51st particle; the full one
    // stays in the used list without it.
    EXPECT_EQ(e->cloud->count, 1);
    EXPECT_EQ(e->cloud->users, 1);
    EXPECT_EQ(m.LiveParticleCount(), 51);
    // A linked trail starts its new cloud with two continuation particles.
    EmitterData trail = ForeverEmitter(750, 51.0f, 10.0f);
    trail.drawnAsInstancedMeshes = 1;
    trail.velocityBase[0] = 1.0f;
    AcidEmitter* t = AcidSingleEmitter(trail);
    ASSERT_NE(t, nullptr);
    EmitterMotion moved;
    moved.direction = {1, 0, 0};
    moved.length = 51.0f;
    EXPECT_EQ(t->Spawn(1.0f, 1.0f, W, moved), 51);
    ASSERT_NE(t->cloud, nullptr);
    // The two continuation particles and the 51st make 3, while Spawn reports only the 51 that
    // were asked for. Spacing is 51 / 51 = 1, so the old cloud ended at 50. The new one starts at
    // that same point, with its second particle 0.001 further on, so the trail shows no gap.
    EXPECT_EQ(t->cloud->count, 3);
    EXPECT_FLOAT_EQ(t->cloud->particles[0].position[0], 50.0f);
    EXPECT_NEAR(t->cloud->particles[1].position[0], 50.001f, 1e-4f);
}

TEST_F(AcidEmitterTest, ExhaustedCloudsStopSpawning)
{
    AcidEffectManager& m = AcidEffectManager::Get();
    AcidEmitter* e = AcidSingleEmitter(ForeverEmitter(760, 10000.0f, 10.0f));
    ASSERT_NE(e, nullptr);
    float W[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EmitterMotion still;
    // The request is for 10000, but the pool ends first. Spawn returns what it really placed, and
    // once no cloud is free it returns 0 without failing.
    EXPECT_EQ(e->Spawn(1.0f, 1.0f, W, still), kCloudPoolSlots * kCloudCapacity);
    EXPECT_EQ(m.FreeCloudCount(), 0);
    EXPECT_EQ(e->Spawn(1.0f, 1.0f, W, still), 0);
    EXPECT_EQ(m.LiveParticleCount(), kCloudPoolSlots * kCloudCapacity);
}

// The last free cloud is kept for an emitter going on from its full cloud: an emitter starting a
// cloud is refused it and spawns nothing, the one going on takes it; once the clouds age out empty
// they are all free again.
TEST_F(AcidEmitterTest, TheLastFreeCloudGoesToAnEmitterAlreadyEmitting)
{
    AcidEffectManager& m = AcidEffectManager::Get();
    // The counter is compared with its value at the start, so refusals counted earlier do not
    // matter.
    const uint32_t refusedBefore = m.RefusedCloudCount();
    AcidEmitter* hog = AcidSingleEmitter(ForeverEmitter(780, 10000.0f, 0.5f));
    AcidEmitter* late = AcidSingleEmitter(ForeverEmitter(790, 10000.0f, 0.5f));
    ASSERT_NE(hog, nullptr);
    ASSERT_NE(late, nullptr);
    float W[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EmitterMotion still;
    // Leave exactly one cloud free: 80 clouds filled by the first emitter.
    EXPECT_EQ(hog->Spawn(80.0f * kCloudCapacity / 10000.0f, 1.0f, W, still), 80 * kCloudCapacity);
    ASSERT_EQ(m.FreeCloudCount(), 1);
    // The last cloud must be full, or the next Spawn would go on filling it and never ask for
    // another.
    ASSERT_TRUE(hog->cloud->IsFull());
    EXPECT_EQ(late->Spawn(1.0f, 1.0f, W, still), 0) << "a first cloud is not taken from the last one";
    EXPECT_EQ(late->cloud, nullptr);
    EXPECT_EQ(m.RefusedCloudCount(), refusedBefore + 1);
    // It asks for 10000 particles and gets the 50 that one cloud holds.
    EXPECT_EQ(hog->Spawn(1.0f, 1.0f, W, still), kCloudCapacity) << "the emitter going on takes the last";
    EXPECT_EQ(m.FreeCloudCount(), 0);
    EXPECT_EQ(hog->cloud->users, 1);
    // The particles live half a second; the emitter stops, its clouds empty and go back.
    hog->DetachCloud();
    // The first pass ages the particles past their 0.5 s. The second adds no time, and the clouds
    // are expected to be free only after it.
    m.UpdateClouds(1.0f);
    m.UpdateClouds(0.0f);
    EXPECT_EQ(m.FreeCloudCount(), kCloudPoolSlots);
    EXPECT_EQ(m.LiveParticleCount(), 0);
    EXPECT_GT(late->Spawn(0.01f, 1.0f, W, still), 0);
    EXPECT_NE(late->cloud, nullptr);
}

TEST_F(AcidEmitterTest, ParticlesAreSeededAndDeterministic)
{
    EmitterData data = ForeverEmitter(770, 20.0f, 2.0f);
    data.speed = 5.0f;
    data.speedVariance = 0.5f;
    data.spread = 30.0f;
    data.lifetimeVariance = 0.5f;
    data.extents[0] = 2.0f;
    auto run = [&]() {
        // Both runs need the same starting point, so the pools and data are cleared and the random
        // generator is seeded anew. Clean also drops the emitter and cloud of the run before,
        // which is why a run returns copies of its particles.
        AcidParticleFixture::Clean();
        bSetRandomSeed(kRandomInitialSeed);
        AcidEmitter* e = AcidSingleEmitter(data);
        float W[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        EmitterMotion still;
        e->Spawn(1.0f, 1.0f, W, still);
        // All 20 particles are in the current cloud, as they fit into its 50 places.
        std::vector<ParticleRecord> out(e->cloud->particles, e->cloud->particles + e->cloud->count);
        return out;
    };
    const auto a = run();
    const auto b = run();
    ASSERT_EQ(a.size(), 20u);
    ASSERT_EQ(b.size(), a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        // The records are compared byte for byte, so each field has to come out identical, not
        // merely close.
        EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(ParticleRecord)), 0) << i;
        const float* v = a[i].velocity;
        const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // A variance of 0.5 takes off up to half: speeds run from 5 * 0.5 = 2.5 up to 5.
        EXPECT_GE(speed, 2.5f - 1e-4f);
        EXPECT_LT(speed, 5.0f);
        EXPECT_EQ(a[i].angle & 1, 0);
        // Life is stored in units of 1/1024 s, so 2 s are 2048 and the half left by the full
        // variance is 1024.
        EXPECT_LE(a[i].life, 2048);
        EXPECT_GE(a[i].life, 1024);
        EXPECT_EQ(a[i].pathState, -1);
    }
}

} // namespace
