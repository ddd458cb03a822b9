// The map's refresh in and out of an event (route, endpoints, start marker, racers, pursuit and
// tollbooth icons) and the data sheet's numeric rows (race times, cash with the repeat factor,
// counts).
#include "WorldMapTestSupport.h"
#include "game/core/attrib/AttribKey.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FEFrontEndData.h"
#include "game/frontend/worldmap/FEWMScreen.h"
#include "game/frontend/worldmap/UITrackMapStreamer.h"
#include "tools/lib/formats/frontend/FrontEndContentWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using WMRefreshKind = FE::IWorldMapServices::MapObjectKind;

// Fills a recording game and the flow's event state, pushes a district view screen, and checks
// what RefreshMap puts on the map and what the data sheet prints. Icons are counted by type, while
// the route, the markers and the waypoint are read from the screen itself. Tests that refresh one
// screen several times remove its icons first, so that one case's icons are not counted in the
// next. The route table is shared between tests and is therefore cleared in TearDown. A second
// fixture further down puts a game with a shop list in place of the usual one.
class WorldMapRefreshFixture : public WorldMapFixture {
protected:
    void TearDown() override
    {
        FERouteTable::Get().Clear();
        WorldMapFixture::TearDown();
    }
    // Builds a map object from world x and z, leaving its other fields at their defaults. The map
    // shows it at the ground point (z, -x), so At(10, 20) is expected at (20, -10).
    static FE::IWorldMapServices::MapObject At(float x, float z, int32_t role = 0)
    {
        FE::IWorldMapServices::MapObject o;
        o.position[0] = x;
        o.position[2] = z;
        o.role = role;
        return o;
    }
    size_t CountType(const FE::FEWMScreen* screen, int32_t type) const
    {
        size_t n = 0;
        for (const FE::MoxMapItem* icon : screen->Icons())
            n += icon->type == type;
        return n;
    }
    // Null when no icon has the type, so a caller checks the result before reading it.
    const FE::MoxMapItem* FirstOfType(const FE::FEWMScreen* screen, int32_t type) const
    {
        for (const FE::MoxMapItem* icon : screen->Icons())
            if (icon->type == type)
                return icon;
        return nullptr;
    }
    // A route of `segments` straight segments for an event.
    static void LoadRoute(uint32_t key, int segments)
    {
        nrtools::RouteSpec route;
        route.eventKey = key;
        route.start[0] = 100.0f;
        route.start[1] = -200.0f;
        nrtools::RouteSegmentSpec s;
        // The points become (0, 1), (2, 3), (4, 5) and (6, 7), which lie on one line.
        for (int i = 0; i < 8; ++i)
            s.points[i] = float(i);
        s.distances[1] = 10.0f;
        // All segments are copies of the same one. The tests look at how many curves are shown,
        // not at where they run.
        route.segments.assign(size_t(segments), s);
        const std::vector<uint8_t> image = nrtools::WriteRouteTable({route});
        // A failed assertion in a void helper leaves the helper and not the test, so the test
        // would go on without a route and fail at its own checks.
        ASSERT_EQ(FERouteTable::Get().Load(image.data(), image.size()), FERouteTable::LoadResult::Ok);
    }
};

TEST_F(WorldMapRefreshFixture, ARunningRaceShowsItsRouteRacersAndNoEventIcons)
{
    game.events.push_back(MakeEvent(0x61, "E101", 0, 1536, 1536));
    game.runningKey = 0x61;
    // The recording game keeps its objects by the numeric value of their kind. The three positions
    // differ, so the first racer can be recognised by its place.
    game.objects[int32_t(WMRefreshKind::kRacer)] = {At(10, 20), At(30, 40), At(50, 60)};
    LoadRoute(0x61, 12);
    flow.inEvent = true;
    flow.currentRaceType = 0;
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    screen->RefreshMap();
    EXPECT_EQ(CountType(screen, FE::MapIconType::kEvent), 0u); // in an event no event icons
    EXPECT_EQ(CountType(screen, FE::MapIconType::kRacer), 3u);
    EXPECT_TRUE(screen->routeShown);
    // One curve for each of the 12 segments that were loaded.
    EXPECT_EQ(screen->RouteCurveCount(), 12);
    // The racers are clip icons of their symbol, at their ground points (z, -x).
    EXPECT_EQ(CountCalls("_level0.OVERLAY_1.Screen.CreateChildIcon(mcInEventIconRacerRacing,"), 3u);
    const FE::MoxMapItem* racer = FirstOfType(screen, FE::MapIconType::kRacer);
    ASSERT_NE(racer, nullptr);
    EXPECT_FLOAT_EQ(racer->worldPoint.x, 20.0f);
    EXPECT_FLOAT_EQ(racer->worldPoint.y, -10.0f);
    // Racers have no size of their own here: they are expected at the size the map uses for the
    // player's car.
    EXPECT_FLOAT_EQ(racer->size.x, FE::GetMapIconSize(1, FE::MapIconType::kPlayerCar));
    // A sprint's start line stays hidden (only outruns and highway battles show it).
    ASSERT_NE(screen->startMarker, nullptr);
    EXPECT_FALSE(screen->startMarker->visible);
}

TEST_F(WorldMapRefreshFixture, AnOutrunShowsItsStartLineAtTheRoutesStart)
{
    game.events.push_back(MakeEvent(0x62, "E102", 4, 1536, 1536));
    game.runningKey = 0x62;
    // World (5, 0, 7) gives the ground point (7, -5). The position is looked up by the running
    // event's key, so the two keys must match.
    game.starts[0x62] = {5.0f, 0.0f, 7.0f};
    flow.inEvent = true;
    flow.currentRaceType = 4;
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    screen->RefreshMap();
    ASSERT_NE(screen->startMarker, nullptr);
    EXPECT_TRUE(screen->startMarker->visible);
    // No route for it: the start is the event's start position's ground point.
    EXPECT_FLOAT_EQ(screen->startMarker->worldPoint.x, 7.0f);
    EXPECT_FLOAT_EQ(screen->startMarker->worldPoint.y, -5.0f);
    // Without a route there is no end point to mark, so the finish stays hidden although the start
    // is shown.
    EXPECT_FALSE(screen->finishMarker->visible);
}

TEST_F(WorldMapRefreshFixture, AMissionShowsItsRacersByRoleAndTheObjective)
{
    game.runningKey = 0x70;
    game.hasObjective = true;
    game.objective[0] = 3.0f;
    game.objective[2] = 9.0f;
    // One racer for each role from 0 to 3. Each of the four symbols must then be created exactly
    // once; a role drawn with another's symbol would leave one count at 0 and another at 2.
    game.objects[int32_t(WMRefreshKind::kMissionRacer)] = {At(1, 1, 1), At(2, 2, 2), At(3, 3, 3), At(4, 4, 0)};
    flow.inEvent = true;
    flow.currentRaceType = 10;
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    screen->RefreshMap();
    for (const char* symbol : {"mcInEventIconRacerAlly", "mcInEventIconRacerThug", "mcInEventIconRacerBoss",
                               "mcInEventIconRacerRacing"})
        EXPECT_EQ(CountCalls(std::string("_level0.OVERLAY_1.Screen.CreateChildIcon(") + symbol + ","), 1u) << symbol;
    // The boss has the same icon type as the other racers, so it is told apart by its size of 32.
    size_t bosses = 0;
    for (const FE::MoxMapItem* icon : screen->Icons())
        if (icon->type == FE::MapIconType::kRacer && icon->size.x == 32.0f)
            ++bosses;
    EXPECT_EQ(bosses, 1u); // the boss is drawn larger on the district view
    ASSERT_NE(screen->waypointNext, nullptr);
    EXPECT_TRUE(screen->waypointNext->visible);
    // The objective's x of 3 and z of 9 become the ground point (9, -3).
    EXPECT_FLOAT_EQ(screen->waypointNext->worldPoint.x, 9.0f);
    EXPECT_FLOAT_EQ(screen->waypointNext->worldPoint.y, -3.0f);
}

// Missions and outruns draw the navigation route's line (one curve a step); races draw their own
// route and never the navigation's; without a route nothing is drawn.
TEST_F(WorldMapRefreshFixture, MissionsAndOutrunsDrawTheNavigationRoute)
{
    FE::IWorldMapServices::RouteCurve step;
    for (int i = 0; i < 8; ++i)
        step.points[i] = float(i * 10);
    const struct {
        int32_t raceType;
        size_t steps;
        bool shown;
        int32_t curves;
    } cases[] = {{10, 3, true, 3}, {4, 2, true, 2}, {10, 0, false, 0}, {1, 3, false, 0}};
    // The last two cases draw nothing for different reasons: the mission has no steps to draw,
    // while the race of type 1 has three steps on offer and must ignore them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raceType);
        game.activeRoute.assign(c.steps, step);
        // With no running event key there is no route record to find, so any curve that is counted
        // must come from the navigation steps.
        game.runningKey = 0;
        flow.inEvent = true;
        flow.currentRaceType = c.raceType;
        // A new screen for each case, so that a route shown earlier cannot carry over into this
        // one.
        FE::FEWMDistrictViewScreen* screen = PushDistrict();
        screen->RefreshMap();
        EXPECT_EQ(screen->routeShown, c.shown);
        EXPECT_EQ(screen->RouteCurveCount(), c.curves);
        EXPECT_EQ(screen->routeRecord, nullptr) << "the navigation route is no event's route record";
    }
}

TEST_F(WorldMapRefreshFixture, APursuitOutsideAnEventShowsItsIconsAndNoEventOrShopIcons)
{
    struct Case {
        bool coolingDown;
        size_t breakers, hidingSpots, cops, helicopters, roadBlocks, spikes;
    };
    const Case cases[] = {
        {false, 2, 0, 1, 1, 1, 1}, // chased: breakers, the police and their blocks
        {true, 0, 1, 0, 0, 0, 0},  // cooling down: only the hiding spots
    };
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    for (const Case& c : cases) {
        // The event is there to be shown, so a count of 0 means that the pursuit hides it and not
        // that the list was empty.
        game.events = {MakeEvent(0x61, "E101", 0, 1536, 1536)};
        game.pursuit = true;
        game.coolingDown = c.coolingDown;
        game.objects[int32_t(WMRefreshKind::kPursuitBreaker)] = {At(1, 1), At(2, 2)};
        game.objects[int32_t(WMRefreshKind::kHidingSpot)] = {At(3, 3)};
        // The role splits one kind of object into two icon types. Role 0 is counted as a police
        // car and role 1 as a helicopter; among the road blocks below, role 1 is counted as a
        // spike strip.
        game.objects[int32_t(WMRefreshKind::kPursuitCop)] = {At(4, 4, 0), At(5, 5, 1)};
        game.objects[int32_t(WMRefreshKind::kRoadBlock)] = {At(6, 6, 0), At(7, 7, 1)};
        // The screen is shared by both cases. Without this, the icons of the chase would still be
        // counted while cooling down.
        screen->RemoveAllIcons();
        screen->RefreshMap();
        EXPECT_EQ(CountType(screen, FE::MapIconType::kEvent), 0u);
        EXPECT_EQ(CountType(screen, FE::MapIconType::kShop), 0u);
        EXPECT_EQ(CountType(screen, FE::MapIconType::kPursuitBreaker), c.breakers) << c.coolingDown;
        EXPECT_EQ(CountType(screen, FE::MapIconType::kHidingSpot), c.hidingSpots) << c.coolingDown;
        EXPECT_EQ(CountType(screen, FE::MapIconType::kPursuitCop), c.cops) << c.coolingDown;
        EXPECT_EQ(CountType(screen, FE::MapIconType::kHelicopter), c.helicopters) << c.coolingDown;
        EXPECT_EQ(CountType(screen, FE::MapIconType::kRoadBlock), c.roadBlocks) << c.coolingDown;
        EXPECT_EQ(CountType(screen, FE::MapIconType::kSpikeStrip), c.spikes) << c.coolingDown;
    }
}

TEST_F(WorldMapRefreshFixture, TollboothsOnlyInACheckpointRaceAndNoPursuitIconsInOtherKinds)
{
    // Tollbooths, breaker and pursuit are the same in every case, so only the race type can change
    // the counts.
    game.objects[int32_t(WMRefreshKind::kTollbooth)] = {At(1, 1), At(2, 2)};
    game.objects[int32_t(WMRefreshKind::kPursuitBreaker)] = {At(1, 1)};
    game.pursuit = true;
    struct Case {
        int32_t raceType;
        size_t tollbooths, breakers;
    };
    // Checkpoint (2): tollbooths and, as a race, the pursuit; type 3 is none of race, mission or
    // challenge, so its pursuit is not shown.
    const Case cases[] = {{2, 2, 1}, {0, 0, 1}, {3, 0, 0}, {8, 0, 1}};
    // Types 0 and 8 show the breaker without tollbooths, and type 3 shows neither, which separates
    // the two rules from each other.
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    for (const Case& c : cases) {
        flow.inEvent = true;
        flow.currentRaceType = c.raceType;
        screen->RemoveAllIcons();
        screen->RefreshMap();
        EXPECT_EQ(CountType(screen, FE::MapIconType::kTollbooth), c.tollbooths) << c.raceType;
        EXPECT_EQ(CountType(screen, FE::MapIconType::kPursuitBreaker), c.breakers) << c.raceType;
    }
}

TEST_F(WorldMapRefreshFixture, NumericSheetRowsFormatTimesCashAndCounts)
{
    FEInstallTimeFormatter(); // the front end's time texts, as at start-up
    // The figures are kept by event key and sheet row. Rows 2, 3, 6 and 7 are printed as times,
    // row 4 as cash, and rows 8 and 9 as counts.
    game.numbers[{0x61, 2}] = 75.5f;  // best time, over a minute
    game.numbers[{0x61, 3}] = 42.25f; // second time, under a minute
    game.numbers[{0x61, 4}] = 1000.0f;
    game.numbers[{0x61, 6}] = 12.4f;
    game.numbers[{0x61, 7}] = 90.0f;
    game.numbers[{0x61, 8}] = 12.4f;
    game.numbers[{0x61, 9}] = 12.4f;
    game.repeatFactor = 0.5f;
    game.events.push_back(MakeEvent(0x61, "E101", 0, 1536, 1536));
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    screen->RefreshMap();
    // The cast relies on EventIcons giving event items, and `at` throws instead of reading past
    // the end if the refresh made no icon.
    auto* icon = static_cast<FE::MoxMapEventItem*>(EventIcons(screen).at(0));
    char t75[64], t42[64], t90[64], t12[64], zero[64];
    FE::FEWMScreen::FormatSheetTime(t75, sizeof t75, 75.5f);
    FE::FEWMScreen::FormatSheetTime(t42, sizeof t42, 42.25f);
    FE::FEWMScreen::FormatSheetTime(t90, sizeof t90, 90.0f);
    FE::FEWMScreen::FormatSheetTime(t12, sizeof t12, 12.4f);
    FE::FEWMScreen::FormatSheetTime(zero, sizeof zero, 0.0f);
    // The expected times come from the formatter under test, so two of them are pinned to literal
    // text: 75.5 seconds is one minute and 15.50 seconds.
    EXPECT_STREQ(t75, "1:15.50");
    EXPECT_STREQ(t42, "42.25"); // the short form under a minute
    struct Case {
        int32_t code;
        std::string text;
    };
    // 12.4 is used for rows 6, 8 and 9 to show that the row picks the format: a time in row 6, a
    // whole 12 in the other two. Cash is the full 1000 here because no attempt is recorded yet.
    // Row 11 has no figure and gives an empty text.
    const Case cases[] = {{2, t75}, {3, t42}, {4, "1000"}, {6, t12}, {7, t90}, {8, "12"}, {9, "12"}, {11, ""}};
    for (const Case& c : cases) {
        char value[64];
        screen->FormatDataSheetValue(value, sizeof value, icon, c.code);
        EXPECT_EQ(std::string(value), c.text) << c.code;
    }
    // A completed (attempt value 2 or more) or dominated (bit 8) event pays the repeat factor.
    for (int32_t attempt : {2, 8 | 1}) {
        // The attempts are written straight into the screen without another refresh, and the next
        // formatting call must already use them: 1000 times the factor 0.5 is 500.
        screen->attempts[0x61] = attempt;
        char value[64];
        screen->FormatDataSheetValue(value, sizeof value, icon, 4);
        EXPECT_STREQ(value, "500") << attempt;
    }
    screen->attempts[0x61] = 1; // attempted, not completed
    char value[64];
    screen->FormatDataSheetValue(value, sizeof value, icon, 4);
    EXPECT_STREQ(value, "1000");
    // Without the data interface every figure is 0.
    game.mapData = false;
    // The game still holds the figures set above, such as 75.5 for row 2. The zeros therefore come
    // from the missing map data and not from missing numbers.
    for (int32_t code : {2, 3, 6, 7}) {
        screen->FormatDataSheetValue(value, sizeof value, icon, code);
        EXPECT_STREQ(value, zero) << code;
    }
    screen->FormatDataSheetValue(value, sizeof value, icon, 9);
    EXPECT_STREQ(value, "0");
    // Without an icon the value is empty.
    screen->FormatDataSheetValue(value, sizeof value, nullptr, 2);
    EXPECT_STREQ(value, "");
}

TEST_F(WorldMapRefreshFixture, SheetTimesOfBadFiguresStayBounded)
{
    // Small on purpose: a figure of 1.0e30 has far more digits than eight characters can hold.
    char text[8];
    // NaN compares false with every number, so a check for values that are too large or too small
    // would not catch it by itself.
    for (float seconds : {1.0e30f, -1.0e30f, std::nanf("")}) {
        // Filled with a character other than the terminator, so a terminator found afterwards was
        // written by the formatter. The search is limited to the buffer's size and cannot run past
        // it.
        std::memset(text, 'x', sizeof text);
        FE::FEWMScreen::FormatSheetTime(text, sizeof text, seconds);
        EXPECT_NE(std::memchr(text, '\0', sizeof text), nullptr);
    }
}

} // namespace

namespace {

// A recording game whose shops a test can set. The list is copied out over whatever the caller's
// vector held.
class WorldMapShopGame : public WorldMapRecordingGame {
public:
    void Shops(std::vector<MapShop>& out) override { out = shops; }
    std::vector<MapShop> shops;
};

class WorldMapShopFixture : public WorldMapFixture {
protected:
    void SetUp() override
    {
        WorldMapFixture::SetUp();
        // Done after the base set-up, so that this game is the one the map asks. Tests of this
        // fixture must therefore fill `shopGame`; changes to the base fixture's `game` would have
        // no effect on the map.
        FE::SetWorldMapServices(&shopGame);
    }
    WorldMapShopGame shopGame;
};

TEST_F(WorldMapShopFixture, TheCareersShopsAreOnTheCareerDistrictViewOnly)
{
    FE::IWorldMapServices::MapShop third;
    // A shop is recognised by the key of its name, and the index counts from 0, so "showroom3" is
    // expected at index 2.
    third.key = Attrib::StringToKey("showroom3");
    third.mapX = 1536.0f;
    third.mapY = 1536.0f;
    FE::IWorldMapServices::MapShop other;
    // A key that matches no showroom. The shop is still shown, with index 0.
    other.key = 0x1234u;
    shopGame.shops = {third, other};
    FE::FEWMDistrictViewScreen* screen = PushDistrict();
    screen->RefreshMap();
    std::vector<const FE::MoxMapShopItem*> shops;
    for (const FE::MoxMapItem* icon : screen->Icons())
        if (icon->type == FE::MapIconType::kShop)
            shops.push_back(static_cast<const FE::MoxMapShopItem*>(icon));
    // Asserted before the entries are indexed. The order is that of the game's list, with the
    // showroom first.
    ASSERT_EQ(shops.size(), 2u);
    EXPECT_EQ(shops[0]->shopIndex, 2);
    EXPECT_EQ(shops[0]->shopKey, third.key);
    EXPECT_EQ(shops[1]->shopIndex, 0); // not one of the six showrooms
    // Shops are given in map coordinates, unlike racers and police, so the expected point goes
    // through MapToWorld and not through (z, -x).
    const FE::MapPoint world = FE::UITrackMapStreamer::MapToWorld({1536.0f, 1536.0f});
    EXPECT_FLOAT_EQ(shops[0]->worldPoint.x, world.x);
    EXPECT_FLOAT_EQ(shops[0]->worldPoint.y, world.y);
    EXPECT_FLOAT_EQ(shops[0]->size.x, 32.0f);
    EXPECT_EQ(CountCalls("_level0.OVERLAY_1.Screen.CreateChildIcon(mcInEventIconShop,"), 2u);

    // Quick-race mode has no shops; neither does a pursuit.
    for (int round = 0; round < 2; ++round) {
        // Each round has one reason to hide the shops: round 0 leaves career mode with no pursuit,
        // round 1 returns to it with a pursuit running. The game still offers both shops in each
        // round.
        flow.careerMode = round != 0;
        shopGame.pursuit = round != 0;
        screen->RemoveAllIcons();
        screen->RefreshMap();
        for (const FE::MoxMapItem* icon : screen->Icons())
            EXPECT_NE(icon->type, FE::MapIconType::kShop) << round;
    }
}

} // namespace
