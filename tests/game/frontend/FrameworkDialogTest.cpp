/*
 * Puts dialogs, error messages, the keyboard and the window's key hooks through their calls and
 * checks what arrives at small recording probes. Showing a dialog fills one shared current config
 * and queues a screen; an answer goes from that screen to the current manager, so the tests push a
 * probe under the root to receive it. Screen pushes, leaves and pops run in later updates, and a
 * test has to run enough of them before it looks at the stack. The screen manager, keyboard, audio
 * seam and localizer hook outlive a test, so listeners and recorders that live on a test's stack
 * are taken out before it ends.
 */
#include "FrameworkTestSupport.h"

#include "game/audio/public/IAudio.h"
#include "game/frontend/framework/FEKeyHooks.h"
#include "game/frontend/framework/FELocalizer.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps the button indices in the order they arrive, so a repeated or refused answer shows up as a
// wrong list. It is made with new and not deleted by the test, because the manager chain owns it
// once it is pushed.
class DialogAnswerProbe : public FEStateManager {
public:
    void OnDialogButton(int32_t button) override { answers.push_back(button); }
    std::vector<int32_t> answers;
};

class KeyboardProbe : public FE::IKeyboardListener {
public:
    void OnKeyboardDone(bool accepted, const char16_t* text) override
    {
        // The text is read only for an accepted entry; on a cancel the pointer is not touched, and
        // a marker goes into the list instead.
        done.push_back(accepted ? std::u16string(text) : std::u16string(u"<cancel>"));
    }
    void OnKeyChar(char16_t c) override { chars.push_back(c); }
    void OnPageUp() override { ++pages; }
    void OnPageDown() override { --pages; }
    std::vector<std::u16string> done;
    std::u16string chars;
    int pages = 0;
};

using AllowableList = UTL::Listable<IErrorMessageAllowable, 20>;

class FrameworkDialog : public FrameworkFixture {
protected:
    // Makes the root manager on the first call. A test that has to see the front end without any
    // manager, as the key hook test does at its start, must not call this before that check.
    FEManager& Root() { return FEManager::GetOrCreate(); }
};

} // namespace

TEST_F(FrameworkDialog, ButtonSetsOfTheDialogFunctions)
{
    struct Case {
        const char* what;
        // A plain function pointer: lambdas without captures convert to it, so one table can hold
        // calls that take different arguments.
        FE::FEDialogScreen* (*show)();
        int32_t buttons;
    };
    const Case cases[] = {
        {"one", [] { return FEDialogOneButton(0x12345678, 3, 0); }, 1},
        {"two", [] { return FEDialogTwoButtons(0x12345678, 4); }, 2},
        {"alt", [] { return FEDialogTwoButtonsAlt(0x12345678, 5); }, 2},
        {"message", [] { return FEDialogMessageOnlyWithValue(0x12345678, 6); }, 0},
        {"three", [] {
             // Static, so the key array still exists after the lambda has returned the dialog.
             static const uint32_t keys[] = {1, 2, 3, 4};
             return FEDialogThreeButtons(0x12345678, 4, keys);
         }, 3},
    };
    for (const Case& c : cases) {
        // Empties the stack before each case, so the dialog found active afterwards can only be
        // the one this case showed.
        FEScreenManager::Get().Clear();
        EXPECT_EQ(FEDialogScreenActive(), nullptr);
        FE::FEDialogScreen* d = c.show();
        ASSERT_NE(d, nullptr) << c.what;
        EXPECT_EQ(FEDialogScreenActive(), d);
        EXPECT_EQ(d->Config().buttonCount, c.buttons) << c.what;
        EXPECT_EQ(FE::FEDialogConfig::Current().buttonCount, c.buttons);
    }
    FEScreenManager::Get().Clear();
    EXPECT_EQ(FEDialogScreenActive(), nullptr);
    // The caller value of the last dialog shown with one.
    FEDialogTwoButtons(1, 42);
    // No update has run since the call, so the value is stored when the dialog is asked for and
    // not when its push runs.
    EXPECT_EQ(FEDialogCallerValue(), 42);
}

TEST_F(FrameworkDialog, AnswerReachesTheCurrentManagerAndTheScreenLeaves)
{
    FEManager& root = Root();
    auto* probe = new DialogAnswerProbe();
    root.PushChildManager(probe, 1);
    FEDialogTwoButtons(0x417B2601, 1);
    root.FrameUpdate();
    // The buttons count from 0, so a dialog with two takes 0 and 1. The refused 2 does not use the
    // dialog up: the next answer is still taken.
    EXPECT_FALSE(FEDialogAnswer(2)); // no third button
    EXPECT_TRUE(FEDialogAnswer(0));
    EXPECT_FALSE(FEDialogAnswer(1)); // answered once
    EXPECT_EQ(probe->answers, (std::vector<int32_t>{0}));
    // The first frame runs the leave that the answer queued, and the leave queues the pop for the
    // second frame. After one frame alone the dialog would still be on the stack.
    root.FrameUpdate();
    root.FrameUpdate();
    EXPECT_EQ(FEDialogScreenActive(), nullptr);
    FEDialogMessageOnlyWithValue(1, 0);
    root.FrameUpdate();
    EXPECT_FALSE(FEDialogAnswer(0)); // closed by its flow, not by a button
}

TEST_F(FrameworkDialog, ConfigTextsAreCutAtTheirSizes)
{
    const std::string longText(1000, 'x');
    // The null argument adds no button: the count comes out as 2, with the long text at index 0
    // and "ok" at index 1. The long text has to exceed both buffer sizes, since each check expects
    // size - 1 characters and the terminator.
    FE::FEDialogConfig& c = FE::FEDialogConfig::Create(longText.c_str(), longText.c_str(), nullptr, "ok");
    EXPECT_EQ(std::strlen(c.message), FE::FEDialogConfig::kMessageSize - 1);
    EXPECT_EQ(std::strlen(c.buttons[0]), FE::FEDialogConfig::kButtonSize - 1);
    EXPECT_EQ(c.buttonCount, 2);
    EXPECT_STREQ(c.buttons[1], "ok");
    // Replaces the shared current config, and the count has to fall from 2 to 0; otherwise the
    // buttons of the dialog before would show under this message.
    FE::FEDialogConfig::CreateMessageOnly("only");
    EXPECT_EQ(FE::FEDialogConfig::Current().buttonCount, 0);
    EXPECT_STREQ(FE::FEDialogConfig::Current().message, "only");
}

TEST_F(FrameworkDialog, ErrorScreenIsNotPushedWhileOneIsQueued)
{
    FE::ErrorMessageManager& errors = FE::ErrorMessageManager::Get();
    // The error manager is one object shared by the whole process, so the test first reports any
    // earlier error screen as gone; a message still marked as queued would refuse the push below.
    errors.OnErrorScreenGone();
    errors.messageIndex = 3;
    EXPECT_TRUE(errors.ShowErrorScreen(FEScreenIds::kGenericError, 901, 1));
    // Refused although it is a different screen: one error message may be out at a time, whatever
    // its id.
    EXPECT_FALSE(errors.ShowErrorScreen(FEScreenIds::kControllerUnplugged, 901, 2));
    FEScreenManager& screens = FEScreenManager::Get();
    screens.Update(); // PUSH; the message is queued for the next update
    screens.Update();
    EXPECT_TRUE(movie.Called("_level0.OVERLAY_1.Screen.SetClipText(ErrorMessage,^Error 3)"));
    // The queued mark has to last until the screen is really gone: one update runs the leave and
    // the next one the pop.
    screens.LeaveScreen(0);
    screens.Update();
    screens.Update();
    EXPECT_FALSE(errors.IsQueued());
    FEScreenManager::Get().Clear();
    EXPECT_FALSE(errors.ShowErrorScreen(93, 901, 2)); // an unknown screen is not queued
    EXPECT_FALSE(errors.IsQueued());
    EXPECT_TRUE(errors.ShowErrorScreen(FEScreenIds::kControllerUnplugged, 901, 2));
    // This screen's push has not run yet, and clearing the stack must still drop the queued mark,
    // or every later error screen would be refused.
    FEScreenManager::Get().Clear();
    EXPECT_FALSE(errors.IsQueued());
    char text[8];
    // The whole text would be "Error 12345", 11 characters. Eight bytes hold seven of them and the
    // terminator, which leaves "Error 1".
    FE::GenericError::GetErrorMessage(12345, text, sizeof text);
    EXPECT_STREQ(text, "Error 1"); // cut to the buffer
}

TEST_F(FrameworkDialog, ErrorAllowableListRefusesTheTwentyFirst)
{
    const int32_t before = AllowableList::Count();
    std::vector<std::unique_ptr<IErrorMessageAllowable>> objects;
    // Each object enters the list as it is constructed. Numbers 0 to 19 fill the 20 places; number
    // 20 is still a usable object but is not listed.
    for (int i = 0; i < 21; ++i)
        objects.push_back(std::make_unique<IErrorMessageAllowable>());
    EXPECT_EQ(AllowableList::Count(), 20);
    EXPECT_EQ(before, 0);
    EXPECT_FALSE(objects[20]->InList());
    EXPECT_EQ(AllowableList::At(0), objects[0].get());
    // Taking out the first object closes the gap and keeps the order, so the former second one is
    // now at 0. The count is 19 and not 20, because the refused object does not move into the free
    // place.
    objects.erase(objects.begin());
    EXPECT_EQ(AllowableList::Count(), 19);
    EXPECT_EQ(AllowableList::At(0), objects[0].get());
    // Twenty objects go but only 19 are listed. The unlisted one must not lower the count when it
    // is destroyed.
    objects.clear();
    EXPECT_EQ(AllowableList::Count(), 0);
}

TEST_F(FrameworkDialog, KeyboardActivateClearsBackspaceDeletesGetTextCuts)
{
    FE::FEKeyboard& keyboard = FE::FEKeyboard::Get();
    KeyboardProbe probe;
    keyboard.SetListener(&probe);
    // The last argument is the length limit: of "abcdef" the text keeps "abcd". The listener still
    // hears all six characters, which the check of probe.chars at the end depends on.
    keyboard.Activate(7, 1, 4);
    for (char16_t c : std::u16string(u"abcdef"))
        keyboard.OnKeyChar(c);
    EXPECT_EQ(keyboard.GetText(), u"abcd");
    keyboard.OnKeyChar(8);
    EXPECT_EQ(keyboard.GetText(), u"abc");
    char16_t small[3];
    // Room for three means two characters and the terminator. The result is the number copied, 2,
    // and not the length of the whole text, 3.
    EXPECT_EQ(keyboard.GetText(small, 3), 2u);
    EXPECT_EQ(std::u16string(small), u"ab");
    keyboard.PageUp();
    keyboard.PageUp();
    keyboard.PageDown();
    EXPECT_EQ(probe.pages, 1);
    keyboard.CaretToStart();
    EXPECT_EQ(keyboard.Caret(), 0);
    keyboard.CaretToEnd();
    EXPECT_EQ(keyboard.Caret(), 3);
    // Activate keeps the request code and clears the text.
    keyboard.Activate(9, 0, 1000);
    EXPECT_EQ(keyboard.RequestCode(), 9);
    EXPECT_EQ(keyboard.MaxLength(), FE::FEKeyboard::kMaxLength);
    EXPECT_TRUE(keyboard.GetText().empty());
    keyboard.OnKeyChar(u'z');
    keyboard.Accept();
    EXPECT_FALSE(keyboard.IsActive());
    keyboard.Activate(9, 0, 4);
    keyboard.Cancel();
    EXPECT_EQ(probe.done, (std::vector<std::u16string>{u"z", u"<cancel>"}));
    // The listener's characters run on over all the activations, and the backspace reaches it as a
    // character as well as editing the text.
    EXPECT_EQ(probe.chars, u"abcdef\bz");
    // The probe lives on this test's stack while the keyboard lives on, so it must be unhooked
    // before the test returns.
    keyboard.SetListener(nullptr);
}

namespace {
class CommandProbe : public FEStateManager {
public:
    void OnCommand(int32_t code) override { commands.push_back(code); }
    std::vector<int32_t> commands;
};
} // namespace

// The game window's key messages reach the front end through these hooks: Esc is command 11 to
// the deepest manager (and only while a manager exists), the page keys reach the keyboard's
// listener, End / Home move its caret and a typed character goes into its text.
TEST_F(FrameworkDialog, KeyHooksCarryTheWindowsKeysIntoTheFrontEnd)
{
    const eKeyHooks hooks = FEMakeKeyHooks();
    // These stop the test on a null hook, since each one is called through its pointer below.
    ASSERT_NE(hooks.hasFrontEndManager, nullptr);
    ASSERT_NE(hooks.sendFrontEndCommand, nullptr);
    ASSERT_NE(hooks.keyboardCharacter, nullptr);
    ASSERT_NE(hooks.keyboardAction, nullptr);
    EXPECT_FALSE(hooks.hasFrontEndManager());
    hooks.sendFrontEndCommand(11); // no manager: nothing to reach, no crash

    FEManager& root = Root();
    auto* probe = new CommandProbe();
    root.PushChildManager(probe, 1);
    EXPECT_TRUE(hooks.hasFrontEndManager());
    hooks.sendFrontEndCommand(11);
    EXPECT_EQ(probe->commands, (std::vector<int32_t>{11}));

    FE::FEKeyboard& keyboard = FE::FEKeyboard::Get();
    KeyboardProbe listener;
    keyboard.SetListener(&listener);
    keyboard.Activate(3, 0, 8);
    // The accented letter is a single char16_t, so the text has four characters and the end of it
    // is caret position 4.
    for (char16_t c : std::u16string(u"caf\u00e9"))
        hooks.keyboardCharacter(c);
    EXPECT_EQ(keyboard.GetText(), u"caf\u00e9");
    hooks.keyboardAction(36);
    EXPECT_EQ(keyboard.Caret(), 0);
    hooks.keyboardAction(35);
    EXPECT_EQ(keyboard.Caret(), 4);
    hooks.keyboardAction(33);
    hooks.keyboardAction(33);
    hooks.keyboardAction(34);
    hooks.keyboardAction(65); // not one of the keyboard's keys
    EXPECT_EQ(listener.pages, 1);
    keyboard.Cancel();
    keyboard.SetListener(nullptr);
}

namespace {
class DialogAudioRecorder : public IAudio {
public:
    void SetGameStateFlag(int32_t flag, bool raised, const char* label) override
    {
        // A null label becomes empty text, because adding a null pointer to a std::string is
        // undefined. Flag 21 lowered by the dialog reads "21 clear FEDialogScreen()".
        flags.push_back(std::to_string(flag) + (raised ? " set " : " clear ") + (label != nullptr ? label : ""));
    }
    std::vector<std::string> flags;
};
} // namespace

TEST_F(FrameworkDialog, DialogAndMovieScreensRaiseTheirAudioLabels)
{
    DialogAudioRecorder audio;
    Seam<IAudio>::Install(&audio);
    FEDialogOneButton(1, 0, 0);
    FEScreenManager::Get().PushScreen(FEScreenIds::kMovieScreen, -1);
    // Clearing destroys the movie screen, which is when it lowers flag 11. The recorder has to be
    // installed still at this point, or the last entry would be lost.
    FEScreenManager::Get().Clear();
    Seam<IAudio>::Install(nullptr);
    EXPECT_EQ(audio.flags, (std::vector<std::string>{"21 clear FEDialogScreen()", "11 set MoxMovieScreen()",
                                                     "11 clear ~MoxMovieScreen()"}));
}

namespace {
// A global, because the remap hook is a plain function pointer and cannot carry a vector of the
// test's.
std::vector<uint32_t> gDialogKeysAsked;
uint32_t RecordDialogKey(uint32_t key)
{
    gDialogKeysAsked.push_back(key);
    // Hands the key back unchanged, so recording does not alter which text is looked up.
    return key;
}
} // namespace

TEST_F(FrameworkDialog, DialogsAskForTheirButtonKeys)
{
    struct Case {
        FE::FEDialogScreen* (*show)();
        std::vector<uint32_t> keys; // message first, then the buttons in order
    };
    const Case cases[] = {
        {[] { return FEDialogOneButton(0xF9FDC2AD, 1, 0); }, {0xF9FDC2AD, 0x417B2601}},
        {[] { return FEDialogTwoButtons(0xA3F3F6E3, 1); }, {0xA3F3F6E3, 0x417B25E4, 0x70E01038}},
        {[] { return FEDialogTwoButtonsAlt(0xAF97380D, 1); }, {0xAF97380D, 0x1A294DAD, 0x417B2601}},
        {[] { return FEDialogMessageOnlyWithValue(0x0F290519, 1); }, {0x0F290519}},
    };
    FELocalizer::RemapHook previous = FELocalizer::SetRemapHook(&RecordDialogKey);
    for (const Case& c : cases) {
        gDialogKeysAsked.clear();
        ASSERT_NE(c.show(), nullptr);
        // Compares the order and the number of lookups as well as the keys, so asking twice for a
        // key or taking the buttons before the message fails too.
        EXPECT_EQ(gDialogKeysAsked, c.keys);
        FEScreenManager::Get().Clear();
    }
    FELocalizer::SetRemapHook(previous);
}
