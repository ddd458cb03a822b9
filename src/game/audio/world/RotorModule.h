#pragma once
// The police helicopter's rotor module: the sound logic that follows the "FX_Helicopter" sound
// event. The helicopter's sound object (Helicopter.h) starts the event and notifies it every frame
// with its words (the mixer's volume, angle, Doppler pitch and cut-offs, then the helicopter's
// distance, speed, relative speed, climb, heading and attitude). One module instance per event
// plays the rotor's sound from the module's bank on its sound slot for as long as the event lives:
// at the mixer's volume (word 2, which the mixer fades with distance), at the Doppler pitch
// (word 5) raised a little as the helicopter flies faster (word 9, 0..32767 for 0..30 m/s). The
// module image comes with the sound data ("sound\IG_Global\FX_MISC_MB.abk", the bank the
// helicopter asks for); its code id names the native tick registered here.
//
// The instance follows the one-tone modules' layout (ToneModule.h).
#include "game/audio/ToneModule.h"

#include <cstdint>

namespace RotorModule {

constexpr uint32_t kCodeId = 0x524F5452; // 'RTOR'

// The pitch ratio of the rotor for the event's Doppler word (4.12; 0 reads as no shift) and speed
// word (0..32767): the Doppler ratio times 0.96 at rest up to 1.04 at full speed.
float RotorPitch(uint32_t dopplerWord, uint32_t speedWord);

// Over the run: the rotor sounds the module's instances started on their slots, and the module
// ticks in which the rotor sounded.
int TonesStarted();
int TicksSounding();

// Registers the tick with the module system (again, replacing it, on a later call).
void Register();

} // namespace RotorModule
