#pragma once
// The platform's user services the display code calls beside Direct3D: the adapter's display
// settings (the desktop mode, from the null adapters' script), the accessibility-key settings
// (sticky, toggle and filter keys, kept for the process), the ANSI-to-UTF-16 character conversion
// and the alertable sleep.
#include <cstdint>

#include "host/d3d9/D3D9Types.h"

namespace host::d3d9 {

// ---- display settings ----
struct DEVMODEA {
    char dmDeviceName[32] = {};
    DWORD dmBitsPerPel = 0;
    DWORD dmPelsWidth = 0;
    DWORD dmPelsHeight = 0;
    DWORD dmDisplayFrequency = 0;
};
constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;
constexpr DWORD ENUM_REGISTRY_SETTINGS = 0xFFFFFFFEu;
// The adapter named by deviceName (its identifier's DeviceName; null: the first adapter) of the
// current default null script: ENUM_CURRENT_SETTINGS and ENUM_REGISTRY_SETTINGS give its desktop
// mode, 0, 1, ... its modes. False when the adapter or the mode does not exist.
bool EnumDisplaySettingsA(const char* deviceName, DWORD modeNumber, DEVMODEA* mode);

// ---- accessibility keys ----
struct STICKYKEYS {
    UINT cbSize = 8;
    DWORD dwFlags = 0;
};
struct TOGGLEKEYS {
    UINT cbSize = 8;
    DWORD dwFlags = 0;
};
struct FILTERKEYS {
    UINT cbSize = 24;
    DWORD dwFlags = 0;
    DWORD iWaitMSec = 0;
    DWORD iDelayMSec = 0;
    DWORD iRepeatMSec = 0;
    DWORD iBounceMSec = 0;
};
static_assert(sizeof(STICKYKEYS) == 8 && sizeof(TOGGLEKEYS) == 8 && sizeof(FILTERKEYS) == 24);
enum : UINT {
    SPI_GETFILTERKEYS = 50,
    SPI_SETFILTERKEYS = 51,
    SPI_GETTOGGLEKEYS = 52,
    SPI_SETTOGGLEKEYS = 53,
    SPI_GETSTICKYKEYS = 58,
    SPI_SETSTICKYKEYS = 59,
};
// Hot-key flags of the three records (what the game clears while it runs).
enum : DWORD { SKF_HOTKEYACTIVE = 0x4, SKF_CONFIRMHOTKEY = 0x8, TKF_HOTKEYACTIVE = 0x4, TKF_CONFIRMHOTKEY = 0x8,
               FKF_HOTKEYACTIVE = 0x4, FKF_CONFIRMHOTKEY = 0x8 };
// Reads (GET) or stores (SET) one of the three records; `size` must equal the record's cbSize and
// its size (8, 8, 24), else false. The settings start as the platform's defaults (hot keys active).
bool SystemParametersInfoA(UINT action, UINT size, void* record, UINT winIni);
// Back to the defaults (tests).
void ResetAccessibilityKeys();

// ---- characters ----
constexpr UINT CP_ACP = 0;     // the ANSI code page: 1252 here
constexpr UINT CP_1252 = 1252;
constexpr UINT CP_UTF8 = 65001;
// Converts `length` bytes (-1: up to and including the terminating zero) to UTF-16 in code page
// 1252 (CP_ACP), 28591 (Latin-1) or UTF-8. Answers the units written, or with capacity 0 the
// units needed; 0 when the output is too small or the code page is unknown.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, char16_t* out, int capacity);

// ---- waits ----
// Sleeps the given milliseconds (0 gives the rest of the time slice away); answers 0.
DWORD SleepEx(DWORD milliseconds, BOOL alertable);

} // namespace host::d3d9
