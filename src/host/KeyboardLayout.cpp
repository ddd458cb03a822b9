#include "host/KeyboardLayout.h"

#include "host/InputDevices.h"

namespace host {

namespace {

// Unshifted and shifted characters of the US layout's punctuation keys, by virtual key.
struct Punctuation {
    uint8_t virtualKey;
    char plain;
    char shifted;
};
constexpr Punctuation kPunctuation[] = {
    {0xBA, ';', ':'}, {0xBB, '=', '+'}, {0xBC, ',', '<'}, {0xBD, '-', '_'}, {0xBE, '.', '>'},
    {0xBF, '/', '?'}, {0xC0, '`', '~'}, {0xDB, '[', '{'}, {0xDC, '\\', '|'}, {0xDD, ']', '}'},
    {0xDE, '\'', '"'},
};
constexpr char kShiftedDigits[] = {')', '!', '@', '#', '$', '%', '^', '&', '*', '('};

bool Down(const uint8_t* state, uint32_t vk)
{
    return state != nullptr && (state[vk & 0xFF] & 0x80) != 0;
}

} // namespace

uint32_t MapScanCodeToVirtualKeyEx(uint32_t scanCode)
{
    switch (scanCode) {
    case 0x2A:
        return VK_LSHIFT;
    case 0x36:
        return VK_RSHIFT;
    case 0x1D:
        return VK_LCONTROL;
    case 0x38:
        return VK_LMENU;
    default:
        return UsLayoutVirtualKey(scanCode);
    }
}

int ToUnicode(uint32_t virtualKey, uint32_t scanCode, const uint8_t keyState[256], char16_t* out, int capacity)
{
    (void)scanCode;
    if (out == nullptr || capacity <= 0 || virtualKey > 0xFF)
        return 0;
    const bool shift = Down(keyState, VK_SHIFT) || Down(keyState, VK_LSHIFT) || Down(keyState, VK_RSHIFT);
    if (Down(keyState, VK_CONTROL) || Down(keyState, VK_MENU))
        return 0;
    const bool caps = keyState != nullptr && (keyState[VK_CAPITAL] & 1) != 0;
    char c = 0;
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        c = char(shift != caps ? virtualKey : virtualKey - 'A' + 'a');
    } else if (virtualKey >= '0' && virtualKey <= '9') {
        c = shift ? kShiftedDigits[virtualKey - '0'] : char(virtualKey);
    } else if (virtualKey == VK_BACK || virtualKey == VK_TAB || virtualKey == VK_RETURN || virtualKey == VK_ESCAPE ||
               virtualKey == VK_SPACE) {
        c = char(virtualKey);
    } else if (virtualKey == 0x6A) {
        c = '*';
    } else if (virtualKey == 0x6B) {
        c = '+';
    } else if (virtualKey == 0x6D) {
        c = '-';
    } else {
        for (const Punctuation& p : kPunctuation)
            if (p.virtualKey == virtualKey)
                c = shift ? p.shifted : p.plain;
    }
    if (c == 0)
        return 0;
    out[0] = char16_t(uint8_t(c));
    return 1;
}

} // namespace host
