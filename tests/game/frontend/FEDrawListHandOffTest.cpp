// The hand-off between a frame's UI render on the render thread and the next host update on the
// main thread: the update waits until the renders put into earlier frames have run (so the movie
// is drawn once between two updates and no frame's drawing is lost), and never waits for a render
// the render thread will not run.
#include "../render/device/RenderThreadFixture.h"
#include "game/core/string/bStringHash.h"
#include "game/frontend/framework/FEDrawList.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/effects/SimpleDeferredRenderer.h"
#include "game/render/device/views/eRenderViews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <thread>

namespace {

std::atomic<int> gDrawListHandOffRuns{0};
std::atomic<bool> gDrawListHandOffOnRenderThread{false};

struct DrawListHandOffRecord {
    CommandRecord head;
};

// A UI render that takes a while on the render thread, then draws one quad and ends its frame.
void DrawListHandOffSlowRender(CommandRecord*)
{
    gDrawListHandOffOnRenderThread = eIsRenderThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    FEDrawList::Add(FEDrawQuad{});
    FEDrawList::EndFrame();
    gDrawListHandOffRuns.fetch_add(1);
    FEDrawList::RenderRan();
}

class DrawListHandOffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FEDrawList::Reset();
        gDrawListHandOffRuns = 0;
    }
    void TearDown() override { FEDrawList::Reset(); }
};

TEST_F(DrawListHandOffTest, TheUpdateWaitsForTheFramesUIRenderAndSubmitsItsQuads)
{
    RenderThreadRig rig;
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        eBeginFrameKick();
        FEDrawList::RenderRecorded();
        DrawListHandOffRecord r{};
        ASSERT_TRUE(eAddFrameRecord(&r.head, &DrawListHandOffSlowRender, sizeof r));
        eEndFrameKick();
        // The next update: the render is still running on the render thread.
        EXPECT_TRUE(FEDrawList::WaitForRecordedRenders(5000));
        EXPECT_EQ(gDrawListHandOffRuns.load(), frame);
        EXPECT_TRUE(gDrawListHandOffOnRenderThread.load());
        EXPECT_EQ(FEDrawList::LastFrameQuads(), 1);
        FEDrawList::Submit();
        EXPECT_EQ(FEDrawList::SubmittedQuads(), uint64_t(frame));
    }
    eWaitForRenderThread();
}

TEST_F(DrawListHandOffTest, ARenderTheRenderThreadWillNotRunIsNotWaitedFor)
{
    RenderThreadRig rig;
    // Counted but never put into a frame (the frame was dropped): no frame is in flight.
    FEDrawList::RenderRecorded();
    // A wait for it would last the minute the limit allows; not waiting returns at once (the
    // half-minute bound is far above that on any machine).
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(FEDrawList::WaitForRecordedRenders(60000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // The count is settled: the next wait has nothing to wait for either.
    EXPECT_TRUE(FEDrawList::WaitForRecordedRenders(0));
}

TEST_F(DrawListHandOffTest, ARenderStuckInAFrameGivesUpAfterTheLimit)
{
    RenderThreadRig rig(false); // no render thread: a kicked frame stays in flight
    eBeginFrameKick();
    FEDrawList::RenderRecorded();
    EXPECT_FALSE(FEDrawList::WaitForRecordedRenders(30));
    EXPECT_TRUE(FEDrawList::WaitForRecordedRenders(0));
    eGetFrameQueue().SetComplete(true);
}

} // namespace

// The glyph texture the stage quads below name.
eTextureInfo gHandOffGlyphs;
eTextureInfo* HandOffTextureLookup(uint32_t key) { return key == gHandOffGlyphs.nameHash ? &gHandOffGlyphs : nullptr; }

// A frame's stage quads go into the quad renderer's UI layer on its virtual screen (the stage 1.5
// times, 960 x 720 on a 4:3 display), a run of quads with one texture in one record with the
// texture and each corner's cell coordinates and colour; a texture the packs do not hold draws
// the quad plain, and the world's quads (name labels) are not drawn there.
TEST_F(DrawListHandOffTest, StageQuadsGoIntoTheQuadRenderersUILayerWithTheirTextures)
{
    gHandOffGlyphs.nameHash = bStringHash("HANDOFF_GLYPHS");
    gHandOffGlyphs.width = 256;
    gHandOffGlyphs.height = 128;
    eSetTextureLookup(&HandOffTextureLookup);
    SimpleDeferredRenderer& renderer = eGetSimpleDeferredRenderer();
    renderer.BeginFrame();
    const int frame = renderer.Frame();
    const size_t before = renderer.Layer(frame, FEDrawList::kUILayer).size();

    FEDrawQuad glyph;
    glyph.corner[0] = 100.0f, glyph.corner[1] = 40.0f;
    glyph.right[0] = 10.0f;
    glyph.up[1] = 20.0f;
    glyph.colour = 0x80FF4020u;
    glyph.texture = gHandOffGlyphs.nameHash;
    const float cell[4] = {0.25f, 0.5f, 0.375f, 0.75f};
    std::copy(cell, cell + 4, glyph.uv);
    FEDrawQuad next = glyph;
    next.corner[0] = 113.0f;
    FEDrawQuad label = glyph;
    label.space = FEDrawQuad::kWorld;
    FEDrawQuad missing = glyph;
    missing.texture = bStringHash("NOT_IN_ANY_PACK");
    for (const FEDrawQuad& q : {glyph, label, next, missing})
        FEDrawList::Add(q);
    FEDrawList::EndFrame();
    EXPECT_EQ(FEDrawList::Submit(), 4);

    const std::vector<cSimpleDraw::DrawParameters*>& layer = renderer.Layer(frame, FEDrawList::kUILayer);
    ASSERT_EQ(layer.size(), before + 2) << "the two glyphs in one record, the plain quad in another";
    const cSimpleDraw::DrawParameters& textured = *layer[before];
    EXPECT_EQ(textured.texture1, &gHandOffGlyphs);
    ASSERT_EQ(textured.vertexStride, 40u) << "position, colour, coordinates";
    EXPECT_EQ(textured.indexCount, 12u);
    const float* v = static_cast<const float*>(textured.vertices);
    // The first glyph's corners on the virtual screen, each with its corner of the cell and colour.
    struct Corner {
        float x, y, u, v;
    };
    const Corner corners[4] = {{150, 60, 0.25f, 0.5f}, {165, 60, 0.375f, 0.5f}, {165, 90, 0.375f, 0.75f}, {150, 90, 0.25f, 0.75f}};
    for (const Corner& c : corners) {
        bool found = false;
        for (uint32_t i = 0; i < textured.vertexCount && !found; ++i) {
            const float* p = v + i * 10;
            found = std::fabs(p[0] - c.x) < 1e-3f && std::fabs(p[1] - c.y) < 1e-3f;
            if (found) {
                EXPECT_NEAR(p[8], c.u, 1e-5f) << c.x << "," << c.y;
                EXPECT_NEAR(p[9], c.v, 1e-5f) << c.x << "," << c.y;
                EXPECT_NEAR(p[4], 1.0f, 1e-5f);                // red
                EXPECT_NEAR(p[5], 64.0f / 255.0f, 1e-5f);      // green
                EXPECT_NEAR(p[6], 32.0f / 255.0f, 1e-5f);      // blue
                EXPECT_NEAR(p[7], 128.0f / 255.0f, 1e-5f);     // alpha
            }
        }
        EXPECT_TRUE(found) << "no vertex at " << c.x << "," << c.y;
    }
    // The second glyph 13 stage units on: 19.5 across.
    bool second = false;
    for (uint32_t i = 0; i < textured.vertexCount; ++i)
        second = second || std::fabs(v[i * 10] - 169.5f) < 1e-3f;
    EXPECT_TRUE(second);
    const cSimpleDraw::DrawParameters& plain = *layer[before + 1];
    EXPECT_EQ(plain.texture1, nullptr);
    EXPECT_EQ(plain.vertexStride, 32u);
    // The renderer's own coordinate scale is left as it was.
    EXPECT_FLOAT_EQ(renderer.UVNumeratorU(), 0.5f);
    eSetTextureLookup(nullptr);
}

// A world quad (a name label's glyph) is drawn where the first player's view sees it: here a view
// whose clip space is the world's x across and z up. The glyph's top (its corner plus its up axis,
// which points up in the world) is the stage quad's top-left, so the text stands upright; a quad
// behind the camera is not drawn.
TEST_F(DrawListHandOffTest, WorldQuadsAreDrawnWhereTheFirstPlayersViewSeesThem)
{
    eView* view = eGetView(EVIEW_PLAYER1);
    ASSERT_NE(view, nullptr);
    const eViewMatrices saved = view->Matrices();
    bMatrix4& m = view->Matrices().viewProjection;
    m = bMatrix4{};
    m.v0 = bVector4{1.0f, 0.0f, 0.0f, 0.0f};  // world x -> clip x
    m.v1 = bVector4{0.0f, 0.0f, 0.0f, -1.0f}; // world y: depth (w = 1 - y, behind the camera past y = 1)
    m.v2 = bVector4{0.0f, 1.0f, 0.0f, 0.0f};  // world z -> clip y
    m.v3 = bVector4{0.0f, 0.0f, 0.5f, 1.0f};
    SimpleDeferredRenderer& renderer = eGetSimpleDeferredRenderer();
    renderer.BeginFrame();
    const int frame = renderer.Frame();
    const size_t before = renderer.Layer(frame, FEDrawList::kUILayer).size();

    FEDrawQuad glyph;
    glyph.space = FEDrawQuad::kWorld;
    glyph.right[0] = 0.1f;
    glyph.up[2] = 0.1f;
    glyph.uv[0] = 0.0f, glyph.uv[1] = 0.25f, glyph.uv[2] = 0.5f, glyph.uv[3] = 0.75f;
    FEDrawQuad behind = glyph;
    behind.corner[1] = 2.0f;
    FEDrawList::Add(glyph);
    FEDrawList::Add(behind);
    FEDrawList::EndFrame();
    EXPECT_EQ(FEDrawList::Submit(), 2);
    const std::vector<cSimpleDraw::DrawParameters*>& layer = renderer.Layer(frame, FEDrawList::kUILayer);
    ASSERT_EQ(layer.size(), before + 1);
    const cSimpleDraw::DrawParameters& r = *layer[before];
    EXPECT_EQ(r.indexCount, 6u) << "the quad behind the camera is not drawn";
    // On the stage: the top at (320, 216), 32 across, 24 down; on the virtual screen 1.5 times that.
    // Untextured (no texture named): position and colour only, 8 floats a vertex.
    ASSERT_EQ(r.vertexStride, 32u);
    const float* v = static_cast<const float*>(r.vertices);
    const float expected[4][2] = {{480, 324}, {528, 324}, {528, 360}, {480, 360}};
    for (const auto& e : expected) {
        bool found = false;
        for (uint32_t i = 0; i < r.vertexCount; ++i)
            found = found || (std::fabs(v[i * 8] - e[0]) < 1e-2f && std::fabs(v[i * 8 + 1] - e[1]) < 1e-2f);
        EXPECT_TRUE(found) << e[0] << "," << e[1];
    }
    view->Matrices() = saved;
}
