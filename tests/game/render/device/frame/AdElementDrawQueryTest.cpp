// The frame program's ad element draws: a draw record with the ad element flag and its element key
// is drawn inside an occlusion query of the ad visibility queries, which counts what it drew.
#include "tests/game/render/device/draw/DrawTestRig.h"

#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/frame/eFrameProgram.h"
#include "game/render/device/grade/AdVisibility.h"

#include <map>

using namespace drawtest;

namespace {

bool SubmitAdDraw(eDrawSolid& solid, uint32_t flags, uint32_t extra)
{
    eDrawSubmission d;
    d.entry = &solid.entries[0];
    d.solid = &solid;
    d.flags = flags;
    d.extra = extra;
    return eGetRenderSort().AddDraw(d);
}

// The keys of the queries the issue block began, with the pixels each answers.
std::map<uint32_t, int32_t> BegunQueries()
{
    IGAQueryManager& m = eGetAdQueryManager();
    std::map<uint32_t, int32_t> out;
    for (int i = 0; i < m.begun; ++i) {
        IGAQuery& q = m.issueBlock[i];
        EXPECT_EQ(q.issued, 1) << "slot " << i;
        EXPECT_NE(q.query, nullptr) << "slot " << i;
        out[q.key] = q.GetResult();
    }
    return out;
}

struct AdQueryRig {
    AdQueryRig()
    {
        eGetAdQueryManager().Reset();
        eGetAdQueryManager().enabled = 1;
    }
    ~AdQueryRig()
    {
        eGetAdQueryManager().ReleaseAll();
        eGetAdQueryManager().Reset();
    }
    DrawRig rig;
};

} // namespace

TEST(AdElementDraw, EachFlaggedDrawWithAKeyIsCountedByAQueryOfItsOwn)
{
    AdQueryRig r;
    TestEffect fx(r.rig.device.device, 1, false);
    RingMaterial material(&fx.effect);
    // Boards of 2 and 4 triangles, and a street of 7 that is no ad element.
    auto boardA = r.rig.MakeSolid(1, 32, 2), boardB = r.rig.MakeSolid(1, 32, 4), street = r.rig.MakeSolid(1, 32, 7);
    for (eDrawSolid* s : {boardA.get(), boardB.get(), street.get()}) {
        s->materials = {&material};
        s->entries[0].effect = &fx.effect;
    }
    eGetRenderSort().SetCurrent(RENDER_VIEW_MAIN_PLAYER_1, RENDER_LAYER_WORLD);
    ASSERT_TRUE(SubmitAdDraw(*street, 0, 0));
    ASSERT_TRUE(SubmitAdDraw(*boardA, kDrawAdElement, 1001));
    ASSERT_TRUE(SubmitAdDraw(*street, 0, 1003));              // a key without the flag: no ad element
    ASSERT_TRUE(SubmitAdDraw(*boardB, kDrawAdElement, 1002));
    ASSERT_TRUE(SubmitAdDraw(*boardA, kDrawAdElement, 0));    // the flag without a key: none either
    r.rig.StartLog();
    eDrawView view;
    view.id = EVIEW_PLAYER1;
    eExecuteSortBucket(&view, RENDER_VIEW_MAIN_PLAYER_1, RENDER_LAYER_WORLD, 0, 1, -1, -1);
    EXPECT_EQ(r.rig.CountCalls("DrawIndexedPrimitive"), 5u) << "every record is drawn, measured or not";
    // The device counted what each board drew between its query's begin and end, and nothing else.
    EXPECT_EQ(BegunQueries(), (std::map<uint32_t, int32_t>{{1001, 2}, {1002, 4}}));
    EXPECT_EQ(eGetAdQueryManager().insideQuery, 0);
    EXPECT_EQ(r.rig.device.control->ValidationErrors(), r.rig.device.errorsAtStart);
}

TEST(AdElementDraw, AFrameMeasuresAtMost35BoardsAndTheNextFrameMeasuresAgain)
{
    AdQueryRig r;
    TestEffect fx(r.rig.device.device, 1, false);
    RingMaterial material(&fx.effect);
    auto board = r.rig.MakeSolid(1, 32, 3);
    board->materials = {&material};
    board->entries[0].effect = &fx.effect;
    eDrawView view;
    view.id = EVIEW_PLAYER1;
    for (int frame = 0; frame < 2; ++frame) {
        eGetRenderSort().BeginFrame();
        eGetRenderSort().SetCurrent(RENDER_VIEW_MAIN_PLAYER_1, RENDER_LAYER_WORLD);
        for (uint32_t key = 1; key <= 36; ++key)
            ASSERT_TRUE(SubmitAdDraw(*board, kDrawAdElement, key));
        r.rig.StartLog();
        eExecuteSortBucket(&view, RENDER_VIEW_MAIN_PLAYER_1, RENDER_LAYER_WORLD, 0, 1, -1, -1);
        EXPECT_EQ(r.rig.CountCalls("DrawIndexedPrimitive"), 36u) << "frame " << frame;
        const std::map<uint32_t, int32_t> begun = BegunQueries();
        EXPECT_EQ(begun.size(), 35u) << "frame " << frame;
        EXPECT_EQ(begun.count(36), 0u) << "the 36th board is drawn unmeasured";
        for (const auto& [key, pixels] : begun)
            EXPECT_EQ(pixels, 3) << "key " << key;
        // The frame kick moves the issue block on; its count starts again.
        eGetAdQueryManager().Advance();
    }
}

TEST(AdElementDraw, TheTransparentPassMeasuresOnlyTheTransparentBoards)
{
    AdQueryRig r;
    TestEffect opaque(r.rig.device.device, 1, false), glass(r.rig.device.device, 1, true);
    RingMaterial opaqueMaterial(&opaque.effect), glassMaterial(&glass.effect);
    auto solid = r.rig.MakeSolid(1, 32, 2), clear = r.rig.MakeSolid(1, 32, 5);
    solid->materials = {&opaqueMaterial};
    solid->entries[0].effect = &opaque.effect;
    clear->materials = {&glassMaterial};
    clear->entries[0].effect = &glass.effect;
    eGetRenderSort().SetCurrent(RENDER_VIEW_MAIN_PLAYER_1, RENDER_LAYER_WORLDMODELS);
    ASSERT_TRUE(SubmitAdDraw(*solid, kDrawAdElement, 7));
    ASSERT_TRUE(SubmitAdDraw(*clear, kDrawAdElement, 8));
    eDrawView view;
    view.id = EVIEW_PLAYER1;
    eExecuteSortBucket(&view, RENDER_VIEW_MAIN_PLAYER_1, RENDER_LAYER_WORLDMODELS, 1, 1, -1, -1);
    EXPECT_EQ(BegunQueries(), (std::map<uint32_t, int32_t>{{8, 5}}));
}
