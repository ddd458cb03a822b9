/*
 * Checks how camera views are chosen, built and listed for drawing, and how shadow cascades are
 * laid out, by calculation alone and without a device. Views, settings, hooks and counters are
 * global, so the fixture resets them before and after each test. A test attaches camera movers and
 * changes settings, then calls ChooseMode, ApplyMode or UpdateFrame, and BuildDrawList, and
 * compares view ids, matrices or counters with values worked out by hand.
 */
#include "game/render/device/views/eRenderViews.h"

#include "game/render/device/draw/eRenderViewIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A mover whose answers are plain fields. GetCamera hands out the address of its own camera, so
// the mover must stay alive as long as a view holds it.
struct ViewsTestMover : eCameraMover {
    int GetType() const override { return 1; }
    const eCamera* GetCamera() const override { return &camera; }
    bool HidesRearViewMirror() const override { return hidesMirror; }
    bool CinematicFraming() const override { return cinematic; }
    eCamera camera;
    bool hidesMirror = false;
    bool cinematic = false;
};

class ViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RenderViews::ResetForTests();
        // Installed after the reset, and waits is zeroed after that, so the count starts from
        // nothing in each test.
        eGetRenderViewHooks().waitForRenderThread = [] { ++waits; };
        waits = 0;
        bIdentityMatrix(&mover1.camera.matrix);
        // Angles are 16-bit with 65536 to a full turn, so 16384 is a quarter of one.
        mover1.camera.fieldOfView = 16384; // 90 degrees
        mover1.camera.nearClip = 1.0f;
        mover1.camera.farClip = 1000.0f;
        mover2.camera = mover1.camera;
        mirror.camera = mover1.camera;
    }
    // Runs while the movers still exist, so the views let go of them before they are destroyed.
    void TearDown() override { RenderViews::ResetForTests(); }

    // Keeps the order of the ids passed in, so the result can be compared directly with a list.
    // Each id must belong to a view, because the pointer from eGetView is used unchecked.
    static std::vector<int> Enabled(std::initializer_list<int> ids)
    {
        std::vector<int> on;
        for (int id : ids)
            if (eGetView(id)->Enabled())
                on.push_back(id);
        return on;
    }

    // Static because the hook lambda captures nothing and so cannot reach a fixture object.
    static inline int waits = 0;
    ViewsTestMover mover1, mover2, mirror;
};

TEST_F(ViewsTest, ModeFollowsTheCamerasAndSetsTheEnabledViews)
{
    // chosen is what ChooseMode returns and mode is what ApplyMode settles on. They differ when
    // view 3 has a camera: the mover's wish decides the first, the HUD flag the second.
    struct Case {
        bool view2, view3, hidesMirror, hud;
        int chosen, mode;
        std::vector<int> enabled;
    };
    const Case cases[] = {
        {true, false, false, false, 3, 3, {1, 2, 5, 6}},
        {false, false, false, false, 1, 1, {1, 5}},
        {false, true, false, true, 2, 2, {1, 3, 5}},
        {false, true, false, false, 2, 1, {1, 5}}, // the HUD does not show the mirror: back to 1
        {false, true, true, false, 1, 1, {1, 5}},  // the mover hides the mirror
        {false, true, true, true, 1, 2, {1, 3, 5}}, // ... until the HUD shows it
    };
    for (const Case& c : cases) {
        // The reset also detaches the previous case's cameras; otherwise view 2 of the first case
        // would keep the later ones in mode 3. The movers are not reset, so hidesMirror is written
        // for every case.
        RenderViews::ResetForTests();
        eGetRenderViewHooks().waitForRenderThread = [] { ++waits; };
        mover1.hidesMirror = c.hidesMirror;
        eGetView(EVIEW_PLAYER1)->AttachCameraMover(&mover1);
        if (c.view2)
            eGetView(EVIEW_PLAYER2)->AttachCameraMover(&mover2);
        if (c.view3)
            eGetView(EVIEW_PLAYER1_RVM)->AttachCameraMover(&mirror);
        eGetRenderViewSettings().hudShowsRearViewMirror = c.hud;
        EXPECT_EQ(RenderViews::ChooseMode(), c.chosen);
        RenderViews::ApplyMode();
        EXPECT_EQ(RenderViews::CurrentMode(), c.mode) << c.view2 << c.view3 << c.hidesMirror << c.hud;
        EXPECT_EQ(Enabled({1, 2, 3, 5, 6}), c.enabled) << "mode " << c.mode;
    }
}

TEST_F(ViewsTest, AModeChangeWaitsForTheRenderThreadOnce)
{
    eGetView(EVIEW_PLAYER1)->AttachCameraMover(&mover1);
    RenderViews::ChooseMode();
    RenderViews::ApplyMode();
    EXPECT_EQ(waits, 1);
    RenderViews::ApplyMode();
    // The mode is still 1, so applying it again must not stall on the render thread.
    EXPECT_EQ(waits, 1);
    // The override takes effect without another ChooseMode, and gives mode 3 although view 2 has
    // no camera.
    eGetRenderViewSettings().overrideMode = 3;
    RenderViews::ApplyMode();
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(RenderViews::CurrentMode(), 3);
    // Without a camera on view 1 the automatic mode is 0.
    eGetView(EVIEW_PLAYER1)->DetachCameraMover(&mover1);
    // overrideMode is still 3 here, so the 0 shows that ChooseMode leaves the override out of its
    // answer.
    EXPECT_EQ(RenderViews::ChooseMode(), 0);
}

TEST_F(ViewsTest, CascadeSplitsFollowTheWorldShadowLevel)
{
    struct Case {
        int level;
        std::vector<float> splits;
    };
    // Level 3 uses all three splits, level 2 drops the nearest, level 1 keeps only the middle one
    // and level 0 has no cascades.
    const Case cases[] = {{3, {5, 30, 170}}, {2, {30, 170}}, {1, {30}}, {0, {}}};
    for (const Case& c : cases) {
        eGetRenderViewSettings().worldShadows = c.level;
        ShadowCascades::Update();
        ASSERT_EQ(ShadowCascades::CascadeCount(), int(c.splits.size()));
        for (size_t i = 0; i < c.splits.size(); ++i) {
            EXPECT_FLOAT_EQ(ShadowCascades::CascadeSplit(int(i)), c.splits[i]) << "level " << c.level;
            // The cascade matrix scales x by 1 / split.
            const bMatrix4& m = ShadowCascades::CascadeMatrix(int(i));
            // The length of the first column is the scale on x. Rotation towards the sun does not
            // change that length, so a split of 5 gives 0.2 for any sun direction.
            const float sx = std::sqrt(m.At(0, 0) * m.At(0, 0) + m.At(1, 0) * m.At(1, 0) + m.At(2, 0) * m.At(2, 0));
            EXPECT_NEAR(sx, 1.0f / c.splits[i], 1e-6f);
        }
    }
    ShadowCascades::SetSplitScale(2.0f);
    // Splits writes three values even though the level was last set to 0, so the array needs room
    // for all of them. The scale is no plain factor: 5, 30 and 170 become 9, 48 and 276, not 10,
    // 60 and 340.
    float s[3];
    ShadowCascades::Splits(s);
    EXPECT_FLOAT_EQ(s[0], 9.0f);
    EXPECT_FLOAT_EQ(s[1], 48.0f);
    EXPECT_FLOAT_EQ(s[2], 276.0f);
}

TEST_F(ViewsTest, CascadeTranslationsSnapToTheTexelGrid)
{
    eGetRenderViewSettings().worldShadows = 3;
    ShadowCascades::SetSunDirection(bVector3{0.3f, 0.2f, -1.0f});
    bMatrix4 view;
    bIdentityMatrix(&view);
    // With no rotation, the view matrix holds the negated camera position in its last row. The odd
    // fractions keep the translations from landing on the grid by chance.
    view.At(3, 0) = -12.3456f; // the camera at (12.3456, -7.89, 3.21)
    view.At(3, 1) = 7.89f;
    view.At(3, 2) = -3.21f;
    eGetView(EVIEW_PLAYER1)->BuildMatrices(view, 16384, 1.0f, 1000.0f, 1.0f, 4.0f / 3.0f);
    ShadowCascades::Update();
    for (int i = 0; i < 3; ++i) {
        const bMatrix4& m = ShadowCascades::CascadeMatrix(i);
        for (int c = 0; c < 3; ++c) {
            // Multiplied by 512, each translation must be a whole number, so a cascade moves in
            // steps of 1/512. Whole steps keep shadow edges from shimmering as the camera moves.
            const float t = m.At(3, c) * 512.0f;
            EXPECT_NEAR(t, std::round(t), 1e-3f) << "cascade " << i << " term " << c;
        }
    }
    // A caster at the camera touches every cascade; one 1000 away touches none.
    eShadowCaster near{{11.0f, -9.0f, 2.0f}, {13.0f, -7.0f, 4.0f}};
    // The same box moved 1000 along x, far beyond the widest split of 170 even when seen along the
    // slanted sun direction.
    eShadowCaster far{{1011.0f, -9.0f, 2.0f}, {1013.0f, -7.0f, 4.0f}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(ShadowCascades::CasterInCascade(near, i));
        EXPECT_FALSE(ShadowCascades::CasterInCascade(far, i));
    }
    // The lookup offsets hold the split ratios.
    EXPECT_FLOAT_EQ(ShadowCascades::LookupOffset(0).z, 5.0f / 30.0f);
    // Multiplying by the ratio carries a coordinate from one cascade's scale to the next: 1/30 x
    // 30/170 = 1/170.
    EXPECT_FLOAT_EQ(ShadowCascades::LookupOffset(1).w, 30.0f / 170.0f);
}

TEST_F(ViewsTest, EnvironmentHalvesAlternateWithOptionSevenAndRowTwoOnlyWhenRefreshed)
{
    eGetRenderViewSettings().envMapsNeedUpdate = true;
    eGetRenderViewSettings().carEffects = 1;
    std::vector<int> list;
    bool lastFront = false;
    for (int frame = 0; frame < 4; ++frame) {
        // Nothing else is called between frames, so BuildDrawList itself moves the alternation on,
        // and an extra call in a frame would swap the halves. It also starts the list afresh;
        // leftovers would show both halves at once.
        RenderViews::BuildDrawList(&list);
        const bool front0 = std::count(list.begin(), list.end(), EVIEW_ENVMAP_PARABOLOID0_FRONT) == 1;
        const bool back0 = std::count(list.begin(), list.end(), EVIEW_ENVMAP_PARABOLOID0_BACK) == 1;
        const bool front1 = std::count(list.begin(), list.end(), EVIEW_ENVMAP_PARABOLOID1_FRONT) == 1;
        EXPECT_NE(front0, back0) << "frame " << frame;
        EXPECT_EQ(front0, front1);
        // Frame 0 has nothing to compare with, and the test does not fix which half comes first.
        if (frame > 0) {
            EXPECT_NE(front0, lastFront);
        }
        lastFront = front0;
        EXPECT_EQ(std::count(list.begin(), list.end(), EVIEW_ENVMAP_PARABOLOID2_FRONT), 0);
    }
    // The request is used up by the next list, which holds both halves of row 2 even while the
    // other rows alternate.
    RenderViews::RequestEnvRow2Refresh();
    RenderViews::BuildDrawList(&list);
    EXPECT_EQ(std::count(list.begin(), list.end(), EVIEW_ENVMAP_PARABOLOID2_FRONT), 1);
    EXPECT_EQ(std::count(list.begin(), list.end(), EVIEW_ENVMAP_PARABOLOID2_BACK), 1);
    RenderViews::BuildDrawList(&list);
    EXPECT_EQ(std::count(list.begin(), list.end(), EVIEW_ENVMAP_PARABOLOID2_FRONT), 0);
    // Any other value of option 7 updates both halves each frame.
    eGetRenderViewSettings().carEffects = 2;
    RenderViews::BuildDrawList(&list);
    EXPECT_EQ(std::count(list.begin(), list.end(), EVIEW_ENVMAP_PARABOLOID0_FRONT), 1);
    EXPECT_EQ(std::count(list.begin(), list.end(), EVIEW_ENVMAP_PARABOLOID0_BACK), 1);
}

TEST_F(ViewsTest, DrawListOrderAndTheCubeFacesNeverDrawn)
{
    eGetView(EVIEW_PLAYER1)->AttachCameraMover(&mover1);
    // Half of the usual angle on purpose: 90 degrees can give a projection scale of exactly 1,
    // which the check for an updated cube face below could not tell from an untouched matrix.
    mover2.camera.fieldOfView = 8192;
    eGetView(EVIEW_ENVMAP0F)->AttachCameraMover(&mover2);
    eGetRenderViewSettings().roadReflections = 1;
    eGetRenderViewSettings().worldShadows = 2;
    eGetRenderViewSettings().smokeBuffers = true;
    eGetRenderViewSettings().gameState = 3;
    RenderViews::ChooseMode();
    RenderViews::UpdateFrame();
    // Switched on by hand after UpdateFrame, so that the frame update cannot undo it before the
    // list is built.
    for (int id = EVIEW_SHADOWMAP10; id <= EVIEW_SHADOWMAP12; ++id)
        eGetView(id)->SetEnabled(true);
    eGetView(EVIEW_PLAYER1_PIP)->SetEnabled(true);
    // The cube face was updated although it is not enabled.
    EXPECT_NE(eGetView(EVIEW_ENVMAP0F)->Matrices().projection.At(0, 0), 1.0f);
    std::vector<int> list;
    RenderViews::BuildDrawList(&list);
    // The order is not ascending (27 follows 28 and 29, and 5 comes after them), and the whole
    // vector is compared, so a moved, extra or absent view fails.
    const std::vector<int> expected{1, 28, 29, 27, 5, 15, 31, 32, 33};
    EXPECT_EQ(list, expected);
    for (int id = EVIEW_ENVMAP0F; id <= EVIEW_ENVMAP0D; ++id)
        EXPECT_FALSE(eGetView(id)->Enabled());
    // Game states 4 and 5 draw nothing.
    eGetRenderViewSettings().gameState = 4;
    RenderViews::BuildDrawList(&list);
    // The list still held the nine ids from before, so it must be cleared and not just left
    // without additions.
    EXPECT_TRUE(list.empty());
}

TEST_F(ViewsTest, MatricesFrustumAndProjection)
{
    eView* view = eGetView(EVIEW_PLAYER1);
    bMatrix4 identity;
    bIdentityMatrix(&identity);
    view->BuildMatrices(identity, 16384, 1.0f, 100.0f, 1.0f, 4.0f / 3.0f);
    // Not widescreen: h = 1, v = 1.1 x 0.75.
    EXPECT_EQ(view->HorizontalFov(), 16384);
    // 16384 x 1.1 x 0.75 = 13516.8, cut to 13516: the conversion drops the fraction and does not
    // round.
    EXPECT_EQ(view->VerticalFov(), uint16_t(uint32_t(16384.0f * 1.1f * 0.75f)));
    EXPECT_NEAR(view->PixelScale(), 640.0f / std::tan(3.14159265f / 8.0f), 1e-2f);
    EXPECT_NEAR(view->Matrices().projection.At(0, 0), 1.0f, 1e-6f);
    // far / (far - near) with near 1 and far 100, the Direct3D form that maps depth to 0..1.
    EXPECT_NEAR(view->Matrices().projection.At(2, 2), 100.0f / 99.0f, 1e-6f);
    EXPECT_TRUE(view->PointVisible({0.0f, 0.0f, 10.0f}));
    EXPECT_FALSE(view->PointVisible({0.0f, 0.0f, -10.0f}));
    EXPECT_FALSE(view->PointVisible({0.0f, 0.0f, 200.0f}));
    // At 90 degrees the half width equals the depth, so at depth 10 the view ends at x = 10 and 50
    // lies well outside. The two points before it fail behind the camera and beyond the far plane
    // at 100.
    EXPECT_FALSE(view->PointVisible({50.0f, 0.0f, 10.0f}));
    EXPECT_EQ(view->BoxVisible({0.0f, 0.0f, 50.0f}, {1.0f, 1.0f, 1.0f}), EVISIBLE_INSIDE);
    // Centred on the far plane, so the box reaches from inside to outside.
    EXPECT_EQ(view->BoxVisible({0.0f, 0.0f, 100.0f}, {1.0f, 1.0f, 1.0f}), EVISIBLE_INTERSECTS);
    EXPECT_EQ(view->BoxVisible({0.0f, 0.0f, -50.0f}, {1.0f, 1.0f, 1.0f}), EVISIBLE_OUTSIDE);
    bMatrix4 moved = identity;
    // Moves the box from z = 50 to z = -50, the place just found to be outside, which shows that
    // the local matrix is applied before the test.
    moved.At(3, 2) = -100.0f;
    EXPECT_EQ(view->BoxVisible({0.0f, 0.0f, 50.0f}, {1.0f, 1.0f, 1.0f}, &moved), EVISIBLE_OUTSIDE);
    const bVector3 centre = view->ProjectToPixels({0.0f, 0.0f, 10.0f}, 640.0f, 480.0f);
    EXPECT_NEAR(centre.x, 320.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 240.0f, 1e-3f);
    // Widescreen player views and the picture-in-picture view.
    view->BuildMatrices(identity, 16384, 1.0f, 100.0f, 1.0f, 16.0f / 9.0f);
    // The first constant is 360 / 65536, so the angle becomes 90 degrees: (1.175 - 80 x 0.003) x
    // 1.24 = 1.1594, and the field of view is 18995. The picture-in-picture view narrows it by
    // 0.985 to 18710.
    const float h = (1.175f - (16384.0f * 0.0054931640625f - 10.0f) * 0.003f) * 1.24f;
    EXPECT_EQ(view->HorizontalFov(), uint16_t(uint32_t(16384.0f * h)));
    eView* pip = eGetView(EVIEW_PLAYER1_PIP);
    pip->BuildMatrices(identity, 16384, 1.0f, 100.0f, 1.0f, 16.0f / 9.0f);
    EXPECT_EQ(pip->HorizontalFov(), uint16_t(uint32_t(16384.0f * (h * 0.985f))));
}

TEST_F(ViewsTest, UpdateFramePublishesLightCountersAndTheCinematicFactor)
{
    mover1.cinematic = true;
    eGetView(EVIEW_PLAYER1)->AttachCameraMover(&mover1);
    RenderViews::ChooseMode();
    for (int i = 0; i < 4; ++i)
        RenderViews::CountLight(2);
    RenderViews::UpdateFrame();
    EXPECT_FLOAT_EQ(RenderViews::FovFactor(), 0.9f);
    EXPECT_EQ(RenderViews::PublishedLightCount(2), 4u);
    // Four lights counted since the last update give a dimming of 1 / 4. The next update publishes
    // 0, as the counters restart each frame, and the dimming is then 1 with no division by zero.
    EXPECT_FLOAT_EQ(RenderViews::LightDimming(), 0.25f);
    RenderViews::UpdateFrame();
    EXPECT_EQ(RenderViews::PublishedLightCount(2), 0u);
    EXPECT_FLOAT_EQ(RenderViews::LightDimming(), 1.0f);
    RenderViews::Snapshot();
    EXPECT_EQ(RenderViews::SnapshotOf(EVIEW_PLAYER1).hasCamera, 1);
    EXPECT_EQ(RenderViews::SnapshotOf(EVIEW_PLAYER1).enabled, 1);
    EXPECT_EQ(RenderViews::SnapshotOf(EVIEW_PLAYER2).hasCamera, 0);
    EXPECT_STREQ(eGetView(EVIEW_SHADOWMAP11)->Name(), "EVIEW_SHADOWMAP11");
    // An id without a view gives null and not a stray pointer, so callers with unchecked ids have
    // to test for it.
    EXPECT_EQ(eGetView(47), nullptr);
}

} // namespace
