// The demo's two map movies on the UI host: their "Screen" functions set the texts, visibility,
// positions and labels of the clips the map screens name, attach the icon symbols and answer the
// data sheet's position; and the map screens pushed over them put the data sheet's and the district
// summary's texts on the movie's own fields.
#include "FrameworkHostSupport.h"
#include "WorldMapTestSupport.h"

#include "demo/DemoMapMovies.h"
#include "formats/frontend/FrontEndContentWriter.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/framework/FELanguage.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/worldmap/FEWMWorldViewScreen.h"
#include "game/frontend/worldmap/FEWorldMapFeatured.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWmdmSprintKey = 0x5101;

class WmdmGame : public WorldMapRecordingGame {
public:
    const char* EventId(uint32_t key) override { return key == kWmdmSprintKey ? "E101" : nullptr; }
    void DistrictName(int32_t district, char* out, size_t size) override
    {
        std::snprintf(out, size, "%s", district == 0 ? "Harbour" : "Elsewhere");
    }
};

class WorldMapDemoMovies : public FrameworkHostRoot {
protected:
    void SetUp() override
    {
        FrameworkHostRoot::SetUp();
        WriteDemoFrontEnd();
        host = StartHost();
        ASSERT_NE(host, nullptr);
        FEStateManager::SetChildDeleter([](FEStateManager* child) { delete child; });
        FEScreenManager::Get().Clear();
        FEScreenManager::Get().moviesReportEnter = false;
        FE::SetWorldMapServices(&game);
        FE::FEWMSetCurrentFlow(&flow);
        FE::UITrackMapStreamer::ResetPlacedRecord();
        FE::FEWMDistrictViewScreen::RegisterScreen();
        FE::FEWMWorldViewScreen::RegisterScreen();
        nrtools::LanguagePack pack;
        pack.languageId = 0;
        nrtools::AddLanguageText(pack, "Event_Name_E101", "Harbour sprint");
        table = nrtools::WriteLanguagePack(pack);
        ASSERT_EQ(language.Load(table.data(), table.size()), FELanguageTableData::LoadResult::Ok);
        ASSERT_TRUE(FELocalizer::AddTable(&language));
    }
    void TearDown() override
    {
        FELocalizer::RemoveTable(&language);
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
        FEScreenManager::Get().SetCurrentManager(nullptr);
        FEStateManager::SetChildDeleter(nullptr);
        FE::FEWMSetCurrentFlow(nullptr);
        FE::SetWorldMapServices(nullptr);
        FrameworkHostRoot::TearDown();
    }
    // Loads a map movie into level 1 and updates the host until its first frame has run.
    bool Load(const char* movie)
    {
        host->LoadMovieInto(movie, "_level0.OVERLAY_1");
        return UpdateUntilReady("OVERLAY_1");
    }
    bool UpdateUntilReady(const std::string& overlay)
    {
        for (int i = 0; i < 30; ++i) {
            host->Update();
            if (Variable((overlay + ".ready").c_str()) == "true")
                return true;
        }
        return false;
    }
    std::string Call(const char* name, std::vector<const char*> args = {})
    {
        char out[128] = {};
        host->CallFunction("_level0.OVERLAY_1.Screen", name, out, sizeof out, int32_t(args.size()),
                           args.empty() ? nullptr : args.data());
        return out;
    }
    std::string Field(const std::string& overlay, const std::string& path, const char* member = "text")
    {
        return Variable((overlay + "." + path + "." + member).c_str());
    }
    // Pushes a map screen over its movie and waits for the movie's first frame.
    template <class Screen>
    Screen* PushMap(int32_t id)
    {
        auto* screen = static_cast<Screen*>(FEScreenManager::Get().PushScreen(id));
        FEScreenManager::Get().Update();
        if (screen == nullptr || !UpdateUntilReady(Overlay(screen)))
            return nullptr;
        return screen;
    }
    static std::string Overlay(const FE::MoxMenuScreen* screen) { return "OVERLAY_" + std::to_string(screen->GetLevel()); }

    MoxManager* host = nullptr;
    WmdmGame game;
    FE::FEWMFlowState flow;
    std::vector<uint8_t> table;
    FELanguageTableData language;
};

TEST_F(WorldMapDemoMovies, BothMoviesDefineEveryFunctionAndEveryTextFieldTakesItsText)
{
    const std::vector<std::string> texts = nrtools::DemoMapMovieTextFields();
    // The texts the screens fill are all there.
    for (const char* path : {"rightMover.mciEventInfoPopup.mci_data_box_mc.title_text",
                             "rightMover.mciEventInfoPopup.mci_data_box_mc.data_text_6",
                             "rightMover.mciEventInfoPopup.mci_data_box_mc.help_a_mc.helptext_a",
                             "rightMover.mciSummaryPopup.mci_popup_mc.mci_data_box_mc.data_header_9",
                             "rightMover.mciStatsPopup.mci_data_box_mc.data_text_11", "rightMover.mciScreenTitle.theText",
                             "rightMover.ConsoleHelp.help_x_mc.helptext_x",
                             "rightMover.help_toggle_lbrb_mc.helptext_toggle_lbrb"})
        EXPECT_EQ(std::count(texts.begin(), texts.end(), path), 1) << path;
    for (const char* movie : {nrtools::kDemoDistrictMovie, nrtools::kDemoWorldMovie}) {
        SCOPED_TRACE(movie);
        ASSERT_TRUE(Load(movie));
        for (const std::string& name : nrtools::DemoMapMovieFunctions())
            EXPECT_EQ(Variable(("OVERLAY_1.Screen." + name + "Count").c_str()), "0") << name;
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::string text = "^text " + std::to_string(i);
            Call("ChangeMCText", {texts[i].c_str(), text.c_str()});
            EXPECT_EQ(Field("OVERLAY_1", texts[i]), text.substr(1)) << texts[i];
        }
        // The movie answers whether a text field took the text.
        EXPECT_EQ(Call("ChangeMCText", {texts[0].c_str(), "^again"}), "true");
        EXPECT_EQ(Call("ChangeMCText", {"rightMover.mciEventInfoPopup", "^not a field"}), "false");
        EXPECT_EQ(Call("ChangeMCText", {"rightMover.noSuchClip.title_text", "^lost"}), "false");
        // Only a leading '^' is dropped.
        const std::string title = "rightMover.mciEventInfoPopup.mci_data_box_mc.title_text";
        Call("ChangeMCText", {title.c_str(), "plain ^ text"});
        EXPECT_EQ(Field("OVERLAY_1", title), "plain ^ text");
        Call("ChangeMCText", {title.c_str(), "^"});
        EXPECT_EQ(Field("OVERLAY_1", title), "");
        EXPECT_EQ(Variable("OVERLAY_1.Screen.ChangeMCTextCount"), std::to_string(texts.size() + 5));
        EXPECT_EQ(Variable("OVERLAY_1.Screen.last"), "ChangeMCText");
        host->UnloadMovieFrom("_level0.OVERLAY_1");
        host->Update();
    }
}

TEST_F(WorldMapDemoMovies, TheMovieMovesShowsAndAnimatesItsClipsAndAnswersTheSheetsPosition)
{
    ASSERT_TRUE(Load(nrtools::kDemoDistrictMovie));
    // The sheet's position, before and after the screen places it.
    EXPECT_EQ(Call("GetEventInfoXY"), "700:340");
    Call("ChangeMCPosition", {"rightMover.mciEventInfoPopup", "394.000000", "340.000000"});
    EXPECT_EQ(Call("GetEventInfoXY"), "394:340");
    EXPECT_EQ(Variable("OVERLAY_1.Screen.GetEventInfoXYCount"), "2");
    // On the stage: the screen's 1280 x 720 pixels scaled onto the 640 x 480 stage.
    EXPECT_FLOAT_EQ(std::stof(Field("OVERLAY_1", "rightMover.mciEventInfoPopup", "_x")), 197.0f);
    EXPECT_FLOAT_EQ(std::stof(Field("OVERLAY_1", "rightMover.mciEventInfoPopup", "_y")), 230.0f);
    // Placed beside an icon at the screen's right edge, the sheet stays whole on the stage and
    // answers where it stands.
    Call("ChangeMCPosition", {"rightMover.mciEventInfoPopup", "1250.000000", "700.000000"});
    const float sheetX = std::stof(Field("OVERLAY_1", "rightMover.mciEventInfoPopup", "_x"));
    const float sheetY = std::stof(Field("OVERLAY_1", "rightMover.mciEventInfoPopup", "_y"));
    EXPECT_LE(sheetX + 200.0f, 640.0f);
    EXPECT_GT(sheetX, 400.0f);
    EXPECT_LE(sheetY + 150.0f, 480.0f);
    EXPECT_EQ(Call("GetEventInfoXY"), std::to_string(int(sheetX * 2.0f)) + ":" + std::to_string(int((sheetY - 60.0f) * 2.0f)));
    Call("ChangeMCPosition", {"rightMover.mciEventInfoPopup", "394.000000", "340.000000"});

    // Visibility: the popups wait hidden; a clip, the sheet, and the rows a row count leaves shown.
    for (const char* popup : {"rightMover.mciEventInfoPopup", "rightMover.mciSummaryPopup", "rightMover.mciStatsPopup"})
        EXPECT_EQ(Field("OVERLAY_1", popup, "_visible"), "false") << popup;
    const std::string box = "rightMover.mciEventInfoPopup.mci_data_box_mc.";
    Call("ChangeMCVisibility", {(box + "mciTlogo").c_str(), "false"});
    EXPECT_EQ(Field("OVERLAY_1", box + "mciTlogo", "_visible"), "false");
    Call("SetEventInfoVisibility", {"false"});
    EXPECT_EQ(Field("OVERLAY_1", "rightMover.mciEventInfoPopup", "_visible"), "false");
    Call("SetEventInfoVisibility", {"true"});
    EXPECT_EQ(Field("OVERLAY_1", "rightMover.mciEventInfoPopup", "_visible"), "true");
    Call("SetEventInfoNumRows", {"3"});
    for (int row = 1; row <= 6; ++row) {
        const char* shown = row <= 3 ? "true" : "false";
        EXPECT_EQ(Field("OVERLAY_1", box + "data_header_" + std::to_string(row), "_visible"), shown) << row;
        EXPECT_EQ(Field("OVERLAY_1", box + "data_text_" + std::to_string(row), "_visible"), shown) << row;
    }
    // A story event's description replaces the rows.
    Call("SetEventInfoMissionView", {"A story"});
    EXPECT_EQ(Field("OVERLAY_1", box + "mission_desc"), "A story");
    EXPECT_EQ(Field("OVERLAY_1", box + "data_header_1", "_visible"), "false");

    // Labels: the badge's state frame (frame 1 places the clips, one frame per label after it).
    Call("GotoAndPlayOrStop", {(box + "icon_color").c_str(), "STATE_NEW", "stop"});
    EXPECT_EQ(Field("OVERLAY_1", box + "icon_color", "_currentframe"), "4");
    Call("GotoAndPlayOrStop", {"rightMover.help_toggle_lbrb_mc.trailbar.bar12", "selected", "play"});
    EXPECT_EQ(Field("OVERLAY_1", "rightMover.help_toggle_lbrb_mc.trailbar.bar12", "_currentframe"), "2");
    EXPECT_EQ(Variable("OVERLAY_1.Screen.GotoAndPlayOrStopArg2"), "selected");
    Call("SetCursorState", {"1"});
    EXPECT_EQ(Field("OVERLAY_1", "mcMyCursor", "_currentframe"), "3");

    // An icon attached from the library, placed and labelled like the screens' icons.
    Call("CreateChildIcon", {"icon_states_mc", "mciEventIcon0", "0"});
    const std::string icon = "mciEventIconHolder.mciEventIcon0";
    ASSERT_NE(Variable(("OVERLAY_1." + icon).c_str()), "undefined");
    Call("ChangeMCPosition", {icon.c_str(), "120.500000", "80.000000"});
    EXPECT_FLOAT_EQ(std::stof(Field("OVERLAY_1", icon, "_x")), 60.25f);
    EXPECT_FLOAT_EQ(std::stof(Field("OVERLAY_1", icon, "_y")), 100.0f);
    Call("ChangeMCScale", {icon.c_str(), "60.000000", "84.000000"});
    EXPECT_NEAR(std::stof(Field("OVERLAY_1", icon, "_xscale")), 60.0f, 1e-3f);
    EXPECT_NEAR(std::stof(Field("OVERLAY_1", icon, "_yscale")), 84.0f, 1e-3f);
    Call("ChangeMCRotation", {icon.c_str(), "90.000000"});
    EXPECT_NEAR(std::stof(Field("OVERLAY_1", icon, "_rotation")), 90.0f, 1e-3f);
    Call("GotoAndPlayOrStop", {(icon + ".icons_all").c_str(), "SPRINT", "stop"});
    EXPECT_EQ(Field("OVERLAY_1", icon + ".icons_all", "_currentframe"), "3");
    Call("ChangeMCVisibility", {(icon + ".story_indicator").c_str(), "false"});
    EXPECT_EQ(Field("OVERLAY_1", icon + ".story_indicator", "_visible"), "false");
    // A symbol the library does not hold attaches nothing.
    Call("CreateChildIcon", {"no_such_symbol", "mciEventIcon1", "1"});
    EXPECT_EQ(Variable("OVERLAY_1.mciEventIconHolder.mciEventIcon1"), "undefined");
    // A call on a clip the movie does not have changes nothing and does not stop the movie.
    Call("ChangeMCText", {"rightMover.noSuchClip.title_text", "^lost"});
    Call("ChangeMCVisibility", {"", "true"});
    EXPECT_EQ(Call("GetEventInfoXY"), "394:340");

    // The featured characters' clips, as the world view names them.
    for (int32_t row = 0; row < FE::kFeaturedRows; ++row) {
        EXPECT_NE(Variable((std::string("OVERLAY_1.") + FE::FeaturedRow(row).personClip).c_str()), "undefined") << row;
        EXPECT_NE(Variable((std::string("OVERLAY_1.") + FE::FeaturedRow(row).carClip).c_str()), "undefined") << row;
    }
}

TEST_F(WorldMapDemoMovies, AHoveredEventPutsItsTitleOnTheDataSheetsFieldAndPlacesTheSheet)
{
    FE::FEWMEvent sprint;
    sprint.key = kWmdmSprintKey;
    std::snprintf(sprint.id, sizeof sprint.id, "%s", "E101");
    sprint.kind = 0;
    sprint.mapX = 1536.0f;
    sprint.mapY = 1536.0f;
    game.events = {sprint};
    game.fresh = {kWmdmSprintKey};
    auto* screen = PushMap<FE::FEWMDistrictViewScreen>(FE::FEWMDistrictViewScreen::kScreenId);
    ASSERT_NE(screen, nullptr);
    const std::string overlay = Overlay(screen);
    screen->populated = true;
    screen->RefreshMap();
    FE::MoxMapItem* icon = nullptr;
    for (FE::MoxMapItem* i : screen->Icons())
        if (i->type == FE::MapIconType::kEvent)
            icon = i;
    ASSERT_NE(icon, nullptr);
    // The icon's clip was attached in the movie's holder.
    EXPECT_NE(Variable((overlay + "." + icon->clip.path).c_str()), "undefined") << icon->clip.path;

    testing::internal::CaptureStdout();
    screen->PlaceCursorAtWorld(icon->worldPoint);
    const std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(screen->highlighted, icon);
    // Every text of the hover form (title, header, five rows of the career sprint, the badge's
    // text, the story text and the two hints) is on a field of the movie.
    EXPECT_NE(said.find("front end: world map: the movie's data sheet holds 16 of its 16 text(s) on screen 79\n"),
              std::string::npos)
        << said;
    ASSERT_TRUE(screen->dataSheetOpen);
    const std::string box = "rightMover.mciEventInfoPopup.mci_data_box_mc.";
    EXPECT_EQ(Field(overlay, box + "title_text"), "Harbour sprint");
    EXPECT_EQ(Field(overlay, box + "header_text"), FELocalizer::GetString(0x5C0E10E5)); // the sprint's kind
    // The hover form: the new event's badge and its text alone.
    EXPECT_EQ(Field(overlay, box + "data_header_1"), FELocalizer::GetString(0xD5DC17F0));
    EXPECT_EQ(Field(overlay, box + "data_header_1", "_visible"), "true");
    EXPECT_EQ(Field(overlay, box + "data_text_1", "_visible"), "false");
    EXPECT_EQ(Field(overlay, box + "data_header_2", "_visible"), "false");
    EXPECT_EQ(Field(overlay, box + "icon_color", "_visible"), "true");
    EXPECT_EQ(Field(overlay, box + "icon_color", "_currentframe"), "4"); // STATE_NEW
    EXPECT_EQ(Field(overlay, "rightMover.mciEventInfoPopup", "_visible"), "true");
    // The sheet stands where the screen put it (its pixels scaled onto the stage), and the movie
    // reports that point back in the screen's pixels.
    const float x = std::stof(Field(overlay, "rightMover.mciEventInfoPopup", "_x"));
    EXPECT_FLOAT_EQ(std::stof(Field(overlay, "rightMover.mciEventInfoPopup", "_y")),
                    340.0f * nrtools::kDemoMapStageScale + nrtools::kDemoMapStageTop);
    const FE::MapPoint at = screen->GetEventInfoXY();
    EXPECT_FLOAT_EQ(at.x, x / nrtools::kDemoMapStageScale - 130.0f);
    EXPECT_FLOAT_EQ(at.y, 180.0f);
    EXPECT_NE(at.x, 250.0f); // not the fallback point
}

TEST_F(WorldMapDemoMovies, TheDistrictSummaryPutsItsCountsOnTheSummaryRows)
{
    flow.careerMode = false;
    flow.filter = 6;
    // District 0: two circuits (one completed), a sprint, an escape and a story event.
    flow.stats[0][1][1] = 1;
    flow.stats[0][1][2] = 1;
    flow.stats[0][0][1] = 1;
    flow.stats[0][9][2] = 1;
    flow.stats[0][10][1] = 1;
    auto* screen = PushMap<FE::FEWMWorldViewScreen>(FE::FEWMWorldViewScreen::kScreenId);
    ASSERT_NE(screen, nullptr);
    const std::string overlay = Overlay(screen);
    testing::internal::CaptureStdout();
    screen->EnterDistrict(0, false);
    const std::string said = testing::internal::GetCapturedStdout();
    // The title, the header, nine rows of two and the story text.
    EXPECT_NE(said.find("front end: world map: the movie's summary holds 21 of its 21 text(s) on screen 80\n"),
              std::string::npos)
        << said;
    const std::string box = "rightMover.mciSummaryPopup.mci_popup_mc.mci_data_box_mc.";
    EXPECT_EQ(Field(overlay, box + "title_text"), "Harbour");
    EXPECT_EQ(Field(overlay, box + "header_text"), FE::FEWMFilterName(6, false));
    // Quick-race filter 6: circuit, sprint, outrun, highway battle, checkpoint, cop takeout, cost
    // to state, escape, story.
    const uint32_t headers[9] = {0xFDD51778, 0x5C0E10E5, 0x531528D2, 0x66F4A912, 0x2BE8DC4D,
                                 0x870EAFA4, 0x8740DC22, 0x3B93C616, 0x885C6591};
    const char* counts[9] = {"2", "1", "0", "0", "0", "0", "0", "1", "1"};
    for (int row = 1; row <= 9; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(Field(overlay, box + "data_header_" + std::to_string(row)), FELocalize(headers[row - 1]));
        EXPECT_EQ(Field(overlay, box + "data_text_" + std::to_string(row)), counts[row - 1]);
        EXPECT_EQ(Field(overlay, box + "data_text_" + std::to_string(row), "_visible"), "true");
    }
    EXPECT_EQ(Field(overlay, "rightMover.mciSummaryPopup", "_visible"), "true");
    EXPECT_EQ(Variable((overlay + ".Screen.SetSummaryInfoNumRowsArg").c_str()), "9");
    // The trail bar shows twelve bars with the first selected (filter 6 in quick-race mode).
    EXPECT_EQ(Field(overlay, box + "mcBumper.trail_bar", "_currentframe"), "4"); // COUNT_12
    EXPECT_EQ(Field(overlay, box + "mcBumper.trail_bar.bar1", "_currentframe"), "2");  // selected
    EXPECT_EQ(Field(overlay, box + "mcBumper.trail_bar.bar2", "_currentframe"), "3");  // unselected
    // Leaving hides the popup.
    screen->LeaveDistrict(0, false);
    EXPECT_EQ(Field(overlay, "rightMover.mciSummaryPopup", "_visible"), "false");
}

} // namespace

namespace {

// The map's refresh runs in the same update as the push, before the movie has come in: what it
// sent is lost, and the screens send it again once the movie answers.
TEST_F(WorldMapDemoMovies, AMovieThatComesInAfterTheRefreshGetsTheIconsAndTheSummaryAgain)
{
    FE::FEWMEvent sprint;
    sprint.key = kWmdmSprintKey;
    std::snprintf(sprint.id, sizeof sprint.id, "%s", "E101");
    sprint.mapX = 1536.0f;
    sprint.mapY = 1536.0f;
    game.events = {sprint};
    flow.careerMode = false;
    flow.filter = 6;
    flow.stats[0][0][1] = 3; // three sprints not completed
    auto* screen =
        static_cast<FE::FEWMWorldViewScreen*>(FEScreenManager::Get().PushScreen(FE::FEWMWorldViewScreen::kScreenId));
    FEScreenManager::Get().Update();
    ASSERT_NE(screen, nullptr);
    const std::string overlay = Overlay(screen);
    ASSERT_NE(Variable((overlay + ".ready").c_str()), "true"); // not in yet
    screen->populated = true;
    screen->RefreshMap();
    screen->hoveredDistrict = 0; // the cursor's district, as the flow finds it
    screen->EnterDistrict(0, false);
    EXPECT_EQ(screen->TextsTaken(), 0);

    testing::internal::CaptureStdout();
    ASSERT_TRUE(UpdateUntilReady(overlay));
    for (int i = 0; i < 3; ++i)
        FEScreenManager::Get().Update(); // the ticks: once, when the movie answers
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("front end: world map: screen 80's movie came in after its refresh: "), std::string::npos) << said;
    EXPECT_NE(said.find("front end: world map: the movie's summary holds 21 of its 21 text(s) on screen 80\n"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("came in after its refresh", said.find("came in after its refresh") + 1), std::string::npos) << said;
    const std::string box = "rightMover.mciSummaryPopup.mci_popup_mc.mci_data_box_mc.";
    EXPECT_EQ(Field(overlay, box + "title_text"), "Harbour");
    EXPECT_EQ(Field(overlay, box + "data_text_2"), "3"); // the sprints' row
    EXPECT_EQ(Field(overlay, "rightMover.mciSummaryPopup", "_visible"), "true");
    // The event's icon was made in the holder, with its kind's frame.
    const FE::MoxMapItem* icon = nullptr;
    for (const FE::MoxMapItem* i : screen->Icons())
        if (i->type == FE::MapIconType::kEvent)
            icon = i;
    ASSERT_NE(icon, nullptr);
    const std::string clip = overlay + "." + icon->clip.path;
    EXPECT_NE(Variable(clip.c_str()), "undefined") << clip;
    EXPECT_EQ(Variable((clip + ".icons_all._currentframe").c_str()), "3"); // SPRINT
}

} // namespace
