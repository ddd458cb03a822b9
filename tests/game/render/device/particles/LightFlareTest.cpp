// Light flares: distance fade, visibility, directional types, reflection views, the glow layers
// and the flare quads they write.
#include "game/render/device/eMatrixHelpers.h"
#include "game/render/device/eView.h"
#include "game/render/device/lighting/eObjectLighting.h"
#include "game/render/device/particles/LightFlare.h"
#include "game/render/device/particles/ParticleSprites.h"
#include "game/render/device/sprites/XSpriteList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// A view at the origin looking along +x with z up.
void LightFlareLookAlongX(eView& view, const bVector3& eye = bVector3{0, 0, 0})
{
    bMatrix4 m;
    const bVector3 at{eye.x + 1, eye.y, eye.z}, up{0, 0, 1};
    eLookAtMatrix(&m, &eye, &at, &up);
    view.BuildMatrices(m, 16384, 1.0f, 1000.0f, 1.0f, 4.0f / 3.0f);
}

// The direction is -x, which points back at the camera that LightFlareLookAlongX sets up. Type and
// flags are narrowed to int8_t, so pass values between -128 and 127.
LightFlareRecord LightFlareAt(float x, float y, float z, int type, int flags = 0)
{
    LightFlareRecord f;
    f.position = bVector3{x, y, z};
    f.direction = bVector3{-1, 0, 0}; // facing the camera
    f.type = int8_t(type);
    f.flags = int8_t(flags);
    return f;
}

// Forward axis reported by LightFlareTarget. It is a global because the hook is a plain function
// with no state of its own.
bVector3 gLightFlareTargetForward{1, 0, 0};
// Stands in for the mover: whatever the view, the target sits at the origin, so a flare's own
// position is also its offset from the target.
bool LightFlareTarget(const eView&, bVector3* position, bVector3* forward)
{
    *position = bVector3{0, 0, 0};
    *forward = gLightFlareTargetForward;
    return true;
}

// Gives each test its own sprite list and default settings. The list pointer, the settings and the
// glow table live outside the fixture, so SetUp resets them all; otherwise a switch changed by one
// test would still be changed in the next.
class LightFlareFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The capacity of 64 sprites is what FullListDropsFlaresAndWeightFollowsType fills to the
        // last place; change both together.
        ASSERT_TRUE(list.Init(64));
        FlareSprites::SetList(&list);
        eGetLightFlareSettings() = LightFlareSettings{};
        LightGlowTable::ResetBuiltIn();
        bIdentityMatrix(&identity);
    }
    void TearDown() override
    {
        // Detach the list before releasing it, so that FlareSprites does not keep a pointer to a
        // released list.
        FlareSprites::SetList(nullptr);
        eGetLightFlareSettings() = LightFlareSettings{};
        list.Release();
    }
    uint32_t Quads() const { return list.Count(list.CurrentSlot()); }
    // Copies one corner out of the current slot. Each sprite takes four consecutive vertices, so
    // sprite 2, corner 0 is vertex 8. The index is not checked here: the quad must already have
    // been written.
    FlareVertex Vertex(int sprite, int corner) const
    {
        FlareVertex v;
        std::memcpy(&v, list.SlotVertices(list.CurrentSlot()) + (sprite * 4 + corner) * sizeof(FlareVertex), sizeof v);
        return v;
    }
    // The vertex size chosen here has to match sizeof(FlareVertex), because Vertex() steps through
    // the slot by that size.
    XSpriteList list{XSpriteList::kVertexSize52};
    bMatrix4 identity;
};

} // namespace

TEST(LightFlare, DistanceFadeTable)
{
    struct Case {
        float s;
        int mode;
        bool kept;
        float fade;
    };
    // The first column is a squared distance: 35000 is about 187 units and 40000 is exactly 200.
    // The limit itself is still kept, with fade 0, and 40001 is the first value refused. In
    // refused rows the last column is only a filler.
    const Case cases[] = {
        {35000, 0, true, 0.5f}, {20000, 0, true, 1.0f}, {40000, 0, true, 0.0f}, {40001, 0, false, 0},
        {8500, 1, true, 0.5f},  {10001, 1, false, 0},   {35000, 2, true, 0.5f},
    };
    for (const Case& c : cases) {
        // No row expects -1, so a kept case that leaves the output unwritten fails the comparison
        // below.
        float fade = -1;
        EXPECT_EQ(LightFlare::DistanceFade(c.s, c.mode, &fade), c.kept) << c.s;
        if (c.kept) {
            EXPECT_NEAR(fade, c.fade, 1e-6f) << c.s;
        }
    }
}

TEST_F(LightFlareFixture, FlareAt187UnitsHasHalfFadeAndTwoLayers)
{
    eView view(1);
    LightFlareLookAlongX(view);
    // The distance is the root of 35000, so the squared distance lands on the table row whose fade
    // is 0.5.
    LightFlareRecord f = LightFlareAt(std::sqrt(35000.0f), 0, 0, 0);
    ASSERT_EQ(LightFlare::Draw(view, &f, &identity, 1.0f, 0, 0, 0, 0.0f, nullptr, 1.0f), 1);
    ASSERT_EQ(Quads(), 2u); // type 0 has two layers
    // Layer 1: alpha 80 x 1 x 0.5 x 2 = 80; colour doubled and capped: 200, 240, 255.
    EXPECT_EQ(Vertex(0, 0).colour, 80u << 24 | 255u << 16 | 240u << 8 | 200u);
    EXPECT_EQ(Vertex(1, 0).colour >> 24, 20u);
    // Corners (-w, h), (w, h), (w, -h), (-w, -h); texture rectangle corners in order.
    const FlareVertex v0 = Vertex(0, 0), v2 = Vertex(0, 2);
    // Corners 0 and 2 lie diagonally opposite, so both coordinates must be equal in size and
    // opposite in sign.
    EXPECT_GT(v2.cornerX, 0.0f);
    EXPECT_FLOAT_EQ(v0.cornerX, -v2.cornerX);
    EXPECT_FLOAT_EQ(v0.cornerY, -v2.cornerY);
    EXPECT_FLOAT_EQ(v2.u, 1.0f);
    EXPECT_FLOAT_EQ(v2.v, 1.0f);
    EXPECT_FLOAT_EQ(v0.weight, 0.0f);
    // Moved towards the camera by the layer's offset (0.8).
    EXPECT_NEAR(v0.x, std::sqrt(35000.0f) - 0.8f, 1e-3f);
    // A colour override keeps the computed alpha.
    const uint32_t override = 0x123456;
    // This second draw appends its two layers after the first two, so its first layer is sprite 2.
    // The override has a zero top byte, so the 80 found there can only be the computed alpha.
    LightFlare::Draw(view, &f, &identity, 1.0f, 0, 0, 0, 0.0f, &override, 1.0f);
    EXPECT_EQ(Vertex(2, 0).colour, 80u << 24 | 0x123456u);
}

TEST_F(LightFlareFixture, RejectedBeyond200UnitsBehindTheCameraOrSwitchedOff)
{
    eView view(1);
    LightFlareLookAlongX(view);
    // 201 squared is 40401, just over the limit of 40000.
    LightFlareRecord far = LightFlareAt(201, 0, 0, 0);
    EXPECT_EQ(LightFlare::Draw(view, &far, &identity, 1, 0, 0, 0, 0, nullptr, 1), 0);
    LightFlareRecord behind = LightFlareAt(-50, 0, 0, 0);
    EXPECT_EQ(LightFlare::Draw(view, &behind, &identity, 1, 0, 0, 0, 0, nullptr, 1), 0);
    // This flare is ahead of the camera and well within range, so the refusals below come from the
    // null argument or the switch, not from its place.
    LightFlareRecord near = LightFlareAt(50, 0, 0, 0);
    EXPECT_EQ(LightFlare::Draw(view, nullptr, &identity, 1, 0, 0, 0, 0, nullptr, 1), 0);
    EXPECT_EQ(LightFlare::Draw(view, &near, nullptr, 1, 0, 0, 0, 0, nullptr, 1), 0);
    eGetLightFlareSettings().flaresOn = false;
    EXPECT_EQ(LightFlare::Draw(view, &near, &identity, 1, 0, 0, 0, 0, nullptr, 1), 0);
    // A refused call must also leave no quad behind, not just return 0.
    EXPECT_EQ(Quads(), 0u);
}

TEST_F(LightFlareFixture, DirectionalTypesFollowTheMoverTarget)
{
    eGetLightFlareSettings().moverTarget = &LightFlareTarget;
    eView player(1), other(3);
    LightFlareLookAlongX(player);
    LightFlareLookAlongX(other);
    // Type 14 (one layer): drawn only in the player views.
    LightFlareRecord onAxis = LightFlareAt(50, 0, 0, 14);
    EXPECT_EQ(LightFlare::Draw(other, &onAxis, &identity, 1, 0, 0, 0, 0, nullptr, 1), 0);
    // The 0.25 passed in must not dim this type. If it scaled the alpha, the result would be 150 x
    // 0.25 x 2 = 75 instead of the capped 255.
    ASSERT_EQ(LightFlare::Draw(player, &onAxis, &identity, 0.25f, 0, 0, 0, 0, nullptr, 1), 1);
    EXPECT_EQ(Quads(), 1u);
    // On the axis with the camera looking the same way: intensity 1 (alpha 150 x 1 x 1 x 2, capped).
    EXPECT_EQ(Vertex(0, 0).colour >> 24, 255u);
    // 20 degrees off the target's forward axis (cosine 0.94): rejected.
    LightFlareRecord off = LightFlareAt(50 * std::cos(0.349f), 50 * std::sin(0.349f), 0, 14);
    // The flare is still 50 units away, since only its angle changed, so distance cannot be the
    // reason for the refusal.
    EXPECT_EQ(LightFlare::Draw(player, &off, &identity, 1, 0, 0, 0, 0, nullptr, 1), 0);
}

TEST_F(LightFlareFixture, ReflectionViewRejectsFlareElevenBelowTheCamera)
{
    eView reflection(5);
    // The eye is at height 20, which puts the first flare, at height 9, 11 units below it.
    LightFlareLookAlongX(reflection, bVector3{0, 0, 20});
    LightFlareRecord low = LightFlareAt(50, 0, 9, 0);
    EXPECT_EQ(LightFlare::Draw(reflection, &low, &identity, 1, 1, 0, 0, 0, nullptr, 1), 0);
    // With a reflection height the cached height is mirrored about it.
    LightFlareRecord high = LightFlareAt(50, 0, 15, 0);
    LightFlare::Draw(reflection, &high, &identity, 1, 1, 0, 0, 5.0f, nullptr, 1);
    // Mirroring height 15 about 5 gives 2 x 5 - 15 = -5. The draw stores the result in the record
    // it is given, so the record is not read-only.
    EXPECT_FLOAT_EQ(high.reflectedHeight, -5.0f);
}

TEST_F(LightFlareFixture, FullListDropsFlaresAndWeightFollowsType)
{
    EXPECT_TRUE(FlareSprites::Add(eView(1), SpriteTextureRect{}, 13, 0, 1, 1, 90, bVector3{}));
    EXPECT_FLOAT_EQ(Vertex(0, 0).weight, 1.0f);
    // The angle goes in as degrees and is stored in radians: 90 becomes half of pi.
    EXPECT_NEAR(Vertex(0, 0).rotation, 1.5707963f, 1e-5f);
    EXPECT_TRUE(FlareSprites::Add(eView(1), SpriteTextureRect{}, 16, 0, 1, 1, 0, bVector3{}));
    EXPECT_FLOAT_EQ(Vertex(1, 0).weight, 0.0f);
    EXPECT_TRUE(FlareSprites::Add(eView(1), SpriteTextureRect{}, 17, 0, 1, 1, 0, bVector3{}));
    EXPECT_FLOAT_EQ(Vertex(2, 0).weight, 1.0f);
    // Three sprites are already in the list, so this loop adds the remaining 61.
    for (int i = 3; i < 64; ++i)
        EXPECT_TRUE(FlareSprites::Add(eView(1), SpriteTextureRect{}, 0, 0, 1, 1, 0, bVector3{}));
    // The 65th sprite is refused, and the count stays at 64.
    EXPECT_FALSE(FlareSprites::Add(eView(1), SpriteTextureRect{}, 0, 0, 1, 1, 0, bVector3{}));
    EXPECT_EQ(Quads(), 64u);
}

TEST(LightFlare, GlowTableLayers)
{
    // This test runs without the fixture, so it has to restore the table itself.
    LightGlowTable::ResetBuiltIn();
    EXPECT_NE(LightGlowTable::Layer(0, 1), nullptr);
    EXPECT_EQ(LightGlowTable::Layer(14, 1), nullptr);
    // These compare pointers, not values: types 8 and 9 share the entries of type 0, while type 33
    // has its own.
    EXPECT_EQ(LightGlowTable::Layer(8, 0), LightGlowTable::Layer(0, 0));
    EXPECT_EQ(LightGlowTable::Layer(9, 1), LightGlowTable::Layer(0, 1));
    EXPECT_NE(LightGlowTable::Layer(33, 0), LightGlowTable::Layer(0, 0));
    EXPECT_FLOAT_EQ(LightGlowTable::Layer(33, 0)->size1, 64.0f);
    // Types just outside the table, on either side, give null, and so does a missing second layer.
    EXPECT_EQ(LightGlowTable::Layer(34, 0), nullptr);
    EXPECT_EQ(LightGlowTable::Layer(-1, 0), nullptr);
    EXPECT_FLOAT_EQ(LightGlowTable::Layer(21, 0)->offset, 5.0f);
}

TEST_F(LightFlareFixture, WorldLightsFollowTheirViewMaskTypeAndBlinkRules)
{
    ResetWorldLightsForTests();
    InitWorldLights();
    struct Case {
        int type;
        uint32_t mask;
        int processed; // in view 1, blink words all 0
    };
    const Case cases[] = {
        {0, 1u << 1, 1},  // drawn
        {0, 1u << 2, 0},  // not in view 1's mask
        {15, 1u << 1, 0}, // never drawn by this walk
        {18, 1u << 1, 0}, // blink word 0 is off
        {17, 1u << 1, 0}, // its group's blink word is off
        {23, 1u << 1, 0}, // light-draw mode 0
        {1, 1u << 1, 1},
    };
    // All the lights share one place and direction in front of the camera, so only the type and
    // the mask can decide which are drawn.
    for (const Case& c : cases) {
        ePoolLight* light = AllocateWorldLight(c.mask);
        ASSERT_NE(light, nullptr);
        light->kind = uint8_t(c.type);
        light->position = bVector3{50, 0, 0};
        light->spotDirection = bVector3{-1, 0, 0};
    }
    eView view(1);
    LightFlareLookAlongX(view);
    // The total is the sum of the processed column: the first and the last row count 1 each. The
    // loop does not read that column, so a new row that is drawn must also raise this number.
    EXPECT_EQ(LightFlare::DrawWorldLights(view), 2);
    eGetLightFlareSettings().worldLightsOff = true;
    EXPECT_EQ(LightFlare::DrawWorldLights(view), 0);
    // The fixture's TearDown does not touch the world lights, so they are cleared here for later
    // tests.
    ResetWorldLightsForTests();
}
