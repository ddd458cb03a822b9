// The map view's tweens, zoom and centre limits, coordinates and background placement, and the
// clip commands of map icons.
#include "WorldMapTestSupport.h"

#include "game/frontend/worldmap/MoxMapItem.h"
#include "game/frontend/worldmap/Tween.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(WorldMapTween, RunsTheHermiteToItsTargetOverTheDuration)
{
    Tween t;
    t.duration = 0.5f;
    t.SetTarget(10.0f);
    // SetTarget only asks for a restart; the first Update turns it into a running tween, so the
    // start value is taken at that moment.
    EXPECT_EQ(t.state, Tween::kRestart);
    t.Update(0.25f);
    EXPECT_EQ(t.state, Tween::kRunning);
    EXPECT_NEAR(t.value, 5.0f, 1e-4f);          // symmetric curve: half-way at half time
    EXPECT_NEAR(t.velocity, 30.0f, 1e-3f);      // 1.5 x the mean speed of 20 per second
    t.Update(0.25f);                            // t reaches exactly 1: still on the curve
    EXPECT_NEAR(t.value, 10.0f, 1e-4f);
    // The tween ends on the first update past the duration. Only then does it store the target
    // itself, which is why the value is compared exactly here and with a tolerance above.
    t.Update(0.01f);
    EXPECT_TRUE(t.IsIdle());
    EXPECT_EQ(t.value, 10.0f);
    EXPECT_EQ(t.velocity, 0.0f);
}

TEST(WorldMapTween, SameTargetDoesNotRestartAndSnapJumps)
{
    Tween t;
    // A new tween already has the value 0, so this target changes nothing and the tween stays
    // idle.
    t.SetTarget(0.0f);
    EXPECT_TRUE(t.IsIdle());
    // The second argument is the velocity to arrive with. The later SetTarget with one argument
    // leaves it in place, so Snap ends with 2.0 although the target has changed.
    t.SetTarget(4.0f, 2.0f);
    t.Update(0.1f);
    t.SetTarget(-3.0f); // a new target mid-run restarts from the current value and velocity
    const float v = t.value;
    // A step of zero time performs the restart without moving, which shows that the new curve
    // begins exactly at the old value.
    t.Update(0.0f);
    EXPECT_EQ(t.value, v);
    t.Snap();
    EXPECT_EQ(t.value, -3.0f);
    EXPECT_EQ(t.velocity, 2.0f);
    EXPECT_TRUE(t.IsIdle());
}

class WorldMapViewFixture : public WorldMapFixture {};

TEST_F(WorldMapViewFixture, ZoomTargetsAreClampedToTheRange)
{
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    FE::UITrackMapStreamer* view = screen->MapView();
    ASSERT_NE(view, nullptr);
    // The zoom range is 0.45 to 1, and the target is clamped when it is set, with no Update
    // needed.
    view->SetZoomTarget(2.0f);
    EXPECT_EQ(view->GetZoomTarget(), 1.0f);
    view->SetZoomTarget(0.1f);
    EXPECT_EQ(view->GetZoomTarget(), 0.45f);
    // The pan's duration follows the zoom: 0.37 here, against 0.77 after a zoom to 0.6 in a later
    // test.
    EXPECT_EQ(view->pan[0].duration, 0.37f);
}

TEST_F(WorldMapViewFixture, CentreBeyondTheEdgeStopsHalfAScreenInside)
{
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    FE::UITrackMapStreamer* view = screen->MapView();
    // At zoom 0.5 half a screen covers 640 / 0.5 = 1280 by 360 / 0.5 = 720 map units. On a map of
    // 3072 the centre is therefore held to x 1280 and y 2352, so that no area beyond the edge
    // shows.
    view->SetZoomNow(0.5f);
    view->SetCentre({-500.0f, 99999.0f});
    EXPECT_FLOAT_EQ(view->GetCentreTarget().x, 640.0f / 0.5f);
    EXPECT_FLOAT_EQ(view->GetCentreTarget().y, 3072.0f - 360.0f / 0.5f);
}

TEST_F(WorldMapViewFixture, ZoomingOutNearAnEdgePullsTheCentreInAtOnce)
{
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    FE::UITrackMapStreamer* view = screen->MapView();
    view->SnapCentre({700.0f, 1500.0f}); // allowed at zoom 1 (x >= 640)
    view->SetZoomTarget(0.45f);
    view->Update(0.1f);
    // The limit depends on the zoom of this frame, not on its target. At 0.45 it would be 1422, so
    // a centre at 700 has to move in step with the zoom or the edge would show on the way.
    const float minX = 640.0f / view->GetZoom();
    EXPECT_NEAR(view->GetCentre().x, minX, 1e-3f);
    EXPECT_GE(view->GetCentreTarget().x, minX - 1e-3f); // the pan continues to the clamped target
}

TEST_F(WorldMapViewFixture, ZoomSettlesAreReportedOncePerChange)
{
    // Counts the reports. The view is built directly on this owner, so no screen takes part and
    // the test alone decides when time passes.
    struct Owner : FE::IMapViewOwner {
        bool MapViewPopulated() const override { return false; }
        void OnZoomSettled() override { ++zoom; }
        void OnPanSettled() override { ++pan; }
        int zoom = 0, pan = 0;
    } owner;
    FE::UITrackMapStreamer view(79, &owner);
    view.Update(0.016f); // the construction's SetZoomNow settles on the first update
    EXPECT_EQ(owner.zoom, 1);
    view.SetZoomTarget(0.6f);
    // 60 steps of 0.016 are 0.96 seconds, long enough for the zoom to settle. The count must rise
    // by one only, although the view keeps updating after that.
    for (int i = 0; i < 60; ++i)
        view.Update(0.016f);
    EXPECT_EQ(owner.zoom, 2);
    EXPECT_EQ(view.pan[0].duration, 0.77f);
    view.SetCentre({1500.0f, 1500.0f});
    // 80 steps are 1.28 seconds, more than the pan's 0.77.
    for (int i = 0; i < 80; ++i)
        view.Update(0.016f);
    // At least one, since the number of pan reports is not fixed here. What matters is that ten
    // more idle updates add none.
    EXPECT_GE(owner.pan, 1);
    const int pans = owner.pan;
    for (int i = 0; i < 10; ++i)
        view.Update(0.016f);
    EXPECT_EQ(owner.pan, pans);
}

TEST_F(WorldMapViewFixture, BackgroundIsPlacedAroundTheLayoutMiddleAndOnlyWhenMoved)
{
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    screen->populated = true;
    // A narrow width on purpose: the background must still go to (640, 360), the middle of the
    // 1280 by 720 layout, and not to 480.
    screen->UpdateWidescreen(960.0f);
    FE::UITrackMapStreamer* view = screen->MapView();
    view->SetZoomNow(0.5f);
    // The map's own middle. At zoom 0.5 the background measures 3072 x 0.5 = 1536 on a side.
    view->SnapCentre({1536.0f, 1536.0f});
    movie.calls.clear();
    view->PlaceBackground(false);
    const std::string at = "_level0.OVERLAY_1.Screen.";
    EXPECT_TRUE(movie.Called(at + "ChangeMCSize(mciMapBackground,1536.000000,1536.000000)"));
    EXPECT_TRUE(movie.Called(at + "ChangeMCPosition(mciMapBackground,640.000000,360.000000)"));
    movie.calls.clear();
    // Nothing has moved, so neither a direct call nor an Update may send the size again.
    view->PlaceBackground(false);
    view->Update(0.016f);
    EXPECT_EQ(CountCalls(at + "ChangeMCSize(mciMapBackground"), 0u);
}

TEST_F(WorldMapViewFixture, ScreenAndWorldConversionsAreInverse)
{
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    FE::UITrackMapStreamer* view = screen->MapView();
    view->SetZoomNow(0.7f);
    view->SnapCentre({1200.0f, 2000.0f});
    for (float width : {1280.0f, 960.0f}) {
        screen->UpdateWidescreen(width);
        // Two opposite corners and a point between them. Both sides of the map span 11660 world
        // units, -7450 to 4210 and -4960 to 6700, so it is square. Both screen widths are tried
        // because the narrow one adds an offset that the way back must remove.
        for (FE::MapPoint w : {FE::MapPoint{-7450.0f, 6700.0f}, FE::MapPoint{4210.0f, -4960.0f},
                               FE::MapPoint{-1620.0f, 321.5f}}) {
            const FE::MapPoint s = screen->WorldToScreen(w);
            const FE::MapPoint back = screen->ScreenToWorld(s);
            EXPECT_NEAR(back.x, w.x, 0.001f);
            EXPECT_NEAR(back.y, w.y, 0.001f);
        }
    }
    // The map's corners: world (-7450, 6700) is map (0, 0).
    const FE::MapPoint m = FE::UITrackMapStreamer::WorldToMap({-7450.0f, 6700.0f});
    EXPECT_NEAR(m.x, 0.0f, 1e-3f);
    EXPECT_NEAR(m.y, 0.0f, 1e-3f);
    // The transform maps a world point to its screen point (without the narrow offset).
    screen->UpdateWidescreen(1280.0f);
    // Has to run before the matrix is read, as it fills in the current zoom and centre. The point
    // is multiplied as a row vector, so the translation sits in elements 12 and 13.
    view->ComputeTransform();
    const float* t = view->Transform();
    const FE::MapPoint w{-1000.0f, 2000.0f};
    const FE::MapPoint s = screen->WorldToScreen(w);
    EXPECT_NEAR(w.x * t[0] + w.y * t[4] + t[12], s.x, 0.01f);
    EXPECT_NEAR(w.x * t[1] + w.y * t[5] + t[13], s.y, 0.01f);
}

TEST_F(WorldMapViewFixture, IconFlagsPlayTheFirstStateLabelAndTheKindLabel)
{
    // The screen must exist: commands for a clip whose screen is gone are dropped, as the last
    // test shows.
    PushDistrict();
    FE::MapClip clip;
    clip.screenId = 79;
    std::snprintf(clip.path, sizeof clip.path, "%s", "mciEventIconHolder.mciEventIcon0");
    std::unique_ptr<FE::MoxMapEventItem> icon(
        FE::CreateEventIcon(4, clip, {}, {100, 200}, {48, 48}, 0.0f, true, 3, 0x1234));
    ASSERT_NE(icon, nullptr);
    movie.calls.clear();
    // 0x41 sets two bits, 0x40 and 0x01, but a clip can stand on one label only, so a single state
    // label may go out.
    icon->SetFlags(0x41);
    const std::string at = "_level0.OVERLAY_1.Screen.";
    EXPECT_TRUE(movie.Called(at + "GotoAndPlayOrStop(mciEventIconHolder.mciEventIcon0,STATE_QR_PLAYER,play)"));
    EXPECT_EQ(CountCalls(at + "GotoAndPlayOrStop(mciEventIconHolder.mciEventIcon0,STATE_CAREER_NEUTRAL"), 0u);
    EXPECT_TRUE(movie.Called(at + "GotoAndPlayOrStop(mciEventIconHolder.mciEventIcon0.icons_all,OUTRUN,stop)"));
    EXPECT_TRUE(movie.Called(at + "ChangeMCVisibility(mciEventIconHolder.mciEventIcon0.story_indicator,false)"));
    // 0x188 combines 0x100, 0x80 and 0x08. The kind is still 4, yet the label changes from OUTRUN
    // to HOT_CAR, so flags can override the label of the kind.
    icon->SetFlags(0x188);
    EXPECT_TRUE(movie.Called(at + "GotoAndPlayOrStop(mciEventIconHolder.mciEventIcon0.icons_all,HOT_CAR,stop)"));
    EXPECT_TRUE(movie.Called(at + "ChangeMCVisibility(mciEventIconHolder.mciEventIcon0.unlocked_indicator,true)"));
    // No state bit: no state label at all.
    movie.calls.clear();
    icon->SetFlags(0x200);
    // The comma at the end of the prefix matters: it matches the icon's own clip but not its
    // children, such as icons_all, which may still receive commands.
    EXPECT_EQ(CountCalls(at + "GotoAndPlayOrStop(mciEventIconHolder.mciEventIcon0,"), 0u);
    // A disabled icon is always sent hidden; event icons are re-sent at scale 60.
    icon->enabled = false;
    movie.calls.clear();
    icon->ApplyAll();
    EXPECT_TRUE(movie.Called(at + "ChangeMCVisibility(mciEventIconHolder.mciEventIcon0,false)"));
    EXPECT_TRUE(movie.Called(at + "ChangeMCScale(mciEventIconHolder.mciEventIcon0,60.000000,60.000000)"));
    EXPECT_TRUE(movie.Called(at + "ChangeMCPosition(mciEventIconHolder.mciEventIcon0,100.000000,200.000000)"));
}

TEST_F(WorldMapViewFixture, EventKindsRowsAndSizes)
{
    FE::MapClip clip;
    // These kinds have no icon, so the factory returns null and callers have to check for it.
    for (int32_t kind : {3, 6, 11, -1})
        EXPECT_EQ(FE::CreateEventIcon(kind, clip, {}, {}, {}, 0, true, 0, 0), nullptr);
    std::unique_ptr<FE::MoxMapEventItem> circuit(FE::CreateEventIcon(1, clip, {}, {}, {}, 0, true, 0, 0));
    int32_t n = 0;
    const int32_t* rows = circuit->GetSheetRowsCareer(n);
    ASSERT_EQ(n, 6);
    EXPECT_EQ(rows[1], 1);
    EXPECT_TRUE(circuit->HasRoute());
    std::unique_ptr<FE::MoxMapEventItem> story(FE::CreateEventIcon(10, clip, {}, {}, {}, 0, true, 0, 0));
    // A story event has no quick-race rows: the pointer is null and the count is set to 0,
    // replacing the 6 left in n by the circuit.
    EXPECT_EQ(story->GetSheetRowsQuickRace(n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_FALSE(story->HasRoute());
    EXPECT_EQ(FE::GetMapIconSize(1, FE::MapIconType::kShop), 32.0f);
    EXPECT_EQ(FE::GetMapIconSize(2, FE::MapIconType::kShop), 13.0f);
    EXPECT_EQ(FE::GetMapIconSize(2, FE::MapIconType::kEvent), 48.0f);
    // A type that is not recognised gets a size of 16 and not 0, so it remains visible.
    EXPECT_EQ(FE::GetMapIconSize(1, 0x8000), 16.0f);
}

TEST_F(WorldMapViewFixture, CommandsToAGoneScreenDoNothing)
{
    FE::MapClip clip;
    clip.screenId = 79; // never pushed
    FE::MoxMapItem item(FE::MapIconType::kCursor, clip, {}, {}, {}, 0, 0, 0, true);
    movie.calls.clear();
    item.SetScreenPosition(5, 6);
    EXPECT_TRUE(movie.calls.empty());
    // The icon keeps the new position although nothing was sent, so its own state stays right
    // without a screen.
    EXPECT_EQ(item.screenPoint.x, 5.0f);
}
