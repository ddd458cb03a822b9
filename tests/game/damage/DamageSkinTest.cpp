// Skinning render vertices to a damage lattice: the cell grid, binding to the nearest face and
// moving the vertices with their faces.
#include "game/damage/DamageSkin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(DamageSkinGrid, CellCountsFromTheBoxAndTheirCap)
{
    struct Case {
        float extent[3];
        int n[3];
    };
    const Case cases[] = {
        {{4, 1, 2}, {10, 3, 5}},   // 150 cells
        {{0, 0, 0}, {1, 1, 1}},    // a flat box still has one cell
        {{0.4f, 0, 0}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        DamageSkinGrid grid;
        const float lo[3] = {0, 0, 0};
        grid.Make(lo, c.extent, 0.2f);
        EXPECT_EQ(grid.n[0], c.n[0]);
        EXPECT_EQ(grid.n[1], c.n[1]);
        EXPECT_EQ(grid.n[2], c.n[2]);
        EXPECT_EQ(grid.total, c.n[0] * c.n[1] * c.n[2]);
    }
    DamageSkinGrid big;
    const float lo[3] = {0, 0, 0}, hi[3] = {10, 10, 10};
    big.Make(lo, hi, 0.2f);
    // From 25 x 25 x 25, lowered one at a time in turn from x: 6 x 6 x 7 = 252 cells.
    EXPECT_EQ(big.n[0], 6);
    EXPECT_EQ(big.n[1], 6);
    EXPECT_EQ(big.n[2], 7);
    EXPECT_LE(big.total, kSkinMaxCells);
    // Points outside the box land in the edge cells.
    EXPECT_EQ(big.CellOf({-5, -5, -5}), 0);
    EXPECT_EQ(big.CellOf({50, 50, 50}), big.total - 1);
    // A cell holds at most 124 faces, each once.
    for (int f = 0; f < 200; ++f)
        big.Insert(3, uint8_t(f % 150));
    EXPECT_EQ(big.cells[3].count, kSkinCellFaces);
    big.Insert(-1, 0); // outside: ignored
}

// A unit square panel in the lattice's x-y plane (two faces).
struct SkinPanel {
    DeformLattice lattice;
    DamageSkin skin;
    SkinPanel()
    {
        const float positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        DamageSettings settings;
        settings.SetDefaults();
        EXPECT_TRUE(lattice.BuildLattice(positions, 4, {}, {}, nullptr, 0, settings, true));
        const uint32_t faces[6] = {0, 1, 2, 0x100 | 0, 2, 3}; // only the low byte counts
        EXPECT_TRUE(BuildDamageSkin(skin, lattice, faces, 6));
    }
};

// A 32-byte vertex at render position p with two unit directions.
std::vector<uint8_t> Vertex(const SkinVec3& p)
{
    std::vector<uint8_t> v(kSkinVertexStride, 0);
    const int16_t values[12] = {int16_t(p[0] * 3276.7f), int16_t(p[1] * 3276.7f), int16_t(p[2] * 3276.7f), 0,
                                0x1234, 0x5678, -1, 7,
                                32767, 0, 0, 0};
    std::memcpy(v.data(), values, sizeof(values));
    const int16_t second[4] = {0, 0, 32767, 0};
    std::memcpy(v.data() + 24, second, 8);
    return v;
}

int16_t At(const std::vector<uint8_t>& v, std::size_t vertex, int component)
{
    int16_t x;
    std::memcpy(&x, v.data() + vertex * kSkinVertexStride + 2 * std::size_t(component), 2);
    return x;
}

uint32_t gSkinFrame = 0;
uint32_t SkinFrame() { return gSkinFrame; }

TEST(DamageSkin, BuildingRefusesWhatAFaceIndexCannotAddress)
{
    SkinPanel panel;
    EXPECT_EQ(panel.skin.FaceCount(), 2);
    EXPECT_EQ(panel.skin.faces[1][0], 0);
    // Render bounds: lattice (x, y, z) is render (z, -x, y).
    EXPECT_EQ(panel.skin.boundsMin[1], -1.0f);
    EXPECT_EQ(panel.skin.boundsMax[2], 1.0f);
    DamageSkin skin;
    const uint32_t missing[3] = {0, 1, 4};
    EXPECT_FALSE(BuildDamageSkin(skin, panel.lattice, missing, 3));
    EXPECT_EQ(skin.FaceCount(), 0);
    std::vector<uint32_t> tooMany(3 * 256, 0);
    EXPECT_FALSE(BuildDamageSkin(skin, panel.lattice, tooMany.data(), tooMany.size()));
    std::vector<uint32_t> most(3 * 255, 1);
    EXPECT_TRUE(BuildDamageSkin(skin, panel.lattice, most.data(), most.size()));
    EXPECT_FALSE(BuildDamageSkin(skin, panel.lattice, most.data(), 4)); // not whole faces
}

TEST(DamageSkin, VerticesOnTheLatticeMoveExactlyWithTheirFace)
{
    SetDamageFrameCounterSource(SkinFrame);
    SkinPanel panel;
    // Vertices on the panel (render space) and one just off it.
    const SkinVec3 points[] = {LatticeToRender(std::array<float, 3>{0.75f, 0.25f, 0}.data()),
                               LatticeToRender(std::array<float, 3>{0.25f, 0.75f, 0}.data()),
                               LatticeToRender(std::array<float, 3>{0.5f, 0.5f, 0.1f}.data())};
    std::vector<uint8_t> source;
    for (const SkinVec3& p : points) {
        const auto v = Vertex(p);
        source.insert(source.end(), v.begin(), v.end());
    }
    const std::size_t count = 3;
    std::vector<SkinRecord> records(count);
    BindVerticesToSkin(panel.skin, panel.lattice, 0.5f, source.data(), count, records.data());
    EXPECT_EQ(panel.skin.grid.margin, 0.2f); // "SkinMaxDist" 0.5 is held to 0.2
    EXPECT_EQ(records[0].faces[0], 0);
    EXPECT_EQ(records[1].faces[0], 1);
    for (const SkinRecord& r : records) {
        EXPECT_EQ(r.weights[0], 255);
        EXPECT_EQ(r.weights[1], 0);
        const int sum = r.coordinates[0] + r.coordinates[1] + r.coordinates[2];
        EXPECT_NEAR(sum, 255, 2);
    }

    // At rest: identity face matrices, and the skinned mesh equals the source.
    UpdateFaceMatrices(panel.skin, panel.lattice);
    std::vector<uint8_t> out(source.size());
    SkinMesh(panel.skin, source.data(), records.data(), count, out.data(), true, true);
    EXPECT_EQ(out, source);

    // The panel moves 1 along lattice x (render -y) and particle 1 takes full damage.
    for (int i = 0; i < 4; ++i)
        panel.lattice.Particles()[i].position[0] += 1.0f;
    panel.lattice.Particles()[1].damage = 3.0f;
    gSkinFrame = 5;
    panel.lattice.MarkChanged();
    UpdateFaceMatrices(panel.skin, panel.lattice);
    EXPECT_EQ(panel.skin.stamp, 5u);
    EXPECT_EQ(panel.skin.faceDamage[0][1], 1.0f); // held to 1
    SkinMesh(panel.skin, source.data(), records.data(), count, out.data(), true, true);
    for (std::size_t v = 0; v < count; ++v) {
        EXPECT_EQ(At(out, v, 0), At(source, v, 0)) << v;
        EXPECT_NEAR(At(out, v, 1), At(source, v, 1) - 3277, 1) << v;
        EXPECT_EQ(At(out, v, 2), At(source, v, 2)) << v;
        EXPECT_EQ(std::memcmp(out.data() + v * 32 + 8, source.data() + v * 32 + 8, 8), 0); // copied
        EXPECT_EQ(At(out, v, 8), 32767); // directions turn with the face: here not at all
        EXPECT_EQ(At(out, v, 14), 32767);
    }
    // The first vertex sits a quarter from particle 1 along the face: its blend follows.
    EXPECT_GT(At(out, 0, 3), 0);
    EXPECT_EQ(At(out, 1, 3), 0); // its face has no damaged particle
    // Without the damage table the blend is full; with skinning switched off, a plain copy.
    SkinMesh(panel.skin, source.data(), records.data(), count, out.data(), false, true);
    EXPECT_NEAR(At(out, 1, 3), 32767, 130);
    SkinMesh(panel.skin, source.data(), records.data(), count, out.data(), true, false);
    EXPECT_EQ(out, source);

    ReleaseDamageSkinTemp(panel.skin);
    EXPECT_TRUE(panel.skin.grid.cells.empty());
    EXPECT_TRUE(panel.skin.gridBuilt);
    SetDamageFrameCounterSource(nullptr);
}

TEST(DamageSkin, FramesBindToTheNearestSkinFaceBeforeAndAfterTheGrid)
{
    SkinPanel panel;
    bMatrix4 frame;
    bIdentityMatrix(&frame);
    frame.At(3, 0) = 0.2f; // over face 1 (0, 2, 3), a little above the panel
    frame.At(3, 1) = 0.7f;
    frame.At(3, 2) = 0.05f;
    LatticeFrameBinding binding;
    ASSERT_TRUE(BindFrameToSkin(frame, binding, panel.lattice, panel.skin, 0.1f));
    EXPECT_EQ(binding.polygon[0], 0);
    EXPECT_EQ(binding.polygon[1], 2);
    EXPECT_EQ(binding.polygon[2], 3);
    EXPECT_EQ(binding.polygon[3], -1);
    EXPECT_NEAR(binding.offsets[0], 0.05f, 1e-6f);
    bMatrix4 rebuilt{};
    ASSERT_TRUE(FrameFromLattice(panel.lattice.Particles(), panel.lattice.ParticleCount(), binding, rebuilt));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(rebuilt.At(r, c), frame.At(r, c), 1e-5f) << r << c;

    // With the grid made by a binding, the same face is found through the origin's cell.
    std::vector<uint8_t> none(kSkinVertexStride, 0);
    SkinRecord record;
    BindVerticesToSkin(panel.skin, panel.lattice, 0.1f, none.data(), 1, &record);
    LatticeFrameBinding again;
    ASSERT_TRUE(BindFrameToSkin(frame, again, panel.lattice, panel.skin, 0.1f));
    EXPECT_EQ(again.polygon[1], 2);
    EXPECT_EQ(again.polygon[2], 3);

    DamageSkin empty;
    LatticeFrameBinding unset;
    EXPECT_FALSE(BindFrameToSkin(frame, unset, panel.lattice, empty, 0.1f));
    EXPECT_FALSE(unset.IsSet());
}

} // namespace
