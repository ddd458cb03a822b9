// The host window as a message queue: posting, removing, waiting, and what the platform sends.
#include "host/Window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint32_t> gSeen;

intptr_t Record(host::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    gSeen.push_back(message);
    return window->DefaultProcedure(message, wParam, lParam);
}

bool AlwaysAbort()
{
    return true;
}

} // namespace

TEST(HostWindow, MessagesComeOutInOrderAndTheWaitReportsQuitAndFailure)
{
    host::Window window;
    host::WindowMessage m;
    EXPECT_FALSE(window.PeekMessage(&m));
    window.Post(host::WM_PAINT, 1, 2);
    window.PostQuit(3);
    EXPECT_EQ(window.GetMessage(&m), 1);
    EXPECT_EQ(m.message, host::WM_PAINT);
    EXPECT_EQ(m.wParam, 1u);
    EXPECT_EQ(m.lParam, 2);
    EXPECT_EQ(m.window, &window);
    EXPECT_EQ(window.GetMessage(&m), 0); // the quit message
    EXPECT_EQ(m.wParam, 3u);
    window.SetWaitAbort(&AlwaysAbort);
    EXPECT_EQ(window.GetMessage(&m), -1); // nothing comes and the wait gives up
}

TEST(HostWindow, CreatingShowingMinimisingAndClosingSendWhatThePlatformSends)
{
    gSeen.clear();
    host::Window window;
    EXPECT_FALSE(window.Create("t", host::WS_POPUP_CAPTION, host::Rect{0, 0, 100, 100})); // no class
    window.RegisterClass("C", host::CS_CLASSDC, &Record);
    const host::Rect outer = host::AdjustWindowRect(host::Rect{100, 100, 740, 580}, host::WS_POPUP_CAPTION);
    ASSERT_TRUE(window.Create("t", host::WS_POPUP_CAPTION, outer));
    EXPECT_EQ(window.ClientRect().Width(), 640);
    EXPECT_EQ(window.ClientRect().Height(), 480);
    window.ShowAndActivate();
    window.Minimise();
    EXPECT_EQ(window.ClientRect().Height(), 0);
    window.Send(host::WM_CLOSE); // the default procedure destroys the window
    EXPECT_FALSE(window.IsCreated());
    const std::vector<uint32_t> sent{host::WM_CREATE,   host::WM_ACTIVATEAPP, host::WM_ACTIVATE,
                                     host::WM_SIZE,     host::WM_ACTIVATE,    host::WM_ACTIVATEAPP,
                                     host::WM_CLOSE,    host::WM_DESTROY};
    EXPECT_EQ(gSeen, sent);
    // The quit message is never handed to a procedure.
    gSeen.clear();
    window.Dispatch(host::WindowMessage{&window, host::WM_QUIT, 0, 0});
    EXPECT_TRUE(gSeen.empty());
}
