#pragma once
// The layout and the sound slot shared by the game's one-tone audio modules (the siren's, the
// traffic horn's and the helicopter rotor's): a sound object starts the module's event and
// notifies it every frame with its words; one module instance per event plays one tone from the
// module's bank on its one sound slot, with a pitch and a volume it sets each tick, and starts it
// again when it runs out.
//
// Instance layout (a contract with the tool that writes the images): the stop block at 0x18, the
// notify block at 0x2C holding the event's sixteen words (word 0 the instance, then words 1-15),
// 0x80-0x8F free for the module's own state, the sound slot at 0x90 (two parameters: the pitch as
// a 4.12 ratio and the volume 0..32767), the sound table at 0xC4 (one entry) and the control block
// at 0xD4.
#include <cstdint>

namespace Ulmt {
class ModuleInstance;
}

namespace ToneModule {

constexpr uint32_t kStopBlock = 0x18;
constexpr uint32_t kNotifyBlock = 0x2C;
constexpr uint32_t kNotifyWords = 16;
constexpr uint32_t kOwnState = 0x80;
constexpr uint32_t kSlot = 0x90;
constexpr uint32_t kSlotParameters = 2;
constexpr uint32_t kSoundTable = 0xC4;
constexpr uint32_t kControlBlock = 0xD4;
constexpr uint32_t kInstanceSize = 0xE4;
// The services the code calls: 0 (the event released), 27 (the sound slot), 4 (end when stopped).
constexpr uint32_t kServices[3] = {0, 27, 4};

// When the event has been released: stops the instance and ends it (true), else false.
bool EndWhenReleased(Ulmt::ModuleInstance* inst);

// The event's word `w` (1..15) as the sound object last notified it.
uint32_t EventWord(const Ulmt::ModuleInstance* inst, uint32_t w);

// The pitch ratio of the event's Doppler word (word 5: 4.12 fixed point; 0 reads as no shift).
inline float DopplerRatio(uint32_t word) { return word > 0 ? float(word) / 4096.0f : 1.0f; }

// Stops the slot's tone.
void StopTone(Ulmt::ModuleInstance* inst);

// Plays the slot's tone at `pitch` (a ratio, clamped to 0.1..8) and `volume` (clamped to
// 0..32767): starts it when it is not playing, and again at once when it ran out. Counts the tones
// started and, when the slot sounds this tick, the tick.
void PlayTone(Ulmt::ModuleInstance* inst, float pitch, uint32_t volume, int* tonesStarted, int* ticksSounding);

} // namespace ToneModule
