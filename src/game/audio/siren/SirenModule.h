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
// The instance follows the one-tone modules' layout (ToneModule.h); the siren keeps its clock, the
// pattern it counts in, its sweep's start and the pitch last sent in the layout's free words.
#include "game/audio/ToneModule.h"

#include <cstdint>

namespace SirenModule {

constexpr uint32_t kCodeId = 0x4E524953; // 'SIRN'
constexpr uint32_t kClock = ToneModule::kOwnState;  // f32 seconds in the pattern
constexpr uint32_t kPattern = kClock + 4;            // i32 the pattern the clock counts in
constexpr uint32_t kSweepPhase = kClock + 8;         // f32 0..1 of the sweep
constexpr uint32_t kPitchNow = kClock + 12;          // f32 the pitch ratio last sent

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
