// The save flows over the save manager on a real folder and the stand-in front end: autosave,
// create, the save-select names, the round trip through a restart, and the journal replay.
#include "SaveTestSupport.h"

#include "game/core/string/bStringHash.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/data/dal/DALManager.h"
#include "game/data/save/ControllerSettings.h"
#include "game/data/save/MemcardFlow.h"
#include "game/data/save/MemcardFlowBoot.h"
#include "game/data/save/MemcardFlowGlue.h"
#include "game/data/save/MemcardFlows.h"
#include "game/data/save/MemcardManager.h"
#include "game/data/save/UserProfile.h"
#include "game/engine/joylog/Joylog.h"
#include "game/gameplay/public/IGameplay.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

using namespace Qv::Memcard;
using savetestdata::SaveFixture;

namespace {

constexpr uint32_t kSaveFlowAutosaveKey = 3074117987u; // the UserData key of option 5044

class SaveFlowGameplay final : public IGameplay {
public:
    uint8_t seed = 1;
    std::vector<uint8_t> restored;
    int restores = 0;
    bool HasManagerState() override { return true; }
    bool SaveManagerState(uint8_t* block, uint32_t length) override
    {
        for (uint32_t i = 0; i < length; ++i)
            block[i] = uint8_t(i * 3 + seed);
        return true;
    }
    bool RestoreManagerState(const uint8_t* block, uint32_t length) override
    {
        restored.assign(block, block + length);
        ++restores;
        return true;
    }
};

class SaveFlowFixture : public SaveFixture {
protected:
    void SetUp() override
    {
        SaveFixture::SetUp();
        DALManager::Get().Reset();
        DALManager::Get().Init();
        ASSERT_TRUE(Exec(("INSERT OR REPLACE INTO UserData(UDKey, UDValue) VALUES(" +
                          std::to_string(kSaveFlowAutosaveKey) + ", 1)")
                             .c_str()));
        saveRoot = std::filesystem::path(mRoot) / "saves";
        std::filesystem::create_directories(saveRoot);
        MemcardFlowStandInFrontEnd() = MemcardFlowStandIn{};
        standIn().autoAnswer = 0;
        StartManager();
    }
    void TearDown() override
    {
        manager.reset();
        game = nullptr;
        DALManager::Get().SetInt(12014, 0);
        DALManager::Get().Reset();
        MemcardFlowStandInFrontEnd() = MemcardFlowStandIn{};
        Joylog::Stop();
        SaveFixture::TearDown();
    }
    void StartManager()
    {
        manager = std::make_unique<MemcardManager>();
        ASSERT_TRUE(manager->SetSaveRoot(saveRoot.c_str()));
        manager->Start();
        game = manager->GetGameInterface();
        ASSERT_NE(game, nullptr);
        ASSERT_TRUE(DALManager::Get().SetInt(12014, 1));
    }
    static MemcardFlowStandIn& standIn() { return MemcardFlowStandInFrontEnd(); }
    bool SaveExists(const char* name) const { return std::filesystem::exists(saveRoot / name / name); }
    static bool Shown(uint32_t key)
    {
        const auto& keys = standIn().shownKeys;
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }

    std::filesystem::path saveRoot;
    std::unique_ptr<MemcardManager> manager;
};

} // namespace

TEST_F(SaveFlowFixture, SaveFlowAutosaveAfterASaveInTheSameOperationFinishesWithoutSaving)
{
    ASSERT_TRUE(IsAutosaveOptionOn());
    game->SaveGame().SetName("Player1");
    game->SaveGame().savedMark = true; // this operation already saved
    EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kAutosave), 1);
    EXPECT_FALSE(SaveExists("Player1"));
    EXPECT_EQ(standIn().autosaveNotices, 1);
    EXPECT_FALSE(game->SaveGame().savedMark); // the operation's end forgets it

    // The next operation's autosave saves.
    EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kAutosave), 1);
    EXPECT_TRUE(SaveExists("Player1"));

    // With the skip mark the autosave only clears the mark.
    std::filesystem::remove_all(saveRoot / "Player1");
    game->SetSkipAutosave(true);
    EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kAutosave), 1);
    EXPECT_FALSE(game->IsSkipAutosave());
    EXPECT_FALSE(SaveExists("Player1"));
}

TEST_F(SaveFlowFixture, SaveFlowCreateWithNineEntriesCreatesAndWithTenShowsTheLimitDialog)
{
    struct Case {
        int entries;
        int result;
        bool limitShown;
    } cases[] = {{9, 1, false}, {10, 2, true}};
    int saved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        for (; saved < c.entries; ++saved) {
            const std::string name = "Slot" + std::to_string(saved);
            game->SaveGame().SetName(name.c_str());
            SetAutosaveOption(true); // the create flow switches it off
            ASSERT_EQ(RunMemcardOperation(FEMemcardStateManager::kAutosave), 1);
            ASSERT_TRUE(SaveExists(name.c_str()));
        }
        standIn().shownKeys.clear();
        standIn().careerStarts = 0;
        game->SaveGame().loadedMark1 = false; // no data: operation 13 creates
        EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kCreateIfNone), c.result);
        EXPECT_EQ(game->SaveGame().GetCount(), c.entries); // the search's count
        EXPECT_TRUE(Shown(MemcardDialogKeys::kCreateMessageB));
        EXPECT_EQ(Shown(MemcardDialogKeys::kTooManySaves), c.limitShown);
        EXPECT_EQ(standIn().careerStarts, c.limitShown ? 0 : 1);
    }
}

TEST_F(SaveFlowFixture, SaveFlowOperationThirteenWithDataNeverAutosaves)
{
    game->SaveGame().SetName("Player1");
    game->SaveGame().loadedMark1 = true;
    EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kCreateIfNone), 1);
    EXPECT_EQ(standIn().autosaveNotices, 0);
    EXPECT_FALSE(SaveExists("Player1"));
    EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kAutosaveOrCreate), 1); // autosave on: saves
    EXPECT_TRUE(SaveExists("Player1"));
    EXPECT_GE(standIn().autosaveNotices, 1);
    EXPECT_EQ(RunMemcardOperation(99), 2); // not an operation
}

namespace {

// Makes every write past `bytes` fail while it lives, as a full disk would.
class SaveFlowFileSizeLimit {
public:
    explicit SaveFlowFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &mOld);
        rlimit limit = mOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~SaveFlowFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &mOld); }

private:
    rlimit mOld{};
};

} // namespace

TEST_F(SaveFlowFixture, SaveFlowFailedSaveEndsWithTwoAndADisabledSystemWithOne)
{
    game->SaveGame().SetName("Player1");
    {
        const SaveFlowFileSizeLimit limit(4096);
        EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kSave), 2);
    }
    EXPECT_EQ(FEMemcardSaveStateManager::Last(), nullptr); // the flow is gone
    EXPECT_EQ(FEMemcardStateManager::Active(), nullptr);

    MemcardManager::SetSaveSystemEnabled(false);
    EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kSave), 1); // disabled: nothing to do
    EXPECT_FALSE(SaveExists("Player1"));
    MemcardManager::SetSaveSystemEnabled(true);
    EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kSave), 1);
    EXPECT_TRUE(SaveExists("Player1"));
}

// An operation run without a front end (the career's save at a race's end) is answered by the
// stand-in even while a player's front end is installed: that front end sees none of its
// questions and is installed again afterwards. The overwrite question is answered yes: the save
// is written.
TEST_F(SaveFlowFixture, SaveFlowAnOperationWithoutAFrontEndIsAnsweredByTheStandInWhileAPlayersIsInstalled)
{
    game->SaveGame().SetName("Player1");
    ASSERT_EQ(RunMemcardOperation(FEMemcardStateManager::kSave), 1);
    ASSERT_TRUE(SaveExists("Player1"));
    const auto before = std::filesystem::last_write_time(saveRoot / "Player1" / "Player1");
    std::filesystem::last_write_time(saveRoot / "Player1" / "Player1", before - std::chrono::hours(1));
    MemcardFlowStandIn player; // answers nothing by itself
    SetMemcardFlowFrontEnd(&player);
    EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kSave), 1);
    EXPECT_EQ(InstalledMemcardFlowFrontEnd(), &player);
    SetMemcardFlowFrontEnd(nullptr);
    EXPECT_FALSE(player.dialogUp);
    EXPECT_TRUE(player.messageText.empty());
    EXPECT_TRUE(player.shownKeys.empty());
    EXPECT_GT(std::filesystem::last_write_time(saveRoot / "Player1" / "Player1"), before - std::chrono::hours(1))
        << "written again";
}

// A request the storage refuses before it starts (here because the storage is running the last
// step of the start-up check's chain, which takes no further request) ends its operation with the
// flow's own failure: the caller gets the result and the player the flow's error dialog, instead of
// an operation that waits for a callback which never comes.
TEST_F(SaveFlowFixture, SaveFlowARefusedRequestEndsItsOperationWithTheFlowsFailure)
{
    game->SaveGame().SetName("Racer");
    ASSERT_EQ(RunMemcardOperation(FEMemcardStateManager::kSave), 1);
    ASSERT_TRUE(SaveExists("Racer"));

    struct Case {
        int operation;
        bool autosaveOn; // the storage's autosave setting before the operation
        int result;
        bool errorDialog; // the save-error dialog is shown
        bool autosaveOption; // the autosave option afterwards
    } cases[] = {
        {FEMemcardStateManager::kSave, true, 2, false, true},          // its autosave switch is refused
        {FEMemcardStateManager::kEnableAutosave, false, 1, true, false}, // the switch on is refused
        {FEMemcardStateManager::kLoad, false, 2, false, true},         // the search is refused
        {FEMemcardStateManager::kSearch, false, 2, false, true},
        {FEMemcardStateManager::kBootupCheck, false, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        SetAutosaveOption(true);
        game->SaveGame().loadedMark1 = false;
        // The start-up check's chain, up to its last step (the load of the named save).
        game->SaveGame().skipApply = true;
        ASSERT_TRUE(manager->BootupCheck());
        for (int i = 0; i < 20 && manager->Package().RunningOperation() != Ostmc::kOpLoad; ++i)
            manager->Package().Update();
        ASSERT_EQ(manager->Package().RunningOperation(), Ostmc::kOpLoad);
        manager->autosaveOn = c.autosaveOn;
        standIn().shownKeys.clear();
        traces.clear();

        EXPECT_EQ(RunMemcardOperation(c.operation), c.result) << traces;
        EXPECT_NE(traces.find("refused before it started"), std::string::npos) << traces;
        EXPECT_EQ(Shown(MemcardDialogKeys::kSaveError), c.errorDialog);
        EXPECT_EQ(IsAutosaveOptionOn(), c.autosaveOption);
        EXPECT_EQ(FEMemcardStateManager::Active(), nullptr);

        // The chain ends by itself; the next request is taken.
        for (int i = 0; i < 20 && manager->Package().ChainActive(); ++i)
            manager->Package().Update();
        ASSERT_FALSE(manager->Package().ChainActive());
        game->SaveGame().skipApply = false;
        manager->ResetState();
    }
    SetAutosaveOption(true);
    std::filesystem::remove_all(saveRoot / "Racer");
    EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kSave), 1);
    EXPECT_TRUE(SaveExists("Racer"));
}

TEST(SaveFlowNames, ATypedProfileNameMustBeAFileName)
{
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"Racer", true},
        {"Sixteen_chars_16", true},
        {"Seventeen_chars17", false},
        {"", false},
        {"a/b", false},
        {"a\\b", false},
        {"..", false},
        {"x..y", false},
        {".", false},
        {"tab\there", false},
        {"bell\a", false},
        {"del\x7f", false},
        {"C:", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidProfileName(c.name), c.valid) << c.name;
}

TEST_F(SaveFlowFixture, SaveFlowSaveSelectRefusesANameThatIsNoFileName)
{
    standIn().bootFlow = true;
    standIn().useChoice = true;
    standIn().choice.kind = SaveSelectChoice::kNewName;
    for (const char* name : {"../evil", "", "a/b"}) {
        standIn().choice.name = name;
        EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kAutoLoad), 2) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(saveRoot));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(mRoot) / "evil"));

    // A good name makes the profile and saves it at once (inside the boot flow).
    standIn().choice.name = "Racer";
    EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kAutoLoad), 1);
    EXPECT_TRUE(SaveExists("Racer"));
    EXPECT_STREQ(game->SaveGame().GetName(), "Racer");
}

TEST_F(SaveFlowFixture, SaveFlowRoundTripThroughARestartBringsEverythingBack)
{
    const uint32_t playKey = bStringHash("TOTAL_GAME_TIME");
    const int32_t ticks = gFrameCounter.gameTimeTicks;
    gFrameCounter.gameTimeTicks = 0;
    SaveFlowGameplay gameplay;
    IGameplay* previousGameplay = Seam<IGameplay>::Install(&gameplay);
    Database::StandInBindings().RemoveControllers();
    Database::StandInBindings().AddController(0x4711);

    // The first run: a profile with its own data, saved through the save flow.
    ASSERT_TRUE(Exec(("INSERT INTO UserData(UDKey, UDValue) VALUES(" + std::to_string(playKey) + ", 0.0)").c_str()));
    Database::CreateUserProfileNotifiable();
    Database::CreateControllerSettings();
    const Database::ControllerBinding keyboard{2, 77, 3, 88};
    const Database::ControllerBinding pad{5, 6, 7, 8};
    Database::StandInBindings().SetKeyboard(3, keyboard);
    Database::StandInBindings().SetController(0, 1, pad);
    Database::GetControllerSettings()->SaveBindings();
    ASSERT_TRUE(SetMarker(4242));
    MarkCarDb(0x5A);
    gameplay.seed = 9;
    gFrameCounter.gameTimeTicks = 4000 * 25; // 25 seconds of play
    game->SaveGame().SetName("Racer");
    EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kSave), 1);
    ASSERT_TRUE(SaveExists("Racer")) << traces;

    // The restart: everything back to the disc's state, a new manager and profile.
    manager.reset();
    Database::DestroyUserProfile();
    Database::DestroyControllerSettings();
    DestroySQLDatabase();
    ASSERT_NE(Boot(), nullptr);
    carDb->Reset();
    Database::StandInBindings().ResetDefaults();
    gameplay.seed = 1;
    gFrameCounter.gameTimeTicks = 4000 * 2;
    ASSERT_NE(Database::StandInBindings().GetKeyboard(3), keyboard);
    StartManager();
    Database::CreateUserProfileNotifiable();
    Database::CreateControllerSettings();

    // The boot's auto-load finds the profile and loads it.
    standIn().bootFlow = true;
    EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kAutoLoad), 1);
    EXPECT_FALSE(g_memcardLoadFailed);
    EXPECT_TRUE(game->SaveGame().loadedMark2);
    EXPECT_EQ(dbtest::GameDbFixture::RowValue(dbtest::kDiscMarkerKey), 4242);
    EXPECT_EQ(CarDbMark(), 0x5A);
    ASSERT_EQ(gameplay.restored.size(), GameplayStateSavableHelper::kPayloadSize);
    EXPECT_EQ(gameplay.restored[10], uint8_t(10 * 3 + 9));
    EXPECT_FLOAT_EQ(SqlQuery::SelectFloat("UserData", "UDKey", "UDValue", playKey), 25.0f);
    EXPECT_FLOAT_EQ(Database::GetUserProfile()->GetTotalPlayTime(), 25.0f);
    EXPECT_STREQ(Database::GetUserProfile()->GetName(), "Racer");
    EXPECT_EQ(Database::StandInBindings().GetKeyboard(3), keyboard);
    EXPECT_EQ(Database::StandInBindings().GetController(0, 1), pad);

    Database::DestroyUserProfile();
    Database::DestroyControllerSettings();
    Database::StandInBindings().RemoveControllers();
    Database::StandInBindings().ResetDefaults();
    Seam<IGameplay>::Install(previousGameplay);
    gFrameCounter.gameTimeTicks = ticks;
}

// The boot runs the auto-load and the start-up check to their ends, and the start-up check's own
// loads of the named save belong to it: once both have ended the storage is idle, so the front
// end's per-frame update of the save manager (value 12016) finds nothing left of them, and the
// career's autosave after a race saves.
TEST_F(SaveFlowFixture, SaveFlowTheBootsOperationsLeaveTheStorageIdleForTheFrameUpdateAndTheAutosave)
{
    SaveFlowGameplay gameplay;
    IGameplay* previousGameplay = Seam<IGameplay>::Install(&gameplay);
    game->SaveGame().SetName("Racer");
    ASSERT_EQ(RunMemcardOperation(FEMemcardStateManager::kSave), 1);
    ASSERT_TRUE(SaveExists("Racer"));
    manager.reset();
    StartManager();

    // The auto-load applies the profile; the start-up check reads it whole (its checksums and the
    // game's digest) without applying it again.
    standIn().bootFlow = true;
    standIn().messageAnswer = 1;
    EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kAutoLoad), 1);
    EXPECT_EQ(gameplay.restores, 1);
    traces.clear();
    EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kBootupCheck), 1);
    EXPECT_NE(traces.find("OnLoadDone"), std::string::npos) << traces;
    EXPECT_EQ(gameplay.restores, 1);
    EXPECT_FALSE(game->SaveGame().skipApply);
    EXPECT_FALSE(manager->Package().ChainActive());
    standIn().bootFlow = false;

    // A second of front-end frames: nothing is left for them to run or ask.
    traces.clear();
    const size_t shown = standIn().shownKeys.size();
    for (int frame = 0; frame < 60; ++frame)
        EXPECT_TRUE(DALManager::Get().SetInt(12016, 16));
    EXPECT_EQ(traces.find("OnShowMessage"), std::string::npos) << traces;
    EXPECT_EQ(traces.find("OnLoad"), std::string::npos) << traces;
    EXPECT_EQ(standIn().shownKeys.size(), shown);
    EXPECT_FALSE(manager->Package().WaitingForAnswer());

    std::filesystem::remove_all(saveRoot / "Racer");
    EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kAutosave), 1) << traces;
    EXPECT_TRUE(SaveExists("Racer"));
    Seam<IGameplay>::Install(previousGameplay);
}

namespace {

class SaveFlowJournalFlow final : public IMemcardFlow {
public:
    std::vector<std::string> events;
    void OnFindEntriesDone(int r) override { events.push_back("found " + std::to_string(r)); }
    void OnSaveDone(const char* name) override { events.push_back(std::string("saved ") + name); }
    void OnOperationError(int kind, int code) override
    {
        events.push_back("error " + std::to_string(kind) + " " + std::to_string(code));
    }
    void OnSaveCheckDone(int a, int b) override
    {
        events.push_back("check " + std::to_string(a) + " " + std::to_string(b));
    }
    void OnShowMessage(const char16_t* text, int buttons, const char16_t* const*) override
    {
        events.push_back("message " + std::to_string(buttons) + " " + std::string(text, text + std::char_traits<char16_t>::length(text)));
    }
};

} // namespace

TEST_F(SaveFlowFixture, SaveFlowJournalReplayHandsTheFlowsTheRecordedArguments)
{
    SaveFlowJournalFlow flow;
    game->SetActiveFlow(&flow);
    Joylog::StartCapture();
    // One update's events, as the package would raise them.
    game->OnFindEntriesDone(7);
    game->OnSaveDone("Player1");
    game->OnSaveCheckDone(5, 6);
    const char16_t* none[1] = {u"OK"};
    game->OnShowMessage(u"Saved", 1, none);
    game->OnOperationError(2, 300);
    game->EndEvents();
    game->OnFindEntriesDone(3); // the next update's
    game->EndEvents();
    const std::vector<uint8_t> log = Joylog::CaptureBytes();
    Joylog::Stop();
    ASSERT_FALSE(log.empty());
    const std::vector<std::string> live = flow.events;
    EXPECT_EQ(live[2], "check 5 6");

    // The replay: the same events come from the journal alone.
    flow.events.clear();
    Joylog::StartReplay(log.data(), log.size());
    ASSERT_TRUE(Joylog::IsReplaying());
    game->ReplayEvents();
    EXPECT_TRUE(Joylog::IsReplaying()); // stopped at the update's end marker, in step
    const std::vector<std::string> expected = {"found 7", "saved Player1", "check 0 0", "message 1 Saved",
                                               "error 2 300"};
    EXPECT_EQ(flow.events, expected);
    flow.events.clear();
    game->ReplayEvents();
    EXPECT_EQ(flow.events, std::vector<std::string>{"found 3"});
    Joylog::Stop();
    game->ClearActiveFlow(&flow);
}

TEST_F(SaveFlowFixture, SaveFlowControllerBindingsWithEightRowsUsedAndANewControllerFreeEveryRowFirst)
{
    // Rows 0..7 in use: the keyboard and seven controllers that are gone now.
    ASSERT_TRUE(Exec("UPDATE ControlConfig SET controllerId = 1 WHERE tableIndex = 0"));
    for (int row = 1; row < 8; ++row)
        ASSERT_TRUE(Exec(("UPDATE ControlConfig SET controllerId = " + std::to_string(100 + row) +
                          " WHERE tableIndex = " + std::to_string(row))
                             .c_str()));
    Database::StandInBindings().RemoveControllers();
    Database::StandInBindings().AddController(0x999);
    Database::StandInBindings().SetController(0, 0, {9, 9, 9, 9});
    Database::PCControllerSettings settings;
    settings.SaveBindings();

    auto count = [](const char* where) {
        sqlite3_stmt* statement = nullptr;
        const std::string sql = std::string("SELECT COUNT(*) FROM ControlConfig WHERE ") + where;
        sqlite3_prepare_v2(SQLDatabase::Get()->GetConnection(), sql.c_str(), -1, &statement, nullptr);
        int n = -1;
        if (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW)
            n = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
        return n;
    };
    EXPECT_EQ(count("controllerId >= 100 AND controllerId < 200"), 0); // the old rows were freed
    EXPECT_EQ(count("tableIndex = 0 AND controllerId = 1"), 1);
    EXPECT_EQ(count("tableIndex = 1 AND controllerId = 2457 AND configMessage01IdSec = 9"), 1);

    // Loading them back puts them into the input system.
    Database::StandInBindings().SetController(0, 0, {});
    settings.LoadBindings();
    EXPECT_EQ(Database::StandInBindings().GetController(0, 0), (Database::ControllerBinding{9, 9, 9, 9}));
    Database::StandInBindings().RemoveControllers();
}

TEST_F(SaveFlowFixture, SaveFlowCareerQuestionOfTheLoadFlowAndAutosaveOffWithData)
{
    // Operation 7: the question first; button 1 ends with 8, starts career play once, autosave off.
    standIn().autoAnswer = 1;
    EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kLoadCareer), 8);
    EXPECT_EQ(standIn().shownKeys, std::vector<uint32_t>{MemcardDialogKeys::kLoadCareerQuestion});
    EXPECT_EQ(standIn().careerStarts, 1);
    EXPECT_FALSE(IsAutosaveOptionOn());
    // Button 0: result 9, nothing started.
    standIn().autoAnswer = 0;
    EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kLoadCareer), 9);
    EXPECT_EQ(standIn().careerStarts, 1);

    // Operation 6 with data and autosave off: no child flow, no save.
    game->SaveGame().SetName("Player1");
    game->SaveGame().loadedMark1 = true;
    EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kAutosaveOrCreate), 1);
    EXPECT_EQ(standIn().autosaveNotices, 0);
    EXPECT_FALSE(SaveExists("Player1"));
}

namespace {

class SaveFlowWorldMap final : public IWorldMapFlow {
public:
    int32_t a = 0, b = 0, word = 5;
    void OnForwardA(int32_t argument) override { a = argument; }
    void OnForwardB(int32_t argument) override { b = argument; }
    const char* GetCurrentText() override { return "map"; }
    bool GetModeFlag() override { return false; }
    int32_t* GetStateWord() override { return &word; }
};

} // namespace

TEST(SaveFlowGlue, WorldMapGettersAnswerWithoutAFlowAndForwardToOne)
{
    ASSERT_EQ(GetWorldMapFlow(), nullptr);
    EXPECT_EQ(WorldMapCurrentText(), nullptr);
    EXPECT_TRUE(WorldMapModeFlag());
    int32_t* fallback = WorldMapStateWord();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(WorldMapStateWord(), fallback); // one fallback word
    WorldMapForwardA(3);                      // nobody to tell: nothing happens

    SaveFlowWorldMap map;
    SetWorldMapFlow(&map);
    WorldMapForwardA(7);
    WorldMapForwardB(9);
    EXPECT_EQ(map.a, 7);
    EXPECT_EQ(map.b, 9);
    EXPECT_STREQ(WorldMapCurrentText(), "map");
    EXPECT_FALSE(WorldMapModeFlag());
    EXPECT_EQ(WorldMapStateWord(), &map.word);
    SetWorldMapFlow(nullptr);

    TypedEventRecord record;
    record.reserved0 = record.reserved1 = 0xFFFFFFFFu;
    SetUpTypedEventRecord(record, 0x1234);
    EXPECT_EQ(record.typeHash, 0xC3D0D13Bu);
    EXPECT_EQ(record.reserved0, 0u);
    EXPECT_EQ(record.size, 20u);
    EXPECT_EQ(record.reserved1, 0u);
    EXPECT_EQ(record.argument, 0x1234u);
}

// A profile created while the world map is up does not start career play under the map: the
// create flow tells the map (which starts it once it has exited); without a map it starts at once.
TEST_F(SaveFlowFixture, SaveFlowACreatedProfileTellsARunningWorldMapInsteadOfStartingTheCareer)
{
    for (bool mapUp : {true, false}) {
        SCOPED_TRACE(mapUp);
        SaveFlowWorldMap map;
        if (mapUp)
            SetWorldMapFlow(&map);
        standIn().careerStarts = 0;
        game->SaveGame().SetName(mapUp ? "WithMap" : "NoMap");
        game->SaveGame().loadedMark1 = false; // no data: operation 13 creates
        EXPECT_EQ(RunMemcardOperation(FEMemcardStateManager::kCreateIfNone), 1);
        SetWorldMapFlow(nullptr);
        EXPECT_EQ(map.a, mapUp ? 1 : 0);
        EXPECT_EQ(standIn().careerStarts, mapUp ? 0 : 1);
    }
}
