// The demo's screen movies take the pad: the front end runs on the real UI host with the demo's
// movies, a press reaches the top screen's movie through the UI runtime, and the movie's own
// script makes the choice (its row, its dialog button, its pad button) through the screen natives.
// What each screen showed is read back from the movie's clips.
#include "FrameworkHostSupport.h"
#include "FrameworkTestSupport.h"

#include "demo/DemoFont.h"
#include "demo/DemoFrontEndArt.h"
#include "demo/DemoScreenMovies.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/flow/StageServices.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/frontend/framework/ColourGradientCustomControl.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEDrawList.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEFrontEnd.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FEInitialise.h"
#include "game/frontend/framework/FEInput.h"
#include "game/frontend/framework/FontManager.h"
#include "game/frontend/framework/FELoadingScreen.h"
#include "game/frontend/framework/FEPadInput.h"
#include "game/frontend/framework/FEScreenCommands.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/LanguageManager.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/FEAftermarketStateManager.h"
#include "game/frontend/garage/FECarLotStateManager.h"
#include "game/frontend/garage/FECarsStateManager.h"
#include "game/frontend/garage/FEMyCarsStateManager.h"
#include "game/frontend/garage/FECarSelectStateManager.h"
#include "game/frontend/garage/FECars.h"
#include "game/frontend/garage/FEPerformanceStateManager.h"
#include "game/frontend/garage/FEPerformanceTuning.h"
#include "game/frontend/garage/FEPhotoModeStateManager.h"
#include "game/frontend/garage/FERadazevidiStateManager.h"
#include "game/frontend/garage/GaragePartTables.h"
#include "game/frontend/garage/RadazevidiSelectablePart.h"
#include "game/frontend/garage/FEVisualPaint.h"
#include "game/frontend/framework/FEngHash.h"
#include "game/frontend/garage/FEVinylEditFlows.h"
#include "game/frontend/garage/FEVinylStateManager.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/frontend/garage/PaintPicker.h"
#include "game/frontend/framework/FELanguage.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/VinylSelectablePart.h"
#include "game/frontend/garage/VinylScreenNatives.h"
#include "game/frontend/garage/PerformanceRules.h"
#include "game/frontend/garage/TuningSelectablePart.h"
#include "game/engine/Seam.h"
#include "game/frontend/garage/GarageScreenNatives.h"
#include "game/frontend/garage/GarageScreens.h"
#include "tests/game/frontend/GarageTestSupport.h"
#include "game/frontend/worldmap/FEPostRaceScreen.h"
#include "game/frontend/worldmap/FEQuickRaceCustomize.h"
#include "game/frontend/worldmap/MoxMapItem.h"
#include "game/frontend/worldmap/QuickRaceOptions.h"
#include "game/data/public/IData.h"
#include "game/data/commands/ResultCommands.h"
#include "game/input/ActionID.h"
#include "game/shell/PCDisplayConfig.h"
#include "packages/mox/player/MoxScriptAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

class ScreenMovies : public FrameworkHostRoot {
protected:
    void SetUp() override
    {
        FrameworkHostRoot::SetUp();
        FEStateManager::SetChildDeleter([](FEStateManager* child) { delete child; });
        FEScreenManager::Get().Clear();
        FEScreenManager::Get().moviesReportEnter = false;
        FEGetFlowHooks() = FEFlowHooks{};
        GameFlowState::SetPhase(GameFlowState::kFrontEnd);
        FEPadInput::SetPlayerDriven(false);
        FEBootFlowStateManager::skipAutoLoad = false;
        WriteDemoFrontEnd();
        FEInitialiseServices();
        ASSERT_NE(LanguageManager::Create(), nullptr);
        ASSERT_TRUE(LanguageManager::Get()->Load(false));
        host = StartHost();
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(host->HasRootMovie());
        ASSERT_TRUE(FERegisterScreenCommands());
        FEUnblockMovieInput();
        CreateUiControllerInput();
    }
    void TearDown() override
    {
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
        FEScreenManager::Get().SetCurrentManager(nullptr);
        FEScreenInput::Clear();
        FEStateManager::SetChildDeleter(nullptr);
        FEGetFlowHooks() = FEFlowHooks{};
        FEPadInput::SetPlayerDriven(false);
        GameFlowState::SetPhase(0);
        LanguageManager::Destroy();
        FELocalizer::RemoveAllTables();
        FrameworkHostRoot::TearDown();
    }
    // The front end's frames with the host's update after each, as the program runs them.
    void Frames(FEManager& root, int n)
    {
        for (int i = 0; i < n; ++i) {
            root.Update();
            root.UpdateActiveState();
            host->Update();
        }
    }
    // A clip's member on the top screen's movie ("row0.text").
    std::string Shown(const std::string& member)
    {
        FE::MoxMenuScreen* top = FEScreenManager::Get().Top();
        if (top == nullptr)
            return "<no screen>";
        char path[64];
        std::snprintf(path, sizeof path, "_level0.OVERLAY_%d.", int(top->GetLevel()));
        return Variable((path + member).c_str());
    }
    // What a person reads in a text field of the top screen (its text as the host lays it out).
    std::string Read(const std::string& clip)
    {
        const std::string text = Shown(clip + ".text");
        char out[128];
        FEResolveMovieText(text.c_str(), out, sizeof out);
        return out;
    }
    int32_t TopId() { return FEScreenManager::Get().Top() != nullptr ? FEScreenManager::Get().Top()->GetId() : -1; }
    // Presses a pad button and runs the frames its movie and the flows take.
    std::string Press(FEManager& root, int32_t action, int frames = 4)
    {
        testing::internal::CaptureStdout();
        FEPadInput::Press(root, action);
        Frames(root, frames);
        return testing::internal::GetCapturedStdout();
    }
    // Runs frames until the top screen is `id` with its movie in (at most `limit`).
    bool WaitFor(FEManager& root, int32_t id, int limit = 60)
    {
        for (int i = 0; i < limit; ++i) {
            if (TopId() == id && Shown("ready") == "true")
                return true;
            Frames(root, 1);
        }
        return false;
    }
    MoxManager* host = nullptr;
};

} // namespace

// The main menu shows its five rows with their texts, the highlight on the first; down moves the
// highlight in the movie, which tells the flows; accept on the third row opens the options (the
// movie's choice, not the front end's), whose rows show in their own movie; back leaves them.
TEST_F(ScreenMovies, TheMainMenuMovieShowsItsRowsAndChoosesTheOptions)
{
    FEManager& root = FEManager::GetOrCreate();
    root.StartFrontEnd();
    ASSERT_TRUE(WaitFor(root, 2)) << "the title";
    EXPECT_EQ(Read("title"), "NIGHTRUN");
    EXPECT_EQ(Read("line"), "Press start");
    std::string said = Press(root, FRONTENDACTION_ACCEPT);
    EXPECT_NE(said.find("front end: pressed ACCEPT on screen 2 (to its movie)"), std::string::npos) << said;
    ASSERT_TRUE(WaitFor(root, 39)) << "the main menu";
    Frames(root, 2);
    EXPECT_EQ(root.GetState(), FEManager::kStateMainMenu);
    const std::vector<std::string> rows = {"Quick race", "Career", "Options", "Online", "Quit"};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(Read("row" + std::to_string(i)), rows[i]) << i;
        EXPECT_EQ(Shown("row" + std::to_string(i) + "._visible"), "true") << i;
    }
    for (int i = int(rows.size()); i < nrtools::kDemoTreeRows; ++i)
        EXPECT_EQ(Shown("row" + std::to_string(i) + "._visible"), "false") << i;
    EXPECT_EQ(Shown("cursor._y"), Shown("row0._y")) << "the highlight on the first row";
    EXPECT_EQ(Read("cursor.mark"), ">");
    EXPECT_EQ(Read("rightMover.content.ConsoleHelp.helpgroup_a.helptext_a"), "Select");
    // Its shadow says the same a pixel below it, not a second help line.
    EXPECT_EQ(Read("rightMover.content.ConsoleHelp.helpgroup_a.helptext_aDrop"), "Select");
    EXPECT_EQ(Shown("rightMover.content.ConsoleHelp.helpgroup_a.helptext_aDrop._y"), "1");

    said = Press(root, FRONTENDACTION_DOWN);
    EXPECT_NE(said.find("front end: pressed DOWN on screen 39 (to its movie)\n"
                        "front end: screen 39's movie highlighted row 2 of 5, item 11"),
              std::string::npos)
        << said;
    EXPECT_EQ(Shown("Screen.sel"), "1");
    EXPECT_EQ(Shown("cursor._y"), Shown("row1._y"));
    // Up twice wraps to the last row; down twice comes back to the third.
    Press(root, FRONTENDACTION_UP);
    said = Press(root, FRONTENDACTION_UP);
    EXPECT_NE(said.find("screen 39's movie highlighted row 5 of 5, item 14"), std::string::npos) << said;
    Press(root, FRONTENDACTION_DOWN);
    Press(root, FRONTENDACTION_DOWN);
    Press(root, FRONTENDACTION_DOWN);
    EXPECT_EQ(Shown("Screen.sel"), "2");
    EXPECT_EQ(root.GetState(), FEManager::kStateMainMenu) << "a highlight chooses nothing";
    said = Press(root, FRONTENDACTION_ACCEPT, 6);
    EXPECT_NE(said.find("front end: screen 39's movie chose row 3 of 5, item 12"), std::string::npos) << said;
    ASSERT_TRUE(WaitFor(root, 3)) << "the options";
    Frames(root, 2);
    EXPECT_EQ(Read("title"), "Options");
    const std::vector<std::string> options = {"Load game", "Save game", "New game", "Controls", "Brightness"};
    for (size_t i = 0; i < options.size(); ++i)
        EXPECT_EQ(Read("row" + std::to_string(i)), options[i]) << i;
    EXPECT_EQ(Shown("Screen.sel"), "0");
    said = Press(root, FRONTENDACTION_DOWN);
    EXPECT_NE(said.find("screen 3's movie highlighted row 2 of 5, item 73"), std::string::npos) << said;
    // Up twice: the brightness row, the last; right there steps the brightness (the flow reads the
    // row the movie highlighted).
    Press(root, FRONTENDACTION_UP);
    said = Press(root, FRONTENDACTION_UP);
    EXPECT_NE(said.find("screen 3's movie highlighted row 5 of 5, item 76"), std::string::npos) << said;
    said = Press(root, FRONTENDACTION_RIGHT);
    EXPECT_NE(said.find("front end: pressed RIGHT on screen 3 (to its movie)"), std::string::npos) << said;
    EXPECT_NE(said.find("options: brightness "), std::string::npos) << said;
    EXPECT_EQ(Read("value4"), std::to_string(GetDisplayConfig().GetOption(kOptBrightness))) << "the value beside its row";
    EXPECT_EQ(Read("value0"), "") << "the other rows have none";
    said = Press(root, FRONTENDACTION_CANCEL, 8);
    EXPECT_NE(said.find("front end: pressed BACK on screen 3 (to its movie)"), std::string::npos) << said;
    EXPECT_TRUE(WaitFor(root, 39)) << "back on the main menu";
}

// What the main menu draws, as the UI runtime hands its shapes and texts to the host: the
// backdrop over the whole stage with the backdrop's texture (the movie's bitmap, through the
// movie's texture table), then the highlight (a gradient fading out to the right) under the first
// row, then the rows' texts over it; down moves the highlight to the second row.
TEST_F(ScreenMovies, TheMainMenuDrawsItsBackdropAndItsHighlightUnderItsRows)
{
    // The texts draw in the demo font.
    const std::vector<uint8_t> fonts = nrtools::WriteFontTable({nrtools::DemoFont()});
    ASSERT_EQ(FontManager::Get().LoadTable(fonts.data(), fonts.size()), FontManager::LoadResult::Ok);
    FEManager& root = FEManager::GetOrCreate();
    root.StartFrontEnd();
    ASSERT_TRUE(WaitFor(root, 2)) << "the title";
    Press(root, FRONTENDACTION_ACCEPT);
    ASSERT_TRUE(WaitFor(root, 39)) << "the main menu";
    Frames(root, 2);
    auto drawn = [&] {
        FEDrawList::Reset();
        host->Render();
        return FEDrawList::EndedQuads();
    };
    const uint32_t backdrop = bStringHash("FE_BACKDROP");
    auto check = [&](int row) {
        const std::vector<FEDrawQuad> quads = drawn();
        int backdropAt = -1, highlightAt = -1, rowTextAt = -1;
        const float rowY = nrtools::kDemoTreeRowTop + nrtools::kDemoTreeRowStep * float(row);
        for (size_t i = 0; i < quads.size(); ++i) {
            const FEDrawQuad& q = quads[i];
            if (q.texture == backdrop && q.corner[0] == 0.0f && q.corner[1] == 0.0f && q.right[0] == 640.0f &&
                q.up[1] == 480.0f && backdropAt < 0)
                backdropAt = int(i);
            // The highlight runs from just left of the row's mark under its text and value.
            if (q.shaded && q.corner[0] == 204.0f && q.corner[1] == rowY - 4.0f && q.right[0] == 400.0f)
                highlightAt = int(i);
            // The row text's first letter ("Quick race", "Career").
            if (q.code == uint32_t(row == 0 ? 'Q' : 'C') && q.texture != backdrop && !q.shaded && q.corner[0] >= 240.0f &&
                q.corner[0] < 250.0f && std::fabs(q.corner[1] - rowY) < 1.0f)
                rowTextAt = int(i);
        }
        ASSERT_GE(backdropAt, 0) << "the backdrop, with its texture";
        ASSERT_GE(highlightAt, 0) << "the highlight on row " << row;
        EXPECT_LT(backdropAt, highlightAt) << "the highlight over the backdrop";
        const FEDrawQuad& bar = quads[size_t(highlightAt)];
        EXPECT_EQ(bar.cornerColours[0] >> 24, 0xF0u) << "opaque at its left";
        EXPECT_EQ(bar.cornerColours[1] >> 24, 0u) << "clear at its right";
        ASSERT_GE(rowTextAt, 0) << "row " << row << "'s text";
        EXPECT_GT(rowTextAt, highlightAt) << "the row's text stands over the highlight";
        // No highlight on any other row.
        for (const FEDrawQuad& q : quads) {
            if (q.shaded && q.right[0] == 400.0f) {
                EXPECT_EQ(q.corner[1], rowY - 4.0f);
            }
        }
    };
    check(0);
    Press(root, FRONTENDACTION_DOWN);
    check(1);
    FEDrawList::Reset();
    FontManager::Get().Clear();
}

// A screen that does not have the pad hears nothing: with a dialog over the main menu the dialog
// moves and answers while the menu keeps its row and was told it does not have the pad; once the
// dialog is gone the menu has the pad again.
TEST_F(ScreenMovies, OnlyTheTopScreensMovieHasThePad)
{
    FEManager& root = FEManager::GetOrCreate();
    root.StartFrontEnd();
    ASSERT_TRUE(WaitFor(root, 2));
    Press(root, FRONTENDACTION_ACCEPT);
    ASSERT_TRUE(WaitFor(root, 39));
    Frames(root, 2);
    FE::MoxMenuScreen* menu = FEScreenManager::Get().Top();
    Press(root, FRONTENDACTION_DOWN);
    char menuSel[64], menuHas[64];
    std::snprintf(menuSel, sizeof menuSel, "_level0.OVERLAY_%d.Screen.sel", int(menu->GetLevel()));
    std::snprintf(menuHas, sizeof menuHas, "_level0.OVERLAY_%d.Screen.hasInput", int(menu->GetLevel()));
    ASSERT_EQ(Variable(menuSel), "1");
    FE::FEDialogConfig::Create("Quit the race?", "No", "Yes");
    ASSERT_NE(FEDialogShow(0), nullptr);
    ASSERT_TRUE(WaitFor(root, FEDialogScreenActive()->GetId()));
    ASSERT_NE(FEScreenManager::Get().Top()->GetLevel(), menu->GetLevel());
    Frames(root, 2);
    const std::string said = Press(root, FRONTENDACTION_DOWN);
    EXPECT_EQ(said.find("screen 39's movie"), std::string::npos) << said;
    EXPECT_EQ(Shown("Screen.sel"), "1") << "the dialog moved";
    EXPECT_EQ(Shown("Screen.hasInput"), "true");
    EXPECT_EQ(Variable(menuSel), "1") << "the main menu under the dialog kept its row";
    EXPECT_EQ(Variable(menuHas), "false");
    Press(root, FRONTENDACTION_ACCEPT, 8);
    ASSERT_TRUE(WaitFor(root, 39)) << "the dialog answered and went";
    Press(root, FRONTENDACTION_DOWN);
    EXPECT_EQ(Variable(menuHas), "true");
    EXPECT_EQ(Variable(menuSel), "2");
}

// The dialog shows its message and its buttons (the third hidden for two); right moves the
// highlight, accept answers the highlighted button through the movie, and the flow hears it.
TEST_F(ScreenMovies, TheDialogMovieShowsItsButtonsAndAnswersTheHighlightedOne)
{
    class Probe : public FEStateManager {
    public:
        void OnDialogButton(int32_t button) override { answers.push_back(button); }
        std::vector<int32_t> answers;
    };
    FEManager& root = FEManager::GetOrCreate();
    auto* probe = new Probe();
    root.PushChildManager(probe, 1);
    FE::FEDialogConfig::Create("Quit the race?", "No", "Yes");
    ASSERT_NE(FEDialogShow(0), nullptr);
    ASSERT_TRUE(WaitFor(root, FEDialogScreenActive()->GetId()));
    Frames(root, 2);
    EXPECT_EQ(Read("Message"), "Quit the race?");
    EXPECT_EQ(Read("Button0"), "No");
    EXPECT_EQ(Read("Button1"), "Yes");
    EXPECT_EQ(Shown("Button1._visible"), "true");
    EXPECT_EQ(Shown("Button2._visible"), "false");
    Press(root, FRONTENDACTION_RIGHT);
    EXPECT_EQ(Shown("Screen.count"), "2");
    EXPECT_EQ(Shown("Screen.hasInput"), "true");
    EXPECT_EQ(Shown("Button0._visible"), "true");
    EXPECT_EQ(Shown("Screen.sel"), "1");
    EXPECT_EQ(std::stoi(Shown("Button1._x")) - std::stoi(Shown("cursor._x")), 20) << "the highlight before the second";
    // Right again wraps over the two shown buttons (not onto the hidden third).
    Press(root, FRONTENDACTION_RIGHT);
    EXPECT_EQ(Shown("Screen.sel"), "0");
    Press(root, FRONTENDACTION_LEFT);
    const std::string said = Press(root, FRONTENDACTION_ACCEPT, 6);
    EXPECT_NE(said.find("front end: screen 1's movie chose dialog button 2 of 2, \"Yes\""), std::string::npos) << said;
    EXPECT_EQ(probe->answers, (std::vector<int32_t>{1}));
}

// A text field whose text changes again and again while the host draws between the changes: each
// new text's string replaces the last one, which its renderable gives back once the drawn list
// is done with it (a changed text once freed the string the list still held, and the next frame's
// list freed it again: the demo's front-end run stopped there; the sanitizer suite sees it here).
TEST_F(ScreenMovies, ATextThatChangesWhileItIsDrawnKeepsItsStringsUntilTheListIsDone)
{
    FE::IScreenMovie& movie = FE::ScreenMovie();
    const char* push[2] = {"TreeMenu", "602"};
    bool undefined = false;
    ASSERT_TRUE(movie.Call("_level0", "gblPushScreen", 2, push, nullptr, 0, &undefined));
    for (int frame = 0; frame < 20 && Variable("_level0.OVERLAY_602.ready") != "true"; ++frame) {
        host->Update();
        host->Render();
    }
    ASSERT_EQ(Variable("_level0.OVERLAY_602.ready"), "true");
    // The photo-mode help the garage's root shows and hides.
    const std::string photo = "_level0.OVERLAY_602.rightMover.content.ConsoleHelp.helpgroup_rt.helptext_rt";
    EXPECT_EQ(Variable((photo + "._visible").c_str()), "false");
    ASSERT_TRUE(movie.Call("_level0.OVERLAY_602.Screen", "ShowPhotoMode", 0, nullptr, nullptr, 0, &undefined));
    EXPECT_EQ(Variable((photo + "._visible").c_str()), "true");
    char said[64];
    FEResolveMovieText(Variable((photo + ".text").c_str()).c_str(), said, sizeof said);
    EXPECT_STREQ(said, "Photo mode");
    ASSERT_TRUE(movie.Call("_level0.OVERLAY_602.Screen", "HidePhotoMode", 0, nullptr, nullptr, 0, &undefined));
    EXPECT_EQ(Variable((photo + "._visible").c_str()), "false");
    const char* show[2] = {"1", "0"};
    ASSERT_TRUE(movie.Call("_level0.OVERLAY_602.Screen", "ShowRows", 2, show, nullptr, 0, &undefined));
    for (int change = 0; change < 40; ++change) {
        const std::string text = "^Row text " + std::to_string(change);
        const char* row[3] = {"0", "10", text.c_str()};
        ASSERT_TRUE(movie.Call("_level0.OVERLAY_602.Screen", "SetRow", 3, row, nullptr, 0, &undefined));
        host->Update();
        host->Render();
        host->Update();
        host->Render();
        ASSERT_EQ(Variable("_level0.OVERLAY_602.row0.text"), text);
    }
    EXPECT_EQ(host->AssertionCount(), 0u);
}

// The results of a lost circuit race: the summary panel shows its title and rows (position, the
// rewards), the standings panel the racers with their times (the player did not finish), as a
// person reads them; accept on the results is the flows' accept.
TEST_F(ScreenMovies, TheResultsMovieShowsTheSummaryAndTheStandings)
{
    FE::PostRace::RegisterScreen();
    FEManager& root = FEManager::GetOrCreate();
    FEScreenManager::Get().PushScreen(4);
    ASSERT_TRUE(WaitFor(root, 4));
    FE::PostRace* screen = FE::PostRace::Get();
    ASSERT_NE(screen, nullptr);
    FE::PostRaceOutcome o;
    o.raceType = FE::kRaceCircuit;
    o.won = false;
    o.eventId = "E100";
    o.level = 3;
    o.levelProgress = 4.0f;
    FE::CircuitCommand race;
    race.playerPosition = 2;
    race.racerCount = 2;
    race.standings[0].position = 1;
    std::snprintf(race.standings[0].name, sizeof race.standings[0].name, "%s", "Rival");
    race.standings[0].out = 0;
    race.standings[0].raceTime = 61.25f;
    race.standings[1].position = 2;
    race.standings[1].isPlayer = 1;
    race.standings[1].out = 1;
    // The summary shows first, alone: the standings wait for their turn.
    EXPECT_EQ(Shown("panel0._visible"), "true");
    EXPECT_EQ(Shown("panel1._visible"), "false");
    screen->PopulateFrom(o, &race);
    Frames(root, 2);
    EXPECT_EQ(Shown("panel0._visible"), "true");
    EXPECT_EQ(Shown("panel1._visible"), "false") << "the standings are not drawn over the summary";
    {
        // What a person sees: the summary's glyphs, none of the standings' (the rival's name).
        const std::vector<uint8_t> fonts = nrtools::WriteFontTable({nrtools::DemoFont()});
        FontManager::Get().LoadTable(fonts.data(), fonts.size());
        FEDrawList::Reset();
        host->Render();
        std::string glyphs;
        for (const FEDrawQuad& q : FEDrawList::EndedQuads())
            if (q.code > 32 && q.code < 128)
                glyphs += char(q.code);
        EXPECT_NE(glyphs.find("Youlost"), std::string::npos) << glyphs;
        EXPECT_EQ(glyphs.find("Rival"), std::string::npos) << glyphs;
    }
    EXPECT_EQ(Read("panel0.title"), "You lost");
    EXPECT_EQ(Read("panel0.l0"), "Position");
    EXPECT_EQ(Read("panel0.v0"), "2");
    EXPECT_EQ(Read("panel1.l0"), "1");
    EXPECT_EQ(Read("panel1.v0"), "Rival");
    EXPECT_EQ(Read("panel1.w0").rfind("1:01.", 0), 0u) << Read("panel1.w0");
    EXPECT_EQ(Read("panel1.l1"), "2");
    EXPECT_EQ(Read("panel1.w1"), "Did not finish");
    EXPECT_EQ(Shown("Screen.n1"), "3") << "two standings rows and a space";
    EXPECT_EQ(Read("panel1.l2"), "");
    EXPECT_EQ(Read("panel1.title"), "You lost");
    EXPECT_EQ(Shown("Screen.last"), "FinishingAdding");
    EXPECT_EQ(Shown("Screen.SetWonArg"), "0");
    // The standings shown in the summary's place: on the 640 x 480 stage, where a person sees the
    // racers' names and times, with the summary hidden.
    screen->ShowPanel(1);
    Frames(root, 2);
    EXPECT_EQ(Shown("panel1._visible"), "true");
    EXPECT_EQ(Shown("panel0._visible"), "false");
    const double panelX = std::atof(Shown("panel1._x").c_str()), panelY = std::atof(Shown("panel1._y").c_str());
    for (const char* column : {"panel1.l0", "panel1.v0", "panel1.w0"}) {
        const double x = panelX + std::atof(Shown(std::string(column) + "._x").c_str());
        const double y = panelY + std::atof(Shown(std::string(column) + "._y").c_str());
        EXPECT_GE(x, 0.0) << column;
        EXPECT_LT(x, 640.0 - 100.0) << column << " starts too far right for its text";
        EXPECT_GE(y, 0.0) << column;
        EXPECT_LT(y, 480.0) << column;
    }
    EXPECT_EQ(Shown("panel1._x"), Shown("panel0._x"));
}

// The garage's car panel shows what the garage's flows send it: the car, its price, the cash and
// the balance with their captions, the status, the performance bars and the heat, each part once
// a flow shows it.
TEST_F(ScreenMovies, TheCarPanelShowsTheCarItsPriceAndItsFigures)
{
    FEManager& root = FEManager::GetOrCreate();
    FEScreenManager::Get().PushScreen(FE::FECars::kScreenId);
    ASSERT_TRUE(WaitFor(root, FE::FECars::kScreenId));
    EXPECT_EQ(Shown("carInfo._visible"), "false") << "hidden until a flow shows it";
    FE::FECars::UpdateCarInfo("^Coupe GT", "^Tier 1", "^2", "^$1,200", "^$5,000", "^$3,800", "^Owned", true);
    FE::FECars::UpdatePerformanceBars(0.65f, 0.5f, 0.25f, 0.1f, 0.0f, 0.05f);
    FE::FECars::SetHeat(2.5f);
    FE::FECars::ShowCarStats(true);
    Frames(root, 2);
    EXPECT_EQ(Shown("carInfo._visible"), "true");
    EXPECT_EQ(Shown("performanceBars._visible"), "true");
    EXPECT_EQ(Shown("cashCost._visible"), "false") << "the cost shows only when a flow asks";
    EXPECT_EQ(Read("carInfo.name"), "Coupe GT");
    EXPECT_EQ(Read("carInfo.tierClass"), "Tier 1");
    EXPECT_EQ(Read("cashCost.price"), "$1,200");
    EXPECT_EQ(Read("cashCost.priceLabel"), "Price");
    EXPECT_EQ(Read("cashCost.balance"), "$3,800");
    EXPECT_EQ(Read("status"), "Owned");
    EXPECT_EQ(Read("performanceBars.bar1"), "65");
    EXPECT_EQ(Read("performanceBars.change1"), "10");
    EXPECT_EQ(Read("performanceBars.bar2"), "50");
    EXPECT_EQ(Read("performanceBars.change3"), "5");
    EXPECT_EQ(Read("heatMeter.heat"), "2.5");
    FE::FECars::SetDelta(-0.5f);
    Frames(root, 1);
    EXPECT_EQ(Read("heatMeter.delta"), "-0.5");
    EXPECT_EQ(Shown("Screen.affordable"), "true");
}

// The panel's own script asks the front end, through the panel's natives, where it stands, whether
// the showroom still loads its car and which buttons work, every frame while it is up: beside no
// flow it names no place and shows all three buttons' help; each flow that comes beside it names
// its place (the impound's first), the in-game performance shop and the impound's owned cars take
// the photo-mode help away, and the loading mark shows until the showroom has the car on show.
TEST_F(ScreenMovies, TheCarPanelShowsWhereItStandsItsButtonsAndTheShowroomsLoading)
{
    garagetest::Environment env;
    env.AddCareerCar(813, 0x813, garagetest::CarInfo{"ccc", 1, 100, 0});
    env.values.ints[GarageScreens::kValueCurrentCar] = 813;
    FE::RegisterGarageScreens();
    FEManager& root = FEManager::GetOrCreate();
    FEScreenManager::Get().PushScreen(FE::FECars::kScreenId);
    ASSERT_TRUE(WaitFor(root, FE::FECars::kScreenId));
    // The buttons' help stands with the car's info.
    FE::FECars::ShowCarStats(true);
    Frames(root, 1);
    EXPECT_EQ(Shown("carInfo._visible"), "true");
    EXPECT_EQ(Shown("where._visible"), "false");
    EXPECT_EQ(Shown("loading._visible"), "false");
    EXPECT_EQ(Read("carInfo.buttonHelp.a"), "A Select");
    EXPECT_EQ(Read("carInfo.buttonHelp.rt"), "RT Photo");
    for (const char* b : {"a", "b", "rt"})
        EXPECT_EQ(Shown(std::string("carInfo.buttonHelp.") + b + "._visible"), "true") << b;

    struct Case {
        const char* name;
        std::function<std::unique_ptr<FEStateManager>()> make;
        const char* where;
        const char* photoHelp;
    };
    const Case cases[] = {
        {"dealership", [] { return std::make_unique<FECarLotStateManager>(0); }, "Car dealer", "true"},
        {"impound's dealership", [] { return std::make_unique<FECarLotStateManager>(1); }, "Impound", "true"},
        {"owned cars", [] { return std::make_unique<FEMyCarsStateManager>(1, 1); }, nullptr, "true"},
        {"impound's owned cars", [] { return std::make_unique<FEMyCarsStateManager>(2, 1); }, "Impound", "false"},
        {"garage's performance", [] { return std::make_unique<FE::FEPerformanceStateManager>(1); }, "Performance", "true"},
        {"in-game performance", [] { return std::make_unique<FE::FEPerformanceStateManager>(2); }, "Performance", "false"},
        {"parts", [] { return std::make_unique<FEAftermarketStateManager>(0); }, "Parts", "true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FEStateManager> flow = c.make();
        Frames(root, 1);
        EXPECT_EQ(Shown("where._visible"), c.where != nullptr ? "true" : "false");
        if (c.where != nullptr) {
            EXPECT_EQ(Read("where"), c.where);
        }
        EXPECT_EQ(Shown("carInfo.buttonHelp.a._visible"), "true");
        EXPECT_EQ(Shown("carInfo.buttonHelp.b._visible"), "true");
        EXPECT_EQ(Shown("carInfo.buttonHelp.rt._visible"), c.photoHelp);
        flow.reset();
        Frames(root, 1);
        EXPECT_EQ(Shown("where._visible"), "false") << "the flow has gone";
        EXPECT_EQ(Shown("carInfo.buttonHelp.rt._visible"), "true");
    }

    // The showroom loads its car: the mark shows until the car is on show.
    FECarHeaven::Create();
    Frames(root, 1);
    EXPECT_EQ(Shown("loading._visible"), "true");
    EXPECT_EQ(Read("loading"), "Loading");
    env.render.FinishLoads();
    for (int i = 0; i < 10 && !FECarHeaven::Get()->IsReady(); ++i) {
        FECarHeaven::Get()->Update(0.0f);
        Frames(root, 1);
    }
    ASSERT_TRUE(FECarHeaven::Get()->IsReady());
    Frames(root, 1);
    EXPECT_EQ(Shown("loading._visible"), "false");
    FECarHeaven::Destroy();
}

// The panel's lock mark ("Locked" above the button help) is hidden when the garage opens and shows
// only while the flows' status says the car or part shown is locked: through the car's info or a
// part's cost, gone again with another status or when a flow hides it.
TEST_F(ScreenMovies, TheCarPanelsLockMarkShowsOnlyWhileTheShownCarIsLocked)
{
    FEManager& root = FEManager::GetOrCreate();
    FEScreenManager::Get().PushScreen(FE::FECars::kScreenId);
    ASSERT_TRUE(WaitFor(root, FE::FECars::kScreenId));
    EXPECT_EQ(Shown("lockIcon._visible"), "false") << "shown before any car is";
    struct Step {
        const char* how;
        const char* status;
        const char* shownStatus;
        const char* lockShown;
    };
    const Step steps[] = {
        {"car", "~CUST_STATUS_AVAILABLE", "Available", "false"},
        {"car", "~CUST_STATUS_LOCKED", "Locked", "true"},
        {"car", "~CUST_STATUS_OWNED", "Owned", "false"},
        {"cost", "~CUST_STATUS_LOCKED", "Locked", "true"},
        {"cost", "~CUST_STATUS_AFTERMARKET_INSTALLED", "Installed", "false"},
        {"cost", "~CUST_STATUS_LOCKED", "Locked", "true"},
        {"hide", nullptr, "Locked", "false"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.how) + " " + (step.status != nullptr ? step.status : ""));
        if (std::string(step.how) == "car") {
            FE::FECars::UpdateCarInfo("^Coupe GT", "^Tier 1", "^2", "^$1,200", "^$5,000", "^$3,800", step.status, true);
        } else if (std::string(step.how) == "cost") {
            const char* args[] = {"^$500", "^$5,000", "^$4,500", step.status, "true"};
            GarageScreens::CallV(FE::FECars::kScreenId, "UpdateCostInfo", 5, args);
        } else {
            GarageScreens::Call(FE::FECars::kScreenId, "HideLockIcon");
        }
        Frames(root, 2);
        EXPECT_EQ(Read("status"), step.shownStatus);
        EXPECT_EQ(Shown("lockIcon._visible"), step.lockShown);
        EXPECT_EQ(Read("lockIcon"), "Locked");
    }
}

namespace {

class QuickRaceServicesForMovie : public FE::IQuickRaceServices {
public:
    FE::QuickRaceEventInfo EventInfo(uint32_t) override
    {
        FE::QuickRaceEventInfo info;
        info.found = true;
        info.eventId = "E101";
        info.laps = 2;
        return info;
    }
    void LoadRaceRecords(uint32_t) override {}
    std::string EventName(uint32_t) override { return "Harbour Circuit"; }
};

class RecordingData : public IData {
public:
    void SetInt(int32_t id, int32_t value) override { written[id] = value; }
    std::map<int32_t, int32_t> written;
};

} // namespace

// The quick-race set-up's movie asks its natives for the event and its options and shows them with
// their values; down moves onto the laps, right steps them up, shows the new count and hands it to
// the set-up, which writes it; the flow's own buttons stay its own (accept goes on).
TEST_F(ScreenMovies, TheQuickRaceMovieShowsTheOptionsAndStepsAValue)
{
    QuickRaceServicesForMovie services;
    RecordingData data;
    FE::SetQuickRaceServices(&services);
    Seam<IData>::Install(&data);
    FE::FEWMQuickRaceCustomizeScreen::RegisterScreen();
    std::unique_ptr<FE::MoxMapItem> icon(FE::CreateEventIcon(FE::kQuickRaceCircuit, FE::MapClip{}, FE::MapPoint{},
                                                             FE::MapPoint{}, FE::MapPoint{}, 0.0f, true, 0, 0x1234u));
    FEManager& root = FEManager::GetOrCreate();
    auto* flow = new FEQuickRaceCustomizeStateManager(icon.get(), 400.0f, 300.0f);
    ASSERT_TRUE(root.PushChildManager(flow, 0));
    ASSERT_TRUE(WaitFor(root, FE::FEWMQuickRaceCustomizeScreen::kScreenId));
    Frames(root, 2);
    EXPECT_EQ(Read("eventName"), "Harbour Circuit");
    int laps = -1;
    const int count = std::stoi(Shown("Screen.count"));
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i)
        if (Shown("row" + std::to_string(i) + ".text") == "~COMMON_LAPS")
            laps = i;
    ASSERT_GE(laps, 0) << "the circuit offers its laps";
    EXPECT_EQ(Read("row" + std::to_string(laps)), "Laps");
    EXPECT_EQ(Read("value" + std::to_string(laps)), "2") << "the race's own count at first";
    EXPECT_EQ(Shown("row" + std::to_string(count) + "._visible"), "false");
    for (int i = 0; i < laps; ++i)
        Press(root, FRONTENDACTION_DOWN);
    EXPECT_EQ(Shown("Screen.sel"), std::to_string(laps));
    Press(root, FRONTENDACTION_RIGHT);
    EXPECT_EQ(Read("value" + std::to_string(laps)), "3");
    EXPECT_EQ(data.written[FE::kValueQuickRaceLaps], 3) << "the set-up was told";
    Press(root, FRONTENDACTION_LEFT);
    Press(root, FRONTENDACTION_LEFT);
    EXPECT_EQ(Read("value" + std::to_string(laps)), "1");
    EXPECT_EQ(data.written[FE::kValueQuickRaceLaps], 1);
    FEManager::Destroy();
    Seam<IData>::Install(nullptr);
    FE::SetQuickRaceServices(nullptr);
}

// The quick race's car choice in its movie: the first tier's cars as rows (by make), the
// highlight moved down onto the second car shows it in the car information, and accept chooses
// the car the movie highlighted.
namespace {

// The exit code of the last car choice flow deleted after it exited.
int32_t gCarChoiceExitCode = FEStateManager::kNoExitCode;

} // namespace

TEST_F(ScreenMovies, TheCarChoiceMovieListsAGroupsCarsAndChoosesTheHighlightedOne)
{
    // The flow is deleted as soon as it exits: its exit code is read as it goes.
    gCarChoiceExitCode = FEStateManager::kNoExitCode;
    FEStateManager::SetChildDeleter([](FEStateManager* child) {
        if (dynamic_cast<FECarSelectStateManager*>(child) != nullptr)
            gCarChoiceExitCode = child->GetExitCode();
        delete child;
    });
    garagetest::Environment env;
    env.AddStockCar(911, 0x911, garagetest::CarInfo{"beta", 1, 100, 0});
    env.AddStockCar(912, 0x912, garagetest::CarInfo{"alpha", 1, 100, 0});
    FECarSelectStateManager::SetLogoHold([](uint32_t, bool) {});
    FECarHeaven::Create();
    FE::RegisterGarageScreens();
    FE::IQuickRaceServices services;
    auto* choice = dynamic_cast<FECarSelectStateManager*>(services.CreateCarSelect());
    ASSERT_NE(choice, nullptr);
    FEManager& root = FEManager::GetOrCreate();
    root.PushChildManager(choice, 0);
    ASSERT_TRUE(WaitFor(root, FE::FECarSelectScreen::kScreenId));
    Frames(root, 2);
    EXPECT_EQ(Shown("Screen.count"), "0") << "the career group has no car";
    EXPECT_EQ(Read("group"), "My cars");
    // Right three times: the first tier.
    for (int i = 0; i < 3; ++i)
        Press(root, FRONTENDACTION_RIGHT);
    EXPECT_EQ(Read("group"), "Tier 1");
    ASSERT_EQ(Shown("Screen.count"), "2");
    const std::string second = Read("row1");
    EXPECT_EQ(Shown("row1._visible"), "true");
    EXPECT_EQ(Shown("row2._visible"), "false");
    Press(root, FRONTENDACTION_DOWN);
    EXPECT_EQ(Shown("Screen.sel"), "1");
    EXPECT_EQ(Read("carInfo.name"), second) << "the choice shows the car the movie highlighted";
    Press(root, FRONTENDACTION_ACCEPT);
    EXPECT_EQ(env.values.Int(GarageScreens::kValueQuickRaceCar), 911) << "alpha first, beta (911) second";
    EXPECT_EQ(gCarChoiceExitCode, 0) << "the choice left its flow with its exit code";
    FEManager::Destroy();
    FECarSelectStateManager::SetLogoHold(nullptr);
}

namespace {

// Six tuning entries, titled and labelled with the demo's texts; the second has a description.
class SixTuningEntries : public ITuningServices {
public:
    void GetEntries(uint32_t, std::vector<TuningEntry>* out) override
    {
        out->clear();
        const char* const titles[] = {"CUST_PRICE", "CUST_CASH", "CUST_BALANCE", "CUST_LOCKED", "CUST_CURRENT_LEVEL", "CUST_PRICE"};
        for (uint32_t i = 0; i < 6; ++i) {
            TuningEntry e;
            e.classKey = 0x100 + i;
            e.collectionKey = 0x200 + i;
            e.titleKey = bStringHash(titles[i]);
            e.leftKey = bStringHash("COMMON_BACK");
            e.rightKey = bStringHash("COMMON_SELECT");
            e.descriptionKey = i == 1 ? 0xDE5C0001u : 0u;
            out->push_back(e);
        }
    }
};

std::string ShownValue(float value)
{
    char text[64];
    PerformanceRules::SliderValueText(text, sizeof text, value);
    return text;
}

} // namespace

// The tuning sliders show what the screen fills them with (titles, end labels, values, cursors at
// their positions, the nitrous slider off without nitrous); up and down move the highlight in the
// movie, which the screen then reads back as the current slider; a slide moves the current
// slider's cursor within its ends and shows the value the program gives; the commit reads the
// positions the movie holds.
TEST_F(ScreenMovies, TheTuningSlidersShowTheirEntriesAndTheMovieMovesAndSlidesThem)
{
    SixTuningEntries services;
    ITuningServices* previous = Seam<ITuningServices>::Install(&services);
    FE::RegisterGarageScreens();
    FEManager& root = FEManager::GetOrCreate();
    FEScreenManager::Get().PushScreen(FE::FEPerformanceTuning::kScreenId);
    ASSERT_TRUE(WaitFor(root, FE::FEPerformanceTuning::kScreenId));
    FE::FEPerformanceTuning* screen = FE::FEPerformanceTuning::Get();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Shown("slider1._visible"), "false") << "hidden until filled";
    EXPECT_EQ(Read("title"), "Tuning");

    auto* part = new TuningSelectablePart(nullptr);
    TuningEntry first;
    first.classKey = 0x100;
    first.collectionKey = 0x200;
    part->SetValue(first, -1.0f);
    ASSERT_EQ(screen->Fill(part), 5);
    screen->CallScreenFunction("SelectSlider", nullptr, 0, 1, "1");
    screen->CallScreenFunction("UpdateCarInfo", nullptr, 0, 3, "^Coupe GT", "^Tier 1", "^2");
    Frames(root, 2);
    EXPECT_EQ(Read("carInfo.name"), "Coupe GT");
    EXPECT_EQ(Read("carInfo.variant"), "2");
    EXPECT_EQ(Read("slider1.name"), "Price");
    EXPECT_EQ(Read("slider2.name"), "Cash");
    EXPECT_EQ(Read("slider1.left"), "Back");
    EXPECT_EQ(Read("slider1.right"), "Select");
    EXPECT_EQ(Read("slider1.value"), ShownValue(-1.0f));
    EXPECT_EQ(Read("slider2.value"), ShownValue(0.0f));
    EXPECT_FLOAT_EQ(std::stof(Shown("slider1.cursor._x")), 119.25f) << "the bar's left end (120) at position -0.75";
    EXPECT_EQ(Shown("slider4._visible"), "true");
    EXPECT_EQ(Shown("slider5._visible"), "false") << "no nitrous on the car";
    EXPECT_EQ(Shown("slider1.sel._visible"), "true");
    EXPECT_EQ(Shown("slider2.sel._visible"), "false");
    char answer[16] = {};
    screen->CallScreenFunction("CanSlideLeft", answer, sizeof answer, 0);
    EXPECT_STREQ(answer, "false") << "slider 1 stands at its left end";
    screen->CallScreenFunction("CanSlideRight", answer, sizeof answer, 0);
    EXPECT_STREQ(answer, "true");

    Press(root, FRONTENDACTION_UP);
    EXPECT_EQ(screen->CurrentDescriptionKey(), PerformanceRules::kNoDescriptionKey) << "up from the first stays";
    Press(root, FRONTENDACTION_DOWN);
    EXPECT_EQ(Shown("slider2.sel._visible"), "true");
    EXPECT_EQ(Shown("slider1.sel._visible"), "false");
    EXPECT_EQ(screen->CurrentDescriptionKey(), 0xDE5C0001u) << "the movie's current slider is the second";
    for (int i = 0; i < 3; ++i)
        Press(root, FRONTENDACTION_DOWN);
    EXPECT_EQ(Shown("slider4.sel._visible"), "true") << "the disabled fifth is passed over";
    char current[16] = {};
    screen->CallScreenFunction("GetCurrentSlider", current, sizeof current, 0);
    EXPECT_STREQ(current, "4");

    screen->Slide(30.375f); // slider 4 from 129.625 to 160
    Frames(root, 1);
    EXPECT_FLOAT_EQ(std::stof(Shown("slider4.cursor._x")), 280.0f);
    EXPECT_EQ(Read("slider4.value"), ShownValue(PerformanceRules::SliderValue(160.0f)));
    screen->Slide(500.0f);
    Frames(root, 1);
    EXPECT_FLOAT_EQ(std::stof(Shown("slider4.cursor._x")), 380.0f) << "kept at the right end (260)";
    screen->CallScreenFunction("CanSlideRight", answer, sizeof answer, 0);
    EXPECT_STREQ(answer, "false");
    EXPECT_TRUE(screen->Changed());
    ASSERT_TRUE(screen->Commit());
    EXPECT_FLOAT_EQ(screen->Part()->GetValue(screen->Entry(3)), 1.0f);
    EXPECT_FLOAT_EQ(screen->Part()->GetValue(screen->Entry(0)), -1.0f);
    EXPECT_FLOAT_EQ(screen->Part()->GetValue(screen->Entry(1)), 0.0f);
    FEManager::Destroy();
    Seam<ITuningServices>::Install(previous);
}

namespace {

// A flow that keeps the pad buttons it hears.
class PadProbe : public FEStateManager {
public:
    void OnPadAccept() override { heard.push_back("accept"); }
    void OnPadBack() override { heard.push_back("back"); }
    std::vector<std::string> heard;
};

} // namespace

// Photo mode shows its controls' help and the camera-cycle callout, which goes when the garage's
// flow hides it; accept and back reach the flow from the movie's own script.
TEST_F(ScreenMovies, ThePhotoModeMovieShowsItsHelpAndHandsOnAcceptAndBack)
{
    FE::RegisterGarageScreens();
    FEManager& root = FEManager::GetOrCreate();
    auto* probe = new PadProbe;
    root.PushChildManager(probe, 1);
    FEScreenManager::Get().PushScreen(FE::PhotoModeScreen::kScreenId);
    ASSERT_TRUE(WaitFor(root, FE::PhotoModeScreen::kScreenId));
    Frames(root, 1);
    EXPECT_EQ(Read("title"), "Photo mode");
    EXPECT_EQ(Read("help.rotate"), "Rotate");
    EXPECT_EQ(Read("help.zoom"), "Zoom");
    EXPECT_EQ(Read("help.take"), "Take photo");
    EXPECT_EQ(Read("help.back"), "Back");
    EXPECT_EQ(Read("cycleCamera.label"), "Change camera");
    EXPECT_EQ(Shown("cycleCamera._visible"), "true");
    FEScreenManager::Get().Top()->CallScreenFunction("HideCycleCameraCallout", nullptr, 0, 0);
    Frames(root, 1);
    EXPECT_EQ(Shown("cycleCamera._visible"), "false");
    EXPECT_EQ(Read("help.take"), "Take photo") << "the rest stays";

    std::string said = Press(root, FRONTENDACTION_ACCEPT);
    EXPECT_NE(said.find("pressed ACCEPT on screen 75 (to its movie)"), std::string::npos) << said;
    said = Press(root, FRONTENDACTION_CANCEL);
    EXPECT_NE(said.find("pressed BACK on screen 75 (to its movie)"), std::string::npos) << said;
    EXPECT_EQ(probe->heard, (std::vector<std::string>{"accept", "back"}));
    FEManager::Destroy();
}

// The paint picker shows what the paint screen sends it (the group, the car, the wheel turned to
// its angle, the selector in its square) and answers the angle and the selector back: the screen's
// colour preview follows what the movie holds after a rotation and a stick move.
TEST_F(ScreenMovies, ThePaintPickerShowsTheWheelAndTheSelectorAndAnswersThem)
{
    FE::RegisterGarageScreens();
    FEManager& root = FEManager::GetOrCreate();
    FEScreenManager::Get().PushScreen(FE::FEVisualPaint::kScreenId);
    ASSERT_TRUE(WaitFor(root, FE::FEVisualPaint::kScreenId));
    FE::FEVisualPaint* screen = FE::FEVisualPaint::Get();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Read("title"), "Paint");
    EXPECT_EQ(Shown("picker._visible"), "false") << "until the flow toggles it";
    EXPECT_EQ(Shown("sampleCallout._visible"), "false");
    screen->CallScreenFunction("SetGroupText", nullptr, 0, 1, "^Gloss");
    screen->CallScreenFunction("UpdateCarInfo", nullptr, 0, 3, "^Coupe GT", "^Tier 1", "^2");
    screen->CallScreenFunction("SetRotation", nullptr, 0, 1, "90.00000000");
    screen->CallScreenFunction("SetSelector", nullptr, 0, 2, "0.250000", "0.750000");
    screen->TogglePicker();
    Frames(root, 1);
    EXPECT_TRUE(screen->PickerShown());
    EXPECT_EQ(Shown("picker._visible"), "true");
    EXPECT_EQ(Read("group"), "Gloss");
    EXPECT_EQ(Read("carInfo.name"), "Coupe GT");
    EXPECT_EQ(Read("carInfo.value"), "2");
    EXPECT_FLOAT_EQ(std::stof(Shown("picker.wheel._rotation")), 90.0f);
    EXPECT_FLOAT_EQ(std::stof(Shown("picker.square.selector._x")), 0.25f * nrtools::kDemoPaintSquare);
    EXPECT_FLOAT_EQ(std::stof(Shown("picker.square.selector._y")), 0.75f * nrtools::kDemoPaintSquare);
    EXPECT_FLOAT_EQ(FE::PaintColourWheel().preview.saturation, 0.75f) << "|0.25 - 1|, read back from the movie";
    EXPECT_FLOAT_EQ(FE::PaintColourWheel().preview.brightness, 0.25f);

    // The triggers turn the wheel past a full turn (kept within one); the stick moves the selector
    // and stops at the square's edge.
    screen->CallScreenFunction("RotatePicker", nullptr, 0, 1, "300.000000");
    char hue[32] = {};
    screen->CallScreenFunction("GetCurrentHue", hue, sizeof hue, 0);
    EXPECT_FLOAT_EQ(std::stof(hue), 30.0f);
    screen->CallScreenFunction("MoveSelector", nullptr, 0, 2, "50.000000", "-100.000000");
    screen->TogglePicker();
    Frames(root, 1);
    EXPECT_EQ(Shown("picker._visible"), "false");
    EXPECT_FLOAT_EQ(std::stof(Shown("picker.square.selector._x")), 0.75f * nrtools::kDemoPaintSquare);
    EXPECT_FLOAT_EQ(std::stof(Shown("picker.square.selector._y")), 0.0f) << "kept at the edge";
    EXPECT_FLOAT_EQ(FE::PaintColourWheel().preview.saturation, 0.25f);
    EXPECT_FLOAT_EQ(FE::PaintColourWheel().preview.brightness, 1.0f);
    EXPECT_EQ(PaintPicker::HueIndexFromText(hue), PaintPicker::HueIndexFromAngle(30.0f));

    screen->CallScreenFunction("ShowSampleCallout", nullptr, 0, 0);
    screen->CallScreenFunction("SetHeat", nullptr, 0, 1, "2.500000");
    screen->CallScreenFunction("ShowPurchaseOption", nullptr, 0, 0);
    Frames(root, 1);
    EXPECT_EQ(Shown("sampleCallout._visible"), "true");
    EXPECT_EQ(Read("sampleCallout"), "Sample colour");
    EXPECT_EQ(Read("heatMeter.heat"), "2.5");
    screen->CallScreenFunction("SetHeatDelta", nullptr, 0, 1, "-0.500000");
    Frames(root, 1);
    EXPECT_EQ(Read("heatMeter.delta"), "-0.5");
    EXPECT_EQ(Shown("purchase._visible"), "true");
    EXPECT_EQ(Read("purchase"), "Purchase");
    FEManager::Destroy();
}

// The paint picker draws its hue wheel turned to its angle under a pointer that stays at the top,
// and the ring's colour under the pointer is the colour the picker gives for that angle: the
// stage point below the pointer, taken back through the wheel's drawn quad into the wheel's
// texture, holds the preview colour of the hue step the screen reads from the movie. Angles at
// the middle of a step, all round the wheel.
TEST_F(ScreenMovies, ThePaintPickersWheelShowsUnderItsPointerTheColourItGives)
{
    FE::RegisterGarageScreens();
    FEManager& root = FEManager::GetOrCreate();
    FEScreenManager::Get().PushScreen(FE::FEVisualPaint::kScreenId);
    ASSERT_TRUE(WaitFor(root, FE::FEVisualPaint::kScreenId));
    FE::FEVisualPaint* screen = FE::FEVisualPaint::Get();
    ASSERT_NE(screen, nullptr);
    screen->TogglePicker();
    const nrtools::TexturePackTexture wheel = nrtools::DemoHueWheelTexture();
    const uint32_t wheelKey = bStringHash(nrtools::kDemoHueWheelTexture);
    for (const int step : {3, 17, 34, 50, 65}) {
        const float angle = 360.0f - (float(step) + 0.5f) * 360.0f / 69.0f;
        SCOPED_TRACE(angle);
        char text[32];
        std::snprintf(text, sizeof text, "%.8f", double(angle));
        screen->CallScreenFunction("SetRotation", nullptr, 0, 1, text);
        Frames(root, 1);
        FEDrawList::Reset();
        host->Render();
        // The quads are kept while they are looked at: the list hands out a copy.
        const std::vector<FEDrawQuad> quads = FEDrawList::EndedQuads();
        const FEDrawQuad* ring = nullptr;
        const FEDrawQuad* pointer = nullptr;
        for (const FEDrawQuad& q : quads) {
            if (q.texture == wheelKey)
                ring = &q;
            else if (q.texture == 0 && !q.shaded && q.colour == nrtools::kDemoHueWheelPointerColour && q.right[0] < 10.0f)
                pointer = &q;
        }
        ASSERT_NE(ring, nullptr) << "the wheel, with its texture";
        ASSERT_NE(pointer, nullptr) << "the pointer";
        const float cx = ring->corner[0] + 0.5f * (ring->right[0] + ring->up[0]);
        const float cy = ring->corner[1] + 0.5f * (ring->right[1] + ring->up[1]);
        EXPECT_NEAR(cx, nrtools::kDemoPaintPickerX + nrtools::kDemoPaintWheelX, 0.01f);
        EXPECT_NEAR(cy, nrtools::kDemoPaintPickerY + nrtools::kDemoPaintWheelY, 0.01f);
        // The pointer does not turn: upright, over the wheel's top.
        EXPECT_EQ(pointer->right[1], 0.0f);
        EXPECT_NEAR(pointer->corner[0] + 0.5f * pointer->right[0], cx, 0.01f);
        EXPECT_LT(pointer->corner[1] + pointer->up[1], cy - 60.0f);
        // The ring's middle straight below the pointer, in the quad's own axes, then in texels.
        const float px = cx - ring->corner[0];
        const float py = cy - 80.0f - ring->corner[1];
        const float det = ring->right[0] * ring->up[1] - ring->up[0] * ring->right[1];
        ASSERT_GT(std::fabs(det), 1.0f);
        const float s = (px * ring->up[1] - ring->up[0] * py) / det;
        const float t = (ring->right[0] * py - px * ring->right[1]) / det;
        const float u = ring->uv[0] + s * (ring->uv[2] - ring->uv[0]);
        const float v = ring->uv[1] + t * (ring->uv[3] - ring->uv[1]);
        const int tx = int(u * float(wheel.record.width)), ty = int(v * float(wheel.record.height));
        ASSERT_TRUE(tx >= 0 && ty >= 0 && tx < int(wheel.record.width) && ty < int(wheel.record.height));
        const uint8_t* texel = &wheel.image[(size_t(ty) * wheel.record.width + size_t(tx)) * 4];
        const uint32_t seen = uint32_t(texel[3]) << 24 | uint32_t(texel[2]) << 16 | uint32_t(texel[1]) << 8 | texel[0];
        char hue[32] = {};
        screen->CallScreenFunction("GetCurrentHue", hue, sizeof hue, 0);
        ColourWheelPreview given;
        given.hue = uint8_t(PaintPicker::HueIndexFromText(hue));
        EXPECT_EQ(int(given.hue), step);
        EXPECT_EQ(seen, given.ToARGB()) << std::hex << seen << " at texel " << std::dec << tx << "," << ty;
    }
    FEDrawList::Reset();
    FEManager::Destroy();
}

namespace {

// The catalogue's vinyls: three in category 5 ("Flames", shown first by its display order) and
// one in category 2 ("Stripes"), each named by a text of its own.
class CatalogueVinyls : public IVinylData {
public:
    bool GetGroupRecord(int category, VinylGroupRecord* out) override
    {
        if (category != 2 && category != 5)
            return false;
        *out = VinylGroupRecord{};
        out->category = uint8_t(category);
        out->displayOrder = uint8_t(10 - category);
        out->labelKey = category == 5 ? 0xC5u : 0xC2u;
        return true;
    }
    void GetVinyls(uint32_t, std::vector<CarPart>* out) override
    {
        out->clear();
        for (uint32_t key : {0xB7u, 0xB5u, 0xB2u, 0xB6u}) {
            CarPart p;
            p.valid = 1;
            p.partKey = key;
            out->push_back(p);
        }
    }
    int32_t GetAttribute(const CarPart& vinyl, uint32_t key, int32_t fallback) override
    {
        return key == bStringHash("VINYLLANGUAGEHASH") ? int32_t(0xA0u + (vinyl.partKey & 0xFu)) : fallback;
    }
    int GetCategory(const CarPart& vinyl) override { return vinyl.partKey == 0xB2u ? 2 : 5; }
};

// The texts of the catalogue's groups and vinyls while it lives.
class CatalogueTexts {
public:
    CatalogueTexts()
    {
        nrtools::LanguagePack pack;
        pack.texts = {{0xC5u, "Flames"}, {0xC2u, "Stripes"}, {0xA5u, "Blaze"}, {0xA6u, "Cinder"}, {0xA7u, "Ember"}, {0xA2u, "Pinline"},
                      {0xD0u, "Flame"},  {0xD1u, "Outline"}};
        bytes = nrtools::WriteLanguagePack(pack);
        loaded = table.Load(bytes.data(), bytes.size()) == FELanguageTableData::LoadResult::Ok && FELocalizer::AddTable(&table);
    }
    ~CatalogueTexts()
    {
        if (loaded)
            FELocalizer::RemoveTable(&table);
    }
    CatalogueTexts(const CatalogueTexts&) = delete;
    CatalogueTexts& operator=(const CatalogueTexts&) = delete;
    bool loaded = false;

private:
    std::vector<uint8_t> bytes;
    FELanguageTableData table;
};

} // namespace

// The vinyl catalogue's movie shows what its natives give: the first group by display order with
// its name, its vinyls a row each in the catalogue's order (by name), the highlight on the first,
// which the screen is told and which the car previews; down moves the highlight and the preview
// to the next vinyl; right goes to the next group, which the screen is told, with its one vinyl;
// left (as the flow's held left) goes back round.
TEST_F(ScreenMovies, TheVinylCatalogueShowsItsGroupsAndVinylsAndTellsTheScreenWhatIsHighlighted)
{
    CatalogueTexts texts;
    ASSERT_TRUE(texts.loaded);
    garagetest::Environment env;
    CatalogueVinyls vinyls;
    IVinylData* previous = Seam<IVinylData>::Install(&vinyls);
    for (int stack = 0; stack < CustomizationSession::kStacks; ++stack)
        CustomizationSession::Get().ClearPreviewStack(stack);
    env.AddCareerCar(862, 0x862, garagetest::CarInfo{"mako", 1, 100, 0});
    CustomizationSession::Get().Begin(862);
    FE::RegisterGarageScreens();
    FEManager& root = FEManager::GetOrCreate();
    FEScreenManager::Get().PushScreen(FE::FEVinylSelectScreen::kScreenId);
    ASSERT_TRUE(WaitFor(root, FE::FEVinylSelectScreen::kScreenId));
    Frames(root, 1);
    FE::FEVinylSelectScreen* screen = FE::FEVinylSelectScreen::Get();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Read("title"), "Vinyls");
    EXPECT_EQ(Read("group"), "Flames");
    EXPECT_EQ(screen->SelectedGroup(), 5);
    EXPECT_EQ(Read("row0"), "Blaze");
    EXPECT_EQ(Read("row1"), "Cinder");
    EXPECT_EQ(Read("row2"), "Ember");
    EXPECT_EQ(Shown("row3._visible"), "false");
    EXPECT_EQ(Shown("cursor._y"), std::to_string(int(nrtools::kDemoTreeRowTop)));
    EXPECT_EQ(screen->SelectedItem(), 0);
    const ISelectablePart* preview = CustomizationSession::Get().GetPreviewTop(0);
    ASSERT_NE(preview, nullptr) << "the highlighted vinyl on the car";
    EXPECT_EQ(preview->GetNameHash(), 0xA5u);
    EXPECT_EQ(Shown("cashInfo._visible"), "true");
    EXPECT_EQ(Read("cashInfo.priceLabel"), "Price");

    Press(root, FRONTENDACTION_DOWN);
    EXPECT_EQ(screen->SelectedItem(), 1);
    EXPECT_EQ(Shown("cursor._y"), std::to_string(int(nrtools::kDemoTreeRowTop + nrtools::kDemoTreeRowStep)));
    ASSERT_NE(CustomizationSession::Get().GetPreviewTop(0), nullptr);
    EXPECT_EQ(CustomizationSession::Get().GetPreviewTop(0)->GetNameHash(), 0xA6u);

    Press(root, FRONTENDACTION_RIGHT);
    EXPECT_EQ(screen->SelectedGroup(), 2);
    EXPECT_EQ(Read("group"), "Stripes");
    EXPECT_EQ(Read("row0"), "Pinline");
    EXPECT_EQ(Shown("row1._visible"), "false");
    EXPECT_EQ(screen->SelectedItem(), 0);
    EXPECT_EQ(CustomizationSession::Get().GetPreviewTop(0)->GetNameHash(), 0xA2u);

    const int32_t left[2] = {37, 0};
    screen->CallScreenFunctionValues("HandleInput", nullptr, 0, 2, left);
    Frames(root, 1);
    EXPECT_EQ(screen->SelectedGroup(), 5);
    EXPECT_EQ(Read("group"), "Flames");
    FEManager::Destroy();
    FEScreenManager::Get().Clear();
    CustomizationSession::Get().End();
    Seam<IVinylData>::Install(previous);
}

namespace {

// The flow a vinyl layer's transform flow returns to: the code each exit gave.
class TransformParentFlow : public FEStateManager {
public:
    TransformParentFlow() : FEStateManager(0) {}
    void OnChildExited(int32_t exitCode) override { codes.push_back(exitCode); }
    std::vector<int32_t> codes;
};

} // namespace

// The vinyl transform screen's movie names the mode the flow opened it in (and shows "Mirror" for
// a mirrored layer); a tap of the stick, heard through the screen's frame update, steps the layer
// on the car by that mode and the camera's view; accept keeps the stepped layer in the car's
// record and leaves, back leaves the flow without it.
TEST_F(ScreenMovies, TheVinylTransformMovieNamesItsModeStepsTheLayerAndKeepsOrLeavesIt)
{
    garagetest::Environment env;
    CatalogueVinyls vinyls;
    IVinylData* previous = Seam<IVinylData>::Install(&vinyls);
    constexpr uint32_t kRows[2] = {0xB7u, 0};
    CarPartDatabase::SetVinylTable(kRows, 1);
    env.AddCareerCar(863, 0x863, garagetest::CarInfo{"mako", 1, 100, 0});
    CustomizationSession::Get().Begin(863);
    FE::RegisterGarageScreens();
    FEManager& root = FEManager::GetOrCreate();
    auto* parent = new TransformParentFlow;
    root.PushChildManager(parent, 0);
    struct Case {
        int32_t item;
        int mode;
        bool mirrored;
        int32_t stick;        // the direction the stick is tapped in
        const char* direction;
        int32_t pad;          // the button that ends the edit
        const char* name;     // the mode as the screen names it
    };
    // (A full-size layer only scales down.)
    const Case cases[] = {
        {FEVinylStateManager::kItemRotate, 2, false, FRONTENDACTION_UP, "up", FRONTENDACTION_ACCEPT, "Rotate"},
        {FEVinylStateManager::kItemMove, 0, true, FRONTENDACTION_LEFT, "left", FRONTENDACTION_ACCEPT, "Move"},
        {FEVinylStateManager::kItemScale, 1, false, FRONTENDACTION_DOWN, "down", FRONTENDACTION_CANCEL, "Scale"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int stack = 0; stack < CustomizationSession::kStacks; ++stack)
            CustomizationSession::Get().ClearPreviewStack(stack);
        CarPart vinyl;
        vinyl.valid = 1;
        vinyl.partKey = 0xB7u;
        auto* part = new VinylSelectablePart(0, vinyl);
        part->SetMirror(c.mirrored);
        CustomizationSession::Get().PushPreview(0, part); // the session owns it now
        auto* flow = new FEVinylTransformStateManager(c.item);
        parent->PushChildManager(flow, 0);
        ASSERT_TRUE(WaitFor(root, FE::FEVinylTransformScreen::kScreenId));
        flow->OnEnterComplete();
        Frames(root, 1);
        FE::FEVinylTransformScreen* screen = FE::FEVinylTransformScreen::Get();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(Read("title"), "Vinyls");
        EXPECT_EQ(Read("mode"), c.name);
        EXPECT_EQ(screen->Mode(), c.mode) << "the movie chose the flow's mode";
        EXPECT_EQ(Shown("mirror._visible"), c.mirrored ? "true" : "false");
        if (c.mirrored) {
            EXPECT_EQ(Read("mirror"), "Mirror");
        }

        // The stick tapped for one frame, as the front end's pad reading feeds it with the press.
        VinylSelectablePart expected(*part);
        const VinylSteps::Step step = VinylSteps::Lookup(screen->View(), c.mode, VinylSteps::DirectionIndex(c.direction));
        expected.AdjustTransform(step.component, step.sign);
        ASSERT_FALSE(expected.GetTransform() == part->GetTransform()) << "a step that changes nothing";
        FEAnalogInput::Feed(0, c.stick, 1.0f);
        Press(root, c.stick);
        EXPECT_TRUE(part->GetTransform() == expected.GetTransform()) << "one step " << c.direction;
        Frames(root, 2);
        EXPECT_TRUE(part->GetTransform() == expected.GetTransform()) << "the stick let go: no more steps";

        const size_t exits = parent->codes.size();
        Press(root, c.pad);
        Frames(root, 4);
        EXPECT_EQ(FEVinylTransformStateManager::Get(), nullptr) << "the flow left";
        ASSERT_EQ(parent->codes.size(), exits + 1);
        const FECustomizationRecord* record = CustomizationSession::Get().GetCustomization();
        ASSERT_NE(record, nullptr);
        if (c.pad == FRONTENDACTION_ACCEPT) {
            EXPECT_EQ(parent->codes.back(), 0) << "kept";
            EXPECT_EQ(record->data.vinylCount, 1);
            EXPECT_EQ(record->data.vinylLayers[0].placementX, expected.GetTransform().x);
            EXPECT_EQ(record->data.vinylLayers[0].placementY, expected.GetTransform().y);
            EXPECT_EQ(record->data.vinylLayers[0].placement[0], expected.GetTransform().rotation);
        } else {
            EXPECT_EQ(parent->codes.back(), 1) << "left without it";
        }
    }
    FEManager::Destroy();
    FEScreenManager::Get().Clear();
    CustomizationSession::Get().End();
    CarPartDatabase::SetVinylTable(nullptr, 0);
    Seam<IVinylData>::Install(previous);
}

// The sculpt screen's movie shows a body kit's first region with its sliders and their values,
// the region's place among the three; down highlights a slider, which the screen selects, and
// right moves its value a tenth on the car, shown at once; on the region's row right goes to the
// next region (the skirt, whose sliders the screen then lists). Accept buys the sculpted kit (it
// costs nothing here) and the flow leaves; back after a change asks before dropping it.
TEST_F(ScreenMovies, TheSculptMovieShowsTheRegionsSlidersAndValuesAndMovesThem)
{
    garagetest::Environment env;
    env.AddCareerCar(863, 0x863, garagetest::CarInfo{"mako", 1, 100, 0});
    CustomizationSession::Get().Begin(863);
    // Two sliders in every zone.
    struct TwoSliders : ISculptRender {
        int EnabledSliderCount(int) override { return 2; }
    } sliders;
    ISculptRender* previousSculpt = Seam<ISculptRender>::Install(&sliders);
    // The showroom, whose car shows the sculpt as it changes.
    FECarHeaven::Create();
    env.render.FinishLoads();
    FE::RegisterGarageScreens();
    FEManager& root = FEManager::GetOrCreate();
    auto* parent = new TransformParentFlow;
    root.PushChildManager(parent, 0);
    for (const int32_t end : {FRONTENDACTION_ACCEPT, FRONTENDACTION_CANCEL}) {
        SCOPED_TRACE(end == FRONTENDACTION_ACCEPT ? "accept" : "back");
        for (int stack = 0; stack < CustomizationSession::kStacks; ++stack)
            CustomizationSession::Get().ClearPreviewStack(stack);
        CarPart kit;
        kit.valid = 1;
        kit.partKey = 0xC1u;
        kit.materialOptions = SelectableKit::kRadazevidi;
        auto* part = new RadazevidiSelectablePart(kit, SelectableSlot::kBody);
        CustomizationSession::Get().PushPreview(0, part); // the session owns it now
        auto* flow = new FERadazevidiStateManager();
        parent->PushChildManager(flow, 0);
        ASSERT_TRUE(WaitFor(root, FE::FERadazevidiScreen::kScreenId));
        flow->OnEnterComplete();
        Frames(root, 1);
        FE::FERadazevidiScreen* screen = FE::FERadazevidiScreen::Get();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(Read("title"), "Sculpt");
        EXPECT_EQ(Read("row0"), "Front bumper");
        EXPECT_EQ(Read("row0v"), "1/3");
        EXPECT_EQ(Read("row1"), "Shape 1");
        EXPECT_EQ(Read("row1v"), "0%");
        EXPECT_EQ(Read("row2"), "Shape 2");
        EXPECT_EQ(Shown("row3._visible"), "false") << "two sliders only";
        EXPECT_EQ(Shown("cursor._y"), std::to_string(110));
        EXPECT_EQ(Read("cashInfo.price"), "$0");

        Press(root, FRONTENDACTION_DOWN);
        Press(root, FRONTENDACTION_DOWN);
        EXPECT_EQ(Shown("cursor._y"), std::to_string(110 + 2 * 22));
        EXPECT_EQ(screen->SelectedSlider(), 1);
        Press(root, FRONTENDACTION_RIGHT);
        Press(root, FRONTENDACTION_RIGHT);
        Press(root, FRONTENDACTION_LEFT);
        EXPECT_FLOAT_EQ(part->GetSculptValue(1, 0), 0.1f) << "two tenths up, one down";
        EXPECT_FLOAT_EQ(part->GetSculptValue(0, 0), 0.0f);
        EXPECT_EQ(Read("row2v"), "10%");
        Press(root, FRONTENDACTION_LEFT);
        Press(root, FRONTENDACTION_LEFT);
        EXPECT_FLOAT_EQ(part->GetSculptValue(1, 0), 0.0f) << "not below 0";
        Press(root, FRONTENDACTION_RIGHT);

        // Up to the region's row (and round past the first row to the last slider and back).
        Press(root, FRONTENDACTION_UP);
        Press(root, FRONTENDACTION_UP);
        Press(root, FRONTENDACTION_UP);
        EXPECT_EQ(Shown("cursor._y"), std::to_string(110 + 2 * 22)) << "round to the last row";
        Press(root, FRONTENDACTION_DOWN);
        EXPECT_EQ(Shown("cursor._y"), std::to_string(110));
        Press(root, FRONTENDACTION_RIGHT);
        EXPECT_EQ(screen->SelectedRegion(), 1) << "the second row, the skirt";
        EXPECT_EQ(Read("row0"), "Skirt");
        EXPECT_EQ(Read("row0v"), "2/3");
        EXPECT_EQ(Read("row2v"), "0%") << "the skirt's own values";
        EXPECT_FLOAT_EQ(part->GetSculptValue(1, 0), 0.1f) << "the front bumper keeps its change";

        const size_t exits = parent->codes.size();
        Press(root, end);
        if (end == FRONTENDACTION_ACCEPT) {
            Frames(root, 4);
            EXPECT_EQ(FERadazevidiStateManager::Get(), nullptr) << "bought and left";
            ASSERT_EQ(parent->codes.size(), exits + 1);
        } else {
            EXPECT_EQ(flow->GetState(), FERadazevidiStateManager::kStateDiscard) << "asked before dropping the change";
            ASSERT_NE(FEDialogScreenActive(), nullptr);
            ASSERT_TRUE(FEDialogAnswer(1));
            Frames(root, 4);
            EXPECT_EQ(FERadazevidiStateManager::Get(), nullptr);
            ASSERT_EQ(parent->codes.size(), exits + 1);
        }
    }
    FEManager::Destroy();
    FEScreenManager::Get().Clear();
    CustomizationSession::Get().End();
    FECarHeaven::Destroy();
    Seam<ISculptRender>::Install(previousSculpt);
}

namespace {

// The catalogue's vinyls with two colour areas, "Flame" red and "Outline" blue by default.
class TwoColourVinyls : public CatalogueVinyls {
public:
    int32_t GetAttribute(const CarPart& vinyl, uint32_t key, int32_t fallback) override
    {
        if (key == FEngHashPrintf("COLOR%dLANGUAGEHASH", 0))
            return 0xD0;
        if (key == FEngHashPrintf("COLOR%dLANGUAGEHASH", 1))
            return 0xD1;
        if (key == bStringHash("COLOR0ID"))
            return 0x0000FF;
        if (key == bStringHash("COLOR1ID"))
            return 0xFF0000;
        return CatalogueVinyls::GetAttribute(vinyl, key, fallback);
    }
};

} // namespace

// The vinyl colour screen's movie lists the layer's colour areas with the highlighted one's
// colour beside them; a tap down highlights the next area (and its colour), which the screen
// selects; the triggers turn its hue, the stick's x its saturation, and the stick's y its
// brightness while held (a tap does not); each change is shown and previewed on the layer, and
// accept keeps the colours in the car's record; back leaves without them.
TEST_F(ScreenMovies, TheVinylColourMovieListsTheAreasAndColoursTheHighlightedOne)
{
    CatalogueTexts texts;
    ASSERT_TRUE(texts.loaded);
    garagetest::Environment env;
    TwoColourVinyls vinyls;
    IVinylData* previous = Seam<IVinylData>::Install(&vinyls);
    constexpr uint32_t kRows[2] = {0xB7u, 0};
    CarPartDatabase::SetVinylTable(kRows, 1);
    env.AddCareerCar(864, 0x864, garagetest::CarInfo{"mako", 1, 100, 0});
    CustomizationSession::Get().Begin(864);
    FE::RegisterGarageScreens();
    FEManager& root = FEManager::GetOrCreate();
    auto* parent = new TransformParentFlow;
    root.PushChildManager(parent, 0);
    auto open = [&]() -> VinylSelectablePart* {
        for (int stack = 0; stack < CustomizationSession::kStacks; ++stack)
            CustomizationSession::Get().ClearPreviewStack(stack);
        CarPart vinyl;
        vinyl.valid = 1;
        vinyl.partKey = 0xB7u;
        auto* part = new VinylSelectablePart(0, vinyl);
        CustomizationSession::Get().PushPreview(0, part);
        auto* flow = new FEVinylPaintStateManager;
        parent->PushChildManager(flow, 0);
        if (!WaitFor(root, FE::FEVinylPaintScreen::kScreenId))
            return nullptr;
        flow->OnEnterComplete();
        Frames(root, 1);
        return part;
    };
    // Frames with the stick or a trigger held, as the front end's pad reading feeds them.
    auto hold = [&](int32_t action, int frames) {
        for (int i = 0; i < frames; ++i) {
            FEAnalogInput::Feed(0, action, 1.0f);
            Frames(root, 1);
        }
    };
    VinylSelectablePart* part = open();
    ASSERT_NE(part, nullptr);
    FE::FEVinylPaintScreen* screen = FE::FEVinylPaintScreen::Get();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Read("title"), "Colour");
    EXPECT_EQ(Read("row0"), "Flame");
    EXPECT_EQ(Read("row1"), "Outline");
    EXPECT_EQ(Shown("row2._visible"), "false");
    EXPECT_EQ(Read("colour.hueLabel"), "Hue");
    // Red: hue 0, full saturation and brightness.
    EXPECT_EQ(Read("colour.hue"), "0");
    EXPECT_EQ(Read("colour.saturation"), "100");
    EXPECT_EQ(Read("colour.brightness"), "100");

    FEAnalogInput::Feed(0, FRONTENDACTION_DOWN, 1.0f);
    Press(root, FRONTENDACTION_DOWN);
    EXPECT_EQ(screen->SelectedArea(), 1);
    EXPECT_EQ(Shown("cursor._y"), std::to_string(int(nrtools::kDemoTreeRowTop + nrtools::kDemoTreeRowStep)));
    // Blue: hue 240 degrees (two thirds of the wheel); the tap left its brightness as it was.
    EXPECT_EQ(Read("colour.hue"), "67");
    EXPECT_EQ(Read("colour.brightness"), "100");
    EXPECT_EQ(part->GetColour(1).hue, 255) << "nothing stored by the tap";

    // A twelfth of the wheel (2.5 degrees a frame), a tenth off the saturation, a tenth off the
    // brightness after the first frame of the hold.
    hold(FRONTENDACTION_RTRIGGER, 12);
    EXPECT_EQ(Read("colour.hue"), "75");
    hold(FRONTENDACTION_LEFT, 6);
    EXPECT_EQ(Read("colour.saturation"), "90");
    hold(FRONTENDACTION_DOWN, 7);
    EXPECT_EQ(Read("colour.brightness"), "90");
    EXPECT_EQ(screen->SelectedArea(), 1) << "a held stick chooses no area";
    const VinylColour previewed = part->GetColour(1);
    EXPECT_EQ(int(previewed.hue), 51);
    EXPECT_EQ(int(previewed.saturation), 229);
    EXPECT_EQ(int(previewed.brightness), 229);
    EXPECT_EQ(part->GetColour(0).hue, 255) << "the other area untouched";

    Press(root, FRONTENDACTION_ACCEPT);
    Frames(root, 4);
    EXPECT_EQ(FEVinylPaintStateManager::Get(), nullptr) << "the flow left";
    ASSERT_EQ(parent->codes.size(), 1u);
    EXPECT_EQ(parent->codes.back(), 0) << "kept";
    const FECustomizationRecord* record = CustomizationSession::Get().GetCustomization();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->data.vinylCount, 1);
    EXPECT_EQ(int(record->data.vinylLayers[0].colours[1][0]), 229);
    EXPECT_EQ(int(record->data.vinylLayers[0].colours[1][1]), 229);
    EXPECT_EQ(int(record->data.vinylLayers[0].colours[1][2]), 51);

    ASSERT_NE(open(), nullptr);
    Press(root, FRONTENDACTION_CANCEL);
    Frames(root, 4);
    EXPECT_EQ(FEVinylPaintStateManager::Get(), nullptr);
    ASSERT_EQ(parent->codes.size(), 2u);
    EXPECT_EQ(parent->codes.back(), 1) << "left without it";

    FEManager::Destroy();
    FEScreenManager::Get().Clear();
    CustomizationSession::Get().End();
    CarPartDatabase::SetVinylTable(nullptr, 0);
    Seam<IVinylData>::Install(previous);
}

namespace {

// What a person reads in a text field of the loading screen's movie.
std::string LoadingScreenText(const char* clip)
{
    char path[64];
    std::snprintf(path, sizeof path, "_level0.OVERLAY_%d.%s.text", int(FELoadingScreen::kLevel), clip);
    char raw[256] = {};
    MoxManager::Get()->GetVariable(path, raw, sizeof raw);
    char out[256];
    FEResolveMovieText(raw, out, sizeof out);
    return out;
}

} // namespace

// The loading screen's movie shows what loads and a tip, as its natives answer them: each showing
// starts on the tip after the one the last showing started on, and each end of a tip's fade
// brings the next one in, round the list.
TEST_F(ScreenMovies, TheLoadingScreenShowsWhatLoadsAndATipAndMovesOnToTheNextTip)
{
    const std::string tips[3] = {"Nitrous gives the most when the car is already fast.",
                                 "Lose the police by breaking their line of sight.",
                                 "Better parts from the garage lift the car's performance bars."};
    FELoadingScreen::Reset();
    FELoadingScreen::SetEventTitleKey(bStringHash("FE_MENU_CAREER"));
    FEManager& root = FEManager::GetOrCreate();
    // Frames until the loading screen's movie is in and has run its first frame (a bound far above
    // the few it takes).
    auto WaitForLoadingMovie = [&](FEManager& r) {
        for (int i = 0; i < 120; ++i) {
            if (Variable("_level0.OVERLAY_600.ready") == "true")
                return true;
            Frames(r, 1);
        }
        return false;
    };
    ASSERT_TRUE(FELoadingScreen::Show(0x6810F431, 0, 0));
    ASSERT_TRUE(WaitForLoadingMovie(root));
    EXPECT_EQ(LoadingScreenText("title"), "Loading");
    EXPECT_EQ(LoadingScreenText("event"), "Career");
    EXPECT_EQ(LoadingScreenText("tip"), tips[0]);
    for (int i = 1; i <= 3; ++i) {
        host->CallFunction("_level0.OVERLAY_600.Screen", "FadeTip", nullptr, 0, 0, nullptr);
        Frames(root, 1);
        EXPECT_EQ(LoadingScreenText("tip"), tips[i % 3]) << "fade " << i;
    }
    FELoadingScreen::Dismiss(0);
    for (int i = 0; i < 60 && Variable("_level0.OVERLAY_600.ready") == "true"; ++i)
        Frames(root, 1);
    ASSERT_NE(Variable("_level0.OVERLAY_600.ready"), "true") << "the screen went";
    // The next showing, of a load that names nothing: no name, the second tip.
    FELoadingScreen::SetEventTitleKey(0);
    ASSERT_TRUE(FELoadingScreen::Show(0x6810F432, 0, 0));
    ASSERT_TRUE(WaitForLoadingMovie(root));
    EXPECT_EQ(LoadingScreenText("event"), "");
    EXPECT_EQ(LoadingScreenText("tip"), tips[1]);
    FELoadingScreen::Dismiss(0);
    FELoadingScreen::Reset();
    MoxUnregisterGlobalExtObjectByName(FELoadingScreen::kCommandName);
    FEManager::Destroy();
}

// The boot loading screen shows the boot's progress as the boot's stages set it: the percentage
// under its title and an orange bar over its track, as long as the percentage says, both following
// each new value (the boot's progress stages reach it through the stages' loading-progress service).
TEST_F(ScreenMovies, TheBootLoadingScreenShowsTheBootsProgressAsAPercentageAndABar)
{
    FELoadingScreen::Reset();
    FEManager& root = FEManager::GetOrCreate();
    FEGetFrontEnd().PushScreen(FELoadingScreen::kBootMovie, 602);
    const std::string at = "_level0.OVERLAY_602.";
    for (int i = 0; i < 120 && Variable((at + "ready").c_str()) != "true"; ++i)
        Frames(root, 1);
    ASSERT_EQ(Variable((at + "ready").c_str()), "true") << "the boot loading screen's movie";
    // The orange bar's quads as drawn: its width on the stage.
    auto barWidth = [&] {
        FEDrawList::Reset();
        host->Render();
        float width = 0.0f;
        for (const FEDrawQuad& q : FEDrawList::EndedQuads())
            if (q.space == FEDrawQuad::kStage && q.colour == nrtools::kDemoBootBarColour)
                width += q.right[0];
        return width;
    };
    auto read = [&](const char* clip) {
        char raw[64] = {};
        MoxManager::Get()->GetVariable((at + clip + ".text").c_str(), raw, sizeof raw);
        char out[64];
        FEResolveMovieText(raw, out, sizeof out);
        return std::string(out);
    };
    EXPECT_EQ(read("title"), "Loading");
    for (int percent : {5, 40, 100}) {
        GameFlow::SetLoadingProgress(percent);
        EXPECT_EQ(FELoadingScreen::Progress(), percent);
        Frames(root, 1);
        EXPECT_EQ(read("percent"), std::to_string(percent) + "%");
        EXPECT_NEAR(barWidth(), nrtools::kDemoBootBarWidth * float(percent) / 100.0f, 0.5f) << percent << "%";
    }
    // Out of range: the screen shows the bounds.
    GameFlow::SetLoadingProgress(140);
    Frames(root, 1);
    EXPECT_EQ(read("percent"), "100%");
    FEGetFrontEnd().PopScreen(602);
    FELoadingScreen::Reset();
    MoxUnregisterGlobalExtObjectByName(FELoadingScreen::kCommandName);
    FEManager::Destroy();
}

// The garage's car dealer in its movies: the garage menu's second row opens the dealer, whose
// level shows its three tiers; the first tier shows its car, and accepting it asks whether to buy
// it for its price; the question's "Yes" takes the price from the cash and makes the car the
// player's current car in the career's car database.
TEST_F(ScreenMovies, TheDealerShowsItsTiersAndBuysTheChosenCarWithTheCash)
{
    garagetest::Environment env;
    env.values.ints[GarageScreens::kValueCash] = 10000;
    env.AddStockCar(931, 0x931, garagetest::CarInfo{"mako", 1, 2500, 0});
    FECarsStateManager::SetAutoSavePoster([] {});
    FECarHeaven::Create();
    FE::RegisterGarageScreens();
    FEManager& root = FEManager::GetOrCreate();
    root.PushChildManager(new FECarsStateManager(0), 0);
    ASSERT_TRUE(WaitFor(root, 40));
    Frames(root, 4);
    EXPECT_EQ(Read("row0"), "My cars");
    EXPECT_EQ(Read("row1"), "Car dealer");
    Press(root, FRONTENDACTION_DOWN);
    Press(root, FRONTENDACTION_ACCEPT, 6);
    ASSERT_NE(FECarLotStateManager::Get(), nullptr) << "the dealer opened";
    EXPECT_EQ(Read("row0"), "Tier 1");
    EXPECT_EQ(Read("row1"), "Tier 2");
    EXPECT_EQ(Read("row2"), "Tier 3");
    EXPECT_EQ(Shown("row3._visible"), "false") << "no pink slips won";
    // The breadcrumbs name the levels above: the garage's row that opened the dealer.
    EXPECT_EQ(Shown("breadCrumbs.crumb0._visible"), "true");
    EXPECT_EQ(Read("breadCrumbs.crumb0"), "Car dealer");
    EXPECT_EQ(Shown("breadCrumbs.crumb1._visible"), "false");
    Press(root, FRONTENDACTION_ACCEPT, 6);
    EXPECT_EQ(Shown("row1._visible"), "false") << "one car in the first tier";
    EXPECT_EQ(Read("breadCrumbs.crumb1"), "Tier 1");
    EXPECT_EQ(Shown("breadCrumbs.crumb1._visible"), "true");
    // Back to the tiers (from a car the movie highlighted) drops the tier's crumb; the tier again
    // brings it back.
    Press(root, FRONTENDACTION_DOWN);
    EXPECT_EQ(Shown("Screen.sel"), "0") << "one car: the highlight stays on it";
    Press(root, FRONTENDACTION_CANCEL, 6);
    EXPECT_EQ(Read("row2"), "Tier 3");
    EXPECT_EQ(Shown("breadCrumbs.crumb1._visible"), "false");
    EXPECT_EQ(Shown("breadCrumbs.crumb0._visible"), "true");
    Press(root, FRONTENDACTION_ACCEPT, 6);
    EXPECT_EQ(Shown("breadCrumbs.crumb1._visible"), "true");
    EXPECT_EQ(Shown("row0._visible"), "true");
    const std::string car = Read("row0"); // the car's display name (the fixture gives it no text)
    Press(root, FRONTENDACTION_ACCEPT, 6);
    ASSERT_EQ(TopId(), 1) << "the purchase question";
    EXPECT_EQ(Read("Message"), "Buy the " + car + " for 2500?");
    Press(root, FRONTENDACTION_RIGHT);
    const std::string said = Press(root, FRONTENDACTION_ACCEPT, 8);
    EXPECT_NE(said.find("chose dialog button 2 of 2, \"Yes\""), std::string::npos) << said;
    EXPECT_EQ(env.values.Int(GarageScreens::kValueCash), 10000 - 2500);
    const FECarRecord* bought = env.db->GetCarRecord(env.values.Int(GarageScreens::kValueCurrentCar));
    ASSERT_NE(bought, nullptr);
    EXPECT_EQ(bought->vehicleKey, 0x931u);
    EXPECT_NE(bought->flags & FECarRecord::kFlagCustomizable, 0u);
    // The garage's menu is back at its root, with no crumbs.
    Frames(root, 6);
    ASSERT_EQ(TopId(), 40);
    EXPECT_EQ(Read("row1"), "Car dealer");
    EXPECT_EQ(Shown("breadCrumbs.crumb0._visible"), "false");
    EXPECT_EQ(Shown("breadCrumbs.crumb1._visible"), "false");
    FEManager::Destroy();
    FECarsStateManager::SetAutoSavePoster(nullptr);
}

// The dealer's car list in its own movie: the three tiers as its toggles, the first tier's cars as
// rows with their prices; right goes to the second tier, whose car the movie highlights and
// chooses; the purchase question's "Yes" takes the price from the cash and adds the car.
TEST_F(ScreenMovies, TheDealerListMovieGoesRoundTheTiersAndBuysTheChosenCar)
{
    garagetest::Environment env;
    env.values.ints[GarageScreens::kValueCash] = 10000;
    env.AddStockCar(941, 0x941, garagetest::CarInfo{"alpha", 1, 2500, 0});
    env.AddStockCar(942, 0x942, garagetest::CarInfo{"beta", 2, 4000, 1});
    env.AddStockCar(943, 0x943, garagetest::CarInfo{"gamma", 2, 6000, 1});
    FECarHeaven::Create();
    FE::RegisterGarageScreens();
    FEManager& root = FEManager::GetOrCreate();
    root.PushChildManager(CreateCarLotStateManager(0), 0);
    Frames(root, 2);
    ASSERT_NE(FECarLotStateManager::Get(), nullptr);
    FEScreenManager::Get().PushScreen(FE::FECarLot::kScreenId);
    ASSERT_TRUE(WaitFor(root, FE::FECarLot::kScreenId));
    Frames(root, 2);
    EXPECT_EQ(Read("title"), "Car dealer");
    EXPECT_EQ(Read("group"), "Tier 1");
    ASSERT_EQ(Shown("Screen.count"), "1");
    EXPECT_EQ(Read("value0"), "2500");
    EXPECT_EQ(Shown("row1._visible"), "false");
    Press(root, FRONTENDACTION_RIGHT);
    EXPECT_EQ(Read("group"), "Tier 2");
    ASSERT_EQ(Shown("Screen.count"), "2");
    EXPECT_EQ(Shown("row1._visible"), "true");
    Press(root, FRONTENDACTION_DOWN);
    EXPECT_EQ(Shown("Screen.sel"), "1");
    const int32_t price = std::stoi(Read("value1"));
    Press(root, FRONTENDACTION_ACCEPT, 6);
    ASSERT_EQ(TopId(), 1) << "the purchase question";
    EXPECT_NE(Read("Message").find(" for " + std::to_string(price) + "?"), std::string::npos) << Read("Message");
    Press(root, FRONTENDACTION_RIGHT);
    Press(root, FRONTENDACTION_ACCEPT, 8);
    EXPECT_EQ(env.values.Int(GarageScreens::kValueCash), 10000 - price);
    const FECarRecord* bought = env.db->GetCarRecord(env.values.Int(GarageScreens::kValueCurrentCar));
    ASSERT_NE(bought, nullptr);
    EXPECT_EQ(bought->vehicleKey, price == 4000 ? 0x942u : 0x943u) << "the highlighted car of the second tier";
    EXPECT_NE(bought->flags & FECarRecord::kFlagCustomizable, 0u);
    FEManager::Destroy();
}

// The owned cars' list in its own movie: the career's cars as rows; up and down move the
// highlight, which the flow follows, and accept chooses the highlighted car.
TEST_F(ScreenMovies, TheOwnedCarsListMovieShowsTheCareersCarsAndHighlightsThem)
{
    garagetest::Environment env;
    env.AddCareerCar(951, 0x951, garagetest::CarInfo{"one", 1, 1000, 0});
    env.AddCareerCar(952, 0x952, garagetest::CarInfo{"two", 1, 1000, 0});
    FECarHeaven::Create();
    FE::RegisterGarageScreens();
    FEManager& root = FEManager::GetOrCreate();
    root.PushChildManager(CreateMyCarsStateManager(0, 1), 0);
    Frames(root, 2);
    ASSERT_NE(FEMyCarsStateManager::Get(), nullptr);
    FEScreenManager::Get().PushScreen(FE::FEMyCars::kScreenId);
    ASSERT_TRUE(WaitFor(root, FE::FEMyCars::kScreenId));
    Frames(root, 2);
    EXPECT_EQ(Read("title"), "My cars");
    EXPECT_EQ(Read("group"), "My cars") << "the one toggle of the career's garage";
    ASSERT_EQ(Shown("Screen.count"), "2");
    EXPECT_EQ(Shown("row1._visible"), "true");
    EXPECT_EQ(Shown("row2._visible"), "false");
    Press(root, FRONTENDACTION_DOWN);
    EXPECT_EQ(Shown("Screen.sel"), "1");
    EXPECT_EQ(FEMyCarsStateManager::Get()->GetHighlighted(), 1) << "the flow follows the movie's highlight";
    Press(root, FRONTENDACTION_RIGHT);
    EXPECT_EQ(Shown("Screen.sel"), "1") << "one toggle: nothing to go round";
    Press(root, FRONTENDACTION_UP);
    Press(root, FRONTENDACTION_UP);
    EXPECT_EQ(Shown("Screen.sel"), "1") << "wrapped";
    FEManager::Destroy();
}

// Back from a tier's car list returns to the tiers even when the player never moved the highlight
// in the list (the level the list is shown on reports no highlight of its own); back at the tiers,
// again without moving, then leaves the dealer for the garage's menu.
TEST_F(ScreenMovies, BackFromATiersCarListReturnsToTheTiersAndBackAgainLeavesTheDealer)
{
    garagetest::Environment env;
    env.values.ints[GarageScreens::kValueCash] = 10000;
    env.AddStockCar(931, 0x931, garagetest::CarInfo{"mako", 1, 2500, 0});
    FECarsStateManager::SetAutoSavePoster([] {});
    FECarHeaven::Create();
    FE::RegisterGarageScreens();
    FEManager& root = FEManager::GetOrCreate();
    root.PushChildManager(new FECarsStateManager(0), 0);
    ASSERT_TRUE(WaitFor(root, 40));
    Frames(root, 4);
    Press(root, FRONTENDACTION_DOWN);
    Press(root, FRONTENDACTION_ACCEPT, 6);
    ASSERT_NE(FECarLotStateManager::Get(), nullptr) << "the dealer opened";
    ASSERT_EQ(Read("row0"), "Tier 1");
    Press(root, FRONTENDACTION_ACCEPT, 6);
    EXPECT_EQ(Shown("row1._visible"), "false") << "the first tier's one car";
    Press(root, FRONTENDACTION_CANCEL, 6);
    ASSERT_NE(FECarLotStateManager::Get(), nullptr) << "back from the car list stays in the dealer";
    EXPECT_EQ(Read("row0"), "Tier 1");
    EXPECT_EQ(Read("row2"), "Tier 3");
    Press(root, FRONTENDACTION_CANCEL, 6);
    Frames(root, 4);
    EXPECT_EQ(FECarLotStateManager::Get(), nullptr) << "back at the tiers leaves the dealer";
    EXPECT_EQ(Read("row1"), "Car dealer") << "the garage's menu again";
    FEManager::Destroy();
    FECarsStateManager::SetAutoSavePoster(nullptr);
}

// The results drawn as a person sees them: the screen is told what to show before its movie is
// in (the race ends as it is pushed), and the host renders every frame. The summary's lines are
// drawn, the standings' are not until their turn, and then only they are.
TEST_F(ScreenMovies, TheResultsDrawOnePanelAtATime)
{
    const std::vector<uint8_t> fonts = nrtools::WriteFontTable({nrtools::DemoFont()});
    ASSERT_EQ(FontManager::Get().LoadTable(fonts.data(), fonts.size()), FontManager::LoadResult::Ok);
    FE::PostRace::RegisterScreen();
    FEManager& root = FEManager::GetOrCreate();
    FEScreenManager::Get().PushScreen(4);
    Frames(root, 1);
    host->Render();
    FE::PostRace* screen = FE::PostRace::Get();
    ASSERT_NE(screen, nullptr);
    FE::PostRaceOutcome o;
    o.raceType = FE::kRaceCircuit;
    o.won = true;
    FE::CircuitCommand race;
    race.playerPosition = 1;
    race.racerCount = 2;
    race.standings[0].position = 1;
    race.standings[0].isPlayer = 1;
    race.standings[0].raceTime = 61.25f;
    race.standings[1].position = 2;
    std::snprintf(race.standings[1].name, sizeof race.standings[1].name, "%s", "Rival");
    race.standings[1].out = 1;
    screen->PopulateFrom(o, &race);
    screen->ShowPanel(0);
    // The glyphs drawn for the texts of the panel's lines (its label, value and extra columns).
    auto drawn = [&](int panel) {
        FEDrawList::Reset();
        host->Render();
        const std::vector<FEDrawQuad> quads = FEDrawList::EndedQuads();
        const double x = std::atof(Shown("panel" + std::to_string(panel) + "._x").c_str());
        const double y = std::atof(Shown("panel" + std::to_string(panel) + "._y").c_str());
        std::string text;
        for (const FEDrawQuad& q : quads)
            if (q.code > 32 && q.corner[1] >= y + 30.0 && q.corner[0] >= x)
                text += char(q.code);
        return text;
    };
    std::string shown;
    for (int i = 0; i < 10; ++i) {
        Frames(root, 1);
        shown = drawn(0);
    }
    ASSERT_EQ(Shown("ready"), "true");
    EXPECT_NE(shown.find("Time"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Rival"), std::string::npos) << "the standings drawn over the summary: " << shown;
    EXPECT_EQ(shown.find("Didnotfinish"), std::string::npos) << shown;
    screen->ShowPanel(1);
    Frames(root, 2);
    shown = drawn(1);
    EXPECT_NE(shown.find("Rival"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Didnotfinish"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Time"), std::string::npos) << "the summary drawn under the standings: " << shown;
    FEDrawList::Reset();
    FontManager::Get().Clear();
}
