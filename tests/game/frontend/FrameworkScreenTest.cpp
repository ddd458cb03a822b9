/*
 * Checks the front end's screen stack against a recorded root movie. On the stack a push or a
 * leave only queues work, FEScreenManager::Update runs it, and the pop that follows a leave comes
 * one Update later. The tests read the outcome from the stack's log and depth, from the script
 * calls FrameworkMovieRecorder kept, and from what listeners and managers were told. Others drive
 * a screen, a tree or the FEFrontEnd object directly. The fixture resets the stack and the root
 * manager between tests, while tests that add listeners remove them themselves.
 */
#include "FrameworkTestSupport.h"

#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/framework/FEFrontEnd.h"

#include <string>
#include <vector>

namespace {

// Keeps the level of each pop in the order heard, so a test can compare both the count and the
// sequence.
class ScreenLevelListener : public IScreenListener {
public:
    void OnScreenEvent(int32_t, int32_t) override {}
    void OnScreenPopped(int32_t level) override { popped.push_back(level); }
    void OnScreenEvent3(int32_t, int32_t, int32_t) override {}
    // Does not narrow what is heard: a listener answering 602 here is still told of the pops on
    // 604 and 901.
    int32_t GetScreenLevel() override { return 602; }
    std::vector<int32_t> popped;
};

using FrameworkScreen = FrameworkFixture;

} // namespace

TEST_F(FrameworkScreen, TableRowsFromOptionsToHintsTips)
{
    // Two ids may share one movie, as 4 and 8 do with PostRace, so the id is the key and the movie
    // name is not.
    struct Row {
        int32_t id;
        const char* movie;
    };
    for (const Row& r : {Row{3, "Options"}, Row{4, "PostRace"}, Row{8, "PostRace"}, Row{14, "SaveIcon"}, Row{39, "TreeMenu"},
                         Row{58, "MovieScreen"}, Row{60, "PCSaveSelectMenu2"}, Row{90, "PCControllerConfig"},
                         Row{92, "HintsTips"}}) {
        const FEScreenRow* row = FEScreenTable::Find(r.id);
        ASSERT_NE(row, nullptr) << r.id;
        EXPECT_STREQ(row->movie, r.movie);
    }
    // 93 is the first id past the last row checked above. The push has to fail before anything is
    // queued, which is why the stack still reads idle without an Update.
    EXPECT_EQ(FEScreenTable::Find(93), nullptr);
    EXPECT_EQ(FEScreenManager::Get().PushScreen(93, -1), nullptr); // an unknown id pushes nothing
    EXPECT_TRUE(FEScreenManager::Get().IsIdle());
}

// Follows one screen through its whole life. The leave is asked for while 39 is still queued, so
// it has to find its target among the screens waiting to be built as well as those already up.
TEST_F(FrameworkScreen, PushLeavePopRunInOrderOneBatchPerFrame)
{
    FEScreenManager& screens = FEScreenManager::Get();
    FE::MoxMenuScreen* a = screens.PushScreen(3, -1);
    FE::MoxMenuScreen* b = screens.PushScreen(39, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(screens.FindScreen(39), b); // found while still queued
    EXPECT_EQ(screens.Building(), 2);
    EXPECT_TRUE(screens.LeaveScreen(0));
    // One Update runs all three queued steps, but the pop that the leave brings about waits for
    // the next one. Depth therefore still counts 39 here, although its movie has been told to
    // leave.
    screens.Update(); // PUSH 3, PUSH 39 (FadeBack on 3), LEAVE 39
    EXPECT_EQ(screens.Depth(), 2);
    EXPECT_EQ(screens.Building(), 0);
    EXPECT_TRUE(movie.Called("_level0.OVERLAY_1.Screen.FadeBack()"));
    EXPECT_TRUE(movie.Called("_level0.gblPushScreen(TreeMenu,2)"));
    EXPECT_TRUE(movie.Called("_level0.OVERLAY_2.Screen.LeaveScreen(0)"));
    screens.Update(); // POP 39
    EXPECT_EQ(screens.Depth(), 1);
    EXPECT_TRUE(movie.Called("_level0.gblPopScreen(2)"));
    EXPECT_EQ(screens.log, (std::vector<std::string>{"PUSH 3", "PUSH 39", "LEAVE 39", "POP 39"}));
    EXPECT_TRUE(screens.LeaveScreen(1));
    // Screen 3 is still on the stack, but its leave is already queued, and a screen can be asked
    // to leave only once.
    EXPECT_FALSE(screens.LeaveScreen(1)); // nothing more to leave
}

// These calls bypass the screen stack and its queue: each reaches the root movie at once, so no
// Update is needed before the checks.
TEST_F(FrameworkScreen, OverlayLevelsGoThroughTheRootMovieAndListenersHearPops)
{
    ScreenLevelListener listener;
    EXPECT_TRUE(ScreenManagement::AddListener(&listener));
    EXPECT_TRUE(ScreenManagement::AddListener(&listener)); // kept once
    EXPECT_EQ(ScreenManagement::ListenerCount(), 1);
    EXPECT_TRUE(FEGblPushScreen("BootLoadingScreen", kBootLoadingLevel));
    EXPECT_TRUE(FEGblLevelUp(602));
    FEGblPopScreen(602);
    FEShowBusyScreen();
    EXPECT_TRUE(movie.Called("_level0.gblPushScreen(SaveIcon,604)"));
    // Hiding the busy screen is itself a pop of level 604, which is where the second entry in the
    // listener's list comes from.
    FEHideBusyScreen();
    FEGblPopScreen(901);
    // One entry per pop, although the listener was added twice. 901 was not pushed in this test,
    // yet its pop is announced too.
    EXPECT_EQ(listener.popped, (std::vector<int32_t>{602, 604, 901}));
    EXPECT_TRUE(movie.Called("_level0.gblPopScreen(602)"));
    ScreenManagement::RemoveListener(&listener);
    FEGblPopScreen(602);
    EXPECT_EQ(listener.popped.size(), 3u);
    EXPECT_EQ(ScreenManagement::ListenerCount(), 0);
}

TEST_F(FrameworkScreen, ListenersBeyondTwentyAreRefused)
{
    // Sized once and not grown afterwards, because the listeners are registered by address and a
    // reallocation would move them.
    std::vector<ScreenLevelListener> many(21);
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(ScreenManagement::AddListener(&many[size_t(i)]));
    EXPECT_FALSE(ScreenManagement::AddListener(&many[20]));
    // Includes the twenty-first, which was refused: removing a listener that is not in the list
    // must leave the count right, so it ends at 0.
    for (ScreenLevelListener& l : many)
        ScreenManagement::RemoveListener(&l);
    EXPECT_EQ(ScreenManagement::ListenerCount(), 0);
}

// A call counts as made only if the screen has a level, the root movie is there and the function
// gives a defined result. The steps below take these conditions away one at a time.
TEST_F(FrameworkScreen, CallScreenFunctionUsesTheLevelPathAndIsFalseWhenUndefined)
{
    FE::MoxMenuScreen screen(13, "OnlineChyron");
    EXPECT_FALSE(screen.CallScreenFunction("Show", nullptr, 0, 0)); // not on a level: no movie
    screen.SetLevel(kChyronLevel);
    EXPECT_STREQ(screen.GetScreenPath(), "_level0.OVERLAY_901.Screen");
    // The recorder has no entry for this name and so answers undefined. The call still reaches the
    // movie, as the next check shows; false reports the missing answer.
    EXPECT_FALSE(screen.CallScreenFunction("HideButtonCallout", nullptr, 0, 0));
    EXPECT_TRUE(movie.Called("_level0.OVERLAY_901.Screen.HideButtonCallout()"));
    movie.results["_level0.OVERLAY_901.Screen.GetName"] = "chyron";
    // Four bytes hold three characters and the terminator, so "chyron" comes back as "chy".
    char text[4];
    EXPECT_TRUE(screen.CallScreenFunction("GetName", text, sizeof text, 2, "a", "b"));
    EXPECT_STREQ(text, "chy"); // cut to the caller's buffer
    EXPECT_TRUE(movie.Called("_level0.OVERLAY_901.Screen.GetName(a,b)"));
    // No answer is set for GetCurSelection yet, so the result is -1, which cannot be mistaken for
    // a row. With the text "4" set, the same call gives the number 4.
    EXPECT_EQ(screen.GetCurSelection(), -1);
    movie.results["_level0.OVERLAY_901.Screen.GetCurSelection"] = "4";
    EXPECT_EQ(screen.GetCurSelection(), 4);
    // GetName still has its entry in the results, so the false below comes from the missing root
    // movie alone.
    movie.root = false;
    EXPECT_FALSE(screen.CallScreenFunction("GetName", text, sizeof text, 0));
}

TEST_F(FrameworkScreen, ClipMessagesAreQueuedUntilTheNextUpdate)
{
    FEScreenManager& screens = FEScreenManager::Get();
    FE::MoxMenuScreen* s = screens.PushScreen(32, -1);
    screens.Update();
    // Drops the calls made by the push, so that the exact comparison below sees the clip messages
    // alone.
    movie.calls.clear();
    s->SetClipText("mContent.mTextTitle", "^Title");
    s->SetClipVisible("mContent.mIcon", false);
    EXPECT_TRUE(movie.calls.empty());
    screens.Update();
    // Comparing the whole list checks the order of the two messages as well as their text; the
    // bool arrives as the word false.
    EXPECT_EQ(movie.calls, (std::vector<std::string>{"_level0.OVERLAY_1.Screen.SetClipText(mContent.mTextTitle,^Title)",
                                                     "_level0.OVERLAY_1.Screen.SetClipVisible(mContent.mIcon,false)"}));
}

// Works on a tree that is not on the stack. SetLevel(1) alone gives it the path
// _level0.OVERLAY_1.Screen that the recorded calls carry.
TEST_F(FrameworkScreen, TreeLevelsKeepOneAndHighlightFallsBackToZero)
{
    FE::MoxMenuTree tree(39, "TreeMenu");
    tree.SetLevel(1);
    EXPECT_FALSE(tree.AddTreeLevel({}, 0)); // an empty list pushes nothing
    EXPECT_EQ(tree.Depth(), 0);
    std::vector<FE::FETreeDataNode> items(3);
    items[0].id = 10;
    items[1].id = 11;
    items[2].id = 12;
    EXPECT_TRUE(tree.AddTreeLevel(items, 9));
    // The start index 9 is past the end of three items, so it is held to the last one, index 2.
    EXPECT_EQ(tree.Selected(), 2);
    EXPECT_TRUE(tree.AddTreeLevel(items, 0));
    // Takes an item id and returns its index: 11 sits at index 1. An unknown id such as 99 selects
    // index 0.
    EXPECT_EQ(tree.HighlightItem(11), 1);
    EXPECT_EQ(tree.HighlightItem(99), 0);
    EXPECT_TRUE(tree.PopTreeLevel());
    // The first pop went from two levels to one. The last level stays, so a tree that has been
    // filled keeps a list to show.
    EXPECT_FALSE(tree.PopTreeLevel());
    EXPECT_EQ(tree.Depth(), 1);
    EXPECT_TRUE(tree.RemoveItem(12));
    EXPECT_FALSE(tree.RemoveItem(12));
    EXPECT_EQ(tree.TopLevel()->size(), 2u);
    EXPECT_TRUE(tree.ReplaceItem(11, 13, "^New", 5));
    EXPECT_TRUE(movie.Called("_level0.OVERLAY_1.Screen.Refresh()"));
    // Adds a second level with a single item in it. The reset that follows must therefore drop
    // both levels and leave just the new one.
    tree.PushPlaceholderLevel(0);
    EXPECT_EQ(tree.HelpKey(), 0x495B3DFDu);
    EXPECT_EQ(tree.TopLevel()->size(), 1u);
    tree.ResetTree(items);
    EXPECT_EQ(tree.Depth(), 1);
    EXPECT_TRUE(movie.Called("_level0.OVERLAY_1.Screen.Reload()"));
}

TEST_F(FrameworkScreen, StandardTreeNodesComeFromTheItemTable)
{
    const FE::FETreeItemRow* rows = FE::FETreeItemTable();
    int32_t optionsRows = 0;
    // Counts the rows under parent 2 from the table itself, so that adding an options row does not
    // break the test.
    for (int32_t i = 0; i < FE::kTreeItemRows; ++i)
        optionsRows += rows[i].parent == 2 ? 1 : 0;
    // Starts with one node to show that the rows are appended: the first added node lands at index
    // 1, and the size is 1 plus the number of rows.
    std::vector<FE::FETreeDataNode> list(1);
    EXPECT_EQ(FE::FEAddStandardTreeNodes(2, list), optionsRows);
    EXPECT_EQ(list.size(), size_t(1 + optionsRows));
    EXPECT_EQ(list[1].id, 72);
    EXPECT_EQ(list[1].text[0], '~'); // names the entry the movie looks up
    EXPECT_EQ(FE::FEAddStandardTreeNodes(0, list), 0);
}

// Built and gone are recorded in one list, with the id negated for gone, so {3, -3} proves the
// order as well as the calls.
TEST_F(FrameworkScreen, ScreensTellTheCurrentManagerWhenBuiltAndGone)
{
    struct Probe : FEStateManager {
        void OnScreenConstructed(int32_t id) override { events.push_back(id); }
        void OnScreenDestructed(int32_t id) override { events.push_back(-id); }
        std::vector<int32_t> events;
    };
    // Static so that the lambda below can reach the probe without a capture.
    static Probe* sProbe = nullptr;
    Probe probe;
    sProbe = &probe;
    FEScreenManager& screens = FEScreenManager::Get();
    screens.SetCurrentManager([]() -> FEStateManager* { return sProbe; });
    screens.PushScreen(3, -1);
    // The three updates run the push, the leave and the pop in turn. The screen is reported gone
    // by the pop, not when it is asked to leave.
    screens.Update();
    screens.LeaveScreen(0);
    screens.Update();
    screens.Update();
    EXPECT_EQ(probe.events, (std::vector<int32_t>{3, -3}));
}

// Goes through the same FEFrontEnd calls without a root manager and then with one. The first part
// needs the manager to be absent, so GetOrCreate must stay below it.
TEST_F(FrameworkScreen, TheSeamObjectAnswersThroughTheRoot)
{
    FEFrontEnd& fe = FEGetFrontEnd();
    EXPECT_FALSE(fe.HasManager());
    EXPECT_EQ(fe.DispatchMessage(1), 0);
    EXPECT_FALSE(fe.DeclinesMessage(1)); // no manager: nothing declines
    fe.OnPauseRequest(6, 1, 0, new FE::FEMessage()); // deleted without a manager
    FEManager& root = FEManager::GetOrCreate();
    EXPECT_TRUE(fe.HasManager());
    EXPECT_TRUE(fe.DeclinesMessage(1)); // not a career: a quick game
    // The mode decides the answer: the same message 1 that was declined in a quick game is
    // dispatched in career mode.
    root.SetMode(FEManager::kModeCareer);
    EXPECT_EQ(fe.DispatchMessage(1), 1);
    EXPECT_FALSE(fe.IsMemcardBusy());
    root.OnMemcardRequest();
    EXPECT_TRUE(fe.IsMemcardBusy());
    // The boot loading screen: shown once pushed (here the recording root movie takes it).
    EXPECT_FALSE(fe.PushedScreenShown());
    fe.PushScreen("BootLoadingScreen", kBootLoadingLevel);
    EXPECT_TRUE(fe.PushedScreenShown());
    ScreenLevelListener listener;
    fe.AddScreenListener(&listener);
    fe.PopScreen(kBootLoadingLevel);
    fe.RemoveScreenListener(&listener);
    // kBootLoadingLevel is 602, and the pop made through this object reaches listeners just as a
    // direct FEGblPopScreen does.
    EXPECT_EQ(listener.popped, (std::vector<int32_t>{602}));
    EXPECT_FALSE(fe.PushedScreenShown());
}

TEST_F(FrameworkScreen, ThePopTakesTheScreenThatLeftAndTwoLeavesTakeTwo)
{
    FEScreenManager& screens = FEScreenManager::Get();
    screens.PushScreen(3, -1);
    screens.PushScreen(32, -1);
    screens.Update();
    // Leave the top, then push another in the same frame: the one that left goes.
    screens.LeaveScreen(0);
    screens.PushScreen(39, -1);
    screens.Update(); // LEAVE 32, PUSH 39
    screens.Update(); // POP 32
    // Had the pop simply taken the top, 39 would have gone and 32 stayed. Depth alone would be 2
    // in both cases, so the ids are checked as well.
    ASSERT_EQ(screens.Depth(), 2);
    EXPECT_EQ(screens.At(0)->GetId(), 3);
    EXPECT_EQ(screens.At(1)->GetId(), 39);
    EXPECT_EQ(screens.At(2), nullptr);
    // Two leaves queued together take a screen each.
    EXPECT_TRUE(screens.LeaveScreen(0));
    EXPECT_TRUE(screens.LeaveScreen(0));
    // Both screens already have a leave queued, so a third finds none to take.
    EXPECT_FALSE(screens.LeaveScreen(0));
    screens.Update();
    screens.Update();
    EXPECT_EQ(screens.Depth(), 0);
    // The leaves go from the top down, 39 before 3, and both pops run together in the Update after
    // them, in the same order.
    EXPECT_EQ(screens.log, (std::vector<std::string>{"PUSH 3", "PUSH 32", "LEAVE 32", "PUSH 39", "POP 32", "LEAVE 39",
                                                     "LEAVE 3", "POP 39", "POP 3"}));
}

// A screen pushed while the one it replaces is still leaving never takes that screen's level:
// the leaving screen's pop would unload the new screen's movie with its own.
TEST_F(FrameworkScreen, AScreenPushedBesideALeavingOneTakesALevelOfItsOwn)
{
    FEScreenManager& screens = FEScreenManager::Get();
    screens.PushScreen(3, -1);
    screens.PushScreen(32, -1);
    screens.Update(); // 3 on level 1, 32 on level 2
    screens.LeaveScreen(0);
    screens.PushScreen(39, -1);
    screens.Update(); // LEAVE 32, PUSH 39 on level 3 (32 still holds level 2)
    screens.Update(); // POP 32
    ASSERT_EQ(screens.Depth(), 2);
    // Levels are not renumbered when one below goes: the stack now holds two screens, on levels 1
    // and 3, with 2 free.
    EXPECT_EQ(screens.At(1)->GetLevel(), 3);
    // Again: two screens on the stack, the top one leaving, its replacement pushed in the same
    // frame. Depth + 1 is 3, the leaving screen's level: the new one goes above it.
    screens.LeaveScreen(0);
    screens.PushScreen(32, -1);
    screens.Update(); // LEAVE 39, PUSH 32
    // Only the new screen can be found here, since the earlier 32 was popped before this one was
    // pushed.
    FE::MoxMenuScreen* replacement = screens.FindScreen(32);
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(replacement->GetLevel(), 4);
    EXPECT_TRUE(movie.Called("_level0.gblPushScreen(" + std::string(replacement->GetMovieName()) + ",4)"));
    screens.Update(); // POP 39: its level goes, the replacement's stays
    EXPECT_TRUE(movie.Called("_level0.gblPopScreen(3)"));
    // Asks for the levels themselves, since a depth of 2 would not show which movie was unloaded.
    EXPECT_TRUE(FEGblLevelUp(4));
    EXPECT_FALSE(FEGblLevelUp(3));
    EXPECT_EQ(screens.Depth(), 2);
}
