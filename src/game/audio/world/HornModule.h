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
// Instance layout (a contract with the tool that writes the image): the stop block at 0x18, the
// notify block at 0x2C holding the event's words (word 0 the instance, then words 1-11), the sound
// slot at 0x90 (two parameters: the pitch as a 4.12 ratio and the volume 0..32767), the sound table
// at 0xC4 (one entry) and the control block at 0xD4.
#include <cstdint>

namespace HornModule {

constexpr uint32_t kCodeId = 0x4E524F48; // 'HORN'
constexpr uint32_t kStopBlock = 0x18;
constexpr uint32_t kNotifyBlock = 0x2C;
constexpr uint32_t kNotifyWords = 16;
constexpr uint32_t kSlot = 0x90;
constexpr uint32_t kSlotParameters = 2;
constexpr uint32_t kSoundTable = 0xC4;
constexpr uint32_t kControlBlock = 0xD4;
constexpr uint32_t kInstanceSize = 0xE4;
// The services the code calls: 0 (the event released), 27 (the sound slot), 4 (end when stopped).
constexpr uint32_t kServices[3] = {0, 27, 4};

// The pitch ratio of a horn type (the horn's tone times 1, 1.06 or 1.12).
float TypePitch(int32_t hornType);

// Over the run: the horn tones the module's instances started on their slots, and the module ticks
// in which a horn sounded.
int TonesStarted();
int TicksSounding();

// Registers the tick with the module system (again, replacing it, on a later call).
void Register();

} // namespace HornModule
