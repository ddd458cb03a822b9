#pragma once
// The platform's keyboard-layout services over the US layout table: a set-1 scan code's virtual key
// with left and right keys told apart, and the characters a virtual key types under a 256-byte key
// state (bit 7 of an entry: the key is down; bit 0: its lock is on).
#include <cstdint>

namespace host {

constexpr uint32_t VK_BACK = 0x08;
constexpr uint32_t VK_TAB = 0x09;
constexpr uint32_t VK_RETURN = 0x0D;
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CONTROL = 0x11;
constexpr uint32_t VK_MENU = 0x12;
constexpr uint32_t VK_CAPITAL = 0x14;
constexpr uint32_t VK_ESCAPE = 0x1B;
constexpr uint32_t VK_SPACE = 0x20;
constexpr uint32_t VK_LSHIFT = 0xA0;
constexpr uint32_t VK_RSHIFT = 0xA1;
constexpr uint32_t VK_LCONTROL = 0xA2;
constexpr uint32_t VK_LMENU = 0xA4;

// The virtual key of a scan code, the left and right Shift, Control and Alt keys apart (0 for a
// code the layout does not map; codes with the extended bit 0x80 are not scan codes of the table).
uint32_t MapScanCodeToVirtualKeyEx(uint32_t scanCode);

// The characters the key types: writes up to `capacity` UTF-16 units and returns how many (0: the
// key types nothing). Control and Alt held type nothing.
int ToUnicode(uint32_t virtualKey, uint32_t scanCode, const uint8_t keyState[256], char16_t* out, int capacity);

} // namespace host
