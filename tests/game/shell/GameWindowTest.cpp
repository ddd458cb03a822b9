// The game window's procedure and pump, driven by posting host window messages.
#include "game/audio/public/IAudio.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/shell/GameWindow.h"
#include "game/shell/PCDisplayConfig.h"
#include "host/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class RecordingAudio final : public IAudio {
public:
    bool SoundSystemExists() override { return true; }
    void SetGameStateFlag(int32_t flag, bool raised, const char* label) override
    {
        // A null label is kept as empty text, since building a std::string from a null pointer is
        // undefined.
        calls.push_back({flag, raised, label != nullptr ? label : ""});
    }
    struct Call {
        int32_t flag;
        bool raised;
        std::string label;
    };
    std::vector<Call> calls;
};

// The window, the quit flag, the display configuration and the audio seam are reached through
// globals, so state would leak from one test into the next. SetUp and TearDown both put the window
// and the quit flag back, and each test then creates its own window.
class GameWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGameWindow();
        SetQuitRequested(false);
        PCDisplayConfig::KeyEvent drain[PCDisplayConfig::kMaxKeyMessages];
        // One call with room for kMaxKeyMessages empties the list, because it never holds more
        // than that. Left-over keys would otherwise upset the counts in the key message test.
        GetDisplayConfig().TakeKeyMessages(drain, PCDisplayConfig::kMaxKeyMessages);
        // The recorder goes in before any window exists, so a flag change made while the window is
        // created and activated would be logged too.
        Seam<IAudio>::Install(&audio);
        RegisterGameWindowClass();
    }
    void TearDown() override
    {
        // The seam has to let go of the recorder here: audio is a member of the fixture and is
        // destroyed after TearDown.
        Seam<IAudio>::Install(nullptr);
        ResetGameWindow();
        SetQuitRequested(false);
    }
    host::Window& window = GetGameWindow();
    RecordingAudio audio;
};

} // namespace

TEST_F(GameWindowTest, ACloseRequestSetsTheQuitFlagAndNothingMore)
{
    ASSERT_TRUE(CreateGameWindow(640, 480, true, "Nightrun"));
    EXPECT_FALSE(IsApplicationInactive()); // shown and activated
    window.Post(host::WM_CLOSE);
    // The pump returns true for the quit message, not for a close request, so the caller has to
    // look at QuitRequested as well.
    EXPECT_FALSE(PumpWindowMessages());
    EXPECT_TRUE(QuitRequested());
    EXPECT_TRUE(window.IsCreated()); // the procedure never ends the program or the window itself
    window.Post(host::WM_CLOSE);
    PumpWindowMessages();
    EXPECT_TRUE(QuitRequested());
    EXPECT_TRUE(window.IsCreated());
    // Destroying the window posts the quit message; the pump reports it and shows the cursor.
    const int cursor = window.CursorCount();
    DestroyGameWindow();
    EXPECT_TRUE(PumpWindowMessages());
    EXPECT_EQ(window.CursorCount(), cursor + 1);
}

TEST_F(GameWindowTest, TheWindowIsAPopUpWithACaptionAroundTheClientAreaAt100)
{
    ASSERT_TRUE(CreateGameWindow(800, 600, false, "Nightrun"));
    EXPECT_EQ(window.ClassName(), "GameFrame");
    EXPECT_EQ(window.Title(), "Nightrun");
    // 0x80000000 is the pop-up style and 0x00C00000 the caption.
    EXPECT_EQ(window.Style(), 0x80C00000u);
    EXPECT_EQ(window.ClientRect().Width(), 800);
    EXPECT_EQ(window.ClientRect().Height(), 600);
    int32_t x = 0;
    int32_t y = 0;
    window.ClientOrigin(&x, &y);
    // The 100 is where the client area starts on the screen; the caption and frame lie outside it,
    // so the window's own corner is further up.
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 100);
    EXPECT_LT(window.CursorCount(), 0); // full screen hides the cursor
}

TEST_F(GameWindowTest, AMinimisedWindowMakesThePumpWaitForOneMessage)
{
    ASSERT_TRUE(CreateGameWindow(640, 480, true, "Nightrun"));
    window.Minimise();
    EXPECT_TRUE(IsApplicationInactive());
    const uint32_t before = WindowMessagesDispatched();
    PumpWindowMessages(); // the WM_PAINT the minimise posted
    window.Post(host::WM_NULL);
    window.Post(host::WM_NULL);
    window.Post(host::WM_NULL);
    PumpWindowMessages();
    // The first pump took the paint message and the second took one of the three WM_NULLs, which
    // makes two dispatched and two still queued.
    EXPECT_EQ(WindowMessagesDispatched(), before + 2); // one message per pump while inactive
    EXPECT_EQ(window.Pending(), 2u);
    const uint32_t keepAwake = window.MouseInputsSent();
    // Exactly two messages are left for these two pumps. A third pump here would block the test,
    // as the queue would be empty.
    PumpWindowMessages();
    PumpWindowMessages();
    EXPECT_EQ(window.MouseInputsSent(), keepAwake); // no keep-awake input in the background

    // With nothing queued the pump sleeps until a message arrives.
    std::atomic<bool> returned{false};
    // The waiting pump needs a thread of its own, since the message that wakes it is posted from
    // this one.
    std::thread render([&] {
        PumpWindowMessages();
        returned = true;
    });
    host::SleepMs(30);
    EXPECT_FALSE(returned.load());
    // The post must come before the join; without a message the pump stays asleep and the join
    // never returns.
    window.Post(host::WM_NULL);
    render.join();
    EXPECT_TRUE(returned.load());

    // Restored: the pump drains everything and sends the keep-awake input again.
    window.Restore();
    EXPECT_FALSE(IsApplicationInactive());
    window.Post(host::WM_NULL);
    window.Post(host::WM_NULL);
    PumpWindowMessages();
    EXPECT_EQ(window.Pending(), 0u);
    // The keep-awake input is sent once per pump, not once per message: several messages were
    // drained, yet the count rises by one.
    EXPECT_EQ(window.MouseInputsSent(), keepAwake + 1);
    // With the pause switch off an inactive window's pump does not wait.
    window.Minimise();
    SetPauseWhenInactive(false);
    PumpWindowMessages();
    EXPECT_EQ(window.Pending(), 0u);
}

TEST_F(GameWindowTest, ScreenSaverAndMonitorPowerCommandsAreRefusedOnlyWhenExact)
{
    ASSERT_TRUE(CreateGameWindow(640, 480, true, "Nightrun"));
    struct Case {
        // 0xF140 is the screen saver command and 0xF170 the monitor power command. 0xF141 and
        // 0xF172 differ from them only in the low four bits, and still go through because the
        // whole value is compared.
        uintptr_t command;
        bool refused;
    } cases[] = {{0xF140, true}, {0xF170, true}, {0xF141, false}, {0xF172, false}, {0xF060, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const uint32_t done = window.SysCommandsDone();
        window.Post(host::WM_SYSCOMMAND, c.command);
        PumpWindowMessages();
        // SysCommandsDone counts the commands that were carried out, so a refused one leaves it
        // where it was. It keeps growing over the cases, hence the fresh reading in each.
        EXPECT_EQ(window.SysCommandsDone(), done + (c.refused ? 0u : 1u));
    }
}

TEST_F(GameWindowTest, DeactivatingTwiceChangesTheSoundFlagOnce)
{
    ASSERT_TRUE(CreateGameWindow(640, 480, true, "Nightrun"));
    EXPECT_TRUE(audio.calls.empty()); // activated at the start: no change
    window.Post(host::WM_ACTIVATE, host::WA_INACTIVE);
    // The low word is 0, which is WA_INACTIVE; the high word is the minimised flag. Comparing the
    // whole value with WA_INACTIVE would take this for an activation.
    window.Post(host::WM_ACTIVATE, 0x00010000); // inactive again (only the low word counts)
    window.Post(host::WM_ACTIVATE, host::WA_ACTIVE);
    PumpWindowMessages();
    // Three messages give two calls: the second deactivation finds the window already inactive and
    // leaves the sound flag alone.
    ASSERT_EQ(audio.calls.size(), 2u);
    EXPECT_EQ(audio.calls[0].flag, 16);
    EXPECT_TRUE(audio.calls[0].raised);
    EXPECT_EQ(audio.calls[0].label, "LostFocus");
    EXPECT_FALSE(audio.calls[1].raised);
}

TEST_F(GameWindowTest, KeyMessagesGoToTheDisplayConfigurationsList)
{
    ASSERT_TRUE(CreateGameWindow(640, 480, true, "Nightrun"));
    GetDisplayConfig().SetControlHeld(true);
    window.Post(host::WM_KEYDOWN, 0x41, 0x001E0001);
    window.Post(host::WM_CHAR, 'a', 0x001E0001);
    window.Post(host::WM_KEYUP, 0x41, 0);
    PumpWindowMessages();
    // Releasing another key (0x41) leaves Control held; only the release of key 17, the Control
    // key, clears it.
    EXPECT_TRUE(GetDisplayConfig().IsControlHeld());
    window.Post(host::WM_KEYUP, 17, 0);
    PumpWindowMessages();
    EXPECT_FALSE(GetDisplayConfig().IsControlHeld());
    PCDisplayConfig::KeyEvent got[4];
    // There is room for four but two come back: key-down and character messages are queued, while
    // the two key-ups are not.
    ASSERT_EQ(GetDisplayConfig().TakeKeyMessages(got, 4), 2u);
    EXPECT_EQ(got[0].message, host::WM_KEYDOWN);
    EXPECT_EQ(got[0].wParam, 0x41u);
    EXPECT_EQ(got[1].message, host::WM_CHAR);
    EXPECT_EQ(got[1].lParam, 0x001E0001);
    // The list is bounded: the oldest messages go first.
    for (uintptr_t i = 0; i < PCDisplayConfig::kMaxKeyMessages + 5; ++i)
        GetDisplayConfig().QueueKeyEvent(host::WM_CHAR, i, 0);
    // Events 0 to kMaxKeyMessages + 4 were queued, five too many, so 0 to 4 were dropped and the
    // oldest one left carries 5.
    EXPECT_EQ(GetDisplayConfig().PendingKeyMessages(), PCDisplayConfig::kMaxKeyMessages);
    ASSERT_EQ(GetDisplayConfig().TakeKeyMessages(got, 1), 1u);
    EXPECT_EQ(got[0].wParam, 5u);
    GetDisplayConfig().TakeKeyMessages(nullptr, 0);
}

TEST_F(GameWindowTest, MouseButtonsCaptureTheMouseUntilReleased)
{
    ASSERT_TRUE(CreateGameWindow(640, 480, true, "Nightrun"));
    window.Post(host::WM_RBUTTONDOWN);
    // Capture changes when the message is dispatched, not when it is posted, so each button
    // message needs its pump before the check.
    PumpWindowMessages();
    EXPECT_TRUE(window.HasCapture());
    window.Post(host::WM_RBUTTONUP);
    PumpWindowMessages();
    EXPECT_FALSE(window.HasCapture());
}
