// The per-wheel tyre effects: the rows a surface's tables give each effect (kept when a table has
// no row for the new conditions), the particle effects they create, move, stop and forget, and the
// skid mark a sliding wheel extends through the render world's strips.
#include "game/render/cars/SurfaceEffects.h"

#include "game/render/device/particles/AcidEffect.h"
#include "tests/game/render/device/particles/AcidEffectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct SfxSkidCall {
    bool end = false;
    bVector3 p{}, side{};
    int32_t type = 0, variant = 0;
    float strength = 0.0f;
};
std::vector<SfxSkidCall> gSfxSkidCalls;
SkidSet* const kSfxStrip = reinterpret_cast<SkidSet*>(uintptr_t(0x1000));

void SfxAppend(SkidSet** handle, const bVector3& p, const bVector3& side, int32_t type, int32_t variant, float strength)
{
    *handle = kSfxStrip;
    gSfxSkidCalls.push_back({false, p, side, type, variant, strength});
}
void SfxEnd(SkidSet** handle)
{
    *handle = nullptr;
    gSfxSkidCalls.push_back({true, {}, {}, 0, 0, 0.0f});
}

class SurfaceEffectsTest : public AcidParticleFixture {
protected:
    void SetUp() override
    {
        AcidParticleFixture::SetUp();
        gSfxSkidCalls.clear();
        SurfaceSkidHooks hooks;
        hooks.append = &SfxAppend;
        hooks.end = &SfxEnd;
        SetSurfaceSkidHooks(hooks);
    }
    void TearDown() override
    {
        SetSurfaceSkidHooks(SurfaceSkidHooks{});
        AcidParticleFixture::TearDown();
    }
    // A flat ground face at height z (render axes) under the whole test area.
    static void FlatGround(SurfaceEffects& s, float z)
    {
        // Simulation axes: (x, y, z) = (-render y, render z, render x).
        s.Ground().SetFace({-1000, z, -1000}, {-1000, z, 1000}, {1000, z, 0}, {0, 1, 0});
    }
    static bMatrix4 Identity()
    {
        bMatrix4 m;
        bIdentityMatrix(&m);
        return m;
    }
};

TEST_F(SurfaceEffectsTest, ATableWithoutARowForTheNewConditionsKeepsTheEffect)
{
    SurfaceEffects tyre;
    SurfaceEffectTables t;
    t.table[SurfaceEffects::kSlip] = {{0, 0x100, 0, 0.1f, 2.0f}};                    // dry dust only
    t.table[SurfaceEffects::kSlide] = {{0, 0x200, 0x201, 0.0f, 1.0f}, {1, 0x300, 0, 0.0f, 1.0f}};
    tyre.SetTables(t);
    tyre.UpdateSurface({0, 0, 0}, false, false, 0, false, nullptr, false);
    EXPECT_EQ(tyre.GetEffect(SurfaceEffects::kSlip).emitterKey, 0x100u);
    EXPECT_FLOAT_EQ(tyre.GetEffect(SurfaceEffects::kSlip).rampLow, 0.1f);
    EXPECT_EQ(tyre.GetEffect(SurfaceEffects::kSlide).emitterKey, 0x200u);
    // Rain (mode 1): the slip table has no wet row, so the dry dust stays; the slide takes its wet row.
    tyre.UpdateSurface({0, 0, 0}, true, false, 0, false, nullptr, false);
    EXPECT_EQ(tyre.GetEffect(SurfaceEffects::kSlip).emitterKey, 0x100u);
    EXPECT_EQ(tyre.GetEffect(SurfaceEffects::kSlide).emitterKey, 0x300u);
    // An unwatched car on the dry takes the unwatched reference where one is set; under the
    // cinematic override rows are chosen as for a watched car.
    tyre.UpdateSurface({0, 0, 0}, false, false, 0, true, nullptr, false);
    EXPECT_EQ(tyre.GetEffect(SurfaceEffects::kSlide).emitterKey, 0x201u);
    tyre.UpdateSurface({0, 0, 0}, false, false, 0, true, nullptr, true);
    EXPECT_EQ(tyre.GetEffect(SurfaceEffects::kSlide).emitterKey, 0x200u);
}

TEST_F(SurfaceEffectsTest, TheSlideEffectRunsUpToTheSpeedLimitAndStopsAboveIt)
{
    const AcidEffectData* slide = RegisterEffect(77, 1);
    ASSERT_NE(slide, nullptr);
    SurfaceEffects tyre;
    FlatGround(tyre, 0.0f);
    SurfaceEffectTables t;
    t.table[SurfaceEffects::kSlide] = {{0, 77, 0, 0.0f, 1.0f}};
    tyre.SetTables(t);
    tyre.UpdateSurface({5, 6, 0.0f}, false, false, 0, false, nullptr, false);
    const bVector3 v{1, 0, 0}, n{0, 0, 1};
    tyre.UpdateEffects(0, 0.5f, 0, 0, v, n, Identity(), 1.0f / 60.0f, true, 22.351364f);
    AcidEffect* live = tyre.GetEffect(SurfaceEffects::kSlide).live;
    ASSERT_NE(live, nullptr) << "at exactly 22.351364 m/s the slide still runs";
    EXPECT_FLOAT_EQ(live->scale, 0.5f);
    EXPECT_FLOAT_EQ(live->Position().x, 5.0f);
    EXPECT_FLOAT_EQ(live->Position().y, 6.0f);
    EXPECT_TRUE(live->flags & AcidEffect::kActive);
    // Above it the value is 0: the effect stops but stays.
    tyre.UpdateEffects(0, 0.5f, 0, 0, v, n, Identity(), 1.0f / 60.0f, true, 22.36f);
    EXPECT_EQ(tyre.GetEffect(SurfaceEffects::kSlide).live, live);
    EXPECT_FALSE(live->flags & AcidEffect::kActive);
    // The particle system destroying the effect tells its owner.
    AcidEffectManager::Get().Destroy(live);
    EXPECT_EQ(tyre.GetEffect(SurfaceEffects::kSlide).live, nullptr);
    // Without ground under the wheel every effect is released.
    tyre.UpdateEffects(0, 0.5f, 0, 0, v, n, Identity(), 1.0f / 60.0f, true, 10.0f);
    ASSERT_NE(tyre.GetEffect(SurfaceEffects::kSlide).live, nullptr);
    SurfaceEffects bare;
    bare.SetTables(t);
    bare.UpdateSurface({5, 6, 0}, false, false, 0, false, nullptr, false);
    bare.UpdateEffects(0, 0.5f, 0, 0, v, n, Identity(), 1.0f / 60.0f, true, 10.0f);
    EXPECT_EQ(bare.GetEffect(SurfaceEffects::kSlide).live, nullptr);
}

TEST_F(SurfaceEffectsTest, AFastMoveTeleportsTheEffectAndAnUnknownEmitterMakesNone)
{
    RegisterEffect(78, 1);
    SurfaceEffects tyre;
    FlatGround(tyre, 0.0f);
    SurfaceEffectTables t;
    t.table[SurfaceEffects::kSpeed] = {{0, 78, 0, 0.0f, 100.0f}};
    t.table[SurfaceEffects::kSmoke] = {{0, 0xABCDEFu, 0, 0.0f, 1.0f}}; // names no effect
    tyre.SetTables(t);
    tyre.UpdateSurface({0, 0, 0}, false, false, 0, false, nullptr, false);
    tyre.UpdateEffects(0, 0, 1.0f, 50.0f, {10, 0, 0}, {0, 0, 1}, Identity(), 0.1f, true, 10.0f);
    EXPECT_EQ(tyre.GetEffect(SurfaceEffects::kSmoke).live, nullptr);
    AcidEffect* live = tyre.GetEffect(SurfaceEffects::kSpeed).live;
    ASSERT_NE(live, nullptr);
    EXPECT_FLOAT_EQ(live->scale, 0.5f); // 50 through the ramp 0..100
    tyre.UpdateSurface({3, 0, 0}, false, false, 0, false, nullptr, false);
    tyre.UpdateEffects(0, 0, 0, 50.0f, {10, 0, 0}, {0, 0, 1}, Identity(), 0.1f, true, 10.0f);
    EXPECT_FLOAT_EQ(live->Position().x, 3.0f);
    // 150 m/s or more: the effect jumps to the new place (the same effect, no streak).
    tyre.UpdateSurface({300, 0, 0}, false, false, 0, false, nullptr, false);
    tyre.UpdateEffects(0, 0, 0, 50.0f, {2970, 0, 0}, {0, 0, 1}, Identity(), 0.1f, true, 10.0f);
    EXPECT_EQ(tyre.GetEffect(SurfaceEffects::kSpeed).live, live);
    EXPECT_FLOAT_EQ(live->Position().x, 300.0f);
    EXPECT_FLOAT_EQ(live->previousPosition.x, 300.0f);
}

TEST_F(SurfaceEffectsTest, ASlidingWheelExtendsItsMarkAndEndsItAtLowIntensity)
{
    SurfaceEffects tyre;
    FlatGround(tyre, 0.25f);
    SurfaceEffectTables t;
    t.skidMarks = true;
    t.skidTexture = 3;
    tyre.SetTables(t);
    tyre.UpdateSurface({10, 20, 0.25f}, false, false, 0, false, nullptr, false);
    bMatrix4 wheel = Identity();
    wheel.v3 = bVector4{10, 20, 0.25f, 1};
    // Driving straight along x: the axle (y) square to the travel, a mark of full width.
    tyre.UpdateSkid(0.5f, {1, 0, 0}, wheel, 0.4f);
    ASSERT_EQ(gSfxSkidCalls.size(), 1u);
    const SfxSkidCall& c = gSfxSkidCalls[0];
    EXPECT_FALSE(c.end);
    EXPECT_EQ(c.type, 0);
    EXPECT_EQ(c.variant, 3);
    EXPECT_FLOAT_EQ(c.p.x, 10.0f);
    EXPECT_FLOAT_EQ(c.p.z, 0.25f);
    EXPECT_NEAR(std::sqrt(c.side.x * c.side.x + c.side.y * c.side.y + c.side.z * c.side.z), 0.2f, 1e-5f);
    EXPECT_FLOAT_EQ(c.strength, 0.5f);
    EXPECT_EQ(tyre.SkidHandle(), kSfxStrip);
    // 0.1 or below ends the mark.
    tyre.UpdateSkid(0.1f, {1, 0, 0}, wheel, 0.4f);
    ASSERT_EQ(gSfxSkidCalls.size(), 2u);
    EXPECT_TRUE(gSfxSkidCalls[1].end);
    EXPECT_EQ(tyre.SkidHandle(), nullptr);
    // A surface without a skid texture lays nothing.
    t.skidTexture = -1;
    tyre.SetTables(t);
    tyre.UpdateSkid(0.9f, {1, 0, 0}, wheel, 0.4f);
    EXPECT_EQ(gSfxSkidCalls.size(), 2u);
}

// Tyre effects starting make sure the strips' pools exist (a race entered straight from start-up has
// had no track unload to make them).
TEST_F(SurfaceEffectsTest, StartingTyreEffectsPreparesTheStripPools)
{
    static int prepared = 0;
    prepared = 0;
    SurfaceSkidHooks hooks = GetSurfaceSkidHooks();
    hooks.preparePools = [] { ++prepared; };
    SetSurfaceSkidHooks(hooks);
    {
        SurfaceEffects front, rear;
        EXPECT_EQ(prepared, 2);
    }
    EXPECT_EQ(prepared, 2);
}

TEST_F(SurfaceEffectsTest, SkidVariantsFollowTheSurfacesTextureIndex)
{
    const int32_t expected[8] = {2, 1, 0, 3, 3, 2, 1, 0};
    for (int32_t index = 0; index < 8; ++index) {
        gSfxSkidCalls.clear();
        SurfaceEffects tyre;
        FlatGround(tyre, 0.0f);
        SurfaceEffectTables t;
        t.skidMarks = true;
        t.skidTexture = index;
        tyre.SetTables(t);
        tyre.UpdateSurface({0, 0, 0}, false, false, 0, false, nullptr, false);
        bMatrix4 wheel = Identity();
        tyre.UpdateSkid(0.5f, {1, 0, 0}, wheel, 0.4f);
        ASSERT_FALSE(gSfxSkidCalls.empty()) << index;
        EXPECT_EQ(gSfxSkidCalls[0].variant, expected[index]) << index;
    }
}

TEST_F(SurfaceEffectsTest, DestroyingTheWheelsEffectsEndsItsMarkAndFreesItsParticles)
{
    RegisterEffect(79, 1);
    const int before = SurfaceEffects::LiveCount();
    {
        SurfaceEffects tyre;
        EXPECT_EQ(SurfaceEffects::LiveCount(), before + 1);
        FlatGround(tyre, 0.0f);
        SurfaceEffectTables t;
        t.skidMarks = true;
        t.skidTexture = 0;
        t.table[SurfaceEffects::kSmoke] = {{0, 79, 0, 0.0f, 1.0f}};
        tyre.SetTables(t);
        tyre.UpdateSurface({0, 0, 0}, false, false, 0, false, nullptr, false);
        tyre.UpdateEffects(0, 0, 1.0f, 0, {0, 0, 0}, {0, 0, 1}, Identity(), 0.1f, true, 0.0f);
        tyre.UpdateSkid(0.5f, {1, 0, 0}, Identity(), 0.4f);
        ASSERT_EQ(AcidEffectManager::Get().effectCount, 1);
    }
    EXPECT_EQ(SurfaceEffects::LiveCount(), before);
    EXPECT_EQ(AcidEffectManager::Get().effectCount, 0);
    ASSERT_FALSE(gSfxSkidCalls.empty());
    EXPECT_TRUE(gSfxSkidCalls.back().end);
}

} // namespace

namespace {

TEST_F(SurfaceEffectsTest, TheWheelWellFieldFollowsTheWheelOnceTheSlipIsStrong)
{
    SurfaceEffects tyre;
    bVector3 well[WheelWellForceField::kMaxPoints];
    for (int k = 0; k < WheelWellForceField::kMaxPoints; ++k)
        well[k] = bVector3{float(k) * 0.1f, 0.0f, 0.4f};
    tyre.SetWellPoints(well);
    bMatrix4 wheel = Identity();
    wheel.v3 = bVector4{100, 200, 1, 1};
    // A weak field keeps its old path.
    tyre.UpdateForceField(0.5f, wheel);
    EXPECT_FLOAT_EQ(tyre.ForceField().strength, 0.05f);
    EXPECT_FLOAT_EQ(tyre.ForceField().Point(3).x, 0.0f);
    // Above 1 the path is placed by the wheel's world matrix.
    tyre.UpdateForceField(2.0f, wheel);
    EXPECT_FLOAT_EQ(tyre.ForceField().strength, 0.2f);
    EXPECT_FLOAT_EQ(tyre.ForceField().Point(3).x, 100.3f);
    EXPECT_FLOAT_EQ(tyre.ForceField().Point(3).y, 200.0f);
    EXPECT_FLOAT_EQ(tyre.ForceField().Point(3).z, 1.4f);
    EXPECT_TRUE(tyre.ForceField().Contains(bVector3{100.3f, 200.0f, 1.4f}));
}

} // namespace
