// The save operations the player runs from the front end ask on the front end's own screens: the
// flows' questions and the save package's messages are the dialog movie (its message and buttons
// read back from the movie), the player's press in that movie answers the flow that asked, and
// what the answer does is seen in the flow's result, the career's start and the bytes saved. The
// save-select screen lists the found saves and a new profile's row, whose name the player types.
#include "FrameworkHostSupport.h"
#include "FrameworkTestSupport.h"

#include "game/data/dal/DALManager.h"
#include "game/data/public/IData.h"
#include "game/data/save/MemcardFlow.h"
#include "game/data/save/MemcardFlowBoot.h"
#include "game/data/save/MemcardFlows.h"
#include "game/data/save/MemcardManager.h"
#include "game/data/save/MemcardSaveGame.h"
#include "game/data/save/SKDMemcardInterface.h"
#include "game/engine/Seam.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/frontend/framework/FEDialog.h"
#include "game/frontend/framework/FEFlows.h"
#include "game/frontend/framework/FEFormatString.h"
#include "game/frontend/framework/FEInitialise.h"
#include "game/frontend/framework/FEInput.h"
#include "game/frontend/framework/FELocalizer.h"
#include "game/frontend/framework/FEMemcardFrontEnd.h"
#include "game/frontend/framework/FEPadInput.h"
#include "game/frontend/framework/FEScreenCommands.h"
#include "game/frontend/framework/LanguageManager.h"
#include "game/input/ActionID.h"
#include "host/DebugOutput.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

class SaveDialogData : public IData {
public:
    void SetInt(int32_t id, int32_t value) override { DALManager::Get().SetInt(id, value); }
    bool GetInt(int32_t id, int32_t* value) override { return DALManager::Get().GetInt(id, value); }
};

class SaveDialogs : public FrameworkHostRoot {
protected:
    void SetUp() override
    {
        FrameworkHostRoot::SetUp();
        FEStateManager::SetChildDeleter([](FEStateManager* child) { delete child; });
        FEScreenManager::Get().Clear();
        FEScreenManager::Get().moviesReportEnter = false;
        FEGetFlowHooks() = FEFlowHooks{};
        GameFlowState::SetPhase(GameFlowState::kFrontEnd);
        // The player drives the front end.
        FEPadInput::SetPlayerDriven(true);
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

        host::SetDebugOutputSink([](const char* text, void* user) { static_cast<std::string*>(user)->append(text); }, &traces);
        DALManager::Get().Reset();
        DALManager::Get().Init();
        previousData = Seam<IData>::Install(&data);
        // The saves in a folder of the test's own: another run of this program beside it never
        // writes, lists or removes them.
        saves = testsupport::MakeTestFolder("frontend-save-dialogs");
        ASSERT_FALSE(saves.empty());
        manager = std::make_unique<Qv::Memcard::MemcardManager>();
        ASSERT_TRUE(manager->SetSaveRoot(saves.c_str()));
        manager->Start();
        manager->Init(0); // the package's English message texts
        ASSERT_NE(manager->GetGameInterface(), nullptr);
        ASSERT_TRUE(DALManager::Get().SetInt(12014, 1));
        manager->GetGameInterface()->SaveGame().SetName("Racer");
        Qv::Memcard::MemcardFlowStandInFrontEnd() = Qv::Memcard::MemcardFlowStandIn{};
    }
    void TearDown() override
    {
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
        FEScreenManager::Get().SetCurrentManager(nullptr);
        FEScreenInput::Clear();
        manager.reset();
        DALManager::Get().SetInt(12014, 0);
        Qv::Memcard::MemcardManager::SetSaveSystemEnabled(false);
        DALManager::Get().Reset();
        Seam<IData>::Install(previousData);
        Qv::Memcard::MemcardFlowStandInFrontEnd() = Qv::Memcard::MemcardFlowStandIn{};
        Qv::Memcard::SetMemcardFlowFrontEnd(nullptr);
        host::SetDebugOutputSink(nullptr, nullptr);
        if (!saves.empty())
            std::filesystem::remove_all(saves);
        FEStateManager::SetChildDeleter(nullptr);
        FEGetFlowHooks() = FEFlowHooks{};
        FEPadInput::SetPlayerDriven(false);
        GameFlowState::SetPhase(0);
        LanguageManager::Destroy();
        FELocalizer::RemoveAllTables();
        FrameworkHostRoot::TearDown();
    }
    void Frames(FEManager& root, int n)
    {
        for (int i = 0; i < n; ++i) {
            root.Update();
            root.UpdateActiveState();
            host->Update();
        }
    }
    std::string Shown(const std::string& member)
    {
        FE::MoxMenuScreen* top = FEScreenManager::Get().Top();
        if (top == nullptr)
            return "<no screen>";
        char path[64];
        std::snprintf(path, sizeof path, "_level0.OVERLAY_%d.", int(top->GetLevel()));
        return Variable((path + member).c_str());
    }
    std::string Read(const std::string& clip)
    {
        const std::string text = Shown(clip + ".text");
        char out[256];
        FEResolveMovieText(text.c_str(), out, sizeof out);
        return out;
    }
    int32_t TopId() { return FEScreenManager::Get().Top() != nullptr ? FEScreenManager::Get().Top()->GetId() : -1; }
    // Runs frames until the top screen is `id` with its movie in.
    bool WaitFor(FEManager& root, int32_t id, int limit = 120)
    {
        for (int i = 0; i < limit; ++i) {
            if (TopId() == id && Shown("ready") == "true")
                return true;
            Frames(root, 1);
        }
        return false;
    }
    // Runs frames until the dialog on top shows `message` (at most `limit`).
    bool WaitForMessage(FEManager& root, const std::string& message, int limit = 120)
    {
        for (int i = 0; i < limit; ++i) {
            if (TopId() == FEScreenIds::kDialog && Shown("ready") == "true" && Read("Message") == message)
                return true;
            Frames(root, 1);
        }
        return false;
    }
    std::string Press(FEManager& root, int32_t action, int frames = 4)
    {
        testing::internal::CaptureStdout();
        FEPadInput::Press(root, action);
        Frames(root, frames);
        return testing::internal::GetCapturedStdout();
    }
    // Runs the operation as the child of the root until it exits (its exit code, -2 when not).
    int32_t RunToEnd(FEManager& root, FEMemcardStateManager* op, int limit = 200)
    {
        for (int i = 0; i < limit && root.GetChild() == op; ++i) {
            if (op->GetStatus() != FEStateManager::kStatusNone)
                return op->GetExitCode();
            Frames(root, 1);
        }
        return -2;
    }

    std::string traces;
    SaveDialogData data;
    IData* previousData = nullptr;
    std::filesystem::path saves;
    std::unique_ptr<Qv::Memcard::MemcardManager> manager;
    MoxManager* host = nullptr;
};

} // namespace

// The career question of the load (operation 7) is the dialog movie with its text and the No and
// Yes buttons; the player's Yes, chosen in the movie, ends the flow with result 8: career play
// starts. Nothing answers by itself: the question waits for the press.
TEST_F(SaveDialogs, TheLoadCareerQuestionIsTheDialogMovieAndThePlayersYesStartsTheCareer)
{
    FEManager& root = FEManager::GetOrCreate();
    auto* op = FECreateMemcardStateManager(Qv::Memcard::FEMemcardStateManager::kLoadCareer);
    ASSERT_TRUE(root.PushChildManager(op, 1));
    ASSERT_TRUE(op->PlayerAnswers());
    ASSERT_TRUE(WaitForMessage(root, "Play the career from this save?"));
    EXPECT_EQ(Read("Button0"), "No");
    EXPECT_EQ(Read("Button1"), "Yes");
    EXPECT_EQ(Shown("Button2._visible"), "false");
    // Unanswered, it stays.
    Frames(root, 200);
    EXPECT_EQ(root.GetChild(), op);
    EXPECT_EQ(TopId(), FEScreenIds::kDialog);
    Press(root, FRONTENDACTION_RIGHT);
    const std::string said = Press(root, FRONTENDACTION_ACCEPT, 2);
    EXPECT_NE(said.find("front end: screen 1's movie chose dialog button 2 of 2, \"Yes\""), std::string::npos) << said;
    EXPECT_EQ(RunToEnd(root, op), 8);
    EXPECT_EQ(root.GetMode(), FEManager::kModeCareer);
    Frames(root, 4);
    EXPECT_EQ(FEScreenManager::Get().FindScreen(FEScreenIds::kDialog), nullptr) << "the dialog went";
}

// A save over an existing one: the package's overwrite question is the dialog movie with the
// package's text and buttons; the player's answer decides whether the bytes are written. "Yes"
// writes the save (then its saved message, answered with OK); the first button declines and the
// folder keeps no save file.
TEST_F(SaveDialogs, ThePackagesOverwriteQuestionIsAnsweredByThePlayerAndDecidesTheSavedBytes)
{
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite);
        std::filesystem::remove_all(saves / "Racer");
        std::filesystem::create_directories(saves / "Racer");
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
        FEManager& root = FEManager::GetOrCreate();
        auto* op = FECreateMemcardStateManager(Qv::Memcard::FEMemcardStateManager::kSave);
        ASSERT_TRUE(root.PushChildManager(op, 1));
        const std::string question = "A save of this profile exists. Overwrite it?";
        ASSERT_TRUE(WaitForMessage(root, question)) << traces;
        EXPECT_EQ(Read("Button0"), "No");
        EXPECT_EQ(Read("Button1"), "Yes");
        EXPECT_EQ(Shown("Button1._visible"), "true");
        const std::vector<std::string>& shown = FEMemcardFrontEnd::Get().Shown();
        ASSERT_FALSE(shown.empty());
        EXPECT_NE(shown.back().find("dialog 2 button(s): \"" + question + "\""), std::string::npos) << shown.back();
        if (overwrite)
            Press(root, FRONTENDACTION_RIGHT);
        Press(root, FRONTENDACTION_ACCEPT, 2);
        if (overwrite) {
            // The saved message, with one button.
            ASSERT_TRUE(WaitForMessage(root, "The game was saved.")) << traces;
            EXPECT_EQ(Read("Button0"), "OK");
            EXPECT_EQ(Shown("Button1._visible"), "false");
            Press(root, FRONTENDACTION_ACCEPT, 2);
        }
        const int32_t result = RunToEnd(root, op, 400);
        const std::filesystem::path file = saves / "Racer" / "Racer";
        if (overwrite) {
            EXPECT_EQ(result, 1) << traces;
            ASSERT_TRUE(std::filesystem::exists(file)) << traces;
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            ASSERT_GT(bytes.size(), 16u);
            EXPECT_EQ(bytes.compare(0, 4, "20CM"), 0);
        } else {
            EXPECT_EQ(result, 2) << traces; // the save failed: declined
            EXPECT_FALSE(std::filesystem::exists(file));
        }
    }
}

// The auto-load with no save: the save-select screen lists only the new profile's row; the player
// chooses it, types a name on the keyboard and confirms the create question: the save game takes
// the typed name and the create flow's own dialog shows next, on the dialog movie.
TEST_F(SaveDialogs, TheSaveSelectScreenTakesATypedNewProfile)
{
    FEManager& root = FEManager::GetOrCreate();
    auto* op = FECreateMemcardStateManager(Qv::Memcard::FEMemcardStateManager::kAutoLoad);
    ASSERT_TRUE(root.PushChildManager(op, 1));
    ASSERT_TRUE(WaitFor(root, FEScreenIds::kPCSaveSelect)) << traces;
    Frames(root, 2);
    EXPECT_EQ(Read("title"), "Choose a profile");
    EXPECT_EQ(Read("row0"), "New profile");
    EXPECT_EQ(Shown("row1._visible"), "false");
    std::string said = Press(root, FRONTENDACTION_ACCEPT);
    EXPECT_NE(said.find("front end: save select: the keyboard is open"), std::string::npos) << said;
    for (char16_t c : std::u16string(u"Dana"))
        FE::FEKeyboard::Get().OnKeyChar(c);
    Press(root, FRONTENDACTION_ACCEPT);
    ASSERT_TRUE(WaitForMessage(root, "Make a new profile of this name?"));
    Press(root, FRONTENDACTION_RIGHT);
    said = Press(root, FRONTENDACTION_ACCEPT, 6);
    EXPECT_NE(said.find("front end: save: the player typed the new profile \"Dana\""), std::string::npos) << said;
    EXPECT_STREQ(manager->GetGameInterface()->SaveGame().GetName(), "Dana");
    EXPECT_TRUE(WaitForMessage(root, "A new save is made; autosave keeps it up to date."));
}

// A found save is a row of the save-select screen: the player picks it, confirms the load
// question on the dialog movie, and the save is loaded (the load flow loads the picked save by
// its name); the operation ends with result 1.
TEST_F(SaveDialogs, TheSaveSelectScreenListsTheFoundSavesAndLoadsThePickedOne)
{
    // A save of "Racer" made unattended (the stand-in answers the package's questions).
    Qv::Memcard::MemcardFlowStandIn& standIn = Qv::Memcard::MemcardFlowStandInFrontEnd();
    standIn.autoAnswer = 0;
    standIn.messageAnswer = 1;
    ASSERT_EQ(Qv::Memcard::RunMemcardOperation(Qv::Memcard::FEMemcardStateManager::kSave), 1) << traces;
    ASSERT_TRUE(std::filesystem::exists(saves / "Racer" / "Racer"));
    standIn = Qv::Memcard::MemcardFlowStandIn{};
    manager->GetGameInterface()->SaveGame().SetName("");

    FEManager& root = FEManager::GetOrCreate();
    auto* op = FECreateMemcardStateManager(Qv::Memcard::FEMemcardStateManager::kAutoLoad);
    ASSERT_TRUE(root.PushChildManager(op, 1));
    ASSERT_TRUE(WaitFor(root, FEScreenIds::kPCSaveSelect)) << traces;
    Frames(root, 2);
    EXPECT_EQ(Read("row0"), "Racer");
    EXPECT_EQ(Read("row1"), "New profile");
    EXPECT_EQ(Shown("row2._visible"), "false");
    std::string said = Press(root, FRONTENDACTION_ACCEPT);
    EXPECT_NE(said.find("screen 60's movie chose row 1 of 2"), std::string::npos) << said;
    ASSERT_TRUE(WaitForMessage(root, "Load this save? What is not saved is lost."));
    Press(root, FRONTENDACTION_RIGHT);
    const size_t before = traces.size();
    Press(root, FRONTENDACTION_ACCEPT, 2);
    // The package says the load is done; its OK ends the operation.
    ASSERT_TRUE(WaitForMessage(root, "The game was loaded.")) << traces;
    Press(root, FRONTENDACTION_ACCEPT, 2);
    EXPECT_EQ(RunToEnd(root, op, 400), 1) << traces;
    EXPECT_NE(traces.find("Memcard: OnLoadDone", before), std::string::npos) << traces;
    const std::vector<std::string>& shown = FEMemcardFrontEnd::Get().Shown();
    ASSERT_GE(shown.size(), 1u);
    EXPECT_EQ(shown.back(), "dialog 1 button(s): \"The game was loaded.\" [OK]");
    EXPECT_STREQ(manager->GetGameInterface()->SaveGame().GetName(), "Racer");
}

// A message without buttons (the search's) is a dialog without buttons that waits for nobody: the
// search ends the operation, which takes the message down.
TEST_F(SaveDialogs, TheSearchsMessageHasNoButtonsAndGoesWithTheSearch)
{
    FEManager& root = FEManager::GetOrCreate();
    auto* op = FECreateMemcardStateManager(Qv::Memcard::FEMemcardStateManager::kSearch);
    ASSERT_TRUE(root.PushChildManager(op, 1));
    ASSERT_NE(FEDialogScreenActive(), nullptr);
    EXPECT_EQ(FEDialogScreenActive()->Config().buttonCount, 0);
    const std::vector<std::string>& shown = FEMemcardFrontEnd::Get().Shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "dialog 0 button(s): \"Searching for games\"");
    EXPECT_EQ(RunToEnd(root, op, 400), 1) << traces;
    Frames(root, 4);
    EXPECT_EQ(FEScreenManager::Get().FindScreen(FEScreenIds::kDialog), nullptr) << "the message went";
}

// Back on the save-select screen leaves it without a choice: the auto-load ends with result 11
// (no save kept), loads nothing and the screen has gone.
TEST_F(SaveDialogs, BackOnTheSaveSelectScreenEndsTheAutoLoadWithoutASave)
{
    // The operation's parent hears its exit code.
    class Parent : public FEStateManager {
    public:
        void OnChildExited(int32_t code) override { exitCodes.push_back(code); }
        std::vector<int32_t> exitCodes;
    };
    FEManager& root = FEManager::GetOrCreate();
    auto* parent = new Parent();
    ASSERT_TRUE(root.PushChildManager(parent, 1));
    auto* op = FECreateMemcardStateManager(Qv::Memcard::FEMemcardStateManager::kAutoLoad);
    ASSERT_TRUE(parent->PushChildManager(op, 1));
    ASSERT_TRUE(WaitFor(root, FEScreenIds::kPCSaveSelect)) << traces;
    Frames(root, 2);
    const size_t before = traces.size();
    const std::string said = Press(root, FRONTENDACTION_CANCEL, 6);
    EXPECT_NE(said.find("front end: save: the player left the save-select screen"), std::string::npos) << said;
    for (int i = 0; i < 200 && parent->exitCodes.empty(); ++i)
        Frames(root, 1);
    EXPECT_EQ(parent->exitCodes, (std::vector<int32_t>{11})) << traces;
    EXPECT_EQ(traces.find("Memcard: Start of load", before), std::string::npos) << traces;
    Frames(root, 4);
    EXPECT_EQ(FEScreenManager::Get().FindScreen(FEScreenIds::kPCSaveSelect), nullptr);
}

// A question whose dialog another part of the front end took down waits for nobody: the
// operation, with nothing left to move it on, ends without a result, and no other screen is
// left in the dialog's place.
TEST_F(SaveDialogs, AQuestionWhoseDialogWasTakenDownEndsTheOperationAndLeavesNoOtherScreen)
{
    FEManager& root = FEManager::GetOrCreate();
    ASSERT_NE(FEScreenManager::Get().PushScreen(FEScreenIds::kTreeMenu, -1, &root), nullptr);
    ASSERT_TRUE(WaitFor(root, FEScreenIds::kTreeMenu));
    auto* op = FECreateMemcardStateManager(Qv::Memcard::FEMemcardStateManager::kLoadCareer);
    ASSERT_TRUE(root.PushChildManager(op, 1));
    ASSERT_TRUE(WaitForMessage(root, "Play the career from this save?"));
    ASSERT_TRUE(FEScreenManager::Get().LeaveScreen(0)); // not the flows' doing
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        ended = root.GetChild() != op || op->GetStatus() != FEStateManager::kStatusNone;
        if (!ended)
            Frames(root, 1);
    }
    EXPECT_TRUE(ended);
    Frames(root, 6);
    EXPECT_EQ(root.GetChild(), nullptr);
    EXPECT_EQ(TopId(), FEScreenIds::kTreeMenu) << "the menu under the dialog stays";
    EXPECT_NE(traces.find("save operation 7 ended without a result"), std::string::npos) << traces;
}
