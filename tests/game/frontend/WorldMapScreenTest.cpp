// The map screens: cursor input and limits, snapping, event icons from the hub's list, the
// filter, route curves, the filter bar and the popup side; and the seeded input run that checks
// the cursor, the highlight, the view and the conversions after every frame.
#include "WorldMapTestSupport.h"

#include "game/frontend/framework/FEFrontEndData.h"
#include "game/input/ActionQueue.h"
#include "game/frontend/worldmap/FEWMScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// The caller gives only a screen point; the world point is worked out from it through the view as
// it stands at that moment. Set the view up first, or the two points will not describe the same
// place.
FE::MoxMapItem* AddPlainIcon(FE::FEWMScreen* screen, int32_t type, FE::MapPoint screenPoint)
{
    FE::MapClip clip;
    clip.screenId = screen->GetId();
    return screen->AddIcon(new FE::MoxMapItem(type, clip, screen->ScreenToWorld(screenPoint), screenPoint,
                                              {16, 16}, 0, 0, 0, true));
}

// This only queues the value; it takes effect in the next UpdateFrame and then holds until another
// value for the same action arrives, so a test releases a stick by queueing 0. As the cases below
// show, 51 to 54 push the cursor up, down, left and right, and 70 zooms in.
void QueueMapAction(FE::FEWMScreen* screen, int32_t id, float value)
{
    QueuedAction a;
    a.action = ActionID(id);
    a.port = 0;
    a.value = value;
    screen->Input()->QueueAction(a);
}

} // namespace

class WorldMapScreenFixture : public WorldMapFixture {};

TEST_F(WorldMapScreenFixture, SnapsOnlyUnderTwentyFivePixelsAndTiesKeepTheEarlier)
{
    FE::FEWMScreen* screen = PushDistrict();
    screen->Cursor()->screenPoint = {600, 300};
    // The limit is strict: the icon is 25 pixels to the right, 25 * 25 = 625, and 625 is not less
    // than 625, so nothing is highlighted.
    FE::MoxMapItem* far = AddPlainIcon(screen, FE::MapIconType::kPlayerCar, {625, 300}); // exactly 25
    screen->SnapCursorToIcon();
    EXPECT_EQ(screen->highlighted, nullptr);
    // Both shops are 20 pixels away, one below and one above the cursor, so their squared
    // distances tie at 400. The one added first must win, which makes the order of these two lines
    // part of the test.
    FE::MoxMapItem* a = AddPlainIcon(screen, FE::MapIconType::kShop, {600, 320});
    FE::MoxMapItem* b = AddPlainIcon(screen, FE::MapIconType::kShop, {600, 280});
    (void)b;
    screen->SnapCursorToIcon();
    EXPECT_EQ(screen->highlighted, a);
    EXPECT_EQ(screen->Cursor()->screenPoint.y, 320.0f); // the cursor moved onto the icon
    (void)far;
    // Racers are no candidates; hidden icons neither.
    screen->RemoveAllIcons();
    // The earlier snap moved the cursor to y 320, so it is put back. The two icons that follow are
    // 1 and 2 pixels away, well inside the limit, so only their type and their visibility can rule
    // them out.
    screen->Cursor()->screenPoint = {600, 300};
    AddPlainIcon(screen, FE::MapIconType::kRacer, {601, 300});
    AddPlainIcon(screen, FE::MapIconType::kShop, {602, 300})->visible = false;
    screen->SnapCursorToIcon();
    EXPECT_EQ(screen->highlighted, nullptr);
}

TEST_F(WorldMapScreenFixture, CursorStaysInsideItsBoxOnBothScreens)
{
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    struct Case {
        float width;
        int32_t action;
        float value;
        float x, y;
    };
    // Full stick for 10 s in each direction ends on the box's edge.
    const Case cases[] = {
        {1280, 51, 1.0f, -1, 60}, {1280, 52, 1.0f, -1, 570}, {1280, 53, 1.0f, 60, -1}, {1280, 54, 1.0f, 1220, -1},
        {960, 53, 1.0f, 220, -1}, {960, 54, 1.0f, 1060, -1}, {960, 52, 1.0f, -1, 570},
    };
    // One screen serves all the cases, so each starts where the last one left the cursor. The run
    // of 100 frames of 0.1 s has to be long enough to cross the whole box from there.
    for (const Case& c : cases) {
        screen->UpdateWidescreen(c.width);
        QueueMapAction(screen, c.action, c.value);
        for (int i = 0; i < 100; ++i)
            screen->UpdateFrame(0.1f);
        if (c.x >= 0) {
            EXPECT_FLOAT_EQ(screen->Cursor()->screenPoint.x, c.x) << c.action << " " << c.width;
        }
        if (c.y >= 0) {
            EXPECT_FLOAT_EQ(screen->Cursor()->screenPoint.y, c.y) << c.action << " " << c.width;
        }
        // Without this release the old direction would stay held and act against or alongside the
        // next case's stick.
        QueueMapAction(screen, c.action, 0.0f);
        screen->UpdateFrame(0.1f);
    }
}

TEST_F(WorldMapScreenFixture, PadAndMouseKeepTheAxisOfWhicheverTookItFirst)
{
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    game.mouse = true;
    QueueMapAction(screen, 54, 0.5f); // pad takes x
    // The mouse moves in x as well, but the pad's action was queued first and holds that axis: x
    // shows the pad's 240 for half stick and nothing of the 3 counts. The free y axis takes the
    // mouse's -2 counts as -80.
    game.mouseDx = 3;
    game.mouseDy = -2; // mouse takes y
    screen->UpdateFrame(0.01f);
    EXPECT_FLOAT_EQ(screen->cursorVelocity.x, 240.0f);
    EXPECT_FLOAT_EQ(screen->cursorVelocity.y, -80.0f);
    QueueMapAction(screen, 51, 1.0f); // y held by the mouse: ignored
    screen->UpdateFrame(0.01f);
    EXPECT_FLOAT_EQ(screen->cursorVelocity.y, -80.0f);
    // Only the mouse is let go. No new value is queued for action 54, so the pad's half stick
    // still holds and x must stay at 240 while y falls to 0.
    game.mouseDx = game.mouseDy = 0; // mouse released: its axis stops
    screen->UpdateFrame(0.01f);
    EXPECT_FLOAT_EQ(screen->cursorVelocity.y, 0.0f);
    EXPECT_FLOAT_EQ(screen->cursorVelocity.x, 240.0f);
}

TEST_F(WorldMapScreenFixture, ZoomInputStartsAndStopsItsSounds)
{
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    // A known starting zoom, set at once and not eased towards, so that any rise in the target can
    // only come from the queued input.
    screen->MapView()->SetZoomNow(0.7f);
    QueueMapAction(screen, 70, 1.0f);
    screen->UpdateFrame(0.05f);
    EXPECT_FLOAT_EQ(screen->zoomInput, 4.0f);
    EXPECT_GT(screen->MapView()->GetZoomTarget(), 0.7f);
    QueueMapAction(screen, 70, 0.0f);
    screen->UpdateFrame(0.05f);
    const std::vector<std::string> want = {"MAP_DISTRICT_ZOOM_IN_START", "MAP_DISTRICT_ZOOM_IN_START"};
    EXPECT_EQ(game.sounds, want);
}

TEST_F(WorldMapScreenFixture, LevelBandDependsOnTheCareerLevel)
{
    struct Case {
        int32_t eventLevel;
        float career;
        bool in;
    };
    // The band's lower edge closes in as the career level rises. At 7.5 a level 3 event is still
    // in, at 8.0 level 5 is in but 4 is out, and at 12.0 level 10 is in but 9 is out. An event
    // above the career level is out, as 9 at 8.0 shows.
    const Case cases[] = {
        {4, 8.0f, false}, {5, 8.0f, true},  {8, 8.9f, true},  {9, 8.0f, false}, {3, 7.5f, true},
        {2, 7.0f, false}, {10, 12.0f, true}, {9, 12.0f, false}, {9, 11.0f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FE::FEWMScreen::InLevelBand(c.eventLevel, c.career), c.in) << c.eventLevel << " at " << c.career;
}

// Entries that get no icon still use up a place in the list. An icon's listIndex must point into
// the hub's full list, so the two kept events carry 3 and 6, not 0 and 1.
TEST_F(WorldMapScreenFixture, EventIconsSkipOtherIdsAndCountTheWholeList)
{
    game.level = 8.0f;
    game.events.push_back(MakeEvent(0x10, "E002", 0, 1000, 1000));   // never on the map
    game.events.push_back(MakeEvent(0x11, "X100", 0, 1000, 1000));   // not an E id
    FE::FEWMEvent absent;
    absent.present = false;
    game.events.push_back(absent);
    game.events.push_back(MakeEvent(0x12, "E100", 1, 1536, 1536));   // index 3
    game.events.back().level = 4.0f;                                   // 4 below level 8: out of band
    game.events.back().districtCode = 1;
    game.events.push_back(MakeEvent(0x13, "e101", 7, 1600, 1500));   // index 4, completed
    game.events.push_back(MakeEvent(0x14, "E102", 3, 1600, 1500));   // kind without an icon
    game.events.push_back(MakeEvent(0x15, "E103", 10, 1700, 1500));  // story event
    game.events.back().level = 1.0f;
    game.attempted = {{0x13, 2}};
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    // The filter must be set before AddEventIcons runs, as it decides which icons are made.
    flow.filter = 6; // races, challenges and stories
    screen->AddEventIcons();
    std::vector<int32_t> indexes, categories;
    for (FE::MoxMapItem* icon : screen->Icons()) {
        // The cast is unchecked and holds only because this screen has nothing but event icons at
        // this point. Adding another kind of icon before the loop would make it undefined
        // behaviour.
        auto* e = static_cast<FE::MoxMapEventItem*>(icon);
        indexes.push_back(e->listIndex);
        categories.push_back(e->category);
    }
    EXPECT_EQ(indexes, (std::vector<int32_t>{3, 6}));
    // e101 is lower case, so it is not kept: ids begin with the capital E.
    EXPECT_EQ(categories, (std::vector<int32_t>{0x02 | 0x48, 0x03 | 0x60}));
    EXPECT_TRUE(flow.statsCounted);
    // In the last index, 0 counts available events and 1 those not completed. E100 is out of the
    // level band, so it counts only in the second, yet it still gets its icon.
    EXPECT_EQ(flow.stats[1][1][1], 1); // district 1, circuit, not completed
    EXPECT_EQ(flow.stats[1][1][0], 0); // ... and not available (out of band)
    // The story event has level 1 against a career level of 8, far below the band, and is still
    // counted as available: the band does not hold story events back.
    EXPECT_EQ(flow.stats[3][10][0], 1); // district code 0 is district 3; the story event is available
    EXPECT_TRUE(movie.Called("_level0.OVERLAY_1.Screen.CreateChildIcon(icon_states_mc,mciEventIcon0,0)"));
    // The world point of map pixel (1536, 1536) is the middle of the world.
    EXPECT_NEAR(screen->Icons()[0]->worldPoint.x, 1536.0f / 3072.0f * 11660.0f - 7450.0f, 1e-3f);
}

TEST_F(WorldMapScreenFixture, FilterTableSelectsByCategoryAndKind)
{
    struct Case {
        int32_t filter, category, kind, flags;
        bool shown;
    };
    // The two rows for filter 7 with category 0x48 differ only in the flag 0x100, which is enough
    // to hide the icon. The last two rows use filters outside the table with every low category
    // bit set, to prove that such a filter shows nothing instead of matching everything.
    const Case cases[] = {
        {0, 0x01, 0, 0, true},   {0, 0x02, 0, 0, false}, {2, 0x04, 0, 0, true},   {4, 0x10, 7, 0, true},
        {6, 0x20, 10, 0, true},  {6, 0x41, 0, 0, false}, {7, 0x48, 1, 0, true},   {7, 0x48, 1, 0x100, false},
        {8, 0x48, 0, 0, true},   {12, 0x50, 8, 0, true}, {13, 0x50, 7, 0, true},  {14, 0x50, 9, 0, true},
        {15, 0xFF, 0, 0, false}, {-1, 0xFF, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FE::FEWMScreen::FilterShows(c.filter, c.category, c.kind, c.flags), c.shown) << c.filter;
}

TEST_F(WorldMapScreenFixture, LongRoutesDrawOneCurvePerSegmentPair)
{
    FERoute route;
    FERouteSegment s{};
    for (int i = 0; i < 8; ++i)
        s.points[i] = float(i * 10);
    s.distances[0] = 0;
    s.distances[1] = 10;
    // At 350 segments each still gets its own curve. One more switches to pairs, and the count
    // rounds down: 351 / 2 = 175.
    route.segments.assign(350, s);
    EXPECT_EQ(FE::FEWMScreen::AddRouteCurves(route, nullptr), 350);
    route.segments.assign(351, s);
    EXPECT_EQ(FE::FEWMScreen::AddRouteCurves(route, nullptr), 175);
    route.segments.clear();
    EXPECT_EQ(FE::FEWMScreen::AddRouteCurves(route, nullptr), 0);
}

TEST_F(WorldMapScreenFixture, EventRouteIsBuiltFromTheRouteTableAndAMissingOneShowsNothing)
{
    // The route table is one object shared by the whole test program. Clearing it keeps routes
    // left by an earlier test from answering for 0x99.
    FERouteTable::Get().Clear();
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    screen->ShowEventRoute(0x99);
    EXPECT_FALSE(screen->routeShown);
    EXPECT_EQ(screen->RouteCurveCount(), 0);
}

TEST_F(WorldMapScreenFixture, QuickRaceFilterBarPicksItsBar)
{
    EXPECT_EQ(FE::FEWMDistrictViewScreen::FilterBar(false, 6), 0);
    EXPECT_EQ(FE::FEWMDistrictViewScreen::FilterBar(false, 7), 4);
    EXPECT_EQ(FE::FEWMDistrictViewScreen::FilterBar(false, 3), 1);
    EXPECT_EQ(FE::FEWMDistrictViewScreen::FilterBar(true, 2), 2);
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    flow.careerMode = false;
    flow.filter = 6;
    // Opening the screen may already have sent calls to the movie; they are dropped so that the
    // count below covers RefreshFilterBar alone.
    movie.calls.clear();
    screen->RefreshFilterBar();
    const std::string at = "_level0.OVERLAY_1.Screen.GotoAndPlayOrStop(rightMover.help_toggle_lbrb_mc.trailbar";
    EXPECT_TRUE(movie.Called(at + ",COUNT_12,stop)"));
    EXPECT_TRUE(movie.Called(at + ".bar1,selected,play)"));
    EXPECT_TRUE(movie.Called(at + ".bar12,unselected,play)"));
    // The dot before "bar" matters: it matches bar1 to bar12 but not the COUNT_12 call, which goes
    // to the trail bar itself.
    EXPECT_EQ(CountCalls(at + ".bar"), 12u);
}

TEST_F(WorldMapScreenFixture, SimpleFramingPutsThePopupBySide)
{
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    FE::MapClip clip;
    clip.screenId = 79;
    // The x of -1620 is the exact middle of the world: 0.5 * 11660 - 7450. The middle counts as
    // the left half, so the popup goes right, to 680; one unit further, at -1619, it moves to 264.
    FE::MoxMapShopItem shop(FE::MapIconType::kShop, clip, {-1620.0f, 0.0f}, {}, {32, 32}, 0, 0, 0, true);
    FE::MapPoint centre, popup;
    float zoom = 0;
    screen->FrameEvent(&shop, centre, zoom, popup);
    EXPECT_EQ(popup.x, 680.0f);
    EXPECT_EQ(popup.y, 180.0f);
    shop.worldPoint.x = -1619.0f;
    screen->FrameEvent(&shop, centre, zoom, popup);
    EXPECT_EQ(popup.x, 264.0f);
    // The narrow bounds become 96 + 160 = 256 and 528 + 160 = 688. Both 264 and 680 lie inside
    // them, so neither side's position changes.
    screen->UpdateWidescreen(960.0f); // bounds [96, 528] + 160 on the narrow screen
    screen->FrameEvent(&shop, centre, zoom, popup);
    EXPECT_EQ(popup.x, 264.0f);
    shop.worldPoint.x = -3000.0f;
    screen->FrameEvent(&shop, centre, zoom, popup);
    EXPECT_EQ(popup.x, 680.0f);
}

// Seeded pad, mouse and zoom input over a few hundred icons.
TEST_F(WorldMapScreenFixture, SeededInputKeepsCursorHighlightAndViewConsistent)
{
    // The fixed seed makes a failure repeatable, and the frame number printed by most checks tells
    // where. The standard fixes the generator's output but not that of the distributions, so
    // another standard library may play a different run.
    std::mt19937 rng(1320);
    std::uniform_real_distribution<float> px(0.0f, 3072.0f);
    for (int i = 0; i < 300; ++i) {
        // The two draws are separate declarators and so happen in a fixed order. Moved into the
        // argument list of MakeEvent, their order would be up to the compiler.
        const float x = px(rng), y = px(rng);
        char id[8];
        std::snprintf(id, sizeof id, "E%03d", 100 + i);
        game.events.push_back(MakeEvent(uint32_t(0x1000 + i), id, i % 3, x, y));
    }
    game.mouse = true;
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    screen->populated = true;
    screen->RefreshMap();
    ASSERT_GE(screen->Icons().size(), 250u);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_real_distribution<float> stick(-1.0f, 1.0f);
    std::uniform_int_distribution<int> counts(-6, 6);
    const float frame = 1.0f / 30.0f;
    for (int f = 0; f < 1500; ++f) {
        // All the draws are made each frame, even when the choice uses none of them, so editing
        // one branch below does not shift the input of later frames.
        const int choice = pick(rng);
        const float value = stick(rng);
        const int dx = counts(rng), dy = counts(rng);
        // Choices 0 to 3 become actions 51 to 54. The value loses its sign because each direction
        // has its own action. Choices 8 and 9 queue nothing, which leaves the held sticks and
        // mouse counts running on.
        if (choice < 4)
            QueueMapAction(screen, 51 + choice, std::fabs(value));
        else if (choice < 6)
            QueueMapAction(screen, choice == 4 ? 69 : 70, std::fabs(value));
        else if (choice == 6)
            game.mouseDx = dx, game.mouseDy = dy;
        else if (choice == 7)
            game.mouseDx = game.mouseDy = 0;
        // The width changes in mid-run, with the cursor wherever the input has taken it. The
        // checks straight after the update demand that it is inside the narrower box in that same
        // frame.
        if (f == 700)
            screen->UpdateWidescreen(960.0f);
        screen->UpdateFrame(frame);

        const FE::MapPoint c = screen->Cursor()->screenPoint;
        const float off = screen->IsNarrow() ? 160.0f : 0.0f;
        ASSERT_GE(c.x - off, 60.0f - 1e-3f) << f;
        ASSERT_LE(c.x - off, screen->screenWidth - 60.0f + 1e-3f) << f;
        ASSERT_GE(c.y, 60.0f - 1e-3f) << f;
        ASSERT_LE(c.y, 570.0f + 1e-3f) << f;

        // A plain search over all icons, kept apart from the screen's own. It starts at 625, which
        // is 25 squared, and compares with a strict less-than, so the limit and the tie rule match
        // those of snapping. With no icon near, best stays null and the highlight must be null
        // too.
        const FE::MoxMapItem* best = nullptr;
        float bestD = 625.0f;
        for (const FE::MoxMapItem* icon : screen->Icons()) {
            if (!icon->visible || !screen->InCursorBox(icon->screenPoint))
                continue;
            const float ddx = icon->screenPoint.x - c.x, ddy = icon->screenPoint.y - c.y;
            const float d = ddx * ddx + ddy * ddy;
            if (d < bestD)
                bestD = d, best = icon;
        }
        ASSERT_EQ(screen->highlighted, best) << f;

        FE::UITrackMapStreamer* view = screen->MapView();
        const float z = view->GetZoom();
        const FE::MapPoint centre = view->GetCentre();
        // Half the view divided by the zoom is how much map lies on each side of the centre. With
        // a half width of 640 at zoom 2 that is 320, so the centre must stay between 320 and 2752
        // for the view not to leave the 3072 pixel map.
        ASSERT_GE(centre.x, view->halfWidth / z - 1e-2f) << f;
        ASSERT_LE(centre.x, 3072.0f - view->halfWidth / z + 1e-2f) << f;
        ASSERT_GE(centre.y, view->halfHeight / z - 1e-2f) << f;
        ASSERT_LE(centre.y, 3072.0f - view->halfHeight / z + 1e-2f) << f;

        // The round trip of a point on the screen (the cursor's, or an icon's on the screen).
        FE::MapPoint w = screen->Cursor()->worldPoint;
        // The search starts at an index that moves on with the frame number and wraps round, so
        // different icons get their turn. If none is on the screen, the cursor's world point is
        // used.
        for (size_t k = 0; k < screen->Icons().size(); ++k) {
            const FE::MoxMapItem* icon = screen->Icons()[(size_t(f) + k) % screen->Icons().size()];
            if (icon->IsOnScreen(screen->screenWidth)) {
                w = icon->worldPoint;
                break;
            }
        }
        const FE::MapPoint back = screen->ScreenToWorld(screen->WorldToScreen(w));
        ASSERT_NEAR(back.x, w.x, 0.001f);
        ASSERT_NEAR(back.y, w.y, 0.001f);
    }
}

class WorldMapSheetFixture : public WorldMapFixture {
protected:
    std::unique_ptr<FE::MoxMapEventItem> MakeIcon(int32_t kind, int32_t flags)
    {
        FE::MapClip clip;
        clip.screenId = 79;
        // The icon is never added to the screen; the test owns it, and it must outlive the calls
        // that are given it.
        std::unique_ptr<FE::MoxMapEventItem> icon(FE::CreateEventIcon(kind, clip, {}, {}, {48, 48}, 0, true, 0, 5));
        icon->stateFlags = flags;
        return icon;
    }
    const std::string at = "_level0.OVERLAY_1.Screen.";
};

TEST_F(WorldMapSheetFixture, QuickRaceSprintWithoutARecordShowsThreeRows)
{
    FE::FEWMScreen* screen = PushDistrict();
    flow.careerMode = false;
    auto icon = MakeIcon(0, 0x10);
    movie.calls.clear();
    // The test library allows one capture of the output at a time, so each capture has to be read
    // back before the next one starts.
    testing::internal::CaptureStdout();
    screen->ShowEventInfoPopup(icon.get(), false, 264.0f);
    std::string said = testing::internal::GetCapturedStdout();
    // The sheet says where it was placed and what it shows.
    EXPECT_NE(said.find(", open form (3 row(s)) at x 394 on screen 79\n"), std::string::npos) << said;
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the text begins with these words.
    EXPECT_EQ(said.rfind("front end: world map: data sheet of ", 0), 0u) << said;
    EXPECT_TRUE(movie.Called(at + "SetEventInfoNumRows(3)"));
    EXPECT_TRUE(movie.Called(at + "ChangeMCPosition(rightMover.mciEventInfoPopup,394.000000,340.000000)"));
    EXPECT_TRUE(movie.Called(at + "SetEventInfoVisibility(true)"));
    // Right after the call the sheet counts as open but not yet as shown; the two flags must not
    // be treated as one.
    EXPECT_TRUE(screen->dataSheetOpen);
    EXPECT_FALSE(screen->dataSheetShown);
    EXPECT_EQ(game.sounds, std::vector<std::string>{"MAP_DATASHEET_IN"});
    // Shown again while open: no second "in" sound, and nothing said (it neither opened nor moved).
    testing::internal::CaptureStdout();
    screen->RefreshEventInfoPopup(icon.get());
    said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(game.sounds.size(), 1u);
    EXPECT_EQ(said, "");
}

TEST_F(WorldMapSheetFixture, HoverFormShowsTheBadgeAloneAndNoneWithoutFlags)
{
    FE::FEWMScreen* screen = PushDistrict();
    auto icon = MakeIcon(1, 0x41);
    movie.calls.clear();
    testing::internal::CaptureStdout();
    screen->ShowEventInfoPopup(icon.get(), true, -1.0f);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find(", hover form (STATE_QR_PLAYER, 1 row(s)) on screen 79\n"), std::string::npos) << said;
    const std::string badge = "rightMover.mciEventInfoPopup.mci_data_box_mc.icon_color";
    EXPECT_TRUE(movie.Called(at + "GotoAndPlayOrStop(" + badge + ",STATE_QR_PLAYER,stop)"));
    EXPECT_TRUE(movie.Called(at + "SetEventInfoNumRows(1)"));
    // The x of -1 asks for no placement, so the popup is left where the movie has it. Compare the
    // open form above, where 264 is sent as 394, which is 130 more.
    EXPECT_EQ(CountCalls(at + "ChangeMCPosition(rightMover.mciEventInfoPopup,"), 0u);
    // With no state flags there is no badge to choose, so the row count drops to 0 and the badge
    // is hidden explicitly; otherwise the one from the previous icon would stay.
    auto plain = MakeIcon(1, 0);
    movie.calls.clear();
    screen->ShowEventInfoPopup(plain.get(), true, -1.0f);
    EXPECT_TRUE(movie.Called(at + "SetEventInfoNumRows(0)"));
    EXPECT_TRUE(movie.Called(at + "ChangeMCVisibility(" + badge + ",false)"));
    screen->HideEventInfo();
    EXPECT_FALSE(screen->dataSheetOpen);
}

TEST_F(WorldMapSheetFixture, OpenStoryEventShowsItsDescriptionView)
{
    FE::FEWMScreen* screen = PushDistrict();
    auto icon = MakeIcon(10, 0x101);
    movie.calls.clear();
    screen->ShowEventInfoPopup(icon.get(), false, -1.0f);
    EXPECT_EQ(CountCalls(at + "SetEventInfoMissionView("), 1u);
    // The description takes the place of the rows, so the row count must not be sent at all, not
    // even as 0.
    EXPECT_EQ(CountCalls(at + "SetEventInfoNumRows("), 0u);
    EXPECT_TRUE(movie.Called(at + "ChangeMCVisibility(rightMover.mciEventInfoPopup.mci_data_box_mc.mciTlogo,true)"));
}

TEST_F(WorldMapSheetFixture, EventInfoPointComesFromTheMovie)
{
    FE::FEWMScreen* screen = PushDistrict();
    // The movie answers with text of the form "x:y". The popup's offset is taken off again: 400 -
    // 130 = 270 and 300 - 160 = 140. Text that cannot be read gives a fixed x of 250.
    movie.results[at + "GetEventInfoXY"] = "400:300";
    const FE::MapPoint p = screen->GetEventInfoXY();
    EXPECT_EQ(p.x, 270.0f);
    EXPECT_EQ(p.y, 140.0f);
    movie.results[at + "GetEventInfoXY"] = "junk";
    EXPECT_EQ(screen->GetEventInfoXY().x, 250.0f);
}

TEST_F(WorldMapScreenFixture, EndpointsShowAnOutrunsStartLineAndTheStartMarkerTheEventsStart)
{
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    ASSERT_NE(screen, nullptr);
    game.events = {MakeEvent(0x61, "E061", 4, 100, 100), MakeEvent(0x62, "E062", 0, 200, 200),
                   MakeEvent(0x63, "E063", 7, 300, 300), MakeEvent(0x64, "E064", 1, 400, 400)};
    // Starts are ground positions with the height in the middle. On the map, x is the third value
    // and y the first one negated, so {100, 0, 200} lands on (200, -100). Event 0x62 is left
    // without a start on purpose.
    game.starts[0x61] = {100.0f, 0.0f, 200.0f};
    game.starts[0x63] = {-30.0f, 1.0f, 40.0f};
    game.starts[0x64] = {0.0f, 0.0f, 0.0f};
    // Counted after opening the screen, so that only the markers are measured. The same sum is
    // checked again later to prove that further calls reuse the four markers and do not add more.
    const size_t before = screen->Icons().size();

    // An outrun: the start line on the event's start (its ground point), still; no finish line.
    movie.calls.clear();
    screen->ShowEventEndpoints(0x61);
    ASSERT_NE(screen->startMarker, nullptr);
    EXPECT_EQ(screen->Icons().size(), before + 4); // the four route markers, made once
    EXPECT_EQ(screen->startMarker->type, FE::MapIconType::kStartLine);
    EXPECT_EQ(screen->finishMarker->type, FE::MapIconType::kFinishLine);
    EXPECT_EQ(screen->waypointFirst->type, FE::MapIconType::kWaypoint);
    EXPECT_FLOAT_EQ(screen->startMarker->worldPoint.x, 200.0f);
    EXPECT_FLOAT_EQ(screen->startMarker->worldPoint.y, -100.0f);
    EXPECT_TRUE(screen->startMarker->visible);
    EXPECT_TRUE(screen->startMarker->enabled);
    EXPECT_FALSE(screen->finishMarker->visible);
    size_t still = 0;
    for (const std::string& c : movie.calls)
        still += c.find("GotoAndPlayOrStop(mciInEventIconStartLine,TypeNoDirection,stop)") != std::string::npos;
    EXPECT_EQ(still, 1u);

    // A sprint without its route shown changes nothing; a bounty hides the start line.
    screen->ShowEventEndpoints(0x62);
    EXPECT_TRUE(screen->startMarker->visible);
    screen->ShowEventEndpoints(0x63);
    EXPECT_FALSE(screen->startMarker->visible);
    EXPECT_EQ(screen->Icons().size(), before + 4);

    // The start marker: the first waypoint on the start; nothing for a start at the origin or none.
    screen->PlaceEventStartMarker(0x64);
    screen->PlaceEventStartMarker(0x62);
    EXPECT_FALSE(screen->waypointFirst->visible);
    screen->PlaceEventStartMarker(0x63);
    EXPECT_TRUE(screen->waypointFirst->visible);
    EXPECT_FLOAT_EQ(screen->waypointFirst->worldPoint.x, 40.0f);
    EXPECT_FLOAT_EQ(screen->waypointFirst->worldPoint.y, 30.0f);
    EXPECT_FALSE(screen->waypointNext->visible);

    // While a mission runs the next waypoint goes on its objective, with or without a start.
    flow.inEvent = true;
    flow.currentRaceType = 10;
    game.hasObjective = true;
    game.objective[0] = 5.0f;
    game.objective[2] = 7.0f;
    // Event 0 has no start, so the objective alone drives this. It uses the same change of axes: 5
    // and 7 become (7, -5).
    screen->PlaceEventStartMarker(0);
    EXPECT_TRUE(screen->waypointNext->visible);
    EXPECT_FLOAT_EQ(screen->waypointNext->worldPoint.x, 7.0f);
    EXPECT_FLOAT_EQ(screen->waypointNext->worldPoint.y, -5.0f);
    // Hiding the route takes every marker down again.
    screen->HideRoute();
    // Both flags are checked for each marker, since one that is hidden but still enabled would
    // also be wrong.
    for (const FE::MoxMapItem* marker : {screen->startMarker, screen->finishMarker, screen->waypointFirst, screen->waypointNext})
        EXPECT_FALSE(marker->visible || marker->enabled);
}
