/*
 * Answers display-mode, accessibility-key, text-conversion and sleep calls shaped like the Windows
 * API. Display modes are read afresh from the default null script on each call. The accessibility
 * records are process-wide, filled on first use and guarded by one mutex. The text conversion
 * keeps no state.
 */
#include "host/d3d9/DisplaySettings.h"

#include <cstring>
#include <mutex>

#include "host/Thread.h"
#include "host/d3d9/NullDevice.h"

namespace host::d3d9 {

bool EnumDisplaySettingsA(const char* deviceName, DWORD modeNumber, DEVMODEA* mode) {
    if (!mode) return false;
    // The local script must live until the end: adapter and chosen point into it.
    NullScript script = CurrentDefaultNullScript();
    const NullAdapter* adapter = nullptr;
    for (const NullAdapter& a : script.adapters) {
        // A null name takes the first adapter; otherwise the match is exact, including case.
        if (!deviceName || std::strcmp(deviceName, a.identifier.DeviceName) == 0) {
            adapter = &a;
            break;
        }
    }
    if (!adapter) return false;
    const D3DDISPLAYMODE* chosen = nullptr;
    // Tested before the index, so these two large values are not taken for mode numbers. A caller
    // can count up from 0 until the answer is false.
    if (modeNumber == ENUM_CURRENT_SETTINGS || modeNumber == ENUM_REGISTRY_SETTINGS) {
        chosen = &adapter->desktop;
    } else if (modeNumber < adapter->modes.size()) {
        chosen = &adapter->modes[modeNumber];
    }
    if (!chosen) return false;
    *mode = DEVMODEA{};
    std::memcpy(mode->dmDeviceName, adapter->identifier.DeviceName, sizeof mode->dmDeviceName - 1);
    mode->dmDeviceName[sizeof mode->dmDeviceName - 1] = '\0';
    mode->dmPelsWidth = chosen->Width;
    mode->dmPelsHeight = chosen->Height;
    mode->dmDisplayFrequency = chosen->RefreshRate;
    mode->dmBitsPerPel = FormatBytesPerTexel(chosen->Format) * 8;
    return true;
}

namespace {

std::mutex gKeysLock;
STICKYKEYS gSticky;
TOGGLEKEYS gToggle;
FILTERKEYS gFilter;
bool gKeysInitialised = false;

// The caller must hold gKeysLock.
void InitialiseKeys() {
    if (gKeysInitialised) return;
    gSticky = STICKYKEYS{8, SKF_HOTKEYACTIVE | SKF_CONFIRMHOTKEY | 0x1 /* available */};
    gToggle = TOGGLEKEYS{8, TKF_HOTKEYACTIVE | TKF_CONFIRMHOTKEY | 0x2 /* available */};
    gFilter = FILTERKEYS{24, FKF_HOTKEYACTIVE | FKF_CONFIRMHOTKEY | 0x2 /* available */, 1000, 500, 500, 0};
    gKeysInitialised = true;
}

template <class T>
bool Exchange(bool get, UINT size, void* record, T& store) {
    // Both the size argument and the record's own cbSize must match before anything is copied, so
    // a stored record keeps a valid cbSize for later reads.
    if (size != sizeof(T) || !record) return false;
    T* given = static_cast<T*>(record);
    if (given->cbSize != sizeof(T)) return false;
    if (get) {
        *given = store;
    } else {
        store = *given;
    }
    return true;
}

} // namespace

bool SystemParametersInfoA(UINT action, UINT size, void* record, UINT) {
    std::lock_guard guard(gKeysLock);
    InitialiseKeys();
    switch (action) {
    case SPI_GETSTICKYKEYS: return Exchange(true, size, record, gSticky);
    case SPI_SETSTICKYKEYS: return Exchange(false, size, record, gSticky);
    case SPI_GETTOGGLEKEYS: return Exchange(true, size, record, gToggle);
    case SPI_SETTOGGLEKEYS: return Exchange(false, size, record, gToggle);
    case SPI_GETFILTERKEYS: return Exchange(true, size, record, gFilter);
    case SPI_SETFILTERKEYS: return Exchange(false, size, record, gFilter);
    default: return false;
    }
}

void ResetAccessibilityKeys() {
    std::lock_guard guard(gKeysLock);
    // Clearing the flag forces the refill, and one lock spans both steps, so no other call sees a
    // state between them.
    gKeysInitialised = false;
    InitialiseKeys();
}

namespace {

// Code page 1252 at 0x80..0x9F (0 where the code page leaves a byte undefined: it maps to itself).
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Decodes UTF-8 into units (null out: count only); -1 on a malformed sequence.
int Utf8ToUtf16(const unsigned char* text, size_t length, char16_t* out, size_t capacity) {
    size_t n = 0;
    for (size_t i = 0; i < length;) {
        uint32_t c = text[i];
        size_t extra;
        if (c < 0x80) extra = 0;
        else if ((c >> 5) == 6) extra = 1;
        else if ((c >> 4) == 14) extra = 2;
        else if ((c >> 3) == 30) extra = 3;
        else return -1;
        // Refuses a sequence cut off by the end of the text before its bytes are read.
        if (extra > length - i - 1) return -1;
        // Keeps the payload bits of the lead byte: the mask is 0x1F for one following byte, 0x0F
        // for two and 0x07 for three.
        if (extra) c &= 0x7Fu >> (extra + 1);
        for (size_t k = 1; k <= extra; ++k) {
            if ((text[i + k] & 0xC0) != 0x80) return -1;
            c = (c << 6) | (text[i + k] & 0x3F);
        }
        i += extra + 1;
        size_t units = c >= 0x10000 ? 2 : 1;
        if (out) {
            if (n + units > capacity) return -2;
            if (units == 2) {
                // Above U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, which gives
                // 0xD83D and 0xDE00.
                out[n] = char16_t(0xD800 + ((c - 0x10000) >> 10));
                out[n + 1] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                out[n] = char16_t(c);
            }
        }
        n += units;
    }
    return int(n);
}

} // namespace

int MultiByteToWideChar(UINT codePage, DWORD, const char* text, int length, char16_t* out, int capacity) {
    if (!text || capacity < 0) return 0;
    // A negative length counts the terminator too, so the output is then zero-terminated; with a
    // given length it ends in zero only if the input does.
    size_t count = length < 0 ? std::strlen(text) + 1 : size_t(length);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (codePage == CP_UTF8) {
        int n = Utf8ToUtf16(bytes, count, capacity ? out : nullptr, size_t(capacity));
        return n < 0 ? 0 : n;
    }
    if (codePage != CP_ACP && codePage != CP_1252 && codePage != 28591) return 0;
    // In these code pages one byte gives one unit, so the count is known without converting.
    if (capacity == 0) return int(count);
    if (!out || size_t(capacity) < count) return 0;
    for (size_t i = 0; i < count; ++i) {
        unsigned char c = bytes[i];
        // Only 1252 remaps 0x80..0x9F, for example 0x80 to 0x20AC; in Latin-1 each byte is its own
        // code unit.
        out[i] = (codePage != 28591 && c >= 0x80 && c <= 0x9F) ? k1252High[c - 0x80] : char16_t(c);
    }
    return int(count);
}

DWORD SleepEx(DWORD milliseconds, BOOL) {
    host::SleepMs(milliseconds);
    // The alertable argument is ignored, so the answer is 0 in every case.
    return 0;
}

} // namespace host::d3d9
