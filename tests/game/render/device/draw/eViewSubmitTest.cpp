// Submission of models from views: technique choice, overrides, and the whole path from views
// through the sort to the device compared with a plain model of it.
#include "tests/game/render/device/draw/DrawTestRig.h"

#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eTextures.h"

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <tuple>

using namespace drawtest;

// The value 1 behaves as a toggle and 2 as a plain replacement, so what Current() reports after a
// push depends on what lies beneath it. Popping must bring back the earlier result in both cases.
TEST(ViewSubmit, WindingOverridesToggleStackAndIgnoreANinthPush)
{
    eWindingOverrides o;
    o.Push(1);
    EXPECT_EQ(o.Current(), 1);
    // A second 1 on top of a current 1 reads as 0, since two flips cancel out. The stack therefore
    // holds results that depend on nesting, not just the last value pushed.
    o.Push(1);
    EXPECT_EQ(o.Current(), 0);
    o.Pop();
    EXPECT_EQ(o.Current(), 1);
    // Pushed over a current 1, the 2 wins outright, and the next Pop uncovers the 1 again.
    o.Push(2);
    EXPECT_EQ(o.Current(), 2);
    o.Pop();
    EXPECT_EQ(o.Current(), 1);
    o.Pop();
    EXPECT_EQ(o.Current(), 0);
    o.Pop(); // empty: nothing
    EXPECT_EQ(o.Depth(), 0);
    // Nine pushes onto an empty stack make the last one meet a full stack. The depth of 8 shows
    // that it is dropped and not counted.
    for (int i = 0; i < 9; ++i)
        o.Push(2);
    EXPECT_EQ(o.Depth(), 8);
}

// Each row gives a view, a layer and draw flags, followed by the expected pass kind and
// strictness. In the car layer of a player view, kDrawInstanced alone gives 17, but together with
// kDrawAlternativeKinds it gives 3, so the alternative kinds take precedence over instancing
// there.
TEST(ViewSubmit, PassKindFollowsViewLayerAndFlags)
{
    struct Case {
        int view, layer;
        uint32_t flags;
        int kind, strict;
    } cases[] = {
        {EVIEW_ENVMAP_PLANE0_FRONT, 1, 0, 1, 0},
        {EVIEW_ENVMAP0U, 1, 0, 9, 1},
        {EVIEW_ENVMAP_PARABOLOID1_BACK, 1, 0, 10, 1},
        {EVIEW_ENVMAP_PARABOLOID1_BACK, 1, kDrawInstanced, 19, 1},
        {EVIEW_PLAYER1, RENDER_LAYER_CARS, kDrawAlternativeKinds | kDrawInstanced, 3, 1},
        {EVIEW_PLAYER2, RENDER_LAYER_CARS, kDrawInstanced, 17, 1},
        {EVIEW_PLAYER1, RENDER_LAYER_CARS, 0, 1, 1},
        {EVIEW_PLAYER1, RENDER_LAYER_WORLD, kDrawInstanced, 17, 1},
        {EVIEW_PLAYER1, RENDER_LAYER_WORLD, 0, 1, 0},
        {EVIEW_DEPTHTEXTURE, RENDER_LAYER_CARSZPREP, kDrawAlternativeKinds, 15, 1},
        {EVIEW_DEPTHTEXTURE_TRANSPARENT, RENDER_LAYER_WORLD_ZPREPASS, kDrawInstanced, 20, 1},
        {EVIEW_DEPTHTEXTURE, RENDER_LAYER_WORLD, 0, 1, 1},
        {EVIEW_SHADOWMAP11, RENDER_LAYER_WORLD_SHADOW, kDrawInstanced, 18, 1},
        {EVIEW_SHADOWMAP10, RENDER_LAYER_WORLD_SHADOW, kDrawAlternativeKinds, 6, 1},
        {EVIEW_SHADOWMAP12, RENDER_LAYER_WORLD_SHADOW, 0, 5, 1},
        {EVIEW_HDR_SCENE, RENDER_LAYER_WORLD, kDrawInstanced, 1, 0},
    };
    for (const Case& c : cases) {
        // The starting pair 1 and 0 is also the expected result of the EVIEW_HDR_SCENE row, which
        // carries kDrawInstanced: there the instancing flag must not move the kind away from its
        // start value.
        int kind = 1, strict = 0;
        ChoosePassKind(&kind, &strict, c.view, c.layer, c.flags);
        // Some rows share a view and layer and differ in their flags, which the message leaves
        // out. The expected kind tells such rows apart.
        EXPECT_EQ(kind, c.kind) << eViewName(c.view) << " layer " << c.layer;
        EXPECT_EQ(strict, c.strict) << eViewName(c.view) << " layer " << c.layer;
    }
}

// With worldShadows at 1, technique 0 "Draw" becomes 1 because "Draw_Low" exists, while technique
// 2 "Other" stays 2 because the effect has no "Other_Low". The values 0, 2 and 3 leave the
// technique alone.
TEST(ViewSubmit, ShadowQualityPicksTheNamedVariantOrKeepsTheTechnique)
{
    cEffect fx;
    // The order of this list fixes the technique indices 0, 1 and 2 that the cases below refer to.
    for (const char* n : {"Draw", "Draw_Low", "Other"}) {
        cEffectTechnique t;
        t.name = n;
        fx.techniques.push_back(t);
    }
    struct Case {
        int shadows, technique, expected;
    } cases[] = {{3, 0, 0}, {1, 0, 1}, {1, 2, 2}, {0, 0, 0}, {2, 0, 0}};
    for (const Case& c : cases) {
        eGetSubmitSettings().worldShadows = c.shadows;
        int t = c.technique;
        ApplyShadowQuality(&t, &fx, 3);
        EXPECT_EQ(t, c.expected) << "shadows " << c.shadows;
    }
    // The settings object is shared beyond this test, so the defaults go back in. The loop uses
    // EXPECT and not ASSERT, so a mismatch still reaches this line.
    eGetSubmitSettings() = eSubmitSettings{};
}

// Residency is decided for the solid as a whole: one entry of three without a vertex buffer keeps
// the other two out of the sort as well.
TEST(ViewSubmit, ANonResidentSolidDrawsNoneOfItsEntries)
{
    // The rig is declared first because the effect is built on its device. Locals are destroyed in
    // reverse order, so the rig outlives the effect, the material and the solid.
    DrawRig rig;
    TestEffect fx(rig.device.device, 1, false);
    RingMaterial material(&fx.effect);
    auto solid = rig.MakeSolid(3, 16, 1);
    solid->materials = {&material};
    for (eMeshEntry& e : solid->entries)
        e.effect = &fx.effect;
    solid->entries[1].stream.vertexHandle = -1;
    eDrawModel model;
    model.solid = solid.get();
    eView view(EVIEW_PLAYER1);
    bMatrix4 world{};
    view.Render(&model, &world, nullptr, 0, nullptr, 0, 0);
    EXPECT_EQ(eGetRenderSort().PoolCounter(), 0u);
    // Entry 0's handle is lent to entry 1, which is enough because nothing is drawn here. The pool
    // counter accumulates, so 3 after this second submission also confirms that the first one
    // added no records.
    solid->entries[1].stream.vertexHandle = solid->entries[0].stream.vertexHandle;
    view.Render(&model, &world, nullptr, 0, nullptr, 0, 0);
    EXPECT_EQ(eGetRenderSort().PoolCounter(), 3u);
}

// The instanced request first looks for kind 18, finds no technique, and is then repeated as a
// plain shadow draw of kind 5, whose table entry names technique 2.
TEST(ViewSubmit, ShadowViewRetriesWithoutInstancingWhenNoInstancedTechniqueExists)
{
    DrawRig rig;
    TestEffect fx(rig.device.device, 3, false);
    // 255 marks a table entry without a technique, so kind 0 cannot supply one here either.
    fx.effect.SetTableEntry(0, 0, 255);
    fx.effect.SetTableEntry(5, 0, 2); // shadow kind, no kind-18 technique
    RingMaterial material(&fx.effect);
    auto solid = rig.MakeSolid(1, 16, 1);
    solid->materials = {&material};
    solid->entries[0].effect = &fx.effect;
    eDrawModel model;
    model.solid = solid.get();
    // Render takes no layer argument. The layer comes from the sort's current state, so this has
    // to be set before the submission.
    eGetRenderSort().SetCurrent(15, RENDER_LAYER_WORLD_SHADOW);
    eView view(EVIEW_SHADOWMAP10);
    bMatrix4 world{};
    view.Render(&model, &world, nullptr, kDrawInstanced, nullptr, 0, 0);
    ASSERT_EQ(eGetRenderSort().PoolCounter(), 1u);
    const eDataRender& r = eGetRenderSort().Record(0);
    EXPECT_EQ(r.technique, 2);
    // The record must lose the flag along with the instanced kind, or it would pair an instanced
    // draw with a technique chosen for plain ones.
    EXPECT_EQ(r.flags & kDrawInstanced, 0u);
}

// One submission with the same flags yields different records per entry: the texture an entry
// samples decides whether the translucent flag survives, and the entry's own mesh flags decide
// which winding override it gets.
TEST(ViewSubmit, TwoSidedEntriesGetTheOverrideAndTheTranslucentTextureFlag)
{
    DrawRig rig;
    TestEffect fx(rig.device.device, 1, false);
    RingMaterial material(&fx.effect);
    auto solid = rig.MakeSolid(3, 16, 1);
    solid->materials = {&material};
    eTextureNode opaqueNode, clearNode;
    opaqueNode.renderFlags = kTextureOpaqueFlag;
    eTextureInfo opaque, clear;
    opaque.node = &opaqueNode;
    clear.node = &clearNode;
    solid->textures = {&opaque, &clear};
    for (eMeshEntry& e : solid->entries) {
        e.effect = &fx.effect;
        e.textureSlotCount = 1;
    }
    // Entry 1 samples the texture whose node lacks kTextureOpaqueFlag, so its record keeps the
    // translucent flag. Entry 0 samples the opaque one and loses it.
    solid->entries[1].textureSlots[0] = 1;
    solid->entries[2].flags = kMeshTwoSidedOwn; // keeps its own culling
    eDrawModel model;
    model.solid = solid.get();
    eView view(EVIEW_PLAYER1);
    bMatrix4 world{};
    view.Render(&model, &world, nullptr, kDrawTwoSided | kDrawHasTranslucentTexture | kDrawMirrored, nullptr, 0, 0);
    cRenderSort& sort = eGetRenderSort();
    ASSERT_EQ(sort.PoolCounter(), 3u);
    EXPECT_EQ(sort.Record(0).flags & kDrawHasTranslucentTexture, 0u);
    EXPECT_NE(sort.Record(1).flags & kDrawHasTranslucentTexture, 0u);
    EXPECT_EQ(sort.Record(0).override, 2);
    EXPECT_EQ(sort.Record(2).override, 1);
    // Whatever overrides the submission pushed must be popped again by its end, or later models
    // would inherit them.
    EXPECT_EQ(eGetWindingOverrides().Depth(), 0);
    EXPECT_EQ(eGetWindingOverrides().Current(), 0);
}

// The solid's texture table can serve several models, so a substitution must be undone once Render
// returns. Slot 7 lies outside the one-texture table, and it must neither be written nor make the
// table grow.
TEST(ViewSubmit, ModelTextureSubstitutionsLastOnlyForTheSubmission)
{
    DrawRig rig;
    auto solid = rig.MakeSolid(1, 16, 1);
    eTextureInfo own, replacement;
    solid->textures = {&own};
    eDrawModel model;
    model.solid = solid.get();
    model.substitutions = {{0, &replacement}, {7, &replacement}};
    eView view(EVIEW_PLAYER1);
    bMatrix4 world{};
    view.Render(&model, &world, nullptr, 0, nullptr, 0, 0);
    EXPECT_EQ(solid->textures[0], &own);
    EXPECT_EQ(solid->textures.size(), 1u);
}

// ---- the decisive test ----

namespace {

// The unique_ptr owns the solid that model.solid points to, so both must stay alive until playback
// has finished.
struct SceneSolid {
    std::unique_ptr<eDrawSolid> solid;
    eDrawModel model;
    bMatrix4 world{};
};

// What the device must receive: per layer, the items in (transparent, shader, material,
// technique, submission) order, each draw preceded by what differs from the previous draw.
struct SceneModelDraw {
    int layer;
    bool transparent;
    // The shader and material numbers are cut to 16 bits as in the sort key, and submission breaks
    // the remaining ties.
    uint32_t shader, material, sortIndex, submission;
    uintptr_t declaration, vertexBuffer, indexBuffer;
    uint32_t stride;
    std::string draw;
};

} // namespace

// A fixed-seed scene is submitted while a simple list of expected draws is built beside it. The
// list is then sorted and turned into the device calls it should cause, and these must equal the
// recorded log call for call.
TEST(ViewSubmitDecisive, AGeneratedSceneReachesTheDeviceAsAPlainModelOfSortAndFilteringSays)
{
    DrawRig rig;
    // The standard fixes the output of mt19937 for a given seed. Adding or moving a pick call
    // shifts the numbers that later calls receive and so changes the scene.
    std::mt19937 random(20261220u);
    auto pick = [&](uint32_t n) { return uint32_t(random() % n); };

    // Four effects (one transparent), three techniques each; twelve materials over them.
    std::vector<std::unique_ptr<TestEffect>> effects;
    for (int i = 0; i < 4; ++i) {
        effects.push_back(std::make_unique<TestEffect>(rig.device.device, 3, i == 3));
        // As 7 leaves 1 modulo 3, the index is (t + i) % 3. Effect 1 gives its techniques 1, 2 and
        // 0, so sorting by index differs from sorting by technique number.
        for (int t = 0; t < 3; ++t)
            effects.back()->effect.techniques[size_t(t)].sortIndex = uint32_t((t * 7 + i) % 3);
        // Views 1 and 2 draw with kind 1; the car layer strictly (columns 2, then 0).
        effects.back()->effect.SetTableEntry(1, 1, uint8_t(i % 3));
        // The car column names a different technique from the one in column 1: for effect 0 it is
        // 1 instead of 0. Choosing the wrong column would thus show up in the order of draws.
        effects.back()->effect.SetTableEntry(1, 2, uint8_t((i + 1) % 3));
        effects.back()->effect.SetTableEntry(1, 0, 2);
    }
    std::vector<std::unique_ptr<RingMaterial>> materials;
    for (int i = 0; i < 12; ++i) {
        materials.push_back(std::make_unique<RingMaterial>(&effects[size_t(pick(4))]->effect));
        // About one material in five is transparent by its own flag, even over an opaque effect,
        // so both sources of transparency occur.
        if (pick(5) == 0)
            materials.back()->SetFlags(kMaterialTransparent);
    }

    // A few hundred solids of 1..3 entries, random materials, some mirrored or opaque-only.
    std::vector<SceneSolid> scene(300);
    std::vector<uint32_t> modelFlags(scene.size());
    std::vector<int> modelLayer(scene.size());
    const int layers[3] = {RENDER_LAYER_WORLD, RENDER_LAYER_CARS, RENDER_LAYER_WORLDMODELS};
    for (size_t i = 0; i < scene.size(); ++i) {
        SceneSolid& s = scene[i];
        const int entries = 1 + int(pick(3));
        s.solid = rig.MakeSolid(entries, 24, 1 + pick(3));
        s.solid->materials.clear();
        for (int m = 0; m < 3; ++m)
            s.solid->materials.push_back(materials[pick(12)].get());
        for (eMeshEntry& e : s.solid->entries) {
            // The index stays within the three material slots filled above, and the entry's effect
            // has to be that of the chosen material, because the expectation reads it through the
            // material.
            e.materialByte = uint8_t(pick(3));
            e.effect = s.solid->materials[e.materialByte]->Effect();
        }
        s.model.solid = s.solid.get();
        // The expectation never looks at the model's kind, nor at the mirrored flag below. Neither
        // may alter the recorded calls.
        s.model.kind = int32_t(pick(5));
        modelFlags[i] = (pick(4) == 0 ? kDrawMirrored : 0u) | (pick(6) == 0 ? kDrawOpaqueOnly : 0u);
        modelLayer[i] = layers[pick(3)];
    }

    // Submission through the main player's view, layer by layer.
    cRenderSort& sort = eGetRenderSort();
    eView view(EVIEW_PLAYER1);
    std::vector<SceneModelDraw> model;
    std::map<int, uint32_t> layerCounts;
    uint32_t submission = 0;
    for (int layer : layers) {
        sort.SetCurrent(0, layer);
        for (size_t i = 0; i < scene.size(); ++i) {
            if (modelLayer[i] != layer)
                continue;
            // Submission and expectation advance together in this loop, which keeps the submission
            // numbers in the order the sort received the entries.
            view.Render(&scene[i].model, &scene[i].world, nullptr, modelFlags[i], nullptr, 0, 0);
            // The model's expectation: every entry that is not skipped by the opaque-only flag.
            for (const eMeshEntry& e : scene[i].solid->entries) {
                const cHVFXMaterial* m = scene[i].solid->MaterialOf(e);
                const cEffect* fx = m->Effect();
                // Opaque-only tests the effect alone. An entry that is transparent merely through
                // its material's flag is still expected.
                if ((modelFlags[i] & kDrawOpaqueOnly) && fx->Transparent())
                    continue;
                // A full bucket drops the draw.
                if (layerCounts[layer] >= DefaultBucketCapacity(0, layer))
                    continue;
                // Skipped and dropped entries count neither here nor in the submission number, so
                // the pool counter can be compared with the model's size afterwards.
                ++layerCounts[layer];
                const int column = layer == RENDER_LAYER_CARS ? 2 : 1;
                uint8_t t = fx->TableEntry(1, column);
                if (t == 255)
                    t = fx->TableEntry(1, 0);
                SceneModelDraw d;
                d.layer = layer;
                d.transparent = fx->Transparent() || (m->Flags() & kMaterialTransparent);
                // Transparent draws leave the shader out of their key, so they are ordered by
                // material first. For opaque ones a serial of 0x10002 would compare as 2.
                d.shader = d.transparent ? 0 : (fx->Pass(t, 0)->serial & 0xFFFF);
                d.material = m->Serial() & 0xFFFF;
                d.sortIndex = fx->techniques[t].sortIndex;
                d.submission = submission++;
                d.declaration = reinterpret_cast<uintptr_t>(fx->usage->declarations[0]);
                d.vertexBuffer = reinterpret_cast<uintptr_t>(rig.manager.VertexBuffer(e.stream.vertexHandle));
                d.indexBuffer = reinterpret_cast<uintptr_t>(rig.manager.IndexBuffer(scene[i].solid->indexHandle));
                d.stride = e.stream.Stride();
                std::ostringstream draw;
                // The text follows the argument order of the Direct3D 9 call: type, base vertex,
                // lowest index, vertex count, start index, triangle count. Indices take two bytes,
                // so a byte offset of 48 adds 24 to the start index, and 24 indices make 8
                // triangles.
                draw << "DrawIndexedPrimitive " << int(D3DPT_TRIANGLELIST) << " " << e.stream.baseVertex << " 0 "
                     << e.stream.vertexBytes / e.stream.Stride() << " "
                     << scene[i].solid->firstIndex + e.indexByteOffset / 2 << " " << e.indexCount / 3;
                d.draw = draw.str();
                model.push_back(d);
            }
        }
    }
    ASSERT_EQ(sort.PoolCounter(), model.size());
    // This guards against an almost empty scene, with which the comparison below would prove
    // little.
    ASSERT_GT(model.size(), 300u);

    // Playback: the plain layers in the order they are drawn.
    rig.StartLog();
    // One draw view serves the three layers, so state set by the last draw of a layer carries over
    // into the next, as the expected log assumes.
    eDrawView drawView;
    for (int layer : layers) {
        if (layer == RENDER_LAYER_CARS)
            sort.DrawLayerPlain(&drawView, 0, layer);
        else {
            // Layers 1 and 8 are drawn through the plain draw of the sort's items here (their
            // frame-recording passes are the other layer draws').
            sort.SortBucket(0, layer);
            // The items are walked in their sorted order. The low 14 bits of an item's third word
            // are the index of its record in the pool.
            const eSortBucket& b = sort.Bucket(0, layer);
            for (uint32_t k = 0; k < b.Filled(); ++k)
                sort.Record(b.items[k].w[2] & 0x3FFF).Render(&drawView, b.items[k].w);
        }
    }

    // The plain model: order by key, then only what differs from the previous draw.
    std::stable_sort(model.begin(), model.end(), [](const SceneModelDraw& a, const SceneModelDraw& b) {
        // False sorts before true, which puts opaque draws ahead of transparent ones within a
        // layer.
        return std::tie(a.layer, a.transparent, a.shader, a.material, a.sortIndex, a.submission) <
               std::tie(b.layer, b.transparent, b.shader, b.material, b.sortIndex, b.submission);
    });
    // Layer order is the playback order, not the key order, here.
    std::vector<SceneModelDraw> ordered;
    for (int layer : layers)
        for (const SceneModelDraw& d : model)
            if (d.layer == layer)
                ordered.push_back(d);
    std::vector<std::string> expected;
    uintptr_t declaration = 0, vertexBuffer = 0, indexBuffer = 0;
    uint32_t stride = 0;
    bool first = true;
    for (const SceneModelDraw& d : ordered) {
        // The first draw has to set everything, whatever the zeroed start values are. After that,
        // a draw that differs from its predecessor in the index buffer alone adds SetIndices and
        // its own draw call.
        if (first || d.declaration != declaration)
            expected.push_back("SetVertexDeclaration " + std::to_string(d.declaration));
        // The stride belongs to the stream binding, so a new stride over the same buffer also
        // needs the call.
        if (first || d.vertexBuffer != vertexBuffer || d.stride != stride)
            expected.push_back("SetStreamSource 0 " + std::to_string(d.vertexBuffer) + " 0 " + std::to_string(d.stride));
        if (first || d.indexBuffer != indexBuffer)
            expected.push_back("SetIndices " + std::to_string(d.indexBuffer));
        expected.push_back(d.draw);
        declaration = d.declaration, vertexBuffer = d.vertexBuffer, indexBuffer = d.indexBuffer, stride = d.stride;
        first = false;
    }
    // Comparing whole logs catches redundant state calls as well as missing or misplaced ones.
    EXPECT_EQ(rig.recorder.log, expected);
    EXPECT_EQ(rig.device.NewErrors(), 0u) << rig.device.control->LastValidationMessage();
    EXPECT_EQ(rig.device.control->Stats().indexedDraws, ordered.size());
}
