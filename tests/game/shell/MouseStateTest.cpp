// The mouse record: cursor mapping into the UI space, button edges, smoothed relative motion.
#include "game/input/GameDevice.h"
#include "game/input/InputPortTable.h"
#include "game/input/OstrelInput.h"
#include "game/input/PCInputLayer.h"
#include "game/shell/GameWindow.h"
#include "game/shell/MouseState.h"
#include "game/shell/PCDisplayConfig.h"
#include "host/InputDevices.h"

#include <gtest/gtest.h>

namespace {

// Runs the mouse record against a scripted input source and the shared game window. The source
// starts without devices, so a test that reads motion adds its mouse before calling Create.
class MouseStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGameWindow();
        RegisterGameWindowClass();
        host::InstallInputSystem(&source);
        GetDisplayConfig().SetWindowed(false);
        // At 4:3 the UI is exactly 640 by 480, so in a 640 by 480 client area one pixel is one UI
        // unit. Tests that need another shape set it themselves.
        GetDisplayConfig().SetDesktopAspect(4.0f / 3.0f);
    }
    void TearDown() override
    {
        // The mouse is released while the scripted source is still installed and alive, as its
        // device came from there.
        MouseState::Release();
        delete device;
        OstrelInputSystem* system = PCInputLayer::Get() != nullptr ? PCInputLayer::Get()->System() : nullptr;
        (void)system;
        // Release returns the references still held, so the loop stops at the call that drops the
        // last one and never touches the system after that. Tests that made no input system skip
        // it through the null check.
        while (inputSystem != nullptr && inputSystem->Release() > 0) {
        }
        host::InstallInputSystem(nullptr);
        GetDisplayConfig().SetWindowed(false);
        GetDisplayConfig().SetDesktopAspect(4.0f / 3.0f);
        ResetGameWindow();
        // Get returns the shared record itself, so assigning a new one clears position, buttons
        // and motion for the next test.
        MouseState::Get() = MouseState{};
    }
    // Puts the cursor at client coordinates (x, y) of the window.
    void CursorAtClient(int32_t x, int32_t y)
    {
        int32_t ox = 0;
        int32_t oy = 0;
        GetGameWindow().ClientOrigin(&ox, &oy);
        // The cursor is set in screen coordinates, so the client area's origin is added.
        GetGameWindow().SetCursorPos(ox + x, oy + y);
    }
    host::ScriptedInputSource source;
    GameDevice* device = nullptr;
    OstrelInputSystem* inputSystem = nullptr;
};

} // namespace

TEST_F(MouseStateTest, TheCursorSpansTheUiWidthFromTheWindowsLeftEdge)
{
    // The UI stays 480 high and widens with the aspect, evenly on both sides. At 16:9 it is 480 *
    // 16 / 9 = 853.3 wide, 213.3 more than 640, so it runs from -106.7 to 746.7, rounded to -107
    // and 747.
    struct Case {
        float aspect;
        int32_t left;
        int32_t right;
    } cases[] = {{4.0f / 3.0f, 0, 640}, {16.0f / 9.0f, -107, 747}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aspect);
        ResetGameWindow();
        RegisterGameWindowClass();
        // Full screen: the window is its client area.
        ASSERT_TRUE(GetGameWindow().Create("t", 0, host::Rect{0, 0, 1280, 720}));
        GetDisplayConfig().SetDesktopAspect(c.aspect);
        GetGameWindow().SetCursorPos(0, 360);
        MouseState::UpdateCursor();
        EXPECT_EQ(MouseState::Get().x, c.left);
        EXPECT_EQ(MouseState::Get().y, 240);
        GetGameWindow().SetCursorPos(1280, 720);
        MouseState::UpdateCursor();
        EXPECT_EQ(MouseState::Get().x, c.right);
        EXPECT_EQ(MouseState::Get().y, 480);
        // dx is the step between the last two cursor updates in UI units: the full width, 640 at
        // 4:3 and 854 at 16:9.
        EXPECT_EQ(MouseState::Get().dx, c.right - c.left);
    }
}

TEST_F(MouseStateTest, InAWindowTheClientTopIsTheCaptionHeightScaledLess24)
{
    ASSERT_TRUE(CreateGameWindow(640, 480, true, "t"));
    GetDisplayConfig().SetWindowed(true);
    CursorAtClient(0, 0);
    MouseState::UpdateCursor();
    const int32_t caption = host::kCaptionHeight + host::kFrameBorder; // window top to client top
    // In a window y is measured from the window's top, so the client's first row lies a caption
    // height down. The client is 480 high, so the scale is 1 and just the 24 comes off.
    EXPECT_EQ(MouseState::Get().y, int32_t(double(caption) * 480.0 / 480.0) - 24);
    // A window with no client height maps to 0.
    ResetGameWindow();
    RegisterGameWindowClass();
    // The mapping divides by the client's height, so an empty client area needs its own answer.
    ASSERT_TRUE(GetGameWindow().Create("t", 0, host::Rect{0, 0, 0, 0}));
    MouseState::UpdateCursor();
    EXPECT_EQ(MouseState::Get().x, 0);
    EXPECT_EQ(MouseState::Get().y, 0);
}

TEST_F(MouseStateTest, RectanglesIncludeTheirEdgesAndStartupReportsNoMotion)
{
    ASSERT_TRUE(GetGameWindow().Create("t", 0, host::Rect{0, 0, 640, 480}));
    GetGameWindow().SetCursorPos(200, 100);
    MouseState::Startup();
    // Startup takes the cursor's present place as the previous one too; otherwise the first frame
    // would report a jump to (200, 100).
    EXPECT_EQ(MouseState::Get().dx, 0);
    EXPECT_EQ(MouseState::Get().x, 200);
    // The order is left, top, right, bottom. The cursor is on the bottom right corner, which
    // counts as inside; with the right edge at 199 it is one unit out.
    const int32_t edge[4] = {100, 50, 200, 100};
    EXPECT_TRUE(MouseState::IsInside(edge));
    const int32_t left[4] = {100, 50, 199, 100};
    EXPECT_FALSE(MouseState::IsInside(left));
    EXPECT_FALSE(MouseState::HasActivity());
}

TEST_F(MouseStateTest, ButtonEdgesLastOneFrameAndSteadyMotionIsSmoothedOverSixSamples)
{
    source.AddKeyboard("Keys");
    const uint32_t mouse = source.AddMouse("Rodent");
    device = new GameDevice(0);
    inputSystem = PCInputLayer::Get()->System();
    device->Initialise();
    ASSERT_TRUE(GetGameWindow().Create("t", 0, host::Rect{0, 0, 640, 480}));
    ASSERT_EQ(MouseState::Create(), 0);
    host::MouseState m{};
    m.x = 6;
    m.buttons[0] = 0x80;
    // The press is handed over without motion, so the polls below bring in the button alone; the 6
    // is put back for the loop.
    m.x = 0;
    source.SetMouseState(mouse, m);
    // Motion is the mean of the last six samples, so each sample of 6 adds 6 / 6 = 1 until the
    // history is full, and from then on the result stays at 6.
    m.x = 6;
    device->Poll();
    device->Poll(); // the game device reads the buttons before its devices update
    std::vector<int32_t> motion;
    std::vector<int> pressed;
    for (int frame = 0; frame < 7; ++frame) {
        if (frame == 3) {
            m.buttons[0] = 0;
            host::MouseState up = m;
            up.x = 0; // the button goes up without motion
            source.SetMouseState(mouse, up);
            device->Poll();
            device->Poll();
        }
        source.SetMouseState(mouse, m); // the same motion every frame
        MouseState::Update();
        motion.push_back(MouseState::Get().motionX);
        // Written as 1 for a press, -1 for a release and 0 for no edge. The button is down from
        // frame 0 to 2, but only frames 0 and 3 show an edge.
        pressed.push_back(MouseState::Get().leftPressed ? 1 : MouseState::Get().leftReleased ? -1 : 0);
    }
    // The first read after creation restarts the history; then 1, 2, ... 6 mickeys.
    EXPECT_EQ(motion, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(pressed, (std::vector<int>{1, 0, 0, -1, 0, 0, 0}));
    EXPECT_TRUE(MouseState::Get().motionY == 0);
}

TEST_F(MouseStateTest, ALostMouseIsAcquiredABoundedNumberOfTimesAndRestartsItsHistory)
{
    const uint32_t mouse = source.AddMouse("Rodent");
    ASSERT_TRUE(GetGameWindow().Create("t", 0, host::Rect{0, 0, 640, 480}));
    ASSERT_EQ(MouseState::Create(), 0);
    host::MouseState m{};
    m.x = 12;
    auto read = [&] {
        source.SetMouseState(mouse, m); // the motion of one read
        MouseState::ReadDevice();
    };
    read(); // restart
    read();
    // The first read only restarted the history, so one sample of 12 counts: 12 / 6 = 2.
    EXPECT_EQ(MouseState::Get().motionX, 2);
    const int acquiresBefore = source.AcquireCalls(mouse);
    source.FailReads(mouse, 1);
    // Far more losses than the reacquire limit, so it is the limit that ends the attempts and not
    // a recovered mouse.
    source.LoseInput(mouse, 1000);
    read();
    // Create has acquired the mouse already, so the difference is compared, not the total.
    EXPECT_EQ(source.AcquireCalls(mouse) - acquiresBefore, kMouseReacquireLimit);
    EXPECT_EQ(MouseState::Get().motionX, 2); // kept until a read succeeds
    source.LoseInput(mouse, 0);
    MouseState::ReadDevice(); // not acquired: acquires once more
    read(); // the first good read restarts the history
    // The samples from before the loss are gone: had they stayed in the mean, this would not be 0.
    EXPECT_EQ(MouseState::Get().motionX, 0);
    read();
    EXPECT_EQ(MouseState::Get().motionX, 2);
}

TEST_F(MouseStateTest, WithoutAPlatformMouseCreateFailsAndMotionStaysZero)
{
    ASSERT_TRUE(GetGameWindow().Create("t", 0, host::Rect{0, 0, 640, 480}));
    EXPECT_NE(MouseState::Create(), 0);
    EXPECT_FALSE(MouseState::HasDevice());
    // Update without a device still returns 0, so the frame loop can call it whether or not Create
    // succeeded.
    EXPECT_EQ(MouseState::Update(), 0);
    EXPECT_EQ(MouseState::Get().motionX, 0);
}
