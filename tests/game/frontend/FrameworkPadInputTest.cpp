// The front end's pad presses as the player makes them: through the title, the main menu's rows,
// the options menu and the pause menu asked for in play.
#include "FrameworkTestSupport.h"

#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/frontend/framework/FEFlowHooks.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEPadInput.h"
#include "game/frontend/online/FEOnlineOptionsStateManager.h"
#include "game/input/ActionID.h"
#include "game/shell/PCDisplayConfig.h"
#include "host/Registry.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class FrameworkPadInput : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        GameFlowState::SetPhase(GameFlowState::kFrontEnd);
        FEPadInput::SetPlayerDriven(false);
        FEBootFlowStateManager::skipAutoLoad = false;
    }
    void TearDown() override
    {
        FEPadInput::SetPlayerDriven(false);
        GameFlowState::SetPhase(0);
        FrameworkFixture::TearDown();
    }
    // Boots to the title, presses accept there and runs until the main menu is up.
    FEManager& ToMainMenu()
    {
        FEManager& root = FEManager::GetOrCreate();
        root.StartFrontEnd();
        Frames(root, 4);
        EXPECT_EQ(root.GetPauseKind(), 9); // the title
        EXPECT_TRUE(FEPadInput::Press(root, FRONTENDACTION_ACCEPT));
        Frames(root, 4);
        EXPECT_EQ(root.GetState(), FEManager::kStateMainMenu);
        EXPECT_EQ(root.GetChild(), nullptr);
        return root;
    }
    static FE::MoxMenuTree* TopTree() { return dynamic_cast<FE::MoxMenuTree*>(FEScreenManager::Get().Top()); }
};

} // namespace

TEST_F(FrameworkPadInput, APressedMainMenuWaitsForThePlayerAndItsRowsChooseTheMode)
{
    struct Case {
        int32_t downs; // presses of down before accept (negative: presses of up)
        int32_t mode;  // FEManager mode after the choice; kModeNone for the options, online and quit rows
        bool online;   // the online options
        bool quit = false; // the last row: the program is asked to end
    };
    for (const Case& c : {Case{0, FEManager::kModeQuickRace, false}, Case{1, FEManager::kModeCareer, false},
                          Case{2, FEManager::kModeNone, false}, Case{3, FEManager::kModeNone, true},
                          Case{-2, FEManager::kModeNone, true}, Case{4, FEManager::kModeNone, false, true},
                          Case{-1, FEManager::kModeNone, false, true}, Case{5, FEManager::kModeQuickRace, false}}) {
        SCOPED_TRACE(c.downs);
        SetQuitRequested(false);
        FEGetFlowHooks().createOnlineOptions = &FE::CreateOnlineOptionsStateManager;
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
        FEPadInput::SetPlayerDriven(false);
        FEManager& root = ToMainMenu();
        EXPECT_TRUE(FEPadInput::PlayerDriven());
        // The unattended choice is gone: the menu stays up well past its wait.
        Frames(root, 60);
        ASSERT_EQ(root.GetState(), FEManager::kStateMainMenu);
        ASSERT_NE(TopTree(), nullptr);
        ASSERT_EQ(TopTree()->GetId(), 39);
        for (int32_t i = 0; i < (c.downs < 0 ? -c.downs : c.downs); ++i)
            FEPadInput::Press(root, c.downs < 0 ? FRONTENDACTION_UP : FRONTENDACTION_DOWN);
        Frames(root, 1);
        FEPadInput::Press(root, FRONTENDACTION_ACCEPT);
        // The choice runs at the next frame; out of the front-end phase its track load is not
        // started here (no stage is left behind for later tests).
        GameFlowState::SetPhase(0);
        Frames(root, 2);
        GameFlowState::SetPhase(GameFlowState::kFrontEnd);
        EXPECT_EQ(root.GetMode(), c.mode);
        EXPECT_EQ(QuitRequested(), c.quit);
        SetQuitRequested(false);
        if (c.quit) {
            // Nothing else starts: the menu stays until the program ends.
            EXPECT_EQ(root.GetChild(), nullptr);
            EXPECT_EQ(root.GetState(), FEManager::kStateMainMenu);
        } else if (c.online) {
            // The online options add their rows to the main menu's tree.
            ASSERT_NE(root.GetChild(), nullptr);
            EXPECT_EQ(dynamic_cast<FEOptionsStateManager*>(root.GetChild()), nullptr);
            ASSERT_NE(TopTree(), nullptr);
            EXPECT_EQ(TopTree()->GetId(), 39);
            const auto* rows = TopTree()->TopLevel();
            ASSERT_NE(rows, nullptr);
            std::vector<int32_t> ids;
            for (const FE::FETreeDataNode& n : *rows)
                ids.push_back(n.id);
            EXPECT_EQ(ids, (std::vector<int32_t>{202, 92, 108})) << "log in, account, terms";
        } else if (c.mode == FEManager::kModeNone) {
            ASSERT_NE(dynamic_cast<FEOptionsStateManager*>(root.GetChild()), nullptr);
            ASSERT_NE(TopTree(), nullptr);
            EXPECT_EQ(TopTree()->GetId(), FEScreenIds::kOptions);
            const auto* rows = TopTree()->TopLevel();
            ASSERT_NE(rows, nullptr);
            std::vector<int32_t> ids;
            for (const FE::FETreeDataNode& n : *rows)
                ids.push_back(n.id);
            EXPECT_EQ(ids, (std::vector<int32_t>{72, 73, 74, 90, 76}));
        } else {
            // The race load: the menu leaves, then the root is in the game.
            Frames(root, 3);
            EXPECT_EQ(root.GetState(), FEManager::kStateInGame);
            EXPECT_EQ(FEScreenManager::Get().Depth(), 0);
        }
    }
}

TEST_F(FrameworkPadInput, TheOptionsMenuSavesThroughItsRowAndBackReturnsToTheMainMenu)
{
    // In a fresh process: walks the root movie from its first frame (it stays for the process).
    if (!testsupport::InFreshProcess())
        return;
    FEManager& root = ToMainMenu();
    FEPadInput::Press(root, FRONTENDACTION_UP); // wraps to the last row, quit
    FEPadInput::Press(root, FRONTENDACTION_UP); // online
    FEPadInput::Press(root, FRONTENDACTION_UP); // the options
    FEPadInput::Press(root, FRONTENDACTION_ACCEPT);
    Frames(root, 2);
    auto* options = dynamic_cast<FEOptionsStateManager*>(root.GetChild());
    ASSERT_NE(options, nullptr);
    FEPadInput::Press(root, FRONTENDACTION_DOWN);
    FEPadInput::Press(root, FRONTENDACTION_ACCEPT);
    Frames(root, 1);
    auto* save = dynamic_cast<FEMemcardStateManager*>(options->GetChild());
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->Operation(), 4);
    // No save manager here: the operation ends at its first update.
    Frames(root, 3);
    EXPECT_EQ(options->GetChild(), nullptr);
    FEPadInput::Press(root, FRONTENDACTION_CANCEL);
    Frames(root, 4);
    EXPECT_EQ(root.GetChild(), nullptr);
    ASSERT_NE(TopTree(), nullptr);
    EXPECT_EQ(TopTree()->GetId(), 39);
    EXPECT_EQ(FEScreenManager::Get().FindScreen(FEScreenIds::kOptions), nullptr);
    EXPECT_EQ(root.GetState(), FEManager::kStateMainMenu);
}

TEST_F(FrameworkPadInput, InPlayOnlyStartReachesTheFrontEndAndAsksForThePauseMenu)
{
    FEManager& root = FEManager::GetOrCreate();
    GameFlowState::SetPhase(GameFlowState::kInGame);
    for (int32_t action : {FRONTENDACTION_UP, FRONTENDACTION_ACCEPT, FRONTENDACTION_CANCEL, FRONTENDACTION_LEFT})
        EXPECT_FALSE(FEPadInput::Press(root, action)) << action;
    EXPECT_FALSE(FEPadInput::PlayerDriven());
    EXPECT_EQ(root.GetChild(), nullptr);
    EXPECT_FALSE(FEPadInput::Press(root, GAMEACTION_GAS)); // not a front-end button
    EXPECT_TRUE(FEPadInput::Press(root, FRONTENDACTION_START));
    EXPECT_TRUE(FEIsPauseFlowUp());
    // With the pause flow up the buttons reach it: start resumes.
    FEPadInput::Press(root, FRONTENDACTION_START);
    Frames(root, 3);
    EXPECT_FALSE(FEIsPauseFlowUp());
}

TEST_F(FrameworkPadInput, TheBrightnessRowStepsWithLeftAndRightAndAcceptStoresItInTheRegistry)
{
    // The registry's store in a folder of the test's own: another run of this program beside it
    // never writes or removes the same file.
    const std::string folder = testsupport::MakeTestFolder("frontend-pad-registry");
    ASSERT_FALSE(folder.empty());
    const std::string store = (std::filesystem::path(folder) / "registry").string();
    host::registry::SetStoreFile(store);
    PCDisplayConfig& config = GetDisplayConfig();
    const int32_t before = config.GetOption(kOptBrightness);
    config.SetOption(kOptBrightness, 95);
    FEManager& root = ToMainMenu();
    FEPadInput::Press(root, FRONTENDACTION_UP); // quit
    FEPadInput::Press(root, FRONTENDACTION_UP); // online
    FEPadInput::Press(root, FRONTENDACTION_UP); // the options
    FEPadInput::Press(root, FRONTENDACTION_ACCEPT);
    Frames(root, 2);
    ASSERT_NE(dynamic_cast<FEOptionsStateManager*>(root.GetChild()), nullptr);
    // Left and right do nothing on another row.
    FEPadInput::Press(root, FRONTENDACTION_RIGHT);
    Frames(root, 1);
    EXPECT_EQ(config.GetOption(kOptBrightness), 95);
    FEPadInput::Press(root, FRONTENDACTION_UP); // wraps to the brightness row
    FEPadInput::Press(root, FRONTENDACTION_RIGHT);
    FEPadInput::Press(root, FRONTENDACTION_RIGHT); // held at 100
    Frames(root, 1);
    EXPECT_EQ(config.GetOption(kOptBrightness), 100);
    FEPadInput::Press(root, FRONTENDACTION_LEFT);
    Frames(root, 1);
    EXPECT_EQ(config.GetOption(kOptBrightness), 90);
    const int32_t applied = FEOptions::AppliedCount();
    FEPadInput::Press(root, FRONTENDACTION_ACCEPT);
    Frames(root, 1);
    EXPECT_EQ(FEOptions::AppliedCount(), applied + 1);
    std::ifstream in(store);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("g_brightness\t4\t5a000000"), std::string::npos) << text;
    host::registry::SetStoreFile("");
    std::filesystem::remove_all(folder);
    config.SetOption(kOptBrightness, before);
}

// The standard tree levels the menus open: the main, options and pause menus of this front end
// and the garage's levels with the game's text keys.
TEST(FrameworkTreeItems, TheStandardLevelsHoldTheirRowsInOrderWithTheirTextKeys)
{
    struct Level {
        int32_t parent;
        std::vector<std::pair<int32_t, const char*>> rows;
    };
    const Level levels[] = {
        {1, {{10, ""}, {11, ""}, {12, ""}, {13, ""}, {14, ""}}},
        {2, {{72, ""}, {73, ""}, {74, ""}, {90, ""}, {76, ""}}},
        {3, {{1, ""}, {2, ""}, {5, ""}, {3, ""}}},
        {138, {{139, "~E174414E"}, {140, "~DC1D5CB7"}, {141, "~A56C372E"}, {142, "~28A85C99"}}},
        {141, {{144, "~F711C051"}, {143, "~E7DC6E3A"}, {145, "~5DCCC60B"}}},
        {145, {{146, "~CE3EF6CC"}, {147, "~CE424268"}, {148, "~7122C7FE"}, {149, "~F9A317AE"}, {150, "~DEAEA14F"},
               {151, "~B485D8BC"}, {152, "~90FCE4C0"}}},
    };
    for (const Level& level : levels) {
        SCOPED_TRACE(level.parent);
        std::vector<FE::FETreeDataNode> nodes;
        EXPECT_EQ(FEAddStandardTreeNodes(level.parent, nodes), int32_t(level.rows.size()));
        ASSERT_EQ(nodes.size(), level.rows.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(nodes[i].id, level.rows[i].first);
            if (*level.rows[i].second != '\0') {
                EXPECT_EQ(nodes[i].text, level.rows[i].second);
            }
        }
    }
    std::vector<FE::FETreeDataNode> none;
    EXPECT_EQ(FEAddStandardTreeNodes(0, none), 0);
    EXPECT_EQ(FEAddStandardTreeNodes(139, none), 0);
}

// A dialog with buttons: the arrows move among its buttons, accept answers the one highlighted.
// The pause menu's quit question: its first button keeps the menu, the second quits.
TEST_F(FrameworkPadInput, OnADialogTheArrowsChooseTheButtonAndAcceptAnswersIt)
{
    FEManager& root = FEManager::GetOrCreate();
    GameFlowState::SetPhase(GameFlowState::kInGame);
    ASSERT_TRUE(FEPadInput::Press(root, FRONTENDACTION_START));
    Frames(root, 2);
    auto* pause = dynamic_cast<FE::FEPauseStateManager*>(root.GetChild());
    ASSERT_NE(pause, nullptr);
    for (int32_t answer : {0, 1}) {
        SCOPED_TRACE(answer);
        FEPadInput::Press(root, FRONTENDACTION_UP); // wraps to the last row, quit
        FEPadInput::Press(root, FRONTENDACTION_ACCEPT);
        Frames(root, 2);
        auto* dialog = dynamic_cast<FE::FEDialogScreen*>(FEScreenManager::Get().Top());
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(dialog->Config().buttonCount, 2);
        if (answer == 1)
            FEPadInput::Press(root, FRONTENDACTION_RIGHT);
        FEPadInput::Press(root, FRONTENDACTION_ACCEPT);
        Frames(root, 1); // the answer runs
        if (answer == 1) {
            EXPECT_TRUE(pause->quitConfirmed); // it exits, to go at the next frames
            // Roaming free, with no map to take the quit, quitting ends the program.
            EXPECT_TRUE(QuitRequested());
            SetQuitRequested(false);
        } else {
            EXPECT_FALSE(QuitRequested());
        }
        Frames(root, 2);
        if (answer == 0) {
            EXPECT_FALSE(pause->quitConfirmed);
            ASSERT_EQ(root.GetChild(), pause);
            EXPECT_EQ(pause->GetState(), FE::FEPauseStateManager::kMenu);
            // The menu's highlight stays on the quit row for the next round: back to resume.
            FEPadInput::Press(root, FRONTENDACTION_DOWN);
        }
    }
    EXPECT_FALSE(FEIsPauseFlowUp());
}
