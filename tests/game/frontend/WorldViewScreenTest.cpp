// The world view: its fixed city layout on both screen widths, the district highlighting as the
// cursor crosses zone boundaries, and the statistics popup's toggling and paging.
#include "WorldMapTestSupport.h"

#include "game/engine/Seam.h"
#include "game/frontend/worldmap/FEWMWorldViewScreen.h"
#include "game/frontend/worldmap/FEWMWorldViewStateManager.h"
#include "game/render/world/IRenderWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Four districts as vertical bands of the city: district n holds world x in [-8000 + 3000 n,
// -5000 + 3000 n); a zone of another type never matches.
class WorldViewZones : public IRenderWorld {
public:
    const WorldZone* FindZone(float x, float y, int32_t type, const WorldZone* previous) override
    {
        (void)y;
        if (previous != nullptr || type < 50 || type > 53)
            return nullptr;
        const int32_t n = type - 50;
        const float left = -8000.0f + 3000.0f * float(n);
        if (x < left || x >= left + 3000.0f)
            return nullptr;
        zone.type = type;
        return &zone;
    }
    WorldZone zone;
};

class WorldViewFixture : public WorldMapFixture {
protected:
    void SetUp() override
    {
        WorldMapFixture::SetUp();
        previousWorld = Seam<IRenderWorld>::Install(&zones);
    }
    void TearDown() override
    {
        Seam<IRenderWorld>::Install(previousWorld);
        WorldMapFixture::TearDown();
    }
    // The recorded calls without their object paths: "<name>(a,b)".
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> out;
        for (const std::string& c : movie.calls) {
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
    const FE::MapPoint corner = screen.WorldToScreen({-7450.0f, 6700.0f});
    EXPECT_FLOAT_EQ(corner.x, 538.0f);
    EXPECT_FLOAT_EQ(corner.y, -25.0f);
    const FE::MapPoint far = screen.WorldToScreen({-7450.0f + 11660.0f, 6700.0f - 11660.0f});
    EXPECT_FLOAT_EQ(far.x, 538.0f + 688.0f);
    EXPECT_FLOAT_EQ(far.y, 688.0f - 25.0f);
    const float* m = screen.GetMapTransform();
    EXPECT_FLOAT_EQ(m[0], 688.0f / 11660.0f);
    EXPECT_FLOAT_EQ(m[5], -688.0f / 11660.0f);
    EXPECT_FLOAT_EQ(m[10], 1.0f);
    EXPECT_FLOAT_EQ(m[12], 977.5883f);
    EXPECT_FLOAT_EQ(m[13], 370.33447f);
    EXPECT_FLOAT_EQ(m[15], 1.0f);

    // On the 960-wide screen x shifts by 140 and the transform's x translation is 677.5883.
    screen.UpdateWidescreen(960.0f);
    EXPECT_FLOAT_EQ(screen.WorldToScreen({-7450.0f, 6700.0f}).x, 538.0f - 140.0f);
    EXPECT_FLOAT_EQ(screen.GetMapTransform()[12], 677.5883f);
    EXPECT_TRUE(HasCall("UpdateWidescreen()"));
    for (float width : {960.0f, 1280.0f}) {
        screen.UpdateWidescreen(width);
        const FE::MapPoint world{1234.5f, -2345.5f};
        const FE::MapPoint back = screen.ScreenToWorld(screen.WorldToScreen(world));
        EXPECT_NEAR(back.x, world.x, 0.01f) << width;
        EXPECT_NEAR(back.y, world.y, 0.01f) << width;
    }
}

TEST_F(WorldViewFixture, DistrictsHighlightAsTheCursorCrossesThem)
{
    FE::FEWMWorldViewScreen screen;
    screen.SetLevel(1);
    EXPECT_EQ(screen.hoveredDistrict, -1);
    MoveTo(screen, -7000.0f); // district 0 from none
    EXPECT_EQ(screen.hoveredDistrict, 0);
    EXPECT_TRUE(HasSound("MAP_WORLD_DISTRICT_OVER"));
    EXPECT_TRUE(HasSound("MAP_DATASHEET_IN"));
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
    EXPECT_TRUE(HasCall("SetSummaryInfoVisibility(0,false,yes)"));
    EXPECT_TRUE(HasCall("CityHighlightToggle(0,false)"));
    EXPECT_TRUE(HasCall("SetSummaryInfoVisibility(1,true,yes)"));
    EXPECT_TRUE(HasCall("CityHighlightToggle(1,true)"));

    MoveTo(screen, 9000.0f); // off the city
    EXPECT_EQ(screen.hoveredDistrict, -1);
    EXPECT_TRUE(HasSound("MAP_DATASHEET_OUT"));
    EXPECT_TRUE(HasSound("MAP_WORLD_DISTRICT_AWAY"));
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
    EXPECT_EQ(Calls(), (std::vector<std::string>{"CityHighlightToggle(0,false)", "CityHighlightToggle(1,true)"}));

    // Closing enters the hovered district again without its sounds.
    movie.calls.clear();
    game.sounds.clear();
    screen.ToggleStatsPopup();
    EXPECT_FALSE(screen.statsOpen);
    EXPECT_EQ(game.sounds, (std::vector<std::string>{"MAP_WORLD_STATUS_DISAPPEAR"}));
    EXPECT_TRUE(HasCall("SetStatsInfoVisibility(false)"));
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
    EXPECT_EQ(screen.statsPage, 2);
    EXPECT_EQ(game.sounds, (std::vector<std::string>{"MAP_DATASHEET_PAGE_PREV"}));
    EXPECT_TRUE(flow.statsHintShown);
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
    movie.calls.clear();
    screen.LayoutMap();
    float w = 0, h = 0, x = 0, y = 0;
    int parsed = 0;
    for (const std::string& c : Calls()) {
        parsed += std::sscanf(c.c_str(), "ChangeMCSize(mciRoadNetwork,%f,%f)", &w, &h);
        parsed += std::sscanf(c.c_str(), "ChangeMCPosition(mciRoadNetwork,%f,%f)", &x, &y);
    }
    ASSERT_EQ(parsed, 4);
    EXPECT_NEAR(w, 12000.0f / 11660.0f * 688.0f, 1e-3f);
    EXPECT_NEAR(h, 12000.0f / 11660.0f * 688.0f, 1e-3f);
    EXPECT_NEAR(x, 5450.0f / 11660.0f * 688.0f + 538.0f, 1e-3f);
    EXPECT_NEAR(y, 6700.0f / 11660.0f * 688.0f - 25.0f, 1e-3f);
}

namespace {

class WorldViewFlowFixture : public WorldViewFixture {
protected:
    FE::FEWMWorldViewScreen* Enter(int32_t type = 0)
    {
        view = std::make_unique<FEWMWorldViewStateManager>(type);
        EXPECT_EQ(view->GetState(), FEWMWorldViewStateManager::kScreenEntering);
        FEScreenManager::Get().Update();
        view->OnEnterComplete();
        return view->Screen();
    }
    void Wait(float seconds)
    {
        for (float t = 0.0f; t < seconds; t += 0.125f)
            view->UpdateWithFrameTime(0.125f);
    }
    void TearDown() override
    {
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
    screen->UpdateHoveredDistrict();
    ASSERT_EQ(screen->hoveredDistrict, 0);

    view->OnPadAccept(); // within the cool-down: ignored
    EXPECT_EQ(view->GetExitCode(), FEStateManager::kNoExitCode);
    Wait(0.5f);
    view->OnPadButton4();
    ASSERT_TRUE(screen->statsOpen);
    view->OnPadAccept(); // the statistics are open: nothing
    EXPECT_EQ(view->GetExitCode(), FEStateManager::kNoExitCode);
    view->OnPadBack(); // closes the popup
    EXPECT_FALSE(screen->statsOpen);
    EXPECT_EQ(view->GetExitCode(), FEStateManager::kNoExitCode);
    view->OnPadAccept();
    EXPECT_EQ(view->GetExitCode(), FEWMWorldViewStateManager::kExitDistrict);
    EXPECT_TRUE(HasSound("MAP_SELECT"));
}

TEST_F(WorldViewFlowFixture, NoDistrictIgnoresAcceptAndASecondBackLeavesWithZero)
{
    FE::FEWMWorldViewScreen* screen = Enter();
    ASSERT_NE(screen, nullptr);
    Wait(0.5f);
    screen->Cursor()->worldPoint = {9000.0f, 0.0f};
    screen->UpdateHoveredDistrict();
    view->OnPadAccept();
    EXPECT_EQ(view->GetExitCode(), FEStateManager::kNoExitCode);
    view->OnPadBack();
    EXPECT_EQ(view->GetExitCode(), FEWMWorldViewStateManager::kExitBack);
}

TEST_F(WorldViewFlowFixture, ACareerEventChosenLeavesWithOneAfterHalfASecond)
{
    FE::FEWMWorldViewScreen* screen = Enter(1);
    ASSERT_NE(screen, nullptr);
    Wait(0.5f);
    screen->selected = true; // the mission view's event
    game.hub = false;
    view->OnPadAccept(); // the hub does not allow a start: nothing
    EXPECT_EQ(view->GetState(), FEWMWorldViewStateManager::kBrowsing);
    game.hub = true;
    view->OnPadAccept();
    EXPECT_EQ(view->GetState(), FEWMWorldViewStateManager::kEventChosen);
    EXPECT_TRUE(HasSound("MAP_DISTRICT_EVENT_SELECT"));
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
        EXPECT_EQ(CountBare("ChangeMCText(rightMover.mciScreenTitle.theText,"), career ? 0u : 1u);
        EXPECT_EQ(CountBare("ChangeMCText(rightMover.ConsoleHelp.help_x_mc.helptext_x,"), career ? 1u : 0u);
        EXPECT_EQ(CountBare("ChangeMCText(rightMover.ConsoleHelp.help_a_mc.helptext_a,"), 1u);
    }
    EXPECT_EQ(screen.hoveredDistrict, 2);
}
