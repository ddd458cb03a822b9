/*
 * Drives the particle effect manager through its singleton and checks which effects live, which
 * are evicted and what they give back. A test registers effect and emitter data by key, creates
 * effects from it, steps the manager with Update and then reads the active list, the counters and
 * the slot pools, which must agree. The limits at work are 200 effects and 500 emitters. The
 * active list runs from the oldest effect at the head to the newest at the tail, and eviction
 * searches in that order. The fixture resets the shared manager and the registered data around
 * each test, so keys need to be distinct only within one test.
 */
#include "game/render/device/particles/AcidEffectManager.h"

#include "game/core/memory/SlotPool.h"
#include "game/render/device/particles/AcidEmitter.h"
#include "tests/game/render/device/particles/AcidEffectTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class AcidManagerTest : public AcidParticleFixture {};

// Creates effects in order and marks them 1000, 1001 and so on through their distance. A refused
// creation is reported but still pushes a null, so indices stay in step with the marks. EXPECT is
// needed here, as ASSERT cannot be used in a function that returns a value. The returned pointers
// go stale once the manager evicts, so later checks go by mark.
std::vector<AcidEffect*> AcidManagerFill(const AcidEffectData* data, int count, uint32_t flags)
{
    std::vector<AcidEffect*> made;
    for (int i = 0; i < count; ++i) {
        AcidEffect* e = AcidEffectManager::Get().Create(data, flags);
        EXPECT_NE(e, nullptr) << i;
        if (e)
            e->distance = 1000.0f + float(i); // marks the effect (slots are reused)
        made.push_back(e);
    }
    return made;
}

// Comparing floats for equality works here because the marks are small whole numbers, which a
// float holds exactly.
bool AcidManagerHasMark(float mark)
{
    for (AcidEffect* e = AcidEffectManager::Get().ActiveHead(); e; e = e->next)
        if (e->distance == mark)
            return true;
    return false;
}

// 49 effects of 10 emitters make 490, and 30 more would make 520, which is 20 over the limit.
// Evicting two leaves 470, and the new effect brings the total to exactly 500, so a full budget is
// allowed. The effect count goes 49 - 2 + 1 = 48.
TEST_F(AcidManagerTest, ProtectedRequestEvictsOldestUntilEnoughEmittersFreed)
{
    AcidEffectManager& m = AcidEffectManager::Get();
    const AcidEffectData* ten = RegisterEffect(1, 10);
    const AcidEffectData* thirty = RegisterEffect(2, 30);
    std::vector<AcidEffect*> made = AcidManagerFill(ten, 49, AcidEffect::kEvictable);
    ASSERT_EQ(m.totalEmitters, 490);
    AcidEffect* p = m.Create(thirty, AcidEffect::kProtected);
    ASSERT_NE(p, nullptr);
    // 20 emitters had to go: the two oldest effects of 10 each, nothing more.
    EXPECT_FALSE(AcidManagerHasMark(1000.0f));
    EXPECT_FALSE(AcidManagerHasMark(1001.0f));
    EXPECT_TRUE(AcidManagerHasMark(1002.0f));
    EXPECT_EQ(m.ActiveHead()->distance, 1002.0f);
    EXPECT_EQ(m.ActiveTail(), p);
    EXPECT_EQ(m.effectCount, 48);
    EXPECT_EQ(m.totalEmitters, 500);
    (void)made;
    int survivors = 0;
    for (AcidEffect* e = m.ActiveHead(); e; e = e->next)
        ++survivors;
    EXPECT_EQ(survivors, 48);
    // The pools are checked as well as the counters, since an evicted effect has to return its own
    // slot and those of its emitters.
    EXPECT_EQ(eAcidEffectSlotPool()->inUse, 48);
    EXPECT_EQ(eEmitterSlotPool()->inUse, 500);
}

TEST_F(AcidManagerTest, EvictionCasesFollowTheBudgetRules)
{
    AcidEffectManager& m = AcidEffectManager::Get();
    const AcidEffectData* one = RegisterEffect(3, 1);
    const AcidEffectData* two = RegisterEffect(4, 2);

    // 200 effects: a protected request destroys exactly the oldest evictable one.
    AcidManagerFill(one, 10, 0); // marks 1000..1009, not evictable
    // This fill also marks from 1000, so its effects are marked again from 2000 to tell them from
    // the ten older ones. No eviction has happened yet, so the pointers are still good.
    std::vector<AcidEffect*> evictable = AcidManagerFill(one, 190, AcidEffect::kEvictable);
    for (size_t i = 0; i < evictable.size(); ++i)
        evictable[i]->distance = 2000.0f + float(i);
    ASSERT_EQ(m.effectCount, 200);
    // A request without the protected flag evicts nothing at the limit: it is refused and raises
    // the warning.
    EXPECT_EQ(m.Create(one, 0), nullptr);
    EXPECT_TRUE(m.overBudgetWarning);
    // Only the effect limit is in play, as the emitters number about 200. The evictable flag
    // outranks age: mark 2000 goes although the ten unflagged effects are older.
    AcidEffect* p = m.Create(two, AcidEffect::kProtected);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(m.effectCount, 200);
    EXPECT_FALSE(AcidManagerHasMark(2000.0f));
    EXPECT_TRUE(AcidManagerHasMark(2001.0f));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(AcidManagerHasMark(1000.0f + float(i))) << i;

    // Nothing evictable left: the oldest unprotected effect goes.
    m.ResetForTests();
    AcidManagerFill(one, 200, 0);
    ASSERT_NE(m.Create(one, AcidEffect::kProtected), nullptr);
    EXPECT_EQ(m.effectCount, 200);
    EXPECT_FALSE(AcidManagerHasMark(1000.0f));
    EXPECT_EQ(m.ActiveHead()->distance, 1001.0f);

    // Cinematic mode lifts both budgets.
    m.ResetForTests();
    AcidManagerFill(one, 200, 0);
    // Entering and leaving cinematic mode both empty the list, so effects made under one set of
    // limits never carry over into the other. The 205 effects in between are five more than the
    // normal limit.
    m.EnterCinematicMode(); // destroys every effect
    EXPECT_EQ(m.effectCount, 0);
    AcidManagerFill(one, 205, 0);
    EXPECT_EQ(m.effectCount, 205);
    m.LeaveCinematicMode();
    EXPECT_EQ(m.effectCount, 0);
    EXPECT_EQ(eAcidEffectSlotPool()->inUse, 0);
    // Whatever the pools grew by for the 205 effects is empty by now and can be dropped, so that
    // later tests start from the base size.
    for (SlotPool* pool : {eEmitterSlotPool(), eAcidEffectSlotPool()}) {
        pool->FreeEmptyExpansions();
        pool->flags = 0;
    }
}

TEST_F(AcidManagerTest, CreationRefusesBadCollections)
{
    AcidEffectManager& m = AcidEffectManager::Get();
    AcidEffectData d;
    d.key = 9;
    // One unknown emitter key refuses the whole effect; it is not created with fewer emitters.
    d.emitters = {12345}; // never registered
    eRegisterAcidEffectData(d);
    EXPECT_EQ(m.CreateByKey(9, 0), nullptr);
    const AcidEffectData* good = RegisterEffect(10, 1);
    // The copy differs from the accepted effect in its key and class key alone, so the class must
    // be the reason for the refusal.
    AcidEffectData rejected = *good;
    rejected.key = 11;
    rejected.classKey = kAcidEffectRejectedClass;
    eRegisterAcidEffectData(rejected);
    EXPECT_EQ(m.CreateByKey(11, 0), nullptr);
    m.particlesEnabled = false;
    EXPECT_EQ(m.CreateByKey(10, 0), nullptr);
    m.particlesEnabled = true;
    AcidEffect* e = m.CreateByKey(10, 0);
    ASSERT_NE(e, nullptr);
    // These three flags are set by creation itself, as the request passed 0.
    EXPECT_EQ(e->flags & (AcidEffect::kAlways | AcidEffect::kEmittersBuilt | AcidEffect::kActive),
              AcidEffect::kAlways | AcidEffect::kEmittersBuilt | AcidEffect::kActive);
    EXPECT_EQ(e->distance, 20.0f);
    EXPECT_EQ(e->scale, 1.0f);
    // A single slot in use shows that the three refused requests left nothing allocated.
    EXPECT_EQ(eAcidEffectSlotPool()->inUse, 1);
}

TEST_F(AcidManagerTest, DestroyCallsTheCallbackOnceAndFreesEverySlot)
{
    AcidEffectManager& m = AcidEffectManager::Get();
    const AcidEffectData* d = RegisterEffect(20, 3, 100.0f);
    AcidEffect* e = m.Create(d, 0);
    ASSERT_NE(e, nullptr);
    // The callback has no captures and can reach the counter only because it is static. A static
    // keeps its value when the test is repeated in one process, hence the reset.
    static int calls;
    calls = 0;
    int owner = 0;
    e->user = &owner;
    e->destroyCallback = [](void* user, AcidEffect*) {
        ++calls;
        *static_cast<int*>(user) = 7;
    };
    m.Update(0.1f); // emits into clouds
    EXPECT_GT(m.UsedCloudCount(kParticleQuads), 0);
    // The kill request destroys it at the next update.
    e->flags |= AcidEffect::kKillRequest;
    m.Update(0.1f);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(owner, 7);
    EXPECT_EQ(m.effectCount, 0);
    EXPECT_EQ(m.totalEmitters, 0);
    EXPECT_EQ(eEmitterSlotPool()->inUse, 0);
    EXPECT_EQ(eAcidEffectSlotPool()->inUse, 0);
    // The clouds keep their particles until they expire, then go back.
    for (int i = 0; i < 15 && m.FreeCloudCount() < kCloudPoolSlots; ++i)
        m.Update(0.1f);
    EXPECT_EQ(m.FreeCloudCount(), kCloudPoolSlots);
    EXPECT_EQ(m.LiveParticleCount(), 0);
}

// The emitter emits once for 0.15 s, so it is done in the second of the five 0.1 s steps. Both
// effects lose their emitter, but the kKeep flag lets one stay in the list with none. After the
// loop gone points at a destroyed effect and is not used.
TEST_F(AcidManagerTest, EffectWithoutEmittersIsDestroyedUnlessKept)
{
    AcidEffectManager& m = AcidEffectManager::Get();
    EmitterData once;
    once.key = 3001;
    once.oneShot = 1;
    once.emitBase = 0.15f;
    once.rate = 10;
    eRegisterEmitterData(once);
    AcidEffectData d;
    d.key = 30;
    d.emitters = {3001};
    eRegisterAcidEffectData(d);
    AcidEffect* gone = m.CreateByKey(30, 0);
    AcidEffect* kept = m.CreateByKey(30, AcidEffect::kKeep);
    ASSERT_TRUE(gone && kept);
    for (int i = 0; i < 5; ++i)
        m.Update(0.1f);
    EXPECT_EQ(m.effectCount, 1);
    EXPECT_EQ(m.ActiveHead(), kept);
    EXPECT_EQ(kept->emitterCount, 0);
    EXPECT_EQ(m.totalEmitters, 0);
}

TEST_F(AcidManagerTest, StopTwiceGivesEachCloudBackOnce)
{
    AcidEffectManager& m = AcidEffectManager::Get();
    const AcidEffectData* d = RegisterEffect(40, 2, 50.0f);
    AcidEffect* e = m.Create(d, 0);
    ASSERT_NE(e, nullptr);
    m.Update(0.1f);
    // The clouds are remembered here because Stop clears the emitters' pointers. That clearing is
    // what makes the second Stop harmless: without it the user count would drop below 0.
    ParticleCloud* c0 = e->emitterHead->cloud;
    ParticleCloud* c1 = e->emitterHead->next->cloud;
    ASSERT_TRUE(c0 && c1);
    EXPECT_EQ(c0->users, 1);
    e->Stop();
    e->Stop();
    EXPECT_EQ(c0->users, 0);
    EXPECT_EQ(c1->users, 0);
    EXPECT_EQ(e->emitterHead->cloud, nullptr);
    EXPECT_FALSE(e->flags & AcidEffect::kActive);
    const int live = m.LiveParticleCount();
    // The check allows fewer particles, as some may expire during the step.
    m.Update(0.1f); // stopped: no new particles
    EXPECT_LE(m.LiveParticleCount(), live);
}

TEST_F(AcidManagerTest, TintVelocityAndFinishingReachTheEmitters)
{
    AcidEffectManager& m = AcidEffectManager::Get();
    EmitterData a = ForeverEmitter(5001, 0);
    a.tintable = 1;
    a.keyColours[0] = {0.5f, 1.0f, 0.25f, 1.0f};
    EmitterData b = ForeverEmitter(5002, 0);
    b.finishing = 1;
    eRegisterEmitterData(a);
    eRegisterEmitterData(b);
    AcidEffectData d;
    d.key = 50;
    d.emitters = {5001, 5002};
    eRegisterAcidEffectData(d);
    AcidEffect* e = m.CreateByKey(50, 0);
    ASSERT_NE(e, nullptr);
    e->SetTint({2.0f, 0.5f, 1.0f, 0.5f});
    // The tint multiplies the key colour per component, alpha included: 0.5 * 2 = 1, 1 * 0.5 =
    // 0.5, 0.25 * 1 = 0.25 and 1 * 0.5 = 0.5. On the second emitter the tint would have changed
    // red to 2.
    EXPECT_FLOAT_EQ(e->emitterHead->colours[0].x, 1.0f);
    EXPECT_FLOAT_EQ(e->emitterHead->colours[0].y, 0.5f);
    EXPECT_FLOAT_EQ(e->emitterHead->colours[0].z, 0.25f);
    EXPECT_FLOAT_EQ(e->emitterHead->colours[0].w, 0.5f);
    EXPECT_FLOAT_EQ(e->emitterHead->next->colours[0].x, 1.0f); // not tintable
    e->SetVelocity({1, 2, 3});
    EXPECT_EQ(e->emitterHead->next->velocity[2], 3.0f);
    // With false, only emitters whose data has finishing set are marked; with true, the others are
    // marked too.
    EXPECT_TRUE(e->MarkFinishing(false));
    EXPECT_FALSE(e->emitterHead->flags & AcidEmitter::kFlagFinishing);
    EXPECT_TRUE(e->emitterHead->next->flags & AcidEmitter::kFlagFinishing);
    EXPECT_TRUE(e->MarkFinishing(true));
    EXPECT_TRUE(e->emitterHead->flags & AcidEmitter::kFlagFinishing);
}

} // namespace

namespace {

// Clouds are taken into the used list of their owner: an emitter drawn as instanced meshes into
// the first, one naming a mesh into the second (filling a cloud of its own that is not full before
// taking a free one), every other into the sprites' list, whatever each is drawn as.
TEST_F(AcidManagerTest, CloudsGoToTheUsedListOfTheirOwnerAndAMeshOwnerFillsItsOwnCloudFirst)
{
    AcidEffectManager& m = AcidEffectManager::Get();
    struct Case {
        uint8_t instanced;
        uint32_t meshKey;
        int renderType;
        int list;
    };
    // The first row shows the precedence: the instanced flag wins over a mesh key. The three rows
    // with just a mesh key differ in render type and still share a list.
    const Case cases[] = {{1, 0x1234, 1, kParticleInstancedMesh}, {1, 0, 0, kParticleInstancedMesh},
                          {0, 0x1234, 2, kParticleModels},        {0, 0x1234, 0, kParticleModels},
                          {0, 0x1234, 1, kParticleModels},        {0, 0, 1, kParticleQuads},
                          {0, 0, 0, kParticleQuads}};
    // Sized once and never grown, because a cloud's owner is known by the address of its data and
    // growing the vector could move the elements.
    std::vector<EmitterData> owners(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        owners[i].drawnAsInstancedMeshes = cases[i].instanced;
        owners[i].meshKey = cases[i].meshKey;
        owners[i].renderType = cases[i].renderType;
        const int free = m.FreeCloudCount();
        ParticleCloud* c = m.AcquireCloud(&owners[i]);
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(c->list, cases[i].list) << i;
        // A newly taken cloud goes to the front of its used list.
        EXPECT_EQ(m.UsedClouds(cases[i].list), c) << i;
        EXPECT_EQ(m.FreeCloudCount(), free - 1) << i;
        EXPECT_EQ(eParticleRenderKind(&owners[i]), cases[i].renderType) << i;
    }
    // A mesh owner's cloud that is not full is handed out again; a full one is not, nor another
    // owner's, and instanced-mesh and sprite owners always take a free cloud.
    EmitterData models;
    models.meshKey = 0x5678;
    models.renderType = 2;
    ParticleCloud* first = m.AcquireCloud(&models);
    ASSERT_NE(first, nullptr);
    const int free = m.FreeCloudCount();
    EXPECT_EQ(m.AcquireCloud(&models), first);
    EXPECT_EQ(m.FreeCloudCount(), free);
    // Filling the cloud to capacity is what forces the next request to take a free one.
    ParticleRecord p{};
    for (int i = 0; i < kCloudCapacity; ++i)
        ASSERT_TRUE(first->Add(p));
    ParticleCloud* second = m.AcquireCloud(&models);
    EXPECT_NE(second, first);
    EXPECT_EQ(m.FreeCloudCount(), free - 1);
    EXPECT_NE(m.AcquireCloud(&owners[2]), second);
    ParticleCloud* instanced = m.AcquireCloud(&owners[0]);
    EXPECT_NE(m.AcquireCloud(&owners[0]), instanced);
}

} // namespace
