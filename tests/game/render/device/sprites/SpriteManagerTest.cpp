/*
 * Feeds sprites to the sprite manager on a null device and checks the vertices, draw records,
 * buffer locks and resource counts that result. SpriteRig makes the calls a frame needs first,
 * CreateBuffers, SetEffect and BeginFrame, after which tests add sprites and may call Draw.
 * Additive sprites (flag 1) and blended ones (flag 0) have separate buffers, counts and records,
 * so one kind can be full while the other still accepts. The buffers stay locked outside Draw,
 * which lets a test read the vertices back while the frame is being filled. The last test drives
 * the global manager through the recorded frame instead of the rig.
 */
#include "game/render/device/sprites/SpriteManager.h"

#include "game/render/device/eRenderThread.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/sprites/SpriteHooks.h"
#include "tests/game/render/device/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace host::d3d9;

namespace {

// Member order matters: the manager comes last and so is destroyed before the effect and the
// device it uses.
struct SpriteRig {
    effectstest::DeviceScope scope;
    eResourceTestDevice& dev = scope.device;
    effectstest::NamedEffect effect{"rk3_particles", "EmitterShaderTechnique_DEFAULT", {"AdditivePass", "BlendPass"}};
    eSpriteManagerPC sprites;
    SpriteRig()
    {
        effect.AddTechnique("EmitterShaderTechnique_WATERSPLASH", {"AdditivePass", "BlendPass"});
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(sprites.CreateBuffers(dev.device, 0, kSpriteCapacity));
        sprites.SetEffect(&effect.effect);
        sprites.BeginFrame();
    }
    // Adds a default sprite without axes. False means the manager did not take it, because that
    // kind is full or the buffers are released.
    bool Add(uint32_t flags)
    {
        eSpriteDescription d;
        return sprites.AddSprite(d, flags, nullptr, nullptr, 1.0f, 0, 1.0f, 0.0f, bVector3{0, 0, 0});
    }
};

TEST(SpriteManager, The1025thAdditiveSpriteIsDroppedAndBlendedSpritesStillGoIn)
{
    SpriteRig rig;
    ASSERT_TRUE(rig.dev.Ok());
    for (uint32_t i = 0; i < kSpriteCapacity; ++i)
        ASSERT_TRUE(rig.Add(1));
    EXPECT_FALSE(rig.Add(1));
    EXPECT_EQ(rig.sprites.Count(eSpriteManagerPC::kAdditive), kSpriteCapacity);
    EXPECT_EQ(rig.sprites.Dropped(eSpriteManagerPC::kAdditive), 1u);
    EXPECT_TRUE(rig.Add(0));
    EXPECT_EQ(rig.sprites.Count(eSpriteManagerPC::kBlended), 1u);
    // On a full buffer both pointers of the slot are null, so a caller has to test them before
    // writing.
    const eSpriteManagerPC::Slot none = rig.sprites.AllocAdditive();
    EXPECT_EQ(none.vertices, nullptr);
    EXPECT_EQ(none.entry, nullptr);
    // The material never changed, so all the sprites fall into one record.
    ASSERT_EQ(rig.sprites.Records(eSpriteManagerPC::kAdditive).size(), 1u);
    EXPECT_EQ(rig.sprites.Records(eSpriteManagerPC::kAdditive)[0].count, kSpriteCapacity);
    // The next frame starts empty.
    rig.sprites.BeginFrame();
    EXPECT_TRUE(rig.Add(1));
    EXPECT_EQ(rig.sprites.Count(eSpriteManagerPC::kAdditive), 1u);
    EXPECT_EQ(rig.dev.NewErrors(), 0u);
}

TEST(SpriteManager, IndexBuffersHoldTwoTrianglesPerQuad)
{
    SpriteRig rig;
    void* data = nullptr;
    IDirect3DIndexBuffer9* ib = rig.sprites.IndexBuffer(eSpriteManagerPC::kBlended);
    ASSERT_NE(ib, nullptr);
    ASSERT_EQ(ib->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const uint16_t* i = static_cast<const uint16_t*>(data);
    // Quad q owns vertices 4q to 4q + 3 and is split along the edge from 1 to 3. The second quad
    // repeats the pattern with 4 added: 0, 3, 1 becomes 4, 7, 5.
    const uint16_t expected[12] = {0, 3, 1, 1, 2, 3, 4, 7, 5, 5, 6, 7};
    EXPECT_EQ(std::memcmp(i, expected, sizeof expected), 0);
    // The last index of the last quad, number 6143, names vertex 4095, so 16-bit indices are wide
    // enough.
    EXPECT_EQ(i[6 * 1023 + 5], 4 * 1023 + 3);
    ib->Unlock();
    EXPECT_EQ(rig.dev.NewErrors(), 0u);
}

TEST(SpriteManager, VerticesCarryCornersTexturesAndTheCallerValues)
{
    SpriteRig rig;
    eSpriteDescription d;
    d.position = bVector3{1, 2, 3};
    d.t0 = 0;
    // Texture coordinates are 16-bit fractions: 65535 comes out as 1.0 in the vertices.
    d.t1 = 65535;
    d.t2 = 65535;
    d.t3 = 0;
    // A full turn is 65536 steps, so 16384 is a quarter turn, about 1.5707963 radians.
    d.angle = 16384;
    const bVector3 a{1, 0, 0}, b{0, 1, 0};
    // With one axis only the corner offset is used.
    ASSERT_TRUE(rig.sprites.AddSprite(d, 0, &a, nullptr, 2.0f, 0xABCD1234u, 5.0f, 7.5f, bVector3{9, 8, 7}));
    ASSERT_TRUE(rig.sprites.AddSprite(d, 0, &a, &b, 2.0f, 1u, 5.0f, 1.5f, bVector3{0, 0, 0}));
    const eSpriteVertex* v = rig.sprites.Vertices(eSpriteManagerPC::kBlended);
    ASSERT_NE(v, nullptr);
    // All four vertices keep the sprite's own position; the size argument 2.0 appears as plus or
    // minus 2 in the corner offsets.
    struct Corner {
        float s, t, cx, cy;
    } corners[4] = {{0, 0, 2, 2}, {0, 1, 2, -2}, {1, 1, -2, -2}, {1, 0, -2, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, 1.0f);
        EXPECT_FLOAT_EQ(v[i].s, corners[i].s);
        EXPECT_FLOAT_EQ(v[i].t, corners[i].t);
        EXPECT_FLOAT_EQ(v[i].cornerX, corners[i].cx);
        EXPECT_FLOAT_EQ(v[i].cornerY, corners[i].cy);
        EXPECT_EQ(v[i].word, 0xABCD1234u);
        EXPECT_FLOAT_EQ(v[i].vx, 9.0f);
        EXPECT_NEAR(v[i].angle, 1.5707963f, 1e-5f);
        EXPECT_FLOAT_EQ(v[i].size, 5.0f);
    }
    // Both axes: billboard corners and no offset.
    const float bx[4] = {2, 2, 0, 0}, by[4] = {3, 1, 1, 3};
    // The second sprite's vertices start at 4. Around the centre (1, 2) its corners lie 1 away
    // along each axis, half the size argument of 2.0, whereas the corner offsets above use the
    // full 2.0.
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[4 + i].x, bx[i]);
        EXPECT_FLOAT_EQ(v[4 + i].y, by[i]);
        EXPECT_FLOAT_EQ(v[4 + i].cornerX, 0.0f);
    }
    // Before a draw the entries stand in the order the sprites were added, although the first is
    // farther (7.5) than the second (1.5).
    const eSpriteDistanceEntry* index = rig.sprites.DistanceIndex(eSpriteManagerPC::kBlended);
    EXPECT_FLOAT_EQ(index[0].distance, 7.5f);
    EXPECT_EQ(index[1].sprite, 1);
}

TEST(SpriteManager, DrawIssuesOneDrawPerRecordAndLocksTheBuffersAgain)
{
    SpriteRig rig;
    for (int i = 0; i < 3; ++i)
        rig.Add(1);
    // A material change starts a new record: the first covers sprites 0 to 2, the second begins at
    // 3.
    rig.sprites.SetMaterial(1);
    for (int i = 0; i < 2; ++i)
        rig.Add(1);
    rig.Add(0);
    ASSERT_EQ(rig.sprites.Records(eSpriteManagerPC::kAdditive).size(), 2u);
    EXPECT_EQ(rig.sprites.Records(eSpriteManagerPC::kAdditive)[1].first, 3u);
    EXPECT_EQ(rig.sprites.Records(eSpriteManagerPC::kAdditive)[1].material, 1u);
    rig.dev.control->ResetStats();
    rig.sprites.Draw(nullptr);
    const NullDeviceStats s = rig.dev.control->Stats();
    EXPECT_EQ(s.indexedDraws, 3u);
    // 3 + 2 + 1 sprites are 6 quads of two triangles each, sent as two additive draws and one
    // blended draw.
    EXPECT_EQ(s.primitives, 2u * 6u);
    EXPECT_EQ(rig.sprites.DrawsIssued(), 3u);
    // Direct3D cannot draw from a locked buffer, so Draw has to unlock; the buffers must be locked
    // again for the next sprites.
    EXPECT_TRUE(rig.sprites.Locked(0));
    EXPECT_TRUE(rig.sprites.Locked(1));
    EXPECT_NE(rig.sprites.Vertices(0), nullptr);
    EXPECT_EQ(rig.dev.NewErrors(), 0u) << rig.dev.control->LastValidationMessage();
}

TEST(SpriteManager, AFrameWithoutSpritesDrawsNothingAndStaysLocked)
{
    SpriteRig rig;
    rig.dev.control->ResetStats();
    rig.sprites.Draw(nullptr);
    // Drawing() is true here as well, so it does not tell whether anything was drawn.
    EXPECT_TRUE(rig.sprites.Drawing());
    EXPECT_EQ(rig.dev.control->Stats().draws, 0u);
    // No new lock while both buffers are still locked means that Draw left them alone.
    EXPECT_EQ(rig.dev.control->Stats().locks, 0u);
    EXPECT_TRUE(rig.sprites.Locked(0));
    EXPECT_TRUE(rig.sprites.Locked(1));
}

TEST(SpriteManager, ReleaseLeavesNoDeviceResourcesAndDropsSprites)
{
    SpriteRig rig;
    const size_t before = rig.dev.control->LiveResources();
    rig.sprites.ReleaseBuffers();
    EXPECT_EQ(rig.dev.control->LiveResources(), before - 4);
    // Without buffers AddSprite refuses the sprite instead of writing it.
    EXPECT_FALSE(rig.Add(1));
    EXPECT_EQ(rig.dev.NewErrors(), 0u);
}

TEST(SpriteManager, TheFrameRecordDrawsTheGlobalManagerOnTheRenderSide)
{
    effectstest::DeviceScope scope;
    effectstest::NamedEffect effect{"rk3_particles", "EmitterShaderTechnique_DEFAULT", {"AdditivePass", "BlendPass"}};
    eResetHandOff(); // a storage-less frame queue runs the record at once
    eSpriteManagerPC& sprites = eGetSpriteManager();
    ASSERT_TRUE(sprites.CreateBuffers(scope.device.device, 0, kSpriteCapacity));
    sprites.SetEffect(&effect.effect);
    sprites.BeginFrame();
    eSpriteDescription d;
    ASSERT_TRUE(sprites.AddSprite(d, 1, nullptr, nullptr, 1.0f, 0, 1.0f, 0.0f, bVector3{0, 0, 0}));
    // The global manager outlives a single test, so the count is compared with its value just
    // before the draw.
    const uint32_t before = sprites.DrawsIssued();
    eRecordSpriteDraw();
    EXPECT_EQ(sprites.DrawsIssued(), before + 1);
    // The effect and the device are locals: the global manager must let go of both before they are
    // destroyed.
    sprites.SetEffect(nullptr);
    sprites.ReleaseBuffers();
    EXPECT_EQ(scope.device.NewErrors(), 0u) << scope.device.control->LastValidationMessage();
}

} // namespace
