#pragma once
// The traffic horn's audio module: the sound logic that follows the "FX_Horn" sound event. Each
// traffic car's horn object (TrafficHorn.h) starts the event and, while it honks, notifies it every
// frame with its eleven words (the mixer's volume, pan, Doppler pitch and cut-off, the horn type,
// whether the horn sounds now, the distance and the relative speed). One module instance per event
// plays the horn's tone from the module's bank on its sound slot while word 9 says the horn sounds,
// at the mixer's volume (word 2) and with the Doppler pitch (word 5); the horn type (word 8) picks
// one of three pitches a little apart, so that the traffic's horns are told apart. The module image
// comes with the sound data ("sound\IG_Global\"); its code id names the native tick registered here.
//
// The instance follows the one-tone modules' layout (ToneModule.h).
#include "game/audio/ToneModule.h"

#include <cstdint>

namespace HornModule {

constexpr uint32_t kCodeId = 0x4E524F48; // 'HORN'

// The pitch ratio of a horn type (the horn's tone times 1, 1.06 or 1.12).
float TypePitch(int32_t hornType);

// Over the run: the horn tones the module's instances started on their slots, and the module ticks
// in which a horn sounded.
int TonesStarted();
int TicksSounding();

// Registers the tick with the module system (again, replacing it, on a later call).
void Register();

} // namespace HornModule
