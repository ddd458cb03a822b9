/*
 * Takes scenery from a loaded section through the per-view draw lists to submission and checks
 * what survives each stage. A typical case loads a pack of hand-placed instances, registers an
 * eView with AddSceneryView, calls BuildSceneryDrawLists and reads the slice of the shared draw
 * list between that view's drawStart and drawCursor. A view has to be added before the build, and
 * the section has to stay loaded while its entries are read. Settings, view table and hooks are
 * process-wide, so the fixture resets them around a case. The flag, layer and submission-bit
 * functions are called directly with plain numbers.
 */
#include "game/render/world/SceneryRender.h"

#include "formats/SceneryWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/render/device/eMatrixHelpers.h"
#include "game/render/device/eView.h"
#include "game/render/world/Preculler.h"
#include "host/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts the camera at the origin facing +X with Z up, so an instance at x = 40 is in front of it
// and one at x = -40 is behind.
void SceneryRenderLookAlongX(eView& view)
{
    bMatrix4 m;
    const bVector3 eye{0, 0, 0}, at{1, 0, 0}, up{0, 0, 1};
    eLookAtMatrix(&m, &eye, &at, &up);
    view.BuildMatrices(m, 16384, 1.0f, 1000.0f, 1.0f, 4.0f / 3.0f);
    view.DrawView().eye = eye;
}

// One scenery section of given instances (a flat tree: node 0 holds them all), loaded for a test.
struct SceneryRenderSection {
    // The destructor passes this same buffer to bUnloadChunks, so the bytes are kept for as long
    // as the section is loaded.
    std::vector<uint8_t> bytes;
    explicit SceneryRenderSection(nrtools::SceneryPackDesc pack)
    {
        nrtools::SceneryTreeNodeDesc root;
        root.boxMin[0] = -1000, root.boxMin[1] = -1000, root.boxMin[2] = -1000;
        root.boxMax[0] = 1000, root.boxMax[1] = 1000, root.boxMax[2] = 1000;
        // Children 0 to 9 name instances directly. An eleventh instance would be written to the
        // pack but hang under no node, so packs given to this struct stay at ten or fewer.
        for (size_t i = 0; i < pack.instances.size() && i < 10; ++i)
            root.children.push_back(int16_t(i));
        pack.tree = {root};
        nrtools::ChunkWriter w;
        nrtools::WriteSceneryPack(w, pack);
        bytes = w.Take();
        bLoadChunks(bytes.data(), bytes.size(), "render test");
    }
    ~SceneryRenderSection() { bUnloadChunks(bytes.data(), bytes.size(), "render test", false); }
};

// The box is a cube of side 2 centred on (x, y, 0): x = 40 gives 39 to 41. Info 0 fits because
// SceneryRenderPack writes a single info that its instances share.
nrtools::SceneryInstanceDesc SceneryRenderInstanceAt(float x, float y, uint32_t flags)
{
    nrtools::SceneryInstanceDesc in;
    in.boxMin[0] = x - 1, in.boxMin[1] = y - 1, in.boxMin[2] = -1;
    in.boxMax[0] = x + 1, in.boxMax[1] = y + 1, in.boxMax[2] = 1;
    in.position[0] = x, in.position[1] = y;
    in.flags = flags;
    in.infoIndex = 0;
    return in;
}

struct SceneryRenderFixture : ::testing::Test {
    ScenerySettings saved;
    void SetUp() override
    {
        saved = GetScenerySettings();
        ClearSceneryViews();
    }
    void TearDown() override
    {
        GetScenerySettings() = saved;
        ClearSceneryViews();
        // Empty hooks replace the ones a case installed, so a later build or submit does not call
        // back into an earlier case's recorder.
        SetSceneryRenderHooks({});
    }
    // The entries built for the view of id `id` with the section loaded.
    int DrawnIn(int id)
    {
        eView view(id);
        SceneryRenderLookAlongX(view);
        ClearSceneryViews();
        EXPECT_TRUE(AddSceneryView(&view, 0));
        BuildSceneryDrawLists();
        const SceneryViewRecord* r = SceneryView(0);
        int n = r->drawCursor - r->drawStart;
        ClearSceneryViews();
        return n;
    }
};

nrtools::SceneryPackDesc SceneryRenderPack(int32_t number, std::vector<nrtools::SceneryInstanceDesc> instances)
{
    nrtools::SceneryPackDesc pack;
    pack.sectionNumber = number;
    nrtools::SceneryInfoDesc info;
    // Four different hashes give the info a distinct model at each detail level, which lets the
    // level-of-detail case tell the levels apart by pointer.
    info.modelHashes = {0x501, 0x502, 0x503, 0x504};
    info.radius = 4.0f;
    pack.infos = {info};
    pack.instances = std::move(instances);
    return pack;
}

} // namespace

// The three instances share one spot and the bits 0xc0, so what separates them is 0x10, 0x08 or
// neither. Either bit alone must keep an instance out, hence the 0x18 mask in the check.
TEST_F(SceneryRenderFixture, GroupDisabledInstancesAreDrawnInNoView)
{
    SceneryRenderSection sec(SceneryRenderPack(5003, {SceneryRenderInstanceAt(40, 0, 0x10 | 0xc0 | 0x1000000),
                                                      SceneryRenderInstanceAt(40, 0, 0x08 | 0xc0 | 0x1000000),
                                                      SceneryRenderInstanceAt(40, 0, 0xc0 | 0x1000000)}));
    for (int id : {1, 2, 3, 5, 15, 21, 28, 31, 41, 10}) {
        eView view(id);
        SceneryRenderLookAlongX(view);
        ClearSceneryViews();
        ASSERT_TRUE(AddSceneryView(&view, 0));
        BuildSceneryDrawLists();
        const SceneryViewRecord* r = SceneryView(0);
        for (int i = r->drawStart; i < r->drawCursor; ++i) {
            // The draw list is one array for all views; the indices from drawStart up to but not
            // including drawCursor belong to this view.
            const SceneryInstance* in = SceneryDrawList()[size_t(i)].instance;
            EXPECT_EQ(in->flags & 0x18u, 0u) << "view " << id;
        }
    }
    // The loop above would also pass on empty lists, so this count shows that the third instance
    // does get through.
    EXPECT_EQ(DrawnIn(1), 1); // the enabled one is drawn
}

TEST_F(SceneryRenderFixture, MirrorNeedsFlag40AndReflectionsNeed80)
{
    SceneryRenderSection sec(SceneryRenderPack(5004, {SceneryRenderInstanceAt(40, 0, 0x80 | 0x1000000)}));
    GetScenerySettings().viewMode = 0;
    EXPECT_EQ(DrawnIn(3), 0);  // no 0x40: never in the mirror
    EXPECT_EQ(DrawnIn(21), 1); // 0x80: in the environment map
    EXPECT_EQ(DrawnIn(1), 1);
}

// The same instance is counted under four conditions: switch on (0), switch off (1), switch on
// with the camera's cell marked (1), and a shadow-map view (1).
TEST_F(SceneryRenderFixture, PrecullBitmapHidesAndAMarkedCameraCellDrawsAll)
{
    nrtools::SceneryPackDesc pack = SceneryRenderPack(5005, {SceneryRenderInstanceAt(40, 0, 0x1000000)});
    pack.instances[0].precullGroup = 0;
    std::vector<uint8_t> bitmap(512, 0);
    // A set bit hides the group from that cell. The value 1 sets the lowest bit of byte 0, which
    // stands for cell 0.
    bitmap[0] = 1; // cell 0: the camera's cell at the origin
    pack.precullBitmaps = {bitmap};
    SceneryRenderSection sec(pack);
    GetScenerySettings().precullSwitch = 1;
    EXPECT_EQ(DrawnIn(1), 0);
    GetScenerySettings().precullSwitch = 0;
    EXPECT_EQ(DrawnIn(1), 1);
    GetScenerySettings().precullSwitch = 1;
    PrecullerBooBooCells().Set(0, 0, true);
    EXPECT_EQ(DrawnIn(1), 1);
    // The marks are not among the things TearDown resets. Clearing them here also ensures that the
    // next count comes from the view id and not from the mark.
    PrecullerBooBooCells().Clear();
    EXPECT_EQ(DrawnIn(31), 1); // shadow-map views never precull
}

// The two instances differ in the sign of x and nothing else, so a count of 1 means that position
// decided.
TEST_F(SceneryRenderFixture, OutsideTheFrustumAndBehindTheCameraAreNotDrawn)
{
    SceneryRenderSection sec(SceneryRenderPack(5006, {SceneryRenderInstanceAt(-40, 0, 0x1000000),
                                                      SceneryRenderInstanceAt(40, 0, 0x1000000)}));
    EXPECT_EQ(DrawnIn(1), 1);
}

TEST_F(SceneryRenderFixture, ViewTableRefusesThe20thView)
{
    std::vector<eView> views;
    // All views are created before any address is handed out, because a growing vector would move
    // the objects the table points to.
    for (int i = 0; i < 20; ++i)
        views.emplace_back(i + 1);
    for (int i = 0; i < 19; ++i)
        EXPECT_TRUE(AddSceneryView(&views[size_t(i)], 0));
    EXPECT_FALSE(AddSceneryView(&views[19], 0));
    EXPECT_EQ(SceneryViewCount(), 19);
}

TEST_F(SceneryRenderFixture, HoldSkipsTheBuild)
{
    // The counter runs on across cases, so the check is relative. The hold is released straight
    // after the build, or later cases would get no draw lists.
    const int before = SkippedSceneryBuilds();
    SetSceneryDrawListHold(true);
    BuildSceneryDrawLists();
    SetSceneryDrawListHold(false);
    EXPECT_EQ(SkippedSceneryBuilds(), before + 1);
}

TEST_F(SceneryRenderFixture, LevelOfDetailFollowsTextureDetailAndSplitScreen)
{
    SceneryRenderSection sec(SceneryRenderPack(5007, {SceneryRenderInstanceAt(60, 0, 0)}));
    SceneryInfo& info = GetScenerySection(5007)->infos[0];
    // With 40 as both count and size, the ratio under test is simply the projected size divided by
    // 40.
    eSolid solids[4];
    for (int j = 0; j < 4; ++j) {
        solids[j].detailCount = 40;
        solids[j].detailSize = 40.0f;
        info.models[j]->solid = &solids[j];
    }
    eView view(1);
    SceneryRenderLookAlongX(view);
    // Rebuilds with the current settings and returns the level whose model was chosen, -1 if
    // nothing was drawn, or -2 if the entry's model is not one of this info's.
    auto levelDrawn = [&]() -> int {
        ClearSceneryViews();
        AddSceneryView(&view, 0);
        BuildSceneryDrawLists();
        const SceneryViewRecord* r = SceneryView(0);
        if (r->drawCursor == r->drawStart)
            return -1;
        eModel* m = SceneryDrawList()[size_t(r->drawStart)].model;
        for (int j = 0; j < 4; ++j)
            if (info.models[j] == m)
                return j;
        return -2;
    };
    // The projected size decides the ratio; find the far case by the published formula.
    const float d = 60.0f, radius = info.radius + 6.0f;
    // With the pack's radius of 4, the padded radius is 10 and the size is PixelScale * 10 / 50, a
    // fifth of the pixel scale. The assertions below then hold it between 80 and 347, so the ratio
    // lies from 2 up to 8.7.
    const int size = int(view.PixelScale() * radius / (d - radius));
    ASSERT_GE(size, 18) << "pixel scale " << view.PixelScale();
    ASSERT_LT(size / 40.0f, 8.7f);
    ASSERT_GE(size / 40.0f, 2.0f);
    GetScenerySettings().textureDetailOption = 2;
    EXPECT_EQ(levelDrawn(), 1);
    GetScenerySettings().textureDetailOption = 0;
    EXPECT_EQ(levelDrawn(), 2);
    // Split screen takes level 2 above 22 and nothing else.
    GetScenerySettings().viewMode = 3;
    // The size is at least 80 here, well above 22, so the expected level is 2.
    EXPECT_EQ(levelDrawn(), size > 22 ? 2 : -1);
    // The solids array is destroyed before the section, which was declared first. The models must
    // let go of it before the section unloads them.
    for (int j = 0; j < 4; ++j)
        info.models[j]->solid = nullptr;
}

// Each row is one call: criteria of the pass, instance flags, frustum result and shadow switch in,
// acceptance and bits out. In the second row the bits add up to 0x3004.
TEST(SceneryRender, SubmissionBitsTable)
{
    struct Case {
        uint32_t pass, flags;
        int frustum;
        bool shadow, submitted;
        uint32_t bits;
    } cases[] = {
        {0, 0, 0, false, true, 0},                            // no criteria: everything
        {0x1, 0x200, 1, false, true, 0x1000 | 0x2000 | 0x4}, // base bit, 0x200 -> 0x2000, crossing
        {0x8, 0, 0, false, false, 0},                         // requires 0x2000
        {0x8, 0x200, 0, false, true, 0x2000},
        {0x10, 0x200, 0, false, true, 0x2000},                // accepts 0x2000
        {0x100, 0x100000, 0, false, true, 0x10000},
        {0x100, 0, 0, false, false, 0},
        {0x200, 0x100000 | 0x4000000, 0, false, false, 0},    // accepted set 0x10000 not met
        {0, 0x4000000, 0, true, false, 0},                    // shadow views skip merged casters
        {0x1000, 0x1000000, 0, false, false, 0},              // 0x100000 does not meet 0x1000000
        {0x1000, 0x100, 0, false, true, 0x1020000},
    };
    for (const Case& c : cases) {
        // Starting from all ones makes a row that expects 0 prove that the function wrote the
        // value.
        uint32_t bits = 0xffffffff;
        EXPECT_EQ(ScenerySubmissionBits(c.pass, c.flags, c.frustum, c.shadow, &bits), c.submitted) << std::hex << c.pass << " " << c.flags;
        // For refused rows the bits column is filler and is not compared.
        if (c.submitted) {
            EXPECT_EQ(bits, c.bits) << std::hex << c.pass << " " << c.flags;
        }
    }
}

TEST(SceneryRender, ViewFlagsLayersAndCameraCut)
{
    ScenerySettings saved = GetScenerySettings();
    GetScenerySettings().viewMode = 0;
    GetScenerySettings().gameStatusFlag = false;
    EXPECT_EQ(SceneryViewFlags(1), 0x801au);
    EXPECT_EQ(SceneryViewFlags(15), 0x58u);
    EXPECT_EQ(SceneryViewFlags(6), 0x8001098u);
    EXPECT_EQ(SceneryViewFlags(44), 0x8002198u);
    EXPECT_EQ(SceneryViewFlags(32), 0x8118u);
    EXPECT_EQ(SceneryViewFlags(7), 0x18u);
    GetScenerySettings().viewMode = 4;
    GetScenerySettings().gameStatusFlag = true;
    // The changed view mode and game status together add 0x1 and 0x4 to the earlier 0x18, giving
    // 0x1d.
    EXPECT_EQ(SceneryViewFlags(7), 0x18u | 0x1 | 0x4);
    EXPECT_EQ(SceneryViewLayer(2), 3);
    EXPECT_EQ(SceneryViewLayer(33), 7);
    EXPECT_EQ(SceneryViewLayer(3), 6);
    GetScenerySettings().textureDetailOption = 1;
    EXPECT_EQ(GetShadowCasterMask(), 12u);
    GetScenerySettings().textureDetailOption = 2;
    // 12 is binary 1100 and 14 is 1110, so going from texture detail 1 to 2 adds one bit to the
    // mask.
    EXPECT_EQ(GetShadowCasterMask(), 14u);
    GetScenerySettings() = saved;
    SetCameraCutPending();
    // A requested cut stays invisible until the next frame begins, lasts for that frame, and is
    // used up: the second begin, with no new request, reports false.
    EXPECT_FALSE(IsCameraCut());
    BeginFrameCameraCut();
    EXPECT_TRUE(IsCameraCut());
    EndFrameCameraCut();
    BeginFrameCameraCut();
    EXPECT_FALSE(IsCameraCut());
}

namespace {
struct SceneryRenderSubmitted {
    int layer;
    uint32_t bits;
    SceneryLighting lighting;
    int16_t textureOverride;
    bMatrix4 matrix;
};
// These live at namespace scope because the hook lambdas capture nothing. The case resets both
// before it builds.
std::vector<SceneryRenderSubmitted> gSceneryRenderSubmitted;
int gSceneryRenderSways = 0;
} // namespace

TEST_F(SceneryRenderFixture, SubmitHandsEntriesWithLayerLightingBillboardsAndSway)
{
    auto near = SceneryRenderInstanceAt(40, 0, 0x1000000 | 0x10000); // billboard
    near.textureOverrides[0] = 5;
    auto far = SceneryRenderInstanceAt(300, 0, 0x1000000 | 0x4000); // sways in views with 0x8000
    auto plain = SceneryRenderInstanceAt(40, 5, 0x1000000 | 0x400); // drawn without a matrix
    SceneryRenderSection sec(SceneryRenderPack(5008, {near, far, plain}));
    SceneryRenderHooks hooks;
    hooks.submit = [](const SceneryViewRecord&, const SceneryDrawEntry& e, uint32_t bits, int layer, int16_t tex,
                      SceneryLighting lighting) {
        // The matrix is copied while the entry is at hand; an entry drawn without one is recorded
        // with a default matrix.
        gSceneryRenderSubmitted.push_back({layer, bits, lighting, tex, e.matrix != nullptr ? *e.matrix : bMatrix4{}});
    };
    hooks.computeSway = [](bMatrix4*, int, int, int) { ++gSceneryRenderSways; };
    SetSceneryRenderHooks(hooks);
    gSceneryRenderSubmitted.clear();
    gSceneryRenderSways = 0;
    eView view(1);
    SceneryRenderLookAlongX(view);
    ASSERT_TRUE(AddSceneryView(&view, 0));
    BuildSceneryDrawLists();
    // Checked before anything is submitted, which shows that sway is computed during the build.
    EXPECT_EQ(gSceneryRenderSways, 1);
    EXPECT_EQ(SubmitSceneryDrawList(&view, 0, 0, -1), 3);
    ASSERT_EQ(gSceneryRenderSubmitted.size(), 3u);
    for (const auto& s : gSceneryRenderSubmitted)
        EXPECT_EQ(s.layer, 3);
    // The three entries come in instance order: billboard, swaying, matrixless. Each kind gets its
    // own lighting mode.
    EXPECT_EQ(gSceneryRenderSubmitted[0].lighting, kSceneryObjectLighting);
    EXPECT_EQ(gSceneryRenderSubmitted[1].lighting, kSceneryViewLighting);
    EXPECT_EQ(gSceneryRenderSubmitted[2].lighting, kSceneryStaticLighting);
    // The billboard's x axis points from the instance back to the camera.
    EXPECT_FLOAT_EQ(gSceneryRenderSubmitted[0].matrix[0].x, -1.0f);
    // From the instance at (40, 0, 0) to the eye at the origin is (-40, 0, 0), which normalises to
    // (-1, 0, 0). The z axis stays upright.
    EXPECT_FLOAT_EQ(gSceneryRenderSubmitted[0].matrix[2].z, 1.0f);
    // This view was not added to the table, so submitting for it hands over nothing.
    eView other(2);
    EXPECT_EQ(SubmitSceneryDrawList(&other, 0, 0, -1), 0);
    EXPECT_EQ(SceneryPlayerView(0)->view, &view);
    EXPECT_EQ(SceneryPlayerView(1), nullptr);
}

// Loads the bytes directly, since SceneryRenderSection would replace the tool's tree with a flat
// root. Ten by ten instances make 100, and one root plus ten row leaves make 11 nodes.
TEST_F(SceneryRenderFixture, GridPackFromTheToolsIsWalkedThroughItsTree)
{
    nrtools::SceneryPackDesc pack = nrtools::MakeSceneryGridPack(5009, 0x600, 30, -45, 10, 10);
    nrtools::ChunkWriter w;
    nrtools::WriteSceneryPack(w, pack);
    std::vector<uint8_t> bytes = w.Take();
    // The pack loads without a complaint: each leaf holds its own row's instances, no other node.
    std::string said;
    host::SetDebugOutputSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &said);
    bLoadChunks(bytes.data(), bytes.size(), "grid");
    // The sink writes into a local string, so it is removed as soon as the load is over.
    host::SetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(said, "");
    ScenerySection* s = GetScenerySection(5009);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->instances.size(), 100u);
    EXPECT_EQ(s->tree.size(), 11u);
    for (size_t n = 1; n < s->tree.size(); ++n)
        EXPECT_EQ(s->tree[n].childCount, 10) << n;
    const int drawn = DrawnIn(1);
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, 100); // the frustum and the projected size keep some out
    bUnloadChunks(bytes.data(), bytes.size(), "grid", false);
}
