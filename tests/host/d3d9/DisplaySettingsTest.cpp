/*
 * Checks the host's own versions of three Win32 calls: display mode listing, accessibility key
 * settings and conversion of narrow text to UTF-16. The first two work on state shared by the
 * whole process, so those tests put it back: one reinstalls the stock null script, the other
 * writes back the sticky keys it first read. The conversion test needs no set-up and reuses one
 * output buffer.
 */
#include <gtest/gtest.h>

#include "host/d3d9/DisplaySettings.h"
#include "host/d3d9/NullDevice.h"

namespace d3d9_display_test {

using namespace host::d3d9;

TEST(DisplaySettings, DesktopModeComesFromTheAdapterScript) {
    NullScript script = DefaultNullScript();
    script.adapters[0].desktop = D3DDISPLAYMODE{1680, 1050, 60, D3DFMT_X8R8G8B8};
    SetDefaultNullScript(script);
    DEVMODEA mode;
    ASSERT_TRUE(EnumDisplaySettingsA(script.adapters[0].identifier.DeviceName, ENUM_REGISTRY_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 1680u);
    EXPECT_EQ(mode.dmPelsHeight, 1050u);
    EXPECT_EQ(mode.dmBitsPerPel, 32u);
    // A null device name is accepted too. Index 0 asks for the first listed mode, which is 640
    // wide, not the 1680 of the desktop.
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, 0, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 640u);
    EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\DISPLAY9", ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 1000, &mode));
    SetDefaultNullScript(DefaultNullScript());
}

TEST(DisplaySettings, AccessibilityKeysAreKeptAndSizesChecked) {
    ResetAccessibilityKeys();
    STICKYKEYS sticky;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof sticky, &sticky, 0));
    EXPECT_NE(sticky.dwFlags & SKF_HOTKEYACTIVE, 0u);
    STICKYKEYS off = sticky;
    off.dwFlags &= ~(SKF_HOTKEYACTIVE | SKF_CONFIRMHOTKEY);
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof off, &off, 0));
    STICKYKEYS now;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof now, &now, 0));
    EXPECT_EQ(now.dwFlags, off.dwFlags);
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof sticky, &sticky, 0));
    FILTERKEYS filter;
    // The size argument and the structure's own cbSize are checked separately: 8 fails as the
    // argument, then 20 fails inside the structure, and 24 passes.
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETFILTERKEYS, 8, &filter, 0));
    filter.cbSize = 20;
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETFILTERKEYS, sizeof filter, &filter, 0));
    filter.cbSize = 24;
    EXPECT_TRUE(SystemParametersInfoA(SPI_GETFILTERKEYS, sizeof filter, &filter, 0));
    TOGGLEKEYS toggle;
    EXPECT_TRUE(SystemParametersInfoA(SPI_GETTOGGLEKEYS, sizeof toggle, &toggle, 0));
    EXPECT_FALSE(SystemParametersInfoA(99, sizeof toggle, &toggle, 0));
}

TEST(DisplaySettings, AnsiCharactersConvertThroughCodePage1252) {
    char16_t out[4] = {};
    const char e[] = {char(0xE9), 0};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, e, 1, out, 4), 1);
    EXPECT_EQ(out[0], u'\u00E9');
    const char euro[] = {char(0x80)};
    EXPECT_EQ(MultiByteToWideChar(CP_1252, 0, euro, 1, out, 4), 1);
    EXPECT_EQ(out[0], u'\u20AC');
    // Code page 28591 is Latin-1, so byte 0x80 stays U+0080 where 1252 gave the euro sign.
    EXPECT_EQ(MultiByteToWideChar(28591, 0, euro, 1, out, 4), 1);
    EXPECT_EQ(out[0], u'\u0080');
    // A length of -1 includes the terminator, and an output size of 0 asks for the room needed: 3
    // + 1 = 4.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abcde", 5, out, 4), 0);
    // Two bytes give U+00E9 and four give U+1F600, which needs a surrogate pair, so six bytes make
    // three units.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3\xA9\xF0\x9F\x98\x80", 6, out, 4), 3);
    EXPECT_EQ(out[0], u'\u00E9');
    EXPECT_EQ(out[1], char16_t(0xD83D));
    EXPECT_EQ(out[2], char16_t(0xDE00));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "\xC3", 1, out, 4), 0);
    EXPECT_EQ(MultiByteToWideChar(437, 0, "a", 1, out, 4), 0);
}

} // namespace d3d9_display_test
