#pragma once
// The development keys of a run with --debug-keys, read from the keyboard after every frame:
//   F9                 the next selectable car for the player (the debug vehicle selection)
//   left Ctrl + F1-F5  saves the player's car as the track's hot position 1-5
//   left Alt + F1-F5   sends the player's car back to hot position 1-5
// Each acts once per press (on the frame the key goes down).
#include <cstdint>

namespace DebugKeys {

constexpr uint32_t kNextCarKey = 0x43;     // F9
constexpr uint32_t kFirstSlotKey = 0x3B;   // F1; F2-F5 follow
constexpr uint32_t kSaveModifierKey = 0x1D; // left Ctrl
constexpr uint32_t kLoadModifierKey = 0x38; // left Alt
constexpr int kSlots = 5;

void Enable(bool on);
bool Enabled();
// Reads the keys (through the game's keyboard) and raises the requests of the keys pressed since
// the last call.
void Update();

} // namespace DebugKeys
