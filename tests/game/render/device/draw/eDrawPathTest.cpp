// Draw records, the render sort and submission from views.
#include "tests/game/render/device/draw/DrawTestRig.h"

#include "game/render/device/cGlobalScope.h"
#include "game/render/device/draw/eRenderViewIds.h"

#include "game/render/device/eRenderThread.h"
#include "game/render/device/frame/eFrameRecords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

using namespace drawtest;

namespace {

// The start index of every logged indexed draw, in order.
std::vector<uint32_t> DrawPathStartIndices(const std::vector<std::string>& log)
{
    // Reads the fifth number of each draw line. "DrawIndexedPrimitive 4 0 0 32 12 2" gives 12. As
    // the log is in call order, the result shows the order in which mesh entries were drawn.
    std::vector<uint32_t> out;
    for (const std::string& line : log) {
        // rfind with position 0 can match at the start of the line alone, which makes it a prefix
        // test.
        if (line.rfind("DrawIndexedPrimitive ", 0) != 0)
            continue;
        unsigned type = 0, minIndex = 0, count = 0, start = 0, prims = 0;
        int base = 0;
        // The formats follow the order DrawLogCall was given; the base vertex is read with %d
        // because it is signed.
        std::sscanf(line.c_str(), "DrawIndexedPrimitive %u %d %u %u %u %u", &type, &base, &minIndex, &count, &start, &prims);
        out.push_back(start);
    }
    return out;
}

// Sorts a bucket and renders its items one by one, without the layer rules that the sort's own
// draw functions apply. The low 14 bits of an item's third word are the index of its draw record
// in the frame's pool, and the item's words go along to Render.
void DrawPathPlayBucket(int slot, int layer, const eDrawView* view)
{
    cRenderSort& sort = eGetRenderSort();
    sort.SortBucket(slot, layer);
    const eSortBucket& b = sort.Bucket(slot, layer);
    for (uint32_t i = 0; i < b.Filled(); ++i)
        sort.Record(b.items[i].w[2] & 0x3FFF).Render(view, b.items[i].w);
}

} // namespace

TEST(DrawSortKey, EncodesLayerTransparencyShaderMaterialAndTechniqueFromSerials)
{
    DrawRig rig;
    TestEffect opaque(rig.device.device, 2, false);
    TestEffect clear(rig.device.device, 2, true);
    // Technique 1 had sort index 1; making it 7 lets the last check tell the sort index from the
    // technique number.
    opaque.effect.techniques[1].sortIndex = 7;
    RingMaterial m(&opaque.effect), flagged(&opaque.effect), t(&clear.effect);
    // A material can be transparent by its own flag although its effect's usage is opaque; this
    // case covers that, and the third covers the effect's usage.
    flagged.SetFlags(kMaterialTransparent);
    struct Case {
        const cHVFXMaterial* material;
        const cEffect* effect;
        uint32_t technique;
        bool transparent;
    } cases[] = {{&m, &opaque.effect, 1, false}, {&flagged, &opaque.effect, 1, true}, {&t, &clear.effect, 1, true},
                 {nullptr, &opaque.effect, 1, false}};
    // The key's layout as checked here, from the top of word 1: 6 bits of layer, 1 bit of
    // transparency, 16 bits of shader serial, then a 16-bit material serial that runs on into word
    // 0. Word 2 carries the caller's value and word 3 the technique's sort index.
    for (const Case& c : cases) {
        eSortItemBuilder b;
        b.layer = 18;
        b.value = 1234;
        b.material = c.material;
        b.effect = c.effect;
        b.technique = c.technique;
        const eSortItem item = BuildSortItem(b);
        EXPECT_EQ(item.w[1] >> 26, 18u);
        EXPECT_EQ(item.w[2], 1234u);
        // Without a material the item keeps its layer and value, and the rest of the key is 0,
        // even though an effect was given.
        if (c.material == nullptr) {
            EXPECT_EQ(item.w[0], 0u);
            EXPECT_EQ(item.w[1], 18u << 26);
            EXPECT_EQ(item.w[3], 0u);
            continue;
        }
        EXPECT_EQ((item.w[1] >> 25) & 1u, c.transparent ? 1u : 0u);
        // Transparent items leave the shader field at 0, so the shader does not group them; opaque
        // ones carry the low 16 bits of the pass's serial.
        const uint32_t shader = (item.w[1] >> 9) & 0xFFFFu;
        EXPECT_EQ(shader, c.transparent ? 0u : (c.effect->Pass(1, 0)->serial & 0xFFFFu));
        // The material serial straddles two words: its upper 9 bits are the low bits of word 1 and
        // its lower 7 the top bits of word 0. Serial 0x105 is stored as 2 in word 1 and as 5 << 25
        // in word 0; joined and shifted down by 25 they give 2 * 128 + 5 = 0x105 again.
        const uint64_t materialBits = ((uint64_t(item.w[1] & 0x1FFu) << 32) | item.w[0]) >> 25;
        EXPECT_EQ(materialBits, c.material->Serial() & 0xFFFFu);
        // The 25 bits below the material serial have to stay 0, or they would take part in the
        // order.
        EXPECT_EQ(item.w[0] & 0x1FFFFFFu, 0u);
        EXPECT_EQ(item.w[3], c.effect->techniques[1].sortIndex);
    }
}

TEST(DrawSortKey, TransparentDrawSortsAfterEveryOpaqueDrawOfItsLayer)
{
    DrawRig rig;
    TestEffect opaque(rig.device.device, 1, false);
    TestEffect clear(rig.device.device, 1, true);
    // The transparent material is made first, so its serial is the lowest.
    RingMaterial t(&clear.effect), a(&opaque.effect), b(&opaque.effect);
    eSortItem items[3];
    const cHVFXMaterial* materials[3] = {&a, &t, &b};
    for (int i = 0; i < 3; ++i) {
        eSortItemBuilder s;
        s.layer = 18;
        s.value = uint32_t(i);
        s.material = materials[i];
        s.effect = materials[i]->Effect();
        items[i] = BuildSortItem(s);
    }
    SortItems(items, 3);
    // Value 1 is the transparent item. It comes last despite its low serial because the
    // transparency bit stands above the shader and material fields in word 1.
    EXPECT_EQ(items[2].w[2], 1u);
}

TEST(DrawSort, SortItemsGivesThePlainTwoWordOrderForRandomItemsWithTies)
{
    // Each case: the item count and, per word, the mask of bits that vary (a narrow mask makes
    // many items equal).
    struct Case {
        uint32_t count;
        uint32_t masks[4];
    };
    // The cases include an empty and a single-item array, counts on both sides of 64, and arrays
    // where few bits differ. With all four masks 0, the 3000 items are identical.
    const Case cases[] = {
        {0, {~0u, ~0u, ~0u, ~0u}},          {1, {~0u, ~0u, ~0u, ~0u}},
        {2, {0, 0, 1, 0}},                  {63, {0xFF, 0, 0xF00, 3}},
        {64, {~0u, ~0u, ~0u, ~0u}},          {65, {0, 0x80000000u, 0, 1}},
        {500, {0x3u << 25, 0x1FFu, 0x3FFF, 3}}, {2500, {0xFE000000u, 0x03FFFFFFu, 0x3FFF, 7}},
        {3000, {0, 0, 0, 0}},                {4000, {0x01000000u, 0x00000100u, 0x00000001u, 0x80000000u}},
        {9000, {~0u, ~0u, ~0u, ~0u}},        {9000, {0, 0, 0xF, 0}},
    };
    // A fixed seed gives the same items in each run, so a failure can be repeated.
    std::mt19937 rng(7041u);
    for (const Case& c : cases) {
        for (int order = 0; order < 3; ++order) {
            std::vector<eSortItem> items(c.count);
            // Bits outside the mask are 0, except in word 1, where they come from 0x15 << 26. With
            // a zero mask word 1 is thus 0x54000000, the layer field holding 21.
            for (eSortItem& item : items)
                for (int k = 0; k < 4; ++k)
                    item.w[k] = (uint32_t(rng()) & c.masks[k]) | (0x15u << 26 & ~c.masks[k] & (k == 1 ? ~0u : 0u));
            std::vector<eSortItem> expected = items;
            // std::sort promises no order among items that compare equal, so the byte comparison
            // below relies on such items being the same in all four words.
            std::sort(expected.begin(), expected.end(), eSortItemLess);
            if (order == 1)
                items = expected; // already sorted
            else if (order == 2)
                items.assign(expected.rbegin(), expected.rend()); // reversed
            // The same set is sorted from random, sorted and reversed input, and the result has to
            // be the same each time.
            SortItems(items.data(), c.count);
            ASSERT_EQ(items.size(), expected.size());
            for (uint32_t i = 0; i < c.count; ++i)
                ASSERT_EQ(std::memcmp(&items[i], &expected[i], sizeof(eSortItem)), 0)
                    << "count " << c.count << " order " << order << " at " << i;
        }
    }
}

TEST(DrawSort, TwoDrawsWithTheSameMaterialAndTechniqueKeepTheirSubmissionOrder)
{
    DrawRig rig;
    TestEffect fx(rig.device.device, 1, false);
    RingMaterial material(&fx.effect);
    auto solid = rig.MakeSolid(4, 64, 2);
    solid->materials = {&material};
    // MakeSolid leaves the entries without an effect, so each test that submits them sets one
    // first.
    for (eMeshEntry& e : solid->entries)
        e.effect = &fx.effect;
    eGetRenderSort().SetCurrent(0, RENDER_LAYER_CARS);
    // Submitted in the order 2, 0, 3, 1: w2 (the pool index) alone tells them apart.
    for (size_t e : {2u, 0u, 3u, 1u})
        ASSERT_TRUE(SubmitEntry(*solid, e, 0));
    rig.StartLog();
    eDrawView view;
    eGetRenderSort().DrawLayerPlain(&view, 0, RENDER_LAYER_CARS);
    const std::vector<uint32_t> starts = DrawPathStartIndices(rig.recorder.log);
    const uint32_t f = solid->firstIndex;
    // Each entry has 2 triangles, so 6 indices, and entry e starts at 6 * e past the solid's first
    // index: the order 2, 0, 3, 1 shows up as 12, 0, 18, 6.
    EXPECT_EQ(starts, (std::vector<uint32_t>{f + 12, f + 0, f + 18, f + 6}));
}

TEST(DrawSort, The8001stDrawInAFrameIsDroppedEvenWhenItsBucketHasRoom)
{
    DrawRig rig;
    TestEffect fx(rig.device.device, 1, false);
    RingMaterial material(&fx.effect);
    auto solid = rig.MakeSolid(1, 16, 1);
    solid->materials = {&material};
    solid->entries[0].effect = &fx.effect;
    cRenderSort& sort = eGetRenderSort();
    // The draws are spread over several buckets because no single one here takes 8000: 2500 + 2000
    // + 1000 + 2300 + 200 = 8000. The last bucket is left with room, so the refusal that follows
    // can come from the pool alone.
    struct Fill {
        int slot, layer;
        uint32_t draws;
    } fills[] = {{0, 1, 2500}, {0, 19, 2000}, {0, 15, 1000}, {21, 2, 2300}, {0, 11, 200}};
    for (const Fill& f : fills) {
        sort.SetCurrent(f.slot, f.layer);
        for (uint32_t i = 0; i < f.draws; ++i)
            ASSERT_TRUE(SubmitEntry(*solid, 0, 0));
    }
    ASSERT_EQ(sort.PoolCounter(), 8000u);
    EXPECT_EQ(sort.Bucket(0, 11).count, 200u);
    EXPECT_FALSE(SubmitEntry(*solid, 0, 0));
    EXPECT_EQ(sort.Bucket(0, 11).count, 200u);
    EXPECT_EQ(sort.DrawCount(0, 11), 200u);
    // The refused draw still moves the counter on, although it adds no item to the bucket. The
    // counter can therefore read higher than the number of records in the pool.
    EXPECT_EQ(sort.PoolCounter(), 8001u);
    // A full bucket drops without touching the pool.
    sort.BeginFrame();
    // This bucket holds 20 items. The 21st is refused and the counter stays at 20, so the bucket's
    // limit is tested before a record is taken; BeginFrame had set the counter back to 0.
    sort.SetCurrent(0, 9);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(SubmitEntry(*solid, 0, 0));
    EXPECT_FALSE(SubmitEntry(*solid, 0, 0));
    EXPECT_EQ(sort.PoolCounter(), 20u);
    // A bucket of capacity 0 drops everything.
    sort.SetCurrent(1, 1);
    EXPECT_FALSE(SubmitEntry(*solid, 0, 0));
}

TEST(DrawRecord, ASecondConsecutiveRecordOfTheSameEntryAndMaterialSendsOnlyTheDraw)
{
    DrawRig rig;
    TestEffect fx(rig.device.device, 1, false);
    RingMaterial material(&fx.effect);
    auto solid = rig.MakeSolid(1, 32, 4);
    solid->materials = {&material};
    solid->entries[0].effect = &fx.effect;
    eGetRenderSort().SetCurrent(0, RENDER_LAYER_CARS);
    ASSERT_TRUE(SubmitEntry(*solid, 0, 0));
    ASSERT_TRUE(SubmitEntry(*solid, 0, 0));
    rig.StartLog();
    eDrawView view;
    DrawPathPlayBucket(0, RENDER_LAYER_CARS, &view);
    // Two draws make five calls: declaration, stream and indices once, then the draw twice. The
    // second record finds its bindings already in the caches, which the rig cleared at the start.
    // The test effect's pass adds no shader or state calls.
    ASSERT_EQ(rig.recorder.log.size(), 5u);
    EXPECT_EQ(rig.recorder.log[0].rfind("SetVertexDeclaration ", 0), 0u);
    EXPECT_EQ(rig.recorder.log[1].rfind("SetStreamSource 0 ", 0), 0u);
    EXPECT_EQ(rig.recorder.log[2].rfind("SetIndices ", 0), 0u);
    EXPECT_EQ(rig.recorder.log[3].rfind("DrawIndexedPrimitive ", 0), 0u);
    // Equal lines mean equal arguments, so the second draw covers the same range as the first.
    EXPECT_EQ(rig.recorder.log[4], rig.recorder.log[3]);
    EXPECT_EQ(rig.device.NewErrors(), 0u);
    EXPECT_EQ(rig.device.control->Stats().indexedDraws, 2u);
}

TEST(DrawRecord, AnExhaustedFrameRingSkipsTheBindAndTheDraw)
{
    DrawRig rig;
    TestEffect fx(rig.device.device, 1, false);
    // With true the material asks the frame ring for a 64-byte block per draw and refuses the draw
    // when it gets none.
    RingMaterial material(&fx.effect, true);
    auto solid = rig.MakeSolid(1, 32, 4);
    solid->materials = {&material};
    solid->entries[0].effect = &fx.effect;
    ASSERT_TRUE(SubmitEntry(*solid, 0, 0));
    // The ring's half is used up: the material gets no block. (Small steps keep the process's
    // peak overflow small for the ring's own tests.)
    while (eFrameMalloc(16) != nullptr) {
    }
    rig.StartLog();
    // The first submission after the rig's BeginFrame has record 0. Rendering it directly skips
    // the bucket and its sort.
    eGetRenderSort().Record(0).Render(nullptr, nullptr);
    EXPECT_EQ(material.calls, 1);
    // The material was asked once, and nothing at all reached the device, not even the
    // declaration: the values are obtained before the geometry is bound.
    EXPECT_TRUE(rig.recorder.log.empty());
    EXPECT_EQ(eGetDrawStats().noValues, 1u);
    // The next frame has room again.
    eFrameMallocBuffer::Swap();
    // Rendering does not use up a record; the same one draws normally once the ring has space.
    eGetRenderSort().Record(0).Render(nullptr, nullptr);
    EXPECT_EQ(rig.CountCalls("DrawIndexedPrimitive"), 1u);
}

TEST(DrawRecord, ARangeOutsideTheSolidsBlocksIsNotDrawn)
{
    // The solid has 36 indices and 32 vertices of 12 bytes, 384 in all. Offset 60 is index 30, and
    // 30 + 12 = 42 runs past 36. In the first case offset 0 lies below a base of 12 bytes, and in
    // the last 8 bytes do not make up one 12-byte vertex.
    struct Case {
        const char* what;
        uint32_t indexByteOffset, indexCount, vertexBytes;
        uint16_t stride;
        uint32_t byteBase;
    } cases[] = {
        {"offset below the solid's index byte base", 0, 6, 384, 12, 12},
        {"range past the block's end", 30 * 2, 12, 384, 12, 0},
        {"stride 0", 0, 6, 384, 0, 0},
        {"fewer vertex bytes than one vertex", 0, 6, 8, 12, 0},
    };
    for (const Case& c : cases) {
        // A new rig for each case resets the statistics and the pool, so the record is number 0
        // and the count is exactly 1 each time.
        DrawRig rig;
        TestEffect fx(rig.device.device, 1, false);
        RingMaterial material(&fx.effect);
        auto solid = rig.MakeSolid(2, 32, 6); // 36 indices
        solid->materials = {&material};
        eMeshEntry& e = solid->entries[1];
        e.effect = &fx.effect;
        e.indexByteOffset = c.indexByteOffset;
        e.indexCount = c.indexCount;
        e.stream.vertexBytes = c.vertexBytes;
        // The top bit is set as MakeSolid sets it, so the stride in the low bits is what varies.
        e.stream.strideWord = uint16_t(0x8000 | c.stride);
        solid->indexByteBase = c.byteBase;
        // The submission itself is accepted; the range is judged when the record is rendered.
        ASSERT_TRUE(SubmitEntry(*solid, 1, 0)) << c.what;
        rig.StartLog();
        eGetRenderSort().Record(0).Render(nullptr, nullptr);
        EXPECT_TRUE(rig.recorder.log.empty()) << c.what;
        EXPECT_EQ(eGetDrawStats().badRange, 1u) << c.what;
    }
}

TEST(DrawRecord, AlternateListIsDrawnOnlyWhenItHasIndicesAndHugeDrawsAreSkipped)
{
    DrawRig rig;
    TestEffect fx(rig.device.device, 1, false);
    RingMaterial material(&fx.effect);
    auto solid = rig.MakeSolid(2, 32, 3);
    solid->materials = {&material};
    for (eMeshEntry& e : solid->entries)
        e.effect = &fx.effect;
    // Indices are 2 bytes wide, so byte offset 18 is index 9. Entry 1's own list starts there as
    // well, since each entry has 9 indices.
    solid->entries[0].altIndexByteOffset = 18;
    solid->entries[0].altIndexCount = 3;
    eGetDrawSwitches().alternateIndexList = true;
    ASSERT_TRUE(SubmitEntry(*solid, 0, 0));
    ASSERT_TRUE(SubmitEntry(*solid, 1, 0));
    eGetRenderSort().Record(0).Render(nullptr, nullptr);
    eGetRenderSort().Record(1).Render(nullptr, nullptr);
    const uint32_t f = solid->firstIndex;
    // Entry 0 draws its alternate list at 9 instead of its own at 0. Entry 1 has no alternate
    // indices and falls back to its own list, also at 9, although the switch is on.
    EXPECT_EQ(DrawPathStartIndices(rig.recorder.log), (std::vector<uint32_t>{f + 9, f + 9}));
    // A call with a count of 100000 returns 0 and is counted as too large instead of being drawn.
    EXPECT_EQ(eDrawIndexedNamed("eDataRender::Render(...)", 0, 0, 3, 0, 100000), 0);
    EXPECT_EQ(eGetDrawStats().tooLarge, 1u);
}

TEST(DrawRecord, ScopeByte255BindsNoInstanceScopeAndOtherBytesAreBounded)
{
    struct ScopeMaterial final : cHVFXMaterial {
        using cHVFXMaterial::cHVFXMaterial;
        bool Submit(eMaterialContext* item, const cParameterScope* instanceScope, const cParameterScope* drawScope,
                    uint32_t technique, uint32_t pass, const eMeshEntry* entry, const uint32_t*, cStateManager* state) override
        {
            // Notes which instance scope arrived, then hands over to SubmitPass so that the draw
            // goes on as usual.
            seen.push_back(instanceScope);
            return SubmitPass(item, instanceScope, drawScope, technique, pass, entry, state);
        }
        std::vector<const cParameterScope*> seen;
    };
    DrawRig rig;
    TestEffect fx(rig.device.device, 1, false);
    ScopeMaterial material(&fx.effect);
    auto solid = rig.MakeSolid(3, 32, 1);
    solid->materials = {&material};
    cParameterScope scopes[2];
    cParameterScope* array[2] = {&scopes[0], &scopes[1]};
    // With two scopes in the array, byte 255 stands for none, 1 picks the second, and 9 is past
    // the end and gives null instead of reading beyond the array.
    const uint8_t bytes[3] = {255, 1, 9};
    for (int i = 0; i < 3; ++i) {
        solid->entries[size_t(i)].effect = &fx.effect;
        solid->entries[size_t(i)].scopeByte = bytes[i];
        eDrawSubmission d;
        d.entry = &solid->entries[size_t(i)];
        d.solid = solid.get();
        d.instanceScopes = array;
        d.instanceScopeCount = 2;
        ASSERT_TRUE(eGetRenderSort().AddDraw(d));
        eGetRenderSort().Record(uint32_t(i)).Render(nullptr, nullptr);
    }
    EXPECT_EQ(material.seen, (std::vector<const cParameterScope*>{nullptr, &scopes[1], nullptr}));
}

TEST(DrawLayers, SortedLayersOnlyAndFilteredPassOneDoesNotResort)
{
    DrawRig rig;
    TestEffect fx(rig.device.device, 1, false);
    RingMaterial material(&fx.effect);
    auto solid = rig.MakeSolid(2, 32, 1);
    solid->materials = {&material};
    for (eMeshEntry& e : solid->entries)
        e.effect = &fx.effect;
    cRenderSort& sort = eGetRenderSort();
    sort.SetCurrent(0, 5);
    ASSERT_TRUE(SubmitEntry(*solid, 1, 0));
    ASSERT_TRUE(SubmitEntry(*solid, 0, 0));
    // A copy, not a reference, so that it can show whether the bucket was reordered in place.
    const eSortItem before = sort.Bucket(0, 5).items[0];
    eDrawView view;
    rig.StartLog();
    // Layer 5 is not one that DrawLayerSorted handles: nothing is drawn and the bucket keeps its
    // order.
    sort.DrawLayerSorted(&view, 0, 5, 3);
    EXPECT_TRUE(rig.recorder.log.empty());
    EXPECT_EQ(std::memcmp(&before, &sort.Bucket(0, 5).items[0], sizeof before), 0);

    // Layer 2 (slot 21): pass byte 1 walks the order as it finds it.
    sort.SetCurrent(21, 2);
    ASSERT_TRUE(SubmitEntry(*solid, 1, 0)); // record 2
    ASSERT_TRUE(SubmitEntry(*solid, 0, 0)); // record 3
    // Records 2 and 3 are now in the order 3, 2, which a sort would undo. This makes it visible
    // whether a pass sorted.
    std::swap(sort.Bucket(21, 2).items[0], sort.Bucket(21, 2).items[1]);
    // Changed after the submissions: the filter goes by the effect's usage at the time of drawing.
    fx.usage.transparent = true;
    sort.DrawLayerFiltered(&view, 21, 2, 1);
    EXPECT_EQ(sort.Bucket(21, 2).items[0].w[2], 3u);
    const uint32_t f = solid->firstIndex;
    // Record 3 is entry 0 and record 2 is entry 1, with 3 indices each, so the starts are 0 and
    // then 3.
    EXPECT_EQ(DrawPathStartIndices(rig.recorder.log), (std::vector<uint32_t>{f + 0, f + 3}));
    // Pass byte 0 sorts and draws only opaque usages: none now.
    rig.StartLog();
    sort.DrawLayerFiltered(&view, 21, 2, 0);
    // Record 2 is first again, so the pass did sort even though it had nothing to draw.
    EXPECT_EQ(sort.Bucket(21, 2).items[0].w[2], 2u);
    EXPECT_EQ(rig.CountCalls("DrawIndexedPrimitive"), 0u);
}

TEST(DrawLayers, LayerDrawRecordsRunFromTheFrameQueueAndSetTheCascadeValue)
{
    DrawRig rig;
    TestEffect fx(rig.device.device, 1, false);
    RingMaterial material(&fx.effect);
    auto solid = rig.MakeSolid(1, 32, 1);
    solid->materials = {&material};
    solid->entries[0].effect = &fx.effect;
    eGetRenderSort().SetCurrent(15, 18);
    ASSERT_TRUE(SubmitEntry(*solid, 0, 0));
    eDrawView view;
    // Without queue storage the record runs at once.
    eResetHandOff();
    ASSERT_TRUE(eRecordDrawLayerSorted(&view, 15, 18, 2));
    // The record's last argument becomes the cascade value when the record runs.
    EXPECT_EQ(eGetCascadeValue(), 2);
    EXPECT_EQ(rig.CountCalls("DrawIndexedPrimitive"), 1u);
    EXPECT_TRUE(eRecordDrawLayerPlain(&view, 15, 18));
    // The log was not cleared, so the count is a running total: the plain record was accepted but
    // drew nothing from layer 18.
    EXPECT_EQ(rig.CountCalls("DrawIndexedPrimitive"), 1u);
}

namespace {

// Notes the view id each draw was bound for.
class DrawPathViewMaterial final : public cHVFXMaterial {
public:
    explicit DrawPathViewMaterial(const cEffect* effect) : cHVFXMaterial(effect) {}
    bool SetDrawParameters(cParameterScope*, const eDrawView* view, const bMatrix4*, const eLocalLight*, const eMeshEntry*,
                           const bMatrix4*, uint32_t, uint8_t) override
    {
        // -1 stands for a draw that was rendered without a view.
        views.push_back(view != nullptr ? view->id : -1);
        return true;
    }
    std::vector<int> views;
};

} // namespace

// The render thread runs a frame's pass while the game thread goes on recording, and the depth
// slot's car layer is passed twice in a frame (once per extra view), with the second extra view's
// cars added to it after the first pass was recorded. Each pass draws what its bucket held when it
// was recorded, however late the render thread comes to it: here the frame queue is run only after
// both passes were recorded (a render thread that fell behind), and the first pass still draws the
// first submission alone, the second both.
TEST(DrawLayers, APassDrawsTheItemsItsBucketHeldWhenItWasRecorded)
{
    DrawRig rig;
    TestEffect fx(rig.device.device, 1, false);
    DrawPathViewMaterial material(&fx.effect);
    auto solid = rig.MakeSolid(2, 32, 1);
    solid->materials = {&material};
    for (eMeshEntry& e : solid->entries)
        e.effect = &fx.effect;
    eResetHandOff();
    // The queue keeps its records in this memory until eResetHandOff at the end; it is static so
    // that it outlives the test body in any case.
    alignas(16) static uint8_t storage[4096];
    eGetFrameQueue().SetBuffer(storage, sizeof storage);
    cRenderSort& sort = eGetRenderSort();
    eDrawView first, second;
    first.id = EVIEW_DEPTHTEXTURE;
    second.id = EVIEW_DEPTHTEXTURE_TRANSPARENT;
    sort.SetCurrent(RENDER_VIEW_DEPTH, RENDER_LAYER_CARSZPREP);
    ASSERT_TRUE(SubmitEntry(*solid, 0, 0));
    ASSERT_TRUE(eRecordSortBucketPass(&first, RENDER_VIEW_DEPTH, RENDER_LAYER_CARSZPREP, 0, 1));
    ASSERT_TRUE(SubmitEntry(*solid, 1, 0));
    ASSERT_TRUE(eRecordSortBucketPass(&second, RENDER_VIEW_DEPTH, RENDER_LAYER_CARSZPREP, 0, 0));
    // Two layer-draw records of the shadow slot around one more submission behave alike.
    sort.SetCurrent(15, 18);
    ASSERT_TRUE(SubmitEntry(*solid, 0, 0));
    ASSERT_TRUE(eRecordDrawLayerSorted(&first, 15, 18, 0));
    ASSERT_TRUE(SubmitEntry(*solid, 1, 0));
    ASSERT_TRUE(eRecordDrawLayerSorted(&second, 15, 18, 0));
    rig.StartLog();
    eGetFrameQueue().SetComplete(true);
    // Four records are run, two bucket passes and two layer draws. Submissions go into the sort's
    // buckets and are not records of the queue.
    EXPECT_EQ(eGetFrameQueue().Run(eGetFrameQueue().RecordsAdded()), 4u);
    const uint32_t f = solid->firstIndex;
    // Entry 0 starts at 0 and entry 1 at 3. Each pair draws entry 0 alone and then both entries,
    // so 0, 0, 3 appears once for the depth slot and once for the shadow slot.
    EXPECT_EQ(DrawPathStartIndices(rig.recorder.log), (std::vector<uint32_t>{f + 0, f + 0, f + 3, f + 0, f + 0, f + 3}));
    // The ids show that each pass also kept the view it was recorded with: one draw for the first
    // view and two for the second, twice over.
    EXPECT_EQ(material.views, (std::vector<int>{EVIEW_DEPTHTEXTURE, EVIEW_DEPTHTEXTURE_TRANSPARENT,
                                                EVIEW_DEPTHTEXTURE_TRANSPARENT, EVIEW_DEPTHTEXTURE,
                                                EVIEW_DEPTHTEXTURE_TRANSPARENT, EVIEW_DEPTHTEXTURE_TRANSPARENT}));
    eResetHandOff();
}

TEST(DrawNames, ViewsLayersAndSlotsCarryTheirNames)
{
    EXPECT_STREQ(eViewName(0), "EVIEW_FLAILER");
    EXPECT_STREQ(eViewName(EVIEW_SHADOWMAP12), "EVIEW_SHADOWMAP12");
    EXPECT_STREQ(eViewName(46), "EVIEW_ENVMAP0D");
    // Id 46 is the last with a name; the one after it gives null instead of reading past the
    // table.
    EXPECT_EQ(eViewName(47), nullptr);
    EXPECT_STREQ(eRenderLayerName(16), "RENDER_LAYER_CARSZPREP");
    EXPECT_STREQ(eRenderViewSlotName(14), "RENDER_VIEW_ENV_5");
    EXPECT_STREQ(eRenderViewSlotName(25), "RENDER_VIEW_POSTPROCESS");
    // This table holds layer and slot names in one run, and index 24 already falls among the
    // slots.
    EXPECT_STREQ(kRenderLayerAndSlotNames[24], "RENDER_VIEW_MAIN_PLAYER_1");
    // The 8001st-draw test puts exactly 2300 draws in this bucket, so a smaller capacity would
    // break it as well.
    EXPECT_EQ(DefaultBucketCapacity(21, 2), 2300u);
    EXPECT_EQ(DefaultBucketCapacity(17, 19), 1000u);
    // The mirror's slot holds the layers its view draws, as many as the first player's slot.
    EXPECT_EQ(DefaultBucketCapacity(22, 11), 500u);
    EXPECT_EQ(DefaultBucketCapacity(22, 1), 2500u);
    // A capacity of 0 means that the slot does not take that layer, and a draw submitted there is
    // dropped.
    EXPECT_EQ(DefaultBucketCapacity(22, 2), 0u);
    EXPECT_EQ(DefaultBucketCapacity(1, 11), 0u);
}
