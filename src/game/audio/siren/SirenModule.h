#pragma once
// The police siren's audio module: the sound logic that follows the "FX_Siren" sound event. The
// siren sound object (Siren.h) starts the event and notifies it every frame with its fifteen
// words (the mixer's volume, shut-down level, angle, Doppler pitch and cut-off, the pattern and
// the distance fade); one module instance per event plays a siren tone from the module's bank on
// its sound slot and sweeps its pitch by the pattern: a slow wail, a fast yelp, the two priority
// warbles, a rising close start and the falling shut-down. Pattern 1 (off) keeps the slot
// stopped. The module image comes with the sound data ("sound\IG_Global\"); its code id names
// the native tick registered here.
//
// Instance layout (a contract with the tool that writes the image): the stop block at 0x18, the
// notify block at 0x2C holding the event's sixteen words (word 0 the instance, then words 1-15),
// the module's own clock at 0x80, the sound slot at 0x90 (two parameters: the pitch as a 4.12
// ratio and the volume 0..32767), the sound table at 0xC4 (one entry) and the control block at
// 0xD4.
#include <cstdint>

namespace SirenModule {

constexpr uint32_t kCodeId = 0x4E524953; // 'SIRN'
constexpr uint32_t kStopBlock = 0x18;
constexpr uint32_t kNotifyBlock = 0x2C;
constexpr uint32_t kNotifyWords = 16;
constexpr uint32_t kClock = 0x80;      // f32 seconds in the pattern
constexpr uint32_t kPattern = 0x84;    // i32 the pattern the clock counts in
constexpr uint32_t kSweepPhase = 0x88; // f32 0..1 of the sweep
constexpr uint32_t kPitchNow = 0x8C;   // f32 the pitch ratio last sent
constexpr uint32_t kSlot = 0x90;
constexpr uint32_t kSlotParameters = 2;
constexpr uint32_t kSoundTable = 0xC4;
constexpr uint32_t kControlBlock = 0xD4;
constexpr uint32_t kInstanceSize = 0xE4;
// The services the code calls: 0 (the event released), 27 (the sound slot), 4 (end when stopped).
constexpr uint32_t kServices[3] = {0, 27, 4};

// The pitch ratio of a pattern `seconds` into it, for a siren tone of the module's base pitch.
// Pattern 2 wails between 0.8 and 1.6 over 4 s, 3 yelps over a third of a second, 4 and 5 warble
// between two pitches, 7 rises from 0.6 to 1.6 over 1 s, 6 falls from `from` to 0.5 over 2 s.
float PatternPitch(int pattern, float seconds, float from);

// Over the run: the siren tones the module's instances started on their slots, and the module
// ticks in which a tone played.
int TonesStarted();
int TicksSounding();

// Registers the tick with the module system (again, replacing it, on a later call).
void Register();

} // namespace SirenModule
