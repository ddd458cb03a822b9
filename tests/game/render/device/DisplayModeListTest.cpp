/*
 * Checks how eDisplayConfig turns an adapter's display modes into its own sorted list, and how
 * queued key messages reach the key hooks. Each test scripts a null Direct3D, wraps it in a
 * ModeListRig and drives the display through it, so no real device is involved. The shell events,
 * the quit flag and the debug print hook are shared by the process, so the test that changes them
 * puts them back itself.
 */
#include "game/core/format/bPrintf.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/loop/ShellEvents.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/shell/PCDisplayConfig.h"
#include "host/Window.h"
#include "host/d3d9/NullDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace host::d3d9;

namespace {

// An adapter offering exactly the scripted X8R8G8B8 modes.
NullScript ModeListScript(std::vector<D3DDISPLAYMODE> modes)
{
    NullScript script = DefaultNullScript();
    script.adapters[0].modes = std::move(modes);
    return script;
}

// The display is built from the shell, so shell has to stay declared before it. The rig starts
// windowed; a test that wants full screen clears mWindowed before building the list.
struct ModeListRig {
    explicit ModeListRig(const NullScript& script) : d3d(CreateNullDirect3D(script)), display(shell)
    {
        display.mWindowed = 1;
        display.UseDirect3D(d3d);
    }
    ~ModeListRig() { d3d->Release(); }
    IDirect3D9* d3d;
    PCDisplayConfig shell;
    eDisplayConfig display;
};

// Lives outside the test because the print hook is a lambda without captures.
std::string gModeListDebug;

TEST(DisplayModeList, ListsTheAcceptedModesLargestFirstAndHighestRefreshFirst)
{
    ModeListRig rig(ModeListScript({{1280, 720, 60, D3DFMT_X8R8G8B8},
                                    {1280, 720, 75, D3DFMT_X8R8G8B8},
                                    {1920, 1080, 60, D3DFMT_X8R8G8B8}}));
    ASSERT_TRUE(rig.display.InitDisplayModes());
    const std::vector<DisplayMode>& modes = rig.display.Engine()->mModes;
    // Fatal on a mismatch, since the loop below indexes three entries.
    ASSERT_EQ(modes.size(), 3u);
    const uint32_t expected[3][3] = {{1920, 1080, 60}, {1280, 720, 75}, {1280, 720, 60}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(modes[size_t(i)].width, expected[i][0]);
        EXPECT_EQ(modes[size_t(i)].height, expected[i][1]);
        EXPECT_EQ(modes[size_t(i)].refresh, expected[i][2]);
        EXPECT_EQ(modes[size_t(i)].adapterFormat, 22u);
        EXPECT_EQ(modes[size_t(i)].backBufferFormat, 22u);
    }
    // The order itself: pixels, refresh, then the back-buffer format's rank.
    DisplayMode a{1280, 720, 60, 22, 0, 22, 22}, b = a;
    // With a at format 22, 35 sorts after it and 23 before it, so the rank is not the numeric
    // order of the formats.
    b.backBufferFormat = 35;
    EXPECT_TRUE(DisplayMode::IsLess(a, b));
    b.backBufferFormat = 23;
    EXPECT_TRUE(DisplayMode::IsLess(b, a));
}

TEST(DisplayModeList, ModesTheDeviceTypeCheckRefusesAreLeftOut)
{
    NullScript script = ModeListScript({{1280, 720, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_X8R8G8B8}});
    // Refuses only windowed device type checks, so the same two modes vanish while windowed and
    // come back in full screen.
    script.formatCheck = [](const NullFormatQuestion& q) {
        return q.check == NullCheck::DeviceType && q.windowed ? D3DERR_NOTAVAILABLE : D3D_OK;
    };
    ModeListRig rig(script);
    std::vector<DisplayMode> list;
    rig.display.BuildDisplayModeList(list);
    EXPECT_TRUE(list.empty());
    rig.display.mWindowed = 0;
    rig.display.BuildDisplayModeList(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].width, 1280u);
}

TEST(DisplayModeList, NoneOfTheListedSizesPrintsTheLineAndAsksToQuit)
{
    ModeListRig rig(ModeListScript({{1366, 768, 60, D3DFMT_X8R8G8B8}, {1600, 900, 60, D3DFMT_X8R8G8B8}}));
    gModeListDebug.clear();
    bSetPrintDebugOutput([](int, const char* text) { gModeListDebug += text; return 0; }, [] { return true; });
    // The checks that follow are EXPECTs, which carry on after a failure, so the restoring lines
    // at the end still run.
    auto savedQuit = gShellEvents[kShellEventQuit];
    gShellEvents[kShellEventQuit] = host::Event::Create(true, false, nullptr);
    SetQuitRequested(false);
    EXPECT_FALSE(rig.display.InitDisplayModes());
    EXPECT_TRUE(rig.display.Engine()->mModes.empty());
    EXPECT_EQ(gModeListDebug, "No compatible resolution/back buffer format found! Exiting.\n");
    EXPECT_TRUE(IsShellEventSignalled(kShellEventQuit));
    EXPECT_TRUE(QuitRequested());
    SetQuitRequested(false);
    gShellEvents[kShellEventQuit] = savedQuit;
    bSetPrintDebugOutput(nullptr, nullptr);
}

TEST(DisplayModeList, AKeyDownAndACharacterAreHandledInOrderAtTheNextFrame)
{
    ModeListRig rig(DefaultNullScript());
    static std::vector<std::string> sEvents;
    // The static vector outlives the test body, so a repeated run would otherwise start with old
    // entries.
    sEvents.clear();
    eKeyHooks hooks;
    hooks.keyboardAction = [](int key) { sEvents.push_back("key " + std::to_string(key)); };
    hooks.keyboardCharacter = [](char16_t c) { sEvents.push_back("char " + std::to_string(int(c))); };
    rig.display.SetKeyHooks(hooks);
    // The low word of the last argument is a repeat count of 1.
    rig.shell.QueueKeyEvent(host::WM_KEYDOWN, 36, 0x00470001); // Home
    rig.shell.QueueKeyEvent(host::WM_CHAR, 'a', 0x001E0001);
    EXPECT_TRUE(sEvents.empty());
    EXPECT_EQ(rig.shell.PendingKeyMessages(), 2u);
    // Drains the shell's queue through the display: two messages pending before, none after, with
    // 'a' arriving as 97.
    rig.display.ProcessKeyEvents();
    EXPECT_EQ(sEvents, (std::vector<std::string>{"key 36", "char 97"}));
    EXPECT_EQ(rig.shell.PendingKeyMessages(), 0u);
}

} // namespace
