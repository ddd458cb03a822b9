/*
 * Checks how FLM::FERenderer turns fat line strips into quads and what then reaches
 * SimpleDeferredRenderer. The strips come from FEFatLineStrip, whose positions encode the vertex
 * index, so a corner's value tells which vertex it came from. FEFatLineRig supplies a quad store
 * with its frame already begun. The tests go from a single strip, through the conversion of one
 * corner, to whole lists drawn by FEDrawFatLineList.
 */
#include "game/render/device/sprites/FEFatLineRenderer.h"

#include "game/core/math/bMatrix.h"
#include "game/render/device/effects/SimpleDeferredRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<FatLineMesh::Vertex> FEFatLineStrip(int n)
{
    std::vector<FatLineMesh::Vertex> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Vertex i lies at (i, 10 x i). The four colour bytes and the two coordinate pairs all
        // differ, so a swapped byte or pair shows up.
        v[size_t(i)] = FatLineMesh::Vertex{float(i), float(i * 10), 0.5f, 0.25f, 0.0f, 1.0f, {10, 20, 30, 40}, 0};
    }
    return v;
}

struct FEFatLineRig {
    SimpleDeferredRenderer quads;
    FEFatLineRig()
    {
        quads.InitPools(200, 1200, false);
        quads.BeginFrame();
    }
};

} // namespace

TEST(FLMFERenderer, StripsBecomeQuadsSharingTheirEdges)
{
    struct Case {
        int vertices;
        uint32_t quads;
    };
    // A strip gives (vertices - 2) / 2 quads, rounded down: 3 vertices are too few, the fifth of 5
    // is left over, and 10 give 4.
    for (const Case& c : {Case{3, 0}, Case{4, 1}, Case{5, 1}, Case{6, 2}, Case{10, 4}}) {
        FEFatLineRig rig;
        FLM::FERenderer renderer(&rig.quads);
        renderer.BeginLines(0);
        const auto strip = FEFatLineStrip(c.vertices);
        renderer.DrawStrip(strip.data(), c.vertices, nullptr, nullptr, false);
        renderer.EndLines();
        EXPECT_EQ(renderer.QuadsDrawn(), c.quads) << c.vertices;
        EXPECT_EQ(rig.quads.QuadsAdded(), c.quads) << c.vertices;
        if (c.vertices == 6) {
            // The second quad: corners 0 and 1 are vertices 2 and 3.
            EXPECT_FLOAT_EQ(renderer.Quad().corners[0][0], 2.0f);
            EXPECT_FLOAT_EQ(renderer.Quad().corners[1][0], 3.0f);
            // A y of 50 is vertex 5, so the second quad takes vertices 2 and 3 again as its first
            // edge.
            EXPECT_FLOAT_EQ(renderer.Quad().corners[3][1], 50.0f);
        }
    }
}

TEST(FLMFERenderer, CornersTakeReversedColoursTheMatrixAndBothCoordinateSets)
{
    bMatrix4 m{};
    m.At(0, 0) = 2.0f, m.At(1, 1) = 3.0f, m.At(2, 2) = 1.0f, m.At(3, 3) = 1.0f;
    // The translation is in row 3, so vertex 1 at (1, 10) lands on (1 x 2 + 100, 10 x 3 + 200) =
    // (102, 230).
    m.At(3, 0) = 100.0f, m.At(3, 1) = 200.0f;
    // With no quad store the strip is still converted, and the last quad can be read back from
    // Quad().
    FLM::FERenderer renderer(nullptr, &m);
    const auto strip = FEFatLineStrip(4);
    renderer.DrawStrip(strip.data(), 4, nullptr, nullptr, true);
    const ePoly& q = renderer.Quad();
    const uint8_t reversed[4] = {40, 30, 20, 10};
    EXPECT_EQ(std::memcmp(q.colours[1], reversed, 4), 0);
    EXPECT_FLOAT_EQ(q.corners[1][0], 102.0f);
    EXPECT_FLOAT_EQ(q.corners[1][1], 230.0f);
    EXPECT_FLOAT_EQ(q.uv[1][0], 0.5f);  // (z, w)
    EXPECT_FLOAT_EQ(q.uv[1][1], 0.25f);
    EXPECT_FLOAT_EQ(q.uv2[1][1], 1.0f); // (u, v)
    EXPECT_EQ(q.flags, 13u | (1u << 8));
    FLM::FERenderer identity(nullptr);
    EXPECT_FLOAT_EQ(identity.Matrix()[0], 1.0f);
    EXPECT_FLOAT_EQ(identity.Matrix()[12], 0.0f);
}

TEST(FLMFERenderer, ClippingHasNoEffectOnTheDrawnQuads)
{
    FatLineMesh mesh;
    const FatLineMesh::Point route[] = {{0, 0}, {100, 0}, {100, 50}};
    mesh.AddPolyline(route, 3);
    ASSERT_TRUE(mesh.Build(4.0f));
    std::vector<float> drawn[2];
    uint32_t quads[2] = {};
    for (int clip = 0; clip < 2; ++clip) {
        FEFatLineRig rig;
        FEFatLineList list;
        list.items.push_back({&mesh, 0, 0});
        list.items.push_back({&mesh, 2, 1});
        if (clip) {
            // This is no real texture, just a non-null address, so drawing must not read through
            // it.
            list.mask = reinterpret_cast<eTextureInfo*>(uintptr_t(0x40));
            list.clip = true;
            // The route reaches 100 by 50, so applying a limit of 10 would change the vertices.
            list.clipRect[2] = list.clipRect[3] = 10.0f;
        }
        quads[clip] = FEDrawFatLineList(list, &rig.quads, nullptr);
        EXPECT_TRUE(list.drawn);
        const float* base = rig.quads.VertexBase(rig.quads.Frame());
        // The floats are copied because the rig, and its vertex memory with it, ends with this
        // pass.
        drawn[clip].assign(base, base + rig.quads.VertexFloats(rig.quads.Frame()));
    }
    // Without this, two empty results would count as equal.
    EXPECT_GT(quads[0], 0u);
    EXPECT_EQ(quads[0], quads[1]);
    EXPECT_EQ(drawn[0], drawn[1]);
}

TEST(FLMFERenderer, ItemTexturesFollowKindAndOverride)
{
    EXPECT_EQ(FEFatLineTextureHash({nullptr, 0, 0}), kFEFatLineTextureKind0);
    EXPECT_EQ(FEFatLineTextureHash({nullptr, 1, 0}), kFEFatLineTextureKind1);
    // An unknown kind gives 0, and so does a non-zero third field, even with kind 0.
    EXPECT_EQ(FEFatLineTextureHash({nullptr, 5, 0}), 0u);
    EXPECT_EQ(FEFatLineTextureHash({nullptr, 0, 1}), 0u);
}
