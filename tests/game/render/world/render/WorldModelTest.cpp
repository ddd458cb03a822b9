/*
 * Tests placed models and the reference-counted nodes that can carry them, using small solids
 * loaded through the solid loader with mesh hooks that do nothing. The views record name hashes
 * and matrices instead of drawing, so a test can follow a model from level-of-detail choice and
 * pass filter to the recorded draw. Model pool, node pool, frame memory and frame counter are
 * shared state: the fixture sets up the first three and takes them down in a fixed order. A node
 * whose last reference goes waits in a garbage list until FreeReleased, so tests may still read it
 * in between.
 */
#include "game/render/world/WorldModel.h"

#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eView.h"
#include "game/render/world/SpaceNode.h"

#include "formats/SolidListWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Solid bundles loaded through the solid loader (no platform meshes), unloaded at the end.
struct WmSolids {
    // Storage unit that puts the start of each bundle on a 128-byte boundary, which a plain byte
    // vector would not promise.
    struct alignas(128) Line {
        uint8_t b[128];
    };
    // Owns the bytes that the loader was given. When the outer vector grows, the inner ones are
    // moved without moving their contents, so earlier bundle addresses stay valid.
    std::vector<std::vector<Line>> bundles;
    WmSolids()
    {
        eResetSolidsForTests();
        eSolidRendererServices services;
        // Reports 1 without building a mesh, so solids load with no graphics device.
        services.loadMesh = [](eSolid*, bChunk*) { return 1; };
        services.unloadMesh = [](eSolid*, bChunk*) {};
        eSetSolidRendererServices(services);
    }
    ~WmSolids()
    {
        // Unloads in reverse order of loading, while the vectors still own the bytes. The test
        // decrements before the body runs, so the unsigned index goes from size - 1 down to 0 and
        // an empty list is skipped.
        for (size_t i = bundles.size(); i-- > 0;)
            eUnloadSolidBundle(bChunk::At(bundles[i][0].b));
        eResetSolidsForTests();
    }
    void Load(const std::vector<std::string>& names)
    {
        nrtools::SolidListDesc list;
        list.name = "WM";
        for (const std::string& n : names) {
            nrtools::SolidDesc d;
            d.name = n;
            // Every solid is the cube from -1 to 1, the box that the bounding radius test relies
            // on.
            d.boundsMin[0] = d.boundsMin[1] = d.boundsMin[2] = -1.0f;
            d.boundsMax[0] = d.boundsMax[1] = d.boundsMax[2] = 1.0f;
            list.solids.push_back(d);
        }
        const std::vector<uint8_t> bytes = nrtools::WriteSolidBundle({list});
        // Rounds up with at least one line to spare: 300 bytes give 300 / 128 + 2 = 4 lines, or
        // 512 bytes. The lines start zeroed, so zeros follow the copied bundle.
        bundles.emplace_back(bytes.size() / 128 + 2);
        std::memcpy(bundles.back()[0].b, bytes.data(), bytes.size());
        // A failed ASSERT returns from Load only, not from SetUp or the test that called it.
        ASSERT_EQ(eLoadSolidBundle(bChunk::At(bundles.back()[0].b)), 1);
    }
};

struct WmCamera final : eCameraMover {
    eCamera camera;
    int GetType() const override { return 1; }
    const eCamera* GetCamera() const override { return &camera; }
};

// A view with its camera at the origin looking along +z (pixel scale 10, no frustum planes, so
// every box is inside) that records what it is asked to draw.
struct WmView final : eView {
    explicit WmView(int id) : eView(id)
    {
        SetIdentityMatrices();
        SetCameraMover(&mover);
    }
    using eView::Render;
    // The using-declaration keeps the base class's other Render overloads visible, which this
    // override would otherwise hide.
    void Render(eModel* model, const bMatrix4* matrix) override
    {
        drawn.push_back(model->GetNameHash());
        // Copied by value, so the record does not depend on how long the caller's matrix lives.
        matrices.push_back(*matrix);
    }
    void RenderSkinned(eModel* model, const bMatrix4* matrix, const bMatrix4* palette) override
    {
        skinnedDrawn.push_back(model->GetNameHash());
        matrices.push_back(*matrix);
        // Keeps the pointer itself, so a test can tell whether it was given the owner's buffer or
        // a copy. It has to be read while the frame memory is still there.
        palettes.push_back(palette);
    }
    WmCamera mover;
    std::vector<uint32_t> drawn;
    std::vector<uint32_t> skinnedDrawn;
    std::vector<bMatrix4> matrices;
    std::vector<const bMatrix4*> palettes;
};

bMatrix4 WmAt(float x, float y, float z)
{
    bMatrix4 m;
    bIdentityMatrix(&m);
    // The translation sits in the fourth row, with w = 1.
    m.v3 = bVector4{x, y, z, 1.0f};
    return m;
}

class WorldModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Solids come first, because a model looks its keys up among the loaded ones when it is
        // constructed.
        solids.Load({"WM_FULL", "WM_LOW", "WM_REDUCED", "WM_PASS"});
        eFrameMallocBuffer::Init(1u << 16, 0);
        WorldModel::CreatePool();
        SpaceNode::CreatePool();
    }
    void TearDown() override
    {
        // Models go first because they hold references on nodes; only then can the garbage contain
        // those nodes. This also deletes heap models that a test leaves behind. The solids member
        // is destroyed after TearDown, so no model outlives its solids.
        DestroyAllWorldModels();
        SpaceNode::FreeReleased();
        eFrameMallocBuffer::Free();
    }
    static uint32_t H(const char* name) { return bStringHash(name); }
    // A four-level model at (0, 0, z) with radius 3 (so the level-of-detail sphere is 9).
    WorldModel* FourLevels(float z, SpaceNode* node = nullptr)
    {
        // The slot order matters: full, low, reduced, and last the model for the pass-specific
        // pass.
        const uint32_t keys[4] = {H("WM_FULL"), H("WM_LOW"), H("WM_REDUCED"), H("WM_PASS")};
        auto* m = new WorldModel(node, keys, 1, 0);
        // On a node, SetMatrix would move the node itself, so only a free model is placed here.
        if (node == nullptr)
            m->SetMatrix(WmAt(0.0f, 0.0f, z));
        m->SetBoundingRadius(3.0f);
        return m;
    }
    WmSolids solids;
};

TEST_F(WorldModelTest, LevelOfDetailFollowsTheProjectedSize)
{
    // Size = int(10 x 9 / (distance - 9)).
    struct Case {
        float z;
        const char* expected; // null: nothing
    };
    // The size is cut to a whole number before it is compared. At 14 it is 90 / 5 = 18, just
    // enough for the full model; at 14.2, 90 / 5.2 = 17.3 becomes 17 and falls to the reduced one.
    // At 39, 90 / 30 = 3 still draws, while at 99, 90 / 90 = 1 is not above 1 and selects nothing.
    // The low model is loaded but is not chosen at any of these distances.
    const Case cases[] = {
        {14.0f, "WM_FULL"},     // exactly 18
        {14.2f, "WM_REDUCED"},  // 17
        {20.0f, "WM_REDUCED"},  // 8
        {39.0f, "WM_REDUCED"},  // 3: below the view's minimum, still above 1
        {99.0f, nullptr},       // exactly 1
    };
    WmView view(EVIEW_PLAYER1);
    for (const Case& c : cases) {
        WorldModel* m = FourLevels(c.z);
        eModel* chosen = m->SelectModel(view);
        if (c.expected == nullptr) {
            EXPECT_EQ(chosen, nullptr) << c.z;
        } else {
            ASSERT_NE(chosen, nullptr) << c.z;
            EXPECT_EQ(chosen->GetNameHash(), H(c.expected)) << c.z;
        }
        delete m;
    }
}

TEST_F(WorldModelTest, MirrorReflectionAndEnvironmentViewsUseTheReducedModel)
{
    // The size at 14 is 18, so the reduced model below can only come from the view's id.
    WorldModel* m = FourLevels(14.0f); // full size in the player view
    for (int id : {EVIEW_PLAYER1_RVM, EVIEW_PLAYER2_REFLECTION, EVIEW_ENVMAP_PARABOLOID0_FRONT, EVIEW_ENVMAP_PLANE0_FRONT,
                   EVIEW_ENVMAP0F, EVIEW_ENVMAP0D}) {
        WmView view(id);
        ASSERT_NE(m->SelectModel(view), nullptr);
        EXPECT_EQ(m->SelectModel(view)->GetNameHash(), H("WM_REDUCED")) << id;
    }
    // The first player's reflection is the exception: it goes by size as the player view does,
    // while the second player's is always reduced.
    WmView reflection1(EVIEW_PLAYER1_REFLECTION);
    EXPECT_EQ(m->SelectModel(reflection1)->GetNameHash(), H("WM_FULL"));
}

TEST_F(WorldModelTest, FourSolidModelTakesTheFirstKeyThatIsLoaded)
{
    // A zero key and a key with no loaded solid are both passed over. Only slot 1 is left, so
    // Current is the slot index 1 while ModelCount is 1.
    const uint32_t keys[4] = {0, H("WM_LOW"), 0, H("WM_NOT_LOADED")};
    WorldModel m(nullptr, keys, 1, 0);
    EXPECT_EQ(m.Current(), 1);
    EXPECT_EQ(m.ModelCount(), 1);
    ASSERT_NE(m.GetCurrentModel(), nullptr);
    EXPECT_EQ(m.GetCurrentModel()->GetNameHash(), H("WM_LOW"));
    // With one model the level of detail is that model whatever the size.
    WmView view(EVIEW_PLAYER1_RVM);
    EXPECT_EQ(m.SelectModel(view), m.GetCurrentModel());

    // With nothing loaded, Current is -1, and the radius is a small positive number, not 0.
    const uint32_t none[4] = {0, H("WM_NOT_LOADED"), 0, 0};
    WorldModel empty(nullptr, none, 1, 0);
    EXPECT_EQ(empty.Current(), -1);
    EXPECT_EQ(empty.ModelCount(), 0);
    EXPECT_FLOAT_EQ(empty.BoundingRadius(), 0.001f);
}

TEST_F(WorldModelTest, BoundingRadiusIsHalfThePlacedDiagonal)
{
    // The sides are 2 each, so the radius is sqrt(4 + 4 + 4) / 2 = 1.732. The shift by 5 moves
    // both corners alike and must not change it.
    const bMatrix4 at = WmAt(5.0f, 0.0f, 0.0f);
    WorldModel m(H("WM_FULL"), &at, 1, 0);
    // The box (-1..1)^3 with its fourth component 0: diagonal sqrt(12).
    EXPECT_NEAR(m.BoundingRadius(), std::sqrt(12.0f) * 0.5f, 1e-5f);
}

TEST_F(WorldModelTest, PassFilterTable)
{
    // Model flags against the flags of one Render call. Bits 6 and 27 in a pass demand the bit in
    // the model, with bit 7 standing for 27 and the reverse; bits 0 and 5 in a pass rule out
    // models that have them.
    struct Case {
        uint32_t renderFlags;
        uint32_t passFlags;
        bool drawn;
    };
    const Case cases[] = {
        {0x80, 0x8000000, true},        // the two bits imply each other
        {0x8000000, 0x80, true},
        {0x0, 0x8000000, false},        // a pass with bit 27 skips models that lack it
        {0x0, 0x40, false},             // likewise bit 6
        {0x40, 0x40, true},
        {0x1, 0x1, false},              // a pass with bit 0 skips models that have it
        {0x0, 0x1, true},
        {0x20, 0x20, false},
        {0x8, 0x8, true},               // bit 3 is not filtered
        {0x0, 0x0, true},
    };
    for (const Case& c : cases) {
        const bMatrix4 at = WmAt(0.0f, 0.0f, 20.0f);
        // A new model and view for each row, so the count is 0 or 1 and nothing carries over from
        // the row before.
        WorldModel m(H("WM_FULL"), &at, 1, 0);
        m.SetRenderFlags(c.renderFlags);
        WmView view(EVIEW_PLAYER1);
        m.Render(view, c.passFlags);
        EXPECT_EQ(view.drawn.size(), c.drawn ? 1u : 0u) << std::hex << c.renderFlags << " " << c.passFlags;
    }
}

TEST_F(WorldModelTest, PassSpecificModelFlipsTheThirdRow)
{
    WorldModel* m = FourLevels(20.0f);
    WmView view(EVIEW_PLAYER1);
    // By distance this model would draw its reduced level; the pass flag overrides that and takes
    // the fourth slot.
    m->Render(view, WorldModel::kPassSpecificModel);
    ASSERT_EQ(view.drawn.size(), 1u);
    EXPECT_EQ(view.drawn[0], H("WM_PASS"));
    // The placement has an identity rotation, so the flip turns v2.z from 1 into -1.
    EXPECT_FLOAT_EQ(view.matrices[0].v2.z, -1.0f);
    // Without the pass-specific model the pass draws nothing.
    const bMatrix4 at = WmAt(0.0f, 0.0f, 20.0f);
    WorldModel single(H("WM_FULL"), &at, 1, 0);
    single.Render(view, WorldModel::kPassSpecificModel);
    // The view is reused, so a count still at 1 means the second call added nothing.
    EXPECT_EQ(view.drawn.size(), 1u);
}

TEST_F(WorldModelTest, RenderRecordsFramesAndHonoursShadowAndAlwaysDrawRules)
{
    // FrameCount returns a reference to a shared counter. A value other than 0 separates a
    // recorded frame from the initial 0, and the end of the test puts 0 back.
    WorldModel::FrameCount() = 77;
    const bMatrix4 at = WmAt(0.0f, 0.0f, 20.0f);
    WorldModel m(H("WM_FULL"), &at, 1, 0);
    WmView shadow(EVIEW_SHADOWMAP10);
    m.Render(shadow, 0);
    EXPECT_TRUE(shadow.drawn.empty());
    EXPECT_EQ(m.SeenFrame(), 0u); // skipped before anything is recorded

    WmView player(EVIEW_PLAYER1);
    m.Render(player, WorldModel::kPassAlwaysDrawOnly);
    EXPECT_TRUE(player.drawn.empty());
    // The frame is noted as seen before the always-draw rule is applied, so a model can be seen
    // without being drawn.
    EXPECT_EQ(m.SeenFrame(), 77u);
    m.SetAlwaysDraw(true);
    m.Render(player, WorldModel::kPassAlwaysDrawOnly);
    EXPECT_EQ(player.drawn.size(), 1u);
    EXPECT_EQ(m.LastDrawnFrame(), 77u);

    WorldModel::FrameCount() = 78;
    WmView snap(EVIEW_SNAP);
    // The draw does happen in this view; only the last drawn frame stays at 77.
    m.Render(snap, 0);
    EXPECT_EQ(snap.drawn.size(), 1u);
    EXPECT_EQ(m.LastDrawnFrame(), 77u); // only views 0..3 count as drawn
    WorldModel::FrameCount() = 0;
}

TEST_F(WorldModelTest, FullFrameMemoryDropsTheDraw)
{
    // With the buffer gone, no matrix can be allocated, which takes the same path as a full frame.
    eFrameMallocBuffer::Free();
    const bMatrix4 at = WmAt(0.0f, 0.0f, 20.0f);
    WorldModel m(H("WM_FULL"), &at, 1, 0);
    WmView view(EVIEW_PLAYER1);
    // The counter runs on across tests, so only its increase is compared.
    const uint32_t before = WorldModel::Stats().matrixOverflows;
    m.Render(view, 0);
    EXPECT_TRUE(view.drawn.empty());
    EXPECT_EQ(WorldModel::Stats().matrixOverflows, before + 1);
    // Gives TearDown a buffer to free, as in the other tests.
    eFrameMallocBuffer::Init(1u << 16, 0);
}

TEST_F(WorldModelTest, ListWalkDrawsByKindVisibilityAndFindsByKey)
{
    const bMatrix4 at = WmAt(0.0f, 0.0f, 20.0f);
    auto* a = new WorldModel(H("WM_FULL"), &at, 1, 0);
    // The last argument is the kind: this model is 1, the other two are 0. The two flags of
    // RenderWorldModels choose between the kinds.
    auto* b = new WorldModel(H("WM_LOW"), &at, 1, 1);
    auto* hidden = new WorldModel(H("WM_REDUCED"), &at, 1, 0);
    // A null matrix hides the model. It stays in the list and in Count, but the walks below pass
    // over it.
    hidden->SetMatrix(nullptr);
    EXPECT_FALSE(hidden->IsVisible());
    EXPECT_FLOAT_EQ(hidden->GetPosition().z, 20.0f); // hiding keeps the placement
    EXPECT_EQ(WorldModel::First(), hidden);          // new models enter at the head

    WmView others(EVIEW_PLAYER1);
    RenderWorldModels(others, 0, false, true);
    EXPECT_EQ(others.drawn, (std::vector<uint32_t>{H("WM_FULL")}));
    WmView kindOne(EVIEW_PLAYER1);
    RenderWorldModels(kindOne, 0, true, false);
    EXPECT_EQ(kindOne.drawn, (std::vector<uint32_t>{H("WM_LOW")}));
    WmView all(EVIEW_PLAYER1);
    RenderAllWorldModels(all, 0);
    EXPECT_EQ(all.drawn.size(), 2u);

    EXPECT_EQ(FindWorldModel(H("WM_LOW")), b);
    EXPECT_EQ(FindWorldModel(H("WM_NONE")), nullptr);
    EXPECT_EQ(WorldModel::Count(), 3);
    // Deletes the models as well, so a, b and hidden must not be used after this.
    DestroyAllWorldModels();
    EXPECT_EQ(WorldModel::Count(), 0);
    (void)a;
}

TEST_F(WorldModelTest, PoolOfTwoHundredFiftySixRefusesTheNext)
{
    std::vector<WorldModel*> made;
    // One more than the pool holds. When the pool is full, new yields null and the constructor is
    // skipped, so the last entry is null instead of a half-built model. A model whose key is not
    // loaded takes a slot like any other.
    for (int i = 0; i < WorldModel::kPoolSlots + 1; ++i)
        made.push_back(new WorldModel(H("WM_NONE"), nullptr, 1, 0));
    int refused = 0;
    for (WorldModel* m : made)
        refused += m == nullptr ? 1 : 0;
    EXPECT_EQ(refused, 1);
    // Brings every slot back to the pool, which LiveCount confirms.
    DestroyAllWorldModels();
    EXPECT_EQ(WorldModel::LiveCount(), 0);
}

TEST_F(WorldModelTest, ModelOnASpaceNodeFollowsTheNodeAndHoldsItsReference)
{
    SpaceNode* node = SpaceNode::Create(nullptr);
    ASSERT_NE(node, nullptr);
    {
        // The creator holds one reference and the model adds a second. The inner scope ends the
        // model, and that gives its reference back.
        WorldModel m(node, H("WM_FULL"), 1, 0);
        EXPECT_EQ(node->RefCount(), 2);
        // Writes through to the node, and GetPosition reads the placement back from there.
        m.SetMatrix(WmAt(1.0f, 2.0f, 3.0f));
        EXPECT_FLOAT_EQ(node->WorldMatrix().v3.y, 2.0f);
        EXPECT_FLOAT_EQ(m.GetPosition().z, 3.0f);
        // Flag 1 on the node hides the model that it carries.
        node->SetFlags(1);
        EXPECT_TRUE(m.IsNodeHidden());
    }
    EXPECT_EQ(node->RefCount(), 1);
    node->Release();
    EXPECT_EQ(SpaceNode::FreeReleased(), 1);
}

// A model placed by a node that carries skinning matrices draws with a copy of them in the
// frame: the owner may write its next pose into its own buffer while the frame is drawn. Without
// matrices (or once the owner clears them) the model draws as before.
TEST_F(WorldModelTest, AModelOnANodeWithSkinningMatricesDrawsWithTheirFrameCopy)
{
    SpaceNode* node = SpaceNode::Create(nullptr);
    ASSERT_NE(node, nullptr);
    bMatrix4 skin[2];
    bIdentityMatrix(&skin[0]);
    skin[1] = WmAt(0.0f, 5.0f, 0.0f);
    {
        WorldModel m(node, H("WM_FULL"), 1, 0);
        m.SetMatrix(WmAt(0.0f, 0.0f, 10.0f));
        // The node is handed the owner's buffer and a count of two matrices; the copy is made when
        // the model is rendered.
        node->SetSkinningMatrices(skin, 2);
        WmView view(EVIEW_PLAYER1);
        m.Render(view, 0);
        ASSERT_EQ(view.skinnedDrawn.size(), 1u);
        EXPECT_TRUE(view.drawn.empty());
        EXPECT_EQ(view.skinnedDrawn[0], H("WM_FULL"));
        const bMatrix4* palette = view.palettes[0];
        ASSERT_NE(palette, nullptr);
        EXPECT_NE(palette, skin) << "a copy, not the owner's buffer";
        // Changing the source after the draw must leave the recorded palette at 5.
        skin[1].v3.y = 7.0f; // the owner's next pose
        EXPECT_FLOAT_EQ(palette[1].v3.y, 5.0f);
        EXPECT_FLOAT_EQ(palette[0].v0.x, 1.0f);
        EXPECT_FLOAT_EQ(view.matrices[0].v3.z, 10.0f);

        // Clearing the matrices returns the model to the plain path: the skinned count stays at 1
        // and the plain one goes from 0 to 1.
        node->SetSkinningMatrices(nullptr, 0);
        m.Render(view, 0);
        EXPECT_EQ(view.skinnedDrawn.size(), 1u);
        ASSERT_EQ(view.drawn.size(), 1u);
    }
    node->SetSkinningMatrices(skin, 2);
    node->Release();
    // The node drops the pointer on release, before it is freed, so it cannot refer to the owner's
    // buffer afterwards. Reading it here is valid because the node is still in the garbage.
    EXPECT_EQ(node->SkinningMatrices(), nullptr) << "a released node keeps no skeleton";
    EXPECT_EQ(SpaceNode::FreeReleased(), 1);
}

TEST(SpaceNodeTest, ReleaseDecrementsAndAtOneReleasesTheParent)
{
    SpaceNode::CreatePool();
    SpaceNode* parent = SpaceNode::Create(nullptr);
    // A child holds a reference on its parent, so the parent's count is 1 for its creator plus 1
    // for the child.
    SpaceNode* child = SpaceNode::Create(parent);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(parent->RefCount(), 2);
    child->AddRef();
    child->Release(); // count 2: only decrements
    EXPECT_EQ(child->RefCount(), 1);
    EXPECT_EQ(child->Parent(), parent);
    EXPECT_EQ(SpaceNode::ReleasedCount(), 0);

    child->Release(); // count 1: to the garbage, and the parent is released
    EXPECT_EQ(SpaceNode::ReleasedCount(), 1);
    // The child's release both unlinks it and gives back its reference: the parent goes from 2 to
    // 1 and has no children left.
    EXPECT_EQ(parent->RefCount(), 1);
    EXPECT_EQ(parent->ChildCount(), 0);

    parent->Release(); // its last reference: the parent goes as well
    EXPECT_EQ(SpaceNode::ReleasedCount(), 2);
    EXPECT_EQ(SpaceNode::FreeReleased(), 2);
    EXPECT_EQ(SpaceNode::ReleasedCount(), 0);
    EXPECT_EQ(SpaceNode::LiveCount(), 0);
}

TEST(SpaceNodeTest, SameParentTwiceChangesNoCountAndChildrenFollowTheParent)
{
    SpaceNode::CreatePool();
    SpaceNode* parent = SpaceNode::Create(nullptr);
    SpaceNode* child = SpaceNode::Create(nullptr);
    child->SetParent(parent);
    // Setting the same parent again must be recognised; counting it a second time would leave the
    // parent at 3 and keep it alive after the child leaves.
    child->SetParent(parent);
    EXPECT_EQ(parent->RefCount(), 2);

    child->SetLocalMatrix(WmAt(1.0f, 0.0f, 0.0f));
    parent->SetLocalMatrix(WmAt(0.0f, 10.0f, 0.0f));
    EXPECT_TRUE(child->Dirty());
    child->localPosition = bVector3{0.0f, 0.0f, 2.0f};
    parent->worldPosition = bVector3{0.0f, 10.0f, 0.0f};
    // Only the child is updated, yet its world row has x = 1 from its own matrix and y = 10 from
    // the parent's. Positions are handled apart from the matrices: the parent's (0, 10, 0) plus
    // the child's local (0, 0, 2) gives (0, 10, 2).
    child->UpdateWorld();
    EXPECT_FALSE(child->Dirty());
    EXPECT_FLOAT_EQ(child->WorldMatrix().v3.x, 1.0f);
    EXPECT_FLOAT_EQ(child->WorldMatrix().v3.y, 10.0f);
    EXPECT_FLOAT_EQ(child->worldPosition.y, 10.0f);
    EXPECT_FLOAT_EQ(child->worldPosition.z, 2.0f);

    // Gives the parent's reference back, so each node is down to its creator's and needs one
    // Release of its own.
    child->Detach();
    EXPECT_EQ(parent->RefCount(), 1);
    EXPECT_EQ(child->Parent(), nullptr);
    child->Release();
    parent->Release();
    EXPECT_EQ(SpaceNode::FreeReleased(), 2);
}

TEST(SpaceNodeTest, ParentWhoseLastChildLeavesGoesToTheGarbage)
{
    SpaceNode::CreatePool();
    SpaceNode* parent = SpaceNode::Create(nullptr);
    SpaceNode* child = SpaceNode::Create(parent);
    parent->Release(); // the creator lets go: only the child holds it
    EXPECT_EQ(SpaceNode::ReleasedCount(), 0);
    // Drops the parent's last reference, so leaving alone sends it to the garbage. The child keeps
    // its creator's reference and still needs its own Release.
    child->Detach();
    EXPECT_EQ(SpaceNode::ReleasedCount(), 1);
    EXPECT_TRUE(parent->Released());
    child->Release();
    EXPECT_EQ(SpaceNode::FreeReleased(), 2);

    // ReleaseChildren releases every child and the references they held.
    SpaceNode* root = SpaceNode::Create(nullptr);
    SpaceNode* a = SpaceNode::Create(root);
    SpaceNode::Create(root);
    // With this extra reference a stands at 2, while its sibling has 1 and the root 1 + 2 = 3.
    // ReleaseChildren takes one from each child: a survives at 1 with no parent, the sibling goes
    // to the garbage, and the root is back at 1.
    a->AddRef();
    root->ReleaseChildren();
    EXPECT_EQ(root->ChildCount(), 0);
    EXPECT_EQ(root->RefCount(), 1);
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(SpaceNode::ReleasedCount(), 1);
    a->Release();
    root->Release();
    EXPECT_EQ(SpaceNode::FreeReleased(), 3);
}

TEST(WorldModelMathTest, MatrixFromQuaternion)
{
    bMatrix4 m;
    // The position changes axes: (x, y, z) is stored as (z, -x, y), so (1, 2, 3) becomes (3, -1,
    // 2) with w = 1. The quaternion has its real part last; this one is the identity and gives
    // unit rows.
    BuildMatrixFromQuaternion(&m, bVector3{1.0f, 2.0f, 3.0f}, bVector4{0.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_FLOAT_EQ(m.v0.x, 1.0f);
    EXPECT_FLOAT_EQ(m.v1.y, 1.0f);
    EXPECT_FLOAT_EQ(m.v2.z, 1.0f);
    EXPECT_FLOAT_EQ(m.v0.y, 0.0f);
    EXPECT_FLOAT_EQ(m.v3.x, 3.0f);
    EXPECT_FLOAT_EQ(m.v3.y, -1.0f);
    EXPECT_FLOAT_EQ(m.v3.z, 2.0f);
    EXPECT_FLOAT_EQ(m.v3.w, 1.0f);
}

} // namespace
