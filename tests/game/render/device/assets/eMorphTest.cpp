/*
 * Tests marker blending between morph target solids and the smoothing of normals across the seams
 * of several solids. Solids are written into a bundle in memory and loaded with stubbed mesh
 * services. For markers, the targets must be resolved and the weights set before eMorphMarkers
 * writes blended frames into the solid. For normals, samples that share a key and a group are
 * summed over all the solids given and normalised, and the result goes to a writer hook. The tests
 * install their own writer, which stores the normals in a map reached through a global pointer.
 */
#include "game/render/device/assets/eMorph.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eMarker.h"
#include "game/render/device/assets/eNormalSmooth.h"
#include "game/render/device/assets/eSolid.h"

#include "TexturePackTestSupport.h"
#include "formats/SolidListWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class MorphTestSolids {
public:
    MorphTestSolids()
    {
        eResetSolidsForTests();
        eSolidRendererServices services;
        services.loadMesh = [](eSolid*, bChunk*) { return 1; };
        services.unloadMesh = [](eSolid*, bChunk*) {};
        eSetSolidRendererServices(services);
    }
    // The solids must be unloaded while the bundle still owns their bytes, and the reset comes
    // last to drop the stubbed services.
    ~MorphTestSolids()
    {
        if (bundle)
            eUnloadSolidBundle(bundle->Chunk());
        eResetSolidsForTests();
    }
    void Load(const std::vector<nrtools::SolidDesc>& solids)
    {
        nrtools::SolidListDesc list;
        list.name = "MORPHS";
        list.solids = solids;
        bundle = std::make_unique<texpacktest::AlignedBytes>(nrtools::WriteSolidBundle({list}));
        // A fatal assertion here only leaves Load, not the test that called it, so the tests check
        // again that their solids were found.
        ASSERT_EQ(eLoadSolidBundle(bundle->Chunk()), 1);
    }
    std::unique_ptr<texpacktest::AlignedBytes> bundle;
};

std::vector<uint8_t> MorphTestMarker(uint32_t key, float base)
{
    std::vector<uint8_t> m(80, 0);
    std::memcpy(m.data(), &key, 4);
    for (int i = 0; i < 16; ++i) {
        const float v = base + float(i);
        std::memcpy(m.data() + 16 + 4 * i, &v, 4);
    }
    return m;
}

// Shifts all the pivot values by the same amount, which makes it easy to see in a result whether
// the pivot difference was taken into account.
nrtools::SolidDesc MorphTestSolid(const std::string& name, float pivotShift)
{
    nrtools::SolidDesc d;
    d.name = name;
    for (float& p : d.pivot)
        p += pivotShift;
    return d;
}

} // namespace

TEST(eMorph, MarkerKeysAreSeededByTheMarkerKey)
{
    // The marker's own key is the seed and the suffix is hashed on top. Index 10 checks that a
    // number of two digits is written in full.
    EXPECT_EQ(eMorphMarkerKey(0x1234, 0), bStringHashContinue("_T0", 0x1234));
    EXPECT_EQ(eMorphMarkerKey(0x1234, 10), bStringHashContinue("_T10", 0x1234));
    EXPECT_NE(eMorphMarkerKey(0x1234, 1), eMorphMarkerKey(0x1235, 1));
}

TEST(eMorph, MarkersBlendFromBaseAndWeightedTargets)
{
    const uint32_t seat = 0x5EA7, lamp = 0x1A4B;
    nrtools::SolidDesc base = MorphTestSolid("BASE", 0.0f);
    // Index 0 in the key marks the base. The targets below use the index of their place in
    // body.morphs, so WIDE has key 1 and TALL has key 2.
    base.markers = {MorphTestMarker(eMorphMarkerKey(seat, 0), 10.0f)};
    nrtools::SolidDesc t1 = MorphTestSolid("WIDE", 1.0f);
    t1.markers = {MorphTestMarker(eMorphMarkerKey(seat, 1), 20.0f)};
    nrtools::SolidDesc t2 = MorphTestSolid("TALL", 0.0f);
    t2.markers = {MorphTestMarker(eMorphMarkerKey(seat, 2), 50.0f)};
    nrtools::SolidDesc body = MorphTestSolid("BODY", 0.0f);
    body.markers = {MorphTestMarker(seat, 0.0f), MorphTestMarker(lamp, 7.0f)};
    body.morphs = {{bStringHash("BASE"), 0}, {bStringHash("WIDE"), 0}, {bStringHash("TALL"), 0},
                   {bStringHash("NOT_LOADED"), 0}};
    MorphTestSolids solids;
    solids.Load({base, t1, t2, body});
    eSolid* s = eFindSolid(bStringHash("BODY"));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->morphCount, 4u);
    // Looks up the target solids by hash. NOT_LOADED stays null, and the solid is still marked as
    // resolved.
    eResolveMorphTargets(s);
    EXPECT_NE(s->flags & kSolidMorphResolved, 0);
    EXPECT_EQ(s->morphs[3].solid, nullptr);
    s->morphs[1].weight = 0.5f;
    s->morphs[2].weight = 0.0f; // weight 0 contributes nothing
    s->morphs[3].weight = 1.0f; // no loaded solid: nothing
    // The count is 2 although only the seat marker has a counterpart in the base.
    EXPECT_EQ(eMorphMarkers(s), 2);
    eMarker* m = eSolidFindMarker(s, seat);
    ASSERT_NE(m, nullptr);
    eSolid* wide = eFindSolid(bStringHash("WIDE"));
    eSolid* b = eFindSolid(bStringHash("BASE"));
    for (int i = 0; i < 16; ++i) {
        const float r0 = 10.0f + float(i), a = 20.0f + float(i);
        // The pivot is taken off both frames before they are compared. For i = 0 this gives 10 +
        // 0.5 * ((20 - 1) - 10) = 14.5 beyond a shared pivot value, where ignoring the pivots
        // would give 15.
        const float want = r0 + 0.5f * ((a - wide->pivot[i]) - (r0 - b->pivot[i]));
        EXPECT_FLOAT_EQ(m->frame[i], want) << i;
    }
    // A marker without base counterpart keeps its stored frame.
    EXPECT_EQ(eSolidFindMarker(s, lamp)->frame[3], 10.0f);
    // A solid without morph table resolves nothing.
    eResolveMorphTargets(wide);
    EXPECT_EQ(wide->flags & kSolidMorphResolved, 0);
}

namespace {
// The writer hook is a plain function pointer and can't carry a capture, so it finds the running
// test's map through this global.
std::map<std::pair<const eSolid*, uint32_t>, std::array<float, 3>>* gSmoothWritten = nullptr;
bool SmoothTestWriter(eSolid* solid, uint32_t vertex, float x, float y, float z)
{
    (*gSmoothWritten)[{solid, vertex}] = {x, y, z};
    return true;
}
// Packs a sample into 8 bytes: the key in four bytes, low byte first, then the group and three
// signed bytes of the normal, where 127 stands for 1.0.
std::vector<uint8_t> SmoothTestSamples(const std::vector<std::tuple<uint32_t, uint8_t, int8_t, int8_t, int8_t>>& s)
{
    std::vector<uint8_t> out;
    for (const auto& [key, group, x, y, z] : s) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(key >> (8 * i)));
        out.push_back(group);
        out.push_back(uint8_t(x));
        out.push_back(uint8_t(y));
        out.push_back(uint8_t(z));
    }
    return out;
}
// Packs a target into 12 bytes: the key, a mask of groups and the vertex number. Bit g of the mask
// takes in group g, so 0x1 is group 0 and 0x8 is group 3.
std::vector<uint8_t> SmoothTestTargets(const std::vector<std::array<uint32_t, 3>>& t)
{
    std::vector<uint8_t> out;
    for (const auto& rec : t)
        for (uint32_t v : rec)
            for (int i = 0; i < 4; ++i)
                out.push_back(uint8_t(v >> (8 * i)));
    return out;
}
} // namespace

TEST(eNormalSmooth, SeamSamplesOfTwoSolidsAverageIntoTheSameNormal)
{
    std::map<std::pair<const eSolid*, uint32_t>, std::array<float, 3>> written;
    gSmoothWritten = &written;
    eSetSmoothNormalWriter(&SmoothTestWriter);
    nrtools::SolidDesc left = MorphTestSolid("LEFT", 0);
    left.smoothingSamples = SmoothTestSamples({{0x10, 0, 127, 0, 0}, {0x20, 1, 0, 0, 127}});
    left.smoothingTargets = SmoothTestTargets({{0x10, 0x1, 4}, {0x20, 0x2, 5}, {0x99, 0xFF, 6}});
    nrtools::SolidDesc right = MorphTestSolid("RIGHT", 0);
    // The second sample has the same key but group 3, so it must stay out of the sum for group 0.
    right.smoothingSamples = SmoothTestSamples({{0x10, 0, 0, 127, 0}, {0x10, 3, 0, 0, -127}});
    right.smoothingTargets = SmoothTestTargets({{0x10, 0x1, 9}, {0x10, 0x8, 10}});
    nrtools::SolidDesc plain = MorphTestSolid("PLAIN", 0);
    MorphTestSolids solids;
    solids.Load({left, right, plain});
    eSolid* l = eFindSolid(bStringHash("LEFT"));
    eSolid* r = eFindSolid(bStringHash("RIGHT"));
    ASSERT_NE(l, nullptr);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(l->smoothing, nullptr);

    EXPECT_EQ(eSmoothVertices(nullptr, 2), 0);
    const uint32_t hashes[] = {bStringHash("LEFT"), bStringHash("PLAIN"), bStringHash("RIGHT"), bStringHash("GONE")};
    // PLAIN has no smoothing data and GONE is not loaded. Both are passed over and the call still
    // reports success.
    EXPECT_EQ(eSmoothSolidsByHash(hashes, 4), 1);
    const float h = 1.0f / std::sqrt(2.0f);
    auto near = [](const std::array<float, 3>& a, float x, float y, float z) {
        return std::fabs(a[0] - x) < 1e-5f && std::fabs(a[1] - y) < 1e-5f && std::fabs(a[2] - z) < 1e-5f;
    };
    // Group 0 of seam 0x10 from both solids: (1,0,0) + (0,1,0), on both sides.
    ASSERT_TRUE(written.count({l, 4}));
    EXPECT_TRUE(near(written[{l, 4}], h, h, 0));
    EXPECT_TRUE(near(written[{r, 9}], h, h, 0));
    // Vertex 5 has mask 0x2 and key 0x20, so the single sample (0, 0, 127) is its whole sum.
    EXPECT_TRUE(near(written[{l, 5}], 0, 0, 1));
    // Group 3 only: the right solid's downward sample.
    EXPECT_TRUE(near(written[{r, 10}], 0, 0, -1));
    // A key without samples leaves the vertex alone.
    EXPECT_FALSE(written.count({l, 6}));
    // The map is a local of this test, so the hook and the global must be cleared before it goes.
    eSetSmoothNormalWriter(nullptr);
    gSmoothWritten = nullptr;
}

TEST(eNormalSmooth, ZeroSumNormalisesToX)
{
    std::map<std::pair<const eSolid*, uint32_t>, std::array<float, 3>> written;
    gSmoothWritten = &written;
    eSetSmoothNormalWriter(&SmoothTestWriter);
    nrtools::SolidDesc s = MorphTestSolid("OPPOSED", 0);
    // The two samples cancel to (0, 0, 0), which has no direction and can't be divided by its
    // length. The expected answer is then (1, 0, 0).
    s.smoothingSamples = SmoothTestSamples({{0x7, 0, 0, 127, 0}, {0x7, 0, 0, -127, 0}});
    s.smoothingTargets = SmoothTestTargets({{0x7, 0x1, 2}});
    MorphTestSolids solids;
    solids.Load({s});
    eSolid* solid = eFindSolid(bStringHash("OPPOSED"));
    eSolid* list[] = {solid};
    EXPECT_EQ(eSmoothVertices(list, 1), 1);
    // A vertex that was never written would read as zeros here, so the check on n[0] also proves
    // that the writer was called.
    const auto& n = written[{solid, 2}];
    EXPECT_FLOAT_EQ(n[0], 1.0f);
    EXPECT_FLOAT_EQ(n[1], 0.0f);
    eSetSmoothNormalWriter(nullptr);
    gSmoothWritten = nullptr;
}
