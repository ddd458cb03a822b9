#include "game/render/device/effects/SimpleDeferredRenderer.h"

#include "game/render/device/eTextures.h"
#include "game/render/device/effects/ePoly.h"
#include "tests/game/render/device/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace effectstest;

namespace {

ePoly QuadAt(float x, float y, float size = 64.0f)
{
    ePoly q;
    const float xy[4][2] = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    for (int c = 0; c < 4; ++c) {
        q.corners[c][0] = xy[c][0];
        q.corners[c][1] = xy[c][1];
    }
    return q;
}

struct QuadRig {
    DisplayScope display{1280, 720};
    SimpleDeferredRenderer r;
    QuadRig(uint32_t quads = 64, uint32_t indices = 256, bool large = false) { r.InitPools(quads, indices, large); }
};

TEST(QuadRenderer, SharedEdgeWritesSixVertices)
{
    QuadRig rig;
    rig.r.Begin();
    rig.r.AddPoly(QuadAt(0, 0));
    rig.r.AddPoly(QuadAt(64, 0));
    EXPECT_EQ(rig.r.BatchVertices(), 6u);
    EXPECT_EQ(rig.r.SubmitBatch(), 6u);
    EXPECT_EQ(rig.r.RecordCount(rig.r.Frame()), 1u);
    const cSimpleDraw::DrawParameters* rec = rig.r.Layer(rig.r.Frame(), 0)[0];
    EXPECT_EQ(rec->vertexCount, 6u);
    EXPECT_EQ(rec->indexCount, 12u);
    EXPECT_EQ(rec->vertexStride, 32u);
    EXPECT_EQ(rec->PrimitiveCount(), 4u);
    // Quad B's corner 0 is quad A's corner 1 (index 1); its corner 3 is A's corner 2 (index 2).
    EXPECT_EQ(rec->indices[6], 1);
    EXPECT_EQ(rec->indices[11], 2);
    EXPECT_EQ(rig.r.VertexFloats(rig.r.Frame()), 6u * 8u);
}

// A quad over another of the same corners shares the other's vertices only where the colours
// are the same: an orange bar drawn over its dark track of the same size keeps its orange (it took
// the track's vertices, and so the track's colour, and did not show); corners of one colour are
// still shared.
TEST(QuadRenderer, CoincidentCornersShareAVertexOnlyInTheSameColour)
{
    struct Case {
        const char* what;
        uint8_t second[4]; // the second quad's colour (R, G, B, A)
        uint32_t vertices;
    } cases[] = {
        {"the same colour", {40, 48, 64, 255}, 4u},
        {"another colour", {224, 112, 32, 255}, 8u},
        {"another alpha", {40, 48, 64, 128}, 8u},
    };
    for (const Case& c : cases) {
        QuadRig rig;
        rig.r.Begin();
        ePoly track = QuadAt(10, 20), bar = QuadAt(10, 20);
        for (int k = 0; k < 4; ++k)
            for (int b = 0; b < 4; ++b) {
                track.colours[k][b] = cases[0].second[b];
                bar.colours[k][b] = c.second[b];
            }
        rig.r.AddPoly(track);
        rig.r.AddPoly(bar);
        EXPECT_EQ(rig.r.SubmitBatch(), c.vertices) << c.what;
        const cSimpleDraw::DrawParameters* rec = rig.r.Layer(rig.r.Frame(), 0)[0];
        ASSERT_EQ(rec->indexCount, 12u) << c.what;
        // Every vertex the second quad's triangles use has the second quad's colour.
        const float* base = rig.r.VertexBase(rig.r.Frame());
        for (uint32_t i = 6; i < 12; ++i) {
            const float* v = base + size_t(rec->indices[i]) * 8;
            for (int b = 0; b < 4; ++b)
                EXPECT_FLOAT_EQ(v[4 + b], float(c.second[b]) / 255.0f) << c.what << ", index " << i;
        }
    }
}

TEST(QuadRenderer, ThreeFramesRotateBackToZeroWithEmptyLists)
{
    QuadRig rig;
    for (int f = 0; f < 3; ++f) {
        rig.r.BeginFrame();
        rig.r.Begin();
        rig.r.AddPoly(QuadAt(0, 0));
        rig.r.SubmitBatch();
    }
    EXPECT_EQ(rig.r.Frame(), 0);
    EXPECT_EQ(rig.r.PreviousFrame(), 2);
    EXPECT_EQ(rig.r.DrawingFrame(), 2);
    EXPECT_EQ(rig.r.Layer(0, 0).size(), 1u);
    rig.r.BeginFrame();  // frame 1 again: its lists and counts emptied
    EXPECT_EQ(rig.r.Frame(), 1);
    EXPECT_TRUE(rig.r.Layer(1, 0).empty());
    EXPECT_EQ(rig.r.RecordCount(1), 0u);
    EXPECT_EQ(rig.r.VertexFloats(1), 0u);
}

TEST(QuadRenderer, ClipDropsQuadsWhollyOutsideAndKeepsStraddlers)
{
    QuadRig rig;
    rig.r.SetClipRect(100, 100, 500, 400);
    rig.r.SetClipping(true);
    struct Case {
        float x, y;
        uint32_t vertices;
    };
    const Case cases[] = {{0, 200, 0}, {600, 200, 0}, {200, 0, 0}, {200, 450, 0}, {70, 200, 4}, {200, 200, 4}};
    for (const Case& c : cases) {
        rig.r.Begin();
        rig.r.AddPoly(QuadAt(c.x, c.y, 20.0f + (c.vertices ? 40.0f : 0.0f)));
        EXPECT_EQ(rig.r.BatchVertices(), c.vertices) << c.x << "," << c.y;
        rig.r.SubmitBatch();
    }
}

TEST(QuadRenderer, UVScaleFromTheTextureAndNumerators)
{
    QuadRig rig;
    eTextureInfo t;
    t.width = 256;
    t.height = 128;
    rig.r.SetUVNumerators(1.0f, 1.0f);
    rig.r.Begin();
    rig.r.SetTexture(&t);
    EXPECT_FLOAT_EQ(rig.r.UVScaleU(), 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(rig.r.UVScaleV(), 1.0f / 128.0f);
    // The pools' numerators start at 0.5.
    rig.r.InitPools(8, 32, false);
    rig.r.Begin();
    rig.r.SetTexture(&t);
    EXPECT_FLOAT_EQ(rig.r.UVScaleU(), 0.5f / 256.0f);
    ePoly q = QuadAt(0, 0);
    q.uv[2][0] = 7.0f;  // clamped to 1 before the scale
    rig.r.AddPoly(q);
    rig.r.SubmitBatch();
    const float* v = rig.r.VertexBase(rig.r.Frame());
    EXPECT_FLOAT_EQ(v[2 * 10 + 8], 0.5f / 256.0f);
}

TEST(QuadRenderer, BatchesMergeOnlyWhenTheyContinueTheLastRecord)
{
    QuadRig rig;
    eTextureInfo a, b;
    a.width = b.width = a.height = b.height = 64;
    auto batch = [&](eTextureInfo* t, int layer, uint32_t flags, float x) {
        rig.r.Begin(kPrimTriangleList, flags, layer);
        rig.r.SetTexture(t);
        rig.r.AddPoly(QuadAt(x, 0));
        return rig.r.SubmitBatch();
    };
    batch(&a, 3, 0, 0);
    batch(&a, 3, 0, 200);     // merged
    batch(&b, 3, 0, 400);     // another texture
    batch(&b, 4, 0, 600);     // another layer
    batch(&b, 4, 8, 800);     // other flags
    const int f = rig.r.Frame();
    EXPECT_EQ(rig.r.RecordCount(f), 4u);
    ASSERT_EQ(rig.r.Layer(f, 3).size(), 2u);
    const cSimpleDraw::DrawParameters* merged = rig.r.Layer(f, 3)[0];
    EXPECT_EQ(merged->vertexCount, 8u);
    EXPECT_EQ(merged->indexCount, 12u);
    // The second batch's indices were rebased on the first one's four vertices.
    EXPECT_EQ(merged->indices[6], 4);
    EXPECT_EQ(merged->texture1, &a);
    EXPECT_EQ(rig.r.Layer(f, 4).size(), 2u);
}

// World-space quads (the cars' ground shadows): the batch's record draws through the view's
// camera instead of the 2-D screen's projection, the screen's clip rectangle leaves its quads
// alone, and it merges only with a record of the same camera; the next batch is a screen batch.
TEST(QuadRenderer, AWorldBatchDrawsThroughItsCameraAndKeepsToItsOwnRecords)
{
    QuadRig rig;
    rig.r.SetClipRect(100, 100, 500, 400);
    rig.r.SetClipping(true);
    bMatrix4 camera{};
    camera.v0.x = 0.5f, camera.v1.z = 1.0f, camera.v2.y = 2.0f, camera.v3 = bVector4{1.0f, 2.0f, 3.0f, 1.0f};
    bMatrix4 other = camera;
    other.v3.x = 9.0f;
    auto batch = [&](const bMatrix4* viewProjection, float x, float y = 0.0f) {
        rig.r.Begin(kPrimTriangleList, 0, 10);
        if (viewProjection != nullptr)
            rig.r.SetViewProjection(*viewProjection);
        rig.r.AddPoly(QuadAt(x, y, 2.0f)); // at y 0: wholly outside the clip rectangle on the screen
        return rig.r.SubmitBatch();
    };
    EXPECT_EQ(batch(&camera, 0), 4u) << "a world quad is not clipped by the screen's rectangle";
    EXPECT_EQ(batch(&camera, 10), 4u); // merged: the same camera
    EXPECT_EQ(batch(&other, 20), 4u);  // another camera
    EXPECT_EQ(batch(nullptr, 30), 0u) << "a screen batch is clipped again";
    EXPECT_EQ(batch(nullptr, 200, 200), 4u); // a screen quad inside the rectangle
    const int f = rig.r.Frame();
    const auto& layer = rig.r.Layer(f, 10);
    ASSERT_EQ(layer.size(), 3u);
    EXPECT_EQ(layer[0]->vertexCount, 8u);
    EXPECT_EQ(std::memcmp(&layer[0]->world, &camera, sizeof camera), 0);
    EXPECT_EQ(std::memcmp(&layer[1]->world, &other, sizeof other), 0);
    EXPECT_EQ(std::memcmp(&layer[2]->world, &rig.r.Projection2D(), sizeof(bMatrix4)), 0);
    // The positions stay in world space for the camera to place.
    const float* v = static_cast<const float*>(layer[0]->vertices);
    EXPECT_FLOAT_EQ(v[0], 0.0f);
    EXPECT_FLOAT_EQ(v[3], 1.0f);
}

TEST(QuadRenderer, ExhaustedPoolsDropQuadsAndRecords)
{
    // Two quads of vertex room (8 floats x 6 vertices each needs 48 floats: 10 x 10 = 100).
    QuadRig rig(10, 1000, false);
    rig.r.Begin();
    rig.r.AddPoly(QuadAt(0, 0));
    rig.r.AddPoly(QuadAt(100, 0));
    rig.r.AddPoly(QuadAt(200, 0));  // does not fit
    EXPECT_FALSE(rig.r.Enabled());
    EXPECT_EQ(rig.r.BatchVertices(), 8u);
    EXPECT_GE(rig.r.Dropped(), 1u);
    // The record limit: 500 records with the small setting.
    QuadRig many(4000, 20000, false);
    for (uint32_t i = 0; i < 510; ++i) {
        many.r.Begin(kPrimTriangleList, 0, int32_t(i % 2));
        many.r.AddPoly(QuadAt(float(i), 0));
        many.r.SubmitBatch();
    }
    EXPECT_EQ(many.r.RecordCount(many.r.Frame()), 500u);
    EXPECT_GE(many.r.Dropped(), 10u);
}

TEST(QuadRenderer, LayersDrawTheFinishedFrameAndResetTheStencil)
{
    DeviceScope device;
    NamedEffect c("SimpleDraw_P_C", "T0", {"FEDefault", "FEStencilAdd", "FEStencilTest"});
    eGetSimpleDraw().Reset();
    {
        QuadRig rig;
        rig.r.BeginFrame();
        rig.r.Begin(kPrimTriangleList, kSimpleStencilAdd, 2);
        rig.r.AddPoly(QuadAt(0, 0));
        rig.r.SubmitBatch();
        rig.r.Begin(kPrimTriangleList, 0, 5);
        rig.r.AddPoly(QuadAt(0, 0));
        rig.r.SubmitBatch();
        eClearUserDrawLog();
        // Layer -1 draws nothing but initialises the simple draw.
        rig.r.DrawLayer(nullptr, -1);
        EXPECT_TRUE(eGetSimpleDraw().Initialised());
        // The records are drawn once their frame is finished.
        rig.r.DrawLayer(nullptr, 2);
        EXPECT_TRUE(eUserDrawLog().empty());
        rig.r.BeginFrame();
        const uint64_t clears = device.device.control->Stats().clears;
        rig.r.DrawLayer(nullptr, 2);
        ASSERT_EQ(eUserDrawLog().size(), 1u);
        EXPECT_EQ(eUserDrawLog()[0].pass, "FEStencilAdd");
        EXPECT_TRUE(eUserDrawLog()[0].indexed);
        EXPECT_EQ(gSimpleStencilDepth, 0);  // the unbalanced add does not carry over
        // Nor does the mask it left in the stencil buffer (cleared once, at the layer's end).
        EXPECT_EQ(device.device.control->Stats().clears, clears + 1);
        rig.r.DrawLayer(nullptr, 5);
        EXPECT_EQ(device.device.control->Stats().clears, clears + 1);
        EXPECT_EQ(eUserDrawLog().back().pass, "FEDefault");
        // The record draws through the 2D projection: x 0..1280 to -1..1.
        EXPECT_FLOAT_EQ(rig.r.Projection2D().v0.x, 2.0f / 1280.0f);
        EXPECT_FLOAT_EQ(rig.r.Projection2D().v1.y, -2.0f / 720.0f);
    }
    eGetSimpleDraw().Reset();
    EXPECT_EQ(device.device.NewErrors(), 0u);
}

TEST(QuadRenderer, PolyConstructsTheDefaultSquare)
{
    ePoly p;
    EXPECT_EQ(p.corners[2][0], 64.0f);
    EXPECT_EQ(p.corners[2][1], 64.0f);
    EXPECT_EQ(p.uv[1][0], 1.0f);
    EXPECT_EQ(p.uv2[0][0], 1.0f);
    EXPECT_EQ(p.uv2[1][0], 0.0f);
    EXPECT_EQ(p.colours[3][3], 0x80);
    EXPECT_EQ(p.flags, 0u);
}

} // namespace
