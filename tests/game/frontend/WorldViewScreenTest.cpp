// The world view: its fixed city layout on both screen widths, the district highlighting as the
// cursor crosses zone boundaries, and the statistics popup's toggling and paging.
#include "WorldMapTestSupport.h"

#include "game/engine/Seam.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/worldmap/FEWMDistrictViewScreen.h"
#include "game/frontend/worldmap/FEWMWorldViewScreen.h"
#include "game/frontend/worldmap/FEWMWorldViewStateManager.h"
#include "game/frontend/worldmap/FEWorldMapFeatured.h"
#include "game/frontend/worldmap/WorldMapStatistics.h"
#include "game/render/public/IRenderWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Four districts as vertical bands of the city: district n holds world x in [-8000 + 3000 n,
// -5000 + 3000 n); a zone of another type never matches.
class WorldViewZones : public IRenderWorld {
public:
    // The second coordinate plays no part, so tests steer by x alone: -7000 lies in district 0,
    // -4000 in 1, -1000 in 2, and 9000 is past the last band, which ends at 4000. A non-null
    // previous gets null, so a search that continues from an earlier hit ends after one zone.
    const WorldZone* FindZone(float x, float y, int32_t type, const WorldZone* previous) override
    {
        (void)y;
        if (previous != nullptr || type < 50 || type > 53)
            return nullptr;
        const int32_t n = type - 50;
        const float left = -8000.0f + 3000.0f * float(n);
        // The bands are half open, so x = -5000 belongs to district 1 and not to district 0, and
        // no point matches two types.
        if (x < left || x >= left + 3000.0f)
            return nullptr;
        // One member serves all the answers: a later match overwrites what an earlier returned
        // pointer shows, and the pointer is good only as long as the fixture's zones object.
        zone.type = type;
        return &zone;
    }
    WorldZone zone;
};

// Runs the screen against the banded zones and gives the tests short forms for asking what the
// recorded movie calls and sounds contain. The zones are a member, so they outlive their
// installation in the seam.
class WorldViewFixture : public WorldMapFixture {
protected:
    void SetUp() override
    {
        WorldMapFixture::SetUp();
        // Install hands back the world that was there before, which TearDown needs to leave the
        // seam as it was found for the next test.
        previousWorld = Seam<IRenderWorld>::Install(&zones);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the seam gives up its pointer to zones before the
        // base fixture is torn down.
        Seam<IRenderWorld>::Install(previousWorld);
        WorldMapFixture::TearDown();
    }
    // The recorded calls without their object paths: "<name>(a,b)".
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> out;
        for (const std::string& c : movie.calls) {
            // The search for the last dot runs backwards from the opening parenthesis, so dots
            // inside the arguments are kept: "a.b.Show(c.d,1)" becomes "Show(c.d,1)". Without a
            // parenthesis find gives npos and the whole string is searched.
            const size_t dot = c.rfind('.', c.find('('));
            out.push_back(dot == std::string::npos ? c : c.substr(dot + 1));
        }
        return out;
    }
    bool HasCall(const std::string& call) const
    {
        const std::vector<std::string> calls = Calls();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // Counts the calls that start with the prefix, after their object paths have been cut. A
    // prefix may end in the middle of a clip name and so cover several clips at once.
    size_t CountBare(const std::string& prefix) const
    {
        size_t n = 0;
        for (const std::string& c : Calls())
            n += c.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
    bool HasSound(const std::string& name) const
    {
        return std::find(game.sounds.begin(), game.sounds.end(), name) != game.sounds.end();
    }
    // Clears both recordings after placing the cursor and before the update, so that the checks
    // after a move see that move's effects alone. The y value stays 0, as the zones ignore it.
    void MoveTo(FE::FEWMWorldViewScreen& screen, float x)
    {
        screen.Cursor()->worldPoint = {x, 0.0f};
        movie.calls.clear();
        game.sounds.clear();
        screen.UpdateHoveredDistrict();
    }
    WorldViewZones zones;
    IRenderWorld* previousWorld = nullptr;
};

} // namespace

TEST_F(WorldViewFixture, TheCityLayoutOnBothScreenWidthsAndItsInverse)
{
    FE::FEWMWorldViewScreen screen;
    screen.SetLevel(1);
    EXPECT_EQ(screen.GetMapKind(), 2);
    // The world point (-7450, 6700) is the top left corner of the city square and lands on the
    // screen at (538, -25). World y grows upwards and screen y downwards, hence the negative y
    // scale below.
    const FE::MapPoint corner = screen.WorldToScreen({-7450.0f, 6700.0f});
    EXPECT_FLOAT_EQ(corner.x, 538.0f);
    EXPECT_FLOAT_EQ(corner.y, -25.0f);
    // The opposite corner of the square: 11660 world units to the right and down span 688 pixels
    // on both axes, a scale of about 0.059.
    const FE::MapPoint far = screen.WorldToScreen({-7450.0f + 11660.0f, 6700.0f - 11660.0f});
    EXPECT_FLOAT_EQ(far.x, 538.0f + 688.0f);
    EXPECT_FLOAT_EQ(far.y, 688.0f - 25.0f);
    const float* m = screen.GetMapTransform();
    EXPECT_FLOAT_EQ(m[0], 688.0f / 11660.0f);
    EXPECT_FLOAT_EQ(m[5], -688.0f / 11660.0f);
    EXPECT_FLOAT_EQ(m[10], 1.0f);
    // The translation is where the world origin lands: 538 + 7450 x 688 / 11660 = 977.588 across
    // and 6700 x 688 / 11660 - 25 = 370.334 down.
    EXPECT_FLOAT_EQ(m[12], 977.5883f);
    EXPECT_FLOAT_EQ(m[13], 370.33447f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);

    // On the 960-wide screen x shifts by 140 and the transform's x translation is 677.5883.
    screen.UpdateWidescreen(960.0f);
    EXPECT_FLOAT_EQ(screen.WorldToScreen({-7450.0f, 6700.0f}).x, 538.0f - 140.0f);
    // The matrix moves by 300 (977.5883 to 677.5883) while WorldToScreen moves by 140, so neither
    // shift can be derived from the other.
    EXPECT_FLOAT_EQ(screen.GetMapTransform()[12], 677.5883f);
    EXPECT_TRUE(HasCall("UpdateWidescreen()"));
    for (float width : {960.0f, 1280.0f}) {
        screen.UpdateWidescreen(width);
        const FE::MapPoint world{1234.5f, -2345.5f};
        // Going back to the world divides by the scale, which enlarges a rounding error in pixels
        // about 17 times. That is why the tolerance is 0.01 and not an exact float comparison.
        const FE::MapPoint back = screen.ScreenToWorld(screen.WorldToScreen(world));
        EXPECT_NEAR(back.x, world.x, 0.01f) << width;
        EXPECT_NEAR(back.y, world.y, 0.01f) << width;
    }
}

TEST_F(WorldViewFixture, DistrictsHighlightAsTheCursorCrossesThem)
{
    FE::FEWMWorldViewScreen screen;
    screen.SetLevel(1);
    // -1 stands for no district, the state before the first update.
    EXPECT_EQ(screen.hoveredDistrict, -1);
    // Only the first move is captured. GetCapturedStdout ends the capture, so output from the
    // later moves goes to the console as usual.
    testing::internal::CaptureStdout();
    MoveTo(screen, -7000.0f); // district 0 from none
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_EQ(screen.hoveredDistrict, 0);
    // The summary says what it showed: no events under the career's filter 0 in district 0 (four
    // rows, all zero).
    EXPECT_NE(said.find("front end: world map: district 0's summary shown with 4 row(s) under filter 0 on screen"),
              std::string::npos)
        << said;
    EXPECT_TRUE(HasSound("MAP_WORLD_DISTRICT_OVER"));
    EXPECT_TRUE(HasSound("MAP_DATASHEET_IN"));
    // The arguments are the district, whether it is shown, and whether this is a switch between
    // two districts. Coming from no district gives "no".
    EXPECT_TRUE(HasCall("SetSummaryInfoVisibility(0,true,no)"));
    EXPECT_TRUE(HasCall("CityHighlightToggle(0,true)"));

    MoveTo(screen, -6900.0f); // the same district: nothing
    EXPECT_TRUE(movie.calls.empty());
    EXPECT_TRUE(game.sounds.empty());

    // Straight to the next district: no datasheet sounds, "yes" as the switch flag.
    MoveTo(screen, -4000.0f);
    EXPECT_EQ(screen.hoveredDistrict, 1);
    EXPECT_FALSE(HasSound("MAP_DATASHEET_OUT"));
    EXPECT_FALSE(HasSound("MAP_DATASHEET_IN"));
    EXPECT_FALSE(HasSound("MAP_WORLD_DISTRICT_AWAY"));
    EXPECT_TRUE(HasSound("MAP_WORLD_DISTRICT_OVER"));
    // A direct switch leaves the old district and enters the new one in a single update, and both
    // summary calls carry "yes". The datasheet therefore stays up, which is why neither its in nor
    // its out sound is heard.
    EXPECT_TRUE(HasCall("SetSummaryInfoVisibility(0,false,yes)"));
    EXPECT_TRUE(HasCall("CityHighlightToggle(0,false)"));
    EXPECT_TRUE(HasCall("SetSummaryInfoVisibility(1,true,yes)"));
    EXPECT_TRUE(HasCall("CityHighlightToggle(1,true)"));

    MoveTo(screen, 9000.0f); // off the city
    EXPECT_EQ(screen.hoveredDistrict, -1);
    EXPECT_TRUE(HasSound("MAP_DATASHEET_OUT"));
    EXPECT_TRUE(HasSound("MAP_WORLD_DISTRICT_AWAY"));
    // Leaving for empty space is no switch, so the flag is "no" again and the datasheet's closing
    // sound returns.
    EXPECT_TRUE(HasCall("SetSummaryInfoVisibility(1,false,no)"));
    EXPECT_TRUE(HasCall("CityHighlightToggle(1,false)"));
}

TEST_F(WorldViewFixture, WithTheStatisticsOpenDistrictsOnlyToggleTheHighlight)
{
    FE::FEWMWorldViewScreen screen;
    screen.SetLevel(1);
    MoveTo(screen, -7000.0f);
    movie.calls.clear();
    game.sounds.clear();
    // Opening the popup hides the summary of the hovered district but does not forget the
    // district, so the next move still has a highlight to switch off.
    screen.ToggleStatsPopup();
    EXPECT_TRUE(screen.statsOpen);
    EXPECT_TRUE(HasCall("SetSummaryInfoVisibility(0,false,no)"));
    EXPECT_TRUE(HasCall("SetStatsInfoVisibility(true)"));
    EXPECT_TRUE(HasSound("MAP_WORLD_STATUS_APPEAR"));
    EXPECT_TRUE(HasCall("ChangeMCVisibility(rightMover.ConsoleHelp.help_b2_mc,true)"));
    EXPECT_TRUE(HasCall("ChangeMCVisibility(rightMover.ConsoleHelp.help_a_mc,false)"));
    EXPECT_FALSE(screen.Cursor()->enabled);

    MoveTo(screen, -4000.0f);
    EXPECT_TRUE(game.sounds.empty());
    // Comparing the whole list proves that no summary call was sent, and also fixes the order: the
    // old highlight goes off before the new one comes on.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CityHighlightToggle(0,false)", "CityHighlightToggle(1,true)"}));

    // Closing enters the hovered district again without its sounds.
    movie.calls.clear();
    game.sounds.clear();
    screen.ToggleStatsPopup();
    EXPECT_FALSE(screen.statsOpen);
    // The exact list shows that re-entering the hovered district stays silent, with neither the
    // district's nor the datasheet's sound beside the popup's own.
    EXPECT_EQ(game.sounds, (std::vector<std::string>{"MAP_WORLD_STATUS_DISAPPEAR"}));
    EXPECT_TRUE(HasCall("SetStatsInfoVisibility(false)"));
    // The summary is for district 1, the one under the cursor now, and not for district 0, which
    // was hovered when the popup opened.
    EXPECT_TRUE(HasCall("SetSummaryInfoVisibility(1,true,no)"));
    EXPECT_TRUE(HasCall("ChangeMCVisibility(rightMover.ConsoleHelp.help_b2_mc,false)"));
    EXPECT_TRUE(screen.Cursor()->enabled);
}

TEST_F(WorldViewFixture, StatisticsPagesWrapAndTheHintPlaysOnce)
{
    FE::FEWMWorldViewScreen screen;
    screen.SetLevel(1);
    screen.ToggleStatsPopup();
    movie.calls.clear();
    game.sounds.clear();
    screen.ChangeStatsPage(-1); // "previous" from page 0 goes to page 2
    // The pages run from 0 to 2 and wrap both ways: one step back from 0 gives 2, and the step
    // forward from 2 below gives 0.
    EXPECT_EQ(screen.statsPage, 2);
    EXPECT_EQ(game.sounds, (std::vector<std::string>{"MAP_DATASHEET_PAGE_PREV"}));
    // The flag is kept in the flow and not in the screen. It is set by the first page change,
    // which is what keeps the bumper from playing on later ones.
    EXPECT_TRUE(flow.statsHintShown);
    // The name is cut short on purpose, so that the one prefix counts every bumper clip whose name
    // goes on from here. The first page change plays two of them.
    const std::string bump = "GotoAndPlayOrStop(rightMover.mciStatsPopup.mci_data_box_mc.mcBumper.mc_bump";
    EXPECT_EQ(CountBare(bump), 2u);
    movie.calls.clear();
    screen.ChangeStatsPage(1);
    EXPECT_EQ(screen.statsPage, 0);
    EXPECT_EQ(CountBare(bump), 0u);
    screen.ChangeStatsPage(1);
    EXPECT_EQ(screen.statsPage, 1);
}

TEST_F(WorldViewFixture, TheRoadNetworkCoversTheWorldBox)
{
    FE::FEWMWorldViewScreen screen;
    screen.SetLevel(1);
    // SetLevel has recorded calls of its own. Clearing them leaves what LayoutMap sends, so the
    // count below cannot be mixed with earlier layout calls.
    movie.calls.clear();
    screen.LayoutMap();
    float w = 0, h = 0, x = 0, y = 0;
    int parsed = 0;
    for (const std::string& c : Calls()) {
        // A complete match reads two numbers and returns 2, and a call of another name returns 0.
        // A total of 4 with the values below therefore means one size call and one position call.
        parsed += std::sscanf(c.c_str(), "ChangeMCSize(mciRoadNetwork,%f,%f)", &w, &h);
        parsed += std::sscanf(c.c_str(), "ChangeMCPosition(mciRoadNetwork,%f,%f)", &x, &y);
    }
    ASSERT_EQ(parsed, 4);
    // The road network covers 12000 world units, more than the 11660 of the city square, so its
    // clip is larger than the square's 688 pixels: about 708.
    EXPECT_NEAR(w, 12000.0f / 11660.0f * 688.0f, 1e-3f);
    EXPECT_NEAR(h, 12000.0f / 11660.0f * 688.0f, 1e-3f);
    // 5450 is the distance from the square's left edge at -7450 to world x -2000, and 6700 the
    // distance from its top edge to world y 0. The clip is thus placed at the screen point of
    // (-2000, 0), by the same scale and offsets as WorldToScreen.
    EXPECT_NEAR(x, 5450.0f / 11660.0f * 688.0f + 538.0f, 1e-3f);
    EXPECT_NEAR(y, 6700.0f / 11660.0f * 688.0f - 25.0f, 1e-3f);
}

namespace {

// Drives the screen through its state manager, with pad buttons and frame times, where the base
// fixture's tests call the screen directly.
class WorldViewFlowFixture : public WorldViewFixture {
protected:
    // Returns the entered screen, which may be null. A function with a return value cannot use the
    // ASSERT macros, so each test checks the pointer itself before using it.
    FE::FEWMWorldViewScreen* Enter(int32_t type = 0)
    {
        view = std::make_unique<FEWMWorldViewStateManager>(type);
        EXPECT_EQ(view->GetState(), FEWMWorldViewStateManager::kScreenEntering);
        FEScreenManager::Get().Update(); // the screen is pushed and enters
        // Only the end of the entering state is checked here, because the state that follows
        // depends on the game: browsing normally, the save prompt when a save is pending.
        EXPECT_NE(view->GetState(), FEWMWorldViewStateManager::kScreenEntering);
        return view->Screen();
    }
    void Wait(float seconds)
    {
        // An eighth of a second is exact in binary, so the sum carries no rounding error and
        // Wait(0.5f) runs exactly four frames.
        for (float t = 0.0f; t < seconds; t += 0.125f)
            view->UpdateWithFrameTime(0.125f);
    }
    void TearDown() override
    {
        // The manager must go before the base TearDown takes away the zones seam and the rest of
        // the set-up. As a member it would otherwise live on until the fixture's destructor.
        view.reset();
        WorldViewFixture::TearDown();
    }
    std::unique_ptr<FEWMWorldViewStateManager> view;
};

} // namespace

TEST_F(WorldViewFlowFixture, BackClosesTheStatisticsFirstAndAcceptOnADistrictLeavesWithThree)
{
    FE::FEWMWorldViewScreen* screen = Enter();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(FEWMWorldViewStateManager::Current(), view.get());
    EXPECT_EQ(view->GetState(), FEWMWorldViewStateManager::kBrowsing);
    screen->Cursor()->worldPoint = {-7000.0f, 0.0f};
    // Moving the cursor point alone changes nothing. The district is looked up when this is
    // called, and accept needs a hovered district.
    screen->UpdateHoveredDistrict();
    ASSERT_EQ(screen->hoveredDistrict, 0);

    view->OnPadAccept(); // within the cool-down: ignored
    EXPECT_EQ(view->GetExitCode(), FEStateManager::kNoExitCode);
    // Lets the cool-down from entering run out. Without it the buttons below would be ignored just
    // like the accept above.
    Wait(0.5f);
    view->OnPadButton4();
    ASSERT_TRUE(screen->statsOpen);
    view->OnPadAccept(); // the statistics are open: nothing
    EXPECT_EQ(view->GetExitCode(), FEStateManager::kNoExitCode);
    view->OnPadBack(); // closes the popup
    EXPECT_FALSE(screen->statsOpen);
    EXPECT_EQ(view->GetExitCode(), FEStateManager::kNoExitCode);
    // The same button that did nothing while the popup was open now leaves, with no wait after the
    // closing.
    view->OnPadAccept();
    EXPECT_EQ(view->GetExitCode(), FEWMWorldViewStateManager::kExitDistrict);
    EXPECT_TRUE(HasSound("MAP_SELECT"));
}

TEST_F(WorldViewFlowFixture, NoDistrictIgnoresAcceptAndASecondBackLeavesWithZero)
{
    FE::FEWMWorldViewScreen* screen = Enter();
    ASSERT_NE(screen, nullptr);
    Wait(0.5f);
    // This point is beyond all four bands, so no district is hovered and accept has nothing to
    // choose.
    screen->Cursor()->worldPoint = {9000.0f, 0.0f};
    screen->UpdateHoveredDistrict();
    view->OnPadAccept();
    EXPECT_EQ(view->GetExitCode(), FEStateManager::kNoExitCode);
    // With no popup to close, a single back press already leaves.
    view->OnPadBack();
    EXPECT_EQ(view->GetExitCode(), FEWMWorldViewStateManager::kExitBack);
}

TEST_F(WorldViewFlowFixture, ACareerEventChosenLeavesWithOneAfterHalfASecond)
{
    FE::FEWMWorldViewScreen* screen = Enter(1);
    ASSERT_NE(screen, nullptr);
    Wait(0.5f);
    // Set directly to stand for a mission view without building an icon for it. Accept then starts
    // the event instead of choosing a district.
    screen->selected = true; // the mission view's event
    game.hub = false;
    view->OnPadAccept(); // the hub does not allow a start: nothing
    EXPECT_EQ(view->GetState(), FEWMWorldViewStateManager::kBrowsing);
    game.hub = true;
    view->OnPadAccept();
    EXPECT_EQ(view->GetState(), FEWMWorldViewStateManager::kEventChosen);
    EXPECT_TRUE(HasSound("MAP_DISTRICT_EVENT_SELECT"));
    // Two frames of 0.25 add up to exactly 0.5. The first leaves the exit code unset and the
    // second reaches the delay.
    view->UpdateWithFrameTime(0.25f);
    EXPECT_EQ(view->GetExitCode(), FEStateManager::kNoExitCode);
    view->UpdateWithFrameTime(0.25f);
    EXPECT_EQ(view->GetExitCode(), FEWMWorldViewStateManager::kExitEvent);
}

TEST_F(WorldViewFixture, RefreshShowsTheQuickRaceTitleOnlyInQuickRaceAndHighlightsTheDistrict)
{
    FE::FEWMWorldViewScreen screen;
    screen.SetLevel(1);
    screen.Cursor()->worldPoint = {-1000.0f, 0.0f};
    for (bool career : {true, false}) {
        flow.careerMode = career;
        movie.calls.clear();
        screen.RefreshMap();
        // The two modes are told apart by which text is sent: the screen title in quick race, the
        // X button's help in career. The A button's help is sent in both.
        EXPECT_EQ(CountBare("ChangeMCText(rightMover.mciScreenTitle.theText,"), career ? 0u : 1u);
        EXPECT_EQ(CountBare("ChangeMCText(rightMover.ConsoleHelp.help_x_mc.helptext_x,"), career ? 1u : 0u);
        EXPECT_EQ(CountBare("ChangeMCText(rightMover.ConsoleHelp.help_a_mc.helptext_a,"), 1u);
    }
    // Nothing here calls UpdateHoveredDistrict, so the district comes from RefreshMap itself: x =
    // -1000 lies in the band from -2000 to 1000.
    EXPECT_EQ(screen.hoveredDistrict, 2);
}

namespace {

// Career completion and bounty for the header.
class WorldViewHeaderSources : public FE::IWorldMapStatSources {
public:
    float CareerCompletion() override { return completion; }
    float BountyValue() override { return bounty; }
    float completion = 0.0f;
    float bounty = 0.0f;
};

const std::string kSummaryBox = "rightMover.mciSummaryPopup.mci_popup_mc.mci_data_box_mc.";

} // namespace

TEST_F(WorldViewFixture, TheSummaryPopupCountsTheDistrictsEventsUnderTheFilter)
{
    FE::FEWMWorldViewScreen screen;
    screen.SetLevel(1);
    // District 2: sprints 2 open (1 of them available) and 1 completed; circuits 3 completed; an
    // escape open; a story event open and available; one master sprint open.
    int32_t(&t)[11][6] = flow.stats[2];
    // The first index is the event type and the second the counter: 0 available, 1 open, 2
    // completed, 3 masters available, 4 masters open. An available event is counted as open too,
    // so counters 0 and 1 must not be added together.
    t[0][0] = 1, t[0][1] = 2, t[0][2] = 1, t[0][3] = 1, t[0][4] = 1;
    t[1][2] = 3;
    t[9][1] = 1;
    t[10][0] = 1, t[10][1] = 1;
    struct Case {
        bool career;
        int32_t filter;
        std::vector<std::string> values; // empty: only the tail is sent
        // The expected toggle index is the filter plus one, but never more than 6: filter 3 gives
        // 4, while filters 8, 9 and 14 all give 6.
        int32_t toggle;
        // The length of the filter bar depends on the mode alone: 6 in career and 12 in quick
        // race.
        int32_t bars;
    };
    // Filter 3 in career shows how totals are built: sprints 2 open + 1 completed and circuits 0 +
    // 3 make 6. Adding the available sprint as well would give 7.
    const Case cases[] = {
        {true, 0, {"1", "0", "1", "1"}, 1, 6},   // available now; masters through counter 3
        {true, 1, {"2", "1", "1", "1"}, 2, 6},   // not completed
        {true, 3, {"6", "1"}, 4, 6},             // races 3 + 3; master sprint 1 + 0
        {true, 4, {"1", "0"}, 5, 6},             // challenges
        {true, 5, {"1"}, 6, 6},                  // story
        {true, 6, {}, 6, 6},                     // a quick-race filter in career: tail only
        {false, 0, {}, 1, 12},                   // a career filter in quick race: tail only
        {false, 3, {"3", "3", "0", "0", "0"}, 4, 12},
        {false, 6, {"3", "3", "0", "0", "0", "0", "0", "1", "1"}, 6, 12},
        {false, 9, {"0"}, 6, 12},                // checkpoints
        {false, 8, {"3"}, 6, 12},                // sprints
        {false, 14, {"1"}, 6, 12},               // escapes
    };
    for (const Case& c : cases) {
        flow.careerMode = c.career;
        flow.filter = c.filter;
        movie.calls.clear();
        const int32_t filled = FE::FillSummaryPopup(screen, 2);
        // A filter that does not belong to the mode returns -1, not 0, although the closing part
        // of the popup is still sent.
        EXPECT_EQ(filled, c.values.empty() ? -1 : int32_t(c.values.size())) << c.career << " " << c.filter;
        const std::vector<std::string> calls = Calls();
        std::vector<std::string> values;
        bool title = false;
        // sscanf leaves a variable alone when the text does not match, so -1 after the loop means
        // that the call was never made. If a call came twice, the last one would count.
        int32_t rows = -1, toggle = -1, selected = -1, count = -1;
        for (const std::string& call : calls) {
            const std::string text = "ChangeMCText(" + kSummaryBox + "data_text_";
            // The value stands between the '^' and the closing parenthesis. For "...,^6)" the
            // length, size minus the position of '^' minus 2, drops just those two characters and
            // leaves "6".
            if (call.compare(0, text.size(), text) == 0)
                values.push_back(call.substr(call.find('^') + 1, call.size() - call.find('^') - 2));
            // 13 is the length of "ChangeMCText(", so the comparison covers exactly that text and
            // the box path after it.
            title |= call.compare(0, 13 + kSummaryBox.size(), "ChangeMCText(" + kSummaryBox) == 0 &&
                     call.find("title_text") != std::string::npos;
            std::sscanf(call.c_str(), "SetSummaryInfoNumRows(%d)", &rows);
            std::sscanf(call.c_str(), "SetSummaryToggleStateIndex(%d)", &toggle);
            std::sscanf(call.c_str(), ("GotoAndPlayOrStop(" + kSummaryBox + "mcBumper.trail_bar,COUNT_%d").c_str(), &count);
            int32_t bar = 0;
            if (std::sscanf(call.c_str(), ("GotoAndPlayOrStop(" + kSummaryBox + "mcBumper.trail_bar.bar%d").c_str(),
                            &bar) == 1 &&
                call.find(",selected,") != std::string::npos)
                selected = bar;
        }
        EXPECT_EQ(values, c.values) << c.career << " " << c.filter;
        EXPECT_EQ(title, !c.values.empty()) << c.filter;
        EXPECT_EQ(rows, c.values.empty() ? -1 : int32_t(c.values.size())) << c.filter;
        EXPECT_EQ(toggle, c.toggle) << c.filter;
        EXPECT_EQ(count, c.bars) << c.filter;
        const int32_t bar = FE::FEWMDistrictViewScreen::FilterBar(c.career, c.filter);
        // FilterBar counts from 0 and the clips from bar1, hence the added one. The expected value
        // comes from the district view's own function, so this checks that the popup agrees with
        // that screen. A filter outside the bar selects no clip.
        EXPECT_EQ(selected, bar >= 0 && bar < c.bars ? bar + 1 : -1) << c.filter;
        // An empty mission description is sent in every case, including those that fill no rows.
        EXPECT_TRUE(HasCall("ChangeMCText(" + kSummaryBox + "mission_desc,^)")) << c.filter;
    }
    movie.calls.clear();
    // Valid districts are 0 to 3. One step outside on either side returns -1 before anything is
    // sent to the movie.
    EXPECT_EQ(FE::FillSummaryPopup(screen, -1), -1);
    EXPECT_EQ(FE::FillSummaryPopup(screen, 4), -1);
    EXPECT_TRUE(movie.calls.empty());
}

TEST_F(WorldViewFixture, TheCareerHeaderShowsCompletionAndTheBountyStepOnlyInCareer)
{
    WorldViewHeaderSources sources;
    // The sources are a local object that is handed over by pointer, so the pointer has to be
    // reset at the end of the test, before the object is gone.
    FE::SetWorldMapStatSources(&sources);
    FE::FEWMWorldViewScreen screen;
    screen.SetLevel(1);
    sources.completion = 0.4567f;
    sources.bounty = 3.5f;
    movie.calls.clear();
    FE::ShowCareerHeader(screen);
    // The two arguments come from the same 0.4567: the fraction is rounded to three places, 0.457,
    // and the percentage is cut down to 45, not rounded to 46.
    EXPECT_TRUE(HasCall("SetCareerProgress(0.457,45)"));
    EXPECT_TRUE(HasCall("SetBountyLevel(11,3)")); // floor(0.5 x 20) + 1
    sources.bounty = 7.999f;
    movie.calls.clear();
    FE::ShowBountyLevel(screen);
    // The top of the range: 0.999 x 20 = 19.98 is cut to 19 and one is added, so the step reaches
    // 20 and the level stays 7 until the value is 8.
    EXPECT_TRUE(HasCall("SetBountyLevel(20,7)"));
    // The one loop variable sets both flags, which gives quick race outside an event and then
    // career inside one.
    for (const bool inEvent : {false, true}) {
        flow.careerMode = inEvent;
        flow.inEvent = inEvent;
        movie.calls.clear();
        FE::ShowCareerHeader(screen); // quick race, or a career map during an event: nothing
        EXPECT_TRUE(movie.calls.empty());
    }
    FE::SetWorldMapStatSources(nullptr);
}

TEST(WorldMapFilterRing, CareerAndQuickRaceFiltersStepAroundTheirRings)
{
    struct Case {
        int32_t filter;
        bool career;
        int32_t direction, next;
    };
    // The career ring runs from 0 to 5 and closes on itself. The quick race ring is not in numeric
    // order: 14 leads to 6, 6 to 3, and 5 to 7. Filter 1 is no part of it and steps to 6, where
    // the ring starts.
    const Case cases[] = {{5, true, 1, 0},   {0, true, -1, 5}, {2, true, 1, 3},   {14, false, 1, 6},
                          {6, false, 1, 3},  {5, false, 1, 7}, {3, false, -1, 6}, {7, false, -1, 5},
                          {1, false, 1, 6},  {6, false, -1, 14}};
    for (const Case& c : cases)
        EXPECT_EQ(FE::FEWMNextFilter(c.filter, c.career, c.direction), c.next) << c.filter << " " << c.direction;
}

TEST_F(WorldViewFixture, TheMissionViewShowsOnlyTheAskedEventAndItsIconIsRemovedOnLeaving)
{
    game.events.push_back(MakeEvent(0x61, "E200", 0, 1500.0f, 1500.0f));
    game.events.push_back(MakeEvent(0x62, "E201", 1, 1600.0f, 1500.0f));
    FE::FEWMWorldViewScreen screen;
    screen.SetLevel(1);
    flow.featuredRow = 4;
    movie.calls.clear();
    screen.RefreshMap();
    // The visit's featured character is shown, the other rows hidden.
    EXPECT_TRUE(HasCall(std::string("ChangeMCVisibility(") + FE::FeaturedRow(4).personClip + ",true)"));
    EXPECT_TRUE(HasCall(std::string("ChangeMCVisibility(") + FE::FeaturedRow(4).carClip + ",true)"));
    EXPECT_TRUE(HasCall(std::string("ChangeMCVisibility(") + FE::FeaturedRow(0).personClip + ",false)"));
    EXPECT_EQ(CountBare("SetCareerProgress("), 1u);
    size_t events = 0;
    // Other kinds of icon may be on the map too, so only the event icons are counted.
    for (FE::MoxMapItem* icon : screen.Icons())
        events += icon->type == FE::MapIconType::kEvent;
    ASSERT_EQ(events, 2u);

    // The request holds an event key. InitView(true) looks for the icon with that key and makes it
    // the mission icon.
    flow.worldViewRequest = 0x62;
    movie.calls.clear();
    screen.InitView(true);
    EXPECT_TRUE(screen.selected);
    EXPECT_TRUE(HasCall("InitScreenMissionView()"));
    ASSERT_NE(screen.selectedIcon, nullptr);
    // The cast is unchecked and relies on the selected icon being an event icon, which holds here
    // because it was found by its event key.
    auto* mission = static_cast<FE::MoxMapEventItem*>(screen.selectedIcon);
    EXPECT_EQ(mission->eventKey, 0x62u);
    EXPECT_TRUE(mission->visible);
    for (FE::MoxMapItem* icon : screen.Icons()) {
        if (icon->type == FE::MapIconType::kEvent && icon != mission) {
            EXPECT_FALSE(icon->visible);
        }
    }
    // The mission icon is the existing one made current, not a second copy added to the list.
    EXPECT_EQ(std::count(screen.Icons().begin(), screen.Icons().end(), mission), 1);
    const size_t before = screen.Icons().size();
    screen.RemoveMissionIcon();
    EXPECT_EQ(screen.selectedIcon, nullptr);
    EXPECT_EQ(screen.Icons().size(), before - 1);
    // After the removal the pointer is only compared with the list entries and must not be
    // followed any more.
    EXPECT_EQ(std::count(screen.Icons().begin(), screen.Icons().end(), mission), 0);

    // A key that matches no icon: the mission view without an icon.
    flow.worldViewRequest = 0x99;
    screen.InitView(true);
    // An unknown key still switches to the mission view, so code that reads selectedIcon has to
    // expect null even while selected is true.
    EXPECT_TRUE(screen.selected);
    EXPECT_EQ(screen.selectedIcon, nullptr);
    // The default view: the header, the filter and the hovered district again.
    movie.calls.clear();
    screen.Cursor()->worldPoint = {-7000.0f, 0.0f};
    screen.InitView(false);
    EXPECT_FALSE(screen.selected);
    EXPECT_TRUE(HasCall("InitScreenDefaultView()"));
    // InitView(false) looks the district up anew from the cursor. The summary comes with "no", as
    // when a district is entered from none.
    EXPECT_EQ(screen.hoveredDistrict, 0);
    EXPECT_TRUE(HasCall("SetSummaryInfoVisibility(0,true,no)"));
}

TEST_F(WorldViewFlowFixture, TheShouldersPageTheStatisticsOrTheSummaryAndTheCursorStartsAtTheRestorePoint)
{
    flow.restorePoint[0] = -7000.0f;
    flow.restorePoint[1] = 100.0f;
    // The restore point counts only with this flag set. Entering places the cursor there and
    // clears the flag, so the point is used once.
    flow.restoreValid = true;
    FE::FEWMWorldViewScreen* screen = Enter();
    ASSERT_NE(screen, nullptr);
    EXPECT_NEAR(screen->Cursor()->worldPoint.x, -7000.0f, 0.01f);
    EXPECT_NEAR(screen->Cursor()->worldPoint.y, 100.0f, 0.01f);
    EXPECT_FALSE(flow.restoreValid);
    // The district under the restored cursor is already hovered on entering, without any cursor
    // movement.
    ASSERT_EQ(screen->hoveredDistrict, 0);
    Wait(0.5f);
    flow.filter = 0;
    view->OnPadRTrigger(); // the summary page is the filter
    EXPECT_EQ(flow.filter, 1);
    EXPECT_TRUE(flow.summaryHintShown);
    // Two steps back go 1 to 0 and then around the career ring to 5.
    view->OnPadLTrigger();
    view->OnPadLTrigger();
    EXPECT_EQ(flow.filter, 5);
    view->OnPadButton4();
    ASSERT_TRUE(screen->statsOpen);
    view->OnPadLTrigger();
    EXPECT_EQ(screen->statsPage, 2);
    // With the popup open the same button turns the statistics page from 0 to 2 and leaves the
    // filter as it was.
    EXPECT_EQ(flow.filter, 5);
}

TEST_F(WorldViewFlowFixture, MessengerLeaderboardAndSavePromptRunAsChildren)
{
    FE::FEWMWorldViewScreen* screen = Enter();
    ASSERT_NE(screen, nullptr);
    Wait(0.5f);
    view->OnPadButton3();
    EXPECT_EQ(view->GetState(), FEWMWorldViewStateManager::kMessenger);
    ASSERT_NE(view->GetChild(), nullptr);
    movie.calls.clear();
    view->OnChildExited(0);
    EXPECT_EQ(view->GetState(), FEWMWorldViewStateManager::kBrowsing);
    EXPECT_TRUE(HasCall("FadeFront()"));
    // The cool-down starts again when a child closes, so the button press that closed it is not
    // taken by this screen as well. The wait below lets it run out.
    EXPECT_GT(view->inputCooldown, 0.0f);
    Wait(0.5f);

    // Quick race: button 4 on a selected race opens its leaderboard, never on a story event.
    flow.careerMode = false;
    FE::MapClip clip;
    clip.screenId = 80;
    // The two icons differ in event type, the first argument: 0 for the race and 10 for the story
    // event, the same numbering as the rows of the statistics table.
    auto* race = static_cast<FE::MoxMapEventItem*>(screen->AddIcon(
        FE::CreateEventIcon(0, clip, {0.0f, 0.0f}, {640.0f, 360.0f}, {16.0f, 16.0f}, 0.0f, true, 3, 0x52)));
    auto* story = static_cast<FE::MoxMapEventItem*>(screen->AddIcon(
        FE::CreateEventIcon(10, clip, {0.0f, 0.0f}, {640.0f, 360.0f}, {16.0f, 16.0f}, 0.0f, true, 4, 0x53)));
    // Button 4 goes to the leaderboard only for a selected event. In the default view it opens the
    // statistics popup instead.
    screen->selected = true;
    screen->selectedIcon = story;
    view->OnPadButton4();
    EXPECT_EQ(view->GetState(), FEWMWorldViewStateManager::kBrowsing);
    screen->selectedIcon = race;
    FEGetFlowStandInLog().requests.clear();
    view->OnPadButton4();
    EXPECT_EQ(view->GetState(), FEWMWorldViewStateManager::kLeaderboard);
    EXPECT_TRUE(HasSound("MAP_WORLD_STATS_BUTTON"));
    view->OnChildExited(0);
    EXPECT_EQ(view->GetState(), FEWMWorldViewStateManager::kBrowsing);
    screen->selected = false;
    screen->selectedIcon = nullptr;
}

TEST_F(WorldViewFlowFixture, APendingSaveOpensTheSavePromptWhenTheScreenHasEntered)
{
    // This has to be set before Enter, because the pending save is looked at when the screen has
    // entered.
    game.savePending = true;
    FE::FEWMWorldViewScreen* screen = Enter();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(view->GetState(), FEWMWorldViewStateManager::kSavePrompt);
    EXPECT_NE(dynamic_cast<FEMemcardStateManager*>(view->GetChild()), nullptr);
    EXPECT_TRUE(HasCall("FadeBack()"));
    view->OnChildExited(0);
    EXPECT_EQ(view->GetState(), FEWMWorldViewStateManager::kBrowsing);
}
